/*
 * Checks the LqPlayerExt helpers, which turn URLs, properties and caller marks into commands on a
 * player handle, and which copy and trim the middleware's file information. Most tests create a
 * player in the fake, call one helper and read back the value or the raw bytes that reached
 * LQ_SVR_PLAYER_Invoke. Command numbers are often written as plain integers and select the
 * recorded call. The buffer and mode helpers treat a refused command as something to log, while
 * the stream, subtitle and packet-loss helpers return the error.
 */
#include "fixture.h"

#include <memory>

#include "LqPlayerExt.h"

using android::LqBufferSettings;
using android::LqPlayerExt;

namespace {

class PlayerExtTest : public ControlTest {
protected:
    // Creates a player, gives it a media URL and then clears the records, so that later counts
    // hold only what the helper under test has sent. Tests that describe a file must do so before
    // calling this, with a URL below the described path.
    uint32_t Player(const char* url = "/media/a.mp4") {
        uint32_t h = 0;
        EXPECT_EQ(0, LQ_SVR_PLAYER_Create(nullptr, &h));
        auto media = std::make_unique<lqSVR_PLAYER_MEDIA_S>();
        memset(media.get(), 0, sizeof(*media));
        snprintf(media->aszUrl, sizeof(media->aszUrl), "%s", url);
        EXPECT_EQ(0, LQ_SVR_PLAYER_SetMedia(h, LQ_SVR_PLAYER_MEDIA_STREAMFILE, media.get()));
        lqfake::ClearCalls();
        return h;
    }
    // Rebuilds the buffer configuration from the recorded bytes. It expects exactly one such
    // command since the last clearing; with none it reports a failure and returns a zeroed
    // structure instead of reading a missing entry.
    static LQ_FORMAT_BUFFER_CONFIG_S SentConfig() {
        LQ_FORMAT_BUFFER_CONFIG_S cfg{};
        auto calls = lqfake::Calls("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG);
        EXPECT_EQ(1u, calls.size());
        if (!calls.empty()) memcpy(&cfg, calls[0].bytes.data(), sizeof(cfg));
        return cfg;
    }
};

TEST_F(PlayerExtTest, DefaultBufferConfiguration) {
    uint32_t h = Player();
    int underrun = -1;
    ASSERT_EQ(0, LqPlayerExt::BufferSettingSetDefaultConfig(h, "http://a/b.mp4", underrun, {0, 0}));
    std::vector<int64_t> cmds;
    for (const auto& c : lqfake::Calls("LQ_SVR_PLAYER_Invoke")) cmds.push_back(c.args[0]);
    // The order is maximum size (22), buffer configuration (17), underrun (35) and prepare
    // configuration (24).
    EXPECT_EQ((std::vector<int64_t>{22, 17, 35, 24}), cmds);
    // 0x5000000 is 80 MiB, the limit used when no property sets another.
    EXPECT_EQ(0x5000000, lqfake::InvokeValue(h, LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE));
    LQ_FORMAT_BUFFER_CONFIG_S cfg = SentConfig();
    EXPECT_EQ(1u, cfg.eType);
    EXPECT_EQ(0, cfg.s64TimeOut);
    EXPECT_EQ(20000, cfg.s64Total);
    EXPECT_EQ(500, cfg.s64EventStart);
    EXPECT_EQ(12000, cfg.s64EventEnough);
    // The value went in as -1, meaning undecided, and comes back as the choice made for this http
    // URL.
    EXPECT_EQ(1, underrun);
    LQ_FORMAT_BUFFER_PREPARE_CONFIG_S prep{};
    auto pc = lqfake::Calls("LQ_SVR_PLAYER_Invoke", 24).at(0);
    memcpy(&prep, pc.bytes.data(), sizeof(prep));
    EXPECT_EQ(1, prep.s64Enable);
    EXPECT_EQ(0, prep.s64PrepareLevel);
    EXPECT_TRUE(log.has("BufferConfig type=1, (start, enough, total, timeOut)= (500, 12000, 20000, 0)", "LP_EXT"));
}

TEST_F(PlayerExtTest, MarksAndCacheProperties) {
    struct Case {
        const char* type;
        const char* low;
        const char* high;
        const char* total;
        const char* maxsize;
        // The caller's start and enough marks. They count only when both are set, so {1000, 0}
        // falls back to 500 and 12000, and they are ignored when the cache type is size.
        LqBufferSettings marks;
        uint32_t kind;
        // Expected values in the unit of the kind. For size the properties are in MiB, so "4"
        // becomes 4 << 20; for time the number is used unchanged, so "4" stays 4. The text "NULL"
        // counts as unset and gives the default of 12000.
        int64_t start, enough, all, max;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, {1000, 3000}, 1, 1000, 3000, 20000, 0x5000000},
        {nullptr, nullptr, nullptr, nullptr, nullptr, {1000, 0}, 1, 500, 12000, 20000, 0x5000000},
        {"SIZE", nullptr, nullptr, nullptr, nullptr, {1000, 3000}, 2, 0x200000, 0x3000000, 0x5000000, 0x5000000},
        {"size", "4", "40", "64", "100", {0, 0}, 2, 4 << 20, 40 << 20, 64 << 20, 100LL << 20},
        {"time", "4", "NULL", nullptr, nullptr, {0, 0}, 1, 4, 12000, 20000, 0x5000000},
    };
    for (const Case& c : cases) {
        lqfake::Reset();
        // Properties left by the previous row would otherwise fill in for this row's null entries.
        yqplatform::ResetProperties();
        if (c.type) yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.type", c.type);
        if (c.low) yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.low", c.low);
        if (c.high) yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.high", c.high);
        if (c.total) yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.total", c.total);
        if (c.maxsize) yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.maxsize", c.maxsize);
        uint32_t h = Player();
        LqPlayerExt::BufferSettingSetDefaultBufferCfg(h, c.marks);
        LQ_FORMAT_BUFFER_CONFIG_S cfg = SentConfig();
        SCOPED_TRACE(c.type ? c.type : "default");
        EXPECT_EQ(c.kind, cfg.eType);
        EXPECT_EQ(c.start, cfg.s64EventStart);
        EXPECT_EQ(c.enough, cfg.s64EventEnough);
        EXPECT_EQ(c.all, cfg.s64Total);
        EXPECT_EQ(c.max, lqfake::InvokeValue(h, LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE));
    }
}

TEST_F(PlayerExtTest, RefusedBufferCommandsAreOnlyLogged) {
    uint32_t h = Player();
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 22, -1);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 17, -1);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 35, -1);
    int underrun = -1;
    EXPECT_EQ(0, LqPlayerExt::BufferSettingSetDefaultConfig(h, "/a.mp4", underrun, {0, 0}));
    EXPECT_TRUE(log.has("LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE failed, maybe is local file!"));
    EXPECT_TRUE(log.has("LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG failed, maybe is local file!"));
    EXPECT_TRUE(log.has("LQ_SVR_PLAYER_Invoke LQ_FORMAT_INVOKE_SET_BUFFER_UNDERRUN failed, maybe is local file!"));
    // The prepare configuration is still sent after the three refusals, and the helper returned 0.
    // A local file may refuse these commands, and playback must not fail because of that.
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Invoke", 24));
}

TEST_F(PlayerExtTest, UnderrunDecision) {
    struct Case {
        const char* url;
        const char* prop;
        // A value of -1 asks the helper to decide. Anything already decided is kept, as in the udp
        // row with 0, where even the property "true" does not change it.
        int before;
        int after;
    } cases[] = {
        {"udp://239.1.1.1:5000", nullptr, -1, 0},  {"udp://239.1.1.1:5000", "TRUE", -1, 1},
        {"UDP://239.1.1.1:5000", nullptr, -1, 1},  {"rtsp://h/x", nullptr, -1, 0},
        {"RTSP://h/x", nullptr, -1, 1},            {"RTP://239.1.1.1:5000", nullptr, -1, 0},
        {"LqRtpFcc://h", nullptr, -1, 0},          {"http://h/a.m3u8", "false", -1, 0},
        {"http://h/a.m3u8", nullptr, -1, 1},       {"udp://h", "true", 0, 0},
        {nullptr, nullptr, -1, 1},
    };
    for (const Case& c : cases) {
        lqfake::Reset();
        yqplatform::ResetProperties();
        if (c.prop) yqplatform::SetPropertyForTest("persist.vendor.media.lp.net.underrun", c.prop);
        uint32_t h = Player();
        int underrun = c.before;
        LqPlayerExt::BufferSettingSetDefaultUnderRunCfg(h, c.url, underrun);
        SCOPED_TRACE(c.url ? c.url : "null");
        EXPECT_EQ(c.after, underrun);
        // The decision must reach the player as well as the caller's variable, including when it
        // was made beforehand.
        EXPECT_EQ(c.after, lqfake::InvokeValue(h, LQ_FORMAT_INVOKE_SET_BUFFER_UNDERRUN));
    }
}

TEST_F(PlayerExtTest, SeekDolbyAndTrickPlayModes) {
    struct Case {
        const char* key;
        const char* value;
        uint32_t cmd;
        int64_t sent;  // -1: nothing sent
    } cases[] = {
        {nullptr, nullptr, 50, 1},
        {"persist.vendor.media.lp.seek.mode", "POSITION", 50, 1},
        {"persist.vendor.media.lp.seek.mode", "key", 50, 0},
        {"persist.vendor.media.lp.dolby.mode", "rf", 46, 3},
        {"persist.vendor.media.lp.dolby.mode", "line", 46, 2},
        {"persist.vendor.media.lp.dolby.mode", "RF", 46, -1},
        {nullptr, nullptr, 46, -1},
        {"persist.vendor.media.lp.tmode", "Smooth", 56, 0},
        {"persist.vendor.media.lp.tmode", "iframe", 56, 1},
        {"persist.vendor.media.lp.tmode", "DMXIFRAME", 56, 2},
        {"persist.vendor.media.lp.tmode", "other", 56, -1},
    };
    // Seek mode is sent even without a property, with 1 as the default. The Dolby names must be in
    // lower case, so "RF" sends nothing. The trick-play names are accepted in mixed, lower and
    // upper case, and an unknown name sends nothing.
    for (const Case& c : cases) {
        lqfake::Reset();
        yqplatform::ResetProperties();
        if (c.key) yqplatform::SetPropertyForTest(c.key, c.value);
        uint32_t h = Player();
        EXPECT_EQ(0, LqPlayerExt::SetDefaultMode(h));
        SCOPED_TRACE(c.value ? c.value : "default");
        // The last argument is what InvokeValue returns if the command was not recorded, which
        // keeps "not sent" apart from a sent 0.
        EXPECT_EQ(c.sent, lqfake::InvokeValue(h, c.cmd, -1));
    }
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 50, -4);
    // A refused seek mode is logged and the helper still returns 0.
    EXPECT_EQ(0, LqPlayerExt::SetDefaultMode(Player()));
    EXPECT_TRUE(log.contains("SetSeekMode failed"));
}

TEST_F(PlayerExtTest, HlsStartModeAndIndex) {
    EXPECT_TRUE(LqPlayerExt::IsTimeShiftHlsStream("http://h/a.m3u8?servicetype=2"));
    // %3D is the encoded form of the equals sign, so an escaped starttime parameter has to be
    // recognised too.
    EXPECT_TRUE(LqPlayerExt::IsTimeShiftHlsStream("http://h/a.m3u8?x=1&starttime%3D5"));
    EXPECT_FALSE(LqPlayerExt::IsTimeShiftHlsStream("http://h/a.m3u8"));
    EXPECT_FALSE(LqPlayerExt::IsTimeShiftHlsStream(nullptr));
    EXPECT_EQ(-3, LqPlayerExt::GetHlsStartIndex("http://h/a.m3u8"));
    // A time-shift URL starts at index 0, any other at -3.
    EXPECT_EQ(0, LqPlayerExt::GetHlsStartIndex("http://h/a.m3u8?starttime=1"));
    uint32_t h = Player();
    EXPECT_EQ(0, LqPlayerExt::SetHlsDefaultConfig(h, "http://h/a.m3u8", 0));
    // With start mode 0 and no property, neither the mode nor the index is sent.
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Invoke"));
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.hls.live.start", "-2");
    EXPECT_EQ(0, LqPlayerExt::SetHlsDefaultConfig(h, "http://h/a.m3u8", 2));
    EXPECT_EQ(2, lqfake::InvokeValue(h, 16));
    // The property's index is sent as it stands, in place of the -3 that GetHlsStartIndex gives
    // for this URL.
    EXPECT_EQ(-2, lqfake::InvokeValue(h, 36));
    EXPECT_TRUE(log.has("set hls start mode:2, ret=0"));
    EXPECT_TRUE(log.has("set hls start index:-2, ret=0"));
}

TEST_F(PlayerExtTest, ExternalTimedTextPathLimits) {
    uint32_t h = Player();
    // Handle 0 stands for no player and is refused before the path is looked at.
    EXPECT_EQ(-1, LqPlayerExt::AddExtTimedTextStream(0, android::String8("/a.srt")));
    EXPECT_TRUE(log.contains("lqplayer is NULL!"));
    EXPECT_EQ(-1, LqPlayerExt::AddExtTimedText(h, android::String16()));
    EXPECT_TRUE(log.contains("Can't set Subtitle file, Subtitle File is NULL!"));
    // 4095 characters is the longest accepted path; the one of 4096 below is refused instead of
    // being cut to a different file name.
    std::string ok(4095, 'a');
    ok[0] = '/';
    EXPECT_EQ(0, LqPlayerExt::AddExtTimedTextStream(h, android::String8(ok.c_str())));
    auto calls = lqfake::Calls("LQ_SVR_PLAYER_SetMedia", 2);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(ok, calls[0].text);
    EXPECT_EQ(1, calls[0].args[1]);
    std::string tooLong(4096, 'a');
    EXPECT_EQ(-1, LqPlayerExt::AddExtTimedTextStream(h, android::String8(tooLong.c_str())));
    EXPECT_TRUE(log.contains("pathSize(4096) is too long"));
    EXPECT_EQ(0, LqPlayerExt::AddExtTimedText(h, android::String16("/sub/\u00e9t\u00e9.srt")));
    // The 16-bit text has to arrive as UTF-8, where the accented letter U+00E9 takes the two bytes
    // C3 A9.
    EXPECT_EQ("/sub/\xC3\xA9t\xC3\xA9.srt", lqfake::Calls("LQ_SVR_PLAYER_SetMedia", 2).back().text);
    lqfake::Fail("LQ_SVR_PLAYER_SetMedia", -3);
    // The middleware's own error code is passed on, not replaced by -1.
    EXPECT_EQ(-3, LqPlayerExt::AddExtTimedText(h, android::String16("/b.srt")));
}

// Describes a transport stream with two equal programs. Each has one video stream with id 0x100,
// audio streams with ids 0x101 and 0x102, and subtitles of format 7 and format 1, in that order.
// The tests below depend on these positions.
lqfake::FileDesc TwoProgramFile() {
    lqfake::FileDesc f = lqfake::SimpleFile(5000, "mpegts");
    f.programs[0].video[0].u32SecondId = 0x100;
    f.programs[0].audio[0].u32SecondId = 0x101;
    f.programs[0].audio.push_back(lqfake::MakeAudio(2, 3, "fra", -1, 0x102));
    f.programs[0].subtitle.push_back(lqfake::MakeSubtitle(3, 7, "eng"));
    f.programs[0].subtitle.push_back(lqfake::MakeSubtitle(4, 1, "deu"));
    // The copy is made last so that the second program carries all the changes above.
    f.programs.push_back(f.programs[0]);
    return f;
}

TEST_F(PlayerExtTest, Pid2IndexFillsVideoAndAudioFields) {
    lqfake::DescribeFile("/ts", TwoProgramFile());
    uint32_t h = Player("/ts/a.ts");
    // The fields start at 7 so that the test can tell which ones Pid2Index writes.
    lqSVR_PLAYER_STREAMID_S ids{7, 7, 7, 7};
    ASSERT_EQ(0, LqPlayerExt::Pid2Index(h, 1, 0x100, 0x102, ids));
    EXPECT_EQ(0, ids.u16VidStreamId);
    // 0x102 belongs to the second audio stream, hence index 1. The program field still holds 7,
    // since only the video and audio fields are filled.
    EXPECT_EQ(1, ids.u16AudStreamId);
    EXPECT_EQ(7, ids.u16ProgramId);
    // With two programs the valid indexes are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(-1, LqPlayerExt::Pid2Index(h, 2, 0x100, 0x102, ids));
    EXPECT_TRUE(log.contains("programId is invalide"));
    EXPECT_EQ(-1, LqPlayerExt::Pid2Index(h, 0, 0x999, 0x102, ids));
    EXPECT_TRUE(log.contains("video pid is invalide"));
    EXPECT_EQ(-1, LqPlayerExt::Pid2Index(h, 0, 0x100, 0x999, ids));
    EXPECT_TRUE(log.contains("audio pid is invalide"));
}

TEST_F(PlayerExtTest, StreamSelectionAndSubtitleEncoding) {
    lqfake::DescribeFile("/ts", TwoProgramFile());
    uint32_t h = Player("/ts/a.ts");
    ASSERT_EQ(0, LqPlayerExt::SelectAudioTrack(h, 1));
    lqSVR_PLAYER_STREAMID_S ids{};
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetParam(h, LQ_SVR_PLAYER_ATTR_STREAMID, &ids));
    EXPECT_EQ(1, ids.u16AudStreamId);
    // No subtitle selected yet.
    EXPECT_EQ(-1, LqPlayerExt::SetSubFontEncode(h, 5));
    EXPECT_TRUE(log.contains("Get sub info failed"));
    ids.u16SubStreamId = 0;  // bitmap format 7
    ASSERT_EQ(0, LQ_SVR_PLAYER_SetParam(h, LQ_SVR_PLAYER_ATTR_STREAMID, &ids));
    // -38 is Android's INVALID_OPERATION. A bitmap subtitle has no text to decode, so a character
    // encoding makes no sense for it.
    EXPECT_EQ(-38, LqPlayerExt::SetSubFontEncode(h, 5));
    EXPECT_TRUE(log.contains("INVALID_OPERATION, bmp sub is played"));
    // Index 1 is the subtitle of format 1, for which the encoding is sent.
    ids.u16SubStreamId = 1;
    ASSERT_EQ(0, LQ_SVR_PLAYER_SetParam(h, LQ_SVR_PLAYER_ATTR_STREAMID, &ids));
    EXPECT_EQ(0, LqPlayerExt::SetSubFontEncode(h, 5));
    EXPECT_EQ(5, lqfake::InvokeValue(h, LQ_FORMAT_INVOKE_SET_SUB_CODETYPE));
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -1);
    // SelectAudioTrack reads the current stream ids before it changes the audio one, so a failed
    // read must end it; otherwise the video and subtitle choices would be overwritten with unknown
    // values.
    EXPECT_EQ(-1, LqPlayerExt::SelectAudioTrack(h, 0));
}

TEST_F(PlayerExtTest, StereoFormatAndPacketLoss) {
    uint32_t h = Player();
    int format = -1;
    EXPECT_EQ(-1, LqPlayerExt::GetStereoVideoFmt(0, &format));
    QV_AV_ATTR_S attr{};
    attr.u32Format3D = 2;
    // The helper first asks the player for its AV handle and then reads the attribute from that.
    // In the fake the handle is 0x2000 plus the player handle.
    lqfake::SetAvAttr(0x2000 + h, attr);
    ASSERT_EQ(0, LqPlayerExt::GetStereoVideoFmt(h, &format));
    EXPECT_EQ(2, format);
    // All bits set marks an AV handle that is not valid; the helper must report failure even
    // though reading the parameter worked.
    lqfake::SetParamValue(h, LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<int32_t>(0x80000000), LqPlayerExt::GetStereoVideoFmt(h, &format));

    lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_PKT_LOSE_INFO, [](uint32_t, void* arg) {
        auto* info = static_cast<LQ_FORMAT_PKT_LOSE_INFO_S*>(arg);
        // Putting the stream index into the total makes the two answers differ: 1000 for stream 0
        // and 1001 for stream 1. A mix-up of the video and audio results would show.
        info->s64TotalPktNum = 1000 + info->s32StreamIndex;
        info->u32ErrCnt = 3;
        return 0;
    });
    LQ_FORMAT_PKT_LOSE_INFO_S v{}, a{};
    ASSERT_EQ(0, LqPlayerExt::GetPacketLostInfo(h, v, a));
    EXPECT_EQ(0, v.s32StreamIndex);
    EXPECT_EQ(1, a.s32StreamIndex);
    EXPECT_EQ(1000, v.s64TotalPktNum);
    auto sent = lqfake::Calls("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_PKT_LOSE_INFO);
    ASSERT_EQ(2u, sent.size());  // audio first, then video
    // Looking at a single byte works because the stream index is the first field, is small and is
    // stored with its low byte first.
    EXPECT_EQ(1, sent[0].bytes[0]);
    EXPECT_EQ(0, sent[1].bytes[0]);
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_PKT_LOSE_INFO, -1);
    EXPECT_EQ(-1, LqPlayerExt::GetPacketLostInfo(h, v, a));
    // The injected failure is still active and also gives -1, so it is the log line below that
    // shows this call stopped earlier, at the file information.
    EXPECT_EQ(-1, LqPlayerExt::GetPacketLostInfo(0x999, v, a));
    EXPECT_TRUE(log.contains("LQ_SVR_PLAYER_GetFileInfo failed"));
}

// The parentheses zero the structure. That matters because FileInfoAllocAndCopy refuses a target
// that already holds programs, so stray pointer values would break it.
LQ_FORMAT_FILE_INFO_S* NewInfo() { return new (std::nothrow) LQ_FORMAT_FILE_INFO_S(); }

TEST_F(PlayerExtTest, FileInfoDeepCopyAndCompanionRemoval) {
    lqfake::FileDesc f = lqfake::SimpleFile(5000, "matroska");
    auto& audio = f.programs[0].audio;
    audio.clear();
    audio.push_back(lqfake::MakeAudio(5, 2, "eng"));
    audio.push_back(lqfake::MakeAudio(6, 47, "eng", 8));  // carries stream 8
    audio.push_back(lqfake::MakeAudio(7, 3, "fra"));
    audio.push_back(lqfake::MakeAudio(8, 10, "eng"));     // the companion
    // The companion of this entry comes first in the list. A single forward pass that removes only
    // entries after their carrier would miss it.
    audio.push_back(lqfake::MakeAudio(9, 47, "deu", 5));  // carries stream 5, listed before it
    f.programs[0].subtitle.clear();                       // stays empty in the copy
    lqfake::DescribeFile("/m", f);
    uint32_t h = Player("/m/a.mkv");
    LQ_FORMAT_FILE_INFO_S* src = nullptr;
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetFileInfo(h, &src));

    LQ_FORMAT_FILE_INFO_S* copy = NewInfo();
    ASSERT_EQ(0, LqPlayerExt::FileInfoAllocAndCopy(copy, src));
    // Copying over a filled target would lose the arrays it owns, so it is refused and the first
    // copy stays usable for the checks below.
    EXPECT_EQ(-1, LqPlayerExt::FileInfoAllocAndCopy(copy, src));  // already holds programs
    ASSERT_NE(src->pastProgramInfo, copy->pastProgramInfo);
    EXPECT_STREQ("matroska", copy->aszFileFormat);
    LQ_FORMAT_PROGRAM_INFO_S& p = copy->pastProgramInfo[0];
    // The stream arrays inside a program must be duplicated too; otherwise trimming the copy would
    // change the middleware's data.
    EXPECT_NE(src->pastProgramInfo[0].pastAudStream, p.pastAudStream);
    EXPECT_EQ(nullptr, p.pastSubStream);
    EXPECT_EQ(0u, p.u32SubStreamNum);
    EXPECT_EQ(1u, p.u32VidStreamNum);

    LqPlayerExt::FileInfoDeleteAudioSubStrem(*copy);
    // Streams 8 and 5 are named as companions by 6 and 9, so 5 - 2 = 3 entries remain, moved
    // together in their old order.
    ASSERT_EQ(3u, p.u32AudStreamNum);
    EXPECT_EQ(6u, p.pastAudStream[0].u32StreamIndex);
    EXPECT_EQ(7u, p.pastAudStream[1].u32StreamIndex);
    EXPECT_EQ(9u, p.pastAudStream[2].u32StreamIndex);
    EXPECT_EQ(5u, src->pastProgramInfo[0].u32AudStreamNum);  // the middleware's own stays whole
    LqPlayerExt::FileInfoDelete(&copy);
    EXPECT_EQ(nullptr, copy);
    // The first call set the pointer to null, and deleting again must do nothing.
    LqPlayerExt::FileInfoDelete(&copy);
}

TEST_F(PlayerExtTest, FileInfoCopyLimits) {
    LQ_FORMAT_FILE_INFO_S src{};
    EXPECT_EQ(-1, LqPlayerExt::FileInfoAllocAndCopy(nullptr, &src));
    LQ_FORMAT_FILE_INFO_S* copy = NewInfo();
    EXPECT_EQ(-1, LqPlayerExt::FileInfoAllocAndCopy(copy, nullptr));
    // No programs: count 0, nothing allocated.
    src.u32ProgramNum = 3;
    // A count of 3 without an array is copied as 0, so that readers of the copy never follow a
    // null pointer.
    EXPECT_EQ(0, LqPlayerExt::FileInfoAllocAndCopy(copy, &src));
    EXPECT_EQ(0u, copy->u32ProgramNum);
    std::vector<LQ_FORMAT_PROGRAM_INFO_S> programs(129);
    src.pastProgramInfo = programs.data();
    src.u32ProgramNum = 129;
    // 128 programs is the limit. Going over it refuses the whole copy and leaves the target empty,
    // whereas an oversized stream array below only loses that one array.
    EXPECT_EQ(-1, LqPlayerExt::FileInfoAllocAndCopy(copy, &src));
    EXPECT_EQ(0u, copy->u32ProgramNum);
    EXPECT_EQ(nullptr, copy->pastProgramInfo);
    // A stream array above 128 entries stays empty in the copy.
    std::vector<LQ_FORMAT_AUD_INFO_S> many(129);
    std::vector<LQ_FORMAT_VID_INFO_S> one(1);
    programs[0] = LQ_FORMAT_PROGRAM_INFO_S{};
    programs[0].u32AudStreamNum = 129;
    programs[0].pastAudStream = many.data();
    programs[0].u32VidStreamNum = 1;
    programs[0].pastVidStream = one.data();
    programs[0].u32SubStreamNum = 2;  // count without an array
    src.u32ProgramNum = 1;
    // The same target can be used again because the earlier attempts left no programs in it.
    ASSERT_EQ(0, LqPlayerExt::FileInfoAllocAndCopy(copy, &src));
    EXPECT_EQ(0u, copy->pastProgramInfo[0].u32AudStreamNum);
    EXPECT_EQ(nullptr, copy->pastProgramInfo[0].pastAudStream);
    EXPECT_EQ(0u, copy->pastProgramInfo[0].u32SubStreamNum);
    EXPECT_EQ(1u, copy->pastProgramInfo[0].u32VidStreamNum);
    // The count now claims 200 entries while the array holds 129, so the trimming has to stop at
    // the count before it reads any entry.
    programs[0].u32AudStreamNum = 200;
    // This is a shallow copy whose arrays belong to the vectors above. It must not be given to
    // FileInfoDelete; only copy owns memory of its own.
    LQ_FORMAT_FILE_INFO_S view = src;
    LqPlayerExt::FileInfoDeleteAudioSubStrem(view);
    EXPECT_TRUE(log.contains("too many streams!"));
    LqPlayerExt::FileInfoDelete(&copy);
}

}  // namespace
