// The surface composer client: the internal display, its active mode and projection, layers.
#pragma once

#include <binder/IBinder.h>
#include <gui/Surface.h>
#include <ui/Rect.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String8.h>

#include <cstdint>
#include <map>
#include <vector>

namespace android {

using PixelFormat = int32_t;
enum { PIXEL_FORMAT_RGBA_8888 = 1, PIXEL_FORMAT_BGRA_8888 = 5 };

namespace ui {
// The values count quarter turns, so Rotation270 is 3. Transaction::apply() records this number as
// the projection's rotation.
enum class Rotation : int32_t { Rotation0 = 0, Rotation90 = 1, Rotation180 = 2, Rotation270 = 3 };
struct Size {
    int32_t width = 0;
    int32_t height = 0;
};
struct DisplayMode {
    Size resolution;
    // getActiveDisplayMode fills in only the resolution, so a caller's refresh rate keeps the
    // value it had, 60 by default.
    float refreshRate = 60.0f;
};
}  // namespace ui

using LayerMetadata = std::map<uint32_t, std::vector<uint8_t>>;

class SurfaceComposerClient : public RefBase {
public:
    SurfaceComposerClient() = default;

    static sp<IBinder> getInternalDisplayToken();
    static status_t getActiveDisplayMode(const sp<IBinder>& display, ui::DisplayMode* mode);

    // Returns null for a zero width or height. The parent handle and the metadata have no effect
    // on the layer.
    sp<SurfaceControl> createSurface(const String8& name, uint32_t w, uint32_t h,
                                     PixelFormat format, uint32_t flags = 0,
                                     const sp<IBinder>& parentHandle = nullptr,
                                     LayerMetadata metadata = LayerMetadata());

    // Collects changes that stay invisible until apply(). A transaction destroyed before that
    // drops them; after apply() it is empty and can be used again.
    class Transaction {
    public:
        Transaction& setDisplayProjection(const sp<IBinder>& token, ui::Rotation orientation,
                                          const Rect& layerStackRect, const Rect& displayRect);
        Transaction& setLayer(const sp<SurfaceControl>& sc, int32_t z);
        status_t apply();

    private:
        struct Change {
            // A strong reference, so the layer outlives its other holders until the change is
            // applied.
            sp<SurfaceControl> layer;
            int32_t z = 0;
        };
        std::vector<Change> mLayers;
        // One projection fits in a transaction: a later call replaces an earlier one.
        bool mHasProjection = false;
        ui::Rotation mRotation = ui::Rotation::Rotation0;
        Rect mLayerStack;
        Rect mDisplay;
    };
};

}  // namespace android
