#include "Vinput.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>

#include <android/log.h>
#include <yqplatform/pathroot.h>

#define VLOG(prio, ...) __android_log_print(prio, "YqDlnaService", __VA_ARGS__)

namespace yqdlna {
namespace {

struct Seams {
    std::mutex lock;
    std::function<bool(const struct stat&)> check;
    std::function<int(int, unsigned long, void*)> ioctl;
};

Seams& S() {
    // Allocated once and never deleted, so calls made while static objects are being destroyed
    // still find a live mutex.
    static Seams* s = new Seams();
    return *s;
}

bool IsInputDevice(const struct stat& st) {
    // The function is copied under the lock and called after its release, so a check that itself
    // sets a seam does not deadlock.
    std::function<bool(const struct stat&)> check;
    {
        std::lock_guard<std::mutex> g(S().lock);
        check = S().check;
    }
    return check ? check(st) : S_ISCHR(st.st_mode);
}

// The resolved path when it lies below the resolved device folder, else "".
std::string ResolveUnderDeviceDir(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(yqplatform::SysPath(path).c_str(), resolved) == nullptr) {
        VLOG(ANDROID_LOG_ERROR, "openVinput: realpath(%s) failed: %s", path.c_str(), strerror(errno));
        return "";
    }
    char dir[PATH_MAX];
    if (realpath(yqplatform::SysPath(kDeviceDir).c_str(), dir) == nullptr) {
        VLOG(ANDROID_LOG_ERROR, "openVinput: realpath(%s) failed: %s", kDeviceDir, strerror(errno));
        return "";
    }
    size_t n = strlen(dir);
    if (strncmp(resolved, dir, n) != 0 || resolved[n] != '/' || resolved[n + 1] == '\0') {
        VLOG(ANDROID_LOG_ERROR, "openVinput: %s is not under %s", path.c_str(), kDeviceDir);
        return "";
    }
    return resolved;
}

}  // namespace

int OpenInputDevice(const std::string& path) {
    std::string resolved = ResolveUnderDeviceDir(path);
    if (resolved.empty()) return -1;
    struct stat st;
    if (stat(resolved.c_str(), &st) != 0 || !IsInputDevice(st)) {
        VLOG(ANDROID_LOG_ERROR, "openVinput: %s is not an input device", path.c_str());
        return -1;
    }
    // Not blocking in open (a node swapped for a FIFO after the check would block it), and
    // checked again on what was opened.
    int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        VLOG(ANDROID_LOG_ERROR, "openVinput: open %s failed: %s", path.c_str(), strerror(errno));
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !IsInputDevice(st) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        VLOG(ANDROID_LOG_ERROR, "openVinput: %s is not an input device", path.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

int ReportInput(int fd, int32_t a, int32_t b) {
    if (fd < 0) return -1;
    int32_t values[4] = {a, b, 0, 0};
    std::function<int(int, unsigned long, void*)> fn;
    {
        std::lock_guard<std::mutex> g(S().lock);
        fn = S().ioctl;
    }
    if (fn) return fn(fd, kVinputRequest, values);
    return ioctl(fd, kVinputRequest, values);
}

void SetInputDeviceCheckForTest(std::function<bool(const struct stat&)> check) {
    std::lock_guard<std::mutex> g(S().lock);
    S().check = std::move(check);
}

void SetInputIoctlForTest(std::function<int(int, unsigned long, void*)> fn) {
    std::lock_guard<std::mutex> g(S().lock);
    S().ioctl = std::move(fn);
}

}  // namespace yqdlna
