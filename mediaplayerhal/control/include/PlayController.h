// Owner of one player's middleware player: builds the media record from the client's URL or
// descriptor, creates the middleware player with its parameters and event callback, runs the
// prepare and start sequences with their progress notifications, stops, destroys, changes the
// speed, and keeps the process-wide table from middleware handles to players.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <vector>

#include <android/hardware/graphics/bufferqueue/2.0/IGraphicBufferProducer.h>
#include <hidl/HidlSupport.h>
#include <utils/RefBase.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/ILqMediaPlayer.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/types.h>

#include "LqMediaUrl.h"
#include "PlaySession.h"
#include "VideoSurface.h"
#include "lq_svr_player.h"

namespace android {

class Property;

using HPlaybackRate = ::vendor::hardware::yqlqmediaplayerhal::V1_0::ILqMediaPlayer::HPlaybackRate;
using HHeader = ::vendor::hardware::yqlqmediaplayerhal::V1_0::Header;
using HBufferProducer = ::android::hardware::graphics::bufferqueue::V2_0::IGraphicBufferProducer;

class PlayController : public RefBase, public VideoSurfacePlayer {
public:
    // Prepare progress values (200, 710, n).
    static constexpr int32_t kProgressBeforeCreate = 20;
    static constexpr int32_t kProgressCreated = 40;
    static constexpr int32_t kProgressMediaSet = 80;
    static constexpr int32_t kProgressBeforeStart = 90;
    static constexpr int32_t kProgressStarted = 100;
    static constexpr uint32_t kScreenWidth = 1920;
    static constexpr uint32_t kScreenHeight = 1080;
    // Invoke id refused after prepare.
    static constexpr int32_t kInvokeRefusedAfterPrepare = 5316;

    // Makes the video surface and hands it to the player (SetVideoSurface).
    PlayController(PlaySession* player, Property* property, int32_t instIndex);

    int32_t InitResource();
    int32_t DeInitResource();

    int32_t PrepareSync();
    int32_t PrepareAsync();
    int32_t SendPrepareMessage(bool skip);
    void SendEventPrepareProgress(int32_t progress);
    int32_t CreateLqPlayer();
    void GetPlayerParam(lqSVR_PLAYER_PARAM_S& param, int32_t& switchMode);
    int32_t SetLqPlayer(uint32_t handle);
    void DestroyLqPlayer();
    int32_t Start();
    bool IsPrepareOK();
    int32_t Stop();
    int32_t GetSelectedTrack(int32_t type, int32_t subtitleTrack);
    int32_t SetPlaybackSettings(const HPlaybackRate& rate, HPlaybackRate& currentRate);
    int32_t SetNomalPlaySpeed(const HPlaybackRate& rate, HPlaybackRate& currentRate);
    int32_t GetSourceType();
    int32_t SetSurfaceTexture(const sp<HBufferProducer>& producer, int32_t isSurfaceView);
    void SendSeekAbleEvent();
    bool IsInvokeValid(int32_t cmdType);
    // The player of a middleware handle, or null. The pointer stays valid while an event of
    // that handle is being processed (destroying the middleware player drains its events).
    static PlaySession* GetSession(uint32_t handle);
    const char* GetMediaUrl() const { return m_media.Get().aszUrl; }
    const LqMediaRecord& GetMediaRecord() const { return m_media; }
    void PidChanged();
    int32_t GetMediaUrlByUrl(const char* url, const ::android::hardware::hidl_vec<HHeader>& headers);
    int32_t GetMediaUrlByFd(int fd, int64_t offset, int64_t length, int dupFd);
    int32_t GetFileInfo(lqSVR_PLAYER_STREAMID_S& streamId, LQ_FORMAT_FILE_INFO_S*& fileInfo);
    // Video stream of the current program at the stream id's video index, or null.
    const LQ_FORMAT_VID_INFO_S* GetVideoStream(const lqSVR_PLAYER_STREAMID_S& streamId,
                                               const LQ_FORMAT_FILE_INFO_S* fileInfo);
    uint32_t GetWindow();
    int32_t SetAspectCvrs(const LQ_FORMAT_VID_INFO_S* video, uint32_t window);
    int32_t SetSubtitleInfo(const LQ_FORMAT_FILE_INFO_S* fileInfo, const lqSVR_PLAYER_STREAMID_S& streamId);
    int32_t SetVideoSurfaceInfo(uint32_t window);
    int32_t SetVideoDisplayInfo(uint32_t window, uint32_t rotation);
    void PostMessage(int32_t msg, int32_t ext1, int32_t ext2);
    int32_t SendSysMemSizeEvent() { return 0; }

    uint32_t GetLqPlayerHandle() const { return m_handle; }
    bool IsPrepared() const { return m_prepared; }
    sp<VideoSurface> GetVideoSurface() const { return m_videoSurface; }

    // VideoSurfacePlayer
    bool GetFileSourceType(uint32_t* sourceType) override;
    int32_t GetLocalSwitchMode() override;

    // Handle table (tests and diagnostics).
    static size_t InstanceCount();

    // Waits between pre-close attempts of DestroyLqPlayer (tests replace it).
    using SleepFn = void (*)(uint32_t ms);
    static void SetSleepForTest(SleepFn fn);

protected:
    ~PlayController() override;

private:
    struct Instance {
        uint32_t handle;
        PlaySession* player;
    };
    static void AddInstance(uint32_t handle, PlaySession* player);
    static void RemoveInstance(uint32_t handle);

    sp<VideoSurface> m_videoSurface;
    PlaySession* m_player;
    Property* m_property;
    int32_t m_instIndex;
    uint32_t m_handle = 0;
    LqMediaRecord m_media;
    bool m_prepared = false;
    bool m_progressEndPending = true;
    bool m_asyncPrepare = false;

    static std::vector<Instance> m_instances;   // sorted by handle
    static pthread_mutex_t m_instMutex;
};

}  // namespace android
