// Keeps the rectangle, aspect ratio, conversion mode and rotation wanted for one video output, and
// pushes them to the window and AV player through LqDrvAdpter. The setters for rectangle, ratio
// and conversion mode funnel into SetVideoWindowAttrLocked, which stores the request, then applies
// rotation, aspect and, if enabled, the rectangle. Public methods take mLock, while those ending
// in Locked expect it to be held already. Storing a handle or the update flag sends nothing by
// itself, so a caller follows it with UpdateSurfacePosition() to apply the saved state.
#define LOG_TAG "LP_VideoDisplay"

#include "VideoDisplaySetting.h"

#include <log/log.h>

#include "LqLog.h"
#include <string.h>

#include "LqCommon.h"
#include "LqDrvAdpter.h"


namespace android {

namespace {

// Maps a right angle to a quarter-turn index, so 270 gives 3. Other values, such as 45 or 360,
// return false and leave *rotation unwritten. The 64-bit parameter takes both the signed and the
// unsigned callers' degrees without changing their value.
bool DegreesToRotation(int64_t degrees, int32_t* rotation) {
    switch (degrees) {
        case 0: *rotation = 0; return true;
        case 90: *rotation = 1; return true;
        case 180: *rotation = 2; return true;
        case 270: *rotation = 3; return true;
        default: return false;
    }
}
}  // namespace

// The orientation property is read just once, here, so a later change to it has no effect on this
// object. Rotations 1 and 3 are odd quarter turns, where width and height trade places, hence
// mSwap.
VideoDisplaySetting::VideoDisplaySetting(int32_t index, bool subScreen) : mIndex(index) {
    char value[92] = {0};
    PropertyGet(subScreen ? "persist.vendor.prop.screenorientation.ext" : "persist.prop.screenorientation",
                value, sizeof(value), "landscape");
    if (strcmp(value, "portrait") == 0) {
        mScreenRotation = 1;
        mSwap = true;
    } else if (strcmp(value, "seascape") == 0) {
        mScreenRotation = 2;
    } else if (strcmp(value, "upsideDown") == 0) {
        mScreenRotation = 3;
        mSwap = true;
    } else {
        // Takes the "landscape" default and unknown text alike. The comparison is case-sensitive,
        // so "upsidedown" lands here too.
        mScreenRotation = 0;
    }
    LQ_LOGI(mIndex, "init screen rotation:%d cvrs is %d", mScreenRotation, mCvrs);
    std::lock_guard<std::mutex> g(mLock);
    // Seeds the saved rectangle and ratio, so that a later UpdateSurfacePosition() has something
    // to apply. A ratio of -1:-1 means no custom aspect.
    SetVideoWindowAttrLocked(VideoRect{0, 0, 1920, 1080}, VideoRatio{-1, -1}, mCvrs);
}

int32_t VideoDisplaySetting::SetVideoWindowAttr(const VideoRect& rect, const VideoRatio& ratio, int32_t cvrs) {
    std::lock_guard<std::mutex> g(mLock);
    return SetVideoWindowAttrLocked(rect, ratio, cvrs);
}

// Requires mLock. Once a window exists, the return value reflects only the rectangle step:
// failures in rotation or aspect do not change it, and with rectangle updates off the result is 0.
int32_t VideoDisplaySetting::SetVideoWindowAttrLocked(const VideoRect& rect, const VideoRatio& ratio,
                                                      int32_t cvrs) {
    mRatio = ratio;
    mClientRect = rect;
    // The swapped copy is always derived from the client's rectangle, never from mRect itself, so
    // applying twice does not swap back. With mSwap set, {10, 20, 300, 400} becomes {20, 10, 400,
    // 300} each time.
    mRect = mSwap ? VideoRect{rect.y, rect.x, rect.h, rect.w} : rect;
    // Ratio and rectangle are already saved at this point, so a request made before the window
    // exists is kept for the next apply even though this call reports failure. The cvrs argument
    // is not saved on this path.
    if (mWindow == 0) {
        LQ_LOGE(mIndex, "window is null");
        return kLqFailure;
    }
    SetAvRotationLocked();
    SetAspectLocked(ratio, cvrs);
    if (mUpdateRect) {
        VO_RECT_S r{mRect.x, mRect.y, static_cast<uint32_t>(mRect.w), static_cast<uint32_t>(mRect.h)};
        int32_t ret = LqDrvAdpter::VOSetAttr(mWindow, VO_ATTR_ID_VIDEO_RECT, &r);
        LQ_LOGI(mIndex, "Set Window Attr x[%d] y[%d] w[%d] h[%d] cvrs[%d] ratio[%d:%d] enable[%d] ret[%#x]", mRect.x,
                mRect.y, mRect.w, mRect.h, mCvrs, mRatio.w, mRatio.h, mRatio.w != -1 && mRatio.h != -1, ret);
        return ret == 0 ? 0 : kLqFailure;
    }
    LQ_LOGI(mIndex, "Do not Set Window Attr x[%d] y[%d] w[%d] h[%d], maybe output mode is sideband or fb", mRect.x,
            mRect.y, mRect.w, mRect.h);
    return 0;
}

int32_t VideoDisplaySetting::SetAspectLocked(const VideoRatio& ratio, int32_t cvrs) {
    mCvrs = cvrs;
    VO_ASPECT_S aspect;
    memset(&aspect, 0, sizeof(aspect));
    // A -1 in either part turns the custom aspect off; 16:9 turns it on.
    aspect.bEnable = ratio.w != -1 && ratio.h != -1;
    aspect.s32Width = ratio.w;
    aspect.s32Height = ratio.h;
    aspect.s32Cvrs = cvrs;
    int32_t ret = LqDrvAdpter::VOSetAttr(mWindow, VO_ATTR_ID_ASPECT_CVRS, &aspect);
    if (ret != 0) LQ_LOGE(mIndex, "Set VO_ATTR_ID_ASPECT_CVRS failed! ret=%#x", ret);
    return ret;
}

// Requires mLock. Adds the screen and stream quarter turns and writes the sum to the AV player,
// failing with -1 when there is no player or no screen rotation.
int32_t VideoDisplaySetting::SetAvRotationLocked() {
    if (mAvPlay == 0 || mScreenRotation == kRotationUnset) {
        LQ_LOGE(mIndex, "SetAvRotation m_videoRotation=%d failed!", mScreenRotation);
        return -1;
    }
    // The mask wraps the sum to 0..3: screen 3 plus stream 1 is 4, which becomes 0.
    uint32_t wanted = static_cast<uint32_t>(mScreenRotation + mStreamRotation) & 3u;
    uint32_t current = 0;
    // Skips the write when the player already has this rotation. If the read fails, the value is
    // written anyway.
    if (LqDrvAdpter::AVGetAttr(mAvPlay, AV_ATTR_ID_ROTATION, &current) == 0 && current == wanted) return 0;
    return LqDrvAdpter::AVSetAttributes(mAvPlay, AV_ATTR_ID_ROTATION, &wanted);
}

// Reapplies the saved state unconditionally, which is how a new window handle or update flag takes
// effect.
int32_t VideoDisplaySetting::UpdateSurfacePosition() {
    std::lock_guard<std::mutex> g(mLock);
    return SetVideoWindowAttrLocked(mClientRect, mRatio, mCvrs);
}

int32_t VideoDisplaySetting::UpdateSurfacePosition(int32_t x, int32_t y, int32_t w, int32_t h) {
    std::lock_guard<std::mutex> g(mLock);
    if (x < 0 || y < 0 || w < 0 || h < 0) return kLqFailure;
    // Compared with the client's unswapped rectangle. An unchanged one returns before any device
    // call, even if the window handle has changed since.
    if (x == mClientRect.x && y == mClientRect.y && w == mClientRect.w && h == mClientRect.h) return 0;
    return SetVideoWindowAttrLocked(VideoRect{x, y, w, h}, mRatio, mCvrs);
}

int32_t VideoDisplaySetting::SetStreamRotation(uint32_t degrees) {
    std::lock_guard<std::mutex> g(mLock);
    int32_t rotation;
    if (!DegreesToRotation(degrees, &rotation)) {
        LQ_LOGE(mIndex, "invalid rotation=%u", degrees);
        return -1;
    }
    // Only stored here; it reaches the AV player the next time SetAvRotationLocked runs.
    mStreamRotation = rotation;
    return 0;
}

int32_t VideoDisplaySetting::SetVideoRatio(int32_t w, int32_t h) {
    std::lock_guard<std::mutex> g(mLock);
    if (w == mRatio.w && h == mRatio.h) return 0;
    // Exceeding the limit only logs a warning, and the ratio is still stored and applied.
    if (w > kMaxRatio || h > kMaxRatio) {
        LQ_LOGW(mIndex, "Ratio setting(w:%d, h:%d) is invalid, valid range(w:0-%d, h: 0-%d)", w, h, kMaxRatio, kMaxRatio);
    }
    return SetVideoWindowAttrLocked(mClientRect, VideoRatio{w, h}, mCvrs);
}

int32_t VideoDisplaySetting::SetVideoCvrs(int32_t mode) {
    std::lock_guard<std::mutex> g(mLock);
    if (mode < 0 || mode == mCvrs) return 0;
    // Saved before the window check because SetVideoWindowAttrLocked would return without keeping
    // the mode when there is no window.
    mCvrs = mode;
    if (mWindow == 0) return 0;
    return SetVideoWindowAttrLocked(mClientRect, mRatio, mode);
}

int32_t VideoDisplaySetting::SetVideoZOrder(int32_t z) {
    std::lock_guard<std::mutex> g(mLock);
    // Accepted orders are 0 to 3.
    if (mWindow == 0 || z < 0 || z >= 4) return kLqFailure;
    uint32_t value = static_cast<uint32_t>(z);
    return LqDrvAdpter::VOSetAttr(mWindow, VO_ATTR_ID_ZORDER, &value);
}

int32_t VideoDisplaySetting::SetWindowFreezeStatus(bool freeze) {
    std::lock_guard<std::mutex> g(mLock);
    if (mWindow == 0) {
        LQ_LOGE(mIndex, "window is null");
        return kLqFailure;
    }
    uint8_t value = freeze ? 1 : 0;
    return LqDrvAdpter::VOSetAttr(mWindow, VO_ATTR_ID_FREEZE, &value);
}

int32_t VideoDisplaySetting::SetVideoRotation(int32_t degrees) {
    std::lock_guard<std::mutex> g(mLock);
    int32_t rotation;
    if (!DegreesToRotation(degrees, &rotation)) {
        LQ_LOGE(mIndex, "invalid angle=%d", degrees);
        return -1;
    }
    if (rotation == mScreenRotation) return 0;
    int32_t old = mScreenRotation;
    // SetAvRotationLocked reads mScreenRotation, so the new value has to be in place before the
    // call and is rolled back if it fails. Without an AV player the call fails, so the old
    // rotation stays.
    mScreenRotation = rotation;
    int32_t ret = SetAvRotationLocked();
    if (ret != 0) mScreenRotation = old;
    return ret;
}

int32_t VideoDisplaySetting::GetVideoRotation() {
    std::lock_guard<std::mutex> g(mLock);
    // Turns the index back into degrees, so 3 gives 270.
    if (mScreenRotation >= 0 && mScreenRotation < kRotationUnset) return mScreenRotation * 90;
    uint32_t av = kRotationUnset;
    if (mAvPlay != 0 && LqDrvAdpter::AVGetAttr(mAvPlay, AV_ATTR_ID_ROTATION, &av) == 0 && av != kRotationUnset) {
        return 0;
    }
    return -1;
}

void VideoDisplaySetting::SetupdateRect(bool update) {
    std::lock_guard<std::mutex> g(mLock);
    mUpdateRect = update;
}

void VideoDisplaySetting::SetWindowHandle(uint32_t window) {
    std::lock_guard<std::mutex> g(mLock);
    mWindow = window;
}

uint32_t VideoDisplaySetting::GetWindowHandle() const {
    std::lock_guard<std::mutex> g(mLock);
    return mWindow;
}

void VideoDisplaySetting::SetAvPlayHandle(uint32_t avPlay) {
    std::lock_guard<std::mutex> g(mLock);
    mAvPlay = avPlay;
}

uint32_t VideoDisplaySetting::GetAvPlayHandle() const {
    std::lock_guard<std::mutex> g(mLock);
    return mAvPlay;
}

// Returns the rectangle after any swap, which on a swapped screen differs from what the client
// passed in.
VideoRect VideoDisplaySetting::GetWindowRect() const {
    std::lock_guard<std::mutex> g(mLock);
    return mRect;
}

VideoRatio VideoDisplaySetting::GetRatio() const {
    std::lock_guard<std::mutex> g(mLock);
    return mRatio;
}

int32_t VideoDisplaySetting::GetCvrs() const {
    std::lock_guard<std::mutex> g(mLock);
    return mCvrs;
}

int32_t VideoDisplaySetting::GetScreenRotation() const {
    std::lock_guard<std::mutex> g(mLock);
    return mScreenRotation;
}

int32_t VideoDisplaySetting::GetStreamRotation() const {
    std::lock_guard<std::mutex> g(mLock);
    return mStreamRotation;
}

bool VideoDisplaySetting::IsSwap() const {
    std::lock_guard<std::mutex> g(mLock);
    return mSwap;
}

}  // namespace android
