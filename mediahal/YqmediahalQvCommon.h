// The QvCommon sub-service: the SDK's system init, its module registry and its proc
// framework. Proc requests for a client's entries reach the client's callback; when that
// client dies, everything it registered is removed.
#pragma once

#include <cstdint>

#include <hidl/HidlSupport.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalQvCommon.h>

#include "qv_proc.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;

constexpr int kProcEntries = 50;
constexpr int kProcDirs = 1024;
constexpr size_t kProcNameMax = 63;

class YqmediahalQvCommon;

class MediaProcDeathRecipient : public hidl_death_recipient {
public:
    explicit MediaProcDeathRecipient(const sp<YqmediahalQvCommon>& common) : mCommon(common) {}
    void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) override;

private:
    wp<YqmediahalQvCommon> mCommon;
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

    // The SDK's show and command functions of every entry.
    static int32_t QvShowProcCallback(qvPROC_SHOW_BUFFER_S* buffer, void* priv);
    static int32_t QvCmdProcCallback(qvPROC_SHOW_BUFFER_S* buffer, uint32_t argc, uint8_t** argv, void* priv);
    void onObjectDeath(const wp<::android::hidl::base::V1_0::IBase>& who);

    // For tests.
    static size_t StoredEntriesForTest();
    static size_t StoredDirsForTest();
    sp<IYqmediahalCallBack> CallbackForTest();

protected:
    void onFirstRef() override;
};

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
