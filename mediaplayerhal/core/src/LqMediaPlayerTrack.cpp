// Track selection, the two subtitle routes (subtitle manager or timed text to the client),
// external timed-text sources and the resource manager's callback of a player.
#define LOG_TAG "LP_MediaPlayer"

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <new>

#include <log/log.h>

#include "CommandQueue.h"
#include "LqCommon.h"
#include "LqLog.h"
#include "LqMediaPlayer.h"
#include "LqPlayerExt.h"
#include "LqSubtitleManager.h"
#include "MediaFileInfo.h"
#include "PlayController.h"
#include "VideoSurface.h"
#include "lq_svr_so.h"
#include "qv_devhal.h"

namespace android {

namespace {

constexpr int32_t kInvalidTrackIndex = -75;
// selectTrack answers with this when the index is valid but the request cannot be met: any request
// on a video track, a deselect of an audio track, or a deselect of a subtitle stream that is not
// the current one.
constexpr int32_t kNotAllowed = -38;
constexpr int32_t kMsgTimedText = 99;
constexpr int32_t kTimedTextKeyStart = 7;
constexpr int32_t kTimedTextKeyText = 16;
constexpr int32_t kTimedTextParcelFirst = 102;
constexpr int32_t kMaxTimedTextBytes = 1024;
// These three steer the wait in TimedTextOndraw. A text due 100 ms ahead or less goes out at once,
// a later one re-reads the position after every 100 ms pause, and the wait is given up when more
// than 1000 ms have passed.
constexpr uint32_t kSyncStepMs = 100;
constexpr uint32_t kSyncAheadMs = 100;
constexpr uint32_t kSyncLimitMs = 1000;
constexpr uint32_t kRmEventVideoTaken = 1;
constexpr uint32_t kMiracastUninstallVo = 111;

// The result wraps after about 49.7 days, so use it for differences and not as an absolute time.
// The sum is built in 64 bits and then cut: 5 s and 250000000 ns give 5250. A failing clock reads
// as 0.
uint32_t MonotonicMs() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// An empty function here stands for the real clock or the real wait. The lock covers both members,
// as callbacks may read them while they are being replaced.
struct TimedTextClock {
    std::mutex lock;
    std::function<uint32_t()> now;
    std::function<void(uint32_t)> sleep;
};

TimedTextClock& Clock() {
    // The object is allocated on first use and not destroyed at exit, so a callback that arrives
    // during process shutdown still finds a valid lock.
    static TimedTextClock* clock = new TimedTextClock;
    return *clock;
}

uint32_t ClockNow() {
    std::function<uint32_t()> now;
    {
        std::lock_guard<std::mutex> g(Clock().lock);
        // The function is copied under the lock and called after the lock is released, so a
        // replacement clock that takes long or sets a new clock cannot block on this mutex.
        now = Clock().now;
    }
    return now ? now() : MonotonicMs();
}

// An empty result tells TimedTextPause to use its own interruptible wait.
std::function<void(uint32_t)> ClockSleep() {
    std::lock_guard<std::mutex> g(Clock().lock);
    return Clock().sleep;
}

bool IsDisabled(const sp<LqSubtitleManager>& manager) {
    // Starting from 0 means that a manager which leaves the value untouched counts as enabled. The
    // manager must not be null here; both callbacks check it first.
    int disabled = 0;
    manager->GetDisableSubtitle(disabled);
    return disabled != 0;
}

bool IsBitmapFormat(uint32_t format) { return format == 6 || format == 7 || format == 8; }

}  // namespace

// Registration waits for the first strong reference. In the constructor the count would still be
// zero, and a lookup that took and dropped a reference could destroy the object while it is being
// built.
void LqMediaPlayer::onFirstRef() { CallbackTokens<LqMediaPlayer>::Add(m_callbackToken, this); }

// Callbacks from outside carry a token instead of an object pointer. A hit returns a strong
// reference that keeps the player alive for as long as the callback holds it; null means there is
// no such player any more.
sp<LqMediaPlayer> LqMediaPlayer::FromCallbackToken(uintptr_t token) {
    return CallbackTokens<LqMediaPlayer>::Find(token);
}

void LqMediaPlayer::SetTimedTextClockForTest(std::function<uint32_t()> now,
                                             std::function<void(uint32_t)> sleep) {
    std::lock_guard<std::mutex> g(Clock().lock);
    Clock().now = std::move(now);
    Clock().sleep = std::move(sleep);
}

// ---------------------------------------------------------------- track selection

Return<int32_t> LqMediaPlayer::selectTrack(int32_t trackIndex, int32_t select) {
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid!");
        return kLqFailure;
    }
    // Track information is loaded on the first request that finds the list empty, so the counts
    // below are valid even if nobody has asked for tracks before.
    if (m_fileInfo->GetTrackCount() == 0 && m_fileInfo->UpdateTrackInfo() != 0) {
        LQ_LOGE(m_instIndex, "update track info failed!");
        return kLqFailure;
    }
    const int32_t v = m_fileInfo->GetVideoTrackCount();
    const int32_t a = m_fileInfo->GetAudioTrackCount();
    const int32_t s = m_fileInfo->GetSubtitleTrackCount();
    const int32_t total = m_fileInfo->GetTrackCount();
    // The public index runs over video, then audio, then subtitle tracks. With 1 video, 2 audio
    // and 3 subtitle tracks, index 0 is video, 1 and 2 are audio, and 3 to 5 are subtitles, so
    // index 4 becomes subtitle 1. The sum is checked beside the total because only these three
    // groups can be mapped.
    if (trackIndex < 0 || trackIndex >= total || trackIndex >= v + a + s) {
        LQ_LOGE(m_instIndex, "invalid trackIndex=%d", trackIndex);
        return kInvalidTrackIndex;
    }
    if (trackIndex < v) {
        LQ_LOGE(m_instIndex, "trackIndex < videoTrackCount");
        return kNotAllowed;
    }
    if (trackIndex >= v + a) return SelectSubtitleTrack(trackIndex - v - a, select != 0);
    // An audio track can be replaced by selecting another one, but it cannot be switched off.
    if (select == 0) {
        LQ_LOGE(m_instIndex, "select=%d is invalid", select);
        return kNotAllowed;
    }
    return LqPlayerExt::SelectAudioTrack(GetLqPlayer(), trackIndex - v);
}

// The track number travels as the raw bytes of a Parcel inside a string, with an explicit size
// because those bytes may contain zeros. The status given to the callback is 0 even on failure;
// the failure shows as kLqFailure inside the parcel.
Return<void> LqMediaPlayer::getSelectedTrack(int32_t trackType, getSelectedTrack_cb cb) {
    Parcel reply;
    int32_t track = -1;
    if (m_playController == nullptr) {
        LQ_LOGE(m_instIndex, "play controller is null!");
    } else if (trackType != MEDIA_TRACK_TYPE_VIDEO && trackType != MEDIA_TRACK_TYPE_AUDIO &&
               trackType != MEDIA_TRACK_TYPE_SUBTITLE) {
        LQ_LOGE(m_instIndex, "trackType=0x%x select is invalid", trackType);
    } else {
        // The selected subtitle is kept in this class and so has to be passed in with the request.
        track = m_playController->GetSelectedTrack(trackType, m_selectedSubtitleTrack.load());
    }
    if (track == -1) {
        LQ_LOGE(m_instIndex, "get selected track failed! trackType=%d", trackType);
        track = kLqFailure;
    }
    reply.writeInt32(track);
    cb(0, hidl_string(reinterpret_cast<const char*>(reply.data()), reply.dataSize()));
    return Void();
}

// This takes an index within the subtitle group, not the public one. It clears what is on display,
// moves the middleware to the stream and then picks the drawing route that suits the stream's
// format.
int32_t LqMediaPlayer::SelectSubtitleTrack(int32_t subIndex, bool select) {
    // A deselect of a stream that is not the current one leaves the client's text and the
    // subtitle surface as they are.
    if (!select && subIndex != m_curSubtitleIndex.load()) {
        LQ_LOGE(m_instIndex, "current sub idx(%d) is not equal to unselect idx(%d).",
                m_curSubtitleIndex.load(), subIndex);
        return kNotAllowed;
    }
    // A timed-text message without content takes the old text off the client's display. It is sent
    // before the stream is looked up, so a selection that fails further down has cleared the text
    // as well.
    Parcel empty;
    PostMessage(kMsgTimedText, 0, 0, &empty);
    sp<LqSubtitleManager> manager = GetSubManager();
    if (manager == nullptr) return -1;
    manager->PostBuffer(0);
    if (!select) {
        manager->SetDeselectSubtitle(true);
        // m_curSubtitleIndex keeps its value here, so a repeated deselect of the same stream still
        // passes the check at the top.
        m_selectedSubtitleTrack.store(-1);
        return 0;
    }
    const uint32_t handle = GetLqPlayer();
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    // The current ids are read first because the whole record is written back below. Writing a
    // record with just the subtitle id filled in would also set the other ids to 0.
    if (handle == 0 || LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        LQ_LOGE(m_instIndex, "get stream id failed!");
        return -1;
    }
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(handle, &info) != 0 || info == nullptr) {
        LQ_LOGE(m_instIndex, "get file info failed!");
        return -1;
    }
    const LQ_FORMAT_PROGRAM_INFO_S* program = LqPlayerExt::CurrentProgramOf(info, ids);
    if (program == nullptr) {
        LQ_LOGE(m_instIndex, "invalid program index");
        return -1;
    }
    // The index was checked against the counts of m_fileInfo; this checks it against the current
    // program's own stream array, which is indexed below.
    if (subIndex < 0 || static_cast<uint32_t>(subIndex) >= program->u32SubStreamNum ||
        program->pastSubStream == nullptr) {
        LQ_LOGE(m_instIndex, "invalid SubIndex=%d, total SubtitleNum=%u", subIndex,
                program->u32SubStreamNum);
        return -1;
    }
    m_curSubtitleIndex.store(subIndex);
    ids.u16SubStreamId = static_cast<uint16_t>(subIndex);
    if (LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        LQ_LOGE(m_instIndex, "switch subtitle failed!");
        return -1;
    }
    // This is the reverse of the mapping in selectTrack, so that getSelectedTrack reports a public
    // index: with 1 video and 2 audio streams, subtitle 1 is stored as 4.
    m_selectedSubtitleTrack.store(static_cast<int32_t>(program->u32VidStreamNum + program->u32AudStreamNum) +
                                  subIndex);
    manager->SetDeselectSubtitle(false);
    SwitchSubtileDrawCb(static_cast<int32_t>(program->pastSubStream[subIndex].u32Format));
    return 0;
}

// Exactly one pair of draw and clear callbacks serves the subtitle output. Formats 6 to 8, or
// display mode 1, go to the subtitle manager, which draws; everything else goes to the TimedText
// callbacks, which send text to the client.
int32_t LqMediaPlayer::SwitchSubtileDrawCb(int32_t subtitleFormat) {
    const uint32_t handle = GetLqPlayer();
    uint32_t so = 0;
    if (handle == 0 || LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_SO_HDL, &so) != 0) {
        LQ_LOGE(m_instIndex, "get subtitle output handle failed!");
        return -1;
    }
    if (IsBitmapFormat(static_cast<uint32_t>(subtitleFormat)) || GetSubtitleDisplayMode() == 1) {
        // m_timedTextDrawingOn tells which route is active. The output's buffer is reset when the
        // text route is left or entered, so data queued for one route is not delivered to the
        // other; a switch between two text streams keeps the buffer.
        if (m_timedTextDrawingOn.load()) {
            if (LQ_SVR_SO_ResetSubBuf(so) != 0) {
                LQ_LOGE(m_instIndex, "reset subtitle buffer failed!");
                return -1;
            }
            m_timedTextDrawingOn.store(false);
        }
        sp<LqSubtitleManager> manager = GetSubManager();
        if (manager == nullptr) return -1;
        return LQ_SVR_SO_RegOnDrawCb(so, LqSubtitleManager::SubOndraw, LqSubtitleManager::SubOnclear,
                                     LqSubtitleManager::UserData(manager.get())) == 0
                       ? 0
                       : -1;
    }
    if (!m_timedTextDrawingOn.load() && LQ_SVR_SO_ResetSubBuf(so) != 0) {
        LQ_LOGE(m_instIndex, "reset subtitle buffer failed!");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_timedTextMutex);
        // The flag may still be set from an earlier StopTimedText. It has to be lowered before the
        // callbacks are registered, or the first text that needs to wait would be dropped.
        m_timedTextStop.store(false);
    }
    if (LQ_SVR_SO_RegOnDrawCb(so, TimedTextOndraw, TimedTextOnclear, m_callbackToken) != 0) {
        LQ_LOGE(m_instIndex, "register timed text callbacks failed!");
        return -1;
    }
    // Set after a successful registration, as StopTimedText takes it to mean that there are
    // callbacks to remove.
    m_timedTextDrawingOn.store(true);
    return 0;
}

// ---------------------------------------------------------------- timed text

void LqMediaPlayer::StoreTimedTextData(Parcel& parcel, int32_t startMs, const uint8_t* text, int32_t length) {
    // The layout is positional and the reader depends on this order. Six 32-bit values take 24
    // bytes, then the text follows, padded by Parcel to a multiple of four: 5 bytes of text make
    // 32 bytes in all.
    parcel.writeInt32(kTimedTextParcelFirst);
    parcel.writeInt32(kTimedTextKeyStart);
    parcel.writeInt32(startMs);
    parcel.writeInt32(kTimedTextKeyText);
    parcel.writeInt32(length);
    // The second length belongs to the bytes after it; a length followed by data is the form in
    // which a Parcel reads a byte array.
    parcel.writeInt32(length);
    parcel.write(text, static_cast<size_t>(length));
}

int32_t LqMediaPlayer::GetPositionInternal() {
    if (m_cmdQueue == nullptr) return 0;
    int32_t position = 0;
    // The command writes through a pointer to this local variable, so it must be finished by the
    // time EnqueueCommand returns. The position stays 0 if the command writes nothing.
    m_cmdQueue->EnqueueCommand(new (std::nothrow) CommandGetPosition(GetLqPlayer(), &position));
    return position;
}

void LqMediaPlayer::StopTimedText() {
    {
        // Setting the flag under the mutex closes the gap between a waiter's test of the flag and
        // its going to sleep. Without the lock the notification could fall into that gap and the
        // waiter would sleep its full step.
        std::lock_guard<std::mutex> lock(m_timedTextMutex);
        m_timedTextStop.store(true);
    }
    m_timedTextCond.notify_all();
    // The exchange lets one caller do the unregistering; a second or concurrent call finds false
    // and leaves.
    if (!m_timedTextDrawingOn.exchange(false)) return;
    // The subtitle output goes with the middleware player: nothing of it calls this player
    // again.
    const uint32_t handle = GetLqPlayer();
    uint32_t so = 0;
    if (handle == 0 || LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_SO_HDL, &so) != 0 || so == 0) return;
    if (LQ_SVR_SO_RegOnDrawCb(so, nullptr, nullptr, 0) != 0) {
        LQ_LOGW(m_instIndex, "unregister timed text callbacks failed!");
    }
}

void LqMediaPlayer::TimedTextPause(uint32_t ms) {
    std::function<void(uint32_t)> sleep = ClockSleep();
    if (sleep) {
        sleep(ms);
        return;
    }
    std::unique_lock<std::mutex> lock(m_timedTextMutex);
    // The predicate ends the wait at once if the stop flag is already set and ignores spurious
    // wake-ups. Otherwise the pause lasts the given time.
    m_timedTextCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_timedTextStop.load(); });
}

bool LqMediaPlayer::IsTimedTextWaitOver() const {
    // The callback's own reference is the last one once the client has let the player go.
    return m_timedTextStop.load() || getStrongCount() <= 1;
}

// The middleware calls this when a text is ready, which may be before it is due. The calling
// thread is held until the playing position is at most 100 ms short of the text's time: for 5000
// it waits at 4700 and posts at 4900. A text that is already late goes out immediately.
int32_t LqMediaPlayer::TimedTextOndraw(uintptr_t userData, const LQ_SVR_SO_SUBTITLE_INFO_S* info, void* /*arg*/) {
    sp<LqMediaPlayer> player = FromCallbackToken(userData);
    if (player == nullptr || info == nullptr) {
        ALOGE("[%s:%d]: lqMediaPlayer or info is null!", __FUNCTION__, __LINE__);
        return -1;
    }
    sp<LqSubtitleManager> manager = player->GetSubManager();
    if (manager == nullptr) return -1;
    if (IsDisabled(manager)) {
        LQ_LOGI(player->m_instIndex, "pSubManager is disabled!");
        return 0;
    }
    // t0 has two uses: the time limit of the wait counts from it, and it becomes the start time in
    // the client's parcel.
    const uint32_t t0 = ClockNow();
    const int64_t pts = info->unSubtitleParam.stText.s64Pts;
    int64_t position = player->GetPositionInternal();
    while (pts - position > static_cast<int64_t>(kSyncAheadMs)) {
        player->TimedTextPause(kSyncStepMs);
        // Checked right after the pause, since the pause may have ended because of a stop. Asking
        // for the position first would put another command into the queue of a player that is
        // being shut down.
        if (player->IsTimedTextWaitOver()) {
            LQ_LOGI(player->m_instIndex, "player is going, timed text dropped");
            return 0;
        }
        position = player->GetPositionInternal();
        // Unsigned subtraction stays right when the clock wraps: from 4294967000 to 704 is 1000
        // ms, which is still within the limit. Past the limit the loop is left and the text is
        // posted early instead of being dropped.
        if (ClockNow() - t0 > kSyncLimitMs) {
            LQ_LOGW(player->m_instIndex, "sync subtitle failed!");
            break;
        }
    }
    return player->TimedTextPostSubtData(info, t0);
}

int32_t LqMediaPlayer::TimedTextPostSubtData(const LQ_SVR_SO_SUBTITLE_INFO_S* info, uint32_t startMs) {
    sp<LqSubtitleManager> manager = GetSubManager();
    if (manager == nullptr) return -1;
    uint8_t text[kMaxTimedTextBytes] = {0};
    // The length goes in as the capacity of the buffer and comes back as the number of bytes to
    // send. With nothing to send the client's display and the cleared flag stay as they are.
    int length = kMaxTimedTextBytes;
    if (LqSubtitleManager::GetSubData(LqSubtitleManager::UserData(manager.get()), info, text, length) != 0 ||
        length <= 0) {
        return 0;
    }
    Parcel parcel;
    StoreTimedTextData(parcel, static_cast<int32_t>(startMs), text, length);
    PostMessage(kMsgTimedText, 0, 0, &parcel);
    // The client now shows a text, so the next TimedTextOnclear has something to remove.
    m_timedTextCleared.store(false);
    return 0;
}

int32_t LqMediaPlayer::TimedTextOnclear(uintptr_t userData, void* /*arg*/) {
    sp<LqMediaPlayer> player = FromCallbackToken(userData);
    if (player == nullptr) {
        ALOGE("[%s:%d]: lqMediaPlayer is null!", __FUNCTION__, __LINE__);
        return -1;
    }
    sp<LqSubtitleManager> manager = player->GetSubManager();
    if (manager == nullptr) return -1;
    if (IsDisabled(manager)) {
        LQ_LOGI(player->m_instIndex, "SubManager is disabled!");
        return 0;
    }
    // Clear calls may come in a row. The exchange lets the first one after a text send the empty
    // message and makes the others do nothing.
    if (!player->m_timedTextCleared.exchange(true)) {
        Parcel empty;
        player->PostMessage(kMsgTimedText, 0, 0, &empty);
    }
    return 0;
}

// ---------------------------------------------------------------- external timed text

Return<int32_t> LqMediaPlayer::addTimedTextSource(const hidl_handle& fd, int64_t offset, int64_t length,
                                                  const hidl_string& mimeType) {
    if (!IsResourceValid()) {
        LQ_LOGE(m_instIndex, "resource is invalid");
        return kLqFailure;
    }
    const native_handle_t* handle = fd.getNativeHandle();
    if (handle == nullptr || handle->numFds < 1) {
        LQ_LOGE(m_instIndex, "get native handle failed!");
        return -22;
    }
    // The handle belongs to the caller, so the source is read through duplicates that outlive this
    // call.
    const int first = dup(handle->data[0]);
    if (first < 0) {
        LQ_LOGE(m_instIndex, "dup fd failed!");
        return -22;
    }
    int second = -1;
    if (handle->numFds > 1) {
        second = dup(handle->data[1]);
        if (second < 0) {
            LQ_LOGE(m_instIndex, "dup fd failed!");
            close(first);
            return -22;
        }
    }
    {
        // From here m_dupFds owns the duplicates, which is why the returns below do not close
        // them.
        std::lock_guard<std::mutex> lock(m_miscMutex);
        m_dupFds.push_back(first);
        if (second >= 0) m_dupFds.push_back(second);
    }
    String8 url;
    int32_t ret = m_fileInfo->GetUrlByFd(first, offset, length, url, second);
    LQ_LOGI(m_instIndex, "mimeType=%s", mimeType.c_str());
    if (ret != 0 || url.size() == 0) return 0;

    const uint32_t player = GetLqPlayer();
    bool prepared = false;
    {
        // The pending list is handed over at the end of a prepare, once the queue has left its
        // idle state: a source either joins the list before that or goes to the middleware.
        std::lock_guard<std::mutex> lock(m_miscMutex);
        const uint32_t state = GetPlayState();
        prepared = player != 0 && state != STATE_IDLE && state != STATE_DEINIT && state != STATE_ERROR;
        if (!prepared) m_pendingTextSources.push_back(url);
    }
    if (prepared) {
        // The middleware is called after m_miscMutex has been released. The track list is then
        // refreshed so that selectTrack can reach the new stream.
        LqPlayerExt::AddExtTimedTextStream(player, url);
        m_fileInfo->UpdateTrackInfo();
    }
    return 0;
}

void LqMediaPlayer::HandOverPendingTextSources() {
    Vector<String8> pending;
    {
        std::lock_guard<std::mutex> lock(m_miscMutex);
        // The list is copied and emptied under one lock, so each source is handed over once and
        // one added meanwhile waits for the next call. The file information is called without the
        // lock.
        pending = m_pendingTextSources;
        m_pendingTextSources.clear();
    }
    if (m_fileInfo != nullptr) m_fileInfo->AddTimedTextFromStrArray(pending);
}

// ---------------------------------------------------------------- resource manager

void LqMediaPlayer::SetRMEventCbEnable(bool enable) {
    const QV_DEVHAL_SYSTEM_S* device = getSystemDevice();
    // The device or its event entry may be absent, in which case nothing is registered. The user
    // pointer carries the token, which RMEventCB turns back into a reference.
    if (device != nullptr && device->system_evt_config != nullptr) {
        QV_SYS_EVT_CONFIG_S config;
        memset(&config, 0, sizeof(config));
        config.u32Event = kRmEventVideoTaken;
        config.bEnable = enable;
        config.pvUser = reinterpret_cast<void*>(m_callbackToken);
        config.pfnCallback = RMEventCB;
        device->system_evt_config(nullptr, &config);
    }
    LQ_LOGI(m_instIndex, "set RMEventCB enable=%d", enable ? 1 : 0);
}

int32_t LqMediaPlayer::RMEventCB(void* userData, uint32_t event, uint32_t /*param*/) {
    // The reference is held through the whole reset: a client that lets the player go when it
    // is told its video was taken cannot free it under this call. When it is the last one, the
    // player ends here, after the reset.
    sp<LqMediaPlayer> player = FromCallbackToken(reinterpret_cast<uintptr_t>(userData));
    if (player == nullptr) {
        ALOGE("[%s:%d]: call RMEventCB, event=%u, but lqMediaPlayer is null", __FUNCTION__, __LINE__, event);
        return -1;
    }
    if (event != kRmEventVideoTaken || player->GetLqPlayer() == 0 || player->m_resetDone.load() ||
        player->m_isSurfaceViewWithVideo.load() != 1) {
        return 0;
    }
    sp<VideoSurface> surface = player->GetVideoSurface();
    if (surface != nullptr) surface->SetFreezeMode(1);
    // The flag is read once so that the message to the client and the branch below agree, even if
    // it changes in between.
    const bool miracast = player->m_isMiracast.load();
    player->PostMessage(200, 5014, miracast ? 1 : 0);
    if (miracast) {
        int32_t arg = 0;
        LQ_LOGI(player->m_instIndex, "miracast unInstallVO");
        int32_t ret = LQ_SVR_PLAYER_Invoke(player->GetLqPlayer(), kMiracastUninstallVo, &arg);
        // A mirrored player keeps running and loses just its output; this records whether the
        // removal worked. Any other player is reset completely.
        player->m_miracastOutputRemoved.store(ret == 0);
    } else {
        LQ_LOGI(player->m_instIndex, "do reset in");
        player->reset();
        LQ_LOGI(player->m_instIndex, "do reset out");
    }
    return 0;
}

bool LqMediaPlayer::IsNeedSetVideoRectInfo() {
    VideoRectInfo rect = GetVideoRectInfo();
    // One missing side is enough: 1920 by 0 still counts as not set.
    return rect.srcWidth == 0 || rect.srcHeight == 0;
}

}  // namespace android
