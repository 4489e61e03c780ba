// The boot video's layers, PNG decoding, views rendered by the software drawing surface, and the
// refresh loop on the simulated clock.
#include <gui/SurfaceComposerClient.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "BootvideoFixture.h"
#include "BootvideoSurface.h"
#include "BootvideoUI.h"
#include "BootvideoViews.h"
#include "PngWrite.h"

using android::sp;

namespace {

// One RGBA pixel in the byte order of the decoded images and captured frames. Equality is exact on
// all four bytes, alpha included, so a blended edge pixel does not match a solid colour.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
// Lets gtest print a mismatching colour as hex, kBar for instance as 33ccffff. Eight digits and
// the terminator fit in the 16-byte buffer.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return os << buf;
}

const Rgba kBar = {0x33, 0xCC, 0xFF, 0xFF};
const Rgba kCountdown = {0xFF, 0xC6, 0x00, 0xFF};
// This colour and the three below repeat what WriteUiAssets paints into panel.png, countdown.png,
// count_en.png and mute.png, so both places have to change together. The bar and countdown text
// colours above come from no image.
const Rgba kPanel = {0x20, 0x20, 0x20, 0xFF};
const Rgba kBackground = {0x00, 0x00, 0x80, 0xFF};
const Rgba kLabel = {0x00, 0x80, 0x00, 0xFF};
const Rgba kMute = {0xFF, 0x00, 0x00, 0xFF};
// A pixel on which nothing was drawn; the checks for hidden views compare against it.
const Rgba kClear = {0, 0, 0, 0};

class UiTest : public BootvideoFixture {
public:
    // The base set-up runs first. The frame clock is then tied to the same simulated clock, so
    // that FrameTimes() and clock.NowMs() can be compared directly.
    void SetUp() override {
        BootvideoFixture::SetUp();
        yqgui::SetFrameClock([this] { return clock.NowMs(); });
    }

    // The countdown, volume bar and mute switches are nested inside the UI switch and stay on when
    // `ui` is false, so a UI that draws nothing then does so because of the outer switch alone.
    void UiConfig(bool ui = true, const char* language = "en") {
        Config(std::string("<property key=\"isEnableUI\" enable=\"") + (ui ? "true" : "false") +
               "\"><property key=\"isEnableCountDown\" enable=\"true\" language=\"" + language +
               "\"/><property key=\"isEnableVolumeBar\" enable=\"true\"/>"
               "<property key=\"isEnableVolumeMute\" enable=\"true\"/></property>");
    }

    // The font and the views' images under the root.
    void Assets() { ASSERT_TRUE(WriteUiAssets(root.path())); }
    std::string Image(const char* name) { return root.path() + "/atv/bootvideo/" + name; }

    // Lets simulated time pass until the UI layer has shown `frames` frames.
    bool WaitFrames(const sp<android::SurfaceControl>& layer, size_t frames) {
        // At most 5000 rounds of 5 ms, which is 25 simulated seconds. The short real sleep gives
        // the drawing thread processor time, as simulated time alone passes without any real
        // delay. A frame that is already there is reported without moving the clock.
        for (int i = 0; i < 5000; ++i) {
            if (layer->FrameCount() >= frames) return true;
            clock.SleepMs(5);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Pixels are packed four bytes each without row padding: (1425, 5) in a 1920 wide frame starts
    // at byte (5 * 1920 + 1425) * 4 = 44100. The coordinates must lie inside the frame.
    static Rgba At(const std::vector<uint8_t>& frame, int x, int y, int width = 1920) {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Counts exact matches only, so smoothed glyph edges are left out and callers compare text
    // against a lower bound. The frame has to be 1920 wide, the default of At.
    static size_t CountIn(const std::vector<uint8_t>& frame, int x, int y, int w, int h, Rgba c) {
        size_t n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += At(frame, i, j) == c;
        return n;
    }
    static std::string FrameDir() {
        // The directory comes from a build-time macro. The result of mkdir is ignored because the
        // directory may exist from an earlier run; mkdir makes one level only, so the parent must
        // exist.
        std::string dir = BOOTVIDEO_FRAME_DIR;
        mkdir(dir.c_str(), 0755);
        return dir;
    }
};

// ---- layers

struct LayerCase {
    // Input is the display mode, the two limits as property text and the orientation; the rest is
    // the expected outcome, with the layer size given after any swap of width and height.
    int32_t w, h;
    const char* maxW;
    const char* maxH;
    const char* orientation;  // nullptr: unset
    int32_t layerW, layerH;
    int rotation;  // -1: no projection
};

TEST_F(UiTest, LayerSizesFollowTheGraphicsLimitsAndTheOrientation) {
    // A mode above the limits shrinks with its aspect ratio kept and fractions dropped: 4096x2160
    // at width 1920 gives 2160 * 1920 / 4096 = 1012.5, so 1012, and 1366x768 at width 1280 gives
    // 719.6, so 719. A limit of 0 does not restrict, and a smaller mode is not enlarged. Portrait
    // and upsideDown swap the sides, seascape does not, and the upper-case LANDSCAPE sets no
    // projection.
    const LayerCase cases[] = {
        {3840, 2160, "1920", "1080", nullptr, 1920, 1080, 0},
        {3840, 2160, "1920", "1080", "portrait", 1080, 1920, 1},
        {1920, 1080, "0", "0", "upsideDown", 1080, 1920, 3},
        {1920, 1080, "0", "0", "seascape", 1920, 1080, 2},
        {3840, 2160, "1920", "1080", "LANDSCAPE", 1920, 1080, -1},
        {4096, 2160, "1920", "1080", nullptr, 1920, 1012, 0},
        {1366, 768, "1280", "720", nullptr, 1280, 719, 0},
        {1920, 1080, "3840", "0", nullptr, 1920, 1080, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                     (c.orientation ? c.orientation : "-"));
        yqgui::Reset();
        // The orientation is set only for cases that name one, so without this reset the value of
        // the previous case would carry over into the next.
        yqplatform::ResetProperties();
        yqgui::SetDisplayMode(c.w, c.h);
        yqplatform::SetPropertyForTest("ro.surface_flinger.max_graphics_width", c.maxW);
        yqplatform::SetPropertyForTest("ro.surface_flinger.max_graphics_height", c.maxH);
        if (c.orientation) yqplatform::SetPropertyForTest("persist.prop.screenorientation", c.orientation);
        sp<SurfaceSverUI> s = new SurfaceSverUI;
        ASSERT_TRUE(s->CreateSurface());
        EXPECT_EQ(c.layerW, s->mDisplayWidth);
        EXPECT_EQ(c.layerH, s->mDisplayHeight);
        auto layers = yqgui::Layers();
        ASSERT_EQ(2u, layers.size());
        const char* names[] = {kPlayerLayerName, kUILayerName};
        // The UI layer sits exactly one step above the video layer, so the views cover the video.
        // The loop also relies on the player layer being listed first.
        const int32_t z[] = {0x3fffffff, 0x40000000};
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(names[i], layers[i]->name().c_str());
            EXPECT_EQ(static_cast<uint32_t>(c.layerW), layers[i]->width());
            EXPECT_EQ(static_cast<uint32_t>(c.layerH), layers[i]->height());
            EXPECT_EQ(5, layers[i]->format());
            EXPECT_EQ(z[i], layers[i]->Layer());
        }
        auto projections = yqgui::Projections();
        // For -1 no projection may be set at all, which differs from setting one with rotation 0.
        if (c.rotation < 0) {
            EXPECT_TRUE(projections.empty());
        } else {
            ASSERT_EQ(1u, projections.size());
            EXPECT_EQ(c.rotation, projections[0].rotation);
            // Both rectangles have the size of the layer after the swap, 1080x1920 for portrait,
            // so the projection turns the picture without scaling it.
            EXPECT_EQ(android::Rect(0, 0, c.layerW, c.layerH), projections[0].layerStack);
            EXPECT_EQ(projections[0].layerStack, projections[0].display);
        }
    }
}

TEST_F(UiTest, MissingDisplayCreatesNoLayers) {
    yqtest::LogCapture log;
    yqgui::SetNoDisplayToken(true);
    sp<SurfaceSverUI> s = new SurfaceSverUI;
    EXPECT_FALSE(s->CreateSurface());
    EXPECT_TRUE(log.has("CreateSurface: token is NULL"));
    // The token is restored before the mode query is made to fail, so the second call on the same
    // object gets past the first check and fails at the next one. Neither failure may leave a
    // layer behind.
    yqgui::SetNoDisplayToken(false);
    yqgui::FailDisplayMode(true);
    EXPECT_FALSE(s->CreateSurface());
    EXPECT_TRUE(yqgui::Layers().empty());
}

// A layer that cannot be created: the main thread gets an empty producer at once and goes on.
TEST_F(UiTest, SideBandWithoutLayersIsEmptyAndDoesNotHang) {
    UiConfig();
    yqtest::LogCapture log;
    // Only the UI layer fails, yet GetSideBand has to return empty: it does not hand out the video
    // layer on its own.
    yqgui::FailCreateSurface(kUILayerName);
    sp<BootvideoUI> ui = new BootvideoUI;
    int64_t start = clock.NowMs();
    EXPECT_EQ(nullptr, ui->GetSideBand());
    EXPECT_LT(clock.NowMs() - start, 100);
    EXPECT_TRUE(log.has("GetSideBand: surfacePlayer is NULL"));
    // Gives the UI thread simulated time to settle. CheckReady must be true even without layers,
    // or a caller that polls it would never get on.
    clock.SleepMs(100);
    EXPECT_TRUE(ui->CheckReady());
    ui->SetUIFinish();
    BootvideoUI::WaitThreadsForTest();
}

// A surface composer that comes up late (here after a simulated minute): the main thread waits
// for the video layer without a bound, and only SetUIFinish ends the wait without one.
TEST_F(UiTest, SideBandWaitsForALateSurfaceComposerUntilTheUiFinishes) {
    UiConfig();
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "the UI finishes first" : "the composer comes up");
        yqgui::Reset();
        yqplatform::SetPropertyForTest("init.svc.surfaceflinger", "stopped");
        yqtest::LogCapture log;
        const int64_t start = clock.NowMs();
        // Counted from the start of the round, because the simulated clock runs on from the first
        // round into the second.
        const int64_t late = start + 60000;
        BootvideoUI* raw = nullptr;
        // Guards `raw`, which this thread sets while the hook may already be reading it on the
        // thread that polls the property.
        std::mutex lock;
        // The hook runs on property reads, so the change happens inside the poll itself, at the
        // first read after the simulated minute: either the service is reported as running, or the
        // UI is told to finish.
        yqplatform::SetPropertyReadHook([&](const std::string& key) {
            if (key != "init.svc.surfaceflinger" || clock.NowMs() < late) return;
            if (!finish) {
                yqplatform::SetPropertyForTest("init.svc.surfaceflinger", "running");
                return;
            }
            std::lock_guard<std::mutex> g(lock);
            // Reads that happen before the constructor has returned find null here and do nothing;
            // a later read makes the call.
            if (raw != nullptr) raw->SetUIFinish();
        });
        sp<BootvideoUI> ui = new BootvideoUI;
        {
            std::lock_guard<std::mutex> g(lock);
            raw = ui.get();
        }
        sp<android::IGraphicBufferProducer> producer = ui->GetSideBand();
        const int64_t waited = clock.NowMs() - start;
        // The hook holds references to locals of this loop body, so it has to be removed before
        // they go out of scope.
        yqplatform::SetPropertyReadHook(nullptr);
        EXPECT_GE(waited, 60000);
        EXPECT_LT(waited, 60000 + 200);
        // Reaching retry 1000 within the minute means polls at most about 60 ms apart, and the
        // wait goes on past that count. The 200 ms above leave room for the last poll and the
        // creation of the layers.
        EXPECT_TRUE(log.has("WaitSurfaceFlinger: retry[1000]"));
        if (finish) {
            EXPECT_EQ(nullptr, producer);
            EXPECT_EQ(nullptr, yqgui::FindLayer(kPlayerLayerName));
        } else {
            EXPECT_NE(nullptr, producer);
            EXPECT_NE(nullptr, yqgui::FindLayer(kPlayerLayerName));
        }
        // In the finishing round this is the second call, so SetUIFinish has to bear being
        // repeated.
        ui->SetUIFinish();
        BootvideoUI::WaitThreadsForTest();
    }
}

TEST_F(UiTest, VideoLayerIsHandedOverAndTheUILayerGetsFiveBuffers) {
    UiConfig();
    sp<BootvideoUI> ui = new BootvideoUI;
    EXPECT_NE(nullptr, ui->GetSideBand());
    auto layer = yqgui::FindLayer(kUILayerName);
    // GetSideBand has returned by now, so the layers exist and a null here is a real failure, not
    // a matter of timing.
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(5u, layer->BufferCount());
}

// ---- PNG decoding

struct PngCase {
    const char* name;
    int colorType;
    int depth;
    // Packed as in the file: at depth 1 both pixels share a byte, so 0x80 is a white pixel
    // followed by a black one, and at depth 16 the high byte comes first.
    std::vector<uint8_t> row;  // two pixels
    Rgba first, second;
};

TEST_F(UiTest, DecodePngGivesRgba8ForEveryColourType) {
    const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}};
    // Sixteen-bit samples keep their high byte, 0x1234 becoming 0x12. Gray is copied into three
    // channels and a missing alpha becomes 0xFF. The palette rows hold indices 1 and 0, so the
    // second palette entry comes out first.
    const PngCase cases[] = {
        {"gray8", PNG_COLOR_TYPE_GRAY, 8, {0x40, 0x80}, {0x40, 0x40, 0x40, 0xFF}, {0x80, 0x80, 0x80, 0xFF}},
        {"gray1", PNG_COLOR_TYPE_GRAY, 1, {0x80}, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0xFF}},
        {"gray16", PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}, {0x12, 0x12, 0x12, 0xFF}, {0xAB, 0xAB, 0xAB, 0xFF}},
        {"grayalpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x7F, 0x80, 0x00}, {0x40, 0x40, 0x40, 0x7F}, {0x80, 0x80, 0x80, 0}},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 0xFF}, {4, 5, 6, 0xFF}},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, {1, 9, 2, 9, 3, 9, 4, 9, 5, 9, 6, 9}, {1, 2, 3, 0xFF}, {4, 5, 6, 0xFF}},
        {"rgba8", PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"rgba16", PNG_COLOR_TYPE_RGBA, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {40, 50, 60, 0xFF}, {10, 20, 30, 0xFF}},
        {"palette-trns", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {40, 50, 60, 0xFF}, {10, 20, 30, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = root.path() + "/" + c.name + ".png";
        std::vector<uint8_t> trns;
        // One alpha value covers palette index 0 only; index 1 has none and stays opaque, which is
        // why just the second pixel expects 0x80.
        if (std::string(c.name) == "palette-trns") trns = {0x80};
        ASSERT_TRUE(WritePng(path, 2, 1, c.colorType, c.depth, {c.row},
                             c.colorType == PNG_COLOR_TYPE_PALETTE ? palette : std::vector<png_color>{},
                             trns));
        TagQuibBitmapInfo b{};
        ASSERT_TRUE(BaseView::DecodePNG(b, path));
        EXPECT_EQ(9, b.format);
        EXPECT_EQ(2, b.width);
        EXPECT_EQ(1, b.height);
        const uint8_t* p = static_cast<const uint8_t*>(b.pBits);
        EXPECT_EQ(c.first, (Rgba{p[0], p[1], p[2], p[3]}));
        EXPECT_EQ(c.second, (Rgba{p[4], p[5], p[6], p[7]}));
        // DecodePNG hands the pixel buffer to its caller, who releases it with free().
        free(b.pBits);
    }
}

TEST_F(UiTest, DecodePngSizeLimits) {
    std::string wide = root.path() + "/wide.png";
    // One pixel wider than the 8192 accepted below. At one bit per pixel 8193 pixels need 1025
    // bytes a row, the last of them holding a single pixel.
    ASSERT_TRUE(WritePng(wide, 8193, 10, PNG_COLOR_TYPE_GRAY, 1,
                         std::vector<std::vector<uint8_t>>(10, std::vector<uint8_t>(1025, 0))));
    yqtest::LogCapture log;
    TagQuibBitmapInfo b{};
    EXPECT_FALSE(BaseView::DecodePNG(b, wide));
    EXPECT_EQ(nullptr, b.pBits);
    EXPECT_TRUE(log.contains("DecodePNG: malloc bits(8193*10*4) of the png file("));

    std::string big = root.path() + "/big.png";
    // The largest accepted square: 1024 bytes a row in the file, but 8192 * 8192 * 4 = 268435456
    // bytes once decoded.
    ASSERT_TRUE(WritePng(big, 8192, 8192, PNG_COLOR_TYPE_GRAY, 1,
                         std::vector<std::vector<uint8_t>>(8192, std::vector<uint8_t>(1024, 0xFF))));
    ASSERT_TRUE(BaseView::DecodePNG(b, big));
    EXPECT_EQ(8192, b.width);
    const uint8_t* p = static_cast<const uint8_t*>(b.pBits);
    // Byte offset of the bottom right pixel, which is white only if decoding reached the very end
    // of the buffer.
    size_t last = (static_cast<size_t>(8192) * 8192 - 1) * 4;
    EXPECT_EQ((Rgba{0xFF, 0xFF, 0xFF, 0xFF}), (Rgba{p[last], p[last + 1], p[last + 2], p[last + 3]}));
    free(b.pBits);
}

TEST_F(UiTest, DecodePngFailsCleanlyOnBrokenFiles) {
    std::string good = root.path() + "/good.png";
    ASSERT_TRUE(WriteSolidPng(good, 16, 16, 1, 2, 3, 4));
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string corrupt = bytes;
    corrupt[bytes.size() / 2] ^= 0x55;  // inside the image data: checksum error
    // The first two cases fail on the signature, one by being shorter than its eight bytes. The
    // others carry a valid signature and must fail later, inside the decoding, with the buffer
    // pointer still null.
    struct Case {
        const char* name;
        std::string contents;
        const char* message;  // a message that must be logged ("" for any)
    } cases[] = {
        {"short", bytes.substr(0, 5), "not a png file"},
        {"text", "hello, this is not an image", "not a png file"},
        {"signature-only", bytes.substr(0, 8), ""},
        {"truncated", bytes.substr(0, bytes.size() / 2), ""},
        {"corrupt", corrupt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = root.write(std::string("/") + c.name + ".png", c.contents);
        yqtest::LogCapture log;
        TagQuibBitmapInfo b{};
        EXPECT_FALSE(BaseView::DecodePNG(b, path));
        EXPECT_EQ(nullptr, b.pBits);
        if (*c.message) EXPECT_TRUE(log.contains(c.message)) << log.dump();
    }
    yqtest::LogCapture log;
    TagQuibBitmapInfo b{};
    // A missing file is turned down while its path is resolved, so the message differs from the
    // one for unreadable contents.
    EXPECT_FALSE(BaseView::DecodePNG(b, root.path() + "/missing.png"));
    EXPECT_TRUE(log.contains("DecodePNG: path is not canonical"));
}

// ---- views

TEST_F(UiTest, ViewGeometryAtTheReferenceDisplay) {
    Assets();
    sp<VolumeBarView> bar = new VolumeBarView(1920, 1080, 2);
    bar->InitView();
    EXPECT_EQ(360, bar->Panel().dst.x);
    EXPECT_EQ(846, bar->Panel().dst.y);
    EXPECT_EQ(1200, bar->Panel().dst.width);
    EXPECT_EQ(184, bar->Panel().dst.height);
    EXPECT_EQ(523, bar->Bar().x);
    EXPECT_EQ(910, bar->Bar().y);
    EXPECT_EQ(59, bar->Bar().height);
    EXPECT_EQ(870, bar->Bar().width);
    // Half the bar height of 59, rounded down; the rounded ends extend this far beyond the filled
    // part.
    EXPECT_EQ(29, bar->Radius());
    EXPECT_EQ(1440, bar->TextBox().x);
    EXPECT_EQ(923, bar->TextBox().y);
    EXPECT_EQ(90, bar->TextBox().width);
    bar->SetVolumeInfo(true, 30);
    // 870 * 30 / 100 = 261; for 99 below, 861.3 is cut to 861.
    EXPECT_EQ(261, bar->Filled());
    // Four 16-bit units are compared, so the places after the digits must be zero and not left
    // over from an earlier value.
    const uint16_t text[4] = {'3', '0', 0, 0};
    EXPECT_EQ(0, memcmp(text, bar->Text(), sizeof(text)));
    bar->SetVolumeInfo(true, 99);
    EXPECT_EQ(861, bar->Filled());

    sp<MuteView> mute = new MuteView(1920, 1080, 2);
    mute->InitView();
    EXPECT_EQ(1742, mute->Bitmap().dst.x);
    EXPECT_EQ(902, mute->Bitmap().dst.y);
    EXPECT_EQ(128, mute->Bitmap().dst.width);

    // The two label images differ in height, and the label height, text size and text position all
    // follow from it. The halves are dropped: 87.5 becomes 87, and (100 - 87) / 2 gives 6.
    for (bool ch : {false, true}) {
        sp<CountDownView> cd = new CountDownView(1920, 1080, 2);
        cd->SetChinese(ch);
        cd->InitView();
        int k = ch ? 87 : 70;  // 350 * 50 / 200, 350 * 40 / 200
        EXPECT_EQ(1420, cd->Background().dst.x);
        EXPECT_EQ(500, cd->Background().dst.width);
        EXPECT_EQ(350, cd->Label().dst.width);
        EXPECT_EQ(k, cd->Label().dst.height);
        EXPECT_EQ(1790, cd->TextBox().x);
        EXPECT_EQ((100 - k) / 2, cd->TextBox().y);
        EXPECT_EQ(150, cd->TextBox().width);
        EXPECT_EQ(k, cd->TextSize());
        cd->SetRemainTime(15);
        EXPECT_EQ(u"15s", cd->Text());
    }
    // Without its label image the view falls back to text size 50, centred in the 100 high
    // background at (100 - 50) / 2 = 25. The file has to go before InitView, which loads it.
    unlink(Image("count_en.png").c_str());
    sp<CountDownView> cd = new CountDownView(1920, 1080, 2);
    cd->InitView();
    EXPECT_EQ(50, cd->TextSize());
    EXPECT_EQ(25, cd->TextBox().y);
}

// The UI drawn as the program draws it; every frame is also written as a PNG file.
TEST_F(UiTest, RenderedFramesShowTheBarTheCountdownAndTheMuteIcon) {
    Assets();
    UiConfig();
    sp<BootvideoUI> ui = new BootvideoUI;
    ASSERT_NE(nullptr, ui->GetSideBand());
    auto layer = yqgui::FindLayer(kUILayerName);
    ASSERT_NE(nullptr, layer);
    std::string dir = FrameDir();
    size_t frames = 0;
    // Waits for one more frame than before and returns the latest. This relies on each change
    // below producing exactly one frame; with an extra one the later steps would look at a stale
    // picture.
    auto next = [&](const char* name) {
        EXPECT_TRUE(WaitFrames(layer, ++frames)) << name;
        std::vector<uint8_t> f = layer->LastFrame();
        EXPECT_EQ(1920u * 1080 * 4, f.size());
        if (f.size() == 1920u * 1080 * 4)
            EXPECT_TRUE(WriteRgbaPng(dir + "/" + name + ".png", 1920, 1080, f.data()));
        return f;
    };

    auto f = next("0-start");
    EXPECT_EQ(kBackground, At(f, 1425, 5));
    EXPECT_EQ(kLabel, At(f, 1500, 50));
    EXPECT_EQ(kClear, At(f, 400, 900));  // bar hidden
    EXPECT_EQ(kClear, At(f, 1800, 960));  // no mute icon

    ui->SetCountdownTime(15);
    f = next("1-countdown");
    // The area starts at the text box and is 130 wide, since 1790 + 130 reaches the right edge of
    // the frame. The bound is low because the number of solid pixels depends on the font.
    EXPECT_GT(CountIn(f, 1790, 15, 130, 70, kCountdown), 50u);

    // As the frames show, the first argument selects what appears: 1 the volume bar, 2 the mute
    // state, 0 neither. The second is the mute flag and the third the volume.
    ui->SetVolumeStatus(1, 0, 30);
    f = next("2-volume-30");
    EXPECT_EQ(kPanel, At(f, 400, 850));
    EXPECT_EQ(kBar, At(f, 533, 939));
    // Column 783 is the last of the filled part, and row 912 lies just below its top edge at 910.
    // Colour in this corner shows that the rounding starts outside the filled length.
    EXPECT_EQ(kBar, At(f, 523 + 261 - 1, 912));
    EXPECT_EQ(kBar, At(f, 523 - 20, 939));  // left cap
    // Row 939 is the middle of the bar, 910 + 29, where a cap reaches its full 29 pixels: 20
    // beyond the end is still coloured, 40 is not.
    EXPECT_EQ(kBar, At(f, 523 + 261 + 20, 939));  // right cap
    EXPECT_EQ(kPanel, At(f, 523 + 261 + 40, 939));  // beyond the filled part
    EXPECT_GT(CountIn(f, 1440, 923, 90, 30, kBar), 20u);  // the volume text
    EXPECT_EQ(kClear, At(f, 1800, 960));

    ui->SetVolumeStatus(2, 1, 30);
    f = next("3-mute");
    EXPECT_EQ(kMute, At(f, 1800, 960));
    EXPECT_EQ(kClear, At(f, 533, 939));  // a mute change hides the bar

    ui->SetVolumeStatus(1, 0, 0);
    f = next("4-volume-0");
    EXPECT_EQ(kClear, At(f, 1800, 960));
    EXPECT_EQ(kPanel, At(f, 533, 939));  // panel without a filled part

    ui->SetVolumeStatus(0, 0, 0);
    f = next("5-hidden");
    EXPECT_EQ(kClear, At(f, 400, 850));
    // Hiding the volume views must leave the countdown on screen.
    EXPECT_EQ(kBackground, At(f, 1425, 5));
}

TEST_F(UiTest, RefreshDrawsAtOnceThenOneFramePerPostAtLeastAPeriodApart) {
    Assets();
    UiConfig();
    yqtest::LogCapture log;
    sp<BootvideoUI> ui = new BootvideoUI;
    ASSERT_NE(nullptr, ui->GetSideBand());
    auto layer = yqgui::FindLayer(kUILayerName);
    ASSERT_TRUE(WaitFrames(layer, 1));
    // The simulated clock starts at 0, so the first frame is drawn before any time has passed.
    EXPECT_EQ(0, layer->FrameTimes()[0]);
    // Three posts at the same simulated instant must not be merged: with the first frame they make
    // four.
    for (int i = 0; i < 3; ++i) ui->SetCountdownTime(10 - i);
    ASSERT_TRUE(WaitFrames(layer, 4));
    // A further simulated second in which a surplus frame would show up in the count below.
    clock.SleepMs(1000);
    auto times = layer->FrameTimes();
    ASSERT_EQ(4u, times.size());
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 50);
    ui->SetUIFinish();
    BootvideoUI::WaitThreadsForTest();
    EXPECT_TRUE(log.has("CheckViewRefresh: finished"));
    // Finishing must not draw a last frame.
    EXPECT_EQ(4u, layer->FrameCount());
}

TEST_F(UiTest, UiSwitchedOffDrawsNothingAndKeepsTheLayers) {
    Assets();
    UiConfig(false);
    yqtest::LogCapture log;
    sp<BootvideoUI> ui = new BootvideoUI;
    ASSERT_NE(nullptr, ui->GetSideBand());
    // No SetUIFinish comes before this wait, so the thread has to end by itself once it finds the
    // UI switched off.
    BootvideoUI::WaitThreadsForTest();
    EXPECT_TRUE(log.has("threadLoop: ui feature is unable of config.xml"));
    // Calls that arrive after the thread has ended must be harmless and draw nothing.
    ui->SetVolumeStatus(2, 1, 50);
    ui->SetCountdownTime(3);
    clock.SleepMs(500);
    auto layer = yqgui::FindLayer(kUILayerName);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(0u, layer->FrameCount());
    // The video layer stays in place, as the producer handed out above belongs to it.
    EXPECT_NE(nullptr, yqgui::FindLayer(kPlayerLayerName));
}

}  // namespace
