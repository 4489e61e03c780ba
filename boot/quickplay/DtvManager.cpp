// Asks the TV service over HIDL to start playback. StartDtv first reads the antenna type and
// passes it on to the fast-play command. Both commands go through Run, which packs a Parcel, and
// Invoke, which carries its bytes to the service and back. A command can fail twice over: in
// Invoke's result, or in the status that opens the reply.
#define LOG_TAG "qvquickplay_DtvManager"

#include "DtvManager.h"

#include <string>

#include <log/log.h>
#include <utils/String16.h>

namespace quickplay {

using ::android::Parcel;
using ::android::sp;
using ::android::String16;
using ::android::hardware::hidl_string;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;

// The pointer is never deleted, so the manager keeps a reference until the process ends.
sp<DtvManager> DtvManager::GetInstance() {
    static sp<DtvManager>* instance = new sp<DtvManager>(new DtvManager());
    return *instance;
}

DtvManager::DtvManager() { ALOGI("DtvManager created"); }

int32_t DtvManager::Invoke(const Parcel& request, Parcel* reply) {
    mService = IYqdtv::getService("default");
    if (mService == nullptr) {
        ALOGE("DTVClient invoke error!!");
        return -1;
    }
    // An empty request just tests that the service can be reached; the reply stays untouched.
    if (request.dataSize() == 0) return 0;
    int32_t result = -1;
    std::string bytes;
    auto ret = mService->yqInvoke(
            hidl_string(reinterpret_cast<const char*>(request.data()), request.dataSize()),
            [&](int32_t r, const hidl_string& s) {
                // Runs before yqInvoke returns, so capturing locals is fine. The explicit size
                // keeps zero bytes.
                result = r;
                bytes.assign(s.c_str(), s.size());
            });
    if (!ret.isOk()) {
        if (ret.isDeadObject()) {
            ALOGE("isDeadObject true");
            mService = nullptr;
        }
        return -1;
    }
    if (reply != nullptr) {
        reply->setData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // Rewinds so that Run reads the status first.
        reply->setDataPosition(0);
    }
    return result;
}

bool DtvManager::Run(const char* name, int32_t cmd, const int32_t* arg, Parcel* reply) {
    Parcel request;
    request.writeInterfaceToken(String16(kToken));
    request.writeInt32(cmd);
    if (arg != nullptr) request.writeInt32(*arg);
    int32_t ret = Invoke(request, reply);
    if (ret != 0) {
        ALOGE("func:[%s] invoke failure(%d)", name, ret);
        return false;
    }
    // A reply without a status is no success.
    int32_t status = reply->dataSize() >= 4 ? reply->readInt32() : -1;
    if (status != 0) {
        ALOGE("func:[%s] is failure(%d)", name, status);
        return false;
    }
    ALOGD("func:[%s] is success", name);
    return true;
}

bool DtvManager::GetAntennaType(int32_t* type) {
    Parcel reply;
    if (!Run("GetAntennaType", kCmdGetAntennaType, nullptr, &reply)) return false;
    // The size counts the whole reply: four bytes of status, already read by Run, and four of
    // antenna type.
    if (reply.dataSize() < 8) {
        ALOGE("func:[%s] is failure(%d)", "GetAntennaType", -1);
        return false;
    }
    *type = reply.readInt32();
    return true;
}

bool DtvManager::FastPlayDtv(int32_t antennaType) {
    Parcel reply;
    return Run("FastPlayDtv", kCmdFastPlay, &antennaType, &reply);
}

bool DtvManager::StartDtv() {
    int32_t antenna = 0;
    if (!GetAntennaType(&antenna)) {
        ALOGE("GetAntennaType is failure");
        return false;
    }
    if (!FastPlayDtv(antenna)) {
        ALOGE("FastPlayDtv is failure");
        return false;
    }
    return true;
}

}  // namespace quickplay
