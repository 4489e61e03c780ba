// Sends each typed request along one path: Call writes the int32 values and checks the status,
// Invoke moves the bytes, Service supplies the cached handle. A result is read only after Call has
// returned true, since the reply then stands just behind the status. A failed query ends in a
// default: -1 for ids and signal, zeros for the wake-up, unlocked for the lock.
#define LOG_TAG "qvquickplay_TVManager"

#include "TVManagerHal.h"

#include <string>

#include <log/log.h>

namespace quickplay {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Parcel;
using ::vendor::veltrix::hardware::yqtvmw::V1_0::IYqtvmw;

TVManagerHal::TVManagerHal() { mService = IYqtvmw::getService("default"); }

sp<IYqtvmw> TVManagerHal::Service() {
    // The service may come up after this object: look it up again while there is none.
    if (mService == nullptr) mService = IYqtvmw::getService("default");
    return mService;
}

int32_t TVManagerHal::Invoke(const Parcel& request, Parcel* reply) {
    if (request.dataSize() == 0) return 0;
    sp<IYqtvmw> service = Service();
    if (service == nullptr) {
        ALOGE("TV middleware service is not available");
        return -1;
    }
    // Tells a call that succeeded without running the callback from one that gave an empty answer.
    bool answered = false;
    std::string bytes;
    auto ret = service->yqInvoke(
            hidl_string(reinterpret_cast<const char*>(request.data()), request.dataSize()),
            [&](const hidl_string& r) {
                answered = true;
                // Copied with its size: the answer holds zero bytes, and the argument is valid
                // only during the callback.
                bytes.assign(r.c_str(), r.size());
            });
    if (!ret.isOk()) {
        ALOGE("TV middleware invoke failed: %s", ret.description().c_str());
        // Dropping the dead handle makes the next request look the service up again.
        if (ret.isDeadObject()) mService = nullptr;
        return -1;
    }
    if (!answered) return -1;
    if (reply != nullptr) {
        reply->setData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        reply->setDataPosition(0);
    }
    return 0;
}

bool TVManagerHal::Call(std::initializer_list<int32_t> request, size_t replyBytes, Parcel* reply,
                        int32_t* status) {
    Parcel req;
    for (int32_t v : request) req.writeInt32(v);
    *status = -1;
    // With the status preset to -1, a transport failure or a too short reply reports -1.
    if (Invoke(req, reply) != 0) return false;
    // A reply too short for the status and the results is no answer.
    if (reply->dataSize() < 4) return false;
    *status = reply->readInt32();
    // replyBytes includes the status: 8 is the status plus one int32. A short reply with status 0
    // gives false while *status stays 0.
    return *status == 0 && reply->dataSize() >= replyBytes;
}

WakeupInfo TVManagerHal::GetWakeup() {
    WakeupInfo info;
    Parcel reply;
    int32_t status;
    // 20 bytes: status 4, type 4, value 4, extra 8. A shorter reply leaves the fields at zero.
    if (Call({kCmdGetWakeup}, 20, &reply, &status)) {
        info.type = reply.readInt32();
        info.value = reply.readInt32();
        info.extra = reply.readInt64();
    }
    ALOGI("GetWakeup status %d type %d value %d", status, info.type, info.value);
    return info;
}

int32_t TVManagerHal::GetSelectedSourceId() {
    Parcel reply;
    int32_t status;
    return Call({kCmdGetSelectedSourceId}, 8, &reply, &status) ? reply.readInt32() : -1;
}

int32_t TVManagerHal::GetCurrentSourceId(int32_t arg) {
    Parcel reply;
    int32_t status;
    return Call({kCmdGetCurrentSourceId, arg}, 8, &reply, &status) ? reply.readInt32() : -1;
}

int32_t TVManagerHal::DeselectSource(int32_t source, int32_t arg) {
    Parcel reply;
    int32_t status;
    // The bool is not needed: status holds the service's status or -1.
    Call({kCmdDeselectSource, source, arg}, 4, &reply, &status);
    return status;
}

int32_t TVManagerHal::SelectSource(int32_t source, int32_t arg1, int32_t arg2) {
    Parcel reply;
    int32_t status;
    Call({kCmdSelectSource, source, arg1, arg2}, 4, &reply, &status);
    return status;
}

int32_t TVManagerHal::GetSignalStatus() {
    Parcel reply;
    int32_t status;
    return Call({kCmdGetSignalStatus}, 8, &reply, &status) ? reply.readInt32() : -1;
}

int32_t TVManagerHal::GetSrcLockEnable(int32_t source) {
    Parcel reply;
    int32_t status;
    if (!Call({kCmdGetSrcLockEnable, source}, 8, &reply, &status)) return 0;
    return reply.readInt32() != 0 ? 1 : 0;
}

}  // namespace quickplay
