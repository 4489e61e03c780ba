// The system sub-service: init and term of the SDK's system device, and system events that
// reach the client's callback with the cookie the client gave for the event id.
#pragma once

#include <cstdint>
#include <mutex>

#include <hidl/HidlSupport.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalSystem.h>

#include "qv_devhal.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

// The id-to-cookie store of system events: two slots.
int32_t YqhalStoreCallback(uint32_t id, uint64_t cookie);
uint64_t YqhalGetCallback(uint32_t id);
void YqhalCleanCallback(uint32_t id);
void YqhalCleanAllCallback();

class YqmediahalSystem;

class MediaSystemDeathRecipient : public hidl_death_recipient {
public:
    explicit MediaSystemDeathRecipient(const sp<YqmediahalSystem>& sys) : mSys(sys) {}
    void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) override;

private:
    wp<YqmediahalSystem> mSys;
};

class YqmediahalSystem : public IYqmediahalSystem {
public:
    YqmediahalSystem();

    Return<int32_t> SystemInit() override;
    Return<int32_t> SystemTerm() override;
    Return<int32_t> SystemEvtConfig(const hidl_vec<uint8_t>& cfg) override;
    Return<int32_t> SystemSetCallback(const sp<IYqmediahalCallBack>& cb) override;

    // The SDK's event function: the registration's id comes back as `id`.
    static int32_t SystemCallbackFn(void* id, uint32_t event, uint32_t value);
    void onObjectDeath(const wp<::android::hidl::base::V1_0::IBase>& who);

    sp<IYqmediahalCallBack> CallbackForTest();

protected:
    void onFirstRef() override;

private:
    int32_t Forward(uint32_t id, uint32_t event);

    std::mutex mCallbackLock;
    sp<IYqmediahalCallBack> mCallback;
    sp<MediaSystemDeathRecipient> mDeathRecipient;
};

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
