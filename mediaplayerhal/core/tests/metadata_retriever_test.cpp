// A client creates retrievers through the metadata store over the transport and reads metadata,
// cover pictures and thumbnail frames, against the scriptable middleware and the "ashmem"
// allocator.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidlmemory/mapping.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqPlayerMetadataStore.h>

#include <lqfake/lqfake.h>
#include <yqmemory/ashmem_service.h>
#include <yqmemory/memory.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LqMediaPlayerStore.h"
#include "LqMediaSystem.h"

using namespace android;
using namespace android::hardware;
namespace mp10 = vendor::hardware::yqlqmediaplayerhal::V1_0;
namespace mp11 = vendor::hardware::yqlqmediaplayerhal::V1_1;

namespace {

// The answer expected when a retriever cannot be created, as opposed to the -1 of the other
// failures.
constexpr int32_t kIntMin = static_cast<int32_t>(0x80000000u);

using Item = lqfake::FileDesc::Metadata;

// The three builders fill either the text or the number of an item and leave the other one empty,
// matching the value type they set.
Item Str(const std::string& key, const std::string& text) { return Item{key, LQ_SVR_PLAYERKVP_STRING, text, 0}; }
Item Int32(const std::string& key, int64_t v) { return Item{key, LQ_SVR_PLAYERKVP_INT32, "", v}; }
Item Int64(const std::string& key, int64_t v) { return Item{key, LQ_SVR_PLAYERKVP_INT64, "", v}; }

// What one frame request answered. The status starts at 1, which no test expects, so a callback
// that did not run is noticed; calls lets a test demand exactly one answer.
struct Frame {
    int calls = 0;
    int32_t status = 1;
    mp10::MediaBuffer buffer{};
};

// Registers a metadata store in a binder domain of its own and talks to it through a proxy. The
// fake middleware records the calls it gets and can be scripted to fail, so tests check both the
// client's answers and what reached the middleware.
class Retriever : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests compare call and allocation counts with exact numbers, so whatever an earlier test
        // left in the fakes has to be cleared before the service starts.
        lqfake::Reset();
        LqMediaSystem::ResetForTest();
        yqmemory::testing::resetAllocations();
        yqmemory::testing::resetMappings();
        yqmemory::startAshmemAllocator();
        service = BinderDomain::create("met-service");
        {
            // Registering inside the service's domain is what makes the later lookup from the
            // test's side yield a proxy instead of the local object; the isRemote check confirms
            // it.
            BinderDomain::Scope s(service);
            impl = new LqPlayerMetadataStore;
            ASSERT_EQ(OK, impl->registerAsService("default"));
        }
        store = mp11::ILqPlayerMetadataStore::getService("default");
        ASSERT_NE(nullptr, store.get());
        ASSERT_TRUE(store->isRemote());
    }
    // The test body's retriever references are gone by now, so the flush in Restart can release
    // them.
    void TearDown() override { Restart(); }

    // A fresh middleware for the next case: the retriever of the previous case is released
    // first, so that it cannot destroy a handle of the next one (handles restart at Reset).
    void Restart() {
        BinderDomain::flushAll();
        lqfake::Reset();
    }

    // Gives a retriever without a source; most tests use Open, which sets one as well.
    sp<mp10::ILqPlayerMetadata> Create() {
        sp<mp10::ILqPlayerMetadata> r;
        EXPECT_TRUE(store->createLqPlayerMetadata([&](int32_t st, const sp<mp10::ILqPlayerMetadata>& m) {
                             EXPECT_EQ(0, st);
                             r = m;
                         }).isOk());
        return r;
    }
    // A retriever opened on a file described for url.
    sp<mp10::ILqPlayerMetadata> Open(const std::string& url, const lqfake::FileDesc& file) {
        lqfake::DescribeFile(url, file);
        sp<mp10::ILqPlayerMetadata> r = Create();
        EXPECT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl(url, {})));
        return r;
    }
    // The defaults, option 0 and colour 1, are both supported, so a test that gives only a time
    // fails for no other reason than the one it scripts.
    static Frame GetFrame(const sp<mp10::ILqPlayerMetadata>& r, int64_t timeUs, int32_t option = 0,
                          int32_t color = 1) {
        Frame f;
        EXPECT_TRUE(r->getFrameAtTime(timeUs, option, color, false, [&](int32_t st, const mp10::MediaBuffer& b) {
                         ++f.calls;
                         f.status = st;
                         f.buffer = b;
                     }).isOk());
        return f;
    }
    // Reads one metadata key and checks that the callback ran exactly once. The starting pair of 1
    // and "unset" differs from what the tests expect, so an answer that was not delivered cannot
    // pass for a real one.
    static std::pair<int32_t, std::string> Meta(const sp<mp10::ILqPlayerMetadata>& r, int32_t key) {
        std::pair<int32_t, std::string> out{1, "unset"};
        int calls = 0;
        EXPECT_TRUE(r->extractMetadata(key, [&](int32_t st, const hidl_string& v) {
                         ++calls;
                         // Built from pointer and size, so zero bytes inside the value are
                         // compared too.
                         out = {st, std::string(v.c_str(), v.size())};
                     }).isOk());
        EXPECT_EQ(1, calls);
        return out;
    }
    // Album art counterpart of Meta, with the same starting values and the same check for a single
    // answer.
    static std::pair<int32_t, std::string> Art(const sp<mp10::ILqPlayerMetadata>& r) {
        std::pair<int32_t, std::string> out{1, "unset"};
        int calls = 0;
        EXPECT_TRUE(r->extractAlbumArt([&](int32_t st, const hidl_string& v) {
                         ++calls;
                         out = {st, std::string(v.c_str(), v.size())};
                     }).isOk());
        EXPECT_EQ(1, calls);
        return out;
    }
    // Rebuilds the latest thumbnail request from the bytes the fake recorded. If there is no call,
    // or fewer bytes than the structure needs, the zeroed structure is returned.
    static LQ_SVR_PLAYER_THUMBNAIL_S LastThumbRequest() {
        LQ_SVR_PLAYER_THUMBNAIL_S t{};
        auto calls = lqfake::Calls("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_THUMBNAIL);
        EXPECT_FALSE(calls.empty());
        if (!calls.empty() && calls.back().bytes.size() >= sizeof(t)) memcpy(&t, calls.back().bytes.data(), sizeof(t));
        return t;
    }

    sp<BinderDomain> service;
    sp<LqPlayerMetadataStore> impl;
    sp<mp11::ILqPlayerMetadataStore> store;
};

// Follows a handle through its life: an empty URL, a creation with fixed parameters, a replacement
// that fails, and the release with the last reference.
TEST_F(Retriever, OpensTheMiddlewareRetrieverForAUrl) {
    auto r = Create();
    EXPECT_EQ(-38, static_cast<int32_t>(r->setDataSourceUrl("", {})));
    // An empty URL has to be refused before the middleware is involved.
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_CreateMetaRetriever"));

    ASSERT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl("http://host/a.mp4", {{"K", "v"}})));
    auto creates = lqfake::Calls("LQ_SVR_PLAYER_CreateMetaRetriever");
    ASSERT_EQ(1u, creates.size());
    EXPECT_EQ("http://host/a.mp4", creates[0].text);
    uint32_t h = lqfake::LastPlayer();
    lqSVR_PLAYER_PARAM_S param = lqfake::CreateParam(h);
    // These four values are set by hand in CreateMediaRetriever. The null sink further down checks
    // that the rest of the structure is zeroed.
    EXPECT_EQ(3u, param.u32Word4);
    EXPECT_EQ(1920u, param.u32ScreenWidth);
    EXPECT_EQ(1080u, param.u32ScreenHeight);
    EXPECT_EQ(100u, param.u32Word24);
    EXPECT_EQ(nullptr, param.pstVSink);
    EXPECT_EQ(4, lqfake::InvokeValue(h, LQ_FORMAT_INVOKE_SET_LOG_LEVEL));

    // A new source destroys the earlier retriever first; a refused creation answers INT_MIN and
    // leaves no handle behind.
    lqfake::Fail("LQ_SVR_PLAYER_CreateMetaRetriever", -1, 1);
    EXPECT_EQ(kIntMin, static_cast<int32_t>(r->setDataSourceUrl("http://host/b.mp4", {})));
    EXPECT_FALSE(lqfake::IsAlive(h));
    // After the failed creation there is no handle and the cache is empty, so even a known key
    // such as 9 (duration) is a miss.
    EXPECT_EQ(-1, Meta(r, 9).first);
    // Just the first retriever was destroyed: the failed creation left handle 0, which a reset
    // skips.
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_DestroyMetaRetriever"));

    // Dropping the last reference destroys the retriever.
    ASSERT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl("http://host/c.mp4", {})));
    uint32_t h2 = lqfake::LastPlayer();
    // Drops the client's proxy; the service object follows once the pending binder work is
    // flushed.
    r.clear();
    BinderDomain::flushAll();
    EXPECT_FALSE(lqfake::IsAlive(h2));
}

// The device comes up but the player does not, which must stop the source call before a retriever
// is created.
TEST_F(Retriever, MiddlewareInitFailureAnswersIntMin) {
    lqfake::Fail("LQ_SVR_PLAYER_Init", -1);
    yqtest::LogCapture log;
    auto r = Create();
    EXPECT_EQ(kIntMin, static_cast<int32_t>(r->setDataSourceUrl("http://host/a.mp4", {})));
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_CreateMetaRetriever"));
    // A failed device init gives the same return value, so the log line is what tells the two
    // apart.
    EXPECT_TRUE(log.contains("Init Player failed"));
}

// Checks the URL made from a descriptor, how long the service's own duplicate lives, and three
// ways in which the call is refused.
TEST_F(Retriever, DescriptorSourceNamesOwnDuplicateOfTheFile) {
    yqtest::TempDir files;
    std::string file = files.write("movie.ts", "0123456789");
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The process's descriptor table as the path root shows it: every descriptor number the
    // service may hold names the file.
    yqtest::ScopedPathRoot root;
    std::string fdDir = root.dir().mkdirs("proc/" + std::to_string(getpid()) + "/fd");
    for (int n = 0; n < 512; ++n) ASSERT_EQ(0, symlink(file.c_str(), (fdDir + "/" + std::to_string(n)).c_str()));

    auto r = Create();
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fd;
    hidl_handle handle(nh);
    // The offset is 2^32, which would print as 0 if it were cut to 32 bits; the length of -1 must
    // keep its sign.
    ASSERT_EQ(0, static_cast<int32_t>(r->setDataSourceFd(handle, 4294967296LL, -1)));
    std::string url = lqfake::Calls("LQ_SVR_PLAYER_CreateMetaRetriever").back().text;
    std::string prefix = file + "::offset=4294967296::length=-1::fd=";
    ASSERT_EQ(prefix, url.substr(0, prefix.size()));
    // What follows the prefix is the number of the service's duplicate.
    int named = std::stoi(url.substr(prefix.size()));
    EXPECT_NE(fd, named);
    // The named descriptor outlives the call and is the same file.
    struct stat a {}, b {};
    // Service and test share one process, so the number from the URL can be examined here
    // directly. Equal inode numbers show that both descriptors refer to the same file.
    ASSERT_EQ(0, fstat(named, &a));
    ASSERT_EQ(0, fstat(fd, &b));
    EXPECT_EQ(a.st_ino, b.st_ino);

    // The next source closes it.
    ASSERT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl("http://host/a.mp4", {})));
    // F_GETFD fails on a closed descriptor, which shows that setting a new source released the
    // duplicate.
    EXPECT_EQ(-1, fcntl(named, F_GETFD));

    // Without a native handle, or when the link cannot be read: -1 and nothing opened.
    size_t creates = lqfake::Count("LQ_SVR_PLAYER_CreateMetaRetriever");
    EXPECT_EQ(-1, static_cast<int32_t>(r->setDataSourceFd(hidl_handle(), 0, 1)));
    // With the links gone, readlink fails although the descriptor itself is still valid.
    for (int n = 0; n < 512; ++n) unlink((fdDir + "/" + std::to_string(n)).c_str());
    yqtest::LogCapture log;
    EXPECT_EQ(-1, static_cast<int32_t>(r->setDataSourceFd(handle, 0, 1)));
    EXPECT_TRUE(log.contains("readlink:/proc/" + std::to_string(getpid()) + "/fd/"));
    // A path that leaves no room for the suffixes within 4095 characters: -1 as well.
    std::string target = "/" + std::string(4089, 'p');
    // The target has 4090 characters and fits the path buffer, but "::offset=0" alone adds 10 and
    // goes beyond 4095.
    for (int n = 0; n < 512; ++n) ASSERT_EQ(0, symlink(target.c_str(), (fdDir + "/" + std::to_string(n)).c_str()));
    EXPECT_EQ(-1, static_cast<int32_t>(r->setDataSourceFd(handle, 0, 1)));
    EXPECT_TRUE(log.contains("snprintf_s failed!"));
    // None of the three refused calls created a retriever.
    EXPECT_EQ(creates, lqfake::Count("LQ_SVR_PLAYER_CreateMetaRetriever"));
    // Deleting the native handle frees only the structure, so the descriptor is closed separately.
    native_handle_delete(nh);
    close(fd);
}

// Checks how time, option and colour format of a request are translated into the thumbnail record
// sent to the middleware.
TEST_F(Retriever, FrameRequestMapping) {
    struct Case {
        int64_t timeUs;
        int32_t option;
        int32_t color;
        const char* demuxer;
        int64_t timeMs;
        int32_t seekFlag;
        uint8_t pixFmt;
    };
    // 1499 and 1500 microseconds lie on either side of the rounding point, and -1 must pass
    // unrounded. Option 9 is unknown and falls back to flag 1. "mpegts" turns option 1, normally
    // flag 0, into flag 1, and "mpeg" does the same to option 3; "mpegtsx" keeps flag 4 because
    // the format name must match exactly.
    const Case cases[] = {
        {1499, 0, 1, "mov,mp4,m4a", 1, 1, 47},    {1500, 1, 4, "mov,mp4,m4a", 2, 0, 44},
        {-1, 2, 5, "mov,mp4,m4a", -1, 2, 48},     {0, 3, 1, "mov,mp4,m4a", 0, 4, 47},
        {2000000, 9, 1, "mov,mp4,m4a", 2000, 1, 47}, {1000, 1, 1, "mpegts", 1, 1, 47},
        {1000, 3, 1, "mpeg", 1, 1, 47},           {1000, 3, 1, "mpegtsx", 1, 4, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeUs) + " " + std::to_string(c.option) + " " + c.demuxer);
        lqfake::FileDesc file = lqfake::SimpleFile(10000, c.demuxer);
        // The format name is part of the URL, so cases with different formats use different file
        // descriptions.
        auto r = Open(std::string("file:///") + c.demuxer, file);
        Frame f = GetFrame(r, c.timeUs, c.option, c.color);
        EXPECT_EQ(1, f.calls);
        EXPECT_EQ(0, f.status);
        LQ_SVR_PLAYER_THUMBNAIL_S t = LastThumbRequest();
        EXPECT_EQ(c.timeMs, t.s64TimeMs);
        EXPECT_EQ(c.seekFlag, t.s32SeekFlag);
        EXPECT_EQ(c.pixFmt, t.u8PixFmt);
        auto restrict = lqfake::Calls("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_THUMBNAIL_RESTRICT);
        ASSERT_FALSE(restrict.empty());
        // Two 32-bit values, one for each side.
        ASSERT_EQ(8u, restrict.back().bytes.size());
        int32_t sides[2];
        memcpy(sides, restrict.back().bytes.data(), 8);
        EXPECT_EQ(3840, sides[0]);
        EXPECT_EQ(3840, sides[1]);
    }

    // An unsupported colour format never reaches the middleware's frame command.
    auto r = Open("file:///any", lqfake::SimpleFile());
    // The cases above already sent frame commands, so the check compares with the count at this
    // point rather than with zero.
    size_t before = lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_THUMBNAIL);
    // These values lie around the supported formats 1, 4 and 5.
    for (int32_t color : {0, 2, 3, 6}) {
        Frame f = GetFrame(r, 0, 0, color);
        EXPECT_EQ(1, f.calls);
        EXPECT_EQ(-1, f.status);
        EXPECT_EQ(0u, f.buffer.data.size());
    }
    EXPECT_EQ(before, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_THUMBNAIL));
}

// Compares the copied pixels byte by byte and counts allocations over three sources, to show when
// the shared block is kept and when it is replaced.
TEST_F(Retriever, FrameIsCopiedIntoSharedMemoryReusedWhileItFits) {
    lqfake::FileDesc big = lqfake::SimpleFile();
    big.thumbWidth = 10;
    big.thumbHeight = 6;
    big.thumbLineSize = 48;  // padded lines: 8 bytes beyond 10 pixels of 4 bytes
    big.thumbExtra = 0x1234;
    lqfake::FileDesc small = big;
    small.thumbHeight = 3;
    lqfake::FileDesc larger = big;
    larger.thumbHeight = 100;
    lqfake::DescribeFile("file:///small", small);
    lqfake::DescribeFile("file:///larger", larger);

    auto r = Open("file:///big", big);
    Frame f = GetFrame(r, 0);
    ASSERT_EQ(0, f.status);
    EXPECT_EQ(10, f.buffer.width);
    EXPECT_EQ(6, f.buffer.height);
    EXPECT_EQ(0x1234, f.buffer.extra);
    // The size covers padded lines: 48 times 6 is 288, where 10 pixels of 4 bytes would give only
    // 240.
    EXPECT_EQ(48 * 6, f.buffer.size);
    sp<hidl::memory::V1_0::IMemory> mem = mapMemory(f.buffer.data);
    ASSERT_NE(nullptr, mem.get());
    // The check allows a larger mapping, since an allocator may round the size up.
    ASSERT_GE(mem->getSize(), 288u);
    const auto* px = static_cast<const uint8_t*>(static_cast<void*>(mem->getPointer()));
    // The expected bytes count upward and start again at 0 after 255, so a shifted or shortened
    // copy shows at the first wrong index.
    for (int i = 0; i < 288; ++i) ASSERT_EQ(static_cast<uint8_t>(i), px[i]) << i;
    EXPECT_EQ(1, yqmemory::testing::allocationsMade());
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_FREE_THUMBNAIL));

    // A smaller frame of the next source fits the same block; a larger one needs a new block.
    ASSERT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl("file:///small", {})));
    f = GetFrame(r, 0);
    ASSERT_EQ(0, f.status);
    EXPECT_EQ(48 * 3, f.buffer.size);
    // Still one allocation: 144 bytes fit the block of 288, which is kept when the source changes.
    EXPECT_EQ(1, yqmemory::testing::allocationsMade());
    ASSERT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl("file:///larger", {})));
    f = GetFrame(r, 0);
    ASSERT_EQ(0, f.status);
    // 4800 bytes are too many for the first block even if it had been rounded up to a page of
    // 4096.
    EXPECT_EQ(48 * 100, f.buffer.size);
    EXPECT_EQ(2, yqmemory::testing::allocationsMade());
    EXPECT_GE(f.buffer.data.size(), 4800u);
    // One release for each of the three frames.
    EXPECT_EQ(3u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_FREE_THUMBNAIL));
}

// Makes the request fail at successive stages. Each case must give a single answer of -1 with an
// empty buffer, and release the frame only if one was handed out.
TEST_F(Retriever, FrameFailuresAnswerOnceAndReleaseTheMiddlewareFrame) {
    struct Case {
        const char* name;
        std::function<void()> script;
        bool frameHeld;  // the middleware handed out a frame, so it must be released
    };
    // Sides and line size are valid, so the request gets past the size checks and fails on the
    // null pixel pointer alone.
    auto nullPixels = [] {
        lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_THUMBNAIL, [](uint32_t, void* arg) {
            auto* t = static_cast<LQ_SVR_PLAYER_THUMBNAIL_S*>(arg);
            t->s32Width = 4;
            t->s32Height = 4;
            t->s32LineSize = 16;
            t->pu8Data = nullptr;
            return 0;
        });
    };
    // 0x10000 lines of 0x10000 bytes make 2^32, which does not fit the int32_t picture size. The
    // request must stop before copying, as only 16 bytes stand behind the pointer.
    auto hugeLines = [] {
        lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_THUMBNAIL, [](uint32_t, void* arg) {
            auto* t = static_cast<LQ_SVR_PLAYER_THUMBNAIL_S*>(arg);
            t->s32Width = 4;
            t->s32Height = 0x10000;
            t->s32LineSize = 0x10000;
            t->pu8Data = static_cast<uint8_t*>(malloc(16));  // released by command 8
            return 0;
        });
    };
    // One zero side is enough for the answer to count as no frame, even though the command itself
    // succeeds.
    auto noSize = [] {
        lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_THUMBNAIL, [](uint32_t, void* arg) {
            static_cast<LQ_SVR_PLAYER_THUMBNAIL_S*>(arg)->s32Width = 0;
            static_cast<LQ_SVR_PLAYER_THUMBNAIL_S*>(arg)->s32Height = 5;
            return 0;
        });
    };
    const std::vector<Case> cases = {
        {"frame refused", [] { lqfake::FailKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_THUMBNAIL, -1); }, false},
        {"zero width", noSize, false},
        {"null pixels", nullPixels, true},
        {"size overflow", hugeLines, true},
        {"allocation fails", [] { yqmemory::testing::failNextAllocations(1); }, true},
        {"mapping fails", [] { yqmemory::testing::failNextMappings(1); }, true},
        {"null mapping", [] { yqmemory::testing::nullPointerForNextMappings(1); }, true},
        {"no allocator", [] { yqmemory::stopAshmemAllocator(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the scripts and counts of the previous case, so the release count below belongs
        // to this case alone.
        Restart();
        // The last case stops the allocator; starting it here for each case keeps the cases
        // independent of their order.
        yqmemory::startAshmemAllocator();
        auto r = Open("file:///a", lqfake::SimpleFile());
        // Scripted after the source is open, so the failure hits the frame request and not the
        // opening.
        c.script();
        Frame f = GetFrame(r, 0);
        EXPECT_EQ(1, f.calls);
        EXPECT_EQ(-1, f.status);
        EXPECT_EQ(0, f.buffer.size);
        EXPECT_EQ(0u, f.buffer.data.size());
        EXPECT_EQ(c.frameHeld ? 1u : 0u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_FREE_THUMBNAIL));
    }
}

// Runs one record through the conversion and reads it back by key code, covering number
// formatting, charset conversion, keys in another case, repeated keys and skipped items.
TEST_F(Retriever, MetadataConversionTable) {
    lqfake::FileDesc file = lqfake::SimpleFile();
    file.metadata = {
        Int64("duration", 3600000),
        Str("TITLE", "Caf\xe9"),                  // Latin-1
        Int32("videowidth", -7),
        Int64("track-info/audio/bit-rate", -5000000000LL),
        Str("compliation", "1"),
        Str("album_artist", "Band"),
        Str("capF", "ok"),
        Str("unknown", "skipped"),
        Item{"genre", 9, "", 1},                  // a type the retriever does not read
        Str("artist", "First"),
        Str("Artist", "Second"),                  // a later value replaces the earlier one
    };
    auto r = Open("file:///meta", file);
    struct Case {
        int32_t key;
        int32_t status;
        std::string value;
    };
    // The three misses have different causes: genre (6) has a value type that is not read, album
    // (1) is not in the record, and 99 is no key code at all. Code 20 needs 64 bits to keep its
    // value.
    const Case cases[] = {
        {9, 0, "3600000"},  {7, 0, "Caf\xc3\xa9"}, {18, 0, "-7"}, {20, 0, "-5000000000"}, {15, 0, "1"},
        {13, 0, "Band"},    {25, 0, "ok"},         {2, 0, "Second"}, {6, -1, ""},          {1, -1, ""},
        {99, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto m = Meta(r, c.key);
        EXPECT_EQ(c.status, m.first);
        EXPECT_EQ(c.value, m.second);
    }
    // The record is fetched once per source, and again after a new one.
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_METADATA));
    // The charset handle opened for the conversion must be closed again by the time the answers
    // are given.
    EXPECT_EQ(0, lqfake::CharsetOpenHandles());
    // Setting the same URL still counts as a new source: the cache is dropped, and the next read
    // fetches the record a second time.
    ASSERT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl("file:///meta", {})));
    EXPECT_EQ("3600000", Meta(r, 9).second);
    EXPECT_EQ(2u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_METADATA));
}

// Text that cannot be converted must reach the client as its original bytes with status 0, not as
// an error.
TEST_F(Retriever, TextConversionFallsBackToTheBytes) {
    lqfake::FileDesc file = lqfake::SimpleFile();
    file.metadata = {Str("title", "\xd6\xd0\xce\xc4")};  // GBK
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string expected;
    };
    // The first case converts 4 GBK bytes into 6 UTF-8 bytes. The others break identification,
    // conversion and the opening of the charset handle in turn, and each expects the input back.
    const std::vector<Case> cases = {
        {"identified as GBK", [] { lqfake::CharsetForceIdentify(LQ_CHARSET_CODETYPE_GBK); },
         "\xe4\xb8\xad\xe6\x96\x87"},
        {"identify fails", [] { lqfake::Fail("charset_identify", -1); }, "\xd6\xd0\xce\xc4"},
        {"convert fails",
         [] {
             lqfake::CharsetForceIdentify(LQ_CHARSET_CODETYPE_GBK);
             lqfake::Fail("charset_convert", -1);
         },
         "\xd6\xd0\xce\xc4"},
        {"no charset handle", [] { lqfake::Fail("charset_create", -1); }, "\xd6\xd0\xce\xc4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the charset failures scripted by the previous case.
        Restart();
        auto r = Open("file:///gbk", file);
        // Conversion happens on the first metadata read, so a script set after opening still takes
        // effect.
        c.script();
        auto m = Meta(r, 7);
        EXPECT_EQ(0, m.first);
        EXPECT_EQ(c.expected, m.second);
        // The conversion's capacity is four bytes per input byte and one more.
        for (const auto& conv : lqfake::Calls("charset_convert")) EXPECT_EQ(17, conv.args[1]);
    }
}

// Covers a record whose item count marks it as malformed and a fetch that the middleware refuses.
TEST_F(Retriever, MalformedOrMissingRecords) {
    auto r = Open("file:///a", lqfake::SimpleFile());
    lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_METADATA, [](uint32_t, void* arg) {
        auto* md = static_cast<LQ_SVR_PLAYER_METADATA_S*>(arg);
        // The array is not null, so the count alone must keep the items from being read. It is
        // allocated with calloc because the service releases it with free.
        md->pstKvp = static_cast<LQ_SVR_PLAYERKVP_S*>(calloc(1, sizeof(LQ_SVR_PLAYERKVP_S)));
        md->u32KvpUsedNum = 0xFFFFFFFFu;
        return 0;
    });
    yqtest::LogCapture log;
    // The malformed record leaves the cache empty, so the key is reported as missing.
    EXPECT_EQ(-1, Meta(r, 9).first);
    EXPECT_TRUE(log.contains("malformed, metadataOri->u32KvpUsedNum=4294967295."));
    // A malformed record holds no cover picture.
    EXPECT_EQ(std::make_pair(0, std::string()), Art(r));

    // A refused fetch still marks the source as read (the answer of the fetch is not looked at).
    auto r2 = Open("file:///b", lqfake::SimpleFile());
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_METADATA, -1);
    EXPECT_EQ(-1, Meta(r2, 9).first);
    // Unlike the metadata read, album art checks the result of its fetch and reports the refusal
    // itself.
    EXPECT_EQ(-1, Art(r2).first);
}

// The items before the picture each break one condition: wrong key, key too short, no slash, value
// not text, prefix not at the start. The second valid picture must be ignored.
TEST_F(Retriever, AlbumArtIsTheFirstPictureItem) {
    // The explicit length of 7 keeps the zero byte in the middle; without it the string would end
    // after "PNG".
    std::string png("\x89PNG\0\x01\x02", 7);
    lqfake::FileDesc file = lqfake::SimpleFile();
    file.metadata = {
        Str("title", "t"),
        Str("APIC", "short key"),
        Str("APICjpeg", "no slash"),
        Int32("APIC/jpeg", 5),
        Str("xAPIC/jpeg", "not a prefix"),
        Str("APIC/image/png", png),
        Str("APIC/second", "later"),
    };
    auto r = Open("file:///art", file);
    auto a = Art(r);
    EXPECT_EQ(0, a.first);
    EXPECT_EQ(png, a.second);
    // Cover pictures leave the metadata cache alone.
    EXPECT_EQ(0, Meta(r, 7).first);
    // One fetch for the picture and one for the title: neither call uses the other's record.
    EXPECT_EQ(2u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_METADATA));

    auto none = Open("file:///none", lqfake::SimpleFile());
    a = Art(none);
    // A source without a picture is a success with empty bytes, not a failure.
    EXPECT_EQ(0, a.first);
    EXPECT_EQ("", a.second);
}

// The three calls must still answer once each, with -1 and without requesting a frame.
TEST_F(Retriever, StillImagesAndFrameSequencesAreUnsupported) {
    auto r = Open("file:///a", lqfake::SimpleFile());
    int calls = 0;
    // Starts at 0 so that the first -1 can only come from the callback. The call count at the end
    // shows that the later two answered as well.
    int32_t status = 0;
    EXPECT_TRUE(r->getImageAtIndex(0, 1, 0, 1, [&](int32_t st, const mp10::MediaBuffer&) { ++calls; status = st; }).isOk());
    EXPECT_EQ(-1, status);
    EXPECT_TRUE(r->getImageRectAtIndex(0, 1, 0, 0, 8, 8, [&](int32_t st, const mp10::MediaBuffer&) { ++calls; status = st; }).isOk());
    EXPECT_EQ(-1, status);
    // Starts at a value other than zero, so an empty list has to be delivered to pass.
    size_t frames = 9;
    EXPECT_TRUE(r->getFrameAtIndex(0, 1, 0, 2, [&](int32_t st, const hidl_vec<mp10::MediaBuffer>& v) {
                     ++calls;
                     status = st;
                     frames = v.size();
                 }).isOk());
    EXPECT_EQ(-1, status);
    EXPECT_EQ(0u, frames);
    EXPECT_EQ(3, calls);
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_THUMBNAIL));
}

// One thread keeps replacing the source while the main thread reads frames and metadata, which
// exercises the lock that keeps a handle alive during a call.
TEST_F(Retriever, NewSourcesWhileOtherCallsRunOnTheSameRetriever) {
    lqfake::FileDesc file = lqfake::SimpleFile();
    file.metadata = {Int64("duration", 10000), Str("title", "Caf\xe9")};
    auto r = Open("file:///a", file);
    std::atomic<bool> stop{false};
    std::thread sources([&] {
        for (int i = 0; i < 200; ++i) {
            // Alternates between a described file and one without a description, so reads in
            // between meet both.
            EXPECT_EQ(0, static_cast<int32_t>(r->setDataSourceUrl(i % 2 ? "file:///a" : "file:///b", {})));
        }
        stop = true;
    });
    int answers = 0;
    while (!stop) {
        Frame f = GetFrame(r, 0);
        // Only the number of answers is checked, because a frame's success depends on which source
        // is set at that moment.
        EXPECT_EQ(1, f.calls);
        auto m = Meta(r, 9);
        // A read sees either a miss or the complete value, whichever source it meets; anything
        // else would point to a cache read while it was changing.
        EXPECT_TRUE(m.first == -1 || m.second == "10000");
        answers += f.calls;
    }
    // The check on remaining players below is meaningful only once no more sources are being set.
    sources.join();
    EXPECT_GT(answers, 0);
    // Every retriever but the last one was destroyed.
    EXPECT_EQ(1u, lqfake::Players().size());
}

}  // namespace
