// Helpers of the subtitle manager tests and benchmark: a manager posting to a stand-in
// producer, driven through the subtitle output stand-in's callbacks.
#pragma once

#include <yqgfx/FakeProducer.h>

#include <cstdint>
#include <string>

#include "LqSubtitleManager.h"
#include "SubtitleTestSupport.h"

namespace subtest {

// Output handle the manager's callbacks are registered under.
constexpr uint32_t kSoHandle = 7;

// Registers the manager's draw and clear callbacks with the subtitle output stand-in.
int RegisterCallbacks(const android::sp<android::LqSubtitleManager>& manager,
                      uint32_t hSo = kSoHandle);
// Draws a text item through the registered draw callback (on this thread).
int32_t PostText(const std::string& utf8, int64_t ptsMs = 0, uint32_t durationMs = 2000,
                 uint32_t type = 1, uint32_t hSo = kSoHandle);

// A queued buffer as a canvas (its stride, its pixels).
Canvas FrameCanvas(const yqgfx::QueuedFrame& frame);
bool AllZero(const yqgfx::QueuedFrame& frame);

}  // namespace subtest
