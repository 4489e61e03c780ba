// Receives the native player's events and turns them into command queue state, queue wake-ups and
// client notifications. LqPlayerEventCallback checks the handle, finds the event id in
// m_eventCbMap and runs the processor of that row, which looks the player up again from the
// handle. The processors share one-shot flags and last values kept in atomics on the player, so
// the order in which events arrive decides which of them still sends something. In SendEventMsg
// the IPTV feature gets the event first; what it leaves goes through ConvertEvent and is posted as
// a message with two integers.
#define LOG_TAG "LP_MediaEvent"

#include "LqMediaEvent.h"

#include <string.h>
#include <strings.h>

#include <cinttypes>
#include <new>

#include <log/log.h>

#include "LqLog.h"
#include "CommandQueue.h"
#include "LqCommon.h"
#include "LqMediaPlayer.h"
#include "LqPlayerIptvAdp.h"
#include "LqSubtitleManager.h"
#include "PlayController.h"
#include "ProcInfo.h"
#include "Property.h"


namespace android {

namespace {

constexpr const char* kPrepareBufferProp = "persist.vendor.media.lp.evt.preparebuffer";

// The player of the handle, or null (logged).
LqMediaPlayer* Lookup(uint32_t handle) {
    LqMediaPlayer* player = LqMediaPlayer::FromHandle(handle);
    if (player == nullptr) ALOGW("[%s:%d] lqMediaPlayer is null!", __FUNCTION__, __LINE__);
    return player;
}

// The index counts 32-bit words, so index 1 reads bytes 4 to 7, and the caller must pick one that
// the event's data covers. memcpy is used because the data need not be aligned for an int32_t. On
// false the value stays untouched, so callers that ignore the result depend on their own initial
// value.
bool ReadInt(const lqSVR_PLAYER_EVENT_S* event, size_t index, int32_t& value) {
    if (event == nullptr || event->pvData == nullptr) return false;
    memcpy(&value, static_cast<const uint8_t*>(event->pvData) + index * sizeof(int32_t), sizeof(value));
    return true;
}

// Takes the first byte of the data alone, giving 0 to 255, and leaves the value untouched when it
// returns false.
bool ReadByte(const lqSVR_PLAYER_EVENT_S* event, uint8_t& value) {
    if (event == nullptr || event->pvData == nullptr) return false;
    value = *static_cast<const uint8_t*>(event->pvData);
    return true;
}

// Used for logging; the strings are literals, so nobody has to free them, and an unlisted state
// reads as BUTT.
const char* StateName(uint32_t state) {
    switch (state) {
        case LQ_SVR_PLAYER_STATE_INIT: return "LQ_SVR_PLAYER_STATE_INIT";
        case LQ_SVR_PLAYER_STATE_DEINIT: return "LQ_SVR_PLAYER_STATE_DEINIT";
        case LQ_SVR_PLAYER_STATE_PLAY: return "LQ_SVR_PLAYER_STATE_PLAY";
        case LQ_SVR_PLAYER_STATE_FORWARD: return "LQ_SVR_PLAYER_STATE_FORWARD";
        case LQ_SVR_PLAYER_STATE_BACKWARD: return "LQ_SVR_PLAYER_STATE_BACKWARD";
        case LQ_SVR_PLAYER_STATE_PAUSE: return "LQ_SVR_PLAYER_STATE_PAUSE";
        case LQ_SVR_PLAYER_STATE_STOP: return "LQ_SVR_PLAYER_STATE_STOP";
        default: return "LQ_SVR_PLAYER_STATE_BUTT";
    }
}

// The comparison ignores case, so "TRUE" turns the wait on, while "1" or any other text leaves it
// off.
bool PrepareBufferWaitOn() {
    char value[92] = {0};
    PropertyGet(kPrepareBufferProp, value, sizeof(value), "false");
    return strcasecmp(value, "true") == 0;
}

// The state is set before the signal, so that a thread woken by it already finds the new state. A
// null queue makes this a no-op.
void SetStateAndSignal(const sp<CommandQueue>& queue, uint32_t state, bool signal) {
    if (queue == nullptr) return;
    queue->SetState(state);
    if (signal) queue->Signal();
}

}  // namespace

// Processor of each event; the events that are only passed on give the bytes of their data
// that go with the notification, and whether they need data at all.
const std::map<int32_t, Event::EventRow> Event::m_eventCbMap = {
    {LQ_SVR_PLAYER_EVENT_STATE_CHANGED, {Event::ProcessPlayStateChangeEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_SOF, {Event::ProcessSofEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_EOF, {Event::ProcessEofEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_PROGRESS, {Event::ProcessProgressEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED, {Event::ProcessStreamIdChangeEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_SEEK_FINISHED, {Event::ProcessSeekFinishEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_CODETYPE_CHANGED, {Event::ProcessCodeTypeChangeEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_DOWNLOAD_PROGRESS, {Event::ProcessDownloadProgressEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_BUFFER_STATE, {Event::ProcessBufferStateEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_FIRST_FRAME_TIME, {Event::ProcessFirstFrameTimeEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_FIRST_FRAME_AFTER_SEEK, {Event::ProcessFirstFrameAfterSeekEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_ERROR, {Event::ProcessPlayerErrorEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_NETWORK, {Event::ProcessNetworkInfoEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_DOWNLOAD_FINISH, {Event::ProcessPassthroughEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_UPDATE_FILE_INFO, {Event::ProcessPassthroughEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_NETWORKBRANDWIDTH, {Event::ProcessNetWorkBrandWidthEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_NORM_SWITCH, {Event::ProcessPassthroughEvent, 8, true}},
    {LQ_SVR_PLAYER_EVENT_PMT_CHANGED, {Event::ProcessPassthroughEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_PAT_CHANGED, {Event::ProcessPassthroughEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_MPEGTS_PIDCHANGED, {Event::ProcessMpegtsPidChangeEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_AUDIO_ONLY_PASSTHROUGH, {Event::ProcessPassthroughEvent, 8, false}},
    {LQ_SVR_PLAYER_EVENT_DO_NOTHING, {Event::ProcessDoNothingEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_SEEK_START, {Event::ProcessSeekStartEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_BLURREDSCREEN_START, {Event::ProcessPassthroughEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_BLURREDSCREEN_END, {Event::ProcessBluredScreanEndEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_AUDIO_FIRST_FRAME, {Event::ProcessPassthroughEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_MIRACAST_REPORT, {Event::ProcessBluredScreanEndEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_BLACK_EDGE_INFO, {Event::ProcessPassthroughEvent, 0, false}},
    {LQ_SVR_PLAYER_EVENT_PTS_DIFF, {Event::ProcessPassthroughEvent, 48, false}},
    {LQ_SVR_PLAYER_EVENT_AUDIO_DISFLUENCY, {Event::ProcessPassthroughEvent, 8, false}},
    {LQ_SVR_PLAYER_EVENT_VIDEO_DISFLUENCY, {Event::ProcessPassthroughEvent, 8, false}},
};

// True for LQ_SVR_PLAYER_EVENT_DO_NOTHING as well, since that event has a row although its
// processor does nothing.
bool Event::HasProcessor(int32_t event) { return m_eventCbMap.find(event) != m_eventCbMap.end(); }

// Returns 0 in all cases, so the native player cannot tell a rejected or unknown event from a
// processed one; the log is the only trace.
int32_t Event::LqPlayerEventCallback(uint32_t handle, lqSVR_PLAYER_EVENT_S* event) {
    if (handle == 0 || event == nullptr) {
        ALOGW("[%s:%d] invalid parameter", __FUNCTION__, __LINE__);
        return 0;
    }
    // Only tests that the handle still maps to a player; the processors take the handle, not the
    // pointer, and do their own lookup.
    if (LqMediaPlayer::FromHandle(handle) == nullptr) {
        ALOGW("[%s:%d] lqMediaPlayer invalid", __FUNCTION__, __LINE__);
        return 0;
    }
    auto it = m_eventCbMap.find(event->eEvent);
    if (it == m_eventCbMap.end()) {
        ALOGW("[%s:%d] LQ_SVR_PLAYER_EVENT_BUTT or UNKOWN EVENT[%d]", __FUNCTION__, __LINE__, event->eEvent);
        return 0;
    }
    it->second.process(handle, event);
    return 0;
}

// Gets its result in two stages: the IPTV feature may consume the event, otherwise the translation
// table supplies the message. The return value is the feature's own result if it consumed the
// event, and 0 in the other cases.
int32_t Event::SendEventMsg(LqMediaPlayer* player, int32_t event, int32_t arg, const void* data) {
    if (player == nullptr) return 0;
    LqPlayerIptvAdp* feature = player->GetIptvFeature();
    if (feature != nullptr) {
        int32_t ret = feature->SendEvent(event, arg, data);
        // Any result other than kEventNotHandled ends the work here, so a consumed event is not
        // translated or posted a second time.
        if (ret != LqPlayerIptvAdp::kEventNotHandled) return ret;
    }
    int32_t msg = 0, ext1 = 0, ext2 = 0;
    if (!ConvertEvent(event, arg, data, msg, ext1, ext2)) return 0;
    // ConvertEvent can succeed without producing a message. For example, a start-of-file event
    // with arg 1 finds its row, but ConvertSof fills in nothing for it, so msg stays 0 (MEDIA_NOP)
    // and no message is posted.
    if (msg != MEDIA_NOP) player->PostMessage(msg, ext1, ext2, nullptr);
    return 0;
}

// Copies the native player's state into the command queue. The play, trick-play, pause and stop
// states also signal the queue, so that a waiting command can go on; INIT and DEINIT are recorded
// without a signal.
int32_t Event::ProcessPlayStateChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    uint8_t state = 0;
    if (!ReadByte(event, state)) {
        LQ_LOGW(player->GetInstIndex(), "invalid parameter");
        return 0;
    }
    LQ_LOGI(player->GetInstIndex(), "lqplayer state change to %s", StateName(state));
    sp<CommandQueue> queue = player->GetCmdQueue();
    switch (state) {
        case LQ_SVR_PLAYER_STATE_INIT:
            SetStateAndSignal(queue, STATE_IDLE, false);
            break;
        case LQ_SVR_PLAYER_STATE_DEINIT:
            SetStateAndSignal(queue, STATE_DEINIT, false);
            break;
        case LQ_SVR_PLAYER_STATE_PLAY:
            SetStateAndSignal(queue, STATE_PLAY, true);
            // The play time is stamped only while m_resetDone is unset; a PLAY that arrives with
            // the flag set still changes the state and signals the queue.
            if (!player->m_resetDone.load()) {
                sp<ProcInfo> proc = player->GetProcInfo();
                if (proc != nullptr) proc->SetTime(GetCurrentTime(), PROC_TIME_FIRST_PLAY);
            }
            break;
        case LQ_SVR_PLAYER_STATE_FORWARD:
            SetStateAndSignal(queue, STATE_FORWARD, true);
            break;
        case LQ_SVR_PLAYER_STATE_BACKWARD:
            SetStateAndSignal(queue, STATE_BACKWARD, true);
            break;
        case LQ_SVR_PLAYER_STATE_PAUSE:
            SetStateAndSignal(queue, STATE_PAUSE, true);
            break;
        case LQ_SVR_PLAYER_STATE_STOP:
            SetStateAndSignal(queue, STATE_STOP, true);
            break;
        // An unknown state has been logged above and neither changes nor wakes the queue.
        default:
            break;
    }
    return 0;
}

int32_t Event::ProcessSofEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    uint8_t value = 0;
    // The result is ignored on purpose of the initial value: without data the value stays 0, and
    // the event is still sent with that.
    ReadByte(event, value);
    player->SendEventMsg(LQ_SVR_PLAYER_EVENT_SOF, value, nullptr);
    // For value 4 the order is notification, restart of playback, then MEDIA_SOF_REPLAY.
    // ConvertSof also singles out 4, so the translated notification is MEDIA_INFO with 1015, while
    // other values translate to nothing.
    if (value == 4) {
        LQ_SVR_PLAYER_Play(handle);
        player->PostMessage(MEDIA_SOF_REPLAY, 0, 0, nullptr);
    }
    return 0;
}

// Picks one of three outcomes, in this order: continue after a pending PID change, loop from the
// start, or report the end. The client is told about the end only in the last case.
int32_t Event::ProcessEofEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S*) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    sp<CommandQueue> queue = player->GetCmdQueue();
    // The stop state is recorded before the choice below, so whatever restarts playback begins
    // from a stopped queue.
    if (queue != nullptr) queue->SetState(STATE_STOP);
    Property* property = player->GetProperty();
    // ProcessMpegtsPidChangeEvent sets the pending flag. A pending change wins over looping, so a
    // looping player first handles the change instead of seeking to 0.
    if (player->m_pidChangePending.load() && property != nullptr && property->IsSupportPidChanged()) {
        player->PidChanged();
    } else if (player->m_looping.load()) {
        LQ_LOGI(player->GetInstIndex(), "loop play, seek to 0 and start to play");
        if (queue != nullptr) {
            // The restart goes through the queue instead of being run inside this callback. The
            // seek has to be queued before the start, so that playback resumes from position 0.
            queue->EnqueueCommand(new (std::nothrow) CommandSeek(handle, 0, 0, DoNothing));
            queue->EnqueueCommand(new (std::nothrow) CommandStart(handle, DoNothing));
        }
    } else {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_EOF, 0, nullptr);
    }
    return 0;
}

int32_t Event::ProcessProgressEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    int32_t progress = 0;
    if (!ReadInt(event, 0, progress)) return 0;
    // The exchange stores the new value and returns the old one in a single atomic step, which
    // drops repeats: for 41, 41, 42 the notification goes out for the first 41 and for 42.
    if (player->m_lastProgress.exchange(progress) == progress) return 0;
    LQ_LOGD(player->GetInstIndex(), "Current play progress is %u ", static_cast<uint32_t>(progress));
    // pvData cannot be null here, because ReadInt has already succeeded on it.
    player->SendEventMsg(LQ_SVR_PLAYER_EVENT_PROGRESS, 0, event->pvData);
    return 0;
}

int32_t Event::ProcessStreamIdChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr || event == nullptr || event->pvData == nullptr) return 0;
    sp<CommandQueue> queue = player->GetCmdQueue();
    // The signal lets a command that waits for the stream switch go on. The ids copied below serve
    // the log message alone.
    if (queue != nullptr) queue->Signal();
    lqSVR_PLAYER_STREAMID_S ids;
    memcpy(&ids, event->pvData, sizeof(ids));
    LQ_LOGI(player->GetInstIndex(), "stream id changed: program %u, video %u, audio %u, subtitle %u", ids.u16ProgramId,
            ids.u16VidStreamId, ids.u16AudStreamId, ids.u16SubStreamId);
    return 0;
}

// Closes a seek: arms the first-frame notification, resets the subtitles and reports the end of
// the seek once.
int32_t Event::ProcessSeekFinishEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    // Arms a one-shot flag. ProcessFirstFrameTimeEvent, ProcessFirstFrameAfterSeekEvent and
    // ProcessSeekStartEvent each take it with an exchange, so whichever runs first sends the
    // notification and the others skip it.
    player->m_isSendFirstFrame.store(true);
    int32_t value = 0;
    // Only an explicit -1 skips the subtitle call; an event without data is treated like any other
    // value and makes the call.
    if (!ReadInt(event, 0, value) || value != -1) {
        sp<LqSubtitleManager> sub = player->GetSubManager();
        if (sub != nullptr) sub->PostBuffer(0);
    }
    // The exchange lets the first finish event through and holds back later ones until the flag is
    // cleared again. ProcessSeekStartEvent reads the same flag.
    if (!player->m_seekReported.exchange(true)) {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_SEEK_FINISHED, 0, nullptr);
    }
    return 0;
}

int32_t Event::ProcessCodeTypeChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    int32_t codeType = 0;
    // The code type is the second word of the data, bytes 4 to 7; the first word is not used. It
    // travels as the arg, from where ConvertCodeType puts it into ext2.
    if (player == nullptr || !ReadInt(event, 1, codeType)) return 0;
    player->SendEventMsg(LQ_SVR_PLAYER_EVENT_CODETYPE_CHANGED, codeType, nullptr);
    return 0;
}

int32_t Event::ProcessDownloadProgressEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    if (player->m_resetDone.load()) {
        LQ_LOGI(player->GetInstIndex(), "Player is reseting, not send event");
        return 0;
    }
    int32_t progress = 0;
    if (!ReadInt(event, 0, progress)) return 0;
    // The unsigned cast checks both bounds at once: -1 becomes 4294967295 and is dropped, 0 to 100
    // are sent, and 101 is dropped.
    if (static_cast<uint32_t>(progress) <= 100) {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_DOWNLOAD_PROGRESS, progress, nullptr);
    }
    return 0;
}

// Depending on its type, one buffer event can lead to several messages. With the underrun switch
// on and no IPTV feature, type 1 gives the soft-detect start, then MEDIA_INFO_BUFFERING_START
// through the table, then the last known bandwidth.
int32_t Event::ProcessBufferStateEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr || event == nullptr || event->pvData == nullptr) return 0;
    lqSVR_PLAYER_BUFFER_STATE_S state;
    memcpy(&state, event->pvData, sizeof(state));
    int32_t type = state.eType;
    // With the underrun switch at 0 only types 5 and 6 are passed on, which the table turns into
    // 5003 and 5004. The buffering types stay silent, and the queue is not signalled.
    if (player->GetUnderrunSwitch() == 0) {
        if (type == 5 || type == 6) player->SendEventMsg(LQ_SVR_PLAYER_EVENT_BUFFER_STATE, type, event->pvData);
        return 0;
    }
    if (type == 1) {
        LQ_LOGI(player->GetInstIndex(), "send softdetect buffer_start message");
        player->PostMessage(MEDIA_INFO, MEDIA_INFO_SOFTDETECT_BUFFER_START, 0, nullptr);
    }
    // Type 4 wakes the queue only when the property asks for the buffer wait. The event is still
    // passed on below in either case.
    if (type == 4 && PrepareBufferWaitOn()) {
        LQ_LOGI(player->GetInstIndex(), "prepare buffer enough");
        sp<CommandQueue> queue = player->GetCmdQueue();
        if (queue != nullptr) queue->Signal();
    }
    LqPlayerIptvAdp* feature = player->GetIptvFeature();
    // An IPTV feature receives the whole native event and decides itself; the table translation is
    // used only without one.
    if (feature != nullptr) {
        feature->BufferState(event);
    } else {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_BUFFER_STATE, type, event->pvData);
    }
    // ProcessNetWorkBrandWidthEvent only stores the bandwidth, so the start and the end of
    // buffering are the moments at which it is sent.
    if (type == 1 || type == 2) {
        int32_t kbps = player->m_lastBandwidthKbps.load();
        LQ_LOGI(player->GetInstIndex(), "send LQ_SVR_PLAYER_EVENT_NETWORKBRANDWIDTH with %u kbps", static_cast<uint32_t>(kbps));
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_NETWORKBRANDWIDTH, kbps, nullptr);
    }
    return 0;
}

int32_t Event::ProcessFirstFrameTimeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    int32_t renderTime = 0;
    // Without data the render time stays 0 and the handling below goes on.
    ReadInt(event, 0, renderTime);
    // Sent from here if no other handler has taken the flag since the seek finished, which avoids
    // a second notification for the same seek.
    if (player->m_isSendFirstFrame.exchange(false)) {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_FIRST_FRAME_AFTER_SEEK, 0, nullptr);
    }
    // A one-shot request: the first event after the flag was set reports the render time, and
    // later ones are only logged.
    if (player->m_firstFrameTimeDue.exchange(false)) {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_FIRST_FRAME_TIME, renderTime, nullptr);
    } else {
        LQ_LOGD(player->GetInstIndex(), "not need report message!");
    }
    VideoRectInfo rect = player->GetVideoRectInfo();
    // A zero width or height means that the source size is not known yet. The query is queued
    // rather than made in this callback, and it is repeated on later events as long as one of the
    // two is still 0.
    if (rect.srcWidth == 0 || rect.srcHeight == 0) {
        sp<CommandQueue> queue = player->GetCmdQueue();
        if (queue != nullptr) queue->EnqueueCommand(new (std::nothrow) CommandGetVideoRect(handle, DoNothing));
    }
    return 0;
}

int32_t Event::ProcessFirstFrameAfterSeekEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S*) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    // Sends nothing if ProcessFirstFrameTimeEvent or ProcessSeekStartEvent has already taken the
    // flag.
    if (player->m_isSendFirstFrame.exchange(false)) {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_FIRST_FRAME_AFTER_SEEK, 0, nullptr);
    }
    return 0;
}

// Separates errors that fail the player from those that are only reported. Code 6, for instance,
// is stored, sets STATE_ERROR, is sent and then signals the queue, while code 5 is just sent.
int32_t Event::ProcessPlayerErrorEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    uint8_t error = 0;
    if (!ReadByte(event, error)) {
        LQ_LOGW(player->GetInstIndex(), "invalid parameter");
        return 0;
    }
    // With the reset flag set, an error neither changes the state nor reaches the client.
    if (player->m_resetDone.load()) return 0;
    // The error and the failed state are recorded before the notification goes out: a client
    // that acts on the notification finds the player failed.
    if (error == 6) player->m_playerError.store(error);
    // These codes are chosen independently of the message type in kErrorTable: code 1 fails the
    // player here, yet goes out as MEDIA_INFO.
    const bool failed = error == 1 || error == 4 || error == 6 || error == 17;
    // No signal is asked for yet; the wake-up follows after the notification, so that a waiting
    // command does not resume before the error has been sent.
    if (failed) SetStateAndSignal(player->GetCmdQueue(), STATE_ERROR, false);
    player->SendEventMsg(LQ_SVR_PLAYER_EVENT_ERROR, error, nullptr);
    if (failed) {
        LQ_LOGE(player->GetInstIndex(), "Media file play failed, send signal and event: %d.", error);
        sp<CommandQueue> queue = player->GetCmdQueue();
        if (queue != nullptr) queue->Signal();
    }
    return 0;
}

int32_t Event::ProcessNetworkInfoEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr || event == nullptr || event->pvData == nullptr) return 0;
    if (player->m_resetDone.load()) {
        LQ_LOGI(player->GetInstIndex(), "Player is reseting, not send event");
        return 0;
    }
    lqSVR_PLAYER_NETWORK_INFO_S status;
    memcpy(&status, event->pvData, sizeof(status));
    static const char* const kNames[] = {"Unknow network erro ", "Connect server fail ", "Request timeout ",
                                         "Server disconnect ",   "Media stream not found ", "Network resume "};
    // The names cover types 0 to 5 and the range check protects the array. Other types, such as 9,
    // are not named in the log but are still sent below.
    if (status.eType >= 0 && status.eType < 6) LQ_LOGI(player->GetInstIndex(), "%s", kNames[status.eType]);
    player->SendEventMsg(LQ_SVR_PLAYER_EVENT_NETWORK, status.eType, event->pvData);
    return 0;
}

int32_t Event::ProcessNetWorkBrandWidthEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    int32_t kbps = 0;
    // Keeps the latest value without notifying anyone; ProcessBufferStateEvent reads it later.
    if (player != nullptr && ReadInt(event, 0, kbps)) player->m_lastBandwidthKbps.store(kbps);
    return 0;
}

// Only remembers that the PIDs changed and where. The change is acted on in ProcessEofEvent, once
// the player has reached the end of the stream.
int32_t Event::ProcessMpegtsPidChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr || event == nullptr || event->pvData == nullptr) return 0;
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(handle, &info) != 0 || info == nullptr) return 0;
    // While one change is pending, further ones are ignored, so the position of the first is kept.
    if (player->m_pidChangePending.load()) return 0;
    player->m_pidChangePending.store(true);
    // A position is taken over only for sources that are not live; for a live source the stored
    // value stays as it was.
    if (info->eSourceType != LQ_FORMAT_SOURCE_LIVE) {
        lqSVR_PLAYER_PIDCHANGED_S data;
        memcpy(&data, event->pvData, sizeof(data));
        // The data carries a pointer to the position, not the position itself, so the value is
        // copied out during the callback.
        if (data.ps64Position != nullptr) player->m_pidChangedPos.store(*data.ps64Position);
    }
    LQ_LOGI(player->GetInstIndex(), "mpegts stream changed position:%" PRId64, player->m_pidChangedPos.load());
    return 0;
}

// Serves all events whose row gives nothing but a byte count. The row is looked up again here
// because the callback hands over just the handle and the event.
int32_t Event::ProcessPassthroughEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr || event == nullptr) return 0;
    auto it = m_eventCbMap.find(event->eEvent);
    if (it == m_eventCbMap.end()) return 0;
    const EventRow& row = it->second;
    // LQ_SVR_PLAYER_EVENT_NORM_SWITCH is the row that needs data, as its two integers are the
    // whole message. The other rows are sent even when their data is null.
    if (row.needsData && event->pvData == nullptr) return 0;
    // The arg is the number of data bytes, not a value from the event: 48 for the PTS difference,
    // for example. With a count of 0 the data pointer is withheld.
    player->SendEventMsg(event->eEvent, row.payload, row.payload > 0 ? event->pvData : nullptr);
    return 0;
}

// Gives the event a row, so the callback does not log it as unknown.
int32_t Event::ProcessDoNothingEvent(uint32_t, const lqSVR_PLAYER_EVENT_S*) { return 0; }

int32_t Event::ProcessSeekStartEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr) return 0;
    bool reported = player->m_seekReported.load();
    // The start of a seek is sent only with data and only while m_seekReported is clear, that is,
    // before the finish of that seek has been reported.
    if (event == nullptr || event->pvData == nullptr || reported) {
        LQ_LOGI(player->GetInstIndex(), "LQ_SVR_PLAYER_EVENT_SEEK_START not need send:%d", reported ? 1 : 0);
        return 0;
    }
    // A first-frame notification still owed from the previous seek goes out before the new start,
    // so the client sees the two seeks in order.
    if (player->m_isSendFirstFrame.exchange(false)) {
        player->SendEventMsg(LQ_SVR_PLAYER_EVENT_FIRST_FRAME_AFTER_SEEK, 0, nullptr);
    }
    player->SendEventMsg(LQ_SVR_PLAYER_EVENT_SEEK_START, 4, event->pvData);
    return 0;
}

// Shared by the end of the blurred screen and the Miracast report, which is why it sends
// event->eEvent instead of a fixed id. Null data is passed on too; the log then shows 0, and the
// converters read it as 0.
int32_t Event::ProcessBluredScreanEndEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event) {
    LqMediaPlayer* player = Lookup(handle);
    if (player == nullptr || event == nullptr) return 0;
    int32_t ratio = 0;
    ReadInt(event, 0, ratio);
    LQ_LOGI(player->GetInstIndex(), "ratio:%d", ratio);
    player->SendEventMsg(event->eEvent, 4, event->pvData);
    return 0;
}

}  // namespace android
