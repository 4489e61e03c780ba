// Track-information and metadata replies for files described to the
// middleware stand-in, decoded strictly.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MediaFileInfo.h"
#include "info_test_util.h"
#include "yqtest/logcapture.h"

using android::MediaFileInfo;
using android::Parcel;
using android::SortedVector;
using android::sp;
using infotest::Record;
using infotest::Track;

namespace {

// As an int32_t this is the smallest value, -2147483648; the cast makes it comparable with the
// returned status.
constexpr int32_t kFailure = static_cast<int32_t>(0x80000000u);

class InfoReplies : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        ASSERT_EQ(LQ_SVR_PLAYER_Init(0), 0);
    }
    void TearDown() override { lqfake::Reset(); }

    // One program with the given streams.
    static lqfake::FileDesc File(std::vector<LQ_FORMAT_VID_INFO_S> video, std::vector<LQ_FORMAT_AUD_INFO_S> audio,
                                 std::vector<LQ_FORMAT_SUB_INFO_S> subtitle = {}) {
        // The duration and bitrate set here come back as metadata keys 14 and 20 unless a test
        // overrides them.
        lqfake::FileDesc file;
        file.info.s64Duration = 10000;
        file.info.u32Bitrate = 4000000;
        lqfake::FileDesc::Program program;
        program.video = std::move(video);
        program.audio = std::move(audio);
        program.subtitle = std::move(subtitle);
        file.programs.push_back(program);
        return file;
    }

    // Only attaches the player. Track counts and the track list stay empty until the test calls
    // UpdateTrackInfo.
    sp<MediaFileInfo> Open(const lqfake::FileDesc& file, int32_t inst = 4) {
        sp<MediaFileInfo> info = new MediaFileInfo(inst);
        info->SetPlayer(infotest::OpenFile(file));
        return info;
    }

    // Decodes the reply even when a failure status is expected, because GetMetadata can return an
    // error after it has already written records.
    static std::map<int32_t, Record> Metadata(const sp<MediaFileInfo>& info, int32_t expectedStatus = 0) {
        Parcel reply;
        EXPECT_EQ(info->GetMetadata(SortedVector<int>(), &reply), expectedStatus);
        std::map<int32_t, Record> records;
        EXPECT_TRUE(infotest::DecodeMetadata(reply, &records));
        return records;
    }

    // The type decides which member carries the value: text here, value in Number.
    static lqfake::FileDesc::Metadata Text(const std::string& key, const std::string& text) {
        lqfake::FileDesc::Metadata m;
        m.key = key;
        m.type = LQ_SVR_PLAYERKVP_STRING;
        m.text = text;
        return m;
    }
    static lqfake::FileDesc::Metadata Number(const std::string& key, int64_t value) {
        lqfake::FileDesc::Metadata m;
        m.key = key;
        m.type = LQ_SVR_PLAYERKVP_INT32;
        m.value = value;
        return m;
    }
};

TEST_F(InfoReplies, TrackListOfOneVideoAndTwoAudioStreams) {
    sp<MediaFileInfo> info = Open(File({lqfake::MakeVideo(0, 4, 1920, 1080)},
                                       {lqfake::MakeAudio(0, 2, "eng"), lqfake::MakeAudio(1, 3, "")}));
    ASSERT_EQ(info->UpdateTrackInfo(), 0);
    EXPECT_EQ(info->GetTrackCount(), 3);
    Parcel reply;
    ASSERT_EQ(info->GetTrackInfo(reply), 0);

    // Comparing with a parcel written by hand also catches wrong padding or field order, which a
    // decoder built on the same assumptions could miss.
    Parcel expected;  // the bytes a client's own parcel would hold
    expected.writeInt32(3);
    // A video track gets the language "und", while an audio track keeps an empty language as it
    // is.
    for (auto [type, kind, lang] : {std::tuple{1, "video", "und"}, std::tuple{2, "audio", "eng"},
                                    std::tuple{2, "audio", ""}}) {
        expected.writeInt32(2);
        expected.writeInt32(type);
        expected.writeString16(android::String16(kind));
        expected.writeString16(android::String16(lang));
    }
    ASSERT_EQ(reply.dataSize(), expected.dataSize());
    EXPECT_EQ(memcmp(reply.data(), expected.data(), expected.dataSize()), 0);
    // Each entry has 8 bytes for its two integers, 16 for the kind and 12 for a three-letter
    // language: 4 + 3 * 36 = 112, less 4 for the empty language, gives 108.
    EXPECT_EQ(reply.dataSize(), 4u + 3 * (8 + 16 + 12) - 4);  // "" takes 8 bytes, "eng"/"und" 12
}

TEST_F(InfoReplies, SubtitleEntriesUseTheFirstLanguageOrUnd) {
    lqfake::FileDesc file = File({lqfake::MakeVideo(0, 36, 3840, 2160)}, {lqfake::MakeAudio(0, 2, "eng")},
                                 {lqfake::MakeSubtitle(0, 1, "fre"), lqfake::MakeSubtitle(1, 6, "")});
    sp<MediaFileInfo> info = Open(file);
    ASSERT_EQ(info->UpdateTrackInfo(), 0);
    Parcel reply;
    ASSERT_EQ(info->GetTrackInfo(reply), 0);
    std::vector<Track> tracks;
    ASSERT_TRUE(infotest::DecodeTrackInfo(reply, &tracks));
    // Subtitle streams are listed as type 3, timed text, with kind "sub". An empty language
    // becomes "und" here, unlike for audio.
    const std::vector<Track> expected = {
        {1, "video", "und"}, {2, "audio", "eng"}, {3, "sub", "fre"}, {3, "sub", "und"}};
    EXPECT_EQ(tracks, expected);
    EXPECT_EQ(info->GetSubtitleTrackCount(), 2);
}

TEST_F(InfoReplies, TrackInfoBeforeAnyUpdateIsRefusedWithAnEmptyReply) {
    sp<MediaFileInfo> info = Open(File({lqfake::MakeVideo(0, 4, 1280, 720)}, {}));
    Parcel reply;
    // The player is attached but no file information has been read, so the call must fail without
    // writing even a count.
    EXPECT_NE(info->GetTrackInfo(reply), 0);  // the player answers 0x80000000
    EXPECT_EQ(reply.dataSize(), 0u);

    // Without a middleware player the update changes nothing.
    yqtest::LogCapture log;
    android::sp<MediaFileInfo> unset = new MediaFileInfo(7);
    // No handle was set. This counts as success with a log line, so a caller cannot tell from the
    // status that nothing was read.
    EXPECT_EQ(unset->UpdateTrackInfo(), 0);
    EXPECT_TRUE(log.contains("[7][UpdateTrackInfo:", "LP_INFO"));
    EXPECT_TRUE(log.contains("]: lqplayer is NULL, player didn't prepared", "LP_INFO"));
    EXPECT_EQ(unset->GetTrackCount(), 0);
}

TEST_F(InfoReplies, MoreThan128SubtitlesGiveACountThatMatchesTheEntries) {
    std::vector<LQ_FORMAT_SUB_INFO_S> subs;
    for (uint32_t i = 0; i < 129; ++i) subs.push_back(lqfake::MakeSubtitle(i, 1, "spa"));
    sp<MediaFileInfo> info = Open(File({lqfake::MakeVideo(0, 4, 1920, 1080)}, {lqfake::MakeAudio(0, 2, "eng")}, subs));
    ASSERT_EQ(info->UpdateTrackInfo(), 0);
    // The stored count is the real number of streams; the limit of 128 applies only when the reply
    // is built.
    EXPECT_EQ(info->GetSubtitleTrackCount(), 129);
    yqtest::LogCapture log;
    Parcel reply;
    ASSERT_EQ(info->GetTrackInfo(reply), 0);
    std::vector<Track> tracks;
    ASSERT_TRUE(infotest::DecodeTrackInfo(reply, &tracks));
    // Above the limit the whole subtitle group is left out, not just the 129th entry. The leading
    // count must then be 2, not 131, or a client would read past the end.
    EXPECT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(log.contains("]: too many streams!", "LP_INFO"));

    // Exactly 128 are all listed.
    subs.pop_back();
    info = Open(File({lqfake::MakeVideo(0, 4, 1920, 1080)}, {lqfake::MakeAudio(0, 2, "eng")}, subs));
    ASSERT_EQ(info->UpdateTrackInfo(), 0);
    Parcel full;
    ASSERT_EQ(info->GetTrackInfo(full), 0);
    // DecodeTrackInfo appends, so the two tracks from the first half have to go.
    tracks.clear();
    ASSERT_TRUE(infotest::DecodeTrackInfo(full, &tracks));
    // One video, one audio and 128 subtitle entries.
    EXPECT_EQ(tracks.size(), 130u);
    EXPECT_EQ(tracks.back(), (Track{3, "sub", "spa"}));
}

// Both halves end in the same reply: the call returns 0 and the parcel holds a single count of -1
// with no entries. This differs from the case without file information, where the call itself
// fails and writes nothing.
TEST_F(InfoReplies, TooManyAudioStreamsOrAFailedReadGiveMinusOne) {
    std::vector<LQ_FORMAT_AUD_INFO_S> audio;
    for (uint32_t i = 0; i < 129; ++i) audio.push_back(lqfake::MakeAudio(i, 2, "eng"));
    sp<MediaFileInfo> info = Open(File({}, audio));
    ASSERT_EQ(info->UpdateTrackInfo(), 0);
    Parcel reply;
    ASSERT_EQ(info->GetTrackInfo(reply), 0);
    ASSERT_EQ(reply.dataSize(), 4u);
    reply.setDataPosition(0);
    EXPECT_EQ(reply.readInt32(), -1);

    info = Open(File({lqfake::MakeVideo(0, 4, 1920, 1080)}, {}));
    ASSERT_EQ(info->UpdateTrackInfo(), 0);
    // The fault is set after a successful update, so the file was readable before and only the
    // stream ids are lost now.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -1);
    yqtest::LogCapture log;
    // The middleware's -1 appears in the log, while the caller gets the general failure value.
    EXPECT_EQ(info->UpdateTrackInfo(), kFailure);
    EXPECT_TRUE(log.contains("]: call LQ_SVR_PLAYER_GetParam failed, ret is -1", "LP_INFO"));
    Parcel failed;
    ASSERT_EQ(info->GetTrackInfo(failed), 0);
    ASSERT_EQ(failed.dataSize(), 4u);
    failed.setDataPosition(0);
    EXPECT_EQ(failed.readInt32(), -1);
}

TEST_F(InfoReplies, FailedFileInformationReadLeavesNoStaleTracks) {
    sp<MediaFileInfo> info = Open(File({lqfake::MakeVideo(0, 4, 1920, 1080)}, {lqfake::MakeAudio(0, 2, "eng")}));
    ASSERT_EQ(info->UpdateTrackInfo(), 0);
    EXPECT_EQ(info->GetTrackCount(), 2);
    lqfake::Fail("LQ_SVR_PLAYER_GetFileInfo", -1);
    // A failed file information read does not fail the update, so the status alone does not show
    // it. The two tracks counted before must still disappear, or later replies would describe
    // information that is no longer valid.
    EXPECT_EQ(info->UpdateTrackInfo(), 0);
    EXPECT_EQ(info->GetTrackCount(), 0);
    Parcel reply;
    EXPECT_NE(info->GetTrackInfo(reply), 0);
    EXPECT_EQ(reply.dataSize(), 0u);
}

// Sets nearly every source of a record to a distinct value, so that a value written under the
// wrong key shows up.
TEST_F(InfoReplies, MetadataOfAFileWithEveryKind) {
    lqfake::FileDesc file = File({lqfake::MakeVideo(0, 36, 3840, 2160)},
                                 {lqfake::MakeAudio(0, 4, "eng"), lqfake::MakeAudio(1, 2, "fre")},
                                 {lqfake::MakeSubtitle(0, 1, "ger")});
    // The low 32 bits of 0x100001388 are 0x1388, so key 14 is expected to hold 5000.
    file.info.s64Duration = 0x100000000LL + 5000;  // only the low 32 bits travel
    auto& video = file.programs[0].video[0];
    video.u16FpsInteger = 25;
    video.u32Bitrate = 0;  // not written
    file.programs[0].audio[0].u32Profile = 0x4C535444;
    // Selects stream 0 of each kind. The audio codec record must therefore describe the first
    // audio stream, with codec 4 and the profile set above, and not the second one.
    file.streams = {0, 0, 0, 0};
    file.seekable = false;
    // The list mixes text and numeric items. "encoder" has no record of its own and must be
    // skipped without disturbing the others.
    file.metadata = {Text("title", "Caf\xe9 au lait"),       // ISO-8859-1
                     Text("year", "1999"),
                     Text("artist", "Art\xc3\xa9mis"),        // already UTF-8
                     Number("codec-info/audio/channels", 6),
                     Number("track-info/audio/bit-rate", 192000),
                     Number("codec-info/audio/sample-rate", 48000),
                     Number("track", 7),
                     Text("encoder", "lavf")};
    sp<MediaFileInfo> info = Open(file);
    auto records = Metadata(info);

    // An ASSERT inside a lambda leaves only the lambda, so the remaining keys are still checked
    // after one is missing.
    auto expectInt = [&](int32_t key, int32_t value) {
        ASSERT_EQ(records.count(key), 1u) << key;
        EXPECT_EQ(records[key].type, 2) << key;
        EXPECT_EQ(records[key].value, value) << key;
    };
    auto expectText = [&](int32_t key, const std::string& text) {
        ASSERT_EQ(records.count(key), 1u) << key;
        EXPECT_EQ(records[key].type, 1) << key;
        EXPECT_EQ(records[key].text, text) << key;
    };
    ASSERT_EQ(records.count(4), 1u);
    EXPECT_EQ(records[4].type, 3);
    // Not seekable is written as a false value; the record is not left out.
    EXPECT_EQ(records[4].value, 0);
    // One video, two audio and one subtitle stream make 4 tracks, although UpdateTrackInfo was not
    // called by this test.
    expectInt(30, 4);
    expectInt(20, 4000000);
    expectText(26, "audio/DTS-HD Mater");
    expectText(27, "video/HEVC");
    // Key 28 is the height and key 29 the width.
    expectInt(28, 2160);
    expectInt(29, 3840);
    expectInt(24, 25);
    EXPECT_EQ(records.count(22), 0u);
    expectInt(14, 5000);
    expectText(25, "video/hevc");
    // The single byte E9 becomes the pair C3 A9. The artist text already contains that pair and
    // must come through unchanged, not converted a second time.
    expectText(5, "Caf\xc3\xa9 au lait");
    expectText(13, "1999");
    expectText(9, "Art\xc3\xa9mis");
    // Six channels are written as the text "5.1" under a custom key, not as a number.
    expectText(9000, "5.1");
    expectInt(21, 192000);
    expectInt(23, 48000);
    expectInt(15, 7);
    // The 17 keys checked above are all there is; this total is what proves that "encoder" added
    // nothing.
    EXPECT_EQ(records.size(), 17u);
}

TEST_F(InfoReplies, MetadataEdgeValues) {
    // Each case lists the texts that must be present and the keys that must not be; other records
    // are ignored.
    struct Case {
        const char* name;
        std::vector<LQ_FORMAT_VID_INFO_S> video;
        std::vector<LQ_FORMAT_AUD_INFO_S> audio;
        std::vector<lqfake::FileDesc::Metadata> items;
        std::map<int32_t, std::string> texts;
        std::vector<int32_t> absent;
    };
    // Without video the MIME type in key 25 comes from the audio codec. An unknown video codec
    // falls back to a general MIME type and has its number, 99, as the codec text. With no streams
    // neither codec nor MIME records appear, but the text items still do. "data" fills key 13 just
    // as "year" does.
    const std::vector<Case> cases = {
        {"audio only", {}, {lqfake::MakeAudio(0, 43)}, {Number("codec-info/audio/channels", 9), Text("data", "2001")},
         {{25, "audio/eac3"}, {9000, "9.0"}, {13, "2001"}}, {27, 28, 29}},
        {"unknown video codec", {lqfake::MakeVideo(0, 99, 640, 480)}, {}, {},
         {{25, "video/ffmpeg"}, {27, "99"}}, {26}},
        {"no streams", {}, {}, {Text("comment", "c"), Text("rating", "5"), Text("genre", "g")},
         {{6, "c"}, {17, "5"}, {12, "g"}}, {25, 26, 27}},
    };
    for (const auto& c : cases) {
        lqfake::Reset();
        ASSERT_EQ(LQ_SVR_PLAYER_Init(0), 0);
        lqfake::FileDesc file = File(c.video, c.audio);
        file.metadata = c.items;
        auto records = Metadata(Open(file));
        for (const auto& [key, text] : c.texts) {
            ASSERT_EQ(records.count(key), 1u) << c.name << " key " << key;
            EXPECT_EQ(records[key].text, text) << c.name << " key " << key;
        }
        for (int32_t key : c.absent) EXPECT_EQ(records.count(key), 0u) << c.name << " key " << key;
    }
}

TEST_F(InfoReplies, LongMetadataTextIsConvertedWhole) {
    // 600 ISO-8859-1 bytes become 1200 bytes of UTF-8, past any fixed 1 KiB buffer.
    std::string latin(600, '\xe9');
    // Each E9 byte turns into two bytes, so the expected text is built from 600 pairs.
    std::string utf8;
    for (int i = 0; i < 600; ++i) utf8 += "\xc3\xa9";
    lqfake::FileDesc file = File({lqfake::MakeVideo(0, 4, 1920, 1080)}, {});
    file.metadata = {Text("album", latin), Text("composer", std::string(300, 'a'))};
    // The decoder checks every record's size, so a long string that was cut or badly padded would
    // fail here too.
    auto records = Metadata(Open(file));
    EXPECT_EQ(records[8].text, utf8);
    EXPECT_EQ(records[11].text, std::string(300, 'a'));
    auto converts = lqfake::Calls("charset_convert");
    ASSERT_FALSE(converts.empty());
    // Stops before args[1] is read if the recorded call has fewer arguments.
    ASSERT_GE(converts[0].args.size(), 2u);
    // The first conversion is the album text: 600 * 2 + 1 = 1201 bytes are the least that holds
    // it. Sizing by 4 bytes per input byte gives 2401, so the check is a lower bound.
    EXPECT_GE(converts[0].args[1], 1201);  // room for the converted text and its terminator
}

TEST_F(InfoReplies, MetadataFailures) {
    lqfake::FileDesc file = File({lqfake::MakeVideo(0, 4, 1920, 1080)}, {lqfake::MakeAudio(0, 2)});
    file.metadata = {Text("title", "t"), Text("album", "a")};

    {   // No metadata list: the stream records are still written, the seekable query decides.
        sp<MediaFileInfo> info = Open(file);
        lqfake::FailKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_METADATA, -1);
        yqtest::LogCapture log;
        auto records = Metadata(info, 0);
        EXPECT_EQ(records.count(27), 1u);
        EXPECT_EQ(records.count(4), 1u);
        EXPECT_EQ(records.count(5), 0u);
        EXPECT_TRUE(log.contains("]: LQ_FORMAT_INVOKE_GET_METADATA failed!", "LP_INFO"));
        lqfake::FailKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_SEEKABLE, -5);
        records = Metadata(info, -5);
        EXPECT_EQ(records.count(4), 0u);
    }
    lqfake::ClearFaults();
    {   // A malformed list (used count 0xFFFFFFFF over one item): none of its items is read,
        // the rest is written as without a list.
        lqfake::FailKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_GET_METADATA, -1);
        std::vector<int32_t> expected;
        for (const auto& r : Metadata(Open(file), 0)) expected.push_back(r.first);
        lqfake::ClearFaults();
        lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_METADATA, [](uint32_t, void* arg) {
            auto* record = static_cast<LQ_SVR_PLAYER_METADATA_S*>(arg);
            record->pstKvp = static_cast<LQ_SVR_PLAYERKVP_S*>(calloc(1, sizeof(LQ_SVR_PLAYERKVP_S)));
            record->u32KvpUsedNum = 0xFFFFFFFFu;
            record->u32KvpNum = 1;
            return 0;
        });
        std::vector<int32_t> keys;
        for (const auto& r : Metadata(Open(file), 0)) keys.push_back(r.first);
        lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_METADATA, nullptr);
        EXPECT_EQ(keys, expected);
    }
    {   // File information missing: nothing is written.
        sp<MediaFileInfo> info = Open(file);
        lqfake::Fail("LQ_SVR_PLAYER_GetFileInfo", -3);
        Parcel reply;
        EXPECT_EQ(info->GetMetadata(SortedVector<int>(), &reply), -3);
        EXPECT_EQ(reply.dataSize(), 0u);
    }
    lqfake::ClearFaults();
    {   // Stream ids unreadable.
        sp<MediaFileInfo> info = Open(file);
        lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -1);
        yqtest::LogCapture log;
        Parcel reply;
        EXPECT_EQ(info->GetMetadata(SortedVector<int>(), &reply), kFailure);
        EXPECT_TRUE(log.contains("]: GetAVMetadata failed!", "LP_INFO"));
    }
}

// A client's reply already holds 8 bytes. The record scan must start after them, because the
// leading -1 would be taken for a damaged size and every key would be refused.
TEST_F(InfoReplies, MetadataReplyAppendsAfterExistingBytes) {
    lqfake::FileDesc file = File({lqfake::MakeVideo(0, 4, 1920, 1080)}, {});
    sp<MediaFileInfo> info = Open(file);
    Parcel reply;
    reply.writeInt32(-1);  // length placeholder of a client
    reply.writeInt32(0x4D455441);
    ASSERT_EQ(info->GetMetadata(SortedVector<int>(), &reply), 0);
    reply.setDataPosition(8);
    int32_t size = reply.readInt32();
    // The first record has to begin right at offset 8, and the smallest record is 12 header bytes
    // plus a 4-byte value.
    EXPECT_GE(size, 16);
}

}  // namespace
