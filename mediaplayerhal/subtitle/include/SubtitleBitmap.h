// Bitmap subtitle renderer: keeps the last palette picture of the subtitle output (cropped to
// its visible rows), converts it to 32-bit pixels in a media-memory work buffer and lets the
// 2-D engine scale it into the subtitle surface buffer.
//
// The list of pictures has its own mutex; the settings, ratios and the remembered rectangle are
// used under the subtitle manager's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include <lq_svr_so.h>

#include "SubtitleBase.h"
#include "VideoRectInfo.h"

namespace android {

constexpr uint32_t kBmpMaxWidth = 8192;
constexpr uint32_t kBmpMaxHeight = 4096;
constexpr uint32_t kBmpNoPosition = 0xFFFFFFFFu;

// One stored picture. Type 1: the node owns the pixel buffer of gfx (allocated with new[]).
// Nodes handed to InsertSubDataList are allocated with new and owned by the list from then on.
struct SubtitleDataStruct {
    int type = 0;
    int listWidth = 0;   // largest w of the list
    int listHeight = 0;  // sum of the heights of the list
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

    // Window size; the target size follows it.
    void UpdateWinInfo(int width, int height) override;

    // Stores a new picture in place of the previous one. 0, or -1 when it cannot be stored (the
    // previous content stays then). A picture without visible rows, or whose data cannot hold
    // it, is stored as an empty picture: it replaces the previous one and draws nothing.
    int GetBmpData(const LQ_SVR_SO_GFX_S& gfx);
    // 0 when the current content is a picture (drawn, or left out when it cannot be drawn), -1
    // when the caller should draw text instead.
    int RenderGfx();
    void ClearSubDataList();
    // Appends a node to the list (which takes it over). 0, or -1 for a null node.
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

    // Scale ratios from the target size: over the source video size, then over a picture
    // plane of w x h.
    void CalculateVideoRatio();
    void UpdateVideoRatio(int w, int h);
    float GetRatioX() const { return mRatioX; }
    float GetRatioY() const { return mRatioY; }

    // The work buffer's size in bytes (0 while there is none).
    size_t GetWorkBufferSize() const { return mWork.size; }

private:
    struct WorkBuffer {
        uint32_t handle = 0;
        uint32_t phyAddr = 0;
        uint8_t* virt = nullptr;
        size_t size = 0;
    };

    void FreeList();
    void UpdateListSize();
    void GetBmpDataUpdateSubInfo(SubtitleDataStruct& node, const LQ_SVR_SO_GFX_S& gfx);
    int CropBmp(SubtitleDataStruct& node, const LQ_SVR_SO_GFX_S& gfx);
    // Whether one of the row's pixels has a palette entry with non-zero alpha (visible[index]).
    bool CropBmpChkAlpha(const uint8_t* row, uint32_t width, const bool* visible) const;

    int RenderGfxProcess();
    int RenderGfxGetPosXy(const SubtitleDataStruct& node, int& x, int& y, uint32_t uncroppedY);
    // A work buffer of at least `bytes`, cleared past the first `converted` bytes (which the
    // conversion writes).
    int PrepareWorkBuffer(size_t bytes, size_t converted);
    size_t ConvertedBytes(const LQ_SVR_SO_GFX_S& gfx) const;
    void ReleaseWorkBuffer();
    int RenderGfxFillSubBuffer(const LQ_SVR_SO_GFX_S& gfx, int x, int y);
    // A work buffer and pixels to convert, within the largest picture size (logged under the
    // caller's name).
    bool CanConvert(const LQ_SVR_SO_GFX_S& gfx, const char* function, int line) const;
    int NormalSubtitle(const LQ_SVR_SO_GFX_S& gfx, int x, int y);
    int SbsSubtitle(const LQ_SVR_SO_GFX_S& gfx, int x, int y);
    int TopBottomSubtitle(const LQ_SVR_SO_GFX_S& gfx, int x, int y);
    // One frame-packed half (width x height of the picture's pixels) converted and scaled.
    int HalfSubtitle(const LQ_SVR_SO_GFX_S& gfx, uint32_t width, uint32_t height, int x, int y,
                     const char* function);
    // Converts `rows` rows of `cols` palette indices (source rows of gfx.w bytes) into the work
    // buffer, rows of cols x 4 bytes.
    void ConvertPalette(const LQ_SVR_SO_GFX_S& gfx, uint32_t cols, uint32_t rows);
    int ResizeImage(const LQ_SVR_SO_GFX_S& gfx, int x, int y);
    int Gfx2dResize(uint32_t w, uint32_t h, int x, int y);
    int SetGfx2dSurface(void* surface, uint32_t address, uint32_t width, uint32_t height);
    bool HasDrawAddress() const;

    bool mIsBitmap = false;
    SubtitleDataStruct* mList = nullptr;
    std::mutex mListLock;
    int mRawWidth = 720;
    int mRawHeight = 576;
    int mRawSize = 720 * 576;
    int mFramePackType = 0;
    VideoRectInfo mVideoRect;
    int mTargetWidth = 0;
    int mTargetHeight = 0;
    int mSrcVideoWidth = 0;
    int mSrcVideoHeight = 0;
    float mRatioX = 1.0f;
    float mRatioY = 1.0f;
    size_t mCanvasSize = 0;
    uintptr_t mDrawAddress = 0;
    SubtitleRect mOldPos;
    int mOldSolutionW = 0;
    int mOldSolutionH = 0;
    WorkBuffer mWork;
};

}  // namespace android
