// A real pause for a service thread that a fuzz target never joins (a detached checker that
// keeps running while a live client's record remains). Once the process starts to exit, the
// thread is held for good in its next pause, so that it touches nothing while the process's
// statics are destroyed; ParkAtExit, registered after the first input, waits for that (or for
// the thread to have ended by itself, which `running` tells under the service's own lock).
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace yqfuzz {

class ParkingPause {
public:
    // The pause to install as the service's wait.
    static void Pause(uint32_t microseconds) {
        State& s = TheState();
        {
            std::unique_lock<std::mutex> l(s.lock);
            if (s.exiting) {
                s.parked = true;
                s.cv.notify_all();
                s.cv.wait(l, [] { return false; });
            }
        }
        usleep(microseconds);
    }

    // Registers, once, the exit step that parks the thread. `running` answers whether the
    // thread still runs; it must read the service's state under the lock the thread itself
    // takes when it decides to end, so that all the thread did happens before the exit.
    static void ParkAtExit(std::function<bool()> running) {
        State& s = TheState();
        std::lock_guard<std::mutex> g(s.lock);
        if (s.registered) return;
        s.registered = true;
        s.running = std::move(running);
        std::atexit(&Park);
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable cv;
        bool exiting = false;
        bool parked = false;
        bool registered = false;
        std::function<bool()> running;
    };

    // Never destroyed: a parked thread waits on it while the statics go.
    static State& TheState() {
        static State* s = new State();
        return *s;
    }

    static void Park() {
        State& s = TheState();
        std::unique_lock<std::mutex> l(s.lock);
        s.exiting = true;
        while (!s.parked) {
            l.unlock();
            bool stillRunning = s.running();
            l.lock();
            if (!stillRunning || s.parked) break;
            s.cv.wait_for(l, std::chrono::milliseconds(1));
        }
    }
};

}  // namespace yqfuzz
