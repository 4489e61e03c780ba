// The video rectangle of a player: where its video sits on the subtitle surface and the size
// of the source picture (eight int32).
#pragma once

#include <cstdint>

namespace android {

struct VideoRectInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t srcWidth = 0;
    int32_t srcHeight = 0;
    int32_t reserved0 = 0;
    int32_t reserved1 = 0;
};

}  // namespace android
