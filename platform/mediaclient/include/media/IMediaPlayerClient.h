// The notification sink a media player client gives the media player service.
#pragma once

#include <binder/IInterface.h>
#include <binder/Parcel.h>

namespace android {

class IMediaPlayerClient : public IInterface {
public:
    DECLARE_META_INTERFACE(MediaPlayerClient)
    // One-way on the wire.
    virtual void notify(int msg, int ext1, int ext2, const Parcel* obj) = 0;
};

class BnMediaPlayerClient : public BnInterface<IMediaPlayerClient> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
