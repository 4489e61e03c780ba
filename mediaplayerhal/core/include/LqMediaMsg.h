// Per-player notification thread "LqMediaPlayer_LqMsg": an eventfd and epoll looper that
// carries queued notifications to their handlers, so that neither the middleware's threads nor
// a caller's thread ever calls the client.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <utils/RefBase.h>
#include <utils/Thread.h>

#include "PlayerLife.h"

namespace android {

// Message code that ends the notification thread; it bypasses the player's notification switch.
constexpr int32_t LQ_MSG_EXIT = 0xfffe;
// Codes above this are internal to the service and never reach the client.
constexpr int32_t LQ_MSG_INTERNAL_BASE = 10000;

// One notification: (msg, ext1, ext2) and an owned heap copy of the parcel's data bytes.
struct LqMessage {
    int32_t msg = 0;
    int32_t ext1 = 0;
    int32_t ext2 = 0;
    uint8_t* data = nullptr;   // new[]'d copy, or null
    int32_t size = 0;

    LqMessage() = default;
    LqMessage(int32_t m, int32_t e1, int32_t e2) : msg(m), ext1(e1), ext2(e2) {}
    // Copies `length` bytes (no copy when the allocation fails or length is 0).
    void CopyData(const void* bytes, size_t length);
    // Frees the data copy.
    void FreeData();
};

class LqMessageHandler : public virtual RefBase {
public:
    // Runs on the notification thread. Takes ownership of message.data (frees it).
    virtual void HandleMessage(LqMessage& message) = 0;

protected:
    ~LqMessageHandler() override = default;
};

struct LqMessagePackage {
    sp<LqMessageHandler> handler;
    LqMessage message;
};

// eventfd registered for EPOLLIN in an epoll set.
class LqLooper : public RefBase {
public:
    explicit LqLooper(int32_t instIndex);
    int32_t Init();                 // 0, or -1 when a descriptor could not be made
    int32_t Wait(int32_t timeoutMs);  // epoll_wait result (events seen, 0 on time-out, -1 error)
    void WakeUp();
    void WakeDown();
    bool IsInited() const { return m_inited; }

protected:
    ~LqLooper() override;

private:
    int m_eFd = -1;
    int m_epFd = -1;
    bool m_inited = false;
    int32_t m_instIndex;
};

class LqMediaMsg : public Thread {
    PlayerLife::Mark m_life;   // first member: ends after everything else of the loop

public:
    // ReadMsg answers.
    static constexpr int32_t POLL_CALLBACK = -2;   // at least one message handled
    static constexpr int32_t POLL_TIMEOUT = -1;    // nothing handled
    static constexpr const char* kThreadName = "LqMediaPlayer_LqMsg";

    explicit LqMediaMsg(int32_t instIndex);

    // Initialises the looper and starts the thread (priority 10). 0 or -1.
    int32_t Init();
    // Queues a message for handler and wakes the thread; takes ownership of message.data (freed
    // when the message is dropped). Always 0.
    int32_t PostMessage(const sp<LqMessageHandler>& handler, const LqMessage& message);
    // Waits up to timeoutMs, then runs every queued message. POLL_CALLBACK or POLL_TIMEOUT.
    int32_t ReadMsg(int32_t timeoutMs);
    // Runs what is queued until nothing is left.
    void Flush();
    // Set by the handler when it takes the exit message; the thread drains and ends.
    void SetExit() { m_isExit = true; }
    bool IsExit() const { return m_isExit; }
    size_t PendingCount();

protected:
    ~LqMediaMsg() override;

private:
    bool threadLoop() override;
    status_t readyToRun() override;
    void MessageProcess();

    sp<LqLooper> m_looper;
    std::atomic<bool> m_isExit{false};
    int32_t m_instIndex;
    std::mutex m_mutex;
    std::vector<LqMessagePackage> m_messages;
    bool m_started = false;
};

}  // namespace android
