// Tracks whether a picture subtitle is present, together with its raw size, target size and last
// drawn position. GetBmpData marks a picture as present and ClearSubDataList withdraws it, both
// under mListLock; RenderGfx succeeds only between the two and with a nonzero draw address. The
// target size follows the window until SetVideoRectInfo replaces it.
#define LOG_TAG "LP_SUB_BIT"

#include "SubtitleBitmap.h"

#include <log/log.h>

namespace android {

SubtitleBitmap::SubtitleBitmap(int instanceIndex, int width, int height, size_t canvasSize,
                               uintptr_t drawAddress)
    : SubtitleBase(instanceIndex, nullptr), mCanvasSize(canvasSize), mDrawAddress(drawAddress) {
    UpdateWinInfo(width, height);
}

SubtitleBitmap::~SubtitleBitmap() = default;

// Also resets the target size, so a size taken from SetVideoRectInfo is lost and has to be set
// again afterwards.
void SubtitleBitmap::UpdateWinInfo(int width, int height) {
    SubtitleBase::UpdateWinInfo(width, height);
    mTargetWidth = width;
    mTargetHeight = height;
}

int SubtitleBitmap::GetBmpData(const LQ_SVR_SO_GFX_S& gfx) {
    std::lock_guard<std::mutex> lock(mListLock);
    ALOGD("[%d][%s:%d]: picture %ux%u stored", mInstIndex, __FUNCTION__, __LINE__, gfx.w, gfx.h);
    mHasPicture = true;
    mIsBitmap = true;
    return 0;
}

int SubtitleBitmap::RenderGfx() {
    if (!mIsBitmap || mDrawAddress == 0) {
        ALOGD("[%d][%s:%d]: RenderGfx failed, isBitmap:%u,", mInstIndex, __FUNCTION__, __LINE__,
              mIsBitmap ? 1u : 0u);
        return -1;
    }
    std::lock_guard<std::mutex> lock(mListLock);
    // mIsBitmap stays set after ClearSubDataList, so this separate flag is what detects a cleared
    // picture.
    if (!mHasPicture) {
        ALOGW("[%d][%s:%d]: Warning: no subdata", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mOldPos = SubtitleRect{};
    return 0;
}

void SubtitleBitmap::ClearSubDataList() {
    std::lock_guard<std::mutex> lock(mListLock);
    mHasPicture = false;
}

// The node is never taken over; it remains the caller's.
int SubtitleBitmap::InsertSubDataList(SubtitleDataStruct* node) {
    (void)node;
    return -1;
}

int SubtitleBitmap::SetRawPicSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return -1;
    }
    int product = 0;
    // Positive sides can still overflow: 50000 by 50000 is 2.5 billion, above the int limit of
    // 2147483647. The check precedes the assignments, so a refused size leaves the old one whole.
    if (__builtin_mul_overflow(width, height, &product)) {
        ALOGE("[%d][%s:%d]: int Mul overflow!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mRawWidth = width;
    mRawHeight = height;
    mRawSize = product;
    return 0;
}

// Changes the product alone; GetRawPicSize keeps returning the width and height stored earlier.
int SubtitleBitmap::SetRawPicSize(int product) {
    if (product <= 0) {
        return -1;
    }
    mRawSize = product;
    return 0;
}

void SubtitleBitmap::GetRawPicSize(int& width, int& height) const {
    width = mRawWidth;
    height = mRawHeight;
}

void SubtitleBitmap::SetSubFramePackType(int type) {
    ALOGD("[%d][%s:%d]: Warning: m_subFramePackType:%d!!", mInstIndex, __FUNCTION__, __LINE__,
          type);
    mFramePackType = type;
}

void SubtitleBitmap::SetVideoRectInfo(const VideoRectInfo& info) {
    // A zero source side is refused and the previous rectangle and target size stay in force.
    if (info.srcWidth == 0 || info.srcHeight == 0) {
        ALOGE("[%d][%s:%d]: set video rect info failed!", mInstIndex, __FUNCTION__, __LINE__);
        return;
    }
    mVideoRect = info;
    // The target takes the displayed size, not the source size.
    mTargetWidth = info.width;
    mTargetHeight = info.height;
}

void SubtitleBitmap::UpdateOldPos(int x, int y, int w, int h) { mOldPos = SubtitleRect{x, y, w, h}; }

void SubtitleBitmap::GetOldPos(int& x, int& y, int& w, int& h) const {
    x = mOldPos.x;
    y = mOldPos.y;
    w = mOldPos.w;
    h = mOldPos.h;
}

void SubtitleBitmap::UpdateOldSolution(int w, int h) {
    mOldSolutionW = w;
    mOldSolutionH = h;
}

void SubtitleBitmap::GetOldSolution(int& w, int& h) const {
    w = mOldSolutionW;
    h = mOldSolutionH;
}

}  // namespace android
