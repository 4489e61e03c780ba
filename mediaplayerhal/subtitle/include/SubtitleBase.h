// Common base of the text renderers: placement settings, glyph operations, colour split and
// the font-slot glyph lookup.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <cstdint>
#include <unordered_set>

#include <utils/RefBase.h>

namespace android {

constexpr int kSubTextMax = 1024;       // code points of one text item
constexpr int kSubFaceSlots = 129;      // 128 font-list slots and the right-to-left face
constexpr uint32_t kArabicFontNumber = 128;
constexpr int kSubPixelFormatRgba8888 = 1;

// One locked surface buffer, as the renderers draw into it: 4 bytes a pixel (R, G, B, A), rows
// of stride pixels.
struct SubtitleSurfaceBuffer {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;  // in pixels
    uint32_t format = 0;
    uint8_t* pixels = nullptr;
    uintptr_t address = 0;  // buffer address word of the 2-D engine
};

struct SubtitleRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct GlyphPos {
    FT_Glyph glyph = nullptr;
    int x = 0;
    int y = 0;
    int row = 0;
};

struct TagFontFaceInfo {
    FT_Library library = nullptr;
    FT_Face* faces = nullptr;
    int size = 0;
};

int SubMin(int a, int b);
int SubMax(int a, int b);
long LongRightShift(long value, int n);

class SubtitleBase : public RefBase {
public:
    explicit SubtitleBase(int instanceIndex, uint8_t* drawBuffer = nullptr);
    ~SubtitleBase() override;

    virtual void UpdateWinInfo(int width, int height);

    void SetAlignment(int alignment);
    void SetSubPlace(int horizontal, int bottom);
    void SetHorizontal(int horizontal);
    void SetVertical(int bottom);
    int SetBorder(int startX, int bottom);
    void SetDrawBufferAddress(uint8_t* buffer) { mDrawBuffer = buffer; }

    int GetAlignment() const { return mAlignment; }
    int GetHorizontal() const { return mHorizontal; }
    int GetBottomPos() const { return mBottomPos; }
    bool GetPositionFlag() const { return mPosFlag; }

    // Glyph operations shared by both renderers.
    void DrawBitmap(FT_BitmapGlyph bitmapGlyph, uint8_t* canvas, size_t canvasSize, bool shadow,
                    int rowLength) const;
    static void SplitSubColorInfo(uint32_t color, uint8_t& r, uint8_t& g, uint8_t& b);
    static void SplitBkgroundColorInfo(uint32_t color, uint8_t& a, uint8_t& r, uint8_t& g,
                                       uint8_t& b);
    int GetGlyph(FT_Face face, uint32_t glyphIndex, FT_Glyph* glyph, bool needOutline = false);
    void UpdatePenxForKerning(FT_Face face, uint32_t previous, uint32_t current, int& penX) const;
    void SetGlyphSlotItalic(FT_Face face);
    void SetGlyphSlotNormal(FT_Face face);
    int SetDrawEmbolden(FT_Glyph* glyph, FT_Stroker stroker);
    int SetDrawHollow(FT_Glyph* glyph, FT_Stroker stroker);
    // The stroker of the hollow and embolden draw types for one layout (null on failure).
    FT_Stroker CreateOutlineStroker(FT_Library library, int fontSize);
    void DestoryGlyph(int first, int last, GlyphPos* glyphs);
    void InitFontFaceInfo(TagFontFaceInfo& info, FT_Library library, FT_Face* faces, int size);

    // Font lookup over the face slots.
    int TryGetGlyphIndex(TagFontFaceInfo& info, int& glyphIndex, uint8_t& hasKerning,
                         uint32_t code, uint32_t& fontNumber);
    int TryGetGlyphIndexFromLoadedFace(TagFontFaceInfo& info, int& glyphIndex,
                                       uint8_t& hasKerning, uint32_t code, uint32_t& fontNumber);
    int TryGetGlyphIndexFromUnloadedFace(TagFontFaceInfo& info, int& glyphIndex,
                                         uint8_t& hasKerning, uint32_t code,
                                         uint32_t& fontNumber);
    int LoadFtFace(FT_Library library, FT_Face& face, const char* path, int size);
    void UnloadFtFace(FT_Face& face);

    // Number of font files opened by the lookup so far (for the fallback cost).
    unsigned GetFallbackOpenCount() const { return mFallbackOpens; }

protected:
    bool mPosFlag = false;
    int mWinWidth = 0;
    int mWinHeight = 0;
    int mAlignment = 1;
    int mBottomPos = 0;
    int mHorizontal = 50;
    int mBorderStartX = 0;
    uint8_t* mDrawBuffer = nullptr;
    int mInstIndex;

private:
    // Code points that no unopened font of the list has; valid for one list generation.
    std::unordered_set<uint32_t> mMissingCodes;
    uint32_t mMissingGeneration = 0;
    unsigned mFallbackOpens = 0;
};

}  // namespace android
