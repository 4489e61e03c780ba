/*
 * Keeps one process-wide count of players begun and not yet ended, and lets a caller block until
 * it reaches zero. Each Begin needs one matching End, or the wait runs to its limit.
 */
#include "PlayerLife.h"

#include <condition_variable>
#include <mutex>

namespace android {

namespace {

struct Life {
    std::mutex lock;
    std::condition_variable ended;
    int32_t unfinished = 0;
};

// Never destroyed: a worker may end its player while the process runs its exit handlers.
Life& TheLife() {
    static Life* life = new Life;
    return *life;
}

}  // namespace

void PlayerLife::Begin() {
    std::lock_guard<std::mutex> g(TheLife().lock);
    ++TheLife().unfinished;
}

void PlayerLife::End() {
    Life& life = TheLife();
    std::lock_guard<std::mutex> g(life.lock);
    // Going from 2 to 1 wakes nobody; waiters care only about zero.
    if (--life.unfinished == 0) life.ended.notify_all();
}

int32_t PlayerLife::Unfinished() {
    std::lock_guard<std::mutex> g(TheLife().lock);
    return TheLife().unfinished;
}

bool PlayerLife::WaitForNoneForTest(std::chrono::milliseconds limit) {
    Life& life = TheLife();
    std::unique_lock<std::mutex> l(life.lock);
    // A count already at zero returns true at once, even with a zero limit; false means the limit
    // passed with players left.
    return life.ended.wait_for(l, limit, [&] { return life.unfinished == 0; });
}

}  // namespace android
