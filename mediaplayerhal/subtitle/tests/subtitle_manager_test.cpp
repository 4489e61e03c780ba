// Subtitle manager settings, canvas resets, clearing and the timed-text data path, without a
// surface.
#include <gtest/gtest.h>

#include <lqfake/lqfake.h>

#include <cstring>
#include <functional>
#include <string>

#include "FontLibManager.h"
#include "LqMediaSystem.h"
#include "LqSubtitleManager.h"
#include "SubtitleTestSupport.h"

using namespace android;
using subtest::Canvas;

namespace {

// Runs one LqSubtitleManager per test against canvases that are plain memory, with the lqfake
// library standing in for the media system. Attach hands a Canvas over the way a locked buffer
// would arrive, and the tests then read settings back through the getters or inspect the pixel
// bytes directly. The manager is a member initializer, so it is built before SetUp resets the
// fakes. Calls that the fakes count therefore start from zero in each test body.
class SubtitleManagerTest : public ::testing::Test {
protected:
    void SetUp() override { lqfake::Reset(); }
    void TearDown() override {
        // Drops the fixture's reference before the fakes are reset, so a destructor triggered here
        // still runs against the state the test built up.
        manager.clear();
        lqfake::Reset();
    }
    // Takes a memory canvas as if it were a locked buffer.
    int Attach(Canvas& c) {
        // The stride goes in where a width is expected, so the manager treats the whole row,
        // padding included, as its canvas. 0x1000 is only a recognisable draw address that a later
        // test reads back; pixels are written through the data pointer.
        return manager->ResetSubtitleConfig(int(c.stride), int(c.height), c.pixels.data(), 0x1000,
                                            int(c.format));
    }
    sp<LqSubtitleManager> manager = new LqSubtitleManager(1);
};

// All the refused calls hit the same manager in turn, so a setter that stored its value before
// refusing it would show up in the getters at the end. Many values sit one step past a limit that
// the next test shows to be accepted, such as 1081 against 1080 for the font size.
TEST_F(SubtitleManagerTest, SettingsOutOfRangeAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<int(SubtitleManager&)> set;
        // The code differs by setter: a bad font size answers -22, the other refusals here answer
        // -1.
        int expect;
    };
    const Case cases[] = {
        {"horizontal 101", [](SubtitleManager& m) { return m.SetHorizontal(101); }, -1},
        {"horizontal -1", [](SubtitleManager& m) { return m.SetHorizontal(-1); }, -1},
        {"draw type 6", [](SubtitleManager& m) { return m.SetFontDrawType(6); }, -1},
        {"draw type -1", [](SubtitleManager& m) { return m.SetFontDrawType(-1); }, -1},
        {"alignment 3", [](SubtitleManager& m) { return m.SetAlignment(3); }, -1},
        {"font size 2000", [](SubtitleManager& m) { return m.SetFontSize(2000); }, -22},
        {"font size 1081", [](SubtitleManager& m) { return m.SetFontSize(1081); }, -22},
        {"font size -1", [](SubtitleManager& m) { return m.SetFontSize(-1); }, -22},
        {"font space 1921", [](SubtitleManager& m) { return m.SetFontspace(1921); }, -1},
        {"line spacing 1081", [](SubtitleManager& m) { return m.SetLineSpacing(1081); }, -1},
        {"line spacing -1", [](SubtitleManager& m) { return m.SetLineSpacing(-1); }, -1},
        {"sub place 101", [](SubtitleManager& m) { return m.SetSubPlace(101, 5); }, -1},
        {"border x 961", [](SubtitleManager& m) { return m.SetBorder(961, 0); }, -1},
        {"border bottom 1081", [](SubtitleManager& m) { return m.SetBorder(0, 1081); }, -1},
        {"start x 1921", [](SubtitleManager& m) { return m.SetStartPos(1921, 0); }, -1},
        {"start y -1", [](SubtitleManager& m) { return m.SetStartPos(0, -1); }, -1},
        {"language -1", [](SubtitleManager& m) { return m.SetLanguageType(-1); }, -1},
        {"config path null", [](SubtitleManager& m) { return m.SetConfigPath(nullptr); }, -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.set(*manager), k.expect) << k.name;
    }
    // The outputs start at -1, which no check below expects, so a getter that leaves its argument
    // alone fails too.
    int h = -1, bottom = -1, type = -1, alignment = -1, size = -1, space = -1, line = -1,
        language = -1;
    manager->GetSubPlace(h, bottom);
    manager->GetFontDrawType(type);
    manager->GetAlignment(alignment);
    manager->GetFontSize(size);
    manager->GetFontspace(space);
    manager->GetLineSpace(line);
    manager->GetLanguageType(language);
    EXPECT_EQ(h, 50);
    // SetSubPlace(101, 5) paired a bad horizontal with a bottom of 5. Reading 0 shows that a
    // refused pair is not half stored.
    EXPECT_EQ(bottom, 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(size, 25);
    EXPECT_EQ(space, 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(language, 0);
}

// Uses the upper limits themselves where a setting has one, so together with the refusals above it
// pins each such range from both sides.
TEST_F(SubtitleManagerTest, SettingsInRangeReadBack) {
    EXPECT_EQ(manager->SetSubColor(0x123456), 0);
    EXPECT_EQ(manager->SetBkgroundcolor(0x80FF0000), 0);
    EXPECT_EQ(manager->SetFontDrawType(5), 0);
    EXPECT_EQ(manager->SetFontSize(1080), 0);
    EXPECT_EQ(manager->SetFontspace(1920), 0);
    EXPECT_EQ(manager->SetLineSpacing(0), 0);
    EXPECT_EQ(manager->SetSubPlace(100, 40), 0);
    EXPECT_EQ(manager->SetBorder(960, 1080), 0);
    EXPECT_EQ(manager->SetStartPos(1920, 1080), 0);
    EXPECT_EQ(manager->SetLanguageType(3), 0);
    // Replaces only the bottom of 40 set by SetSubPlace; the horizontal of 100 has to survive, so
    // the pair reads back as 100 and -5.
    EXPECT_EQ(manager->SetVertical(-5), 0);  // any bottom position
    uint32_t color = 0, bk = 0, bottomPos = 0;
    int size = 0, space = 0, h = 0, bottom = 0;
    manager->GetSubColor(color);
    manager->GetBkgroundcolor(bk);
    manager->GetFontSize(size);
    manager->GetFontspace(space);
    manager->GetSubPlace(h, bottom);
    manager->GetBottomPos(bottomPos);
    EXPECT_EQ(color, 0x123456u);
    EXPECT_EQ(bk, 0x80FF0000u);
    EXPECT_EQ(size, 1080);
    EXPECT_EQ(space, 1920);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(bottom, -5);
    // This getter is unsigned, so -5 comes back wrapped, as 4294967291.
    EXPECT_EQ(bottomPos, uint32_t(-5));
    // The flag is kept as given: 7 reads back as 7 and is not folded to 1.
    EXPECT_EQ(manager->SetDisableSubtitle(7), 0);
    int disable = 0;
    manager->GetDisableSubtitle(disable);
    EXPECT_EQ(disable, 7);
}

TEST_F(SubtitleManagerTest, SmallerCanvasScalesSizesAndConfigPathKeepsThem) {
    // Set before the canvas is attached, because the reset is what rescales values already stored.
    ASSERT_EQ(manager->SetFontspace(6), 0);
    ASSERT_EQ(manager->SetLineSpacing(9), 0);
    Canvas c(1280, 720);
    ASSERT_EQ(Attach(c), 0);
    // 1280/1920 and 720/1080 both give 2/3, so width and height agree on the ratio.
    EXPECT_NEAR(manager->GetDisplayRatio(), 2.0 / 3.0, 1e-4);
    EXPECT_EQ(manager->GetWinWidth(), 1280);
    int size = 0, space = 0, line = 0;
    manager->GetFontSize(size);
    manager->GetFontspace(space);
    manager->GetLineSpace(line);
    EXPECT_EQ(size, 24);  // 16 stored: the truncation is not undone
    // Stored as 6 * 2/3 = 4 and divided back to 6. The line spacing of 9 is stored as 6 and also
    // survives, while the font size of 25 gives 16.67, is cut to 16 and reads back as 24.
    EXPECT_EQ(space, 6);
    EXPECT_EQ(line, 9);
    // Repeated so that any rescaling would pile up: a stored size of 16 would fall to 10 after one
    // call and to 6 after the next.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(manager->SetConfigPath("/vendor/etc/subtitle.cfg"), 0);
    }
    manager->GetFontSize(size);
    manager->GetFontspace(space);
    manager->GetLineSpace(line);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(space, 6);
    EXPECT_EQ(line, 9);
    char path[16];
    ASSERT_EQ(manager->GetConfigPath(path, sizeof(path)), 0);
    // A path longer than the buffer is cut to 15 characters plus the terminator, and the call
    // still answers 0.
    EXPECT_STREQ(path, "/vendor/etc/sub");
    // New sizes are scaled by the current ratio.
    ASSERT_EQ(manager->SetFontSize(30), 0);
    manager->GetFontSize(size);
    // 30 * 2/3 is 20 with no remainder, so unlike 25 it comes back whole.
    EXPECT_EQ(size, 30);
    // Ranges follow the canvas.
    EXPECT_EQ(manager->SetFontSize(721), -22);
    // One past the canvas width of 1280. The same 1281 would fit the range of a 1920 wide canvas.
    EXPECT_EQ(manager->SetFontspace(1281), -1);
}

TEST_F(SubtitleManagerTest, CanvasResetRefusesOtherFormatsAndClearsTheBuffer) {
    Canvas bad(64, 32, 0, 4);
    // A non-zero fill tells an untouched buffer from a cleared one.
    bad.fill(0xAB);
    EXPECT_EQ(Attach(bad), -1);
    EXPECT_EQ(bad.pixels[0], 0xAB);  // not touched
    // A refused canvas leaves the default window size in place.
    EXPECT_EQ(manager->GetWinWidth(), 1920);
    Canvas c(64, 32, 80);
    c.fill(0xAB);
    ASSERT_EQ(Attach(c), 0);
    // Runs over the whole vector, so the padding in columns 64 to 79 has to be cleared as well as
    // the visible part.
    for (uint8_t b : c.pixels) {
        ASSERT_EQ(b, 0);
    }
    // The window width is the stride of 80, not the 64 visible columns.
    EXPECT_EQ(manager->GetWinWidth(), 80);
    EXPECT_EQ(manager->Bitmap()->GetDrawAddress(), 0x1000u);
    manager->ForgetDrawBuffer();
    EXPECT_EQ(manager->Bitmap()->GetDrawAddress(), 0u);
    // The rectangle itself is valid; -1 comes from having no buffer after ForgetDrawBuffer.
    EXPECT_EQ(manager->ResetBmpBuffer(0, 0, 1, 1), -1);
}

TEST_F(SubtitleManagerTest, ResetBmpBufferClearsTheRectangleWithOneRowAboveAndColumnLeft) {
    Canvas c(40, 20);
    ASSERT_EQ(Attach(c), 0);
    c.fill(0xFF);
    ASSERT_EQ(manager->ResetBmpBuffer(10, 5, 4, 3), 0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The request covers columns 10 to 13 and rows 5 to 7. With the extra column 9 and row
            // 4 that makes 5 by 4 pixels, and each pixel outside them must keep its fill.
            const bool cleared = y >= 4 && y <= 7 && x >= 9 && x <= 13;
            ASSERT_EQ(c.rgba(x, y), cleared ? 0u : 0xFFFFFFFFu) << x << "," << y;
        }
    }
    // Sizes this large are refused with -22 instead of being clipped, whereas the 100 by 100
    // rectangle further down is clipped to the canvas.
    EXPECT_EQ(manager->ResetBmpBuffer(0, 0, 8193, 1), -22);
    EXPECT_EQ(manager->ResetBmpBuffer(0, 0, 1, 4097), -22);
    // A negative height is accepted and answers 0, not an error.
    EXPECT_EQ(manager->ResetBmpBuffer(0, 0, 1, -1), 0);
    // A rectangle running past the canvas stays inside it.
    ASSERT_EQ(manager->ResetBmpBuffer(30, 15, 100, 100), 0);
    EXPECT_EQ(c.rgba(39, 19), 0u);
    // The whole canvas when nothing was drawn.
    c.fill(0xFF);
    // A zero rectangle as the old position means nothing was drawn, which makes ClearBmpBuffer
    // fall back to the whole canvas.
    manager->Bitmap()->UpdateOldPos(0, 0, 0, 0);
    manager->ClearBmpBuffer(0);
    for (uint8_t b : c.pixels) {
        ASSERT_EQ(b, 0);
    }
}

// The two refused calls, one with no code points and one with no raw text, come after a good one,
// so the counts show that the stored text is replaced only on success.
TEST_F(SubtitleManagerTest, SetSubtitleKeepsTheOldTextWhenRefused) {
    const uint32_t codes[] = {'a', 'b', 0x0A};
    const uint8_t raw[] = {'a', 'b'};
    ASSERT_EQ(manager->SetSubtitle(codes, 3, raw, 2), 0);
    // The newline counts as a code point but is absent from the raw bytes, hence 3 here and 2 from
    // GetRawText.
    EXPECT_EQ(manager->GetTextCount(), 3);
    EXPECT_EQ(manager->SetSubtitle(codes, 0, raw, 2), -1);
    EXPECT_EQ(manager->SetSubtitle(codes, 3, nullptr, 2), -1);
    EXPECT_EQ(manager->GetTextCount(), 3);
    uint8_t back[4] = {};
    EXPECT_EQ(manager->GetRawText(back, sizeof(back)), 2);
    EXPECT_EQ(back[1], 'b');
    manager->ClearSubDataList();
    EXPECT_EQ(manager->GetTextCount(), 0);
}

TEST_F(SubtitleManagerTest, GetSubDataCopiesTheTextOfAnItem) {
    // GetSubData is static and finds its manager through this handle, which is why a handle of 0
    // is refused below.
    const uintptr_t user = LqSubtitleManager::UserData(manager.get());
    // Larger than the biggest capacity used, so buf[1024] is still a valid guard byte.
    uint8_t buf[1026];
    struct Case {
        const char* name;
        LQ_SVR_SO_SUBTITLE_INFO_S item;
        int capacity;
        int expectRet;
        std::string expectText;
    };
    LQ_SVR_SO_SUBTITLE_INFO_S empty = lqfake::SoTextItem("x", 0, 1);
    empty.unSubtitleParam.stText.u32Len = 0;
    LQ_SVR_SO_SUBTITLE_INFO_S nodata = lqfake::SoTextItem("x", 0, 1);
    nodata.unSubtitleParam.stText.pu8Data = nullptr;
    const Case cases[] = {
        {"text", lqfake::SoTextItem("Hello", 0, 1), 1024, 0, "Hello"},
        {"text cut to the buffer", lqfake::SoTextItem("Hello", 0, 1), 4, 0, "Hel"},
        {"ass", lqfake::SoTextItem("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi there", 0,
                                   1, LQ_SVR_SUBTITLE_ASS),
         1024, 0, "Hi there"},
        {"ass cut to the buffer",
         lqfake::SoTextItem("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi there", 0, 1,
                            LQ_SVR_SUBTITLE_ASS),
         3, 0, "Hi"},
        {"length 0", empty, 1024, -1, ""},
        {"no data", nodata, 1024, -1, ""},
    };
    for (const Case& k : cases) {
        memset(buf, 0x5A, sizeof(buf));
        // In and out: the capacity including the terminator goes in, the text length without it
        // comes out. A capacity of 4 turns "Hello" into "Hel" with a length of 3.
        int len = k.capacity;
        EXPECT_EQ(LqSubtitleManager::GetSubData(user, &k.item, buf, len), k.expectRet) << k.name;
        if (k.expectRet == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), k.expectText) << k.name;
            EXPECT_EQ(buf[len], 0) << k.name;
            EXPECT_EQ(buf[k.capacity], 0x5A) << k.name;  // nothing past the buffer
        }
    }
    // One release for each of the two ASS items, so the parsed dialog is freed even when its text
    // is cut.
    EXPECT_EQ(lqfake::Count("LQ_SO_SUBTITLE_ASS_FreeDialog"), 2u);
    int len = 1024;
    const LQ_SVR_SO_SUBTITLE_INFO_S text = lqfake::SoTextItem("Hello", 0, 1);
    EXPECT_EQ(LqSubtitleManager::GetSubData(0, &text, buf, len), -1);
    EXPECT_EQ(LqSubtitleManager::GetSubData(user, nullptr, buf, len), -1);
    // Once deselected, the same item answers 0 with an empty text, unlike an item without data,
    // which answers -1.
    ASSERT_EQ(manager->SetDeselectSubtitle(1), 0);
    EXPECT_EQ(LqSubtitleManager::GetSubData(user, &text, buf, len), 0);
    EXPECT_EQ(len, 0);
}

TEST_F(SubtitleManagerTest, DeviceInitialisationScansTheVendorFonts) {
    subtest::FontRoot root;
    // The font has to be in place before InitMediaDevice, which is when the scan happens. Without
    // the font the test is skipped, not failed.
    if (!root.copy(subtest::kDejaVuSansFont, "DejaVuSans-Regular.ttf")) {
        GTEST_SKIP() << "fonts missing: " << root.missing();
    }
    // Registered when the subtitle library is loaded.
    ASSERT_EQ(FontLibManager::GetFontLibNum(), 0);
    ASSERT_EQ(LqMediaSystem::InitMediaDevice(), 0);
    EXPECT_GT(FontLibManager::GetFontLibNum(), 0);
    LqMediaSystem::DestroyMediaDevice();
    EXPECT_EQ(FontLibManager::GetFontLibNum(), 0);
    // And again after a reset of the media system.
    LqMediaSystem::ResetForTest();
    // Registration at library load happens once per process, so after the reset it is repeated by
    // hand before the second initialisation.
    LqSubtitleManager::RegisterFontLibProcs();
    ASSERT_EQ(LqMediaSystem::InitMediaDevice(), 0);
    EXPECT_GT(FontLibManager::GetFontLibNum(), 0);
    LqMediaSystem::DestroyMediaDevice();
    LqMediaSystem::ResetForTest();
}

}  // namespace
