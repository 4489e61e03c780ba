// Screen capture through the 2-D engine, and the engine copy helpers.
#pragma once

#include <cstdint>

struct CaptureInfoData {
    uint32_t mode;
    uint32_t width;
    uint32_t height;
    uint32_t physAddr;
};

class Screencap {
public:
    // Captures display 1 into a width x height 32-bit picture at the physical address.
    // 0 once a snapshot was taken (a failed conversion is only logged), else -1.
    static int32_t screencapVideo(const CaptureInfoData& info);
};

// Engine format for a snapshot pixel format, and whether the snapshot's chroma plane is used.
struct EngineFormat {
    uint32_t format;
    bool chroma;
};
EngineFormat EngineFormatFor(uint32_t snapshotPixelFormat);
// The 36-byte conversion table handed to the engine for formats with a chroma plane.
extern const uint16_t kCscTable[18];

extern "C" {
int32_t zge_init();
int32_t zge_memcpy(uint32_t dstPhys, uint32_t srcPhys, uint32_t width, uint32_t height);
int32_t zge_memcpyex(uint32_t dstPhys, uint32_t srcPhys, uint32_t width, uint32_t height,
                     uint32_t stride);
int64_t gettimecost();
}
