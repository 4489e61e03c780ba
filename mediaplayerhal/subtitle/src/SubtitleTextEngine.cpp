#define LOG_TAG "LP_SUB_MGR"

#include "SubtitleTextEngine.h"

#include <log/log.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "FontLibManager.h"

namespace android {

namespace {
constexpr uint32_t kLF = 0x0A;
constexpr uint32_t kCR = 0x0D;
constexpr int kDecodeMax = kSubTextMax - 2;  // room for the appended line end and the zero

// The drawn rectangle at the end of an outline draw's canvas record: x, y, w, h.
struct RecordedRect {
    int64_t x, y, w, h;
};
RecordedRect RecordedRectOf(const std::vector<int64_t>& record) {
    const size_t n = record.size();
    return RecordedRect{record[n - 4], record[n - 3], record[n - 2], record[n - 1]};
}
}  // namespace

// Each lead byte gives the sequence length and its own low bits, and every following byte adds six
// more: D7 90 starts as 0x17 and becomes 0x5C0 after the shift, then 0x5D0. Stray bytes such as
// 0x80 or 0xFF are skipped and counted. On a -1 return, count keeps the caller's value.
int StringUTF8ToUnicode(const uint8_t* data, int length, uint32_t* codes, int& count,
                        int instanceIndex) {
    if (data == nullptr || length <= 0 || codes == nullptr) {
        return -1;
    }
    count = 0;
    int skipped = 0;
    int i = 0;
    while (i < length) {
        const uint8_t lead = data[i];
        int size;
        uint32_t code;
        if (lead < 0x80) {
            size = 1;
            code = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            size = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            size = 4;
            code = lead & 0x07;
        } else if (lead >= 0xF8 && lead <= 0xFB) {
            size = 5;
            code = lead & 0x03;
        } else if (lead == 0xFC || lead == 0xFD) {
            size = 6;
            code = lead & 0x01;
        } else {
            ++skipped;
            ++i;
            continue;
        }
        // A sequence cut off by the end of the data stops decoding before its absent bytes could
        // be read; the codes so far are kept.
        if (size > length - i) {
            break;
        }
        for (int k = 1; k < size; ++k) {
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        i += size;
        // A zero code is written but not counted, so the next code overwrites it and no embedded
        // zero ends the text early.
        codes[count] = code;
        if (code != 0) {
            ++count;
        }
        if (count >= kDecodeMax) {
            ALOGD("[%d][%s:%d]: Warning: UTF8 data is too long, Can not store to Subtitle unicode "
                  "struct, It has been cut!",
                  instanceIndex, __FUNCTION__, __LINE__);
            break;
        }
    }
    if (skipped > 0) {
        ALOGD("[%d][%s:%d]: Warning:Subtitle, %d bytes UTF8 data can not change to Unicode!",
              instanceIndex, __FUNCTION__, __LINE__, skipped);
    }
    // Trailing line ends are reduced to one LF: "Hi" CR LF CR LF loses both pairs and becomes "Hi"
    // LF. Text made only of such pairs ends with count 0 and gets no LF.
    while (count >= 2 && codes[count - 2] == kCR && codes[count - 1] == kLF) {
        count -= 2;
    }
    while (count > 0 && codes[count - 1] == kLF) {
        --count;
    }
    if (count > 0) {
        codes[count++] = kLF;
    }
    codes[count] = 0;
    return 0;
}

// Zeroes stride * height pixels of 4 bytes, padding included. A size that overflows size_t gives
// -1 with nothing written.
int ClearSubtitleSurface(const SubtitleSurfaceBuffer& buffer) {
    if (buffer.pixels == nullptr) {
        return -1;
    }
    size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(buffer.stride), buffer.height, &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<size_t>(4), &bytes)) {
        return -1;
    }
    memset(buffer.pixels, 0, bytes);
    return 0;
}

SubtitleTextEngine::SubtitleTextEngine(int instanceIndex) : FontFaceManager(instanceIndex) {}

// Each face slot is nulled after its release, since the renderers were given the same array and
// would otherwise still see freed handles.
SubtitleTextEngine::~SubtitleTextEngine() {
    ResetSrtGlyph();
    for (FT_Face& face : mFaces) {
        if (face != nullptr) {
            FT_Done_Face(face);
            face = nullptr;
        }
    }
    // The renderers' own faces go before the FreeType library does.
    if (mSrt != nullptr) {
        mSrt->ReleaseFaces();
    }
    mSrt.clear();
    mStroke.clear();
}

int SubtitleTextEngine::Init(int width, int height) {
    size_t canvas = 0;
    if (width <= 0 || height <= 0 ||
        __builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &canvas) ||
        canvas > static_cast<size_t>(INT32_MAX)) {
        ALOGE("[%d][%s:%d]: int Mul overflow!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mSrt = new (std::nothrow) SubtitleSrt(mInstIndex, mGlyphs, mFontNums, nullptr, mFaces);
    mStroke = new (std::nothrow) SubtitleStroke(mInstIndex, mFontNums, nullptr, mFaces);
    if (mSrt == nullptr || mStroke == nullptr) {
        mSrt.clear();
        mStroke.clear();
        return -1;
    }
    // The coverage canvas is made for the first buffer attached, at that buffer's size.
    mCanvasSize = 0;
    mWinWidth = width;
    mWinHeight = height;
    mSrt->UpdateWinInfo(width, height);
    mStroke->UpdateWinInfo(width, height);
    mSrt->SetSubSolution(width, height);
    mStroke->SetSubSolution(width, height);
    return 0;
}

int SubtitleTextEngine::SetText(const uint32_t* codes, int count) {
    if (!HasRenderers() || codes == nullptr || count <= 0) {
        return -1;
    }
    // Must run before mTextCount changes: the old count tells how many glyph slots to release.
    ResetSrtGlyph();
    const int n = std::min(count, kSubTextMax);
    memset(mText, 0, sizeof(mText));
    memcpy(mText, codes, sizeof(uint32_t) * n);
    mText[n] = 0;
    mTextCount = n;
    mSrt->SetTxtSubDataInfo(mText, n);
    mStroke->SetTxtSubDataInfo(mText, n);
    return 0;
}

void SubtitleTextEngine::ClearText() {
    ResetSrtGlyph();
    memset(mText, 0, sizeof(mText));
    mTextCount = 0;
    if (HasRenderers()) {
        mSrt->SetTxtSubDataInfo(mText, 0);
        mStroke->SetTxtSubDataInfo(mText, 0);
    }
}

int SubtitleTextEngine::AttachCanvas(const SubtitleSurfaceBuffer& buffer,
                                     SubtitleCanvasRecord* record) {
    mCanvasRecord = nullptr;
    if (!HasRenderers()) {
        return -1;
    }
    if (buffer.format != kSubPixelFormatRgba8888 || buffer.pixels == nullptr ||
        buffer.stride == 0 || buffer.height == 0 || buffer.stride < buffer.width) {
        ALOGW("[%d][%s:%d]: [ResetSubtitleConfig] unsupport format(%u)!", mInstIndex, __FUNCTION__,
              __LINE__, buffer.format);
        DetachCanvas();
        return -1;
    }
    const int width = static_cast<int>(buffer.stride);
    const int height = static_cast<int>(buffer.height);
    size_t canvas = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &canvas)) {
        DetachCanvas();
        return -1;
    }
    mDrawBuffer = buffer.pixels;
    mSrt->SetDrawBufferAddress(mDrawBuffer);
    mStroke->SetDrawBufferAddress(mDrawBuffer);
    mWinWidth = width;
    mWinHeight = height;
    mSrt->UpdateWinInfo(width, height);
    mStroke->UpdateWinInfo(width, height);
    mSrt->SetSubSolution(width, height);
    mStroke->SetSubSolution(width, height);
    mSrt->UpdateIsPixformat(kSubPixelFormatRgba8888);
    if (canvas > mCanvasSize) {
        if (mSrt->UpdateBmp8bitSize(canvas) != 0) {
            DetachCanvas();
            return -1;
        }
        mCanvasSize = canvas;
    }
    ForgetPostState();
    if (record != nullptr) {
        if (record->known) {
            mStaleFirst = std::clamp(record->dirtyFirst, 0, height);
            mStaleEnd = std::clamp(record->dirtyEnd, mStaleFirst, height);
        }
        mCanvasRecord = record;
        // A buffer without a known record was cleared by the caller: no dirty rows.
        mPriorKnown = true;
        mPrior.dirtyFirst = mStaleFirst;
        mPrior.dirtyEnd = mStaleEnd;
        mPrior.band = record->known && record->band &&
                      mStaleFirst == record->dirtyFirst && mStaleEnd == record->dirtyEnd &&
                      record->ink.size() == static_cast<size_t>(mStaleEnd - mStaleFirst) * 2;
        if (mPrior.band) {
            mPrior.bandColor = record->bandColor;
            mPrior.ink = record->ink.data();
        }
    }
    return 0;
}

void SubtitleTextEngine::ClearCanvasRows(int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, mWinHeight);
    if (mDrawBuffer == nullptr || first >= end) {
        return;
    }
    const size_t row = static_cast<size_t>(mWinWidth) * 4;
    memset(mDrawBuffer + static_cast<size_t>(first) * row, 0, static_cast<size_t>(end - first) * row);
}

void SubtitleTextEngine::ForgetPostState() {
    mStaleFirst = mStaleEnd = 0;
    mWrittenFirst = mWrittenEnd = 0;
    mWrittenAll = false;
    mCanvasTextValid = false;
    mCanvasText.clear();
    mPriorKnown = false;
    mPrior = SubtitleSrt::KnownCanvas{};
    mBandValid = false;
}

void SubtitleTextEngine::FlushCanvasClear() {
    ClearCanvasRows(mStaleFirst, mStaleEnd);
    mStaleFirst = mStaleEnd = 0;
    mPriorKnown = false;
}

void SubtitleTextEngine::MarkCanvasWritten(int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, mWinHeight);
    if (first >= end) {
        return;
    }
    if (mWrittenFirst >= mWrittenEnd) {
        mWrittenFirst = first;
        mWrittenEnd = end;
    } else {
        mWrittenFirst = std::min(mWrittenFirst, first);
        mWrittenEnd = std::max(mWrittenEnd, end);
    }
}

void SubtitleTextEngine::MarkCanvasWrittenElsewhere() {
    FlushCanvasClear();
    mWrittenAll = true;
    ForgetCanvasText();
    mBandValid = false;
}

void SubtitleTextEngine::DetachCanvas() {
    if (mCanvasRecord != nullptr && mDrawBuffer != nullptr) {
        // Rows of earlier draws that this one did not overwrite go now.
        if (mWrittenFirst >= mWrittenEnd) {
            ClearCanvasRows(mStaleFirst, mStaleEnd);
        } else {
            ClearCanvasRows(mStaleFirst, std::min(mStaleEnd, mWrittenFirst));
            ClearCanvasRows(std::max(mStaleFirst, mWrittenEnd), mStaleEnd);
        }
        SubtitleCanvasRecord& record = *mCanvasRecord;
        record.known = true;
        record.dirtyFirst = mWrittenAll ? 0 : mWrittenFirst;
        record.dirtyEnd = mWrittenAll ? mWinHeight : mWrittenEnd;
        if (mCanvasTextValid && !mWrittenAll) {
            record.text.swap(mCanvasText);
        } else {
            record.text.clear();
        }
        record.band = mBandValid && !mWrittenAll && record.dirtyFirst == mBandFirst &&
                      record.dirtyEnd == mBandEnd && mBandFirst < mBandEnd &&
                      mBandInk.size() == static_cast<size_t>(mBandEnd - mBandFirst) * 2;
        record.bandColor = record.band ? mBandColor : 0;
        if (record.band) {
            record.ink.swap(mBandInk);
        } else {
            record.ink.clear();
        }
    }
    mCanvasRecord = nullptr;
    ForgetPostState();
    mDrawBuffer = nullptr;
    if (HasRenderers()) {
        mSrt->SetDrawBufferAddress(nullptr);
        mStroke->SetDrawBufferAddress(nullptr);
    }
}

// Releases one glyph slot per code of the current text. Cleared slots hold null, so a repeated
// call releases nothing twice, and mTextCount is kept so that the same text can be drawn again.
void SubtitleTextEngine::ResetSrtGlyph() {
    if (mTextCount < 1 || mTextCount > kSubTextMax) {
        return;
    }
    for (int i = 0; i < mTextCount; ++i) {
        if (mGlyphs[i].glyph != nullptr) {
            FT_Done_Glyph(mGlyphs[i].glyph);
        }
        mGlyphs[i] = GlyphPos{};
    }
}

int SubtitleTextEngine::LoadTextFaces(SubtitleTextStyle& style) {
    const int slots = std::min(kFontLibMax, FontLibManager::GetFontLibNum());
    const bool resized = style.fontSizeChanged;
    for (int i = 0; i < slots; ++i) {
        LoadFace(style.fontSizeChanged ? style.fontSize : 0, mFaces[i]);
    }
    style.fontSizeChanged = false;
    // Cached glyphs are keyed by face and scale; they are dropped when the size, the default
    // face or the font list changes, so that they take no memory for faces no longer drawn.
    if (resized || mFaces[0] != mCachedFace0 ||
        FontLibManager::GetGeneration() != mCachedFontGeneration) {
        mSrt->DropGlyphCache();
        mStroke->DropGlyphCache();
        mCachedFace0 = mFaces[0];
        mCachedFontGeneration = FontLibManager::GetGeneration();
    }
    FT_Library library = nullptr;
    if (GetFtLibraryHandle(&library) != 0 || library == nullptr) {
        ALOGE("[%d][%s:%d]: GetFtLibraryHandle failed", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mSrt->SaveFtHandle(library);
    mStroke->SaveFtHandle(library);
    return 0;
}

void SubtitleTextEngine::FillPlacement(const SubtitleTextStyle& style, int& top, int& end,
                                       int& skip) const {
    top = mWinHeight - mSubHeight - style.bottomPos;
    if (top < 0) {
        ALOGI("[%d][%s:%d]: out of border", mInstIndex, __FUNCTION__, __LINE__);
        skip = -top;
        top = 0;
        end = mSubHeight;
    } else {
        end = mWinHeight - style.bottomPos;
        skip = 0;
    }
    top = std::min(top, mWinHeight);
    end = std::min(end, mWinHeight);
}

int SubtitleTextEngine::FillBuffer(const SubtitleTextStyle& style, size_t offset, int top, int end,
                                   int skip, SubtitleRect* drawn) {
    if (drawn != nullptr) {
        *drawn = SubtitleRect{0, top, mSrt->GetSubWidth(), end - top};
    }
    mSrt->SetColor(style.textColor, style.bkColor);
    // Pixels the canvas is known to hold already are not written again; anything else written
    // into it during this post makes it unknown.
    const bool known = mCanvasRecord != nullptr && mPriorKnown && !mWrittenAll &&
                       mWrittenFirst >= mWrittenEnd;
    int ret = mSrt->LoadBmpToBufferFill(offset, top, end, skip, known ? &mPrior : nullptr);
    int filledFirst = 0;
    int filledEnd = 0;
    mSrt->GetFilledRows(filledFirst, filledEnd);
    MarkCanvasWritten(filledFirst, filledEnd);
    mBandValid = false;
    mPriorKnown = false;
    if (ret == 0 && filledFirst < filledEnd) {
        mBandValid = true;
        mBandFirst = filledFirst;
        mBandEnd = filledEnd;
        mBandColor = mSrt->FilledBackground();
        mBandInk = mSrt->FilledInk();
    }
    ResetSrtGlyph();
    return ret;
}

int SubtitleTextEngine::DrawText(SubtitleTextStyle& style, SubtitleRect* drawn) {
    if (!HasRenderers()) {
        return -1;
    }
    if (mTextCount <= 0) {
        ALOGE("[%d][%s:%d]: strcode Or srtLen is null, No LoadBmpToBuffer!", mInstIndex,
              __FUNCTION__, __LINE__);
        return -1;
    }
    if (mDrawBuffer == nullptr) {
        ALOGE("[%d][%s:%d]: invalid param!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mSrt->SetVertical(style.bottomPos);
    mStroke->SetVertical(style.bottomPos);
    mSrt->Bmp8bitBufferPrepare();
    mSrt->UpdateDrawShadowFlag(false);
    if (LoadTextFaces(style) != 0) {
        return -1;
    }
    if (mSrt->LoadSrtToGlyph(style.drawType, style.fontSize) < 0) {
        ResetSrtGlyph();
        if (style.drawType == 5) {
            return DrawOutline(style, drawn);
        }
        ALOGE("[%d][%s:%d]: LoadSrtToGlyph failed", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mSrt->GetNewSubHeight(mSubHeight);
    if (mSrt->SubPlaceProcess() != 0) {
        ResetSrtGlyph();
        ALOGE("[%d][%s:%d]: SubPlaceProcess failed", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    int top = 0;
    int end = 0;
    int skip = 0;
    FillPlacement(style, top, end, skip);
    // A buffer that already shows exactly this text (same glyphs at the same places, the same
    // colours and rows) is left as it is.
    const size_t offset = 0;
    bool signedDraw = false;
    mSrt->SetColor(style.textColor, style.bkColor);
    if (mCanvasRecord != nullptr && style.drawType != 1) {
        signedDraw = mSrt->MakeDrawSignature(offset, top, end, skip, mCanvasText);
        if (signedDraw && mCanvasRecord->known && !mCanvasRecord->text.empty() &&
            mCanvasRecord->text == mCanvasText && !mWrittenAll) {
            MarkCanvasWritten(mStaleFirst, mStaleEnd);
            mCanvasTextValid = true;
            // The band stays what it was.
            mBandValid = mPriorKnown && mPrior.band;
            mBandFirst = mPrior.dirtyFirst;
            mBandEnd = mPrior.dirtyEnd;
            mBandColor = mPrior.bandColor;
            if (mBandValid) {
                mBandInk = mCanvasRecord->ink;
            }
            if (drawn != nullptr) {
                *drawn = SubtitleRect{0, top, mSrt->GetSubWidth(), end - top};
            }
            ResetSrtGlyph();
            return 0;
        }
    }
    mSrt->RenderGlyph();
    if (style.drawType == 1) {
        mSrt->UpdateDrawShadowFlag(true);
        if (mSrt->LoadSrtToGlyph(style.drawType, style.fontSize) != 0) {
            mSrt->UpdateDrawShadowFlag(false);
            ResetSrtGlyph();
            ALOGE("[%d][%s:%d]: LoadsrtToGlyph shadow failed", mInstIndex, __FUNCTION__, __LINE__);
            return -1;
        }
        mSrt->RenderGlyph();
        mSrt->UpdateDrawShadowFlag(false);
    }
    const int ret = FillBuffer(style, offset, top, end, skip, drawn);
    mCanvasTextValid = signedDraw && ret == 0 && !mWrittenAll;
    return ret == 0 ? 0 : -1;
}

int SubtitleTextEngine::DrawOutline(const SubtitleTextStyle& style, SubtitleRect* drawn) {
    SubtitleRect rect{0, 0, 0, 0};
    int ret = mStroke->PrepareStroke(style.textColor, style.bkColor, style.fontSize);
    // A buffer that already shows exactly this outline draw (the same glyphs at the same
    // places in the same colours) is left as it is. The signature ends with the rectangle
    // that the draw covered.
    bool signedDraw = false;
    if (ret == 0 && mCanvasRecord != nullptr) {
        signedDraw = mStroke->MakeDrawSignature(mCanvasText);
        const std::vector<int64_t>& shown = mCanvasRecord->text;
        if (signedDraw && mCanvasRecord->known && !mWrittenAll &&
            shown.size() == mCanvasText.size() + 4 &&
            std::equal(mCanvasText.begin(), mCanvasText.end(), shown.begin())) {
            mStroke->DiscardPrepared();
            const RecordedRect r = RecordedRectOf(shown);
            rect = SubtitleRect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
                                static_cast<int>(r.h)};
            mStroke->SetCurSubPosAndSolution(rect.x, rect.y, rect.w, rect.h);
            MarkCanvasWritten(mStaleFirst, mStaleEnd);
            mCanvasText = shown;
            mCanvasTextValid = true;
            if (drawn != nullptr) {
                *drawn = rect;
            }
            return 0;
        }
    }
    // The outline renderer writes only where its glyphs cover: it starts from a clean canvas.
    // After an outline draw (its signature and rectangle recorded) only that rectangle can
    // hold anything.
    if (mCanvasRecord != nullptr && mCanvasRecord->known && !mWrittenAll &&
        mCanvasRecord->text.size() >= SubtitleStroke::kSignedRecordMinWords &&
        mCanvasRecord->text[0] == SubtitleStroke::kSignatureTag &&
        mStaleFirst == mCanvasRecord->dirtyFirst && mStaleEnd == mCanvasRecord->dirtyEnd) {
        const auto [x, y, w, h] = RecordedRectOf(mCanvasRecord->text);
        if (x >= 0 && w > 0 && x + w <= mWinWidth && y == mStaleFirst && y + h == mStaleEnd) {
            const size_t row = static_cast<size_t>(mWinWidth) * 4;
            for (int64_t r = y; r < y + h; ++r) {
                memset(mDrawBuffer + static_cast<size_t>(r) * row + static_cast<size_t>(x) * 4, 0,
                       static_cast<size_t>(w) * 4);
            }
            mStaleFirst = mStaleEnd = 0;
            mPriorKnown = false;
        }
    }
    FlushCanvasClear();
    if (ret == 0) {
        ret = mStroke->RenderPrepared();
    } else {
        mStroke->DiscardPrepared();
        mStroke->SetCurSubPosAndSolution(0, 0, 0, 0);
    }
    mStroke->GetCurSubPosAndSolution(rect.x, rect.y, rect.w, rect.h);
    if (ret == 0) {
        MarkCanvasWritten(rect.y, rect.y + rect.h);
        if (drawn != nullptr) {
            *drawn = rect;
        }
    } else {
        MarkCanvasWritten(0, mWinHeight);
    }
    if (signedDraw && ret == 0 && !mWrittenAll) {
        mCanvasText.insert(mCanvasText.end(), {rect.x, rect.y, rect.w, rect.h});
        mCanvasTextValid = true;
    } else {
        mCanvasText.clear();
        mCanvasTextValid = false;
    }
    return 0;
}

// This and the following setters drop the value when there are no renderers yet; it is not stored
// for a later Init.
void SubtitleTextEngine::SetAlignment(int alignment) {
    if (HasRenderers()) {
        mSrt->SetAlignment(alignment);
        mStroke->SetAlignment(alignment);
    }
}

void SubtitleTextEngine::SetHorizontal(int horizontal) {
    if (HasRenderers()) {
        mSrt->SetHorizontal(horizontal);
        mStroke->SetHorizontal(horizontal);
    }
}

void SubtitleTextEngine::SetSubPlace(int horizontal, int bottom) {
    if (HasRenderers()) {
        mSrt->SetSubPlace(horizontal, bottom);
        mStroke->SetSubPlace(horizontal, bottom);
    }
}

void SubtitleTextEngine::SetVertical(int bottom) {
    if (HasRenderers()) {
        mSrt->SetVertical(bottom);
        mStroke->SetVertical(bottom);
    }
}

// Both renderers get the border before the results are combined, so a failure in mSrt does not
// keep it from mStroke.
int SubtitleTextEngine::SetBorder(int startX, int bottom) {
    if (!HasRenderers()) {
        return -1;
    }
    int a = mSrt->SetBorder(startX, bottom);
    int b = mStroke->SetBorder(startX, bottom);
    return (a == 0 && b == 0) ? 0 : -1;
}

int SubtitleTextEngine::SetStartPos(int x, int y) {
    return HasRenderers() ? mSrt->SetStartPos(x, y) : -1;
}

void SubtitleTextEngine::SetFontspace(int space) {
    if (HasRenderers()) {
        mSrt->SetFontspace(space);
        mStroke->SetFontspace(space);
    }
}

void SubtitleTextEngine::SetLineSpacing(int spacing) {
    if (HasRenderers()) {
        mSrt->SetLineSpacing(spacing);
        mStroke->SetLineSpacing(spacing);
    }
}

}  // namespace android
