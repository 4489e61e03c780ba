// Subtitle display settings and the drawing half of the subtitle manager: owns the text,
// outline and bitmap renderers, keeps every setting (scaled by the display ratio of the current
// canvas) and draws the current content into a locked surface buffer.
//
// One recursive mutex (mSubLock) guards the settings, the current content and every draw; the
// surface half (LqSubtitleManager) holds it for the draw of each cycle, not over the calls to
// the client's producer.
#pragma once

#include <cstdint>
#include <mutex>

#include <utils/StrongPointer.h>

#include "SubtitleBitmap.h"
#include "SubtitleTextEngine.h"

namespace android {

constexpr int kSubConfigPathMax = 1024;
constexpr int kSubRawTextMax = 1024;

class SubtitleManager : public SubtitleTextEngine {
public:
    explicit SubtitleManager(int instanceIndex);
    ~SubtitleManager() override;

    // Creates the three renderers for a canvas of width x height (-1 when that fails; the
    // setters that need a renderer then refuse).
    int Init(int width, int height);
    bool HasAllRenderers() const { return HasRenderers() && mBitmap != nullptr; }
    const sp<SubtitleBitmap>& Bitmap() const { return mBitmap; }

    // ---- settings
    int SetSubColor(uint32_t color);
    int GetSubColor(uint32_t& color);
    int SetBkgroundcolor(uint32_t color);
    int GetBkgroundcolor(uint32_t& color);
    int SetFontDrawType(int type);
    int GetFontDrawType(int& type);
    int SetDisableSubtitle(int disable);
    int GetDisableSubtitle(int& disable);
    int SetDeselectSubtitle(int deselect);
    int GetDeselectSubtitle();
    int SetFontSize(int size);
    int GetFontSize(int& size);
    int SetFontspace(int space);
    int GetFontspace(int& space);
    int SetLineSpacing(int spacing);
    int GetLineSpace(int& spacing);
    int SetAlignment(int alignment);
    int GetAlignment(int& alignment);
    int SetHorizontal(int horizontal);
    int GetHorizontal(int& horizontal);
    int SetVertical(int bottom);
    int GetVertical(int& bottom);
    int SetSubPlace(int horizontal, int bottom);
    int GetSubPlace(int& horizontal, int& bottom);
    int SetBorder(int startX, int bottom);
    int SetStartPos(int x, int y);
    int SetConfigPath(const char* path);
    int GetConfigPath(char* buf, unsigned len);
    int SetLanguageType(int type);
    int GetLanguageType(int& type);
    int GetBottomPos(uint32_t& bottom);
    int SetRawPicSize(int width, int height);
    int SetSubFramePackType(int type);
    int SetVideoRectInfo(const VideoRectInfo& info);
    // The default face's font path (taken under the lock, as draws read it).
    int SetFontPath(const char* path);
    int GetFontPath(char* buf, unsigned len);
    float GetDisplayRatio();

    // ---- content
    // UTF-8 to code points (at most 1022 and a line end); marks the content as text.
    int StringUTF8ToUnicode(const uint8_t* data, int length, uint32_t* codes, int& count);
    int SetSubtitle(const uint32_t* codes, int count, const uint8_t* raw, int rawLength);
    int GetBmpData(const LQ_SVR_SO_GFX_S& gfx);
    void ClearSubDataList();
    int InsertSubDataList(SubtitleDataStruct* node);
    // Raw bytes of the current text item (not terminated).
    int GetRawText(uint8_t* buf, int len);

    // ---- drawing into the canvas of one locked buffer
    // Takes the buffer as canvas (width = its stride) and clears it; refuses (-1) a format
    // other than RGBA 8888 and forgets the canvas then.
    // With a record of what the buffer holds, only the rows it lists are cleared, and only
    // where the draw does not overwrite them; the record is updated when the canvas is
    // forgotten.
    int ResetSubtitleConfig(int width, int height, uint8_t* pixels, uintptr_t address, int format,
                            SubtitleCanvasRecord* record = nullptr);
    int ResetFontRatio(int width, int height);
    // Draws the current picture or text. 0, or -1 when nothing could be drawn.
    int LoadBmpToBuffer(int offset);
    // Clears what the last draw covered on the current canvas.
    void ClearBmpBuffer(int flag);
    int ResetBmpBuffer(int x, int y, int w, int h);
    // Forgets the canvas of a buffer that has been handed back.
    void ForgetDrawBuffer();

protected:
    int GetDisable();
    int GetDeselect();

    std::recursive_mutex mSubLock;

private:
    void GiveSpacing();

    sp<SubtitleBitmap> mBitmap;
    SubtitleTextStyle mStyle;  // font size, size-changed flag, draw type, colours, bottom
    float mRatio = 1.0f;
    int mSubWidth = 1920;
    int mSubHeight = 1080;
    uint8_t* mDrawBuffer = nullptr;
    uintptr_t mDrawAddress = 0;
    char mConfigPath[kSubConfigPathMax] = {};
    size_t mCanvasSize = 0;
    int mAlignment = 1;
    int mLineSpacing = 0;
    int mFontSpace = 0;
    int mHorizontal = 50;
    int mLanguageType = 0;
    int mDisable = 0;
    int mDeselect = 0;
    uint8_t mRawText[kSubRawTextMax] = {};
    int mRawLength = 0;
};

}  // namespace android
