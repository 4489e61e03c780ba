// Test seams of the audio output service.
#pragma once

#include <cstdint>
#include <functional>

namespace android {
namespace qvaoservice_testing {

// Replaces the 200 ms pause between two gain-compensation cycles. The function is called on
// the gain thread with the pause in milliseconds and with `running` telling whether the
// thread is still wanted; it returns when the next cycle may run. Null restores the default.
using CompensationWait = std::function<void(uint32_t ms, const std::function<bool()>& running)>;
void SetCompensationWait(CompensationWait wait);

// The cast handle and whether the gain thread and a ring exist (for assertions).
uint32_t CastHandle();
bool CompensationRunning();
bool HasRing();

}  // namespace qvaoservice_testing
}  // namespace android
