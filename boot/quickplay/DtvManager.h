// Requests to the DTV HAL (IYqdtv "default"): the data bytes of a binder Parcel that begins with
// the interface token "orvak.dtv.IDTVService", then the int32 command and its int32 arguments.
#pragma once

#include <cstdint>

#include <binder/Parcel.h>
#include <utils/RefBase.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

namespace quickplay {

class DtvManager : public ::android::RefBase {
public:
    static constexpr const char* kToken = "orvak.dtv.IDTVService";
    static constexpr int32_t kCmdGetAntennaType = 260;
    static constexpr int32_t kCmdFastPlay = 511;

    static ::android::sp<DtvManager> GetInstance();

    // The service's result (0 success); -1 when there is no service, the transport failed or
    // no answer came. An empty request sends nothing and answers 0.
    int32_t Invoke(const ::android::Parcel& request, ::android::Parcel* reply);

    bool GetAntennaType(int32_t* type);
    bool FastPlayDtv(int32_t antennaType);
    // Fast play with the current antenna type: true only when both requests succeeded.
    bool StartDtv();

private:
    DtvManager();
    // One request; true when the call and the reply's status are 0.
    bool Run(const char* name, int32_t cmd, const int32_t* arg, ::android::Parcel* reply);

    ::android::sp<::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv> mService;
};

}  // namespace quickplay
