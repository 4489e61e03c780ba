#include "PendingServices.h"

#include "Adaptor.h"
#include "MediahalLog.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using yqmediahal::ZeroByte;

YqmediahalAout::YqmediahalAout() {}
YqmediahalVout::YqmediahalVout() {}
YqmediahalDemux::YqmediahalDemux() {}
YqmediahalSystem::YqmediahalSystem() {}
YqmediahalSM::YqmediahalSM() { MH_LOG("getSMDevice failed"); }
YqmediahalQvCommon::YqmediahalQvCommon() {}

Return<int32_t> YqmediahalAout::AoutInit() {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::AoutTerm() {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::AoutOpenInClass(const hidl_vec<uint8_t>& attr, AoutOpenInClass_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalAout::AoutCloseInClass(uint32_t aout) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::AoutGetCapability(AoutGetCapability_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<void> YqmediahalAout::AoutInvokeGetDolbyAtmosFlag(uint32_t param0, uint32_t param1, AoutInvokeGetDolbyAtmosFlag_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalAout::ServiceAoutOpen(const hidl_vec<uint8_t>& attr) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::ServiceAoutClose() {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::TrackCreate(uint32_t aout, const hidl_vec<uint8_t>& attr, TrackCreate_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackDestroy(uint32_t track) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::TrackGetDefaultAttr(TrackGetDefaultAttr_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalAout::TrackAttachInput(uint32_t track, uint32_t input) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::TrackDetachInput(uint32_t track, uint32_t input) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::TrackSetWeight(uint32_t track, const hidl_vec<uint8_t>& weight) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::TrackGetWeight(uint32_t track, TrackGetWeight_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalAout::AoutSetVolume(uint32_t aout, uint32_t port, int32_t vol0, int32_t vol1) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::AoutGetVolume(uint32_t aout, uint32_t port, AoutGetVolume_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0, 0);
    return Void();
}

Return<void> YqmediahalAout::TrackGetMute(uint32_t track, TrackGetMute_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackSetMute(uint32_t track, uint32_t mute) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::TrackGetChannelMode(uint32_t track, TrackGetChannelMode_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 8);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackSetChannelMode(uint32_t track, uint32_t mode) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::TrackStart(uint32_t track) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::TrackStop(uint32_t track) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::TrackPause(uint32_t track) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::TrackFlush(uint32_t track) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalAout::TrackGetLatency(uint32_t track, TrackGetLatency_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<void> YqmediahalAout::TrackGetBufAvail(uint32_t track, TrackGetBufAvail_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackWrite(uint32_t track, const hidl_vec<uint8_t>& data, uint32_t param) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalAout::TrackSetParams(uint32_t track, const hidl_vec<uint8_t>& params) {
    MH_LOG("[%s:%d] pstDevice_aout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutInit() {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutTerm() {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutOpenChannel(const hidl_vec<uint8_t>& attr, VoutOpenChannel_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutCloseChannel(uint32_t vout) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutGetCapability(VoutGetCapability_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalVout::ServiceVoutOpen(const hidl_vec<uint8_t>& attr) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::ServiceVoutClose() {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowAttachInput(uint32_t window, uint32_t input) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowDetachInput(uint32_t window, uint32_t input) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowMute(uint32_t window) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowUnmute(uint32_t window) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutWindowCreate(uint32_t vout, const hidl_vec<uint8_t>& attr, VoutWindowCreate_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowDestroy(uint32_t vout, uint32_t window) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutDisplayGet(uint32_t display, VoutDisplayGet_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalVout::VoutDisplaySet(uint32_t display, const hidl_vec<uint8_t>& attr) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutWindowGetInputRect(uint32_t window, VoutWindowGetInputRect_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0, 0, 0, 0);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowSetInputRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowSetOutputRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutWindowGet(uint32_t window, VoutWindowGet_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowSet(uint32_t window, const hidl_vec<uint8_t>& attr) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowSetZorder(uint32_t window, uint32_t zorder) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowFreeze(uint32_t window) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowUnfreeze(uint32_t window) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalVout::VoutWindowSetVideoRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutWindowGetVideoRect(uint32_t window, VoutWindowGetVideoRect_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0, 0, 0, 0);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowCloseHdrPath(uint32_t window, uint32_t close) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutWindowGetHdrType(uint32_t window, VoutWindowGetHdrType_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowReset(uint32_t window, uint32_t mode) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutWindowGetStatus(uint32_t window, VoutWindowGetStatus_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowFreezeEx(uint32_t window, bool freeze, uint32_t mode) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalVout::VoutWindowGetPlayinfo(uint32_t window, VoutWindowGetPlayinfo_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_vout is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0, 0, 0);
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxInit() {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxTerm() {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxSetSourceParams(uint32_t dmxId, const hidl_vec<uint8_t>& params) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalDemux::DmxGetSourceParams(uint32_t dmxId, DmxGetSourceParams_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxDisconnect(uint32_t dmxId) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalDemux::DmxChannelOpen(uint32_t dmxId, const hidl_vec<uint8_t>& attr, DmxChannelOpen_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxChannelClose(uint32_t channel) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxChannelSetPid(uint32_t channel, uint16_t pid) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxChannelEnable(uint32_t channel) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxChannelDisable(uint32_t channel) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalDemux::DmxTsbufferCreateEx(uint32_t dmxId, const hidl_vec<uint8_t>& attr, DmxTsbufferCreateEx_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<void> YqmediahalDemux::DmxTsbufferGetEx(uint32_t tsbuf, uint32_t length, uint32_t reserved, DmxTsbufferGetEx_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, MediaBuffer{}, 0);
    return Void();
}

Return<void> YqmediahalDemux::DmxChannelGetBuf(uint32_t channel, uint32_t count, DmxChannelGetBuf_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, TsChannelData{});
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxChannelReleaseBuf(uint32_t channel, uint32_t count) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalDemux::DmxChannelAddFilter(uint32_t channel, const DmxFilterDataServer& filter, DmxChannelAddFilter_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxChannelSetFilter(uint32_t channel, uint32_t filterHandle, const DmxFilterDataServer& filter) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxChannelDestroyFilter(uint32_t channel, uint32_t filterHandle) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxChannelEnableFilter(uint32_t channel, uint32_t filterHandle) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxChannelDisableFilter(uint32_t channel, uint32_t filterHandle) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxTsbufferPut(uint32_t tsbuf, uint32_t length) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxTsbufferDestroy(uint32_t tsbuf) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalDemux::DmxAvfilterGetEsframe(uint32_t avfilter, DmxAvfilterGetEsframe_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, DmxEsframeInfoServer{});
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxAvfilterReleaseEsframe(uint32_t avfilter, const DmxEsframeInfoServer& frame) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSystem::SystemInit() {
    MH_LOG("[%s:%d] pstDevice_sys is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSystem::SystemTerm() {
    MH_LOG("[%s:%d] pstDevice_sys is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSystem::SystemEvtConfig(const hidl_vec<uint8_t>& cfg) {
    MH_LOG("[%s:%d] pstDevice_sys is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSystem::SystemSetCallback(const sp<IYqmediahalCallBack>& cb) {
    MH_LOG("[%s:%d] pstDevice_sys is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmInit() {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmTerm() {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalSM::SmCreate(const hidl_vec<uint8_t>& attr, SmCreate_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalSM::SmDestroy(uint32_t smHandle) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmAddResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmDelResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalSM::SmGetHandleBySid(uint32_t sid, SmGetHandleBySid_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalQvCommon::QvSysInitInServer() {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvSysDeInitInServer() {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvModuleRegisterWarp(uint32_t moduleId, const hidl_string& name) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalQvCommon::QvModuleRegByNameWarp(const hidl_string& name, QvModuleRegByNameWarp_cb _hidl_cb) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalQvCommon::QvModuleUnRegisterWarp(uint32_t moduleId) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvProcAddDirWarp(const hidl_string& dirName) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvProcRemoveDirWarp(const hidl_string& dirName) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvProcAddEntryWarp(uint32_t moduleId, const ProcEntry& entry) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvProcRemoveEntryWarp(uint32_t moduleId, const ProcEntry& entry) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvProcSetCallback(const sp<IYqmediahalCallBack>& cb) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
