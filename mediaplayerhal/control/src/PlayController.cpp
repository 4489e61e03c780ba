#define LOG_TAG "LP_PlayController"

#include "PlayController.h"

#include <math.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include <binder/Parcel.h>
#include <log/log.h>

#include "LqLog.h"
#include "LqCommon.h"
#include "LqDrvAdpter.h"
#include "LqMediaSystem.h"
#include "LqPlayerExt.h"
#include "MediaNotifications.h"
#include "MirrorState.h"
#include "LqSubtitleManager.h"
#include "MediaFileInfo.h"
#include "Property.h"
#include "VideoDisplaySetting.h"
#include "lq_charset_mgr.h"


namespace android {

namespace {

// DestroyLqPlayer pauses only between attempts, so 30 tries mean at most 29 pauses of 50 ms, or
// 1450 ms of waiting.
constexpr int32_t kPreCloseTries = 30;
constexpr uint32_t kPreCloseIntervalMs = 50;
constexpr int32_t kSpeedInvoke = 5510;
constexpr uint32_t kSourceTypeUnknown = 3;

void RealSleep(uint32_t ms) { usleep(ms * 1000); }
PlayController::SleepFn g_sleep = RealSleep;

class InstLock {
public:
    explicit InstLock(pthread_mutex_t* m) : mMutex(m) { pthread_mutex_lock(mMutex); }
    ~InstLock() { pthread_mutex_unlock(mMutex); }

private:
    pthread_mutex_t* mMutex;
};

}  // namespace

// Kept sorted by handle with at most one entry per handle; the binary searches below depend on
// that order. Access it only with m_instMutex held.
std::vector<PlayController::Instance> PlayController::m_instances;
pthread_mutex_t PlayController::m_instMutex = PTHREAD_MUTEX_INITIALIZER;

PlayController::PlayController(PlaySession* player, Property* property, int32_t instIndex)
    : m_player(player), m_property(property), m_instIndex(instIndex) {
    m_videoSurface = new (std::nothrow) VideoSurface(instIndex, this);
    // A surface that fails to initialise is dropped, and the session is then given null. The
    // controller still exists, but InitResource and CreateLqPlayer refuse to work without a
    // surface.
    if (m_videoSurface == nullptr || m_videoSurface->Init() != 0) {
        LQ_LOGE(m_instIndex, "videoSurface is null!");
        m_videoSurface = nullptr;
    }
    if (m_player != nullptr) m_player->SetVideoSurface(m_videoSurface);
}

PlayController::~PlayController() {
    // Only the table entry is removed here; destroying the middleware player is the task of
    // DestroyLqPlayer, which leaves m_handle at 0.
    if (m_handle != 0) RemoveInstance(m_handle);
    // Other holders of the strong pointer can keep the surface alive longer than this object, so
    // its back pointer has to be cleared.
    if (m_videoSurface != nullptr) m_videoSurface->SetPlayer(nullptr);
}

void PlayController::SetSleepForTest(SleepFn fn) { g_sleep = fn != nullptr ? fn : RealSleep; }

// ---- handle table

void PlayController::AddInstance(uint32_t handle, PlaySession* player) {
    InstLock lock(&m_instMutex);
    auto it = std::lower_bound(m_instances.begin(), m_instances.end(), handle,
                               [](const Instance& i, uint32_t h) { return i.handle < h; });
    // A handle that is already listed gets the new session in place, which keeps handles unique.
    // Otherwise the insertion point found by the search preserves the order.
    if (it != m_instances.end() && it->handle == handle) {
        it->player = player;
    } else {
        m_instances.insert(it, Instance{handle, player});
    }
}

void PlayController::RemoveInstance(uint32_t handle) {
    InstLock lock(&m_instMutex);
    auto it = std::lower_bound(m_instances.begin(), m_instances.end(), handle,
                               [](const Instance& i, uint32_t h) { return i.handle < h; });
    // An unknown handle is ignored, so removing twice does no harm.
    if (it != m_instances.end() && it->handle == handle) m_instances.erase(it);
}

size_t PlayController::InstanceCount() {
    InstLock lock(&m_instMutex);
    return m_instances.size();
}

PlaySession* PlayController::GetSession(uint32_t handle) {
    InstLock lock(&m_instMutex);
    auto it = std::lower_bound(m_instances.begin(), m_instances.end(), handle,
                               [](const Instance& i, uint32_t h) { return i.handle < h; });
    // lower_bound returns the first entry not below the handle, which may belong to a larger one.
    // With handles 3 and 8, a search for 5 stops at 8, hence the equality test.
    if (it == m_instances.end() || it->handle != handle || it->player == nullptr) {
        ALOGW("[%s:%d] Can not find a valid LqMediaPlayer associate with handle[%d]", __FUNCTION__, __LINE__, handle);
        return nullptr;
    }
    // A session without a command queue counts as not found. The table lock is held during these
    // calls, so the session's HasCommandQueue and GetInstIndex must not come back into the table.
    if (!it->player->HasCommandQueue()) {
        ALOGW("[%s:%d] There is no LqMediaPlayer instance at index [%d]", __FUNCTION__, __LINE__,
              it->player->GetInstIndex());
        return nullptr;
    }
    return it->player;
}

// ---- resources

int32_t PlayController::InitResource() {
    uint32_t t0 = GetCurrentTime();
    // Both are used without a check further down, and the surface is null if the constructor could
    // not initialise it.
    if (m_videoSurface == nullptr || m_property == nullptr) {
        LQ_LOGE(m_instIndex, "invalid param");
        return -1;
    }
    m_videoSurface->SetFreezeMode(m_property->GetFreezeMode());
    uint32_t sdk0 = GetCurrentTime();
    if (LqMediaSystem::InitDevice() != 0) {
        LQ_LOGE(m_instIndex, "InitDevice failed");
        return -1;
    }
    if (LqMediaSystem::InitPlayer() != 0) {
        LQ_LOGE(m_instIndex, "InitPlayer failed");
        return -1;
    }
    // Failed audio or video device initialisation is only logged, unlike the device and player
    // steps above, which end the method with -1.
    if (LqMediaSystem::InitAudioDevice() != 0) LQ_LOGW(m_instIndex, "InitAudioDevice failed");
    if (LqMediaSystem::InitVideoDevice() != 0) LQ_LOGW(m_instIndex, "InitVideoDevice failed");
    uint32_t t1 = GetCurrentTime();
    LQ_LOGI(m_instIndex, "[%s] initResource total consume: %u ms, sdk use:%u ms", __FUNCTION__, t1 - t0, t1 - sdk0);
    return 0;
}

int32_t PlayController::DeInitResource() {
    LqMediaSystem::DeinitAudioDevice();
    LqMediaSystem::DeinitVideoDevice();
    return 0;
}

// ---- media URL

int32_t PlayController::GetMediaUrlByUrl(const char* url, const hardware::hidl_vec<HHeader>& headers) {
    LqMediaUrl::HeaderList list;
    list.reserve(headers.size());
    // The HIDL strings are copied into the list, so building the record does not depend on the
    // caller's vector.
    for (const HHeader& h : headers) list.emplace_back(h.name.c_str(), h.value.c_str());
    LqPlayerIptvAdp* feature = m_player != nullptr ? m_player->GetIptvFeature() : nullptr;
    int32_t ret = LqMediaUrl::BuildFromUrl(m_media, url, list, feature);
    // A new source makes the next Start report progress 90 and 100 again. After a failed build the
    // flag keeps its old value.
    if (ret == 0) m_progressEndPending = true;
    return ret;
}

int32_t PlayController::GetMediaUrlByFd(int fd, int64_t offset, int64_t length, int dupFd) {
    int32_t ret = LqMediaUrl::BuildFromFd(m_media, fd, offset, length, dupFd);
    if (ret == 0) m_progressEndPending = true;
    return ret;
}

// ---- middleware player

void PlayController::GetPlayerParam(lqSVR_PLAYER_PARAM_S& param, int32_t& switchMode) {
    memset(&param, 0, sizeof(param));
    param.u32Word0 = 0;
    param.u32Word4 = 3;
    param.u32ScreenWidth = kScreenWidth;
    param.u32ScreenHeight = kScreenHeight;
    param.u32Word24 = 100;
    bool noSink = m_player != nullptr && m_player->GetNonVSink();
    // The surface keeps this sink alive for the middleware player until that has another one.
    sp<LqVSink> sink = noSink ? nullptr : m_videoSurface->GetVSinkForNewPlayer();
    param.pstVSink = sink == nullptr ? nullptr : sink->GetHookRecord();
    param.s32Word36 = -1;
    param.u32VidErrorCoverMode = static_cast<uint32_t>(m_property->GetVideoErrCover());
    param.hWindow = m_videoSurface->GetValidWindow();
    bool subScreen = m_player != nullptr && m_player->GetIsUseSubScreenDisplay() && m_property->IsSupportSubScreen();
    param.u32SubScreen = subScreen ? 1 : 0;
    param.hAudioDevice = LqMediaSystem::GetAudioDeviceHandle0();
    if (subScreen && LqMediaSystem::GetAudioDeviceHandle1() != -1) {
        param.hAudioDevice = LqMediaSystem::GetAudioDeviceHandle1();
    }
    param.hVideoDevice = LqMediaSystem::GetVideoDeviceHandle();
    if (m_videoSurface->IsUseSidebandMode()) {
        param.u32DisableSetWinRect = 1;
    } else {
        switchMode = 1;
        LQ_LOGI(m_instIndex, "not use sideband, force set to black switch mode.");
    }
    param.u32WindowType = m_player != nullptr ? static_cast<uint32_t>(m_player->GetVoutWinType()) : 0;
    LQ_LOGI(m_instIndex, "u32DisableSetWinRect:%u", param.u32DisableSetWinRect);
    LQ_LOGI(m_instIndex, "Init screen resolution w[%u] h [%u]", param.u32ScreenWidth, param.u32ScreenHeight);
}

int32_t PlayController::CreateLqPlayer() {
    LQ_LOGI(m_instIndex, "SWITCH-PG [%s] start create LqPlayer", __FUNCTION__);
    if (m_videoSurface == nullptr || m_property == nullptr || m_player == nullptr) {
        LQ_LOGE(m_instIndex, "invalid paramm");
        return -1;
    }
    int32_t switchMode = m_videoSurface->GetFreezeMode();
    lqSVR_PLAYER_PARAM_S param;
    GetPlayerParam(param, switchMode);
    uint32_t handle = 0;
    int32_t ret = LQ_SVR_PLAYER_Create(&param, &handle);
    if (ret != 0 || handle == 0) {
        LQ_LOGE(m_instIndex, "lqplayer handle=%d(0x%x)", handle, ret);
        m_videoSurface->SetLqPlayer(0);   // no middleware player holds the sink
        return -1;
    }
    m_videoSurface->SetLqPlayer(handle);
    SetLqPlayer(handle);
    m_videoSurface->SetFreezeMode(switchMode);
    m_videoSurface->UpdateOutPutPath();
    if (LQ_SVR_PLAYER_RegCallback(handle, m_player->GetEventCallback()) != 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_RegCallback failed");
        LQ_SVR_PLAYER_Destroy(handle);
        m_videoSurface->SetLqPlayer(0);
        m_handle = 0;
        m_player->SetLqPlayer(0);
        return -1;
    }
    AddInstance(handle, m_player);
    // A queue that destroyed the previous middleware player serves the new one.
    m_player->RearmQueue();
    LQ_LOGI(m_instIndex, "SWITCH-PG [%s] create LqPlayer done", __FUNCTION__);
    return 0;
}

int32_t PlayController::SetLqPlayer(uint32_t handle) {
    m_handle = handle;
    if (m_player != nullptr) m_player->SetLqPlayer(handle);
    // Handle 0 only clears the stored values; there is no player to configure.
    if (handle == 0) return 0;
    // These settings are optional: a refused one is logged and the player is still used. The cast
    // is needed because the invoke parameter is not const.
    if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_CHARSETMGR,
                             const_cast<LQ_CHARSET_MGR_S*>(&g_stCharsetMgr_s)) != 0) {
        LQ_LOGW(m_instIndex, "set charset manager failed");
    }
    int32_t userId = m_player != nullptr ? m_player->GetUserId() : 0;
    if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_USER_ID, &userId) != 0) LQ_LOGW(m_instIndex, "set user id failed");
    int32_t codeType = 2;   // UTF-8
    if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_DEST_CODETYPE, &codeType) != 0) {
        LQ_LOGW(m_instIndex, "set dest code type failed");
    }
    // Level 4 applies when there is no property object to ask.
    int32_t level = m_property != nullptr ? m_property->GetLogLevel() : 4;
    if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_LOG_LEVEL, &level) != 0) LQ_LOGW(m_instIndex, "set log level failed");
    return 0;
}

void PlayController::DestroyLqPlayer() {
    // The handle is kept in a local because the steps below need it until the queue has destroyed
    // the player. A second call finds m_handle at 0 and returns.
    uint32_t handle = m_handle;
    if (handle == 0) {
        LQ_LOGI(m_instIndex, "lqplayer is null, no need to destroy");
        return;
    }
    LQ_LOGI(m_instIndex, "destroyLqPlayer Step 1, time is %u ", GetCurrentTime());
    // Asks the middleware to let go of the file before the destroy and stops at the first success.
    // If all attempts fail, destruction goes ahead anyway.
    for (int32_t i = 0; i < kPreCloseTries; ++i) {
        if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr) == 0) break;
        LQ_LOGW(m_instIndex, "WARN: PRE_CLOSE_FILE failed!");
        if (i + 1 < kPreCloseTries) g_sleep(kPreCloseIntervalMs);
    }
    LQ_LOGI(m_instIndex, "destroyLqPlayer Step 2, time is %u ", GetCurrentTime());
    // Mode 1 asks the middleware to freeze to black, which needs a handle that is still valid. In
    // other modes the surface gives up its window instead. Either way this must precede the
    // destroy.
    if (m_videoSurface != nullptr && m_videoSurface->GetFreezeMode() == 1) {
        int32_t on = 1;
        LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_FREEZE_BLACK, &on);
    } else if (m_videoSurface != nullptr) {
        LQ_LOGI(m_instIndex, "freeze switch not set sidebandhandle null.");
        m_videoSurface->PutValidWindow();
    }
    LQ_LOGI(m_instIndex, "destroyLqPlayer Step 3, time is %u ", GetCurrentTime());
    // The table entry is removed only after this call, so events arriving while the player is
    // being destroyed can still find their session through GetSession.
    m_player->QueueDestroyPlayer(handle);
    LQ_LOGI(m_instIndex, "destroyLqPlayer Step 4, time is %u ", GetCurrentTime());
    RemoveInstance(handle);
    // Clearing the handle here and in the surface and session lets the next prepare create a fresh
    // player.
    m_handle = 0;
    if (m_videoSurface != nullptr) m_videoSurface->SetLqPlayer(0);
    m_player->SetLqPlayer(0);
    LQ_LOGI(m_instIndex, "destroyLqPlayer Step 5, time is %u ", GetCurrentTime());
}

// ---- prepare

void PlayController::SendEventPrepareProgress(int32_t progress) {
    PostMessage(MEDIA_INFO, MEDIA_INFO_PREPARE_PROGRESS, progress);
}

int32_t PlayController::PrepareSync() {
    SendEventPrepareProgress(kProgressBeforeCreate);
    // An existing middleware player is reused. If creation fails, the method returns before
    // PrepareSendEvent, so the caller learns of it only from the return value.
    if (m_handle == 0 && CreateLqPlayer() != 0) {
        LQ_LOGE(m_instIndex, "createLqPlayer fail!");
        return kLqFailure;
    }
    SendEventPrepareProgress(kProgressCreated);
    // With this flag false, SendPrepareMessage posts MEDIA_PREPARED even when called with skip.
    m_asyncPrepare = false;
    m_player->SetHttpUserData();
    int32_t ret = m_player->QueuePrepare(m_handle, &m_media.Get(), false);
    // The synchronous path reports the end of the prepare itself; in PrepareAsync the queue does
    // it when the command is finished.
    m_player->PrepareSendEvent(ret);
    LQ_LOGI(m_instIndex, "[%s] prepare sync finish", __FUNCTION__);
    // Set whatever the result was. A later Start therefore does not prepare again but goes by
    // GetPrepareResult.
    m_prepared = true;
    return ret;
}

int32_t PlayController::PrepareAsync() {
    SendEventPrepareProgress(kProgressBeforeCreate);
    if (m_handle == 0) {
        LQ_LOGI(m_instIndex, "prepareAsync CreatePlayer");
        if (CreateLqPlayer() != 0) {
            LQ_LOGE(m_instIndex, "createLqPlayer failed!");
            return kLqFailure;
        }
    }
    SendEventPrepareProgress(kProgressCreated);
    m_asyncPrepare = false;
    m_player->SetHttpUserData();
    // Has to reach the middleware before the prepare is queued. A refusal is only logged.
    if (m_property->IsSupportPidChanged()) {
        int32_t on = 1;
        if (LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_SET_SUPPORT_PIDCHANGED, &on) != 0) {
            LQ_LOGW(m_instIndex, "set support pid changed failed");
        }
    }
    // Both flags are set before queuing, because the command may reach its end, where
    // SendPrepareMessage reads m_asyncPrepare, before QueuePrepare returns.
    m_prepared = true;
    m_asyncPrepare = true;
    LQ_LOGI(m_instIndex, "enqueue PrepareCommand");
    return m_player->QueuePrepare(m_handle, &m_media.Get(), true);
}

int32_t PlayController::GetFileInfo(lqSVR_PLAYER_STREAMID_S& streamId, LQ_FORMAT_FILE_INFO_S*& fileInfo) {
    // Cleared first so that a failing call never leaves the caller with an old pointer.
    fileInfo = nullptr;
    if (m_handle == 0) return -1;
    int32_t ret = LQ_SVR_PLAYER_GetParam(m_handle, LQ_SVR_PLAYER_ATTR_STREAMID, &streamId);
    if (ret != 0) return ret;
    ret = LQ_SVR_PLAYER_GetFileInfo(m_handle, &fileInfo);
    if (ret != 0) return ret;
    // A successful call that delivers no record is also an error, so callers may use fileInfo
    // freely once they get 0.
    return fileInfo == nullptr ? -1 : 0;
}

const LQ_FORMAT_VID_INFO_S* PlayController::GetVideoStream(const lqSVR_PLAYER_STREAMID_S& streamId,
                                                           const LQ_FORMAT_FILE_INFO_S* fileInfo) {
    const LQ_FORMAT_PROGRAM_INFO_S* current = LqPlayerExt::CurrentProgramOf(fileInfo, streamId);
    if (current == nullptr) return nullptr;
    const LQ_FORMAT_PROGRAM_INFO_S& program = *current;
    // The index comes from the middleware and is checked against the stream count: with two
    // streams, ids 0 and 1 are valid and 2 gives null.
    if (program.pastVidStream == nullptr || streamId.u16VidStreamId >= program.u32VidStreamNum) return nullptr;
    return &program.pastVidStream[streamId.u16VidStreamId];
}

int32_t PlayController::SendPrepareMessage(bool skip) {
    if (m_player->GetPrepareResult() != 0) {
        LQ_LOGE(m_instIndex, "do not setdatasource preapre failed");
        return kLqFailure;
    }
    lqSVR_PLAYER_STREAMID_S streamId;
    memset(&streamId, 0, sizeof(streamId));
    LQ_FORMAT_FILE_INFO_S* fileInfo = nullptr;
    if (GetFileInfo(streamId, fileInfo) != 0) {
        LQ_LOGE(m_instIndex, "get file info failed!");
        return 0;
    }
    if (LqPlayerExt::CurrentProgramOf(fileInfo, streamId) == nullptr) {
        LQ_LOGE(m_instIndex, "parameter is invalid");
        return 0;
    }
    const LQ_FORMAT_PROGRAM_INFO_S* program = LqPlayerExt::CurrentProgramOf(fileInfo, streamId);
    if (streamId.u16SubStreamId < program->u32SubStreamNum) {
        m_player->SelectSubtitleTrack(streamId.u16SubStreamId, true);
    }
    const LQ_FORMAT_VID_INFO_S* video = GetVideoStream(streamId, fileInfo);
    if (video != nullptr) {
        int32_t width = video->u16Width != 0 ? video->u16Width : static_cast<int32_t>(kScreenWidth);
        int32_t height = video->u16Height != 0 ? video->u16Height : static_cast<int32_t>(kScreenHeight);
        LQ_LOGI(m_instIndex, "send video size %d * %d.", width, height);
        PostMessage(MEDIA_SET_VIDEO_SIZE, width, height);
    }
    m_prepared = true;
    if (m_asyncPrepare && skip) return 0;
    LQ_LOGI(m_instIndex, "Send Event MEDIA_PREPARED");
    PostMessage(MEDIA_PREPARED, 0, 0);
    SendSeekAbleEvent();
    return 0;
}

void PlayController::SendSeekAbleEvent() {
    if (m_handle == 0) return;
    // Starts as seekable, and the event is posted only for a clear 0. A failed query therefore
    // never marks the file as unseekable.
    int32_t seekable = 1;
    int32_t ret = LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_GET_SEEKABLE, &seekable);
    if (ret != 0) {
        LQ_LOGW(m_instIndex, "LQ_FORMAT_INVOKE_GET_SEEKABLE failed:%x!", ret);
        return;
    }
    if (seekable == 0) {
        LQ_LOGI(m_instIndex, "file is unseekable send event MEDIA_INFO_NOT_SEEKABLE");
        PostMessage(MEDIA_INFO, MEDIA_INFO_NOT_SEEKABLE, 0);
    }
}

bool PlayController::IsPrepareOK() {
    // Prepares synchronously if no prepare was made before. When one was, the short-circuit skips
    // it and only the stored result below decides.
    if (!m_prepared && PrepareSync() != 0) {
        LQ_LOGE(m_instIndex, "Prepare failed");
        return false;
    }
    if (m_player->GetPrepareResult() != 0) {
        LQ_LOGE(m_instIndex, "m_prepareResult is NOK!");
        return false;
    }
    return true;
}

// ---- start, stop

int32_t PlayController::Start() {
    if (m_progressEndPending) SendEventPrepareProgress(kProgressBeforeStart);
    // May run the whole synchronous prepare. If the media is not ready, the method returns 0
    // without starting anything.
    if (!IsPrepareOK()) {
        LQ_LOGE(m_instIndex, "prepareResult is not OK!");
        return 0;
    }
    lqSVR_PLAYER_STREAMID_S streamId;
    memset(&streamId, 0, sizeof(streamId));
    LQ_FORMAT_FILE_INFO_S* fileInfo = nullptr;
    if (GetFileInfo(streamId, fileInfo) != 0) {
        LQ_LOGE(m_instIndex, "get file info failed!");
        return 0;
    }
    sp<MediaFileInfo> info = m_player->GetMediaFileInfo();
    if (info != nullptr) info->DumpFileInfo(fileInfo);
    // Both stay 0 without a video stream. SetVideoSurfaceInfo then returns an error outside
    // sideband mode, which is ignored here, so audio-only media still starts.
    uint32_t rotation = 0;
    uint32_t window = 0;
    const LQ_FORMAT_VID_INFO_S* video = GetVideoStream(streamId, fileInfo);
    if (video != nullptr) {
        rotation = video->u32Rotation;
        window = GetWindow();
        SetAspectCvrs(video, window);
    }
    // Subtitle size and output path are set before the start command is queued. Their results do
    // not stop the start.
    SetSubtitleInfo(fileInfo, streamId);
    SetVideoSurfaceInfo(window);

    int32_t ret = m_player->HasCommandQueue() ? m_player->QueueStart(m_handle) : kLqFailure;
    // Returns 1 here, unlike the earlier exits with 0. m_progressEndPending stays set, so the next
    // Start reports 90 again.
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "EnqueueCommand(CommandStart) failed:%d !", ret);
        return 1;
    }
    SetVideoDisplayInfo(window, rotation);
    // Progress 100 is posted once per source. A later Start, such as after a pause, finds the flag
    // cleared and posts neither 90 nor 100.
    if (m_progressEndPending) {
        SendEventPrepareProgress(kProgressStarted);
        m_progressEndPending = false;
    }
    return 0;
}

int32_t PlayController::Stop() {
    // A single pre-close attempt whose result is ignored; the retries belong to DestroyLqPlayer.
    if (m_handle != 0) LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr);
    if (!m_player->HasCommandQueue()) {
        LQ_LOGE(m_instIndex, "m_cmdQueue is null, execute command return");
        return 0;
    }
    // The stop is asynchronous: 0 means the command was accepted, not that playback has already
    // ended.
    int32_t ret = m_player->QueueStopAsync(m_handle);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "EnqueueCommand(CommandStop) failed ret:%d !", ret);
        return kLqFailure;
    }
    return 0;
}

uint32_t PlayController::GetWindow() {
    uint32_t window = 0;
    if (m_handle == 0 || LQ_SVR_PLAYER_GetParam(m_handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window) != 0) {
        LQ_LOGE(m_instIndex, "get window failed!");
        // Callers treat 0 as no window, so the value is returned explicitly and not whatever a
        // failed read left behind.
        return 0;
    }
    return window;
}

int32_t PlayController::SetAspectCvrs(const LQ_FORMAT_VID_INFO_S* video, uint32_t window) {
    // Other formats need no aspect setting and count as success, even without a window.
    if (video == nullptr || video->u32Format != 7) return 0;
    if (window == 0) {
        LQ_LOGE(m_instIndex, "invalid window handle!");
        return -1;
    }
    VO_ASPECT_S aspect;
    memset(&aspect, 0, sizeof(aspect));
    // The attribute is read first and written back changed, so fields not set below keep their
    // present values.
    if (LqDrvAdpter::VOGetAttr(window, VO_ATTR_ID_ASPECT_CVRS, &aspect) != 0) {
        LQ_LOGE(m_instIndex, "get aspect cvrs failed!");
        return -1;
    }
    aspect.bEnable = true;
    aspect.s32Width = static_cast<int32_t>(video->u32AspectWidth);
    aspect.s32Height = static_cast<int32_t>(video->u32AspectHeight);
    LQ_LOGI(m_instIndex, "Set window aspect, AspectW:%u, AspectH:%u", video->u32AspectWidth, video->u32AspectHeight);
    return LqDrvAdpter::VOSetAttr(window, VO_ATTR_ID_ASPECT_CVRS, &aspect);
}

int32_t PlayController::SetSubtitleInfo(const LQ_FORMAT_FILE_INFO_S* fileInfo,
                                        const lqSVR_PLAYER_STREAMID_S& streamId) {
    const LQ_FORMAT_PROGRAM_INFO_S* current = LqPlayerExt::CurrentProgramOf(fileInfo, streamId);
    if (current == nullptr) {
        LQ_LOGE(m_instIndex, "fileInfo or pastProgramInfo is null");
        return -1;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = *current;
    const LQ_FORMAT_VID_INFO_S* video = GetVideoStream(streamId, fileInfo);
    uint32_t width = 0;
    uint32_t height = 0;
    // The size of the selected subtitle stream takes precedence. The video size serves when there
    // is no such stream, and 0 by 0 is passed when there is neither.
    if (program.pastSubStream != nullptr && streamId.u16SubStreamId < program.u32SubStreamNum) {
        width = program.pastSubStream[streamId.u16SubStreamId].u16OriginalFrameWidth;
        height = program.pastSubStream[streamId.u16SubStreamId].u16OriginalFrameHeight;
    } else if (video != nullptr) {
        width = video->u16Width;
        height = video->u16Height;
    }
    sp<LqSubtitleManager> manager = m_player != nullptr ? m_player->GetSubManager() : nullptr;
    if (manager == nullptr) return -1;
    // If the manager refuses the first size, such as a subtitle stream's own, the video size is
    // tried once. The result of that second try is not reported.
    if (manager->SetRawPicSize(static_cast<int>(width), static_cast<int>(height)) != 0 &&
        video != nullptr) {
        manager->SetRawPicSize(video->u16Width, video->u16Height);
    }
    return 0;
}

int32_t PlayController::SetVideoSurfaceInfo(uint32_t window) {
    if (m_videoSurface == nullptr) return -1;
    // Sideband output does not need the window handle, so it is handled before the check for 0.
    if (m_videoSurface->IsUseSidebandMode()) {
        m_videoSurface->SetOutputPath(VideoSurface::OUTPUT_PATH_SIDEBAND);
        return 0;
    }
    if (window == 0) {
        LQ_LOGE(m_instIndex, "invalid window handle!");
        return -1;
    }
    uint8_t shown = 0;   // byte 24 of the video-output window record
    // A failed read counts as not shown, and blank buffers are then pushed to the native window.
    if (LqDrvAdpter::VOGetAttr(window, VO_ATTR_ID_NO_CVRS, &shown) == 0 && shown != 0) {
        m_videoSurface->SetOutputPath(VideoSurface::OUTPUT_PATH_FB_SHOWN);
    } else {
        m_videoSurface->SetOutputPath(VideoSurface::OUTPUT_PATH_FB);
        m_videoSurface->PushBlankBuffersToNativeWindow();
    }
    return 0;
}

int32_t PlayController::SetVideoDisplayInfo(uint32_t window, uint32_t rotation) {
    sp<VideoDisplaySetting> display = m_player->GetVideoDisplaySetting();
    if (display == nullptr) return -1;
    // A display that already has a window is left untouched, so the rotation and player handle are
    // set only on the first start that supplies them.
    if (display->GetWindowHandle() != 0) return 0;
    display->SetWindowHandle(window);
    LQ_LOGI(m_instIndex, "window handle=0x%x!", window);
    uint32_t avPlay = 0;
    if (m_handle != 0 && LQ_SVR_PLAYER_GetParam(m_handle, LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, &avPlay) == 0) {
        display->SetAvPlayHandle(avPlay);
    }
    display->SetStreamRotation(rotation);
    // Called last, once the window, the player handle and the rotation are in place.
    display->UpdateSurfacePosition();
    LQ_LOGI(m_instIndex, "set video display rotation:%u", rotation);
    return 0;
}

// ---- speed

int32_t PlayController::SetPlaybackSettings(const HPlaybackRate& rate, HPlaybackRate& currentRate) {
    float speed = rate.mSpeed;
    if (!IsValidPlaySpeed(speed)) {
        LQ_LOGE(m_instIndex, "invalid paramas mSpeed=%f", speed);
        // This is the negative errno EINVAL; -38 at the end of the method is ENOSYS.
        return -22;
    }
    const bool hasQueue = m_player->HasCommandQueue();
    uint32_t state = m_player->GetPlayState();
    // Speeds closer than 0.0001 count as equal, but only while playing. A paused player asked for
    // its old speed must go on, because the speed change is what restarts it.
    if (state == STATE_PLAY && fabsf(speed - currentRate.mSpeed) < 1e-4f) {
        LQ_LOGI(m_instIndex, "need not SetPlaybackSettings mSpeed=%f, current mSpeed=%f", speed, currentRate.mSpeed);
        return 0;
    }
    // Live sources ignore the request and report success; currentRate is not changed.
    if (GetSourceType() == LQ_FORMAT_SOURCE_LIVE) {
        LQ_LOGW(m_instIndex, "NET_LIVE don't support set nomal speed!");
        return 0;
    }
    if (!hasQueue) {
        LQ_LOGE(m_instIndex, "m_cmdQueue is null!");
        return 0;
    }
    // Speed 0 means pause and is accepted only while playing. In any other state it falls through
    // to -38.
    bool stopped = fabsf(speed) <= 1e-6f;
    if (state == STATE_PLAY && stopped) {
        return m_player->QueuePause(m_handle);
    }
    // Example: a paused player asked for 1.0 goes to SetNomalPlaySpeed, which sets the speed and
    // queues a start. States not listed here get -38.
    if ((state == STATE_INIT || state == STATE_PLAY || state == STATE_STOP || state == STATE_PAUSE) && !stopped) {
        return SetNomalPlaySpeed(rate, currentRate);
    }
    LQ_LOGW(m_instIndex, "unsupported speed or invalied operation");
    return -38;
}

int32_t PlayController::SetNomalPlaySpeed(const HPlaybackRate& rate, HPlaybackRate& currentRate) {
    if (!m_player->HasCommandQueue()) return kLqFailure;
    LqSpeedCode code = EncodeNormalSpeed(rate.mSpeed);
    Parcel request;
    Parcel reply;
    // The request holds three integers in this order: invoke id, whole part, thousandths. A speed
    // of 1.5 is sent as 5510, 1, 500.
    request.writeInt32(kSpeedInvoke);
    request.writeInt32(static_cast<int32_t>(code.integer));
    request.writeInt32(static_cast<int32_t>(code.decimal));
    // Writing leaves the position at the end; without the rewind a reader would find no data.
    request.setDataPosition(0);
    LQ_LOGI(m_instIndex, "SpeedInteger:%u,  SpeedDecimal:%u, mSpeed:%f", code.integer, code.decimal, rate.mSpeed);
    int32_t ret = m_player->QueueInvoke(m_handle, &request, &reply);
    reply.setDataPosition(0);
    // The first integer of the reply is the command's own status. A reply too short to hold one
    // counts as failure, even if the queue call returned 0.
    int32_t status = reply.dataSize() >= sizeof(int32_t) ? reply.readInt32() : kLqFailure;
    if (ret != 0 || status != 0) {
        LQ_LOGE(m_instIndex, "SetNomalPlaySpeed failed!");
        return kLqFailure;
    }
    // Updated only after both results were good, so the caller's rate keeps the last accepted
    // speed.
    currentRate.mSpeed = rate.mSpeed;
    // A speed change outside playback also starts the player. If that start fails it is only
    // logged, and 0 is returned because the speed itself was accepted.
    if (m_player->GetPlayState() != STATE_PLAY) {
        if (m_player->QueueStart(m_handle) == 0) {
            LQ_LOGI(m_instIndex, "CommandStart successed!");
        } else {
            LQ_LOGE(m_instIndex, "CommandStart failed!");
        }
    }
    return 0;
}

int32_t PlayController::GetSourceType() {
    uint32_t type = kSourceTypeUnknown;
    // No player, no file info and a failed read all give the unknown type, which
    // SetPlaybackSettings does not treat as live.
    return GetFileSourceType(&type) ? static_cast<int32_t>(type) : static_cast<int32_t>(kSourceTypeUnknown);
}

bool PlayController::GetFileSourceType(uint32_t* sourceType) {
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (m_handle == 0 || LQ_SVR_PLAYER_GetFileInfo(m_handle, &info) != 0 || info == nullptr) return false;
    // The pointer may be null when the caller only wants to know whether file info exists. On
    // false the target is left unwritten.
    if (sourceType != nullptr) *sourceType = info->eSourceType;
    return true;
}

int32_t PlayController::GetLocalSwitchMode() { return m_property != nullptr ? m_property->GetLocalSwitchMode() : 1; }

// ---- others

int32_t PlayController::GetSelectedTrack(int32_t type, int32_t subtitleTrack) {
    lqSVR_PLAYER_STREAMID_S streamId;
    memset(&streamId, 0, sizeof(streamId));
    LQ_FORMAT_FILE_INFO_S* fileInfo = nullptr;
    const LQ_FORMAT_PROGRAM_INFO_S* current =
            GetFileInfo(streamId, fileInfo) == 0 ? LqPlayerExt::CurrentProgramOf(fileInfo, streamId) : nullptr;
    if (current == nullptr) {
        LQ_LOGE(m_instIndex, "get file info error!");
        return -1;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = *current;
    // Tracks are numbered across types: video first, then audio, then subtitles. With one video
    // and two audio streams, audio id 1 is track 2 and subtitle id 0 is track 3.
    int32_t v = static_cast<int32_t>(program.u32VidStreamNum);
    int32_t a = static_cast<int32_t>(program.u32AudStreamNum);
    switch (type) {
        case MEDIA_TRACK_TYPE_VIDEO:
            return streamId.u16VidStreamId < program.u32VidStreamNum ? streamId.u16VidStreamId : -1;
        case MEDIA_TRACK_TYPE_AUDIO:
            return streamId.u16AudStreamId < program.u32AudStreamNum ? v + streamId.u16AudStreamId : -1;
        case MEDIA_TRACK_TYPE_SUBTITLE:
            // The caller passes -1 when subtitles are deselected; this wins over the stream id the
            // middleware still reports.
            if (subtitleTrack == -1 || streamId.u16SubStreamId >= program.u32SubStreamNum) {
                LQ_LOGI(m_instIndex, "Subtitle deselected or not set");
                return -1;
            }
            return v + a + streamId.u16SubStreamId;
        default:
            return -1;
    }
}

int32_t PlayController::SetSurfaceTexture(const sp<HBufferProducer>& producer, int32_t isSurfaceView) {
    if (m_videoSurface == nullptr) {
        LQ_LOGE(m_instIndex, "videoSurface is null!");
        return 0;
    }
    m_videoSurface->SetIsSurfaceView(isSurfaceView);
    // A null producer is not passed to the video surface; it only switches off the display's
    // rectangle updates below.
    if (producer != nullptr) return m_videoSurface->SetHGraphicBufferProducer(producer);
    sp<VideoDisplaySetting> display = m_player->GetVideoDisplaySetting();
    if (display != nullptr) display->SetupdateRect(false);
    return 0;
}

// Only this one id is ever refused. m_prepared is not reset after it was set, so the refusal lasts
// for the rest of the controller's life.
bool PlayController::IsInvokeValid(int32_t cmdType) { return !(cmdType == kInvokeRefusedAfterPrepare && m_prepared); }

void PlayController::PidChanged() {
    LQ_LOGI(m_instIndex, "Mpegts Pid changed, try to play");
    if (!m_player->HasCommandQueue()) return;
    // Plays the current media record again on the same handle. The call is queued and its result
    // is ignored.
    m_player->QueuePidChangedPlayAsync(m_handle, &m_media.Get());
}

void PlayController::PostMessage(int32_t msg, int32_t ext1, int32_t ext2) {
    // Without a session the message is dropped. The null parcel means these notifications carry
    // only the two integers.
    if (m_player != nullptr) m_player->PostMessage(msg, ext1, ext2, nullptr);
}

}  // namespace android
