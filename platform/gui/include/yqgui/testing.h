// Scripting and inspection of the surface composer stand-in.
#pragma once

#include <gui/SurfaceComposerClient.h>

#include <functional>
#include <string>
#include <vector>

namespace yqgui {

// Forgets layers and projections; display 1920 x 1080 with a token, creation succeeding.
void Reset();
void SetDisplayMode(int32_t width, int32_t height);
void SetNoDisplayToken(bool none);
void FailDisplayMode(bool fail);
// createSurface answers nothing for this layer name ("" for none).
void FailCreateSurface(const std::string& name);

// The clock that stamps presented frames (nullptr: frames stamped 0).
void SetFrameClock(std::function<int64_t()> clock);

struct Projection {
    int32_t rotation;
    android::Rect layerStack;
    android::Rect display;
};
std::vector<Projection> Projections();
// Layers in creation order.
std::vector<android::sp<android::SurfaceControl>> Layers();
android::sp<android::SurfaceControl> FindLayer(const std::string& name);

}  // namespace yqgui
