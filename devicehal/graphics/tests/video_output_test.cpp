// Raw video output over the transport: init and window set-up with their unwinding, frames
// and the worker that takes them back, resource-manager events, the panel class.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <condition_variable>
#include <memory>

#include "graphics_fixture.h"
#include "qv_kap_rm.h"

using namespace gfxtest;

namespace {

// Raw video calls go through the client proxy into a fake SDK that records them, injects failures
// and keeps windows and frames. A session starts with voInit(); voDoFramex() queues a frame and
// raises the frame count, and from the second frame on it also posts a message to a worker thread,
// which waits, dequeues one frame and lowers the count. voDoFramexSync() waits while more than two
// frames are counted. A teardown, by the client or by a resource-manager event, ends the session,
// and messages still pending from it must change nothing later. Gates stop the worker at a chosen
// point so that counts can be checked without races.
static_assert(sizeof(QV_VIDEO_FRAME_S) == 400, "frame record");
// The frame test reads the recorded bytes at these offsets, so a moved field would make it compare
// the wrong words.
static_assert(offsetof(QV_VIDEO_FRAME_S, u32YAddr) == 4 && offsetof(QV_VIDEO_FRAME_S, u32CAddr) == 8 &&
                      offsetof(QV_VIDEO_FRAME_S, u32YStride) == 16 &&
                      offsetof(QV_VIDEO_FRAME_S, u32CStride) == 20 &&
                      offsetof(QV_VIDEO_FRAME_S, u32Width) == 52 &&
                      offsetof(QV_VIDEO_FRAME_S, u32Height) == 56 &&
                      offsetof(QV_VIDEO_FRAME_S, au32Aspect) == 68 &&
                      offsetof(QV_VIDEO_FRAME_S, au32Format) == 84,
              "frame offsets");
// 116 bytes are the 29 words that the window record test copies out and compares.
static_assert(sizeof(QV_VO_WINDOW_ATTR_S) == 116, "window attributes");

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. The
// caller must keep offset + 4 within the vector.
uint32_t word(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t v;
    memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// The SDK calls after the first call of `fn`, by name.
std::vector<std::string> callsAfter(const std::string& fn) {
    // The search stops at the first call of `fn`, so a later call of the same name, such as the
    // disabling QV_KAP_VO_SetWindowEnable, stays in the result.
    std::vector<std::string> names = lqfake::CallNames();
    auto it = std::find(names.begin(), names.end(), fn);
    // A marker instead of an empty list: a step that was never reached would otherwise match a row
    // that expects no teardown.
    if (it == names.end()) return {"<" + fn + " not called>"};
    return std::vector<std::string>(it + 1, names.end());
}

// A gate that holds every thread passing through it until released (then lets every later
// one pass). Hooks share the gate's state, so a worker still inside one after the test is safe.
class Gate {
public:
    Gate() : mState(std::make_shared<State>()) {}
    // A test that leaves early through an ASSERT still frees the worker here, before the fixture's
    // TearDown() flushes it.
    ~Gate() { release(); }
    // Nothing closes the gate again, so a test that needs to hold the worker once more creates a
    // new one.
    void release() {
        std::lock_guard<std::mutex> g(mState->lock);
        mState->open = true;
        mState->cv.notify_all();
    }
    // Returns true once a thread has arrived and is being held, false after 5 seconds. Without
    // this wait a test might go on before the worker has reached the gate.
    bool waitBlocked() {
        std::unique_lock<std::mutex> l(mState->lock);
        return mState->cv.wait_for(l, std::chrono::seconds(5), [&] { return mState->waiting > 0; });
    }

protected:
    struct State {
        std::mutex lock;
        std::condition_variable cv;
        bool open = false;
        int waiting = 0;
        // The arrival is counted and announced before blocking, because waitBlocked() sleeps on
        // the same condition variable. That sharing is also why both sides use notify_all(). With
        // the gate open, the wait returns at once.
        void pass() {
            std::unique_lock<std::mutex> l(lock);
            ++waiting;
            cv.notify_all();
            cv.wait(l, [&] { return open; });
            --waiting;
        }
    };
    std::shared_ptr<State> mState;
};

// Blocks every DeQueueFrame of the worker until released.
class DequeueGate : public Gate {
public:
    DequeueGate() {
        // The hook copies the shared pointer and not `this`, since it can outlive the gate object.
        auto st = mState;
        lqfake::OnCall("QV_KAP_VO_DeQueueFrame", [st](const lqfake::Call&) -> std::optional<int32_t> {
            st->pass();
            // No value means that the fake carries out the call itself, so after the release the
            // frame is really dequeued.
            return std::nullopt;
        });
    }
};

// Holds the worker in its 10 ms wait before a dequeue until released (then lets every later
// wait pass); the 1 ms waits of the frame sync are counted and pass. Installed until the next
// gate replaces it or the fixture clears it.
class SleepGate : public Gate {
public:
    SleepGate() {
        auto st = mState;
        yqgraphics::SetSleepForTest([st](uint32_t ms) {
            // Frame sync waits must get through: the teardown test holds the worker here and at
            // the same time counts the waits of a running sync.
            if (ms == 1) {
                ++syncSleeps;
                std::this_thread::yield();
                return;
            }
            // Counted before blocking, so a wait that is being held is already included.
            ++dequeueSleeps;
            st->pass();
        });
    }
};

// Undoes the first four init steps in reverse: display init, interface attach, display open,
// output init. Rows that fail at window creation or later end with it.
const std::vector<std::string> kUnwindAfterWindow = {"QV_KAP_VO_DeInit", "QV_KAP_DISP_Close",
                                                     "QV_KAP_DISP_DetachIntf", "QV_KAP_DISP_DeInit"};
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of the unwinding table: the step made to fail, the answer the client gets, and the SDK
// calls expected after that step, in order.
struct InitFailure {
    const char* step;
    uint32_t result;
    std::vector<std::string> teardown;
};

}  // namespace

// Adds shorthands to the common fixture. A block of frameMemory() holds 4 * 64 * 64 = 16384 bytes,
// more than the 4096 that the usual 64 x 64 frame with stride 16 is measured at.
class VideoOutputTest : public GraphicsTest {
protected:
    uint32_t frameMemory() { return qvfake::RvzAlloc(4 * 64 * 64); }
    int32_t count() { return yqgraphics::VoFrameCount(); }
};

// The rows follow the order of the init steps, so the teardown grows by what the last successful
// step added. Only a failure of the first step hands the SDK's code to the client; the later ones
// answer -1.
TEST_F(VideoOutputTest, InitUnwindsExactlyWhatTheFailingStepLeftBehind) {
    const int32_t code = 0x1234;
    const std::vector<InitFailure> table = {
            {"QV_KAP_DISP_Init", code, {}},
            {"QV_KAP_DISP_AttachIntf", 0xFFFFFFFFu, {"QV_KAP_DISP_DeInit"}},
            {"QV_KAP_DISP_Open", 0xFFFFFFFFu, {"QV_KAP_DISP_DetachIntf", "QV_KAP_DISP_DeInit"}},
            {"QV_KAP_VO_Init", 0xFFFFFFFFu,
             {"QV_KAP_DISP_Close", "QV_KAP_DISP_DetachIntf", "QV_KAP_DISP_DeInit"}},
            {"QV_KAP_VO_CreateWindow", 0xFFFFFFFFu, kUnwindAfterWindow},
            {"QV_KAP_VO_AttachWindow", 0xFFFFFFFFu, plus({"QV_KAP_VO_DestroyWindow"}, kUnwindAfterWindow)},
            {"QV_KAP_VO_SetTiming", 0xFFFFFFFFu,
             plus({"QV_KAP_VO_DetachWindow", "QV_KAP_VO_DestroyWindow"}, kUnwindAfterWindow)},
            {"QV_KAP_VO_SetWindowEnable", 0xFFFFFFFFu,
             plus({"QV_KAP_VO_DetachWindow", "QV_KAP_VO_DestroyWindow"}, kUnwindAfterWindow)},
            {"QV_SYS_Init", 0xFFFFFFFFu,
             plus({"QV_KAP_VO_SetWindowEnable", "QV_KAP_VO_DetachWindow", "QV_KAP_VO_DestroyWindow"},
                  kUnwindAfterWindow)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.step);
        // Clears the records and faults of the previous row, because callsAfter() looks for the
        // first call of the step.
        lqfake::Reset();
        lqfake::Fail(row.step, code, 1);
        EXPECT_EQ(row.result, static_cast<uint32_t>(gfx->voInit(1280, 720)));
        // When enabling the window fails, the list starts at the detach: a window that was not
        // enabled is not disabled. Only the row for QV_SYS_Init, the step after it, begins with a
        // disable.
        EXPECT_EQ(row.teardown, callsAfter(row.step));
        EXPECT_FALSE(yqgraphics::VoInitialised());
        EXPECT_EQ(0, qvfake::DispInitCount());
        EXPECT_EQ(0u, qvfake::DispAttachedIntfs(1));
        EXPECT_FALSE(qvfake::DispOpen(1));
        EXPECT_EQ(0, qvfake::VoInitCount());
        EXPECT_TRUE(qvfake::VoWindows().empty());
    }
    // The disable of the system-init row turns the window off.
    lqfake::Reset();
    // The table compares names only and cannot tell an enable from a disable, so this failure is
    // repeated to look at the argument.
    lqfake::Fail("QV_SYS_Init", code, 1);
    gfx->voInit(1280, 720);
    auto disables = lqfake::Calls("QV_KAP_VO_SetWindowEnable");
    // The first call is the enable during init, the second belongs to the teardown.
    ASSERT_EQ(2u, disables.size());
    EXPECT_EQ(std::vector<int64_t>{0}, disables[1].args);
    // After every failure a later init works.
    lqfake::Reset();
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1280, 720)));
    EXPECT_TRUE(yqgraphics::VoInitialised());
}

TEST_F(VideoOutputTest, WindowSettingFailureTearsTheWindowDownAndAFailedDestroyClearsInit) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->sfVoInit()));
    lqfake::ClearCalls();
    lqfake::Fail("QV_KAP_VO_SetTiming", 7, 1);
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voWindowSetting(720, 576)));  // answered 0 regardless
    // Only the window is taken down. The output and display layers below it are left alone, unlike
    // in a failed voInit().
    EXPECT_EQ((std::vector<std::string>{"QV_KAP_VO_DetachWindow", "QV_KAP_VO_DestroyWindow"}),
              callsAfter("QV_KAP_VO_SetTiming"));
    EXPECT_TRUE(qvfake::VoWindows().empty());
    EXPECT_TRUE(log.contains("QV_KAP_VO_SetTiming Failed ret(7)", "QvGalleryL_VideoBuffer"));

    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1280, 720)));
    lqfake::Fail("QV_SYS_Init", 9, 1);
    // The last argument lets one call through first. The old window's destroy succeeds,
    // QV_SYS_Init then fails for the new window, and the destroy that unwinds it meets this fault.
    lqfake::Fail("QV_KAP_VO_DestroyWindow", 3, 1, 1);  // the replaced window goes, the new one fails
    gfx->voWindowSetting(1280, 720);
    // The output no longer counts as initialised once the unwinding could not destroy its window.
    EXPECT_FALSE(yqgraphics::VoInitialised());
    EXPECT_TRUE(log.contains("QV_KAP_VO_DestroyWindow(hWindow) Failed ret(3)"));
}

TEST_F(VideoOutputTest, SecondInitTouchesNoSdkAndWindowRecordsCarryTheirWords) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1280, 720)));
    auto create = lqfake::Calls("QV_KAP_VO_CreateWindow");
    ASSERT_EQ(1u, create.size());
    // The record is compared as 29 whole words, so fields that should be 0 are checked along with
    // the set ones.
    std::vector<uint32_t> attr(29);
    memcpy(attr.data(), create[0].bytes.data(), 116);
    std::vector<uint32_t> expectAttr(29, 0);
    expectAttr[0] = 1, expectAttr[1] = 1, expectAttr[3] = 1, expectAttr[4] = 6;
    EXPECT_EQ(expectAttr, attr);
    auto timing = lqfake::Calls("QV_KAP_VO_SetTiming");
    ASSERT_EQ(1u, timing.size());
    std::vector<uint32_t> t(9);
    memcpy(t.data(), timing[0].bytes.data(), 36);
    // Words 1 and 2 carry the size given to voInit(); the others do not come from its arguments.
    EXPECT_EQ((std::vector<uint32_t>{9, 1280, 720, 60000, 0, 67, 0, 0, 0}), t);
    EXPECT_EQ(std::vector<int64_t>{0x700000}, lqfake::Calls("QV_KAP_VO_AttachWindow")[0].args);
    auto intf = lqfake::Calls("QV_KAP_DISP_AttachIntf");
    EXPECT_EQ((std::vector<int64_t>{1, 1}), intf[0].args);
    EXPECT_EQ(9u, word(intf[0].bytes, 0));

    lqfake::ClearCalls();
    // A repeated init answers 0 like a first one, but makes no SDK call, so the running window is
    // kept.
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1280, 720)));
    EXPECT_TRUE(lqfake::CallNames().empty());
    EXPECT_TRUE(log.has("vo has been Initialized, return"));
}

TEST_F(VideoOutputTest, FramesAreQueuedWithTheirRecordAndTheWorkerTakesAllButTheNewestBack) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    uint32_t phys = frameMemory();
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voDoFramex(64, 32, 16, phys)));
    EXPECT_EQ(1, count());
    auto q = lqfake::Calls("QV_KAP_VO_QueueFrame");
    ASSERT_EQ(1u, q.size());
    const auto& b = q[0].bytes;
    ASSERT_EQ(400u, b.size());
    EXPECT_EQ(1u, word(b, 0));
    EXPECT_EQ(phys, word(b, 4));
    // The chroma plane follows the luma: 32 * 16 * 2 = 1024 bytes after phys. The mask changes
    // nothing for this value.
    EXPECT_EQ(phys + ((32u * 16u * 2u) & 0x7FFFFFFEu), word(b, 8));
    EXPECT_EQ(64u, word(b, 16));
    EXPECT_EQ(64u, word(b, 52));
    EXPECT_EQ(32u, word(b, 56));
    // Eight words in a row from byte 68: the first four start at au32Aspect, the last four at
    // au32Format (68 + 16 = 84).
    const uint32_t fixed[8] = {16, 9, 60, 0, 21, 1, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fixed[i], word(b, 68 + 4 * i)) << i;
    EXPECT_EQ(67u, word(b, 144));
    // Of the 100 words in the record, 15 were checked above. The other 85 must be 0, so no
    // leftover memory reaches the SDK.
    for (size_t off = 0; off < 400; off += 4) {
        if (off == 0 || off == 4 || off == 8 || off == 16 || off == 52 || off == 56 || off == 144 ||
            (off >= 68 && off < 100))
            continue;
        EXPECT_EQ(0u, word(b, off)) << "byte " << off;
    }
    BinderDomain::flushAll();
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_VO_DeQueueFrame"));  // the first frame posts no message

    // The count goes to 2 and one message is posted. The worker takes the older frame back and
    // leaves the newest one queued, so the count settles at 1.
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voDoFramex(64, 32, 16, phys)));
    // Both conditions are needed, since the fake has dequeued the frame before the service lowers
    // its count.
    ASSERT_TRUE(WaitFor([&] { return qvfake::VoDequeued() == 1 && count() == 1; }));
    auto dq = lqfake::Calls("QV_KAP_VO_DeQueueFrame");
    ASSERT_EQ(1u, dq.size());
    // The dequeue runs on another thread, so the client's call does not have to wait for it.
    EXPECT_NE(std::this_thread::get_id(), dq[0].thread);
    EXPECT_GE(dequeueSleeps.load(), 1);  // 10 ms ahead of the dequeue
    EXPECT_EQ(1u, qvfake::VoWindows()[0].frames.size());
    // Waited for and not checked at once, because the worker may write the line after the count
    // has already changed.
    EXPECT_TRUE(WaitFor([&] { return log.has("QV_KAP_VO_DeQueueFrame success, frameCount = 1"); }));
}

TEST_F(VideoOutputTest, FrameOutsideMediaMemoryIsRefusedAndOnAFailingWindowIsNotCounted) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    uint32_t phys = frameMemory();
    const std::string setting = "not inside a range of \"vendor.yqgraphics.phys_ranges\"";
    // Unset, nothing is admitted: the client hears of it, and the log names the setting.
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, "");
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(gfx->voDoFramex(64, 64, 16, phys)));
    char refused[64];
    snprintf(refused, sizeof(refused), "frame at %#x (4096 bytes) refused", phys);
    EXPECT_TRUE(log.contains(refused)) << log.dump();
    EXPECT_TRUE(log.contains(setting + " (unset)"));
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, kMediaMemory);
    // The range runs from 0x30000000 up to 0x40000000. The first row starts 0x100 bytes too early
    // though its end lies inside. In the second, 0x10000 * 0x10000 is 2^32 and would wrap to 0 in
    // 32 bits. The third has 0x800 = 2048 bytes left for a 4096-byte frame.
    struct Row {
        uint32_t w, h, stride, phys;
    } rows[] = {
            {64, 64, 16, 0x2FFFFF00u},              // straddles the start
            {0x10000, 0x10000, 0x10000, phys},      // too long
            {64, 64, 16, 0x40000000u - 0x800u},     // runs past the end
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.phys);
        EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(gfx->voDoFramex(r.w, r.h, r.stride, r.phys)));
    }
    EXPECT_EQ(0u, lqfake::Count("QV_KAP_VO_QueueFrame"));
    EXPECT_EQ(0, count());
    // One line per session however many frames were refused; the next session says it again.
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (const auto& l : log.lines()) n += l.message.find(setting) != std::string::npos;
        return n;
    }());
    gfx->voDeinit();
    // A new session allows the line again, and it now quotes the ranges in force instead of
    // "(unset)".
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    log.clear();
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(gfx->voDoFramex(64, 64, 16, 0x2FFFFF00u)));
    EXPECT_TRUE(log.contains("frame at 0x2fffff00 (4096 bytes) refused")) << log.dump();
    EXPECT_TRUE(log.contains(setting + " (now \"0x30000000+0x10000000\")"));

    // An admitted frame that the SDK does not queue is not counted (and answered 0).
    lqfake::Fail("QV_KAP_VO_QueueFrame", 0x55, 1);
    // Unlike a refused address, which answers -1, a failing queue call still answers 0, so the
    // client cannot tell. The count must stay at 0, or the service would expect a frame back that
    // the window never had.
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voDoFramex(64, 64, 16, phys)));
    EXPECT_EQ(0, count());
    EXPECT_TRUE(log.contains("__EER__ vo_do_frame Failed ret(0x55)"));
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voDoFramex(64, 64, 16, phys)));
    EXPECT_EQ(1, count());
}

TEST_F(VideoOutputTest, FrameSyncReturnsAtTwoQueuedFramesAndWaitsAtThree) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    DequeueGate gate;  // the worker waits inside the dequeue; frames still queue meanwhile
    uint32_t phys = frameMemory();
    // The first frame posts nothing and the second posts one message. The worker is stopped inside
    // its dequeue, before the count drops, so the count stays at 2.
    gfx->voDoFramex(64, 64, 16, phys);
    gfx->voDoFramex(64, 64, 16, phys);
    ASSERT_TRUE(gate.waitBlocked());
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voDoFramexSync()));
    EXPECT_EQ(0, syncSleeps.load());

    gfx->voDoFramex(64, 64, 16, phys);
    ASSERT_EQ(3, count());
    std::atomic<bool> returned{false};
    // The sync blocks its caller while three frames are counted, so it needs a thread of its own.
    std::thread t([&] {
        gfx->voDoFramexSync();
        returned = true;
    });
    // Twenty waits show that the sync keeps looping, where a single one could come from a call
    // about to return.
    ASSERT_TRUE(WaitFor([&] { return syncSleeps.load() >= 20; }));
    EXPECT_FALSE(returned.load());
    // Two messages are pending for three frames. The sync may return after the first brings the
    // count to 2, and the second can bring it to 1, hence the check for at most 2.
    gate.release();
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    t.join();
    EXPECT_LE(count(), 2);
}

// Messages of an ended session held in their wait before the dequeue while the output is torn
// down and set up again: none of them takes a frame from the new window or touches its count,
// and the new session's own message takes back exactly one frame.
TEST_F(VideoOutputTest, WorkerMessagesOfAnEarlierSessionLeaveTheNewWindowAndCountAlone) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    uint32_t phys = frameMemory();
    SleepGate gate;
    for (int i = 0; i < 4; ++i) gfx->voDoFramex(64, 64, 16, phys);  // three messages
    // The first message is in its wait and the other two are queued behind it, so all three are
    // still pending when the session ends.
    ASSERT_TRUE(gate.waitBlocked());
    gfx->voDeinit();
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    uint32_t window = yqgraphics::VoWindowHandle();
    gfx->voDoFramex(64, 64, 16, phys);
    gfx->voDoFramex(64, 64, 16, phys);  // a message of this session, behind the stale ones
    EXPECT_EQ(2, count());
    // Leaves only the dequeues made after the release in the record.
    lqfake::ClearCalls();
    gate.release();
    ASSERT_TRUE(yqgraphics::FlushWorkerForTest());
    // Four messages ran, three old and one new, but only one took a frame: 2 - 1 = 1. Had the old
    // ones counted, the result would be lower.
    EXPECT_EQ(1, count());
    auto windows = qvfake::VoWindows();
    ASSERT_EQ(1u, windows.size());
    EXPECT_EQ(1u, windows[0].frames.size());
    auto dq = lqfake::Calls("QV_KAP_VO_DeQueueFrame");
    ASSERT_EQ(1u, dq.size());
    // The one dequeue went to the new window's handle.
    EXPECT_EQ(window, dq[0].handle);
    // The stale messages do not even try a dequeue, which would show as a failure here.
    EXPECT_FALSE(log.contains("QV_KAP_VO_DeQueueFrame failed"));
}

// A frame sync that waits for the worker returns once the output is torn down, by the client
// or by the SDK's window-lack event: the frames went with the window.
TEST_F(VideoOutputTest, TeardownEndsAFrameSyncThatWaits) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voRM_Register()));
    const std::pair<const char*, std::function<void()>> teardowns[] = {
            {"voDeinit", [&] { gfx->voDeinit(); }},
            {"window lack",
             [&] {
                 qvfake::RaiseRmEvent(QV_KAP_RM_EVENT_WND_LACK);
                 // The event is handled on the SDK's own thread, so the teardown is complete only
                 // when that thread is idle.
                 ASSERT_TRUE(qvfake::WaitRmIdle());
             }},
    };
    uint32_t phys = frameMemory();
    for (const auto& [name, teardown] : teardowns) {
        SCOPED_TRACE(name);
        ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
        SleepGate gate;
        for (int i = 0; i < 4; ++i) gfx->voDoFramex(64, 64, 16, phys);
        ASSERT_TRUE(gate.waitBlocked());
        // All four frames are still counted, because the worker is held before its first dequeue.
        ASSERT_EQ(4, count());
        std::atomic<bool> returned{false};
        // The counter carries on from the previous row, so progress is measured from its present
        // value.
        int before = syncSleeps.load();
        std::thread t([&] {
            gfx->voDoFramexSync();
            returned = true;
        });
        ASSERT_TRUE(WaitFor([&] { return syncSleeps.load() >= before + 20; }));
        EXPECT_FALSE(returned.load());
        // The worker is still held, so no frame can be taken back and only the teardown can end
        // the sync.
        teardown();
        EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
        EXPECT_FALSE(yqgraphics::VoInitialised());
        if (!returned) gfx->voInit(1920, 1080);  // lets a stuck wait go, so the test can end
        t.join();
        // Opened only after the sync has returned. Earlier, the worker could have lowered the
        // count and hidden a sync that ignores the teardown.
        gate.release();
        ASSERT_TRUE(yqgraphics::FlushWorkerForTest());
        // Three messages were pending. If they had lowered the count after the teardown cleared
        // it, it would stand at -3.
        EXPECT_EQ(0, count());  // the held messages of the ended session took nothing back
        EXPECT_EQ(0u, qvfake::VoDequeued());
        // The next session counts from nothing.
        ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
        gfx->voDoFramex(64, 64, 16, phys);
        EXPECT_EQ(1, count());
        gfx->voDeinit();
    }
}

TEST_F(VideoOutputTest, SecondWindowSettingReplacesTheWindowInsteadOfLeakingIt) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    uint32_t first = yqgraphics::VoWindowHandle();
    gfx->voWindowSetting(1280, 720);
    auto windows = qvfake::VoWindows();
    ASSERT_EQ(1u, windows.size());
    // The handle differs, so the window was really rebuilt and not just resized, and the list
    // holds one entry because the old one was destroyed.
    EXPECT_NE(first, windows[0].handle);
    EXPECT_EQ(windows[0].handle, yqgraphics::VoWindowHandle());
    EXPECT_TRUE(windows[0].enabled);
}

TEST_F(VideoOutputTest, DeinitTearsTheWindowDownOnceAndKeepsTheSdkLayers) {
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    lqfake::ClearCalls();
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voDeinit()));
    // The reverse of set-up: the window is turned off, then detached, then destroyed.
    EXPECT_EQ((std::vector<std::string>{"QV_KAP_VO_SetWindowEnable", "QV_KAP_VO_DetachWindow",
                                        "QV_KAP_VO_DestroyWindow"}),
              lqfake::CallNames());
    EXPECT_EQ(QV_VO_INVALID_HANDLE, yqgraphics::VoWindowHandle());
    // The output layer stays initialised after voDeinit(); only the window goes.
    EXPECT_EQ(1, qvfake::VoInitCount());
    lqfake::ClearCalls();
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voDeinit()));
    EXPECT_TRUE(lqfake::CallNames().empty());
    EXPECT_TRUE(log.has("vo has not been initialized, no need to deinit"));
}

TEST_F(VideoOutputTest, WindowLackEventFromTheSdkThreadTearsTheOutputDown) {
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voRM_Register()));
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voRM_Register()));
    EXPECT_TRUE(log.has("RM has been registered, return"));
    // The second registration answers 0 as well but adds no callback, so an event is not handled
    // twice.
    EXPECT_EQ(1u, qvfake::RmCallbacks());
    ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080)));
    uint32_t phys = frameMemory();
    gfx->voDoFramex(64, 64, 16, phys);

    // These three events are only logged, and a value without a case of its own, 9 here, ends up
    // on the BUTT line.
    for (uint32_t ev : {2u, 4u, 9u}) qvfake::RaiseRmEvent(ev);
    ASSERT_TRUE(qvfake::WaitRmIdle());
    EXPECT_TRUE(log.has("QV_KAP_RM_EVENT_WND_CREATED!\n"));
    EXPECT_TRUE(log.has("QV_KAP_RM_EVENT_WND_DESTROYED!\n"));
    EXPECT_TRUE(log.has("QV_KAP_RM_EVENT_WND_BUTT!\n"));
    EXPECT_TRUE(yqgraphics::VoInitialised());

    qvfake::RaiseRmEvent(QV_KAP_RM_EVENT_WND_LACK);
    ASSERT_TRUE(qvfake::WaitRmIdle());
    EXPECT_TRUE(log.has("QV_KAP_RM_EVENT_WND_LACK!\n"));
    EXPECT_FALSE(yqgraphics::VoInitialised());
    EXPECT_TRUE(qvfake::VoWindows().empty());
    auto destroy = lqfake::Calls("QV_KAP_VO_DestroyWindow");
    ASSERT_EQ(1u, destroy.size());
    // The teardown runs directly on the resource manager's thread, so it can coincide with client
    // calls arriving on binder threads.
    EXPECT_EQ(qvfake::RmThread(), destroy[0].thread);

    // The frame counted before went with the window; the next one fails in the SDK and is not
    // counted either.
    EXPECT_EQ(0, count());
    gfx->voDoFramex(64, 64, 16, phys);
    EXPECT_EQ(0, count());
    // Still the one frame from before the event: the later attempt had no window to go to.
    EXPECT_EQ(1u, qvfake::VoQueued());

    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voRM_unregister()));
    EXPECT_EQ(0u, qvfake::RmCallbacks());
    EXPECT_EQ(0, qvfake::RmInitCount());
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voRM_unregister()));
    EXPECT_TRUE(log.has("RM has been unregister, return"));
}

TEST_F(VideoOutputTest, AcquireRegistersFirstAndFailedRegistrationUnwinds) {
    lqfake::Fail("QV_KAP_RM_RegisterCallback", 0x66, 1);
    // The SDK's code reaches the client unchanged, and the resource manager initialised just
    // before is shut down again.
    EXPECT_EQ(0x66u, static_cast<uint32_t>(gfx->voRM_Register()));
    EXPECT_EQ(0, qvfake::RmInitCount());
    lqfake::ClearCalls();
    // The failed attempt left nothing registered, so acquiring goes through init and registration
    // before it requests the resource.
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voRM_AcquireResource()));
    EXPECT_TRUE(log.has("RM has not been register before, register now"));
    EXPECT_EQ((std::vector<std::string>{"QV_KAP_RM_Init", "QV_KAP_RM_RegisterCallback",
                                        "QV_KAP_RM_RequestResource"}),
              lqfake::CallNames());
    EXPECT_EQ(std::vector<int64_t>{0}, lqfake::Calls("QV_KAP_RM_RequestResource")[0].args);
    EXPECT_EQ(std::vector<int64_t>{1}, lqfake::Calls("QV_KAP_RM_RegisterCallback")[0].args);

    lqfake::Fail("QV_KAP_RM_UnRegisterCallback", 1, 1);
    gfx->voRM_unregister();
    EXPECT_TRUE(log.has("QV_KAP_RM_unRegisterCallback failed"));
    // A failed unregister does not stop the shutdown that follows it.
    EXPECT_EQ(0, qvfake::RmInitCount());
}

TEST_F(VideoOutputTest, FreezeCallsPassThroughAndAnswerMinusOneOnFailure) {
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->sfVoInit()));
    lqfake::Fail("QV_KAP_VO_SetWindowEnable", 0x21, 1);
    // The client gets -1 in place of the SDK's code, which appears only in the log.
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(gfx->sfVoSetWindowEnable(0xA1, true)));
    EXPECT_TRUE(log.has("QV_KAP_VO_SetWindowEnable err: 0x21", "FreezeFrame"));
    auto en = lqfake::Calls("QV_KAP_VO_SetWindowEnable");
    EXPECT_EQ(0xA1u, en[0].handle);
    EXPECT_EQ(std::vector<int64_t>{1}, en[0].args);
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(gfx->sfVoDestroyWindow(0xA1)));  // no such window
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->sfVoDeinit()));
    // No state is kept in front of the SDK: the second deinit reaches it and fails, where a second
    // voDeinit() returns early with 0.
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(gfx->sfVoDeinit()));
    EXPECT_TRUE(log.contains("QV_KAP_VO_DeInit err: ", "FreezeFrame"));
    EXPECT_EQ(1u, static_cast<uint32_t>(gfx->voSetSyncAttr(0, 1, 2)));
}

// A panel size, the class expected for it, and whether the fallback warning should be logged.
struct PanelCase {
    uint32_t width, height, cls;
    bool warns;
};

class PanelClassTest : public GraphicsTest, public ::testing::WithParamInterface<PanelCase> {};

// The panel changes to 1920 x 1080 between the two reads, which is class 1, yet the second read
// must repeat the first answer. The 1920 x 1080 case cannot show this by its value, so the single
// QV_KAP_PANEL_GetInfo call is checked as well.
TEST_P(PanelClassTest, ClassIsReadFromThePanelOnce) {
    const PanelCase& c = GetParam();
    qvfake::SetPanelSize(c.width, c.height);
    EXPECT_EQ(c.cls, static_cast<uint32_t>(gfx->voGetFormat()));
    EXPECT_EQ(c.warns, log.has("unkown Screen resolution, use defalut type: HD"));
    qvfake::SetPanelSize(1920, 1080);
    EXPECT_EQ(c.cls, static_cast<uint32_t>(gfx->voGetFormat()));
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_PANEL_GetInfo"));
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_PANEL_DeInit"));
}

// 2560 x 1440 matches none of the known sizes and falls back to class 0. Only the warning
// separates it from a real 1280 x 720 panel.
INSTANTIATE_TEST_SUITE_P(Sizes, PanelClassTest,
                         ::testing::Values(PanelCase{1280, 720, 0, false}, PanelCase{1920, 1080, 1, false},
                                           PanelCase{3840, 2160, 2, false}, PanelCase{7680, 4320, 4, false},
                                           PanelCase{2560, 1440, 0, true}),
                         [](const ::testing::TestParamInfo<PanelCase>& i) {
                             // Builds names such as 1280x720. Test names must be unique and may
                             // hold only letters, digits and underscores.
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

TEST_F(GraphicsTest, PanelReadFailureStillCachesAClass) {
    // No repeat count is given here. The second read must not ask the panel again, so a failed
    // read is cached as class 0 too.
    lqfake::Fail("QV_KAP_PANEL_GetInfo", 5);
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->voGetFormat()));
    gfx->voGetFormat();
    EXPECT_EQ(1u, lqfake::Count("QV_KAP_PANEL_GetInfo"));
}

TEST(PhysRangeTest, ListParsingAndContainment) {
    // Two of the seven entries survive. Spaces, hex and decimal are accepted; text, a zero size, a
    // negative start and a missing size are dropped. So is 0xFFFFFF00+0x200, which would end at
    // 0x100000100, beyond 32-bit addresses.
    auto r = yqgraphics::ParsePhysRanges(" 0x1000+0x100, 4096+16 ,bad,0x10+0,-1+5,0xFFFFFF00+0x200,5+");
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(std::make_pair(uint64_t{0x1000}, uint64_t{0x100}), r[0]);
    EXPECT_EQ(std::make_pair(uint64_t{4096}, uint64_t{16}), r[1]);
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, "0x1000+0x100,0xFFFFFF00+0x100");
    // The end is exclusive: 0x10FF with 1 byte ends exactly at 0x1100 and fits, with 2 bytes it
    // does not. A zero size is refused even at a valid start. 0xFFFFFFFF with 2 bytes would wrap
    // to 1 in 32 bits and look small, so the sum has to be formed in 64.
    struct Case {
        uint32_t phys;
        uint64_t size;
        bool ok;
    } cases[] = {{0x1000, 0x100, true},  {0x10FF, 1, true},        {0x10FF, 2, false},
                 {0xFFF, 2, false},      {0x1000, 0, false},       {0xFFFFFF00u, 0x100, true},
                 {0xFFFFFFFFu, 2, false}, {0x1000, 1ull << 40, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, yqgraphics::PhysRangeAllowed(c.phys, c.size)) << std::hex << c.phys << "+" << c.size;
    // An empty list admits nothing, not even one byte at an address that was allowed before.
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, "");
    EXPECT_FALSE(yqgraphics::PhysRangeAllowed(0x1000, 1));
}
