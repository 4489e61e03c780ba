// The audio HAL over the sound SDK stand-in: sound control, the cast table and its limits, and
// the capture threads writing the client's ring.
#include <gtest/gtest.h>
#include <hidl/ServiceManagement.h>
#include <hwbinder/BinderDomain.h>
#include <lqfake/calls.h>
#include <qv_kap_snd_port.h>
#include <qv_kap_snd_track.h>
#include <qv_resampler.h>
#include <qvfake_sdk.h>
#include <qvfake_resampler.h>
#include <qvfake_snd.h>
#include <yqplatform/properties.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Yqaudio.h"
#include "support/RingBlock.h"
#include "yqtest/logcapture.h"
#include "yqtest/tempdir.h"

using namespace vendor::veltrix::hardware::yqaudio::V1_0;
using vendor::veltrix::hardware::yqaudio::V1_0::implementation::HIDL_FETCH_IYqaudio;
namespace impl = vendor::veltrix::hardware::yqaudio::V1_0::implementation;
using android::hardware::BinderDomain;
using yqaudiotest::RingBlock;

namespace {

// What the HAL answers for handle 0 in the cast calls tested below. The high bit is set, so signed
// results are cast to uint32_t before they are compared with it.
constexpr uint32_t kInvalid = 0x80130004;

// Builds the client's request, with fields not named here left zero. The rate and bits describe
// what the client wants to read from its ring, not the format the SDK cast runs in.
QV_TV_SND_CAST_ATTR_S Attr(uint32_t rate, uint32_t bits, uint32_t spf = 512, bool addMute = true) {
    QV_TV_SND_CAST_ATTR_S a{};
    a.u32PcmFrameMaxNum = 8;
    a.u32PcmSamplesPerFrame = spf;
    a.enSampleRate = rate;
    a.bits = bits;
    a.bAddMute = addMute;
    return a;
}

// Lower-case digits without prefix or padding, as the HAL prints handles after "0x" in its log: 77
// gives "4d".
std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
}

// 16-bit stereo frame whose samples count up from `seed`.
qvfake::SndCastFrame Frame(uint32_t samples, uint16_t seed) {
    qvfake::SndCastFrame f;
    f.samples = samples;
    // Two channels of two bytes each, so a frame takes samples * 4 bytes: 64 samples are 256 bytes
    // and 512 are 2048. The ring sizes expected further down follow from this.
    f.pcm.resize(samples * 2 * 2);
    for (uint32_t i = 0; i < samples * 2; ++i) {
        // The cast wraps the value at 65536, so any seed and length are valid. Seed 1000 gives
        // 1000, 1003, 1006 and so on, left and right taking turns.
        uint16_t v = static_cast<uint16_t>(seed + i * 3);
        memcpy(&f.pcm[i * 2], &v, 2);
    }
    return f;
}

// Base of all the tests here: a fresh fake SDK and fresh properties around a HAL object fetched in
// this process. Calls made through `hal` are direct, so casts made this way belong to the test
// process itself.
class YqaudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        hal = HIDL_FETCH_IYqaudio("default");
    }
    void TearDown() override {
        // The cast table is shared by the whole process, so a cast left by one test would take one
        // of the four places in the next. Handles come from the SDK side, which also finds casts
        // whose test stopped early at a failed assertion.
        for (uint32_t h : qvfake::Casts()) {
            hal->stopCardPlay(h);
            hal->destroyCast(h);
        }
        hal.clear();
        lqfake::Reset();
    }
    // Turns the HAL's answer back into an unsigned handle; 0 means that the cast was refused.
    uint32_t Create(const QV_TV_SND_CAST_ATTR_S& a) {
        return static_cast<uint32_t>(static_cast<int32_t>(hal->createCast(QV_AUDIO_SND_E::QV_AUDIO_SND_0, a)));
    }

    yqtest::LogCapture log;
    yqtest::ScopedPathRoot root;
    android::sp<IYqaudio> hal;
};

TEST_F(YqaudioTest, OpenAndCloseFailureSteps) {
    // `deinit` tells whether the failure must be undone: nothing is left to undo when the init
    // itself fails, while a failure after it has to be followed by one QV_KAP_SND_DeInit.
    struct Case {
        const char* failing;
        bool deinit;
        const char* message;
    };
    const Case cases[] = {
        {"QV_KAP_SND_Init", false, "initAndOpenSND: snd init failed(0x80001234)"},
        {"QV_KAP_SND_GetDefaultOpenAttr", true, "initAndOpenSND: get default snd open attr failed(0x80001234)"},
        {"QV_KAP_SND_Open", true, "initAndOpenSND: open snd0 failed(0x80001234)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Starts the call counts from zero for each case, otherwise the DeInit of one case would
        // be counted again in the next.
        lqfake::Reset();
        // The last argument is the number of calls that fail, so the call after this one succeeds
        // again.
        lqfake::Fail(c.failing, static_cast<int32_t>(0x80001234), 1);
        EXPECT_EQ(static_cast<int32_t>(0x80001234), static_cast<int32_t>(hal->initAndOpenSND()));
        EXPECT_EQ(c.deinit ? 1u : 0u, lqfake::Count("QV_KAP_SND_DeInit"));
        EXPECT_TRUE(log.has(c.message, "Yqaudio")) << log.dump();
        EXPECT_FALSE(qvfake::SoundOpen(0));
    }
    lqfake::Reset();
    EXPECT_EQ(0, static_cast<int32_t>(hal->initAndOpenSND()));
    EXPECT_TRUE(qvfake::SoundOpen(0));
    // A failed close returns its code and leaves out the DeInit, so the sound stays initialised
    // and the same method can be called again. The second call then closes it and brings the init
    // count back to 0.
    lqfake::Fail("QV_KAP_SND_Close", -7, 1);
    EXPECT_EQ(-7, static_cast<int32_t>(hal->DeInitAndCloseSND()));
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_SND_DeInit"));
    EXPECT_EQ(0, static_cast<int32_t>(hal->DeInitAndCloseSND()));
    EXPECT_EQ(0, qvfake::SoundInitCount());
}

TEST_F(YqaudioTest, PortsAndMuteAnswers) {
    EXPECT_EQ(0, static_cast<int32_t>(hal->setMute(0, QV_SND_OUTPUTPORT_ALL, 1)));
    EXPECT_EQ(1u, qvfake::PortMute(0, QV_SND_OUTPUTPORT_ALL));
    EXPECT_EQ(1u, static_cast<uint32_t>(hal->getMute(0, QV_SND_OUTPUTPORT_ALL)));
    hal->setMute(0, 2, 0);
    EXPECT_EQ(0u, static_cast<uint32_t>(hal->getMute(0, 2)));
    // Port 2 was unmuted just above, so the 1 expected next cannot be its real state; it is the
    // value the HAL holds ready before it asks the SDK.
    lqfake::Fail("QV_KAP_SND_GetMute", -1, 1);
    EXPECT_EQ(1u, static_cast<uint32_t>(hal->getMute(0, 2)));  // preset answer on failure

    EXPECT_EQ(0, static_cast<int32_t>(hal->setVolume(0, 3, -12)));
    auto vol = lqfake::Calls("QV_KAP_SND_SetVolume");
    ASSERT_EQ(1u, vol.size());
    // The fake keeps the raw bytes of the attribute, and copying them into the struct shows what
    // the HAL filled in: the caller gives only the gain, and the HAL sets the linear flag itself.
    QV_SND_GAIN_ATTR_S g;
    memcpy(&g, vol[0].bytes.data(), sizeof(g));
    EXPECT_EQ(1, g.bLinear);
    EXPECT_EQ(-12, g.s32Gain);

    lqfake::Fail("QV_KAP_SND_SetSpdifMode", 0x55, 1);
    EXPECT_EQ(0x55, static_cast<int32_t>(hal->setSpdifMode(0, 1, 2)));
    // Counts the callback runs. The expectations inside the lambda would pass unnoticed if it
    // never ran, so the count of 1 is what proves an answer came.
    int caps = 0;
    hal->setAudCapByHDMI([&](const AUDIO_CAP_INFO_S& c) {
        ++caps;
        EXPECT_EQ(0u, c.u32CapList.size());
        EXPECT_EQ(0u, c.u8CapList.size());
    });
    EXPECT_EQ(1, caps);
    EXPECT_TRUE(log.has("Set spdif port failed, mode=2", "Yqaudio"));

    hal->setAllCastMute(QV_AUDIO_SND_E::QV_AUDIO_SND_0, 1);
    // The return value is the SDK's result code, not the mute state: with mute set to 1 the call
    // answers 0, and the 1 appears in the log line. A failing SDK call therefore returns its own
    // code, 0x33 below.
    EXPECT_EQ(0u, static_cast<uint32_t>(hal->getAllCastMute(QV_AUDIO_SND_E::QV_AUDIO_SND_0)));
    EXPECT_TRUE(log.has("getAllCastMute: get sound(0) all cast mute(1) success", "Yqaudio"));
    lqfake::Fail("QV_KAP_SND_GetAllCastMute", 0x33, 1);
    EXPECT_EQ(0x33u, static_cast<uint32_t>(hal->getAllCastMute(QV_AUDIO_SND_E::QV_AUDIO_SND_0)));

    // A zero handle is refused before the SDK; an unknown one goes through.
    EXPECT_EQ(kInvalid, static_cast<uint32_t>(static_cast<int32_t>(hal->setCastEnable(0, 1))));
    EXPECT_EQ(kInvalid, static_cast<uint32_t>(static_cast<int32_t>(hal->setCastMute(0, 1))));
    EXPECT_EQ(kInvalid, static_cast<uint32_t>(hal->getCastMute(0)));
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_SND_SetCastEnable"));
    EXPECT_EQ(static_cast<int32_t>(QV_ERR_SND_INVALID_HANDLE), static_cast<int32_t>(hal->setCastEnable(77, 1)));
    // Methods that look the handle up answer -1 for an unknown one.
    RingBlock ring;
    EXPECT_EQ(-1, static_cast<int32_t>(hal->destroyCast(77)));
    EXPECT_EQ(-1, static_cast<int32_t>(hal->startCardPlay(ring.buffer(), 77)));
    EXPECT_EQ(-1, static_cast<int32_t>(hal->stopCardPlay(77)));
    EXPECT_EQ(-1, static_cast<int32_t>(hal->releaseCastBuffer(77)));
    EXPECT_EQ(-1, static_cast<int32_t>(hal->SetCastDevice(QV_AUDIO_CAST_DEVICE_E::QV_AUDIO_CAST_DEVICE_BLUETOOTH, 77)));
    EXPECT_TRUE(log.has("SetCastDevice: Cannot find the source for hCast(0x4d) Exit", "Yqaudio"));
}

TEST_F(YqaudioTest, TrackRecordsAreByteCopiesAndClearedOnFailure) {
    // Each entry gives the handle, type and prescale of a track. The reserved words checked below
    // come from the fake, so they arrive only if the HAL hands over the whole record and not just
    // the fields it knows.
    qvfake::SetTracks(0, {{0x101, 1, -5}, {0x102, 0, 7}});
    hal->getTrackInfo(QV_AUDIO_SND_E::QV_AUDIO_SND_0, [](const QV_TV_SND_TRACK_INFO_S& info) {
        EXPECT_EQ(2u, info.u32TrackNum);
        EXPECT_EQ(0x101u, info.hTrack[0]);
        EXPECT_EQ(0x102u, info.hTrack[1]);
    });
    hal->getTrackAttr(0x102, [](const QV_TV_AUDIOTRACK_ATTR_S& a) {
        EXPECT_EQ(0u, a.enTrackType);
        EXPECT_EQ(0xA4u, a.u32Reserved[4]);
    });
    hal->getTrackPrescale(0x101, [](const QV_TV_PRESCALE_S& p) {
        EXPECT_EQ(-5, p.s32Prescale);
        EXPECT_EQ(0x77, p.s32Reserved);
    });
    // A failing SDK still answers, with a cleared record.
    lqfake::OnCall("QV_KAP_SND_GetTrackInfo", [](const lqfake::Call& c) -> std::optional<int32_t> {
        // Fills the HAL's buffer with ones before failing. If the HAL passed that buffer on
        // without clearing it, the track count and handle slot 31 would read as 0xFFFFFFFF instead
        // of 0.
        memset(c.arg, 0xFF, sizeof(QV_SND_TRACK_INFO_S));
        return -1;
    });
    // Shared by the three calls that follow, two with a failing SDK and one without. Ending at 3
    // shows that the callback runs once in both situations.
    int calls = 0;
    hal->getTrackInfo(QV_AUDIO_SND_E::QV_AUDIO_SND_0, [&](const QV_TV_SND_TRACK_INFO_S& info) {
        ++calls;
        EXPECT_EQ(0u, info.u32TrackNum);
        EXPECT_EQ(0u, info.hTrack[31]);
    });
    EXPECT_EQ(1, calls);
    lqfake::Fail("QV_KAP_SND_GetDefaultCastAttr", -1, 1);
    hal->getDefaultCastAttr(QV_AUDIO_SND_E::QV_AUDIO_SND_0, [&](const QV_TV_SND_CAST_ATTR_S& a) {
        ++calls;
        EXPECT_EQ(0u, a.enSampleRate);
    });
    hal->getDefaultCastAttr(QV_AUDIO_SND_E::QV_AUDIO_SND_0, [&](const QV_TV_SND_CAST_ATTR_S& a) {
        ++calls;
        EXPECT_EQ(48000u, a.enSampleRate);
        EXPECT_EQ(1024u, a.u32PcmSamplesPerFrame);
        EXPECT_FALSE(a.bAddMute);
    });
    EXPECT_EQ(3, calls);
}

TEST_F(YqaudioTest, CastParameterBoundsAndTableLimit) {
    struct Case {
        uint32_t rate, bits, spf;
        bool accepted;
    };
    // Pairs each limit with the first value past it: 192000 and 192001 for the rate, 32768 and
    // 32769 for the samples per frame. Bits are a set rather than a range, so 20 is refused
    // although it lies between 16 and 32, and a rate of 0 is refused too.
    const Case cases[] = {
        {192000, 32, 32768, true}, {192001, 16, 512, false}, {48000, 33, 512, false},
        {48000, 16, 32769, false}, {48000, 20, 512, false},   {0, 16, 512, false},
        {8000, 8, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.bits << "/" << c.spf);
        uint32_t h = Create(Attr(c.rate, c.bits, c.spf));
        EXPECT_EQ(c.accepted, h != 0);
        // Accepted casts are given back at once, so that a later refusal comes from the parameters
        // and not from a full table.
        if (h != 0) EXPECT_EQ(0, static_cast<int32_t>(hal->destroyCast(h)));
    }
    EXPECT_TRUE(log.has("createCast() Non support cast param, Samplerate:192001, Bits:16", "Yqaudio"));
    EXPECT_TRUE(log.has("createCast() Non support cast param, u32PcmSamplesPerFrame:32769 > Max:32768", "Yqaudio"));

    uint32_t h[4];
    for (uint32_t& x : h) ASSERT_NE(0u, x = Create(Attr(48000, 16)));
    EXPECT_EQ(0u, Create(Attr(48000, 16)));
    EXPECT_TRUE(log.has("createCast: Create cast fail, Only support 4 YqAudio client the same time!", "Yqaudio"));
    EXPECT_EQ(4u, qvfake::Casts().size());
    // Frees an entry from the middle rather than the last one, so the next create succeeds only if
    // the HAL can reuse any free place.
    EXPECT_EQ(0, static_cast<int32_t>(hal->destroyCast(h[1])));
    EXPECT_NE(0u, Create(Attr(48000, 16)));
}

TEST_F(YqaudioTest, CreateCastAsksTheSdkForTheMixFormat) {
    // Rate and bits both differ from the mix format. The SDK cast must still be 48000/16, while
    // the frame count, frame size and mute flag are taken over from the client.
    uint32_t h = Create(Attr(44100, 24, 256, true));
    ASSERT_NE(0u, h);
    QV_SND_CAST_ATTR_S real = qvfake::CastAttr(h);
    EXPECT_EQ(8u, real.u32PcmFrameMaxNum);
    EXPECT_EQ(256u, real.u32PcmSamplesPerFrame);
    EXPECT_EQ(48000u, real.u32SampleRate);
    EXPECT_EQ(16u, real.u32BitPerSample);
    EXPECT_EQ(1u, real.bAddMute);
    EXPECT_EQ(0x5Cu, real.u32Word);  // the SDK default stays
    auto rs = lqfake::Calls("QV_Resampler_Create");
    ASSERT_EQ(1u, rs.size());
    // Input rate, output rate and channels: the SDK delivers 48000 and the client gets 44100. The
    // conversion to 24 bits is no part of the resampler's work.
    EXPECT_EQ((std::vector<int64_t>{48000, 44100, 2}), rs[0].args);

    lqfake::ClearCalls();
    uint32_t plain = Create(Attr(48000, 16));
    ASSERT_NE(0u, plain);
    // A client rate equal to the SDK's needs no resampler. `h` thus owns the only one, and
    // destroying it must bring the live count to 0 even though `plain` still exists.
    EXPECT_EQ(0u, lqfake::Count("QV_Resampler_Create"));
    hal->destroyCast(h);
    EXPECT_EQ(0u, qvfake::LiveResamplers());
}

// Every failing step of createCast answers 0 and leaves no SDK cast, no resampler and no
// table entry behind.
TEST_F(YqaudioTest, CreateCastFailureStepsLeaveNothing) {
    struct Case {
        const char* failing;
        int32_t code;
        const char* message;
    };
    // QV_Resampler_Create returns a handle, so its failure is 0, where the other two steps fail
    // with a negative code.
    const Case cases[] = {
        {"QV_KAP_SND_GetDefaultCastAttr", -1, "createCast: get default cast attr fail"},
        {"QV_Resampler_Create", 0, "createCast:  QV_Resampler_Create failed"},
        {"QV_KAP_SND_CreateCast", -2, "createCast: create cast fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        log.clear();
        lqfake::Fail(c.failing, c.code, 1);
        // The rate must differ from 48000 here: without resampling the QV_Resampler_Create step
        // would be skipped and its injected failure would stay pending for a later create.
        EXPECT_EQ(0u, Create(Attr(44100, 24)));
        EXPECT_TRUE(log.has(c.message, "Yqaudio")) << log.dump();
        EXPECT_TRUE(qvfake::Casts().empty());
        EXPECT_EQ(0u, qvfake::LiveResamplers());
    }
    // The count did not move: four casts still fit.
    for (int i = 0; i < 4; ++i) EXPECT_NE(0u, Create(Attr(44100, 24)));
}

TEST_F(YqaudioTest, CastGainIsSentOnlyWhenItsLeftValueChanges) {
    uint32_t h = Create(Attr(48000, 16));
    auto gain = [](int32_t l, int32_t r) {
        QV_TV_SND_ABSGAIN_ATTR_S g{};
        g.s32LeftGain = l;
        g.s32RightGain = r;
        return g;
    };
    int32_t hs = static_cast<int32_t>(h);
    // A new cast counts as having gain 100, so asking for 100 succeeds without reaching the SDK.
    EXPECT_EQ(0, static_cast<int32_t>(hal->setCastAbsWeight(hs, gain(100, 100))));  // the initial value
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_SND_SetCastAbsWeight"));
    EXPECT_EQ(0, static_cast<int32_t>(hal->setCastAbsWeight(hs, gain(-6, -6))));
    // The left value is still -6, so the new right value 3 is not sent and the call still answers
    // 0.
    EXPECT_EQ(0, static_cast<int32_t>(hal->setCastAbsWeight(hs, gain(-6, 3))));  // left alone counts
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_SetCastAbsWeight"));

    // A second cast keeps its own last gain.
    uint32_t h2 = Create(Attr(48000, 16));
    EXPECT_EQ(0, static_cast<int32_t>(hal->setCastAbsWeight(static_cast<int32_t>(h2), gain(-6, -6))));
    EXPECT_EQ(2u, lqfake::Count("QV_KAP_SND_SetCastAbsWeight"));

    // A gain the SDK refused is sent again.
    lqfake::Fail("QV_KAP_SND_SetCastAbsWeight", 0x44, 1);
    // The HAL must remember a gain only after the SDK took it. The refused 4 is the third SDK call
    // and its repeat the fourth; had the 4 been stored on failure, the repeat would be dropped as
    // unchanged.
    EXPECT_EQ(0x44, static_cast<int32_t>(hal->setCastAbsWeight(hs, gain(4, 4))));
    EXPECT_EQ(0, static_cast<int32_t>(hal->setCastAbsWeight(hs, gain(4, 4))));
    EXPECT_EQ(4u, lqfake::Count("QV_KAP_SND_SetCastAbsWeight"));

    // Handle 0: the same-gain check comes first.
    EXPECT_EQ(0, static_cast<int32_t>(hal->setCastAbsWeight(0, gain(100, 0))));
    // Left 100 equals the initial value, so the call above answers 0 before the handle is looked
    // at; left 5 differs, gets past that check and is refused for handle 0.
    EXPECT_EQ(kInvalid, static_cast<uint32_t>(static_cast<int32_t>(hal->setCastAbsWeight(0, gain(5, 0)))));

    // A new cast after a destroy starts from 100 again.
    hal->destroyCast(h);
    // The destroyed cast ended with gain 4. Asking the new one for 4 as well shows that the old
    // value is gone: if it had survived in the table, no SDK call would be counted.
    uint32_t h3 = Create(Attr(48000, 16));
    lqfake::ClearCalls();
    EXPECT_EQ(0, static_cast<int32_t>(hal->setCastAbsWeight(static_cast<int32_t>(h3), gain(4, 4))));
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_SetCastAbsWeight"));
}

// Every object of the process shares one table; a later fetch keeps the casts that exist.
TEST_F(YqaudioTest, FetchAgainKeepsLiveCasts) {
    uint32_t h = Create(Attr(48000, 16));
    android::sp<IYqaudio> second = HIDL_FETCH_IYqaudio("other");
    EXPECT_TRUE(log.has("HIDL_FETCH_IYqaudio: new Yqaudio", "Yqaudio"));
    // The second object did not create `h`, yet it answers 0 where an unknown handle would give
    // -1, so it finds the cast in the shared table.
    EXPECT_EQ(0, static_cast<int32_t>(second->SetCastDevice(QV_AUDIO_CAST_DEVICE_E::QV_AUDIO_CAST_DEVICE_DEFAULT, h)));
    for (int i = 0; i < 3; ++i) EXPECT_NE(0u, Create(Attr(48000, 16)));
    EXPECT_EQ(0u, Create(Attr(48000, 16)));  // still four in all
    EXPECT_EQ(0, static_cast<int32_t>(second->destroyCast(h)));
}

// ---- capture

class CaptureTest : public YqaudioTest {
protected:
    // Brings a cast to the capturing state in the order create, enable, start. The checks are
    // EXPECT because gtest's ASSERT macros need a function that returns void, so after a failure
    // the test runs on with the handle it got.
    uint32_t StartCast(const QV_TV_SND_CAST_ATTR_S& a, RingBlock& ring) {
        uint32_t h = Create(a);
        EXPECT_NE(0u, h);
        EXPECT_EQ(0, static_cast<int32_t>(hal->setCastEnable(h, 1)));
        EXPECT_EQ(0, static_cast<int32_t>(hal->startCardPlay(ring.buffer(), h)));
        return h;
    }
};

// What the ring receives for each client format, compared with the frames the SDK gave.
TEST_F(CaptureTest, RingHoldsTheClientFormatByteForByte) {
    struct Case {
        uint32_t rate, bits;
    };
    // Covers each output width, and rates below, at and above the SDK's 48000. The ring is read
    // only after all five frames, so it has to hold them together: at 96000/32 a frame of 512
    // samples becomes 1024, times 2 channels and 4 bytes, 8192 bytes a frame and 40960 in all.
    for (const Case& c : {Case{48000, 16}, Case{48000, 24}, Case{44100, 16}, Case{96000, 32}, Case{48000, 8}}) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.bits);
        RingBlock ring;
        uint32_t h = StartCast(Attr(c.rate, c.bits), ring);
        std::vector<uint8_t> expect;
        for (uint16_t k = 0; k < 5; ++k) {
            qvfake::SndCastFrame f = Frame(512, static_cast<uint16_t>(k * 1000));
            std::vector<uint8_t> pcm = f.pcm;
            uint32_t samples = 512;
            if (c.rate != 48000) {
                std::vector<uint8_t> out(0x8000);
                // The reference uses a new resampler for every frame, so the comparison relies on
                // the fake's output not depending on earlier frames.
                uint32_t rs = QV_Resampler_Create(48000, c.rate, 2);
                int32_t n = QV_Resampler_Process(rs, pcm.data(), samples, out.data());
                QV_Resampler_Free(rs);
                // The resampler returns samples per channel, and one stereo sample of 16 bits
                // takes 4 bytes.
                out.resize(static_cast<size_t>(n) * 4);
                pcm = out;
            }
            for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
                uint16_t v;
                memcpy(&v, &pcm[i], 2);
                if (c.bits == 16) {
                    expect.push_back(pcm[i]);
                    expect.push_back(pcm[i + 1]);
                } else if (c.bits == 24) {
                    // Widening puts zero bytes below the sample and keeps its level: 0x1234,
                    // stored as 34 12, becomes 00 34 12, which is 0x123400 in little-endian order.
                    // The 32-bit case adds two zero bytes in the same way.
                    expect.insert(expect.end(), {0, pcm[i], pcm[i + 1]});
                } else if (c.bits == 32) {
                    expect.insert(expect.end(), {0, 0, pcm[i], pcm[i + 1]});
                } else {
                    // Only the high byte is kept, and flipping its top bit turns signed into
                    // unsigned: 0x1234 gives 0x92, and silence gives 0x80 rather than 0.
                    expect.push_back(static_cast<uint8_t>((v >> 8) ^ 0x80));
                }
            }
            // The frame is moved away here, so everything the expectation needs was copied from it
            // before.
            ASSERT_TRUE(qvfake::PushCastFrame(h, std::move(f)));
        }
        // The capture thread fills the ring on its own time; draining before it has worked through
        // all the frames would compare a partial result.
        ASSERT_TRUE(qvfake::WaitCastDrained(h));
        EXPECT_EQ(expect, ring.drain());
        EXPECT_EQ(5u, qvfake::CastAcquires(h));
        EXPECT_EQ(5u, qvfake::CastReleases(h));
        EXPECT_EQ(0, static_cast<int32_t>(hal->stopCardPlay(h)));
        // Looked for right after stopCardPlay returns, so the stop has to wait for the thread to
        // end and not merely ask it to.
        EXPECT_TRUE(log.has("CastThread: hCast(0x" + Hex(h) + ") thread Exit", "Yqaudio"));
        hal->destroyCast(h);
    }
}

// A failed resample, an empty frame and an oversized one reach the ring as nothing; every frame
// still goes back to the SDK.
TEST_F(CaptureTest, BadFramesAreDroppedAndStillReleased) {
    RingBlock ring;
    uint32_t h = StartCast(Attr(96000, 16), ring);
    lqfake::Fail("QV_Resampler_Process", -3, 1);
    ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(512, 1)));       // resampler fails
    ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(0, 2)));         // no samples
    // 8192 samples double to 16384 at 96000, and 16384 * 4 is 65536 bytes. The size is refused
    // before the resampler is called.
    ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(8192, 3)));      // 64 KiB after resampling
    ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(128, 4)));       // fine
    ASSERT_TRUE(qvfake::WaitCastDrained(h));
    EXPECT_EQ(4u, qvfake::CastReleases(h));
    // Only the last frame arrives: its 128 samples become 256, or 1024 bytes.
    EXPECT_EQ(256u * 4, ring.drain().size());
    EXPECT_TRUE(log.has("QV_Resampler_Process failed(0xfffffffd)", "Yqaudio")) << log.dump();
    // Two calls are expected, the one made to fail and the one for the good frame.
    EXPECT_EQ(4u, lqfake::Count("QV_Resampler_Process") + 2);  // the empty and the oversized never ran
}

TEST_F(CaptureTest, StartRefusals) {
    // One byte short of the required block, the closest size that must be refused.
    RingBlock small(yqaudio::kCastRingBlockSize - 1);
    uint32_t h = Create(Attr(48000, 16));
    EXPECT_EQ(-1, static_cast<int32_t>(hal->startCardPlay(small.buffer(), h)));
    // A start that is accepted sets this field, as checked below with a full ring, so 0 shows that
    // the refusal came before any write to the client's memory.
    EXPECT_EQ(0u, small.header()->pu8Buffer);  // never touched
    AUDIO_BUFFER_S none{};
    EXPECT_EQ(-1, static_cast<int32_t>(hal->startCardPlay(none, h)));

    RingBlock ring;
    EXPECT_EQ(0, static_cast<int32_t>(hal->startCardPlay(ring.buffer(), h)));
    EXPECT_NE(0u, ring.header()->pu8Buffer);
    RingBlock other;
    EXPECT_EQ(-1, static_cast<int32_t>(hal->startCardPlay(other.buffer(), h)));  // already capturing
    // The refused second start must leave the running capture as it was, so the frame still lands
    // in the first ring.
    ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(64, 9)));
    ASSERT_TRUE(qvfake::WaitCastDrained(h));
    EXPECT_EQ(256u, ring.drain().size());
    EXPECT_EQ(0, static_cast<int32_t>(hal->stopCardPlay(h)));
    // A cast that is capturing can be destroyed: the capture stops first.
    EXPECT_EQ(0, static_cast<int32_t>(hal->startCardPlay(other.buffer(), h)));
    // No stopCardPlay comes before this destroy, and the cast was just started again on another
    // ring, which also shows that a stopped cast can be restarted.
    EXPECT_EQ(0, static_cast<int32_t>(hal->destroyCast(h)));
    EXPECT_FALSE(qvfake::CastExists(h));
}

// The 200 ms sink delay holds while any bluetooth cast captures; the delay from before the
// first one comes back after the last one stops.
TEST_F(CaptureTest, SinkDelayFollowsBluetoothCaptures) {
    // A starting delay other than 200 lets the restored value be told from the one set for
    // bluetooth.
    qvfake::SetSinkDelay(0, 35);
    RingBlock r1, r2;
    uint32_t a = Create(Attr(48000, 16));
    uint32_t b = Create(Attr(48000, 16));
    const auto bt = QV_AUDIO_CAST_DEVICE_E::QV_AUDIO_CAST_DEVICE_BLUETOOTH;
    hal->SetCastDevice(bt, a);
    hal->SetCastDevice(bt, b);
    hal->startCardPlay(r1.buffer(), a);
    EXPECT_EQ(200u, qvfake::SinkDelay(0));
    // The delay already reads 200 at this point. Were it saved again as the earlier value, the
    // last stop would restore 200 and not 35.
    hal->startCardPlay(r2.buffer(), b);
    hal->stopCardPlay(a);
    EXPECT_EQ(200u, qvfake::SinkDelay(0));
    hal->stopCardPlay(b);
    EXPECT_EQ(35u, qvfake::SinkDelay(0));
    // The stop forgot the device type: the next start leaves the delay alone.
    lqfake::ClearCalls();
    // No SetCastDevice call precedes this start, so `a` captures as an ordinary cast and the delay
    // is set neither at the start nor at the stop.
    hal->startCardPlay(r1.buffer(), a);
    hal->stopCardPlay(a);
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_SND_SetSinkDelay"));
}

TEST_F(CaptureTest, SmartSuspendTakesNoFrames) {
    RingBlock ring;
    // Set before the capture starts, so the thread never has a chance to take the frame first.
    hal->setEnterSmartSuspend(1);
    uint32_t h = StartCast(Attr(48000, 16), ring);
    ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(64, 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // several idle passes
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_SND_AcquireCastFrame"));
    EXPECT_EQ(0u, yqaudio::cast_filled(ring.block()));
    hal->setEnterSmartSuspend(0);
    // The frame was left with the SDK and not thrown away, so it is delivered once the suspend
    // ends: 64 samples, 256 bytes.
    ASSERT_TRUE(qvfake::WaitCastDrained(h));
    EXPECT_EQ(256u, ring.drain().size());
}

// releaseCastBuffer empties the ring through the HAL's own mapping and the fixed size, even
// when the header claims a larger area.
TEST_F(CaptureTest, ReleaseCastBufferClearsOnlyTheRing) {
    RingBlock ring(yqaudio::kCastRingBlockSize + 4096);
    // A pattern behind the ring block; a clear that runs past the fixed size would wipe part of
    // it.
    memset(ring.block() + yqaudio::kCastRingBlockSize, 0xA5, 4096);
    uint32_t h = Create(Attr(48000, 16));
    // The cast exists but was never started, so the HAL has no ring of the client to clear yet.
    EXPECT_EQ(-1, static_cast<int32_t>(hal->releaseCastBuffer(h)));
    EXPECT_TRUE(log.has("releaseCastBuffer: AudioBufferAttr NULL pointer Exit", "Yqaudio"));
    hal->startCardPlay(ring.buffer(), h);
    ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(512, 1)));
    ASSERT_TRUE(qvfake::WaitCastDrained(h));
    // The header lies in memory the client can write, so its size must not steer the clearing. The
    // read position is set to 100 to show that it is reset along with the write position.
    ring.header()->u32Size = 0x20000;
    ring.header()->u32ReadPos = 100;
    EXPECT_EQ(0, static_cast<int32_t>(hal->releaseCastBuffer(h)));
    EXPECT_EQ(0u, ring.header()->u32WritePos);
    EXPECT_EQ(0u, ring.header()->u32ReadPos);
    // 2048 bytes are what the frame of 512 samples had filled.
    for (uint32_t i = 0; i < 2048; ++i) ASSERT_EQ(0, ring.data()[i]);
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(0xA5, ring.block()[yqaudio::kCastRingBlockSize + i]);
    // With the buffer field at 0 the call fails with a message of its own, even though the ring is
    // still mapped.
    ring.header()->pu8Buffer = 0;
    EXPECT_EQ(-1, static_cast<int32_t>(hal->releaseCastBuffer(h)));
    EXPECT_TRUE(log.has("releaseCastBuffer: pServerBase NULL pointer Exit", "Yqaudio"));
}

TEST_F(CaptureTest, PcmDumpOpensFirstThenAppends) {
    root.dir().mkdirs("/mnt");
    yqplatform::SetPropertyForTest("persist.prop.yqaudio.savepcm", "true");
    RingBlock ring;
    uint32_t h = StartCast(Attr(48000, 16), ring);
    for (uint16_t k = 0; k < 3; ++k) {
        // Draining after each push makes the frames pass the dump one at a time.
        ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(16, static_cast<uint16_t>(k * 100))));
        ASSERT_TRUE(qvfake::WaitCastDrained(h));
    }
    hal->stopCardPlay(h);
    std::string dump = root.read("/mnt/yqaudio_castfile.pcm");
    std::vector<uint8_t> expect;
    // Starts at 1 because the first frame only opens the file and is not written to it. The dump
    // holds the second and third frames, 64 bytes each.
    for (uint16_t k = 1; k < 3; ++k) {
        auto f = Frame(16, static_cast<uint16_t>(k * 100));
        expect.insert(expect.end(), f.pcm.begin(), f.pcm.end());
    }
    EXPECT_EQ(std::string(expect.begin(), expect.end()), dump);
}

// ---- clients that die

// A process that only waits to be killed.
pid_t SpawnSleeper() {
    pid_t p = fork();
    if (p == 0) {
        // Loops because pause returns after a handled signal; the child must never fall through
        // into the test code it was forked with.
        for (;;) pause();
    }
    return p;
}

// The HAL served in a binder domain of its own; each client is a binder domain whose calls
// carry the id of a real process, so that the HAL's probe sees it live or gone.
class DeadClientTest : public CaptureTest {
protected:
    // Its own Create and StartCast go through the client's proxy, so the HAL sees `pid` as the
    // caller. The fixture's methods of the same names call the HAL directly and create casts of
    // the test process.
    struct Client {
        pid_t pid = 0;
        android::sp<BinderDomain> domain;
        android::sp<IYqaudio> audio;
        uint32_t Create(const QV_TV_SND_CAST_ATTR_S& a) {
            return static_cast<uint32_t>(static_cast<int32_t>(audio->createCast(QV_AUDIO_SND_E::QV_AUDIO_SND_0, a)));
        }
        uint32_t StartCast(RingBlock& ring) {
            uint32_t h = Create(Attr(48000, 16));
            EXPECT_NE(0u, h);
            EXPECT_EQ(0, static_cast<int32_t>(audio->setCastEnable(h, 1)));
            EXPECT_EQ(0, static_cast<int32_t>(audio->startCardPlay(ring.buffer(), h)));
            return h;
        }
    };

    void SetUp() override {
        CaptureTest::SetUp();
        // Set before any client exists, so the passes are run by the tests at chosen points and
        // the results don't depend on timing.
        impl::SetClientWatchManualForTest(true);
        halDomain = BinderDomain::create("yqaudio_hal");
        BinderDomain::Scope s(halDomain);
        ASSERT_EQ(android::OK, hal->registerAsService("default"));
    }
    void TearDown() override {
        // Only clients that were not killed by the test are still listed. Waiting for each one
        // keeps it from remaining as a zombie.
        for (pid_t p : children) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        CaptureTest::TearDown();
        // The watch is stopped before manual mode is switched off, so the change never meets a
        // running watch.
        impl::StopClientWatchForTest();
        impl::SetClientWatchManualForTest(false);
        halDomain->kill();
    }

    Client NewClient(const char* name, pid_t pid) {
        Client c;
        c.pid = pid;
        c.domain = BinderDomain::create(name, pid);
        BinderDomain::Scope s(c.domain);
        c.audio = IYqaudio::getService("default");
        EXPECT_NE(nullptr, c.audio.get());
        // A local object would carry the test process's id on its calls, and the HAL could not
        // tell the clients apart.
        EXPECT_TRUE(c.audio->isRemote());
        return c;
    }
    // A client process of its own, gone when Kill is called.
    Client NewMortalClient(const char* name) {
        pid_t p = SpawnSleeper();
        EXPECT_GT(p, 0);
        children.push_back(p);
        return NewClient(name, p);
    }
    void Kill(Client& c) {
        ASSERT_EQ(0, kill(c.pid, SIGKILL));
        ASSERT_EQ(c.pid, waitpid(c.pid, nullptr, 0));  // a zombie still answers the probe
        // The process is already reaped, so its id may be given to another one; TearDown must not
        // signal it. `pid` stays in the client for the log check in ExpectGone.
        children.erase(std::find(children.begin(), children.end(), c.pid));
        c.audio.clear();
        c.domain->kill();
    }
    // The cast takes frames: its capture thread runs.
    void ExpectCapturing(uint32_t h, RingBlock& ring, uint16_t seed) {
        // A failed ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(qvfake::PushCastFrame(h, Frame(64, seed)));
        ASSERT_TRUE(qvfake::WaitCastDrained(h));
        EXPECT_EQ(256u, ring.drain().size());
    }
    void ExpectGone(uint32_t h, const Client& c) {
        EXPECT_FALSE(qvfake::CastExists(h));
        EXPECT_TRUE(log.has("CastThread: hCast(0x" + Hex(h) + ") thread Exit", "Yqaudio")) << log.dump();
        // Equal counts mean that the thread gave back each frame it took before it ended; the fake
        // still knows the counts after the cast is gone.
        EXPECT_EQ(qvfake::CastAcquires(h), qvfake::CastReleases(h));
        EXPECT_TRUE(log.contains("process " + std::to_string(c.pid) + " of cast(0x" + Hex(h) +
                                 ") is gone, destroy the cast"));
    }

    android::sp<BinderDomain> halDomain;
    std::vector<pid_t> children;
};

// A client holding every cast dies; the next client's createCast finds its casts gone, their
// capture threads ended and the table free again.
TEST_F(DeadClientTest, CreateCastReleasesTheCastsOfADeadClient) {
    Client old = NewMortalClient("old_client");
    Client next = NewClient("next_client", getpid());
    RingBlock rings[4];
    uint32_t h[4];
    for (int i = 0; i < 4; ++i) h[i] = old.StartCast(rings[i]);
    for (int i = 0; i < 4; ++i) ExpectCapturing(h[i], rings[i], static_cast<uint16_t>(i));
    EXPECT_EQ(0u, next.Create(Attr(48000, 16)));  // full while its creator lives

    Kill(old);
    // No watch pass runs between the kill and this call, so the create itself has to find the dead
    // owner and free its casts.
    const uint32_t fresh = next.Create(Attr(48000, 16));
    EXPECT_NE(0u, fresh);
    for (uint32_t x : h) ExpectGone(x, old);
    EXPECT_EQ(std::vector<uint32_t>{fresh}, qvfake::Casts());
    // With `fresh` these make four, so the next one is refused: all four places came back, and not
    // just the one needed.
    for (int i = 0; i < 3; ++i) EXPECT_NE(0u, next.Create(Attr(48000, 16)));
    EXPECT_EQ(0u, next.Create(Attr(48000, 16)));

    // Only casts of this process are left: the watch ends at its next pass.
    EXPECT_TRUE(impl::ClientWatchPassForTest());
    // The pass answers true although the watch ends with it, so whether it still runs has to be
    // asked separately.
    EXPECT_FALSE(impl::ClientWatchRunningForTest());
}

// Without any createCast, the watch destroys the casts of a client that is gone and leaves
// those of a living client and of this process alone.
TEST_F(DeadClientTest, WatchReleasesOnlyTheCastsOfGoneClients) {
    RingBlock own, r1, r2, r3;
    // Made through `hal` directly, so its owner is the test process and no watch is started for
    // it.
    const uint32_t mine = StartCast(Attr(48000, 16), own);
    EXPECT_FALSE(impl::ClientWatchRunningForTest());  // nothing of another process to watch

    Client dying = NewMortalClient("dying_client");
    // Process 1 always exists; it may refuse this process's signals, and counts as alive.
    Client living = NewClient("living_client", 1);
    const uint32_t d1 = dying.StartCast(r1);
    const uint32_t d2 = dying.StartCast(r2);
    const uint32_t l1 = living.StartCast(r3);
    EXPECT_TRUE(impl::ClientWatchRunningForTest());
    // A pass with every owner alive must leave all four casts in place.
    EXPECT_TRUE(impl::ClientWatchPassForTest());
    EXPECT_EQ(4u, qvfake::Casts().size());

    Kill(dying);
    EXPECT_TRUE(impl::ClientWatchPassForTest());
    ExpectGone(d1, dying);
    ExpectGone(d2, dying);
    // Both casts of the dead client go in a single pass; the two that stay are then shown to be
    // still capturing.
    EXPECT_EQ((std::vector<uint32_t>{mine, l1}), qvfake::Casts());
    ExpectCapturing(mine, own, 5);
    ExpectCapturing(l1, r3, 6);

    // The living client's cast keeps the watch going until it is destroyed.
    EXPECT_TRUE(impl::ClientWatchPassForTest());
    EXPECT_TRUE(impl::ClientWatchRunningForTest());
    EXPECT_EQ(0, static_cast<int32_t>(living.audio->destroyCast(l1)));
    EXPECT_TRUE(impl::ClientWatchPassForTest());
    EXPECT_FALSE(impl::ClientWatchRunningForTest());

    // A new cast of another process starts a new watch.
    const uint32_t l2 = living.Create(Attr(48000, 16));
    // Creating is enough to start the watch again; the cast is not capturing.
    EXPECT_NE(0u, l2);
    EXPECT_TRUE(impl::ClientWatchRunningForTest());
}

}  // namespace
