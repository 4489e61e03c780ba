#define LOG_TAG "LP_SUB_STR"

#include "SubtitleStroke.h"

#include <log/log.h>
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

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

void SubtitleStroke::ClearFontBitmaps() {
    mFontBmps.clear();
    mPlaced.clear();
    mUncached.clear();
    mPrepared = false;
}

void SubtitleStroke::DropGlyphCache() {
    ClearFontBitmaps();
    mGlyphCache.clear();
    mGlyphCacheBytes = 0;
}

int SubtitleStroke::PrepareStroke(uint32_t textColor, uint32_t bkColor, int fontSize) {
    ClearFontBitmaps();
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
    mOutlineColor[0] = static_cast<uint8_t>(~r);
    mOutlineColor[1] = static_cast<uint8_t>(~g);
    mOutlineColor[2] = static_cast<uint8_t>(~b);
    mOutlineColor[3] = 0;
    SplitBkgroundColorInfo(bkColor, a, r, g, b);
    mBkColor[0] = a;
    mBkColor[1] = r;
    mBkColor[2] = g;
    mBkColor[3] = b;
    // The closing record goes; every pair gets its place.
    mFontBmps.pop_back();
    const int pairs = static_cast<int>(mFontBmps.size() / 2);
    ALOGD("[%d][%s:%d]: fontBmps size:%d.", mInstIndex, __FUNCTION__, __LINE__, pairs);
    if (pairs == 0) {
        mCurRect = SubtitleRect{};
        ClearFontBitmaps();
        return -1;
    }
    mPlaced.assign(static_cast<size_t>(pairs), {0, 0});
    const int lastLineY = mFontBmps[2 * (pairs - 1)].lineY;
    int currentRow = -1;
    int xOffset = 0;
    for (int p = pairs - 1; p >= 0; --p) {
        const FontBitmap& stroke = mFontBmps[2 * p];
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
        mPlaced[static_cast<size_t>(p)] = {
                stroke.x + xOffset,
                mWinHeight - mBottomPos - mMaxDescent - (lastLineY - stroke.lineY) - stroke.top};
    }
    mPrepared = true;
    return 0;
}

void SubtitleStroke::DiscardPrepared() { ClearFontBitmaps(); }

bool SubtitleStroke::MakeDrawSignature(std::vector<int64_t>& out) const {
    out.clear();
    if (!mPrepared || mDrawBuffer == nullptr) {
        return false;
    }
    uint32_t fill, outline, back;
    memcpy(&fill, mFillColor, 4);
    memcpy(&outline, mOutlineColor, 4);
    memcpy(&back, mBkColor, 4);
    out.reserve(8 + mPlaced.size() * 3);
    out.insert(out.end(), {kSignatureTag, fill, outline, back, mWinWidth, mWinHeight,
                           static_cast<int64_t>(mPlaced.size())});
    for (size_t p = 0; p < mPlaced.size(); ++p) {
        const FontBitmap& stroke = mFontBmps[2 * p];
        if (stroke.width == 0 || stroke.rows == 0) {
            continue;
        }
        if (stroke.glyphId == 0) {
            out.clear();
            return false;
        }
        out.insert(out.end(), {static_cast<int64_t>(stroke.glyphId), mPlaced[p].first,
                               mPlaced[p].second});
    }
    return true;
}

int SubtitleStroke::RenderPrepared() {
    if (!mPrepared) {
        ClearFontBitmaps();
        return -1;
    }
    // The pixel each coverage gives, as DrawSubBufProcess computes it: by the fill coverage
    // where there is fill, else by the stroke coverage (the alpha of the first added later).
    // Made again when the colours change.
    uint32_t colours[3];
    memcpy(&colours[0], mFillColor, 4);
    memcpy(&colours[1], mOutlineColor, 4);
    memcpy(&colours[2], mBkColor, 4);
    if (!mLutValid || memcmp(colours, mLutColours, sizeof(colours)) != 0) {
        for (int c = 0; c < 256; ++c) {
            uint8_t px[4];
            DrawSubBufProcess(px, 0, static_cast<uint8_t>(c));
            px[3] = 0;
            memcpy(&mFillLut[c], px, 4);
            DrawSubBufProcess(px, static_cast<uint8_t>(c), 0);
            memcpy(&mStrokeLut[c], px, 4);
        }
        memcpy(mLutColours, colours, sizeof(colours));
        mLutValid = true;
    }
    mMinCol = INT_MAX;
    mMinRow = INT_MAX;
    mMaxCol = INT_MIN;
    mMaxRow = INT_MIN;
    for (int p = static_cast<int>(mPlaced.size()) - 1; p >= 0; --p) {
        DrawSubBuf(mFontBmps[2 * p], mFontBmps[2 * p + 1], mPlaced[static_cast<size_t>(p)].first,
                   mPlaced[static_cast<size_t>(p)].second);
    }
    ClearFontBitmaps();
    if (mMaxCol < mMinCol) {
        mCurRect = SubtitleRect{};
        return -1;
    }
    mCurRect = SubtitleRect{mMinCol, mMinRow, mMaxCol - mMinCol + 1, mMaxRow - mMinRow + 1};
    return 0;
}

int SubtitleStroke::LoadSrtToBitmapStroker(FT_Glyph glyph, FT_Stroker stroker, StrokeGlyph& out,
                                           FT_BBox& strokeBox, FT_BBox& glyphBox) {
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
    if (width > 0 && rows > 0) {
        const size_t size = static_cast<size_t>(width) * rows;
        try {
            out.stroke.assign(size, 0);
            out.fill.assign(size, 0);
        } catch (...) {
            ALOGE("[%d][%s:%d]: new buffer failed!", mInstIndex, __FUNCTION__, __LINE__);
            ret = -1;
        }
        if (ret == 0) {
            RenderOutline(mLibrary, &reinterpret_cast<FT_OutlineGlyph>(border)->outline,
                          -strokeBox.xMin, -strokeBox.yMin, width, rows, out.stroke.data());
            RenderOutline(mLibrary, &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline,
                          -strokeBox.xMin, -strokeBox.yMin, width, rows, out.fill.data());
        }
    }
    out.width = ret == 0 ? std::max(width, 0) : 0;
    out.rows = ret == 0 ? std::max(rows, 0) : 0;
    FT_Done_Glyph(border);
    return ret;
}

void SubtitleStroke::SetStrokeInfo(FT_Face face, const FT_BBox& strokeBox, const FT_BBox& glyphBox,
                                   StrokeGlyph& info) {
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const int metricsWidth = static_cast<int>(m.width >> 6);
    const int glyphBoxWidth = static_cast<int>((glyphBox.xMax - glyphBox.xMin) >> 6);
    const int advanceX = static_cast<int>(face->glyph->advance.x >> 6);
    info.advance = std::max(metricsWidth + info.width - glyphBoxWidth, advanceX);
    info.left = static_cast<int>((strokeBox.xMin - glyphBox.xMin) >> 6) +
                static_cast<int>(m.horiBearingX >> 6);
    const int topExcess = static_cast<int>((strokeBox.yMax - glyphBox.yMax) >> 6);
    info.top = topExcess + static_cast<int>(m.horiBearingY >> 6);
    info.descent =
        topExcess + static_cast<int>(m.height >> 6) - static_cast<int>(m.horiBearingY >> 6);
}

const SubtitleStroke::StrokeGlyph* SubtitleStroke::GetStrokeGlyph(FT_Face face,
                                                                  uint32_t glyphIndex,
                                                                  FT_Stroker& stroker) {
    constexpr int32_t kOutlineStroke = 5;
    constexpr int32_t kOutlineRadius = 128;  // 2 pixels
    SubtitleGlyphKey key;
    const bool cacheable =
            face != nullptr && SubtitleGlyphCache::MakeKey(face, glyphIndex,
                                                           FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP,
                                                           kOutlineStroke, kOutlineRadius, key);
    if (cacheable) {
        auto it = mGlyphCache.find(key);
        if (it != mGlyphCache.end()) {
            return it->second.get();
        }
    }
    FT_Glyph glyph = nullptr;
    if (GetGlyph(face, glyphIndex, &glyph, true) != 0) {
        return nullptr;
    }
    if (stroker == nullptr) {
        if (FT_Stroker_New(mLibrary, &stroker) != 0) {
            stroker = nullptr;
            FT_Done_Glyph(glyph);
            return nullptr;
        }
        FT_Stroker_Set(stroker, kOutlineRadius, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0x20000);
    }
    std::unique_ptr<StrokeGlyph> made(new (std::nothrow) StrokeGlyph);
    FT_BBox strokeBox{};
    FT_BBox glyphBox{};
    if (made == nullptr || LoadSrtToBitmapStroker(glyph, stroker, *made, strokeBox, glyphBox) != 0) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    SetStrokeInfo(face, strokeBox, glyphBox, *made);
    FT_Done_Glyph(glyph);
    made->id = mNextGlyphId++;
    const StrokeGlyph* entry = made.get();
    if (cacheable) {
        mGlyphCacheBytes += made->stroke.size() + made->fill.size() + sizeof(StrokeGlyph);
        mGlyphCache.emplace(key, std::move(made));
    } else {
        mUncached.push_back(std::move(made));
    }
    return entry;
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
    if (mLibrary == nullptr) {
        return -1;
    }
    // Entries stay valid for the whole draw: room is made before it. The limits of the text
    // renderer's glyph cache, in bytes twice over: an entry holds a stroke and a fill.
    if (mGlyphCache.size() + static_cast<size_t>(mCount) > SubtitleGlyphCache::kMaxEntries ||
        mGlyphCacheBytes > 2 * SubtitleGlyphCache::kMaxBytes) {
        mGlyphCache.clear();
        mGlyphCacheBytes = 0;
    }
    FT_Stroker stroker = nullptr;  // made for the first glyph not cached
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
        const StrokeGlyph* glyph =
                GetStrokeGlyph(face, static_cast<uint32_t>(glyphIndex), stroker);
        if (glyph == nullptr) {
            continue;
        }
        previous = static_cast<uint32_t>(glyphIndex);
        mMaxDescent = std::max(mMaxDescent, glyph->descent);
        FontBitmap stroke;
        stroke.left = glyph->left;
        stroke.top = glyph->top;
        stroke.width = glyph->width;
        stroke.rows = glyph->rows;
        stroke.advance = glyph->advance + mFontSpace;
        stroke.glyphId = glyph->id;
        mMaxStrokeHeight = std::max(mMaxStrokeHeight, stroke.rows);
        SrtToBitmapNewLine(stroke.advance, false);
        stroke.x = mPenX;
        stroke.lineY = mLineY;
        stroke.row = mRow;
        stroke.code = mText[i];
        FontBitmap fill = stroke;
        stroke.buffer = glyph->stroke.empty() ? nullptr : glyph->stroke.data();
        fill.buffer = glyph->fill.empty() ? nullptr : glyph->fill.data();
        mFontBmps.push_back(stroke);
        mFontBmps.push_back(fill);
        mPenX += stroke.advance;
    }
    if (stroker != nullptr) {
        FT_Stroker_Done(stroker);
    }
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

void SubtitleStroke::DrawSubBuf(const FontBitmap& stroke, const FontBitmap& fill, int baseCol,
                                int baseRow) {
    if (stroke.width > 8192 || stroke.rows > 4096) {
        ALOGE("[%d][%s:%d]: invalid width and height (%d * %d)!", mInstIndex, __FUNCTION__,
              __LINE__, stroke.width, stroke.rows);
        return;
    }
    if (stroke.buffer == nullptr || fill.buffer == nullptr || mDrawBuffer == nullptr) {
        return;
    }
    // The bitmap's columns and rows that lie on the canvas.
    const int c0 = std::max(0, -baseCol);
    const int c1 = std::min(stroke.width, mWinWidth - baseCol);
    const int r0 = std::max(0, -baseRow);
    const int r1 = std::min(stroke.rows, mWinHeight - baseRow);
    for (int br = r0; br < r1; ++br) {
        const int row = baseRow + br;
        const uint8_t* srow = stroke.buffer + static_cast<size_t>(br) * stroke.width;
        const uint8_t* frow = fill.buffer + static_cast<size_t>(br) * stroke.width;
        uint32_t* out = reinterpret_cast<uint32_t*>(mDrawBuffer) + static_cast<size_t>(row) * mWinWidth +
                        baseCol;
        int first = INT_MAX;
        int last = -1;
        for (int bc = c0; bc < c1; ++bc) {
            const uint8_t s = srow[bc];
            const uint8_t f = frow[bc];
            if ((s | f) == 0) {
                continue;
            }
            // DrawSubBufProcess by table: alpha min(255, s + f) where there is fill.
            out[bc] = f > 0 ? mFillLut[f] | (static_cast<uint32_t>(std::min(255, s + f)) << 24)
                            : mStrokeLut[s];
            first = std::min(first, bc);
            last = bc;
        }
        if (last >= 0) {
            mMinCol = std::min(mMinCol, baseCol + first);
            mMaxCol = std::max(mMaxCol, baseCol + last);
            mMinRow = std::min(mMinRow, row);
            mMaxRow = std::max(mMaxRow, row);
        }
    }
}

}  // namespace android
