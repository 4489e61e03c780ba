/*
 * Decodes the boot video's PNG images and turns the screen size and scale into positions for the
 * mute icon, the volume bar and the countdown. In each view InitView loads the images and computes
 * the rectangles, the setters record what to show, and DrawView sends it to the drawing surface.
 * InitView has to come before the volume is set, because the filled length is a share of the bar
 * width it computes. Decoded pixels are malloc memory owned by the view and released in its
 * destructor; a null pixel pointer marks an image that could not be loaded.
 */
#include "BootvideoViews.h"

#include <limits.h>
#include <png.h>
#include <qv_strictc.h>
#include <yqplatform/pathroot.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BootvideoLog.h"

namespace {

const TagQuibColorRGBA kBarColor = {0x33, 0xCC, 0xFF, 0xFF};
const TagQuibColorRGBA kCountdownColor = {0xFF, 0xC6, 0x00, 0xFF};

// Pairs with the malloc in DecodeFile. Clearing the pointer makes a second call harmless, as free
// accepts null.
void FreeBitmap(TagQuibBitmapInfo& b) {
    free(b.pBits);
    b.pBits = nullptr;
}

// libpng requires that an error handler does not return. The jump lands at the setjmp in
// DecodeFile, which cleans up and reports failure.
void PngError(png_structp png, png_const_charp message) {
    ALOGE("DecodePNG: libpng error: %s", message != nullptr ? message : "");
    longjmp(png_jmpbuf(png), 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The decode proper, kept free of C++ objects so that a libpng error may jump out of it.
bool DecodeFile(FILE* file, const char* path, TagQuibBitmapInfo& bitmap) {
    // libpng compares this version string with the library in use and returns null when the two
    // are incompatible.
    png_structp png = png_create_read_struct("1.6.37", nullptr, PngError, PngWarning);
    if (png == nullptr) {
        ALOGE("DecodePNG: %s png_ptr create failure", path);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        ALOGE("DecodePNG: %s png_ptr create failure", path);
        return false;
    }
    // Both pointers change after setjmp and are read after a longjmp. Without volatile on the
    // pointers themselves their values would then be indeterminate and the cleanup could free
    // garbage.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // Returns 0 when first called and 1 when PngError jumps back. Pointers not yet allocated are
    // still null, so freeing them does nothing.
    if (setjmp(png_jmpbuf(png)) != 0) {
        free(rows);
        free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // DecodePNG has already read the 8 signature bytes; without this call libpng would look for
    // them again and reject the file.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    ALOGD("DecodePNG: the png file(%s) is %d * %d", path, static_cast<int>(width),
          static_cast<int>(height));
    // Checked before any allocation. At the largest accepted size the pixels take 8192 * 8192 * 4
    // = 268435456 bytes, so the size arithmetic and the int32_t dimensions below cannot overflow.
    if (width == 0 || height == 0 || width > static_cast<png_uint_32>(kMaxPngSide) ||
        height > static_cast<png_uint_32>(kMaxPngSide)) {
        ALOGE("DecodePNG: malloc bits(%d*%d*4) of the png file(%s) failure", static_cast<int>(width),
              static_cast<int>(height), path);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Every colour type to 8-bit RGBA: palette and low-depth gray expanded, transparency to
    // alpha, 16-bit stripped, gray widened, an opaque alpha added where there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow all the conversion settings, since it applies them to the image info; the row
    // size read next is then that of the converted rows.
    png_read_update_info(png, info);
    size_t stride = static_cast<size_t>(width) * 4;
    // The buffer is laid out for exactly four bytes per pixel, so any other row size would make
    // libpng write rows that do not match it.
    if (png_get_rowbytes(png, info) != stride) {
        ALOGE("DecodePNG: png_get_rows failure, row_pointers is NULL");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels = static_cast<unsigned char*>(malloc(stride * height));
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
    if (pixels == nullptr || rows == nullptr) {
        ALOGE("DecodePNG: malloc bits(%d*%d*4) of the png file(%s) failure", static_cast<int>(width),
              static_cast<int>(height), path);
        free(rows);
        free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // All rows point into one block without padding: at a width of 100, row 2 starts at byte 800.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * stride;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    // The row table only served the read. The pixel block is not freed, as its ownership passes to
    // the bitmap.
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    // The bitmap is written only on success, so a failed decode leaves it as it was. The
    // destination rectangle is left to the calling view.
    bitmap.pBits = pixels;
    bitmap.format = quibgles::QUIB_PIXEL_RGBA8888;
    bitmap.width = static_cast<int32_t>(width);
    bitmap.height = static_cast<int32_t>(height);
    return true;
}

}  // namespace

bool BaseView::DecodePNG(TagQuibBitmapInfo& bitmap, const std::string& path) {
    char resolved[4096];
    // realpath needs a buffer of PATH_MAX bytes and fails for a file that does not exist, so a
    // missing image ends here, before fopen.
    if (path.size() >= sizeof(resolved) || realpath(path.c_str(), resolved) == nullptr) {
        ALOGE("DecodePNG: path is not canonical %s", path.c_str());
        return false;
    }
    FILE* file = fopen(resolved, "rb");
    if (file == nullptr) {
        ALOGE("DecodePNG: open the png file(%s) failure", resolved);
        return false;
    }
    unsigned char sig[8];
    bool ok = false;
    // A file shorter than 8 bytes is refused like one with a wrong signature.
    if (fread(sig, 1, sizeof(sig), file) != sizeof(sig) || png_sig_cmp(sig, 0, sizeof(sig)) != 0) {
        ALOGE("DecodePNG: %s not a png file", resolved);
    } else {
        ok = DecodeFile(file, resolved, bitmap);
    }
    // Reached after a libpng error too, because the jump ends inside DecodeFile.
    fclose(file);
    return ok;
}

std::string BaseView::ImagePath(const char* name) {
    // The directory constant ends with a slash, so the bare file name can be appended directly.
    return yqplatform::SysPath(std::string(kBootvideoImageDir) + name);
}

// ---- MuteView

MuteView::~MuteView() { FreeBitmap(mBitmap); }

void MuteView::InitView() {
    if (!DecodePNG(mBitmap, ImagePath("mute.png"))) {
        ALOGE("MuteView::InitView: decode bitmapInfo failure");
        return;
    }
    // The icon grows at most twofold, whatever the screen's scale.
    int s = std::min<int>(mScale, 2);
    mBitmap.dst.width = std::min(mBitmap.width, 192) * s;
    mBitmap.dst.height = std::min(mBitmap.height, 108) * s;
    // Keeps 50 pixels to the right and bottom edges: a 192x108 icon at scale 1 on 1920x1080 lands
    // at (1678, 922).
    mBitmap.dst.x = mWidth - mBitmap.dst.width - 50;
    mBitmap.dst.y = mHeight - mBitmap.dst.height - 50;
}

void MuteView::DrawView(QuibGLDrawSurface* gles) {
    if (gles == nullptr) {
        ALOGE("MuteView::DrawView: gles is NULL");
        return;
    }
    if (mBitmap.pBits == nullptr) {
        ALOGE("MuteView::DrawView: bitmap is NULL");
        return;
    }
    // Both flags are needed: a mute state that is on but not marked as changed draws nothing.
    if (!(mMuteChanged && mMuteOn)) return;
    int rc = gles->QuibDrawBitmapByBlend(kQuibDrawFlags, mBitmap);
    if (rc != 0) ALOGE("MuteView::DrawView: draw bitmap failure(%d)", rc);
}

// ---- VolumeBarView

VolumeBarView::~VolumeBarView() { FreeBitmap(mPanel); }

void VolumeBarView::InitView() {
    int s = mScale;
    int W = mWidth, H = mHeight;
    // A failure is only logged and the layout still completes, so the bar's geometry is valid even
    // though DrawView will draw nothing.
    if (!DecodePNG(mPanel, ImagePath("panel.png"))) ALOGE("VolumeBarView::InitView: decode bitmapBG failure");
    // At 1920x1080 and scale 1 the panel is 1200x92 at (360, 938).
    mPanel.dst.width = static_cast<int>(0.625 * W);
    mPanel.dst.height = 92 * s;
    mPanel.dst.x = static_cast<int>(mHalf * (W - mPanel.dst.width));
    mPanel.dst.y = H - 92 * s - 50;
    // About a third of the panel height less 2 pixels, cut to an integer: 30.636 - 2 gives 28 at
    // scale 1.
    int b = static_cast<int>(0.333 * 92 * s - 2);
    mBar.height = b;
    // Continuing the 1920x1080 example, the bar is 870 wide at (523, 971) with a cap radius of 14.
    mBar.width = static_cast<int>(0.725 * mPanel.dst.width);
    mBar.x = static_cast<int>(mHalf * (W - mBar.width) - 2);
    mBar.y = b + H - 92 * s - 45;
    mRadius = static_cast<int>(mHalf * b);
    mTextSize = std::min(30, b);
    // The number starts at nine tenths of the panel's width and is centred vertically: (1440, 970)
    // with a text size of 28 in the example.
    mTextBox.x = static_cast<int>(mPanel.dst.x + 0.9 * mPanel.dst.width);
    mTextBox.y = static_cast<int>(mPanel.dst.y + mHalf * (92 * s - mTextSize));
    mTextBox.width = 3 * mTextSize;
    mTextBox.height = mTextSize;
    mRightCapX = mBar.x;
}

void VolumeBarView::SetVolumeInfo(bool show, int volume) {
    mShow = show;
    mVolume = volume;
    char digits[16];
    snprintf(digits, sizeof(digits), "%d", volume);
    // Clears the whole array first, so that a shorter number leaves no digits of the last one: 100
    // followed by 5 gives '5', 0, 0, 0.
    for (int i = 0; i < 4; ++i) mText[i] = 0;
    for (int i = 0; i < 4 && digits[i] != '\0'; ++i) mText[i] = static_cast<uint16_t>(digits[i]);
    mTextCount = 4;
    // Dividing by 100.0 avoids integer division, which would give 0 for any volume from 0 to 99.
    // With the 870 pixel bar, volume 35 fills 304 pixels and puts the right cap at 523 + 304 =
    // 827.
    mFilled = static_cast<int>(volume / 100.0 * mBar.width);
    mRightCapX = mBar.x + mFilled;
}

void VolumeBarView::DrawView(QuibGLDrawSurface* gles) {
    if (gles == nullptr) {
        ALOGE("VolumeBarView::DrawView: gles is NULL");
        return;
    }
    // Without the panel image the number and the bar are not drawn either.
    if (mPanel.pBits == nullptr) {
        ALOGE("VolumeBarView::DrawView: bitmap is NULL");
        return;
    }
    if (!mShow) return;
    int rc = gles->QuibDrawBitmapByBlend(kQuibDrawFlags, mPanel);
    if (rc != 0) ALOGE("VolumeBarView::DrawView: draw panel failure(%d)", rc);
    TagQuibTextInfo text = {mText, mTextCount, kBarColor, mTextSize};
    rc = gles->QuibDrawText(kQuibDrawFlags, text, mTextBox);
    if (rc != 0) ALOGE("VolumeBarView::DrawView: draw text failure(%d)", rc);
    // At volume 0 the number is still drawn, but the two caps would coincide and show as a dot, so
    // the bar is left out.
    if (mVolume == 0) return;
    TagQuibRectInfo filled = {mBar.x, mBar.y, mFilled, mBar.height};
    rc = gles->QuibDrawRect(kQuibDrawFlags, filled, kBarColor);
    if (rc != 0) ALOGE("VolumeBarView::DrawView: draw bar failure(%d)", rc);
    // The caps are centred on the ends of the filled part at half the bar's height, so they reach
    // one radius beyond it on both sides.
    TagQuibRoundInfo left = {mBar.x, mBar.y + mRadius, mRadius};
    rc = gles->QuibDrawRound(kQuibDrawFlags, left, kBarColor);
    if (rc != 0) ALOGE("VolumeBarView::DrawView: draw left round failure(%d)", rc);
    TagQuibRoundInfo right = {mRightCapX, mBar.y + mRadius, mRadius};
    rc = gles->QuibDrawRound(kQuibDrawFlags, right, kBarColor);
    if (rc != 0) ALOGE("VolumeBarView::DrawView: draw right round failure(%d)", rc);
}

// ---- CountDownView

CountDownView::~CountDownView() {
    FreeBitmap(mBackground);
    FreeBitmap(mLabel);
}

void CountDownView::InitView() {
    int s = std::min<int>(mScale, 2);
    int W = mWidth;
    if (DecodePNG(mBackground, ImagePath("countdown.png"))) {
        // Sits in the top right corner: at scale 1 on a 1920 wide screen it is 250x50 at (1670,
        // 0).
        mBackground.dst = {W - 250 * s, 0, 250 * s, 50 * s};
    } else {
        ALOGE("CountDownView::InitView: decode bitmapBG failure");
    }
    int l = static_cast<int>(0.7 * 250 * s);
    int k;
    if (DecodePNG(mLabel, ImagePath(mChinese ? "count_ch.png" : "count_en.png"))) {
        // Scales the label to width l and keeps its proportions: with l = 175 a 350x80 image gets
        // a height of 175 * 80 / 350 = 40. The 64-bit product cannot overflow, and DecodePNG has
        // refused a width of 0.
        k = static_cast<int>(static_cast<int64_t>(l) * mLabel.height / mLabel.width);
        mLabel.dst = {W - 250 * s, static_cast<int>(mHalf * (50 * s - k)), l, k};
    } else {
        ALOGE("CountDownView::InitView: decode bitmapText failure");
        // Without a label the text takes half the background's height, 25 at scale 1, so the
        // seconds can still be shown.
        k = static_cast<int>(mHalf * 50 * s);
    }
    // The seconds are drawn as high as the label, so both stand on one line.
    mTextSize = k;
    mTextBox = {W - 250 * s + l + 20, static_cast<int>(mHalf * (50 * s - k)), 250 * s - l, k};
}

void CountDownView::SetRemainTime(int seconds) {
    mSeconds = seconds;
    char buf[10];
    if (memset_s(buf, sizeof(buf), 0, sizeof(buf)) != 0) {
        ALOGE("memset_s time_buf failure");
        return;
    }
    // At most 9 characters and a terminator are written, which fits the ten units of mText. On a
    // negative result the previous text and count stay in use.
    int n = snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%d%s", seconds, "s");
    if (n < 0) {
        ALOGE("snprintf_s time_buf failure");
        return;
    }
    int len = static_cast<int>(strnlen(buf, sizeof(buf)));
    for (int i = 0; i < len; ++i) mText[i] = static_cast<char16_t>(static_cast<unsigned char>(buf[i]));
    // The count alone ends the text, as no terminator is copied: after "10s", the text "9s" leaves
    // an old unit behind that a count of 2 hides.
    mTextCount = len;
}

void CountDownView::DrawView(QuibGLDrawSurface* gles) {
    if (gles == nullptr) {
        ALOGE("CountDownView::DrawView: gles is NULL");
        return;
    }
    int rc;
    // Each image is drawn if it was loaded, independently of the other, and the seconds are drawn
    // in any case.
    if (mBackground.pBits != nullptr && (rc = gles->QuibDrawBitmapByBlend(kQuibDrawFlags, mBackground)) != 0)
        ALOGE("CountDownView::DrawView: draw bitmapBG failure(%d)", rc);
    if (mLabel.pBits != nullptr && (rc = gles->QuibDrawBitmapByBlend(kQuibDrawFlags, mLabel)) != 0)
        ALOGE("CountDownView::DrawView: draw bitmapText failure(%d)", rc);
    TagQuibTextInfo text = {reinterpret_cast<const uint16_t*>(mText), mTextCount, kCountdownColor,
                            mTextSize};
    if ((rc = gles->QuibDrawText(kQuibDrawFlags, text, mTextBox)) != 0)
        ALOGE("CountDownView::DrawView: QuibDrawText failure(%d)", rc);
}
