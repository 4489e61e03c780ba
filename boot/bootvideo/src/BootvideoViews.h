// The views drawn on the boot video's UI layer: the mute icon, the volume bar and the countdown.
#pragma once

#include <quibgles/QuibGLDrawSurface.h>
#include <utils/RefBase.h>

#include <cstdint>
#include <string>

using quibgles::QuibGLDrawSurface;
using quibgles::TagQuibBitmapInfo;
using quibgles::TagQuibColorRGBA;
using quibgles::TagQuibRectInfo;
using quibgles::TagQuibRoundInfo;
using quibgles::TagQuibTextInfo;

// Directory of the views' images (placed under the path root).
constexpr const char* kBootvideoImageDir = "/atv/bootvideo/";
// Images wider or higher than this are refused.
constexpr int32_t kMaxPngSide = 8192;
// Every drawing call passes these flags.
constexpr int kQuibDrawFlags = 0x10000;

class BaseView : public android::RefBase {
public:
    BaseView(int16_t width, int16_t height, int16_t scale)
        : mWidth(width), mHeight(height), mScale(scale) {}
    virtual void InitView() = 0;
    virtual void DrawView(QuibGLDrawSurface* gles) = 0;
    // Decodes a PNG file into 8-bit RGBA pixels allocated with malloc (the caller frees them).
    static bool DecodePNG(TagQuibBitmapInfo& bitmap, const std::string& path);

protected:
    static std::string ImagePath(const char* name);
    int16_t mWidth;
    int16_t mHeight;
    int16_t mScale;
    const double mHalf = 0.5;
};

class MuteView : public BaseView {
public:
    using BaseView::BaseView;
    ~MuteView() override;
    void InitView() override;
    void DrawView(QuibGLDrawSurface* gles) override;
    void SetMute(bool on, bool changed) {
        mMuteOn = on;
        mMuteChanged = changed;
    }
    const TagQuibBitmapInfo& Bitmap() const { return mBitmap; }
    bool Shown() const { return mMuteOn && mMuteChanged; }

private:
    TagQuibBitmapInfo mBitmap{};
    bool mMuteOn = false;
    bool mMuteChanged = false;
};

class VolumeBarView : public BaseView {
public:
    using BaseView::BaseView;
    ~VolumeBarView() override;
    void InitView() override;
    void DrawView(QuibGLDrawSurface* gles) override;
    void SetVolumeInfo(bool show, int volume);

    const TagQuibBitmapInfo& Panel() const { return mPanel; }
    const TagQuibRectInfo& Bar() const { return mBar; }  // width: the full length L
    int Radius() const { return mRadius; }
    int Filled() const { return mFilled; }
    bool Shown() const { return mShow; }
    const TagQuibRectInfo& TextBox() const { return mTextBox; }
    const uint16_t* Text() const { return mText; }

private:
    TagQuibBitmapInfo mPanel{};
    TagQuibRectInfo mBar{};
    TagQuibRectInfo mTextBox{};
    int mRadius = 0;
    int mTextSize = 0;
    bool mShow = false;
    int mVolume = 0;
    int mFilled = 0;
    int mRightCapX = 0;
    uint16_t mText[4] = {' ', 0, 0, 0};
    int32_t mTextCount = 1;
};

class CountDownView : public BaseView {
public:
    using BaseView::BaseView;
    ~CountDownView() override;
    void InitView() override;
    void DrawView(QuibGLDrawSurface* gles) override;
    void SetRemainTime(int seconds);
    // The label image follows the configured language.
    void SetChinese(bool ch) { mChinese = ch; }

    const TagQuibBitmapInfo& Background() const { return mBackground; }
    const TagQuibBitmapInfo& Label() const { return mLabel; }
    const TagQuibRectInfo& TextBox() const { return mTextBox; }
    int TextSize() const { return mTextSize; }
    std::u16string Text() const { return std::u16string(mText, static_cast<size_t>(mTextCount)); }

private:
    TagQuibBitmapInfo mBackground{};
    TagQuibBitmapInfo mLabel{};
    TagQuibRectInfo mTextBox{};
    int mTextSize = 0;
    bool mChinese = false;
    int mSeconds = 0;
    char16_t mText[10] = {u' '};
    int32_t mTextCount = 1;
};
