// Notifications as a client receives them through its callback over the transport: the road of
// a prepare and a start, failed prepares, middleware events, speed changes, the destroy
// sequence and the IPTV plug-in's hooks.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/IMediaCallBack.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayerStore.h>

#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include <algorithm>
#include <memory>

#include "CommandQueue.h"
#include "LqMediaMsg.h"
#include "LqMediaPlayer.h"
#include "LqMediaPlayerStore.h"
#include "LqMediaSystem.h"
#include "LqPlayerIptvAdp.h"
#include "PlayController.h"
#include "TestIptvFeature.h"
#include "support/PlayerClient.h"

using namespace android;
using namespace android::hardware;
namespace mp10 = vendor::hardware::yqlqmediaplayerhal::V1_0;
namespace mp11 = vendor::hardware::yqlqmediaplayerhal::V1_1;

namespace {

// The failure status as a signed value, INT32_MIN, in the form in which the transport's status
// enum is compared below.
constexpr int32_t kFailed = static_cast<int32_t>(0x80000000u);
using namespace playerclient;

// A note holds msg, ext1 and ext2. The 710 notes report progress: 20, 40 and 80 come during a
// prepare, 90 and 100 after a start.
const Note kProgress20{200, 710, 20}, kProgress40{200, 710, 40}, kProgress80{200, 710, 80},
    kProgress90{200, 710, 90}, kProgress100{200, 710, 100}, kPrepared{1, 0, 0}, kNotSeekable{200, 801, 0},
    kPrepareFailed{100, 1, -1010}, kComplete{2, 0, 0};

// Index of n in notes, or -1.
int IndexOf(const std::vector<Note>& notes, const Note& n) {
    for (size_t i = 0; i < notes.size(); ++i) if (notes[i] == n) return static_cast<int>(i);
    return -1;
}

// A player reached over the transport, with the middleware replaced by lqfake. Each test starts
// with default properties, no IPTV plug-in and middleware events delivered inside the calls that
// raise them.
class EventsSession : public PlayerOverTransport {
protected:
    EventsSession() : PlayerOverTransport("ev") {}

    void SetUp() override {
        yqplatform::ResetProperties();
        // An empty directory keeps the IPTV plug-in from being found. It is set before the base
        // class starts up, and it lives as long as the fixture because the adapter is pointed at
        // it.
        mNoPlugin = std::make_unique<yqtest::TempDir>();
        LqPlayerIptvAdp::SetLibraryDirForTest(mNoPlugin->path().c_str());
        PlayerOverTransport::SetUp();
        // The state waits are cut to nothing here, so the middleware's events arrive inside
        // the calls that raise them unless a test asks otherwise: a state event arriving
        // after the next command would change the mirror state behind the test's back.
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
    }
    void TearDown() override {
        // The base class shuts down first, while the test directory is still in force; the
        // process-wide settings are put back afterwards for the next test.
        PlayerOverTransport::TearDown();
        LqPlayerIptvAdp::SetLibraryDirForTest(nullptr);
        yqplatform::ResetProperties();
    }
    // Checks the status here, so that tests can use the returned player directly.
    sp<mp10::ILqMediaPlayer> Create() {
        int32_t status = -1;
        sp<mp10::ILqMediaPlayer> player = PlayerOverTransport::Create(&status);
        EXPECT_EQ(0, status);
        return player;
    }
    // Server side of the player whose middleware player was created last.
    static LqMediaPlayer* Server() { return LqMediaPlayer::FromHandle(lqfake::LastPlayer()); }

    std::unique_ptr<yqtest::TempDir> mNoPlugin;
};

TEST_F(EventsSession, RoadOfAPrepareAndAStart) {
    lqfake::FileDesc file = lqfake::SimpleFile(3000);
    file.programs[0].video[0].u16Width = 1280;
    file.programs[0].video[0].u16Height = 720;
    // A source that cannot seek adds one note after the prepared note, which makes it the last one
    // to wait for.
    file.seekable = false;
    lqfake::DescribeFile("http://road", file);
    sp<mp10::ILqMediaPlayer> p = Create();
    sp<Recorder> rec = Listen(p);
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://road/a.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_TRUE(rec->WaitFor(kNotSeekable));
    // The whole list is compared, so a missing, repeated or misplaced note fails the test. The
    // video size has to come before the prepared note.
    EXPECT_EQ(rec->Notes(), (std::vector<Note>{kProgress20, kProgress40, kProgress80, Note{5, 1280, 720},
                                               kPrepared, kNotSeekable}));

    rec->Clear();
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));
    ASSERT_TRUE(rec->WaitFor(kProgress100));
    ASSERT_TRUE(rec->WaitFor(Note{200, 3, 0}));   // first frame
    std::vector<Note> notes = rec->Notes();
    // The 90 is the first note after start, and the 100 may follow with others in between.
    EXPECT_EQ(IndexOf(notes, kProgress90), 0);
    EXPECT_GT(IndexOf(notes, kProgress100), 0);

    // Once per data source: pause and start again sends neither.
    ASSERT_EQ(0, static_cast<int32_t>(p->pause()));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));
    // Moves the fake clock by the full 3000 ms of the file, which brings playback to its end.
    lqfake::AdvanceClock(3000);
    ASSERT_TRUE(rec->WaitFor(kComplete));
    EXPECT_EQ(rec->CountOf(kProgress90), 1u);
    EXPECT_EQ(rec->CountOf(kProgress100), 1u);
    EXPECT_EQ(rec->CountOf(kComplete), 1u);
    EXPECT_TRUE(p->reset().isOk());
}

TEST_F(EventsSession, SeekableFileWithUnknownSizeGetsTheScreenSize) {
    lqfake::FileDesc file = lqfake::SimpleFile(3000);
    file.programs[0].video[0].u16Width = 0;
    file.programs[0].video[0].u16Height = 0;
    lqfake::DescribeFile("http://zero", file);
    sp<mp10::ILqMediaPlayer> p = Create();
    sp<Recorder> rec = Listen(p);
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://zero/a", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(0)));   // asynchronous
    ASSERT_TRUE(rec->WaitFor(kPrepared));
    // A prepared player may still have notes on the way; flushing the binder threads lets an
    // unwanted extra one show up in the comparison.
    BinderDomain::flushAll();
    EXPECT_EQ(rec->Notes(), (std::vector<Note>{kProgress20, kProgress40, kProgress80, Note{5, 1920, 1080}, kPrepared}));
    // The middleware got the support flag only when the property asks for it.
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 91), 0u);
}

TEST_F(EventsSession, FailedPrepareSendsTheErrorAndCustomCode) {
    struct Case {
        bool custom;
        std::vector<Note> tail;
    };
    // The custom code is an additional note behind the usual error, sent only when the property is
    // set to enable.
    for (const Case& c : std::vector<Case>{{false, {kPrepareFailed}}, {true, {kPrepareFailed, Note{100, 54009, 0}}}}) {
        yqplatform::ResetProperties();
        if (c.custom) yqplatform::SetPropertyForTest("persist.vendor.media.lp.ambervale.event", "enable");
        // The fault from the previous round is removed before a new one is planted.
        lqfake::ClearFaults();
        lqfake::Fail("LQ_SVR_PLAYER_SetMedia", -1);
        sp<mp10::ILqMediaPlayer> p = Create();
        sp<Recorder> rec = Listen(p);
        ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://broken", {})));
        EXPECT_EQ(kFailed, static_cast<int32_t>(p->prepare(1)));
        // SetMedia fails between the steps 40 and 80, so the progress notes end at 40 and the
        // error follows.
        std::vector<Note> expected{kProgress20, kProgress40};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        ASSERT_TRUE(rec->WaitFor(expected.back()));
        EXPECT_EQ(rec->Notes(), expected) << c.custom;
        // start after a failed prepare answers 0 and plays nothing.
        rec->Clear();
        EXPECT_EQ(0, static_cast<int32_t>(p->start()));
        EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Play"), 0u);
        EXPECT_TRUE(p->reset().isOk());
    }
}

TEST_F(EventsSession, MiddlewareEventsReachTheClient) {
    lqfake::DescribeFile("http://ev", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    sp<Recorder> rec = Listen(p);
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://ev/a", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    uint32_t h = lqfake::LastPlayer();
    LqMediaPlayer* server = Server();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(rec->WaitFor(kPrepared));
    // Drops the notes of the prepare, so that the list compared below holds only what the raised
    // events cause.
    rec->Clear();
    lqfake::SetEventDelivery(lqfake::Delivery::Async);

    // Raised twice with the same value; neither leaves a 710 note in the list below.
    int32_t progress = 40;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_PROGRESS, &progress, sizeof(progress));
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_PROGRESS, &progress, sizeof(progress));
    uint8_t error = 3;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_ERROR, &error, 1);
    lqSVR_PLAYER_NETWORK_INFO_S net{};
    net.eType = 1;
    net.s32Code = 404;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_NETWORK, &net, sizeof(net));
    net.s32Code = 0;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_NETWORK, &net, sizeof(net));
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED, nullptr, 0);
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_BUTT);
    int32_t kbps = 3000;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_NETWORKBRANDWIDTH, &kbps, sizeof(kbps));
    lqSVR_PLAYER_BUFFER_STATE_S buffer{};
    buffer.eType = 1;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_BUFFER_STATE, &buffer, sizeof(buffer));
    // Width and height travel as two 32-bit integers and reach the client as ext1 and ext2 of a
    // note with msg 5.
    int32_t size[2] = {640, 480};
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_NORM_SWITCH, size, sizeof(size));
    uint8_t sof = 4;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_SOF, &sof, 1);
    // The waiting goes in stages: first the fake has handed out its events, then the client has
    // seen the note of the start of file, and last the first frame of the replay has arrived.
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    ASSERT_TRUE(rec->WaitFor(Note{21, 0, 0}));
    // Error 3 is not in the error table: (200, 3, 0). The replay after the start of file shows
    // the first frame, still due because the player never started.
    EXPECT_TRUE(Eventually([&] { return rec->CountOf(Note{200, 3, 0}) == 2; }));
    BinderDomain::flushAll();
    EXPECT_EQ(rec->Notes(), (std::vector<Note>{{200, 3, 0}, {200, 706, 404}, {200, 5007, 0}, {200, 701, 0},
                                               {200, 703, 3000}, {5, 640, 480}, {200, 1015, 0}, {21, 0, 0},
                                               {200, 3, 0}}));
    // The test has not called start, so this one Play belongs to the replay.
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Play"), 1u);

    // Player error 6: recorded, the mirror state fails.
    error = 6;
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_ERROR, &error, 1);
    ASSERT_TRUE(rec->WaitFor(Note{200, 1004, 0}));
    // Reads the server object directly, since the client sees the notification but not the
    // recorded error or the mirror state.
    EXPECT_EQ(server->m_playerError.load(), 6);
    EXPECT_EQ(server->GetCmdQueue()->GetState(), static_cast<uint32_t>(STATE_ERROR));
    EXPECT_TRUE(p->reset().isOk());
}

// A client acting on an error notification finds the error recorded and the player failed:
// both happen before the notification goes out.
TEST_F(EventsSession, ErrorNotificationArrivesAfterThePlayerFailed) {
    // Samples the player's state and error inside the callback, at the moment of delivery. A check
    // made after waiting for the note would pass even if the two were set too late.
    struct AtDelivery : mp10::IMediaCallBack {
        Return<void> Notify(int32_t msg, int32_t ext1, int32_t, const hidl_string&) override {
            if (msg == 200 && ext1 == 1004) {
                std::lock_guard<std::mutex> g(lock);
                // Each entry pairs the state with the error code, so one comparison covers both.
                seen.emplace_back(server->GetCmdQueue()->GetState(), server->m_playerError.load());
                cv.notify_all();
            }
            return Void();
        }
        LqMediaPlayer* server = nullptr;
        std::mutex lock;
        std::condition_variable cv;
        std::vector<std::pair<uint32_t, int32_t>> seen;
    };
    lqfake::DescribeFile("http://err", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://err/a", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    const uint32_t h = lqfake::LastPlayer();
    LqMediaPlayer* server = Server();
    ASSERT_NE(server, nullptr);
    sp<AtDelivery> cb = new AtDelivery;
    cb->server = server;
    // Replaces the callback after the prepare, so the notes of the prepare do not reach it.
    server->setNotifyCallback(cb);   // in-process: it runs on the notification thread itself
    lqfake::SetEventDelivery(lqfake::Delivery::Async);
    // A wrong order would show up only now and then as a race between two threads, so the event is
    // raised many times.
    constexpr size_t kRounds = 50;
    for (size_t i = 0; i < kRounds; ++i) {
        // Puts back a playing state and no error; without this the values left by the previous
        // round would satisfy the check.
        server->GetCmdQueue()->SetState(STATE_PLAY);
        server->m_playerError.store(0);
        uint8_t error = 6;
        lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_ERROR, &error, 1);
        std::unique_lock<std::mutex> l(cb->lock);
        // Round i waits for entry i, for example a second entry when i is 1, so each round checks
        // its own notification.
        ASSERT_TRUE(cb->cv.wait_for(l, std::chrono::seconds(10), [&] { return cb->seen.size() > i; }));
        EXPECT_EQ(cb->seen[i], std::make_pair(static_cast<uint32_t>(STATE_ERROR), int32_t{6})) << i;
    }
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    EXPECT_TRUE(p->reset().isOk());
}

TEST_F(EventsSession, EndOfStreamLoopsOrReplaysAfterAPidChange) {
    lqfake::DescribeFile("http://loop", lqfake::SimpleFile(1000));
    sp<mp10::ILqMediaPlayer> p = Create();
    sp<Recorder> rec = Listen(p);
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://loop/a", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->setLooping(1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));
    uint32_t h = lqfake::LastPlayer();
    // Forgets the Play of the start above, so that the counts below describe the loop alone.
    lqfake::ClearCalls();
    // Equals the length of the file, so the end of stream is reached while looping is on.
    lqfake::AdvanceClock(1000);
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    BinderDomain::flushAll();
    auto played = [&] { return lqfake::Count("LQ_SVR_PLAYER_Play") + lqfake::Count("LQ_SVR_PLAYER_Resume"); };
    // Looping is one seek followed by Play or Resume, whichever the player's state calls for, and
    // the client is not told of a completion.
    EXPECT_TRUE(Eventually([&] { return lqfake::Count("LQ_SVR_PLAYER_Seek") == 1 && played() >= 1; }));
    EXPECT_EQ(rec->CountOf(kComplete), 0u);

    // A pending pid change with the property on replays instead.
    ASSERT_EQ(0, static_cast<int32_t>(p->setLooping(0)));
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.switch.pidchanged", "true");
    int64_t position = 777;
    lqSVR_PLAYER_PIDCHANGED_S pid{};
    pid.ps64Position = &position;
    // Delivered inside the call: position is a local variable passed by pointer, and the fields
    // can be checked as soon as RaiseEvent returns.
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_MPEGTS_PIDCHANGED, &pid, sizeof(pid), lqfake::Delivery::InCall);
    LqMediaPlayer* server = Server();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->m_pidChangePending.load());
    EXPECT_EQ(server->m_pidChangedPos.load(), 777);
    lqfake::ClearCalls();
    // The same end of stream now sets the media again and plays it, where the looping case above
    // did a seek.
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_EOF, nullptr, 0, lqfake::Delivery::InCall);
    EXPECT_TRUE(Eventually([] { return lqfake::Count("LQ_SVR_PLAYER_Play") == 1; }));
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 90), 1u);
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_SetMedia"), 1u);
    EXPECT_TRUE(p->reset().isOk());
}

TEST_F(EventsSession, SpeedChanges) {
    lqfake::DescribeFile("http://speed", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    sp<Recorder> rec = Listen(p);
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://speed/a", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));
    // 0.005 lies below the accepted speeds and 20.5 above them; both give -22, which is -EINVAL.
    EXPECT_EQ(-22, static_cast<int32_t>(p->setPlaybackSettings({0.005f})));
    EXPECT_EQ(-22, static_cast<int32_t>(p->setPlaybackSettings({20.5f})));
    EXPECT_EQ(0, static_cast<int32_t>(p->setPlaybackSettings({1.0f})));   // already at 1.0 while playing
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Pause"));
    // Speed 0 is accepted as a request to pause, although it is lower than the refused 0.005.
    EXPECT_EQ(0, static_cast<int32_t>(p->setPlaybackSettings({0.0f})));   // pauses
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Pause"));
    LqMediaPlayer* server = Server();
    ASSERT_NE(server, nullptr);
    // The state is forced on the server. A speed change in this state is answered with -38, which
    // is -ENOSYS.
    server->GetCmdQueue()->SetState(STATE_FORWARD);
    EXPECT_EQ(-38, static_cast<int32_t>(p->setPlaybackSettings({2.0f})));
    EXPECT_TRUE(p->reset().isOk());
}

TEST_F(EventsSession, LiveSourcesKeepTheirSpeed) {
    lqfake::FileDesc live = lqfake::SimpleFile(10000);
    live.info.eSourceType = LQ_FORMAT_SOURCE_LIVE;
    lqfake::DescribeFile("udp://live", live);
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("udp://live/1", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    // The prepare may have used Invoke already, so the count is compared before and after rather
    // than with zero.
    size_t invokes = lqfake::Count("LQ_SVR_PLAYER_Invoke");
    // The request is answered with success but leaves the middleware untouched, as a live source
    // cannot be played faster than it arrives.
    EXPECT_EQ(0, static_cast<int32_t>(p->setPlaybackSettings({2.0f})));
    EXPECT_EQ(invokes, lqfake::Count("LQ_SVR_PLAYER_Invoke"));
    EXPECT_TRUE(p->reset().isOk());
}

TEST_F(EventsSession, ResetRetriesPreCloseThenDestroysAndLeavesTheTable) {
    // With 29 failures the thirtieth attempt succeeds; with 30 every attempt fails. Both make
    // exactly 30 attempts, and the player is destroyed either way.
    for (int failures : {29, 30}) {
        lqfake::ClearFaults();
        sp<mp10::ILqMediaPlayer> p = Create();
        ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("http://destroy", {})));
        ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
        uint32_t h = lqfake::LastPlayer();
        ASSERT_NE(LqMediaPlayer::FromHandle(h), nullptr);
        // Calls made by the prepare must not count as attempts or take part in the order check.
        lqfake::ClearCalls();
        lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 0, -1, failures);
        EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
        EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 0), 30u);
        EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Destroy"), 1u);
        EXPECT_FALSE(lqfake::IsAlive(h));
        // The handle must be gone from the table as well, or a late event could still find the
        // player.
        EXPECT_EQ(LqMediaPlayer::FromHandle(h), nullptr);
        std::vector<std::string> names = lqfake::CallNames();
        auto destroy = std::find(names.begin(), names.end(), "LQ_SVR_PLAYER_Destroy");
        auto lastInvoke = std::find(names.rbegin(), names.rend(), "LQ_SVR_PLAYER_Invoke");
        ASSERT_NE(destroy, names.end());
        // lastInvoke is a reverse iterator, so its distance to rend less one is the forward index.
        // With five names and the last Invoke at index 3, the distance is 4 and the result 3. That
        // index has to be lower than the one of Destroy.
        EXPECT_LT(names.rend() - lastInvoke - 1, destroy - names.begin());
    }
}

TEST_F(EventsSession, NotifyRunsOnlyOnTheNotificationThread) {
    // An in-process player with a local callback: Notify runs on the caller of the proxy-less
    // object, which must be the notification thread.
    lqfake::DescribeFile("http://local", lqfake::SimpleFile(2000));
    sp<LqMediaPlayer> player = new LqMediaPlayer(900);
    // The player is built without the store here, so the test calls NewResource itself before
    // using it.
    ASSERT_EQ(0, player->NewResource());
    sp<Recorder> rec = new Recorder;
    player->setNotifyCallback(rec);
    ASSERT_EQ(0, static_cast<int32_t>(player->setDataSourceUrl("http://local/a", {})));
    ASSERT_EQ(0, static_cast<int32_t>(player->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(player->start()));
    lqfake::AdvanceClock(2000);
    ASSERT_TRUE(rec->WaitFor(kComplete));
    {
        std::lock_guard<std::mutex> g(rec->lock);
        // Without this check the loop would pass when no thread name had been recorded.
        ASSERT_FALSE(rec->threads.empty());
        for (const std::string& t : rec->threads) EXPECT_EQ(t, std::string(LqMediaMsg::kThreadName).substr(0, 15));
    }
    player->reset();
}

TEST_F(EventsSession, IptvFeatureHooksAndBalancedCount) {
    // Replaces the empty directory of the fixture, and has to come before the first init, which is
    // what binds the plug-in.
    LqPlayerIptvAdp::SetLibraryDirForTest(LQMP_IPTV_TEST_DIR);
    {
        sp<mp10::ILqMediaPlayer> withInit = Create();
        sp<mp10::ILqMediaPlayer> withoutInit = Create();
        sp<mp10::ILqMediaPlayer> twice = Create();
        ASSERT_EQ(0, static_cast<int32_t>(withInit->init()));
        ASSERT_EQ(0, static_cast<int32_t>(twice->init()));
        // Three players exist, but only the two that called init are counted as users.
        EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 2);
        sp<Recorder> rec = Listen(withInit);
        ASSERT_EQ(0, static_cast<int32_t>(withInit->setDataSourceUrl("http://iptv/a", {})));
        ASSERT_EQ(0, static_cast<int32_t>(withInit->prepare(1)));
        // Taken after the prepare of withInit, since the lookup goes by the middleware player
        // created last.
        LqMediaPlayer* server = Server();
        ASSERT_NE(server, nullptr);
        // The cast holds because the test directory supplies this very feature class.
        auto* feature = static_cast<iptvtest::TestIptvFeature*>(server->GetIptvFeature());
        ASSERT_NE(feature, nullptr);
        // Translated events go to the feature first; "not handled" lets them through.
        std::vector<std::string> calls = feature->Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "GetUrl http://iptv/a"), calls.end());
        uint32_t h = lqfake::LastPlayer();
        feature->eventResult = 0;   // handled: nothing reaches the client
        int32_t dl = 50;
        lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_DOWNLOAD_PROGRESS, &dl, sizeof(dl), lqfake::Delivery::InCall);
        BinderDomain::flushAll();
        EXPECT_EQ(rec->CountOf(Note{3, 50, 0}), 0u);
        calls = feature->Calls();
        // The feature has received the event with its value 50, so the missing note was held back
        // by the feature and not lost earlier.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SendEvent 7 50"), calls.end());
        // The feature outlives the reset, which is why its record can still be read afterwards.
        EXPECT_EQ(0, static_cast<int32_t>(withInit->reset()));
        calls = feature->Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "ResetNotice 1"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "StatusReport 4 0 0"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "Trace 20 2 reset 572 0"), calls.end());
        // Dropping the player that never called init must not take anyone's reference.
        withoutInit = nullptr;
        BinderDomain::flushAll();
        // Still 2: a player gives back a reference only if its own init took one.
        EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 2);
        EXPECT_TRUE(LqPlayerIptvAdp::IsBound());
    }
    BinderDomain::flushAll();
    // Leaving the block dropped the two counted players. Their server side goes away over the
    // transport and not at once, so the count is polled until it reaches 0, and then the plug-in
    // is unbound.
    EXPECT_TRUE(Eventually([] { return LqPlayerIptvAdp::GetUserCount() == 0; }));
    EXPECT_FALSE(LqPlayerIptvAdp::IsBound());
}

}  // namespace
