// Test stand-in of the player's command queue: one worker thread that runs invoke commands
// through the real invoke executor, with synchronous completion per command.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <binder/Parcel.h>
#include <utils/RefBase.h>

#include "LqPlayerExt.h"

namespace android {

class LqMediaPlayer;
class InvokeCommand;
class VidInvokeCommand;
class AudInvokeCommand;
class SubInvokeCommand;
class PlayerInvokeCommand;
struct InvokeTableEntry;

enum MirrorState : uint32_t {
    STATE_IDLE = 0,
    STATE_INIT = 1,
    STATE_PLAY = 2,
};

class Command {
public:
    Command(uint32_t handle, int32_t type) : m_handle(handle), m_type(type) {}
    virtual ~Command() = default;
    uint32_t m_handle;
    int32_t m_type;
    int32_t m_result = -1;
    bool m_done = false;
};

class CommandInvoke : public Command {
public:
    CommandInvoke(uint32_t handle, Parcel* request, Parcel* reply)
        : Command(handle, 11), m_request(request), m_reply(reply) {}
    Parcel* m_request;
    Parcel* m_reply;
};

class CommandQueue : public RefBase {
public:
    CommandQueue(LqMediaPlayer* player, int32_t index);

    // Makes the five family objects and starts the worker; 0 or -12.
    int32_t Init();
    void Shutdown();

    // Runs an invoke command on the worker and waits for its own result.
    int32_t EnqueueInvoke(uint32_t handle, Parcel* request, Parcel* reply);
    // Runs fn on the worker, blocking the worker until release is set (head-of-line tests).
    void BlockWorker(std::atomic<bool>* entered, std::atomic<bool>* release);

    int32_t DoInvoke(Command* cmd);
    int32_t AssignInvoke(const InvokeTableEntry& entry, const Parcel* request, Parcel* reply);

    uint32_t GetState() const { return m_state.load(); }
    void SetState(uint32_t state) { m_state.store(state); }
    int32_t SetBufferConfigToLqPlayer(uint32_t handle, LqBufferSettings settings);

    sp<InvokeCommand> GetFamily(int32_t family) const;
    LqMediaPlayer* GetPlayer() const { return m_player; }
    void DropFamilies();

    // Calls of SetBufferConfigToLqPlayer.
    struct BufferConfigCall {
        uint32_t handle;
        LqBufferSettings settings;
    };
    std::vector<BufferConfigCall> m_bufferConfigCalls;

protected:
    ~CommandQueue() override;

private:
    void Run();

    LqMediaPlayer* m_player;
    int32_t m_instIndex;
    sp<InvokeCommand> m_invoke;
    sp<PlayerInvokeCommand> m_playerInvoke;
    sp<SubInvokeCommand> m_subInvoke;
    sp<AudInvokeCommand> m_audInvoke;
    sp<VidInvokeCommand> m_vidInvoke;
    std::atomic<uint32_t> m_state{STATE_IDLE};

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Command*> m_queue;
    std::deque<std::atomic<bool>*> m_blocks;
    bool m_running = true;
    std::thread m_worker;
};

}  // namespace android
