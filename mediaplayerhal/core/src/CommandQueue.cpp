#define LOG_TAG "LMP_CommandQueue"

#include "CommandQueue.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <chrono>
#include <cinttypes>
#include <new>

#include <log/log.h>

#include "LqLog.h"
#include "PlayerLife.h"
#include <utils/AndroidThreads.h>

#include "LqCommon.h"
#include "LqDrvAdpter.h"
#include "LqMediaPlayer.h"
#include "LqSubtitleManager.h"
#include "VideoSurface.h"


namespace android {

namespace {

// Process-wide default, read once by each constructor that gets a negative wait time; changing it
// later does not affect queues that already exist.
std::atomic<int32_t> g_defaultStateWaitMs{CommandQueue::kDefaultStateWaitMs};


const char* kPrepareBufferProperty = "persist.vendor.media.lp.evt.preparebuffer";

}  // namespace

// ---------------------------------------------------------------- commands

CommandWithMedia::CommandWithMedia(uint32_t handle, int32_t type, const lqSVR_PLAYER_MEDIA_S* media,
                                   CommandCompletion completion)
    : Command(handle, type, completion) {
    // Zeroed first so that the early returns leave a null pszHeaders, which the destructor can
    // pass to free.
    memset(&m_media, 0, sizeof(m_media));
    if (media == nullptr) return;
    memcpy(&m_media, media, sizeof(m_media));
    // The memcpy also copied the caller's header pointer. It is dropped before strdup so that this
    // object never frees memory it does not own.
    m_media.pszHeaders = nullptr;
    if (media->pszHeaders != nullptr) {
        m_media.pszHeaders = strdup(media->pszHeaders);
        if (m_media.pszHeaders == nullptr) return;   // no copy: the command carries no media
    }
    m_hasMedia = true;
}

CommandWithMedia::~CommandWithMedia() {
    free(m_media.pszHeaders);
}

// ---------------------------------------------------------------- queue

void CommandQueue::SetDefaultStateWaitMs(int32_t ms) { g_defaultStateWaitMs.store(ms); }
int32_t CommandQueue::GetDefaultStateWaitMs() { return g_defaultStateWaitMs.load(); }

// A negative wait selects the process default, while 0 is taken as given and makes Wait give up
// almost at once. No thread runs until Init.
CommandQueue::CommandQueue(LqMediaPlayer* player, int32_t index, int32_t stateWaitMs)
    : m_player(player), m_instIndex(index),
      m_stateWaitMs(stateWaitMs < 0 ? g_defaultStateWaitMs.load() : stateWaitMs) {}

CommandQueue::~CommandQueue() {
    // The worker holds a reference while it runs, so it has ended by now.
    std::vector<Command*> left;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // The list is swapped out under the lock and deleted outside it, so command destructors
        // run without m_queueMutex held.
        left.swap(m_queue);
    }
    for (Command* cmd : left) delete cmd;   // nobody waits: a waiting caller holds a reference
    LqPlayerExt::FileInfoDelete(&m_fileInfo);
}

int32_t CommandQueue::Init() {
    bool invokeReady = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_invokeExecutor = new (std::nothrow) InvokeExecutor(m_player, m_instIndex);
        invokeReady = m_invokeExecutor != nullptr && m_invokeExecutor->Init() == 0;
    }
    // The worker keeps the queue alive until it has left its loop.
    incStrong(this);
    PlayerLife::Begin();
    if (androidCreateThreadEtc(SchedThread, this, "sched_thread", 0, 0, nullptr) == 0) {
        LQ_LOGE(m_instIndex, "create sched_thread failed!");
        PlayerLife::End();
        decStrong(this);
        return -12;
    }
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_workerCond.wait(lock, [this] { return m_workerStarted; });
    }
    if (!invokeReady) {
        Shutdown();
        return -12;
    }
    return 0;
}

int CommandQueue::SchedThread(void* queue) {
    CommandQueue* self = static_cast<CommandQueue*>(queue);
    pthread_setname_np(pthread_self(), "sched_thread");
    int32_t ret = self->Run();
    self->decStrong(self);
    PlayerLife::End();
    return ret;
}

bool CommandQueue::IsWorkerThread() const {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    return m_workerThreadValid && pthread_equal(m_workerThread, pthread_self());
}

// Commands already queued still run, because Run looks at m_running only when the queue is empty;
// new ones are refused through m_shutdown. Other threads block until the worker has left its loop,
// and a repeated call returns at once since m_workerExited stays set.
void CommandQueue::Shutdown() {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_running = false;
    m_shutdown = true;
    m_workerCond.notify_all();
    if (!m_workerStarted || IsWorkerThreadLocked()) return;   // the worker ends after this command
    m_workerCond.wait(lock, [this] { return m_workerExited; });
}

// Called with m_queueMutex held. It takes m_threadMutex inside, so the order is queue mutex first,
// thread mutex second; taking them the other way round elsewhere could deadlock.
bool CommandQueue::IsWorkerThreadLocked() const {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    return m_workerThreadValid && pthread_equal(m_workerThread, pthread_self());
}

// Does nothing unless a destroy command was enqueued. The state goes back to IDLE, so FilterIdle
// again holds back everything except prepare, destroy and set-vsink until a prepare succeeds or
// fails. It does not undo Shutdown.
void CommandQueue::Rearm() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_destroyed) return;
    m_destroyed = false;
    m_state.store(STATE_IDLE);
    m_pausedSeekPos.store(0);
    LQ_LOGI(m_instIndex, "command queue ready for a new middleware player");
}

bool CommandQueue::IsDestroyed() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_destroyed;
}

// Returns true when the command is finished without the worker. Queries get a neutral answer,
// position and duration 0 and playing false, so callers need not handle an error before the first
// prepare. The caller still has to delete the command.
bool CommandQueue::FilterIdle(Command* cmd) {
    switch (cmd->m_type) {
        case CMD_TYPE_PREPARE:
        case CMD_TYPE_DESTROY_PLAYER:
        case CMD_TYPE_SET_VSINK:
            return false;
        case CMD_TYPE_GET_POSITION: {
            auto* c = static_cast<CommandGetPosition*>(cmd);
            if (c->m_position != nullptr) *c->m_position = 0;
            return true;
        }
        case CMD_TYPE_GET_DURATION: {
            auto* c = static_cast<CommandGetDuration*>(cmd);
            if (c->m_duration != nullptr) *c->m_duration = 0;
            return true;
        }
        case CMD_TYPE_IS_PLAYING: {
            auto* c = static_cast<CommandIsPlaying*>(cmd);
            if (c->m_playing != nullptr) *c->m_playing = false;
            return true;
        }
        case CMD_TYPE_INVOKE: {
            auto* c = static_cast<CommandInvoke*>(cmd);
            if (c->m_reply != nullptr) c->m_reply->writeInt32(-38);
            LQ_LOGW(m_instIndex, "invoke invalid! cmdQue idle state");
            return true;
        }
        default:
            LQ_LOGW(m_instIndex, "cmd operation invalid! cmdQue idle state");
            return true;
    }
}

// Takes ownership of cmd on every path, so the caller must not touch it afterwards; results travel
// through pointers held by the command. A synchronous call returns the executor's result, an
// asynchronous one returns 0 as soon as the command is queued.
int32_t CommandQueue::EnqueueCommand(Command* cmd) {
    if (cmd == nullptr) {
        LQ_LOGE(m_instIndex, "Command is null");
        return kCmdFailure;
    }
    // Checked on the calling thread before anything is queued. A filtered command yields 0, and
    // its completion function is not called.
    if (m_state.load() == STATE_IDLE && FilterIdle(cmd)) {
        delete cmd;
        return 0;
    }
    // A command without a completion function is made synchronous: the caller will block, and
    // SyncComplete merely records the result.
    if (cmd->m_completion == nullptr) {
        cmd->m_sync = true;
        cmd->m_completion = SyncComplete;
    }
    std::unique_lock<std::mutex> lock(m_queueMutex);
    cmd->m_seq = m_runningCount++;
    // Tested under the same lock that sets m_destroyed, so no command can slip in behind a
    // destroy. The refused command yields 0 without its completion function being called.
    if (m_destroyed || m_shutdown) {
        LQ_LOGW(m_instIndex, "Player is destroyed, do nothing, cur type=%d", cmd->m_type);
        delete cmd;
        return 0;
    }
    if (cmd->m_type == CMD_TYPE_DESTROY_PLAYER) {
        LQ_LOGI(m_instIndex, "enque destroy player cmd");
        // Set on enqueueing rather than on execution: commands queued earlier still run before the
        // destroy, and later ones are refused at once.
        m_destroyed = true;
    }
    if (cmd->m_sync && IsWorkerThreadLocked()) {
        // A synchronous command from the worker itself (a completion function or the last
        // reference of the player dropped there) runs at once: waiting would never end.
        lock.unlock();
        // Runs without the queue mutex, so the executor may use the queue itself. This command was
        // never in m_queue, and neither its completion function nor m_doneCond is involved.
        int32_t result = RunCommand(cmd);
        delete cmd;
        return result;
    }
    // New commands go in at the front and Run takes from the back, which gives first in, first
    // out. Enqueueing A and then B leaves [B, A], and A runs first.
    m_queue.insert(m_queue.begin(), cmd);
    m_workerCond.notify_all();
    if (!cmd->m_sync) return 0;
    // The predicate looks at this command's own flag, because m_doneCond is shared by all waiting
    // callers and a wake-up may be meant for another one.
    m_doneCond.wait(lock, [cmd] { return cmd->m_done; });
    int32_t result = cmd->m_result;
    lock.unlock();
    delete cmd;
    return result;
}

void CommandQueue::SyncComplete(int result, void* queue) {
    auto* self = static_cast<CommandQueue*>(queue);
    if (self != nullptr) self->m_lastSyncResult.store(result);
}

int32_t CommandQueue::Run() {
    {
        // The thread identity is published before m_workerStarted, so whoever sees the start flag
        // can also rely on IsWorkerThread.
        std::lock_guard<std::mutex> tl(m_threadMutex);
        m_workerThread = pthread_self();
        m_workerThreadValid = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_workerStarted = true;
        m_workerCond.notify_all();
    }
    int32_t ret = 0;
    for (;;) {
        Command* cmd = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            if (m_queue.empty()) {
                // The exit test comes only after the queue is found empty, which is what lets
                // Shutdown finish the pending commands first.
                if (!m_running) {
                    LQ_LOGI(m_instIndex, "Command Queue sched thread go to exit!");
                    break;
                }
                m_workerCond.wait(lock);
                continue;
            }
            cmd = m_queue.back();
            m_queue.pop_back();
            m_curCmd = cmd;
        }
        if (m_player == nullptr) {
            LQ_LOGE(m_instIndex, "lqmediaplayer is null!");
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_queue.push_back(cmd);   // left for the destructor
            m_curCmd = nullptr;
            ret = -1;
            break;
        }
        int32_t result = RunCommand(cmd);
        if (cmd->m_sync) {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // This completion runs with m_queueMutex held, so it must not enqueue or call anything
            // else that takes that mutex; SyncComplete only stores an atomic.
            cmd->m_completion(result, this);
            cmd->m_done = true;       // from here on the caller owns and frees it
            m_curCmd = nullptr;
            m_doneCond.notify_all();
        } else {
            {
                std::lock_guard<std::mutex> lock(m_queueMutex);
                m_curCmd = nullptr;
            }
            // An asynchronous completion runs without the lock and may therefore enqueue further
            // commands. The worker still owns the command and deletes it afterwards.
            cmd->m_completion(result, this);
            delete cmd;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_workerExited = true;
        m_workerCond.notify_all();
    }
    return ret;
}

// Runs on the worker thread, from Run or directly from EnqueueCommand. The static casts in the
// executors rely on m_type matching the command's real class.
int32_t CommandQueue::RunCommand(Command* cmd) {
    int32_t result = 0;
    switch (cmd->m_type) {
        case CMD_TYPE_PREPARE: result = DoPrepare(cmd); break;
        case CMD_TYPE_START: result = DoStart(cmd); break;
        case CMD_TYPE_STOP: result = DoStop(cmd); break;
        case CMD_TYPE_PAUSE: result = DoPause(cmd); break;
        case CMD_TYPE_RESUME: result = DoResume(cmd); break;
        case CMD_TYPE_SEEK: result = DoSeek(cmd); break;
        case CMD_TYPE_GET_POSITION: result = DoGetPosition(cmd); break;
        case CMD_TYPE_GET_DURATION: result = DoGetDuration(cmd); break;
        case CMD_TYPE_IS_PLAYING: result = DoIsPlaying(cmd); break;
        case CMD_TYPE_INVOKE: result = DoInvoke(cmd); break;
        case CMD_TYPE_DESTROY_PLAYER: result = DoDestroyPlayer(cmd); break;
        case CMD_TYPE_SET_VSINK: result = DoSetVsink(cmd); break;
        case CMD_TYPE_PID_CHANGED_PLAY: result = DoPidChangedPlay(cmd); break;
        case CMD_TYPE_GET_VIDEO_RECT: result = DoGetVideoRect(cmd); break;
        default:
            LQ_LOGD(m_instIndex, "do nothing for default!");
            result = 0;
            break;
    }
    // Leaves a note in the player that the invoke executor did not know the command, in addition
    // to the returned result.
    if (cmd->m_type == CMD_TYPE_INVOKE && result == kCmdUnknownInvoke && m_player != nullptr) {
        m_player->m_customInvoke.store(kCmdUnknownInvoke);
    }
    // exchange clears the flag after every command, so a failure cannot affect a later one. If a
    // stop, pause or resume call fails but the state is STATE_STOP by now, the failure is turned
    // into 0.
    if (m_needFix.exchange(false) && result != 0 && m_state.load() == STATE_STOP) {
        LQ_LOGW(m_instIndex, "current state is STOP! need fix ret.");
        result = 0;
    }
    cmd->m_result = result;
    return result;
}

// ---------------------------------------------------------------- state wait

void CommandQueue::Signal() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // The counter, not the notification alone, ends a wait, so a spurious wake-up of the condition
    // variable does not count as a state change.
    ++m_stateGeneration;
    m_stateCond.notify_all();
}

uint64_t CommandQueue::WaitMark() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_stateGeneration;
}

int32_t CommandQueue::WaitSince(uint64_t mark) {
    std::unique_lock<std::mutex> lock(m_stateMutex);
    const auto timeout = std::chrono::milliseconds(m_stateWaitMs.load());
    if (!m_stateCond.wait_for(lock, timeout, [&] { return m_stateGeneration != mark; })) {
        LQ_LOGW(m_instIndex, "Time out");
        return kStateWaitTimeout;
    }
    return 0;
}

// ---------------------------------------------------------------- executors

int32_t CommandQueue::DoPrepare(Command* cmd) {
    auto* c = static_cast<CommandPrepare*>(cmd);
    int32_t ret = SetStremFile(c->m_handle, c->GetMedia());
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "setStremFile(in doPrepare) failed!");
        return kCmdFailure;
    }
    return 0;
}

int32_t CommandQueue::SetStremFile(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media) {
    const uint32_t t0 = GetCurrentTime();
    if (media == nullptr) {
        LQ_LOGE(m_instIndex, "media is NULL");
        m_state.store(STATE_ERROR);
        m_player->m_prepareResult.store(kCmdFailure);
        return kCmdFailure;
    }
    if (media->pszHeaders != nullptr) {
        LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_HEADERS, media->pszHeaders);
    }
    LqPlayerExt::SetHlsDefaultConfig(handle, media->aszUrl, m_player->GetHlsStartMode());
    int32_t frameRate = m_player->GetMiracastFrameRate();
    if (frameRate != 0) LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_MIRACAST_FRAMERATE, &frameRate);
    // The switch is read and written by other threads too: work on a copy.
    int underrun = m_player->GetUnderrunSwitch();
    LqPlayerExt::BufferSettingSetDefaultConfig(handle, media->aszUrl, underrun,
                                               m_player->GetBufferSetting());
    m_player->SetUnderrunSwitch(underrun);
    const uint64_t mark = WaitMark();
    int32_t ret = LQ_SVR_PLAYER_SetMedia(handle, LQ_SVR_PLAYER_MEDIA_STREAMFILE, media);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_SetMedia failed! ret=%d", ret);
        m_state.store(STATE_ERROR);
        m_player->m_prepareResult.store(kCmdFailure);
        return kCmdFailure;
    }
    char value[92] = {0};
    PropertyGet(kPrepareBufferProperty, value, sizeof(value), "false");
    if (strcasecmp(value, "true") == 0 && WaitSince(mark) == kStateWaitTimeout) {
        LQ_LOGW(m_instIndex, "wait for prepare buffer complete time out");
    }
    LQ_LOGI(m_instIndex, "LQ_SVR_PLAYER_SetMedia use time = %u ms", GetCurrentTime() - t0);
    LqPlayerExt::SetDefaultMode(handle);
    SetSysEvtConfig(handle);
    GetTrackAndAvHdl(handle);
    sp<VideoSurface> surface = m_player->GetVideoSurface();
    if (surface != nullptr) surface->SetFreezeMode(surface->GetFreezeMode());
    m_state.store(STATE_INIT);
    m_player->m_prepareResult.store(0);
    return 0;
}

void CommandQueue::SetSysEvtConfig(uint32_t handle) {
    uint32_t window = 0;
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window) != 0 || window == 0) {
        return;
    }
    LQ_LOGD(m_instIndex, "window handle=0x%x", window);
    uint8_t noCvrs = 1;
    if (LqDrvAdpter::VOGetAttr(window, VO_ATTR_ID_NO_CVRS, &noCvrs) == 0 && noCvrs == 0) {
        m_player->SetRMEventCbEnable(true);
    }
}

// The two queries are independent, and a failed one leaves the handle stored earlier in the player
// unchanged.
void CommandQueue::GetTrackAndAvHdl(uint32_t handle) {
    uint32_t track = 0;
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_AUDTRACK_HDL, &track) == 0) {
        m_player->SetAudioTrackHandle(track);
    }
    uint32_t av = 0;
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, &av) == 0) {
        m_player->SetAvPlayHandle(av);
    }
}

int32_t CommandQueue::ExecuteStart(uint32_t handle) {
    const uint32_t state = m_state.load();
    int32_t ret = 0;
    const uint64_t mark = WaitMark();
    if (state == STATE_FORWARD || state == STATE_BACKWARD || state == STATE_PAUSE) {
        ret = LQ_SVR_PLAYER_Resume(handle);
    } else if (state == STATE_IDLE || state == STATE_PLAY || state == STATE_ERROR) {
        LQ_LOGW(m_instIndex, "doStart at wrong state %u", state);
        return 0;
    } else {
        ret = LQ_SVR_PLAYER_Play(handle);
    }
    if (ret != 0) return -2;
    m_pausedSeekPos.store(-1);
    int32_t wait = WaitSince(mark);
    if (m_state.load() == STATE_ERROR) {
        LQ_LOGE(m_instIndex, "start failed!");
        return kCmdFailure;
    }
    if (wait == kStateWaitTimeout) {
        LQ_LOGW(m_instIndex, "start TimeOut");
        m_state.store(STATE_PLAY);
        return 0;
    }
    return wait;
}

int32_t CommandQueue::DoStart(Command* cmd) { return ExecuteStart(cmd->m_handle); }

int32_t CommandQueue::DoStop(Command* cmd) {
    m_player->m_firstFrameTimeDue.store(true);
    const uint32_t state = m_state.load();
    if (state == STATE_IDLE || state == STATE_STOP) {
        LQ_LOGI(m_instIndex, "don't stop before STATE_INIT or STATE_STOP");
        return 0;
    }
    if (state == STATE_INIT) {
        LQ_LOGI(m_instIndex, "cmdQueue at STATE_INIT");
        m_state.store(STATE_STOP);
        return 0;
    }
    const uint64_t mark = WaitMark();
    if (LQ_SVR_PLAYER_Stop(cmd->m_handle) != 0) {
        m_needFix.store(true);
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_Stop failed!");
        return kCmdFailure;
    }
    if (WaitSince(mark) == kStateWaitTimeout) m_state.store(STATE_STOP);
    return 0;
}

int32_t CommandQueue::DoPause(Command* cmd) {
    const uint32_t state = m_state.load();
    switch (state) {
        case STATE_IDLE: case STATE_INIT: case STATE_STOP: case STATE_PAUSE: case STATE_ERROR:
            LQ_LOGW(m_instIndex, "cmdQueue at wrong state %u", state);
            return 0;
        default:
            break;
    }
    if (state == STATE_FORWARD || state == STATE_BACKWARD) {
        const uint64_t resumed = WaitMark();
        if (LQ_SVR_PLAYER_Resume(cmd->m_handle) != 0) {
            m_needFix.store(true);
            return kCmdFailure;
        }
        WaitSince(resumed);
    }
    const uint64_t mark = WaitMark();
    if (LQ_SVR_PLAYER_Pause(cmd->m_handle) == 0) {
        int32_t wait = WaitSince(mark);
        if (wait == kStateWaitTimeout) {
            m_state.store(STATE_PAUSE);
            return 0;
        }
        return wait;
    }
    LQ_SVR_PLAYER_INFO_S info;
    memset(&info, 0, sizeof(info));
    if (LQ_SVR_PLAYER_GetPlayerInfo(cmd->m_handle, &info) == 0) {
        const uint32_t mwState = info.eStatus;
        if (mwState == LQ_SVR_PLAYER_STATE_INIT || mwState == LQ_SVR_PLAYER_STATE_DEINIT ||
            mwState == LQ_SVR_PLAYER_STATE_PAUSE || mwState == LQ_SVR_PLAYER_STATE_STOP) {
            LQ_LOGW(m_instIndex, "cmdQueue at wrong lqplayer state %u", mwState);
            return 0;
        }
    }
    m_needFix.store(true);
    LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_Pause failed!");
    return kCmdFailure;
}

int32_t CommandQueue::DoResume(Command* cmd) {
    const uint64_t mark = WaitMark();
    int32_t ret = LQ_SVR_PLAYER_Resume(cmd->m_handle);
    if (ret != 0) {
        m_needFix.store(true);
        LQ_LOGE(m_instIndex, "Resume failed!, ret=0x%x", ret);
        return kCmdFailure;
    }
    if (WaitSince(mark) == kStateWaitTimeout) {
        LQ_LOGW(m_instIndex, "doResume: TimeOut!");
        m_state.store(STATE_PLAY);
    }
    return 0;
}

int32_t CommandQueue::DoSeek(Command* cmd) {
    auto* c = static_cast<CommandSeek*>(cmd);
    int32_t position = c->m_position;
    if (position == -1) {
        LQ_LOGI(m_instIndex, "seek to -1 change to seek to 0");
        position = 0;
    }
    int32_t seekRet = LQ_SVR_PLAYER_Seek(c->m_handle, static_cast<int64_t>(position));
    int32_t mode = c->m_mode;
    int32_t dirRet = LQ_SVR_PLAYER_Invoke(c->m_handle, LQ_FORMAT_INVOKE_SET_SEEK_DIRECTION, &mode);
    if (seekRet == -1 || dirRet == -1) {
        LQ_LOGE(m_instIndex, "invoke set seek direction failed!");
        return kCmdFailure;
    }
    if (m_state.load() == STATE_PAUSE) {
        // Remembers the target as a positive number for DoGetPosition: -5000 becomes 5000.
        // INT32_MIN has no positive counterpart and is mapped to INT32_MAX, since negating it
        // would overflow.
        m_pausedSeekPos.store(position < 0 ? (position == INT32_MIN ? INT32_MAX : -position) : position);
    }
    return 0;
}

int32_t CommandQueue::DoGetPosition(Command* cmd) {
    auto* c = static_cast<CommandGetPosition*>(cmd);
    if (c->m_position == nullptr) {
        LQ_LOGE(m_instIndex, "position is null!");
        return kCmdFailure;
    }
    // Idle is tested again here, because the state can change between the filter in EnqueueCommand
    // and the execution.
    const uint32_t state = m_state.load();
    if (state == STATE_IDLE) {
        *c->m_position = 0;
        return 0;
    }
    const int32_t target = m_pausedSeekPos.load();
    // After a seek to 42000 while paused, 42000 is reported as long as the state stays PAUSE. A
    // target of 0 or -1 falls through to the middleware.
    if (state == STATE_PAUSE && target >= 1) {
        *c->m_position = target;
        return 0;
    }
    LQ_SVR_PLAYER_INFO_S info;
    memset(&info, 0, sizeof(info));
    if (LQ_SVR_PLAYER_GetPlayerInfo(c->m_handle, &info) != 0) {
        LQ_LOGE(m_instIndex, "doGetPosition failed!");
        return kCmdFailure;
    }
    // The interface carries 32 bits. A time that is negative or too large, such as -1 or
    // 3000000000, is reported as 2147483647.
    const int64_t ms = info.s64PlayTime;
    *c->m_position = (ms < 0 || ms > 0x7FFFFFFF) ? 0x7FFFFFFF : static_cast<int32_t>(ms);
    return 0;
}

int32_t CommandQueue::DoGetDuration(Command* cmd) {
    auto* c = static_cast<CommandGetDuration*>(cmd);
    if (c->m_duration == nullptr) {
        LQ_LOGE(m_instIndex, "duration is null!");
        return kCmdFailure;
    }
    if (m_state.load() == STATE_IDLE) {
        *c->m_duration = 0;
        return 0;
    }
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(c->m_handle, &info) != 0 || info == nullptr) {
        LQ_LOGE(m_instIndex, "doGetDuration failed!");
        return kCmdFailure;
    }
    const int64_t ms = info->s64Duration;
    // Values from 2147483648 upwards are capped at 2147483647. Smaller ones keep their low 32
    // bits, so 90000 stays 90000 and -1 stays -1.
    if (ms >= static_cast<int64_t>(0x80000000LL)) {
        *c->m_duration = 0x7FFFFFFF;
    } else {
        *c->m_duration = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
    }
    return 0;
}

int32_t CommandQueue::DoIsPlaying(Command* cmd) {
    auto* c = static_cast<CommandIsPlaying*>(cmd);
    const uint32_t state = m_state.load();
    if (c->m_playing != nullptr) {
        *c->m_playing = state == STATE_PLAY || state == STATE_FORWARD || state == STATE_BACKWARD;
    }
    return 0;
}

// Neither m_state nor m_destroyed changes here. The queue has refused commands since the destroy
// was enqueued and does so until Rearm, even if this call fails.
int32_t CommandQueue::DoDestroyPlayer(Command* cmd) {
    if (LQ_SVR_PLAYER_Destroy(cmd->m_handle) != 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_Destroy failed!");
        return kCmdFailure;
    }
    return 0;
}

int32_t CommandQueue::DoSetVsink(Command* cmd) {
    auto* c = static_cast<CommandSetVsink*>(cmd);
    int32_t ret = 0;
    // When the player reports GetNonVSink, no hooks are set and the command counts as successful;
    // the sinks it carries are cleared in either case.
    if (!m_player->GetNonVSink()) {
        lqSVR_VSINK_S* hooks = c->m_hooks;
        if (LQ_SVR_PLAYER_SetParam(c->m_handle, LQ_SVR_PLAYER_ATTR_VSINK, hooks) != 0) {
            LQ_LOGE(m_instIndex, "set video sink failed!");
            ret = kCmdFailure;
        }
    }
    c->m_sink.clear();
    c->m_second.clear();
    return ret;
}

// Closing, reopening and starting form a single command, so no other queued command can run in
// between.
int32_t CommandQueue::DoPidChangedPlay(Command* cmd) {
    auto* c = static_cast<CommandPidChangedPlay*>(cmd);
    LQ_SVR_PLAYER_Invoke(c->m_handle, LQ_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr);
    int64_t position = m_player->m_pidChangedPos.load();
    // -1 means that no position is waiting. The position goes to the middleware before the media
    // is set, and it is reset even if that call fails, so it is used at most once.
    if (position != -1) {
        if (LQ_SVR_PLAYER_Invoke(c->m_handle, LQ_FORMAT_INVOKE_SET_PIDCHANGED_POSITION, &position) == 0) {
            LQ_LOGI(m_instIndex, "set video pid changed position success, pidChangedPos=%" PRId64, position);
        }
        m_player->m_pidChangedPos.store(-1);
        m_player->m_pidChangePending.store(false);
    }
    if (SetStremFile(c->m_handle, c->GetMedia()) != 0 || ExecuteStart(c->m_handle) != 0) {
        return kCmdFailure;
    }
    return 0;
}

// Combines the subtitle surface's rectangle with the size of the current video stream and stores
// the result in the player. Any failed lookup returns early and leaves the stored rectangle as it
// was.
int32_t CommandQueue::DoGetVideoRect(Command* cmd) {
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(cmd->m_handle, &info) != 0 || info == nullptr) {
        LQ_LOGE(m_instIndex, "get file info failed!");
        return kCmdFailure;
    }
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    if (LQ_SVR_PLAYER_GetParam(cmd->m_handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        LQ_LOGE(m_instIndex, "get stream id failed!");
        return kCmdFailure;
    }
    const LQ_FORMAT_PROGRAM_INFO_S* current = LqPlayerExt::CurrentProgramOf(info, ids);
    if (current == nullptr) return kCmdFailure;
    const LQ_FORMAT_PROGRAM_INFO_S& program = *current;
    // The stream id comes from a separate query, so it is checked against the program's stream
    // count before it is used as an index.
    if (program.pastVidStream == nullptr || ids.u16VidStreamId >= program.u32VidStreamNum) {
        return kCmdFailure;
    }
    const LQ_FORMAT_VID_INFO_S& video = program.pastVidStream[ids.u16VidStreamId];
    LQ_LOGI(m_instIndex, "video original rect(%u, %u).", video.u16Width, video.u16Height);
    uint32_t window = 0;
    if (LQ_SVR_PLAYER_GetParam(cmd->m_handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window) != 0) {
        return kCmdFailure;
    }
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) return -1;
    VideoRectInfo rect;
    SubSurfaceRect surface = manager->GetSubSurfaceRect();
    rect.x = surface.x;
    rect.y = surface.y;
    rect.width = surface.width;
    rect.height = surface.height;
    rect.srcWidth = video.u16Width;
    rect.srcHeight = video.u16Height;
    m_player->SetVideoRectInfo(rect);
    return 0;
}

sp<InvokeExecutor> CommandQueue::GetInvokeExecutor() const { return m_invokeExecutor; }

int32_t CommandQueue::DoInvoke(Command* cmd) {
    auto* invoke = static_cast<CommandInvoke*>(cmd);
    // Without a successful allocation in Init there is no executor. An unknown command comes back
    // as kCmdUnknownInvoke, which RunCommand also records in the player.
    if (m_invokeExecutor == nullptr) return kCmdFailure;
    return m_invokeExecutor->Execute(invoke->m_request, invoke->m_reply);
}

// ---------------------------------------------------------------- file information, buffering

int32_t CommandQueue::GetFileInfoWrapper(uint32_t handle) {
    LQ_FORMAT_FILE_INFO_S* source = nullptr;
    int32_t ret = LQ_SVR_PLAYER_GetFileInfo(handle, &source);
    if (ret != 0) return ret;
    if (source == nullptr || source->u32ProgramNum == 0) return 0;
    auto* copy = new (std::nothrow) LQ_FORMAT_FILE_INFO_S();
    if (copy == nullptr) {
        LQ_LOGE(m_instIndex, "NULL point");
        return kCmdFailure;
    }
    if (LqPlayerExt::FileInfoAllocAndCopy(copy, source) != 0) {
        // The copy may be only partly filled at this point, so it is released through
        // FileInfoDelete rather than a plain delete.
        LqPlayerExt::FileInfoDelete(&copy);
        return kCmdFailure;
    }
    LqPlayerExt::FileInfoDeleteAudioSubStrem(*copy);
    LQ_FORMAT_FILE_INFO_S* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Only the pointers are exchanged under the lock; copying before it and freeing after it
        // keep the time other threads wait short.
        previous = m_fileInfo;
        m_fileInfo = copy;
    }
    // One copy per player: the one of an earlier prepare goes.
    LqPlayerExt::FileInfoDelete(&previous);
    return 0;
}

const LQ_FORMAT_FILE_INFO_S* CommandQueue::GetFileInfoCopy() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_fileInfo;
}

// Only a zero handle counts as failure; a rejected setting is logged and 0 is returned. With
// initialMark 1000 and resumeMark 5000, the start event is set to 1000, and both the enough event
// and the prepare level to 5000.
int32_t CommandQueue::SetBufferConfigToLqPlayer(uint32_t handle, LqBufferSettings settings) {
    if (handle == 0) {
        LQ_LOGE(m_instIndex, "lqplayer is null!");
        return kCmdFailure;
    }
    LQ_FORMAT_BUFFER_CONFIG_S config;
    memset(&config, 0, sizeof(config));
    config.eType = LQ_FORMAT_BUFFER_CONFIG_TIME;
    config.s64TimeOut = 0;
    config.s64Total = 20000;
    config.s64EventStart = settings.initialMark;
    config.s64EventEnough = settings.resumeMark;
    if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG, &config) != 0) {
        LQ_LOGW(m_instIndex, "set buffer config failed!");
    }
    LQ_FORMAT_BUFFER_PREPARE_CONFIG_S prepare;
    memset(&prepare, 0, sizeof(prepare));
    prepare.s64Enable = 1;
    prepare.s64PrepareLevel = settings.resumeMark;
    if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_BUFFER_PREPARE_CONFIG, &prepare) != 0) {
        LQ_LOGW(m_instIndex, "set buffer config for prepare stage failed!");
    }
    return 0;
}

}  // namespace android
