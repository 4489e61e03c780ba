// Text renderer: lays the code points of a text subtitle out into glyph rows (left to right,
// or right to left for Arabic and Hebrew), renders them into an 8-bit coverage canvas and
// fills the RGBA draw buffer with text and background colour.
#pragma once

#include <hb.h>

#include <vector>

#include "SubtitleBase.h"
#include "SubtitleGlyphCache.h"

namespace android {

// Shaping state of one right-to-left line.
struct TagSubShapeInfo {
    int leftCount = 0;
    int ligatureSaving = 0;
    bool arabicSeen = false;
    int nextLeft = 0;
    int lineLen = 0;
    uint32_t arabic[kSubTextMax] = {};
    int arabicLen = 0;
    int arabicLast = -1;  // line index of the run's last character
    int pendingStart = 0;
    int pendingLen = 0;
    int otherCount = 0;
    int curDirection = 0;
    int runState = 2;
    const uint32_t* codes = nullptr;
    uint32_t* fontNumbers = nullptr;
    uint32_t* glyphIndices = nullptr;
    int fontSize = 0;
};

class SubtitleSrt : public SubtitleBase {
public:
    SubtitleSrt(int instanceIndex, GlyphPos* glyphs, uint32_t* fontNumbers, uint8_t* drawBuffer,
                FT_Face* faces);
    ~SubtitleSrt() override;

    void SetTxtSubDataInfo(uint32_t* codes, int count);
    void SetSubSolution(int width, int height);
    int SetStartPos(int x, int y);
    void SetLineSpacing(int spacing) { mLineSpacing = spacing; }
    void SetFontspace(int space) { mFontSpace = space; }
    void SetColor(uint32_t text, uint32_t background);
    void SaveFtHandle(FT_Library library) { mLibrary = library; }
    void UpdateIsPixformat(int flag) { mPixFormat = flag; }
    int UpdateBmp8bitSize(size_t size);
    void UpdateDrawShadowFlag(bool shadow) { mShadow = shadow; }
    void Bmp8bitBufferPrepare();
    int LoadSrtToGlyph(int drawType, int fontSize);
    void GetNewSubHeight(int& height) const { height = mSubHeight; }
    int SubPlaceProcess();
    void RenderGlyph();
    // What the draw buffer is known to hold before a fill: rows outside [dirtyFirst, dirtyEnd)
    // are zero; with band set, each dirty row r is bandColor outside the columns
    // [ink[2i], ink[2i + 1]) (i = r - dirtyFirst). Pixels already holding what the fill would
    // write are left alone.
    struct KnownCanvas {
        int dirtyFirst = 0;
        int dirtyEnd = 0;
        bool band = false;
        uint32_t bandColor = 0;
        const int32_t* ink = nullptr;
    };
    int LoadBmpToBufferFill(size_t offset, int top, int end, int skip,
                            const KnownCanvas* known = nullptr);
    int GetRowNum() const;
    void SetConfigParam(int horizontal, int bottom, int fontSpace, int lineSpacing,
                        int alignment);

    // Right-to-left path.
    int TryLoadArabic(int drawType, int fontSize);
    // Orders one line of n code points (line ends left out) into visual order, left to right.
    void HbShaping(int n, const uint32_t* codes, uint32_t* glyphIndices, uint32_t* fontNumbers,
                   int fontSize);

    // Layout results, for the manager and for inspection.
    const uint32_t* GetGlyphIndices() const { return mGlyphIdx; }
    int GetTextCount() const { return mCount; }
    int GetSubWidth() const { return mSubWidth; }
    FT_Face GetArabicFace() const { return mArabicFace; }
    const uint8_t* GetBmp8() const { return mBmp8.data(); }
    // Releases the right-to-left face and the cached glyphs; the owner calls it before ending
    // the FreeType library.
    void ReleaseFaces();
    // Releases the right-to-left face and the HarfBuzz font made from it.
    void ReleaseArabicFace();
    // Pixel control box of the glyph loaded for text position pos.
    void GlyphPixelBox(int pos, FT_Glyph glyph, FT_BBox& box) const;

    // Glyphs kept between draws (dropped by the owner when the faces or the size change).
    void DropGlyphCache() { ResetCachedRefs(); mGlyphCache.Clear(); }
    const SubtitleGlyphCache& GlyphCache() const { return mGlyphCache; }
    // Rows of the draw buffer that the last LoadBmpToBufferFill wrote ([first, end)).
    void GetFilledRows(int& first, int& end) const {
        first = mFilledFirst;
        end = mFilledEnd;
    }
    // Columns of each filled row that may differ from the background pixel (two entries a row
    // from the first filled one: [first, end)), and that pixel, as the last fill wrote them.
    const std::vector<int32_t>& FilledInk() const { return mFilledInk; }
    uint32_t FilledBackground() const { return mFilledBackground; }
    // What the laid-out glyphs will render to, with the fill arguments: equal signatures give
    // equal pixels. False when some glyph is not one of the cached ones (no signature).
    bool MakeDrawSignature(size_t offset, int top, int end, int skip,
                           std::vector<int64_t>& out) const;

private:
    void LoadSrtToGlyphInit(int drawType);
    int LoadLtrSrtToGlyph(int drawType, int fontSize);
    int AddNewLine(int& i, int& lineStart);
    void UpdateGlyphsXpos(int first, int width, int last);
    void UpdateSubHeight();
    int GetLineBox(int row, FT_BBox& box);
    FT_Face FaceOf(uint32_t fontNumber) const;
    void ResetRowBox(int emptyValue);

    bool IsArabic(uint32_t code) const;
    bool IsHebrewScript(uint32_t code) const;
    void ArabicContextualForms();
    void NotArabicProcess(TagSubShapeInfo& info, int start, int end);
    void NotArabicCharsetManager(TagSubShapeInfo& info, int k);
    void SymbolProcess(TagSubShapeInfo& info, int k);
    void HbShapingProcessArabic(TagSubShapeInfo& info, int line);
    void PlaceGlyph(TagSubShapeInfo& info, int pos, uint32_t code);
    int LoadArabSrtToGlyph(int drawType, int fontSize);
    int ArabRowWrap(int pos, int lineStart, int& rowFirst, bool force);
    int ArabicGlyphsWrapNewLine(int pos, int lineStart, int rowFirst);
    // GetGlyph and the stroke of the draw type, through the glyph cache; advanceX is the
    // glyph slot's advance (26.6). Answers -1 when the glyph cannot be loaded.
    int LoadGlyph(FT_Face face, uint32_t glyphIndex, int drawType, int pos, FT_Glyph* glyph,
                  FT_Pos& advanceX);
    void ResetCachedRefs();
    void MarkCoverage(const FT_BitmapGlyphRec& bitmap);

    GlyphPos* mGlyphs;
    uint32_t* mFontNums;
    FT_Face* mFaces;
    uint32_t* mText = nullptr;
    int mCount = 0;
    int mSubWidth = 0;
    int mSubHeight = 0;
    FT_Library mLibrary = nullptr;
    FT_Face mArabicFace = nullptr;
    int mArabicFaceSize = 0;
    std::vector<uint8_t> mBmp8;
    int mStartX = 0;
    int mStartY = 0;
    int mLineSpacing = 0;
    int mFontSpace = 0;
    bool mShadow = false;
    int mPixFormat = kSubPixelFormatRgba8888;
    uint32_t mTextColor = 0xFFFFFF;
    uint32_t mBkColor = 0;
    hb_unicode_funcs_t* mUnicodeFuncs = nullptr;
    hb_font_t* mHbFont = nullptr;      // of mArabicFace, made with it
    hb_buffer_t* mHbBuffer = nullptr;  // reused by every shaping run

    // Layout in progress.
    FT_BBox mRowBoxes[128] = {};
    FT_BBox mRowBox = {};
    int mLayoutStartX = 0;
    int mMaxX = 0;
    int mPenX = 0;
    int mPenY = 0;
    int mRow = 1;
    int mFontSize = 0;
    int mDrawType = 0;
    FT_Stroker mStroker = nullptr;
    uint32_t mGlyphIdx[kSubTextMax] = {};
    int mAdvance[kSubTextMax] = {};
    // Horizontal shift of the last text pass, applied to its shadow pass as well.
    int mPlaceShift = 0;
    int mStrokeRadius = 0;

    SubtitleGlyphCache mGlyphCache;
    // Cache entry of each laid-out position (null: loaded outside the cache).
    const SubtitleCachedGlyph* mCachedAt[kSubTextMax] = {};
    // Bytes of the coverage canvas that may be non-zero: [begin, end).
    size_t mCoverageDirtyBegin = 0;
    size_t mCoverageDirtyEnd = 0;
    // Columns of each coverage row that may be non-zero (two entries a row: [first, end)), for
    // rows of mCoverageRowLength bytes (0: rows of several lengths, columns unknown).
    std::vector<int32_t> mRowInk;
    int mCoverageRowLength = 0;
    std::vector<int32_t> mFilledInk;
    uint32_t mFilledBackground = 0;
    int mFilledFirst = 0;
    int mFilledEnd = 0;
    uint32_t mFillLut[256] = {};
    uint32_t mFillLutText = 0;
    uint32_t mFillLutBk = 0;
    bool mFillLutValid = false;
};

}  // namespace android
