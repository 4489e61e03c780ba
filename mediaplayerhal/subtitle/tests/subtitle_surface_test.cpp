// Posts of the subtitle manager to a stand-in subtitle surface, driven through the subtitle
// output stand-in's draw and clear callbacks: pixels of the queued buffers, the queue input,
// the slot bookkeeping under injected failures, disable and deselect.
#include <gtest/gtest.h>

#include <lqfake/lqfake.h>
#include <ui/GraphicBufferMapper.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/testing.h>
#include <yqtest/logcapture.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "LqSubtitleManager.h"
#include "SubtitleSurfaceSupport.h"
#include "SubtitleTestSupport.h"

using namespace android;
using subtest::Box;
using subtest::Canvas;
using yqgfx::FakeGraphicBufferProducer;
using yqgfx::FenceKind;
using yqgfx::Op;

namespace {

// Start sets a black background at alpha 0x80, so a non-zero first byte can only come from glyphs.
// The box of this predicate is the text without its background.
bool Ink(const uint8_t* p) { return p[0] > 0; }
// Alpha is non-zero in the background as well as in the glyphs, so this predicate finds the whole
// block behind the text.
bool Drawn(const uint8_t* p) { return p[3] > 0; }

// A producer whose buffers come back in another pixel format (RGB 565).
class Rgb565Producer : public FakeGraphicBufferProducer {
public:
    ::android::hardware::Return<void> requestBuffer(int32_t slot, requestBuffer_cb cb) override {
        // The base class does the real request. Only the description handed to the caller is
        // altered on the way back, so slot bookkeeping and memory stay those of an ordinary
        // buffer.
        return FakeGraphicBufferProducer::requestBuffer(
                slot, [&](yqgfx::bq::Status status, const yqgfx::bq::HardwareBuffer& buffer, uint32_t gen) {
                    yqgfx::bq::HardwareBuffer changed = buffer;
                    // BuffersInAnotherFormatAreQueuedUndrawn looks for this same number in the log
                    // line, so the two must change together.
                    changed.format = 4;
                    cb(status, changed, gen);
                });
    }
};

// A producer that answers one dequeue with a negative slot number and takes no slot.
class NegativeSlotProducer : public FakeGraphicBufferProducer {
public:
    ::android::hardware::Return<void> dequeueBuffer(const DequeueBufferInput& input,
                                                    dequeueBuffer_cb cb) override {
        // One shot: the flag drops before the answer, so the next dequeue reaches the base class.
        // The base never hears of the armed call, which is why no slot counts as taken and no
        // cancel is expected for it.
        if (armed) {
            armed = false;
            DequeueBufferOutput out{};
            // The status is OK and a reallocation is announced, so the slot number is the only
            // thing in the answer that marks it as unusable.
            out.bufferNeedsReallocation = true;
            cb(yqgfx::bq::Status::OK, -7, ::android::hardware::hidl_handle(), out);
            return ::android::hardware::Void();
        }
        return FakeGraphicBufferProducer::dequeueBuffer(input, cb);
    }
    bool armed = false;
};

// A producer whose consumer is slow: a dequeue waits until the test lets it go on.
class SlowConsumerProducer : public FakeGraphicBufferProducer {
public:
    ::android::hardware::Return<void> dequeueBuffer(const DequeueBufferInput& input,
                                                    dequeueBuffer_cb cb) override {
        {
            std::unique_lock<std::mutex> l(lock);
            if (holdNext) {
                holdNext = false;
                waiting = true;
                cv.notify_all();
                cv.wait(l, [this] { return released; });
                waiting = false;
            }
        }
        return FakeGraphicBufferProducer::dequeueBuffer(input, cb);
    }
    void Release() {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        cv.notify_all();
    }
    void HoldNext() {
        std::lock_guard<std::mutex> g(lock);
        holdNext = true;
    }
    // Waits until a dequeue is held (false after 10 s, as a guard against a hang).
    bool WaitHeld() {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), [this] { return waiting; });
    }
    std::mutex lock;
    std::condition_variable cv;
    bool holdNext = false;
    bool waiting = false;
    bool released = false;
};

class SubtitleSurface : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        // Replaces the fence wait for the whole test. TearDown passes nullptr to take the
        // replacement out again, since the hook is not part of the fixture object.
        yqgfx::SetFenceWaitForTest(&yqgfx::PollFenceNow);
        if (!subtest::MakeStandardFonts(root)) {
            GTEST_SKIP() << "fonts missing: " << root.missing();
        }
    }
    void TearDown() override {
        manager.clear();
        producer.clear();
        yqgfx::SetFenceWaitForTest(nullptr);
        yqgfx::ClearLockFailures();
        lqfake::Reset();
    }
    // A manager on a producer whose buffers are width x height.
    void Start(uint32_t width, uint32_t height, sp<FakeGraphicBufferProducer> p = nullptr) {
        // The new producer is stored before the old manager is replaced. In tests that call Start
        // in a loop, the old manager's farewell buffer goes to the producer it was given, so the
        // new one starts with no frames.
        producer = p != nullptr ? p : sp<FakeGraphicBufferProducer>(new FakeGraphicBufferProducer);
        producer->SetDefaultBufferSize(width, height);
        manager = new LqSubtitleManager(3);
        ASSERT_EQ(manager->SetSubSurface(producer, 0), 0);
        // Registering again on each Start points the draw and clear callbacks at the newest
        // manager.
        ASSERT_EQ(subtest::RegisterCallbacks(manager), 0);
        // Half-transparent black: the colour bytes stay 0 and alpha is 0x80, which the Ink and
        // Drawn predicates and the exact pixel checks rely on.
        ASSERT_EQ(manager->SetBkgroundcolor(0x80000000), 0);
    }
    std::vector<yqgfx::QueuedFrame> Frames() const { return producer->Frames(); }

    subtest::FontRoot root;
    sp<FakeGraphicBufferProducer> producer;
    sp<LqSubtitleManager> manager;
};

TEST_F(SubtitleSurface, TextItemIsDrawnIntoOneQueuedBuffer) {
    Start(1280, 720);
    ASSERT_EQ(manager->SetVertical(10), 0);
    ASSERT_EQ(subtest::PostText("Hello, subtitles"), 0);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    // Zero means that no slot is still held by the manager. The other tests use the same count to
    // detect a slot that was neither queued nor cancelled.
    EXPECT_EQ(producer->DequeuedCount(), 0);
    EXPECT_EQ(producer->Count("dequeueBuffer"), 1u);
    const auto dequeue = producer->Calls()[0];
    ASSERT_EQ(dequeue.op, "dequeueBuffer");
    EXPECT_EQ(dequeue.args, (std::vector<int64_t>{0, 0, 1, 0x30}));

    const yqgfx::QueuedFrame& f = frames[0];
    EXPECT_EQ(f.crop, ::android::Rect(0, 0, 0, 0));
    EXPECT_EQ(f.transform, 0u);
    EXPECT_EQ(f.stickyTransform, 0u);
    EXPECT_FALSE(f.isAutoTimestamp);
    EXPECT_GT(f.timestamp, 0);
    EXPECT_EQ(f.dataSpace, 0);
    EXPECT_FALSE(f.hadFence);
    ASSERT_EQ(f.surfaceDamage.size(), 1u);
    // The rectangle with right and bottom at -1 is Android's invalid region, which stands for
    // damage to the whole surface.
    EXPECT_EQ(f.surfaceDamage[0], ::android::Rect(0, 0, -1, -1));

    const Canvas c = subtest::FrameCanvas(f);
    const Box block = subtest::BoundingBox(c, Drawn);
    ASSERT_FALSE(block.empty());
    // The background fills the full row, not just the width of the text. With a vertical margin of
    // 10 its last row is 720 - 10 - 1 = 709, leaving rows 710 to 719 clear.
    EXPECT_EQ(block.x0, 0);
    EXPECT_EQ(block.x1, int(c.stride) - 1);
    EXPECT_EQ(block.y1, 720 - 10 - 1);
    bool full = false;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.stride; ++x) {
            // Rows above and below the block must be zero in all four channels, so nothing is left
            // there by the buffer's former content.
            if (int(y) < block.y0 || int(y) > block.y1) {
                ASSERT_EQ(c.rgba(x, y), 0u) << x << "," << y;
                continue;
            }
            const uint8_t* p = c.px(x, y);
            // White text over the half-transparent background adds its coverage to alpha 128 and
            // stops at 255: a first byte of 100 gives 228, and 200 gives 255.
            ASSERT_EQ(p[3], std::min(255, p[0] + 128)) << x << "," << y;
            // The formula above also holds for bare background, so at least one fully white,
            // opaque pixel is needed to prove that glyphs were drawn.
            full = full || c.rgba(x, y) == 0xFFFFFFFFu;
        }
    }
    EXPECT_TRUE(full);
    // rgba() puts the first byte on top, so background alone reads as zero colour with 0x80 in the
    // lowest byte. Both corners of the block must be free of text.
    EXPECT_EQ(c.rgba(0, block.y0), 0x00000080u);
    EXPECT_EQ(c.rgba(int(c.stride) - 1, block.y1), 0x00000080u);
}

TEST_F(SubtitleSurface, AlignmentPlacesTheText) {
    struct Case {
        int alignment;
        int left;    // -1: not checked
        int centre;
        int right;
    };
    // Alignment 0 is left, 1 centred and 2 right on a 1280 pixel row, so the targets are column 0,
    // the middle at 640 and the last column 1279. The few pixels of tolerance leave room for the
    // space around a glyph.
    const Case cases[] = {{0, 0, -1, -1}, {1, -1, 640, -1}, {2, -1, -1, 1279}};
    for (const Case& k : cases) {
        Start(1280, 720);
        ASSERT_EQ(manager->SetAlignment(k.alignment), 0);
        ASSERT_EQ(subtest::PostText("Subtitle"), 0);
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), 1u) << k.alignment;
        const Box ink = subtest::BoundingBox(subtest::FrameCanvas(frames[0]), Ink);
        ASSERT_FALSE(ink.empty());
        if (k.left >= 0) {
            EXPECT_GE(ink.x0, k.left);
            EXPECT_LE(ink.x0, k.left + 4);
        }
        if (k.centre >= 0) {
            EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, k.centre, 4);
        }
        if (k.right >= 0) {
            EXPECT_LE(ink.x1, k.right);
            EXPECT_GE(ink.x1, k.right - 6);
        }
    }
}

TEST_F(SubtitleSurface, StrideWiderThanTheBufferIsTheCanvasRow) {
    Start(1000, 200);
    ASSERT_EQ(subtest::PostText("Subtitle"), 0);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    // Guards the test's premise: without padding at the end of the row, stride and width would be
    // equal and the checks below could not tell them apart.
    ASSERT_GT(frames[0].stride, frames[0].width);
    const Canvas c = subtest::FrameCanvas(frames[0]);
    const Box block = subtest::BoundingBox(c, Drawn);
    EXPECT_EQ(block.x0, 0);
    EXPECT_EQ(block.x1, int(c.stride) - 1);
    // No vertical margin is set here, so the block reaches the last of the 200 rows.
    EXPECT_EQ(block.y1, 199);
    // The canvas is the stride: centred text sits in the middle of the stride, not of the
    // visible width.
    const Box ink = subtest::BoundingBox(c, Ink);
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, c.stride / 2.0, 4);
}

TEST_F(SubtitleSurface, CanvasSizeSetsTheDisplayRatio) {
    Start(1280, 720);
    ASSERT_EQ(subtest::PostText("Hi"), 0);
    // 1280 / 1920 and 720 / 1080 both give two thirds. A size of 25 becomes 16.67, is kept as 16,
    // and reads back as 16 * 1.5 = 24.
    EXPECT_NEAR(manager->GetDisplayRatio(), 2.0 / 3.0, 1e-4);
    int size = 0;
    ASSERT_EQ(manager->GetFontSize(size), 0);
    EXPECT_EQ(size, 24);  // 25 stored as 16 at two thirds; read back rounded up
}

TEST_F(SubtitleSurface, ClearCallbackQueuesAnEmptyBuffer) {
    Start(640, 160);
    ASSERT_EQ(subtest::PostText("Hello"), 0);
    // A clear without an argument names no picture and so takes effect whatever is showing.
    ASSERT_EQ(lqfake::SoClear(subtest::kSoHandle, nullptr), 0);
    auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(subtest::AllZero(frames[0]));
    EXPECT_TRUE(subtest::AllZero(frames[1]));
    // The text is gone: a redraw shows nothing either.
    EXPECT_EQ(manager->ReDraw(), 0);
    frames = Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(subtest::AllZero(frames[2]));
    EXPECT_EQ(producer->DequeuedCount(), 0);
}

TEST_F(SubtitleSurface, LateClearOfAnEarlierPictureIsIgnored) {
    struct Case {
        const char* name;
        bool hasParam;
        int64_t nodePts;
        uint32_t duration;
        bool clears;
    };
    const Case cases[] = {
        {"other picture", true, 1500, 2000, false},
        {"this picture", true, 1000, 2000, true},
        {"no argument", false, 0, 0, true},
        {"node time 0", true, 0, 2000, true},
    };
    for (const Case& k : cases) {
        Start(640, 160);
        ASSERT_EQ(subtest::PostText("text first"), 0);
        const auto bitmap = lqfake::SoBitmapItem(std::vector<uint8_t>(16 * 4, 1), 16, 4, 1000, 2000);
        ASSERT_EQ(lqfake::SoDraw(subtest::kSoHandle, bitmap), 0) << k.name;
        EXPECT_EQ(manager->GetCurPgsClearTime(), 3000) << k.name;
        ASSERT_EQ(producer->FrameCount(), 2u) << k.name;
        // The picture replaced the text: every pixel drawn is the picture's (palette entry 1).
        const std::vector<uint8_t> px = producer->LastFrame().pixels;
        size_t drawn = 0;
        for (size_t i = 0; i + 4 <= px.size(); i += 4) {
            if (px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0 && px[i + 3] == 0) continue;
            ++drawn;
            EXPECT_EQ(std::vector<uint8_t>(px.begin() + i, px.begin() + i + 4),
                      (std::vector<uint8_t>{1, 254, 0x80, 0xFF})) << k.name;
        }
        EXPECT_GT(drawn, 0u) << k.name;
        EXPECT_EQ(manager->GetTextCount(), 0) << k.name;
        LQ_SVR_SO_CLEAR_PARAM_S param{};
        param.s64NodePts = k.nodePts;
        param.u32Duration = k.duration;
        ASSERT_EQ(lqfake::SoClear(subtest::kSoHandle, k.hasParam ? &param : nullptr), 0);
        EXPECT_EQ(producer->FrameCount(), k.clears ? 3u : 2u) << k.name;
    }
}

TEST_F(SubtitleSurface, BuffersInAnotherFormatAreQueuedUndrawn) {
    Start(640, 160, new Rgb565Producer);
    yqtest::LogCapture log;
    ASSERT_EQ(subtest::PostText("Hello"), 0);
    const auto frames = Frames();
    // An unsupported format does not count as a failed cycle: the buffer is still queued, with all
    // bytes zero, instead of being cancelled.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(subtest::AllZero(frames[0]));
    EXPECT_EQ(producer->DequeuedCount(), 0);
    EXPECT_TRUE(log.contains("unsupport format(4)!", "LP_SUB_MGR"));
}

TEST_F(SubtitleSurface, FailedCyclesGiveEverySlotBack) {
    struct Case {
        const char* name;
        std::function<void(FakeGraphicBufferProducer&)> inject;
        size_t cancels;  // cancelBuffer calls expected
    };
    const Case cases[] = {
        {"dequeue status", [](FakeGraphicBufferProducer& p) { p.Fail(Op::Dequeue, -19); }, 0},
        {"dequeue transport", [](FakeGraphicBufferProducer& p) { p.FailTransport(Op::Dequeue); }, 0},
        {"fence times out",
         [](FakeGraphicBufferProducer& p) { p.ScriptDequeue({-1, FenceKind::Pending, false}); }, 1},
        {"fence not a fence",
         [](FakeGraphicBufferProducer& p) { p.ScriptDequeue({-1, FenceKind::Invalid, false}); }, 1},
        {"slot 64", [](FakeGraphicBufferProducer& p) { p.ScriptDequeue({64, FenceKind::None, false}); }, 0},
        {"slot -7",
         [](FakeGraphicBufferProducer& p) { static_cast<NegativeSlotProducer&>(p).armed = true; }, 0},
        {"request status", [](FakeGraphicBufferProducer& p) { p.Fail(Op::Request, -22); }, 1},
        {"request transport", [](FakeGraphicBufferProducer& p) { p.FailTransport(Op::Request); }, 1},
        {"lock", [](FakeGraphicBufferProducer& p) { p.Fail(Op::Lock, -22); }, 1},
        {"queue status", [](FakeGraphicBufferProducer& p) { p.Fail(Op::Queue, -22); }, 1},
        {"queue transport", [](FakeGraphicBufferProducer& p) { p.FailTransport(Op::Queue); }, 1},
    };
    for (const Case& k : cases) {
        Start(640, 160, new NegativeSlotProducer);
        k.inject(*producer);
        ASSERT_EQ(subtest::PostText("Hello"), 0) << k.name;
        EXPECT_EQ(producer->FrameCount(), 0u) << k.name;
        EXPECT_EQ(producer->DequeuedCount(), 0) << k.name;
        EXPECT_EQ(producer->Cancels().size(), k.cancels) << k.name;
        for (const auto& c : producer->Cancels()) {
            EXPECT_EQ(c.status, 0) << k.name;
        }
        // The next post goes through.
        producer->ClearFailures();
        ASSERT_EQ(manager->ReDraw(), 0) << k.name;
        ASSERT_EQ(producer->FrameCount(), 1u) << k.name;
        EXPECT_FALSE(subtest::AllZero(producer->LastFrame())) << k.name;
        EXPECT_EQ(producer->DequeuedCount(), 0) << k.name;
        yqgfx::ClearLockFailures();
    }
}

// The producer is the client's: a buffer it describes as larger than its memory is given back
// untouched rather than cleared and drawn past the mapping.
TEST_F(SubtitleSurface, BuffersSmallerThanTheirDescriptionAreGivenBackUndrawn) {
    struct Case {
        const char* name;
        yqgfx::RequestTamper tamper;
    } cases[] = {
        {"stride past the memory", {8192, 0, -1}},
        {"rows past the memory", {0, 4000, -1}},
        {"handle size too small", {0, 0, 4096}},
        {"width past the stride", {320, 0, -1}},
    };
    for (const Case& k : cases) {
        Start(640, 160);
        producer->TamperRequests(k.tamper);
        ASSERT_EQ(subtest::PostText("Hello"), 0) << k.name;
        EXPECT_EQ(producer->FrameCount(), 0u) << k.name;
        EXPECT_EQ(producer->DequeuedCount(), 0) << k.name;
        EXPECT_EQ(producer->Cancels().size(), 1u) << k.name;
        EXPECT_EQ(GraphicBufferMapper::get().lockedCount(), 0u) << k.name;
        // A truthful buffer afterwards is drawn.
        producer->TamperRequests({});
        ASSERT_EQ(manager->ReDraw(), 0) << k.name;
        ASSERT_EQ(producer->FrameCount(), 1u) << k.name;
        EXPECT_FALSE(subtest::AllZero(producer->LastFrame())) << k.name;
    }
}

// A post waiting on the client's consumer does not hold the settings: they are answered at
// once.
TEST_F(SubtitleSurface, SettingsAreNotHeldUpByASlowConsumer) {
    sp<SlowConsumerProducer> slow = new SlowConsumerProducer;
    Start(640, 160, slow);
    ASSERT_EQ(subtest::PostText("Hello"), 0);
    {
        std::lock_guard<std::mutex> g(slow->lock);
        slow->holdNext = true;
    }
    std::thread post([&] { subtest::PostText("World"); });
    {
        std::unique_lock<std::mutex> l(slow->lock);
        ASSERT_TRUE(slow->cv.wait_for(l, std::chrono::seconds(10), [&] { return slow->waiting; }));
    }
    std::mutex doneLock;
    std::condition_variable doneCv;
    bool done = false;
    std::thread setter([&] {
        manager->SetVertical(20);
        manager->SetSubColor(0xff00ff00);
        int bottom = 0;
        manager->GetVertical(bottom);
        std::lock_guard<std::mutex> g(doneLock);
        done = true;
        doneCv.notify_all();
    });
    bool answered;
    {
        std::unique_lock<std::mutex> l(doneLock);
        answered = doneCv.wait_for(l, std::chrono::seconds(10), [&] { return done; });
    }
    slow->Release();
    post.join();
    setter.join();
    EXPECT_TRUE(answered) << "a setting waited for the consumer";
    ASSERT_EQ(producer->FrameCount(), 2u);
    EXPECT_EQ(producer->DequeuedCount(), 0);
}

// The output module may call back at any time: while the last reference to the manager goes,
// while the manager is being destroyed, or after it is gone. A callback holds the manager for
// its whole run, and a user value whose manager is going or gone is refused.
TEST_F(SubtitleSurface, CallbacksNeverReachAReleasedManager) {
    const auto item = lqfake::SoTextItem("Late", 0, 2000);
    uint8_t text[1026] = {};
    // The last reference goes while a draw runs (held in its dequeue): the draw ends on a live
    // manager, which then ends on the callback's thread and clears the surface.
    {
        sp<SlowConsumerProducer> slow = new SlowConsumerProducer;
        Start(640, 160, slow);
        const uintptr_t user = LqSubtitleManager::UserData(manager.get());
        slow->HoldNext();
        int32_t drawn = -2;
        std::thread callback([&] { drawn = LqSubtitleManager::SubOndraw(user, &item, nullptr); });
        ASSERT_TRUE(slow->WaitHeld());
        manager.clear();
        slow->Release();
        callback.join();
        EXPECT_EQ(drawn, 0);
        ASSERT_EQ(producer->FrameCount(), 2u);
        EXPECT_TRUE(subtest::AllZero(producer->LastFrame()));
        EXPECT_EQ(producer->DequeuedCount(), 0);
    }
    // Callbacks while the manager is being destroyed (its end is held in the dequeue of its
    // clearing post) and after it is gone.
    {
        sp<SlowConsumerProducer> slow = new SlowConsumerProducer;
        Start(640, 160, slow);
        ASSERT_EQ(subtest::PostText("Hello"), 0);
        const uintptr_t user = LqSubtitleManager::UserData(manager.get());
        slow->HoldNext();
        sp<LqSubtitleManager> last = manager;
        manager.clear();
        std::thread ending([&] { last.clear(); });
        ASSERT_TRUE(slow->WaitHeld());
        int32_t during[3] = {-2, -2, -2};
        std::thread callback([&] {
            during[0] = LqSubtitleManager::SubOndraw(user, &item, nullptr);
            during[1] = LqSubtitleManager::SubOnclear(user, nullptr);
            int len = 1024;
            during[2] = LqSubtitleManager::GetSubData(user, &item, text, len);
        });
        slow->Release();
        ending.join();
        callback.join();
        EXPECT_EQ(during[0], -1);
        EXPECT_EQ(during[1], -1);
        EXPECT_EQ(during[2], -1);
        EXPECT_EQ(LqSubtitleManager::SubOndraw(user, &item, nullptr), -1);
        EXPECT_EQ(LqSubtitleManager::SubOnclear(user, nullptr), -1);
        int len = 1024;
        EXPECT_EQ(LqSubtitleManager::GetSubData(user, &item, text, len), -1);
        EXPECT_EQ(producer->FrameCount(), 2u);  // the text and the manager's clear, no more
        EXPECT_EQ(producer->DequeuedCount(), 0);
    }
}

TEST_F(SubtitleSurface, SlotBuffersAreReusedUntilTheProducerReallocates) {
    Start(640, 160);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(subtest::PostText("Hello " + std::to_string(i)), 0);
    }
    const size_t requests = producer->Count("requestBuffer");
    EXPECT_EQ(requests, producer->Allocations());
    producer->ScriptDequeue({-1, FenceKind::Signalled, true});
    ASSERT_EQ(manager->ReDraw(), 0);
    EXPECT_EQ(producer->Count("requestBuffer"), requests + 1);
    ASSERT_EQ(producer->FrameCount(), 9u);
    EXPECT_FALSE(subtest::AllZero(producer->LastFrame()));
}

TEST_F(SubtitleSurface, NothingIsPostedBeforeTheFirstDrawAndOnlyTheFirstSurfaceCounts) {
    Start(640, 160);
    EXPECT_EQ(manager->PostBuffer(1), 0);
    EXPECT_EQ(manager->ReDraw(), 0);
    EXPECT_EQ(producer->Count("dequeueBuffer"), 0u);
    sp<FakeGraphicBufferProducer> second = new FakeGraphicBufferProducer;
    EXPECT_EQ(manager->SetSubSurface(second, 1), 0);
    ASSERT_EQ(subtest::PostText("Hello"), 0);
    EXPECT_EQ(producer->FrameCount(), 1u);
    EXPECT_EQ(second->Count("dequeueBuffer"), 0u);

    sp<LqSubtitleManager> other = new LqSubtitleManager(4);
    EXPECT_EQ(other->SetSubSurface(nullptr, 0), -1);
    EXPECT_FALSE(other->IsInitialized());
}

TEST_F(SubtitleSurface, WithoutASurfaceDrawsAreDropped) {
    // Start is not called, so the manager has no surface and the fixture's producer stays null.
    // The evidence has to come from the log, whose texts must match to the space.
    manager = new LqSubtitleManager(5);
    ASSERT_EQ(subtest::RegisterCallbacks(manager), 0);
    yqtest::LogCapture log;
    EXPECT_EQ(subtest::PostText("Hello"), 0);
    EXPECT_TRUE(log.contains("LqSubtitleManager is not  initial", "LP_SUB_MGR"));
    EXPECT_EQ(lqfake::SoClear(subtest::kSoHandle, nullptr), 0);
    EXPECT_TRUE(log.contains("pTmpLqSubtitleManager is not initial", "LP_SUB_MGR"));
}

TEST_F(SubtitleSurface, DisabledSubtitlesKeepTheirContentAndPostNothing) {
    Start(640, 160);
    ASSERT_EQ(subtest::PostText("first"), 0);
    ASSERT_EQ(manager->SetDisableSubtitle(1), 0);
    yqtest::LogCapture log;
    ASSERT_EQ(subtest::PostText("second"), 0);
    EXPECT_EQ(manager->ReDraw(), 0);
    ASSERT_EQ(lqfake::SoClear(subtest::kSoHandle, nullptr), 0);
    EXPECT_TRUE(log.contains(" Subtitle is Disable", "LP_SUB_MGR"));
    EXPECT_EQ(producer->FrameCount(), 1u);
    // The clear emptied the content; a new item is kept and shown once enabled again.
    ASSERT_EQ(subtest::PostText("third"), 0);
    EXPECT_EQ(producer->FrameCount(), 1u);
    ASSERT_EQ(manager->SetDisableSubtitle(0), 0);
    ASSERT_EQ(manager->ReDraw(), 0);
    ASSERT_EQ(producer->FrameCount(), 2u);
    EXPECT_FALSE(subtest::AllZero(producer->LastFrame()));
}

TEST_F(SubtitleSurface, DeselectedSubtitlesIgnoreItems) {
    Start(640, 160);
    ASSERT_EQ(manager->SetDeselectSubtitle(1), 0);
    EXPECT_EQ(manager->GetDeselectSubtitle(), 1);
    ASSERT_EQ(subtest::PostText("ignored"), 0);
    EXPECT_EQ(producer->FrameCount(), 0u);
    EXPECT_EQ(manager->GetTextCount(), 0);
    ASSERT_EQ(manager->SetDeselectSubtitle(0), 0);
    ASSERT_EQ(subtest::PostText("shown"), 0);
    EXPECT_EQ(producer->FrameCount(), 1u);
}

TEST_F(SubtitleSurface, AssAndOverlongTextAreDrawn) {
    Start(1280, 720);
    ASSERT_EQ(subtest::PostText("Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hello\\Nworld", 0,
                                2000, LQ_SVR_SUBTITLE_ASS),
              0);
    ASSERT_EQ(producer->FrameCount(), 1u);
    const Box ass = subtest::BoundingBox(subtest::FrameCanvas(producer->LastFrame()), Ink);
    EXPECT_FALSE(ass.empty());
    EXPECT_EQ(lqfake::Count("LQ_SO_SUBTITLE_ASS_FreeDialog"), 1u);

    std::string lng;
    for (int i = 0; i < 1100; ++i) lng += (i % 10 == 9) ? ' ' : 'a';
    ASSERT_EQ(subtest::PostText(lng), 0);
    ASSERT_EQ(producer->FrameCount(), 2u);
    EXPECT_EQ(manager->GetTextCount(), 1023);  // 1022 characters and the line end
    // A text item releases the ASS parser.
    EXPECT_EQ(lqfake::Count("LQ_SO_SUBTITLE_ASS_DeinitParseHand"), 1u);
}

TEST_F(SubtitleSurface, NullItemsAndDataAreRefused) {
    Start(640, 160);
    EXPECT_EQ(LqSubtitleManager::SubOndraw(0, nullptr, nullptr), -1);
    EXPECT_EQ(LqSubtitleManager::SubOnclear(0, nullptr), -1);
    EXPECT_EQ(LqSubtitleManager::SubOndraw(LqSubtitleManager::UserData(manager.get()), nullptr,
                                           nullptr),
              -1);
    for (uint32_t type : {1u, 2u}) {
        LQ_SVR_SO_SUBTITLE_INFO_S item{};
        item.eType = type;
        item.unSubtitleParam.stText.u32Len = 4;
        EXPECT_EQ(lqfake::SoDraw(subtest::kSoHandle, item), -1) << type;
    }
    EXPECT_EQ(producer->FrameCount(), 0u);
}

// The surface is left empty at the manager's end: a shown text is followed by one cleared
// buffer; a surface that shows nothing (nothing drawn yet, or cleared last) gets no buffer.
TEST_F(SubtitleSurface, DestructionLeavesTheSurfaceEmpty) {
    struct Case {
        const char* name;
        bool draw;
        bool clearAfter;
        uint64_t frames;  // queued in all, the manager's end included
    };
    const Case cases[] = {
            {"shown", true, false, 2},
            {"never drawn", false, false, 0},
            {"cleared last", true, true, 2},
    };
    for (const Case& c : cases) {
        Start(640, 160);
        if (c.draw) ASSERT_EQ(subtest::PostText("Hello"), 0) << c.name;
        if (c.clearAfter) ASSERT_EQ(lqfake::SoClear(subtest::kSoHandle, nullptr), 0) << c.name;
        manager.clear();
        EXPECT_EQ(producer->FrameCount(), c.frames) << c.name;
        if (c.frames > 0) EXPECT_TRUE(subtest::AllZero(producer->LastFrame())) << c.name;
        EXPECT_EQ(producer->DequeuedCount(), 0) << c.name;
    }
}

TEST_F(SubtitleSurface, SettingsAndRedrawsRaceTheOutputThread) {
    Start(640, 160);
    ASSERT_EQ(subtest::PostText("start"), 0);
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            manager->SetFontSize(20 + (i % 10));
            manager->SetAlignment(i % 3);
            manager->SetFontDrawType(i % 6);
            manager->ReDraw();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 40; ++i) {
        lqfake::SoDraw(subtest::kSoHandle,
                       lqfake::SoTextItem("line " + std::to_string(i), i * 100, 100),
                       lqfake::Delivery::Async);
        if (i % 5 == 4) {
            lqfake::SoClear(subtest::kSoHandle, nullptr, lqfake::Delivery::Async);
        }
    }
    worker.join();
    ASSERT_TRUE(lqfake::SoWaitIdle());
    EXPECT_GT(producer->FrameCount(), 40u);
    EXPECT_EQ(producer->DequeuedCount(), 0);
}

}  // namespace
