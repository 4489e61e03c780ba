// Layers of the surface composer and the native windows drawn into them.
#pragma once

#include <gui/IGraphicBufferProducer.h>
#include <utils/RefBase.h>
#include <utils/String8.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The window a renderer draws into. Frames are 8-bit RGBA, rows top to bottom, no padding.
struct ANativeWindow {
    virtual ~ANativeWindow() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int SetBufferCount(size_t count) = 0;
    // Shows one frame of Width() x Height() pixels.
    virtual int Present(const uint8_t* rgba, size_t size) = 0;
};

int native_window_set_buffer_count(ANativeWindow* window, size_t count);

namespace android {

class SurfaceControl;

class Surface : public RefBase, public ANativeWindow {
public:
    explicit Surface(const sp<SurfaceControl>& control);
    sp<IGraphicBufferProducer> getIGraphicBufferProducer() const { return mProducer; }

    int Width() const override;
    int Height() const override;
    int SetBufferCount(size_t count) override;
    int Present(const uint8_t* rgba, size_t size) override;

private:
    wp<SurfaceControl> mControl;
    int mWidth;
    int mHeight;
    sp<IGraphicBufferProducer> mProducer;
};

class SurfaceControl : public RefBase {
public:
    SurfaceControl(const String8& name, uint32_t w, uint32_t h, int32_t format, uint32_t flags);
    sp<Surface> getSurface();

    const String8& name() const { return mName; }
    uint32_t width() const { return mWidth; }
    uint32_t height() const { return mHeight; }
    int32_t format() const { return mFormat; }
    uint32_t flags() const { return mFlags; }

    // Stand-in state, read by tests.
    int32_t Layer() const;
    void SetLayer(int32_t z);
    size_t BufferCount() const;
    void SetBufferCount(size_t count);
    size_t FrameCount() const;
    std::vector<uint8_t> LastFrame() const;
    std::vector<int64_t> FrameTimes() const;  // by the clock yqgui::SetFrameClock names
    void AddFrame(const uint8_t* rgba, size_t size);

private:
    String8 mName;
    uint32_t mWidth;
    uint32_t mHeight;
    int32_t mFormat;
    uint32_t mFlags;
    mutable std::mutex mLock;
    sp<Surface> mSurface;
    int32_t mZ = 0;
    size_t mBufferCount = 0;
    size_t mFrames = 0;
    std::vector<uint8_t> mLast;
    std::vector<int64_t> mTimes;
};

}  // namespace android
