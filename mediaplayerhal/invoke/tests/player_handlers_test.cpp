// Player commands through the player session: trick play and speeds (also from
// setPlaybackSettings), buffering, HLS records, switches, AV status figures and stream selection.
#include "handler_fixture.h"

#include <cstring>

#include <lqfake/devhal.h>

#include "VideoDisplaySetting.h"

using namespace android;
using namespace invoketest;

namespace {

// Here this value appears as a reply word under status 0, since Reply() sets the status to 0.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);

// The helpers read the fake's call log. Prepared() clears that log, so counts and payloads in the
// tests start after the calls made while preparing.
class PlayerHandlers : public HandlerTest {
protected:
    // Payload of the last middleware invoke `cmd` as int32 words.
    std::vector<int32_t> Payload(uint32_t cmd) {
        // An empty result means that no such call was logged, or that its payload held less than
        // one word. Bytes beyond the last whole word are dropped: 10 bytes give 2 words.
        std::vector<lqfake::Call> calls = lqfake::Calls("LQ_SVR_PLAYER_Invoke", cmd);
        if (calls.empty()) return {};
        const std::vector<uint8_t>& b = calls.back().bytes;
        std::vector<int32_t> words(b.size() / 4);
        memcpy(words.data(), b.data(), words.size() * 4);
        return words;
    }
    // Speeds come back in call order, which lets one comparison check both the encoding and that
    // refused speeds were never sent.
    std::vector<int32_t> TPlaySpeeds() {
        std::vector<int32_t> speeds;
        for (const lqfake::Call& c : lqfake::Calls("LQ_SVR_PLAYER_TPlay")) {
            speeds.push_back(static_cast<int32_t>(c.args.at(0)));
        }
        return speeds;
    }
};

TEST_F(PlayerHandlers, TrickPlaySpeedsAreEncoded) {
    Prepared();
    // Forward and rewind count in 1024ths: 2 becomes 2048 or -2048. The trick speed counts in
    // hundredths: 1 and 50 become 150. 0x200000 * 1024 is 2^31, one more than an int32 holds, and
    // 21474836 * 100 + 99 is 2147483699, which is 52 too many. Forward refuses with -22, the other
    // two with -1.
    RunRows({
        {"forward 2", {I(5200), I(2)}, {I(0)}},
        {"rewind 2", {I(5201), I(2)}, {I(0)}},
        {"trick speed 1.50", {I(5346), I(1), I(50)}, {I(0)}},
        {"negative forward", {I(5200), I(-1)}, {I(-22)}},
        {"negative rewind", {I(5201), I(-1)}, {I(-1)}},
        {"forward overflows", {I(5200), I(0x200000)}, {I(-22)}},
        {"rewind overflows", {I(5201), I(0x200000)}, {I(-1)}},
        {"trick speed overflows", {I(5346), I(0x7fffffff / 100), I(99)}, {I(-1)}},
    });
    EXPECT_EQ(TPlaySpeeds(), (std::vector<int32_t>{2048, -2048, 150}));
    // The middleware's own code is not passed on for trick play: -5 becomes kFail.
    lqfake::Fail("LQ_SVR_PLAYER_TPlay", -5);
    EXPECT_EQ(Run({I(5201), I(1)}), Reply({I(kFail)}));
}

TEST_F(PlayerHandlers, TrickPlayNeedsAVideoFileThatIsNotLive) {
    lqfake::FileDesc live = lqfake::SimpleFile(0);
    lqfake::DescribeFile(kUrl, live);
    Prepared(&live);
    // Prepared() makes the source VOD; turn this one live for the guard.
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    // The pointer leads to the file information the handlers will read, so writing through it
    // changes what they see. The test depends on this not being a copy.
    ASSERT_EQ(LQ_SVR_PLAYER_GetFileInfo(handle, &info), 0);
    info->eSourceType = LQ_FORMAT_SOURCE_LIVE;
    // Forward 2 and rewind 2 are accepted on a VOD source, so the -1 here comes from the live
    // source and not from the speed.
    RunRows({
        {"forward", {I(5200), I(2)}, {I(-1)}},
        {"rewind", {I(5201), I(2)}, {I(-1)}},
        {"trick", {I(5346), I(2), I(0)}, {I(-1)}},
    });
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_TPlay"), 0u);
}

// Being prepared is not enough: the command is refused with -1 and no Resume is sent. After start
// and a forward command the queue is in STATE_FORWARD, and the same command is accepted. The final
// count of 1 covers the whole test, so neither start nor the refused attempt resumed anything.
TEST_F(PlayerHandlers, StopFastPlayOnlyWhileTrickPlaying) {
    Prepared();
    EXPECT_EQ(Run({I(5199)}), Reply({I(-1)}));
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Resume"), 0u);
    ASSERT_EQ(static_cast<int32_t>(player->start()), 0);
    ASSERT_EQ(Run({I(5200), I(2)}), Reply({I(0)}));
    ASSERT_EQ(player->GetCmdQueue()->GetState(), static_cast<uint32_t>(STATE_FORWARD));
    EXPECT_EQ(Run({I(5199)}), Reply({I(0)}));
    EXPECT_EQ(lqfake::State(handle), LQ_SVR_PLAYER_STATE_PLAY);
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Resume"), 1u);
}

// setPlaybackSettings reaches the middleware's normal-speed command with integer and fraction.
TEST_F(PlayerHandlers, NormalSpeedFromPlaybackSettings) {
    Prepared();
    // The payload of this command is two int32 words, 8 bytes in all.
    lqfake::SetInvokePayloadSize(88, 8);
    LqMediaPlayer::HPlaybackRate rate{};
    // 1.5 is exact in binary floating point, so the fraction arrives as exactly 500 thousandths
    // and needs no tolerance.
    rate.mSpeed = 1.5f;
    EXPECT_EQ(static_cast<int32_t>(player->setPlaybackSettings(rate)), 0);
    EXPECT_EQ(Payload(88), (std::vector<int32_t>{1, 500}));
    EXPECT_EQ(Run({I(5510), I(2), I(0)}), Reply({I(0)}));
    EXPECT_EQ(Payload(88), (std::vector<int32_t>{2, 0}));
    // Unlike trick play, this command hands the middleware's code to the client unchanged.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 88, -3);
    EXPECT_EQ(Run({I(5510), I(1), I(0)}), Reply({I(-3)}));
}

TEST_F(PlayerHandlers, BufferConfigurationRoundTrips) {
    Prepared();
    // The words are total, start, enough and time-out. A start that is negative or not below
    // enough, an enough above the total, and a time-out of 0 are refused. Each read back follows
    // its accepted setting directly, so the order of rows matters. A bad size answers -22, a bad
    // time -1.
    RunRows({
        {"size", {I(5306), I(4096), I(512), I(1024), I(30)}, {I(0)}},
        {"size read back", {I(5307)}, {I(0), I(4096), I(512), I(1024), I(30)}},
        {"start = enough", {I(5306), I(100), I(50), I(50), I(1)}, {I(-22)}},
        {"enough above total", {I(5306), I(100), I(0), I(101), I(1)}, {I(-22)}},
        {"negative start", {I(5306), I(100), I(-1), I(50), I(1)}, {I(-22)}},
        {"no time-out", {I(5306), I(100), I(0), I(50), I(0)}, {I(-22)}},
        {"time", {I(5308), I(8000), I(1000), I(2000), I(15)}, {I(0)}},
        {"time read back", {I(5309)}, {I(0), I(8000), I(1000), I(2000), I(15)}},
        {"invalid time", {I(5308), I(0), I(0), I(0), I(0)}, {I(-1)}},
        {"max size", {I(5312), I(2048)}, {I(0)}},
        {"max size read back", {I(5313)}, {I(0), I(2048)}},
        {"max size 0", {I(5312), I(0)}, {I(-1)}},
    });
    // Size kept in bytes by the middleware.
    EXPECT_EQ(lqfake::InvokeValue(handle, 22), 2048 * 1024);
}

TEST_F(PlayerHandlers, HoldConnectionSetsTheTimeOutOnce) {
    Prepared();
    EXPECT_EQ(Run({I(5338), I(1)}), Reply({I(0)}));
    // 20 bytes are five words: the status word and the four buffer times.
    EXPECT_EQ(Run({I(5309)}).reply.size(), 20u);
    // Command 17 is counted before the repeat, so an unchanged count proves that the second
    // request did not write the time configuration again.
    const size_t sets = lqfake::Count("LQ_SVR_PLAYER_Invoke", 17);
    EXPECT_EQ(Run({I(5338), I(1)}), Reply({I(0)}));   // the time-out already is 5000
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 17), sets);
    // A failure of command 78 is answered with -1, not with its own code -2.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 78, -2);
    EXPECT_EQ(Run({I(5338), I(0)}), Reply({I(-1)}));
}

// The five switches in the table share one rule: 1 is forwarded as a single word, while 2 and -1
// are refused with -22. The count stays at 1 after the refusals, so those values did not reach the
// middleware. The switches in the rows after them refuse 2 with -1 instead, so the two groups must
// not be merged under one error code.
TEST_F(PlayerHandlers, SwitchCommands) {
    Prepared();
    struct Case {
        int32_t id;
        uint32_t cmd;
    } cases[] = {{5330, 61}, {5332, 60}, {5527, 103}, {5528, 104}, {5336, 71}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Run({I(c.id), I(1)}), Reply({I(0)}));
        EXPECT_EQ(Payload(c.cmd), (std::vector<int32_t>{1}));
        EXPECT_EQ(Run({I(c.id), I(2)}), Reply({I(-22)}));
        EXPECT_EQ(Run({I(c.id), I(-1)}), Reply({I(-22)}));
        EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", c.cmd), 1u);
    }
    RunRows({
        {"tplay mode", {I(5334), I(1)}, {I(0)}},
        {"tplay mode 2", {I(5334), I(2)}, {I(-1)}},
        {"volume lock", {I(5141), I(1)}, {I(0)}},
        {"volume lock read", {I(5142)}, {I(0), I(1)}},
        {"volume lock 2", {I(5141), I(2)}, {I(-1)}},
        {"dash bit rate", {I(5220), I(800000)}, {I(0)}},
        {"dolby range above 100 is still sent", {I(5320), I(101)}, {I(0)}},
    });
    // The lock is still 1 although a 2 was sent afterwards, so a refused value does not overwrite
    // the stored one.
    EXPECT_EQ(player->GetVolumeLock(), 1);
    EXPECT_EQ(Payload(44), (std::vector<int32_t>{101}));
    // A middleware failure of the bit rate command is turned into kFail.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 86, -1);
    EXPECT_EQ(Run({I(5220), I(1)}), Reply({I(kFail)}));
}

// The figures are planted under the player's AV handle, with a different value in each field, so a
// handler reading the wrong field would be noticed.
TEST_F(PlayerHandlers, AvStatusFigures) {
    Prepared();
    QV_AV_STATUS_S s{};
    s.s32VideoAspectWidth = 1280;
    s.s32VideoAspectHeight = 720;
    s.s32VideoSampleType = 2;
    s.s32AvDiffMs = -40;
    s.s32VideoBufUsed = 10;
    s.s32VideoBufSize = 100;
    s.s32AudioBufUsed = 5;
    s.s32AudioBufSize = 50;
    lqfake::SetAvStatus(player->GetAvPlayHandle(), s);
    RunRows({
        {"aspect", {I(5513)}, {I(0), I(1280), I(720)}},
        {"720p ratio", {I(5514)}, {I(0), I(1)}},
        {"sample type", {I(5515)}, {I(0), I(2)}},
        {"difference", {I(5516)}, {I(0), I(-40)}},
        {"video buffer", {I(5517)}, {I(0), I(10), I(100)}},
        {"audio buffer", {I(5518)}, {I(0), I(5), I(50)}},
    });
    // For 1024 by 768 the ratio answer is 0 behind a status word of 0, so this 0 is a result and
    // not an error.
    s.s32VideoAspectWidth = 1024;
    s.s32VideoAspectHeight = 768;
    lqfake::SetAvStatus(player->GetAvPlayHandle(), s);
    EXPECT_EQ(Run({I(5514)}), Reply({I(0), I(0)}));
    // The device's code -9 is passed on in the first word, but the reply lengths differ: aspect
    // answers one word, sample type and buffer add a -1 behind it. A client reading a fixed number
    // of words depends on this.
    lqfake::Fail("av_get_status", -9);
    RunRows({
        {"aspect fails", {I(5513)}, {I(-9)}},
        {"sample type fails", {I(5515)}, {I(-9), I(-1)}},
        {"buffer fails", {I(5517)}, {I(-9), I(-1)}},
    });
}

// The reply is the mode itself, 3 here, with no status in front. A failure puts -1 in that same
// place.
TEST_F(PlayerHandlers, ChannelModeHasNoStatusWord) {
    Prepared();
    lqfake::OnInvoke(84, [](uint32_t, void* arg) {
        *static_cast<int32_t*>(arg) = 3;
        return 0;
    });
    EXPECT_EQ(Run({I(5404)}), Reply({I(3)}));
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 84, -1);
    EXPECT_EQ(Run({I(5404)}), Reply({I(-1)}));
}

TEST_F(PlayerHandlers, PlaylistRecord) {
    Prepared();
    // The members are named by byte offset: two words and two texts of 4096 bytes put the last
    // word at 4 + 4 + 4096 + 4096 = 8200. The layout has to match what the handler reads.
    struct Segment {
        int32_t v0, v4;
        char url[4096];
        char name[4096];
        int32_t v8200;
    };
    // The url starts at 4, so the next word is at 4100 and count is at 4116. The pointer follows
    // at 4120, which is a multiple of 8 and needs no padding.
    struct Playlist {
        int32_t v0;
        char url[4096];
        int32_t v4100, v4104, v4108, v4112, count;
        Segment** segments;
    };
    // The records are several kilobytes long and live on the heap. They are zero-filled, so texts
    // not set here read as empty.
    auto first = std::make_unique<Segment>();
    *first = {};
    first->v0 = 1;
    first->v4 = 2;
    strcpy(first->url, "a.ts");
    first->v8200 = 9;
    Segment* segments[2] = {first.get(), nullptr};
    auto list = std::make_unique<Playlist>();
    *list = {};
    list->v0 = 7;
    strcpy(list->url, "http://x/m.m3u8");
    list->v4100 = 3;
    list->count = 1;
    list->segments = segments;
    // The payload of this command is a place for a pointer. The hook hands out the test's own list
    // without copying, so later changes to the list show up in the next run, and the list has to
    // outlive the hook's use.
    lqfake::OnInvoke(14, [&](uint32_t, void* arg) {
        *static_cast<Playlist**>(arg) = list.get();
        return 0;
    });
    // Word v4100 is sent before v0, which is why 3 precedes 7. Three zero words and the count
    // follow, then for each segment its two words, url, name and the word at 8200.
    EXPECT_EQ(Run({I(5304)}), Reply({I(0), I(3), I(7), S("http://x/m.m3u8"), I(0), I(0), I(0), I(1),
                                     I(1), I(2), S("a.ts"), S(""), I(9)}));
    // A null segment: the start is overwritten, the bytes behind it stay.
    list->count = 2;
    std::vector<uint8_t> expected = Bytes({I(0), I(3), I(7), S("http://x/m.m3u8"), I(0), I(0), I(0),
                                           I(2), I(1), I(2), S("a.ts"), S(""), I(9)});
    const int32_t fail = kFail;
    // With count 2 the first segment is already written when the null one is met. The handler then
    // puts kFail over the status word and does not shorten the reply, so the client still receives
    // the first segment.
    memcpy(expected.data(), &fail, 4);
    EXPECT_EQ(Run({I(5304)}), (Answer{0, expected}));
    // Without a segment array the header is answered alone. Its count still says 2 and the status
    // word is 0, so the count does not promise that segments follow.
    list->segments = nullptr;
    EXPECT_EQ(Run({I(5304)}), Reply({I(0), I(3), I(7), S("http://x/m.m3u8"), I(0), I(0), I(0), I(2)}));
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 14, -1);
    EXPECT_EQ(Run({I(5304)}), Reply({I(kFail)}));
}

TEST_F(PlayerHandlers, StreamInformation) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    // The second program is a copy of the first without subtitles, so a switch of program shows up
    // in the subtitle selection.
    f.programs.push_back(f.programs[0]);
    f.programs[1].subtitle.clear();
    Prepared(&f);
    // With two programs the valid numbers are 0 and 1. The refused 2 and -1 come after the
    // accepted 1, and the identifiers checked below still show program 1.
    RunRows({
        {"programs", {I(5206)}, {I(0), I(2)}},
        {"source type", {I(5207)}, {I(0), I(1)}},
        {"audio tracks", {I(5205)}, {I(0), I(1)}},
        {"program 1", {I(5037), I(1)}, {I(0)}},
        {"program read back", {I(5038)}, {I(0), I(1)}},
        {"program = count", {I(5037), I(2)}, {I(-1)}},
        {"negative program", {I(5037), I(-1)}, {I(-1)}},
        {"AV handle", {I(5143)}, {I(0), I(static_cast<int32_t>(player->GetAvPlayHandle()))}},
    });
    const lqSVR_PLAYER_STREAMID_S ids = StreamIds();
    // Choosing a program also chooses its streams: video falls on index 0, and subtitles are set
    // to none because this program has no subtitle stream.
    EXPECT_EQ(ids.u16ProgramId, 1);
    EXPECT_EQ(ids.u16VidStreamId, 0);
    EXPECT_EQ(ids.u16SubStreamId, LQ_SVR_PLAYER_STREAM_NONE);
    const Answer demuxer = Run({I(5502)});
    EXPECT_EQ(demuxer, Reply({I(0), S("mov,mp4,m4a")}));
}

}  // namespace

namespace {

// Formats, bit rate, size, source type, six metadata texts and the chapters (none: a single 0).
TEST_F(PlayerHandlers, FileInfoLayout) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.info.u32Bitrate = 3000000;
    // The size needs more than 32 bits, so a handler that cut it to one word would fail.
    f.info.s64FileSize = 0x123456789LL;
    // The third key is close to a date key but not equal to one. Its text appears nowhere in the
    // reply, so keys are not matched loosely.
    f.metadata = {{"title", LQ_SVR_PLAYERKVP_STRING, "Song"},
                  {"year", LQ_SVR_PLAYERKVP_STRING, "2020"},
                  {"data", LQ_SVR_PLAYERKVP_STRING, "not the date"}};
    Prepared(&f);
    const int32_t video = static_cast<int32_t>(f.programs[0].video[0].u32Format);
    const int32_t audio = static_cast<int32_t>(f.programs[0].audio[0].u32Format);
    const std::vector<Word> head = {I(0), I(video), I(audio)};
    std::vector<Word> expected = head;
    // Behind the formats come the bit rate, the 64-bit size and the source type, then the six
    // texts, empty where the file has no such key, and the chapter count 0.
    expected.insert(expected.end(), {I(3000000), U64(0x123456789ULL), I(1), S(""), S("Song"), S(""),
                                     S(""), S("2020"), S(""), I(0)});
    EXPECT_EQ(Run({I(5028)}), Reply(expected));

    // The HLS segment's bit rate wins when it has one; without metadata there are no chapters.
    lqfake::OnInvoke(13, [](uint32_t, void* arg) {
        // The segment's rate is a 64-bit value at byte 16 of the record. The reply carries it as
        // one 32-bit word.
        int64_t rate = 800000;
        memcpy(static_cast<uint8_t*>(arg) + 16, &rate, sizeof(rate));
        return 0;
    });
    // When the metadata cannot be read, the six texts and the chapter count are replaced by a
    // single -1, while everything before them is still answered with status word 0.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 6, -1);
    expected = head;
    expected.insert(expected.end(), {I(800000), U64(0x123456789ULL), I(1), I(-1)});
    EXPECT_EQ(Run({I(5028)}), Reply(expected));
    // Without the stream identifiers no part of the file information is answered: the reply is the
    // word -1 alone.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -1);
    EXPECT_EQ(Run({I(5028)}), Reply({I(-1)}));
}

// A record whose used count is the 0xFFFFFFFF marker holds nothing to read: the six texts are
// empty and the item array (one element here) is never walked.
TEST_F(PlayerHandlers, FileInfoWithAMalformedMetadataRecord) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.info.u32Bitrate = 3000000;
    f.info.s64FileSize = 4096;
    Prepared(&f);
    lqfake::OnInvoke(6, [](uint32_t, void* arg) {
        auto* record = static_cast<LQ_SVR_PLAYER_METADATA_S*>(arg);
        record->pstKvp = static_cast<LQ_SVR_PLAYERKVP_S*>(calloc(1, sizeof(LQ_SVR_PLAYERKVP_S)));
        // One slot exists but the used count is the marker. Taken as a plain count, it would lead
        // a loop far past the single element allocated above.
        record->u32KvpUsedNum = 0xFFFFFFFFu;
        record->u32KvpNum = 1;
        record->pvBuffer = nullptr;
        return 0;
    });
    const int32_t video = static_cast<int32_t>(f.programs[0].video[0].u32Format);
    const int32_t audio = static_cast<int32_t>(f.programs[0].audio[0].u32Format);
    // The metadata command itself succeeded, so the reply keeps its full layout and ends with a
    // chapter count of 0, not with the lone -1 of a failed read.
    EXPECT_EQ(Run({I(5028)}), Reply({I(0), I(video), I(audio), I(3000000), U64(4096), I(1), S(""), S(""),
                                     S(""), S(""), S(""), S(""), I(0)}));
}

}  // namespace

namespace {

TEST_F(PlayerHandlers, TrackSelectionByStreamIdentifier) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    // Both audio streams share a format and differ in language and identifier. The request names
    // the stream by that identifier, not by its index.
    f.programs[0].audio = {lqfake::MakeAudio(0, 3, "eng", -1, 0x101), lqfake::MakeAudio(1, 3, "deu", -1, 0x102)};
    f.programs[0].subtitle = {lqfake::MakeSubtitle(0, 1, "eng", 0x201)};
    Prepared(&f);
    RunRows({
        {"pid 0", {I(5342), I(0)}, {I(-1)}},
        {"unknown pid", {I(5342), I(0x999)}, {I(-1)}},
        {"subtitle pid 0", {I(5343), I(0)}, {I(-1)}},
    });
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_GetFileInfo"), 1u);   // only the unknown pid searched
    // The second audio stream is track 2 (after the video track): the selection's answer.
    const int32_t selected = player->selectTrack(2, 1);
    EXPECT_EQ(Run({I(5342), I(0x102)}), Reply({I(selected)}));
    // One video and two audio tracks come first, so the subtitle is track 3. The expected word is
    // taken from selectTrack itself, which ties the command to the result of that method.
    EXPECT_EQ(Run({I(5343), I(0x201)}), Reply({I(static_cast<int32_t>(player->selectTrack(3, 1)))}));
}

}  // namespace

namespace {

// The program block and the per-kind blocks; a kind without selection is -1, not an index.
TEST_F(PlayerHandlers, ExtFileInfoBlocks) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].video[0].u32StreamId = 0x100;
    f.programs[0].video[0].s64Duration = 12345;
    f.programs[0].audio = {lqfake::MakeAudio(0, 3, "", -1, 0x101), lqfake::MakeAudio(1, 3, "deu", -1, 0x102)};
    f.programs[0].subtitle = {lqfake::MakeSubtitle(0, 1, "", 0x201)};
    // Program 0 is selected with video 0, audio 1 and no subtitle, although the program has a
    // subtitle stream.
    f.streams = {0, 0, 1, LQ_SVR_PLAYER_STREAM_NONE};
    f.keepNone = true;
    Prepared(&f);
    const Answer a = Run({I(5339)});
    ASSERT_EQ(a.status, 0);
    // The reply mixes words and texts of varying length, so it is read back through a Parcel in
    // the order it was written.
    Parcel reply;
    reply.setData(a.reply.data(), a.reply.size());
    reply.setDataPosition(0);
    // The status word comes first, then the identifiers of the selected video, audio and subtitle,
    // then the number of streams of each kind. Audio index 1 gives 0x102, and the unselected
    // subtitle gives -1 while its count is still 1.
    const std::vector<int32_t> head = {0, 0x100, 0x102, -1, 1, 2, 1};
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(reply.readInt32(), head[i]) << i;
    EXPECT_EQ(reply.readInt32(), 0x100);
    // The duration is cut to whole seconds: 12345 / 1000 gives 12.
    EXPECT_EQ(reply.readInt32(), 12);   // seconds
    EXPECT_EQ(reply.readInt32(), f.programs[0].video[0].u16Width);
    // These values are not checked, but they have to be read to move the position on to the next
    // block.
    reply.readInt32();
    reply.readInt32();
    reply.readString16();
    EXPECT_EQ(reply.readInt32(), 0x101);
    for (int i = 0; i < 4; ++i) reply.readInt32();
    reply.readString16();
    // An empty language is answered with this text, spelled exactly so. Clients receive these
    // bytes, and a corrected spelling would change the reply.
    EXPECT_EQ(String8(reply.readString16()), String8("unkown"));
    EXPECT_EQ(reply.readInt32(), 0x102);
    for (int i = 0; i < 4; ++i) reply.readInt32();
    reply.readString16();
    EXPECT_EQ(String8(reply.readString16()), String8("deu"));
    EXPECT_EQ(reply.readInt32(), 0x201);
    EXPECT_EQ(String8(reply.readString16()), String8("unkown"));
    // Reading ends exactly at the end of the reply, so no block is longer than the reads above.
    EXPECT_EQ(reply.dataPosition(), reply.dataSize());

    // An index equal to its count reads nothing.
    lqSVR_PLAYER_STREAMID_S ids = {0, 0, 2, LQ_SVR_PLAYER_STREAM_NONE};
    // With two audio streams the last valid index is 1. Index 2 leads to a reply without a single
    // word, not even a status word, while the status argument stays 0.
    ASSERT_EQ(LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids), 0);
    EXPECT_EQ(Run({I(5339)}), Reply({}));
}

// A kind the program has none of is -1 whatever index the middleware reports for it.
TEST_F(PlayerHandlers, ExtFileInfoKindWithoutStreams) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].video[0].u32StreamId = 0x100;
    f.programs[0].audio[0].u32StreamId = 0x101;
    f.programs[0].subtitle.clear();
    // The subtitle index is 0 although the program's subtitle list is empty.
    f.streams = {0, 0, 0, 0};
    f.keepNone = true;
    Prepared(&f);
    // This makes sure that the middleware really reports 0 here. If it reported none, the -1 below
    // would say nothing about the missing streams.
    ASSERT_EQ(StreamIds().u16SubStreamId, 0);
    const Answer a = Run({I(5339)});
    ASSERT_EQ(a.status, 0);
    Parcel reply;
    reply.setData(a.reply.data(), a.reply.size());
    reply.setDataPosition(0);
    // The subtitle identifier is -1 and its count 0, while the audio index 0 is honoured and gives
    // 0x101.
    const std::vector<int32_t> head = {0, 0x100, 0x101, -1, 1, 1, 0};
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(reply.readInt32(), head[i]) << i;
}

}  // namespace

namespace {

// The middleware answers a command by filling its payload with these int32 words.
void AnswerWith(uint32_t cmd, std::vector<int32_t> words) {
    // The words are captured by value because the hook runs after this function has returned. The
    // copy has no bound of its own, so the caller must not give more words than the command's
    // payload holds.
    lqfake::OnInvoke(cmd, [words](uint32_t, void* arg) {
        memcpy(arg, words.data(), words.size() * sizeof(int32_t));
        return 0;
    });
}

TEST_F(PlayerHandlers, SpeedReadsAndServerSpeed) {
    Prepared();
    // The speed is -3584, which is -3.5 in units of 1024. A division gives the expected -3,
    // whereas an arithmetic shift would give -4.
    ASSERT_EQ(LQ_SVR_PLAYER_TPlay(handle, -3 * 1024 - 512), 0);   // truncated toward 0
    AnswerWith(89, {2, 250});
    // Server speed 3 is sent as 3072. 0x200000 * 1024 does not fit in an int32: the reply is then
    // empty, without an error word, and the middleware is not called, as the count of 1 below
    // shows.
    RunRows({
        {"trick speed", {I(5019)}, {I(0), I(-3)}},
        {"server speed 3", {I(5341), I(3)}, {I(0)}},
        {"server speed overflows", {I(5341), I(0x200000)}, {}},
        {"normal speed", {I(5511)}, {I(0), I(2), I(250)}},
    });
    EXPECT_EQ(Payload(79), (std::vector<int32_t>{3 * 1024}));
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 79), 1u);
    lqfake::Fail("LQ_SVR_PLAYER_GetPlayerInfo", -4);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 79, -6);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 89, -7);
    // All three commands hand on the failure code they got, as a reply of one word.
    RunRows({
        {"trick speed unread", {I(5019)}, {I(-4)}},
        {"server speed refused", {I(5341), I(1)}, {I(-6)}},
        {"normal speed unread", {I(5511)}, {I(-7)}},
    });
}

TEST_F(PlayerHandlers, SyncModeAndStartRegion) {
    Prepared();
    const uint32_t av = player->GetAvPlayHandle();
    ASSERT_NE(av, 0u);
    // The client's mode 2 is stored under another number by the device, yet reads back as 2, so
    // the mapping has to be kept in step in both directions. Mode 5 is refused with -1.
    RunRows({
        {"sync mode 2", {I(5008), I(2)}, {I(0)}},
        {"sync mode read back", {I(5009)}, {I(0), I(2)}},
        {"sync mode 5 (the device's end marker)", {I(5008), I(5)}, {I(-1)}},
        {"start region", {I(5322), I(40), I(-20)}, {I(0)}},
    });
    EXPECT_EQ(lqfake::AvAttr(av).u32SyncRef, 3u);   // the device's number of mode 2
    lqSVR_PLAYER_SYNC_S sync{};
    ASSERT_EQ(LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_SYNC, &sync), 0);
    // The start region travels in the first two reserved words of the sync attribute, in request
    // order and with its sign kept.
    EXPECT_EQ(sync.s32Reserved[0], 40);
    EXPECT_EQ(sync.s32Reserved[1], -20);
    lqfake::Fail("av_get_config", -8);
    EXPECT_EQ(Run({I(5009)}), Reply({I(-8)}));
    // The AV fault is removed here, so the kFail answers below come from the sync attribute alone.
    lqfake::ClearFaults();
    lqfake::FailKey("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_SYNC, -1);
    EXPECT_EQ(Run({I(5322), I(1), I(1)}), Reply({I(kFail)}));
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_SYNC, -1);
    EXPECT_EQ(Run({I(5322), I(1), I(1)}), Reply({I(kFail)}));
}

TEST_F(PlayerHandlers, SyncModeWithoutAvHandle) {
    // The fault is set before preparing, so the session comes up without an AV handle. Preparing
    // still succeeds.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, -1);
    Prepared();
    // The reply shapes differ: setting answers one word, reading answers -1 and a value of 0. With
    // no handle the device is not called in either case.
    RunRows({
        {"set", {I(5008), I(2)}, {I(-1)}},
        {"get", {I(5009)}, {I(-1), I(0)}},
    });
    EXPECT_EQ(lqfake::Count("av_set_config") + lqfake::Count("av_get_config"), 0u);
}

TEST_F(PlayerHandlers, VideoOutputCommands) {
    Prepared();
    uint32_t window = 0;
    ASSERT_EQ(LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window), 0);
    // The window freeze works on the handle held by the display setting, so the test hands it the
    // middleware's window.
    player->GetVideoDisplaySetting()->SetWindowHandle(window);
    // A crop is four int32 words, which makes a payload of 16 bytes.
    lqfake::SetInvokePayloadSize(105, 16);
    AnswerWith(106, {4, 8, 12, 16});
    RunRows({
        {"window freeze", {I(5327), I(1)}, {I(0)}},
        {"window freeze 2", {I(5327), I(2)}, {I(-22)}},
        {"crop", {I(5529), I(1), I(2), I(3), I(4)}, {I(0)}},
        {"black edge", {I(5530)}, {I(0), I(4), I(8), I(12), I(16)}},
        {"thumbnail restrict", {I(5335), I(320), I(180)}, {I(0)}},
        {"DAC detection", {I(5323), I(1)}, {I(0)}},
        {"DAC detection 2", {I(5323), I(2)}, {I(kFail)}},
    });
    // One call of each kind is logged although two were requested: the value 2 was refused before
    // the device was reached, with -22 for the freeze and kFail for the DAC detection.
    const std::vector<lqfake::Call> freeze = lqfake::Calls("vout_window_freeze");
    ASSERT_EQ(freeze.size(), 1u);
    EXPECT_EQ(freeze[0].handle, window);
    EXPECT_EQ(Payload(105), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Payload(68), (std::vector<int32_t>{320, 180}));
    const std::vector<lqfake::Call> dac = lqfake::Calls("vout_invoke");
    ASSERT_EQ(dac.size(), 1u);
    EXPECT_EQ(dac[0].handle, window);
    EXPECT_EQ(dac[0].args, std::vector<int64_t>{1});
    EXPECT_EQ(dac[0].bytes, Bytes({I(1)}));
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 105, -2);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 106, -3);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 68, -4);
    // Crop and thumbnail restrict pass the middleware's code on. The black edge does not: its -3
    // is lost, and all five words become -1, so the reply keeps its length.
    RunRows({
        {"crop refused", {I(5529), I(0), I(0), I(0), I(0)}, {I(-2)}},
        {"black edge unread", {I(5530)}, {I(-1), I(-1), I(-1), I(-1), I(-1)}},
        {"thumbnail restrict refused", {I(5335), I(1), I(1)}, {I(-4)}},
    });
    // The display setting still knows the window, yet the command fails, so the DAC detection asks
    // the middleware for the handle itself. The count stays at 1 because the device is not called
    // without it.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_WINDOW_HDL, -1);
    EXPECT_EQ(Run({I(5323), I(0)}), Reply({I(kFail)}));
    EXPECT_EQ(lqfake::Count("vout_invoke"), 1u);
}

TEST_F(PlayerHandlers, BufferStatusDownloadSpeedAndFlush) {
    Prepared();
    lqfake::OnInvoke(19, [](uint32_t, void* arg) {
        // The amount is 11240 bytes, a little under 11 KiB. The reply counts whole KiB and drops
        // the rest, so it says 10.
        const int64_t bytes = 10 * 1024 + 1000;
        const int32_t second = 7;
        memcpy(arg, &bytes, sizeof(bytes));
        memcpy(static_cast<uint8_t*>(arg) + 8, &second, sizeof(second));
        return 0;
    });
    lqfake::OnInvoke(10, [](uint32_t, void* arg) {
        // A speed above 32 bits shows that the reply carries it as a 64-bit value.
        const int64_t speed = 0x123456789LL;
        memcpy(arg, &speed, sizeof(speed));
        return 0;
    });
    // Ids 5301 and 5311 give the same answer from the same middleware command. The flush has no
    // figures to return, so its call is checked by the count below.
    RunRows({
        {"buffer status", {I(5310)}, {I(0), I(10), I(7)}},
        {"download speed", {I(5301)}, {I(0), U64(0x123456789ULL)}},
        {"download speed, second id", {I(5311)}, {I(0), U64(0x123456789ULL)}},
        {"flush", {I(5340)}, {I(0)}},
    });
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 77), 1u);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 19, -2);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 10, -3);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 77, -4);
    // The three failures reach the client with their own codes, and no figures follow.
    RunRows({
        {"buffer status unread", {I(5310)}, {I(-2)}},
        {"download speed unread", {I(5311)}, {I(-3)}},
        {"flush refused", {I(5340)}, {I(-4)}},
    });
}

TEST_F(PlayerHandlers, HlsStreamRecords) {
    Prepared();
    AnswerWith(11, {3});
    lqfake::OnInvoke(12, [](uint32_t, void* arg) {
        int32_t* words = static_cast<int32_t*>(arg);
        // The first word of this record is input and the others are output, so the handler has to
        // fill in the index before the call.
        if (words[0] != 2) return -9;   // the index asked for
        words[1] = 5;
        words[2] = 6;
        strcpy(reinterpret_cast<char*>(arg) + 16, "hd");
        return 0;
    });
    lqfake::OnInvoke(13, [](uint32_t, void* arg) {
        uint8_t* b = static_cast<uint8_t*>(arg);
        const int32_t words[3] = {1, 2, 3};
        const int64_t rate = 800000;
        memcpy(b, words, sizeof(words));
        memcpy(b + 16, &rate, sizeof(rate));
        strcpy(reinterpret_cast<char*>(b + 24), "seg");
        return 0;
    });
    // The replies do not follow the order of the records. For a stream, words 1 and 2 are swapped,
    // so 5 and 6 arrive as 6 and 5. For a segment the bit rate, narrowed to 32 bits, is sent
    // before the third word. Selecting a stream answers with the chosen index behind the status
    // word.
    RunRows({
        {"stream count", {I(5300)}, {I(0), I(3)}},
        {"stream 2", {I(5302), I(2)}, {I(0), I(2), I(6), I(5), S("hd")}},
        {"stream 1 refused", {I(5302), I(1)}, {I(-9)}},
        {"segment", {I(5303)}, {I(0), I(1), I(2), I(800000), I(3), S("seg")}},
        {"select stream", {I(5305), I(4)}, {I(0), I(4)}},
    });
    EXPECT_EQ(Payload(15), (std::vector<int32_t>{4}));
    // When one of these commands fails, its code is the whole reply.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 11, -2);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 13, -3);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 15, -4);
    RunRows({
        {"stream count unread", {I(5300)}, {I(-2)}},
        {"segment unread", {I(5303)}, {I(-3)}},
        {"select refused", {I(5305), I(4)}, {I(-4)}},
    });
}

TEST_F(PlayerHandlers, StatisticsAndAudioDecoding) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].audio[0].u32Format = 31;   // a Dolby format
    f.programs[0].video[0].u32StreamIndex = 0;
    f.programs[0].audio[0].u32StreamIndex = 1;
    Prepared(&f);
    // Packet loss of each stream, told apart by the stream index the record carries; the reply
    // has the video record first.
    lqfake::OnInvoke(80, [](uint32_t, void* arg) {
        // The same command is called for both streams, and the record's stream index says which
        // one is meant. The two sets of figures differ throughout, so a swap of audio and video
        // would be seen.
        LQ_FORMAT_PKT_LOSE_INFO_S* r = static_cast<LQ_FORMAT_PKT_LOSE_INFO_S*>(arg);
        const bool audio = r->s32StreamIndex == 1;
        r->u32ErrCnt = audio ? 2 : 5;
        r->s32Reserved8 = audio ? 20 : 50;
        r->s64TotalPktNum = audio ? 1000 : 4000;
        r->s64PesPktNum = audio ? 300 : 600;
        r->u32PesErrCnt = audio ? 3 : 6;
        return 0;
    });
    AnswerWith(113, {3, 100});
    AnswerWith(73, {6, 48000, 2});
    // The reply turns this order round and widens the decoder type: 7, 8, 9 is answered as 9, 8
    // and a 64-bit 7.
    AnswerWith(45, {7, 8, 9});   // decoder type, stream type, AC mode
    lqfake::OnInvoke(87, [](uint32_t, void* arg) {
        *static_cast<uint8_t*>(arg) = 1;
        return 0;
    });
    // Packet loss starts with sums over both streams: 4000 + 1000 = 5000 packets and 5 + 2 = 7
    // errors. The two error figures of video and then audio follow, and after them the PES figures
    // in the same order.
    RunRows({
        {"packet loss", {I(5344)},
         {I(0), U64(5000), I(7), I(5), I(50), I(2), I(20), U64(600), I(6), U64(300), I(3)}},
        {"error frames", {I(5533)}, {I(0), I(3), I(100)}},
        {"DTS M6", {I(5337)}, {I(0), I(6), I(48000), I(2)}},
        {"Dolby DRC", {I(5325), I(2)}, {I(0)}},
        {"DTS DRC", {I(5403), I(1)}, {I(0)}},
        {"Dolby info", {I(5321)}, {I(0), I(9), I(8), U64(7), I(1), I(1)}},
    });
    EXPECT_EQ(Payload(46), (std::vector<int32_t>{2}));
    EXPECT_EQ(Payload(81), (std::vector<int32_t>{1}));
    // Command 87 supplies the last word alone. If it fails, that word is -1 and the rest of the
    // Dolby information is still answered with status word 0.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 87, -1);
    EXPECT_EQ(Run({I(5321)}), Reply({I(0), I(9), I(8), U64(7), I(1), I(-1)}));
    // Command 45 supplies the main figures, so its failure ends the reply with the single word
    // -61, whatever code the middleware gave.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 45, -1);
    EXPECT_EQ(Run({I(5321)}), Reply({I(-61)}));
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 80, -1);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 113, -1);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 73, -1);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 46, -1);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 81, -1);
    // Packet loss and error frames report a failure as -1, the other three as kFail, although the
    // middleware returned -1 for all of them.
    RunRows({
        {"packet loss unread", {I(5344)}, {I(-1)}},
        {"error frames unread", {I(5533)}, {I(-1)}},
        {"DTS M6 unread", {I(5337)}, {I(kFail)}},
        {"Dolby DRC refused", {I(5325), I(2)}, {I(kFail)}},
        {"DTS DRC refused", {I(5403), I(1)}, {I(kFail)}},
    });
}

// The format is checked before the middleware is asked: the refusal is kFail, not the -61 of a
// failed read, and command 45 is not sent.
TEST_F(PlayerHandlers, DolbyInfoNeedsADolbyStream) {
    Prepared();   // AAC
    EXPECT_EQ(Run({I(5321)}), Reply({I(kFail)}));
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 45), 0u);
}

}  // namespace
