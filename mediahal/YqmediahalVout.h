// The video output sub-service: an adaptor onto the SDK's video output table that reports window creation, attachment and destruction to
// the resource manager.
#pragma once

#include <atomic>

#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalVout.h>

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

// The class declares no data members, so a call that concerns a channel, window or display names
// it by a uint32_t argument. Attribute records cross as hidl_vec<uint8_t>, raw bytes with no bound
// on their length, so nothing in a signature ties a vector to the size of the structure it
// carries. The overrides follow the generated interface and can change only together with it.
class YqmediahalVout : public IYqmediahalVout {
public:
    YqmediahalVout();

    // Failure has two layers: Return tells whether the binder transaction itself worked, and the
    // int32_t inside it is the operation's own status, meaningful only when the transaction did.
    Return<int32_t> VoutInit() override;
    Return<int32_t> VoutTerm() override;
    // HIDL passes a result back directly only when it is a single primitive. The methods here that
    // return void hand their results to _hidl_cb instead, which has to be called once before the
    // method returns, on failure as well.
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
    // x and y are signed while w and h are unsigned, so an origin of -8 passes as it is, but a
    // width of -1 would arrive as 4294967295.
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

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
