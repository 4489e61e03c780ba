// Bitmap subtitles: a picture is stored (cropped to its visible rows), converted through its
// palette in media memory and scaled by the 2-D engine stand-in into a canvas whose address
// word the engine resolves, so every check reads real pixels.
#include <gtest/gtest.h>

#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <lqfake/subout.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/testing.h>
#include <yqtest/logcapture.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "SubtitleBitmap.h"
#include "SubtitleSurfaceSupport.h"
#include "SubtitleTestSupport.h"

// Largest array allocation while armed: a refused picture must not get a buffer of its size.
namespace {
// Only array new is measured. std::vector and other containers allocate through plain operator
// new, so their buffers never show up in gLargestArray.
std::atomic<bool> gTrackArrays{false};
std::atomic<size_t> gLargestArray{0};
// Raises gLargestArray to n if n is larger. A failed exchange reloads seen, so the loop ends
// either when n is stored or when another thread has already recorded something at least as large.
void* TrackedArray(size_t n) {
    if (gTrackArrays.load()) {
        size_t seen = gLargestArray.load();
        while (n > seen && !gLargestArray.compare_exchange_weak(seen, n)) {
        }
    }
    // malloc(0) may return null, which the throwing operator would report as out of memory, so an
    // empty array gets one byte.
    return malloc(n == 0 ? 1 : n);
}
}  // namespace

// Replacement allocation functions must stand in the global namespace, outside the unnamed one.
// They apply to the whole test binary, so the array forms of new and delete are replaced together:
// memory from malloc has to go back through free.
void* operator new[](size_t n) {
    void* p = TrackedArray(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return TrackedArray(n); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

using namespace android;

namespace {

// Physical address word under which the canvas pixels are registered; a blit whose destination
// carries it writes into that memory.
constexpr uint32_t kCanvasWord = 0x30000000u;
// As x and y of a picture it means that the stream gives no position; the picture is then placed
// by alignment or horizontal percentage and by the distance from the bottom.
constexpr uint32_t kNoPos = 0xFFFFFFFFu;
// Palette entries of the test pictures, in canvas byte order R, G, B, A.
const uint8_t kClear[4] = {9, 9, 9, 0};           // index 0: transparent, colour bytes set
const uint8_t kOpaque[4] = {0x11, 0x22, 0x33, 0xFF};  // index 1
const uint8_t kHalf[4] = {0xA0, 0xB0, 0xC0, 0x80};    // index 2
const uint8_t kClear2[4] = {1, 2, 3, 0};              // index 3: transparent

// Takes the expected pixel as a reference to an array of four, so a plain pointer or an array of
// another length does not compile and memcmp never reads past it.
bool Is(const uint8_t* px, const uint8_t (&want)[4]) { return memcmp(px, want, 4) == 0; }
// A pixel counts as drawn when any of its four bytes is set. This holds for entries 1 and 2 and
// fails for a pixel cleared to zero, so it only tells the picture apart on a canvas filled with 0.
bool NonZero(const uint8_t* px) { return px[0] | px[1] | px[2] | px[3]; }

// Corner and size, unlike subtest::Box, which holds inclusive corners; BoxRect converts between
// them.
struct Rect {
    int x, y, w, h;
};

// Drives SubtitleBitmap directly, without manager or surface. A test calls Canvas first, since it
// creates both the canvas and the renderer, then Picture and Draw, and reads the result from the
// recorded 2-D operations as well as from the canvas pixels.
class BitmapRender : public ::testing::Test {
protected:
    void SetUp() override { lqfake::Reset(); }
    void TearDown() override {
        // The renderer goes first, while the device fake still knows the work buffer that its
        // destructor unmaps and frees.
        bitmap.clear();
        lqfake::Reset();
    }

    // A renderer drawing into a width x height canvas (rows of width pixels).
    void Canvas(uint32_t width, uint32_t height) {
        // A second call replaces the pixels behind the registered word, so tests that change
        // canvas release the renderer and reset the fake before they call this again.
        canvas = std::make_unique<subtest::Canvas>(width, height);
        lqfake::RegisterAddress(kCanvasWord, canvas->pixels.data(), canvas->pixels.size());
        // The renderer is given the canvas size in pixels, while the registration above is in
        // bytes, four times as many.
        bitmap = new SubtitleBitmap(4, static_cast<int>(width), static_cast<int>(height),
                                    size_t(width) * height, kCanvasWord);
    }
    // A w x h picture whose rows come from rowIndex(row, column).
    LQ_SVR_SO_GFX_S Picture(uint32_t w, uint32_t h, uint32_t x, uint32_t y,
                            std::function<uint8_t(uint32_t, uint32_t)> index = nullptr) {
        // The record holds only a raw pointer, so the fixture keeps the bytes. When the outer
        // vector grows it moves the inner ones, which leaves their heap storage in place, and
        // pointers in earlier records stay valid. Without an index function every pixel is entry
        // 1.
        pixels.emplace_back(size_t(w) * h, 1);
        std::vector<uint8_t>& data = pixels.back();
        if (index) {
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t c = 0; c < w; ++c) data[size_t(r) * w + c] = index(r, c);
        }
        // Zeroed first, so the display size stays 0 unless a test sets it; small pictures are then
        // scaled from a 720 x 576 plane.
        LQ_SVR_SO_GFX_S g{};
        g.s64Pts = 1000;
        g.u32Duration = 2000;
        g.u32Len = static_cast<uint32_t>(data.size());
        g.pu8PixData = data.data();
        memcpy(g.au8Palette[0], kClear, 4);
        memcpy(g.au8Palette[1], kOpaque, 4);
        memcpy(g.au8Palette[2], kHalf, 4);
        memcpy(g.au8Palette[3], kClear2, 4);
        g.x = x;
        g.y = y;
        g.w = w;
        g.h = h;
        return g;
    }
    // Stores the picture and draws it on a cleared canvas; answers RenderGfx.
    int Draw(const LQ_SVR_SO_GFX_S& g, uint8_t canvasFill = 0) {
        EXPECT_EQ(bitmap->GetBmpData(g), 0);
        return Redraw(canvasFill);
    }
    // Draws the stored picture once more without passing it in again, which shows what the
    // renderer has kept. The result of RenderGfx is 0 when the picture owns the canvas, even if
    // nothing could be drawn, and -1 when text is to be drawn instead.
    int Redraw(uint8_t canvasFill = 0) {
        canvas->fill(canvasFill);
        // Every post resets the canvas first.
        bitmap->UpdateWinInfo(static_cast<int>(canvas->width), static_cast<int>(canvas->height));
        return bitmap->RenderGfx();
    }
    subtest::Box Drawn() const { return subtest::BoundingBox(*canvas, NonZero); }
    static Rect BoxRect(const subtest::Box& b) { return {b.x0, b.y0, b.width(), b.height()}; }
    static Rect DstRect(const lqfake::Gfx2dOpRecord& op) {
        return {op.dstRect.s32X, op.dstRect.s32Y, int(op.dstRect.u32Width), int(op.dstRect.u32Height)};
    }
    std::vector<lqfake::Gfx2dOpRecord> Ops() const { return lqfake::Gfx2dOps(); }

    std::unique_ptr<subtest::Canvas> canvas;
    sp<SubtitleBitmap> bitmap;
    // Pixel storage behind every record from Picture. It must outlive the use of those records, so
    // it is emptied only after the renderer has been released.
    std::vector<std::vector<uint8_t>> pixels;
};

// Uses EXPECT for each part, so a mismatch reports all four numbers and the table loops go on to
// the next case.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.w, want.w) << what;
    EXPECT_EQ(got.h, want.h) << what;
}

// Without a display size the ratios on 1920 x 1080 are 1920 / 720 = 2.667 and 1080 / 576 = 1.875.
// The first case thus gives x 100 to 266, y 450 to 843, width 500 to 1333 and height 60 to 112,
// with fractions cut off.
TEST_F(BitmapRender, PositionTable) {
    struct Case {
        const char* name;
        uint32_t canvasW, canvasH;
        uint32_t w, h, x, y;
        uint32_t displayW, displayH;
        int alignment;   // -1: leave
        int horizontal;  // -1: leave
        int bottom;
        Rect want;
    };
    // For the cases without position the 400 x 50 picture scales to 1066.67 x 93.75, and fractions
    // are cut only at the end: y = 1080 - 20 - 93.75 = 966.25, centred x = 853.33 / 2 = 426.67,
    // right x = 853.33, and 25 % of that free width is 213.33. The bottom distance of 20 is in
    // canvas pixels and is not scaled.
    const Case cases[] = {
        {"DVB on 1080p", 1920, 1080, 500, 60, 100, 450, 0, 0, -1, -1, 0, {266, 843, 1333, 112}},
        {"PGS at its own size", 1920, 1080, 800, 100, 560, 900, 1920, 1080, -1, -1, 0,
         {560, 900, 800, 100}},
        {"no position, centre", 1920, 1080, 400, 50, kNoPos, kNoPos, 0, 0, 1, -1, 20,
         {426, 966, 1066, 93}},
        {"no position, left", 1920, 1080, 400, 50, kNoPos, kNoPos, 0, 0, 0, -1, 20,
         {0, 966, 1066, 93}},
        {"no position, right", 1920, 1080, 400, 50, kNoPos, kNoPos, 0, 0, 2, -1, 20,
         {853, 966, 1066, 93}},
        {"no position, 25 %", 1920, 1080, 400, 50, kNoPos, kNoPos, 0, 0, -1, 25, 20,
         {213, 966, 1066, 93}},
        // Kept inside the canvas: x limited to 1920 - 1333.
        {"past the right edge", 1920, 1080, 500, 60, 700, 100, 0, 0, -1, -1, 0,
         {587, 187, 1333, 112}},
    };
    for (const Case& k : cases) {
        Canvas(k.canvasW, k.canvasH);
        if (k.alignment >= 0) bitmap->SetAlignment(k.alignment);
        if (k.horizontal >= 0) bitmap->SetHorizontal(k.horizontal);
        bitmap->SetVertical(k.bottom);
        LQ_SVR_SO_GFX_S g = Picture(k.w, k.h, k.x, k.y);
        g.u32CanvasWidth = k.displayW;
        g.u32CanvasHeight = k.displayH;
        // Drops the calls made during setup, so that the count of gfx2d_end below covers this one
        // draw.
        lqfake::ClearCalls();
        ASSERT_EQ(Draw(g), 0) << k.name;
        const auto ops = Ops();
        ASSERT_FALSE(ops.empty()) << k.name;
        const lqfake::Gfx2dOpRecord& op = ops.back();
        EXPECT_EQ(op.state, lqfake::Gfx2dOpState::Done) << k.name;
        ExpectRect(DstRect(op), k.want, k.name);
        ExpectRect(BoxRect(Drawn()), k.want, std::string(k.name) + " (pixels)");
        EXPECT_TRUE(Is(canvas->px(k.want.x, k.want.y), kOpaque)) << k.name;
        // What a later clear wipes: the scaled picture and five rows more.
        int x, y, w, h;
        // The remembered rectangle is larger than the drawn one only in height; x, y and width are
        // the same.
        bitmap->GetOldPos(x, y, w, h);
        ExpectRect({x, y, w, h}, {k.want.x, k.want.y, k.want.w, k.want.h + 5},
                   std::string(k.name) + " (remembered)");
        // The source: the converted picture in media memory, format 34, rows of w x 4 bytes.
        EXPECT_EQ(op.type, uint32_t(QV_GFX2D_OP_SCALE_BLIT)) << k.name;
        EXPECT_EQ(op.src.u32Format, uint32_t(QV_GFX2D_FMT_ARGB8888)) << k.name;
        EXPECT_EQ(op.src.u32Stride, k.w * 4) << k.name;
        EXPECT_EQ(op.dst.u32PhyAddr, kCanvasWord) << k.name;
        EXPECT_EQ(op.dst.u32Width, k.canvasW) << k.name;
        EXPECT_EQ(op.dst.u32Stride, k.canvasW * 4) << k.name;
        const auto ends = lqfake::Calls("gfx2d_end");
        ASSERT_EQ(ends.size(), 1u) << k.name;
        EXPECT_EQ(ends[0].args, (std::vector<int64_t>{1, 500})) << k.name;
        // Each draw has to close what it opened: no job and no open engine may remain once
        // RenderGfx returns.
        EXPECT_EQ(lqfake::Gfx2dLiveJobs(), 0u) << k.name;
        EXPECT_EQ(lqfake::Gfx2dOpenCount(), 0u) << k.name;
        bitmap.clear();
        lqfake::Reset();
    }
}

TEST_F(BitmapRender, SideBySideTakesTheLeftHalfAndTopAndBottomTheTopHalf) {
    // Left half (or top half) entry 1, the other half entry 2.
    Canvas(1920, 1080);
    bitmap->SetSubFramePackType(1);
    // Entry 1 on the left and entry 2 on the right make the source half visible in the result: any
    // half-transparent pixel on the canvas would mean that the right half was read.
    ASSERT_EQ(Draw(Picture(1920, 100, 0, 900, [](uint32_t, uint32_t c) { return c < 960 ? 1 : 2; })), 0);
    ASSERT_EQ(Ops().size(), 1u);
    // The 960-wide half keeps its size and is moved right by half its width, 960 / 2 = 480, which
    // centres it on the 1920 canvas.
    ExpectRect(DstRect(Ops()[0]), {480, 900, 960, 100}, "side by side");
    EXPECT_EQ(Ops()[0].srcRect.u32Width, 960u);
    // The stride is that of the half picture, so media memory holds 960 columns per row and not
    // the full 1920.
    EXPECT_EQ(Ops()[0].src.u32Stride, 960u * 4);
    ExpectRect(BoxRect(subtest::BoundingBox(*canvas, [](const uint8_t* p) { return Is(p, kOpaque); })),
               {480, 900, 960, 100}, "side by side (pixels)");
    EXPECT_TRUE(subtest::BoundingBox(*canvas, [](const uint8_t* p) { return Is(p, kHalf); }).empty());

    // Top and bottom on a canvas lower than the raw picture (ratio y 480 / 576): the half
    // picture moved down by half its height still ends inside the canvas.
    bitmap.clear();
    lqfake::Reset();
    Canvas(720, 480);
    bitmap->SetSubFramePackType(2);
    ASSERT_EQ(Draw(Picture(720, 576, 0, 0, [](uint32_t r, uint32_t) { return r < 288 ? 1 : 2; })), 0);
    ASSERT_EQ(Ops().size(), 1u);
    const lqfake::Gfx2dOpRecord op = Ops()[0];
    EXPECT_EQ(op.state, lqfake::Gfx2dOpState::Done);
    // The rectangle ends exactly at the canvas edge: 241 + 239 = 480.
    ExpectRect(DstRect(op), {0, 241, 720, 239}, "top and bottom");  // 0.8333333f x 288 = 239.99
    EXPECT_EQ(op.srcRect.u32Height, 288u);
    ExpectRect(BoxRect(Drawn()), {0, 241, 720, 239}, "top and bottom (pixels)");
    EXPECT_TRUE(subtest::BoundingBox(*canvas, [](const uint8_t* p) { return Is(p, kHalf); }).empty());

    // Any other packing draws nothing (and still keeps text away).
    bitmap->SetSubFramePackType(3);
    // The 0 tells the caller that the picture still owns the canvas. The operation count of 1
    // below is the one left from the draw before.
    EXPECT_EQ(Redraw(), 0);
    EXPECT_EQ(Ops().size(), 1u);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(BitmapRender, PicturesThatCannotBePlacedAreNotDrawn) {
    struct Case {
        const char* name;
        std::function<void(SubtitleBitmap&)> set;
        uint32_t w, h, x, y;
        uint32_t displayW, displayH;
    };
    // The canvas is 640 x 360, so the ratios are 0.889 and 0.625. In the first case y 10 becomes
    // 6, and moving the picture up by 200 puts it above row 0. In the second 800 columns become
    // 711, more than 640. In the third the bottom distance of 2000 exceeds the 360 rows.
    const Case cases[] = {
        {"above the top", [](SubtitleBitmap& b) { b.SetVertical(200); }, 100, 10, 100, 10, 0, 0},
        // 800 columns of a 720-wide plane scale past the 640-pixel canvas.
        {"wider than the canvas", [](SubtitleBitmap&) {}, 800, 10, 0, 0, 720, 576},
        {"no position, bottom above the top", [](SubtitleBitmap& b) { b.SetVertical(2000); }, 100,
         10, kNoPos, kNoPos, 0, 0},
    };
    for (const Case& k : cases) {
        Canvas(640, 360);
        k.set(*bitmap);
        LQ_SVR_SO_GFX_S g = Picture(k.w, k.h, k.x, k.y);
        g.u32CanvasWidth = k.displayW;
        g.u32CanvasHeight = k.displayH;
        EXPECT_EQ(Draw(g), 0) << k.name;
        EXPECT_TRUE(Ops().empty()) << k.name;
        EXPECT_TRUE(Drawn().empty()) << k.name;
        bitmap.clear();
        lqfake::Reset();
    }
}

TEST_F(BitmapRender, AVideoRectangleDoesNotMoveAPictureOnceTheCanvasIsReset) {
    Canvas(1920, 1080);
    VideoRectInfo rect{};
    rect.width = 960;
    rect.height = 540;
    rect.srcWidth = 1280;
    rect.srcHeight = 720;
    bitmap->SetVideoRectInfo(rect);
    EXPECT_EQ(bitmap->GetVideoRectInfo().width, 960);
    // Draw goes through UpdateWinInfo, which puts the whole canvas back in place of the 960 x 540
    // rectangle. The expected numbers are therefore those of the same picture in PositionTable.
    ASSERT_EQ(Draw(Picture(500, 60, 100, 450)), 0);
    ASSERT_EQ(Ops().size(), 1u);
    ExpectRect(DstRect(Ops()[0]), {266, 843, 1333, 112}, "after a video rectangle");
}

TEST_F(BitmapRender, CropTable) {
    struct Case {
        const char* name;
        uint32_t w, h, y;
        std::function<uint8_t(uint32_t, uint32_t)> index;
        std::function<void(LQ_SVR_SO_GFX_S&)> tamper;
        bool drawn;
        Rect want;
        const char* log;
    };
    // Rows 2 to 6 are visible only in columns 0, 3, 6 and 9 and hold entry 3 elsewhere. Five rows
    // remain, y moves from 200 to 202, and the width stays 10 because columns are not cropped;
    // column 9 being opaque lets the pixel box show the full width.
    auto rows2to6 = [](uint32_t r, uint32_t c) -> uint8_t { return (r >= 2 && r <= 6 && c % 3 == 0) ? 1 : (r >= 2 && r <= 6 ? 3 : 0); };
    const Case cases[] = {
        {"transparent edge rows", 10, 8, 200, rows2to6, nullptr, true, {100, 202, 10, 5},
         "Info: crop picture from (10x8) to (10x5)"},
        {"only alpha counts", 10, 8, 200, [](uint32_t r, uint32_t) -> uint8_t { return r == 4 ? 2 : 3; }, nullptr,
         true, {100, 204, 10, 1}, "crop picture from (10x8) to (10x1)"},
        {"all transparent", 10, 8, 200, [](uint32_t, uint32_t) -> uint8_t { return 0; }, nullptr, false, {},
         "Warning: Picture all transparent data!"},
        {"length 0", 10, 8, 200, nullptr, [](LQ_SVR_SO_GFX_S& g) { g.u32Len = 0; }, false, {},
         "Warning: picture datalength=0 !"},
        {"length below w x h", 10, 8, 200, nullptr, [](LQ_SVR_SO_GFX_S& g) { g.u32Len = 79; }, false, {},
         "Warning: picture datalength=79 is below 10x8!"},
        {"no pixels", 10, 8, 200, nullptr, [](LQ_SVR_SO_GFX_S& g) { g.pu8PixData = nullptr; }, false, {},
         "invalid param!"},
        {"h above 4096", 1, 4097, 0, nullptr, nullptr, false, {}, "gfx.h=4097 is too long!"},
        {"w above 8192", 8193, 1, 0, nullptr, nullptr, false, {}, "gfx.w=8193 is too long!"},
    };
    for (const Case& k : cases) {
        Canvas(720, 576);
        LQ_SVR_SO_GFX_S g = Picture(k.w, k.h, 100, k.y, k.index);
        if (k.tamper) {
            k.tamper(g);
            // Applies to the length of 79 alone: a null pointer and a length of 0 are left as they
            // are, and the other records claim all their bytes.
            if (g.pu8PixData != nullptr && g.u32Len > 0 && g.u32Len < pixels.back().size()) {
                // Exactly the bytes the record claims: a read past them is caught by the sanitizer.
                std::vector<uint8_t> tight(pixels.back().begin(), pixels.back().begin() + g.u32Len);
                pixels.push_back(std::move(tight));
                g.pu8PixData = pixels.back().data();
            }
        }
        // Must exist before the draw, since the messages are written while the picture is stored
        // and rendered.
        yqtest::LogCapture log;
        ASSERT_EQ(Draw(g), 0) << k.name;
        EXPECT_TRUE(log.contains(k.log, "LP_SUB_BIT")) << k.name << "\n" << log.dump();
        // A refused or fully transparent picture still counts as the current item, so an older
        // text does not come back in its place.
        EXPECT_TRUE(bitmap->GetGfxFlag()) << k.name;
        if (k.drawn) {
            ASSERT_EQ(Ops().size(), 1u) << k.name;
            ExpectRect(DstRect(Ops()[0]), k.want, k.name);
            ExpectRect(BoxRect(Drawn()), k.want, std::string(k.name) + " (pixels)");
        } else {
            EXPECT_TRUE(Ops().empty()) << k.name;
            EXPECT_TRUE(Drawn().empty()) << k.name;
            // Such a picture is turned away before conversion, so no media memory is requested for
            // it.
            EXPECT_EQ(lqfake::MemCount().allocs, 0u) << k.name;
        }
        bitmap.clear();
        lqfake::Reset();
        pixels.clear();
    }
}

TEST_F(BitmapRender, OversizedPicturesAreRefusedBeforeAnyLargeAllocation) {
    Canvas(720, 576);
    std::vector<uint8_t> few(64, 1);
    struct Case {
        uint32_t w, h;
    };
    // Each size breaks one limit only: 5000 rows exceed 4096 while 8000 columns are allowed, and
    // 9000 columns exceed 8192 while 4000 rows are allowed. Stored at one byte per pixel they
    // would need 40,000,000 and 36,000,000 bytes.
    for (const Case k : {Case{8000, 5000}, Case{9000, 4000}}) {
        LQ_SVR_SO_GFX_S g = Picture(1, 1, 0, 0);
        g.w = k.w;
        g.h = k.h;
        g.u32Len = k.w * k.h;  // claimed; the data behind it is 64 bytes
        g.pu8PixData = few.data();
        // Reset before arming, and disarmed right after the call, so that only arrays requested by
        // GetBmpData are measured. The bound below is 1 MiB, far under either picture.
        gLargestArray = 0;
        gTrackArrays = true;
        EXPECT_EQ(bitmap->GetBmpData(g), 0) << k.w << "x" << k.h;
        gTrackArrays = false;
        EXPECT_LT(gLargestArray.load(), size_t(1) << 20) << k.w << "x" << k.h;
        EXPECT_EQ(Redraw(), 0);
        EXPECT_TRUE(Ops().empty());
    }
    // A size whose product does not fit is not stored at all.
    LQ_SVR_SO_GFX_S huge = Picture(1, 1, 0, 0);
    // 0x10000 x 0x10000 is 2 to the power of 32, one more than 32 bits can hold; a wrapped product
    // would be 0 and pass for a tiny picture. Unlike the sizes above, this one is answered with
    // -1.
    huge.w = 0x10000;
    huge.h = 0x10000;
    yqtest::LogCapture log;
    EXPECT_EQ(bitmap->GetBmpData(huge), -1);
    EXPECT_TRUE(log.contains("int Mul overflow!", "LP_SUB_BIT"));
}

TEST_F(BitmapRender, PaletteEntriesLandByteForByteAndTransparentOnesAsZero) {
    Canvas(720, 576);
    // Entries 1, 2, 0, 3, 1: the row is visible through entries 1 and 2.
    const uint8_t row[5] = {1, 2, 0, 3, 1};
    // The fill of 0xEE separates a pixel written as zero from one not written at all. The canvas
    // has the size of the 720 x 576 plane, so the five source pixels land unscaled at x 10 to 14.
    ASSERT_EQ(Draw(Picture(5, 1, 10, 20, [&](uint32_t, uint32_t c) { return row[c]; }), 0xEE), 0);
    ASSERT_EQ(Ops().size(), 1u);
    ExpectRect(DstRect(Ops()[0]), {10, 20, 5, 1}, "1:1");
    EXPECT_TRUE(Is(canvas->px(10, 20), kOpaque));
    EXPECT_TRUE(Is(canvas->px(11, 20), kHalf));
    // Entries 0 and 3 have colour bytes set but alpha 0; those colours must not reach the canvas.
    const uint8_t zero[4] = {0, 0, 0, 0};
    EXPECT_TRUE(Is(canvas->px(12, 20), zero));
    EXPECT_TRUE(Is(canvas->px(13, 20), zero));
    EXPECT_TRUE(Is(canvas->px(14, 20), kOpaque));
    // Outside the picture the canvas is not written.
    const uint8_t untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(Is(canvas->px(9, 20), untouched));
    EXPECT_TRUE(Is(canvas->px(15, 20), untouched));
    EXPECT_TRUE(Is(canvas->px(10, 21), untouched));
}

TEST_F(BitmapRender, WorkBufferGrowsOnlyAndIsFreedOnce) {
    Canvas(720, 576);
    ASSERT_EQ(Draw(Picture(10, 10, 0, 0)), 0);
    // The buffer holds four bytes per pixel: 10 x 10 x 4 = 400. The 5 x 5 picture needs 100 and
    // reuses it, while 20 x 20 needs 1600, so a new buffer is allocated and the old one freed.
    EXPECT_EQ(bitmap->GetWorkBufferSize(), 400u);
    ASSERT_EQ(lqfake::Calls("mem_alloc").size(), 1u);
    EXPECT_EQ(lqfake::Calls("mem_alloc")[0].text, "bitmap-zge");
    EXPECT_EQ(lqfake::Calls("mem_alloc")[0].args, (std::vector<int64_t>{400}));
    ASSERT_EQ(Draw(Picture(5, 5, 0, 0)), 0);
    EXPECT_EQ(bitmap->GetWorkBufferSize(), 400u);
    EXPECT_EQ(lqfake::MemCount().allocs, 1u);
    ASSERT_EQ(Draw(Picture(20, 20, 0, 0)), 0);
    EXPECT_EQ(bitmap->GetWorkBufferSize(), 1600u);
    EXPECT_EQ(lqfake::MemCount().allocs, 2u);
    EXPECT_EQ(lqfake::MemCount().frees, 1u);
    EXPECT_EQ(lqfake::MemCount().live, 1u);
    EXPECT_EQ(Ops().size(), 3u);
    bitmap.clear();
    const lqfake::MemCounts after = lqfake::MemCount();
    EXPECT_EQ(after.frees, 2u);
    EXPECT_EQ(after.live, 0u);
    EXPECT_EQ(after.freedMapped, 0u);  // unmapped before it was freed
    EXPECT_EQ(lqfake::Count("mem_unmap"), 2u);
}

TEST_F(BitmapRender, MemoryAndEngineFailuresLeaveThePictureOut) {
    struct Case {
        const char* name;
        std::function<void()> inject;
        const char* log;
        // Blocks still allocated after the failed draw. A failure on the memory side leaves none,
        // even when the handle had already been given out; a failure of the 2-D engine comes after
        // conversion and leaves the work buffer for the next picture.
        size_t liveMemory;
    };
    const Case cases[] = {
        {"alloc fails", [] { lqfake::Fail("mem_alloc", -1, 1); }, "error when call memDev->mem_alloc, ret:-1", 0},
        {"alloc gives no handle",
         [] { lqfake::OnCall("mem_alloc", [](const lqfake::Call&) { return std::optional<int32_t>(0); }); },
         "error when call memDev->mem_alloc, ret:0", 0},
        {"no physical address", [] { lqfake::Fail("mem_get_phy_addr", -5, 1); },
         "error when call memDev->mem_alloc, ret:-5", 0},
        {"map fails", [] { lqfake::Fail("mem_map", -6, 1); }, "error when call memDev->mem_map, ret:-6", 0},
        {"no memory device", [] { lqfake::SetTableAbsent(lqfake::DevTable::Mem, true); },
         "error when call memDev->mem_alloc, ret:-1", 0},
        {"no 2-D engine", [] { lqfake::SetTableAbsent(lqfake::DevTable::Gfx2d, true); },
         "getGfx2dDevice failed!", 1},
        {"open fails", [] { lqfake::Fail("gfx2d_open", -7, 1); }, "open zge failed!", 1},
        {"create fails", [] { lqfake::Fail("gfx2d_create", 0x123, 1); }, "gfx2d_create failed 0x123", 1},
        {"add fails", [] { lqfake::Fail("gfx2d_add_list", 0x456, 1); }, "blit failed 0x456", 1},
        {"end fails", [] { lqfake::Fail("gfx2d_end", 0x789, 1); }, "blit failed 0x789", 1},
    };
    for (const Case& k : cases) {
        Canvas(720, 576);
        k.inject();
        yqtest::LogCapture log;
        // The failure shows only in the log: Draw still gets 0, so the picture keeps its place and
        // no text is drawn.
        EXPECT_EQ(Draw(Picture(30, 4, 10, 10)), 0) << k.name;
        EXPECT_TRUE(log.contains(k.log, "LP_SUB_BIT")) << k.name << "\n" << log.dump();
        EXPECT_TRUE(Drawn().empty()) << k.name;
        EXPECT_EQ(lqfake::MemCount().live, k.liveMemory) << k.name;
        EXPECT_EQ(lqfake::Gfx2dLiveJobs(), 0u) << k.name;
        EXPECT_EQ(lqfake::Gfx2dOpenCount(), 0u) << k.name;
        // The job exists by then but can no longer be ended normally, so it has to be cancelled to
        // bring the live job count back to 0.
        if (std::string(k.name) == "add fails") {
            EXPECT_EQ(lqfake::Count("gfx2d_cancel"), 1u);
        }
        if (k.liveMemory == 1) {
            EXPECT_TRUE(log.contains("call ZGEResize failed", "LP_SUB_BIT")) << k.name;
        }
        // The next post draws again.
        lqfake::ClearFaults();
        // Faults, hooks and absent tables are separate settings of the fake, so each kind is
        // undone here. Reset would also forget the registered canvas address, which the redraw
        // needs.
        lqfake::ClearHooks();
        lqfake::SetTableAbsent(lqfake::DevTable::Mem, false);
        lqfake::SetTableAbsent(lqfake::DevTable::Gfx2d, false);
        // The picture is not passed in again, so this also shows that the stored copy survives a
        // failed draw.
        EXPECT_EQ(Redraw(), 0) << k.name;
        EXPECT_FALSE(Drawn().empty()) << k.name;
        bitmap.clear();
        lqfake::Reset();
    }
}

TEST_F(BitmapRender, NoDrawAddressOrNoPictureMeansText) {
    Canvas(720, 576);
    EXPECT_EQ(bitmap->RenderGfx(), -1);  // nothing stored yet
    ASSERT_EQ(bitmap->GetBmpData(Picture(10, 2, 0, 0)), 0);
    // Zero and all ones both mean that there is no address. The last two values differ where
    // uintptr_t has 64 bits, so a 32-bit all-ones word that was widened is covered as well.
    for (uintptr_t none : {uintptr_t(0), static_cast<uintptr_t>(-1), uintptr_t(0xFFFFFFFFu)}) {
        bitmap->SetDrawAddress(none);
        EXPECT_EQ(bitmap->RenderGfx(), -1) << std::hex << none;
    }
    EXPECT_TRUE(Ops().empty());
    bitmap->SetDrawAddress(kCanvasWord);
    // The flag alone hands the canvas to text; the picture remains in the list. Below, the flag is
    // set again and the list emptied, so that the last -1 has the empty list as its reason.
    bitmap->UpdateGfxFlag(false);  // a text item came
    EXPECT_EQ(bitmap->RenderGfx(), -1);
    bitmap->UpdateGfxFlag(true);
    bitmap->ClearSubDataList();
    yqtest::LogCapture log;
    EXPECT_EQ(bitmap->RenderGfx(), -1);
    EXPECT_TRUE(log.contains("Warning: no subdata", "LP_SUB_BIT"));
}

TEST_F(BitmapRender, InsertedPicturesStackAboveTheFirst) {
    Canvas(720, 576);
    ASSERT_EQ(bitmap->GetBmpData(Picture(100, 10, kNoPos, kNoPos)), 0);
    // The node and its pixel array are allocated with new and not freed here, because a successful
    // insert hands them to the list. The array must be separate from the fixture storage that
    // Picture points to.
    auto* node = new SubtitleDataStruct();
    node->type = 1;
    node->uncroppedY = kNoPos;
    node->gfx = Picture(200, 20, kNoPos, kNoPos);
    node->gfx.pu8PixData = new uint8_t[200 * 20];
    memset(node->gfx.pu8PixData, 2, 200 * 20);
    ASSERT_EQ(bitmap->InsertSubDataList(node), 0);
    // The list width is the larger of 100 and 200, and the list height is the sum 10 + 20; the gap
    // between pictures is not part of it.
    EXPECT_EQ(node->listWidth, 200);
    EXPECT_EQ(node->listHeight, 30);
    EXPECT_EQ(bitmap->InsertSubDataList(nullptr), -1);
    bitmap->SetVertical(16);
    ASSERT_EQ(Redraw(), 0);
    const auto ops = Ops();
    ASSERT_EQ(ops.size(), 2u);
    // Centred on the list width; the second 5 rows above the first.
    ExpectRect(DstRect(ops[0]), {260, 550, 100, 10}, "first");
    ExpectRect(DstRect(ops[1]), {260, 525, 200, 20}, "second");
    int x, y, w, h;
    bitmap->GetOldPos(x, y, w, h);
    // The height covers both pictures, the gap and the five extra rows: 20 + 5 + 10 + 5 = 40.
    ExpectRect({x, y, w, h}, {260, 525, 200, 40}, "remembered");
}

// ---- through the subtitle manager and a stand-in surface

class BitmapPost : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        // The fence wait is a process-wide hook, so TearDown has to put the default back or later
        // tests would run with this one.
        yqgfx::SetFenceWaitForTest(&yqgfx::PollFenceNow);
    }
    void TearDown() override {
        // The manager is released before the producer it posts to.
        manager.clear();
        producer.clear();
        yqgfx::SetFenceWaitForTest(nullptr);
        lqfake::Reset();
    }
    // A failed ASSERT in here leaves only this helper, not the calling test. The surface is set
    // before the callbacks are registered, so a draw that arrives through them has somewhere to
    // go.
    void Start(uint32_t width, uint32_t height) {
        producer = new yqgfx::FakeGraphicBufferProducer;
        producer->SetDefaultBufferSize(width, height);
        manager = new LqSubtitleManager(5);
        ASSERT_EQ(manager->SetSubSurface(producer, 0), 0);
        ASSERT_EQ(subtest::RegisterCallbacks(manager), 0);
    }
    // The item of a w x h picture at (x, y) (entry 1 everywhere unless index says otherwise).
    LQ_SVR_SO_SUBTITLE_INFO_S Item(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint8_t index = 1) {
        LQ_SVR_SO_SUBTITLE_INFO_S item = lqfake::SoBitmapItem(std::vector<uint8_t>(size_t(w) * h, index),
                                                              w, h, 1000, 2000);
        item.unSubtitleParam.stGfx.x = x;
        item.unSubtitleParam.stGfx.y = y;
        return item;
    }
    sp<yqgfx::FakeGraphicBufferProducer> producer;
    sp<LqSubtitleManager> manager;
};

// Uses the first picture of PositionTable with the same expected rectangle, this time through the
// draw callback and a dequeued buffer, so a difference between the two tests points at the manager
// or the surface.
TEST_F(BitmapPost, APictureLandsInTheQueuedBufferAtItsRectangle) {
    Start(1920, 1080);
    ASSERT_EQ(lqfake::SoDraw(subtest::kSoHandle, Item(500, 60, 100, 450)), 0);
    const auto frames = producer->Frames();
    ASSERT_EQ(frames.size(), 1u);
    const subtest::Canvas c = subtest::FrameCanvas(frames[0]);
    const subtest::Box box = subtest::BoundingBox(c, NonZero);
    EXPECT_EQ(box.x0, 266);
    EXPECT_EQ(box.y0, 843);
    EXPECT_EQ(box.width(), 1333);
    EXPECT_EQ(box.height(), 112);
    // The stand-in's entry 1 (1, 254, 0x80, 0xFF), as it is.
    const uint8_t entry[4] = {1, 254, 0x80, 0xFF};
    EXPECT_EQ(memcmp(c.px(266, 843), entry, 4), 0);
    // The engine wrote into the buffer's own memory, found by its address word.
    ASSERT_FALSE(lqfake::Gfx2dOps().empty());
    EXPECT_EQ(lqfake::Gfx2dOps().back().dst.u32PhyAddr, frames[0].addressWord);
    EXPECT_EQ(manager->GetTextCount(), 0);

    // The clear callback queues an empty buffer.
    ASSERT_EQ(lqfake::SoClear(subtest::kSoHandle, nullptr), 0);
    ASSERT_EQ(producer->FrameCount(), 2u);
    EXPECT_TRUE(subtest::AllZero(producer->LastFrame()));
}

TEST_F(BitmapPost, UndrawablePicturesReplaceTheTextAndDrawNothing) {
    subtest::FontRoot fonts;
    if (!subtest::MakeStandardFonts(fonts)) GTEST_SKIP() << "fonts missing: " << fonts.missing();
    // The injected fault has to last through the ReDraw further down; if it ended after the first
    // draw, the stored picture would appear there.
    struct Case {
        const char* name;
        std::function<void()> inject;
        uint8_t index;
    };
    const Case cases[] = {
        {"all transparent", [] {}, 0},
        {"2-D engine fails", [] { lqfake::Fail("gfx2d_add_list", -1); }, 1},
        {"media memory fails", [] { lqfake::Fail("mem_alloc", -1); }, 1},
    };
    for (const Case& k : cases) {
        Start(640, 360);
        ASSERT_EQ(subtest::PostText("text first"), 0) << k.name;
        // The first frame must show text, otherwise an empty second frame would not prove that the
        // picture replaced it.
        ASSERT_FALSE(subtest::AllZero(producer->LastFrame())) << k.name;
        k.inject();
        ASSERT_EQ(lqfake::SoDraw(subtest::kSoHandle, Item(40, 6, 10, 10, k.index)), 0) << k.name;
        // A buffer is queued although nothing was drawn into it, since only a new empty frame
        // takes the old text off the surface.
        ASSERT_EQ(producer->FrameCount(), 2u) << k.name;
        EXPECT_TRUE(subtest::AllZero(producer->LastFrame())) << k.name;
        EXPECT_EQ(manager->GetTextCount(), 0) << k.name;
        // A redraw keeps it so.
        ASSERT_EQ(manager->ReDraw(), 0) << k.name;
        EXPECT_TRUE(subtest::AllZero(producer->LastFrame())) << k.name;
        manager.clear();
        producer.clear();
        lqfake::Reset();
    }
}

TEST_F(BitmapPost, TextAfterAPictureIsDrawnAgain) {
    subtest::FontRoot fonts;
    if (!subtest::MakeStandardFonts(fonts)) GTEST_SKIP() << "fonts missing: " << fonts.missing();
    Start(640, 360);
    ASSERT_EQ(lqfake::SoDraw(subtest::kSoHandle, Item(40, 6, 10, 10)), 0);
    ASSERT_EQ(subtest::PostText("after"), 0);
    const auto frames = producer->Frames();
    ASSERT_EQ(frames.size(), 2u);
    const subtest::Canvas c = subtest::FrameCanvas(frames[1]);
    const subtest::Box text = subtest::BoundingBox(c, NonZero);
    ASSERT_FALSE(text.empty());
    // The picture's y of 10 scales to 6 on the 360-row canvas (10 x 0.625), so any pixel left over
    // from it would pull the top of this box far above row 100.
    EXPECT_GT(text.y0, 100);  // at the bottom, not where the picture was
    EXPECT_FALSE(NonZero(c.px(10, 10)));
}

}  // namespace
