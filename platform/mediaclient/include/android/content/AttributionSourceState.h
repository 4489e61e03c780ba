// Identity of the app on whose behalf a media call is made.
#pragma once

#include <binder/Parcel.h>

#include <cstdint>
#include <string>

namespace android {
namespace content {

struct AttributionSourceState {
    int32_t pid = -1;
    int32_t uid = -1;
    std::string packageName;

    status_t writeToParcel(Parcel* parcel) const;
    status_t readFromParcel(const Parcel* parcel);
};

}  // namespace content
}  // namespace android
