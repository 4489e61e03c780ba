// The system manager HAL: CPU and GPU performance modes by device model, a property setter,
// page-cache dropping, memory reclaim of user processes, cgroup membership, the framebuffer's
// boot logo and show switch, video rotation and the display's virtual screen. Keeps no state.
//
// Every file it writes or scans is the path root followed by the system path, resolved with
// realpath and refused when the result leaves the root.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <vendor/veltrix/hardware/yqsysmanager/1.0/IYqSysManager.h>

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqsysmanager {
namespace V1_0 {
namespace implementation {

using ::android::hardware::hidl_string;
using ::android::hardware::Return;

// Injectable system calls (tests replace them; the framebuffer requests need a real device).
struct SysManagerOps {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd, unsigned long request, void* arg)> ioctl;
    std::function<int(int fd)> close;
    std::function<void()> sync;
    // Runs between the cgroup guard's check of the resolved path and the write.
    std::function<void(const std::string& resolved)> afterCgroupCheck;
};

class YqSysManager : public IYqSysManager {
public:
    static constexpr const char* kFramebuffer = "/dev/graphics/fb0";
    static constexpr unsigned long kFbFreeLogo = 0x468F;
    static constexpr unsigned long kFbShowQvfb = 0x40044665;
    // Where cgroup membership may be written: a colon-separated list of mount points.
    static constexpr const char* kCgroupMountsProperty = "vendor.yqsysmanager.cgroup_mounts";
    static constexpr const char* kDefaultCgroupMounts =
            "/dev/cpuset:/dev/stune:/dev/cpuctl:/dev/blkio:/dev/memcg:/sys/fs/cgroup";

    YqSysManager();

    Return<void> reserved1() override;
    Return<void> reserved2() override;
    Return<void> reserved3() override;
    Return<void> reserved4() override;
    Return<void> reserved5() override;
    Return<void> reserved6() override;
    Return<void> reserved7() override;
    Return<void> setPerformanceMode(PerformanceMode flags) override;
    Return<int32_t> qvPropertySet(const hidl_string& key, const hidl_string& value) override;
    Return<void> reserved10() override;
    Return<void> reserved11() override;
    Return<void> doDropCache(int32_t level) override;
    Return<void> doProcessesReclaim(int32_t mode, const hidl_string& topPid) override;
    Return<int32_t> doHideBootLogo() override;
    Return<int32_t> setQvfbEnable(bool enable) override;
    Return<int32_t> doSetRotation(uint32_t window, int32_t rotation) override;
    Return<int32_t> doDispSetVirtualScreen(int32_t width, int32_t height) override;
    Return<void> doWritePidToCgroup(const hidl_string& pid, const hidl_string& path) override;

    // Tests: replace the system calls (a null member keeps the real one); Reset restores all.
    static void SetOpsForTest(const SysManagerOps& ops);
    static void ResetOpsForTest();
};

// The real path for a system path: root + path resolved, or "" when it cannot be resolved or
// leaves the root.
std::string ResolveSystemPath(const std::string& systemPath);

extern "C" IYqSysManager* HIDL_FETCH_IYqSysManager(const char* name);

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqsysmanager
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
