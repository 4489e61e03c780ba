// Sub-services whose SDK tables this library does not drive yet: every method answers as it
// does for a missing SDK table (status -1, zero values or one zero byte). The SM sub-service
// has no SDK table at all.
#pragma once

#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalAout.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalDemux.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalQvCommon.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalSM.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalSystem.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalVout.h>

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

class YqmediahalAout : public IYqmediahalAout {
public:
    YqmediahalAout();

    Return<int32_t> AoutInit() override;
    Return<int32_t> AoutTerm() override;
    Return<void> AoutOpenInClass(const hidl_vec<uint8_t>& attr, AoutOpenInClass_cb _hidl_cb) override;
    Return<int32_t> AoutCloseInClass(uint32_t aout) override;
    Return<void> AoutGetCapability(AoutGetCapability_cb _hidl_cb) override;
    Return<void> AoutInvokeGetDolbyAtmosFlag(uint32_t param0, uint32_t param1, AoutInvokeGetDolbyAtmosFlag_cb _hidl_cb) override;
    Return<int32_t> ServiceAoutOpen(const hidl_vec<uint8_t>& attr) override;
    Return<int32_t> ServiceAoutClose() override;
    Return<void> TrackCreate(uint32_t aout, const hidl_vec<uint8_t>& attr, TrackCreate_cb _hidl_cb) override;
    Return<int32_t> TrackDestroy(uint32_t track) override;
    Return<void> TrackGetDefaultAttr(TrackGetDefaultAttr_cb _hidl_cb) override;
    Return<int32_t> TrackAttachInput(uint32_t track, uint32_t input) override;
    Return<int32_t> TrackDetachInput(uint32_t track, uint32_t input) override;
    Return<int32_t> TrackSetWeight(uint32_t track, const hidl_vec<uint8_t>& weight) override;
    Return<void> TrackGetWeight(uint32_t track, TrackGetWeight_cb _hidl_cb) override;
    Return<int32_t> AoutSetVolume(uint32_t aout, uint32_t port, int32_t vol0, int32_t vol1) override;
    Return<void> AoutGetVolume(uint32_t aout, uint32_t port, AoutGetVolume_cb _hidl_cb) override;
    Return<void> TrackGetMute(uint32_t track, TrackGetMute_cb _hidl_cb) override;
    Return<int32_t> TrackSetMute(uint32_t track, uint32_t mute) override;
    Return<void> TrackGetChannelMode(uint32_t track, TrackGetChannelMode_cb _hidl_cb) override;
    Return<int32_t> TrackSetChannelMode(uint32_t track, uint32_t mode) override;
    Return<int32_t> TrackStart(uint32_t track) override;
    Return<int32_t> TrackStop(uint32_t track) override;
    Return<int32_t> TrackPause(uint32_t track) override;
    Return<int32_t> TrackFlush(uint32_t track) override;
    Return<void> TrackGetLatency(uint32_t track, TrackGetLatency_cb _hidl_cb) override;
    Return<void> TrackGetBufAvail(uint32_t track, TrackGetBufAvail_cb _hidl_cb) override;
    Return<int32_t> TrackWrite(uint32_t track, const hidl_vec<uint8_t>& data, uint32_t param) override;
    Return<int32_t> TrackSetParams(uint32_t track, const hidl_vec<uint8_t>& params) override;
};

class YqmediahalVout : public IYqmediahalVout {
public:
    YqmediahalVout();

    Return<int32_t> VoutInit() override;
    Return<int32_t> VoutTerm() override;
    Return<void> VoutOpenChannel(const hidl_vec<uint8_t>& attr, VoutOpenChannel_cb _hidl_cb) override;
    Return<int32_t> VoutCloseChannel(uint32_t vout) override;
    Return<void> VoutGetCapability(VoutGetCapability_cb _hidl_cb) override;
    Return<int32_t> ServiceVoutOpen(const hidl_vec<uint8_t>& attr) override;
    Return<int32_t> ServiceVoutClose() override;
    Return<int32_t> VoutWindowAttachInput(uint32_t window, uint32_t input) override;
    Return<int32_t> VoutWindowDetachInput(uint32_t window, uint32_t input) override;
    Return<int32_t> VoutWindowMute(uint32_t window) override;
    Return<int32_t> VoutWindowUnmute(uint32_t window) override;
    Return<void> VoutWindowCreate(uint32_t vout, const hidl_vec<uint8_t>& attr, VoutWindowCreate_cb _hidl_cb) override;
    Return<int32_t> VoutWindowDestroy(uint32_t vout, uint32_t window) override;
    Return<void> VoutDisplayGet(uint32_t display, VoutDisplayGet_cb _hidl_cb) override;
    Return<int32_t> VoutDisplaySet(uint32_t display, const hidl_vec<uint8_t>& attr) override;
    Return<void> VoutWindowGetInputRect(uint32_t window, VoutWindowGetInputRect_cb _hidl_cb) override;
    Return<int32_t> VoutWindowSetInputRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) override;
    Return<int32_t> VoutWindowSetOutputRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) override;
    Return<void> VoutWindowGet(uint32_t window, VoutWindowGet_cb _hidl_cb) override;
    Return<int32_t> VoutWindowSet(uint32_t window, const hidl_vec<uint8_t>& attr) override;
    Return<int32_t> VoutWindowSetZorder(uint32_t window, uint32_t zorder) override;
    Return<int32_t> VoutWindowFreeze(uint32_t window) override;
    Return<int32_t> VoutWindowUnfreeze(uint32_t window) override;
    Return<int32_t> VoutWindowSetVideoRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) override;
    Return<void> VoutWindowGetVideoRect(uint32_t window, VoutWindowGetVideoRect_cb _hidl_cb) override;
    Return<int32_t> VoutWindowCloseHdrPath(uint32_t window, uint32_t close) override;
    Return<void> VoutWindowGetHdrType(uint32_t window, VoutWindowGetHdrType_cb _hidl_cb) override;
    Return<int32_t> VoutWindowReset(uint32_t window, uint32_t mode) override;
    Return<void> VoutWindowGetStatus(uint32_t window, VoutWindowGetStatus_cb _hidl_cb) override;
    Return<int32_t> VoutWindowFreezeEx(uint32_t window, bool freeze, uint32_t mode) override;
    Return<void> VoutWindowGetPlayinfo(uint32_t window, VoutWindowGetPlayinfo_cb _hidl_cb) override;
};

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

class YqmediahalSystem : public IYqmediahalSystem {
public:
    YqmediahalSystem();

    Return<int32_t> SystemInit() override;
    Return<int32_t> SystemTerm() override;
    Return<int32_t> SystemEvtConfig(const hidl_vec<uint8_t>& cfg) override;
    Return<int32_t> SystemSetCallback(const sp<IYqmediahalCallBack>& cb) override;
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
