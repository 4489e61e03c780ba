// Test seams of the graphics stand-ins.
#pragma once

#include <functional>
#include <stdint.h>

namespace yqgfx {

// Waits for a fence descriptor: answers 1 when signalled, 0 on time-out, -errno on error.
// The default polls the descriptor for readability.
using FenceWaitFn = std::function<int(int fd, int timeoutMs)>;
// Replaces the wait (null restores the default). A test can answer a time-out at once.
void SetFenceWaitForTest(FenceWaitFn fn);
// A wait that never blocks: polls with a zero time-out.
int PollFenceNow(int fd, int timeoutMs);

// A fence descriptor: signalled ones are readable at once, pending ones until SignalFence.
int MakeFenceFd(bool signalled);
void SignalFence(int fd);

// The next `times` locks (after `skip` successful ones) of GraphicBufferMapper fail with status.
void FailLocks(int32_t status, int times = 1, int skip = 0);
void ClearLockFailures();

// Open descriptors of this process (probes 0..4095 with fcntl), for leak checks.
int CountOpenFds();

}  // namespace yqgfx
