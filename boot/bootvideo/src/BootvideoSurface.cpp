/*
 * Works out the size of the boot video's drawing area and creates its two display layers through
 * SurfaceFlinger. The active display mode gives the starting size, the two graphics limits may
 * shrink it, and the screen orientation may swap its sides. Only that final size goes into the
 * display projection and both layers, so a change to the size must come before them. The results
 * stay in the object's members, where the layers are either both set or both cleared once creation
 * has been tried.
 */
#include "BootvideoSurface.h"

#include <cutils/properties.h>

#include <cstdlib>
#include <cstring>

#include "BootvideoLog.h"

using android::sp;

namespace {

// A property that is missing or does not begin with a number reads as 0, which CreateSurface takes
// as "no limit".
int32_t IntProperty(const char* key) {
    char value[PROPERTY_VALUE_MAX] = {0};
    property_get(key, value, "0");
    return static_cast<int32_t>(strtol(value, nullptr, 10));
}

}  // namespace

int SurfaceUI::GetDisplayOrientation() {
    char value[PROPERTY_VALUE_MAX] = {0};
    property_get("persist.prop.screenorientation", value, "landscape");
    // The index is the result and is later cast to android::ui::Rotation, so the order must stay
    // that of 0, 90, 180 and 270 degrees.
    static const char* const kNames[] = {"landscape", "portrait", "seascape", "upsideDown"};
    for (int i = 0; i < 4; ++i)
        if (strcmp(value, kNames[i]) == 0) return i;
    // Reached only for an unknown value, as a missing property defaults to "landscape".
    ALOGE("GetDisplayOrientation: value is %s", value);
    return -1;
}

bool SurfaceSverUI::CreateSurface() {
    sp<android::SurfaceComposerClient> client = new android::SurfaceComposerClient;
    sp<android::IBinder> token = android::SurfaceComposerClient::getInternalDisplayToken();
    if (token == nullptr) {
        ALOGE("CreateSurface: token is NULL");
        return false;
    }
    android::ui::DisplayMode mode;
    // A height of 0 would divide by zero in the aspect ratio below.
    if (android::SurfaceComposerClient::getActiveDisplayMode(token, &mode) != android::NO_ERROR ||
        mode.resolution.width <= 0 || mode.resolution.height <= 0) {
        ALOGE("CreateSurface: getActiveDisplayMode failure");
        return false;
    }
    int32_t w = mode.resolution.width;
    int32_t h = mode.resolution.height;
    mMaxGraphicsWidth = IntProperty("ro.surface_flinger.max_graphics_width");
    mMaxGraphicsHeight = IntProperty("ro.surface_flinger.max_graphics_height");
    float aspect = static_cast<float>(w) / static_cast<float>(h);
    // Keeps the aspect ratio: a 3840x2160 mode with a width limit of 1920 becomes 1920x1080.
    if (mMaxGraphicsWidth > 0 && mMaxGraphicsWidth < w) {
        w = mMaxGraphicsWidth;
        h = static_cast<int32_t>(static_cast<float>(w) / aspect);
    }
    // Tests the height already reduced above: a height limit of 720 then turns 1920x1080 into
    // 1280x720.
    if (mMaxGraphicsHeight > 0 && mMaxGraphicsHeight < h) {
        h = mMaxGraphicsHeight;
        w = static_cast<int32_t>(aspect * static_cast<float>(mMaxGraphicsHeight));
    }
    int orientation = GetDisplayOrientation();
    // A quarter turn either way swaps the sides, so 1920x1080 becomes 1080x1920.
    if (orientation == 1 || orientation == 3) {
        mDisplayWidth = h;
        mDisplayHeight = w;
    } else {
        mDisplayWidth = w;
        mDisplayHeight = h;
    }
    // With an unknown orientation the projection is left alone, but the layers are still created
    // at the unswapped size.
    if (orientation >= 0) {
        android::Rect rect(0, 0, mDisplayWidth, mDisplayHeight);
        android::SurfaceComposerClient::Transaction()
            .setDisplayProjection(token, static_cast<android::ui::Rotation>(orientation), rect, rect)
            .apply();
        ALOGI("CreateSurface: Reset display size[%d*%d] orentation[%d]", mDisplayWidth,
              mDisplayHeight, orientation);
    }
    mSurfaceControlPlayer = client->createSurface(android::String8(kPlayerLayerName), mDisplayWidth,
                                                  mDisplayHeight, android::PIXEL_FORMAT_BGRA_8888, 0,
                                                  nullptr, android::LayerMetadata());
    mSurfaceControlUI = client->createSurface(android::String8(kUILayerName), mDisplayWidth,
                                              mDisplayHeight, android::PIXEL_FORMAT_BGRA_8888, 0,
                                              nullptr, android::LayerMetadata());
    // One layer without the other counts as failure, and both references are dropped.
    if (mSurfaceControlPlayer == nullptr || mSurfaceControlUI == nullptr) {
        ALOGE("CreateSurface: create layer failure");
        mSurfaceControlPlayer.clear();
        mSurfaceControlUI.clear();
        return false;
    }
    // The video's Z is one below the UI's, so the UI is composed over the video.
    android::SurfaceComposerClient::Transaction().setLayer(mSurfaceControlPlayer, kPlayerLayerZ).apply();
    android::SurfaceComposerClient::Transaction().setLayer(mSurfaceControlUI, kUILayerZ).apply();
    return true;
}
