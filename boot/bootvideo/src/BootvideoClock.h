// The boot video player's clock: every sleep and poll of the program goes through it, so a host
// run or a test can replace it.
#pragma once

#include <atomic>
#include <cstdint>

namespace bootvideo {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() = 0;
    // Sleeps `ms` milliseconds. When `cancel` is given, WakeSleepers() ends the sleep early once
    // *cancel is true; answers false when the sleep was cancelled.
    virtual bool SleepMs(int64_t ms, const std::atomic<bool>* cancel = nullptr) = 0;
    // Wakes sleepers whose cancel flag was set.
    virtual void WakeSleepers() = 0;
    // Called just before starting a thread that will sleep on this clock.
    virtual void ThreadStarting() {}
};

// The steady clock of the machine.
Clock& RealClock();
// The clock in use (the real one unless replaced); SetClock(nullptr) restores the real one.
Clock& GetClock();
void SetClock(Clock* clock);

inline int64_t NowMs() { return GetClock().NowMs(); }
inline bool SleepMs(int64_t ms, const std::atomic<bool>* cancel = nullptr) {
    return GetClock().SleepMs(ms, cancel);
}

}  // namespace bootvideo
