// The audio output sub-service: an adaptor onto the SDK's audio output table that reports track creation, attachment and destruction to
// the resource manager.
#pragma once

#include <atomic>

#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalAout.h>

#include "qv_devhal.h"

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

// Holds no data members, so instances are interchangeable: the SDK table sits in one process-wide
// atomic behind them, and output and track handles travel as plain numbers. Methods returning
// Return<int32_t> hand back a status, 0 for success. Those with a _hidl_cb send the status as the
// first callback argument and end with Void(), so their outcome is found in the callback and not
// in the return value.
class YqmediahalAout : public IYqmediahalAout {
public:
    YqmediahalAout();

    Return<int32_t> AoutInit() override;
    Return<int32_t> AoutTerm() override;
    // attr carries the raw bytes of a QV_AOUT_OPEN_ATTR_S, so client and service must agree on its
    // layout.
    Return<void> AoutOpenInClass(const hidl_vec<uint8_t>& attr, AoutOpenInClass_cb _hidl_cb) override;
    Return<int32_t> AoutCloseInClass(uint32_t aout) override;
    Return<void> AoutGetCapability(AoutGetCapability_cb _hidl_cb) override;
    Return<void> AoutInvokeGetDolbyAtmosFlag(uint32_t param0, uint32_t param1, AoutInvokeGetDolbyAtmosFlag_cb _hidl_cb) override;
    // Refreshes the SDK table and yields no handle, unlike AoutOpenInClass.
    Return<int32_t> ServiceAoutOpen(const hidl_vec<uint8_t>& attr) override;
    Return<int32_t> ServiceAoutClose() override;
    Return<void> TrackCreate(uint32_t aout, const hidl_vec<uint8_t>& attr, TrackCreate_cb _hidl_cb) override;
    Return<int32_t> TrackDestroy(uint32_t track) override;
    Return<void> TrackGetDefaultAttr(TrackGetDefaultAttr_cb _hidl_cb) override;
    Return<int32_t> TrackAttachInput(uint32_t track, uint32_t input) override;
    Return<int32_t> TrackDetachInput(uint32_t track, uint32_t input) override;
    // weight is a raw QV_AOUT_WEIGHT_S with kind and value, the same record that TrackGetWeight
    // sends back.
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
    // param is the number of bytes to write, which may be less than data.size() but not more.
    Return<int32_t> TrackWrite(uint32_t track, const hidl_vec<uint8_t>& data, uint32_t param) override;
    Return<int32_t> TrackSetParams(uint32_t track, const hidl_vec<uint8_t>& params) override;
};

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
