/*
 * Runs invoke requests as the tests' player does, spread over the calling thread and one worker
 * thread. LqMediaPlayer::Invoke first applies the gate and the pre-invoke stage on the caller,
 * then queues the request and sleeps until the worker has run it through DoInvoke. One mutex and
 * one condition variable guard the queue, the completion flags and the stop flag. NewResource must
 * come before the first Invoke, and Release stops the worker before the objects its commands use
 * are dropped.
 */
#include "CommandQueue.h"
#include "LqMediaPlayer.h"

#include <utils/String8.h>

#include "InvokeCommand.h"
#include "LqSubtitleManager.h"
#include "PreInvokeSetting.h"
#include "Property.h"
#include "VideoSurface.h"

namespace android {

// ---------------------------------------------------------------- queue

CommandQueue::CommandQueue(LqMediaPlayer* player, int32_t index) : m_player(player), m_instIndex(index) {}

// A thread still joinable when destroyed would end the process, so the worker is joined here even
// if nobody called Shutdown.
CommandQueue::~CommandQueue() { Shutdown(); }

int32_t CommandQueue::Init() {
    m_invoke = new InvokeCommand(m_player, m_instIndex);
    m_vidInvoke = new VidInvokeCommand(m_player, m_instIndex);
    m_audInvoke = new AudInvokeCommand(m_player, m_instIndex);
    m_subInvoke = new SubInvokeCommand(m_player, m_instIndex);
    m_playerInvoke = new PlayerInvokeCommand(m_player, m_instIndex);
    // Started last so that the family objects exist before the worker can pick up a command.
    m_worker = std::thread([this] { Run(); });
    return 0;
}

void CommandQueue::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_cond.notify_all();
    }
    // Joined outside the lock, since the worker needs the mutex to finish. The joinable test makes
    // a second call harmless.
    if (m_worker.joinable()) m_worker.join();
}

void CommandQueue::DropFamilies() {
    m_invoke.clear();
    m_vidInvoke.clear();
    m_audInvoke.clear();
    m_subInvoke.clear();
    m_playerInvoke.clear();
}

sp<InvokeCommand> CommandQueue::GetFamily(int32_t family) const {
    switch (family) {
        case INVOKE_FAMILY_BASE: return m_invoke;
        case INVOKE_FAMILY_VIDEO: return m_vidInvoke;
        case INVOKE_FAMILY_AUDIO: return m_audInvoke;
        case INVOKE_FAMILY_SUBTITLE: return m_subInvoke;
        case INVOKE_FAMILY_PLAYER: return m_playerInvoke;
        default: return nullptr;
    }
}

int32_t CommandQueue::EnqueueInvoke(uint32_t handle, Parcel* request, Parcel* reply) {
    // Lives on this stack frame while the queue holds its address, so the function must not return
    // before m_done is set.
    CommandInvoke cmd(handle, request, reply);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.push_back(&cmd);
    m_cond.notify_all();
    // The worker sleeps on the same condition variable, so wake-ups meant for others occur; the
    // predicate filters them out.
    m_cond.wait(lock, [&cmd] { return cmd.m_done; });
    return cmd.m_result;
}

void CommandQueue::BlockWorker(std::atomic<bool>* entered, std::atomic<bool>* release) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks.push_back(entered);
    m_blocks.push_back(release);
    // A null entry stands for a block request. Its two flags go into m_blocks under the same lock,
    // so entries and flag pairs stay in step.
    m_queue.push_back(nullptr);
    m_cond.notify_all();
}

void CommandQueue::Run() {
    for (;;) {
        Command* cmd = nullptr;
        std::atomic<bool>* entered = nullptr;
        std::atomic<bool>* release = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [this] { return !m_queue.empty() || !m_running; });
            // Reached with an empty queue only when stopping, so commands queued before Shutdown
            // still run and their callers wake.
            if (m_queue.empty()) return;
            cmd = m_queue.front();
            m_queue.pop_front();
            if (cmd == nullptr) {
                entered = m_blocks.front();
                m_blocks.pop_front();
                release = m_blocks.front();
                m_blocks.pop_front();
            }
        }
        if (cmd == nullptr) {
            entered->store(true);
            while (!release->load()) std::this_thread::yield();
            continue;
        }
        // Runs without the mutex, so other threads can queue work meanwhile.
        int32_t result = DoInvoke(cmd);
        std::lock_guard<std::mutex> lock(m_mutex);
        cmd->m_result = result;
        cmd->m_done = true;
        // Notified while still locked: the waiter cannot return and destroy cmd until the worker
        // has released the mutex.
        m_cond.notify_all();
    }
}

int32_t CommandQueue::SetBufferConfigToLqPlayer(uint32_t handle, LqBufferSettings settings) {
    m_bufferConfigCalls.push_back({handle, settings});
    return 0;
}

// ---------------------------------------------------------------- player

LqMediaPlayer::LqMediaPlayer(int32_t index) : m_instIndex(index) {}

LqMediaPlayer::~LqMediaPlayer() { Release(); }

int32_t LqMediaPlayer::NewResource() {
    m_property = new Property();
    m_preInvoke = new PreInvokeSetting(this, m_instIndex);
    m_cmdQueue = new CommandQueue(this, m_instIndex);
    // m_hasVideoSurface is read only here, so a test must clear it before this call.
    if (m_hasVideoSurface) m_videoSurface = new VideoSurface(m_instIndex, nullptr);
    return m_cmdQueue->Init();
}

void LqMediaPlayer::Release() {
    // Comes first because running commands may still use the objects cleared below. The null test
    // allows a repeated Release, as the destructor calls it again.
    if (m_cmdQueue != nullptr) m_cmdQueue->Shutdown();
    m_cmdQueue.clear();
    m_preInvoke.clear();
    m_videoSurface.clear();
    m_subManager.clear();
}

sp<VideoSurface> LqMediaPlayer::GetVideoSurface() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_videoSurface;
}

sp<LqSubtitleManager> LqMediaPlayer::GetSubManager() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_subManager == nullptr) m_subManager = new LqSubtitleManager(m_instIndex);
    return m_subManager;
}

sp<CommandQueue> LqMediaPlayer::GetCmdQueue() const { return m_cmdQueue; }

Property* LqMediaPlayer::GetProperty() const { return m_property.get(); }

int32_t LqMediaPlayer::SetReferer(const String16& referer, int32_t length) {
    String8 utf8(referer);
    // The length counts bytes of the converted UTF-8 text and must not exceed it, since assign
    // copies exactly that many.
    m_referer.assign(utf8.string(), static_cast<size_t>(length));
    return 0;
}

int32_t LqMediaPlayer::SetUserAgent(const String16& userAgent, int32_t length) {
    String8 utf8(userAgent);
    m_userAgent.assign(utf8.string(), static_cast<size_t>(length));
    return 0;
}

int32_t LqMediaPlayer::SelectSubtitleTrack(int32_t index, bool select) {
    m_selectCalls.emplace_back(index, select);
    return 0;
}

LqMediaPlayer::InvokeAnswer LqMediaPlayer::Invoke(const std::vector<uint8_t>& bytes) {
    Parcel request;
    Parcel reply;
    request.setData(bytes.data(), bytes.size());
    request.setDataPosition(0);
    const int32_t id = request.readInt32();
    // Copies the reply bytes when called, so everything must be written to the reply beforehand.
    auto answer = [&reply](int32_t status) {
        return InvokeAnswer{status, std::vector<uint8_t>(reply.data(), reply.data() + reply.dataSize())};
    };
    if (id == CMD_SET_BUFFER_UNDERRUN && m_prepareStarted.load()) {
        reply.writeInt32(-1);
        return answer(kInvokeRequestFailed);
    }
    // The id was consumed above; each stage gets the request rewound to its start.
    request.setDataPosition(0);
    if (m_preInvoke->PreInvoke(request, reply) == 0) return answer(0);
    request.setDataPosition(0);
    if (m_cmdQueue->GetState() == STATE_IDLE) {
        reply.writeInt32(kInvokeNotAllowed);
        return answer(0);
    }
    const int32_t result = m_cmdQueue->EnqueueInvoke(GetLqPlayer(), &request, &reply);
    // No family knew the id, so the request is rewound for the custom hook, and the status reports
    // failure whatever that hook returns.
    if (result == kInvokeUnknownId) {
        request.setDataPosition(0);
        CustomInvoke(request, reply);
        return answer(kInvokeRequestFailed);
    }
    return answer(0);
}

}  // namespace android
