// Screen capture over the transport: the snapshot's conversion by the 2-D engine into the
// caller's buffer, the conversion table, refusals, and what every path gives back.
#include <cstddef>
#include <cstring>

#include "Screencap.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

// Captures go through the client proxy into the fake SDK, which records calls, blits and
// allocations and can be told to fail a named function. A test places a 16 x 8 snapshot in fake
// media memory, asks for a capture into its target block, then reads the records and compares the
// resource counts with the baseline taken at the end of set-up. Refused requests answer 1 and must
// not reach the blit, while a conversion that fails later is only logged and answers 0. The last
// test calls the engine's copy helpers directly, without the transport.
static_assert(sizeof(QV_ZGE2_OPT_S) == 168, "blit options");
// The size check alone would miss two fields that swapped places within the same 168 bytes, so the
// offsets are pinned too.
static_assert(offsetof(QV_ZGE2_OPT_S, bResize) == 72 && offsetof(QV_ZGE2_OPT_S, bCscEnable) == 128 &&
                      offsetof(QV_ZGE2_OPT_S, bCscUserParam) == 132 &&
                      offsetof(QV_ZGE2_OPT_S, u32CscParamAddr) == 144 &&
                      offsetof(QV_ZGE2_OPT_S, u32CscParamSize) == 148,
              "blit option offsets");
static_assert(offsetof(QV_ZGE2_SURFACE_S, bAlphaMax255) == 28, "surface word 28");

// The engine's BT.709 limited-range table, as the bytes it reads.
const std::vector<uint8_t> kCscBytes = {0x00, 0x06, 0x00, 0x86, 0xC0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0,    0,    0xA8, 0x04, 0,    0,    0x2C, 0x07, 0xA8, 0x04,
                                        0x26, 0x7F, 0xDE, 0x7D, 0xA8, 0x04, 0x73, 0x08, 0, 0, 0, 0};

}  // namespace

// The addresses are physical ones as the SDK sees them, and qvfake::RvzHost() gives the host
// pointer for reading or filling a block. Derived set-up has to follow the base set-up, which
// resets the fake SDK and creates the proxy in gfx.
class CaptureTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        // A 16 x 8 snapshot whose luma rows count up.
        luma = qvfake::RvzAlloc(16 * 8);
        // Chroma takes 16 x 4 = 64 bytes, half of the luma block, and its contents are not written
        // here.
        chroma = qvfake::RvzAlloc(16 * 4);
        uint8_t* y = qvfake::RvzHost(luma, 16 * 8);
        for (int i = 0; i < 16 * 8; ++i) y[i] = static_cast<uint8_t>(i);
        snapshot(0);
        // Four bytes for a target pixel: 16 * 8 * 4 = 512 bytes.
        target = qvfake::RvzAlloc(16 * 8 * 4);
        // Counted last, so the three blocks above belong to the baseline and a higher count later
        // means that a capture kept a block.
        baseBlocks = qvfake::RvzLiveBlocks();
    }
    // Replaces the frame that the next snapshot returns. The record is zeroed first, so fields not
    // named here are 0 rather than stack contents.
    void snapshot(uint32_t pixelFormat) {
        QV_VIDEO_FRAME_S f;
        memset(&f, 0, sizeof(f));
        f.u32YAddr = luma;
        f.u32CAddr = chroma;
        f.u32YStride = 16;
        f.u32CStride = 16;
        f.u32Width = 16;
        f.u32Height = 8;
        f.au32Format[0] = pixelFormat;
        qvfake::SetSnapshotFrame(f);
    }
    // The defaults ask for the whole snapshot, which exactly fills the target. The answer is 0 for
    // success and 1 for a refusal.
    uint32_t capture(uint32_t mode = 0, uint32_t w = 16, uint32_t h = 8) {
        return gfx->sfScreencapvideo(mode, w, h, target);
    }
    // Every path leaves the display, the snapshot and the media memory as it found them.
    void expectReleased() {
        EXPECT_EQ(0, qvfake::DispInitCount());
        EXPECT_EQ(0, qvfake::DispSnapshotsHeld());
        EXPECT_EQ(baseBlocks, qvfake::RvzLiveBlocks());
        EXPECT_EQ(0u, qvfake::RvzLiveMappings());
        EXPECT_EQ(0, qvfake::ZgeOpenJobs());
    }
    uint32_t luma = 0, chroma = 0, target = 0;
    size_t baseBlocks = 0;
};

// Chroma and table are separate choices. Pixel format 20 shares engine format 6 with 19 but still
// hands over a chroma plane, and formats 20, 7 and 21 have chroma yet get no table.
TEST_F(CaptureTest, EachSnapshotFormatMapsToItsEngineFormatAndOnlyChromaFormatsGetTheTable) {
    struct Row {
        uint32_t pixel, engine;
        bool chroma, csc;
    } rows[] = {{19, 6, false, false}, {0, 39, true, true},  {1, 41, true, true},  {2, 38, true, true},
                {5, 45, true, true},   {20, 6, true, false}, {7, 52, true, false}, {21, 52, true, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pixel);
        // The call counts below are for one capture, so the records of the previous row have to
        // go.
        lqfake::ClearCalls();
        snapshot(r.pixel);
        size_t before = qvfake::Blits().size();
        ASSERT_EQ(0u, capture());
        auto blits = qvfake::Blits();
        // Stops the test before back() could be called on an empty list. Counting from `before`
        // keeps the check right when blits of earlier rows are still recorded.
        ASSERT_EQ(before + 1, blits.size());
        const auto& b = blits.back();
        EXPECT_FALSE(b.hasBackground);
        EXPECT_EQ(r.engine, b.src.enColorFmt);
        EXPECT_EQ(luma, b.src.u32PhyAddr);
        EXPECT_EQ(16u, b.src.u32Stride);
        // A format without chroma must pass address and stride as 0, although the snapshot record
        // itself carries both.
        EXPECT_EQ(r.chroma ? chroma : 0u, b.src.u32CbCrPhyAddr);
        EXPECT_EQ(r.chroma ? 16u : 0u, b.src.u32CbCrStride);
        EXPECT_EQ(target, b.dst.u32PhyAddr);
        EXPECT_EQ(21u, b.dst.enColorFmt);
        // The target stride is in bytes: 16 pixels * 4 = 64.
        EXPECT_EQ(64u, b.dst.u32Stride);
        EXPECT_EQ(1u, b.dst.bAlphaMax255);
        EXPECT_EQ(16u, b.dstRect.u32Width);
        EXPECT_EQ(8u, b.dstRect.u32Height);
        EXPECT_EQ(1u, b.opt.bResize);
        EXPECT_EQ(r.csc ? 1u : 0u, b.opt.bCscEnable);
        EXPECT_EQ(r.csc ? 1u : 0u, b.opt.bCscUserParam);
        // 36 is the length of kCscBytes and also the size requested from QV_RVZ_New below.
        EXPECT_EQ(r.csc ? 36u : 0u, b.opt.u32CscParamSize);
        if (r.csc) {
            EXPECT_EQ(kCscBytes, b.csc);
            auto news = lqfake::Calls("QV_RVZ_New");
            ASSERT_EQ(1u, news.size());
            EXPECT_EQ((std::vector<int64_t>{36, 4}), news[0].args);
            EXPECT_EQ("ZGE_CSC", news[0].text);
        } else {
            // Without conversion the table is not even allocated.
            EXPECT_EQ(0u, lqfake::Count("QV_RVZ_New"));
        }
        auto end = lqfake::Calls("QV_ZGE2_EndJob");
        ASSERT_EQ(1u, end.size());
        EXPECT_EQ((std::vector<int64_t>{0, 1, 50}), end[0].args);
        auto attr = lqfake::Calls("QV_KAP_DISP_SetSnapShotAttr");
        ASSERT_EQ(1u, attr.size());
        EXPECT_EQ(std::vector<int64_t>{1}, attr[0].args);
        expectReleased();
    }
    EXPECT_EQ(1, qvfake::ZgeOpenCount());  // opened once for the process
    // The blit output: every pixel an opaque grey of its luma byte.
    const uint8_t* out = qvfake::RvzHost(target, 16 * 8 * 4);
    // All rows wrote to the same target, so this reads the result of the last one. Pixel 17, for
    // example, has its grey at byte 68 and its alpha at byte 71.
    for (int i = 0; i < 16 * 8; ++i) {
        ASSERT_EQ(static_cast<uint8_t>(i), out[4 * i]) << i;
        ASSERT_EQ(0xFF, out[4 * i + 3]) << i;
    }
}

TEST_F(CaptureTest, RefusalsAnswerOneAndGiveBackWhatTheyTook) {
    struct Row {
        const char* what;
        uint32_t mode, w, h;
        const char* fail;
        const char* line;
        // Tells how far the request got. The size limit is checked before the display is
        // initialised (0 calls), the mode only afterwards (1 call), and an init that fails still
        // counts as a call.
        size_t dispInits;
    } rows[] = {
            {"too wide", 0, 1921, 1080, nullptr, "Timing > 1920*1080,not support capture screen!!", 0},
            {"too high", 2, 1920, 1081, nullptr, "Timing > 1920*1080,not support capture screen!!", 0},
            {"mode 1", 1, 16, 8, nullptr, "capture mode unsupported yet type=1", 1},
            {"display init", 0, 16, 8, "QV_KAP_DISP_Init", "call QV_KAP_DISP_Init failed, Ret=0x77.\n", 1},
            {"snapshot attr", 0, 16, 8, "QV_KAP_DISP_SetSnapShotAttr", "QV_KAP_DISP_SetSnapShotAttr fail 77", 1},
            {"acquire", 2, 16, 8, "QV_KAP_DISP_AcquireSnapshot", "acquire_snapshot frame info failed Ret = 00000077\r", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        lqfake::ClearCalls();
        // Drops a fault that the previous row may have left unused, so it cannot hit this one.
        lqfake::ClearFaults();
        log.clear();
        if (r.fail) lqfake::Fail(r.fail, 0x77, 1);
        EXPECT_EQ(1u, static_cast<uint32_t>(gfx->sfScreencapvideo(r.mode, r.w, r.h, target)));
        EXPECT_TRUE(log.has(r.line)) << log.dump();
        // The service logs the inner result -1, while the client sees 1.
        EXPECT_TRUE(log.has("captureScreen return error -1", "YqgraphicsService"));
        EXPECT_EQ(r.dispInits, lqfake::Count("QV_KAP_DISP_Init"));
        EXPECT_EQ(0u, lqfake::Count("QV_ZGE2_Bitblit"));
        expectReleased();
    }
}

TEST_F(CaptureTest, TargetOutsideMediaMemoryIsRefusedBeforeTheDisplayIsTouched) {
    // The block holds 16 x 8 pixels: one row more would run past it.
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, "0x" + [&] {
        char buf[32];
        snprintf(buf, sizeof(buf), "%x+%u", target, 16 * 8 * 4);
        return std::string(buf);
    }());
    // 16 * 9 * 4 = 576 bytes against the 512 listed.
    EXPECT_EQ(1u, capture(0, 16, 9));
    char refused[64];
    snprintf(refused, sizeof(refused), "capture target at %#x (576 bytes) refused", target);
    EXPECT_TRUE(log.contains(refused)) << log.dump();
    EXPECT_TRUE(log.contains("not inside a range of \"vendor.yqgraphics.phys_ranges\" (now \"0x"));
    // The right size but shifted by 4, so the last 4 bytes lie outside the range.
    EXPECT_EQ(1u, static_cast<uint32_t>(gfx->sfScreencapvideo(0, 16, 8, target + 4)));
    // The records were not cleared in this test, so both refusals came before any recorded SDK
    // call.
    EXPECT_TRUE(lqfake::CallNames().empty());
    // Unset, no target is admitted, and the log says where to list one.
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, "");
    log.clear();
    EXPECT_EQ(1u, capture(0, 16, 8));
    EXPECT_TRUE(log.contains("\"vendor.yqgraphics.phys_ranges\" (unset)")) << log.dump();
    EXPECT_TRUE(lqfake::CallNames().empty());
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, "0x" + [&] {
        char buf[32];
        snprintf(buf, sizeof(buf), "%x+%u", target, 16 * 8 * 4);
        return std::string(buf);
    }());
    // The same request was refused a moment ago, so a changed range list takes effect without
    // restarting the service.
    EXPECT_EQ(0u, capture(0, 16, 8));
}

TEST_F(CaptureTest, FailedConversionIsOnlyLoggedAndEverythingIsReleased) {
    struct Row {
        const char* fail;
        const char* line;
    } rows[] = {
            {"QV_RVZ_New", "call QV_RVZ_New failed "},
            {"QV_RVZ_Map", "QV_RVZ_Map failed! csc_vir is null in"},
            {"QV_ZGE2_BeginJob", "QV_ZGE2_BeginJob failed Ret = 00000077\r"},
            {"QV_ZGE2_Bitblit", "QV_ZGE2_Bitblit failed Ret = 00000077\r"},
            {"QV_KAP_DISP_ReleaseSnapshot", "snapshot_release failed Ret = 00000077\r"},
            {"QV_ZGE2_EndJob", "set_zge_convert failed Ret = 00000077\r"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fail);
        lqfake::ClearFaults();
        log.clear();
        // (A failed allocation answers physical address 0.)
        lqfake::Fail(r.fail, std::string(r.fail) == "QV_RVZ_New" ? 0 : 0x77, 1);
        // The client is told 0 even though the picture was not converted or a clean-up step
        // failed; the log is the only sign.
        EXPECT_EQ(0u, capture());
        EXPECT_TRUE(log.contains(r.line)) << log.dump();
        // These are the checks of expectReleased() without the held snapshots, and with open jobs
        // left out for the last row.
        EXPECT_EQ(0, qvfake::DispInitCount());
        EXPECT_EQ(baseBlocks, qvfake::RvzLiveBlocks());
        EXPECT_EQ(0u, qvfake::RvzLiveMappings());
        // (A failed end of job, the last row, leaves the job to the engine.)
        if (std::string(r.fail) != "QV_ZGE2_EndJob") {
            EXPECT_EQ(0, qvfake::ZgeOpenJobs());
        }
    }
    // Calls are not cleared between rows, so this is one release for each of the six, including
    // the row where the release itself fails.
    EXPECT_EQ(6u, lqfake::Count("QV_KAP_DISP_ReleaseSnapshot"));
}

TEST_F(CaptureTest, DebugPropertyTurnsOnTimingLines) {
    ASSERT_EQ(0u, capture());
    EXPECT_FALSE(log.contains("the cost time of capture_screen is"));
    // The service object stays the same, so the property must be looked up after start-up for this
    // to work.
    yqplatform::SetPropertyForTest("display.capture.debug", "true");
    ASSERT_EQ(0u, capture());
    EXPECT_TRUE(log.has("captureInfoRect [Width = 16 . Height = 8]"));
    EXPECT_TRUE(log.contains("the cost time of capture_screen is"));
}

TEST_F(CaptureTest, EngineCopyMovesAPictureBetweenMediaMemoryBlocks) {
    uint32_t src = qvfake::RvzAlloc(8 * 4 * 4);
    uint32_t dst = qvfake::RvzAlloc(8 * 4 * 4);
    uint8_t* s = qvfake::RvzHost(src, 8 * 4 * 4);
    // The pattern wraps at 256: i = 86 gives 258, stored as 2.
    for (int i = 0; i < 8 * 4 * 4; ++i) s[i] = static_cast<uint8_t>(i * 3);
    EXPECT_EQ(1, zge_init());
    // A repeated init also answers 1 and does not open the engine again, as the open count below
    // shows. The copies, by contrast, answer 0 for success.
    EXPECT_EQ(1, zge_init());
    EXPECT_EQ(0, zge_memcpy(dst, src, 8, 4));
    EXPECT_EQ(0, memcmp(s, qvfake::RvzHost(dst, 8 * 4 * 4), 8 * 4 * 4));
    EXPECT_EQ(1, qvfake::ZgeOpenCount());
    auto b = qvfake::Blits().back();
    EXPECT_TRUE(b.hasBackground);
    EXPECT_EQ(32u, b.dst.u32Stride);
    // Width and source stride differ here: 4 pixels are copied from rows 8 pixels apart, so the
    // source stride is 8 * 4 = 32 bytes and not 16.
    EXPECT_EQ(0, zge_memcpyex(dst, src, 4, 4, 8));
    EXPECT_EQ(32u, qvfake::Blits().back().src.u32Stride);
    lqfake::Fail("QV_ZGE2_Bitblit", 0x42, 1);
    // The SDK's code comes back unchanged, and the job already begun is cancelled so that none
    // stays open.
    EXPECT_EQ(0x42, zge_memcpy(dst, src, 8, 4));
    EXPECT_TRUE(log.has("Failed to QV_ZGE2_Bitblit zge error code:0x42!\n"));
    EXPECT_EQ(1u, lqfake::Count("QV_ZGE2_CancelJob"));
    EXPECT_EQ(0, qvfake::ZgeOpenJobs());
    EXPECT_GT(gettimecost(), 0);
}
