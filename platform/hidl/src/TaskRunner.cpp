/*
 * Runs pushed tasks in order on one background thread, which the first accepted push starts. The
 * detached thread shares ownership of the queue, so destroying the runner neither waits nor drops
 * work: the thread empties the queue and then exits.
 */
#include <hidl/TaskRunner.h>

#include <thread>

namespace android {
namespace hardware {
namespace details {

struct TaskRunner::Queue {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<Task> tasks;
    size_t limit = SIZE_MAX;
    bool threadStarted = false;
    bool ownerGone = false;
};

TaskRunner::TaskRunner() : mQueue(std::make_shared<Queue>()) {}

TaskRunner::~TaskRunner() {
    std::lock_guard<std::mutex> g(mQueue->lock);
    mQueue->ownerGone = true;
    mQueue->cv.notify_all();
}

void TaskRunner::start(size_t limit) {
    std::lock_guard<std::mutex> g(mQueue->lock);
    mQueue->limit = limit;
}

bool TaskRunner::push(const Task& task) {
    std::unique_lock<std::mutex> l(mQueue->lock);
    // With a limit of 2, a push that finds two tasks waiting is refused. The task being run has
    // already left the deque and does not count.
    if (mQueue->tasks.size() >= mQueue->limit) return false;
    mQueue->tasks.push_back(task);
    if (!mQueue->threadStarted) {
        mQueue->threadStarted = true;
        std::shared_ptr<Queue> q = mQueue;
        std::thread([q] {
            std::unique_lock<std::mutex> lk(q->lock);
            for (;;) {
                q->cv.wait(lk, [&] { return !q->tasks.empty() || q->ownerGone; });
                if (q->tasks.empty()) return;  // owner gone and nothing left
                Task t = std::move(q->tasks.front());
                q->tasks.pop_front();
                // A task may push to this same runner, so it runs unlocked. Clearing `t` before
                // relocking also destroys its captures outside the lock.
                lk.unlock();
                t();
                t = nullptr;
                lk.lock();
            }
        }).detach();
    } else {
        mQueue->cv.notify_one();
    }
    return true;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
