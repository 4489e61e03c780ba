// Text rendering on real pixels: colours, placement, wrapping, every draw type, right-to-left
// lines, canvases with a stride of their own, and reference images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "SubtitleTestSupport.h"
#include "SubtitleTextEngine.h"

using namespace android;
using subtest::Box;
using subtest::Canvas;

namespace {

const std::string kArabicWord = "\xD8\xA8\xD9\x8A\xD8\xAA";  // بيت
const std::string kHebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
const std::string kCjk = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95";  // 中文字幕

bool Ink(const uint8_t* p) { return p[0] > 0; }             // white text: R is the coverage
// Alpha also counts the background box when the background has any alpha. Drawn therefore bounds
// the whole block, while Ink bounds only the letters.
bool Drawn(const uint8_t* p) { return p[3] > 0; }

// Adds up the red bytes as a measure of how much ink a text has. This equals the coverage only for
// white text over a black background, so compare canvases drawn with those colours.
long CoverageSum(const Canvas& c) {
    long sum = 0;
    for (size_t i = 0; i < c.pixels.size(); i += 4) {
        sum += c.pixels[i];
    }
    return sum;
}

// Renders text with real fonts into memory canvases and judges the result from the pixels. Draw
// passes the fixture's engine and style to subtest::Render, and the tests then measure the canvas
// through BoundingBox, compare bytes or compare with a stored image. Engine and style are new for
// each test but live through all of its draws, so an alignment or draw type set for one draw stays
// in force until it is changed.
class SubtitleRender : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping or failing an assertion in SetUp also keeps the test body from running, so no
        // test draws with an engine that has no fonts.
        if (!subtest::MakeStandardFonts(root)) {
            GTEST_SKIP() << "fonts missing: " << root.missing();
        }
        ASSERT_EQ(engine->Init(1920, 1080), 0);
        style.fontSize = 25;
        style.textColor = 0xFFFFFF;
        // The top byte is the background's alpha. At 0 there is no visible box, and tests that
        // need to measure the block set 0x80000000 instead.
        style.bkColor = 0x00000000;
    }
    int Draw(Canvas& c, const std::string& text, SubtitleRect* drawn = nullptr) {
        return subtest::Render(*engine, c, text, style, drawn);
    }
    // Compares with a reference image under data/ (SUBTITLE_UPDATE_GOLDENS=1 rewrites them).
    void ExpectLikeReference(const Canvas& c, const std::string& name) {
        const std::string path = std::string(SUBTITLE_TEST_DATA) + "/" + name;
        // In rewrite mode the canvas becomes the new reference and nothing is compared, so such a
        // run says nothing about whether the drawing is right.
        if (getenv("SUBTITLE_UPDATE_GOLDENS") != nullptr) {
            ASSERT_TRUE(subtest::WritePng(path, c));
            return;
        }
        // The size is a placeholder; ReadPng replaces it with that of the image.
        Canvas ref(1, 1);
        ASSERT_TRUE(subtest::ReadPng(path, ref)) << path;
        // The image holds whole rows, so its width is compared with the stride. Both sizes must
        // match before the loop, which indexes the reference with the canvas's own offsets.
        ASSERT_EQ(ref.width, c.stride);
        ASSERT_EQ(ref.height, c.height);
        // Anti-aliasing may move between FreeType builds: a few pixels may differ, slightly.
        size_t off = 0;
        for (size_t i = 0; i < c.pixels.size(); i += 4) {
            for (int ch = 0; ch < 4; ++ch) {
                // A channel may be off by up to 24. The first one beyond that counts the pixel,
                // and the break keeps it from being counted again for its other channels.
                if (std::abs(int(c.pixels[i + ch]) - int(ref.pixels[i + ch])) > 24) {
                    ++off;
                    break;
                }
            }
        }
        // Allows one pixel in 200, which is 288 of the 57600 pixels on a 480 by 120 canvas.
        EXPECT_LE(off, c.pixels.size() / 4 / 200) << name << ": " << off << " pixels differ";
        // Leaves the drawn image in the temporary directory for inspection. HasFailure covers the
        // whole test so far, so after one failure later images are written too, even if they
        // match.
        if (HasFailure()) {
            subtest::WritePng(::testing::TempDir() + "/actual-" + name, c);
        }
    }
    subtest::FontRoot root;
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
    SubtitleTextStyle style;
};

TEST_F(SubtitleRender, ColoursAreExactOverTheBlockAndNothingElseIsTouched) {
    Canvas c(640, 160);
    style.bkColor = 0x80000000;
    style.bottomPos = 10;
    SubtitleRect drawn;
    ASSERT_EQ(Draw(c, "Hello, subtitles", &drawn), 0);
    const Box block = subtest::BoundingBox(c, Drawn);
    ASSERT_FALSE(block.empty());
    // The box runs across the whole row and ends bottom-position rows above the canvas bottom.
    EXPECT_EQ(block.x0, 0);
    EXPECT_EQ(block.x1, 639);
    // 160 rows with a bottom position of 10 end the block at row 149.
    EXPECT_EQ(block.y1, 160 - 10 - 1);
    EXPECT_EQ(drawn.x, 0);
    EXPECT_EQ(drawn.y, block.y0);
    EXPECT_EQ(drawn.w, 640);
    EXPECT_EQ(drawn.h, block.height());
    bool fullCoverage = false;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.stride; ++x) {
            const uint8_t* p = c.px(x, y);
            if (int(y) < block.y0 || int(y) > block.y1) {
                // Rows above and below the block must still hold the zeros of a new canvas.
                ASSERT_EQ(c.rgba(x, y), 0u) << x << "," << y;
                continue;
            }
            // Coverage m: R = G = B = m (white over black), A = min(255, m + 128).
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            // A coverage of 100 gives an alpha of 228, and from 127 upwards the sum is held at
            // 255.
            ASSERT_EQ(p[3], std::min(255, p[0] + 128)) << x << "," << y;
            fullCoverage = fullCoverage || c.rgba(x, y) == 0xFFFFFFFFu;
        }
    }
    // Without a fully covered pixel the per-pixel checks would also pass on a box with no text in
    // it.
    EXPECT_TRUE(fullCoverage);
    // A corner of the box holds no glyph. rgba() puts red in the top byte and alpha in the lowest,
    // so black at half alpha reads 0x00000080.
    EXPECT_EQ(c.rgba(0, block.y0), 0x00000080u);
}

TEST_F(SubtitleRender, ColouredTextBlendsOverTheBackground) {
    Canvas c(320, 80);
    style.textColor = 0xFF8000;
    style.bkColor = 0x40102030;
    ASSERT_EQ(Draw(c, "Hi"), 0);
    bool full = false;
    for (uint32_t x = 0; x < c.stride; ++x) {
        for (uint32_t y = 0; y < c.height; ++y) {
            full = full || c.rgba(x, y) == 0xFF8000FFu;  // A = min(255, 255 + 0x40)
        }
    }
    EXPECT_TRUE(full);
    // The style takes alpha first and rgba() returns it last, so 0x40102030 reads back as
    // 0x10203040.
    EXPECT_EQ(c.rgba(0, c.height - 1), 0x10203040u);
}

TEST_F(SubtitleRender, HorizontalPlacement) {
    struct Case {
        const char* name;
        int alignment;   // -1: by percentage
        int horizontal;
        int border;
        int expectLeft;  // -1: check the centre instead
        int expectCentre;
        // Last inked column allowed: 800 - 1 = 799 without a border, and 759 with one of 40.
        int expectRight;
    };
    const Case cases[] = {
        {"left", 0, 0, 0, 0, -1, -1},
        {"left with a border", 0, 0, 40, 40, -1, -1},
        {"centre", 1, 0, 0, -1, 400, -1},
        {"right", 2, 0, 0, -1, -1, 799},
        {"right with a border", 2, 0, 40, -1, -1, 759},
        {"25 percent", -1, 25, 0, -1, 200, -1},
        {"75 percent", -1, 75, 0, -1, 600, -1},
    };
    for (const Case& k : cases) {
        // A new engine for each case, so the alignment and border of the previous row cannot leak
        // into this one.
        sp<SubtitleTextEngine> e = new SubtitleTextEngine(0);
        ASSERT_EQ(e->Init(800, 100), 0);
        Canvas c(800, 100);
        ASSERT_EQ(e->AttachCanvas(c.buffer()), 0);
        if (k.alignment >= 0) {
            e->SetAlignment(k.alignment);
        } else {
            // The percentage places the middle of the text: 25 percent of 800 centres it on column
            // 200.
            e->SetHorizontal(k.horizontal);
        }
        ASSERT_EQ(e->SetBorder(k.border, 0), 0);
        ASSERT_EQ(subtest::Render(*e, c, "Subtitle", style), 0) << k.name;
        const Box ink = subtest::BoundingBox(c, Ink);
        ASSERT_FALSE(ink.empty()) << k.name;
        // Side bearings of the first and last letters stay within a few pixels.
        if (k.expectLeft >= 0) {
            EXPECT_GE(ink.x0, k.expectLeft) << k.name;
            EXPECT_LE(ink.x0, k.expectLeft + 4) << k.name;
        }
        if (k.expectCentre >= 0) {
            EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, k.expectCentre, 4) << k.name;
        }
        if (k.expectRight >= 0) {
            EXPECT_LE(ink.x1, k.expectRight) << k.name;
            EXPECT_GE(ink.x1, k.expectRight - 6) << k.name;
        }
    }
}

TEST_F(SubtitleRender, LongLinesWrapInsideTheUsableWidth) {
    style.bkColor = 0x80000000;
    Canvas one(400, 300);
    ASSERT_EQ(Draw(one, "The"), 0);
    // The background box makes this the full row height, not just the height of the letters, so it
    // can be multiplied to judge how many rows the long text took.
    const int rowHeight = subtest::BoundingBox(one, Drawn).height();
    Canvas c(400, 300);
    ASSERT_EQ(Draw(c, "The quick brown fox jumps over the lazy dog, and then the dog wakes up "
                      "and runs after the fox"), 0);
    const Box ink = subtest::BoundingBox(c, Ink);
    // Centred text uses 90 % of the width, around the middle.
    EXPECT_GE(ink.x0, 20 - 2);
    EXPECT_LE(ink.x1, 380 + 2);
    // At least three rows.
    EXPECT_GE(subtest::BoundingBox(c, Drawn).height(), rowHeight * 3 - 3);
}

TEST_F(SubtitleRender, TallBlockIsPinnedToTheTop) {
    Canvas c(400, 100);
    style.bkColor = 0x80000000;
    style.bottomPos = 30;
    ASSERT_EQ(Draw(c, "one\ntwo\nsix"), 0);
    const Box block = subtest::BoundingBox(c, Drawn);
    // Three rows do not fit above the bottom position: the block starts at the top row, loses
    // its first rows and reaches below the bottom position.
    EXPECT_EQ(block.y0, 0);
    // A block that fits would end at row 69. This one has to end between rows 70 and 98, so it
    // passes the bottom position without reaching the last row.
    EXPECT_GT(block.y1, 100 - 30 - 1);
    EXPECT_LT(block.y1, 99);
}

TEST_F(SubtitleRender, StrideWiderThanTheWidthIsTheRowLength) {
    Canvas c(600, 100, 640);
    style.bkColor = 0x80000000;
    ASSERT_EQ(Draw(c, "Stride"), 0);
    const Box block = subtest::BoundingBox(c, Drawn);
    // The canvas row is the stride: the box covers it, and the text is centred on it.
    EXPECT_EQ(block.x1, 639);
    const Box ink = subtest::BoundingBox(c, Ink);
    // The middle of the 640 stride; centring on the visible width would give 300.
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 320, 4);
}

TEST_F(SubtitleRender, OtherPixelFormatsAreNotDrawn) {
    Canvas c(320, 80, 0, 2);
    c.fill(0x5A);
    // A full copy, so the comparison after the refused draw catches a change to any byte.
    const std::vector<uint8_t> before = c.pixels;
    EXPECT_EQ(engine->AttachCanvas(c.buffer()), -1);
    EXPECT_EQ(Draw(c, "Hi"), -1);
    EXPECT_EQ(c.pixels, before);
    // The refused canvas is forgotten: a draw without a canvas writes nowhere.
    uint32_t codes[] = {'H', '\n'};
    // Storing text needs no canvas and succeeds, so the -1 that follows comes from the drawing
    // step.
    ASSERT_EQ(engine->SetText(codes, 2), 0);
    EXPECT_EQ(engine->DrawText(style), -1);
}

TEST_F(SubtitleRender, ShadowIsFaintAndOffset) {
    Canvas plain(400, 100), shadow(400, 100);
    ASSERT_EQ(Draw(plain, "Shadow"), 0);
    style.drawType = 1;
    ASSERT_EQ(Draw(shadow, "Shadow"), 0);
    int shadowOnly = 0;
    for (size_t i = 0; i < plain.pixels.size(); i += 4) {
        if (plain.pixels[i] == 0 && shadow.pixels[i] > 0) {
            ++shadowOnly;
            // 255 * 150 >> 8 is 149, the strongest a shadow pixel may be where the plain drawing
            // has no ink.
            ASSERT_LE(shadow.pixels[i], 255 * 150 >> 8);
        }
    }
    // Guards the loop above, which would pass without checking anything if no shadow were drawn.
    EXPECT_GT(shadowOnly, 50);
    const Box a = subtest::BoundingBox(plain, Ink);
    const Box b = subtest::BoundingBox(shadow, Ink);
    // The offsets derive from the font size of 25 by integer division: 5 columns to the right and
    // 2 rows down.
    EXPECT_EQ(b.x1 - a.x1, 25 / 5);
    EXPECT_EQ(b.y1 - a.y1, 25 / 10);
}

TEST_F(SubtitleRender, HollowAndEmboldenChangeTheCoverage) {
    Canvas normal(400, 100), hollow(400, 100), bold(400, 100);
    ASSERT_EQ(Draw(normal, "Outline"), 0);
    style.drawType = 2;
    ASSERT_EQ(Draw(hollow, "Outline"), 0);
    style.drawType = 3;
    ASSERT_EQ(Draw(bold, "Outline"), 0);
    // Asks for a loss of more than a tenth, so small differences in anti-aliasing cannot pass for
    // a hollow letter.
    EXPECT_LT(CoverageSum(hollow), CoverageSum(normal) * 9 / 10);
    EXPECT_GT(CoverageSum(bold), CoverageSum(normal));
    EXPECT_GE(subtest::BoundingBox(bold, Ink).width(), subtest::BoundingBox(normal, Ink).width());
}

TEST_F(SubtitleRender, ItalicSlantsOnlyTheDefaultFace) {
    Canvas upright(600, 100), italic(600, 100);
    ASSERT_EQ(Draw(upright, "IIII"), 0);
    style.drawType = 4;
    ASSERT_EQ(Draw(italic, "IIII"), 0);
    EXPECT_NE(upright.pixels, italic.pixels);
    EXPECT_GT(subtest::BoundingBox(italic, Ink).width(), subtest::BoundingBox(upright, Ink).width());
    // Hebrew comes from a fallback face, which carries no transform.
    Canvas hebrewUpright(600, 100), hebrewItalic(600, 100);
    // The style still holds the italic type from the Latin half, so it is set back before the
    // upright Hebrew reference is drawn.
    style.drawType = 0;
    ASSERT_EQ(Draw(hebrewUpright, "\xD7\x90\xD7\x91\xD7\x92"), 0);
    style.drawType = 4;
    ASSERT_EQ(Draw(hebrewItalic, "\xD7\x90\xD7\x91\xD7\x92"), 0);
    EXPECT_EQ(hebrewUpright.pixels, hebrewItalic.pixels);
}

// The slant is a transform left on the default face, so each other draw type has to undo it. An
// engine that has just drawn italic must match, byte for byte, a new one that never did.
TEST_F(SubtitleRender, OtherDrawTypesAfterItalicAreUpright) {
    for (int type : {0, 1, 2, 3, 5}) {
        sp<SubtitleTextEngine> fresh = new SubtitleTextEngine(0);
        ASSERT_EQ(fresh->Init(1920, 1080), 0);
        Canvas expected(400, 100), afterItalic(400, 100);
        style.drawType = type;
        ASSERT_EQ(subtest::Render(*fresh, expected, "Upright", style), 0);
        style.drawType = 4;
        ASSERT_EQ(Draw(afterItalic, "Upright"), 0);
        style.drawType = type;
        // Reuses the canvas that holds the italic text, so equality also requires the earlier
        // pixels to be gone.
        ASSERT_EQ(Draw(afterItalic, "Upright"), 0);
        EXPECT_EQ(afterItalic.pixels, expected.pixels) << "draw type " << type;
    }
}

TEST_F(SubtitleRender, StrokeTypeDrawsAnOpaqueInverseOutlineWithoutABox) {
    Canvas c(480, 100);
    style.drawType = 5;
    style.bkColor = 0x80000000;
    style.bottomPos = 10;
    SubtitleRect drawn;
    ASSERT_EQ(Draw(c, "Stroke", &drawn), 0);
    bool black = false, white = false;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.stride; ++x) {
            const uint32_t v = c.rgba(x, y);
            // The style asks for a half-transparent black box, but this draw type leaves it out,
            // so that exact pixel value must not occur.
            ASSERT_NE(v, 0x00000080u) << "no background box";
            const uint8_t* p = c.px(x, y);
            // Red at 0 with some alpha marks the outline, the black inverse of the white text.
            if (p[3] != 0 && p[0] == 0) {
                ASSERT_EQ(p[3], 255) << "outline pixels are opaque";
            }
            black = black || v == 0x000000FFu;
            white = white || v == 0xFFFFFFFFu;
        }
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(white);
    const Box box = subtest::BoundingBox(c, Drawn);
    // The reported rectangle hugs the drawn pixels here, whereas the draw type with a box reports
    // the full canvas width.
    EXPECT_EQ(drawn.x, box.x0);
    EXPECT_EQ(drawn.y, box.y0);
    EXPECT_EQ(drawn.w, box.width());
    EXPECT_EQ(drawn.h, box.height());
    // One row lower than a boxed block would end, which leaves room for the outline around the
    // letters.
    EXPECT_LE(box.y1, 100 - 10);
    EXPECT_NEAR((box.x0 + box.x1) / 2.0, 240, 6);
    ExpectLikeReference(c, "stroke.png");
}

TEST_F(SubtitleRender, ArabicWordIsDrawnJoined) {
    Canvas c(400, 100);
    ASSERT_EQ(Draw(c, kArabicWord), 0);
    const Box ink = subtest::BoundingBox(c, Ink);
    ASSERT_FALSE(ink.empty());
    // Joined letters leave no empty column inside the word.
    for (int x = ink.x0; x <= ink.x1; ++x) {
        bool any = false;
        for (uint32_t y = 0; y < c.height && !any; ++y) {
            any = Ink(c.px(x, y));
        }
        EXPECT_TRUE(any) << "gap at column " << x;
    }
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 200, 6);
    // Isolated letters, separated by spaces, do leave gaps: the check above can fail.
    Canvas apart(400, 100);
    ASSERT_EQ(Draw(apart, "\xD8\xA8 \xD9\x8A \xD8\xAA"), 0);
    const Box apartInk = subtest::BoundingBox(apart, Ink);
    int gaps = 0;
    // Counts the columns without ink between the first and last inked ones, the same scan as above
    // but on letters that cannot join.
    for (int x = apartInk.x0; x <= apartInk.x1; ++x) {
        bool any = false;
        for (uint32_t y = 0; y < apart.height && !any; ++y) {
            any = Ink(apart.px(x, y));
        }
        gaps += any ? 0 : 1;
    }
    EXPECT_GT(gaps, 3);
}

TEST_F(SubtitleRender, LeftAlignedArabicStartsAtTheBorder) {
    Canvas c(400, 100);
    engine->SetAlignment(0);
    ASSERT_EQ(Draw(c, kArabicWord + " 12"), 0);
    const Box left = subtest::BoundingBox(c, Ink);
    // The alignment stays on the engine between draws, so it has to be changed before the centred
    // drawing.
    engine->SetAlignment(1);
    Canvas centred(400, 100);
    ASSERT_EQ(Draw(centred, kArabicWord + " 12"), 0);
    const Box mid = subtest::BoundingBox(centred, Ink);
    // Nothing is cut at the left edge: the line keeps its width.
    EXPECT_LE(left.x0, 4);
    // A left-aligned line that started off the canvas would lose columns and come out narrower
    // than the centred one.
    EXPECT_EQ(left.width(), mid.width());
    EXPECT_NEAR((mid.x0 + mid.x1) / 2.0, 200, 6);
}

TEST_F(SubtitleRender, RightToLeftShadowFallsToTheRight) {
    Canvas plain(400, 100), shadow(400, 100);
    ASSERT_EQ(Draw(plain, kArabicWord), 0);
    style.drawType = 1;
    ASSERT_EQ(Draw(shadow, kArabicWord), 0);
    const Box a = subtest::BoundingBox(plain, Ink);
    const Box b = subtest::BoundingBox(shadow, Ink);
    // A shadow mirrored for right-to-left text would move the left edge instead; here only the
    // right edge moves, by 5 columns.
    EXPECT_EQ(b.x0, a.x0);
    EXPECT_EQ(b.x1 - a.x1, 25 / 5);
}

TEST_F(SubtitleRender, ReferenceImages) {
    style.bkColor = 0x80000000;
    style.bottomPos = 8;
    struct Ref {
        const char* file;
        std::string text;
    } refs[] = {
        {"latin_two_lines.png", "Two lines of text\nthe second one longer, centred"},
        {"arabic.png", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9"
                       "\xD8\xA7\xD9\x84\xD9\x85 2024"},  // مرحبا بالعالم 2024
        {"hebrew.png", kHebrew},
        {"cjk.png", kCjk + " CJK"},
    };
    for (const Ref& r : refs) {
        Canvas c(480, 120);
        ASSERT_EQ(Draw(c, r.text), 0) << r.file;
        // Comes before the comparison so that, when references are being rewritten, an empty
        // drawing is not saved as one.
        ASSERT_FALSE(subtest::BoundingBox(c, Ink).empty()) << r.file;
        ExpectLikeReference(c, r.file);
    }
}

}  // namespace
