// Takes subtitle text, pictures and display settings from a client and draws the result into a
// surface buffer. Text goes through the inherited SubtitleTextEngine and pictures through mBitmap,
// and a setting that concerns both is handed to both. Font size and spacings arrive in units of a
// 1920 by 1080 window and are stored multiplied by mRatio. ResetSubtitleConfig attaches a buffer,
// LoadBmpToBuffer draws the current picture or text into it, and ClearBmpBuffer erases what was
// drawn. The state is guarded by mSubLock, which has to be recursive because methods that hold it
// call one another.
#define LOG_TAG "LP_SUB_MGR"

#include "SubtitleManager.h"

#include <log/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <qv_strictc.h>

namespace android {

namespace {
// The window size at which the ratio is 1; ResetFontRatio measures other windows against it.
constexpr int kRefWidth = 1920;
constexpr int kRefHeight = 1080;
// The largest rectangle ResetBmpBuffer accepts, in pixels.
constexpr int kMaxClearWidth = 8192;
constexpr int kMaxClearHeight = 4096;
}  // namespace

using Guard = std::lock_guard<std::recursive_mutex>;

// Init's result cannot be returned from here, so methods that need a renderer test for it
// themselves.
SubtitleManager::SubtitleManager(int instanceIndex) : SubtitleTextEngine(instanceIndex) {
    Init(kRefWidth, kRefHeight);
}

SubtitleManager::~SubtitleManager() { mBitmap.clear(); }

// The text engine is set up first. If it fails, mBitmap is not created, and the setters that need
// it return an error.
int SubtitleManager::Init(int width, int height) {
    Guard lock(mSubLock);
    mSubWidth = width;
    mSubHeight = height;
    if (SubtitleTextEngine::Init(width, height) != 0) {
        return -1;
    }
    // Counted in pixels, not bytes: 1920 by 1080 gives 2073600. ResetSubtitleConfig compares later
    // canvases with it.
    mCanvasSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The nothrow form turns a failed allocation into null, which the test below can report.
    mBitmap = new (std::nothrow) SubtitleBitmap(mInstIndex, width, height, mCanvasSize, 0);
    if (mBitmap == nullptr) {
        return -1;
    }
    // A starting picture size, in force until a client calls SetRawPicSize.
    mBitmap->SetRawPicSize(720, 576);
    return 0;
}

// ---- settings

int SubtitleManager::SetSubColor(uint32_t color) {
    Guard lock(mSubLock);
    mStyle.textColor = color;
    return 0;
}

int SubtitleManager::GetSubColor(uint32_t& color) {
    Guard lock(mSubLock);
    color = mStyle.textColor;
    return 0;
}

int SubtitleManager::SetBkgroundcolor(uint32_t color) {
    Guard lock(mSubLock);
    mStyle.bkColor = color;
    return 0;
}

int SubtitleManager::GetBkgroundcolor(uint32_t& color) {
    Guard lock(mSubLock);
    color = mStyle.bkColor;
    return 0;
}

int SubtitleManager::SetFontDrawType(int type) {
    // The cast turns a negative type into a very large number, so one comparison refuses both ends
    // of the range 0 to 5.
    if (static_cast<unsigned>(type) > 5u) {
        ALOGE("[%d][%s:%d]: invalid draw type %d", mInstIndex, __FUNCTION__, __LINE__, type);
        return -1;
    }
    Guard lock(mSubLock);
    mStyle.drawType = type;
    return 0;
}

int SubtitleManager::GetFontDrawType(int& type) {
    Guard lock(mSubLock);
    type = mStyle.drawType;
    return 0;
}

int SubtitleManager::SetDisableSubtitle(int disable) {
    Guard lock(mSubLock);
    // Only stored here. ClearBmpBuffer looks at it when it erases.
    mDisable = disable;
    return 0;
}

int SubtitleManager::GetDisableSubtitle(int& disable) {
    Guard lock(mSubLock);
    disable = mDisable;
    return 0;
}

int SubtitleManager::SetDeselectSubtitle(int deselect) {
    Guard lock(mSubLock);
    mDeselect = deselect;
    return 0;
}

int SubtitleManager::GetDeselectSubtitle() { return GetDeselect(); }

int SubtitleManager::GetDisable() {
    Guard lock(mSubLock);
    return mDisable;
}

int SubtitleManager::GetDeselect() {
    Guard lock(mSubLock);
    return mDeselect;
}

// Takes the size in the client's units and stores it scaled and cut to a whole number. At ratio
// 0.5 a size of 41 is stored as 20.
int SubtitleManager::SetFontSize(int size) {
    Guard lock(mSubLock);
    if (mBitmap == nullptr) {
        return -1;
    }
    // The limit is tested on the unscaled size, against the shorter side of the window. Zero is
    // accepted.
    if (size < 0 || size > std::min(GetWinWidth(), GetWinHeight())) {
        ALOGE("[%d][%s:%d]: invalid font size %d", mInstIndex, __FUNCTION__, __LINE__, size);
        return -22;
    }
    mStyle.fontSize = static_cast<int>(mRatio * size);
    mBitmap->UpdateOldSolution(0, 0);
    // The flag travels with mStyle into DrawText.
    mStyle.fontSizeChanged = true;
    return 0;
}

namespace {
// The value a client set, from a value stored multiplied by the ratio.
int Unscaled(int stored, float ratio) {
    // Rounding up makes up for the cut in the setters. At ratio 1.5 a size of 33 is stored as 49,
    // and 49 / 1.5 = 32.67 gives 33 again. At ratio 0.5 both 40 and 41 are stored as 20 and read
    // back as 40, which again stores as 20. A ratio of zero would divide by zero, so the stored
    // value is then returned as it is.
    return ratio > 0 ? static_cast<int>(std::ceil(stored / ratio)) : stored;
}
}  // namespace

int SubtitleManager::GetFontSize(int& size) {
    Guard lock(mSubLock);
    size = Unscaled(mStyle.fontSize, mRatio);
    return 0;
}

// Passes on values that are scaled already. The class name in front of the calls matters: without
// it they would reach this class's own setters, which would multiply by the ratio a second time.
void SubtitleManager::GiveSpacing() {
    SubtitleTextEngine::SetFontspace(mFontSpace);
    SubtitleTextEngine::SetLineSpacing(mLineSpacing);
}

int SubtitleManager::SetFontspace(int space) {
    Guard lock(mSubLock);
    // As with the font size, the range is checked in client units before scaling.
    if (!HasRenderers() || space < 0 || space > GetWinWidth()) {
        return -1;
    }
    mFontSpace = static_cast<int>(mRatio * space);
    SubtitleTextEngine::SetFontspace(mFontSpace);
    return 0;
}

int SubtitleManager::GetFontspace(int& space) {
    Guard lock(mSubLock);
    space = Unscaled(mFontSpace, mRatio);
    return 0;
}

int SubtitleManager::SetLineSpacing(int spacing) {
    Guard lock(mSubLock);
    if (!HasRenderers() || spacing < 0 || spacing > GetWinHeight()) {
        return -1;
    }
    mLineSpacing = static_cast<int>(mRatio * spacing);
    SubtitleTextEngine::SetLineSpacing(mLineSpacing);
    return 0;
}

int SubtitleManager::GetLineSpace(int& spacing) {
    Guard lock(mSubLock);
    spacing = Unscaled(mLineSpacing, mRatio);
    return 0;
}

int SubtitleManager::SetAlignment(int alignment) {
    Guard lock(mSubLock);
    // HasAllRenderers has to come before the use of mBitmap below, which has no null test of its
    // own.
    if (!HasAllRenderers() || static_cast<unsigned>(alignment) > 2u) {
        return -1;
    }
    mAlignment = alignment;
    SubtitleTextEngine::SetAlignment(alignment);
    mBitmap->SetAlignment(alignment);
    return 0;
}

int SubtitleManager::GetAlignment(int& alignment) {
    Guard lock(mSubLock);
    alignment = mAlignment;
    return 0;
}

int SubtitleManager::SetHorizontal(int horizontal) {
    Guard lock(mSubLock);
    // A percentage of the window width, 0 to 100; the cast refuses negative values as well.
    if (!HasAllRenderers() || static_cast<unsigned>(horizontal) > 100u) {
        return -1;
    }
    mHorizontal = horizontal;
    SubtitleTextEngine::SetHorizontal(horizontal);
    mBitmap->SetHorizontal(horizontal);
    return 0;
}

int SubtitleManager::GetHorizontal(int& horizontal) {
    Guard lock(mSubLock);
    horizontal = mHorizontal;
    return 0;
}

// The position is not range checked. When a renderer is missing nothing is stored, and the result
// is still 0.
int SubtitleManager::SetVertical(int bottom) {
    Guard lock(mSubLock);
    if (!HasAllRenderers()) {
        return 0;
    }
    mStyle.bottomPos = bottom;
    SubtitleTextEngine::SetVertical(bottom);
    mBitmap->SetVertical(bottom);
    return 0;
}

int SubtitleManager::GetVertical(int& bottom) {
    Guard lock(mSubLock);
    bottom = mStyle.bottomPos;
    return 0;
}

// Sets both coordinates in one locked step, so a drawing call cannot see the new horizontal place
// with the old bottom position.
int SubtitleManager::SetSubPlace(int horizontal, int bottom) {
    Guard lock(mSubLock);
    if (!HasAllRenderers() || static_cast<unsigned>(horizontal) > 100u) {
        return -1;
    }
    mHorizontal = horizontal;
    mStyle.bottomPos = bottom;
    SubtitleTextEngine::SetSubPlace(horizontal, bottom);
    mBitmap->SetSubPlace(horizontal, bottom);
    return 0;
}

int SubtitleManager::GetSubPlace(int& horizontal, int& bottom) {
    Guard lock(mSubLock);
    horizontal = mHorizontal;
    bottom = mStyle.bottomPos;
    return 0;
}

int SubtitleManager::SetBorder(int startX, int bottom) {
    Guard lock(mSubLock);
    if (!HasAllRenderers() || startX < 0 || startX > GetWinWidth() / 2 || bottom < 0 ||
        bottom > GetWinHeight()) {
        return -1;
    }
    mStyle.bottomPos = bottom;
    // Both renderers are called before either result is looked at, so a refusal by the text engine
    // does not keep the border from the bitmap renderer.
    const int text = SubtitleTextEngine::SetBorder(startX, bottom);
    const int bitmap = mBitmap->SetBorder(startX, bottom);
    return (text == 0 && bitmap == 0) ? 0 : -1;
}

int SubtitleManager::SetStartPos(int x, int y) {
    Guard lock(mSubLock);
    if (!HasRenderers() || x < 0 || x > GetWinWidth() || y < 0 || y > GetWinHeight()) {
        return -1;
    }
    return SubtitleTextEngine::SetStartPos(x, y);
}

int SubtitleManager::SetConfigPath(const char* path) {
    Guard lock(mSubLock);
    if (path == nullptr || !HasRenderers()) {
        return -1;
    }
    // The zero fill removes the tail of a longer earlier path and supplies the terminator, since
    // at most kSubConfigPathMax - 1 bytes are copied. A path that is too long is cut, not refused.
    memset(mConfigPath, 0, sizeof(mConfigPath));
    const size_t n = strnlen(path, kSubConfigPathMax - 1);
    memcpy(mConfigPath, path, n);
    ReloadDefaultFace();
    // The stored size is already scaled: hand back the size the client set, so that setting a
    // configuration does not rescale the font.
    SetFontSize(Unscaled(mStyle.fontSize, mRatio));
    GiveSpacing();
    // SetFontSize leaves this flag alone when it refuses the size, so it is set here in either
    // case.
    mStyle.fontSizeChanged = true;
    return 0;
}

int SubtitleManager::GetConfigPath(char* buf, unsigned len) {
    if (buf == nullptr || len == 0) {
        return -1;
    }
    Guard lock(mSubLock);
    // One byte of len is kept for the terminator: a buffer of 1 receives an empty string, and a
    // longer path is cut to fit.
    const size_t n = std::min<size_t>(strnlen(mConfigPath, sizeof(mConfigPath)), len - 1);
    memcpy(buf, mConfigPath, n);
    buf[n] = '\0';
    return 0;
}

int SubtitleManager::SetLanguageType(int type) {
    if (type < 0) {
        return -1;
    }
    Guard lock(mSubLock);
    mLanguageType = type;
    return 0;
}

int SubtitleManager::GetLanguageType(int& type) {
    Guard lock(mSubLock);
    type = mLanguageType;
    return 0;
}

int SubtitleManager::GetBottomPos(uint32_t& bottom) {
    Guard lock(mSubLock);
    bottom = static_cast<uint32_t>(mStyle.bottomPos);
    return 0;
}

int SubtitleManager::SetRawPicSize(int width, int height) {
    Guard lock(mSubLock);
    if (mBitmap == nullptr) {
        return -1;
    }
    return mBitmap->SetRawPicSize(width, height);
}

int SubtitleManager::SetSubFramePackType(int type) {
    Guard lock(mSubLock);
    if (mBitmap == nullptr) {
        return -1;
    }
    mBitmap->SetSubFramePackType(type);
    return 0;
}

int SubtitleManager::SetVideoRectInfo(const VideoRectInfo& info) {
    Guard lock(mSubLock);
    if (mBitmap == nullptr) {
        return -1;
    }
    mBitmap->SetVideoRectInfo(info);
    return 0;
}

int SubtitleManager::SetFontPath(const char* path) {
    Guard lock(mSubLock);
    return FontFaceManager::SetFontPath(path);
}

int SubtitleManager::GetFontPath(char* buf, unsigned len) {
    Guard lock(mSubLock);
    return FontFaceManager::GetFontPath(buf, len);
}

float SubtitleManager::GetDisplayRatio() {
    Guard lock(mSubLock);
    return mRatio;
}

// ---- content

int SubtitleManager::StringUTF8ToUnicode(const uint8_t* data, int length, uint32_t* codes,
                                         int& count) {
    Guard lock(mSubLock);
    if (mBitmap == nullptr) {
        return -1;
    }
    // The namespace is needed to reach the free function; the bare name would find this method.
    if (android::StringUTF8ToUnicode(data, length, codes, count, mInstIndex) != 0) {
        return -1;
    }
    // New text replaces a picture as the thing to draw. The flag changes only after a successful
    // conversion, so bad input leaves the current mode alone.
    mBitmap->UpdateGfxFlag(false);
    ALOGD("[%d][%s:%d]: String_UTF8ToUnicode set isBitmap=0", mInstIndex, __FUNCTION__, __LINE__);
    return 0;
}

// Keeps the raw bytes for GetRawText and gives the decoded codes to the text engine. The raw part
// is handled first, so it is already replaced when an empty code list makes the call return -1.
int SubtitleManager::SetSubtitle(const uint32_t* codes, int count, const uint8_t* raw,
                                 int rawLength) {
    Guard lock(mSubLock);
    if (!HasRenderers()) {
        return -1;
    }
    if (rawLength <= 0) {
        memset(mRawText, 0, sizeof(mRawText));
        mRawLength = 0;
    } else {
        if (raw == nullptr) {
            return -1;
        }
        // Raw text over the limit is cut, and mRawLength records the number of bytes really kept.
        mRawLength = std::min(rawLength, kSubRawTextMax);
        memcpy(mRawText, raw, mRawLength);
    }
    if (count <= 0 || codes == nullptr) {
        ALOGE("[%d][%s:%d]: txt subtitle unicode len is %d", mInstIndex, __FUNCTION__, __LINE__,
              count);
        return -1;
    }
    // SubtitleSrt refuses a text longer than kSubTextMax, so a long one is shortened here and its
    // beginning can still be shown.
    return SetText(codes, std::min(count, kSubTextMax));
}

int SubtitleManager::GetBmpData(const LQ_SVR_SO_GFX_S& gfx) {
    Guard lock(mSubLock);
    if (!HasAllRenderers()) {
        return -1;
    }
    if (mBitmap->GetBmpData(gfx) != 0) {
        return -1;
    }
    // The text is dropped only once the picture has been accepted; after a failure the old text
    // stays.
    ClearText();
    return 0;
}

void SubtitleManager::ClearSubDataList() {
    Guard lock(mSubLock);
    if (mBitmap != nullptr) {
        mBitmap->ClearSubDataList();
    }
    ClearText();
}

int SubtitleManager::InsertSubDataList(SubtitleDataStruct* node) {
    Guard lock(mSubLock);
    return mBitmap == nullptr ? -1 : mBitmap->InsertSubDataList(node);
}

// Returns the number of bytes copied, which is 0 when no raw text is stored. No terminator is
// added.
int SubtitleManager::GetRawText(uint8_t* buf, int len) {
    if (buf == nullptr || len <= 0) {
        return -1;
    }
    Guard lock(mSubLock);
    const int n = std::min(len, mRawLength);
    memcpy(buf, mRawText, n);
    return n;
}

// ---- drawing

void SubtitleManager::ForgetDrawBuffer() {
    // Lets go of the buffer in the three places that refer to it: the members here, the text
    // engine's canvas and the bitmap renderer. Leaving one out would let that part write to a
    // buffer the client may have taken back.
    Guard lock(mSubLock);
    mDrawBuffer = nullptr;
    mDrawAddress = 0;
    DetachCanvas();
    if (mBitmap != nullptr) {
        mBitmap->SetDrawAddress(0);
    }
}

// Attaches a buffer for drawing. Once the renderers are known to exist, each failure goes through
// ForgetDrawBuffer, so a refused buffer is not left half attached.
int SubtitleManager::ResetSubtitleConfig(int width, int height, uint8_t* pixels,
                                         uintptr_t address, int format,
                                         SubtitleCanvasRecord* record) {
    Guard lock(mSubLock);
    if (!HasAllRenderers()) {
        return -1;
    }
    mDrawBuffer = pixels;
    mDrawAddress = address;
    if (format != kSubPixelFormatRgba8888) {
        ALOGW("[%d][%s:%d]: [ResetSubtitleConfig] unsupport format(%d)!", mInstIndex,
              __FUNCTION__, __LINE__, format);
        ForgetDrawBuffer();
        return -1;
    }
    SubtitleSurfaceBuffer buffer;
    // Negative sizes become 0 before the conversion to unsigned, which would otherwise make them
    // huge.
    buffer.width = static_cast<uint32_t>(std::max(width, 0));
    buffer.height = static_cast<uint32_t>(std::max(height, 0));
    // Rows follow one another without padding; the stride is counted in pixels.
    buffer.stride = buffer.width;
    buffer.format = static_cast<uint32_t>(format);
    buffer.pixels = pixels;
    buffer.address = address;
    // When the record knows what the buffer holds, clearing is skipped, and the fill can later
    // rewrite only the pixels that differ.
    const bool known = record != nullptr && record->known;
    if (pixels != nullptr && !known && ClearSubtitleSurface(buffer) != 0) {
        ALOGE("[%d][%s:%d]: int Mul overflow!", mInstIndex, __FUNCTION__, __LINE__);
        ForgetDrawBuffer();
        return -1;
    }
    // The ratio depends on the window size alone, so stored sizes are rescaled only when that
    // changes. This avoids needless rounding with each new buffer.
    if (width != GetWinWidth() || height != GetWinHeight()) {
        ResetFontRatio(width, height);
    }
    if (AttachCanvas(buffer, record) != 0) {
        ForgetDrawBuffer();
        return -1;
    }
    mBitmap->SetDrawAddress(address);
    mBitmap->UpdateWinInfo(width, height);
    mSubWidth = width;
    mSubHeight = height;
    const size_t canvas = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The recorded size only grows. Going from 3840 by 2160 back to 1280 by 720 keeps 8294400.
    if (canvas > mCanvasSize) {
        mCanvasSize = canvas;
        mBitmap->UpdateOldSolution(0, 0);
    }
    return 0;
}

// Takes the smaller of the two side ratios so that text fits both ways: a 1280 by 1080 window
// gives min(1, 0.667) = 0.667.
int SubtitleManager::ResetFontRatio(int width, int height) {
    Guard lock(mSubLock);
    if (!HasRenderers() || width <= 0 || height <= 0) {
        return -1;
    }
    const float ratio = static_cast<float>(
            std::min(height / static_cast<double>(kRefHeight), width / static_cast<double>(kRefWidth)));
    ALOGD("[%d][%s:%d]: resetFontRatio(%f).", mInstIndex, __FUNCTION__, __LINE__, ratio);
    // Stored values carry the old ratio, so it is divided out as the new one goes in: a size of 40
    // at ratio 1 becomes 20 at ratio 0.5. With no earlier ratio there is nothing to convert.
    if (mRatio > 0) {
        mStyle.fontSize = static_cast<int>(ratio * mStyle.fontSize / mRatio);
        mFontSpace = static_cast<int>(ratio * mFontSpace / mRatio);
        mLineSpacing = static_cast<int>(ratio * mLineSpacing / mRatio);
        mStyle.fontSizeChanged = true;
        GiveSpacing();
    }
    mRatio = ratio;
    return 0;
}

// Offers the buffer to the picture renderer first and draws text only when RenderGfx returns a
// negative value.
int SubtitleManager::LoadBmpToBuffer(int offset) {
    (void)offset;
    Guard lock(mSubLock);
    if (!HasAllRenderers()) {
        return -1;
    }
    if (mBitmap->GetGfxFlag()) {
        // A picture is drawn by the 2-D engine straight into the buffer.
        MarkCanvasWrittenElsewhere();
    }
    if (mBitmap->RenderGfx() >= 0) {
        return 0;
    }
    // Starts at -1 so that a DrawText call that reports no rectangle can be told apart, and the
    // remembered position is kept.
    SubtitleRect drawn{-1, -1, -1, -1};
    const int ret = DrawText(mStyle, &drawn);
    if (drawn.w >= 0) {
        // Remembered so that the next ClearBmpBuffer can erase this rectangle instead of the whole
        // window.
        mBitmap->UpdateOldPos(drawn.x, drawn.y, drawn.w, drawn.h);
    }
    return ret;
}

void SubtitleManager::ClearBmpBuffer(int flag) {
    (void)flag;
    Guard lock(mSubLock);
    if (mBitmap == nullptr || mDrawBuffer == nullptr) {
        return;
    }
    // The pixels are about to change, so what the engine remembers about text on the canvas must
    // not be relied on afterwards.
    ForgetCanvasText();
    if (mDisable > 0) {
        mBitmap->UpdateOldSolution(0, 0);
    }
    int x = 0, y = 0, w = 0, h = 0;
    mBitmap->GetOldPos(x, y, w, h);
    // A remembered rectangle is cleared by itself. Without one the whole window is zeroed.
    if (w > 0 && h > 0) {
        ResetBmpBuffer(x, y, w, h);
        return;
    }
    size_t bytes = 0;
    // Width times height times 4 bytes a pixel, with each product checked: 1920 by 1080 gives
    // 8294400 bytes.
    if (__builtin_mul_overflow(static_cast<size_t>(GetWinWidth()),
                               static_cast<size_t>(GetWinHeight()), &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<size_t>(4), &bytes)) {
        ALOGE("[%d][%s:%d]: int Mul overflow!", mInstIndex, __FUNCTION__, __LINE__);
        return;
    }
    if (memset_s(mDrawBuffer, bytes, 0, bytes) != 0) {
        ALOGE("[%d][%s:%d]: memset_s failed!", mInstIndex, __FUNCTION__, __LINE__);
    }
}

// Returns -1 without a buffer, -22 for a rectangle over the limits and 0 for a negative height, in
// each case leaving the pixels alone.
int SubtitleManager::ResetBmpBuffer(int x, int y, int w, int h) {
    Guard lock(mSubLock);
    if (mDrawBuffer == nullptr) {
        return -1;
    }
    if (w > kMaxClearWidth || h > kMaxClearHeight) {
        ALOGE("[%d][%s:%d]: invalid (width, height)=(%d, %d).", mInstIndex, __FUNCTION__,
              __LINE__, w, h);
        return -22;
    }
    if (h < 0) {
        return 0;
    }
    ForgetCanvasText();
    // The rectangle and one row above and one column to the left of it.
    uint32_t* pixels = reinterpret_cast<uint32_t*>(mDrawBuffer);
    // The arithmetic is done in 64 bits so that extreme coordinates cannot overflow an int.
    const int64_t total = static_cast<int64_t>(GetWinWidth()) * GetWinHeight();
    for (int64_t r = static_cast<int64_t>(y) - 1; r <= static_cast<int64_t>(y) + h - 1; ++r) {
        for (int64_t k = x; k <= static_cast<int64_t>(x) + w; ++k) {
            // This index is one past the pixel that is cleared, hence the range 1 to total. For x
            // 10, y 5, w 3, h 2 the loops clear columns 9 to 12 of rows 4 to 6.
            const int64_t index = r * mSubWidth + k;
            if (index >= 1 && index <= total) {
                pixels[index - 1] = 0;
            }
        }
    }
    return 0;
}

}  // namespace android
