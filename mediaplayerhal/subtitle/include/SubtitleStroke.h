// Outline renderer (draw type 5): each glyph drawn with a 2-pixel outline in the inverse of the
// text colour, straight into the RGBA draw buffer, without a background box.
#pragma once

#include <vector>

#include "SubtitleBase.h"

namespace android {

// Glyph placement plus one coverage plane, kept as plain data. Copying the struct copies only the
// buffer pointer, so two copies name the same bytes and just one of them may release them.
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
    uint8_t* buffer = nullptr;  // width x rows coverage bytes, owned
};

// Borrows its inputs: the font numbers, the faces, the text and the FreeType library are held as
// plain pointers or handles, so their owner has to keep them valid for as long as a draw can run.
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
    int DrawStrokeProcess(uint32_t textColor, uint32_t bkColor, int fontSize);
    void GetCurSubPosAndSolution(int& x, int& y, int& w, int& h) const;
    void SetCurSubPosAndSolution(int x, int y, int w, int h);

private:
    int LoadSrtToBitmap(int fontSize);
    int LoadSrtToBitmapStroker(FT_Glyph glyph, FT_Stroker stroker, FontBitmap& stroke,
                               FontBitmap& fill, FT_BBox& strokeBox, FT_BBox& glyphBox);
    void SetStrokeInfo(FT_Face face, const FT_BBox& strokeBox, const FT_BBox& glyphBox,
                       int bitmapWidth, FontBitmap& info);
    void SrtToBitmapNewLine(int advance, bool lineEnd);
    int RenderBitmap();
    void DrawSubBuf(const FontBitmap& stroke, const FontBitmap& fill, int xOffset, int lastLineY);
    // Changes no member: the blended result goes out through pixel alone, which must point at a
    // whole pixel inside the canvas.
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
    // Emptying this vector does not release the coverage bytes, because FontBitmap has no
    // destructor. The buffers have to be released before their entries go.
    std::vector<FontBitmap> mFontBmps;
    SubtitleRect mCurRect;
    uint8_t mFillColor[4] = {};
    uint8_t mOutlineColor[4] = {};
    uint8_t mBkColor[4] = {};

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
