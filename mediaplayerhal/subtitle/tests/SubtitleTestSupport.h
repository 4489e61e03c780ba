// Test and benchmark helpers of the subtitle engine: a vendor font directory built from the
// host's Debian font packages, memory canvases and PNG files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FontLibManager.h"
#include "SubtitleTextEngine.h"

namespace subtest {

// Debian font files the fixtures use (fonts-noto-core, fonts-noto-cjk).
extern const char* const kSerifCjkFont;   // default face
extern const char* const kSansCjkFont;
extern const char* const kNaskhArabicFont;
extern const char* const kSansHebrewFont;
extern const char* const kDejaVuSansFont;  // fonts-dejavu-core

// A path root with an empty vendor font directory; the font list is reset on both ends.
class FontRoot {
public:
    FontRoot();
    ~FontRoot();
    FontRoot(const FontRoot&) = delete;
    FontRoot& operator=(const FontRoot&) = delete;

    const std::string& root() const { return mRoot; }
    std::string fontDir() const { return mRoot + android::kVendorFontDir; }
    // False (and the reason in missing()) when a source font is not installed.
    bool copy(const std::string& source, const std::string& name);
    bool link(const std::string& source, const std::string& name);
    void file(const std::string& name, const std::string& contents);
    void dir(const std::string& name);
    // Rescans the vendor font directory.
    void scan();
    const std::string& missing() const { return mMissing; }

private:
    std::string mRoot;
    std::string mPrevRoot;
    std::string mMissing;
};

// The usual directory: the CJK serif default face (linked), the Arabic face and a Hebrew
// fallback font (copied, so that the scan lists them). Scanned.
bool MakeStandardFonts(FontRoot& root);

// A canvas in memory with a stride of its own.
struct Canvas {
    Canvas(uint32_t width, uint32_t height, uint32_t stride = 0, uint32_t format = 1);
    android::SubtitleSurfaceBuffer buffer();
    const uint8_t* px(int x, int y) const { return pixels.data() + (size_t(y) * stride + x) * 4; }
    uint32_t rgba(int x, int y) const;
    void fill(uint8_t value);
    uint32_t width, height, stride, format;
    std::vector<uint8_t> pixels;
};

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// Box of every pixel for which pred(pixel) holds.
template <typename Pred>
Box BoundingBox(const Canvas& c, Pred pred) {
    Box b{int(c.stride), int(c.height), -1, -1};
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.stride; ++x) {
            if (pred(c.px(x, y))) {
                b.x0 = std::min<int>(b.x0, x);
                b.y0 = std::min<int>(b.y0, y);
                b.x1 = std::max<int>(b.x1, x);
                b.y1 = std::max<int>(b.y1, y);
            }
        }
    }
    return b;
}

// UTF-8 to the engine's code points, as the manager gives them.
std::vector<uint32_t> Decode(const std::string& utf8);

// Engine over a canvas: text set, canvas attached, one draw.
int Render(android::SubtitleTextEngine& engine, Canvas& canvas, const std::string& utf8,
           android::SubtitleTextStyle style, android::SubtitleRect* drawn = nullptr);

bool WritePng(const std::string& path, const Canvas& canvas);
bool ReadPng(const std::string& path, Canvas& out);

}  // namespace subtest
