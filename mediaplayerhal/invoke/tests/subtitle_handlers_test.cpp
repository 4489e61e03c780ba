// Subtitle commands through the player session: the text settings of the subtitle manager,
// track selection and description, encoding, timing offsets, external files and frame packing.
#include "handler_fixture.h"

#include <yqgfx/FakeProducer.h>

#include "LqSubtitleManager.h"
#include "SubtitleTestSupport.h"

using namespace android;
using namespace invoketest;

namespace {

// The bit pattern 0x80000000 read as a signed 32-bit value, which is -2147483648.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);

// One program with two subtitles: index 0 is text in "eng" with code type 4, index 1 is a bitmap
// with an empty language and the external flag set. Stream 0, the text one, is current, so tests
// that need the bitmap have to switch first.
lqfake::FileDesc SubtitleFile() {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    LQ_FORMAT_SUB_INFO_S text = lqfake::MakeSubtitle(0, 1, "eng");
    text.u32CodeType = 4;
    LQ_FORMAT_SUB_INFO_S bitmap = lqfake::MakeSubtitle(1, 6, "");
    bitmap.u32ExtSubFlag = 1;
    f.programs[0].subtitle = {text, bitmap};
    f.streams.u16SubStreamId = 0;
    return f;
}

class SubtitleHandlers : public HandlerTest {};

// The rows share one manager and run in order, so each read depends on the writes above it. Shadow
// 5 reads back as 1, because any non-zero argument means on. Hollow 1 then turns shadow off,
// hollow 0 brings the style back to 0, and the refused style 9 leaves the 3 set before it.
TEST_F(SubtitleHandlers, DrawTypeSettersMapTheirArguments) {
    Prepared();
    RunRows({
        {"shadow from 5", {I(5118), I(5)}, {I(0)}},
        {"shadow on", {I(5119)}, {I(0), I(1)}},
        {"hollow off", {I(5121)}, {I(0), I(0)}},
        {"hollow from 1", {I(5120), I(1)}, {I(0)}},
        {"hollow on", {I(5121)}, {I(0), I(1)}},
        {"shadow off", {I(5119)}, {I(0), I(0)}},
        {"hollow from 0", {I(5120), I(0)}, {I(0)}},
        {"style 0", {I(5134)}, {I(0), I(0)}},
        {"shadow from 0 unchanged", {I(5118), I(0)}, {I(0)}},
        {"style 3", {I(5133), I(3)}, {I(0)}},
        {"style read back", {I(5134)}, {I(0), I(3)}},
        {"style refused by the manager", {I(5133), I(9)}, {I(-1)}},
        {"style kept", {I(5134)}, {I(0), I(3)}},
    });
}

// Both colors have their top bit set, so they show that the value travels as unsigned 32 bits and
// comes back unchanged.
TEST_F(SubtitleHandlers, ColorsAndPlacement) {
    Prepared();
    RunRows({
        {"color", {I(5114), U(0xff00ff00u)}, {I(0)}},
        {"color read back", {I(5115)}, {I(0), U(0xff00ff00u)}},
        {"background", {I(5116), U(0x80000000u)}, {I(0)}},
        {"background read back", {I(5117)}, {I(0), U(0x80000000u)}},
        {"position", {I(5106), I(100), I(50)}, {I(0)}},
        {"position read back", {I(5107)}, {I(0), I(100), I(50)}},
        {"disable read", {I(5136)}, {I(0), I(0)}},
    });
    // Without the client's subtitle surface nothing is disabled.
    EXPECT_EQ(Run({I(5135), I(1)}), Reply({I(-1)}));
    // The refused call must leave the stored flag as it was, still 0.
    EXPECT_EQ(Run({I(5136)}), Reply({I(0), I(0)}));
}

TEST_F(SubtitleHandlers, PathsAreCheckedAndConverted) {
    Prepared();
    RunRows({
        {"empty font path", {I(5126), S("")}, {I(-1)}},
        {"empty configuration path", {I(5140), S("")}, {I(-1)}},
        {"font path too long", {I(5126), S(std::string(4096, 'a'))}, {I(-1)}},
    });
    const std::string path = "/vendor/fonts/sub.ttf";
    // Setting the path directly first shows what the manager answers for it on this machine, and
    // the command has to give the same answer. The second path is set in between so that a command
    // which did nothing could not pass the read-back on a leftover value.
    sp<LqSubtitleManager> manager = player->GetSubManager();
    const int32_t set = manager->SetFontPath(path.c_str());
    manager->SetFontPath("/other.ttf");
    EXPECT_EQ(Run({I(5126), S(path)}), Reply({I(set)}));
    // The read-back has a known value only when the manager accepted the path.
    if (set == 0) EXPECT_EQ(Run({I(5127)}), Reply({I(0), S(path)}));
}

// After the status and the count of 2, the description holds four values for each subtitle: 0, 0,
// "eng", 1 for the text one and 1, 1, "-", 6 for the bitmap one. An empty language is sent as "-".
// Valid indexes are 0 and 1, so 2 is refused.
TEST_F(SubtitleHandlers, TrackDescriptionAndSelection) {
    lqfake::FileDesc file = SubtitleFile();
    Prepared(&file);
    RunRows({
        {"info", {I(5103)}, {I(0), I(2), I(0), I(0), S("eng"), I(1), I(1), I(1), S("-"), I(6)}},
        {"current", {I(5102)}, {I(0), I(0)}},
        {"text is not bitmap", {I(5139)}, {I(0), I(0)}},
        {"code type", {I(5129)}, {I(0), I(4)}},
        {"index = count", {I(5101), I(2)}, {I(-1)}},
        {"negative index", {I(5101), I(-1)}, {I(-1)}},
        {"the current index", {I(5101), I(0)}, {I(0)}},
    });
    // From here the stream ids cannot be read. The two description commands turn the error into
    // -1, while the other three pass the middleware's -6 on, and callers may see either form.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -6);
    RunRows({
        {"info without ids", {I(5103)}, {I(-1)}},
        {"current without ids", {I(5102)}, {I(-1)}},
        {"bitmap flag without ids", {I(5139)}, {I(-6)}},
        {"code type without ids", {I(5129)}, {I(-6)}},
        {"select without ids", {I(5101), I(1)}, {I(-6)}},
    });
}

// With no subtitle current, the three commands differ: the bitmap flag answers -1 followed by a 0,
// the code type answers -1 alone, and the cut method counts as done and answers 0.
TEST_F(SubtitleHandlers, WithoutCurrentSubtitle) {
    lqfake::FileDesc file = SubtitleFile();
    file.streams.u16SubStreamId = LQ_SVR_PLAYER_STREAM_NONE;
    file.keepNone = true;
    Prepared(&file);
    RunRows({
        {"bitmap flag", {I(5139)}, {I(-1), I(0)}},
        {"code type", {I(5129)}, {I(-1)}},
        {"cut method on no subtitle", {I(5315), I(1)}, {I(0)}},
    });
}

TEST_F(SubtitleHandlers, EncodingRange) {
    lqfake::FileDesc file = SubtitleFile();
    Prepared(&file);
    RunRows({
        {"34", {I(5128), I(34)}, {I(-22)}},
        {"negative", {I(5128), I(-1)}, {I(-22)}},
    });
    // Both values were refused before anything was sent to the middleware. This has to be checked
    // before the accepted call below.
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke"), 0u);
    // 33 is the highest accepted value. Only the status of the call and the reply's size are
    // checked, four bytes for a single 32-bit result, not the result itself.
    const Answer a = Run({I(5128), I(33)});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.reply.size(), 4u);
}

TEST_F(SubtitleHandlers, TimeSyncReplacesTheThreeOffsets) {
    Prepared();
    RunRows({
        {"set", {I(5130), I(10), I(-20), I(30)}, {I(0)}},
        {"get", {I(5131)}, {I(0), I(10), I(-20), I(30)}},
    });
    // Failing only the read makes the set command fail too, which shows that it reads the present
    // record before it writes. Set answers with kFail, while get passes the -2 on.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_SYNC, -2);
    RunRows({
        {"set without record", {I(5130), I(1), I(2), I(3)}, {I(kFail)}},
        {"get without record", {I(5131)}, {I(-2)}},
    });
}

// Size, alignment, letter and line spacing: each setter reaches the subtitle manager, its
// getter reads it back, and the text on screen is drawn again only when a value changed.
TEST_F(SubtitleHandlers, TextLayoutSettersRedrawOnlyOnAChange) {
    subtest::FontRoot fonts;
    if (!subtest::MakeStandardFonts(fonts)) GTEST_SKIP() << "fonts missing: " << fonts.missing();
    sp<yqgfx::FakeGraphicBufferProducer> surface = new yqgfx::FakeGraphicBufferProducer;
    surface->SetDequeueFence(yqgfx::FenceKind::Signalled);
    // A quarter of the reference size: values that are multiples of 4 survive the scaling.
    surface->SetDefaultBufferSize(480, 270);
    surface->SetFrameRecording(64, false);
    ASSERT_EQ(0, static_cast<int32_t>(player->setSubtitleSurface(surface, 0)));
    lqfake::FileDesc file = SubtitleFile();
    Prepared(&file);
    ASSERT_EQ(0, static_cast<int32_t>(player->start()));
    ASSERT_EQ(Run({I(5144), I(1)}), Reply({I(0)}));   // the service draws the text itself
    ASSERT_EQ(0, lqfake::SoDraw(lqfake::SoHandle(handle), lqfake::SoTextItem("Shown", 0, 5000)));
    ASSERT_NE(0u, surface->FrameCount());

    struct Case {
        const char* name;
        int32_t set, get;
        int32_t step;       // the new value is the current one plus this, modulo `wrap` when set
        int32_t wrap;
        int32_t invalid;
        int32_t refusal;
    } cases[] = {
        {"font size", 5104, 5105, 4, 0, -1, -22},
        {"alignment", 5112, 5113, 1, 3, 3, -1},
        {"letter spacing", 5122, 5123, 4, 0, -1, -1},
        {"line spacing", 5124, 5125, 8, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer current = Run({I(c.get)});
        ASSERT_EQ(current.reply.size(), 8u);
        int32_t value = 0;
        memcpy(&value, current.reply.data() + 4, sizeof(value));
        ASSERT_EQ(current, Reply({I(0), I(value)}));
        uint64_t frames = surface->FrameCount();
        EXPECT_EQ(Run({I(c.set), I(value)}), Reply({I(0)}));   // the current value: no redraw
        EXPECT_EQ(surface->FrameCount(), frames);
        const int32_t changed = c.wrap != 0 ? (value + c.step) % c.wrap : value + c.step;
        EXPECT_EQ(Run({I(c.set), I(changed)}), Reply({I(0)}));
        EXPECT_EQ(surface->FrameCount(), frames + 1);
        EXPECT_EQ(Run({I(c.get)}), Reply({I(0), I(changed)}));
        frames = surface->FrameCount();
        EXPECT_EQ(Run({I(c.set), I(c.invalid)}), Reply({I(c.refusal)}));
        EXPECT_EQ(surface->FrameCount(), frames);
        EXPECT_EQ(Run({I(c.get)}), Reply({I(0), I(changed)}));
    }
}

// Bitmap subtitles follow the stream's 3-D packing; text subtitles are left alone.
TEST_F(SubtitleHandlers, CutMethodReadsThe3DFormatOnlyForBitmaps) {
    lqfake::FileDesc file = SubtitleFile();
    Prepared(&file);
    EXPECT_EQ(Run({I(5315), I(1)}), Reply({I(0)}));
    EXPECT_EQ(lqfake::Count("av_get_config"), 0u);
    // The bitmap is made current by writing the stream ids straight to the middleware, so that no
    // select command takes part in what is measured. The present ids are read first and only the
    // subtitle's is changed.
    lqSVR_PLAYER_STREAMID_S ids = StreamIds();
    ids.u16SubStreamId = 1;
    ASSERT_EQ(LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids), 0);
    // Clears the call log, so that the single av_get_config counted below belongs to the cut
    // command on the bitmap.
    lqfake::ClearCalls();
    EXPECT_EQ(Run({I(5139)}), Reply({I(0), I(1)}));
    EXPECT_EQ(Run({I(5315), I(0)}), Reply({I(0)}));
    EXPECT_EQ(lqfake::Count("av_get_config"), 1u);
    // With a bitmap current, a failed format read ends the command with that same error code.
    lqfake::Fail("av_get_config", -4);
    EXPECT_EQ(Run({I(5315), I(1)}), Reply({I(-4)}));
}

// The middleware reports the stream change inside the call that adds the file: the handler
// takes it, and with no subtitle selected before, the added stream becomes the current one.
TEST_F(SubtitleHandlers, ExternalFileReportedInsideTheCallIsSelected) {
    lqfake::FileDesc file = SubtitleFile();
    file.programs[0].subtitle.clear();
    file.streams.u16SubStreamId = LQ_SVR_PLAYER_STREAM_NONE;
    file.keepNone = true;
    Prepared(&file);
    ASSERT_EQ(StreamIds().u16SubStreamId, LQ_SVR_PLAYER_STREAM_NONE);
    EXPECT_EQ(Run({I(5132), S("/media/a.srt")}), Reply({I(0)}));
    EXPECT_EQ(StreamIds().u16SubStreamId, 0);
    EXPECT_EQ(player->GetCurSubtitleIndex(), 0);
}

// The middleware never reports the stream change: 0, then -110; the file stays added.
TEST_F(SubtitleHandlers, ExternalFileWaitTimesOut) {
    Prepared();
    // Without this the wait could end normally; it has to be set before the command that waits.
    lqfake::SetEventDelivery(LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED, lqfake::Delivery::Never);
    EXPECT_EQ(Run({I(5132), S("/media/a.srt")}), Reply({I(0), I(-110)}));
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_SetMedia"), 1u);
    // An empty name is refused with a lone -1, with no second value because no wait was started.
    EXPECT_EQ(Run({I(5132), S("")}), Reply({I(-1)}));
    // When the file cannot be added, the middleware's -3 is replaced by -1 and again no wait
    // result follows.
    lqfake::Fail("LQ_SVR_PLAYER_SetMedia", -3);
    EXPECT_EQ(Run({I(5132), S("/media/b.srt")}), Reply({I(-1)}));
}

}  // namespace
