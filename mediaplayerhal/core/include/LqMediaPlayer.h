// One playback session of one client: the implementation of ILqMediaPlayer 1.1. It owns the
// per-player objects (command queue and worker, notification thread and its handler, play
// controller, pre-invoke settings, file information, timing record, death recipient) and runs
// each method on the caller's thread or through the command queue.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <hidl/HidlSupport.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/String8.h>
#include <utils/Vector.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/IMediaCallBack.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayer.h>

#include "CallbackTokens.h"
#include "InvokePlayer.h"
#include "LqPlayerExt.h"
#include "LqPlayerIptvAdp.h"
#include "PlaySession.h"
#include "PlayerLife.h"
#include "VideoRectInfo.h"
#include "lq_svr_player.h"
#include "lq_svr_so.h"

namespace android {

using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using HGraphicBufferProducer = ::android::hardware::graphics::bufferqueue::V2_0::IGraphicBufferProducer;
using HMediaCallBack = ::vendor::hardware::yqlqmediaplayerhal::V1_0::IMediaCallBack;
using HHeader = ::vendor::hardware::yqlqmediaplayerhal::V1_0::Header;
using HPlaybackRate = ::vendor::hardware::yqlqmediaplayerhal::V1_0::ILqMediaPlayer::HPlaybackRate;
using HMediaPlayerSeekMode = ::vendor::hardware::yqlqmediaplayerhal::V1_0::ILqMediaPlayer::HMediaPlayerSeekMode;

class CommandQueue;
class LqMediaMsg;
class LqMediaMsgHandle;
class MediaFileInfo;
class ProcInfo;
class VideoSurface;
class VideoDisplaySetting;
class PreInvokeSetting;
class PlayController;
class Property;
class LqSubtitleManager;

// Parameter keys of getParameter / setParameter.
enum {
    KEY_PARAMETER_COLLECT_FREQ = 1100,
    KEY_PARAMETER_AUDIO_CHANNEL_COUNT = 1200,
    KEY_PARAMETER_PLAYBACK_RATE_PERMILLE = 1300,
};

class LqMediaPlayer : public ::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqMediaPlayer,
                      public InvokePlayer,
                      public PlaySession {
    PlayerLife::Mark m_life;   // first member: ends after everything else of the player

public:
    // Watches the client's callback: its death only turns notifications off.
    class DeathRecipient : public hidl_death_recipient {
    public:
        DeathRecipient(LqMediaPlayer* player, int32_t index) : m_player(player), m_instIndex(index) {}
        void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) override;
        void Detach();

    private:
        std::mutex m_mutex;
        LqMediaPlayer* m_player;
        int32_t m_instIndex;
    };

    explicit LqMediaPlayer(int32_t index);

    // Creates the per-player objects; 0 or -12.
    int32_t NewResource();

    // ---- ILqMediaPlayer
    Return<int32_t> init() override;
    Return<int32_t> setUID(uint32_t uid) override;
    Return<int32_t> setDataSourceUrl(const hidl_string& url, const hidl_vec<HHeader>& headers) override;
    Return<int32_t> setDataSourceFd(const hidl_handle& fd, int64_t offset, int64_t length) override;
    Return<int32_t> setSurfaceTexture(const sp<HGraphicBufferProducer>& bufferProducer,
                                      int32_t isSurfaceView) override;
    Return<int32_t> setSubtitleSurface(const sp<HGraphicBufferProducer>& bufferProducer,
                                       int32_t viewType) override;
    Return<int32_t> setVideoScaling(int32_t mode) override;
    Return<int32_t> setVolume(float left, float right) override;
    Return<int32_t> prepare(int32_t isSync) override;
    Return<int32_t> start() override;
    Return<int32_t> stop() override;
    Return<int32_t> pause() override;
    Return<int32_t> getPlayStatus() override;
    Return<void> getPlaybackSettings(getPlaybackSettings_cb cb) override;
    Return<int32_t> setPlaybackSettings(const HPlaybackRate& rate) override;
    Return<int32_t> seekTo(int32_t msec, HMediaPlayerSeekMode seekMode) override;
    Return<void> getCurrentPosition(getCurrentPosition_cb cb) override;
    Return<void> getDuration(getDuration_cb cb) override;
    Return<int32_t> reset() override;
    Return<int32_t> setLooping(int32_t loop) override;
    Return<void> getTrackInfo(getTrackInfo_cb cb) override;
    Return<int32_t> addTimedTextSource(const hidl_handle& fd, int64_t offset, int64_t length,
                                       const hidl_string& mimeType) override;
    Return<int32_t> selectTrack(int32_t trackIndex, int32_t select) override;
    Return<void> getSelectedTrack(int32_t trackType, getSelectedTrack_cb cb) override;
    Return<void> getParameter(int32_t key, getParameter_cb cb) override;
    Return<int32_t> setParameter(int32_t key, const hidl_string& request) override;
    Return<void> invoke(const hidl_string& request, invoke_cb cb) override;
    Return<void> getMetadata(getMetadata_cb cb) override;
    Return<void> setNotifyCallback(const sp<HMediaCallBack>& callback) override;
    virtual int32_t Suspend();
    virtual int32_t Resume();

    // ---- notifications
    // Queues a notification for the notification thread (dropped while notifications are off,
    // except the exit message 0xfffe). The parcel's bytes are copied.
    void PostMessage(int32_t msg, int32_t ext1, int32_t ext2, const Parcel* parcel = nullptr) override;
    // Translates a middleware event into a notification and posts it (Event::SendEventMsg).
    int32_t SendEventMsg(int32_t event, int32_t arg, const void* data);
    // Notification thread: delivers to the client's callback under the notify mutex. The
    // caller holds a strong reference to the player.
    void SendEvent(int32_t msg, int32_t ext1, int32_t ext2, const Parcel* parcel);

    // ---- operations of the other player parts
    bool IsResourceValid() const;
    sp<LqSubtitleManager> GetSubManager() override;
    sp<VideoDisplaySetting> GetVideoDisplaySetting() override;
    int32_t SetHttpUserData() override;
    // End of prepare (play controller): failure notifications, or file information copy,
    // progress 80 and the prepared messages.
    void PrepareSendEvent(int32_t result) override;
    int32_t SetUserAgent(const String16& userAgent, int32_t length) override;
    int32_t SetReferer(const String16& referer, int32_t length) override;
    void SetLqPlayer(uint32_t handle) override;
    uint32_t GetLqPlayer() const override { return m_lqPlayerHandle.load(); }
    void SetVideoSurface(const sp<VideoSurface>& surface) override;
    sp<VideoSurface> GetVideoSurface() override;
    const char* GetMediaUrl() override;
    int32_t PidChanged();
    void SetVideoRectInfo(const VideoRectInfo& rect);
    VideoRectInfo GetVideoRectInfo();

    // ---- track selection, timed text, resource manager
    // Selects (select) or deselects the subtitle stream subIndex of the current program.
    int32_t SelectSubtitleTrack(int32_t subIndex, bool select) override;
    // Routes the subtitle output to the subtitle manager (bitmap formats, display mode 1) or
    // to the client as timed text.
    int32_t SwitchSubtileDrawCb(int32_t subtitleFormat);
    // Subtitle output callbacks of the timed-text route; the user value is the player's
    // callback token. Each holds the player it finds for its whole run.
    static int32_t TimedTextOndraw(uintptr_t userData, const LQ_SVR_SO_SUBTITLE_INFO_S* info, void* arg);
    static int32_t TimedTextOnclear(uintptr_t userData, void* arg);
    // Timed-text parcel: 102, 7, start time, 16, length, length, then the text bytes.
    static void StoreTimedTextData(Parcel& parcel, int32_t startMs, const uint8_t* text, int32_t length);
    void SetRMEventCbEnable(bool enable) override;
    // The resource manager's callback; the user value is the player's callback token.
    static int32_t RMEventCB(void* userData, uint32_t event, uint32_t param);
    // The player registered under a callback token, or null once its last reference is gone.
    // Device and subtitle-output callbacks reach their player only through this.
    static sp<LqMediaPlayer> FromCallbackToken(uintptr_t token);
    bool IsNeedSetVideoRectInfo();
    // Monotonic milliseconds and the pause of the timed-text synchronisation (tests replace
    // them; null restores the real clock and sleep).
    static void SetTimedTextClockForTest(std::function<uint32_t()> now, std::function<void(uint32_t)> sleep);

    // Customisation points (do nothing in this build).
    int32_t CustomProgressChecks() { return 0; }
    int32_t CustomInvokeBeforePrepare(int32_t* out) { if (out) *out = 0; return 0; }
    int32_t CustomInvoke(const Parcel& request, Parcel& reply);
    int32_t CustomSetPlayerParam() { return 0; }

    // ---- plain setters and getters
    void SetNonVSink(bool flag) override { m_noVideoSink = flag; }
    bool GetNonVSink() const override { return m_noVideoSink; }
    void SetIsUseSubScreenDisplay(bool flag) override { m_useSubScreen = flag; }
    bool GetIsUseSubScreenDisplay() const override { return m_useSubScreen; }
    void SetIsNotSupportByteRange(int32_t value) override { m_isNotSupportByteRange = value; }
    int32_t GetIsNotSupportByteRange() const { return m_isNotSupportByteRange; }
    void SetSubtitleDisplayMode(int32_t mode) override { m_subtitleDisplayMode = mode; }
    int32_t GetSubtitleDisplayMode() const { return m_subtitleDisplayMode; }
    void SetVoutWinType(int32_t type) override { m_voutWinType = type; }
    int32_t GetVoutWinType() const override { return m_voutWinType; }
    void SetDisplayStrategy(int32_t strategy) override { m_displayStrategy = strategy; }
    void SetStereoStrategy(int32_t strategy) { m_displayStrategy = strategy; }
    int32_t GetDisplayStrategy() const { return m_displayStrategy; }
    void SetBufferSetting(const LqBufferSettings& settings) override { m_bufferSettings = settings; }
    LqBufferSettings GetBufferSetting() const override { return m_bufferSettings; }
    void SetUserId(int32_t id) override { m_userId = id; }
    int32_t GetUserId() const override { return m_userId; }
    void SetMiracastFrameRate(int32_t rate) override { m_miracastFrameRate = rate; }
    int32_t GetMiracastFrameRate() const { return m_miracastFrameRate; }
    bool GetIsCallSetDataSource() const override { return m_dataSourceSet; }
    void SetHlsStartMode(int32_t mode) override { m_hlsStartMode = mode; }
    int32_t GetHlsStartMode() const override { return m_hlsStartMode; }
    void SetUnderrunSwitch(int32_t value) override { m_underrunSwitch.store(value); }
    int32_t GetUnderrunSwitch() const { return m_underrunSwitch.load(); }
    void SetVolumeLock(int32_t lock) override { m_volumeLock.store(lock); }
    int32_t GetVolumeLock() const override { return m_volumeLock.load(); }

    int32_t GetInstIndex() const override { return m_instIndex; }
    sp<CommandQueue> GetCmdQueue() const;
    InvokeQueue* GetInvokeQueue() const override;

    // ---- PlaySession: what the play controller asks of the session and its queue
    int32_t GetPrepareResult() const override { return m_prepareResult.load(); }
    LQ_SVR_PLAYER_EVENT_FN GetEventCallback() const override;
    bool HasCommandQueue() const override { return m_cmdQueue != nullptr; }
    uint32_t GetPlayState() const override;
    int32_t QueuePrepare(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media, bool async) override;
    int32_t QueueStart(uint32_t handle) override;
    int32_t QueueStopAsync(uint32_t handle) override;
    int32_t QueuePause(uint32_t handle) override;
    int32_t QueueInvoke(uint32_t handle, Parcel* request, Parcel* reply) override;
    int32_t QueueDestroyPlayer(uint32_t handle) override;
    int32_t QueuePidChangedPlayAsync(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media) override;
    void RearmQueue() override;
    // Completion of the asynchronous prepare command; runs on the worker with the queue.
    static void PrepareAsyncComplete(int result, void* queue);
    // The player of a middleware handle, or null. The pointer stays valid while an event of
    // that handle is being processed (destroying the middleware player drains its events).
    static LqMediaPlayer* FromHandle(uint32_t handle);
    bool IsMiracastOutputRemoved() const override { return m_miracastOutputRemoved.load(); }
    void SetMiracastOutputRemoved(bool removed) override { m_miracastOutputRemoved.store(removed); }
    sp<MediaFileInfo> GetMediaFileInfo() const override;
    int32_t SelectTrack(int32_t index, bool select) override {
        return selectTrack(index, select ? 1 : 0);
    }
    int32_t GetCurSubtitleIndex() const override { return m_curSubtitleIndex.load(); }
    sp<ProcInfo> GetProcInfo() const;
    sp<PlayController> GetPlayController() const;
    sp<PreInvokeSetting> GetPreInvokeSetting() const;
    sp<LqMediaMsg> GetLqMediaMsg() const;
    Property* GetProperty() const override;
    LqPlayerIptvAdp* GetIptvFeature() const override { return m_iptvFeature; }
    uint32_t GetAvPlayHandle() const override { return m_avPlayHandle.load(); }
    void SetAvPlayHandle(uint32_t handle) { m_avPlayHandle.store(handle); }
    uint32_t GetAudioTrackHandle() const override { return m_audioTrackHandle.load(); }
    void SetAudioTrackHandle(uint32_t handle) { m_audioTrackHandle.store(handle); }
    sp<HGraphicBufferProducer> GetSubtitleSurface(int32_t* viewType);
    int32_t GetIsSurfaceViewWithVideo() const { return m_isSurfaceViewWithVideo; }

    // ---- state shared with the worker, the event processors and the handlers
    std::atomic<bool> m_resetSendMsg{true};      // notifications may be delivered
    std::atomic<bool> m_resetDone{false};        // reset ran; cleared by a new data source
    std::atomic<int32_t> m_prepareResult{0};     // 0 after the media was set, 0x80000000 after it failed
    std::atomic<int32_t> m_playerError{0};
    HPlaybackRate m_audioPlaybackRate{1.0f};
    std::atomic<bool> m_looping{false};
    std::atomic<bool> m_firstFrameTimeDue{true};  // (200, 3) still due
    std::atomic<bool> m_isSendFirstFrame{false};  // next first frame sends (200, 1017)
    std::atomic<bool> m_seekReported{false};
    std::atomic<int32_t> m_lastProgress{-1};
    std::atomic<int32_t> m_lastBandwidthKbps{0};
    std::atomic<bool> m_pidChangePending{false};
    std::atomic<int64_t> m_pidChangedPos{-1};
    std::atomic<int32_t> m_curSubtitleIndex{-1};
    std::atomic<int32_t> m_selectedSubtitleTrack{-1};
    std::atomic<int32_t> m_customInvoke{0};       // 0x80000001 after an unknown invoke id
    std::atomic<bool> m_timedTextCleared{false};
    std::atomic<bool> m_timedTextDrawingOn{false};
    std::atomic<bool> m_isMiracast{false};
    std::atomic<bool> m_miracastOutputRemoved{false};
    Vector<String8> m_pendingTextSources;         // timed-text sources added before prepare (m_miscMutex)

protected:
    ~LqMediaPlayer() override;

private:
    int32_t DoResetLocked();
    // Makes the player reachable through its callback token; the destructor removes it first.
    void onFirstRef() override;
    // Unregisters the timed-text callbacks of the middleware player's subtitle output and ends
    // a synchronisation wait in progress.
    void StopTimedText();
    // One pause of the timed-text synchronisation (ended early by StopTimedText), and whether
    // the wait should end: the player is being reset or nobody but the callback holds it.
    void TimedTextPause(uint32_t ms);
    bool IsTimedTextWaitOver() const;
    int32_t TimedTextPostSubtData(const LQ_SVR_SO_SUBTITLE_INFO_S* info, uint32_t startMs);
    int32_t GetPositionInternal();
    void HandOverPendingTextSources();
    void CloseDupFds();
    void SetDataSourceFlags();
    int32_t SyncInvoke(Parcel& request, Parcel& reply);

    sp<CommandQueue> m_cmdQueue;
    sp<LqMediaMsg> m_lqMsg;
    sp<LqMediaMsgHandle> m_msgHandle;
    sp<MediaFileInfo> m_fileInfo;
    sp<ProcInfo> m_procInfo;
    sp<VideoSurface> m_videoSurface;
    sp<PreInvokeSetting> m_preInvoke;
    LqPlayerIptvAdp* m_iptvFeature = nullptr;
    LqIptvUser m_iptvUser;                       // this player's share of the IPTV binding
    sp<Property> m_property;
    sp<DeathRecipient> m_deathRecipient;
    sp<PlayController> m_playController;
    pthread_mutex_t m_resetMutex;
    std::mutex m_notifyMutex;
    std::mutex m_subMutex;
    std::mutex m_miscMutex;                      // video surface, subtitle surface, strings, rect
    std::atomic<uint32_t> m_avPlayHandle{0};
    std::atomic<uint32_t> m_audioTrackHandle{0};
    std::atomic<uint32_t> m_lqPlayerHandle{0};
    std::atomic<int32_t> m_underrunSwitch{-1};   // worker, event thread and callers
    int32_t m_hlsStartMode = 0;
    std::atomic<int32_t> m_volumeLock{0};        // worker and binder threads
    int32_t m_displayStrategy = 1;
    std::vector<int32_t> m_dupFds;
    std::atomic<int32_t> m_durationCache{0};
    sp<HGraphicBufferProducer> m_subSurface;
    int32_t m_subViewType = 0;
    sp<LqSubtitleManager> m_subManager;
    sp<VideoDisplaySetting> m_displaySetting;
    VideoRectInfo m_videoRect;
    sp<HMediaCallBack> m_notifyCallback;
    std::atomic<int32_t> m_isSurfaceViewWithVideo{0};
    char* m_userAgent = nullptr;
    char* m_referer = nullptr;
    bool m_noVideoSink = false;
    int32_t m_isNotSupportByteRange = 0;
    int32_t m_subtitleDisplayMode = 0;
    int32_t m_voutWinType = 0;
    std::atomic<bool> m_dataSourceSet{false};
    LqBufferSettings m_bufferSettings{0, 0};
    bool m_useSubScreen = false;
    int32_t m_instIndex;
    int32_t m_userId = 0;
    int32_t m_miracastFrameRate = 0;
    const uintptr_t m_callbackToken;
    std::mutex m_timedTextMutex;
    std::condition_variable m_timedTextCond;
    std::atomic<bool> m_timedTextStop{false};    // set under m_timedTextMutex
};

}  // namespace android
