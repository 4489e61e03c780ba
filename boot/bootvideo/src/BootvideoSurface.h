// The boot video's two display layers: the video layer and the UI layer above it.
#pragma once

#include <gui/SurfaceComposerClient.h>
#include <utils/RefBase.h>

constexpr const char* kPlayerLayerName = "Bootvideo_Player";
constexpr const char* kUILayerName = "Bootvideo_UI";
constexpr int32_t kPlayerLayerZ = 0x3fffffff;
constexpr int32_t kUILayerZ = 0x40000000;

class SurfaceUI : public android::RefBase {
public:
    virtual bool CreateSurface() = 0;
    // 0 landscape, 1 portrait, 2 seascape, 3 upside down, -1 unknown.
    int GetDisplayOrientation();

    android::sp<android::SurfaceControl> mSurfaceControlPlayer;
    android::sp<android::SurfaceControl> mSurfaceControlUI;
    int32_t mDisplayWidth = 0;
    int32_t mDisplayHeight = 0;
    int32_t mMaxGraphicsWidth = 0;
    int32_t mMaxGraphicsHeight = 0;
};

class SurfaceSverUI : public SurfaceUI {
public:
    bool CreateSurface() override;
};
