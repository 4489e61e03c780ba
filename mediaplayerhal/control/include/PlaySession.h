// What the play controller needs of the player session it serves and of the session's command
// queue. The session implements it; the controller knows nothing else of the session.
#pragma once

#include <stdint.h>

#include <binder/Parcel.h>
#include <utils/StrongPointer.h>

#include "lq_svr_player.h"

namespace android {

class LqPlayerIptvAdp;
class LqSubtitleManager;
class MediaFileInfo;
class VideoDisplaySetting;
class VideoSurface;

class PlaySession {
public:
    virtual int32_t GetInstIndex() const = 0;
    // The controller's video surface, which the session hands out to the other parts.
    virtual void SetVideoSurface(const sp<VideoSurface>& surface) = 0;
    virtual LqPlayerIptvAdp* GetIptvFeature() const = 0;
    virtual bool GetNonVSink() const = 0;
    virtual bool GetIsUseSubScreenDisplay() const = 0;
    virtual int32_t GetVoutWinType() const = 0;
    virtual int32_t GetUserId() const = 0;
    virtual sp<MediaFileInfo> GetMediaFileInfo() const = 0;
    virtual sp<LqSubtitleManager> GetSubManager() = 0;
    virtual sp<VideoDisplaySetting> GetVideoDisplaySetting() = 0;
    // The middleware player of the session (0: none).
    virtual void SetLqPlayer(uint32_t handle) = 0;
    virtual int32_t SetHttpUserData() = 0;
    // 0 after the media was set, 0x80000000 after setting it failed.
    virtual int32_t GetPrepareResult() const = 0;
    // End of a prepare: failure notifications, or the prepared messages.
    virtual void PrepareSendEvent(int32_t result) = 0;
    virtual void PostMessage(int32_t msg, int32_t ext1, int32_t ext2, const Parcel* parcel) = 0;
    // The middleware's event callback of the session's players.
    virtual LQ_SVR_PLAYER_EVENT_FN GetEventCallback() const = 0;

    // ---- the session's command queue
    virtual bool HasCommandQueue() const = 0;
    // Mirror state (MirrorState.h); idle without a queue.
    virtual uint32_t GetPlayState() const = 0;
    // Prepare: synchronous, or queued with PrepareSendEvent at its end (unless reset meanwhile).
    virtual int32_t QueuePrepare(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media, bool async) = 0;
    virtual int32_t QueueStart(uint32_t handle) = 0;
    virtual int32_t QueueStopAsync(uint32_t handle) = 0;
    virtual int32_t QueuePause(uint32_t handle) = 0;
    virtual int32_t QueueInvoke(uint32_t handle, Parcel* request, Parcel* reply) = 0;
    virtual int32_t QueueDestroyPlayer(uint32_t handle) = 0;
    virtual int32_t QueuePidChangedPlayAsync(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media) = 0;
    // A queue that destroyed the previous middleware player serves a new one.
    virtual void RearmQueue() = 0;

protected:
    ~PlaySession() = default;
};

}  // namespace android
