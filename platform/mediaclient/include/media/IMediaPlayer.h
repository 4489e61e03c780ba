// One player of the media player service.
#pragma once

#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <gui/IGraphicBufferProducer.h>

#include <cstdint>

namespace android {

// Calls answer with a status_t where zero is success; disconnect has no result to report.
class IMediaPlayer : public IInterface {
public:
    DECLARE_META_INTERFACE(MediaPlayer)

    virtual void disconnect() = 0;
    virtual status_t setDataSource(int fd, int64_t offset, int64_t length) = 0;
    virtual status_t setVideoSurfaceTexture(const sp<IGraphicBufferProducer>& bufferProducer) = 0;
    // Zero means the request was accepted. What follows is told through
    // IMediaPlayerClient::notify, which can reach the client before this call returns.
    virtual status_t prepareAsync() = 0;
    virtual status_t start() = 0;
    virtual status_t stop() = 0;
    virtual status_t pause() = 0;
    virtual status_t reset() = 0;
    // Through the proxy, msec is overwritten even when the player answers an error, so check the
    // status first.
    virtual status_t getCurrentPosition(int* msec) = 0;
    virtual status_t getDuration(int* msec) = 0;
};

class BnMediaPlayer : public BnInterface<IMediaPlayer> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
