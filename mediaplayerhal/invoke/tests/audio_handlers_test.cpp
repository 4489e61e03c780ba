// Audio commands through the player session: the audio track's attributes, track selection
// with wrapped streams, and the audio stream list.
#include "handler_fixture.h"

using namespace android;
using namespace invoketest;

namespace {

class AudioHandlers : public HandlerTest {};

TEST_F(AudioHandlers, TrackAttributes) {
    Prepared();
    const uint32_t track = player->GetAudioTrackHandle();
    ASSERT_NE(track, 0u);
    lqfake::SetTrack(track, {false, 0, 42});
    RunRows({
        {"mute", {I(5004), I(1)}, {I(0)}},
        {"mute read back", {I(5005)}, {I(0), I(1)}},
        {"mute 2 is refused", {I(5004), I(2)}, {I(-1)}},
        {"negative mute is refused", {I(5004), I(-1)}, {I(-1)}},
        {"still muted", {I(5005)}, {I(0), I(1)}},
        {"volume (argument unused)", {I(5021), I(7)}, {I(0), I(42)}},
        {"channel mode", {I(5006), I(3)}, {I(0)}},
        {"channel mode read back", {I(5007)}, {I(0), I(3)}},
        {"unknown channel mode", {I(5006), I(99)}, {I(-1)}},
        {"unmute", {I(5004), I(0)}, {I(0)}},
    });
    EXPECT_FALSE(lqfake::Track(track).mute);
    EXPECT_EQ(lqfake::Track(track).channelMode, 3u);
}

TEST_F(AudioHandlers, DeviceErrorsAreTheReplyStatus) {
    Prepared();
    lqfake::Fail("track_set_mute", -7);
    lqfake::Fail("track_get_weight", -8);
    lqfake::Fail("track_get_channel_mode", -9);
    RunRows({
        {"set mute", {I(5004), I(1)}, {I(-7)}},
        {"volume", {I(5021), I(0)}, {I(-8)}},
        {"channel mode", {I(5007)}, {I(-9)}},
    });
}

TEST_F(AudioHandlers, WithoutAudioTrackEveryAttributeCommandFails) {
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_AUDTRACK_HDL, -1);
    Prepared();
    ASSERT_EQ(player->GetAudioTrackHandle(), 0u);
    RunRows({
        {"set mute", {I(5004), I(1)}, {I(-1)}},
        {"get mute", {I(5005)}, {I(-1)}},
        {"volume", {I(5021), I(0)}, {I(-1)}},
        {"set channel", {I(5006), I(1)}, {I(-1)}},
        {"get channel", {I(5007)}, {I(-1)}},
    });
    EXPECT_EQ(lqfake::Count("track_set_mute"), 0u);
}

// A wrapped stream (format 47) carries a companion that the queue's copy leaves out: the copy
// counts two tracks where the file has three.
lqfake::FileDesc WrappedFile() {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].audio = {lqfake::MakeAudio(0, 47, "eng", 1), lqfake::MakeAudio(1, 12, "eng"),
                           lqfake::MakeAudio(2, 3, "fra")};
    return f;
}

TEST_F(AudioHandlers, WrappedStreamSelectsItsCompanionUnlessTrueHdIsOn) {
    lqfake::FileDesc file = WrappedFile();
    Prepared(&file);
    struct Case {
        const char* trueHd;
        int32_t index;
        uint16_t position;   // in the file's audio array
    } cases[] = {
        {"0", 0, 1},   // the companion of the wrapped stream
        {"1", 0, 0},   // the wrapped stream itself
        {"0", 1, 2},   // a plain stream maps to its own position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        yqplatform::SetPropertyForTest("persist.vendor.media.lp.audio.truehd", c.trueHd);
        EXPECT_EQ(Run({I(5012), I(c.index)}), Reply({I(0)}));
        EXPECT_EQ(StreamIds().u16AudStreamId, c.position);
        // And back to the copy's index, the companion standing for its wrapped stream.
        EXPECT_EQ(Run({I(5013)}), Reply({I(0), I(c.index)}));
    }
    // Indexes of the copy: two tracks; a negative one is not read before the array.
    const uint16_t before = StreamIds().u16AudStreamId;
    RunRows({
        {"index = count", {I(5012), I(2)}, {I(-1)}},
        {"negative index", {I(5012), I(-1)}, {I(-1)}},
    });
    EXPECT_EQ(StreamIds().u16AudStreamId, before);
}

TEST_F(AudioHandlers, PlainFileSelectsByIndex) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].audio = {lqfake::MakeAudio(0, 3, "eng"), lqfake::MakeAudio(1, 3, "deu")};
    Prepared(&f);
    EXPECT_EQ(Run({I(5012), I(1)}), Reply({I(0)}));
    EXPECT_EQ(StreamIds().u16AudStreamId, 1);
    EXPECT_EQ(Run({I(5013)}), Reply({I(0), I(1)}));
    lqfake::FailKey("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -3);
    EXPECT_EQ(Run({I(5012), I(0)}), Reply({I(-1)}));
}

TEST_F(AudioHandlers, AudioInfoListsTheCopysStreams) {
    lqfake::FileDesc f = WrappedFile();
    f.programs[0].audio[0].u32SampleRate = 48000;
    f.programs[0].audio[0].u16Channels = 6;
    f.programs[0].audio[0].u32Bitrate = 640000;
    f.programs[0].audio[2].u32SampleRate = 44100;
    f.programs[0].audio[2].u16Channels = 2;
    f.programs[0].audio[2].u32Bitrate = 128000;
    Prepared(&f);
    EXPECT_EQ(Run({I(5032)}), Reply({I(0), I(2), S("eng"), I(47), I(48000), I(6), I(640000),
                                     S("fra"), I(3), I(44100), I(2), I(128000)}));
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -5);
    EXPECT_EQ(Run({I(5032)}), Reply({I(-5)}));
}

TEST_F(AudioHandlers, TooManyStreamsAreRefused) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].audio.clear();
    for (uint32_t i = 0; i < 129; ++i) f.programs[0].audio.push_back(lqfake::MakeAudio(i, 3));
    Prepared(&f);
    EXPECT_EQ(Run({I(5032)}), Reply({I(-1)}));
}

}  // namespace
