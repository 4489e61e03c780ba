/*
 * Checks how LqMediaUrl fills an LqMediaRecord from a URL with headers or from a file descriptor,
 * and how play speeds are validated and encoded. BuildFromUrl lets an optional feature change the
 * URL, rewrites the scheme, cuts at a line break and limits the length. BuildFromFd finds the
 * file's path through the descriptor's link under /proc and appends offset, length and a second
 * descriptor as text. The record owns its header text, so copies must stay independent of later
 * builds into the source record.
 */
#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include "LqMediaUrl.h"
#include "TestIptvFeature.h"

using android::LqMediaRecord;
using android::LqMediaUrl;

namespace {

constexpr int32_t kFailed = static_cast<int32_t>(0x80000000);

TEST(MediaUrlTest, UrlsAreRewrittenCutAndLimited) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"igmp://239.1.1.1:1234", "rtp://239.1.1.1:1234"},
        {"http://host/a.mp4\r\n", "http://host/a.mp4"},
        {"http://host/a\nb", "http://host/a"},
        {"IGMP://239.1.1.1:1", "IGMP://239.1.1.1:1"},
        {"udp://igmp://x", "udp://igmp://x"},
        {std::string(4095, 'a'), std::string(4095, 'a')},
        {std::string(5000, 'b'), std::string(4095, 'b')},
        {"igmp://" + std::string(5000, 'c'), "rtp://" + std::string(4089, 'c')},
    };
    for (const Case& c : cases) {
        LqMediaRecord media;
        ASSERT_EQ(LqMediaUrl::BuildFromUrl(media, c.in.c_str(), {}, nullptr), 0);
        EXPECT_EQ(std::string(media->aszUrl), c.out) << c.in.substr(0, 40);
        EXPECT_EQ(media.GetHeaders(), nullptr);
    }
}

TEST(MediaUrlTest, HeadersAreJoinedAndOwnedByEachCopy) {
    LqMediaRecord media;
    ASSERT_EQ(LqMediaUrl::BuildFromUrl(media, "http://h/x", {{"A", "1"}, {"B", "2"}}, nullptr), 0);
    ASSERT_NE(media.GetHeaders(), nullptr);
    EXPECT_STREQ(media.GetHeaders(), "A: 1\r\nB: 2\r\n");

    // A command's copy keeps its own text when the player builds a new URL meanwhile.
    LqMediaRecord copy(media);
    // Different pointers prove that the text was duplicated; a shared one would change or dangle
    // with the next build.
    ASSERT_NE(copy.GetHeaders(), media.GetHeaders());
    ASSERT_EQ(LqMediaUrl::BuildFromUrl(media, "http://h/y", {{"C", "3"}}, nullptr), 0);
    EXPECT_STREQ(copy.GetHeaders(), "A: 1\r\nB: 2\r\n");
    EXPECT_STREQ(copy->aszUrl, "http://h/x");
    EXPECT_STREQ(media.GetHeaders(), "C: 3\r\n");

    LqMediaRecord assigned;
    assigned = copy;
    EXPECT_STREQ(assigned.GetHeaders(), "A: 1\r\nB: 2\r\n");
    // Assigning an empty record must drop the old header text, not keep it.
    assigned = LqMediaRecord();
    EXPECT_EQ(assigned.GetHeaders(), nullptr);

    // Line breaks inside a header cannot add request lines.
    ASSERT_EQ(LqMediaUrl::BuildFromUrl(media, "http://h/i", {{"A", "1\r\nX-Injected: 1"}, {"B\n", "2"}, {"", "3"}, {"C", "4"}}, nullptr), 0);
    // A pair with a line break in its name or value is left out whole, not trimmed, and so is one
    // with an empty name. Only C remains of the four.
    EXPECT_STREQ(media.GetHeaders(), "C: 4\r\n");

    // No headers, or only empty text, leave the pointer null.
    ASSERT_EQ(LqMediaUrl::BuildFromUrl(media, "http://h/z", {}, nullptr), 0);
    EXPECT_EQ(media.GetHeaders(), nullptr);
    // A null URL is an error, while an empty header list is not.
    EXPECT_EQ(LqMediaUrl::BuildFromUrl(media, nullptr, {}, nullptr), kFailed);
}

TEST(MediaUrlTest, FeatureMayRewriteTheUrlFieldBeforeTheCut) {
    android::sp<iptvtest::TestIptvFeature> holder = new iptvtest::TestIptvFeature(nullptr, 0, nullptr);
    iptvtest::TestIptvFeature& feature = *holder;
    feature.rewriteUrl = "rtsp://rewritten\r\nrest";
    LqMediaRecord media;
    ASSERT_EQ(LqMediaUrl::BuildFromUrl(media, "igmp://1.2.3.4:5", {}, &feature), 0);
    EXPECT_STREQ(media->aszUrl, "rtsp://rewritten");
    ASSERT_EQ(feature.Calls().size(), 1u);
    // The feature sees igmp, so it gets the URL before the scheme is changed to rtp.
    EXPECT_EQ(feature.Calls()[0], "GetUrl igmp://1.2.3.4:5");
}

TEST(MediaUrlTest, DescriptorUrlFromTheResolvedLink) {
    yqtest::ScopedPathRoot root;
    yqtest::TempDir files;
    std::string file = files.write("media/clip.mp4", std::string(1000, 'x'));
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int dupFd = dup(fd);
    ASSERT_GE(dupFd, 0);
    // The process's descriptor table as the path root shows it.
    std::string fdDir = root.dir().mkdirs("proc/" + std::to_string(getpid()) + "/fd");
    // Only fd gets a link in the path root; dupFd has none, which the failing case below relies
    // on.
    ASSERT_EQ(symlink(file.c_str(), (fdDir + "/" + std::to_string(fd)).c_str()), 0);

    struct Case {
        int64_t offset;
        int64_t length;
    };
    // The values are copied as given, without a check against the 1000-byte file. The last pair,
    // 2^32 and 2^59, would be damaged by any 32-bit step on the way.
    for (const Case& c : std::vector<Case>{{0, 1000}, {100, 900}, {0, -1}, {4294967296LL, 576460752303423488LL}}) {
        LqMediaRecord media;
        // The path comes from the link of fd, but the number written after ::fd= is dupFd.
        ASSERT_EQ(LqMediaUrl::BuildFromFd(media, fd, c.offset, c.length, dupFd), 0);
        EXPECT_EQ(std::string(media->aszUrl), file + "::offset=" + std::to_string(c.offset) + "::length=" +
                                                  std::to_string(c.length) + "::fd=" + std::to_string(dupFd));
    }

    // A descriptor whose link cannot be read leaves the record as it was.
    yqtest::LogCapture log;
    LqMediaRecord media;
    ASSERT_EQ(LqMediaUrl::BuildFromUrl(media, "http://kept", {{"K", "v"}}, nullptr), 0);
    // The two descriptors swap roles here, so the lookup goes to the one without a link.
    EXPECT_EQ(LqMediaUrl::BuildFromFd(media, dupFd, 0, 1, fd), kFailed);
    EXPECT_STREQ(media->aszUrl, "http://kept");
    EXPECT_STREQ(media.GetHeaders(), "K: v\r\n");
    EXPECT_TRUE(log.contains("readlink:/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(dupFd) + " failed!"));
    close(dupFd);
    close(fd);
}

TEST(MediaUrlTest, DescriptorUrlTooLongFails) {
    yqtest::ScopedPathRoot root;
    std::string fdDir = root.dir().mkdirs("proc/" + std::to_string(getpid()) + "/fd");
    // A link target of 4090 characters leaves no room for the suffixes.
    std::string target = "/" + std::string(4089, 'p');
    ASSERT_EQ(symlink(target.c_str(), (fdDir + "/7").c_str()), 0);
    LqMediaRecord media;
    // The suffixes ::offset=0::length=1::fd=8 need 26 characters, and 4090 + 26 = 4116 is over
    // 4095. Unlike a long URL, this is refused rather than cut, since a cut would lose the
    // descriptor.
    EXPECT_EQ(LqMediaUrl::BuildFromFd(media, 7, 0, 1, 8), kFailed);
    EXPECT_STREQ(media->aszUrl, "");
}

TEST(MediaUrlTest, SpeedEncodingAndRange) {
    struct Case {
        float speed;
        bool valid;
        uint32_t integer;
        uint32_t decimal;
    };
    const std::vector<Case> cases = {
        {1.5f, true, 1, 500}, {2.0f, true, 2, 0},    {0.01f, true, 0, 10}, {0.25f, true, 0, 250},
        {20.0f, true, 20, 0}, {0.333f, true, 0, 330},  {0.0f, true, 0, 0},   {0.005f, false, 0, 0},
        {20.5f, false, 0, 0}, {-1.0f, false, 0, 0},  {1e-7f, true, 0, 0},
    };
    // The decimal part is in thousandths but keeps only two places, so 0.333 gives 330. Valid
    // speeds are zero and 0.01 to 20; 0.005 falls in the gap, while 1e-7 is close enough to count
    // as zero.
    for (const Case& c : cases) {
        EXPECT_EQ(android::IsValidPlaySpeed(c.speed), c.valid) << c.speed;
        if (!c.valid) continue;
        android::LqSpeedCode code = android::EncodeNormalSpeed(c.speed);
        EXPECT_EQ(code.integer, c.integer) << c.speed;
        EXPECT_EQ(code.decimal, c.decimal) << c.speed;
    }
    // NaN makes every ordered comparison false, so a test that only looks for values outside the
    // range would let it through.
    EXPECT_FALSE(android::IsValidPlaySpeed(std::numeric_limits<float>::quiet_NaN()));
}

}  // namespace
