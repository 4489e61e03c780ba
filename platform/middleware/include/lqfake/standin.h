// Machinery for writing a stand-in: recording a call, faults and hooks, reset, and a serial
// callback thread. Every stand-in library (middleware, device library, chip SDK) builds on it.
#pragma once

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "lqfake/calls.h"

namespace lqfake {
namespace detail {

// Records the call and applies faults and hooks. A value means: answer it, do nothing else.
std::optional<int32_t> Enter(Call call);

inline Call MakeCall(const char* fn, uint32_t handle, std::vector<int64_t> args = {},
                     const void* bytes = nullptr, size_t size = 0, void* arg = nullptr) {
    Call c;
    c.fn = fn;
    c.handle = handle;
    c.args = std::move(args);
    if (bytes != nullptr && size > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        c.bytes.assign(p, p + size);
    }
    c.arg = arg;
    return c;
}

// dlopen for plug-ins: a bare name is looked for next to the stand-in libraries first, then
// through the usual search path.
void* OpenLibrary(const char* name);

// Functions run by lqfake::Reset(); lower order runs first.
void RegisterReset(int order, std::function<void()> fn);

// One thread that runs posted jobs in order. Jobs never run with the queue lock held.
class Dispatcher {
public:
    explicit Dispatcher(const char* name);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    void Post(std::function<void()> job);
    // Waits until the queue is empty and no job runs (real time).
    bool WaitIdle(int timeoutMs);
    // Drops queued jobs and waits for the running one, unless called from the thread itself.
    void DropAndDrain();
    bool OnThisThread() const { return std::this_thread::get_id() == mThread.get_id(); }
    // Stops the thread (after DropAndDrain semantics); idempotent.
    void Stop();

private:
    void Loop();
    std::string mName;
    std::mutex mLock;
    std::condition_variable mCond;
    std::deque<std::function<void()>> mJobs;
    bool mRunning = false;
    bool mStop = false;
    std::thread mThread;
};

}  // namespace detail
}  // namespace lqfake
