/*
 * Supplies the default steady clock and the global pointer through which another can replace it.
 * To cancel a sleep, the caller sets its flag first and then calls WakeSleepers.
 */
#include "BootvideoClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bootvideo {
namespace {

class SteadyClock : public Clock {
public:
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    bool SleepMs(int64_t ms, const std::atomic<bool>* cancel) override {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
        std::unique_lock<std::mutex> l(mLock);
        if (cancel == nullptr) {
            // The constant false keeps wake-ups meant for other sleepers from shortening this
            // sleep.
            mCond.wait_until(l, until, [] { return false; });
            return true;
        }
        return !mCond.wait_until(l, until, [cancel] { return cancel->load(); });
    }

    void WakeSleepers() override {
        // Taking the lock keeps the notify from falling between a sleeper's check of its flag and
        // its wait, where it would be lost.
        std::lock_guard<std::mutex> g(mLock);
        mCond.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mCond;
};

std::atomic<Clock*> gClock{nullptr};

}  // namespace

Clock& RealClock() {
    static SteadyClock* clock = new SteadyClock;
    return *clock;
}

Clock& GetClock() {
    Clock* c = gClock.load();
    return c != nullptr ? *c : RealClock();
}

void SetClock(Clock* clock) { gClock.store(clock); }

}  // namespace bootvideo
