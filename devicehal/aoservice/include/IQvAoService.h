// The binder interface of the audio output service ("android.os.IQvAoService").
#pragma once

#include <binder/IInterface.h>
#include <binder/Parcel.h>

namespace android {

class IQvAoService : public IInterface {
public:
    DECLARE_META_INTERFACE(QvAoService)

    enum {
        // Proxy and stub both take their transaction codes from here, so a changed number breaks
        // clients built with the old one.
        START_CARD_PLAY = 4,
        STOP_CARD_PLAY = 5,
        SET_LOW_LATENCY_MODE = 8,
        SET_CAST_MUTE = 9,
        RELEASE_CAST_BUFFER = 10,
    };

    virtual void startCardPlay() = 0;
    virtual void stopCardPlay() = 0;
    // Through the proxy this is one-way and yields 0 at once, so a remote caller can't learn the
    // outcome.
    virtual int32_t setLowLentacyMode(bool on) = 0;
    virtual int32_t setCastMute(bool mute) = 0;
    virtual void releaseCastBuffer() = 0;
};

class BnQvAoService : public BnInterface<IQvAoService> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) override;
};

}  // namespace android
