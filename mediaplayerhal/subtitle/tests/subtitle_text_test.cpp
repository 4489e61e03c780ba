// UTF-8 decoding of text items and the left-to-right line breaking, checked on the glyph
// records of the layout.
#include <android/log.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SubtitleTestSupport.h"
#include "SubtitleTextEngine.h"

#include <yqtest/logcapture.h>

using namespace android;
using subtest::Decode;

namespace {

std::vector<uint32_t> DecodeBytes(const std::vector<uint8_t>& bytes, int* result = nullptr) {
    std::vector<uint32_t> codes(kSubTextMax, 0xDEAD);
    int count = -1;
    int r = StringUTF8ToUnicode(bytes.data(), int(bytes.size()), codes.data(), count);
    if (result != nullptr) {
        *result = r;
    }
    EXPECT_EQ(codes[count], 0u) << "the entry after the last code is zero";
    codes.resize(count);
    return codes;
}

TEST(SubtitleDecoder, Table) {
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        std::vector<uint32_t> out;
    };
    const std::vector<Case> cases = {
        {"plain ascii gets one line end", {'H', 'i'}, {'H', 'i', '\n'}},
        {"CR LF pairs at the end go", {'A', '\r', '\n', '\r', '\n'}, {'A', '\n'}},
        {"only line feeds decode to nothing", {'\n', '\n', '\n'}, {}},
        {"only CR LF pairs decode to nothing", {'\r', '\n', '\r', '\n'}, {}},
        {"a lone CR stays and gets LF", {'\r'}, {'\r', '\n'}},
        {"inner line breaks stay", {'a', '\n', 'b'}, {'a', '\n', 'b', '\n'}},
        {"0xFF and continuation bytes are skipped", {0xFF, 'a', 0x80, 0xFE}, {'a', '\n'}},
        {"NUL characters disappear", {'a', 0, 'b'}, {'a', 'b', '\n'}},
        {"two-byte sequence", {0xC3, 0xA9}, {0xE9, '\n'}},
        {"three-byte sequence", {0xE4, 0xB8, 0xAD}, {0x4E2D, '\n'}},
        {"four-byte sequence", {0xF0, 0x9F, 0x98, 0x80}, {0x1F600, '\n'}},
        {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0x200000, '\n'}},
        {"six-byte lead", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0x4000000, '\n'}},
        {"truncated three-byte sequence stops decoding", {'a', 'b', 0xE4, 0xB8}, {'a', 'b', '\n'}},
        {"continuation bits are taken as they are", {0xC3, 0x29}, {0xE9, '\n'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeBytes(c.in), c.out) << c.name;
    }
}

TEST(SubtitleDecoder, LongTextIsCutTo1022CodesAndALineEnd) {
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);  // debug lines too
    yqtest::LogCapture log;
    std::vector<uint8_t> in(1100, 'x');
    std::vector<uint32_t> out = DecodeBytes(in);
    ASSERT_EQ(out.size(), 1023u);
    EXPECT_EQ(out[1021], uint32_t('x'));
    EXPECT_EQ(out[1022], uint32_t('\n'));
    EXPECT_TRUE(log.contains("It has been cut!"));
}

TEST(SubtitleDecoder, BadArgumentsAndSkippedBytesReport) {
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);  // debug lines too
    uint32_t codes[kSubTextMax];
    int count = 7;
    const uint8_t byte = 'a';
    EXPECT_EQ(StringUTF8ToUnicode(nullptr, 1, codes, count), -1);
    EXPECT_EQ(StringUTF8ToUnicode(&byte, 0, codes, count), -1);
    EXPECT_EQ(StringUTF8ToUnicode(&byte, 1, nullptr, count), -1);
    yqtest::LogCapture log;
    int r = -5;
    DecodeBytes({0xFF, 0xFF, 'a'}, &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(log.contains("2 bytes UTF8 data can not change to Unicode!"));
}

// Layout on the glyph records: which row each character lands on.
class SubtitleLayout : public ::testing::Test {
protected:
    void SetUp() override {
        if (!subtest::MakeStandardFonts(root)) {
            GTEST_SKIP() << "fonts missing: " << root.missing();
        }
        ASSERT_EQ(engine->Init(1920, 1080), 0);
    }
    // Lays text out on a canvas of the given width; answers LoadSrtToGlyph's result.
    int Layout(const std::string& text, int width, int alignment = 0) {
        canvas = subtest::Canvas(width, 200);
        codes = Decode(text);
        EXPECT_EQ(engine->SetText(codes.data(), int(codes.size())), 0);
        EXPECT_EQ(engine->AttachCanvas(canvas.buffer()), 0);
        engine->SetAlignment(alignment);
        FT_Face& face0 = engine->Faces()[0];
        EXPECT_EQ(engine->LoadFace(kSize, face0), 0);
        FT_Library library = nullptr;
        engine->GetFtLibraryHandle(&library);
        engine->Srt()->SaveFtHandle(library);
        return engine->Srt()->LoadSrtToGlyph(0, kSize);
    }
    std::vector<int> Rows() const {
        std::vector<int> rows;
        for (size_t i = 0; i < codes.size(); ++i) {
            rows.push_back(engine->Glyphs()[i].row);
        }
        return rows;
    }
    int Advance(char c) {
        FT_Face face = engine->Faces()[0];
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_FORCE_AUTOHINT);
        return int(face->glyph->advance.x >> 6);
    }
    static constexpr int kSize = 20;
    subtest::FontRoot root;
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
    subtest::Canvas canvas{1, 1};
    std::vector<uint32_t> codes;
};

TEST_F(SubtitleLayout, BreaksAtTheLastSpace) {
    // Left alignment: the usable width is the canvas width, here up to the 9th 'a'.
    Layout("a", 100);
    const int width = Advance('a') * 8 + Advance(' ') * 2 + Advance('a') / 2;
    ASSERT_EQ(Layout("aaa aaa aaa", width), 0);
    // The overflow happens inside the third word; the line breaks after the second space.
    EXPECT_EQ(Rows(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}));
    // Rows start at the start x again.
    EXPECT_EQ(engine->Glyphs()[8].x, 0);
}

TEST_F(SubtitleLayout, OverlongWordMovesItsLastTwoCharacters) {
    Layout("a", 100);
    const int width = Advance('a') * 5 + Advance('a') / 2;
    // A word without a space to break at breaks two characters before the overflow.
    ASSERT_EQ(Layout("aaaaaaaa", width), 0);
    std::vector<int> rows = Rows();
    // Six fit, the sixth overflows: the 5th and 6th begin row 2.
    EXPECT_EQ(rows[3], 1);
    EXPECT_EQ(rows[4], 2);
    EXPECT_EQ(rows[5], 2);
}

TEST_F(SubtitleLayout, WordOverflowingAtItsSecondCharacterOnARowStartFails) {
    Layout("a", 100);
    const int width = Advance('a') + Advance('a') / 2;
    EXPECT_EQ(Layout("aa", width), -1);
}

TEST_F(SubtitleLayout, MoreThan127RowsIsTooLong) {
    std::string text;
    for (int i = 0; i < 130; ++i) {
        text += "a\n";
    }
    yqtest::LogCapture log;
    EXPECT_EQ(Layout(text, 400), -1);
    EXPECT_TRUE(log.contains("the subtitle is too long!", "LP_SUB_SRT"));
    engine->ResetSrtGlyph();
}

TEST_F(SubtitleLayout, RightAlignedLineEndsStartAtTheRightEdge) {
    ASSERT_EQ(Layout("ab cd\nef", 600, 2), 0);
    // Code 5 is the inner LF, code 8 the final LF; both start at width + font space - border.
    EXPECT_EQ(engine->Glyphs()[5].x, 600);
    EXPECT_EQ(engine->Glyphs()[8].x, 600);
    engine->ResetSrtGlyph();
}

}  // namespace
