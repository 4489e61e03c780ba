// The floor of a two-way call between threads, shared by the transport benchmarks: one futex
// wake and one wait each way.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace yqbench {

using Clock = std::chrono::steady_clock;

inline double nsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

inline long futex(std::atomic<int>* word, int op, int value) {
    return syscall(SYS_futex, reinterpret_cast<int*>(word), op, value, nullptr, nullptr, 0);
}

// The two sides of `rounds` ping-pongs over one word (0: the caller's turn, 1: the peer's).
inline void pingRounds(std::atomic<int>& turn, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        turn.store(1, std::memory_order_release);
        futex(&turn, FUTEX_WAKE_PRIVATE, 1);
        while (turn.load(std::memory_order_acquire) != 0) futex(&turn, FUTEX_WAIT_PRIVATE, 1);
    }
}

inline void pongRounds(std::atomic<int>& turn, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        while (turn.load(std::memory_order_acquire) != 1) futex(&turn, FUTEX_WAIT_PRIVATE, 0);
        turn.store(0, std::memory_order_release);
        futex(&turn, FUTEX_WAKE_PRIVATE, 1);
    }
}

// Nanoseconds per round trip of `rounds` ping-pongs between this thread and a peer.
inline double futexPingPongNs(int rounds) {
    std::atomic<int> turn{0};
    std::thread peer([&] { pongRounds(turn, rounds); });
    auto start = Clock::now();
    pingRounds(turn, rounds);
    double ns = nsSince(start) / rounds;
    peer.join();
    return ns;
}

// With --benchmark_repetitions the runs also report their fastest one: on a shared machine
// the minimum is the steadiest figure, the median the typical one.
inline double fastest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

}  // namespace yqbench
