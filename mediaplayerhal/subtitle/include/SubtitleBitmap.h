// Bitmap subtitle renderer: keeps the last palette picture of the subtitle output and scales it
// into the subtitle surface buffer.
//
// This build carries the operations the subtitle manager calls and the settings they store;
// pictures are accepted but not drawn yet (RenderGfx handles a stored picture by leaving the
// cleared canvas as it is). The palette conversion, positioning and 2-D engine scaling replace
// GetBmpData and RenderGfx without changing the manager.
#pragma once

#include <cstdint>
#include <mutex>

#include <lq_svr_so.h>

#include "SubtitleBase.h"
#include "VideoRectInfo.h"

namespace android {

// Subtitle surface rectangle and source video size, as the player hands them on.

// One stored picture (type 1: the node owns the pixel buffer of gfx).
struct SubtitleDataStruct {
    int type = 0;
    int listWidth = 0;
    int listHeight = 0;
    uint32_t uncroppedY = 0;
    uint32_t reserved = 0;
    void* reservedPtr = nullptr;
    LQ_SVR_SO_GFX_S gfx = {};
    SubtitleDataStruct* next = nullptr;
};

class SubtitleBitmap : public SubtitleBase {
public:
    // drawAddress: the 2-D engine's address word of the canvas (0: none yet).
    SubtitleBitmap(int instanceIndex, int width, int height, size_t canvasSize,
                   uintptr_t drawAddress);
    ~SubtitleBitmap() override;

    void UpdateWinInfo(int width, int height) override;

    // Stores a new picture in place of the previous one. 0, or -1 when it cannot be stored.
    int GetBmpData(const LQ_SVR_SO_GFX_S& gfx);
    // 0 when the current content is a picture (it has been handled), -1 when the caller
    // should draw text instead.
    int RenderGfx();
    void ClearSubDataList();
    // Takes a node into the list (not supported yet: -1, the caller keeps the node).
    int InsertSubDataList(SubtitleDataStruct* node);

    int SetRawPicSize(int width, int height);
    int SetRawPicSize(int product);
    void GetRawPicSize(int& width, int& height) const;
    void SetSubFramePackType(int type);
    int GetSubFramePackType() const { return mFramePackType; }
    void SetVideoRectInfo(const VideoRectInfo& info);
    VideoRectInfo GetVideoRectInfo() const { return mVideoRect; }

    void SetDrawAddress(uintptr_t address) { mDrawAddress = address; }
    uintptr_t GetDrawAddress() const { return mDrawAddress; }

    void UpdateGfxFlag(bool isBitmap) { mIsBitmap = isBitmap; }
    bool GetGfxFlag() const { return mIsBitmap; }
    // Rectangle of the last picture or text drawn (what a clear has to wipe).
    void UpdateOldPos(int x, int y, int w, int h);
    void GetOldPos(int& x, int& y, int& w, int& h) const;
    // Canvas size the last picture was laid out for (0 x 0: lay it out again).
    void UpdateOldSolution(int w, int h);
    void GetOldSolution(int& w, int& h) const;

private:
    bool mIsBitmap = false;
    bool mHasPicture = false;
    std::mutex mListLock;
    int mRawWidth = 720;
    int mRawHeight = 576;
    int mRawSize = 720 * 576;
    int mFramePackType = 0;
    VideoRectInfo mVideoRect;
    int mTargetWidth = 0;
    int mTargetHeight = 0;
    size_t mCanvasSize = 0;
    uintptr_t mDrawAddress = 0;
    SubtitleRect mOldPos;
    int mOldSolutionW = 0;
    int mOldSolutionH = 0;
};

}  // namespace android
