// Right-to-left path: Arabic contextual forms and lam-alef ligatures, HarfBuzz shaping over the
// Arabic face, and the visual order of mixed lines, checked on the layout's glyph arrays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SubtitleTestSupport.h"
#include "SubtitleTextEngine.h"

using namespace android;

namespace {

class SubtitleRtl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!subtest::MakeStandardFonts(root)) {
            GTEST_SKIP() << "fonts missing: " << root.missing();
        }
        ASSERT_EQ(engine->Init(1920, 1080), 0);
        ASSERT_EQ(engine->AttachCanvas(canvas.buffer()), 0);
        ASSERT_EQ(engine->LoadFace(kSize, engine->Faces()[0]), 0);
        FT_Library library = nullptr;
        engine->GetFtLibraryHandle(&library);
        engine->Srt()->SaveFtHandle(library);
    }
    // Lays the code points out; answers the text as rewritten by the layout.
    std::vector<uint32_t> Layout(std::vector<uint32_t> codes, int drawType = 0) {
        codes.push_back('\n');
        EXPECT_EQ(engine->SetText(codes.data(), int(codes.size())), 0);
        EXPECT_EQ(engine->Srt()->LoadSrtToGlyph(drawType, kSize), 0);
        const int n = engine->Srt()->GetTextCount();
        return std::vector<uint32_t>(engine->GetText(), engine->GetText() + n);
    }
    void TearDown() override { engine->ResetSrtGlyph(); }
    FT_Face FaceOf(uint32_t font) {
        return font == kArabicFontNumber ? engine->Srt()->GetArabicFace() : engine->Faces()[font];
    }
    // Expects the line's positions to hold, left to right, the glyphs of these code points.
    void ExpectVisual(const std::vector<uint32_t>& visual) {
        const uint32_t* glyphs = engine->Srt()->GetGlyphIndices();
        const uint32_t* fonts = engine->FontNumbers();
        for (size_t p = 0; p < visual.size(); ++p) {
            FT_Face face = FaceOf(fonts[p]);
            ASSERT_NE(face, nullptr) << "position " << p;
            EXPECT_NE(glyphs[p], 0u) << "position " << p;
            EXPECT_EQ(glyphs[p], FT_Get_Char_Index(face, visual[p]))
                << "position " << p << " expected U+" << std::hex << visual[p];
        }
    }
    static constexpr int kSize = 25;
    subtest::FontRoot root;
    subtest::Canvas canvas{1920, 200};
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
};

// Presentation Forms-B: isolated X; dual-joining letters X+1 final, X+2 initial, X+3 medial;
// right-joining letters only X and X+1.
struct Letter {
    uint32_t code, isolated;
    bool dual;
};
const Letter kLetters[] = {
    {0x0622, 0xFE81, false}, {0x0623, 0xFE83, false}, {0x0624, 0xFE85, false},
    {0x0625, 0xFE87, false}, {0x0626, 0xFE89, true},  {0x0627, 0xFE8D, false},
    {0x0628, 0xFE8F, true},  {0x0629, 0xFE93, false}, {0x062A, 0xFE95, true},
    {0x062B, 0xFE99, true},  {0x062C, 0xFE9D, true},  {0x062D, 0xFEA1, true},
    {0x062E, 0xFEA5, true},  {0x062F, 0xFEA9, false}, {0x0630, 0xFEAB, false},
    {0x0631, 0xFEAD, false}, {0x0632, 0xFEAF, false}, {0x0633, 0xFEB1, true},
    {0x0634, 0xFEB5, true},  {0x0635, 0xFEB9, true},  {0x0636, 0xFEBD, true},
    {0x0637, 0xFEC1, true},  {0x0638, 0xFEC5, true},  {0x0639, 0xFEC9, true},
    {0x063A, 0xFECD, true},  {0x0641, 0xFED1, true},  {0x0642, 0xFED5, true},
    {0x0643, 0xFED9, true},  {0x0644, 0xFEDD, true},  {0x0645, 0xFEE1, true},
    {0x0646, 0xFEE5, true},  {0x0647, 0xFEE9, true},  {0x0648, 0xFEED, false},
    {0x064A, 0xFEF1, true},
};

TEST_F(SubtitleRtl, ContextualFormsOfEveryLetter) {
    const uint32_t beh = 0x0628;  // joins both ways
    auto formOf = [&](std::vector<uint32_t> text, size_t at) { return Layout(text)[at]; };
    for (const Letter& l : kLetters) {
        const uint32_t c = l.code;
        const uint32_t fin = l.isolated + 1;
        const uint32_t ini = l.dual ? l.isolated + 2 : l.isolated;
        const uint32_t med = l.dual ? l.isolated + 3 : l.isolated + 1;
        EXPECT_EQ(formOf({c}, 0), l.isolated) << std::hex << c;
        EXPECT_EQ(formOf({c, beh}, 0), ini) << std::hex << c;
        EXPECT_EQ(formOf({beh, c}, 1), fin) << std::hex << c;
        if (c != 0x0644) {  // lam followed by beh: the pair walk, checked below
            EXPECT_EQ(formOf({beh, c, beh}, 1), med) << std::hex << c;
        }
    }
    // Hamza has one form; U+063B..U+0640 stay; alef maksura has forms of its own.
    EXPECT_EQ(formOf({beh, 0x0621, beh}, 1), 0xFE80u);
    EXPECT_EQ(formOf({beh, 0x0640, beh}, 1), 0x0640u);
    EXPECT_EQ(formOf({beh, 0x0649}, 1), 0xFEF0u);
    EXPECT_EQ(formOf({0x0649}, 0), 0xFEEFu);
}

TEST_F(SubtitleRtl, WordsAndLamAlefLigatures) {
    EXPECT_EQ(Layout({0x0628, 0x064A, 0x062A}),
              (std::vector<uint32_t>{0xFE91, 0xFEF4, 0xFE96, '\n'}));
    EXPECT_EQ(Layout({0x0644, 0x0627}), (std::vector<uint32_t>{0xFEFB, '\n'}));
    EXPECT_EQ(Layout({0x0628, 0x0644, 0x0627}), (std::vector<uint32_t>{0xFE91, 0xFEFC, '\n'}));
    EXPECT_EQ(Layout({0x0644, 0x0622}), (std::vector<uint32_t>{0xFEF5, '\n'}));
    EXPECT_EQ(Layout({0x0628, 0x0644, 0x0625}), (std::vector<uint32_t>{0xFE91, 0xFEFA, '\n'}));
    // A redraw works on the rewritten text, which passes unchanged.
    std::vector<uint32_t> once = Layout({0x0628, 0x064A, 0x062A});
    once.pop_back();
    EXPECT_EQ(Layout(once), (std::vector<uint32_t>{0xFE91, 0xFEF4, 0xFE96, '\n'}));
}

TEST_F(SubtitleRtl, ArabicRunsAreShapedIntoRealGlyphsInVisualOrder) {
    // "بيت 123": the digits keep their reading order at the left end.
    Layout({0x0628, 0x064A, 0x062A, ' ', '1', '2', '3'});
    ExpectVisual({'1', '2', '3', ' ', 0xFE96, 0xFEF4, 0xFE91});
    const uint32_t* fonts = engine->FontNumbers();
    EXPECT_EQ(fonts[4], kArabicFontNumber);
    EXPECT_EQ(fonts[6], kArabicFontNumber);
    // Visual positions run left to right on the canvas.
    for (int p = 0; p + 1 < 7; ++p) {
        EXPECT_LT(engine->Glyphs()[p].x, engine->Glyphs()[p + 1].x) << p;
    }
}

TEST_F(SubtitleRtl, HebrewLineIsReversedAsAWhole) {
    // אב גד reads right to left: visually דג בא.
    Layout({0x05D0, 0x05D1, ' ', 0x05D2, 0x05D3});
    ExpectVisual({0x05D3, 0x05D2, ' ', 0x05D1, 0x05D0});
}

TEST_F(SubtitleRtl, LatinAfterHebrewInALeftToRightLine) {
    Layout({'a', 'b', 'c', ' ', 0x05D1, 0x05D3});
    ExpectVisual({'a', 'b', 'c', ' ', 0x05D3, 0x05D1});
}

TEST_F(SubtitleRtl, ParenthesesMirrorAfterArabicOrSpaceOnly) {
    // "(بيت)": both parentheses are drawn as their mirror images.
    Layout({'(', 0x0628, 0x064A, 0x062A, ')'});
    ExpectVisual({'(', 0xFE96, 0xFEF4, 0xFE91, ')'});
    // "بيت a)": the parenthesis after a Latin letter keeps its shape.
    Layout({0x0628, 0x064A, 0x062A, ' ', 'a', ')'});
    ExpectVisual({'a', ')', ' ', 0xFE96, 0xFEF4, 0xFE91});
}

TEST_F(SubtitleRtl, MissingArabicFaceLeavesArabicGlyphsOut) {
    std::filesystem::remove(root.fontDir() + "/NotoNaskhArabic-Regular.ttf");
    Layout({'1', ' ', 0x0628, 0x064A});
    EXPECT_EQ(engine->Srt()->GetArabicFace(), nullptr);
    // The digit and the space before the first Arabic letter are still laid out, at the left.
    ExpectVisual({'1', ' '});
    EXPECT_EQ(engine->FontNumbers()[2], kArabicFontNumber);
    EXPECT_EQ(engine->Glyphs()[2].glyph, nullptr);
}

}  // namespace
