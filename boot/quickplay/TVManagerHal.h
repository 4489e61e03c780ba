// Requests to the TV middleware service (IYqtvmw "default"): the data bytes of a hardware Parcel
// holding an int32 command and its int32 arguments; the answer begins with an int32 status.
#pragma once

#include <cstdint>

#include <hwbinder/Parcel.h>
#include <vendor/veltrix/hardware/yqtvmw/1.0/IYqtvmw.h>

namespace quickplay {

struct WakeupInfo {
    int32_t type = 0;
    int32_t value = 0;
    int64_t extra = 0;
};

class TVManagerHal {
public:
    static constexpr int32_t kCmdSelectSource = 0x7000;
    static constexpr int32_t kCmdDeselectSource = 0x7001;
    static constexpr int32_t kCmdGetCurrentSourceId = 0x7002;
    static constexpr int32_t kCmdGetSelectedSourceId = 0x7005;
    static constexpr int32_t kCmdGetSignalStatus = 0x700B;
    static constexpr int32_t kCmdGetWakeup = 0x8011;
    static constexpr int32_t kCmdGetSrcLockEnable = 0x8018;

    TVManagerHal();

    // Sends the request and fills the reply from position 0. 0 when the service answered; -1
    // when there is no service, the transport failed or no answer came. An empty request sends
    // nothing and answers 0.
    int32_t Invoke(const ::android::hardware::Parcel& request, ::android::hardware::Parcel* reply);

    WakeupInfo GetWakeup();
    int32_t GetSelectedSourceId();
    int32_t GetCurrentSourceId(int32_t arg);
    int32_t DeselectSource(int32_t source, int32_t arg);
    int32_t SelectSource(int32_t source, int32_t arg1, int32_t arg2);
    int32_t GetSignalStatus();
    int32_t GetSrcLockEnable(int32_t source);

private:
    // Runs a request of int32 values; true when an answer of at least `replyInts` int32 values
    // came back with status 0 (the reply is then positioned after the status).
    bool Call(std::initializer_list<int32_t> request, size_t replyBytes,
              ::android::hardware::Parcel* reply, int32_t* status);
    ::android::sp<::vendor::veltrix::hardware::yqtvmw::V1_0::IYqtvmw> Service();

    ::android::sp<::vendor::veltrix::hardware::yqtvmw::V1_0::IYqtvmw> mService;
};

}  // namespace quickplay
