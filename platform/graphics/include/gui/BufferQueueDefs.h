#pragma once

namespace android {
namespace BufferQueueDefs {
// Slots of one buffer queue.
enum { NUM_BUFFER_SLOTS = 64 };
}  // namespace BufferQueueDefs
}  // namespace android
