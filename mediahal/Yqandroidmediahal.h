// The root of the media device HAL: hands out the seven sub-services, each made once per
// process at its first request.
#pragma once

#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqandroidmediahal.h>

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::sp;
using ::android::hardware::Return;
using ::android::hardware::Void;

class Yqandroidmediahal : public IYqandroidmediahal {
public:
    Return<void> getAout(getAout_cb _hidl_cb) override;
    Return<void> getVout(getVout_cb _hidl_cb) override;
    Return<void> getDemux(getDemux_cb _hidl_cb) override;
    Return<void> getAVdevice(getAVdevice_cb _hidl_cb) override;
    Return<void> getSysDevice(getSysDevice_cb _hidl_cb) override;
    Return<void> getSMDevice(getSMDevice_cb _hidl_cb) override;
    Return<void> getQvCommon(getQvCommon_cb _hidl_cb) override;
};

extern "C" IYqandroidmediahal* HIDL_FETCH_IYqandroidmediahal(const char* name);

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
