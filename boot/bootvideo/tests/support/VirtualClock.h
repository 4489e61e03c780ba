// A simulated clock for the boot video's tests. Time moves only when the driver thread (the one
// running the program's main sequence) sleeps: it then advances to the next wake-up of the other
// sleeping threads (the countdown), lets them run until they sleep again, and goes on to its
// own wake-up. Runs are therefore the same every time and take no real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "BootvideoClock.h"

class VirtualClock : public bootvideo::Clock {
public:
    // The thread that constructs the clock is the driver unless SetDriver names another.
    VirtualClock() : mDriver(std::this_thread::get_id()) {}
    void SetDriver(std::thread::id driver) {
        std::lock_guard<std::mutex> g(mLock);
        mDriver = driver;
    }

    int64_t NowMs() override {
        std::lock_guard<std::mutex> g(mLock);
        return mNow;
    }

    bool SleepMs(int64_t ms, const std::atomic<bool>* cancel = nullptr) override {
        if (ms < 0) ms = 0;
        std::unique_lock<std::mutex> l(mLock);
        if (std::this_thread::get_id() == mDriver) {
            int64_t target = mNow + ms;
            for (;;) {
                // Threads just started, or woken, run until they sleep again.
                mCond.wait(l, [this] { return mBusy == 0; });
                if (!mWakes.empty() && *mWakes.begin() <= target) {
                    mNow = std::max(mNow, *mWakes.begin());
                    while (!mWakes.empty() && *mWakes.begin() <= mNow) {
                        mWakes.erase(mWakes.begin());
                        ++mBusy;
                    }
                    mCond.notify_all();
                    mCond.wait(l, [this] { return mBusy == 0; });
                    continue;
                }
                mNow = target;
                return true;
            }
        }
        // Another thread: it sleeps until the driver's time passes its wake-up.
        if (tSeenBy != this && mStarting > 0) {  // the first sleep of a thread just started
            tSeenBy = this;
            --mStarting;
            --mBusy;
            mCond.notify_all();
        }
        if (tBusyOn == this) {
            tBusyOn = nullptr;
            --mBusy;
            mCond.notify_all();
        }
        if (cancel != nullptr && cancel->load()) return false;
        int64_t wake = mNow + ms;
        mWakes.insert(wake);
        mCond.wait(l, [&] { return mNow >= wake || (cancel != nullptr && cancel->load()); });
        if (mNow >= wake && mWakes.count(wake) == 0) {
            tBusyOn = this;  // counted as running until it sleeps again
            return true;
        }
        auto it = mWakes.find(wake);
        if (it != mWakes.end()) mWakes.erase(it);
        return false;
    }

    void ThreadStarting() override {
        std::lock_guard<std::mutex> g(mLock);
        ++mStarting;
        ++mBusy;
    }

    void WakeSleepers() override {
        std::lock_guard<std::mutex> g(mLock);
        mCond.notify_all();
    }

    // A thread that ends after a wake-up without sleeping again calls this (the countdown's
    // loop does not: it always sleeps again or is cancelled inside a sleep).
    void ThreadDone() { ThreadBlocking(); }

    // Threads other than the driver sleeping on the clock now.
    size_t SleepersForTest() {
        std::lock_guard<std::mutex> g(mLock);
        return mWakes.size();
    }

    // Runs when the driver thread says it blocks outside the clock (nullptr: nothing).
    void SetDriverBlockingHook(std::function<void()> hook) {
        std::lock_guard<std::mutex> g(mLock);
        mDriverBlocking = std::move(hook);
    }

    // A thread that blocks outside the clock, or ends, no longer holds time back.
    void ThreadBlocking() override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> g(mLock);
            if (std::this_thread::get_id() == mDriver) hook = mDriverBlocking;
        }
        if (hook) hook();
        std::lock_guard<std::mutex> g(mLock);
        if (tSeenBy != this && mStarting > 0) {
            tSeenBy = this;
            --mStarting;
            --mBusy;
            mCond.notify_all();
        }
        if (tBusyOn == this) {
            tBusyOn = nullptr;
            --mBusy;
            mCond.notify_all();
        }
    }

private:
    static thread_local VirtualClock* tBusyOn;
    static thread_local VirtualClock* tSeenBy;
    int mStarting = 0;
    std::mutex mLock;
    std::condition_variable mCond;
    std::thread::id mDriver;
    int64_t mNow = 0;
    std::multiset<int64_t> mWakes;
    int mBusy = 0;
    std::function<void()> mDriverBlocking;
};

inline thread_local VirtualClock* VirtualClock::tBusyOn = nullptr;
inline thread_local VirtualClock* VirtualClock::tSeenBy = nullptr;
