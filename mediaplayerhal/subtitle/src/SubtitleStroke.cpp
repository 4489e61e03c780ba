// Draws subtitle text with a contrasting outline into a buffer of four bytes per pixel. A load
// pass turns each character into a pair of equally sized coverage masks, stroke then fill, and
// gives both a pen position and a row; a render pass aligns the rows, anchors them to the window
// bottom and blends the masks. The passes share the mask list and the largest descent, which is
// final only after the whole text is loaded, so no pixel is drawn before that. Text and layout
// settings must be set before drawing starts, and the masks are freed when it ends.
#define LOG_TAG "LP_SUB_STR"

#include "SubtitleStroke.h"

#include <log/log.h>
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace android {

namespace {
constexpr uint32_t kLF = 0x0A;
constexpr uint32_t kCR = 0x0D;
constexpr uint32_t kSpace = 0x20;

bool IsLineEnd(uint32_t code) { return code == kLF || code == kCR; }

// Renders an outline moved by (dx, dy) into a zeroed width x rows 8-bit coverage buffer.
int RenderOutline(FT_Library library, FT_Outline* outline, FT_Pos dx, FT_Pos dy, int width,
                  int rows, uint8_t* buffer) {
    // Moves the corner of the box to the bitmap origin, since FreeType renders from (0, 0). The
    // shift is undone afterwards so that the glyph keeps its outline unchanged.
    FT_Outline_Translate(outline, dx, dy);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = static_cast<unsigned>(width);
    bitmap.rows = static_cast<unsigned>(rows);
    bitmap.pitch = width;
    bitmap.buffer = buffer;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    FT_Error error = FT_Outline_Get_Bitmap(library, outline, &bitmap);
    FT_Outline_Translate(outline, -dx, -dy);
    return error == 0 ? 0 : -1;
}
}  // namespace

SubtitleStroke::SubtitleStroke(int instanceIndex, uint32_t* fontNumbers, uint8_t* drawBuffer,
                               FT_Face* faces)
    : SubtitleBase(instanceIndex, drawBuffer), mFontNums(fontNumbers), mFaces(faces) {}

SubtitleStroke::~SubtitleStroke() { ClearFontBitmaps(); }

void SubtitleStroke::SetTxtSubDataInfo(uint32_t* codes, int count) {
    mText = codes;
    mCount = count;
}

void SubtitleStroke::SetSubSolution(int width, int height) {
    mSubWidth = width;
    mSubHeight = height;
}

void SubtitleStroke::SetConfigParam(int horizontal, int bottom, int fontSpace, int lineSpacing,
                                    int alignment) {
    mHorizontal = horizontal;
    mBottomPos = bottom;
    mFontSpace = fontSpace;
    mLineSpacing = lineSpacing;
    mAlignment = alignment;
}

void SubtitleStroke::GetCurSubPosAndSolution(int& x, int& y, int& w, int& h) const {
    x = mCurRect.x;
    y = mCurRect.y;
    w = mCurRect.w;
    h = mCurRect.h;
}

void SubtitleStroke::SetCurSubPosAndSolution(int x, int y, int w, int h) {
    mCurRect = SubtitleRect{x, y, w, h};
}

// The list owns its masks through plain pointers, so emptying it without this loop would leak
// them.
void SubtitleStroke::ClearFontBitmaps() {
    for (FontBitmap& b : mFontBmps) {
        free(b.buffer);
        b.buffer = nullptr;
    }
    mFontBmps.clear();
}

int SubtitleStroke::DrawStrokeProcess(uint32_t textColor, uint32_t bkColor, int fontSize) {
    if (mFaces != nullptr && mFaces[0] != nullptr) {
        SetGlyphSlotNormal(mFaces[0]);
    }
    if (mText == nullptr || mCount <= 0 || mFontNums == nullptr || mFaces == nullptr) {
        return -1;
    }
    if (LoadSrtToBitmap(fontSize) != 0) {
        ClearFontBitmaps();
        return -1;
    }
    uint8_t r, g, b, a;
    SplitSubColorInfo(textColor, r, g, b);
    mFillColor[0] = r;
    mFillColor[1] = g;
    mFillColor[2] = b;
    mFillColor[3] = 0;
    // The outline takes the complement of the text colour: a fill of (255, 200, 0) gets (0, 55,
    // 255).
    mOutlineColor[0] = static_cast<uint8_t>(~r);
    mOutlineColor[1] = static_cast<uint8_t>(~g);
    mOutlineColor[2] = static_cast<uint8_t>(~b);
    mOutlineColor[3] = 0;
    SplitBkgroundColorInfo(bkColor, a, r, g, b);
    // Alpha is stored first here, unlike in the other two colours, so DrawSubBufProcess reads the
    // background channels at ch + 1.
    mBkColor[0] = a;
    mBkColor[1] = r;
    mBkColor[2] = g;
    mBkColor[3] = b;
    int ret = RenderBitmap();
    ClearFontBitmaps();
    return ret;
}

// Strokes a copy, because FT_Glyph_StrokeBorder replaces the glyph it is given and the original is
// still needed for the fill. Both masks use the stroke box as their frame, so the same offset in
// either buffer is the same pixel. On an allocation failure the caller frees whatever was
// obtained.
int SubtitleStroke::LoadSrtToBitmapStroker(FT_Glyph glyph, FT_Stroker stroker, FontBitmap& stroke,
                                           FontBitmap& fill, FT_BBox& strokeBox,
                                           FT_BBox& glyphBox) {
    FT_Glyph border = nullptr;
    if (FT_Glyph_Copy(glyph, &border) != 0) {
        return -1;
    }
    if (FT_Glyph_StrokeBorder(&border, stroker, 0, 1) != 0 ||
        border->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(border);
        return -1;
    }
    FT_Glyph_Get_CBox(border, FT_GLYPH_BBOX_GRIDFIT, &strokeBox);
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &glyphBox);
    const int width = static_cast<int>((strokeBox.xMax - strokeBox.xMin) >> 6);
    const int rows = static_cast<int>((strokeBox.yMax - strokeBox.yMin) >> 6);
    int ret = 0;
    // A glyph without ink, such as a space, gets no buffers but still succeeds, so it keeps its
    // advance and its place in the row.
    if (width > 0 && rows > 0) {
        const size_t size = static_cast<size_t>(width) * rows;
        stroke.buffer = static_cast<uint8_t*>(calloc(size, 1));
        fill.buffer = static_cast<uint8_t*>(calloc(size, 1));
        if (stroke.buffer == nullptr || fill.buffer == nullptr) {
            ALOGE("[%d][%s:%d]: new buffer failed!", mInstIndex, __FUNCTION__, __LINE__);
            ret = -1;
        } else {
            RenderOutline(mLibrary, &reinterpret_cast<FT_OutlineGlyph>(border)->outline,
                          -strokeBox.xMin, -strokeBox.yMin, width, rows, stroke.buffer);
            RenderOutline(mLibrary, &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline,
                          -strokeBox.xMin, -strokeBox.yMin, width, rows, fill.buffer);
        }
    }
    stroke.width = fill.width = std::max(width, 0);
    stroke.rows = fill.rows = std::max(rows, 0);
    FT_Done_Glyph(border);
    return ret;
}

// Reads metrics from the face's glyph slot, so it must run before the next glyph is loaded. The
// stroke widens the ink: with metrics width 18, mask width 24 and glyph box 20, the advance is at
// least 18 + 4 = 22, plus the font space.
void SubtitleStroke::SetStrokeInfo(FT_Face face, const FT_BBox& strokeBox, const FT_BBox& glyphBox,
                                   int bitmapWidth, FontBitmap& info) {
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const int metricsWidth = static_cast<int>(m.width >> 6);
    const int glyphBoxWidth = static_cast<int>((glyphBox.xMax - glyphBox.xMin) >> 6);
    const int advanceX = static_cast<int>(face->glyph->advance.x >> 6);
    info.advance = std::max(metricsWidth + bitmapWidth - glyphBoxWidth, advanceX) + mFontSpace;
    info.left = static_cast<int>((strokeBox.xMin - glyphBox.xMin) >> 6) +
                static_cast<int>(m.horiBearingX >> 6);
    const int topExcess = static_cast<int>((strokeBox.yMax - glyphBox.yMax) >> 6);
    info.top = topExcess + static_cast<int>(m.horiBearingY >> 6);
    // The outline is taken to reach as far below the glyph as above it. Height 38, bearing 30 and
    // an excess of 2 give a descent of 10. The maximum runs over the whole text, not one row.
    const int descent =
        topExcess + static_cast<int>(m.height >> 6) - static_cast<int>(m.horiBearingY >> 6);
    mMaxDescent = std::max(mMaxDescent, descent);
}

// Starts a new row at a line end, or when the next glyph would reach 90 percent of the window. At
// width 1000, pen 890 and advance 20 give 910, so that glyph opens the new row. Only when the sum
// reaches the full width, as with advance 120, are glyphs already placed moved as well.
void SubtitleStroke::SrtToBitmapNewLine(int advance, bool lineEnd) {
    if (!lineEnd && mPenX + advance < mWinWidth * 90 / 100) {
        return;
    }
    const bool fullWidth = !lineEnd && mPenX + advance >= mWinWidth;
    const int previousRow = mRow;
    ++mRow;
    mPenX = 0;
    mLineY += mMaxStrokeHeight + mMaxDescent + mLineSpacing;
    if (!fullWidth) {
        return;
    }
    // Break at the row's last space: the glyphs after it move to the new row.
    int lastSpace = -1;
    // Stroke masks sit at even indices, each followed by its fill, hence the step of 2.
    for (int k = static_cast<int>(mFontBmps.size()) - 2; k >= 0; k -= 2) {
        if (mFontBmps[k].row != previousRow) {
            break;
        }
        if (mFontBmps[k].code == kSpace) {
            lastSpace = k;
            break;
        }
    }
    if (lastSpace < 0) {
        return;
    }
    // The space now ends its row; with no advance it does not count in the row width that
    // RenderBitmap aligns by.
    mFontBmps[lastSpace].advance = 0;
    mFontBmps[lastSpace + 1].advance = 0;
    for (size_t k = static_cast<size_t>(lastSpace) + 2; k + 1 < mFontBmps.size(); k += 2) {
        for (size_t j = k; j < k + 2; ++j) {
            mFontBmps[j].row = mRow;
            mFontBmps[j].x = mPenX;
            mFontBmps[j].lineY = mLineY;
        }
        mPenX += mFontBmps[k].advance;
    }
}

int SubtitleStroke::LoadSrtToBitmap(int fontSize) {
    ClearFontBitmaps();
    mPenX = 0;
    mLineY = 0;
    mRow = 1;
    mMaxStrokeHeight = 0;
    mMaxDescent = 0;
    FT_Stroker stroker = nullptr;
    if (mLibrary == nullptr || FT_Stroker_New(mLibrary, &stroker) != 0) {
        return -1;
    }
    // A radius of 128 in 1/64 pixel is 2 pixels.
    FT_Stroker_Set(stroker, 128, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0x20000);
    TagFontFaceInfo info;
    InitFontFaceInfo(info, mLibrary, mFaces, fontSize);
    uint32_t previous = 0;
    for (int i = 0; i < mCount && i < kSubTextMax; ++i) {
        int glyphIndex = 0;
        uint8_t hasKerning = 0;
        uint32_t fontNumber = 0;
        TryGetGlyphIndex(info, glyphIndex, hasKerning, mText[i], fontNumber);
        mFontNums[i] = fontNumber;
        FT_Face face = fontNumber < kArabicFontNumber ? mFaces[fontNumber] : nullptr;
        if (hasKerning != 0 && previous != 0 && glyphIndex != 0) {
            UpdatePenxForKerning(face, previous, static_cast<uint32_t>(glyphIndex), mPenX);
        }
        if (IsLineEnd(mText[i])) {
            SrtToBitmapNewLine(0, true);
            continue;
        }
        FT_Glyph glyph = nullptr;
        if (GetGlyph(face, static_cast<uint32_t>(glyphIndex), &glyph, true) != 0) {
            continue;
        }
        previous = static_cast<uint32_t>(glyphIndex);
        FontBitmap stroke;
        FontBitmap fill;
        FT_BBox strokeBox{};
        FT_BBox glyphBox{};
        if (LoadSrtToBitmapStroker(glyph, stroker, stroke, fill, strokeBox, glyphBox) != 0) {
            free(stroke.buffer);
            free(fill.buffer);
            FT_Done_Glyph(glyph);
            continue;
        }
        SetStrokeInfo(face, strokeBox, glyphBox, stroke.width, stroke);
        FT_Done_Glyph(glyph);
        mMaxStrokeHeight = std::max(mMaxStrokeHeight, stroke.rows);
        // The wrap needs the glyph's advance and may change mPenX, mLineY and mRow, so position
        // and row are copied only after it. mMaxStrokeHeight is updated first so that the line
        // step allows for this glyph.
        SrtToBitmapNewLine(stroke.advance, false);
        stroke.x = mPenX;
        stroke.lineY = mLineY;
        stroke.row = mRow;
        stroke.code = mText[i];
        fill.left = stroke.left;
        fill.top = stroke.top;
        fill.advance = stroke.advance;
        fill.x = stroke.x;
        fill.lineY = stroke.lineY;
        fill.row = stroke.row;
        fill.code = stroke.code;
        // From here the list owns both buffers.
        mFontBmps.push_back(stroke);
        mFontBmps.push_back(fill);
        mPenX += stroke.advance;
    }
    FT_Stroker_Done(stroker);
    // This closing entry is removed again by RenderBitmap, so each load may be rendered only once.
    mFontBmps.push_back(FontBitmap{});
    return 0;
}

// Mixes outline and fill by f where there is fill, else background and outline by s. With outline
// 200, fill 55 and f = 51 the channel is 200 - 145 * 51 / 255 = 171. The old pixel is not read, so
// where masks overlap the one drawn later wins.
void SubtitleStroke::DrawSubBufProcess(uint8_t* pixel, uint8_t s, uint8_t f) const {
    if (f > 0) {
        for (int ch = 0; ch < 3; ++ch) {
            double v = mOutlineColor[ch] + (mFillColor[ch] - mOutlineColor[ch]) * f / 255.0;
            pixel[ch] = static_cast<uint8_t>(std::min(255.0, v));
        }
        pixel[3] = static_cast<uint8_t>(std::min(255, s + f));
    } else {
        for (int ch = 0; ch < 3; ++ch) {
            const int back = mBkColor[ch + 1];
            double v = back + (mOutlineColor[ch] - back) * s / 255.0;
            pixel[ch] = static_cast<uint8_t>(std::min(255.0, v));
        }
        pixel[3] = 255;
    }
}

void SubtitleStroke::DrawSubBuf(const FontBitmap& stroke, const FontBitmap& fill, int xOffset,
                                int lastLineY) {
    if (stroke.width > 8192 || stroke.rows > 4096) {
        ALOGE("[%d][%s:%d]: invalid width and height (%d * %d)!", mInstIndex, __FUNCTION__,
              __LINE__, stroke.width, stroke.rows);
        return;
    }
    if (stroke.buffer == nullptr || fill.buffer == nullptr || mDrawBuffer == nullptr) {
        return;
    }
    // The last row's baseline stands mMaxDescent above the bottom margin, and earlier rows are
    // lifted by their distance from it. With height 720, margin 40, descent 10 and top 32, a mask
    // on the last row starts at 638; one whose lineY is 50 less starts at 588.
    const int baseRow =
        mWinHeight - mBottomPos - mMaxDescent - (lastLineY - stroke.lineY) - stroke.top;
    const int baseCol = stroke.x + xOffset;
    for (int br = 0; br < stroke.rows; ++br) {
        const int row = baseRow + br;
        if (row < 0 || row >= mWinHeight) {
            continue;
        }
        for (int bc = 0; bc < stroke.width; ++bc) {
            const int col = baseCol + bc;
            if (col < 0 || col >= mWinWidth) {
                continue;
            }
            const uint8_t s = stroke.buffer[br * stroke.width + bc];
            const uint8_t f = fill.buffer[br * stroke.width + bc];
            if (s == 0 && f == 0) {
                continue;
            }
            uint8_t* pixel = mDrawBuffer + (static_cast<size_t>(row) * mWinWidth + col) * 4;
            DrawSubBufProcess(pixel, s, f);
            // The extent grows only with pixels really written, so the reported rectangle stays
            // inside the window.
            mMinCol = std::min(mMinCol, col);
            mMaxCol = std::max(mMaxCol, col);
            mMinRow = std::min(mMinRow, row);
            mMaxRow = std::max(mMaxRow, row);
        }
    }
}

int SubtitleStroke::RenderBitmap() {
    if (mFontBmps.empty()) {
        return -1;
    }
    mFontBmps.pop_back();
    const int pairs = static_cast<int>(mFontBmps.size() / 2);
    ALOGD("[%d][%s:%d]: fontBmps size:%d.", mInstIndex, __FUNCTION__, __LINE__, pairs);
    if (pairs == 0) {
        return -1;
    }
    mMinCol = INT_MAX;
    mMinRow = INT_MAX;
    mMaxCol = INT_MIN;
    mMaxRow = INT_MIN;
    // Taken from the last glyph, so line ends after it do not push the text up.
    const int lastLineY = mFontBmps[2 * (pairs - 1)].lineY;
    int currentRow = -1;
    int xOffset = 0;
    // Going backwards meets each row's last glyph first, and its right edge is the row width
    // needed for alignment. A row 600 wide in a window of 1000 gets offset 200 when centred and
    // 400 when right aligned.
    for (int p = pairs - 1; p >= 0; --p) {
        const FontBitmap& stroke = mFontBmps[2 * p];
        const FontBitmap& fill = mFontBmps[2 * p + 1];
        if (stroke.row != currentRow) {
            currentRow = stroke.row;
            const int right = stroke.x + stroke.advance;  // the row's last glyph comes first
            if (mPosFlag) {
                xOffset = static_cast<int>((mWinWidth - right) * mHorizontal / 100.0);
            } else if (mAlignment == 2) {
                xOffset = mWinWidth - right;
            } else if (mAlignment == 1) {
                xOffset = static_cast<int>((mWinWidth - right) * 0.5);
            }
        }
        DrawSubBuf(stroke, fill, xOffset, lastLineY);
    }
    // The limits start out crossed and stay so if no pixel was written.
    if (mMaxCol < mMinCol) {
        mCurRect = SubtitleRect{};
        return -1;
    }
    mCurRect = SubtitleRect{mMinCol, mMinRow, mMaxCol - mMinCol + 1, mMaxRow - mMinRow + 1};
    return 0;
}

}  // namespace android
