// The audio HAL served from a binder domain of its own, loaded the way a service host loads
// it: the implementation library found by name and its HIDL_FETCH_IYqaudio called.
#pragma once

#include <hidl/ServiceManagement.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/veltrix/hardware/yqaudio/1.0/IYqaudio.h>

namespace yqaudiotest {

// Null when the library cannot be loaded or registered. `libDir` holds the implementation.
inline android::sp<android::hardware::BinderDomain> ServeAudioHal(const char* domainName,
                                                                   const char* libDir) {
    using namespace android::hardware;
    android::sp<BinderDomain> domain = BinderDomain::create(domainName);
    BinderDomain::Scope s(domain);
    setPassthroughLibraryPath(libDir);
    android::sp<::vendor::veltrix::hardware::yqaudio::V1_0::IYqaudio> impl =
        ::vendor::veltrix::hardware::yqaudio::V1_0::IYqaudio::getService("default", true);
    if (impl == nullptr || impl->registerAsService("default") != android::OK) return nullptr;
    return domain;
}

}  // namespace yqaudiotest
