#define LOG_TAG "LP_MediaPlayer"

#include "LqMediaPlayer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <new>

#include <log/log.h>

#include "LqLog.h"
#include <utils/SortedVector.h>

#include "CommandQueue.h"
#include "LqCommon.h"
#include "LqDrvAdpter.h"
#include "LqMediaEvent.h"
#include "LqMediaMsg.h"
#include "LqMediaMsgHandle.h"
#include "LqSubtitleManager.h"
#include "MediaFileInfo.h"
#include "PlayController.h"
#include "CmdType.h"
#include "PreInvokeSetting.h"
#include "ProcInfo.h"
#include "Property.h"
#include "VideoDisplaySetting.h"
#include "VideoSurface.h"


// Leaves the calling method with ret when the set of objects made by NewResource is incomplete; a
// Return<void> method passes Void(). The do/while wrapper makes it a single statement that takes a
// semicolon, so it also works in an unbraced if.
#define CHECK_RESOURCE_VALID(ret)                \
    do {                                         \
        if (!IsResourceValid()) {                \
            LQ_LOGE(m_instIndex, "resource is invalid!");     \
            return ret;                          \
        }                                        \
    } while (0)

namespace android {

namespace {

// PostMessage lets this number through even while m_resetSendMsg is off, so the destructor can
// still post it after a reset has closed the event path.
constexpr int32_t kMsgExit = 0xfffe;

hidl_string ToHidl(const Parcel& parcel) {
    // The size is passed explicitly because parcel data is binary and usually contains zero bytes,
    // where a C string would end. hidl_string copies the bytes, so the parcel may be a local of
    // the caller.
    return hidl_string(reinterpret_cast<const char*>(parcel.data()), parcel.dataSize());
}

// Reply for calls that fail before producing data: the client can still read one int32, -1,
// instead of meeting an empty string.
hidl_string MinusOneParcel() {
    Parcel p;
    p.writeInt32(-1);
    return ToHidl(p);
}

}  // namespace

// ---------------------------------------------------------------- death recipient

void LqMediaPlayer::DeathRecipient::serviceDied(uint64_t cookie,
                                                const wp<::android::hidl::base::V1_0::IBase>& /*who*/) {
    ALOGW("[%d][%s:%d]: notify serviceDied cookie=0x%llx", m_instIndex, __FUNCTION__, __LINE__,
          static_cast<unsigned long long>(cookie));
    // Shares its mutex with Detach. Once Detach has returned, m_player is null, so a late death
    // notice cannot reach a destroyed player. Only event delivery is switched off here; playback
    // is not stopped.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_player != nullptr) m_player->m_resetSendMsg.store(false);
}

// Waits for a serviceDied that is already running, then cuts the link to the player. The
// destructor calls it before it frees anything that such a notice could lead to.
void LqMediaPlayer::DeathRecipient::Detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_player = nullptr;
}

// ---------------------------------------------------------------- creation

LqMediaPlayer::LqMediaPlayer(int32_t index) : m_instIndex(index), m_callbackToken(CallbackTokens<LqMediaPlayer>::NewToken()) {
    LQ_LOGI(m_instIndex, "SWITCH-PG ===>");
    pthread_mutex_init(&m_resetMutex, nullptr);
    m_property = new (std::nothrow) Property();
    LQ_LOGI(m_instIndex, "SWITCH-PG <===");
}

// Second step of construction, returning 0 or -12 (-ENOMEM). The order follows the dependencies:
// the message handler needs an initialised m_lqMsg, and the controller needs m_property. After a
// failure at least one member is null, so IsResourceValid stays false and the interface methods
// refuse to work.
int32_t LqMediaPlayer::NewResource() {
    if (m_procInfo != nullptr || m_fileInfo != nullptr || m_preInvoke != nullptr ||
        m_cmdQueue != nullptr || m_lqMsg != nullptr) {
        return 0;
    }
    if (m_property == nullptr) {
        LQ_LOGE(m_instIndex, "new resource failed");
        return -12;
    }
    m_hlsStartMode = m_property->GetHlsStartMode();
    if (m_property->GetIsVideoAdptFormat()) m_displayStrategy += 8;

    m_procInfo = new (std::nothrow) ProcInfo(m_instIndex);
    m_fileInfo = new (std::nothrow) MediaFileInfo(m_instIndex);
    m_preInvoke = new (std::nothrow) PreInvokeSetting(this, m_instIndex);
    m_cmdQueue = new (std::nothrow) CommandQueue(this, m_instIndex);
    m_lqMsg = new (std::nothrow) LqMediaMsg(m_instIndex);
    if (m_procInfo == nullptr || m_fileInfo == nullptr || m_preInvoke == nullptr ||
        m_cmdQueue == nullptr || m_lqMsg == nullptr) {
        LQ_LOGE(m_instIndex, "new resource failed");
        return -12;
    }
    if (m_lqMsg->Init() != 0) {
        LQ_LOGE(m_instIndex, "new resource failed");
        // Dropping the reference is what records the failure: an object that exists but was not
        // initialised would pass the null tests in IsResourceValid.
        m_lqMsg.clear();
        return -12;
    }
    m_msgHandle = new (std::nothrow) LqMediaMsgHandle(m_lqMsg, this, m_instIndex);
    m_playController = new (std::nothrow) PlayController(this, m_property.get(), m_instIndex);
    m_deathRecipient = new (std::nothrow) DeathRecipient(this, m_instIndex);
    if (m_msgHandle == nullptr || m_playController == nullptr || m_deathRecipient == nullptr) {
        LQ_LOGE(m_instIndex, "new resource failed");
        return -12;
    }
    if (m_cmdQueue->Init() != 0) {
        // Without a worker no queued command could ever complete.
        m_cmdQueue.clear();
        LQ_LOGE(m_instIndex, "new resource failed");
        return -12;
    }
    // Reached only when each part exists and the queue's Init has succeeded, so the controller may
    // use the player and its queue from here on.
    m_playController->InitResource();
    return 0;
}

// True only when all eight parts exist. m_property is not tested because NewResource creates none
// of them without it, and the iptv feature is left out because the player also works without one.
bool LqMediaPlayer::IsResourceValid() const {
    return m_procInfo != nullptr && m_fileInfo != nullptr && m_cmdQueue != nullptr &&
           m_preInvoke != nullptr && m_lqMsg != nullptr && m_msgHandle != nullptr &&
           m_playController != nullptr && m_deathRecipient != nullptr;
}

LqMediaPlayer::~LqMediaPlayer() {
    LQ_LOGI(m_instIndex, "call %s in", __FUNCTION__);
    // From here on no device or subtitle-output callback finds this player; one that found it
    // earlier held a reference, so none is running now.
    CallbackTokens<LqMediaPlayer>::Remove(m_callbackToken);
    SetRMEventCbEnable(false);
    // A reset still running on another thread is waited for, not taken for one that is done.
    pthread_mutex_lock(&m_resetMutex);
    if (!m_resetDone.load()) DoResetLocked();
    pthread_mutex_unlock(&m_resetMutex);
    if (m_procInfo != nullptr) m_procInfo->SetTime(GetCurrentTime(), PROC_TIME_DESTROY);

    if (m_iptvFeature != nullptr) {
        LqPlayerIptvAdp::MediaPlayerIptvDestroyIptvFeature(m_iptvFeature);
        m_iptvFeature = nullptr;
    }
    m_iptvUser.Release();

    m_procInfo.clear();
    m_fileInfo.clear();
    {
        std::lock_guard<std::mutex> lock(m_miscMutex);
        m_videoSurface.clear();
    }
    if (m_playController != nullptr) m_playController->DeInitResource();

    PostMessage(kMsgExit, 0, 0, nullptr);
    m_resetSendMsg.store(false);
    if (m_msgHandle != nullptr) m_msgHandle->SetCbPlayer(nullptr);

    if (m_deathRecipient != nullptr) {
        if (m_notifyCallback != nullptr) {
            LQ_LOGI(m_instIndex, "m_notifyCallback->unlinkToDeath");
            m_notifyCallback->unlinkToDeath(m_deathRecipient);
        }
        m_deathRecipient->Detach();
    }
    if (m_cmdQueue != nullptr) m_cmdQueue->Shutdown();

    CloseDupFds();   // also those of a source set after the last reset
    free(m_userAgent);
    free(m_referer);
    m_notifyCallback.clear();
    m_playController.clear();
    m_cmdQueue.clear();
    m_msgHandle.clear();
    m_lqMsg.clear();
    pthread_mutex_destroy(&m_resetMutex);
}

// ---------------------------------------------------------------- interface methods

Return<int32_t> LqMediaPlayer::init() {
    // When Acquire returns false the player runs without an iptv feature and init succeeds. When
    // it returns true the feature is mandatory: it must exist and its Init must return 0,
    // otherwise the result is -12. A feature left from an earlier call is kept and only
    // initialised again.
    if (!m_iptvUser.Acquire()) {
        m_iptvFeature = nullptr;
        LQ_LOGI(m_instIndex, "this version use normal lqplayer");
        return 0;
    }
    if (m_cmdQueue == nullptr) {
        LQ_LOGE(m_instIndex, "cmdQueue is null, cannot do cmd");
        return -12;
    }
    if (m_iptvFeature == nullptr) {
        m_iptvFeature = LqPlayerIptvAdp::MediaPlayerIptvCreatIptvFeature(this, m_instIndex, m_cmdQueue.get());
    }
    if (m_iptvFeature != nullptr && m_iptvFeature->Init() == 0) {
        LQ_LOGI(m_instIndex, "this version use iptv lqplayer");
        return 0;
    }
    return -12;
}

Return<int32_t> LqMediaPlayer::setUID(uint32_t /*uid*/) { return 0; }

// Marks the player as having a fresh source. The callers run it only after the controller has
// accepted the source, so a failed attempt leaves the previous flags alone. Clearing m_resetDone
// is what lets prepare through, and setting m_resetSendMsg opens the event path.
void LqMediaPlayer::SetDataSourceFlags() {
    m_dataSourceSet.store(true);
    m_firstFrameTimeDue.store(true);
    m_resetSendMsg.store(true);
    m_playerError.store(0);
    m_resetDone.store(false);
    m_durationCache.store(0);   // the cached duration belongs to the previous source
}

Return<int32_t> LqMediaPlayer::setDataSourceUrl(const hidl_string& url, const hidl_vec<HHeader>& headers) {
    CHECK_RESOURCE_VALID(kLqFailure);
    m_procInfo->SetTime(GetCurrentTime(), PROC_TIME_SET_DATA_SOURCE);
    if (url.c_str() == nullptr) return -22;
    // A rejected URL returns here, before any of the flags change.
    if (m_playController->GetMediaUrlByUrl(url.c_str(), headers) != 0) {
        LQ_LOGE(m_instIndex, "get media url failed!");
        return kLqFailure;
    }
    if (strstr(url.c_str(), "wfd://") != nullptr) m_isMiracast.store(true);
    SetDataSourceFlags();
    return 0;
}

Return<int32_t> LqMediaPlayer::setDataSourceFd(const hidl_handle& fd, int64_t offset, int64_t length) {
    CHECK_RESOURCE_VALID(kLqFailure);
    const native_handle_t* handle = fd.getNativeHandle();
    // A native handle stores its descriptors first and plain integers after them, so data[0] is a
    // descriptor only when numFds is at least 1. It still belongs to the handle, which is why a
    // duplicate is made for use after this call.
    if (handle == nullptr || handle->numFds < 1) {
        LQ_LOGE(m_instIndex, "native handle is null");
        return -22;
    }
    m_procInfo->SetTime(GetCurrentTime(), PROC_TIME_SET_DATA_SOURCE);
    const int clientFd = handle->data[0];
    // The duplicate is recorded (and closed at reset) only once the middleware may use it.
    const int dupFd = dup(clientFd);
    struct stat st;
    memset(&st, 0, sizeof(st));
    int ret = fstat(clientFd, &st);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "fstat(%d) failed: ret=%d, err:%s", clientFd, ret, strerror(errno));
        // The duplicate is not in m_dupFds yet, so CloseDupFds would not find it; each failure
        // path has to close it itself.
        if (dupFd >= 0) close(dupFd);
        return kLqFailure;
    }
    // The length is only logged. A descriptor and its duplicate share one file offset, so this
    // seek leaves both at the end of the file.
    const off64_t fileLength = lseek64(clientFd, 0, SEEK_END);
    LQ_LOGI(m_instIndex, "st_dev=%llu, st_mode=%u, st_size=%lld, st_uid=%u, length=%lld",
            static_cast<unsigned long long>(st.st_dev), static_cast<unsigned>(st.st_mode),
            static_cast<long long>(st.st_size), static_cast<unsigned>(st.st_uid),
            static_cast<long long>(fileLength));
    if (dupFd < 0) {
        LQ_LOGE(m_instIndex, "dup fd failed!");
        return -22;
    }
    if (m_playController->GetMediaUrlByFd(clientFd, offset, length, dupFd) != 0) {
        LQ_LOGE(m_instIndex, "get url by fd failed!");
        close(dupFd);
        return kLqFailure;
    }
    {
        std::lock_guard<std::mutex> lock(m_miscMutex);
        // From here on CloseDupFds is responsible for closing the descriptor, at reset or in the
        // destructor.
        m_dupFds.push_back(dupFd);
    }
    SetDataSourceFlags();
    return 0;
}

Return<int32_t> LqMediaPlayer::setSurfaceTexture(const sp<HGraphicBufferProducer>& bufferProducer,
                                                 int32_t isSurfaceView) {
    // Stored before the resource check, so the value is kept even when the call itself fails.
    m_isSurfaceViewWithVideo = isSurfaceView;
    CHECK_RESOURCE_VALID(kLqFailure);
    return m_playController->SetSurfaceTexture(bufferProducer, isSurfaceView);
}

Return<int32_t> LqMediaPlayer::setSubtitleSurface(const sp<HGraphicBufferProducer>& bufferProducer,
                                                  int32_t viewType) {
    {
        // The surface is remembered first because GetSubManager applies the stored one when it
        // creates the manager. The lock ends with this block: GetSubManager may take m_miscMutex
        // itself, and locking a std::mutex twice on one thread would hang.
        std::lock_guard<std::mutex> lock(m_miscMutex);
        m_subSurface = bufferProducer;
        m_subViewType = viewType;
    }
    sp<LqSubtitleManager> manager = GetSubManager();
    if (manager == nullptr) return -1;
    return manager->SetSubSurface(bufferProducer, viewType);
}

Return<int32_t> LqMediaPlayer::setVideoScaling(int32_t /*mode*/) { return 0; }

Return<int32_t> LqMediaPlayer::setVolume(float left, float right) {
    CHECK_RESOURCE_VALID(kLqFailure);
    if (!(left <= 100.0f && right <= 100.0f)) {
        LQ_LOGE(m_instIndex, "invlid volume:(%f, %f)", left, right);
        return 0;
    }
    if (m_volumeLock == 1) {
        LQ_LOGI(m_instIndex, "no action due to volumeLock:%d", m_volumeLock.load());
        return 0;
    }
    const uint32_t track = m_audioTrackHandle.load();
    if (track == 0) {
        LQ_LOGE(m_instIndex, "invalid audio track!");
        return 0;
    }
    auto scale = [](float v) {
        double scaled = 0.5 + static_cast<double>(v) * 100.0;
        if (scaled < 0.0) return 0;
        if (scaled > 100.0) return 100;
        return static_cast<int>(scaled);
    };
    const int l = scale(left);
    const int r = scale(right);
    int32_t volume = (l + r) >> 1;
    if (LqDrvAdpter::AOSetAttr(track, AO_ATTR_ID_VOLUME, &volume) != 0) {
        LQ_LOGE(m_instIndex, "set volume failed!");
        return -1;
    }
    LQ_LOGI(m_instIndex, "SetVolume L-R [%d  %d]", l, r);
    return 0;
}

Return<int32_t> LqMediaPlayer::prepare(int32_t isSync) {
    CHECK_RESOURCE_VALID(kLqFailure);
    if (m_resetDone.load()) {
        // A reset player is idle until it gets a new data source: nothing could destroy a
        // middleware player made now.
        LQ_LOGE(m_instIndex, "player is reseted, set a data source before prepare");
        return -38;
    }
    m_procInfo->SetTime(GetCurrentTime(), PROC_TIME_PREPARE);
    // Any nonzero isSync selects the synchronous form.
    return isSync != 0 ? m_playController->PrepareSync() : m_playController->PrepareAsync();
}

Return<int32_t> LqMediaPlayer::start() {
    CHECK_RESOURCE_VALID(kLqFailure);
    m_procInfo->UpdateBeforeStartProc();
    m_procInfo->SetTime(GetCurrentTime(), PROC_TIME_START);
    return m_playController->Start();
}

Return<int32_t> LqMediaPlayer::stop() {
    CHECK_RESOURCE_VALID(kLqFailure);
    m_procInfo->SetTime(GetCurrentTime(), PROC_TIME_STOP);
    // After a reset the middleware player has been destroyed, so there is nothing to stop and the
    // call counts as a success. The stop time has been recorded by then in either case.
    if (m_resetDone.load()) {
        LQ_LOGI(m_instIndex, "player is reseted, need not do stop");
        return 0;
    }
    return m_playController->Stop();
}

Return<int32_t> LqMediaPlayer::pause() {
    CHECK_RESOURCE_VALID(kLqFailure);
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandPause(GetLqPlayer()));
}

Return<int32_t> LqMediaPlayer::getPlayStatus() {
    CHECK_RESOURCE_VALID(kLqFailure);
    bool playing = false;
    // The command writes into a local variable, so this relies on EnqueueCommand returning only
    // after the command has finished. playing starts as false, so a command that never ran reads
    // as not playing.
    m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandIsPlaying(GetLqPlayer(), &playing));
    return playing ? 1 : 0;
}

Return<void> LqMediaPlayer::getPlaybackSettings(getPlaybackSettings_cb cb) {
    HPlaybackRate rate;
    {
        // Copied out under the lock so that the client's callback runs without m_miscMutex held.
        std::lock_guard<std::mutex> lock(m_miscMutex);
        rate = m_audioPlaybackRate;
    }
    cb(0, rate);
    return Void();
}

Return<int32_t> LqMediaPlayer::setPlaybackSettings(const HPlaybackRate& rate) {
    CHECK_RESOURCE_VALID(kLqFailure);
    HPlaybackRate current;
    {
        std::lock_guard<std::mutex> lock(m_miscMutex);
        current = m_audioPlaybackRate;
    }
    // The controller works on a local copy, which keeps m_miscMutex free during the call. The copy
    // is written back whatever ret says, so the stored rate is the one the controller left in
    // current.
    int32_t ret = m_playController->SetPlaybackSettings(rate, current);
    std::lock_guard<std::mutex> lock(m_miscMutex);
    m_audioPlaybackRate = current;
    return ret;
}

Return<int32_t> LqMediaPlayer::seekTo(int32_t msec, HMediaPlayerSeekMode seekMode) {
    CHECK_RESOURCE_VALID(kLqFailure);
    m_procInfo->SetTime(GetCurrentTime(), PROC_TIME_SEEK);
    m_seekReported.store(false);
    const int32_t playing = getPlayStatus();
    // When the player is neither playing nor paused, the start and the finish of the seek are both
    // announced now, before the command is queued. m_seekReported records that this has been done
    // for the current seek.
    if (playing == 0 && m_cmdQueue->GetState() != STATE_PAUSE) {
        SendEventMsg(LQ_SVR_PLAYER_EVENT_SEEK_START, 0, nullptr);
        SendEventMsg(LQ_SVR_PLAYER_EVENT_SEEK_FINISHED, 0, nullptr);
        m_seekReported.store(true);
    }
    // -1 means the start; any other negative position is taken by its magnitude.
    int64_t position = (msec == -1) ? 0 : std::llabs(static_cast<int64_t>(msec));
    // The magnitude is taken in 64 bits because that of INT32_MIN, 2147483648, does not fit in an
    // int32_t. It is cut to 2147483647 here.
    if (position > INT32_MAX) position = INT32_MAX;
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandSeek(
            GetLqPlayer(), static_cast<int32_t>(position), static_cast<int32_t>(seekMode)));
}

Return<void> LqMediaPlayer::getCurrentPosition(getCurrentPosition_cb cb) {
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid!");
        cb(0, 0);
        return Void();
    }
    // In these states the position is given as 0 without queuing a command. The callback's status
    // is 0 on each path of this method, so a client cannot tell from it why the position is 0.
    const uint32_t state = m_cmdQueue->GetState();
    if (state == STATE_IDLE || state == STATE_DEINIT || state == STATE_ERROR) {
        LQ_LOGD(m_instIndex, "cmdQueue state:%u", state);
        cb(0, 0);
        return Void();
    }
    int32_t position = 0;
    m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandGetPosition(GetLqPlayer(), &position));
    cb(0, position);
    return Void();
}

Return<void> LqMediaPlayer::getDuration(getDuration_cb cb) {
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid!");
        cb(kLqFailure, m_durationCache.load());
        return Void();
    }
    const int32_t cached = m_durationCache.load();
    // Only a positive duration is served from the cache. A stored 0 means unknown, so the next
    // call asks the middleware again. Setting a source and reset both put the cache back to 0.
    if (cached > 0) {
        cb(0, cached);
        return Void();
    }
    int32_t duration = 0;
    m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandGetDuration(GetLqPlayer(), &duration));
    m_durationCache.store(duration);
    cb(0, duration);
    return Void();
}

// Swapping the list out under the lock gives each descriptor to exactly one caller, so reset and
// the destructor cannot close the same number twice. The close calls themselves run outside the
// lock, newest descriptor first.
void LqMediaPlayer::CloseDupFds() {
    std::vector<int32_t> fds;
    {
        std::lock_guard<std::mutex> lock(m_miscMutex);
        fds.swap(m_dupFds);
    }
    for (auto it = fds.rbegin(); it != fds.rend(); ++it) close(*it);
}

int32_t LqMediaPlayer::DoResetLocked() {
    if (m_iptvFeature != nullptr) {
        m_iptvFeature->ResetNotice(1);
        m_iptvFeature->StatusReport(4, 0, 0);
        m_iptvFeature->Trace(20, 2, "reset", 572, 0);
    }
    {
        std::lock_guard<std::mutex> lock(m_miscMutex);
        if (m_referer != nullptr) {
            LQ_LOGI(m_instIndex, "delete referer setting");
            free(m_referer);
            m_referer = nullptr;
        }
        if (m_userAgent != nullptr) {
            LQ_LOGI(m_instIndex, "delet user agent setting");
            free(m_userAgent);
            m_userAgent = nullptr;
        }
    }
    m_resetDone.store(true);
    StopTimedText();
    if (m_playController != nullptr) m_playController->DestroyLqPlayer();
    m_lqPlayerHandle.store(0);
    m_firstFrameTimeDue.store(true);
    m_resetSendMsg.store(false);
    m_avPlayHandle.store(0);
    m_audioTrackHandle.store(0);
    m_durationCache.store(0);
    CloseDupFds();
    return 0;
}

Return<int32_t> LqMediaPlayer::reset() {
    CHECK_RESOURCE_VALID(kLqFailure);
    // Keeps two resets from interleaving. DoResetLocked returns 0 on its only path, so the one
    // failure a client can see is the resource check above.
    pthread_mutex_lock(&m_resetMutex);
    int32_t ret = DoResetLocked();
    pthread_mutex_unlock(&m_resetMutex);
    return ret;
}

Return<int32_t> LqMediaPlayer::setLooping(int32_t loop) {
    m_looping.store(loop != 0);
    return 0;
}

Return<void> LqMediaPlayer::getTrackInfo(getTrackInfo_cb cb) {
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid!");
        cb(kLqFailure, MinusOneParcel());
        return Void();
    }
    Parcel reply;
    int32_t ret = m_fileInfo->GetTrackInfo(reply);
    // Any nonzero result becomes kLqFailure, and the client still receives whatever GetTrackInfo
    // wrote into the parcel.
    cb(ret == 0 ? 0 : kLqFailure, ToHidl(reply));
    return Void();
}

// Rewinds the request so that the command starts reading at its id. Both parcels are passed by
// address and stay with the caller, so they must live until the command is done. The reply is not
// rewound, so a caller that reads it must do that first. Callers make sure that m_cmdQueue exists.
int32_t LqMediaPlayer::SyncInvoke(Parcel& request, Parcel& reply) {
    request.setDataPosition(0);
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandInvoke(GetLqPlayer(), &request, &reply));
}

Return<void> LqMediaPlayer::getParameter(int32_t key, getParameter_cb cb) {
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid!");
        cb(kLqFailure, MinusOneParcel());
        return Void();
    }
    if (key != KEY_PARAMETER_AUDIO_CHANNEL_COUNT) {
        LQ_LOGW(m_instIndex, "get getParameter, not support key %d", key);
        cb(kLqFailure, MinusOneParcel());
        return Void();
    }
    // Stays empty if the channel count cannot be obtained. The status is still 0 then, so an empty
    // string is what tells the client that there is no value.
    Parcel answer;
    if (m_cmdQueue == nullptr) {
        LQ_LOGE(m_instIndex, "NULL point");
    } else if (GetLqPlayer() == 0) {
        LQ_LOGE(m_instIndex, "Invalid lqplayer");
    } else {
        Parcel request;
        Parcel reply;
        request.writeInt32(CMD_GET_AUDIO_INFO);
        int32_t ret = SyncInvoke(request, reply);
        reply.setDataPosition(0);
        // The reply has to hold two int32 values, a status and the count, hence at least 8 bytes.
        // Without the size test a short reply could pass as a success, because readInt32 returns 0
        // when no data is left. A reply of 0 and 2 yields the answer 2.
        if (ret == 0 && reply.dataSize() >= 8 && reply.readInt32() == 0) {
            int32_t count = reply.readInt32();
            LQ_LOGI(m_instIndex, "AudioCount is %d", count);
            answer.writeInt32(count);
        }
    }
    cb(0, ToHidl(answer));
    return Void();
}

Return<int32_t> LqMediaPlayer::setParameter(int32_t key, const hidl_string& request) {
    CHECK_RESOURCE_VALID(kLqFailure);
    Parcel value;
    // The string carries raw parcel bytes, the reverse of ToHidl. If it is too short for an int32,
    // the reads below return 0.
    value.setData(reinterpret_cast<const uint8_t*>(request.c_str()), request.size());
    value.setDataPosition(0);
    if (key == KEY_PARAMETER_COLLECT_FREQ) {
        int32_t frequency = value.readInt32();
        LQ_LOGI(m_instIndex, "collect freq is %d", frequency);
        // This setting goes straight to the middleware on the calling thread, while the rate
        // change below is sent through the command queue.
        return LQ_SVR_PLAYER_Invoke(GetLqPlayer(), LQ_FORMAT_INVOKE_SET_COLLECT_FREQ, &frequency) == 0 ? 0 : kLqFailure;
    }
    if (key != KEY_PARAMETER_PLAYBACK_RATE_PERMILLE) {
        LQ_LOGW(m_instIndex, "setparam, do not support the key %d", key);
        return kLqFailure;
    }
    const int32_t rate = value.readInt32();
    if (m_cmdQueue == nullptr || GetLqPlayer() == 0) return 0;
    // The rate is in thousandths of normal speed, and only nonzero whole multiples are accepted:
    // 2000 and -4000 pass, 1500 and 0 do not. A refused rate is logged and still returns 0.
    if (rate == 0 || rate % 1000 != 0) {
        LQ_LOGW(m_instIndex, "not support play speed %d", rate);
        return 0;
    }
    Parcel invokeRequest;
    Parcel reply;
    if (rate == 1000) {
        LQ_LOGI(m_instIndex, "resume play");
        invokeRequest.writeInt32(CMD_SET_STOP_FAST_PLAY);
    } else if (rate > 1000) {
        LQ_LOGI(m_instIndex, "set FORWORD rate is %d", rate / 1000);
        invokeRequest.writeInt32(CMD_SET_FORWARD);
        invokeRequest.writeInt32(rate / 1000);
    } else {
        LQ_LOGI(m_instIndex, "set REWIND rate is %d", -rate / 1000);
        invokeRequest.writeInt32(CMD_SET_REWIND);
        // Only negative multiples of 1000 get this far, so -4000 is sent as speed 4. INT32_MIN is
        // not a multiple of 1000 and was refused above, so the negation cannot overflow.
        invokeRequest.writeInt32(-rate / 1000);
    }
    // The outcome is not passed on: setParameter returns 0 whether or not the speed change was
    // accepted.
    SyncInvoke(invokeRequest, reply);
    return 0;
}

Return<void> LqMediaPlayer::invoke(const hidl_string& request, invoke_cb cb) {
    Parcel reply;
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid!");
        reply.writeInt32(-1);
        cb(kLqFailure, ToHidl(reply));
        return Void();
    }
    Parcel req;
    req.setData(reinterpret_cast<const uint8_t*>(request.c_str()), request.size());
    req.setDataPosition(0);
    // The id is read here only to check it. The position is set back to 0 before each later
    // reader, since they all expect to find the id first.
    const int32_t id = req.readInt32();
    if (!m_playController->IsInvokeValid(id)) {
        LQ_LOGW(m_instIndex, "invoke cmdType=%d operation is invalid!", id);
        reply.writeInt32(-1);
        cb(kLqFailure, ToHidl(reply));
        return Void();
    }
    req.setDataPosition(0);
    // A result of 0 means the request has been answered without the queue, and any other value
    // sends it on to the middleware command.
    if (m_preInvoke->PreInvoke(req, reply) == 0) {
        cb(0, ToHidl(reply));
        return Void();
    }
    // The answer is taken from this command's own result: the player-wide flag could carry
    // the outcome of another caller's invoke.
    const int32_t result = SyncInvoke(req, reply);
    // An id that the command does not know goes to CustomInvoke with a rewound request. The client
    // gets kLqFailure in this case, whatever CustomInvoke returns.
    if (result == kCmdUnknownInvoke) {
        req.setDataPosition(0);
        CustomInvoke(req, reply);
        m_customInvoke.store(0);
        cb(kLqFailure, ToHidl(reply));
        return Void();
    }
    // Other failures do not show in the status, which is 0 here for any result. The client has to
    // read the outcome from the reply.
    cb(0, ToHidl(reply));
    return Void();
}

Return<void> LqMediaPlayer::getMetadata(getMetadata_cb cb) {
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid!");
        cb(kLqFailure, MinusOneParcel());
        return Void();
    }
    Parcel reply;
    SortedVector<int> keys;
    int32_t ret = m_fileInfo->GetMetadata(keys, &reply);
    // An empty answer is replaced by -1 so that the client always has an int32 to read. The status
    // still follows ret.
    if (reply.dataSize() == 0) reply.writeInt32(-1);
    cb(ret == 0 ? 0 : kLqFailure, ToHidl(reply));
    return Void();
}

Return<void> LqMediaPlayer::setNotifyCallback(const sp<HMediaCallBack>& callback) {
    CHECK_RESOURCE_VALID(Void());
    // SendEvent holds the same mutex while it notifies, so a replacement waits for a delivery
    // under way and the callback does not change in the middle of one.
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    if (m_notifyCallback != nullptr && m_notifyCallback != callback) {
        // The replaced callback's death must not silence the new one.
        m_notifyCallback->unlinkToDeath(m_deathRecipient);
    }
    m_notifyCallback = callback;
    // A null callback is allowed and simply ends delivery, as SendEvent then drops its messages.
    // If linking fails, the callback is still used and the failure is only logged.
    if (callback != nullptr && m_deathRecipient != nullptr) {
        Return<bool> linked = callback->linkToDeath(m_deathRecipient, 0);
        if (linked.isOk() && static_cast<bool>(linked)) {
            LQ_LOGI(m_instIndex, "register death notification success");
        } else {
            LQ_LOGE(m_instIndex, "register death notification failed!");
        }
    }
    return Void();
}

int32_t LqMediaPlayer::Suspend() {
    CHECK_RESOURCE_VALID(kLqFailure);
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandSuspend(GetLqPlayer()));
}

int32_t LqMediaPlayer::Resume() {
    CHECK_RESOURCE_VALID(kLqFailure);
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandResume(GetLqPlayer()));
}

// ---------------------------------------------------------------- notifications

void LqMediaPlayer::PostMessage(int32_t msg, int32_t ext1, int32_t ext2, const Parcel* parcel) {
    // Until NewResource has built the message path there is nowhere to send to, and the message is
    // dropped silently.
    if (m_lqMsg == nullptr || m_msgHandle == nullptr) return;
    // Messages pass only between the setting of a source and the next reset or client death. The
    // exit message is exempt because the destructor posts it after its reset.
    if (msg != kMsgExit && !m_resetSendMsg.load()) return;
    LqMessage message(msg, ext1, ext2);
    if (parcel != nullptr && parcel->dataSize() > 0) message.CopyData(parcel->data(), parcel->dataSize());
    m_lqMsg->PostMessage(m_msgHandle, message);
}

int32_t LqMediaPlayer::SendEventMsg(int32_t event, int32_t arg, const void* data) {
    return Event::SendEventMsg(this, event, arg, data);
}

void LqMediaPlayer::SendEvent(int32_t msg, int32_t ext1, int32_t ext2, const Parcel* parcel) {
    // The caller (the notification handler) holds a reference through the delivery, so the
    // client may drop its own from inside its callback.
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    if (m_notifyCallback == nullptr || !m_resetSendMsg.load()) {
        LQ_LOGW(m_instIndex, "cannot notify msg, (msg, ext1, ext2)=(%d, %d, %d), m_resetSendMsg=%d", msg, ext1,
                ext2, m_resetSendMsg.load() ? 1 : 0);
        return;
    }
    hidl_string data;
    if (parcel != nullptr && parcel->dataSize() > 0) {
        data = ToHidl(*parcel);
    } else if (msg == 200 && ext1 == 5014 && ext2 == 1 && m_isMiracast.load()) {
        // A miracast player keeps running without its video output: it takes no further
        // resource-manager events.
        SetRMEventCbEnable(false);
    }
    sp<HMediaCallBack> callback = m_notifyCallback;
    LQ_LOGI(m_instIndex, "notify msg, (msg, ext1, ext2)=(%d, %d, %d)", msg, ext1, ext2);
    Return<void> ret = callback->Notify(msg, ext1, ext2, data);
    if (!ret.isOk()) {
        if (ret.isDeadObject()) {
            LQ_LOGE(m_instIndex, "system process dead, cannot notify msg");
            m_resetSendMsg.store(false);
        } else {
            LQ_LOGE(m_instIndex, "Notify (msg, ext1, ext2)=(%d,%d,%d) failed! %s", msg, ext1, ext2,
                    ret.description().c_str());
        }
    }
}

// ---------------------------------------------------------------- other parts' operations

sp<LqSubtitleManager> LqMediaPlayer::GetSubManager() {
    // Creates the manager on first use and hands it a surface that was set earlier, so the order
    // of the two does not matter. m_subMutex is taken before m_miscMutex; code that nests them the
    // other way round could deadlock. After a failed allocation the result is null and the next
    // call tries again.
    std::lock_guard<std::mutex> lock(m_subMutex);
    if (m_subManager == nullptr) {
        m_subManager = new (std::nothrow) LqSubtitleManager(m_instIndex);
        sp<HGraphicBufferProducer> surface;
        int32_t viewType = 0;
        {
            std::lock_guard<std::mutex> misc(m_miscMutex);
            surface = m_subSurface;
            viewType = m_subViewType;
        }
        if (m_subManager != nullptr && surface != nullptr) m_subManager->SetSubSurface(surface, viewType);
    }
    return m_subManager;
}

sp<VideoDisplaySetting> LqMediaPlayer::GetVideoDisplaySetting() {
    std::lock_guard<std::mutex> lock(m_miscMutex);
    // Created on first use and then kept. m_useSubScreen is passed at that moment only, so it has
    // to be set before the first call.
    if (m_displaySetting == nullptr) {
        m_displaySetting = new (std::nothrow) VideoDisplaySetting(m_instIndex, m_useSubScreen);
    }
    return m_displaySetting;
}

sp<HGraphicBufferProducer> LqMediaPlayer::GetSubtitleSurface(int32_t* viewType) {
    // Surface and view type are read under one lock, so they belong to the same setSubtitleSurface
    // call. viewType may be null if the caller does not need it.
    std::lock_guard<std::mutex> lock(m_miscMutex);
    if (viewType != nullptr) *viewType = m_subViewType;
    return m_subSurface;
}

// Hands the stored HTTP settings to the current middleware player. The lock is held throughout so
// that SetReferer or SetUserAgent cannot replace a string while it is being sent. Each call
// overwrites ret, so the result is that of the last setting sent, or 0 if there was none.
int32_t LqMediaPlayer::SetHttpUserData() {
    const uint32_t handle = GetLqPlayer();
    int32_t ret = 0;
    std::lock_guard<std::mutex> lock(m_miscMutex);
    if (m_referer != nullptr) {
        ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_REFERER, m_referer);
        if (ret != 0) LQ_LOGW(m_instIndex, "set referer failed, ret=%d", ret);
        // The string is used once and freed even if the call failed, so it has to be set again for
        // another player.
        free(m_referer);
        m_referer = nullptr;
    }
    if (m_userAgent != nullptr) {
        ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_USER_AGENT, m_userAgent);
        if (ret != 0) LQ_LOGW(m_instIndex, "set user agent failed, ret=%d", ret);
        free(m_userAgent);
        m_userAgent = nullptr;
    }
    if (m_isNotSupportByteRange != 0) {
        int32_t flag = m_isNotSupportByteRange;
        ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_NOT_SUPPORT_BYTERANGE, &flag);
        if (ret != 0) LQ_LOGW(m_instIndex, "set not support byte range failed, ret=%d", ret);
    }
    return ret;
}

void LqMediaPlayer::PrepareSendEvent(int32_t result) {
    if (result != 0) {
        PostMessage(100, 1, -1010);
        if (m_property != nullptr && m_property->IsNeedReportCustomEvent()) {
            PostMessage(100, m_playerError.load() != 0 ? 54004 : 54009, 0);
        }
        return;
    }
    HandOverPendingTextSources();
    if (m_cmdQueue != nullptr) m_cmdQueue->GetFileInfoWrapper(GetLqPlayer());
    PostMessage(200, 710, 80);
    if (m_playController != nullptr) m_playController->SendPrepareMessage(false);
}

// Replaces *out with a zero-terminated copy of at most length bytes; *out must be null or come
// from malloc or calloc. With length 4, "abcdef" becomes "abcd", and "ab" is padded with zeros. A
// multibyte character can be cut at the limit. The old string is freed only after the new
// allocation succeeded, so a failure leaves it unchanged.
static int32_t CopyUtf8(const String16& text, int32_t length, char** out) {
    if (length < 0) return -1;
    char* copy = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
    if (copy == nullptr) return -1;
    String8 utf8(text);
    memcpy(copy, utf8.c_str(), std::min(static_cast<size_t>(length), utf8.size()));
    free(*out);
    *out = copy;
    return 0;
}

int32_t LqMediaPlayer::SetUserAgent(const String16& userAgent, int32_t length) {
    std::lock_guard<std::mutex> lock(m_miscMutex);
    // The string is kept until SetHttpUserData sends it or reset drops it. A negative length also
    // ends in this error branch.
    if (CopyUtf8(userAgent, length, &m_userAgent) != 0) {
        LQ_LOGE(m_instIndex, "alloc mem failed!");
        return -1;
    }
    return 0;
}

int32_t LqMediaPlayer::SetReferer(const String16& referer, int32_t length) {
    std::lock_guard<std::mutex> lock(m_miscMutex);
    if (CopyUtf8(referer, length, &m_referer) != 0) {
        LQ_LOGE(m_instIndex, "alloc Referer mem failed!");
        return -1;
    }
    return 0;
}

// Publishes the middleware handle to the objects that keep their own note of it. A handle of 0
// means there is no player: it is passed on as well, but leaves m_resetDone and the queue
// untouched.
void LqMediaPlayer::SetLqPlayer(uint32_t handle) {
    m_lqPlayerHandle.store(handle);
    // A middleware player exists again: stop and the destructor must reach it.
    if (handle != 0) m_resetDone.store(false);
    if (m_procInfo != nullptr) m_procInfo->SetLqPlayer(handle);
    if (m_fileInfo != nullptr) m_fileInfo->SetPlayer(handle);
    // A new middleware player after a reset: its commands must be accepted again.
    if (handle != 0 && m_cmdQueue != nullptr) m_cmdQueue->Rearm();
}

void LqMediaPlayer::SetVideoSurface(const sp<VideoSurface>& surface) {
    std::lock_guard<std::mutex> lock(m_miscMutex);
    m_videoSurface = surface;
}

sp<VideoSurface> LqMediaPlayer::GetVideoSurface() {
    // The strong reference is copied under the lock, so the surface stays alive for the caller
    // even if it is replaced right afterwards.
    std::lock_guard<std::mutex> lock(m_miscMutex);
    return m_videoSurface;
}

// Passes on the controller's own pointer rather than a copy made here, so callers must not free
// it. It is null when there is no controller.
const char* LqMediaPlayer::GetMediaUrl() {
    return m_playController != nullptr ? m_playController->GetMediaUrl() : nullptr;
}

int32_t LqMediaPlayer::PidChanged() {
    if (m_playController == nullptr) return kLqFailure;
    m_playController->PidChanged();
    return 0;
}

void LqMediaPlayer::SetVideoRectInfo(const VideoRectInfo& rect) {
    // The two mutexes are taken one after the other, never nested, and the manager is called with
    // neither held. Unlike GetSubManager this does not create a manager; without one the rectangle
    // is only stored.
    sp<LqSubtitleManager> manager;
    {
        std::lock_guard<std::mutex> lock(m_miscMutex);
        m_videoRect = rect;
    }
    {
        std::lock_guard<std::mutex> lock(m_subMutex);
        manager = m_subManager;
    }
    if (manager != nullptr) manager->SetVideoRectInfo(rect);
}

VideoRectInfo LqMediaPlayer::GetVideoRectInfo() {
    std::lock_guard<std::mutex> lock(m_miscMutex);
    return m_videoRect;
}

sp<CommandQueue> LqMediaPlayer::GetCmdQueue() const { return m_cmdQueue; }
// A raw pointer without a reference, valid only while something else keeps the queue alive.
InvokeQueue* LqMediaPlayer::GetInvokeQueue() const { return m_cmdQueue.get(); }

// ---------------------------------------------------------------- the play controller's queue

LQ_SVR_PLAYER_EVENT_FN LqMediaPlayer::GetEventCallback() const { return Event::LqPlayerEventCallback; }

// The queue keeps the playback state; without a queue the player counts as idle.
uint32_t LqMediaPlayer::GetPlayState() const {
    return m_cmdQueue != nullptr ? m_cmdQueue->GetState() : static_cast<uint32_t>(STATE_IDLE);
}

// The completion function makes the difference: the asynchronous form reports through
// PrepareAsyncComplete, while the synchronous form passes null and leaves the result to the
// caller. Without a queue, this and the other Queue methods that return a value give kLqFailure.
int32_t LqMediaPlayer::QueuePrepare(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media, bool async) {
    if (m_cmdQueue == nullptr) return kLqFailure;
    return m_cmdQueue->EnqueueCommand(
            new (std::nothrow) CommandPrepare(handle, media, async ? PrepareAsyncComplete : nullptr));
}

void LqMediaPlayer::PrepareAsyncComplete(int result, void* queue) {
    // The player outlives this call: its reset waits for the worker before it goes on. Taking a
    // strong reference here could make this thread run the player's destructor, which waits for
    // this very thread.
    CommandQueue* q = static_cast<CommandQueue*>(queue);
    LqMediaPlayer* player = q != nullptr ? q->GetPlayer() : nullptr;
    if (player == nullptr) return;
    // DoResetLocked sets this flag before it destroys the middleware player, so a prepare cut
    // short by a reset is not reported to the client as a failure.
    if (player->m_resetDone.load()) {
        ALOGI("[%d][%s:%d]: Player is reseting, not send event ", player->GetInstIndex(),
              __FUNCTION__, __LINE__);
        return;
    }
    player->PrepareSendEvent(result);
}

// The handle comes from the caller instead of being read from m_lqPlayerHandle, so the command can
// also address a middleware player that has not been stored there.
int32_t LqMediaPlayer::QueueStart(uint32_t handle) {
    if (m_cmdQueue == nullptr) return kLqFailure;
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandStart(handle));
}

int32_t LqMediaPlayer::QueueStopAsync(uint32_t handle) {
    if (m_cmdQueue == nullptr) return kLqFailure;
    // DoNothing as the completion function means that the outcome of the stop is not reported to
    // anyone through it.
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandStop(handle, DoNothing));
}

int32_t LqMediaPlayer::QueuePause(uint32_t handle) {
    if (m_cmdQueue == nullptr) return kLqFailure;
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandPause(handle));
}

// The parcels are borrowed, as in SyncInvoke: the caller owns them and must keep them until the
// command has finished.
int32_t LqMediaPlayer::QueueInvoke(uint32_t handle, Parcel* request, Parcel* reply) {
    if (m_cmdQueue == nullptr) return kLqFailure;
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandInvoke(handle, request, reply));
}

int32_t LqMediaPlayer::QueueDestroyPlayer(uint32_t handle) {
    if (m_cmdQueue == nullptr) return kLqFailure;
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandDestroyPlayer(handle));
}

int32_t LqMediaPlayer::QueuePidChangedPlayAsync(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media) {
    if (m_cmdQueue == nullptr) return kLqFailure;
    return m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandPidChangedPlay(handle, media, DoNothing));
}

void LqMediaPlayer::RearmQueue() {
    // Rearms only a queue that has been destroyed, whereas SetLqPlayer does it for any nonzero
    // handle.
    if (m_cmdQueue != nullptr && m_cmdQueue->IsDestroyed()) m_cmdQueue->Rearm();
}

// Finds the player that belongs to a middleware handle. The cast is not checked at run time and
// depends on the rule below; a null session stays null. The result carries no reference, so it is
// usable only while the player is known to exist.
LqMediaPlayer* LqMediaPlayer::FromHandle(uint32_t handle) {
    // Every session in the handle table is a player.
    return static_cast<LqMediaPlayer*>(PlayController::GetSession(handle));
}
// The sp getters here return strong references, so an object may outlive the player if the caller
// keeps it. They give null for parts that NewResource has not created.
sp<MediaFileInfo> LqMediaPlayer::GetMediaFileInfo() const { return m_fileInfo; }
sp<ProcInfo> LqMediaPlayer::GetProcInfo() const { return m_procInfo; }
sp<PlayController> LqMediaPlayer::GetPlayController() const { return m_playController; }
sp<PreInvokeSetting> LqMediaPlayer::GetPreInvokeSetting() const { return m_preInvoke; }
sp<LqMediaMsg> LqMediaPlayer::GetLqMediaMsg() const { return m_lqMsg; }
// Raw pointer to an object owned by the player, so it must not be kept beyond the player's life.
Property* LqMediaPlayer::GetProperty() const { return m_property.get(); }

// Accepts any request and leaves both parcels untouched, so an id unknown to the middleware
// command ends with kLqFailure and whatever the reply already holds.
int32_t LqMediaPlayer::CustomInvoke(const Parcel& /*request*/, Parcel& /*reply*/) { return 0; }

}  // namespace android
