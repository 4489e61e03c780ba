/*
 * Answers the demux, SM and QvCommon calls with failure: each method logs one line and hands back
 * -1, without reading its arguments or keeping state between calls. Methods with a single result
 * return the -1 directly; the others pass it first to _hidl_cb, followed by placeholder values,
 * and then return Void(). The HIDL call itself therefore completes normally, and a client learns
 * of the failure from the -1, not from isOk(). Init and term change nothing, so the order of calls
 * does not matter.
 */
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

YqmediahalDemux::YqmediahalDemux() {}
// Logs once for each object built, on top of the line that each SM method logs; the other two
// constructors are silent.
YqmediahalSM::YqmediahalSM() { MH_LOG("getSMDevice failed"); }
YqmediahalQvCommon::YqmediahalQvCommon() {}

// The message is fixed text and no pointer is tested here. __func__ tells the demux methods apart
// in the log; the number beside it shifts whenever lines are added above.
Return<int32_t> YqmediahalDemux::DmxInit() {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalDemux::DmxTerm() {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

// The length of params is not checked, so an empty, a short and a full record all get the same -1.
Return<int32_t> YqmediahalDemux::DmxSetSourceParams(uint32_t dmxId, const hidl_vec<uint8_t>& params) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

// ZeroByte gives the same shape as a failed RecordResult: a vector of size 1, not of the record's
// size. A caller has to look at the -1 before it copies a whole record out of the vector.
Return<void> YqmediahalDemux::DmxGetSourceParams(uint32_t dmxId, DmxGetSourceParams_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, ZeroByte());
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxDisconnect(uint32_t dmxId) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

// The callback has to run before the method returns, because HIDL sends the results from inside
// it; returning Void() alone would leave the client without an answer. The 0 merely fills the
// second result.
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

// Three results go back: the -1, a value-initialized MediaBuffer and 0. No buffer is reserved, so
// there is nothing for the caller to put back afterwards.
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

// Fails for any count, 0 included, as DmxChannelGetBuf hands out nothing that could be released.
Return<int32_t> YqmediahalDemux::DmxChannelReleaseBuf(uint32_t channel, uint32_t count) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalDemux::DmxChannelAddFilter(uint32_t channel, const DmxFilterDataServer& filter, DmxChannelAddFilter_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

// The handle is not looked up, so an unknown filterHandle gets the same answer as the 0 that
// DmxChannelAddFilter passes back.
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

// The frame is value-initialized rather than left out, since the callback takes both results even
// on failure.
Return<void> YqmediahalDemux::DmxAvfilterGetEsframe(uint32_t avfilter, DmxAvfilterGetEsframe_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    _hidl_cb(-1, DmxEsframeInfoServer{});
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxAvfilterReleaseEsframe(uint32_t avfilter, const DmxEsframeInfoServer& frame) {
    MH_LOG("[%s:%d] pstDevice_dmx is NULL", __func__, __LINE__);
    return -1;
}

// From here on the log names pstDevice_sm, so SM failures can be told from demux ones by the text
// alone.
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

// The type is not examined and the resource bytes are not copied, so nothing remains that
// SmDelResource would have to undo.
Return<int32_t> YqmediahalSM::SmAddResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmDelResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

// An unknown sid cannot be told from any other failure here: every sid yields -1 with 0.
Return<void> YqmediahalSM::SmGetHandleBySid(uint32_t sid, SmGetHandleBySid_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

// The QvCommon methods share one message for both proc and module calls, so the function name in
// the prefix is what shows which of the two was asked for.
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

// The name is neither stored nor compared, so registering the same name twice gives -1 and 0 both
// times.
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

// Nothing of the entry is kept after the call, and QvProcRemoveEntryWarp fails in the same way
// whether or not an add came before it.
Return<int32_t> YqmediahalQvCommon::QvProcAddEntryWarp(uint32_t moduleId, const ProcEntry& entry) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalQvCommon::QvProcRemoveEntryWarp(uint32_t moduleId, const ProcEntry& entry) {
    MH_LOG("[%s:%d] proc and module services are not available", __func__, __LINE__);
    return -1;
}

// The callback is neither stored nor linked to a death recipient: no reference outlives the call,
// the client is not called back, and its death goes unnoticed here. A null cb gets the same -1.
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
