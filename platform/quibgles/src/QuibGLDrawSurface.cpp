/*
 * Draws in software into an RGBA canvas held in memory and hands finished frames to a window.
 * Setup must run in order: context, Init, then a window, plus a font if text is wanted; connecting
 * the window sizes the canvas. The drawing calls and the refresh first ask Ready whether setup is
 * complete, and the drawing calls clip their shape and pass each pixel to Blend.
 * QuibRefreshOnSrceen presents the canvas and wipes it for the next frame. QuibDestoryGLContext,
 * also run by the destructor, returns the object to its initial unconnected state.
 */
#include <ft2build.h>
#include <quibgles/QuibGLDrawSurface.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace quibgles {

// Each font carries its own FreeType library instance. The face must be released before the
// library, because FT_Done_FreeType destroys the faces that still belong to it.
struct QuibGLDrawSurface::FontState {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int size = 0;
};

QuibGLDrawSurface::QuibGLDrawSurface() = default;

QuibGLDrawSurface::~QuibGLDrawSurface() { QuibDestoryGLContext(); }

int QuibGLDrawSurface::QuibCreateGLContext() {
    mContext = true;
    return QUIB_OK;
}

int QuibGLDrawSurface::Init(int features) {
    if (!mContext) return QUIB_ERR_NO_CONTEXT;
    // Any nonzero value is accepted, and the value itself is not kept.
    if (features == 0) return QUIB_ERR_BAD_ARG;
    mInit = true;
    return QUIB_OK;
}

int QuibGLDrawSurface::QuibLoadFont(const char* path, int size) {
    if (!mInit) return QUIB_ERR_NOT_INIT;
    if (path == nullptr || size <= 0) return QUIB_ERR_BAD_ARG;
    // The new font is loaded completely before the old one is released, so a failed load leaves
    // the previous font usable.
    FontState* f = new FontState;
    if (FT_Init_FreeType(&f->library) != 0) {
        delete f;
        return QUIB_ERR_NO_FONT;
    }
    if (FT_New_Face(f->library, path, 0, &f->face) != 0) {
        FT_Done_FreeType(f->library);
        delete f;
        return QUIB_ERR_NO_FONT;
    }
    f->size = size;
    if (mFont != nullptr) {
        FT_Done_Face(mFont->face);
        FT_Done_FreeType(mFont->library);
        delete mFont;
    }
    mFont = f;
    return QUIB_OK;
}

int QuibGLDrawSurface::QuibConnectWindowSurface(ANativeWindow* window) {
    if (!mInit) return QUIB_ERR_NOT_INIT;
    if (window == nullptr || window->Width() <= 0 || window->Height() <= 0) return QUIB_ERR_NO_WINDOW;
    // The pointer is kept without taking a reference, so the window must stay valid until another
    // is connected or the context is destroyed.
    mWindow = window;
    mWidth = window->Width();
    mHeight = window->Height();
    // mWidth, mHeight and the canvas size must change together, since Blend indexes by them.
    // Reconnecting discards whatever was drawn; zero bytes mean transparent black.
    mCanvas.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4, 0);
    return QUIB_OK;
}

// Tests the steps in setup order, so the caller gets the code of the earliest one not done. The
// font is left out because only QuibDrawText needs it.
int QuibGLDrawSurface::Ready() const {
    if (!mContext) return QUIB_ERR_NO_CONTEXT;
    if (!mInit) return QUIB_ERR_NOT_INIT;
    if (mWindow == nullptr) return QUIB_ERR_NO_WINDOW;
    return QUIB_OK;
}

// Source-over blend of one pixel, the source's alpha scaled by coverage (0..255).
void QuibGLDrawSurface::Blend(int x, int y, const uint8_t* src, unsigned coverage) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
    // With source alpha 128 and coverage 128, a is 64. The source colour is weighted by a here, so
    // the canvas holds colours already multiplied by alpha: white at a = 128 over an empty pixel
    // stores 128 in all four channels.
    unsigned a = src[3] * coverage / 255;
    if (a == 0) return;
    uint8_t* d = &mCanvas[(static_cast<size_t>(y) * mWidth + x) * 4];
    unsigned inv = 255 - a;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((src[c] * a + d[c] * inv) / 255);
    d[3] = static_cast<uint8_t>(a + d[3] * inv / 255);
}

int QuibGLDrawSurface::QuibDrawBitmapByBlend(int, const TagQuibBitmapInfo& b) {
    if (int e = Ready()) return e;
    if (b.pBits == nullptr || b.format != QUIB_PIXEL_RGBA8888 || b.width <= 0 || b.height <= 0 ||
        b.dst.width <= 0 || b.dst.height <= 0)
        return QUIB_ERR_BAD_ARG;
    const uint8_t* px = static_cast<const uint8_t*>(b.pBits);
    // Intersects the target with the canvas as half-open ranges; an empty intersection makes the
    // loops run zero times. The sums are 64-bit because x + width can exceed an int.
    int x0 = std::max(0, b.dst.x), y0 = std::max(0, b.dst.y);
    int x1 = static_cast<int>(std::min<int64_t>(mWidth, int64_t{b.dst.x} + b.dst.width));
    int y1 = static_cast<int>(std::min<int64_t>(mHeight, int64_t{b.dst.y} + b.dst.height));
    for (int y = y0; y < y1; ++y) {
        // Picks the source row by rounding down: 100 rows scaled to 200 give row 25 for offset 51.
        // The offset stays below dst.height, so sy stays below the bitmap height.
        int sy = static_cast<int>(int64_t{y - b.dst.y} * b.height / b.dst.height);
        for (int x = x0; x < x1; ++x) {
            int sx = static_cast<int>(int64_t{x - b.dst.x} * b.width / b.dst.width);
            Blend(x, y, px + (static_cast<size_t>(sy) * b.width + sx) * 4, 255);
        }
    }
    return QUIB_OK;
}

int QuibGLDrawSurface::QuibDrawText(int, const TagQuibTextInfo& t, const TagQuibRectInfo& box) {
    if (int e = Ready()) return e;
    if (mFont == nullptr) return QUIB_ERR_NO_FONT;
    if (t.text == nullptr || t.count < 0 || t.size <= 0) return QUIB_ERR_BAD_ARG;
    FT_Face face = mFont->face;
    // The size is set on every call because the face is shared by all texts; width 0 tells
    // FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(t.size)) != 0) return QUIB_ERR_NO_FONT;
    const uint8_t color[4] = {t.color.r, t.color.g, t.color.b, t.color.a};
    // Clipped to the text box and the canvas; the baseline sits at the box's top plus the ascent.
    int cx0 = std::max(0, box.x), cy0 = std::max(0, box.y);
    int cx1 = static_cast<int>(std::min<int64_t>(mWidth, int64_t{box.x} + box.width));
    int cy1 = static_cast<int>(std::min<int64_t>(mHeight, int64_t{box.y} + box.height));
    int penX = box.x;
    // FreeType metrics are in 1/64 pixel, so an ascender of 1216 becomes 19 pixels.
    int baseline = box.y + static_cast<int>(face->size->metrics.ascender >> 6);
    for (int i = 0; i < t.count && t.text[i] != 0; ++i) {
        // A character that fails to load is skipped without moving the pen. Text stays on one
        // line: what passes the box edge is clipped, not wrapped.
        if (FT_Load_Char(face, t.text[i], FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        // bitmap_top counts upwards from the baseline while canvas rows count downwards, hence the
        // subtraction.
        int gx = penX + g->bitmap_left, gy = baseline - g->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            int y = gy + static_cast<int>(r);
            if (y < cy0 || y >= cy1) continue;
            for (unsigned c = 0; c < bm.width; ++c) {
                int x = gx + static_cast<int>(c);
                if (x < cx0 || x >= cx1) continue;
                // The glyph byte is the pixel's coverage, which gives smooth edges. Rows lie pitch
                // bytes apart, which can differ from the bitmap width.
                Blend(x, y, color, bm.buffer[r * bm.pitch + c]);
            }
        }
        // The advance is in 1/64 pixel as well, and its fraction is dropped: 650 moves the pen by
        // 10.
        penX += static_cast<int>(g->advance.x >> 6);
    }
    return QUIB_OK;
}

int QuibGLDrawSurface::QuibDrawRect(int, const TagQuibRectInfo& r, const TagQuibColorRGBA& color) {
    if (int e = Ready()) return e;
    if (r.width < 0 || r.height < 0) return QUIB_ERR_BAD_ARG;
    const uint8_t c[4] = {color.r, color.g, color.b, color.a};
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int x1 = static_cast<int>(std::min<int64_t>(mWidth, int64_t{r.x} + r.width));
    int y1 = static_cast<int>(std::min<int64_t>(mHeight, int64_t{r.y} + r.height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Blend(x, y, c, 255);
    return QUIB_OK;
}

int QuibGLDrawSurface::QuibDrawRound(int, const TagQuibRoundInfo& r, const TagQuibColorRGBA& color) {
    if (int e = Ready()) return e;
    if (r.radius < 0) return QUIB_ERR_BAD_ARG;
    const uint8_t c[4] = {color.r, color.g, color.b, color.a};
    int64_t rr = int64_t{r.radius} * r.radius;
    // These bounds are inclusive, unlike those of the rectangle, so the far edge stops at the last
    // pixel index.
    int y0 = std::max(0, r.y - r.radius), y1 = std::min(mHeight - 1, r.y + r.radius);
    int x0 = std::max(0, r.x - r.radius), x1 = std::min(mWidth - 1, r.x + r.radius);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int64_t dx = x - r.x, dy = y - r.y;
            // Comparing squares avoids a root. With radius 2 the limit is 4: offset (2,0) is
            // painted, (2,1) with 5 is not. Radius 0 paints just the centre.
            if (dx * dx + dy * dy <= rr) Blend(x, y, c, 255);
        }
    return QUIB_OK;
}

int QuibGLDrawSurface::QuibRefreshOnSrceen() {
    if (int e = Ready()) return e;
    // A failed present returns before the wipe, so the frame stays in the canvas and can be
    // presented again.
    if (mWindow->Present(mCanvas.data(), mCanvas.size()) != 0) return QUIB_ERR_PRESENT;
    std::fill(mCanvas.begin(), mCanvas.end(), 0);
    return QUIB_OK;
}

int QuibGLDrawSurface::QuibDestoryGLContext() {
    // Clearing mFont after the release lets the destructor run this again after an explicit call
    // without freeing twice.
    if (mFont != nullptr) {
        FT_Done_Face(mFont->face);
        FT_Done_FreeType(mFont->library);
        delete mFont;
        mFont = nullptr;
    }
    mWindow = nullptr;
    mCanvas.clear();
    mCanvas.shrink_to_fit();
    mInit = false;
    mContext = false;
    return QUIB_OK;
}

}  // namespace quibgles
