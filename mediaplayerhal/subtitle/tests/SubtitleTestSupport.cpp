/*
 * Builds what the subtitle tests run on and helps inspect what they draw. A temporary directory
 * becomes the path root, fonts are placed in it, and scan() then lists them for the engine. Text
 * is decoded and drawn into a memory canvas, which can be read pixel by pixel or stored as PNG.
 * The path root and the font list are process-wide state that FontRoot sets up and puts back.
 */
#include "SubtitleTestSupport.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FontLibManager.h"

#include <yqplatform/pathroot.h>

namespace fs = std::filesystem;

namespace subtest {

const char* const kSerifCjkFont = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
const char* const kSansCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* const kNaskhArabicFont = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
const char* const kSansHebrewFont = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
const char* const kDejaVuSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// mkdtemp replaces the six X characters in place, hence the writable, zero-terminated copy.
// Dropping the font list at the end keeps fonts of an earlier root from showing up before scan()
// is called.
FontRoot::FontRoot() {
    std::string base = (fs::temp_directory_path() / "subfontsXXXXXX").string();
    std::vector<char> tmpl(base.begin(), base.end());
    tmpl.push_back('\0');
    if (mkdtemp(tmpl.data()) == nullptr) {
        abort();
    }
    mRoot = tmpl.data();
    fs::create_directories(fontDir());
    mPrevRoot = yqplatform::GetPathRoot();
    yqplatform::SetPathRoot(mRoot);
    android::FontLibManager::FontLibManagerDeInitProc();
}

// The old path root is back before the files are deleted, and the error code keeps remove_all from
// throwing in a destructor.
FontRoot::~FontRoot() {
    android::FontLibManager::FontLibManagerDeInitProc();
    yqplatform::SetPathRoot(mPrevRoot);
    std::error_code ec;
    fs::remove_all(mRoot, ec);
}

bool FontRoot::copy(const std::string& source, const std::string& name) {
    std::error_code ec;
    if (!fs::is_regular_file(source) ||
        !fs::copy_file(source, fontDir() + "/" + name, fs::copy_options::overwrite_existing, ec)) {
        mMissing += source + " ";
        return false;
    }
    return true;
}

bool FontRoot::link(const std::string& source, const std::string& name) {
    std::error_code ec;
    if (!fs::is_regular_file(source)) {
        mMissing += source + " ";
        return false;
    }
    fs::create_symlink(source, fontDir() + "/" + name, ec);
    return !ec;
}

void FontRoot::file(const std::string& name, const std::string& contents) {
    std::ofstream(fontDir() + "/" + name) << contents;
}

void FontRoot::dir(const std::string& name) { fs::create_directories(fontDir() + "/" + name); }

// The init step keeps a list that is already filled, so the old one has to be dropped before new
// files are seen.
void FontRoot::scan() {
    android::FontLibManager::FontLibManagerDeInitProc();
    android::FontLibManager::FontLibManagerInitProc();
}

bool MakeStandardFonts(FontRoot& root) {
    bool ok = root.link(kSerifCjkFont, "NotoSerifCJK-Regular.ttc");
    // With the call on the left of && every font is tried, so missing() names all absent ones and
    // not just the first.
    ok = root.copy(kNaskhArabicFont, "NotoNaskhArabic-Regular.ttf") && ok;
    ok = root.copy(kSansHebrewFont, "NotoSansHebrew-Regular.ttf") && ok;
    root.scan();
    return ok;
}

// pixels is sized from the member stride, not from s, which may be 0: 800 x 200 gives stride 800
// and 640000 bytes. This relies on stride being declared ahead of pixels.
Canvas::Canvas(uint32_t w, uint32_t h, uint32_t s, uint32_t f)
    : width(w), height(h), stride(s == 0 ? w : s), format(f),
      pixels(size_t(stride) * h * 4, 0) {}

android::SubtitleSurfaceBuffer Canvas::buffer() {
    android::SubtitleSurfaceBuffer b;
    b.width = width;
    b.height = height;
    b.stride = stride;
    b.format = format;
    b.pixels = pixels.data();
    return b;
}

uint32_t Canvas::rgba(int x, int y) const {
    const uint8_t* p = px(x, y);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void Canvas::fill(uint8_t value) { memset(pixels.data(), value, pixels.size()); }

// count starts at 0 because the decoder leaves it alone for empty input; the result is then an
// empty vector, which makes Render return -1 through SetText.
std::vector<uint32_t> Decode(const std::string& utf8) {
    std::vector<uint32_t> codes(android::kSubTextMax + 1, 0);
    int count = 0;
    android::StringUTF8ToUnicode(reinterpret_cast<const uint8_t*>(utf8.data()), int(utf8.size()),
                                 codes.data(), count);
    codes.resize(count);
    return codes;
}

// style is a copy, so the reset of fontSizeChanged in DrawText does not reach the caller. The
// canvas is cleared before the draw, so pixels of an earlier one do not remain.
int Render(android::SubtitleTextEngine& engine, Canvas& canvas, const std::string& utf8,
           android::SubtitleTextStyle style, android::SubtitleRect* drawn) {
    std::vector<uint32_t> codes = Decode(utf8);
    if (engine.SetText(codes.data(), int(codes.size())) != 0) {
        return -1;
    }
    android::SubtitleSurfaceBuffer buffer = canvas.buffer();
    if (engine.AttachCanvas(buffer) != 0) {
        return -1;
    }
    android::ClearSubtitleSurface(buffer);
    return engine.DrawText(style, drawn);
}

// libpng reports errors by jumping back to the setjmp, which releases everything and returns
// false. The image is stride pixels wide, padding included, so each canvas row is a PNG row as it
// stands.
bool WritePng(const std::string& path, const Canvas& canvas) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, canvas.stride, canvas.height, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < canvas.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(canvas.px(0, y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}

bool ReadPng(const std::string& path, Canvas& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
    // Only 8-bit RGBA is taken, because rows are read without conversion into a canvas of 4 bytes
    // per pixel.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA ||
        png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    // The caller's canvas is replaced from here on, so an error in a later row leaves it partly
    // filled; earlier failures leave it untouched.
    out = Canvas(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        png_read_row(png, out.pixels.data() + size_t(y) * w * 4, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

}  // namespace subtest
