// Per-domain binder state: the thread pool that serves incoming calls.
#pragma once

#include <utils/RefBase.h>

#include <atomic>

namespace android {
namespace hardware {

class IBinder;

class ProcessState : public virtual RefBase {
public:
    // The state of the binder domain the calling thread belongs to.
    static sp<ProcessState> self();

    void startThreadPool();
    bool isThreadPoolStarted() const;
    // How many times startThreadPool was called in this domain.
    int startThreadPoolCalls() const;
    void setThreadPoolConfiguration(size_t maxThreads, bool callerJoinsPool);
    size_t getMaxThreads() const { return mMaxThreads; }
    sp<IBinder> getContextObject(const sp<IBinder>& caller);

private:
    friend class BinderDomain;
    ProcessState() = default;

    std::atomic<int> mStartCalls{0};
    std::atomic<size_t> mMaxThreads{15};
    wp<class BinderDomain> mDomain;
};

}  // namespace hardware
}  // namespace android
