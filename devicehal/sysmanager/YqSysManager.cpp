#define LOG_TAG "yqsysmanager@1.0"

#include "YqSysManager.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <cutils/properties.h>
#include <log/log.h>
#include <qv_strictc.h>
#include <yqplatform/pathroot.h>

#include "SysManagerSdk.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqsysmanager {
namespace V1_0 {
namespace implementation {

using ::android::hardware::Void;

namespace {

constexpr size_t kMaxPath = 4096;
constexpr const char* kModelProperty = "ro.product.vendor.device";
// Stands in when the property is unset. It equals neither special model below, so such a device
// gets the cpu0 and cpu2 governors and no GPU writes.
constexpr const char* kDefaultModel = "Qv5088R300";
constexpr const char* kSinglePolicyModel = "Qv5088R100";
constexpr const char* kGpuModel = "Qv5088R200";
constexpr size_t kModelCompare = 10;

constexpr const char* kTurboMode = "/proc/pm/turbo-mode";
constexpr const char* kCpu0Governor = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor";
constexpr const char* kCpu2Governor = "/sys/devices/system/cpu/cpu2/cpufreq/scaling_governor";
constexpr const char* kPolicy0Governor = "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor";
constexpr const char* kGpuMaxFreq = "/sys/module/mali/parameters/mali_dvfs_max_frequency";
constexpr const char* kGpuDvfsEnable = "/sys/module/mali/parameters/mali_dvfs_enable";
constexpr const char* kGpuPm = "/proc/kmx/pm_gpu";
constexpr const char* kDropCaches = "/proc/sys/vm/drop_caches";

// Guards the table behind Ops(); take it for every read or write of that table.
std::mutex gOpsLock;
SysManagerOps& Ops() {
    // Allocated once and not deleted, so no destructor runs at exit while another thread may still
    // be making a call.
    static SysManagerOps* ops = new SysManagerOps;
    return *ops;
}

// Returns a copy, so the lock is released before the function is called. A slow ioctl then blocks
// nobody, and a replacement may itself change the table without deadlock.
SysManagerOps CurrentOps() {
    std::lock_guard<std::mutex> g(gOpsLock);
    return Ops();
}

int DoOpen(const char* path, int flags) {
    SysManagerOps ops = CurrentOps();
    // A replacement gets the caller's flags as they are; the real open also gets O_CLOEXEC so the
    // descriptor does not leak into a child after exec.
    return ops.open ? ops.open(path, flags) : ::open(path, flags | O_CLOEXEC);
}
int DoIoctl(int fd, unsigned long request, void* arg) {
    SysManagerOps ops = CurrentOps();
    return ops.ioctl ? ops.ioctl(fd, request, arg) : ::ioctl(fd, request, arg);
}
int DoClose(int fd) {
    SysManagerOps ops = CurrentOps();
    return ops.close ? ops.close(fd) : ::close(fd);
}
void DoSync() {
    SysManagerOps ops = CurrentOps();
    if (ops.sync) {
        ops.sync();
    } else {
        ::sync();
    }
}

// Resolves root + path; "" when unresolvable, too long or outside the root.
std::string Resolve(const std::string& systemPath) {
    std::string rooted = yqplatform::SysPath(systemPath);
    if (rooted.size() > kMaxPath) return std::string();
    // With a null buffer realpath allocates the result, hence the free below. It also fails for a
    // path that does not exist, so writers reach existing files and do not create new ones.
    char* real = realpath(rooted.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string resolved(real);
    free(real);
    std::string root = yqplatform::GetPathRoot();
    // Without a configured root the prefix is "/", which every absolute path begins with.
    std::string realRoot = "/";
    if (!root.empty()) {
        char* r = realpath(root.c_str(), nullptr);
        if (r == nullptr) return std::string();
        realRoot = r;
        free(r);
        // The closing slash makes the prefix end at a directory boundary: with root "/tmp/r",
        // "/tmp/r2/x" is refused. The root directory itself is refused too, as its resolved path
        // has no closing slash.
        if (realRoot != "/") realRoot += "/";
    }
    if (resolved.compare(0, realRoot.size(), realRoot) != 0) return std::string();
    return resolved;
}

// Writes exactly the bytes to a system file (no terminator, no newline).
void DoWriteFile(const std::string& systemPath, const char* data, size_t length, bool quiet) {
    std::string path = Resolve(systemPath);
    if (path.empty()) {
        // Logged whatever quiet says; quiet silences just the open and write errors below.
        ALOGW("%s is an invalid file\n", systemPath.c_str());
        return;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        if (!quiet) ALOGE("%s open failed\n", systemPath.c_str());
        return;
    }
    size_t n = length > 0 ? fwrite(data, 1, length, f) : 0;
    if (n != length && !quiet) ALOGE("write to  %s failed\n", systemPath.c_str());
    fclose(f);
}

// Opens a resolved (absolute, link-free) path for writing without following a link anywhere on
// the way: every folder is opened below the one before it with O_NOFOLLOW, and the file itself
// with O_NOFOLLOW and checked on the descriptor. A component swapped for a link after the path
// was checked makes the open fail instead of leading elsewhere. -1 when it does not open.
int OpenResolvedForWrite(const std::string& resolved) {
    if (resolved.size() < 2 || resolved[0] != '/') return -1;
    // The first folder is opened by its absolute name rather than below an open "/": a user-mode
    // emulator that serves absolute names from another root for the programs it runs (as the
    // 32-bit test stage does) maps "/" itself there, which would lead the walk away. A file
    // directly under "/" is never written.
    size_t firstSlash = resolved.find('/', 1);
    if (firstSlash == std::string::npos || firstSlash == 1) return -1;
    std::string first = resolved.substr(0, firstSlash);
    if (first == "/." || first == "/..") return -1;
    int dir = ::open(first.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    size_t pos = firstSlash + 1;
    while (dir >= 0) {
        size_t slash = resolved.find('/', pos);
        std::string name = resolved.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (name.empty() || name == "." || name == "..") break;
        if (slash == std::string::npos) {
            // Not blocking in open: a FIFO swapped in would wait for a reader.
            int fd = ::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            ::close(dir);
            struct stat st;
            if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                fd = -1;
            }
            return fd;
        }
        int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
        pos = slash + 1;
    }
    if (dir >= 0) ::close(dir);
    return -1;
}

// Writes all the bytes to a descriptor; false on a short or failed write.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void WriteText(const char* systemPath, const char* text, bool quiet = false) {
    DoWriteFile(systemPath, text, strlen(text), quiet);
}

std::string Model() {
    char value[PROPERTY_VALUE_MAX] = {0};
    property_get(kModelProperty, value, kDefaultModel);
    return value;
}

// Compares the first 10 characters, the full length of the model constants. "Qv5088R200-B"
// therefore matches "Qv5088R200", while a shorter model name differs at its terminator.
bool IsModel(const std::string& model, const char* name) {
    return strncmp(model.c_str(), name, kModelCompare) == 0;
}

// An empty string is not a number here, and a sign is refused like any other character, so "-1"
// fails.
bool AllDigits(const char* s, size_t n) {
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the resolved path is a tasks or cgroup.procs file under a configured mount.
bool IsCgroupMembershipFile(const std::string& resolved) {
    std::string base = BaseName(resolved);
    // The cheap name test comes first, before the property is read and mounts are resolved.
    if (base != "tasks" && base != "cgroup.procs") return false;
    char mounts[PROPERTY_VALUE_MAX] = {0};
    property_get(YqSysManager::kCgroupMountsProperty, mounts, YqSysManager::kDefaultCgroupMounts);
    std::string list(mounts);
    size_t start = 0;
    // An unterminated last entry sets end to the list's size, so start becomes size + 1 and the
    // loop stops. For "/dev/cpuset:/dev/stune" (22 characters) end is 11, then 22, and start goes
    // 0, 12, 23.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string mount = list.substr(start, end - start);
        start = end + 1;
        if (mount.empty() || mount[0] != '/') continue;
        // The mount is resolved like the file was, so both sides of the comparison are real paths
        // under the same root. A mount absent on this device is passed over.
        std::string realMount = Resolve(mount);
        if (realMount.empty()) continue;
        // Keeps "/dev/cpuset" from matching a sibling such as "/dev/cpuset2/tasks".
        if (realMount.back() != '/') realMount += '/';
        if (resolved.compare(0, realMount.size(), realMount) == 0) return true;
    }
    return false;
}

}  // namespace

std::string ResolveSystemPath(const std::string& systemPath) { return Resolve(systemPath); }

// Replaces the whole table, so members left null in ops fall back to the real calls. A call that
// has already taken its copy finishes with the old functions.
void YqSysManager::SetOpsForTest(const SysManagerOps& ops) {
    std::lock_guard<std::mutex> g(gOpsLock);
    Ops() = ops;
}

void YqSysManager::ResetOpsForTest() { SetOpsForTest(SysManagerOps{}); }

YqSysManager::YqSysManager() { ALOGW("YqSysManager constructor"); }

// The reserved methods do nothing but hold their places in the interface: setPerformanceMode
// travels as transaction 8, after reserved1 to reserved7, and doDropCache as 12, after reserved11.
Return<void> YqSysManager::reserved1() { return Void(); }
Return<void> YqSysManager::reserved2() { return Void(); }
Return<void> YqSysManager::reserved3() { return Void(); }
Return<void> YqSysManager::reserved4() { return Void(); }
Return<void> YqSysManager::reserved5() { return Void(); }
Return<void> YqSysManager::reserved6() { return Void(); }
Return<void> YqSysManager::reserved7() { return Void(); }
Return<void> YqSysManager::reserved10() { return Void(); }
Return<void> YqSysManager::reserved11() { return Void(); }

// Treats mode as two independent pairs of bits: 1 or 2 for the CPU, 4 or 8 for the GPU. Within a
// pair the lower bit wins, so 3 acts as 1 and 12 as 4, while 5 sets both CPU and GPU.
Return<void> YqSysManager::setPerformanceMode(PerformanceMode mode) {
    const uint32_t flags = static_cast<uint32_t>(mode);
    const std::string model = Model();
    const bool singlePolicy = IsModel(model, kSinglePolicyModel);
    if (flags & 1u) {
        WriteText(kTurboMode, "1");
        // This model is driven through its cpufreq policy0 node; the others through the nodes of
        // cpu0 and cpu2. The governor for leaving performance mode differs as well.
        if (singlePolicy) {
            WriteText(kPolicy0Governor, "performance");
        } else {
            WriteText(kCpu0Governor, "performance");
            WriteText(kCpu2Governor, "performance");
        }
        ALOGI("set performance mode ");
    } else if (flags & 2u) {
        WriteText(kTurboMode, "0");
        if (singlePolicy) {
            WriteText(kPolicy0Governor, "interactive");
        } else {
            WriteText(kCpu0Governor, "schedutil");
            WriteText(kCpu2Governor, "schedutil");
        }
        ALOGI("close performance mode");
    }

    const char* maxFreq;
    const char* dvfs;
    const char* pm;
    if (flags & 4u) {
        maxFreq = "663000";
        dvfs = "0";
        pm = "663000 1200";
    } else if (flags & 8u) {
        maxFreq = "540000";
        dvfs = "1";
        pm = "540000 1200";
    } else {
        // Neither GPU bit is set, so the CPU part was all there was to do; mode 0 writes and logs
        // nothing.
        return Void();
    }
    // Other models skip the GPU writes but still reach the log line below.
    if (IsModel(model, kGpuModel)) {
        WriteText(kGpuMaxFreq, maxFreq);
        WriteText(kGpuDvfsEnable, dvfs);
        WriteText(kGpuPm, pm);
    }
    ALOGI("set performance mode");
    return Void();
}

Return<int32_t> YqSysManager::qvPropertySet(const hidl_string& key, const hidl_string& value) {
    // Service control ("ctl.start", "ctl.stop", ...) is not for this HAL's clients.
    if (strncmp(key.c_str(), "ctl.", 4) == 0) {
        ALOGE("qvPropertySet refused for %s", key.c_str());
        return -1;
    }
    return property_set(key.c_str(), value.c_str());
}

Return<void> YqSysManager::doDropCache(int32_t level) {
    if (level >= 1 && level <= 3) {
        // Levels 1 to 3 are a single digit, so '0' + 3 gives '3' and one byte without a terminator
        // is the whole text.
        char digit = static_cast<char>('0' + level);
        DoWriteFile(kDropCaches, &digit, 1, false);
        ALOGI("YqSysManager drop cache done: %c", digit);
    } else {
        ALOGE("YqSysManager drop cache failed: %d", level);
    }
    return Void();
}

// Walks the numeric directories of /proc, filters them by pid, parent and topPid, and writes the
// mode's word to each remaining reclaim file. A process that fails at some step is skipped and the
// scan goes on. Any mode other than 1 or 2 means "all".
Return<void> YqSysManager::doProcessesReclaim(int32_t mode, const hidl_string& topPid) {
    const char* text = mode == 1 ? "file" : (mode == 2 ? "anon" : "all");
    std::string procDir = Resolve("/proc");
    DIR* dir = procDir.empty() ? nullptr : opendir(procDir.c_str());
    if (dir == nullptr) {
        ALOGE("Open dir error...");
        return Void();
    }
    // Comes after the directory check, so a failed open causes no sync. Pages written back here
    // are clean, and clean file pages can be dropped without further I/O.
    DoSync();
    const size_t topLen = topPid.size();
    for (struct dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
        const char* name = e->d_name;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems do not report the entry type in readdir, so stat has to tell.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            std::string full = procDir + "/" + name;
            isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir) continue;
        if (name[0] < '1' || name[0] > '9') continue;
        // Leaves out pids below 1000.
        if (strlen(name) < 4) continue;
        // Matches the leading digits at any length: 1000, 10500 and 11234 are passed over, 1200 is
        // not.
        if (strncmp(name, "10", 2) == 0 || strncmp(name, "11", 2) == 0) continue;

        char statPath[PATH_MAX] = {0};
        if (snprintf_s(statPath, sizeof(statPath), sizeof(statPath) - 1, "/proc/%s/%s", name,
                       "stat") < 0) {
            ALOGE("snprintf_s failed\n");
            continue;
        }
        std::string resolved = Resolve(statPath);
        if (resolved.empty()) {
            ALOGW("%s is an invalid file\n", statPath);
            continue;
        }
        FILE* f = fopen(resolved.c_str(), "r");
        if (f == nullptr) {
            ALOGW("%s open failed\n", statPath);
            continue;
        }
        char buf[36] = {0};
        // Only the start of the line is needed. A 7-digit pid, a 15-character name in parentheses
        // and a 7-digit parent pid take 7+1+17+1+1+1+7 = 35 bytes, which leaves the last byte of
        // buf for the terminator.
        size_t n = fread(buf, 1, 35, f);
        fclose(f);
        buf[n] = '\0';
        int ppid = 0;
        // Skips pid, name and state and reads the parent pid. A blank in the name shifts the
        // fields: in "4000 (my app) S 1" the number is looked for at "S", nothing is stored, and
        // the process is skipped.
        int parsed = sscanf_s(buf, "%*d %*s %*s %d", &ppid);
        if (parsed != 1) {
            ALOGE("sscanf_s failed, err = %d\n", parsed);
            continue;
        }
        // Pid 2 is the kernel's thread parent, so its children are kernel threads.
        if (ppid == 2) continue;
        // A prefix comparison over topPid's length: "1234" spares 1234 and 12345 alike. An empty
        // topPid spares none.
        if (topLen > 0 && strncmp(name, topPid.c_str(), topLen) == 0) {
            ALOGI("YqSysManager reclaim processes ignore top pid: %s", name);
            continue;
        }
        char reclaimPath[PATH_MAX] = {0};
        if (snprintf_s(reclaimPath, sizeof(reclaimPath), sizeof(reclaimPath) - 1, "/proc/%s/reclaim",
                       name) < 0) {
            ALOGE("snprintf_s failed\n");
            continue;
        }
        // Quiet, because a process may end between the scan and this write.
        WriteText(reclaimPath, text, true);
    }
    closedir(dir);
    DoSync();
    ALOGI("YqSysManager reclaim processes done: %s", text);
    return Void();
}

namespace {

// Opens the framebuffer node read-write; -1 (logged) when it is missing or cannot be opened.
int OpenFramebuffer() {
    std::string path = Resolve(YqSysManager::kFramebuffer);
    // A node that does not resolve skips the open. The caller owns the returned descriptor and
    // must pass it to DoClose.
    int fd = path.empty() ? -1 : DoOpen(path.c_str(), O_RDWR);
    if (fd < 0) ALOGE("failed to open %s", YqSysManager::kFramebuffer);
    return fd;
}

}  // namespace

Return<int32_t> YqSysManager::doHideBootLogo() {
    int fd = OpenFramebuffer();
    if (fd < 0) return -1;
    int32_t result = 0;
    if (DoIoctl(fd, kFbFreeLogo, nullptr) < 0) {
        ALOGE("failed to FBIO_FREE_LOGO");
        result = -1;
    }
    DoClose(fd);
    return result;
}

Return<int32_t> YqSysManager::setQvfbEnable(bool enable) {
    int fd = OpenFramebuffer();
    if (fd < 0) return -1;
    int flag = enable ? 1 : 0;
    int32_t result = 0;
    // Any non-zero answer is a failure here, unlike the logo request above, where just a negative
    // one is.
    if (DoIoctl(fd, kFbShowQvfb, &flag) != 0) {
        ALOGE("Unable to FBIOPUT_SHOW_QVFB!");
        result = -1;
    }
    DoClose(fd);
    return result;
}

// Runs the SDK init before every request; if it fails, the rotation is not attempted and the SDK's
// code goes back to the client.
Return<int32_t> YqSysManager::doSetRotation(uint32_t window, int32_t rotation) {
    int32_t ret = SysManagerSdk::VoInit();
    if (ret != 0) {
        ALOGE("setRotation QV_KAP_VO_Init fail...");
        return ret;
    }
    ret = SysManagerSdk::VoSetRotation(window, rotation);
    if (ret != 0) {
        ALOGE("doSetRotation fail return %d", ret);
        return ret;
    }
    return 0;
}

Return<int32_t> YqSysManager::doDispSetVirtualScreen(int32_t width, int32_t height) {
    int32_t ret = SysManagerSdk::DispInit();
    if (ret != 0) {
        ALOGE("ERR :%s LINE %d | QV_KAP_DISP_Init Failed ret(%x)", __func__, __LINE__, ret);
        return ret;
    }
    // The display number is fixed at 1; clients choose just the size.
    ret = SysManagerSdk::DispSetVirtualScreen(1, width, height);
    if (ret != 0) {
        ALOGE("ERR :%s LINE %d | QV_KAP_DISP_SetVirtualScreen(%d x %d) Failed ret(%x)", __func__,
              __LINE__, width, height, ret);
        return ret;
    }
    return 0;
}

Return<void> YqSysManager::doWritePidToCgroup(const hidl_string& pid, const hidl_string& path) {
    // Only a process id into a cgroup's membership file: anything else would make this an
    // arbitrary file write for every client.
    if (!AllDigits(pid.c_str(), pid.size()) || pid.size() > 10) {
        ALOGE("YqSysManager write cgroup refused: bad pid %s", pid.c_str());
        return Void();
    }
    std::string resolved = path.c_str()[0] == '/' ? Resolve(path.c_str()) : std::string();
    if (resolved.empty() || !IsCgroupMembershipFile(resolved)) {
        ALOGE("YqSysManager write cgroup refused: %s", path.c_str());
        return Void();
    }
    if (SysManagerOps ops = CurrentOps(); ops.afterCgroupCheck) ops.afterCgroupCheck(resolved);
    // The file that was checked, and only it, gets the write: resolving the client's path again
    // would follow whatever link was swapped in meanwhile.
    int fd = OpenResolvedForWrite(resolved);
    if (fd < 0) {
        ALOGE("YqSysManager write cgroup refused: %s", path.c_str());
        return Void();
    }
    WriteAll(fd, pid.c_str(), pid.size());  // quiet: the process may have ended meanwhile
    ::close(fd);
    DoSync();
    ALOGI("YqSysManager write cgroup: %s:%s", path.c_str(), pid.c_str());
    return Void();
}

// Has C linkage so that the passthrough loader can find it by its plain name. The caller takes the
// new object into a strong pointer, which then owns it.
extern "C" IYqSysManager* HIDL_FETCH_IYqSysManager(const char* /*name*/) {
    return new YqSysManager();
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqsysmanager
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
