// Carries the service calls across binder. The proxy writes the interface token, then at most one
// integer, and the stub checks the code and the token before it reads that integer and calls the
// matching virtual method. Start, stop and the latency mode are sent one-way, while mute and
// buffer release block until the service has answered.
#define LOG_TAG "AOService"

#include "IQvAoService.h"

#include <log/log.h>

namespace android {

class BpQvAoService : public BpInterface<IQvAoService> {
public:
    explicit BpQvAoService(const sp<IBinder>& impl) : BpInterface<IQvAoService>(impl) {}

    void startCardPlay() override {
        __android_log_print(ANDROID_LOG_INFO, nullptr, "startCardPlay");
        Parcel data, reply;
        data.writeInterfaceToken(IQvAoService::getInterfaceDescriptor());
        // One-way: the call returns before the service has run it, and a failed start is not
        // reported back. One-way calls to the same binder object are delivered in order, so a mode
        // set just before still applies.
        remote()->transact(START_CARD_PLAY, data, &reply, IBinder::FLAG_ONEWAY);
    }

    void stopCardPlay() override {
        Parcel data, reply;
        data.writeInterfaceToken(IQvAoService::getInterfaceDescriptor());
        remote()->transact(STOP_CARD_PLAY, data, &reply, IBinder::FLAG_ONEWAY);
    }

    int32_t setLowLentacyMode(bool on) override {
        Parcel data, reply;
        data.writeInterfaceToken(IQvAoService::getInterfaceDescriptor());
        data.writeInt32(on ? 1 : 0);
        remote()->transact(SET_LOW_LATENCY_MODE, data, &reply, IBinder::FLAG_ONEWAY);
        return 0;
    }

    int32_t setCastMute(bool mute) override {
        Parcel data, reply;
        data.writeInterfaceToken(IQvAoService::getInterfaceDescriptor());
        data.writeInt32(mute ? 1 : 0);
        // Yields -1 when the transaction itself fails, including a rejected token; otherwise the
        // service's own result is read from the reply.
        if (remote()->transact(SET_CAST_MUTE, data, &reply, 0) != NO_ERROR) return -1;
        return reply.readInt32();
    }

    void releaseCastBuffer() override {
        Parcel data, reply;
        data.writeInterfaceToken(IQvAoService::getInterfaceDescriptor());
        remote()->transact(RELEASE_CAST_BUFFER, data, &reply, 0);
    }
};

IMPLEMENT_META_INTERFACE(QvAoService, "android.os.IQvAoService")

status_t BnQvAoService::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    // Codes outside this interface go to BBinder before the token check, because its built-in
    // transactions don't carry this interface's token.
    switch (code) {
        case START_CARD_PLAY:
        case STOP_CARD_PLAY:
        case SET_LOW_LATENCY_MODE:
        case SET_CAST_MUTE:
        case RELEASE_CAST_BUFFER:
            break;
        default:
            return BBinder::onTransact(code, data, reply, flags);
    }
    // Checked before any argument is read.
    if (!data.enforceInterface(IQvAoService::getInterfaceDescriptor())) return PERMISSION_DENIED;
    switch (code) {
        case START_CARD_PLAY:
            startCardPlay();
            break;
        case STOP_CARD_PLAY:
            stopCardPlay();
            break;
        case SET_LOW_LATENCY_MODE: {
            int32_t on = data.readInt32();
            reply->writeInt32(setLowLentacyMode(on != 0));
            break;
        }
        case SET_CAST_MUTE: {
            int32_t mute = data.readInt32();
            reply->writeInt32(setCastMute(mute != 0));
            break;
        }
        case RELEASE_CAST_BUFFER:
            releaseCastBuffer();
            break;
    }
    return NO_ERROR;
}

}  // namespace android
