// The graphics stand-ins: buffers over memfd memory, fences, mapper, and the producer stand-in
// served across binder domains.
#include <gtest/gtest.h>

#include <android/hardware_buffer.h>
#include <errno.h>
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>
#include <ui/GraphicBufferMapper.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/allocator.h>
#include <yqgfx/testing.h>

#include <string.h>
#include <unistd.h>

using namespace android;
using android::hardware::BinderDomain;
using android::hardware::hidl_handle;
namespace bq = android::hardware::graphics::bufferqueue::V2_0;
using yqgfx::FakeGraphicBufferProducer;

namespace {

// Dequeues, requests and locks one buffer through `p`, writes `fill` over it and queues it.
int32_t DrawOneFrame(const sp<bq::IGraphicBufferProducer>& p, uint8_t fill) {
    int32_t slot = -1;
    bq::Status st = bq::Status::UNKNOWN_ERROR;
    EXPECT_TRUE(p->dequeueBuffer({64, 32, 1, 0x33}, [&](bq::Status s, int32_t sl, const hidl_handle&,
                                                       const bq::IGraphicBufferProducer::DequeueBufferOutput&) {
                     st = s;
                     slot = sl;
                 }).isOk());
    EXPECT_EQ(bq::Status::OK, st);
    sp<GraphicBuffer> gb;
    EXPECT_TRUE(p->requestBuffer(slot, [&](bq::Status s, const bq::HardwareBuffer& hb, uint32_t) {
                     ASSERT_EQ(bq::Status::OK, s);
                     AHardwareBuffer_Desc d{hb.width, hb.height, hb.layers, hb.format, hb.usage, hb.stride, 0, 0};
                     AHardwareBuffer* ahb = nullptr;
                     ASSERT_EQ(0, AHardwareBuffer_createFromHandle(
                                          &d, hb.nativeHandle.getNativeHandle(),
                                          AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_CLONE, &ahb));
                     gb = GraphicBuffer::fromAHardwareBuffer(ahb);
                     AHardwareBuffer_release(ahb);
                 }).isOk());
    if (gb == nullptr) return -1;
    void* px = nullptr;
    EXPECT_EQ(OK, gb->lock(GraphicBuffer::USAGE_SW_WRITE_OFTEN, Rect(64, 32), &px));
    if (px != nullptr) memset(px, fill, gb->getStride() * gb->getHeight() * 4);
    EXPECT_EQ(OK, gb->unlock());
    bq::IGraphicBufferProducer::QueueBufferInput in{};
    in.crop = {0, 0, 64, 32};
    in.transform = 4;
    in.timestamp = 1234;
    EXPECT_TRUE(p->queueBuffer(slot, in, [&](bq::Status s, const auto&) { st = s; }).isOk());
    EXPECT_EQ(bq::Status::OK, st);
    return slot;
}

}  // namespace

TEST(VideoGraphics, FramesDrawnInAnotherDomainAreReadBackWithTheirQueueData) {
    int fdsBefore = yqgfx::CountOpenFds();
    size_t liveBefore = yqgfx::LiveAllocations();
    {
        sp<FakeGraphicBufferProducer> producer = new FakeGraphicBufferProducer;
        sp<BinderDomain> consumer = BinderDomain::create("surfaceflinger");
        sp<bq::IGraphicBufferProducer> client = yqgfx::ServeRemotely(producer, consumer, "video-graphics");
        ASSERT_NE(nullptr, client.get());
        ASSERT_TRUE(client->isRemote());
        DrawOneFrame(client, 0x5a);
        DrawOneFrame(client, 0x11);
        std::vector<yqgfx::QueuedFrame> frames = producer->Frames();
        ASSERT_EQ(2u, frames.size());
        EXPECT_EQ("surfaceflinger", frames[0].domain);
        EXPECT_EQ(64u, frames[0].width);
        EXPECT_EQ(64u, frames[0].stride);
        EXPECT_EQ(1, frames[0].format);
        EXPECT_EQ(Rect(0, 0, 64, 32), frames[0].crop);
        EXPECT_EQ(4u, frames[0].transform);
        EXPECT_EQ(1234, frames[0].timestamp);
        EXPECT_EQ(0x5a, frames[0].pixels[0]);
        EXPECT_EQ(0x5a, frames[0].pixels[64 * 32 * 4 - 1]);
        EXPECT_EQ(0x11, frames[1].pixels[100]);
        EXPECT_EQ(0, producer->DequeuedCount());
        EXPECT_EQ(0u, GraphicBufferMapper::get().lockedCount());
        consumer->kill();
    }
    BinderDomain::flushAll();
    EXPECT_EQ(liveBefore, yqgfx::LiveAllocations());
    EXPECT_EQ(fdsBefore, yqgfx::CountOpenFds());
}

TEST(VideoGraphics, FencesSignalOrTimeOut) {
    yqgfx::SetFenceWaitForTest(yqgfx::PollFenceNow);
    sp<Fence> none = new Fence;
    EXPECT_EQ(OK, none->wait(10));
    sp<Fence> done = new Fence(yqgfx::MakeFenceFd(true));
    EXPECT_EQ(OK, done->wait(10));
    int fd = yqgfx::MakeFenceFd(false);
    sp<Fence> pending = new Fence(fd);
    EXPECT_EQ(-ETIME, pending->wait(10));
    yqgfx::SignalFence(fd);
    EXPECT_EQ(OK, pending->wait(10));
    int copy = pending->dup();
    EXPECT_NE(fd, copy);
    close(copy);
    yqgfx::SetFenceWaitForTest(nullptr);
}

TEST(VideoGraphics, InjectedFailuresAnswerStatusesOrFailTheTransport) {
    sp<FakeGraphicBufferProducer> p = new FakeGraphicBufferProducer;
    p->Fail(yqgfx::Op::Dequeue, -110);
    p->FailTransport(yqgfx::Op::Cancel);
    bq::Status st = bq::Status::OK;
    ASSERT_TRUE(p->dequeueBuffer({0, 0, 0, 0}, [&](bq::Status s, int32_t, const hidl_handle&, const auto&) {
                     st = s;
                 }).isOk());
    EXPECT_EQ(bq::Status::TIMED_OUT, st);
    EXPECT_FALSE(p->cancelBuffer(0, hidl_handle()).isOk());
    EXPECT_EQ(bq::Status::BAD_VALUE, static_cast<bq::Status>(p->cancelBuffer(0, hidl_handle())));

    sp<GraphicBuffer> gb = new GraphicBuffer(16, 16, 1, 1, 0x33);
    ASSERT_EQ(OK, gb->initCheck());
    p->Fail(yqgfx::Op::Lock, -22);
    void* px = nullptr;
    EXPECT_EQ(-22, gb->lock(0x33, &px));
    EXPECT_EQ(OK, gb->lock(0x33, &px));
    EXPECT_EQ(OK, gb->unlock());
}

TEST(VideoGraphics, ScriptedDequeuesAnswerSlotsAndFences) {
    sp<FakeGraphicBufferProducer> p = new FakeGraphicBufferProducer;
    p->ScriptDequeue({64, yqgfx::FenceKind::None, false});
    p->ScriptDequeue({-1, yqgfx::FenceKind::Invalid, false});
    int32_t slot = -1;
    int fds = -1;
    auto dq = [&] {
        ASSERT_TRUE(p->dequeueBuffer({0, 0, 0, 0}, [&](bq::Status, int32_t s, const hidl_handle& f, const auto&) {
                         slot = s;
                         fds = f.getNativeHandle() ? f.getNativeHandle()->numFds : 0;
                     }).isOk());
    };
    dq();
    EXPECT_EQ(64, slot);
    EXPECT_EQ(0, p->DequeuedCount());
    dq();
    EXPECT_EQ(2, fds);
    EXPECT_TRUE(p->IsDequeued(slot));
    EXPECT_EQ(bq::Status::OK, static_cast<bq::Status>(p->cancelBuffer(slot, hidl_handle())));
    EXPECT_EQ(0, p->DequeuedCount());
}
