// Hands messages from posting threads to their handlers on one worker thread. PostMessage queues a
// message under m_mutex and wakes LqLooper, an eventfd watched by epoll; MessageProcess waits in
// ReadMsg, which empties the queue. Init has to succeed before the thread runs. Once m_isExit is
// set, new messages are refused and the thread handles what is left before it ends.
#define LOG_TAG "LP_MediaMsg"

#include "LqMediaMsg.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <new>

#include <log/log.h>

#include "LqLog.h"


namespace android {

namespace {
// Linux ignores this size, but it must be greater than zero.
constexpr int kEpollSize = 8;
constexpr int kMaxEvents = 16;
constexpr int32_t kReadTimeoutMs = 50;
// Forty idle polls of 50 ms each make about one heartbeat log every 2 seconds.
constexpr int32_t kHeartBeatPolls = 40;
constexpr int32_t kThreadPriority = 10;
}  // namespace

// ---- LqMessage

void LqMessage::CopyData(const void* bytes, size_t length) {
    // The old data goes first, so the bytes passed in must not be this message's own. If the copy
    // cannot be made, the message stays empty, with null data and size 0.
    FreeData();
    if (bytes == nullptr || length == 0 || length > INT32_MAX) return;
    uint8_t* copy = new (std::nothrow) uint8_t[length];
    if (copy == nullptr) return;
    memcpy(copy, bytes, length);
    data = copy;
    size = static_cast<int32_t>(length);
}

void LqMessage::FreeData() {
    delete[] data;
    // Clearing the pointer makes a second call harmless.
    data = nullptr;
    size = 0;
}

// ---- LqLooper

LqLooper::LqLooper(int32_t instIndex) : m_instIndex(instIndex) {}

LqLooper::~LqLooper() {
    if (m_eFd >= 0) close(m_eFd);
    if (m_epFd >= 0) close(m_epFd);
}

int32_t LqLooper::Init() {
    if (m_inited) {
        LQ_LOGW(m_instIndex, "already inited");
        return 0;
    }
    // Non-blocking, so that WakeDown returns instead of hanging when there is nothing to read.
    m_eFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_eFd < 0) {
        LQ_LOGE(m_instIndex, "create event fd failed! error: %s", strerror(errno));
        return -1;
    }
    m_epFd = epoll_create(kEpollSize);
    if (m_epFd < 0) {
        LQ_LOGE(m_instIndex, "create epoll failed! error: %s", strerror(errno));
        close(m_eFd);
        m_eFd = -1;
        return -1;
    }
    struct epoll_event item;
    memset(&item, 0, sizeof(item));
    item.events = EPOLLIN;
    item.data.fd = m_eFd;
    if (epoll_ctl(m_epFd, EPOLL_CTL_ADD, m_eFd, &item) != 0) {
        LQ_LOGE(m_instIndex, "call epoll_ctl, add eventfd failed! error: %s", strerror(errno));
        close(m_eFd);
        close(m_epFd);
        // Both descriptors go back to -1, which keeps the destructor from closing them again.
        m_eFd = -1;
        m_epFd = -1;
        return -1;
    }
    m_inited = true;
    return 0;
}

// Returns the epoll count: 0 on timeout, negative on failure or before Init.
int32_t LqLooper::Wait(int32_t timeoutMs) {
    if (!m_inited) return -1;
    struct epoll_event events[kMaxEvents];
    int count = epoll_wait(m_epFd, events, kMaxEvents, timeoutMs);
    for (int i = 0; i < count; ++i) {
        if (events[i].data.fd != m_eFd) continue;
        if (events[i].events & EPOLLIN) {
            // The counter has to be read, or epoll would report the descriptor again at once.
            WakeDown();
        } else {
            LQ_LOGW(m_instIndex, "Ignoring unexpected epoll events on wake event fd.");
        }
    }
    return count;
}

void LqLooper::WakeUp() {
    if (!m_inited) return;
    uint64_t value = 1;
    ssize_t n;
    do {
        n = write(m_eFd, &value, sizeof(value));
    } while (n < 0 && errno == EINTR);
    // EAGAIN means the counter is full; the descriptor is then readable anyway, so the wake-up is
    // not lost.
    if (n != static_cast<ssize_t>(sizeof(value)) && errno != EAGAIN) {
        LQ_LOGW(m_instIndex, "write wake signal failed! m_eFd=%d error: %s", m_eFd, strerror(errno));
    }
}

void LqLooper::WakeDown() {
    uint64_t value = 0;
    ssize_t n;
    do {
        // One read resets the counter to 0, however many wake-ups it had collected.
        n = read(m_eFd, &value, sizeof(value));
    } while (n < 0 && errno == EINTR);
}

// ---- LqMediaMsg

LqMediaMsg::LqMediaMsg(int32_t instIndex)
    : Thread(false), m_looper(new (std::nothrow) LqLooper(instIndex)), m_instIndex(instIndex) {}

LqMediaMsg::~LqMediaMsg() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& package : m_messages) package.message.FreeData();
    m_messages.clear();
}

int32_t LqMediaMsg::Init() {
    // The looper must be ready before the thread starts waiting on it.
    if (m_looper == nullptr || m_looper->Init() != 0) return -1;
    if (run(kThreadName, kThreadPriority) != NO_ERROR) {
        LQ_LOGE(m_instIndex, "run %s failed", kThreadName);
        return -1;
    }
    m_started = true;
    return 0;
}

status_t LqMediaMsg::readyToRun() {
    // The platform's thread helpers do not name threads on every build; the kernel keeps the
    // first 15 characters.
    prctl(PR_SET_NAME, kThreadName, 0, 0, 0);
    return NO_ERROR;
}

// Returns 0 for refused messages too, so the caller cannot tell them from queued ones.
int32_t LqMediaMsg::PostMessage(const sp<LqMessageHandler>& handler, const LqMessage& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_isExit) {
        LQ_LOGW(m_instIndex, "LqMediaMsg is exit, cannot PostMessage");
    } else if (m_looper != nullptr && handler != nullptr) {
        m_messages.push_back(LqMessagePackage{handler, message});
        m_looper->WakeUp();
        return 0;
    }
    {
        LqMessage dropped = message;
        dropped.FreeData();
    }
    return 0;
}

size_t LqMediaMsg::PendingCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

int32_t LqMediaMsg::ReadMsg(int32_t timeoutMs) {
    if (m_looper == nullptr) return POLL_TIMEOUT;
    // The result is not needed: the queue is checked after a timeout as well.
    m_looper->Wait(timeoutMs);
    bool handled = false;
    for (;;) {
        LqMessagePackage package;
        {
            // The lock covers only the removal. The handler runs without it and may call
            // PostMessage itself.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_messages.empty()) break;
            package = m_messages.front();
            m_messages.erase(m_messages.begin());
        }
        package.handler->HandleMessage(package.message);
        handled = true;
    }
    return handled ? POLL_CALLBACK : POLL_TIMEOUT;
}

// Runs the handlers on the calling thread.
void LqMediaMsg::Flush() {
    while (ReadMsg(0) == POLL_CALLBACK) {
    }
}

void LqMediaMsg::MessageProcess() {
    int32_t idlePolls = 0;
    while (!m_isExit) {
        int32_t result = ReadMsg(kReadTimeoutMs);
        if (result == POLL_CALLBACK) continue;
        if (result == POLL_TIMEOUT) {
            // Handled messages do not reset the count, so it covers idle polls since the last
            // heartbeat.
            if (++idlePolls >= kHeartBeatPolls) {
                idlePolls = 0;
                LQ_LOGD(m_instIndex, "POLL_WAKE heart beat");
            }
            continue;
        }
        LQ_LOGW(m_instIndex, "unknown status %d", result);
    }
    LQ_LOGI(m_instIndex, "thread exit loop, flush");
    while (ReadMsg(kReadTimeoutMs) == POLL_CALLBACK) {
    }
}

bool LqMediaMsg::threadLoop() {
    MessageProcess();
    // False tells the platform's Thread not to call threadLoop again.
    return false;
}

}  // namespace android
