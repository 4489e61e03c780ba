#include "SubtitleSurfaceSupport.h"

#include <lqfake/subout.h>

#include <algorithm>
#include <cstring>

namespace subtest {

int RegisterCallbacks(const android::sp<android::LqSubtitleManager>& manager, uint32_t hSo) {
    return LQ_SVR_SO_RegOnDrawCb(hSo, &android::LqSubtitleManager::SubOndraw,
                                 &android::LqSubtitleManager::SubOnclear,
                                 android::LqSubtitleManager::UserData(manager.get()));
}

int32_t PostText(const std::string& utf8, int64_t ptsMs, uint32_t durationMs, uint32_t type,
                 uint32_t hSo) {
    return lqfake::SoDraw(hSo, lqfake::SoTextItem(utf8, ptsMs, durationMs, type));
}

Canvas FrameCanvas(const yqgfx::QueuedFrame& frame) {
    Canvas c(frame.width, frame.height, frame.stride);
    // Copies no more than both sides hold; if the frame has fewer bytes, the rest of the canvas
    // stays zero.
    const size_t n = std::min(c.pixels.size(), frame.pixels.size());
    memcpy(c.pixels.data(), frame.pixels.data(), n);
    return c;
}

bool AllZero(const yqgfx::QueuedFrame& frame) {
    // A frame without pixels also counts as all zero.
    return std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace subtest
