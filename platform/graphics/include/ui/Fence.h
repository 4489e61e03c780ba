// Sync fence of libui over a file descriptor (on the host: an eventfd that is readable once the
// fence has signalled).
#pragma once

#include <utils/Errors.h>
#include <utils/LightRefBase.h>
#include <utils/StrongPointer.h>

namespace android {

class Fence : public LightRefBase<Fence> {
public:
    static const sp<Fence> NO_FENCE;
    enum { TIMEOUT_NEVER = -1 };

    Fence() = default;
    // Takes ownership of the descriptor.
    explicit Fence(int fenceFd) : mFenceFd(fenceFd) {}
    ~Fence();
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;

    bool isValid() const { return mFenceFd != -1; }
    int get() const { return mFenceFd; }
    int getFd() const { return mFenceFd; }
    // A new descriptor for the same fence (-1 without one).
    int dup() const;
    // OK when signalled (or without descriptor), -ETIME when the time-out passed, -errno else.
    status_t wait(int timeoutMs) const;
    status_t waitForever(const char* logname) const;

private:
    int mFenceFd = -1;
};

}  // namespace android
