// A client drives players through the stores over the transport, against the scriptable
// middleware; a few white-box cases drive the command queue of an in-process player.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/IMediaCallBack.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/BpHwLqMediaPlayer.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayer.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayerStore.h>

#include <binder/Parcel.h>
#include <lqfake/lqfake.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/testing.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>
#include <yqplatform/properties.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "CommandQueue.h"
#include "LqMediaMsg.h"
#include "LqMediaPlayer.h"
#include "LqMediaPlayerStore.h"
#include "LqMediaSystem.h"
#include "PlayController.h"
#include "ProcInfo.h"
#include "support/PlayerClient.h"

using namespace android;
using namespace android::hardware;
namespace mp10 = vendor::hardware::yqlqmediaplayerhal::V1_0;
namespace mp11 = vendor::hardware::yqlqmediaplayerhal::V1_1;

namespace {

using BParcel = ::android::Parcel;
// INT32_MIN once cast: 0x80000000 does not fit a signed 32-bit literal, so it is written unsigned
// and converted. Statuses are cast to int32_t before they are compared with it.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);

using namespace playerclient;

// Players reach a test in two ways. Create() returns one driven through the interface over the
// transport, while impl->createLqMediaPlayer hands out the in-process object. The cast to
// LqMediaPlayer, needed to reach the queue or the instance index, is applied to players from impl
// and must stay that way: a proxy is not an LqMediaPlayer.
class PlayerSession : public PlayerOverTransport {
protected:
    PlayerSession() : PlayerOverTransport("mp") {}

    void SetUp() override {
        // The base set-up runs first, so the delivery mode chosen below is the one in force when
        // the test body starts. A test that needs another mode sets it again itself.
        PlayerOverTransport::SetUp();
        // The state waits are cut to nothing here, so the middleware's events must arrive
        // inside the calls that raise them: a state event arriving after the next command
        // would change the mirror state behind the test's back.
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
    }

    // Checks the status inside the callback, so callers compare just the milliseconds. A result of
    // -1 means that the callback did not run.
    static int32_t Position(const sp<mp10::ILqMediaPlayer>& p) {
        int32_t v = -1;
        EXPECT_TRUE(p->getCurrentPosition([&](int32_t st, int32_t ms) { EXPECT_EQ(0, st); v = ms; }).isOk());
        return v;
    }
    // Unlike Position, this does not check the status: it is handed out if the caller asks for it.
    // If the callback does not run, *status keeps its old value, so callers preset it to something
    // other than what they expect.
    static int32_t Duration(const sp<mp10::ILqMediaPlayer>& p, int32_t* status = nullptr) {
        int32_t v = -1;
        EXPECT_TRUE(p->getDuration([&](int32_t st, int32_t ms) { if (status) *status = st; v = ms; }).isOk());
        return v;
    }
    // Returns the call's status together with the raw reply, because the two can disagree: a call
    // may succeed while the reply's first integer holds an error.
    static std::pair<int32_t, std::string> Invoke(const sp<mp10::ILqMediaPlayer>& p, const hidl_string& req) {
        int32_t status = 0;
        std::string reply;
        EXPECT_TRUE(p->invoke(req, [&](int32_t st, const hidl_string& r) {
                         status = st;
                         // The reply is parcel data with zero bytes in it, so it is copied by size
                         // and not up to the first zero. The copy is needed because the string
                         // passed to a callback is not valid after the callback returns.
                         reply = std::string(r.c_str(), r.size());
                     }).isOk());
        return {status, reply};
    }
    // Prepared and started on a file of the given duration.
    sp<mp10::ILqMediaPlayer> Playing(const std::string& url, int64_t durationMs, sp<Recorder>* rec = nullptr) {
        // The file is described before the player hears of the URL, so that prepare finds its
        // duration and streams.
        lqfake::DescribeFile(url, lqfake::SimpleFile(durationMs));
        sp<mp10::ILqMediaPlayer> p = Create();
        // A failed Create is returned as null without a test failure of its own; callers assert on
        // the result.
        if (p == nullptr) return p;
        // The recorder is registered before prepare, so notifications raised by prepare are caught
        // as well.
        sp<Recorder> r = Listen(p);
        if (rec) *rec = r;
        EXPECT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl(url, {})));
        EXPECT_EQ(0, static_cast<int32_t>(p->prepare(1)));
        EXPECT_EQ(0, static_cast<int32_t>(p->start()));
        return p;
    }
};

TEST_F(PlayerSession, ConcurrentCreationsGetDistinctConsecutiveIndices) {
    // Read as the base for the later checks, so the test does not depend on how many players this
    // process has made before.
    const int32_t first = LqMediaPlayerStore::PeekNextIndex();
    std::vector<int32_t> indices(2, -1);
    std::vector<sp<mp10::ILqMediaPlayer>> keep(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        // The loop variable is captured by value, since it moves on while the thread runs. Each
        // thread writes just its own slots of the two vectors, so no lock is needed.
        threads.emplace_back([&, i] {
            impl->createLqMediaPlayer([&](int32_t st, const sp<mp10::ILqMediaPlayer>& p) {
                EXPECT_EQ(0, st);
                // Keeps the first player alive while the second is made, so both indices belong to
                // live players.
                keep[i] = p;
                indices[i] = static_cast<LqMediaPlayer*>(p.get())->GetInstIndex();
            });
        });
    }
    for (auto& t : threads) t.join();
    // Compared as sets because either thread may come first. Two equal indices would collapse to
    // one element and fail the comparison.
    EXPECT_EQ((std::set<int32_t>{first, first + 1}), std::set<int32_t>(indices.begin(), indices.end()));
    // Over the transport the next one follows.
    int32_t status = -1;
    EXPECT_NE(nullptr, Create(&status).get());
    EXPECT_EQ(0, status);
    // Two players from the threads and one over the transport: if first was 7, they took 7, 8 and
    // 9, and the next index is 10.
    EXPECT_EQ(first + 3, LqMediaPlayerStore::PeekNextIndex());
}

TEST_F(PlayerSession, QueriesBeforeAnyMediaAnswerWithoutTheWorker) {
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    // Clears what creation may have called, so the zero counts below speak for the queries alone.
    lqfake::ClearCalls();
    EXPECT_EQ(0, Position(p));
    // Starts at -1 so that the 0 expected below must have been written by the callback.
    int32_t st = -1;
    EXPECT_EQ(0, Duration(p, &st));
    EXPECT_EQ(0, st);
    EXPECT_EQ(0, static_cast<int32_t>(p->getPlayStatus()));
    EXPECT_EQ(0, static_cast<int32_t>(p->pause()));
    // Without media the call itself succeeds and the error travels in the reply. On a player that
    // has a source, the same id gives kFail as status and -1 in the reply.
    auto [status, reply] = Invoke(p, Ints({5999}));
    EXPECT_EQ(0, status);
    EXPECT_EQ(-38, FirstInt(reply));
    // Correct answers alone would not show where they came from; the zero counts prove that
    // neither the information query nor the pause went to the middleware.
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_GetPlayerInfo"));
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Pause"));
    // Parameters the player does not know.
    int32_t pst = 0;
    std::string bytes;
    ASSERT_TRUE(p->getParameter(1300, [&](int32_t s, const hidl_string& r) {
                     pst = s;
                     bytes = std::string(r.c_str(), r.size());
                 }).isOk());
    // An unknown parameter fails in both places: the status is kFail and the reply still carries
    // an integer, -1.
    EXPECT_EQ(kFail, pst);
    EXPECT_EQ(-1, FirstInt(bytes));
    EXPECT_EQ(kFail, static_cast<int32_t>(p->setParameter(4242, Ints({1}))));
}

TEST_F(PlayerSession, PlaysPausesSeeksStopsResetsAndPlaysASecondSource) {
    sp<Recorder> rec;
    sp<mp10::ILqMediaPlayer> p = Playing("file:///first.mp4", 10000, &rec);
    ASSERT_NE(nullptr, p.get());
    // The handle is kept because it is used after the middleware player is gone, to ask whether it
    // is still alive and to tell it from the second one.
    const uint32_t h1 = lqfake::LastPlayer();
    ASSERT_NE(0u, h1);
    // Notifications travel back over the transport on their own, so the test waits for this one
    // instead of expecting it to be there already.
    EXPECT_TRUE(rec->WaitFor(Note{1, 0, 0}));
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_PLAY, lqfake::State(h1));
    EXPECT_EQ(1, static_cast<int32_t>(p->getPlayStatus()));
    EXPECT_EQ(10000, Duration(p));

    // Time is the fake's clock, not real time: playback began at 0, so moving the clock by 1500
    // gives exactly 1500 and no tolerance is needed.
    lqfake::AdvanceClock(1500);
    EXPECT_EQ(1500, Position(p));

    EXPECT_EQ(0, static_cast<int32_t>(p->pause()));
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_PAUSE, lqfake::State(h1));
    EXPECT_EQ(0, static_cast<int32_t>(p->getPlayStatus()));
    // A seek while paused is what the position answers until the next start.
    EXPECT_EQ(0, static_cast<int32_t>(p->seekTo(4321, mp10::ILqMediaPlayer::HMediaPlayerSeekMode::SEEK_CLOSEST)));
    // Asserted first because back() on an empty list is undefined.
    ASSERT_FALSE(lqfake::Calls("LQ_SVR_PLAYER_Seek").empty());
    EXPECT_EQ(4321, lqfake::Calls("LQ_SVR_PLAYER_Seek").back().args.at(0));
    // Position and seek mode reach the middleware in separate calls: 4321 as an argument of the
    // seek, SEEK_CLOSEST as the first byte, 3, of an invoke with id 83.
    EXPECT_EQ(3, lqfake::Calls("LQ_SVR_PLAYER_Invoke", 83).back().bytes.at(0));
    EXPECT_EQ(4321, Position(p));
    EXPECT_EQ(0, static_cast<int32_t>(p->start()));
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_PLAY, lqfake::State(h1));

    EXPECT_EQ(0, static_cast<int32_t>(p->stop()));
    // The middleware may still be stopping when stop() returns, so its state is polled. The pause
    // and start above are checked directly, since their effect is in place on return.
    EXPECT_TRUE(Eventually([&] { return lqfake::State(h1) == LQ_SVR_PLAYER_STATE_STOP; }));
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
    // Checked without polling: the middleware player must be destroyed by the time reset()
    // returns.
    EXPECT_FALSE(lqfake::IsAlive(h1));
    // After reset nothing reaches the middleware.
    lqfake::ClearCalls();
    // With no middleware player left, stop and pause still report success, so a client may call
    // them in any order after a reset.
    EXPECT_EQ(0, static_cast<int32_t>(p->stop()));
    EXPECT_EQ(0, static_cast<int32_t>(p->pause()));
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Stop") + lqfake::Count("LQ_SVR_PLAYER_Pause"));

    // The same player takes a second source.
    lqfake::DescribeFile("file:///second.mp4", lqfake::SimpleFile(20000));
    EXPECT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///second.mp4", {})));
    EXPECT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    // The handle is read after prepare, which is where the new middleware player is made; before
    // that it would not name the second one.
    const uint32_t h2 = lqfake::LastPlayer();
    EXPECT_NE(h1, h2);
    EXPECT_EQ("file:///second.mp4", lqfake::MediaUrl(h2));
    EXPECT_EQ(0, static_cast<int32_t>(p->start()));
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_PLAY, lqfake::State(h2));
    EXPECT_EQ(20000, Duration(p));
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
    EXPECT_FALSE(lqfake::IsAlive(h2));
    // No player at all may remain, which covers both handles at once.
    EXPECT_TRUE(lqfake::Players().empty());
}

TEST_F(PlayerSession, SeekOnAStoppedPlayerReportsAtOnceAndMapsNegativePositions) {
    lqfake::DescribeFile("file:///s.mp4", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    sp<Recorder> rec = Listen(p);
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///s.mp4", {})));
    // There is no start after this, so the seeks below meet a player that is prepared but not
    // playing.
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    const auto mode = mp10::ILqMediaPlayer::HMediaPlayerSeekMode::SEEK_PREVIOUS_SYNC;
    // Negative positions are mirrored to positive ones: -500 reaches the middleware as 500.
    EXPECT_EQ(0, static_cast<int32_t>(p->seekTo(-500, mode)));
    EXPECT_EQ(500, lqfake::Calls("LQ_SVR_PLAYER_Seek").back().args.at(0));
    // Both notifications must come although playback has not been started; a client waiting for
    // the end of its seek would otherwise hang.
    EXPECT_TRUE(rec->WaitFor(Note{10, 0, 0}));
    EXPECT_TRUE(rec->WaitFor(Note{4, 0, 0}));
    // The exception to the mirroring: -1 becomes 0, not 1.
    EXPECT_EQ(0, static_cast<int32_t>(p->seekTo(-1, mode)));
    EXPECT_EQ(0, lqfake::Calls("LQ_SVR_PLAYER_Seek").back().args.at(0));
    // Negating INT32_MIN would give 2147483648, one more than an int32_t holds, so the result is
    // held at INT32_MAX, 2147483647.
    EXPECT_EQ(0, static_cast<int32_t>(p->seekTo(INT32_MIN, mode)));
    EXPECT_EQ(INT32_MAX, lqfake::Calls("LQ_SVR_PLAYER_Seek").back().args.at(0));
}

TEST_F(PlayerSession, ConcurrentSynchronousCallersEachGetTheirOwnAnswer) {
    sp<mp10::ILqMediaPlayer> p = Playing("file:///c.mp4", 60000);
    ASSERT_NE(nullptr, p.get());
    // Paused and then moved to a known position, the player has one fixed answer to each query
    // below, so a differing value means a mix-up and not progress of playback.
    ASSERT_EQ(0, static_cast<int32_t>(p->pause()));
    ASSERT_EQ(0, static_cast<int32_t>(p->seekTo(4321, mp10::ILqMediaPlayer::HMediaPlayerSeekMode::SEEK_CLOSEST)));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Six threads of 100 calls, two threads for each of the three queries (t % 3), so that calls
    // of the same kind and of different kinds overlap.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                switch (t % 3) {
                    case 0:
                        if (Position(p) != 4321) ++wrong;
                        break;
                    case 1:
                        if (static_cast<int32_t>(p->getPlayStatus()) != 0) ++wrong;
                        break;
                    default: {
                        auto [status, reply] = Invoke(p, Ints({5999}));
                        // This query's answer, kFail with -1, differs from the 4321 and 0 that the
                        // other threads expect, so an answer handed to the wrong caller is counted
                        // on at least one side.
                        if (status != kFail || FirstInt(reply) != -1) ++wrong;
                        break;
                    }
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
}

TEST_F(PlayerSession, MissingStateEventsForceTheRequestedState) {
    // Overrides the mode set by the fixture: the commands now see no state event and run into
    // their wait time-out, which is the case under test.
    lqfake::SetEventDelivery(lqfake::Delivery::Never);
    lqfake::DescribeFile("file:///t.mp4", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///t.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    // The in-process object behind the proxy, for its queue's mirror state.
    sp<LqMediaPlayer> local;
    // Each creation makes a player with its own queue, so the commands given to local leave p's
    // state untouched. Both players are reset at the end.
    impl->createLqMediaPlayer([&](int32_t, const sp<mp10::ILqMediaPlayer>& x) {
        local = static_cast<LqMediaPlayer*>(x.get());
    });
    ASSERT_NE(nullptr, local.get());
    ASSERT_EQ(0, static_cast<int32_t>(local->setDataSourceUrl("file:///t.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(local->prepare(1)));
    sp<CommandQueue> q = local->GetCmdQueue();
    EXPECT_EQ(STATE_INIT, q->GetState());
    EXPECT_EQ(0, static_cast<int32_t>(local->start()));
    // No event reported this state. The queue's wait ran out, and the command then set the state
    // it had asked for; the pause and resume that follow behave alike.
    EXPECT_EQ(STATE_PLAY, q->GetState());
    EXPECT_EQ(0, static_cast<int32_t>(local->pause()));
    EXPECT_EQ(STATE_PAUSE, q->GetState());
    EXPECT_EQ(0, local->Resume());
    EXPECT_EQ(STATE_PLAY, q->GetState());
    // Suspend succeeds and leaves the state as it is, so the stop after it still starts from PLAY.
    EXPECT_EQ(0, local->Suspend());
    EXPECT_EQ(0, static_cast<int32_t>(local->stop()));
    EXPECT_TRUE(Eventually([&] { return q->GetState() == STATE_STOP; }));
    // Start and pause in states that need no middleware call.
    lqfake::ClearCalls();
    // In STOP a pause is answered with success from the mirror state alone.
    EXPECT_EQ(0, static_cast<int32_t>(local->pause()));
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Pause"));
    // Sets the mirror by hand while the middleware is really stopped. The start below is then
    // dropped as already done, which shows that the mirror decides and the middleware is not
    // asked.
    q->SetState(STATE_PLAY);
    // The command is put on the queue directly, so the result is that of the command and not of
    // checks in the player's own start().
    EXPECT_EQ(0, q->EnqueueCommand(new CommandStart(local->GetLqPlayer())));
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Play") + lqfake::Count("LQ_SVR_PLAYER_Resume"));
    // A player error during the start's wait fails it.
    q->SetState(STATE_STOP);
    // The hook's value stands in for the middleware's result. Play reports success here, so the
    // kFail below can come just from the ERROR state that the command finds in its wait.
    lqfake::OnCall("LQ_SVR_PLAYER_Play", [&](const lqfake::Call&) -> std::optional<int32_t> {
        q->SetState(STATE_ERROR);
        return 0;
    });
    EXPECT_EQ(kFail, q->EnqueueCommand(new CommandStart(local->GetLqPlayer())));
    // The hooks capture locals of this test by reference and would also answer the calls of the
    // next step, so they are removed after each use.
    lqfake::ClearHooks();
    // A failing stop while the state already reads STOP is no failure.
    q->SetState(STATE_PLAY);
    // Stop fails with -1, but the state has become STOP during the call: the command judges by the
    // goal reached and returns 0.
    lqfake::OnCall("LQ_SVR_PLAYER_Stop", [&](const lqfake::Call&) -> std::optional<int32_t> {
        q->SetState(STATE_STOP);
        return -1;
    });
    EXPECT_EQ(0, q->EnqueueCommand(new CommandStop(local->GetLqPlayer())));
    lqfake::ClearHooks();
    q->SetState(STATE_PLAY);
    // The same failure with the state left at PLAY. Only the state differs from the case before,
    // and now the failure is passed on.
    lqfake::OnCall("LQ_SVR_PLAYER_Stop", [&](const lqfake::Call&) -> std::optional<int32_t> { return -1; });
    EXPECT_EQ(kFail, q->EnqueueCommand(new CommandStop(local->GetLqPlayer())));
    lqfake::ClearHooks();
    // Runs after the hooks are cleared, so the reset meets the middleware's usual behaviour.
    EXPECT_EQ(0, static_cast<int32_t>(local->reset()));
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
}

TEST_F(PlayerSession, StateWaitEndsOnASignalAfterItsMarkOnly) {
    sp<LqMediaPlayer> local;
    impl->createLqMediaPlayer([&](int32_t, const sp<mp10::ILqMediaPlayer>& x) {
        local = static_cast<LqMediaPlayer*>(x.get());
    });
    sp<CommandQueue> q = local->GetCmdQueue();
    q->Signal();
    const uint64_t mark = q->WaitMark();
    EXPECT_EQ(kStateWaitTimeout, q->WaitSince(mark));   // wait time-out 0 in this fixture
    // A signal between the mark and the wait (the event reported inside the call) counts.
    q->Signal();
    EXPECT_EQ(0, q->WaitSince(mark));
    q->SetStateWaitMs(60000);
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done.load()) {
            q->Signal();
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(0, q->WaitSince(q->WaitMark()));
    done = true;
    signaller.join();
}

// The middleware reports each state change inside the call that makes it: every executor
// and trick-play command takes the event as its answer instead of waiting for it in vain.
TEST_F(PlayerSession, EventsReportedInsideTheCallEndTheStateWaits) {
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.evt.preparebuffer", "true");
    lqfake::DescribeFile("file:///w.mp4", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///w.mp4", {})));
    // Buffering is enough before the media call returns.
    lqfake::OnCallKey("LQ_SVR_PLAYER_SetMedia", LQ_SVR_PLAYER_MEDIA_STREAMFILE,
                      [](const lqfake::Call& c) -> std::optional<int32_t> {
                          lqSVR_PLAYER_BUFFER_STATE_S enough{};
                          enough.eType = 4;
                          lqfake::RaiseEvent(c.handle, LQ_SVR_PLAYER_EVENT_BUFFER_STATE, &enough,
                                             sizeof(enough), lqfake::Delivery::InCall);
                          return std::nullopt;
                      });
    yqtest::LogCapture log;
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));
    ASSERT_EQ(0, static_cast<int32_t>(p->pause()));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));            // resume
    EXPECT_EQ(Invoke(p, Ints({5200, 2})), std::make_pair(0, std::string(Ints({0}))));
    EXPECT_EQ(Invoke(p, Ints({5199})), std::make_pair(0, std::string(Ints({0}))));
    EXPECT_EQ(Invoke(p, Ints({5201, 2})), std::make_pair(0, std::string(Ints({0}))));
    ASSERT_EQ(0, static_cast<int32_t>(p->pause()));            // from rewind: resume, then pause
    EXPECT_EQ(Invoke(p, Ints({5346, 1, 50})), std::make_pair(0, std::string(Ints({0}))));
    ASSERT_EQ(0, static_cast<int32_t>(p->stop()));             // queued without waiting
    EXPECT_EQ(0, static_cast<int32_t>(p->getPlayStatus()));    // runs after the stop
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_STOP, lqfake::State(lqfake::LastPlayer()));
    EXPECT_FALSE(log.contains("Time out", "LMP_CommandQueue")) << log.dump();
    EXPECT_TRUE(log.contains("prepare buffer enough")) << log.dump();
    lqfake::ClearHooks();
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.evt.preparebuffer", "false");
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
}

// The timing record handed to the middleware: word 0 the latest type, then slots 1 to 16;
// the types 1 to 11 in the slot of their number, the seek (12) in slot 15.
TEST(ProcInfoRecord, EachMilestoneLandsInItsSlot) {
    lqfake::Reset();
    uint32_t handle = 0;
    ASSERT_EQ(0, LQ_SVR_PLAYER_Create(nullptr, &handle));
    sp<ProcInfo> proc = new ProcInfo(0);
    proc->SetLqPlayer(handle);
    for (uint32_t type : {1u, 3u, 5u, 7u, 8u, 11u, 12u}) proc->SetTime(1000 + type, type);
    proc->SetTime(77, 13);   // not a milestone: nothing stored or sent
    const std::vector<lqfake::Call> sent = lqfake::Calls("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_PROC_INFO);
    ASSERT_EQ(7u, sent.size());
    ASSERT_EQ(sizeof(LqProcTimeRecord), sent.back().bytes.size());
    uint32_t words[17];
    memcpy(words, sent.back().bytes.data(), sizeof(words));
    const std::map<size_t, uint32_t> expected = {{0, 12},    {1, 1001},  {3, 1003},  {5, 1005},
                                                 {7, 1007},  {8, 1008},  {11, 1011}, {15, 1012}};
    for (size_t k = 0; k < 17; ++k) {
        auto it = expected.find(k);
        EXPECT_EQ(it != expected.end() ? it->second : 0u, words[k]) << "word " << k;
    }
    LQ_SVR_PLAYER_Destroy(handle);
    lqfake::Reset();
}

TEST_F(PlayerSession, DeadClientGetsNoNotificationsAndPlaybackGoesOn) {
    lqfake::DescribeFile("file:///d.mp4", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    sp<Recorder> rec = Listen(p);
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///d.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    // Shows that notifications do reach this client while it lives; without it the zero count at
    // the end would prove nothing.
    ASSERT_TRUE(rec->WaitFor(Note{1, 0, 0}));
    client->kill();
    // Lets transactions already under way finish before the observer is installed, so they are not
    // counted as sent to a dead client.
    BinderDomain::flushAll();
    // Atomic because the observer may run on whatever thread makes a transaction.
    std::atomic<int> toClient{0};
    BinderDomain::setTransactionObserver([&](const TransactionRecord& r) {
        if (r.toDomain == "mp-client") ++toClient;
    });
    // The calls through p still work after the kill, so the test can take the player through
    // states that would normally notify the client.
    EXPECT_EQ(0, static_cast<int32_t>(p->start()));
    const uint32_t h = lqfake::LastPlayer();
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_PLAY, lqfake::State(h));
    lqfake::AdvanceClock(2000);
    // Waits for the events raised by two seconds of playback; an event still pending would escape
    // the count.
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    EXPECT_EQ(0, static_cast<int32_t>(p->stop()));
    // Seeking while stopped notifies a live client at once, so this is one more place where a
    // notification could slip out.
    EXPECT_EQ(0, static_cast<int32_t>(p->seekTo(10, mp10::ILqMediaPlayer::HMediaPlayerSeekMode::SEEK_CLOSEST)));
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
    // Pushes out whatever is still queued before the count is read.
    BinderDomain::flushAll();
    EXPECT_EQ(0, toClient.load());
}

TEST_F(PlayerSession, LastReferenceDroppedOnTheWorkerDoesNotDeadlock) {
    lqfake::DescribeFile("file:///w.mp4", lqfake::SimpleFile(10000));
    sp<LqMediaPlayer> holder;
    impl->createLqMediaPlayer([&](int32_t st, const sp<mp10::ILqMediaPlayer>& x) {
        EXPECT_EQ(0, st);
        holder = static_cast<LqMediaPlayer*>(x.get());
    });
    ASSERT_NE(nullptr, holder.get());
    // Calls go through this plain pointer because the hook clears holder on another thread; using
    // holder-> for stop() would race with that. After the stop, raw may point to a destroyed
    // player and must not be used.
    LqMediaPlayer* raw = holder.get();
    ASSERT_EQ(0, static_cast<int32_t>(raw->setDataSourceUrl("file:///w.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(raw->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(raw->start()));
    const uint32_t h = lqfake::LastPlayer();
    std::atomic<bool> onWorker{false};
    std::atomic<bool> released{false};
    // The hook runs inside the middleware's stop, so the reference is dropped in the middle of a
    // command that the worker is carrying out.
    lqfake::OnCall("LQ_SVR_PLAYER_Stop", [&](const lqfake::Call&) -> std::optional<int32_t> {
        char name[32] = {0};
        // Linux limits thread names to 15 characters and a terminator, so 32 bytes hold the name
        // whole.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        onWorker = std::string(name) == "sched_thread";
        holder.clear();   // the last reference goes here, on the worker
        // Set after clear() has returned. If the destructor waited for the worker it runs on, this
        // line would not be reached and the poll below would time out.
        released = true;
        // An empty result lets the middleware carry on with its own stop.
        return std::nullopt;
    });
    EXPECT_EQ(0, static_cast<int32_t>(raw->stop()));
    EXPECT_TRUE(Eventually([&] { return released.load(); }));
    // Another thread may hold the player for a moment (a delivery); it goes soon after.
    EXPECT_TRUE(Eventually([&] { return !lqfake::IsAlive(h); }));
    // Read last, once released has been seen: onWorker was written before it. It confirms that the
    // drop happened on the worker and not on the caller's thread.
    EXPECT_TRUE(onWorker.load());
}

// A request whose header vector claims elements but carries no element buffer is refused by
// the player's stub before anything reads an element; the player stays usable.
TEST_F(PlayerSession, HeaderVectorWithoutElementsIsRefusedByTheStub) {
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    sp<::android::hardware::IBinder> binder =
            ::android::hardware::IInterface::asBinder(static_cast<mp10::BpHwLqMediaPlayer*>(p.get()));
    // A remote binder means that the requests below are unpacked by the player's stub instead of
    // reaching an object directly.
    ASSERT_NE(nullptr, binder->remoteBinder());
    // Has the layout of a hidl_vec: an 8-byte pointer, a 4-byte size, the ownership flag and
    // padding, 16 bytes in total. Written as a plain struct, it can claim a size with no elements
    // behind it.
    struct RawVec {
        uint64_t buffer;
        uint32_t size;
        uint8_t owns;
        uint8_t pad[3];
    };
    // From one element to 65536: the refusal must not depend on how large the claim is.
    for (uint32_t count : {1u, 5u, 0x10000u}) {
        SCOPED_TRACE(count);
        ::android::hardware::Parcel data, reply;
        // Comes first because the stub checks the interface name before it reads any argument.
        data.writeInterfaceToken(mp10::ILqMediaPlayer::descriptor);
        hidl_string url("file:///stub.mp4");
        size_t urlParent = 0;
        // The URL is a complete, valid argument: the string object, then its characters with the
        // terminator, linked through the parent index and the pointer's offset. A refusal can
        // therefore be blamed on the header vector alone.
        ASSERT_EQ(OK, data.writeBuffer(&url, sizeof url, &urlParent));
        ASSERT_EQ(OK, data.writeEmbeddedBuffer(url.c_str(), url.size() + 1, nullptr, urlParent,
                                               hidl_string::kOffsetOfBuffer));
        RawVec headers{0, count, 0, {}};
        size_t vecParent = 0;
        ASSERT_EQ(OK, data.writeBuffer(&headers, sizeof headers, &vecParent));
        // The vector's element buffer is present as null with 0 bytes, while the size field says
        // count; with count 5, five headers' worth of bytes would be due here.
        ASSERT_EQ(OK, data.writeEmbeddedBuffer(nullptr, 0, nullptr, vecParent,
                                               hidl_vec<mp10::Header>::kOffsetOfBuffer));
        // The error is the status of the transaction itself, so there is no reply to read.
        EXPECT_EQ(BAD_VALUE, binder->transact(3 /* setDataSourceUrl */, data, &reply));
    }
    EXPECT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///stub.mp4", {})));
}

// A client callback that runs `onNotify` on the first notification it gets.
struct FirstNotify : mp10::IMediaCallBack {
    // exchange() lets exactly one call through even if two arrive together, and the flag is set
    // before onNotify runs. A first notification that finds onNotify empty uses up the chance, so
    // it must be set before the callback is registered.
    Return<void> Notify(int32_t, int32_t, int32_t, const hidl_string&) override {
        if (!fired.exchange(true) && onNotify) onNotify();
        return Void();
    }
    std::atomic<bool> fired{false};
    std::function<void()> onNotify;
};

// The client's last reference may go while one of its notifications is being delivered: the
// player is then destroyed on the notification thread, whose worker and looper both end.
TEST_F(PlayerSession, LastReferenceDroppedDuringADeliveryEndsThePlayer) {
    // Capturing starts before the player exists and lasts past its end, since the log is what the
    // test judges by.
    yqtest::LogCapture log;
    sp<LqMediaPlayer> holder;
    impl->createLqMediaPlayer([&](int32_t st, const sp<mp10::ILqMediaPlayer>& x) {
        EXPECT_EQ(0, st);
        holder = static_cast<LqMediaPlayer*>(x.get());
    });
    ASSERT_NE(nullptr, holder.get());
    sp<FirstNotify> callback = new FirstNotify;
    std::atomic<bool> dropped{false};
    // Completed before the callback is registered below, because the first notification counts
    // even if there is nothing to run.
    callback->onNotify = [&] {
        // Runs inside the delivery of the notification, on the player's own notification thread,
        // and gives up the test's reference there.
        holder.clear();
        dropped = true;
    };
    holder->setNotifyCallback(callback);
    // Taken before the message is posted: from then on the other thread may clear holder at any
    // moment.
    LqMediaPlayer* raw = holder.get();
    raw->PostMessage(200, 1, 0);   // nothing touches the player after this
    ASSERT_TRUE(Eventually([&] { return dropped.load(); }));
    // The player is gone by now and cannot be asked, so the farewell lines of its two threads, the
    // looper and the queue's worker, are the evidence that both ended.
    EXPECT_TRUE(Eventually([&] {
        return log.contains("thread exit loop, flush", "LP_MediaMsg") &&
               log.contains("Command Queue sched thread go to exit!", "LMP_CommandQueue");
    }));
}

// A delivery in progress holds the player, so the client letting go does not end it; the
// wait for the service to end sees it end afterwards, on the notification thread.
TEST_F(PlayerSession, TheEndOfAPlayerHeldByADeliveryIsWaitedFor) {
    struct HeldNotify : mp10::IMediaCallBack {
        Return<void> Notify(int32_t, int32_t, int32_t, const hidl_string&) override {
            std::unique_lock<std::mutex> l(lock);
            entered = true;
            cv.notify_all();
            cv.wait(l, [&] { return go; });
            return Void();
        }
        std::mutex lock;
        std::condition_variable cv;
        bool entered = false;
        bool go = false;
    };
    sp<LqMediaPlayer> holder;
    impl->createLqMediaPlayer([&](int32_t st, const sp<mp10::ILqMediaPlayer>& x) {
        EXPECT_EQ(0, st);
        holder = static_cast<LqMediaPlayer*>(x.get());
    });
    ASSERT_NE(nullptr, holder.get());
    sp<HeldNotify> callback = new HeldNotify;
    holder->setNotifyCallback(callback);
    holder->PostMessage(200, 1, 0);
    {
        std::unique_lock<std::mutex> l(callback->lock);
        ASSERT_TRUE(callback->cv.wait_for(l, std::chrono::seconds(10), [&] { return callback->entered; }));
    }
    holder.clear();
    EXPECT_FALSE(PlayerLife::WaitForNoneForTest(std::chrono::milliseconds(0)));
    {
        std::lock_guard<std::mutex> g(callback->lock);
        callback->go = true;
        callback->cv.notify_all();
    }
    EXPECT_TRUE(PlayerLife::WaitForNoneForTest());
    EXPECT_EQ(0, PlayerLife::Unfinished());
}

// After a reset the middleware player and the file information it owned are gone: nothing
// may still be read from them.
TEST_F(PlayerSession, TrackInfoAfterResetReadsNothingOfTheDestroyedPlayer) {
    sp<mp10::ILqMediaPlayer> p = Playing("file:///tracks.mp4", 10000);
    ASSERT_NE(nullptr, p.get());
    int32_t status = -1;
    std::string tracks;
    // Writes to the outer variables, so a second read must replace the results of the first. An
    // ASSERT in here leaves the lambda, not the test.
    auto read = [&] {
        ASSERT_TRUE(p->getTrackInfo([&](int32_t st, const hidl_string& r) {
                         status = st;
                         tracks = std::string(r.c_str(), r.size());
                     }).isOk());
    };
    read();
    ASSERT_EQ(0, status);
    // A good read first: the described file has two tracks, so the empty answer after the reset is
    // a change and not a list that was empty all along.
    ASSERT_EQ(2, FirstInt(tracks));
    ASSERT_EQ(0, static_cast<int32_t>(p->reset()));
    ASSERT_TRUE(lqfake::Players().empty());
    read();
    // The old values were 0 and a filled string, so both checks fail if the callback did not run
    // or the earlier answer was repeated.
    EXPECT_EQ(kFail, status);
    EXPECT_TRUE(tracks.empty());
}

// A reset player needs a new data source: a prepare without one makes no middleware player
// (which nothing would destroy), and one with a new source is destroyed with the player.
TEST_F(PlayerSession, PrepareAfterResetNeedsANewDataSource) {
    sp<mp10::ILqMediaPlayer> p = Playing("file:///again.mp4", 10000);
    ASSERT_NE(nullptr, p.get());
    ASSERT_EQ(0, static_cast<int32_t>(p->reset()));
    // Counts the creation already made by Playing, so the check below is on growth and not on an
    // absolute number.
    const size_t created = lqfake::Calls("LQ_SVR_PLAYER_Create").size();
    // Both forms of prepare are tried, since either could have made a player.
    EXPECT_EQ(-38, static_cast<int32_t>(p->prepare(1)));
    EXPECT_EQ(-38, static_cast<int32_t>(p->prepare(0)));
    EXPECT_EQ(created, lqfake::Calls("LQ_SVR_PLAYER_Create").size());
    EXPECT_TRUE(lqfake::Players().empty());

    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///again.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_EQ(1u, lqfake::Players().size());
    const uint32_t h = lqfake::LastPlayer();
    // The player is dropped without a reset, so the destructor has to destroy the middleware
    // player. The flush carries the dropped reference to the service, and the end is polled
    // because it happens there.
    p.clear();
    BinderDomain::flushAll();
    EXPECT_TRUE(Eventually([&] { return !lqfake::IsAlive(h); }));
}

// Each prepare of one player replaces the copy of the file information, it does not add one.
TEST_F(PlayerSession, FileInformationCopiesDoNotGrowWithPrepares) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not show in the heap statistics";
#else
    lqfake::FileDesc file = lqfake::SimpleFile(10000);
    // The added subtitle streams make each copy of the file information large enough to stand out
    // against the heap's ordinary movement.
    for (uint32_t i = 0; i < 32; ++i) file.programs[0].subtitle.push_back(lqfake::MakeSubtitle(i, 1, "eng"));
    lqfake::DescribeFile("file:///subs.mkv", file);
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    // One full life of the file information: made by prepare, given up by reset, on the same
    // player throughout.
    auto cycle = [&] {
        ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///subs.mkv", {})));
        ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
        ASSERT_EQ(0, static_cast<int32_t>(p->reset()));
    };
    // Allocations made once, on first use, happen here and so stay out of the measurement.
    for (int i = 0; i < 3; ++i) cycle();   // warm-up
    // Drops what the fake gathered during the warm-up. The delivery mode and the file description
    // have to be set again afterwards, before the next cycle.
    lqfake::Reset();
    lqfake::SetEventDelivery(lqfake::Delivery::InCall);
    lqfake::DescribeFile("file:///subs.mkv", file);
    // Bytes in use on the heap. mallinfo2 reports them as size_t, where the older mallinfo would
    // overflow an int on a large heap.
    const size_t before = mallinfo2().uordblks;
    // At about 150 KB a copy, 24 cycles come to some 3.6 MB, more than three times the allowance
    // of 1 MB.
    constexpr int kCycles = 24;
    for (int i = 0; i < kCycles; ++i) cycle();
    const size_t after = mallinfo2().uordblks;
    // One copy with 32 subtitle streams is about 150 KB: a copy kept per cycle would grow the
    // heap by over 3 MB. The allowance covers the heap's own noise.
    EXPECT_LT(after, before + 1024 * 1024) << "grew by " << (after - before) << " bytes";
#endif
}

// A data source that fails after its descriptor was duplicated leaves nothing open, also when
// it follows a reset (after which the player is not reset again at destruction).
TEST_F(PlayerSession, FailedDescriptorSourceAfterResetLeavesNoDescriptorOpen) {
    sp<mp10::ILqMediaPlayer> p = Playing("file:///fd.mp4", 10000);
    ASSERT_NE(nullptr, p.get());
    ASSERT_EQ(0, static_cast<int32_t>(p->reset()));
    yqtest::TempDir files;
    const std::string path = files.write("clip.mp4", std::string(100, 'x'));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat file;
    ASSERT_EQ(0, fstat(fd, &file));
    // Descriptors of this process open on the clip (ours is one of them).
    auto openOnClip = [&] {
        int n = 0;
        for (int i = 0; i < 4096; ++i) {
            struct stat st;
            if (fstat(i, &st) == 0 && st.st_ino == file.st_ino && st.st_dev == file.st_dev) ++n;
        }
        return n;
    };
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fd;
    {
        yqtest::ScopedPathRoot root;   // no descriptor table there: the link cannot be read
        EXPECT_EQ(kFail, static_cast<int32_t>(p->setDataSourceFd(hidl_handle(nh), 0, 100)));
    }
    // The transport's copy goes with its parcel; the player kept none.
    EXPECT_TRUE(Eventually([&] { return openOnClip() == 1; }));
    p.clear();
    BinderDomain::flushAll();
    EXPECT_TRUE(Eventually([&] { return openOnClip() == 1; }));
    native_handle_delete(nh);
    close(fd);
}

// The queue's messages as they are logged: the whole queue under one tag, the texts without
// anything appended.
TEST_F(PlayerSession, QueueLogsItsTextsUnderOneTag) {
    sp<LqMediaPlayer> player;
    impl->createLqMediaPlayer([&](int32_t, const sp<mp10::ILqMediaPlayer>& x) {
        player = static_cast<LqMediaPlayer*>(x.get());
    });
    ASSERT_NE(nullptr, player.get());
    // True if a line under the queue's tag ends with the text. Prefixes are allowed, but anything
    // appended breaks the match. The size is tested first because m.size() - text.size() would
    // wrap around for a shorter message.
    auto logged = [](const yqtest::LogCapture& log, const std::string& text) {
        for (const yqtest::LogLine& l : log.lines()) {
            const std::string& m = l.message;
            if (l.tag == "LMP_CommandQueue" && m.size() >= text.size() &&
                m.compare(m.size() - text.size(), text.size(), text) == 0) {
                return true;
            }
        }
        return false;
    };
    {
        // Each step has a capture of its own, so a line from one cannot satisfy the check of the
        // other.
        yqtest::LogCapture log;
        EXPECT_EQ(0, static_cast<int32_t>(player->pause()));   // idle: dropped
        EXPECT_TRUE(logged(log, "]: cmd operation invalid! cmdQue idle state")) << log.dump();
    }
    lqfake::DescribeFile("file:///log.mp4", lqfake::SimpleFile(10000));
    ASSERT_EQ(0, static_cast<int32_t>(player->setDataSourceUrl("file:///log.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(player->prepare(1)));
    {
        yqtest::LogCapture log;
        EXPECT_EQ(0, player->Suspend());   // no executor of its own
        EXPECT_TRUE(logged(log, "]: do nothing for default!")) << log.dump();
        // Asks whether anything at all was logged under this second tag, whatever the message.
        EXPECT_FALSE(log.contains("", "LP_CmdQueue"));
    }
    EXPECT_EQ(0, static_cast<int32_t>(player->reset()));
}

TEST_F(PlayerSession, CheckFileAccessLeavesTheClientDescriptorOpen) {
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = pipeFds[0];
    hidl_handle handle(nh);
    // The handle wraps nh without taking it over, which is why the test can change nh later and
    // must delete it itself.
    EXPECT_EQ(0, static_cast<int32_t>(store->checkFileAccess(handle)));   // a pipe cannot seek
    // A handle with nothing in it is answered like a descriptor that cannot seek: 0, with the call
    // itself succeeding.
    EXPECT_EQ(0, static_cast<int32_t>(store->checkFileAccess(hidl_handle())));
    FILE* f = tmpfile();
    ASSERT_NE(nullptr, f);
    // Points the same handle at a regular file, which can seek, so the answer turns to 1.
    nh->data[0] = fileno(f);
    EXPECT_EQ(1, static_cast<int32_t>(store->checkFileAccess(handle)));
    // F_GETFD fails with -1 on a closed descriptor, so anything else shows that the service left
    // the client's own descriptor open. The pipe's end is checked too, for the first call.
    EXPECT_NE(-1, fcntl(fileno(f), F_GETFD));
    EXPECT_NE(-1, fcntl(pipeFds[0], F_GETFD));
    fclose(f);
    close(pipeFds[0]);
    close(pipeFds[1]);
    native_handle_delete(nh);
}

TEST_F(PlayerSession, PassthroughLookupLoadsTheImplementation) {
    // Set before the lookup, which loads the implementation library from this directory.
    setPassthroughLibraryPath(YQ_TEST_HAL_LIB_DIR);
    // The second argument asks for the implementation in this process instead of a registered
    // service.
    sp<mp11::ILqMediaPlayerStore> pt = mp11::ILqMediaPlayerStore::getService("default", true);
    ASSERT_NE(nullptr, pt.get());
    EXPECT_FALSE(pt->isRemote());
    int32_t status = -1;
    sp<mp10::ILqMediaPlayer> player;
    ASSERT_TRUE(pt->createLqMediaPlayer([&](int32_t st, const sp<mp10::ILqMediaPlayer>& p) {
                    status = st;
                    player = p;
                }).isOk());
    EXPECT_EQ(0, status);
    ASSERT_NE(nullptr, player.get());
    // A simple call as proof that the player made by the loaded library works, not just that a
    // pointer came back.
    EXPECT_EQ(0, static_cast<int32_t>(player->setLooping(1)));
}

}  // namespace

// The invoke protocol, the track list and the metadata through the real player and its queue.
TEST_F(PlayerSession, InvokeTrackAndMetadataRepliesTravelWhole) {
    sp<mp10::ILqMediaPlayer> p = Playing("file:///tracks.mp4", 10000);
    ASSERT_NE(nullptr, p.get());
    struct Case {
        const char* name;
        hidl_string request;
        int32_t status;
        hidl_string reply;
    } cases[] = {
        {"unknown id", Ints({5999}), kFail, Ints({-1})},
        {"reserved table row", Ints({5324}), 0, Ints({})},
        {"row answered by its family (frame mode)", Ints({5000, 1}), 0, Ints({0})},
        {"caller-thread setting", Ints({5010, 0}), 0, Ints({0})},
        {"caller-thread setting refused", Ints({5010, 2}), 0, Ints({-22})},
        {"empty request", Ints({}), kFail, Ints({-1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, reply] = Invoke(p, c.request);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(std::string(c.reply), reply);
    }
    // An unknown id does not leak into the next invoke's answer.
    EXPECT_EQ(0, Invoke(p, Ints({5324})).first);

    // The track list: one video and one audio stream, as a client's own parcel holds them.
    BParcel expected;
    expected.writeInt32(2);
    for (auto [type, kind, lang] : {std::tuple{1, "video", "und"}, std::tuple{2, "audio", "eng"}}) {
        expected.writeInt32(2);
        expected.writeInt32(type);
        expected.writeString16(String16(kind));
        expected.writeString16(String16(lang));
    }
    int32_t status = -1;
    std::string tracks;
    ASSERT_TRUE(p->getTrackInfo([&](int32_t st, const hidl_string& r) {
                     status = st;
                     tracks = std::string(r.c_str(), r.size());
                 }).isOk());
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected.data()), expected.dataSize()), tracks);

    // Metadata records follow one another with nothing left over.
    std::string meta;
    ASSERT_TRUE(p->getMetadata([&](int32_t st, const hidl_string& r) {
                     status = st;
                     meta = std::string(r.c_str(), r.size());
                 }).isOk());
    EXPECT_EQ(0, status);
    BParcel records;
    records.setData(reinterpret_cast<const uint8_t*>(meta.data()), meta.size());
    size_t pos = 0;
    int n = 0;
    while (pos < meta.size()) {
        records.setDataPosition(pos);
        int32_t size = records.readInt32();
        ASSERT_GT(size, 8) << "record " << n;
        pos += static_cast<size_t>(size);
        ++n;
    }
    EXPECT_EQ(meta.size(), pos);
    EXPECT_GT(n, 0);
}

// The client's video surface: frames the middleware renders through the video sink reach the
// client's producer over the transport.
TEST_F(PlayerSession, VideoFramesReachTheClientSurfaceThroughTheSink) {
    sp<yqgfx::FakeGraphicBufferProducer> surface = new yqgfx::FakeGraphicBufferProducer;
    // Buffers come with a fence that has already signalled, so the sink has nothing to wait for.
    surface->SetDequeueFence(yqgfx::FenceKind::Signalled);
    lqfake::DescribeFile("file:///video.mp4", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    // Given before prepare, which makes the middleware player, so that the sink can be among its
    // creation parameters.
    ASSERT_EQ(0, static_cast<int32_t>(p->setSurfaceTexture(surface, 1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///video.mp4", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));

    // The middleware's video thread: size the sink, then render three frames.
    lqSVR_VSINK_S* sink = lqfake::CreateParam(lqfake::LastPlayer()).pstVSink;
    ASSERT_NE(nullptr, sink);
    // The size is set before the first dequeue, and the frames are checked against it at the end.
    ASSERT_EQ(0, sink->control(sink, 0, 320, 240));
    for (int i = 0; i < 3; ++i) {
        // A fresh, zeroed picture for every frame. dequeue fills it and queue gets the same one
        // back, so the two calls must stay paired.
        LQ_SVR_PICTURE_S pic{};
        ASSERT_EQ(0, sink->dequeue(sink, &pic, 1)) << i;
        // Set between dequeue and queue because it travels with the picture; it reaches the
        // surface as the transform 3, Android's value for a half turn.
        pic.s32Rotation = 180;
        ASSERT_EQ(0, sink->queue(sink, &pic)) << i;
    }
    auto frames = surface->Frames();
    ASSERT_EQ(3u, frames.size());
    for (const auto& f : frames) {
        EXPECT_EQ(320u, f.width);
        EXPECT_EQ(240u, f.height);
        EXPECT_EQ(3u, f.transform);  // 180 degrees
        EXPECT_NE("mp-service", f.domain);  // served on the client's side of the transport
    }
    // Each buffer taken was given back. One still held would leave the client's surface with fewer
    // buffers to use.
    EXPECT_EQ(0, surface->DequeuedCount());
    // The sink belongs to the player's set-up, so it is not used after this.
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
}

namespace {

// The client sets another surface from a second thread while prepare creates the middleware
// player: the sink the middleware was created with must outlive its use, and the middleware
// must end up with the sink of the surface the client set last.
TEST_F(PlayerSession, SurfaceSetWhileTheMiddlewarePlayerIsCreated) {
    sp<yqgfx::FakeGraphicBufferProducer> first = new yqgfx::FakeGraphicBufferProducer;
    sp<yqgfx::FakeGraphicBufferProducer> second = new yqgfx::FakeGraphicBufferProducer;
    first->SetDequeueFence(yqgfx::FenceKind::Signalled);
    second->SetDequeueFence(yqgfx::FenceKind::Signalled);
    lqfake::DescribeFile("file:///switch.mp4", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    ASSERT_EQ(0, static_cast<int32_t>(p->setSurfaceTexture(first, 1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///switch.mp4", {})));
    lqfake::OnCall("LQ_SVR_PLAYER_Create", [&](const lqfake::Call&) -> std::optional<int32_t> {
        std::thread other([&] { EXPECT_EQ(0, static_cast<int32_t>(p->setSurfaceTexture(second, 1))); });
        other.join();
        return std::nullopt;
    });
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    lqfake::ClearHooks();
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));

    lqSVR_VSINK_S* sink = lqfake::VideoSink(lqfake::LastPlayer());
    ASSERT_NE(nullptr, sink);
    ASSERT_EQ(0, sink->control(sink, 0, 320, 240));
    LQ_SVR_PICTURE_S pic{};
    ASSERT_EQ(0, sink->dequeue(sink, &pic, 1));
    ASSERT_EQ(0, sink->queue(sink, &pic));
    EXPECT_EQ(1u, second->FrameCount());
    EXPECT_EQ(0u, first->FrameCount());
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
}

}  // namespace
