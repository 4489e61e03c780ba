/*
 * Owns a fence descriptor, closes it on destruction and turns wait results into status codes; a
 * descriptor of -1 means no fence, which waits successfully at once.
 */
#include <ui/Fence.h>

#include <errno.h>
#include <log/log.h>
#include <unistd.h>

namespace yqgfx {
int WaitFenceFd(int fd, int timeoutMs);
}

namespace android {

const sp<Fence> Fence::NO_FENCE = sp<Fence>(new Fence);

Fence::~Fence() {
    if (mFenceFd != -1) close(mFenceFd);
}

int Fence::dup() const { return mFenceFd == -1 ? -1 : ::dup(mFenceFd); }

status_t Fence::wait(int timeoutMs) const {
    if (mFenceFd == -1) return NO_ERROR;
    int r = yqgfx::WaitFenceFd(mFenceFd, timeoutMs);
    // Zero means the timeout ran out; negative values are passed on as errors.
    if (r > 0) return NO_ERROR;
    if (r == 0) return -ETIME;
    return r;
}

status_t Fence::waitForever(const char* logname) const {
    status_t err = wait(TIMEOUT_NEVER);
    if (err != NO_ERROR) ALOGE("%s: fence wait failed: %d", logname ? logname : "Fence", err);
    return err;
}

}  // namespace android
