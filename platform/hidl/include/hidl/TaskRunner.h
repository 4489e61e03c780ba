#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace android {
namespace hardware {
namespace details {

// Runs queued tasks one after another on a thread of its own, started on the first push.
class TaskRunner {
public:
    using Task = std::function<void()>;

    TaskRunner();
    // Tasks still queued run to the end on the runner's thread, which then exits.
    ~TaskRunner();

    // Sets the most tasks that may wait in the queue.
    void start(size_t limit);
    // False (the task is dropped) when the queue already holds `limit` tasks.
    bool push(const Task& task);

private:
    struct Queue;
    std::shared_ptr<Queue> mQueue;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
