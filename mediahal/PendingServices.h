// Sub-services whose SDK tables this library does not drive yet: every method answers as it
// does for a missing SDK table (status -1, zero values or one zero byte). The SM sub-service
// has no SDK table at all.
#pragma once

#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalDemux.h>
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



class YqmediahalDemux : public IYqmediahalDemux {
public:
    YqmediahalDemux();

    Return<int32_t> DmxInit() override;
    Return<int32_t> DmxTerm() override;
    Return<int32_t> DmxSetSourceParams(uint32_t dmxId, const hidl_vec<uint8_t>& params) override;
    Return<void> DmxGetSourceParams(uint32_t dmxId, DmxGetSourceParams_cb _hidl_cb) override;
    Return<int32_t> DmxDisconnect(uint32_t dmxId) override;
    Return<void> DmxChannelOpen(uint32_t dmxId, const hidl_vec<uint8_t>& attr, DmxChannelOpen_cb _hidl_cb) override;
    Return<int32_t> DmxChannelClose(uint32_t channel) override;
    Return<int32_t> DmxChannelSetPid(uint32_t channel, uint16_t pid) override;
    Return<int32_t> DmxChannelEnable(uint32_t channel) override;
    Return<int32_t> DmxChannelDisable(uint32_t channel) override;
    Return<void> DmxTsbufferCreateEx(uint32_t dmxId, const hidl_vec<uint8_t>& attr, DmxTsbufferCreateEx_cb _hidl_cb) override;
    Return<void> DmxTsbufferGetEx(uint32_t tsbuf, uint32_t length, uint32_t reserved, DmxTsbufferGetEx_cb _hidl_cb) override;
    Return<void> DmxChannelGetBuf(uint32_t channel, uint32_t count, DmxChannelGetBuf_cb _hidl_cb) override;
    Return<int32_t> DmxChannelReleaseBuf(uint32_t channel, uint32_t count) override;
    Return<void> DmxChannelAddFilter(uint32_t channel, const DmxFilterDataServer& filter, DmxChannelAddFilter_cb _hidl_cb) override;
    Return<int32_t> DmxChannelSetFilter(uint32_t channel, uint32_t filterHandle, const DmxFilterDataServer& filter) override;
    Return<int32_t> DmxChannelDestroyFilter(uint32_t channel, uint32_t filterHandle) override;
    Return<int32_t> DmxChannelEnableFilter(uint32_t channel, uint32_t filterHandle) override;
    Return<int32_t> DmxChannelDisableFilter(uint32_t channel, uint32_t filterHandle) override;
    Return<int32_t> DmxTsbufferPut(uint32_t tsbuf, uint32_t length) override;
    Return<int32_t> DmxTsbufferDestroy(uint32_t tsbuf) override;
    Return<void> DmxAvfilterGetEsframe(uint32_t avfilter, DmxAvfilterGetEsframe_cb _hidl_cb) override;
    Return<int32_t> DmxAvfilterReleaseEsframe(uint32_t avfilter, const DmxEsframeInfoServer& frame) override;
};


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
