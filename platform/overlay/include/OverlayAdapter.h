// The overlay adapter library (libqv_overlayadapter): shows graphic buffers on one overlay layer.
#pragma once

#include <cutils/native_handle.h>

#include <cstdint>

struct LayerInfo {
    bool flag = false;
    int32_t layerId = 0;
    int32_t layerAttr = 0;
    const native_handle* buffer = nullptr;
};

struct OverlayRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class OverlayAdapter {
public:
    OverlayAdapter();
    ~OverlayAdapter();
    OverlayAdapter(const OverlayAdapter&) = delete;
    OverlayAdapter& operator=(const OverlayAdapter&) = delete;

    // 0 on success.
    int32_t PrepareOverlayLayer(const LayerInfo& info);
    // Queues the buffer; may set `fence` to a release fence descriptor the caller then owns.
    int32_t QueueBuffer(const native_handle* buffer, int& fence);
    int32_t SetPosition(const OverlayRect& rect);
    int32_t SetCrop(const OverlayRect& rect);
    int32_t SetTransform(uint32_t transform);

private:
    uint32_t mId;
};
