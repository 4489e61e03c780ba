// The media player service ("media.player").
#pragma once

#include <android/content/AttributionSourceState.h>
#include <binder/IInterface.h>
#include <media/IMediaPlayer.h>
#include <media/IMediaPlayerClient.h>

namespace android {

// create has no status to return, so a null player is the one sign of failure, whether the service
// refused or the transaction itself failed.
class IMediaPlayerService : public IInterface {
public:
    DECLARE_META_INTERFACE(MediaPlayerService)

    virtual sp<IMediaPlayer> create(const sp<IMediaPlayerClient>& client, int audioSessionId,
                                    const content::AttributionSourceState& attributionSource) = 0;
};

// Unpacks the create transaction and calls the create that a subclass supplies.
class BnMediaPlayerService : public BnInterface<IMediaPlayerService> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
