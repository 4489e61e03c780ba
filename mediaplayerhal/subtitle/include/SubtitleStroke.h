// Outline renderer (draw type 5): each glyph drawn with a 2-pixel outline in the inverse of the
// text colour, straight into the RGBA draw buffer, without a background box.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SubtitleBase.h"
#include "SubtitleGlyphCache.h"

namespace android {

struct FontBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int advance = 0;
    int x = 0;
    int lineY = 0;
    int row = 0;
    uint32_t code = 0;
    uint64_t glyphId = 0;            // the glyph's cache entry (both bitmaps of a pair)
    const uint8_t* buffer = nullptr;  // width x rows coverage bytes, of the glyph's cache entry
};

class SubtitleStroke : public SubtitleBase {
public:
    SubtitleStroke(int instanceIndex, uint32_t* fontNumbers, uint8_t* drawBuffer, FT_Face* faces);
    ~SubtitleStroke() override;

    void SetTxtSubDataInfo(uint32_t* codes, int count);
    void SetSubSolution(int width, int height);
    void SetLineSpacing(int spacing) { mLineSpacing = spacing; }
    void SetFontspace(int space) { mFontSpace = space; }
    void SaveFtHandle(FT_Library library) { mLibrary = library; }
    void SetConfigParam(int horizontal, int bottom, int fontSpace, int lineSpacing,
                        int alignment);
    // A draw in two steps: the glyph bitmaps laid out and placed (-1 when there is nothing to
    // draw), then drawn; or dropped undrawn.
    int PrepareStroke(uint32_t textColor, uint32_t bkColor, int fontSize);
    int RenderPrepared();
    void DiscardPrepared();
    // What the prepared draw writes into the canvas: equal signatures draw equal pixels. It
    // starts with kSignatureTag and six more header words; the canvas record appends the drawn
    // rectangle (x, y, w, h) to it.
    bool MakeDrawSignature(std::vector<int64_t>& out) const;
    static constexpr int64_t kSignatureTag = -5;   // never the first word of a text signature
    static constexpr size_t kSignedRecordMinWords = 7 + 4;
    // Forgets the stroked glyphs kept between draws (faces or sizes changed).
    void DropGlyphCache();
    void GetCurSubPosAndSolution(int& x, int& y, int& w, int& h) const;
    void SetCurSubPosAndSolution(int x, int y, int w, int h);

private:
    int LoadSrtToBitmap(int fontSize);
    // One glyph stroked and rendered, as every draw of it uses it.
    struct StrokeGlyph {
        uint64_t id = 0;
        int width = 0;
        int rows = 0;
        int left = 0;
        int top = 0;
        int advance = 0;  // without the font space
        int descent = 0;
        std::vector<uint8_t> stroke;
        std::vector<uint8_t> fill;
    };
    // The glyph's entry (from the cache, or made now); null when it cannot be drawn.
    const StrokeGlyph* GetStrokeGlyph(FT_Face face, uint32_t glyphIndex, FT_Stroker& stroker);
    int LoadSrtToBitmapStroker(FT_Glyph glyph, FT_Stroker stroker, StrokeGlyph& out,
                               FT_BBox& strokeBox, FT_BBox& glyphBox);
    void SetStrokeInfo(FT_Face face, const FT_BBox& strokeBox, const FT_BBox& glyphBox,
                       StrokeGlyph& info);
    void SrtToBitmapNewLine(int advance, bool lineEnd);
    // Draws a pair with its top-left corner at canvas column baseCol, row baseRow.
    void DrawSubBuf(const FontBitmap& stroke, const FontBitmap& fill, int baseCol, int baseRow);
    void DrawSubBufProcess(uint8_t* pixel, uint8_t s, uint8_t f) const;
    void ClearFontBitmaps();

    uint32_t* mFontNums;
    FT_Face* mFaces;
    uint32_t* mText = nullptr;
    int mCount = 0;
    FT_Library mLibrary = nullptr;
    int mSubWidth = 0;
    int mSubHeight = 0;
    int mLineSpacing = 0;
    int mFontSpace = 0;
    std::vector<FontBitmap> mFontBmps;
    // Stroked glyphs kept between draws, and those of this draw that could not be kept.
    std::unordered_map<SubtitleGlyphKey, std::unique_ptr<StrokeGlyph>, SubtitleGlyphKeyHash>
            mGlyphCache;
    std::vector<std::unique_ptr<StrokeGlyph>> mUncached;
    size_t mGlyphCacheBytes = 0;
    uint64_t mNextGlyphId = 1;
    // The prepared draw: each pair's top-left canvas position (column, row).
    std::vector<std::pair<int, int>> mPlaced;
    bool mPrepared = false;
    SubtitleRect mCurRect;
    uint8_t mFillColor[4] = {};
    uint8_t mOutlineColor[4] = {};
    uint8_t mBkColor[4] = {};
    // Pixels by coverage for this draw's colours (R, G, B, A in memory order, little endian).
    uint32_t mFillLut[256] = {};
    uint32_t mStrokeLut[256] = {};
    uint32_t mLutColours[3] = {};  // fill, outline and background the tables were made for
    bool mLutValid = false;

    // Bitmap layout in progress.
    int mPenX = 0;
    int mLineY = 0;
    // Rows count from 1, so a layout that never breaks a line still has one row.
    int mRow = 1;
    int mMaxStrokeHeight = 0;
    int mMaxDescent = 0;
    int mMinCol = 0, mMinRow = 0, mMaxCol = 0, mMaxRow = 0;
};

}  // namespace android
