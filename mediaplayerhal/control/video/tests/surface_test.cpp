// The video surface: sink hand-over to the middleware, freeze mode and the window cache.
#include <gtest/gtest.h>

#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/testing.h>
#include <yqtest/logcapture.h>

#include <android-base/stringprintf.h>
#include <atomic>
#include <mutex>
#include <thread>

#include "VideoSurface.h"

using namespace android;
using yqgfx::FakeGraphicBufferProducer;

namespace {

// The value with which both the sink's hooks and SetHGraphicBufferProducer report failure.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000);

// Supplies the two answers on which the freeze mode depends. In these tests source type 1 is a
// network stream and 0 a local file; only for the local file does localMode count. The fields can
// be changed in mid-test, as the surface asks again on each SetFreezeMode.
struct FakePlayer : VideoSurfacePlayer {
    bool GetFileSourceType(uint32_t* type) override {
        *type = sourceType;
        return known;
    }
    int32_t GetLocalSwitchMode() override { return localMode; }
    uint32_t sourceType = 1;
    bool known = true;
    int32_t localMode = 1;
};

uint32_t CreatePlayer() {
    lqSVR_PLAYER_PARAM_S param{};
    uint32_t h = 0;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. If creation fails,
    // the caller gets whatever is in h, initially 0.
    EXPECT_EQ(0, LQ_SVR_PLAYER_Create(&param, &h));
    return h;
}

// The window list is static and shared by all surfaces, so entries would leak from one test into
// the next. It runs both before and after each test and takes the same mutex that guards the list.
void ClearWindowCache() {
    pthread_mutex_lock(&VideoSurface::g_winInstMutex);
    VideoSurface::g_skvecWins.clear();
    pthread_mutex_unlock(&VideoSurface::g_winInstMutex);
}

class VideoSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        ClearWindowCache();
        yqgfx::SetFenceWaitForTest(yqgfx::PollFenceNow);
    }
    void TearDown() override {
        ClearWindowCache();
        yqgfx::SetFenceWaitForTest(nullptr);
        lqfake::Reset();
    }
    // Surfaces get a raw pointer to this player. They are local to the test bodies and so are gone
    // before the fixture is destroyed.
    FakePlayer player;
    yqtest::LogCapture log;
};

}  // namespace

TEST_F(VideoSurfaceTest, WithoutProducerTheSurfaceIsSidebandAndItsSinkFails) {
    sp<VideoSurface> s = new VideoSurface(1, &player);
    EXPECT_TRUE(s->IsUseSidebandMode());
    ASSERT_NE(nullptr, s->GetVSink().get());
    lqSVR_VSINK_S* hooks = s->GetVSink()->GetHookRecord();
    LQ_SVR_PICTURE_S pic{};
    // A sink exists even without a producer, so the middleware always has hooks to call; they just
    // fail.
    EXPECT_EQ(kFail, hooks->dequeue(hooks, &pic, 1));
    // Untouched defaults: freeze mode 1, and -1 for a surface view flag that nobody has set.
    EXPECT_EQ(1, s->GetFreezeMode());
    EXPECT_EQ(-1, s->GetIsSurfaceView());
}

TEST_F(VideoSurfaceTest, ProducerBeforeTheMiddlewarePlayerReplacesTheSinkDirectly) {
    sp<VideoSurface> s = new VideoSurface(1, &player);
    // The flag is set before the producer arrives and ends up as the new sink's view type: 0 gives
    // the render usage without AFBC checked below.
    s->SetIsSurfaceView(0);
    s->SetFreezeMode(0);
    sp<LqVSink> before = s->GetVSink();
    sp<FakeGraphicBufferProducer> p = new FakeGraphicBufferProducer;
    ASSERT_EQ(0, s->SetHGraphicBufferProducer(p));
    EXPECT_TRUE(log.contains("LqPlayer  has not created, set vsink directly"));
    EXPECT_NE(before.get(), s->GetVSink().get());
    // The mode was set to 0 above; taking a producer raises it to 1.
    EXPECT_EQ(1, s->GetFreezeMode());
    EXPECT_FALSE(s->IsUseSidebandMode());
    EXPECT_EQ(LqVSink::kUsageRender | LqVSink::kUsageNoAfbc, s->GetVSink()->GetUsage());
    // Without a player handle there is nobody to hand the sink to, so it is only swapped inside
    // the surface.
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_SetParam"));
}

TEST_F(VideoSurfaceTest, ProducerWithAMiddlewarePlayerGoesThroughTheVideoSinkParameter) {
    sp<VideoSurface> s = new VideoSurface(2, &player);
    uint32_t h = CreatePlayer();
    s->SetLqPlayer(h);
    sp<FakeGraphicBufferProducer> p = new FakeGraphicBufferProducer;
    ASSERT_EQ(0, s->SetHGraphicBufferProducer(p));
    EXPECT_TRUE(log.contains("reset vsink done"));
    // The middleware is given the hook record, not the sink object, so the pointers must be
    // identical.
    EXPECT_EQ(s->GetVSink()->GetHookRecord(), lqfake::VideoSink(h));
    ASSERT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_FB_OUTPUT));
    auto names = lqfake::CallNames();
    auto fb = std::find(names.begin(), names.end(), "LQ_SVR_PLAYER_Invoke");
    auto set = std::find(names.begin(), names.end(), "LQ_SVR_PLAYER_SetParam");
    EXPECT_LT(fb - names.begin(), set - names.begin());  // output path before the new sink

    // Only the sink parameter fails. The surface must then keep its former sink, because that is
    // the one the middleware goes on calling.
    lqfake::FailKey("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_VSINK, -1);
    sp<LqVSink> kept = s->GetVSink();
    EXPECT_EQ(kFail, s->SetHGraphicBufferProducer(new FakeGraphicBufferProducer));
    EXPECT_TRUE(log.contains("reset vsink failed"));
    EXPECT_EQ(kept.get(), s->GetVSink().get());
}

TEST_F(VideoSurfaceTest, FreezeModeIsForcedForSurfacesAndTakenFromThePropertyForLocalFiles) {
    sp<VideoSurface> s = new VideoSurface(3, &player);
    // Before a player handle is set, the mode is merely stored and no parameter is sent.
    EXPECT_EQ(0, s->SetFreezeMode(0));
    EXPECT_EQ(0, s->GetFreezeMode());
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_SetParam"));
    uint32_t h = CreatePlayer();
    s->SetLqPlayer(h);
    // Sideband, network source: the mode is applied as given.
    ASSERT_EQ(0, s->SetFreezeMode(0));
    auto sets = lqfake::Calls("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_FREEZE_MODE);
    ASSERT_EQ(1u, sets.size());
    int32_t applied = -1;
    memcpy(&applied, sets[0].bytes.data(), 4);
    EXPECT_EQ(0, applied);
    // Local file: the local switch mode wins.
    player.sourceType = 0;
    // The caller asks for 0 but the local switch mode 1 is what gets stored.
    player.localMode = 1;
    ASSERT_EQ(0, s->SetFreezeMode(0));
    EXPECT_EQ(1, s->GetFreezeMode());
    // With a surface: black switch forced.
    player.sourceType = 1;
    s->SetHGraphicBufferProducer(new FakeGraphicBufferProducer);
    // Forgets the calls made while the producer was set, so the count below covers this
    // SetFreezeMode alone.
    lqfake::ClearCalls();
    ASSERT_EQ(0, s->SetFreezeMode(0));
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_FREEZE_BLACK));
    EXPECT_EQ(1, s->GetFreezeMode());
}

TEST_F(VideoSurfaceTest, ASecondPlayerOfTheSameSurfaceReusesTheKeptWindow) {
    const uint64_t id = 0x8000000000000001ull;  // compared unsigned
    sp<VideoSurface> first = new VideoSurface(1, &player);
    first->SetSurfaceUniqueId(id);
    first->SetFreezeMode(0);
    uint32_t h = CreatePlayer();
    first->SetLqPlayer(h);
    // Repeated on purpose: the first call came before the handle and was only stored, this one
    // reaches the middleware.
    first->SetFreezeMode(0);
    uint32_t window = 0;
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetParam(h, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window));
    // Saves the window under the surface id in the static list, where it can outlive the player
    // that created it.
    first->PutValidWindow();
    ASSERT_EQ(1u, VideoSurface::g_skvecWins.size());

    sp<VideoSurface> second = new VideoSurface(2, &player);
    second->SetSurfaceUniqueId(id);
    second->SetFreezeMode(0);
    // The second surface has no player handle yet; the id and freeze mode 0 are enough to find the
    // window.
    EXPECT_EQ(window, second->GetValidWindow());
    EXPECT_TRUE(log.contains(android::base::StringPrintf("GetValidWindow freeze switch enable hWin:%#x", window)));

    // A surface that switches through black forgets the window.
    sp<VideoSurface> other = new VideoSurface(3, &player);
    other->SetSurfaceUniqueId(id + 1);
    EXPECT_EQ(0u, other->GetValidWindow());

    // The device no longer knows the window: dropped.
    lqfake::Fail("vout_window_get", -1);
    // A cached window is checked with the device before it is handed out, and a failed check
    // erases the entry as well as returning 0.
    EXPECT_EQ(0u, second->GetValidWindow());
    EXPECT_TRUE(VideoSurface::g_skvecWins.empty());
    lqfake::ClearFaults();

    // Freeze mode 1 removes the entry on the next put.
    first->PutValidWindow();
    ASSERT_EQ(1u, VideoSurface::g_skvecWins.size());
    first->SetFreezeMode(1);
    first->PutValidWindow();
    EXPECT_TRUE(VideoSurface::g_skvecWins.empty());
}

// Walks through the reasons for not saving in the order they are tested: no player handle, no
// surface id, no window from the middleware. Each step removes one obstacle to reach the next.
TEST_F(VideoSurfaceTest, PutValidWindowWithoutIdOrWindow) {
    sp<VideoSurface> s = new VideoSurface(1, &player);
    s->PutValidWindow();
    EXPECT_TRUE(log.contains("PutValidWindow player handle is null"));
    uint32_t h = CreatePlayer();
    s->SetLqPlayer(h);
    s->PutValidWindow();
    EXPECT_TRUE(log.contains("PutValidWindow curSuf uniqueId is not set."));
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_FREEZE_BLACK));
    s->SetSurfaceUniqueId(5);
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_WINDOW_HDL, -1);
    s->PutValidWindow();
    EXPECT_TRUE(log.contains("PutValidWindow window is not ready, cannot save it!"));
}

TEST_F(VideoSurfaceTest, WindowCacheStaysSortedUnderConcurrentPlayers) {
    constexpr int kPlayers = 8;
    std::vector<uint32_t> handles;
    // The handles are made once and used again in every round, so each thread keeps getting the
    // same window.
    for (int i = 0; i < kPlayers; ++i) handles.push_back(CreatePlayer());
    std::vector<std::thread> threads;
    std::atomic<int> reused{0};
    for (int i = 0; i < kPlayers; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                sp<VideoSurface> s = new VideoSurface(i, &player);
                // Ids run opposite to the thread numbers: thread 0 has 8 << 40 and thread 7 has 1
                // << 40, so threads starting in order tend to insert in descending order. The low
                // 32 bits are all zero, so a comparison cut to 32 bits would take all ids for the
                // same one.
                s->SetSurfaceUniqueId(static_cast<uint64_t>(kPlayers - i) << 40);
                s->SetFreezeMode(0);
                // Asked before this round's put, so a hit must stem from an earlier surface with
                // the same id.
                if (s->GetValidWindow() != 0) ++reused;
                s->SetLqPlayer(handles[i]);
                s->SetFreezeMode(0);
                s->PutValidWindow();
            }
        });
    }
    // Once all threads have ended, the list can be read below without its mutex.
    for (auto& t : threads) t.join();
    ASSERT_EQ(static_cast<size_t>(kPlayers), VideoSurface::g_skvecWins.size());
    for (size_t i = 1; i < VideoSurface::g_skvecWins.size(); ++i) {
        EXPECT_LT(VideoSurface::g_skvecWins[i - 1].uniqueId, VideoSurface::g_skvecWins[i].uniqueId);
    }
    // No two threads share an id, so each misses in its first round and hits in the other 19: 8 *
    // 19 = 152, whatever the scheduling.
    EXPECT_EQ(kPlayers * 19, reused.load());
}

TEST_F(VideoSurfaceTest, SurfaceReplacementWhileTheMiddlewareRendersFrames) {
    sp<VideoSurface> s = new VideoSurface(4, &player);
    uint32_t h = CreatePlayer();
    s->SetLqPlayer(h);
    // The middleware switches sinks between frames: its video thread and the parameter change
    // share one lock, as the real one serialises them.
    std::mutex mwLock;
    lqSVR_VSINK_S* current = nullptr;
    lqfake::OnCallKey("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_VSINK,
                      [&](const lqfake::Call& c) -> std::optional<int32_t> {
                          std::lock_guard<std::mutex> g(mwLock);
                          current = static_cast<lqSVR_VSINK_S*>(c.arg);
                          return std::nullopt;
                      });
    std::vector<sp<FakeGraphicBufferProducer>> producers;
    for (int i = 0; i < 4; ++i) producers.push_back(new FakeGraphicBufferProducer);
    ASSERT_EQ(0, s->SetHGraphicBufferProducer(producers[0]));
    std::atomic<bool> stop{false};
    std::atomic<int> shown{0};
    std::thread video([&] {
        bool sized = false;
        lqSVR_VSINK_S* last = nullptr;
        while (!stop) {
            std::lock_guard<std::mutex> g(mwLock);
            if (current == nullptr) continue;
            if (current != last) sized = false;
            last = current;
            if (!sized) sized = current->control(current, 0, 32, 16) == 0;
            LQ_SVR_PICTURE_S pic{};
            if (current->dequeue(current, &pic, 1) != 0) continue;
            if (current->queue(current, &pic) == 0) ++shown;
        }
    });
    // Each surface shows a few frames after it took over (counted from the switch, since the
    // video thread may run ahead of this one).
    int atSwitch = 0;
    for (int i = 1; i < 4; ++i) {
        while (shown.load() < atSwitch + 5) std::this_thread::yield();
        ASSERT_EQ(0, s->SetHGraphicBufferProducer(producers[i]));
        atSwitch = shown.load();
    }
    while (shown.load() < atSwitch + 5) std::this_thread::yield();
    stop = true;
    video.join();
    size_t total = 0;
    for (auto& p : producers) {
        total += p->FrameCount();
        EXPECT_EQ(0, p->DequeuedCount());
    }
    EXPECT_EQ(static_cast<size_t>(shown.load()), total);
    EXPECT_GT(producers[3]->FrameCount(), 0u);
}
