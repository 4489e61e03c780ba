// Turns a string of Unicode codes into positioned FreeType glyphs, renders them into the 8-bit
// coverage buffer mBmp8, and converts that coverage to RGBA pixels in the draw buffer. A pass runs
// LoadSrtToGlyph, SubPlaceProcess, RenderGlyph and LoadBmpToBufferFill in that order, each using
// what the one before left in mGlyphs, mRowBoxes or mBmp8. Bmp8bitBufferPrepare then clears the
// coverage for the next pass. Glyphs come from a cache where possible, and mCachedAt ties each
// text position to its entry. MarkCoverage records which rows and columns were written, so that
// clearing and filling can skip the rest.
#define LOG_TAG "LP_SUB_SRT"

#include "SubtitleSrt.h"

#include <log/log.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace android {

namespace {
constexpr uint32_t kLF = 0x0A;
constexpr uint32_t kCR = 0x0D;
constexpr uint32_t kSpace = 0x20;
// Used both for the cache key and for the load in GetLineBox.
constexpr FT_Int32 kLoadFlags = FT_LOAD_FORCE_AUTOHINT;
// Size of the row box table. Rows count from 1, so rows 1 to 127 have a box.
constexpr int kRowMax = 128;

bool IsLineEnd(uint32_t code) { return code == kLF || code == kCR; }

// Widens the columns [first, end) to take in [c0, c1); an empty range takes the other's place.
void UniteColumns(int32_t& first, int32_t& end, int32_t c0, int32_t c1) {
    if (c0 >= c1) {
        return;
    }
    if (first >= end) {
        first = c0;
        end = c1;
    } else {
        // The result also covers any gap between the two ranges: [4, 9) and [12, 20) give [4, 20).
        first = std::min(first, c0);
        end = std::max(end, c1);
    }
}

}  // namespace

// The glyph, font number and face arrays are borrowed from the caller and must outlive this
// object; the destructor does not free them.
SubtitleSrt::SubtitleSrt(int instanceIndex, GlyphPos* glyphs, uint32_t* fontNumbers,
                         uint8_t* drawBuffer, FT_Face* faces)
    : SubtitleBase(instanceIndex, drawBuffer), mGlyphs(glyphs), mFontNums(fontNumbers),
      mFaces(faces) {
    mUnicodeFuncs = hb_unicode_funcs_create(hb_unicode_funcs_get_default());
}

SubtitleSrt::~SubtitleSrt() {
    ReleaseFaces();
    if (mUnicodeFuncs != nullptr) {
        hb_unicode_funcs_destroy(mUnicodeFuncs);
    }
    if (mHbBuffer != nullptr) {
        hb_buffer_destroy(mHbBuffer);
    }
}

// The HarfBuzz font is destroyed ahead of the face, so it is never left without the face it may
// refer to. Clearing the pointer and the size lets the call be repeated.
void SubtitleSrt::ReleaseArabicFace() {
    if (mHbFont != nullptr) {
        hb_font_destroy(mHbFont);
        mHbFont = nullptr;
    }
    UnloadFtFace(mArabicFace);
    mArabicFaceSize = 0;
}

void SubtitleSrt::ReleaseFaces() {
    ReleaseArabicFace();
    // Cache keys are made from faces. A later face could get the address of a freed one, and old
    // entries would then match it.
    DropGlyphCache();
}

void SubtitleSrt::GlyphPixelBox(int pos, FT_Glyph glyph, FT_BBox& box) const {
    // A cached glyph's box was taken when it was cached.
    if (mCachedAt[pos] != nullptr) {
        box = mCachedAt[pos]->cbox;
    } else {
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    }
}

void SubtitleSrt::ResetCachedRefs() { std::fill(std::begin(mCachedAt), std::end(mCachedAt), nullptr); }

// Gives the caller a glyph of its own, copied from the cache on a hit or freshly loaded on a miss.
// advanceX is in 1/64 pixel. mCachedAt[pos] ends up pointing to the cache entry, or null when
// there is none.
int SubtitleSrt::LoadGlyph(FT_Face face, uint32_t glyphIndex, int drawType, int pos,
                           FT_Glyph* glyph, FT_Pos& advanceX) {
    mCachedAt[pos] = nullptr;
    // Only types 2 and 3 run the stroker over the outline, so only they need a stroke value in the
    // key.
    const int stroke = (drawType == 2 || drawType == 3) ? drawType : 0;
    SubtitleGlyphKey key;
    // A stroked type without a stroker stays out of the cache, since its key would promise an
    // outline that could not be made.
    const bool cacheable =
            face != nullptr && (stroke == 0 || mStroker != nullptr) &&
            SubtitleGlyphCache::MakeKey(face, glyphIndex, kLoadFlags, stroke, mStrokeRadius, key);
    if (cacheable) {
        if (const SubtitleCachedGlyph* hit = mGlyphCache.Find(key)) {
            if (FT_Glyph_Copy(hit->glyph, glyph) != 0) {
                *glyph = nullptr;
                return -1;
            }
            advanceX = hit->advanceX;
            mCachedAt[pos] = hit;
            return 0;
        }
    }
    if (GetGlyph(face, glyphIndex, glyph) != 0) {
        return -1;
    }
    // A glyph whose stroking failed is still returned for drawing but not cached, or later calls
    // would find it under the key of a stroked one.
    bool stroked = true;
    if (drawType == 2) {
        stroked = SetDrawHollow(glyph, mStroker) == 0;
    } else if (drawType == 3) {
        stroked = SetDrawEmbolden(glyph, mStroker) == 0;
    }
    // The slot belongs to the face and is overwritten by its next load, so the advance is taken
    // now.
    advanceX = face->glyph->advance.x;
    // The cache needs a separate copy because RenderGlyph destroys the glyph given to the caller.
    FT_Glyph kept = nullptr;
    if (cacheable && stroked && FT_Glyph_Copy(*glyph, &kept) == 0) {
        mCachedAt[pos] = mGlyphCache.Insert(key, kept, advanceX);
    }
    return 0;
}

// Notes where a bitmap landed, clipped to the window. With rows of 1920, a bitmap at top 100 and
// left 50 with 20 rows of 10 pixels marks bytes 192000 to 230400 as dirty and columns [50, 60) as
// inked in rows 100 to 119.
void SubtitleSrt::MarkCoverage(const FT_BitmapGlyphRec& bitmap) {
    // The rows and the columns that DrawBitmap can have written for this bitmap.
    const long top = bitmap.top;
    const long first = std::max(top, 0L);
    const long end = std::min(top + static_cast<long>(bitmap.bitmap.rows),
                              static_cast<long>(mWinHeight));
    if (first >= end || mSubWidth <= 0) {
        return;
    }
    const long left = bitmap.left;
    const long c0 = std::max(0L, left);
    const long c1 = std::min(left + static_cast<long>(bitmap.bitmap.width),
                             static_cast<long>(mSubWidth));
    if (c0 >= c1) {
        return;
    }
    const size_t begin = std::min(static_cast<size_t>(first) * mSubWidth, mBmp8.size());
    const size_t stop = std::min(static_cast<size_t>(end) * mSubWidth, mBmp8.size());
    if (begin >= stop) {
        return;
    }
    // An empty range means this is the first bitmap since the last clear, so it also sets the row
    // length the marks are measured in.
    if (mCoverageDirtyBegin >= mCoverageDirtyEnd) {
        mCoverageDirtyBegin = begin;
        mCoverageDirtyEnd = stop;
        mCoverageRowLength = mSubWidth;
    } else {
        mCoverageDirtyBegin = std::min(mCoverageDirtyBegin, begin);
        mCoverageDirtyEnd = std::max(mCoverageDirtyEnd, stop);
        if (mCoverageRowLength != mSubWidth) {
            // Rows of another length: the columns no longer line up.
            mCoverageRowLength = 0;
        }
    }
    // Once the length is 0 it stays so until the next clear, and the dirty byte range alone
    // describes the coverage.
    if (mCoverageRowLength == 0) {
        return;
    }
    // Two numbers a row, the first inked column and the one past the last. New entries are 0, 0,
    // an empty range.
    const size_t need = static_cast<size_t>(end) * 2;
    if (mRowInk.size() < need) {
        mRowInk.resize(need, 0);
    }
    for (long y = first; y < end; ++y) {
        int32_t* ink = &mRowInk[static_cast<size_t>(y) * 2];
        UniteColumns(ink[0], ink[1], static_cast<int32_t>(c0), static_cast<int32_t>(c1));
    }
}

// Keeps the pointer, not a copy: the codes must stay in place and unchanged until the pass has
// been rendered.
void SubtitleSrt::SetTxtSubDataInfo(uint32_t* codes, int count) {
    mText = codes;
    mCount = count;
}

void SubtitleSrt::SetSubSolution(int width, int height) {
    // Also the length of a coverage row, so coverage marked under another width no longer lines up
    // by column.
    mSubWidth = width;
    mWinWidth = width;
    mWinHeight = height;
}

int SubtitleSrt::SetStartPos(int x, int y) {
    if (x < 0 || y < 0 || x > mWinWidth || y > mWinHeight) {
        return -1;
    }
    mStartX = x;  // kept; rows start at the alignment's start x
    mStartY = y;
    return 0;
}

void SubtitleSrt::SetColor(uint32_t text, uint32_t background) {
    mTextColor = text;
    mBkColor = background;
}

// The buffer only grows; a request that already fits leaves its contents and marks untouched.
int SubtitleSrt::UpdateBmp8bitSize(size_t size) {
    if (size <= mBmp8.size()) {
        return 0;
    }
    // A larger canvas: a new zeroed buffer (nothing of the old coverage is kept).
    try {
        // The new vector is complete before the swap, so a failed allocation leaves the old buffer
        // usable.
        std::vector<uint8_t>(size, 0).swap(mBmp8);
    } catch (...) {
        ALOGE("[%d][%s:%d]: no memory for %zu bytes", mInstIndex, __FUNCTION__, __LINE__, size);
        return -1;
    }
    // These marks describe the old buffer and would point at coverage that is gone.
    mCoverageDirtyBegin = 0;
    mCoverageDirtyEnd = 0;
    mCoverageRowLength = 0;
    std::fill(mRowInk.begin(), mRowInk.end(), 0);
    return 0;
}

void SubtitleSrt::Bmp8bitBufferPrepare() {
    // Only the rows that rendering wrote since the last clear can hold coverage, and within
    // them only the columns it wrote.
    const size_t end = std::min(mCoverageDirtyEnd, mBmp8.size());
    const size_t row = static_cast<size_t>(mCoverageRowLength);
    // Clearing by columns needs one row length for all the marks and a range that starts on a row
    // boundary. Otherwise the whole dirty range is zeroed below.
    if (mCoverageDirtyBegin < end && row > 0 && mCoverageDirtyBegin % row == 0) {
        // Rounded up so that a partly covered last row counts: 230400 bytes in rows of 1920 give
        // 120.
        const size_t rows = std::min((end + row - 1) / row, mRowInk.size() / 2);
        for (size_t y = mCoverageDirtyBegin / row; y < rows; ++y) {
            int32_t* ink = &mRowInk[y * 2];
            if (ink[0] < ink[1]) {
                // Marks that do not fit the row are not used, and the full row is cleared instead.
                const bool inside = ink[0] >= 0 && static_cast<size_t>(ink[1]) <= row;
                const size_t from = y * row + (inside ? static_cast<size_t>(ink[0]) : 0);
                const size_t to = std::min(y * row + (inside ? static_cast<size_t>(ink[1]) : row),
                                           end);
                if (from < to) {
                    std::fill(mBmp8.begin() + static_cast<std::ptrdiff_t>(from),
                              mBmp8.begin() + static_cast<std::ptrdiff_t>(to), 0);
                }
            }
            // Emptied along with the pixels; an old range would widen the next pass's marks for no
            // reason.
            ink[0] = ink[1] = 0;
        }
    } else if (mCoverageDirtyBegin < end) {
        std::fill(mBmp8.begin() + static_cast<std::ptrdiff_t>(mCoverageDirtyBegin),
                  mBmp8.begin() + static_cast<std::ptrdiff_t>(end), 0);
        std::fill(mRowInk.begin(), mRowInk.end(), 0);
    }
    mCoverageDirtyBegin = 0;
    mCoverageDirtyEnd = 0;
    mCoverageRowLength = 0;
}

// Only stores the values. They take effect with the next layout, except the horizontal place,
// which SubPlaceProcess reads afterwards.
void SubtitleSrt::SetConfigParam(int horizontal, int bottom, int fontSpace, int lineSpacing,
                                 int alignment) {
    mHorizontal = horizontal;
    mBottomPos = bottom;
    mFontSpace = fontSpace;
    mLineSpacing = lineSpacing;
    mAlignment = alignment;
}

// Rows count from 1, so the row of the last glyph is also the number of rows: "A", LF, "B" have
// rows 1, 1, 2 and give 2. Needs a finished layout.
int SubtitleSrt::GetRowNum() const {
    if (mText == nullptr || mCount <= 0 || mGlyphs == nullptr) {
        return -1;
    }
    return mGlyphs[std::min(mCount, kSubTextMax) - 1].row;
}

// kArabicFontNumber stands for the separate Arabic face; smaller numbers index mFaces. The result
// can be null, and callers have to expect that.
FT_Face SubtitleSrt::FaceOf(uint32_t fontNumber) const {
    if (fontNumber == kArabicFontNumber) {
        return mArabicFace;
    }
    if (mFaces == nullptr || fontNumber >= kArabicFontNumber) {
        return nullptr;
    }
    return mFaces[fontNumber];
}

// Makes an inverted box, minimum 32000 and maximum -32000, so that the first glyph merged with min
// and max replaces both limits.
void SubtitleSrt::ResetRowBox(int emptyValue) {
    mRowBox.xMin = emptyValue;
    mRowBox.yMin = emptyValue;
    mRowBox.xMax = -emptyValue;
    mRowBox.yMax = -emptyValue;
}

void SubtitleSrt::LoadSrtToGlyphInit(int drawType) {
    // Right-aligned rows are laid out from 0 and moved to their place when the row closes.
    mLayoutStartX = (mAlignment == 2) ? 0 : mBorderStartX;
    // Rows that are shifted later get a narrower limit: a width of 1920 and a border of 100 give
    // 1728 - 100 = 1628. With alignment 0 the full width may be used.
    mMaxX = (mAlignment == 0) ? mSubWidth : mSubWidth * 90 / 100 - mBorderStartX;
    mPenX = mLayoutStartX;
    mPenY = mStartY;
    mRow = 1;
    ResetRowBox(32000);
    // Slot 0 is the only face with a transform; every type but italic draws it upright, so an
    // earlier italic draw leaves no slant behind.
    if (mFaces != nullptr && mFaces[0] != nullptr) {
        if (drawType == 4) {
            SetGlyphSlotItalic(mFaces[0]);
        } else {
            SetGlyphSlotNormal(mFaces[0]);
        }
    }
}

// Lays out the whole text in mGlyphs and returns 0, or -1 on failure. TryLoadArabic goes first;
// its -1 means that left-to-right layout applies, while any other non-zero result is an error.
int SubtitleSrt::LoadSrtToGlyph(int drawType, int fontSize) {
    if (mText == nullptr || mCount <= 0) {
        return -1;
    }
    if (mCount > kSubTextMax) {
        ALOGE("[%d][%s:%d]: srt len (%d) is too long!", mInstIndex, __FUNCTION__, __LINE__, mCount);
        return -1;
    }
    mFontSize = fontSize;
    mDrawType = drawType;
    // Entries handed to this layout stay valid until it has been rendered.
    mGlyphCache.Reserve(static_cast<size_t>(mCount));
    ResetCachedRefs();
    if (drawType == 2 || drawType == 3) {
        mStroker = CreateOutlineStroker(mLibrary, fontSize);
        // Part of the cache key, so outlines stroked for different font sizes are kept apart: size
        // 40 gives 25, size 60 gives 35.
        mStrokeRadius = (fontSize + 10) / 2;
    }
    int ret = TryLoadArabic(drawType, fontSize);
    if (ret == -1) {
        // No right-to-left character: type 5 goes to the outline renderer.
        ret = (drawType == 5) ? -1 : LoadLtrSrtToGlyph(drawType, fontSize);
    } else if (ret != 0) {
        ret = -1;
    }
    // The stroker lives for one layout only and is released after a failed one as well. LoadGlyph
    // tests the pointer, so it must not be left dangling.
    if (mStroker != nullptr) {
        FT_Stroker_Done(mStroker);
        mStroker = nullptr;
    }
    // The shadow pass is laid out like the text and then offset: aligning the line must not
    // eat the offset, and the shadow follows the text where the horizontal placement moved it.
    if (ret == 0 && mShadow) {
        // At font size 40 the shadow moves 8 pixels right, plus the distance SubPlaceProcess moved
        // the text. That distance is left over from the text pass, so the text has to be placed
        // before its shadow is laid out.
        const int shift = fontSize / 5 + (mPosFlag ? mPlaceShift : 0);
        for (int i = 0; i < mCount; ++i) {
            mGlyphs[i].x += shift;
        }
    }
    return ret;
}

// Walks the codes with a pen position, giving each glyph its place and row. AddNewLine may set i
// back when it wraps a row, so some codes are laid out twice.
int SubtitleSrt::LoadLtrSrtToGlyph(int drawType, int fontSize) {
    if (mFaces == nullptr || mGlyphs == nullptr || mFontNums == nullptr) {
        return -1;
    }
    LoadSrtToGlyphInit(drawType);
    TagFontFaceInfo info;
    InitFontFaceInfo(info, mLibrary, mFaces, fontSize);
    int lineStart = 0;
    uint32_t previous = 0;
    for (int i = 0; i < mCount; ++i) {
        int glyphIndex = 0;
        uint8_t hasKerning = 0;
        uint32_t fontNumber = 0;
        TryGetGlyphIndex(info, glyphIndex, hasKerning, mText[i], fontNumber);
        mFontNums[i] = fontNumber;
        mGlyphIdx[i] = static_cast<uint32_t>(glyphIndex);
        FT_Face face = FaceOf(fontNumber);
        // Moves the pen before the position is stored, so the correction applies to this glyph and
        // all that follow in the row. Index 0 takes no part.
        if (hasKerning != 0 && previous != 0 && glyphIndex != 0) {
            UpdatePenxForKerning(face, previous, static_cast<uint32_t>(glyphIndex), mPenX);
        }
        GlyphPos& pos = mGlyphs[i];
        // The slot can still hold a glyph of an earlier pass, which would leak if it were simply
        // overwritten.
        if (pos.glyph != nullptr) {
            FT_Done_Glyph(pos.glyph);
        }
        pos.glyph = nullptr;
        pos.x = mPenX;
        pos.y = mPenY;
        pos.row = mRow;
        mAdvance[i] = 0;
        if (mShadow) {
            pos.y += fontSize / 10;  // x: after the line is aligned
        }
        // Added before the load, so a glyph that cannot be loaded still leaves this gap.
        mPenX += mFontSpace;
        FT_Pos advanceX = 0;
        if (LoadGlyph(face, static_cast<uint32_t>(glyphIndex), drawType, i, &pos.glyph,
                      advanceX) != 0) {
            ALOGD("[%d][%s:%d]: GetGlyph failed", mInstIndex, __FUNCTION__, __LINE__);
            continue;
        }
        // Whole pixels from 1/64 units: 1344 becomes 21.
        mAdvance[i] = static_cast<int>(LongRightShift(advanceX, 6));
        mPenX += mAdvance[i];
        previous = static_cast<uint32_t>(glyphIndex);
        FT_BBox box;
        GlyphPixelBox(i, pos.glyph, box);
        mRowBox.yMin = std::min(mRowBox.yMin, box.yMin);
        mRowBox.yMax = std::max(mRowBox.yMax, box.yMax);
        // The spacing was added along with the advance, so taking it off gives the glyph's right
        // edge. A glyph at 100 with spacing 4 and advance 20 leaves the pen at 124, and 120 is
        // compared with the limit.
        if (IsLineEnd(mText[i]) || mPenX - mFontSpace > mMaxX) {
            if (AddNewLine(i, lineStart) != 0) {
                return -1;
            }
        }
    }
    UpdateSubHeight();
    ALOGD("[%d][%s:%d]: LoadSrtToGlyph success", mInstIndex, __FUNCTION__, __LINE__);
    return 0;
}

// Closes the current row at a line end or where the text is too wide. On a wrap, i is set back to
// the last glyph that stays, and the caller's loop goes on with the one after it.
int SubtitleSrt::AddNewLine(int& i, int& lineStart) {
    if (mRow >= kRowMax) {
        ALOGE("[%d][%s:%d]: the subtitle is too long!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    // RenderGlyph and GetLineBox read this box later, so it must be saved before the reset at the
    // end.
    mRowBoxes[mRow] = mRowBox;
    mPenX = mLayoutStartX;
    ++mRow;
    const uint32_t code = mText[i];
    // In a CR LF pair the LF has a row number of its own but does not move the pen, so the pair
    // uses up two row numbers and gives one line break.
    if (code == kLF && i > 0 && mText[i - 1] == kCR) {
        // The CR closed the row already and moved the pen down.
        UpdateGlyphsXpos(lineStart, 0, i);
        lineStart = i + 1;
    } else {
        // One row height plus the spacing: yMax 30, yMin -8 and spacing 6 move the pen down by 44.
        mPenY += static_cast<int>(mRowBox.yMax - mRowBox.yMin) + mLineSpacing;
        if (IsLineEnd(code)) {
            UpdateGlyphsXpos(lineStart, 0, i);
            lineStart = i + 1;
        } else {
            int breakAt = -1;
            if (code == kSpace) {
                breakAt = i;
            } else {
                // Looks back for the last space in the row. A space at lineStart itself does not
                // count, as breaking there would leave a row with nothing but that space.
                for (int k = i - 1; k >= lineStart + 1; --k) {
                    if (mText[k] == kSpace) {
                        breakAt = k;
                        break;
                    }
                }
                if (breakAt < 0) {
                    // A row without a space is cut inside the word: with i at 20 it ends at 18,
                    // and 19 and 20 go to the next row.
                    breakAt = i - 2;
                }
            }
            // The glyphs after the break are laid out again in the next row, so these copies are
            // released.
            DestoryGlyph(breakAt + 1, i, mGlyphs);
            // Too few glyphs to split, for instance a row that starts at 5 and overflows at 6.
            // Going on would lay out the same glyphs again on row after row.
            if (breakAt < lineStart) {
                return -1;
            }
            int width = 0;
            // The centring below needs the width of the last glyph, since its x marks only its
            // left side. A row closed by a line end passes 0.
            if (mGlyphs[breakAt].glyph != nullptr) {
                FT_BBox box;
                FT_Glyph_Get_CBox(mGlyphs[breakAt].glyph, FT_GLYPH_BBOX_PIXELS, &box);
                width = static_cast<int>(box.xMax - box.xMin);
            }
            UpdateGlyphsXpos(lineStart, width, breakAt);
            lineStart = breakAt + 1;
            i = breakAt;
        }
    }
    // After the last code the box is kept, because UpdateSubHeight still reads it.
    if (i != mCount - 1) {
        ResetRowBox(32000);
    }
    return 0;
}

// Moves one closed row to its alignment; with alignment 0 it stays where it was laid out.
void SubtitleSrt::UpdateGlyphsXpos(int first, int width, int last) {
    if (first > last || last < 0 || last >= kSubTextMax) {
        return;
    }
    int shift = 0;
    if (mAlignment == 2) {
        // The spacing is added because the last x already contains the gap before it. A width of
        // 1920, border 100, no spacing and a last x of 600 give a shift of 1220, which puts that x
        // at 1820.
        shift = mSubWidth + mFontSpace - mBorderStartX - mGlyphs[last].x;
    } else if (mAlignment == 1) {
        // With the same numbers and a row starting at the border, the shift is (1920 - 600 - 100)
        // / 2 = 610. The row then runs from 710 to 1210, around the middle at 960.
        shift = (mFontSpace + mSubWidth - width - mGlyphs[last].x - mBorderStartX) / 2;
    } else {
        return;
    }
    for (int k = std::max(first, 0); k <= last; ++k) {
        mGlyphs[k].x += shift;
    }
}

void SubtitleSrt::UpdateSubHeight() {
    const int n = mCount;
    // The checks further down read three codes back, so shorter texts use the height of the row
    // box alone.
    if (n <= 2) {
        mSubHeight = static_cast<int>(mRowBox.yMax - mRowBox.yMin);
        return;
    }
    // A closing LF with a row of its own already sits below the last visible row, so its y less
    // the line spacing gives the height.
    if (mText[n - 1] == kLF) {
        if ((mText[n - 2] == kCR || mText[n - 2] == kSpace) &&
            mGlyphs[n - 2].row != mGlyphs[n - 3].row) {
            ALOGI("[%d][%s:%d]: glyphs[srtLen-3].row=%d,srtCode[srtLen-3]=%x", mInstIndex,
                  __FUNCTION__, __LINE__, mGlyphs[n - 3].row, mText[n - 3]);
            mSubHeight = mGlyphs[n - 1].y - mLineSpacing;
            return;
        }
        if (mGlyphs[n - 2].row != mGlyphs[n - 1].row) {
            ALOGI("[%d][%s:%d]: glyphs[srtLen-2].row=%d,srtCode[srtLen-2]=%x", mInstIndex,
                  __FUNCTION__, __LINE__, mGlyphs[n - 2].row, mText[n - 2]);
            mSubHeight = mGlyphs[n - 1].y - mLineSpacing;
            return;
        }
    }
    // From the start position to the bottom of the last row: last y 44, box -8 to 30 and start 0
    // give 82.
    mSubHeight = static_cast<int>(mRowBox.yMax + mGlyphs[n - 1].y - mRowBox.yMin - mStartY);
    ALOGD("[%d][%s:%d]: glyphs[srtLen -1].posY=%d, subHeight=%d,glyphs[srtLen - 1].row=%d,"
          "srtCode[srtLen -1]=%x",
          mInstIndex, __FUNCTION__, __LINE__, mGlyphs[n - 1].y, mSubHeight, mGlyphs[n - 1].row,
          mText[n - 1]);
}

// Measures a row from the left of its first glyph to the end of its last drawn one. A row without
// glyphs returns -1 and leaves the box all zero, which SubPlaceProcess tests for.
int SubtitleSrt::GetLineBox(int row, FT_BBox& box) {
    box = FT_BBox{0, 0, 0, 0};
    int first = -1;
    int last = -1;
    int lastDrawn = -1;
    for (int i = 0; i < mCount; ++i) {
        if (mGlyphs[i].row == row) {
            if (first < 0) {
                first = i;
            }
            last = i;
            if (!IsLineEnd(mText[i])) {
                lastDrawn = i;
            }
        }
    }
    if (first < 0) {
        return -1;
    }
    // The line end that closes a row is not drawn: the row ends with its last drawn glyph.
    if (lastDrawn >= 0) {
        last = lastDrawn;
    }
    FT_Face face = FaceOf(mFontNums[last]);
    // Without a face for the last glyph, slot 0 is tried; if that fails too, the advance counts as
    // 0.
    if (face == nullptr && mFaces != nullptr) {
        face = mFaces[0];
    }
    int advance = 0;
    if (face != nullptr && FT_Load_Glyph(face, mGlyphIdx[last], kLoadFlags) == 0) {
        advance = static_cast<int>(LongRightShift(face->glyph->advance.x, 6));
    }
    const FT_BBox& rowBox = mRowBoxes[std::min(row, kRowMax - 1)];
    box.xMin = mGlyphs[first].x;
    box.yMin = mGlyphs[first].y;
    // Positions hold only left edges, so the advance of the last glyph is added to reach the row's
    // right end.
    box.xMax = mGlyphs[last].x + advance;
    box.yMax = box.yMin + rowBox.yMax - rowBox.yMin;
    ALOGD("[%d][%s:%d]: advance.x=%d,bbox.xMin=%ld,bbox.xMax=%ld", mInstIndex, __FUNCTION__,
          __LINE__, advance, box.xMin, box.xMax);
    return 0;
}

// Moves the text so that the centre of its widest row lies at mHorizontal percent of the window
// width. All rows get the same shift, which keeps their alignment to one another.
int SubtitleSrt::SubPlaceProcess() {
    // Cleared before any early return, so a shadow pass cannot follow a shift from an older text.
    mPlaceShift = 0;
    if (!mPosFlag) {
        return 0;
    }
    if (mCount > kSubTextMax) {
        ALOGE("[%d][%s:%d]: srt len (%d) is too long!", mInstIndex, __FUNCTION__, __LINE__, mCount);
        return -1;
    }
    if (mText == nullptr || mCount <= 0 || mGlyphs == nullptr) {
        return -1;
    }
    const int lastRow = mGlyphs[mCount - 1].row;
    long bestWidth = -1;
    long referenceX = 0;
    for (int row = 1; row <= lastRow && row < kRowMax; ++row) {
        FT_BBox box;
        GetLineBox(row, box);
        if (box.xMin == 0 && box.yMin == 0 && box.xMax == 0 && box.yMax == 0) {
            return -1;
        }
        // Of rows with equal width the first one is the reference.
        if (box.xMax - box.xMin > bestWidth) {
            bestWidth = box.xMax - box.xMin;
            referenceX = box.xMin;
        }
    }
    if (bestWidth < 0) {
        return -1;
    }
    const int centre = mWinWidth * mHorizontal / 100;
    // For a window of 1920 at 50 percent and a widest row of 400 starting at 100, the shift is
    // -200 + 960 - 100 = 660, and the row ends up from 760 to 1160.
    const int shift = static_cast<int>(bestWidth / -2 + centre - referenceX);
    ALOGD("[%d][%s:%d]: nowmidx=%d,prestartx=%ld", mInstIndex, __FUNCTION__, __LINE__, centre,
          referenceX);
    for (int i = 0; i < mCount; ++i) {
        mGlyphs[i].x += shift;
    }
    mPlaceShift = shift;
    return 0;
}

// Draws the glyphs into mBmp8 and releases each one as it goes, so a layout can be rendered only
// once.
void SubtitleSrt::RenderGlyph() {
    if (mCount > kSubTextMax || mText == nullptr || mCount <= 0 || mGlyphs == nullptr) {
        return;
    }
    for (int i = 0; i < mCount; ++i) {
        if (IsLineEnd(mText[i])) {
            continue;
        }
        GlyphPos& pos = mGlyphs[i];
        if (pos.glyph == nullptr) {
            continue;
        }
        FT_BBox box;
        FT_Glyph_Get_CBox(pos.glyph, FT_GLYPH_BBOX_PIXELS, &box);
        // A glyph that would pass the bottom of the window ends the drawing; the ones after it are
        // not drawn either. Their slots are released by the next layout.
        if (pos.y + box.yMax - box.yMin > mWinHeight) {
            DestoryGlyph(i, i, mGlyphs);
            ALOGD("[%d][%s:%d]: RenderGlyph %d error", mInstIndex, __FUNCTION__, __LINE__, i);
            return;
        }
        // A cached outline's bitmap, moved to the position: the same pixels as rendering the
        // outline at this whole-pixel origin.
        FT_BitmapGlyph shared = (mCachedAt[i] != nullptr &&
                                 pos.glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                                        ? mGlyphCache.Bitmap(mCachedAt[i])
                                        : nullptr;
        if (shared != nullptr) {
            if (pos.row > kRowMax - 1) {
                return;
            }
            // A copy of the record, so that moving it does not change the cached entry. The pixels
            // themselves are shared, not copied.
            FT_BitmapGlyphRec placed = *shared;
            placed.left = static_cast<FT_Int>(shared->left + pos.x);
            // Puts the glyphs of a row on a common baseline. With pos.y 100, a row yMax of 30 and
            // a glyph whose top and yMax are 22, the result is 22 + 100 + 30 - 44 = 108, 8 rows
            // below the top of the row.
            placed.top = static_cast<FT_Int>(shared->top + pos.y + mRowBoxes[pos.row].yMax -
                                             2 * box.yMax);
            DrawBitmap(&placed, mBmp8.data(), mBmp8.size(), mShadow, mSubWidth);
            MarkCoverage(placed);
            DestoryGlyph(i, i, mGlyphs);
            // Emptied so that the next layout does not release the glyph a second time.
            pos = GlyphPos{};
            continue;
        }
        // FreeType takes the origin in 1/64 pixel, so 100 becomes 6400.
        FT_Vector origin{static_cast<FT_Pos>(pos.x) * 64, static_cast<FT_Pos>(pos.y) * 64};
        // The last argument makes FreeType destroy the outline once it has been replaced. After a
        // failure the outline is still there and is released here.
        if (FT_Glyph_To_Bitmap(&pos.glyph, FT_RENDER_MODE_NORMAL, &origin, 1) != 0) {
            DestoryGlyph(i, i, mGlyphs);
            continue;
        }
        if (pos.row > kRowMax - 1) {
            return;
        }
        auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(pos.glyph);
        // The same baseline rule as for cached bitmaps; pos.y is already in top through the
        // origin.
        bitmap->top = static_cast<FT_Int>(bitmap->top + mRowBoxes[pos.row].yMax - 2 * box.yMax);
        DrawBitmap(bitmap, mBmp8.data(), mBmp8.size(), mShadow, mSubWidth);
        MarkCoverage(*bitmap);
        DestoryGlyph(i, i, mGlyphs);
        pos = GlyphPos{};
    }
}

// Writes down what decides the drawn pixels, so that equal lists mean an equal picture and drawing
// can be skipped. Returns false with an empty list when that cannot be described: for a shadow
// pass, a missing text or a glyph that is not a cached outline. It has to run before RenderGlyph,
// which empties the glyph slots.
bool SubtitleSrt::MakeDrawSignature(size_t offset, int top, int end, int skip,
                                    std::vector<int64_t>& out) const {
    out.clear();
    if (mText == nullptr || mCount <= 0 || mCount > kSubTextMax || mGlyphs == nullptr ||
        mShadow) {
        return false;
    }
    // Everything RenderGlyph and LoadBmpToBufferFill read: the fill arguments and colours, the
    // canvas geometry, and each drawn glyph (its cache entry, place, row and row box).
    out.reserve(16 + static_cast<size_t>(mCount) * 6);
    out.insert(out.end(), {static_cast<int64_t>(mTextColor), static_cast<int64_t>(mBkColor),
                           static_cast<int64_t>(offset), top, end, skip, mSubWidth, mWinHeight,
                           mPixFormat, static_cast<int64_t>(mBmp8.size()), mCount});
    for (int i = 0; i < mCount; ++i) {
        const GlyphPos& pos = mGlyphs[i];
        if (IsLineEnd(mText[i]) || pos.glyph == nullptr) {
            continue;
        }
        const SubtitleCachedGlyph* cached = mCachedAt[i];
        if (cached == nullptr || pos.glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            out.clear();
            return false;
        }
        // A row outside the table has no box to read, so a value no real box has is used in its
        // place.
        const int64_t rowMax =
                (pos.row >= 0 && pos.row < kRowMax) ? mRowBoxes[pos.row].yMax : INT64_MIN;
        out.insert(out.end(), {i, static_cast<int64_t>(cached->id), pos.x, pos.y, pos.row, rowMax});
    }
    return true;
}

// Writes coverage rows from skip onwards to buffer rows from top up to end, blending text and
// background colour. What it wrote is reported in mFilledFirst, mFilledEnd, mFilledInk and
// mFilledBackground.
int SubtitleSrt::LoadBmpToBufferFill(size_t offset, int top, int end, int skip,
                                     const KnownCanvas* known) {
    // Reset before the checks, so that a failed call reports no rows instead of those of an
    // earlier one.
    mFilledFirst = 0;
    mFilledEnd = 0;
    mFilledInk.clear();
    if (mBmp8.empty() || mDrawBuffer == nullptr) {
        ALOGE("[%d][%s:%d]: invalid param!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    if (mSubWidth > 8192 || mWinHeight > 4096 || mSubWidth <= 0 || mWinHeight <= 0) {
        ALOGE("[%d][%s:%d]: invalid width and height (%d * %d)!", mInstIndex, __FUNCTION__,
              __LINE__, mSubWidth, mWinHeight);
        return -1;
    }
    if (mPixFormat != kSubPixelFormatRgba8888) {
        ALOGW("[%d][%s:%d]: m_pixFormat not equal to PIXEL_FORMAT_RGBA_8888, m_pixFormat = %d",
              mInstIndex, __FUNCTION__, __LINE__, mPixFormat);
        return -1;
    }
    uint8_t tr, tg, tb, ba, br, bg, bb;
    SplitSubColorInfo(mTextColor, tr, tg, tb);
    SplitBkgroundColorInfo(mBkColor, ba, br, bg, bb);
    // Nothing to show is a success with an empty filled range.
    if (top >= end || skip >= mWinHeight || top < 0 || skip < 0) {
        return 0;
    }
    // The coverage must hold the full canvas, because the loop reads whole rows up to mWinHeight.
    if (static_cast<size_t>(mSubWidth) * mWinHeight > mBmp8.size()) {
        return -1;
    }
    // The pixel each coverage value gives (R, G, B, A in memory order), as the per-pixel
    // formula gives it: one 32-bit store a pixel. Made again when the colours change.
    if (!mFillLutValid || mFillLutText != mTextColor || mFillLutBk != mBkColor) {
        const uint8_t text[3] = {tr, tg, tb};
        const uint8_t back[3] = {br, bg, bb};
        for (int m = 0; m < 256; ++m) {
            uint8_t px[4];
            for (int ch = 0; ch < 3; ++ch) {
                if (m == 0) {
                    px[ch] = back[ch];
                } else {
                    // Runs from the background at 0 to the text colour at 255: text 200 over
                    // background 100 at coverage 51 gives 100 + 20 = 120.
                    double v = (static_cast<int>(text[ch]) - back[ch]) * m / 255.0 + back[ch];
                    px[ch] = static_cast<uint8_t>(std::min(255.0, v));
                }
            }
            // Coverage adds to the background's alpha and stops at 255: alpha 128 with coverage
            // 200 gives 255, and over a clear background alpha equals the coverage.
            px[3] = m == 0 ? ba : static_cast<uint8_t>(std::min(255, m + ba));
            memcpy(&mFillLut[m], px, sizeof(px));
        }
        mFillLutText = mTextColor;
        mFillLutBk = mBkColor;
        mFillLutValid = true;
    }
    const uint32_t* lut = mFillLut;
    const uint32_t background = lut[0];
    // Columns of each coverage row that can hold non-zero coverage: the rest of each filled
    // row is the background pixel.
    const bool anyInk = mCoverageDirtyBegin < mCoverageDirtyEnd;
    // The column marks count only when they were made with the present row length. Otherwise whole
    // rows are taken as inked.
    const bool rowInk = anyInk && mCoverageRowLength == mSubWidth;
    // Row numbers in the record match rows of the buffer only when the fill starts at the buffer's
    // beginning.
    const bool knownRows = known != nullptr && offset == 0;
    // The earlier band can be kept in part only if it was filled with the same background pixel.
    const bool knownBand = knownRows && known->band && known->ink != nullptr &&
                           known->bandColor == background;
    int row = top;
    // Both counters advance together: with top 900 and skip 20, coverage row 20 goes to buffer row
    // 900. The loop ends when either side runs out.
    for (int src = skip; row < end && src < mWinHeight; ++row, ++src) {
        const uint8_t* cov = mBmp8.data() + static_cast<size_t>(src) * mSubWidth;
        uint32_t* out = reinterpret_cast<uint32_t*>(mDrawBuffer + offset +
                                                    static_cast<size_t>(row) * mSubWidth * 4);
        int inkFirst = 0;
        int inkEnd = anyInk ? mSubWidth : 0;
        if (rowInk) {
            inkFirst = inkEnd = 0;
            if (static_cast<size_t>(src) * 2 + 1 < mRowInk.size()) {
                const int32_t* ink = &mRowInk[static_cast<size_t>(src) * 2];
                if (ink[0] >= 0 && ink[0] < ink[1] && ink[1] <= mSubWidth) {
                    inkFirst = ink[0];
                    inkEnd = ink[1];
                } else if (ink[0] < ink[1]) {
                    // Marks that do not fit the row are replaced by the full width, which costs
                    // time but loses no pixel.
                    inkFirst = 0;
                    inkEnd = mSubWidth;
                }
            }
        }
        // Two entries for each filled row, in the same layout as known->ink.
        mFilledInk.push_back(inkFirst);
        mFilledInk.push_back(inkEnd);
        // What the buffer holds outside the columns to write, where it is known.
        int first = 0;
        int stop = mSubWidth;
        // Rows outside the record's dirty range are taken to hold zero pixels. With a zero
        // background only the inked columns need writing; any other background needs the full row.
        if (knownRows && (row < known->dirtyFirst || row >= known->dirtyEnd)) {
            if (background == 0) {
                first = inkFirst;
                stop = inkEnd;
            }
        } else if (knownBand) {
            // Outside its old ink this row already shows the background, so it is enough to write
            // the old and new columns together: old [100, 300) and new [150, 400) give [100, 400).
            // This also wipes the old text.
            const int32_t* old = known->ink + static_cast<size_t>(row - known->dirtyFirst) * 2;
            if (old[0] >= 0 && old[0] <= old[1] && old[1] <= mSubWidth) {
                first = inkFirst;
                stop = inkEnd;
                UniteColumns(first, stop, old[0], old[1]);
            }
        }
        // Eight pixels at a time: those without coverage are the background colour.
        int col = first;
        for (; col + 8 <= stop; col += 8) {
            uint64_t word;
            // Copied because the address need not be aligned for a 64-bit read.
            memcpy(&word, cov + col, sizeof(word));
            uint32_t* o = out + col;
            if (word == 0) {
                o[0] = o[1] = o[2] = o[3] = o[4] = o[5] = o[6] = o[7] = background;
            } else {
                for (int k = 0; k < 8; ++k) {
                    o[k] = lut[cov[col + k]];
                }
            }
        }
        // The last columns, at most seven, that do not make up a group of eight.
        for (; col < stop; ++col) {
            out[col] = lut[cov[col]];
        }
    }
    mFilledBackground = background;
    mFilledFirst = top;
    // The row after the last one written, which is less than end when the coverage rows ran out
    // first.
    mFilledEnd = row;
    return 0;
}

}  // namespace android
