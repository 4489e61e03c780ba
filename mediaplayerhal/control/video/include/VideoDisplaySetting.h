// Position, rotation, aspect and z-order of the middleware's video window, applied through the
// video-output and AV devices.
#pragma once

#include <stdint.h>
#include <utils/RefBase.h>

#include <mutex>

namespace android {

struct VideoRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

struct VideoRatio {
    int32_t w;
    int32_t h;
};

class VideoDisplaySetting : public RefBase {
public:
    static constexpr int32_t kRotationUnset = 4;
    static constexpr int32_t kMaxRatio = 3840;

    VideoDisplaySetting(int32_t index, bool subScreen);

    int32_t SetVideoWindowAttr(const VideoRect& rect, const VideoRatio& ratio, int32_t cvrs);
    // Applies the stored rectangle, ratio and conversion again.
    int32_t UpdateSurfacePosition();
    int32_t UpdateSurfacePosition(int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t SetStreamRotation(uint32_t degrees);
    int32_t SetVideoRatio(int32_t w, int32_t h);
    int32_t SetVideoCvrs(int32_t mode);
    int32_t SetVideoZOrder(int32_t z);
    int32_t SetWindowFreezeStatus(bool freeze);
    int32_t SetVideoRotation(int32_t degrees);
    int32_t GetVideoRotation();
    void SetupdateRect(bool update);

    void SetWindowHandle(uint32_t window);
    uint32_t GetWindowHandle() const;
    void SetAvPlayHandle(uint32_t avPlay);
    uint32_t GetAvPlayHandle() const;

    // State, for the owner and tests.
    VideoRect GetWindowRect() const;     // as applied (exchanged on portrait screens)
    VideoRatio GetRatio() const;
    int32_t GetCvrs() const;
    int32_t GetScreenRotation() const;
    int32_t GetStreamRotation() const;
    bool IsSwap() const;

private:
    int32_t SetVideoWindowAttrLocked(const VideoRect& rect, const VideoRatio& ratio, int32_t cvrs);
    int32_t SetAvRotationLocked();
    int32_t SetAspectLocked(const VideoRatio& ratio, int32_t cvrs);

    mutable std::mutex mLock;
    uint32_t mWindow = 0;
    uint32_t mAvPlay = 0;
    bool mSwap = false;
    VideoRect mClientRect = {0, 0, 1920, 1080};  // as the client gave it
    VideoRect mRect = {0, 0, 1920, 1080};        // as applied
    int32_t mScreenRotation = kRotationUnset;
    int32_t mStreamRotation = 0;
    int32_t mCvrs = 6;
    VideoRatio mRatio = {-1, -1};
    bool mUpdateRect = false;
    int32_t mIndex;
};

}  // namespace android
