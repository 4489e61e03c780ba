// The SM sub-service: there is no SDK table behind it, so every method logs and fails.
#pragma once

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

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
