// Per-player command queue and its worker thread "sched_thread": every playback operation that
// touches the middleware player is serialised here. The queue keeps a mirror of the
// middleware's play state, which the event processors update, and the executors wait up to
// the state-wait time-out for the middleware's state-change event after their call.
#pragma once

#include <stdint.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <binder/Parcel.h>
#include <utils/RefBase.h>

#include "InvokeExecutor.h"
#include "LqCommon.h"
#include "InvokePlayer.h"
#include "LqPlayerExt.h"
#include "MirrorState.h"
#include "lq_svr_player.h"

namespace android {

class CommandQueue;
class LqMediaPlayer;

// Completion function of a command: (result, the CommandQueue*). DoNothing (LqCommon.h) makes a
// command fire-and-forget; none (null) makes it synchronous.
using CommandCompletion = void (*)(int result, void* queue);

enum CommandType : int32_t {
    CMD_TYPE_PREPARE = 0,
    CMD_TYPE_START = 1,
    CMD_TYPE_STOP = 2,
    CMD_TYPE_PAUSE = 3,
    CMD_TYPE_SUSPEND = 4,
    CMD_TYPE_RESUME = 5,
    CMD_TYPE_SEEK = 6,
    CMD_TYPE_GET_POSITION = 7,
    CMD_TYPE_GET_DURATION = 8,
    CMD_TYPE_IS_PLAYING = 10,
    CMD_TYPE_INVOKE = 11,
    CMD_TYPE_DESTROY_PLAYER = 12,
    CMD_TYPE_SET_VSINK = 13,
    CMD_TYPE_PID_CHANGED_PLAY = 14,
    CMD_TYPE_GET_VIDEO_RECT = 15,
};

constexpr int32_t kCmdFailure = kLqFailure;
constexpr int32_t kCmdUnknownInvoke = static_cast<int32_t>(0x80000001);
constexpr int32_t kStateWaitTimeout = -32;

// One queued operation. Allocate with new (std::nothrow) and hand it to EnqueueCommand, which
// always takes ownership: a fire-and-forget command is freed by the worker after it ran, a
// synchronous one by EnqueueCommand on the caller's thread once the worker completed it.
// Whatever a synchronous command points to (outputs, parcels) belongs to its caller.
class Command {
public:
    Command(uint32_t handle, int32_t type, CommandCompletion completion = nullptr)
        : m_handle(handle), m_type(type), m_completion(completion) {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    uint32_t m_handle;          // the player's middleware handle at enqueue time
    int32_t m_type;
    int32_t m_result = -1;      // -1 until run
    int32_t m_seq = 0;          // the queue's running count at enqueue
    int32_t m_reserved = 0;
    CommandCompletion m_completion;

private:
    friend class CommandQueue;
    bool m_sync = false;        // no completion given: the caller waits
    bool m_done = false;        // completed (guarded by the queue mutex)
};

// Media record copy for the prepare and pid-change commands. The header text is duplicated, so
// each command owns its own copy whatever the caller later does with its record.
class CommandWithMedia : public Command {
public:
    CommandWithMedia(uint32_t handle, int32_t type, const lqSVR_PLAYER_MEDIA_S* media,
                     CommandCompletion completion);
    ~CommandWithMedia() override;
    // Null when no record was given or the copy could not be made.
    const lqSVR_PLAYER_MEDIA_S* GetMedia() const { return m_hasMedia ? &m_media : nullptr; }

private:
    lqSVR_PLAYER_MEDIA_S m_media;
    bool m_hasMedia = false;
};

class CommandPrepare : public CommandWithMedia {
public:
    CommandPrepare(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media,
                   CommandCompletion completion = nullptr)
        : CommandWithMedia(handle, CMD_TYPE_PREPARE, media, completion) {}
};

class CommandPidChangedPlay : public CommandWithMedia {
public:
    CommandPidChangedPlay(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media,
                          CommandCompletion completion = nullptr)
        : CommandWithMedia(handle, CMD_TYPE_PID_CHANGED_PLAY, media, completion) {}
};

class CommandStart : public Command {
public:
    explicit CommandStart(uint32_t handle, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_START, completion) {}
};

class CommandStop : public Command {
public:
    explicit CommandStop(uint32_t handle, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_STOP, completion) {}
};

class CommandPause : public Command {
public:
    explicit CommandPause(uint32_t handle, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_PAUSE, completion) {}
};

class CommandSuspend : public Command {
public:
    explicit CommandSuspend(uint32_t handle, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_SUSPEND, completion) {}
};

class CommandResume : public Command {
public:
    explicit CommandResume(uint32_t handle, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_RESUME, completion) {}
};

class CommandSeek : public Command {
public:
    CommandSeek(uint32_t handle, int32_t position, int32_t mode,
                CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_SEEK, completion), m_position(position), m_mode(mode) {}
    int32_t m_position;   // ms
    int32_t m_mode;       // seek mode, middleware invoke 83
};

class CommandGetPosition : public Command {
public:
    CommandGetPosition(uint32_t handle, int32_t* position)
        : Command(handle, CMD_TYPE_GET_POSITION), m_position(position) {}
    int32_t* m_position;
};

class CommandGetDuration : public Command {
public:
    CommandGetDuration(uint32_t handle, int32_t* duration)
        : Command(handle, CMD_TYPE_GET_DURATION), m_duration(duration) {}
    int32_t* m_duration;
};

class CommandIsPlaying : public Command {
public:
    CommandIsPlaying(uint32_t handle, bool* playing)
        : Command(handle, CMD_TYPE_IS_PLAYING), m_playing(playing) {}
    bool* m_playing;
};

class CommandInvoke : public Command {
public:
    CommandInvoke(uint32_t handle, Parcel* request, Parcel* reply)
        : Command(handle, CMD_TYPE_INVOKE), m_request(request), m_reply(reply) {}
    Parcel* m_request;
    Parcel* m_reply;
};

class CommandDestroyPlayer : public Command {
public:
    explicit CommandDestroyPlayer(uint32_t handle, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_DESTROY_PLAYER, completion) {}
};

// Hands a video sink's hook table to the middleware (attribute 7). The two references keep the
// sink (and whatever owns it) alive until the call returned; both are dropped afterwards.
class CommandSetVsink : public Command {
public:
    CommandSetVsink(uint32_t handle, lqSVR_VSINK_S* hooks, const sp<RefBase>& sink,
                    const sp<RefBase>& second, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_SET_VSINK, completion),
          m_hooks(hooks), m_sink(sink), m_second(second) {}
    lqSVR_VSINK_S* m_hooks;
    sp<RefBase> m_sink;
    sp<RefBase> m_second;
};

class CommandGetVideoRect : public Command {
public:
    explicit CommandGetVideoRect(uint32_t handle, CommandCompletion completion = nullptr)
        : Command(handle, CMD_TYPE_GET_VIDEO_RECT, completion) {}
};

class CommandQueue : public RefBase, public InvokeQueue {
public:
    static constexpr int32_t kDefaultStateWaitMs = 2000;

    // stateWaitMs < 0: the process default (SetDefaultStateWaitMs, initially 2000 ms).
    CommandQueue(LqMediaPlayer* player, int32_t index, int32_t stateWaitMs = -1);

    // Creates the invoke objects and starts the worker; 0 or -12.
    int32_t Init();
    // Ends the worker once the queue is empty and refuses every later command. Waits for the
    // worker to leave its loop, except on the worker itself (it leaves after its command).
    void Shutdown();
    // A new middleware player exists after a destroy command: accept commands again, from the
    // idle state.
    void Rearm();

    // 0 for fire-and-forget and dropped commands, the command's result for synchronous ones,
    // 0x80000000 for a null command. Takes ownership of cmd in every case.
    int32_t EnqueueCommand(Command* cmd);

    // Wakes the state wait of the executor that is waiting (event processors).
    void Signal();
    // The state wait. The mark is taken before the middleware call whose event is awaited;
    // WaitSince answers 0 once a signal came after the mark (also one that came during the
    // call, before the wait started), -32 on time-out. Signals before the mark are not counted.
    uint64_t WaitMark() override;
    int32_t WaitSince(uint64_t mark) override;

    int32_t GetFileInfoWrapper(uint32_t handle);
    int32_t SetBufferConfigToLqPlayer(uint32_t handle, LqBufferSettings settings) override;
    const LQ_FORMAT_FILE_INFO_S* GetFileInfoCopy() override;

    // Mirror state, written by the worker and the event processors.
    uint32_t GetState() const override { return m_state.load(); }
    void SetState(uint32_t state) { m_state.store(state); }
    // Set by an executor or a trick-play handler when its middleware call failed.
    void SetNeedFix(bool needFix) override { m_needFix.store(needFix); }
    bool GetNeedFix() const { return m_needFix.load(); }
    int32_t GetPausedSeekPos() const { return m_pausedSeekPos.load(); }
    void SetPausedSeekPos(int32_t position) { m_pausedSeekPos.store(position); }
    LqMediaPlayer* GetPlayer() const { return m_player; }
    int32_t GetInstIndex() const { return m_instIndex; }
    bool IsDestroyed();
    int32_t GetLastSyncResult() const { return m_lastSyncResult.load(); }

    // The executor of the invoke commands (the command table stage).
    sp<InvokeExecutor> GetInvokeExecutor() const;

    // Completion of synchronous commands.
    static void SyncComplete(int result, void* queue);

    // Process default of the state-wait time-out for queues made afterwards (tests).
    static void SetDefaultStateWaitMs(int32_t ms);
    static int32_t GetDefaultStateWaitMs();
    void SetStateWaitMs(int32_t ms) { m_stateWaitMs.store(ms); }

    // True on the worker thread of this queue.
    bool IsWorkerThread() const;

protected:
    ~CommandQueue() override;

private:
    static int SchedThread(void* queue);
    int32_t Run();
    bool IsWorkerThreadLocked() const;
    int32_t RunCommand(Command* cmd);

    int32_t DoPrepare(Command* cmd);
    int32_t DoStart(Command* cmd);
    int32_t DoStop(Command* cmd);
    int32_t DoPause(Command* cmd);
    int32_t DoResume(Command* cmd);
    int32_t DoSeek(Command* cmd);
    int32_t DoGetPosition(Command* cmd);
    int32_t DoGetDuration(Command* cmd);
    int32_t DoIsPlaying(Command* cmd);
    int32_t DoDestroyPlayer(Command* cmd);
    int32_t DoSetVsink(Command* cmd);
    int32_t DoPidChangedPlay(Command* cmd);
    int32_t DoGetVideoRect(Command* cmd);
    int32_t DoInvoke(Command* cmd);

    int32_t SetStremFile(uint32_t handle, const lqSVR_PLAYER_MEDIA_S* media);
    void SetSysEvtConfig(uint32_t handle);
    void GetTrackAndAvHdl(uint32_t handle);
    int32_t ExecuteStart(uint32_t handle);
    // Idle filter: answers the query types at once; true when the command was consumed.
    bool FilterIdle(Command* cmd);

    std::atomic<bool> m_needFix{false};
    LQ_FORMAT_FILE_INFO_S* m_fileInfo = nullptr;
    std::vector<Command*> m_queue;     // insert at the front, take from the back
    Command* m_curCmd = nullptr;
    std::mutex m_queueMutex;
    std::mutex m_stateMutex;
    std::condition_variable m_doneCond;     // synchronous completion (queue mutex)
    std::condition_variable m_stateCond;    // state change (state mutex)
    std::condition_variable m_workerCond;   // queue not empty, start and exit handshake
    uint64_t m_stateGeneration = 0;         // counts Signal calls (state mutex)
    bool m_running = true;
    bool m_destroyed = false;
    bool m_workerStarted = false;
    bool m_workerExited = false;
    int32_t m_runningCount = 0;
    std::atomic<uint32_t> m_state{STATE_IDLE};
    std::atomic<int32_t> m_pausedSeekPos{0};
    LqMediaPlayer* m_player;
    sp<InvokeExecutor> m_invokeExecutor;
    std::atomic<int32_t> m_lastSyncResult{0};
    int32_t m_instIndex;
    std::atomic<int32_t> m_stateWaitMs;
    bool m_shutdown = false;
    mutable std::mutex m_threadMutex;
    pthread_t m_workerThread{};
    bool m_workerThreadValid = false;
};

}  // namespace android
