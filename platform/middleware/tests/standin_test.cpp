// The stand-ins' own scripting: clock, faults, in-call events, Destroy, tables, charset, ASS.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "lq_charset_mgr.h"
#include "lq_so_subtitle_ass.h"
#include "lq_svr_player.h"
#include "lqfake/lqfake.h"
#include "qv_devhal.h"

namespace {

// One delivered event, copied out of the callback's arguments so a test can inspect it later. The
// thread id tells delivery inside a call from delivery on another thread.
struct Seen {
    int32_t event;
    std::vector<uint8_t> data;
    std::thread::id thread;
};

// Guards gSeen, because Record can run on a thread other than the test's. SeenIds takes this mutex
// itself and it is not recursive, so never call SeenIds while holding it.
std::mutex gLock;
std::vector<Seen> gSeen;

int32_t Record(uint32_t, lqSVR_PLAYER_EVENT_S* ev) {
    Seen s{ev->eEvent, {}, std::this_thread::get_id()};
    if (ev->pvData != nullptr) {
        // u32DataLen counts bytes. An event without a payload leaves data empty.
        auto* p = static_cast<uint8_t*>(ev->pvData);
        s.data.assign(p, p + ev->u32DataLen);
    }
    std::lock_guard<std::mutex> g(gLock);
    gSeen.push_back(s);
    return 0;
}

std::vector<int32_t> SeenIds() {
    std::lock_guard<std::mutex> g(gLock);
    std::vector<int32_t> out;
    for (auto& s : gSeen) out.push_back(s.event);
    return out;
}

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        std::lock_guard<std::mutex> g(gLock);
        gSeen.clear();
    }
    void TearDown() override { lqfake::Reset(); }

    // Creates a player with Record attached and the medium set, but does not start it, so a test
    // can script faults or delivery before Play. The checks are EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    uint32_t Start(const char* url) {
        uint32_t h = 0;
        lqSVR_PLAYER_PARAM_S param{};
        EXPECT_EQ(0, LQ_SVR_PLAYER_Create(&param, &h));
        EXPECT_EQ(0, LQ_SVR_PLAYER_RegCallback(h, Record));
        auto media = std::make_unique<lqSVR_PLAYER_MEDIA_S>();
        // Fields not set below, such as the external subtitle count, stay zero.
        memset(media.get(), 0, sizeof(*media));
        snprintf(media->aszUrl, sizeof(media->aszUrl), "%s", url);
        EXPECT_EQ(0, LQ_SVR_PLAYER_SetMedia(h, LQ_SVR_PLAYER_MEDIA_STREAMFILE, media.get()));
        return h;
    }
};

TEST_F(StandIn, SimulatedClockReachesEndOfStream) {
    lqfake::DescribeFile("/media/a.mp4", lqfake::SimpleFile(1000));
    uint32_t h = Start("/media/a.mp4");
    ASSERT_EQ(0, LQ_SVR_PLAYER_Play(h));
    lqfake::AdvanceClock(500);
    LQ_SVR_PLAYER_INFO_S info{};
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetPlayerInfo(h, &info));
    int64_t played = info.s64PlayTime;  // packed: copy before binding a reference
    EXPECT_EQ(500, played);
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_PLAY, info.eStatus);
    // 500 + 600 = 1100 runs past the length of 1000, so the position must stop at 1000 and the
    // state must become STOP.
    lqfake::AdvanceClock(600);
    // Events arrive on another thread, so gSeen is complete only once delivery is idle.
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    EXPECT_EQ(1000, lqfake::Position(h));
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_STOP, lqfake::State(h));
    std::vector<int32_t> ids = SeenIds();
    // state PLAY, first frame, progress 50, progress 100, end of stream
    std::vector<int32_t> want = {0, 9, 3, 3, 2};
    // The match is exact: the change to STOP is visible through State but adds no second event 0.
    EXPECT_EQ(want, ids);
    // Taken only after SeenIds has returned, since that locks the same mutex.
    std::lock_guard<std::mutex> g(gLock);
    // A state event carries a single byte, the new state.
    EXPECT_EQ(std::vector<uint8_t>{LQ_SVR_PLAYER_STATE_PLAY}, gSeen[0].data);
    EXPECT_NE(std::this_thread::get_id(), gSeen[0].thread);
}

TEST_F(StandIn, FailureInjectionCountsAndKeys) {
    uint32_t h = Start("/x.ts");
    // The last argument limits the fault to one call: the first Play returns -7 and the second
    // returns 0.
    lqfake::Fail("LQ_SVR_PLAYER_Play", -7, 1);
    // The fault applies to this key alone, and the final 1 lets one matching call through first.
    // The first Invoke below therefore returns 0 and the second returns -9.
    lqfake::FailKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG, -9, -1, 1);
    EXPECT_EQ(-7, LQ_SVR_PLAYER_Play(h));
    // A Play that fails by injection must not move the state.
    EXPECT_EQ(LQ_SVR_PLAYER_STATE_INIT, lqfake::State(h));
    EXPECT_EQ(0, LQ_SVR_PLAYER_Play(h));
    LQ_FORMAT_BUFFER_CONFIG_S cfg{};
    cfg.eType = 1;
    EXPECT_EQ(0, LQ_SVR_PLAYER_Invoke(h, LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG, &cfg));
    EXPECT_EQ(-9, LQ_SVR_PLAYER_Invoke(h, LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG, &cfg));
    int32_t v = 1;
    EXPECT_EQ(0, LQ_SVR_PLAYER_Invoke(h, LQ_FORMAT_INVOKE_SET_SEEK_MODE, &v));
    EXPECT_EQ(1, lqfake::InvokeValue(h, LQ_FORMAT_INVOKE_SET_SEEK_MODE));
    auto calls = lqfake::Calls("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG);
    // The failed call is recorded as well, so there are two entries, and each call's argument
    // bytes can be checked afterwards.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(sizeof(cfg), calls[0].bytes.size());
    EXPECT_EQ(std::this_thread::get_id(), calls[0].thread);
    EXPECT_EQ(-1, LQ_SVR_PLAYER_Play(0x7777));  // unknown handle
}

TEST_F(StandIn, EventRaisedInsideTheCall) {
    uint32_t h = Start("/x.ts");
    lqfake::SetEventDelivery(lqfake::Delivery::InCall);
    ASSERT_EQ(0, LQ_SVR_PLAYER_Play(h));
    // Delivered before Play returned, on this thread.
    ASSERT_EQ((std::vector<int32_t>{0, 9}), SeenIds());
    {
        // The block releases gLock before Pause below. Pause raises events on this thread, and
        // Record would deadlock if the lock were still held here.
        std::lock_guard<std::mutex> g(gLock);
        EXPECT_EQ(std::this_thread::get_id(), gSeen[0].thread);
    }
    // A hook can raise anything from inside any call, and call back in.
    lqfake::OnCall("LQ_SVR_PLAYER_Pause", [h](const lqfake::Call&) -> std::optional<int32_t> {
        int32_t code = 404;
        lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_ERROR, &code, 1, lqfake::Delivery::InCall);
        LQ_SVR_PLAYER_INFO_S info{};
        LQ_SVR_PLAYER_GetPlayerInfo(h, &info);
        return std::nullopt;
    });
    ASSERT_EQ(0, LQ_SVR_PLAYER_Pause(h));
    // The hook runs before Pause takes effect: its error event 11 comes first, then the state
    // change 0.
    EXPECT_EQ((std::vector<int32_t>{0, 9, 11, 0}), SeenIds());
    // This overload sets delivery for one event id. With state changes suppressed, Resume succeeds
    // but the count stays at four.
    lqfake::SetEventDelivery(LQ_SVR_PLAYER_EVENT_STATE_CHANGED, lqfake::Delivery::Never);
    ASSERT_EQ(0, LQ_SVR_PLAYER_Resume(h));
    EXPECT_EQ(4u, SeenIds().size());
}

// Guards gEntered and gRelease, and gBlockCond signals changes to both. gFinished is atomic
// because the test reads it without this lock.
std::mutex gBlockLock;
std::condition_variable gBlockCond;
bool gEntered = false;
bool gRelease = false;
std::atomic<bool> gFinished{false};

// Reports that it has been entered, then holds the delivering thread until the test sets gRelease.
// The wait gives up the mutex while it sleeps, which is what lets the test take it to release the
// callback.
int32_t Blocking(uint32_t, lqSVR_PLAYER_EVENT_S*) {
    std::unique_lock<std::mutex> l(gBlockLock);
    gEntered = true;
    gBlockCond.notify_all();
    gBlockCond.wait(l, [] { return gRelease; });
    gFinished = true;
    return 0;
}

TEST_F(StandIn, DestroyWaitsForARunningCallback) {
    uint32_t h = 0;
    ASSERT_EQ(0, LQ_SVR_PLAYER_Create(nullptr, &h));
    ASSERT_EQ(0, LQ_SVR_PLAYER_RegCallback(h, Blocking));
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_EOF);
    lqfake::RaiseEvent(h, LQ_SVR_PLAYER_EVENT_EOF);  // queued behind: dropped by Destroy
    {
        // Destroy must not start before the first callback is running; otherwise it could drop
        // both events and there would be nothing to wait for.
        std::unique_lock<std::mutex> l(gBlockLock);
        gBlockCond.wait(l, [] { return gEntered; });
    }
    // Destroy blocks until the callback returns, and this thread has to release that callback, so
    // the call needs a thread of its own. With launch::async it starts at once, and the timeout
    // below really means it is still blocked.
    auto destroyed = std::async(std::launch::async, [h] { return LQ_SVR_PLAYER_Destroy(h); });
    EXPECT_EQ(std::future_status::timeout, destroyed.wait_for(std::chrono::milliseconds(100)));
    EXPECT_FALSE(gFinished);
    {
        std::lock_guard<std::mutex> g(gBlockLock);
        gRelease = true;
        gBlockCond.notify_all();
    }
    EXPECT_EQ(0, destroyed.get());
    EXPECT_TRUE(gFinished);
    // Only the first EOF was delivered; the queued one went with the player.
    EXPECT_EQ(1u, lqfake::DeliveredEvents());
    EXPECT_FALSE(lqfake::IsAlive(h));
    EXPECT_EQ(-1, LQ_SVR_PLAYER_Destroy(h));
}

TEST_F(StandIn, FileInfoStreamsAndExternalSubtitles) {
    lqfake::FileDesc f = lqfake::SimpleFile(3000, "mpegts");
    // SimpleFile already supplies one audio stream, so this one becomes index 1 and the count
    // becomes 2.
    f.programs[0].audio.push_back(lqfake::MakeAudio(2, 47, "deu", 1));
    // The description is keyed by a prefix, which matches the full URL passed to Start.
    lqfake::DescribeFile("udp://", f);
    uint32_t h = Start("udp://239.0.0.1:1234");
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetFileInfo(h, &info));
    EXPECT_STREQ("mpegts", info->aszFileFormat);
    ASSERT_EQ(1u, info->u32ProgramNum);
    EXPECT_EQ(2u, info->pastProgramInfo[0].u32AudStreamNum);
    EXPECT_EQ(47u, info->pastProgramInfo[0].pastAudStream[1].u32Format);
    lqSVR_PLAYER_STREAMID_S ids{};
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetParam(h, LQ_SVR_PLAYER_ATTR_STREAMID, &ids));
    EXPECT_EQ(0, ids.u16AudStreamId);
    // Without a subtitle stream the id is the NONE marker, while audio starts on stream 0.
    EXPECT_EQ(LQ_SVR_PLAYER_STREAM_NONE, ids.u16SubStreamId);
    auto media = std::make_unique<lqSVR_PLAYER_MEDIA_S>();
    memset(media.get(), 0, sizeof(*media));
    media->u32ExtSubNum = 1;
    strcpy(media->aszExtSubUrl[0], "/sub.srt");
    ASSERT_EQ(0, LQ_SVR_PLAYER_SetMedia(h, LQ_SVR_PLAYER_MEDIA_SUBTITLE, media.get()));
    // Fetched again because adding the external subtitle changes the stream list: it now holds one
    // subtitle stream, flagged as external.
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetFileInfo(h, &info));
    EXPECT_EQ(1u, info->pastProgramInfo[0].u32SubStreamNum);
    EXPECT_EQ(1u, info->pastProgramInfo[0].pastSubStream[0].u32ExtSubFlag);
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    EXPECT_EQ(std::vector<int32_t>{LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED}, SeenIds());
    // Start also called SetMedia; the key 2 selects the subtitle call, so its text is at index 0.
    EXPECT_EQ("/sub.srt", lqfake::Calls("LQ_SVR_PLAYER_SetMedia", 2).at(0).text);
}

TEST_F(StandIn, DemuxerPluginsLoadByName) {
    EXPECT_EQ(0, LQ_SVR_PLAYER_RegisterDynamic(0, "liblq_format.so"));
    EXPECT_EQ(0, LQ_SVR_PLAYER_RegisterDynamic(0, "liblq_ffmpeg_format.so"));
    EXPECT_EQ(-1, LQ_SVR_PLAYER_RegisterDynamic(0, "liblq_missing.so"));
    // The list keeps registration order and leaves out the name that failed to load.
    EXPECT_EQ((std::vector<std::string>{"liblq_format.so", "liblq_ffmpeg_format.so"}), lqfake::RegisteredPlugins());
    EXPECT_EQ(0, LQ_SVR_PLAYER_UnRegisterDynamic(0, nullptr));
    EXPECT_TRUE(lqfake::RegisteredPlugins().empty());
    EXPECT_EQ(0, LQ_CHARSET_RegisterDynamic("liblq_charset.so"));
    EXPECT_TRUE(lqfake::CharsetPluginLoaded());
}

TEST_F(StandIn, DeviceTablesRecordFailAndGoMissing) {
    const QV_DEVHAL_VOUT_S* vo = getVoutDevice();
    ASSERT_NE(nullptr, vo);
    int32_t ch = -1;
    QV_VOUT_CHANNEL_ATTR_S attr{1, 0x11, 0};
    ASSERT_EQ(0, vo->vout_open_channel(nullptr, &ch, &attr));
    EXPECT_EQ(ch, lqfake::VoutChannel());
    auto calls = lqfake::Calls("vout_open_channel");
    ASSERT_EQ(1u, calls.size());
    // Only the first two attribute fields are recorded as arguments.
    EXPECT_EQ((std::vector<int64_t>{1, 0x11}), calls[0].args);
    lqfake::Fail("vout_close_channel", 0x80110003, 1);
    // The literal does not fit a signed 32-bit int and is therefore unsigned; the cast gives it
    // the type of the return value. The fault is used up by this call, so the next close succeeds.
    EXPECT_EQ(static_cast<int32_t>(0x80110003), vo->vout_close_channel(nullptr, ch, nullptr));
    EXPECT_EQ(0, vo->vout_close_channel(nullptr, ch, nullptr));
    // Entry 60 of the video output table is vout_window_get_hdr_type, which must then read as
    // null.
    lqfake::RemoveOp(lqfake::DevTable::Vout, 60);
    EXPECT_EQ(nullptr, getVoutDevice()->vout_window_get_hdr_type);
    lqfake::SetTableAbsent(lqfake::DevTable::Av, true);
    EXPECT_EQ(nullptr, getAVDevice());
    // Resetting in mid-test shows that removed entries and absent tables come back, so they cannot
    // leak into the next test.
    lqfake::Reset();
    EXPECT_NE(nullptr, getAVDevice());
    EXPECT_NE(nullptr, getVoutDevice()->vout_window_get_hdr_type);
}

std::atomic<int> gSysEvents{0};
// Counts an event only if the registered user pointer, here the counter's own address, comes back
// with event 1.
int32_t OnSys(void* user, uint32_t event, uint32_t) {
    if (user == &gSysEvents && event == 1) gSysEvents++;
    return 0;
}

TEST_F(StandIn, SystemEventsAndBlit) {
    const QV_DEVHAL_SYSTEM_S* sys = getSystemDevice();
    QV_SYS_EVT_CONFIG_S cfg{1, true, &gSysEvents, OnSys};
    ASSERT_EQ(0, sys->system_evt_config(nullptr, &cfg));
    lqfake::FireSystemEvent(1, 0);
    ASSERT_TRUE(lqfake::SystemWaitIdle());
    EXPECT_EQ(1, gSysEvents.load());
    // The same configuration with bEnable off removes the registration.
    cfg.bEnable = false;
    ASSERT_EQ(0, sys->system_evt_config(nullptr, &cfg));
    EXPECT_EQ(0u, lqfake::SystemEventRegistrations(1));

    const QV_DEVHAL_MEM_S* mem = getMemDevice();
    uint32_t hm = 0, phy = 0;
    void* virt = nullptr;
    ASSERT_EQ(0, mem->mem_alloc(nullptr, 4 * 4, "bitmap-zge", &hm));
    // The allocation is used through two views: the physical address goes into the blit surface,
    // while the mapped pointer lets the test fill in the pixels.
    ASSERT_EQ(0, mem->mem_get_phy_addr(nullptr, hm, &phy));
    ASSERT_EQ(0, mem->mem_map(nullptr, hm, &virt));
    uint32_t src[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};  // 2 x 2
    memcpy(virt, src, sizeof(src));
    uint32_t canvas[16] = {};  // 4 x 4
    // Gives an ordinary array a made-up physical address, so the 2-D engine can find it as a
    // destination.
    lqfake::RegisterAddress(0x7000, canvas, sizeof(canvas));
    QV_GFX2D_SURFACE_S s{}, d{};
    // The stride is in bytes: 2 pixels of 4 bytes make 8 here, and 4 pixels make 16 for the
    // destination.
    s = {QV_GFX2D_FMT_ARGB8888, 2, 2, 8, phy, {}};
    d = {QV_GFX2D_FMT_ARGB8888, 4, 4, 16, 0x7000, {}};
    QV_GFX2D_OP_S op{QV_GFX2D_OP_SCALE_BLIT, &s, &d, {0, 0, 2, 2}, {0, 0, 4, 4}};
    QV_GFX2D_LIST_S list{1, &op};
    const QV_DEVHAL_GFX2D_S* gfx = getGfx2dDevice();
    uint32_t job = 0;
    ASSERT_EQ(0, gfx->gfx2d_open(nullptr));
    ASSERT_EQ(0, gfx->gfx2d_create(nullptr, &job));
    ASSERT_EQ(0, gfx->gfx2d_add_list(nullptr, job, &list));
    ASSERT_EQ(0, gfx->gfx2d_end(nullptr, job, true, 500));
    EXPECT_EQ(1u, lqfake::BlitCount());
    // Scaling 2 x 2 up to 4 x 4 turns each source pixel into a 2 x 2 block. Index 5 is row 1,
    // column 1, still in the first block; index 2 is row 0, column 2, in the second; index 15 is
    // the far corner, from the last pixel.
    EXPECT_EQ(0x11111111u, canvas[0]);
    EXPECT_EQ(0x11111111u, canvas[5]);
    EXPECT_EQ(0x44444444u, canvas[15]);
    EXPECT_EQ(0x22222222u, canvas[2]);
    ASSERT_EQ(0, mem->mem_free(nullptr, hm));
    EXPECT_EQ(0u, lqfake::MemAllocated());
}

// The 2-D engine refuses rectangles outside their surfaces (and queues nothing of that list),
// records every operation, and fails the end of a job whose memory it cannot reach.
TEST_F(StandIn, BlitRectanglesAreCheckedAndRecorded) {
    uint32_t canvas[16] = {};  // 4 x 4
    uint32_t src[4] = {1, 2, 3, 4};  // 2 x 2
    lqfake::RegisterAddress(0x7000, canvas, sizeof(canvas));
    lqfake::RegisterAddress(0x8000, src, sizeof(src));
    QV_GFX2D_SURFACE_S s{QV_GFX2D_FMT_ARGB8888, 2, 2, 8, 0x8000, {}};
    QV_GFX2D_SURFACE_S d{QV_GFX2D_FMT_ARGB8888, 4, 4, 16, 0x7000, {}};
    const QV_DEVHAL_GFX2D_S* gfx = getGfx2dDevice();
    ASSERT_EQ(0, gfx->gfx2d_open(nullptr));
    struct Case {
        QV_GFX2D_RECT_S dst;
        bool inside;
    };
    // Rectangles are x, y, width, height on a 4 x 4 surface. {2, 2, 2, 2} ends exactly at 4 and is
    // allowed, while {3, 0, 2, 1} ends at 5 and is refused. A negative origin and a zero width are
    // refused too.
    const Case cases[] = {
        {{0, 0, 4, 4}, true}, {{2, 2, 2, 2}, true},  {{3, 0, 2, 1}, false},
        {{0, 3, 1, 2}, false}, {{-1, 0, 1, 1}, false}, {{0, 0, 0, 1}, false},
    };
    for (const Case& k : cases) {
        uint32_t job = 0;
        ASSERT_EQ(0, gfx->gfx2d_create(nullptr, &job));
        QV_GFX2D_OP_S op{QV_GFX2D_OP_SCALE_BLIT, &s, &d, {0, 0, 2, 2}, k.dst};
        QV_GFX2D_LIST_S list{1, &op};
        EXPECT_EQ(k.inside ? 0 : static_cast<int32_t>(0x80460003u), gfx->gfx2d_add_list(nullptr, job, &list));
        // Ending succeeds even after a refusal, because the job is then simply empty.
        EXPECT_EQ(0, gfx->gfx2d_end(nullptr, job, true, 500));
        EXPECT_EQ(0, gfx->gfx2d_release(nullptr, job));
        const auto ops = lqfake::Gfx2dOps();
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(k.inside ? lqfake::Gfx2dOpState::Done : lqfake::Gfx2dOpState::Rejected, ops.back().state);
        EXPECT_EQ(k.dst.s32X, ops.back().dstRect.s32X);
    }
    EXPECT_EQ(2u, lqfake::BlitCount());
    // Both accepted blits put the last source pixel, 4, in the bottom right corner.
    EXPECT_EQ(4u, canvas[15]);
    // Memory nobody registered.
    uint32_t job = 0;
    ASSERT_EQ(0, gfx->gfx2d_create(nullptr, &job));
    QV_GFX2D_SURFACE_S lost = d;
    lost.u32PhyAddr = 0x9000;
    QV_GFX2D_OP_S op{QV_GFX2D_OP_SCALE_BLIT, &s, &lost, {0, 0, 2, 2}, {0, 0, 4, 4}};
    QV_GFX2D_LIST_S list{1, &op};
    // Adding checks only the rectangles, which are fine here; the address is looked up when the
    // job ends, so the error appears there.
    ASSERT_EQ(0, gfx->gfx2d_add_list(nullptr, job, &list));
    EXPECT_EQ(static_cast<int32_t>(0x80460005u), gfx->gfx2d_end(nullptr, job, true, 500));
    EXPECT_EQ(lqfake::Gfx2dOpState::Unresolved, lqfake::Gfx2dOps().back().state);
    // A failed end does not free the job; it stays live until it is released.
    EXPECT_EQ(1u, lqfake::Gfx2dLiveJobs());
    EXPECT_EQ(0, gfx->gfx2d_release(nullptr, job));
    EXPECT_EQ(0, gfx->gfx2d_close(nullptr));
    EXPECT_EQ(0u, lqfake::Gfx2dOpenCount());
    EXPECT_EQ(0u, lqfake::Gfx2dLiveJobs());
}

TEST_F(StandIn, CharsetConvertsThroughIconv) {
    LQ_CHARSET_HANDLE h = nullptr;
    ASSERT_EQ(0, g_stCharsetMgr_s.create(&h, 0));
    const uint8_t latin1[] = {'c', 'a', 'f', 0xE9};
    int32_t type = 0;
    ASSERT_EQ(0, g_stCharsetMgr_s.identify(h, latin1, 4, 0, &type));
    EXPECT_EQ(LQ_CHARSET_CODETYPE_ISO8859_1, type);
    uint8_t out[16] = {};
    // In and out parameter: the buffer's capacity going in, the number of bytes written coming
    // out.
    int32_t len = sizeof(out);
    ASSERT_EQ(0, g_stCharsetMgr_s.convert(h, out, &len, latin1, 4, type, LQ_CHARSET_CODETYPE_UTF8));
    // Four Latin-1 bytes become five because 0xE9 takes two bytes in UTF-8.
    EXPECT_EQ(5, len);
    EXPECT_STREQ("caf\xC3\xA9", reinterpret_cast<char*>(out));
    EXPECT_EQ(16, lqfake::Calls("charset_convert").at(0).args[1]);
    const uint8_t gbk[] = {0xC4, 0xE3, 0xBA, 0xC3};  // "ni hao"
    lqfake::CharsetForceIdentify(LQ_CHARSET_CODETYPE_GBK);
    ASSERT_EQ(0, g_stCharsetMgr_s.identify(h, gbk, 4, 0, &type));
    // The previous conversion left 5 here, too small for the six bytes that follow.
    len = sizeof(out);
    ASSERT_EQ(0, g_stCharsetMgr_s.convert(h, out, &len, gbk, 4, type, LQ_CHARSET_CODETYPE_UTF8));
    EXPECT_STREQ("\xE4\xBD\xA0\xE5\xA5\xBD", reinterpret_cast<char*>(out));
    // Six bytes cannot fit into two, so the conversion must fail.
    len = 2;
    EXPECT_EQ(-1, g_stCharsetMgr_s.convert(h, out, &len, gbk, 4, type, LQ_CHARSET_CODETYPE_UTF8));
    EXPECT_EQ(1, lqfake::CharsetOpenHandles());
    ASSERT_EQ(0, g_stCharsetMgr_s.destroy(h));
    EXPECT_EQ(0, lqfake::CharsetOpenHandles());
}

std::atomic<int> gDraws{0};
std::atomic<int> gClears{0};
// Not atomic: OnDraw writes it before it raises gDraws, and the test reads it after loading the
// raised count.
std::string gLastText;
// Parses an ASS item in full inside the callback and keeps its plain text. The draw is counted
// even when the item is not ASS or parsing fails, so gDraws alone does not prove that the text was
// read.
int32_t OnDraw(uintptr_t user, const LQ_SVR_SO_SUBTITLE_INFO_S* item, void*) {
    if (user == 42 && item->eType == LQ_SVR_SUBTITLE_ASS) {
        LQ_SO_SUBTITLE_ASS_PARSE_HANDLE ph = nullptr;
        LQ_SO_SUBTITLE_ASS_DIALOG_S* dialog = nullptr;
        LQ_SO_SUBTITLE_ASS_InitParseHand(&ph);
        if (LQ_SO_SUBTITLE_ASS_StartParse(item, &dialog, ph) == 0) {
            uint8_t* text = nullptr;
            int32_t len = 0;
            LQ_SO_SUBTITLE_ASS_GetDialogText(dialog, &text, &len);
            gLastText.assign(reinterpret_cast<char*>(text), len);
            // GetDialogText hands over a buffer that the caller must free. The text was copied by
            // length, so it needs no terminator.
            free(text);
        }
        LQ_SO_SUBTITLE_ASS_FreeDialog(&dialog);
        LQ_SO_SUBTITLE_ASS_DeinitParseHand(ph);
    }
    gDraws++;
    return 0;
}
// Counts a clear only if it carries the scheduled item's duration of 1000.
int32_t OnClear(uintptr_t, void* arg) {
    if (arg != nullptr && static_cast<LQ_SVR_SO_CLEAR_PARAM_S*>(arg)->u32Duration == 1000) gClears++;
    return 0;
}

TEST_F(StandIn, SubtitlesFollowTheClock) {
    uint32_t h = Start("/movie.mkv");
    uint32_t so = 0;
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetParam(h, LQ_SVR_PLAYER_ATTR_SO_HDL, &so));
    ASSERT_EQ(0, LQ_SVR_SO_RegOnDrawCb(so, OnDraw, OnClear, 42));
    // The item is shown from 2000 for 1000. Eight comma-separated fields precede the text; the
    // {\i1} override must vanish and \N must become a line break.
    lqfake::SoSchedule(h, lqfake::SoTextItem("0,0,Default,,0,0,0,,{\\i1}Hello\\Nworld", 2000, 1000,
                                             LQ_SVR_SUBTITLE_ASS));
    ASSERT_EQ(0, LQ_SVR_PLAYER_Play(h));
    lqfake::AdvanceClock(1500);
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    EXPECT_EQ(0, gDraws.load());
    // 1500 + 600 = 2100 passes the start at 2000, so exactly one draw is due.
    lqfake::AdvanceClock(600);
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    EXPECT_EQ(1, gDraws.load());
    EXPECT_EQ("Hello\nworld", gLastText);
    // 2100 + 1000 = 3100 passes the end at 3000, which triggers the clear.
    lqfake::AdvanceClock(1000);
    ASSERT_TRUE(lqfake::WaitEventsIdle());
    EXPECT_EQ(1, gClears.load());
    EXPECT_EQ(0, LQ_SO_SUBTITLE_ASS_FreeDialog(nullptr));
}

}  // namespace
