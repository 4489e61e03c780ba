// The video sink's hooks against the producer stand-in: dequeue, queue, cancel and control.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <sys/mman.h>
#include <unistd.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/allocator.h>
#include <yqgfx/testing.h>
#include <yqtest/logcapture.h>

#include <atomic>
#include <thread>

#include "BufferQueueConversion.h"
#include "LqVSink.h"

using namespace android;
using android::hardware::BinderDomain;
using yqgfx::FakeGraphicBufferProducer;
using yqgfx::FenceKind;
using yqgfx::Op;

namespace {

// The hooks' general failure value. Some control paths return -1 instead, and the tests below keep
// the two apart.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000);

// Fixture that drives the sink through its hook record, the way the middleware does, while the
// fake producer counts calls and injects failures. The sink's own getters are used to check the
// state it keeps.
class VideoSink : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        // Replaces the fence wait for the test, so that a pending fence can be tried without
        // depending on the real timeout.
        yqgfx::SetFenceWaitForTest(yqgfx::PollFenceNow);
        producer = new FakeGraphicBufferProducer;
        producer->SetMinUndequeued(2);
    }
    void TearDown() override {
        // The sink goes first, while the producer and the fakes it may use are still in place.
        sink.clear();
        yqgfx::SetFenceWaitForTest(nullptr);
        yqgfx::ClearLockFailures();
        lqfake::Reset();
    }
    // A sink on the producer (as the video surface makes them), sized w x h.
    void MakeSink(int32_t viewType = 1, int32_t w = 64, int32_t h = 32,
                  const sp<HGraphicBufferProducer>& p = nullptr) {
        // Built without a producer and bound afterwards, because SetHGraphicBufferProducer also
        // takes the view type, which decides the usage bits and the controlled-by-app flag checked
        // below.
        sink = new LqVSink(nullptr, 3);
        sink->SetHGraphicBufferProducer(p != nullptr ? p : sp<HGraphicBufferProducer>(producer), viewType);
        hooks = sink->GetHookRecord();
        // A fatal assertion in a helper leaves just the helper, so a test carries on after a
        // failure here. Command 0 sets the size and connects the producer.
        ASSERT_EQ(0, hooks->control(hooks, 0, w, h));
    }
    int32_t Dequeue(LQ_SVR_PICTURE_S* pics, uint32_t n = 1) { return hooks->dequeue(hooks, pics, n); }
    int32_t Queue(LQ_SVR_PICTURE_S* pic) { return hooks->queue(hooks, pic); }

    sp<FakeGraphicBufferProducer> producer;
    sp<LqVSink> sink;
    lqSVR_VSINK_S* hooks = nullptr;
    yqtest::LogCapture log;
};

// Reads the 32-bit word at a byte offset, so the tests pin the picture's memory layout and not
// merely its field names. Byte 36 is word 9; offsets must be multiples of 4.
int32_t Word(const LQ_SVR_PICTURE_S& p, int byte) { return reinterpret_cast<const int32_t*>(&p)[byte / 4]; }

}  // namespace

// Runs the full round trip once per memory interface mode, since the mode selects the picture word
// by which the sink finds a buffer again.
class VideoSinkModes : public VideoSink, public ::testing::WithParamInterface<int32_t> {};

TEST_P(VideoSinkModes, DequeuedPictureCarriesHandleWordsAndQueuedFrameShowsWhatWasDrawn) {
    lqfake::SetMemInterfaceMode(GetParam());
    MakeSink();
    LQ_SVR_PICTURE_S pic;
    // Filled with a non-zero pattern so that a field the sink forgot to write cannot pass as a
    // valid zero.
    memset(&pic, 0x7f, sizeof(pic));
    ASSERT_EQ(0, Dequeue(&pic));
    ASSERT_EQ(1, producer->DequeuedCount());
    EXPECT_EQ(64, Word(pic, 0));
    EXPECT_EQ(32, Word(pic, 4));
    EXPECT_EQ(64, Word(pic, 8));           // stride
    EXPECT_EQ(17, Word(pic, 12));          // format the sink asked for
    // Format 17 takes one and a half bytes per pixel: 64 * 32 * 3 / 2 = 3072 bytes.
    EXPECT_EQ(64 * 32 * 3 / 2, Word(pic, 24));  // handle word 16: the buffer size
    EXPECT_EQ(80, Word(pic, 36));
    EXPECT_EQ(-1, pic.s64Pts);
    EXPECT_NE(0, Word(pic, 32));           // allocation id at handle byte 116
    EXPECT_GT(fcntl(pic.s32Fd, F_GETFD), -1);
    // The middleware draws through the descriptor it was given.
    void* px = mmap(nullptr, 64 * 32, PROT_READ | PROT_WRITE, MAP_SHARED, pic.s32Fd, 0);
    ASSERT_NE(MAP_FAILED, px);
    memset(px, 0xab, 64 * 32);
    munmap(px, 64 * 32);
    // Smaller than the 64 x 32 buffer on purpose: the queued crop must follow the picture's size
    // and come out as 60 x 30.
    pic.s32Width = 60;
    pic.s32Height = 30;
    pic.s32Rotation = 0;
    pic.s32Flip = 0;
    ASSERT_EQ(0, Queue(&pic));
    auto frames = producer->Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(static_cast<uint32_t>(Word(pic, 20)), frames[0].addressWord);
    EXPECT_EQ(0xab, frames[0].pixels[0]);
    EXPECT_EQ(0xab, frames[0].pixels[64 * 32 - 1]);
    // The drawing covered 64 * 32 = 2048 bytes, the luma plane, so the byte at index 2048 must
    // still be 0.
    EXPECT_EQ(0, frames[0].pixels[64 * 32]);
    EXPECT_EQ(Rect(0, 0, 60, 30), frames[0].crop);
    ASSERT_EQ(1u, frames[0].surfaceDamage.size());
    EXPECT_EQ(Rect(0, 0, -1, -1), frames[0].surfaceDamage[0]);
    EXPECT_FALSE(frames[0].isAutoTimestamp);
    EXPECT_GT(frames[0].timestamp, 0);
    EXPECT_FALSE(frames[0].hadFence);
    EXPECT_EQ(0u, sink->BufferMapSize());
    // The key follows the memory interface mode: the other word does not find the picture.
    ASSERT_EQ(0, Dequeue(&pic));
    LQ_SVR_PICTURE_S other = pic;
    // Mode 1 looks the buffer up by descriptor and mode 0 by physical address. Changing that word
    // makes the lookup fail, and the untouched picture can still be queued afterwards, so a failed
    // lookup must not drop the entry.
    if (GetParam() == 1) {
        other.s32Fd += 1000;
    } else {
        other.s32PhyAddr += 1000;
    }
    EXPECT_EQ(kFail, Queue(&other));
    EXPECT_EQ(0, Queue(&pic));
}

INSTANTIATE_TEST_SUITE_P(MemoryInterface, VideoSinkModes, ::testing::Values(0, 1));

TEST_F(VideoSink, RotationAndFlipBecomeTheQueuedTransform) {
    MakeSink();
    struct Case { int32_t rotation, flip; uint32_t transform; };
    // Rotation and flip combine as bits: 90 gives 4 and flip 1 gives 1, together 5. With 180 the
    // value is already 3, so flip 1 adds nothing. Values outside the supported set, such as 45
    // degrees or flips 3 and -1, contribute 0 and do not fail the queue.
    const Case cases[] = {{0, 0, 0}, {90, 0, 4}, {180, 0, 3}, {270, 0, 7}, {90, 1, 5},
                          {0, 2, 2}, {180, 1, 3}, {45, 0, 0}, {0, 3, 0}, {270, -1, 7}};
    for (const Case& c : cases) {
        LQ_SVR_PICTURE_S pic{};
        ASSERT_EQ(0, Dequeue(&pic));
        pic.s32Rotation = c.rotation;
        pic.s32Flip = c.flip;
        ASSERT_EQ(0, Queue(&pic));
        EXPECT_EQ(c.transform, producer->LastFrame().transform) << c.rotation << "/" << c.flip;
    }
}

TEST_F(VideoSink, QueueOfAnUnknownPictureFailsAndLogsItsKey) {
    MakeSink();
    LQ_SVR_PICTURE_S pic{};
    // After the reset the sink is in the mode that keys on the physical address, which is why this
    // value appears in the log message.
    pic.s32PhyAddr = 4242;
    EXPECT_EQ(kFail, Queue(&pic));
    EXPECT_TRUE(log.contains("Invalid picture to display, handle:4242"));
    EXPECT_EQ(kFail, hooks->queue(hooks, nullptr));
    EXPECT_TRUE(log.contains("picIn or hBufferProducer NULL pointer"));
    EXPECT_EQ(0u, producer->Count("queueBuffer"));
}

// Each case breaks a different step of one dequeue and expects the same outcome: exactly one
// cancel, no buffer left out at the producer and no entry in the buffer map.
TEST_F(VideoSink, EveryFailedStepGivesTheBufferBack) {
    MakeSink();
    LQ_SVR_PICTURE_S pic{};
    struct Case {
        const char* name;
        std::function<void()> arm;
        bool cancelWithFence;
        const char* logged;
    };
    // Slot 64 is the first one past the valid range 0 to 63. The fence that times out is the one
    // case where the cancel must carry a fence, because the buffer may still be in use until it
    // signals; an invalid fence cannot be passed on.
    const Case cases[] = {
        {"slot out of range", [&] { producer->ScriptDequeue({64, FenceKind::None, false}); }, false,
         "slot >= NUM_BUFFER_SLOTS"},
        {"fence times out", [&] { producer->ScriptDequeue({-1, FenceKind::Pending, false}); }, true, nullptr},
        {"invalid fence", [&] { producer->ScriptDequeue({-1, FenceKind::Invalid, false}); }, false,
         "Invalid fence received from dequeueBuffer."},
        {"request status", [&] { producer->Fail(Op::Request, -22); }, false, "requestBuffer failed status error"},
        {"request transport", [&] { producer->FailTransport(Op::Request); }, false, "requestBuffer failed ret error"},
    };
    for (const Case& c : cases) {
        log.clear();
        size_t cancels = producer->Cancels().size();
        c.arm();
        EXPECT_EQ(kFail, Dequeue(&pic)) << c.name;
        auto all = producer->Cancels();
        ASSERT_EQ(cancels + 1, all.size()) << c.name;
        EXPECT_EQ(c.cancelWithFence, all.back().hadFence) << c.name;
        EXPECT_EQ(0, producer->DequeuedCount()) << c.name;
        EXPECT_EQ(0u, sink->BufferMapSize()) << c.name;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        }
        EXPECT_FALSE(log.contains("buffer fence wait error")) << c.name;
    }
    // Statuses the producer answers in normal operation fail quietly; others are logged.
    log.clear();
    // The quiet statuses, timed out (-110) and would block (-11), have to come before -12, since
    // the log is cleared once and the message must still be absent after them.
    producer->Fail(Op::Dequeue, -110);
    EXPECT_EQ(kFail, Dequeue(&pic));
    producer->Fail(Op::Dequeue, -11);
    EXPECT_EQ(kFail, Dequeue(&pic));
    EXPECT_FALSE(log.contains("cannot dequeue buffer"));
    producer->Fail(Op::Dequeue, -12);
    EXPECT_EQ(kFail, Dequeue(&pic));
    EXPECT_TRUE(log.contains("cannot dequeue buffer -12"));
    // UNKNOWN_ERROR is the smallest 32-bit integer, hence the -2147483648 in the message.
    producer->Fail(Op::Dequeue, -1);  // converted to UNKNOWN_ERROR
    EXPECT_EQ(kFail, Dequeue(&pic));
    EXPECT_TRUE(log.contains("cannot dequeue buffer -2147483648"));
}

// The decoder writes the frame the picture words describe: a producer's buffer whose memory
// does not hold it is given back and never reaches the middleware.
TEST_F(VideoSink, BuffersSmallerThanTheirFrameAreGivenBack) {
    MakeSink();
    struct Case {
        const char* name;
        yqgfx::RequestTamper tamper;
    } cases[] = {
        {"stride past the memory", {8192, 0, -1, -1}},
        {"rows past the memory", {0, 4000, -1, -1}},
        {"handle size too small", {0, 0, 1024, -1}},
        {"handle rows past the memory", {0, 0, -1, 4000}},
        {"huge handle rows", {0, 0, -1, 0x7fffffff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        producer->TamperRequests(c.tamper);
        producer->ScriptDequeue({-1, FenceKind::None, true});  // every case requests anew
        size_t cancels = producer->Cancels().size();
        LQ_SVR_PICTURE_S pic{};
        EXPECT_EQ(kFail, Dequeue(&pic));
        EXPECT_EQ(cancels + 1, producer->Cancels().size());
        EXPECT_EQ(0, producer->DequeuedCount());
        EXPECT_EQ(0u, sink->BufferMapSize());
        // The picture started zeroed, so a descriptor of 0 shows that nothing was handed out
        // before the refusal.
        EXPECT_EQ(0, pic.s32Fd);
    }
    // Once the buffers are intact again the same sink must work, so a refusal may not leave
    // lasting state behind.
    producer->TamperRequests({});
    producer->ScriptDequeue({-1, FenceKind::None, true});
    LQ_SVR_PICTURE_S pic{};
    EXPECT_EQ(0, Dequeue(&pic));
    EXPECT_EQ(1, producer->DequeuedCount());
}

TEST_F(VideoSink, AFailedPictureOfSeveralRollsBackTheOnesBeforeIt) {
    MakeSink();
    LQ_SVR_PICTURE_S pics[3] = {};
    // Lets two dequeues pass and fails the third. The two buffers already obtained must then be
    // cancelled and removed from the map, as the caller gets all three pictures or none.
    producer->Fail(Op::Dequeue, -12, 1, 2);
    EXPECT_EQ(kFail, Dequeue(pics, 3));
    EXPECT_EQ(0, producer->DequeuedCount());
    EXPECT_EQ(2u, producer->Cancels().size());
    EXPECT_EQ(0u, sink->BufferMapSize());
    ASSERT_EQ(0, Dequeue(pics, 3));
    EXPECT_EQ(3, producer->DequeuedCount());
    EXPECT_TRUE(log.contains("VSINK dequeue used time:"));
}

TEST_F(VideoSink, CancelGivesBackEveryKnownPictureAndReportsAFailedOne) {
    MakeSink();
    LQ_SVR_PICTURE_S pics[3] = {};
    ASSERT_EQ(0, Dequeue(pics, 3));
    // The unknown picture sits second, so the test shows that the loop goes on past it. It is
    // logged without reaching the producer, which therefore sees three cancels for four entries.
    LQ_SVR_PICTURE_S list[4] = {pics[0], {}, pics[1], pics[2]};
    list[1].s32PhyAddr = 999;
    producer->Fail(Op::Cancel, -22, 1, 1);  // the second real cancel fails
    EXPECT_EQ(kFail, hooks->cancel(hooks, list, 4));
    EXPECT_TRUE(log.contains("Invalid picture to cancel, handle:999"));
    EXPECT_TRUE(log.contains("cancelBuffer failed, slot:"));
    EXPECT_EQ(3u, producer->Count("cancelBuffer"));
    EXPECT_EQ(1, producer->DequeuedCount());  // the one whose cancel failed
    // The map entry is dropped even when the producer refuses the cancel. That buffer stays
    // dequeued on the producer's side, which is why the count is still 1 after the extra dequeue
    // and cancel below.
    EXPECT_EQ(0u, sink->BufferMapSize());
    ASSERT_EQ(0, Dequeue(pics, 1));
    EXPECT_EQ(0, hooks->cancel(hooks, pics, 1));
    EXPECT_EQ(1, producer->DequeuedCount());
    EXPECT_EQ(kFail, hooks->cancel(hooks, nullptr, 1));
    EXPECT_TRUE(log.contains("pics is null!"));
}

TEST_F(VideoSink, ControlCommands) {
    // View type 0 adds the no-AFBC usage bit and connects as controlled by the app; the tests with
    // view type 1 expect neither.
    MakeSink(0);
    EXPECT_EQ(LqVSink::kUsageRender | LqVSink::kUsageNoAfbc, sink->GetUsage());
    EXPECT_EQ(3, producer->ConnectedApi());
    EXPECT_TRUE(producer->ControlledByApp());
    int32_t undequeued = -1;
    ASSERT_EQ(0, hooks->control(hooks, 5, &undequeued));
    EXPECT_EQ(2, undequeued);
    // The producer gets the picture count less the undequeued buffers: 6 - 2 = 4. A count of 2
    // would leave 0, so it is not forwarded, yet the command still reports success, as it does
    // when the producer refuses.
    ASSERT_EQ(0, hooks->control(hooks, 2, 6));
    EXPECT_EQ(4, producer->MaxDequeued());
    // A picture count at or below the undequeued count is refused before the producer sees it.
    size_t calls = producer->Count("setMaxDequeuedBufferCount");
    EXPECT_EQ(0, hooks->control(hooks, 2, 2));
    EXPECT_EQ(calls, producer->Count("setMaxDequeuedBufferCount"));
    producer->Fail(Op::SetMaxDequeued, -22);
    EXPECT_EQ(0, hooks->control(hooks, 2, 5));
    EXPECT_TRUE(log.contains("setMaxDequeuedBufferCount failed"));
    ASSERT_EQ(0, hooks->control(hooks, 4, 1, 2, 3, 4));
    int32_t crop[4];
    sink->GetCrop(crop);
    EXPECT_EQ(4, crop[3]);
    ASSERT_EQ(0, hooks->control(hooks, 7, 3));
    EXPECT_EQ(LqVSink::kUsageProtected | LqVSink::kUsageYuv10Bit,
              sink->GetUsage() & (LqVSink::kUsageProtected | LqVSink::kUsageYuv10Bit));
    // The hook is variadic, so argument types are not checked by the compiler; command 8 is given
    // a pointer to a 64-bit variable, whereas command 5 takes a 32-bit one.
    uint64_t gpu = 0;
    ASSERT_EQ(0, hooks->control(hooks, 8, &gpu));
    EXPECT_EQ(1u, gpu);
    EXPECT_EQ(0, hooks->control(hooks, 1, 5));
    EXPECT_EQ(0, hooks->control(hooks, 3));
    EXPECT_EQ(0, hooks->control(hooks, 6));
    EXPECT_EQ(kFail, hooks->control(hooks, 9));
    producer->Fail(Op::Query, -22);
    // A failed query returns -1, unlike the unknown command 9 above, which returns the general
    // failure value.
    EXPECT_EQ(-1, hooks->control(hooks, 5, &undequeued));
    EXPECT_TRUE(log.contains("query MIN_UNDEQUEUED_BUFFERS failed, resultQuery:-22"));
}

TEST_F(VideoSink, UndequeuedCountGainsThreeWhileTheInitialUsageStands) {
    // The producer is passed to the constructor and no size is set, so the usage keeps its initial
    // value. The reported count is then the producer's 2 plus 3.
    sink = new LqVSink(producer, 1);
    hooks = sink->GetHookRecord();
    int32_t undequeued = -1;
    ASSERT_EQ(0, hooks->control(hooks, 5, &undequeued));
    EXPECT_EQ(5, undequeued);
    EXPECT_TRUE(log.contains("undequeue cnt:5, usage:40000000"));
}

TEST_F(VideoSink, DimensionsReconnectTheSurface) {
    // A size of 2 x 4 is a special case: the sink switches to format 2 and keeps 1 x 1 as its
    // size. The recorded dequeue arguments confirm that width, height, format and usage reach the
    // producer that way.
    MakeSink(1, 2, 4);
    EXPECT_EQ(2, sink->GetFormat());
    EXPECT_EQ(1, sink->GetWidth());
    EXPECT_EQ(1, sink->GetHeight());
    EXPECT_FALSE(producer->ControlledByApp());
    LQ_SVR_PICTURE_S pic{};
    ASSERT_EQ(0, Dequeue(&pic));
    auto calls = producer->Calls();
    auto dq = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == "dequeueBuffer"; });
    ASSERT_NE(calls.end(), dq);
    EXPECT_EQ((std::vector<int64_t>{1, 1, 2, 0x200}), dq->args);
    // Too large: refused and not kept, the surface is left connected.
    size_t connects = producer->Count("connect");
    // One past the limit of 8192. The refusal has to come before the disconnect and before the
    // size is stored; 8192 itself is accepted below.
    EXPECT_EQ(-1, hooks->control(hooks, 0, 8193, 100));
    EXPECT_TRUE(log.contains("w * h: 8193 * 100 is too large, not support"));
    EXPECT_EQ(1, sink->GetWidth());
    EXPECT_EQ(connects, producer->Count("connect"));
    EXPECT_EQ(0, hooks->control(hooks, 0, 8192, 100));
    // Reconnection failures.
    producer->Fail(Op::Disconnect, -22);
    EXPECT_EQ(kFail, hooks->control(hooks, 0, 64, 64));
    EXPECT_TRUE(log.contains("disconnect failed, -22 HStatus"));
    // Status -19 shares one message with bad value, while other statuses such as -12 get a plain
    // one. Each attempt follows a failed one, so a failed reconnection must not stop the next from
    // being tried.
    producer->Fail(Op::Connect, -19);
    EXPECT_EQ(kFail, hooks->control(hooks, 0, 64, 64));
    EXPECT_TRUE(log.contains("connect failed, -19 HStatus NO_INIT-BAD_VALUE"));
    producer->Fail(Op::Connect, -12);
    EXPECT_EQ(kFail, hooks->control(hooks, 0, 64, 64));
    EXPECT_TRUE(log.contains("connect failed, -12"));
}

TEST_F(VideoSink, WithoutProducerEveryHookFails) {
    sink = new LqVSink(nullptr, 2);
    hooks = sink->GetHookRecord();
    LQ_SVR_PICTURE_S pic{};
    EXPECT_EQ(kFail, hooks->dequeue(hooks, &pic, 1));
    EXPECT_TRUE(log.contains("native window did not set or pics null"));
    EXPECT_EQ(kFail, hooks->queue(hooks, &pic));
    EXPECT_EQ(kFail, hooks->cancel(hooks, &pic, 1));
    EXPECT_EQ(kFail, hooks->control(hooks, 0, 64, 64));
    EXPECT_TRUE(log.contains("hBufferProducer did not set"));
    EXPECT_EQ(kFail, hooks->control(hooks, 1, 1));
    EXPECT_EQ(kFail, hooks->control(hooks, 2, 4));
    EXPECT_EQ(kFail, hooks->control(hooks, 7, 1));
    // Prepare is the exception among the hooks: it succeeds without a producer. Clearing the
    // producer also counts as success.
    EXPECT_EQ(0, hooks->prepare(hooks, &pic));
    EXPECT_EQ(0, sink->SetHGraphicBufferProducer(nullptr, 0));
    EXPECT_TRUE(log.contains("bufferProducer has cleared"));
}

TEST_F(VideoSink, DestroyingWithPicturesOutIsLogged) {
    MakeSink();
    LQ_SVR_PICTURE_S pic{};
    ASSERT_EQ(0, Dequeue(&pic));
    // The fixture holds the last reference, so the destructor runs right here while one picture is
    // still in the map.
    sink.clear();
    EXPECT_TRUE(log.contains("destroying LqVSink"));
    EXPECT_TRUE(log.contains("Error! VSink buffer mapper crashed"));
}

TEST_F(VideoSink, FramesTravelToAProducerInAnotherDomain) {
    sp<BinderDomain> consumer = BinderDomain::create("client-app");
    sp<HGraphicBufferProducer> proxy = yqgfx::ServeRemotely(producer, consumer, "video-sink-remote");
    ASSERT_NE(nullptr, proxy.get());
    // Counted before the sink exists, so that descriptors leaked by any of the dequeued fences or
    // cloned handles show up in the comparison at the end.
    int fds = yqgfx::CountOpenFds();
    producer->SetDequeueFence(FenceKind::Signalled);
    MakeSink(1, 64, 32, proxy);
    for (int i = 0; i < 5; ++i) {
        LQ_SVR_PICTURE_S pic{};
        ASSERT_EQ(0, Dequeue(&pic));
        pic.s32Rotation = 90;
        ASSERT_EQ(0, Queue(&pic));
    }
    auto frames = producer->Frames();
    ASSERT_EQ(5u, frames.size());
    EXPECT_EQ("client-app", frames[4].domain);
    EXPECT_EQ(4u, frames[4].transform);
    // Status failures cross the transport as statuses.
    producer->Fail(Op::Queue, -22);
    LQ_SVR_PICTURE_S pic{};
    ASSERT_EQ(0, Dequeue(&pic));
    EXPECT_EQ(kFail, Queue(&pic));
    EXPECT_TRUE(log.contains("cannot queue buffer -22"));
    // The cancel succeeds after the failed queue, which shows that a picture stays known to the
    // sink until it has been queued successfully or cancelled.
    EXPECT_EQ(0, hooks->cancel(hooks, &pic, 1));
    // A transport failure of the dequeue.
    BinderDomain::failNextTransactions(DEAD_OBJECT);
    EXPECT_EQ(kFail, Dequeue(&pic));
    EXPECT_TRUE(log.contains("cannot dequeue buffer -32"));
    sink.clear();
    // Fence descriptors and buffer clones are all released (slots keep nothing after the sink).
    // (the consumer keeps one descriptor per buffer it allocated)
    EXPECT_LE(yqgfx::CountOpenFds(), fds + static_cast<int>(producer->Allocations()));
    consumer->kill();
}

TEST(VideoConversion, StatusesFencesAndHandles) {
    status_t s = 0;
    EXPECT_TRUE(H2b(HStatus::UNKNOWN_ERROR, s));
    EXPECT_EQ(UNKNOWN_ERROR, s);
    H2b(static_cast<HStatus>(-1), s);
    EXPECT_EQ(UNKNOWN_ERROR, s);
    H2b(static_cast<HStatus>(-5), s);
    EXPECT_EQ(WOULD_BLOCK, s);
    H2b(HStatus::TIMED_OUT, s);
    EXPECT_EQ(-110, s);

    int fd = yqgfx::MakeFenceFd(true);
    native_handle_t* one = native_handle_create(1, 0);
    one->data[0] = fd;
    sp<Fence> fence;
    ASSERT_TRUE(H2b(hidl_handle(one), fence));
    EXPECT_NE(fd, fence->get());  // a duplicate
    EXPECT_GT(fcntl(fence->get(), F_GETFD), -1);
    sp<Fence> empty;
    ASSERT_TRUE(H2b(hidl_handle(), empty));
    EXPECT_FALSE(empty->isValid());
    native_handle_t* withInt = native_handle_create(1, 1);
    // Both handles name the same descriptor, but it is owned by the first one. Deleting this
    // handle frees just the structure, so the descriptor is closed once, at the end.
    withInt->data[0] = fd;
    sp<Fence> bad;
    EXPECT_FALSE(H2b(hidl_handle(withInt), bad));
    native_handle_delete(withInt);

    {
        HFenceWrapper w;
        ASSERT_TRUE(B2h(fence, &w));
        ASSERT_NE(nullptr, w.GetHandle().getNativeHandle());
        EXPECT_EQ(fence->get(), w.GetHandle().getNativeHandle()->data[0]);
        // Converting a null fence into a wrapper already in use must replace the old handle with
        // none. The next call fills it again, so both replacement and destruction are covered
        // before the fence is checked to be still open.
        ASSERT_TRUE(B2h(nullptr, &w));
        EXPECT_EQ(nullptr, w.GetHandle().getNativeHandle());
        ASSERT_TRUE(B2h(fence, &w));
    }
    EXPECT_GT(fcntl(fence->get(), F_GETFD), -1);  // the wrapper never closes the fence
    // Close comes before delete, because deleting frees the structure that holds the descriptor
    // number without closing it.
    native_handle_close(one);
    native_handle_delete(one);

    // A zeroed hardware buffer has no handle to clone, so the conversion has to fail.
    HHardwareBuffer hb{};
    sp<GraphicBuffer> gb;
    EXPECT_FALSE(H2b(hb, gb));
}
