// Drawing surface of the in-house GLES drawing library. Every call answers 0 on success and an
// error code otherwise.
#pragma once

#include <gui/Surface.h>

#include <cstdint>
#include <vector>

namespace quibgles {

enum {
    QUIB_OK = 0,
    QUIB_ERR_NO_CONTEXT = -1,
    QUIB_ERR_NOT_INIT = -2,
    QUIB_ERR_NO_FONT = -3,
    QUIB_ERR_NO_WINDOW = -4,
    QUIB_ERR_BAD_ARG = -5,
    QUIB_ERR_PRESENT = -6,
};

enum { QUIB_PIXEL_RGBA8888 = 9 };

struct TagQuibColorRGBA {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

struct TagQuibRectInfo {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct TagQuibBitmapInfo {
    void* pBits;  // width * height * 4 bytes of 8-bit RGBA
    int32_t format;
    int32_t width;
    int32_t height;
    TagQuibRectInfo dst;  // scaled to this rectangle
};

struct TagQuibTextInfo {
    const uint16_t* text;  // `count` characters; a 0 ends the text early
    int32_t count;
    TagQuibColorRGBA color;
    int32_t size;  // pixel height
};

struct TagQuibRoundInfo {
    int32_t x;  // centre
    int32_t y;
    int32_t radius;
};

class QuibGLDrawSurface {
public:
    QuibGLDrawSurface();
    ~QuibGLDrawSurface();
    QuibGLDrawSurface(const QuibGLDrawSurface&) = delete;
    QuibGLDrawSurface& operator=(const QuibGLDrawSurface&) = delete;

    int QuibCreateGLContext();
    int Init(int features);
    int QuibLoadFont(const char* path, int size);
    int QuibConnectWindowSurface(ANativeWindow* window);
    int QuibDrawBitmapByBlend(int flags, const TagQuibBitmapInfo& bitmap);
    int QuibDrawText(int flags, const TagQuibTextInfo& text, const TagQuibRectInfo& box);
    int QuibDrawRect(int flags, const TagQuibRectInfo& rect, const TagQuibColorRGBA& color);
    int QuibDrawRound(int flags, const TagQuibRoundInfo& round, const TagQuibColorRGBA& color);
    int QuibRefreshOnSrceen();
    int QuibDestoryGLContext();

    // The frame being drawn (empty before a window is connected).
    const std::vector<uint8_t>& Canvas() const { return mCanvas; }

private:
    int Ready() const;
    void Blend(int x, int y, const uint8_t* src, unsigned coverage);

    struct FontState;
    bool mContext = false;
    bool mInit = false;
    FontState* mFont = nullptr;
    ANativeWindow* mWindow = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint8_t> mCanvas;
};

}  // namespace quibgles
