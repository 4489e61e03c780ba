// The text half of a subtitle draw, as the subtitle manager runs it: the face slots, glyph
// records and font numbers shared by the two text renderers, the current text, and the sequence
// layout -> placement -> render -> colour fill (or outline drawing) into a locked buffer.
//
// The manager derives from this class (it is the manager's FontFaceManager), keeps the display
// settings and hands every locked buffer to AttachCanvas before DrawText.
#pragma once

#include <cstdint>
#include <vector>

#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include "FontFaceManager.h"
#include "SubtitleBase.h"
#include "SubtitleSrt.h"
#include "SubtitleStroke.h"

namespace android {

// UTF-8 bytes of a text item to at most 1022 code points plus one line end, zero terminated
// (codes must hold kSubTextMax entries). Answers 0, or -1 for bad arguments.
int StringUTF8ToUnicode(const uint8_t* data, int length, uint32_t* codes, int& count,
                        int instanceIndex = 0);

// Clears stride x height pixels of a buffer (what every post does before drawing).
int ClearSubtitleSurface(const SubtitleSurfaceBuffer& buffer);

// What one surface buffer holds from the earlier draws into it, kept by the owner of the buffer
// (one record a buffer; a new or re-allocated buffer starts with a fresh record).
struct SubtitleCanvasRecord {
    bool known = false;  // false: anything may be in it (the whole buffer is cleared first)
    int dirtyFirst = 0;  // rows that may hold non-zero pixels: [dirtyFirst, dirtyEnd)
    int dirtyEnd = 0;
    std::vector<int64_t> text;  // what the text fill left in those rows (empty: no such text)
    // band: every pixel of each dirty row is bandColor outside the columns
    // [ink[2i], ink[2i + 1]) (i: the row's index from dirtyFirst).
    bool band = false;
    uint32_t bandColor = 0;
    std::vector<int32_t> ink;
};

struct SubtitleTextStyle {
    int fontSize = 25;             // pixels, already scaled by the display ratio
    bool fontSizeChanged = true;   // re-size every loaded face at the next draw; DrawText clears it
    int drawType = 0;              // 0 normal, 1 shadow, 2 hollow, 3 embolden, 4 italic, 5 stroke
    uint32_t textColor = 0xFFFFFF;  // 0xRRGGBB
    uint32_t bkColor = 0x00000000;  // 0xAARRGGBB
    int bottomPos = 0;             // block bottom above the canvas bottom, pixels
};

class SubtitleTextEngine : public FontFaceManager {
public:
    explicit SubtitleTextEngine(int instanceIndex);
    ~SubtitleTextEngine() override;

    // Creates both renderers for a canvas of width x height (-1 on overflow or no memory); the
    // coverage canvas is made for the first buffer attached, at its size.
    int Init(int width, int height);
    bool HasRenderers() const { return mSrt != nullptr && mStroke != nullptr; }
    const sp<SubtitleSrt>& Srt() const { return mSrt; }
    const sp<SubtitleStroke>& Stroke() const { return mStroke; }

    // Current text: a copy of count code points (at most 1024), given to both renderers.
    int SetText(const uint32_t* codes, int count);
    void ClearText();
    int GetTextCount() const { return mTextCount; }
    const uint32_t* GetText() const { return mText; }

    // Takes a locked buffer as the canvas: its stride is the canvas row length. A buffer that
    // is not RGBA 8888 is refused (-1) and forgotten. The buffer is not cleared here: without a
    // record (or with a record that knows nothing) the caller has cleared it; with a known
    // record the rows it lists are cleared by the draw, or at DetachCanvas, where the draw did
    // not overwrite them, and the record then describes the new contents.
    int AttachCanvas(const SubtitleSurfaceBuffer& buffer, SubtitleCanvasRecord* record = nullptr);
    void DetachCanvas();
    // Something outside the text draw is about to write the canvas (the 2-D engine): the rows
    // left from earlier draws are cleared now and the whole canvas counts as written.
    void MarkCanvasWrittenElsewhere();
    // The canvas was changed outside the text draw (cleared in part): its text is unknown.
    void ForgetCanvasText() {
        mCanvasTextValid = false;
        mPriorKnown = false;
    }
    int GetWinWidth() const { return mWinWidth; }
    int GetWinHeight() const { return mWinHeight; }

    // Draws the current text into the attached canvas. drawn (optional) receives the
    // rectangle that the draw covered. Answers 0, or -1 when nothing could be drawn.
    int DrawText(SubtitleTextStyle& style, SubtitleRect* drawn = nullptr);
    // Releases the glyphs of the current text.
    void ResetSrtGlyph();

    // Settings of both text renderers.
    void SetAlignment(int alignment);
    void SetHorizontal(int horizontal);
    void SetSubPlace(int horizontal, int bottom);
    void SetVertical(int bottom);
    int SetBorder(int startX, int bottom);
    int SetStartPos(int x, int y);
    void SetFontspace(int space);
    void SetLineSpacing(int spacing);

    FT_Face* Faces() { return mFaces; }
    GlyphPos* Glyphs() { return mGlyphs; }
    uint32_t* FontNumbers() { return mFontNums; }

private:
    int LoadTextFaces(SubtitleTextStyle& style);
    // Draw type 5 (the outline renderer), with the same skip of a canvas that shows it.
    int DrawOutline(const SubtitleTextStyle& style, SubtitleRect* drawn);
    void FillPlacement(const SubtitleTextStyle& style, int& top, int& end, int& skip) const;
    int FillBuffer(const SubtitleTextStyle& style, size_t offset, int top, int end, int skip,
                   SubtitleRect* drawn);
    void ClearCanvasRows(int first, int end);
    // What one post knows of its buffer, dropped between posts.
    void ForgetPostState();
    void FlushCanvasClear();
    void MarkCanvasWritten(int first, int end);

    FT_Face mFaces[kSubFaceSlots] = {};
    GlyphPos mGlyphs[kSubTextMax] = {};
    uint32_t mFontNums[kSubTextMax] = {};
    uint32_t mText[kSubTextMax + 1] = {};
    int mTextCount = 0;
    sp<SubtitleSrt> mSrt;
    sp<SubtitleStroke> mStroke;
    size_t mCanvasSize = 0;
    uint8_t* mDrawBuffer = nullptr;
    int mWinWidth = 0;
    int mWinHeight = 0;
    int mSubHeight = 0;

    // Glyphs are cached for these faces, this size and this font list.
    FT_Face mCachedFace0 = nullptr;
    uint32_t mCachedFontGeneration = 0;

    // The record of the attached canvas, the rows to clear that it listed and the rows that
    // this post wrote.
    SubtitleCanvasRecord* mCanvasRecord = nullptr;
    int mStaleFirst = 0;
    int mStaleEnd = 0;
    int mWrittenFirst = 0;
    int mWrittenEnd = 0;
    bool mWrittenAll = false;
    bool mCanvasTextValid = false;
    std::vector<int64_t> mCanvasText;
    // What the canvas held when it was attached, while nothing else has written it since
    // (mPriorKnown), and the band the fill of this post left.
    bool mPriorKnown = false;
    SubtitleSrt::KnownCanvas mPrior;
    bool mBandValid = false;
    int mBandFirst = 0;
    int mBandEnd = 0;
    uint32_t mBandColor = 0;
    std::vector<int32_t> mBandInk;
};

}  // namespace android
