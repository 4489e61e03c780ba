// The virtual input device: only a character device under /dev (below the path root) is
// opened; values reach it as four int32 through one ioctl; a descriptor is never leaked.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <mutex>

#include <yqtest/tempdir.h>

#include "dlna_fixture.h"

namespace dlnatest {
namespace {

struct Sent {
    int fd;
    unsigned long request;
    std::vector<int32_t> values;
};

class DlnaVinputTest : public DlnaTest {
protected:
    void SetUp() override {
        DlnaTest::SetUp();
        root.dir().mkdirs("dev/input");
        yqdlna::SetInputIoctlForTest([this](int fd, unsigned long request, void* arg) {
            std::lock_guard<std::mutex> g(lock);
            const int32_t* v = static_cast<const int32_t*>(arg);
            sent.push_back({fd, request, std::vector<int32_t>(v, v + 4)});
            return 7;
        });
    }
    // Regular files pass as input devices (for tests that need a node the host cannot make).
    void AcceptRegularFiles() {
        yqdlna::SetInputDeviceCheckForTest([](const struct stat& st) { return S_ISREG(st.st_mode); });
    }
    // The descriptor the service holds, as the ioctl sees it (-1 when none reached it).
    int HeldFd() {
        size_t before = SentCount();
        int32_t r = svc->reportVinput(1, 2);
        std::lock_guard<std::mutex> g(lock);
        return r == 7 && sent.size() > before ? sent.back().fd : -1;
    }
    size_t SentCount() {
        std::lock_guard<std::mutex> g(lock);
        return sent.size();
    }
    static bool SameFile(int fd, const std::string& path) {
        struct stat a, b;
        return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    }

    yqtest::ScopedPathRoot root;
    std::mutex lock;
    std::vector<Sent> sent;
};

TEST_F(DlnaVinputTest, ReportWithoutADeviceAnswersMinusOne) {
    EXPECT_EQ(-1, int32_t(svc->reportVinput(3, 4)));
    EXPECT_EQ(0, int32_t(svc->closeVinput()));
    EXPECT_EQ(-1, int32_t(svc->reportVinput(3, 4)));
    EXPECT_EQ(0u, SentCount());
}

TEST_F(DlnaVinputTest, AnAcceptedDeviceGetsTheValuesAsFourInts) {
    AcceptRegularFiles();
    std::string node = root.write("/dev/input/event3", "");
    ASSERT_EQ(0, int32_t(svc->openVinput("/dev/input/event3")));
    EXPECT_EQ(7, int32_t(svc->reportVinput(-5, 0x7fffffff)));
    ASSERT_EQ(1u, SentCount());
    EXPECT_EQ(0x40046901ul, sent[0].request);
    EXPECT_EQ((std::vector<int32_t>{-5, 0x7fffffff, 0, 0}), sent[0].values);
    EXPECT_TRUE(SameFile(sent[0].fd, node));
    EXPECT_EQ(O_RDONLY, fcntl(sent[0].fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK));
    EXPECT_NE(0, fcntl(sent[0].fd, F_GETFD) & FD_CLOEXEC);
    // The system's ioctl on a node that is no input device fails.
    yqdlna::SetInputIoctlForTest(nullptr);
    EXPECT_EQ(-1, int32_t(svc->reportVinput(1, 1)));
}

// A character device anywhere under /dev is accepted (a vendor's input node need not live in
// /dev/input), opened read-only, close-on-exec and blocking; the nodes carry /dev/null's numbers.
TEST_F(DlnaVinputTest, ACharacterDeviceAnywhereUnderDevIsAccepted) {
    root.dir().mkdirs("dev/misc");
    for (const char* path : {"/dev/input/event0", "/dev/vinput", "/dev/misc/vinput0"}) {
        SCOPED_TRACE(path);
        std::string node = root.path() + path;
        if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
        ASSERT_EQ(0, int32_t(svc->openVinput(path)));
        int fd = HeldFd();
        struct stat st;
        ASSERT_EQ(0, fstat(fd, &st));
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(makedev(1, 3), st.st_rdev);
        EXPECT_TRUE(SameFile(fd, node));
        EXPECT_EQ(O_RDONLY, fcntl(fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK));
        EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
}

TEST_F(DlnaVinputTest, PathsOutsideDevOrNotDevicesAreRefused) {
    AcceptRegularFiles();
    std::string good = root.write("/dev/input/event1", "");
    std::string vendor = root.write("/dev/vinput", "");
    root.write("/data/secret", "");
    root.write("/devx/event1", "");
    root.dir().mkdirs("dev/input/sub");
    ASSERT_EQ(0, symlink((root.path() + "/data/secret").c_str(), (root.path() + "/dev/input/link").c_str()));
    ASSERT_EQ(0, symlink("event1", (root.path() + "/dev/input/inside").c_str()));
    ASSERT_EQ(0, symlink("../vinput", (root.path() + "/dev/input/vendor").c_str()));
    ASSERT_EQ(0, mkfifo((root.path() + "/dev/input/fifo").c_str(), 0600));
    const char* refused[] = {
        "/data/secret", "/dev/../data/secret", "/dev/input/link", "/devx/event1", "/dev", "/dev/",
        "/dev/input", "/dev/input/sub", "/dev/input/missing", "", "dev/input/event1",
    };
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        ASSERT_EQ(0, int32_t(svc->openVinput("/dev/input/event1")));
        int held = HeldFd();
        ASSERT_GE(held, 0);
        EXPECT_EQ(-1, int32_t(svc->openVinput(path)));
        // The refused path leaves no device: the old one is closed, not kept or leaked.
        EXPECT_EQ(-1, int32_t(svc->reportVinput(1, 2)));
        EXPECT_EQ(-1, fcntl(held, F_GETFD));
    }
    // Links that stay under /dev resolve to their targets.
    ASSERT_EQ(0, int32_t(svc->openVinput("/dev/input/inside")));
    EXPECT_TRUE(SameFile(HeldFd(), good));
    ASSERT_EQ(0, int32_t(svc->openVinput("/dev/input/vendor")));
    EXPECT_TRUE(SameFile(HeldFd(), vendor));

    // With the real check neither a regular file nor a FIFO is a device (and the FIFO's open,
    // which would wait for a writer, is never tried).
    yqdlna::SetInputDeviceCheckForTest(nullptr);
    EXPECT_EQ(-1, int32_t(svc->openVinput("/dev/input/event1")));
    EXPECT_EQ(-1, int32_t(svc->openVinput("/dev/vinput")));
    EXPECT_EQ(-1, int32_t(svc->openVinput("/dev/input/fifo")));
    EXPECT_TRUE(log.contains("is not an input device", "YqDlnaService"));
    EXPECT_TRUE(log.contains("/data/secret is not under /dev", "YqDlnaService"));
}

// A node swapped for something else between the check and the open is refused on what was
// opened.
TEST_F(DlnaVinputTest, ANodeSwappedBeforeTheOpenIsCheckedAgainOnTheDescriptor) {
    std::string node = root.path() + "/dev/vinput";
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
    int checks = 0;
    yqdlna::SetInputDeviceCheckForTest([&](const struct stat& st) {
        if (++checks == 1 && S_ISCHR(st.st_mode)) {
            unlink(node.c_str());
            root.write("/dev/vinput", "");
        }
        return S_ISCHR(st.st_mode);
    });
    EXPECT_EQ(-1, int32_t(svc->openVinput("/dev/vinput")));
    EXPECT_EQ(2, checks);
    EXPECT_EQ(-1, int32_t(svc->reportVinput(1, 2)));
}

TEST_F(DlnaVinputTest, ReopenAndCloseReleaseTheDescriptor) {
    AcceptRegularFiles();
    std::string a = root.write("/dev/input/a", "");
    std::string b = root.write("/dev/input/b", "");
    ASSERT_EQ(0, int32_t(svc->openVinput("/dev/input/a")));
    int first = HeldFd();
    ASSERT_EQ(0, int32_t(svc->openVinput("/dev/input/b")));
    int second = HeldFd();
    EXPECT_TRUE(SameFile(second, b));
    // The first is closed: its number is free (or reused for the second).
    EXPECT_TRUE(fcntl(first, F_GETFD) == -1 || SameFile(first, b));
    ASSERT_EQ(0, int32_t(svc->closeVinput()));
    EXPECT_EQ(-1, fcntl(second, F_GETFD));
    EXPECT_EQ(-1, int32_t(svc->reportVinput(0, 0)));

    // An object dropped with a device open closes it.
    sp<IYqDlnaService> local = HIDL_FETCH_IYqDlnaService("default");
    ASSERT_EQ(0, int32_t(local->openVinput("/dev/input/a")));
    size_t before = SentCount();
    ASSERT_EQ(7, int32_t(local->reportVinput(0, 0)));
    int held = sent[before].fd;
    local.clear();
    EXPECT_EQ(-1, fcntl(held, F_GETFD));
}

}  // namespace
}  // namespace dlnatest
