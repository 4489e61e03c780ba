// Sub-services whose SDK tables this library does not drive yet: every method answers as it
// does for a missing SDK table (status -1, zero values or one zero byte). The SM sub-service
// has no SDK table at all.
#pragma once

#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalQvCommon.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalSM.h>

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;





class YqmediahalSM : public IYqmediahalSM {
public:
    YqmediahalSM();

    Return<int32_t> SmInit() override;
    Return<int32_t> SmTerm() override;
    Return<void> SmCreate(const hidl_vec<uint8_t>& attr, SmCreate_cb _hidl_cb) override;
    Return<int32_t> SmDestroy(uint32_t smHandle) override;
    Return<int32_t> SmAddResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) override;
    Return<int32_t> SmDelResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) override;
    Return<void> SmGetHandleBySid(uint32_t sid, SmGetHandleBySid_cb _hidl_cb) override;
};

class YqmediahalQvCommon : public IYqmediahalQvCommon {
public:
    YqmediahalQvCommon();

    Return<int32_t> QvSysInitInServer() override;
    Return<int32_t> QvSysDeInitInServer() override;
    Return<int32_t> QvModuleRegisterWarp(uint32_t moduleId, const hidl_string& name) override;
    Return<void> QvModuleRegByNameWarp(const hidl_string& name, QvModuleRegByNameWarp_cb _hidl_cb) override;
    Return<int32_t> QvModuleUnRegisterWarp(uint32_t moduleId) override;
    Return<int32_t> QvProcAddDirWarp(const hidl_string& dirName) override;
    Return<int32_t> QvProcRemoveDirWarp(const hidl_string& dirName) override;
    Return<int32_t> QvProcAddEntryWarp(uint32_t moduleId, const ProcEntry& entry) override;
    Return<int32_t> QvProcRemoveEntryWarp(uint32_t moduleId, const ProcEntry& entry) override;
    Return<int32_t> QvProcSetCallback(const sp<IYqmediahalCallBack>& cb) override;
};

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
