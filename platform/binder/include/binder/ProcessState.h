// Per-domain binder state: which driver the domain opened and its thread pool.
#pragma once

#include <binder/IBinder.h>

#include <atomic>
#include <string>

namespace android {

class ProcessState : public virtual RefBase {
public:
    // The state of the calling thread's binder domain; opens "/dev/binder" the first time.
    static sp<ProcessState> self();
    // As self(), opening `driver` ("/dev/binder" or "/dev/vndbinder") the first time. Fatal
    // when the domain already opened another driver or the driver does not exist.
    static sp<ProcessState> initWithDriver(const char* driver);

    const std::string& getDriverName() const { return mDriver; }
    // The service manager of this driver.
    sp<IBinder> getContextObject(const sp<IBinder>& caller);

    void startThreadPool();
    status_t setThreadPoolMaxThreadCount(size_t maxThreads);
    size_t getThreadPoolMaxThreadCount() const { return mMaxThreads.load(); }
    // For tests: how many times startThreadPool was called in this domain.
    int startThreadPoolCalls() const { return mStartCalls.load(); }

private:
    explicit ProcessState(const std::string& driver);
    static sp<ProcessState> init(const char* driver, bool requireDriver);

    const std::string mDriver;
    std::atomic<int> mStartCalls{0};
    std::atomic<size_t> mMaxThreads{15};
};

}  // namespace android
