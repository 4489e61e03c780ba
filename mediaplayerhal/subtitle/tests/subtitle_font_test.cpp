// Font directory scan, default face, and the lazy glyph lookup over the face slots.
#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "FontLibManager.h"
#include "SubtitleTestSupport.h"
#include "SubtitleTextEngine.h"

#include <yqtest/logcapture.h>

using namespace android;

namespace {

std::set<std::string> ListedSlots(int from) {
    std::set<std::string> names;
    for (int i = from; i < FontLibManager::GetFontLibNum(); ++i) {
        const char* p = FontLibManager::GetOneFontLib(i);
        names.insert(p ? p : "(empty)");
    }
    return names;
}

TEST(SubtitleFontScan, TakesRegularFontFilesWithTheDefaultFamilyInSlot0) {
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);  // debug lines too
    subtest::FontRoot root;
    root.file("NotoSansCJK-Regular.ttc", "x");
    root.file("Other-Regular.ttf", "x");
    root.file("Third-Regular.otf", "x");
    root.file("X-UI-Regular.ttf", "x");      // user-interface family: left out
    root.file("X-Bold.ttf", "x");            // not regular
    root.file("Readme-Regular.txt", "x");    // not a font
    root.file("Copy-NotoSansCJK-Regular.ttc", "x");  // second default family: dropped
    root.dir("a-Regular.ttf");               // a directory
    ASSERT_TRUE(root.link(subtest::kDejaVuSansFont, "Linked-Regular.ttf")) << root.missing();
    yqtest::LogCapture log;
    root.scan();
    const char* slot0 = FontLibManager::GetOneFontLib(0);
    ASSERT_NE(slot0, nullptr);
    // The first default-family file of the directory order wins; the other is dropped.
    const std::string first = slot0;
    EXPECT_TRUE(first == "/vendor/etc/fonts/NotoSansCJK-Regular.ttc" ||
                first == "/vendor/etc/fonts/Copy-NotoSansCJK-Regular.ttc")
        << first;
    EXPECT_TRUE(log.contains("drop new default lib:"));
    EXPECT_EQ(FontLibManager::GetFontLibNum(), 3);
    EXPECT_EQ(ListedSlots(1), (std::set<std::string>{"/vendor/etc/fonts/Other-Regular.ttf",
                                                     "/vendor/etc/fonts/Third-Regular.otf"}));
    EXPECT_EQ(FontLibManager::GetOneFontLib(3), nullptr);
    EXPECT_EQ(FontLibManager::GetOneFontLib(-1), nullptr);
    // Filled once: a second init keeps the list even though the directory changed.
    root.file("Fourth-Regular.ttf", "x");
    FontLibManager::FontLibManagerInitProc();
    EXPECT_EQ(FontLibManager::GetFontLibNum(), 3);
}

TEST(SubtitleFontScan, MissingDirectoryLeavesOnlySlot0) {
    subtest::FontRoot root;
    std::filesystem::remove_all(root.fontDir());
    yqtest::LogCapture log;
    root.scan();
    EXPECT_EQ(FontLibManager::GetFontLibNum(), 1);
    EXPECT_EQ(FontLibManager::GetOneFontLib(0), nullptr);
    EXPECT_TRUE(log.has("FontlibManager_SearchFontLib failed.", "LP_FONT_LIB"));
}

TEST(SubtitleFontScan, StopsAt128Slots) {
    subtest::FontRoot root;
    for (int i = 0; i < 140; ++i) {
        root.file("F" + std::to_string(i) + "-Regular.ttf", "x");
    }
    root.scan();
    EXPECT_EQ(FontLibManager::GetFontLibNum(), 128);
    EXPECT_EQ(FontLibManager::GetOneFontLib(0), nullptr);  // reserved for the default family
    EXPECT_NE(FontLibManager::GetOneFontLib(127), nullptr);
}

class SubtitleFonts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!subtest::MakeStandardFonts(root)) {
            GTEST_SKIP() << "fonts missing: " << root.missing();
        }
        ASSERT_EQ(engine->Init(1920, 1080), 0);
        ASSERT_EQ(engine->LoadFace(25, engine->Faces()[0]), 0);
        engine->GetFtLibraryHandle(&library);
        engine->Srt()->InitFontFaceInfo(info, library, engine->Faces(), 25);
    }
    struct Found {
        int glyph;
        uint32_t font;
    };
    Found Lookup(uint32_t code) {
        int glyph = -1;
        uint8_t kerning = 0;
        uint32_t font = 99;
        engine->Srt()->TryGetGlyphIndex(info, glyph, kerning, code, font);
        return {glyph, font};
    }
    int LoadedSlots() const {
        return int(std::count_if(engine->Faces() + 1, engine->Faces() + 128,
                                 [](FT_Face f) { return f != nullptr; }));
    }
    subtest::FontRoot root;
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
    FT_Library library = nullptr;
    TagFontFaceInfo info;
};

TEST_F(SubtitleFonts, LooksUpLazilyAndKeepsTheFallbackFace) {
    const SubtitleBase& srt = *engine->Srt();
    Found latin = Lookup('A');
    EXPECT_EQ(latin.font, 0u);
    EXPECT_NE(latin.glyph, 0);
    EXPECT_EQ(srt.GetFallbackOpenCount(), 0u);

    Found alef = Lookup(0x05D0);  // Hebrew: not in the default face
    ASSERT_NE(alef.glyph, 0);
    ASSERT_NE(alef.font, 0u);
    const std::string path = FontLibManager::GetOneFontLib(int(alef.font));
    EXPECT_NE(path.find("NotoSansHebrew-Regular.ttf"), std::string::npos) << path;
    EXPECT_EQ(LoadedSlots(), 1);
    const unsigned opens = srt.GetFallbackOpenCount();
    EXPECT_GE(opens, 1u);
    // The face stays: the next Hebrew character opens nothing.
    Found bet = Lookup(0x05D1);
    EXPECT_EQ(bet.font, alef.font);
    EXPECT_EQ(srt.GetFallbackOpenCount(), opens);
}

TEST_F(SubtitleFonts, CharacterNoFontHasIsGlyph0OfSlot0AndOpensTheListOnce) {
    const SubtitleBase& srt = *engine->Srt();
    Found none = Lookup(0x10FFFD);
    EXPECT_EQ(none.glyph, 0);
    EXPECT_EQ(none.font, 0u);
    EXPECT_EQ(LoadedSlots(), 0);
    const unsigned opens = srt.GetFallbackOpenCount();
    EXPECT_EQ(opens, 2u);  // the Arabic and the Hebrew file
    // Known to be missing: the files are not opened again for it (line ends ask every draw).
    Lookup(0x10FFFD);
    EXPECT_EQ(srt.GetFallbackOpenCount(), opens);
    // A new font list is asked again.
    root.scan();
    Lookup(0x10FFFD);
    EXPECT_EQ(srt.GetFallbackOpenCount(), opens + 2);
}

TEST_F(SubtitleFonts, FontPathLimitsAndTruncatedRead) {
    std::string path(1023, 'p');
    EXPECT_EQ(engine->SetFontPath(path.c_str()), 0);
    EXPECT_EQ(engine->SetFontPath(std::string(1024, 'p').c_str()), -1);
    EXPECT_EQ(engine->SetFontPath(nullptr), -1);
    char buf[8];
    EXPECT_EQ(engine->GetFontPath(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "ppppppp");
    EXPECT_EQ(engine->GetFontPath(nullptr, 8), -1);
    EXPECT_EQ(engine->GetFontPath(buf, 0), -1);
}

TEST_F(SubtitleFonts, NewFontPathReplacesSlot0AndKeepsTheSize) {
    ASSERT_TRUE(root.copy(subtest::kDejaVuSansFont, "DejaVuSans.ttf")) << root.missing();
    FT_Face& slot0 = engine->Faces()[0];
    EXPECT_EQ(FT_Get_Char_Index(slot0, 0x05D0), 0u);  // the CJK serif has no Hebrew
    const FT_UShort ppem = slot0->size->metrics.y_ppem;
    EXPECT_EQ(ppem, 33);  // 25 points at 96 dpi
    ASSERT_EQ(engine->SetFontPath("/vendor/etc/fonts/DejaVuSans.ttf"), 0);
    // A draw without a size change reopens slot 0 from the new path (the old face is released,
    // which the leak checker of the sanitizer build watches) at the size it had.
    ASSERT_EQ(engine->LoadFace(0, slot0), 0);
    EXPECT_NE(FT_Get_Char_Index(slot0, 0x05D0), 0u);
    EXPECT_EQ(slot0->size->metrics.y_ppem, ppem);
    // A path that does not open falls back to the default file.
    ASSERT_EQ(engine->SetFontPath("/vendor/etc/fonts/none.ttf"), 0);
    ASSERT_EQ(engine->LoadFace(0, slot0), 0);
    EXPECT_EQ(FT_Get_Char_Index(slot0, 0x05D0), 0u);
    char buf[128];
    engine->GetFontPath(buf, sizeof(buf));
    EXPECT_STREQ(buf, g_defaultFontFace);
}

TEST_F(SubtitleFonts, SizeChangeResizesLoadedFacesAndReloadsTheArabicFace) {
    subtest::Canvas canvas(800, 200);
    subtest::Canvas canvas2(800, 200);
    SubtitleTextStyle style;
    style.fontSize = 20;
    ASSERT_EQ(subtest::Render(*engine, canvas, "\xD7\x90 \xD8\xA8", style), 0);  // Hebrew, Arabic
    FT_Face arabic = engine->Srt()->GetArabicFace();
    ASSERT_NE(arabic, nullptr);
    EXPECT_EQ(arabic->size->metrics.y_ppem, 27);
    int hebrewSlot = -1;
    for (int i = 1; i < 128; ++i) {
        if (engine->Faces()[i] != nullptr) {
            hebrewSlot = i;
        }
    }
    ASSERT_GT(hebrewSlot, 0);
    style.fontSize = 30;
    style.fontSizeChanged = true;
    ASSERT_EQ(subtest::Render(*engine, canvas2, "\xD7\x90 \xD8\xA8", style), 0);
    EXPECT_EQ(engine->Faces()[0]->size->metrics.y_ppem, 40);
    EXPECT_EQ(engine->Faces()[hebrewSlot]->size->metrics.y_ppem, 40);
    EXPECT_EQ(engine->Srt()->GetArabicFace()->size->metrics.y_ppem, 40);
}

}  // namespace
