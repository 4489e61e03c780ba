// The audio output service against the real audio HAL (served in its own hardware binder
// domain over the sound SDK stand-in), the "ashmem" allocator and the audio track stand-in.
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <gtest/gtest.h>
#include <hwbinder/BinderDomain.h>
#include <unistd.h>
#include <lqfake/calls.h>
#include <qvfake_sdk.h>
#include <qvfake_snd.h>
#include <yqaudioclient/testing.h>
#include <yqmemory/ashmem_service.h>
#include <yqmemory/memory.h>
#include <yqplatform/properties.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "QvAoService.h"
#include "QvAoServiceTesting.h"
#include "support/AudioHalDomain.h"
#include "yqtest/logcapture.h"
#include "yqtest/tempdir.h"

using namespace android;
using android::hardware::BinderDomain;
using vendor::veltrix::hardware::yqaudio::V1_0::IYqaudio;

namespace {

// The port argument of every PortMute query here, always with sound 0, so the checks made while
// playing (1) and after a stop (0) read the same mute.
constexpr uint32_t kAllPorts = 0x7fff;

// Runs the gain thread one cycle at a time.
class Stepper {
public:
    // The installed function captures this object, so the Stepper has to outlive every gain thread
    // that may call it. TearDown stops playback and restores the default wait before the fixture's
    // members are destroyed.
    void Install() {
        qvaoservice_testing::SetCompensationWait([this](uint32_t ms, const std::function<bool()>& running) {
            EXPECT_EQ(200u, ms);
            std::unique_lock<std::mutex> l(mLock);
            // The pause comes at the end of a cycle, so counting entries into the pause counts
            // finished cycles.
            ++mDone;
            mCond.notify_all();
            while (mAllowed == 0 && running()) mCond.wait_for(l, std::chrono::milliseconds(1));
            // The loop above also ends when running() turns false with no permit given. Without
            // this test the count would drop to -1 and swallow the next Step's permit. Nothing
            // notifies mCond on a stop, hence the 1 ms polling there.
            if (mAllowed > 0) --mAllowed;
        });
    }
    // Waits for the cycle in progress to end, lets one more run and waits for it.
    bool Step() {
        std::unique_lock<std::mutex> l(mLock);
        if (!mCond.wait_for(l, std::chrono::seconds(5), [&] { return mDone > 0; })) return false;
        // Taken under the lock while the gain thread is parked. With one cycle done, mDone is 1
        // and the target 2: the permit releases the thread, it runs a cycle, pauses again and
        // raises mDone to 2. False means that 5 seconds passed without that.
        int target = mDone + 1;
        ++mAllowed;
        mCond.notify_all();
        return mCond.wait_for(l, std::chrono::seconds(5), [&] { return mDone >= target; });
    }
    // Gives no permit, so once this returns the gain thread stays parked after its first cycle
    // until Step() or a stop. Tests can then change the tracks or count SDK calls without racing
    // it. mDone is not reset by a restart, so this waits only for the first start of a test.
    bool WaitFirstCycle() {
        std::unique_lock<std::mutex> l(mLock);
        return mCond.wait_for(l, std::chrono::seconds(5), [&] { return mDone > 0; });
    }

private:
    std::mutex mLock;
    std::condition_variable mCond;
    // Both counters are guarded by mLock: mDone counts the pauses entered, mAllowed the permits
    // not yet used.
    int mDone = 0;
    int mAllowed = 0;
};

class AoServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        yqmemory::startAshmemAllocator();
        halDomain = yqaudiotest::ServeAudioHal("yqaudio_hal", YQ_TEST_HAL_LIB_DIR);
        ASSERT_NE(nullptr, halDomain.get());
        // Installed before any start, so that even the first cycle of a gain thread ends in the
        // stepper and not in the timed pause.
        stepper.Install();
        // The service's host is one process, its clients another. The host's calls carry the id
        // of a live process: the audio HAL destroys the casts of one that is gone.
        svcDomain = BinderDomain::create("aoservice_host", getpid());
        {
            BinderDomain::Scope s(svcDomain);
            QvAoService::instantiate();
        }
        clientDomain = BinderDomain::create("aoservice_client");
        // Held until TearDown, so the lookup below and the calls of the test body come from the
        // client's domain and go through a proxy.
        clientScope = std::make_unique<BinderDomain::Scope>(clientDomain);
        sp<IBinder> b = defaultServiceManager()->getService(String16("qvaoservice"));
        ASSERT_NE(nullptr, b.get());
        binder = b;
        svc = interface_cast<IQvAoService>(b);
        ASSERT_NE(nullptr, svc.get());
    }
    void TearDown() override {
        // A fatal assertion in SetUp skips the test body but not TearDown, so svc can still be
        // null here. The stop runs first, while the HAL is normally alive to release the cast and
        // the stepper is still installed.
        if (svc != nullptr) svc->stopCardPlay();
        BinderDomain::flushAll();
        svc.clear();
        binder.clear();
        clientScope.reset();
        halDomain->kill();
        yqmemory::stopAshmemAllocator();
        qvaoservice_testing::SetCompensationWait(nullptr);
        lqfake::Reset();
    }
    // The flush lets the start be carried out before the caller's assertions look at its effects;
    // Stop() does the same for the stop.
    void Start() {
        svc->startCardPlay();
        BinderDomain::flushAll();
    }
    void Stop() {
        svc->stopCardPlay();
        BinderDomain::flushAll();
    }
    // Nothing of a start is left: no cast, ring, track or gain thread, ports not muted.
    void ExpectNothingOpen() {
        EXPECT_TRUE(qvfake::Casts().empty());
        EXPECT_FALSE(qvaoservice_testing::HasRing());
        EXPECT_EQ(0u, qvaoservice_testing::CastHandle());
        EXPECT_TRUE(yqaudioclient::LiveTracks().empty());
        EXPECT_FALSE(qvaoservice_testing::CompensationRunning());
        EXPECT_EQ(0u, qvfake::PortMute(0, kAllPorts));
    }

    yqtest::LogCapture log;
    yqtest::ScopedPathRoot root;
    Stepper stepper;
    // Members are destroyed in reverse order, so the proxies and the scope go before the domains
    // they belong to, and the stepper after them.
    sp<BinderDomain> halDomain, svcDomain, clientDomain;
    std::unique_ptr<BinderDomain::Scope> clientScope;
    sp<IBinder> binder;
    sp<IQvAoService> svc;
};

TEST_F(AoServiceTest, InstantiateOpensTheSoundDevice) {
    EXPECT_TRUE(log.has("QvAoService::instantiate", "AOService"));
    EXPECT_TRUE(qvfake::SoundOpen(0));
    EXPECT_EQ(String16("android.os.IQvAoService"), svc->getInterfaceDescriptor());
    EXPECT_EQ(nullptr, binder->localBinder());  // reached through the proxy
}

TEST_F(AoServiceTest, NormalStartPlaysTheCastRing) {
    Start();
    EXPECT_TRUE(log.has("startCardPlay"));  // the proxy's line, without a tag of its own
    ASSERT_EQ(1u, qvfake::Casts().size());
    const uint32_t h = qvfake::Casts()[0];
    EXPECT_EQ(h, qvaoservice_testing::CastHandle());
    QV_SND_CAST_ATTR_S real = qvfake::CastAttr(h);
    EXPECT_EQ(512u, real.u32PcmSamplesPerFrame);
    EXPECT_EQ(48000u, real.u32SampleRate);
    EXPECT_EQ(16u, real.u32BitPerSample);
    EXPECT_EQ(1u, real.bAddMute);
    EXPECT_EQ(8u, real.u32PcmFrameMaxNum);  // the default's frame count stays
    EXPECT_TRUE(qvfake::CastEnabled(h));
    EXPECT_EQ(1u, qvfake::PortMute(0, kAllPorts));
    EXPECT_TRUE(qvaoservice_testing::CompensationRunning());

    yqaudioclient::TrackArgs t = yqaudioclient::LastTrackArgs();
    EXPECT_EQ(AUDIO_STREAM_MUSIC, t.streamType);
    EXPECT_EQ(48000u, t.sampleRate);
    EXPECT_EQ(AUDIO_FORMAT_PCM_16_BIT, t.format);
    EXPECT_EQ(0x30FFFFFFu, t.channelMask);
    EXPECT_EQ(1920u, t.frameCount);  // the platform's minimum
    EXPECT_EQ(AUDIO_OUTPUT_FLAG_FAST, t.flags);
    EXPECT_TRUE(t.hasCallback);
    EXPECT_NE(nullptr, t.user);
    EXPECT_EQ(0, t.notificationFrames);
    EXPECT_EQ(1.0f, t.maxRequiredSpeed);
    EXPECT_FALSE(t.doNotReconnect);

    // SDK frames come out of the track's callback unchanged.
    std::vector<uint8_t> expect;
    // One frame is 512 samples x 2 channels x 2 bytes = 2048 bytes, so six frames make 12288
    // bytes, exactly the three reads of 4096 below. Frame k starts at byte value k * 7, so a
    // swapped, lost or repeated frame changes the result.
    for (uint16_t k = 0; k < 6; ++k) {
        qvfake::SndCastFrame f;
        f.samples = 512;
        f.pcm.resize(2048);
        for (size_t i = 0; i < 2048; ++i) f.pcm[i] = static_cast<uint8_t>(k * 7 + i);
        expect.insert(expect.end(), f.pcm.begin(), f.pcm.end());
        ASSERT_TRUE(qvfake::PushCastFrame(h, std::move(f)));
    }
    // The frames must have left the SDK's queue before the track is pumped, or a read could come
    // up short.
    ASSERT_TRUE(qvfake::WaitCastDrained(h));
    std::vector<uint8_t> got;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> b = yqaudioclient::PumpNewest(4096);
        EXPECT_EQ(4096u, b.size());
        got.insert(got.end(), b.begin(), b.end());
    }
    EXPECT_TRUE(expect == got);
    EXPECT_EQ(0u, yqaudioclient::PumpNewest(4096).size());  // empty ring: size 0

    Stop();
    ExpectNothingOpen();
    EXPECT_TRUE(log.has("stopCardPlay: stop card play success, is normal mode", "AOService"));
}

TEST_F(AoServiceTest, SecondStartAndSecondStopAreIgnored) {
    Start();
    Start();
    EXPECT_TRUE(log.has("startCardPlay() already started return", "AOService"));
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_CreateCast"));
    Stop();
    Stop();
    EXPECT_TRUE(log.has("stopCardPlay() already stopped return", "AOService"));
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_DestroyCast"));
}

// Each failing step of a normal start leaves the service stopped with nothing open, and the
// next start works.
TEST_F(AoServiceTest, StartFailureStepsLeaveNothingOpen) {
    // arm makes one coming call fail and runs just before Start(), so the fault is used up by that
    // start and the next case begins without one.
    struct Case {
        const char* name;
        std::function<void()> arm;
        const char* message;
    };
    // Listed from the cast to the track: the later the failing step, the more the service has to
    // undo. The enable case also expects the handle 0xa10001 in its message, so it depends on
    // which handle its cast is given.
    const Case cases[] = {
        {"create cast", [] { lqfake::Fail("QV_KAP_SND_CreateCast", -1, 1); }, "openCastRoute: create cast failed"},
        {"enable cast", [] { lqfake::Fail("QV_KAP_SND_SetCastEnable", -1, 1); }, "openCastRoute: set cast(0xa10001) enable failed"},
        {"allocate ring", [] { yqmemory::testing::failNextAllocations(1); }, "openCastRoute: allocate cast ring failed"},
        {"map ring", [] { yqmemory::testing::failNextMappings(1); }, "Failed to map allocated ashmem"},
        {"min frame count", [] { lqfake::Fail("AudioTrack::getMinFrameCount", -22, 1); }, "initAudioTrack: AudioTrack::getMinFrameCount failed"},
        {"create track", [] { lqfake::Fail("AudioTrack::AudioTrack", -19, 1); }, "create AudioTrack Failed"},
        {"start track", [] { lqfake::Fail("AudioTrack::start", -38, 1); }, "AudioTrack->start() faild(-38)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.arm();
        Start();
        EXPECT_TRUE(log.has(c.message, "AOService")) << log.dump();
        ExpectNothingOpen();
    }
    Start();
    EXPECT_EQ(1u, qvfake::Casts().size());
    EXPECT_EQ(1u, qvfake::PortMute(0, kAllPorts));
}

// This mode takes a fixed 2048 frames without asking for the platform's minimum, yet mutes the
// port as a normal start does. The callback fills the whole 4096 bytes with zeros, where a normal
// start with an empty ring delivers 0 bytes.
TEST_F(AoServiceTest, LowLatencyPlaysSilenceWithoutACast) {
    EXPECT_EQ(0, svc->setLowLentacyMode(true));
    BinderDomain::flushAll();
    Start();
    EXPECT_TRUE(qvfake::Casts().empty());
    EXPECT_FALSE(qvaoservice_testing::HasRing());
    EXPECT_FALSE(qvaoservice_testing::CompensationRunning());
    EXPECT_EQ(2048u, yqaudioclient::LastTrackArgs().frameCount);
    EXPECT_EQ(0u, lqfake::Count("AudioTrack::getMinFrameCount"));
    EXPECT_EQ(1u, qvfake::PortMute(0, kAllPorts));
    std::vector<uint8_t> b = yqaudioclient::PumpNewest(4096);
    EXPECT_EQ(std::vector<uint8_t>(4096, 0), b);
    Stop();
    EXPECT_EQ(0u, qvfake::PortMute(0, kAllPorts));
    EXPECT_TRUE(yqaudioclient::LiveTracks().empty());
    EXPECT_TRUE(log.has("stopCardPlay: stop card play success, is low latency mode", "AOService"));
}

// The mode is the one of the start: switching it while playing neither strands the cast nor
// changes what the callback plays.
TEST_F(AoServiceTest, ModeIsLatchedAtStart) {
    Start();
    svc->setLowLentacyMode(true);
    BinderDomain::flushAll();
    const uint32_t h = qvaoservice_testing::CastHandle();
    qvfake::SndCastFrame f;
    f.samples = 512;
    f.pcm.assign(2048, 0x5A);
    ASSERT_TRUE(qvfake::PushCastFrame(h, f));
    ASSERT_TRUE(qvfake::WaitCastDrained(h));
    // The request is for 4096 bytes but the ring holds one frame, so 2048 come back. Had the
    // callback followed the new flag, it would have delivered 4096 zeros.
    EXPECT_EQ(std::vector<uint8_t>(2048, 0x5A), yqaudioclient::PumpNewest(4096));
    Stop();
    ExpectNothingOpen();
    // The next start takes the new mode.
    Start();
    EXPECT_TRUE(qvfake::Casts().empty());
    EXPECT_EQ(2048u, yqaudioclient::LastTrackArgs().frameCount);
}

// The expected gain is the negated prescale, limited to -81..18. Prescale -25 gives 25, cut to 18
// with a warning; 82 gives -82, raised to -81 with a warning. The limits themselves, from -18 and
// 81, pass without one.
TEST_F(AoServiceTest, GainFollowsTheOppositeOfThePrescale) {
    // Each entry is a track handle, its kind and its prescale. 0x12 is the first of kind 0, so it
    // is the one followed, although 0x11 comes before it.
    qvfake::SetTracks(0, {{0x11, 1, 0}, {0x12, 0, 0}, {0x13, 0, 0}});
    Start();
    const uint32_t h = qvaoservice_testing::CastHandle();
    ASSERT_TRUE(stepper.WaitFirstCycle());
    struct Case {
        int32_t prescale;
        int32_t gain;
        const char* warning;
    };
    // Two neighbouring pairs, -19 then -18 and 81 then 82, expect the same gain. An unchanged gain
    // is not sent again, so the last recorded call may stem from the case before; the warning, or
    // its absence, tells the two apart.
    const Case cases[] = {
        {-25, 18, "CastVolCompensateThread: s32CastGain(25dB) over maxcastweight(18dB)"},
        {-10, 10, nullptr},
        {-19, 18, "CastVolCompensateThread: s32CastGain(19dB) over maxcastweight(18dB)"},
        {-18, 18, nullptr},
        {81, -81, nullptr},
        {82, -81, "CastVolCompensateThread: s32CastGain(-82dB) less than minicastweight(-81dB)"},
        {-3, 3, nullptr},
        {90, -81, "CastVolCompensateThread: s32CastGain(-90dB) less than minicastweight(-81dB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prescale);
        log.clear();
        // The gain thread is parked at this point, so both prescales are in place before Step()
        // lets it read them.
        qvfake::SetTrackPrescale(0x12, c.prescale);
        qvfake::SetTrackPrescale(0x11, 50);  // not followed: its kind is not 0
        ASSERT_TRUE(stepper.Step());
        auto calls = lqfake::Calls("QV_KAP_SND_SetCastAbsWeight");
        ASSERT_FALSE(calls.empty());
        QV_SND_ABSGAIN_ATTR_S g;
        memcpy(&g, calls.back().bytes.data(), sizeof(g));
        EXPECT_EQ(h, calls.back().handle);
        EXPECT_EQ(0, g.bFlag);
        EXPECT_EQ(c.gain, g.s32LeftGain);
        EXPECT_EQ(c.gain, g.s32RightGain);
        if (c.warning) {
            EXPECT_TRUE(log.has(c.warning, "AOService")) << log.dump();
        } else {
            EXPECT_FALSE(log.contains("maxcastweight", "AOService"));
            EXPECT_FALSE(log.contains("minicastweight", "AOService"));
        }
    }
    // A prescale of 0 sends nothing; the cast keeps its last gain.
    lqfake::ClearCalls();
    qvfake::SetTrackPrescale(0x12, 0);
    ASSERT_TRUE(stepper.Step());
    // The single prescale query proves that the cycle did run, so the missing gain call below is a
    // decision and not a thread that stood still.
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_GetTrackPrescale"));
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_SND_SetCastAbsWeight"));
}

TEST_F(AoServiceTest, WithoutATrackOfKindZeroTheFirstIsFollowed) {
    qvfake::SetTracks(0, {{0x21, 1, -4}, {0x22, 1, -9}});
    Start();
    ASSERT_TRUE(stepper.WaitFirstCycle());
    auto calls = lqfake::Calls("QV_KAP_SND_GetTrackPrescale");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(0x21u, calls.back().handle);
    auto gains = lqfake::Calls("QV_KAP_SND_SetCastAbsWeight");
    // Exactly one call, because the gain thread is parked after its first cycle. The first track's
    // prescale of -4 gives the gain 4.
    ASSERT_EQ(1u, gains.size());
    QV_SND_ABSGAIN_ATTR_S g;
    memcpy(&g, gains[0].bytes.data(), sizeof(g));
    EXPECT_EQ(4, g.s32LeftGain);
    // The same gain next cycle costs no SDK call.
    ASSERT_TRUE(stepper.Step());
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_SetCastAbsWeight"));
}

TEST_F(AoServiceTest, CastMuteAndReleaseReachTheCast) {
    Start();
    const uint32_t h = qvaoservice_testing::CastHandle();
    EXPECT_EQ(0, svc->setCastMute(true));
    EXPECT_EQ(1u, qvfake::CastMute(h));
    EXPECT_EQ(0, svc->setCastMute(false));
    EXPECT_EQ(0u, qvfake::CastMute(h));
    qvfake::SndCastFrame f;
    f.samples = 512;
    f.pcm.assign(2048, 0x42);
    ASSERT_TRUE(qvfake::PushCastFrame(h, f));
    // Without this wait the frame could reach the ring after the release had emptied it, and the
    // read below would find 2048 bytes.
    ASSERT_TRUE(qvfake::WaitCastDrained(h));
    svc->releaseCastBuffer();
    EXPECT_EQ(0u, yqaudioclient::PumpNewest(4096).size());
}

// The audio HAL's process dies while the service plays: the stop and the next start fail
// cleanly instead of bringing the service down.
TEST_F(AoServiceTest, DeadAudioHalIsSurvived) {
    Start();
    // Makes sure the gain thread is running when the HAL dies, so the stop has a live thread to
    // end.
    ASSERT_TRUE(stepper.WaitFirstCycle());
    const uint32_t h = qvaoservice_testing::CastHandle();
    halDomain->kill();
    Stop();
    // The HAL's process would have taken its capture thread with it; here it lives on in the
    // test's process, so end it through the library's own table.
    {
        // With true as second argument, getService loads the implementation into this process
        // instead of asking for the served one. All Yqaudio objects of a process share one cast
        // table, so this object finds the cast by its handle.
        sp<IYqaudio> local = IYqaudio::getService("default", true);
        ASSERT_NE(nullptr, local.get());
        // The capture thread is ended before its cast is destroyed.
        EXPECT_EQ(0, static_cast<int32_t>(local->stopCardPlay(h)));
        EXPECT_EQ(0, static_cast<int32_t>(local->destroyCast(h)));
    }
    EXPECT_TRUE(yqaudioclient::LiveTracks().empty());
    EXPECT_FALSE(qvaoservice_testing::HasRing());
    EXPECT_FALSE(qvaoservice_testing::CompensationRunning());
    log.clear();
    // The HAL is still dead, so this start fails at its first step and has to leave no track and
    // no handle.
    Start();
    EXPECT_TRUE(log.has("openCastRoute: create cast failed", "AOService")) << log.dump();
    EXPECT_TRUE(yqaudioclient::LiveTracks().empty());
    EXPECT_EQ(0u, qvaoservice_testing::CastHandle());
}

// Calls transact directly, since the proxy would write the right token and known codes by itself.
TEST_F(AoServiceTest, StubChecksTheTokenAndTheCodes) {
    // A foreign token: -1 and nothing runs.
    Parcel data, reply;
    data.writeInterfaceToken(String16("android.os.INotTheService"));
    EXPECT_EQ(-1, binder->transact(IQvAoService::START_CARD_PLAY, data, &reply));
    BinderDomain::flushAll();
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_SND_CreateCast"));

    struct Case {
        int32_t arg;
        bool low;
    };
    // 5 rather than 1 shows that the stub takes a non-zero value as on. The two messages differ in
    // their last word, so the log need not be cleared between the cases.
    for (const Case& c : {Case{5, true}, Case{0, false}}) {
        Parcel d, r;
        d.writeInterfaceToken(String16("android.os.IQvAoService"));
        d.writeInt32(c.arg);
        ASSERT_EQ(NO_ERROR, binder->transact(IQvAoService::SET_LOW_LATENCY_MODE, d, &r));
        EXPECT_EQ(0, r.readInt32());
        EXPECT_TRUE(log.has(std::string("setLowLentacyMode: set low latency mode ") + (c.low ? "on" : "off"), "AOService"));
    }
    Parcel d6, r6;
    d6.writeInterfaceToken(String16("android.os.IQvAoService"));
    EXPECT_EQ(UNKNOWN_TRANSACTION, binder->transact(6, d6, &r6));
}

TEST_F(AoServiceTest, CallbackDumpOpensFirstThenAppendsWhatItDelivered) {
    root.dir().mkdirs("/mnt");
    // Set before the start, so the dump is already on at the first callback.
    yqplatform::SetPropertyForTest("persist.prop.aoservice.castfile", "true");
    Start();
    const uint32_t h = qvaoservice_testing::CastHandle();
    std::vector<uint8_t> expect;
    for (uint8_t k = 0; k < 3; ++k) {
        qvfake::SndCastFrame f;
        f.samples = 512;
        f.pcm.assign(2048, static_cast<uint8_t>(0x30 + k));
        ASSERT_TRUE(qvfake::PushCastFrame(h, f));
        ASSERT_TRUE(qvfake::WaitCastDrained(h));
        std::vector<uint8_t> b = yqaudioclient::PumpNewest(4096);
        ASSERT_EQ(2048u, b.size());
        // The first callback opens the file without writing its bytes, so frame 0 is left out. The
        // file then holds the frames filled with 0x31 and 0x32, 4096 bytes in all.
        if (k > 0) expect.insert(expect.end(), b.begin(), b.end());
    }
    // A callback that delivers nothing is logged as invalid and adds nothing to the file, which
    // the comparison below confirms.
    EXPECT_EQ(0u, yqaudioclient::PumpNewest(4096).size());
    EXPECT_TRUE(log.has("dump_pcm_data: bytes(0) is invalid", "AOService"));
    EXPECT_EQ(std::string(expect.begin(), expect.end()), root.read("/mnt/castfile.48K.2ch.pcm"));
}

}  // namespace
