// What a post leaves in a surface buffer that held earlier posts: the stand-in surface cycles
// through its slots, so every slot keeps what was drawn into it last. Each queued buffer must
// hold exactly what a fresh manager draws for the same text and settings into a new buffer:
// nothing of earlier texts, pictures or buffers may show, whatever the manager keeps between
// posts (cleared rows, cached glyphs, the record of what a slot shows).
#include <gtest/gtest.h>

#include <lqfake/lqfake.h>
#include <sys/mman.h>
#include <unistd.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/testing.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LqSubtitleManager.h"
#include "SubtitleSurfaceSupport.h"
#include "SubtitleTestSupport.h"

using namespace android;
using yqgfx::FakeGraphicBufferProducer;

namespace {

constexpr uint32_t kReferenceSo = 9;

// A producer that keeps a descriptor of every buffer it hands out, so that a test can write
// into a slot's memory as the 2-D engine does (straight into the buffer, not through a lock).
class WritableProducer : public FakeGraphicBufferProducer {
public:
    ~WritableProducer() override {
        for (auto& kv : mFds) close(kv.second);
    }
    ::android::hardware::Return<void> requestBuffer(int32_t slot, requestBuffer_cb cb) override {
        return FakeGraphicBufferProducer::requestBuffer(
                slot, [&](yqgfx::bq::Status status, const yqgfx::bq::HardwareBuffer& buffer,
                          uint32_t generation) {
                    const native_handle_t* h = buffer.nativeHandle.getNativeHandle();
                    if (h != nullptr && h->numFds > 0) {
                        auto it = mFds.find(slot);
                        if (it != mFds.end()) close(it->second);
                        mFds[slot] = dup(h->data[0]);
                    }
                    if (mScribbleOnRequest) {
                        mScribbleOnRequest = false;
                        Scribble(slot, size_t(buffer.stride) * buffer.height * 4, 0x5A);
                    }
                    cb(status, buffer, generation);
                });
    }
    // Fills the first `bytes` bytes of the slot's buffer with `value`.
    bool Scribble(int32_t slot, size_t bytes, uint8_t value) {
        auto it = mFds.find(slot);
        if (it == mFds.end()) return false;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, it->second, 0);
        if (p == MAP_FAILED) return false;
        memset(p, value, bytes);
        munmap(p, bytes);
        return true;
    }

    // The next buffer handed out holds something already (memory used before).
    void ScribbleOnNextRequest() { mScribbleOnRequest = true; }

private:
    std::map<int32_t, int> mFds;
    bool mScribbleOnRequest = false;
};

using Settings = std::function<void(LqSubtitleManager&)>;

struct Change {
    const char* name;
    Settings settings;
};

class SubtitleCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqgfx::SetFenceWaitForTest(&yqgfx::PollFenceNow);
        if (!subtest::MakeStandardFonts(root)) {
            GTEST_SKIP() << "fonts missing: " << root.missing();
        }
    }
    void TearDown() override {
        manager.clear();
        producer.clear();
        yqgfx::SetFenceWaitForTest(nullptr);
        lqfake::Reset();
    }
    // Applies a change to the manager under test and answers every change made so far, for
    // the fresh manager to repeat.
    Settings Apply(const Change& change, std::vector<Settings>& applied) {
        change.settings(*manager);
        applied.push_back(change.settings);
        return [applied](LqSubtitleManager& m) {
            for (const Settings& s : applied) s(m);
        };
    }
    void Start(uint32_t width, uint32_t height) {
        mWidth = width;
        mHeight = height;
        producer = new WritableProducer;
        producer->SetDefaultBufferSize(width, height);
        producer->SetFrameRecording(1, true);  // the tests look at the last frame only
        manager = New(producer, subtest::kSoHandle);
    }
    static sp<LqSubtitleManager> New(const sp<FakeGraphicBufferProducer>& p, uint32_t so) {
        sp<LqSubtitleManager> m = new LqSubtitleManager(1);
        EXPECT_EQ(m->SetSubSurface(p, 0), 0);
        EXPECT_EQ(subtest::RegisterCallbacks(m, so), 0);
        EXPECT_EQ(m->SetBkgroundcolor(0x80000000), 0);
        return m;
    }
    // Pixels of the one buffer that a fresh manager on a fresh surface queues for the text.
    std::vector<uint8_t> Reference(const std::string& text, const Settings& settings,
                                   uint32_t width = 0, uint32_t height = 0) {
        sp<FakeGraphicBufferProducer> p = new FakeGraphicBufferProducer;
        p->SetDefaultBufferSize(width != 0 ? width : mWidth, height != 0 ? height : mHeight);
        sp<LqSubtitleManager> m = New(p, kReferenceSo);
        if (settings) settings(*m);
        EXPECT_EQ(subtest::PostText(text, 0, 2000, 1, kReferenceSo), 0);
        yqgfx::QueuedFrame frame = p->LastFrame();
        EXPECT_EQ(frame.frameNumber, 1u);
        p->SetFrameRecording(0, false);  // nothing of the clear at the manager's end
        return std::move(frame.pixels);
    }
    // Posts the text and checks the queued buffer against a fresh manager's; answers its slot.
    int32_t PostAndCompare(const std::string& text, const Settings& settings,
                           const std::string& what) {
        return PostAndCompareWith(text, Reference(text, settings), what);
    }
    // The same against pixels a fresh manager drew for the text before.
    int32_t PostAndCompareWith(const std::string& text, const std::vector<uint8_t>& expected,
                               const std::string& what) {
        const uint64_t before = producer->FrameCount();
        EXPECT_EQ(subtest::PostText(text), 0) << what;
        const yqgfx::QueuedFrame frame = producer->LastFrame();
        EXPECT_EQ(frame.frameNumber, before + 1) << what;
        if (frame.frameNumber != before + 1) return -1;
        EXPECT_TRUE(frame.pixels == expected) << what << " (slot " << frame.slot << ")";
        return frame.slot;
    }

    subtest::FontRoot root;
    sp<WritableProducer> producer;
    sp<LqSubtitleManager> manager;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

const char kLong[] = "A long first line of this subtitle, wide across the screen\nand its second";
const char kShort[] = "Short";

TEST_F(SubtitleCanvas, ShrinkingAndMovingTextLeavesNothingInCyclingSlots) {
    Start(960, 540);
    struct Step {
        const char* text;
        int bottom;
        uint32_t background;
    };
    const Step steps[] = {
            {kLong, 0, 0x80000000},  {kLong, 0, 0x80000000},  {kLong, 0, 0x80000000},
            {kShort, 0, 0x80000000}, {kShort, 0, 0x80000000}, {kShort, 120, 0x80000000},
            {kShort, 120, 0x80000000}, {"One\nTwo\nThree", 300, 0x80000000},
            {kLong, 40, 0},          {kShort, 40, 0},         {kShort, 0, 0x40102030},
            {kLong, 0, 0x80000000},  {kShort, 500, 0x80000000}, {kShort, 0, 0x80000000},
    };
    std::set<int32_t> slots;
    int n = 0;
    for (const Step& s : steps) {
        const Settings settings = [&s](LqSubtitleManager& m) {
            m.SetVertical(s.bottom);
            m.SetBkgroundcolor(s.background);
        };
        settings(*manager);
        slots.insert(PostAndCompare(s.text, settings, "step " + std::to_string(n++)));
    }
    EXPECT_GE(slots.size(), 3u);

    // A clear queues an empty buffer into a slot that showed text.
    ASSERT_EQ(lqfake::SoClear(subtest::kSoHandle, nullptr), 0);
    EXPECT_TRUE(subtest::AllZero(producer->LastFrame()));
}

// Texts of other widths, places and background colours follow each other in the cycling slots:
// each slot's buffer is only partly written where it is known to hold the background already,
// and must still match a fresh manager's whatever the slot showed before.
TEST_F(SubtitleCanvas, WidthPlaceAndBackgroundChangesDrawAsAFreshManager) {
    Start(960, 540);
    struct Step {
        const char* text;
        int bottom;
        uint32_t background;
        int alignment;
        int horizontal;  // < 0: not set
    };
    const char kWide[] = "A very wide line of subtitle text that runs nearly across the screen";
    const char kNarrow[] = "Mid";
    const Step steps[] = {
            {kWide, 0, 0x80000000, 1, -1},       {kNarrow, 0, 0x80000000, 1, -1},
            {kLong, 0, 0x80000000, 1, -1},       {kNarrow, 10, 0x80000000, 0, -1},
            {kWide, 25, 0x80000000, 2, -1},      {kNarrow, 25, 0, 2, -1},
            {kWide, 25, 0, 1, -1},               {kNarrow, 12, 0, 0, -1},
            {kLong, 30, 0x40102030, 1, -1},      {kNarrow, 30, 0x40102030, 2, -1},
            {kWide, 45, 0x80000000, 0, -1},      {kLong, 60, 0, 1, -1},
            {kNarrow, 0, 0x00102030, 1, -1},     {kWide, 0, 0x80000000, 1, 20},
            {kNarrow, 0, 0x80000000, 1, 80},     {kLong, 18, 0x80000000, 1, 50},
            {kNarrow, 5, 0, 2, 35},              {kWide, 5, 0, 0, 60},
            {kNarrow, 40, 0x80000000, 1, 90},
    };
    // The steps twice over, so that each slot sees other pairs; a clear comes in between.
    for (int round = 0; round < 2; ++round) {
        int n = 0;
        for (const Step& s : steps) {
            const bool placed = s.horizontal >= 0;
            const Settings settings = [&s, placed, round](LqSubtitleManager& m) {
                m.SetVertical(s.bottom);
                m.SetBkgroundcolor(s.background);
                m.SetAlignment(s.alignment);
                if (placed) m.SetHorizontal(s.horizontal);
            };
            if (round == 1 && n == 13) {
                // A clear leaves a slot empty; the next text into it starts from there.
                ASSERT_EQ(lqfake::SoClear(subtest::kSoHandle, nullptr), 0);
                EXPECT_TRUE(subtest::AllZero(producer->LastFrame()));
            }
            settings(*manager);
            PostAndCompare(s.text, settings,
                           "round " + std::to_string(round) + " step " + std::to_string(n++));
        }
        if (round == 0) {
            // A fresh manager for the second round: placement is not undone by a setting.
            manager.clear();
            manager = New(producer, subtest::kSoHandle);
        }
    }
}

TEST_F(SubtitleCanvas, TextAfterAPictureLeavesNothingOfThePicture) {
    Start(640, 360);
    for (int i = 0; i < 3; ++i) {
        PostAndCompare(kShort, nullptr, "text before");
    }
    const auto bitmap = lqfake::SoBitmapItem(std::vector<uint8_t>(16 * 4, 1), 16, 4, 1000, 2000);
    ASSERT_EQ(lqfake::SoDraw(subtest::kSoHandle, bitmap), 0);
    const int32_t pictureSlot = producer->LastFrame().slot;
    // The 2-D engine draws the picture into the buffer outside the manager's locks and views.
    ASSERT_TRUE(producer->Scribble(pictureSlot, size_t(640) * 360 * 4, 0xA5));
    // Texts cycle through every slot again, the picture's one included.
    bool reused = false;
    for (int i = 0; i < 8; ++i) {
        reused = PostAndCompare(kShort, nullptr, "text after " + std::to_string(i)) ==
                         pictureSlot ||
                 reused;
    }
    EXPECT_TRUE(reused);
}

TEST_F(SubtitleCanvas, ChangedFontSizeTypeAndFaceDrawAsAFreshManager) {
    Start(960, 540);
    for (int i = 0; i < 4; ++i) {
        PostAndCompare(kLong, nullptr, "warm " + std::to_string(i));
    }
    ASSERT_TRUE(root.copy(subtest::kDejaVuSansFont, "DejaVuSans-Regular.ttf"));
    const std::string dejavu = "/vendor/etc/fonts/DejaVuSans-Regular.ttf";
    const Change changes[] = {
            {"size 40", [](LqSubtitleManager& m) { m.SetFontSize(40); }},
            {"italic", [](LqSubtitleManager& m) { m.SetFontDrawType(4); }},
            {"hollow", [](LqSubtitleManager& m) { m.SetFontDrawType(2); }},
            {"embolden", [](LqSubtitleManager& m) { m.SetFontDrawType(3); }},
            {"shadow", [](LqSubtitleManager& m) { m.SetFontDrawType(1); }},
            {"normal again", [](LqSubtitleManager& m) { m.SetFontDrawType(0); }},
            {"other face",
             [&dejavu](LqSubtitleManager& m) { m.SetFontPath(dejavu.c_str()); }},
            {"size 20", [](LqSubtitleManager& m) { m.SetFontSize(20); }},
            {"colour", [](LqSubtitleManager& m) { m.SetSubColor(0x20C040); }},
            {"left", [](LqSubtitleManager& m) { m.SetAlignment(0); }},
            {"horizontal 30", [](LqSubtitleManager& m) { m.SetHorizontal(30); }},
    };
    std::vector<Settings> applied;
    for (const Change& c : changes) {
        const Settings all = Apply(c, applied);
        // Twice: the second post may reuse what the first one left or cached.
        const std::vector<uint8_t> expected = Reference(kLong, all);
        PostAndCompareWith(kLong, expected, c.name);
        PostAndCompareWith(kLong, expected, std::string(c.name) + " again");
        PostAndCompare(kShort, all, std::string(c.name) + " short");
    }
}

// Every slot already shows the text; each change of a setting must show at the next post.
TEST_F(SubtitleCanvas, SettingChangesShowInSlotsThatShowTheSameText) {
    Start(640, 360);
    const std::vector<uint8_t> first = Reference(kLong, nullptr);
    for (int i = 0; i < 8; ++i) {
        PostAndCompareWith(kLong, first, "fill every slot");
    }
    const Change changes[] = {
            {"text colour", [](LqSubtitleManager& m) { m.SetSubColor(0xFF2000); }},
            {"background", [](LqSubtitleManager& m) { m.SetBkgroundcolor(0x60FFFF00); }},
            {"vertical", [](LqSubtitleManager& m) { m.SetVertical(77); }},
            {"left", [](LqSubtitleManager& m) { m.SetAlignment(0); }},
            {"right", [](LqSubtitleManager& m) { m.SetAlignment(2); }},
            {"horizontal", [](LqSubtitleManager& m) { m.SetHorizontal(20); }},
            {"font space", [](LqSubtitleManager& m) { m.SetFontspace(3); }},
            {"line spacing", [](LqSubtitleManager& m) { m.SetLineSpacing(12); }},
            {"border", [](LqSubtitleManager& m) { m.SetBorder(40, 30); }},
            {"start y", [](LqSubtitleManager& m) { m.SetStartPos(0, 9); }},
            {"font size", [](LqSubtitleManager& m) { m.SetFontSize(31); }},
            {"italic", [](LqSubtitleManager& m) { m.SetFontDrawType(4); }},
            {"outline", [](LqSubtitleManager& m) { m.SetFontDrawType(5); }},
            {"normal", [](LqSubtitleManager& m) { m.SetFontDrawType(0); }},
    };
    std::vector<Settings> applied;
    for (const Change& c : changes) {
        const Settings all = Apply(c, applied);
        const std::vector<uint8_t> expected = Reference(kLong, all);
        PostAndCompareWith(kLong, expected, c.name);
        // A redraw of the unchanged text into the slot that still shows it from before the
        // change comes round after the other slots.
        for (int i = 0; i < 6; ++i) {
            PostAndCompareWith(kLong, expected,
                               std::string(c.name) + " round " + std::to_string(i));
        }
    }
}

// Outlined text (draw type 5) keeps its stroked glyphs between posts and leaves a slot that
// already shows the same outline as it is: every queued buffer still holds what a fresh
// manager (which strokes every glyph anew) draws.
TEST_F(SubtitleCanvas, OutlinedTextDrawsAsAFreshManagerInCyclingSlots) {
    Start(640, 360);
    const char kOther[] = "Other words, other glyphs";
    struct Step {
        const char* name;
        Settings change;  // null: none
        const char* text;
        int posts;
    };
    const Step steps[] = {
            {"outline", [](LqSubtitleManager& m) { m.SetFontDrawType(5); }, kLong, 8},
            {"short", nullptr, kShort, 3},
            {"long again", nullptr, kLong, 7},
            {"other text", nullptr, kOther, 2},
            {"colour", [](LqSubtitleManager& m) { m.SetSubColor(0x20C040); }, kOther, 7},
            {"vertical", [](LqSubtitleManager& m) { m.SetVertical(50); }, kOther, 7},
            {"right", [](LqSubtitleManager& m) { m.SetAlignment(2); }, kOther, 7},
            {"font space", [](LqSubtitleManager& m) { m.SetFontspace(6); }, kOther, 7},
            {"font size", [](LqSubtitleManager& m) { m.SetFontSize(40); }, kLong, 7},
            {"background", [](LqSubtitleManager& m) { m.SetBkgroundcolor(0x80FF0000); }, kLong, 7},
    };
    std::vector<Settings> applied;
    Settings all;
    for (const Step& step : steps) {
        if (step.change) all = Apply(Change{step.name, step.change}, applied);
        const std::vector<uint8_t> expected = Reference(step.text, all);
        for (int i = 0; i < step.posts; ++i) {
            PostAndCompareWith(step.text, expected, std::string(step.name) + " " + std::to_string(i));
        }
    }
}

TEST_F(SubtitleCanvas, NewOrResizedBuffersStartWithoutTheSlotsRecord) {
    Start(640, 360);
    for (int i = 0; i < 6; ++i) {
        PostAndCompare(kShort, nullptr, "first size");
    }
    // The same text again into re-allocated buffers: what the old buffer showed is not there.
    for (int i = 0; i < 3; ++i) {
        producer->ScriptDequeue({-1, yqgfx::FenceKind::None, true});
        PostAndCompare(kShort, nullptr, "re-allocated " + std::to_string(i));
    }
    // A re-allocated buffer whose memory holds something else (as memory handed out again
    // may): it is cleared whole, whatever the slot showed before.
    for (int i = 0; i < 3; ++i) {
        producer->ScriptDequeue({-1, yqgfx::FenceKind::None, true});
        producer->ScribbleOnNextRequest();
        PostAndCompare(kShort, nullptr, "used memory " + std::to_string(i));
    }
    // Another buffer size: every slot's buffer is made again.
    producer->SetDefaultBufferSize(800, 300);
    mWidth = 800;
    mHeight = 300;
    for (int i = 0; i < 8; ++i) {
        PostAndCompare(i % 2 == 0 ? kLong : kShort, nullptr, "resized " + std::to_string(i));
    }
}

// The glyph cache stays within its bounds over many different characters and still draws as
// a fresh engine does.
TEST_F(SubtitleCanvas, GlyphCacheStaysBoundedOverManyCharacters) {
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
    ASSERT_EQ(engine->Init(1920, 1080), 0);
    SubtitleTextStyle style;
    style.bkColor = 0x80000000;
    style.fontSize = 12;
    for (int round = 0; round < 4; ++round) {
        std::string text;
        for (int i = 0; i < 900; ++i) {
            const uint32_t code = 0x4E00 + round * 900 + i;  // CJK ideographs
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
        subtest::Canvas canvas(1920, 1080);
        ASSERT_EQ(subtest::Render(*engine, canvas, text, style), 0);
        EXPECT_LE(engine->Srt()->GlyphCache().Size(), SubtitleGlyphCache::kMaxEntries + 1024);
        EXPECT_LE(engine->Srt()->GlyphCache().Bytes(), SubtitleGlyphCache::kMaxBytes + (8u << 20));
        sp<SubtitleTextEngine> fresh = new SubtitleTextEngine(0);
        ASSERT_EQ(fresh->Init(1920, 1080), 0);
        subtest::Canvas expected(1920, 1080);
        ASSERT_EQ(subtest::Render(*fresh, expected, text, style), 0);
        EXPECT_TRUE(canvas.pixels == expected.pixels) << "round " << round;
    }
    EXPECT_GE(engine->Srt()->GlyphCache().Generation(), 2u);
}

}  // namespace
