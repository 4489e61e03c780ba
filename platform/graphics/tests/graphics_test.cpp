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
    // Both start values mean failure, so a callback that never runs leaves an error status for the
    // first status check to catch.
    int32_t slot = -1;
    bq::Status st = bq::Status::UNKNOWN_ERROR;
    // HIDL hands several results back through a synchronous callback, so the locals captured by
    // reference are filled in by the time the call returns.
    EXPECT_TRUE(p->dequeueBuffer({64, 32, 1, 0x33}, [&](bq::Status s, int32_t sl, const hidl_handle&,
                                                       const bq::IGraphicBufferProducer::DequeueBufferOutput&) {
                     st = s;
                     slot = sl;
                 }).isOk());
    EXPECT_EQ(bq::Status::OK, st);
    sp<GraphicBuffer> gb;
    EXPECT_TRUE(p->requestBuffer(slot, [&](bq::Status s, const bq::HardwareBuffer& hb, uint32_t) {
                     // An ASSERT inside the lambda leaves only the lambda. The buffer then stays
                     // null, and the null check after the call turns that into a return of -1.
                     ASSERT_EQ(bq::Status::OK, s);
                     AHardwareBuffer_Desc d{hb.width, hb.height, hb.layers, hb.format, hb.usage, hb.stride, 0, 0};
                     AHardwareBuffer* ahb = nullptr;
                     // The clone method duplicates the handle, so the one received in the callback
                     // stays with its owner and the buffer remains usable after the callback ends.
                     ASSERT_EQ(0, AHardwareBuffer_createFromHandle(
                                          &d, hb.nativeHandle.getNativeHandle(),
                                          AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_CLONE, &ahb));
                     gb = GraphicBuffer::fromAHardwareBuffer(ahb);
                     // The strong pointer holds its own reference by now, so this drops only the
                     // one obtained at creation.
                     AHardwareBuffer_release(ahb);
                 }).isOk());
    if (gb == nullptr) return -1;
    void* px = nullptr;
    EXPECT_EQ(OK, gb->lock(GraphicBuffer::USAGE_SW_WRITE_OFTEN, Rect(64, 32), &px));
    // Stride counts pixels, and each pixel takes 4 bytes. With a stride of 64 and 32 rows this
    // fills 64 * 32 * 4 = 8192 bytes, including any row padding.
    if (px != nullptr) memset(px, fill, gb->getStride() * gb->getHeight() * 4);
    EXPECT_EQ(OK, gb->unlock());
    bq::IGraphicBufferProducer::QueueBufferInput in{};
    in.crop = {0, 0, 64, 32};
    // Transform and timestamp are arbitrary but distinct from zero, so the test that reads the
    // frames back can tell they travelled with the buffer.
    in.transform = 4;
    in.timestamp = 1234;
    EXPECT_TRUE(p->queueBuffer(slot, in, [&](bq::Status s, const auto&) { st = s; }).isOk());
    EXPECT_EQ(bq::Status::OK, st);
    return slot;
}

}  // namespace

TEST(VideoGraphics, FramesDrawnInAnotherDomainAreReadBackWithTheirQueueData) {
    // Both baselines are taken before the producer or the domain exists. The inner block then
    // drops the client, the producer and the copied frames before the counts are compared.
    int fdsBefore = yqgfx::CountOpenFds();
    size_t liveBefore = yqgfx::LiveAllocations();
    {
        sp<FakeGraphicBufferProducer> producer = new FakeGraphicBufferProducer;
        sp<BinderDomain> consumer = BinderDomain::create("surfaceflinger");
        sp<bq::IGraphicBufferProducer> client = yqgfx::ServeRemotely(producer, consumer, "video-graphics");
        ASSERT_NE(nullptr, client.get());
        // A local object would pass the frame checks without crossing a binder domain, so the test
        // insists on a proxy first.
        ASSERT_TRUE(client->isRemote());
        DrawOneFrame(client, 0x5a);
        DrawOneFrame(client, 0x11);
        std::vector<yqgfx::QueuedFrame> frames = producer->Frames();
        // This has to be an ASSERT, because the checks below index frames 0 and 1.
        ASSERT_EQ(2u, frames.size());
        EXPECT_EQ("surfaceflinger", frames[0].domain);
        EXPECT_EQ(64u, frames[0].width);
        EXPECT_EQ(64u, frames[0].stride);
        EXPECT_EQ(1, frames[0].format);
        EXPECT_EQ(Rect(0, 0, 64, 32), frames[0].crop);
        EXPECT_EQ(4u, frames[0].transform);
        EXPECT_EQ(1234, frames[0].timestamp);
        EXPECT_EQ(0x5a, frames[0].pixels[0]);
        // Byte 8191 is the last of the 64 x 32 frame, so together with byte 0 it shows that the
        // read-back spans the whole buffer.
        EXPECT_EQ(0x5a, frames[0].pixels[64 * 32 * 4 - 1]);
        EXPECT_EQ(0x11, frames[1].pixels[100]);
        // Queueing gives up the slot, so after two complete frames no slot is still held and no
        // buffer is still locked.
        EXPECT_EQ(0, producer->DequeuedCount());
        EXPECT_EQ(0u, GraphicBufferMapper::get().lockedCount());
        consumer->kill();
    }
    // The flush runs once the block has released its references and before the comparison, so that
    // releases still on their way between domains are counted.
    BinderDomain::flushAll();
    EXPECT_EQ(liveBefore, yqgfx::LiveAllocations());
    EXPECT_EQ(fdsBefore, yqgfx::CountOpenFds());
}

TEST(VideoGraphics, FencesSignalOrTimeOut) {
    // The replacement wait stays installed beyond this test's objects, so the last line has to
    // restore the default for other tests.
    yqgfx::SetFenceWaitForTest(yqgfx::PollFenceNow);
    sp<Fence> none = new Fence;
    // A fence without a descriptor has nothing to wait for and counts as signalled.
    EXPECT_EQ(OK, none->wait(10));
    sp<Fence> done = new Fence(yqgfx::MakeFenceFd(true));
    EXPECT_EQ(OK, done->wait(10));
    int fd = yqgfx::MakeFenceFd(false);
    sp<Fence> pending = new Fence(fd);
    // The timeout comes back as a negated errno. The same fence succeeds after signalling, so a
    // timed-out wait must not be remembered.
    EXPECT_EQ(-ETIME, pending->wait(10));
    yqgfx::SignalFence(fd);
    EXPECT_EQ(OK, pending->wait(10));
    // The duplicate belongs to the caller and is closed here, while the fence keeps and later
    // closes its own descriptor.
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
    // Success of the call covers the transport alone. The injected -110 arrives as a status in the
    // callback, where it reads as TIMED_OUT.
    ASSERT_TRUE(p->dequeueBuffer({0, 0, 0, 0}, [&](bq::Status s, int32_t, const hidl_handle&, const auto&) {
                     st = s;
                 }).isOk());
    EXPECT_EQ(bq::Status::TIMED_OUT, st);
    EXPECT_FALSE(p->cancelBuffer(0, hidl_handle()).isOk());
    // The transport failure was used up by the call before. This one reaches the producer, which
    // refuses slot 0 because the failed dequeue never handed it out.
    EXPECT_EQ(bq::Status::BAD_VALUE, static_cast<bq::Status>(p->cancelBuffer(0, hidl_handle())));

    sp<GraphicBuffer> gb = new GraphicBuffer(16, 16, 1, 1, 0x33);
    ASSERT_EQ(OK, gb->initCheck());
    // The failure is set on the producer yet hits a buffer that did not come from it. It applies
    // to one lock, so the next attempt succeeds.
    p->Fail(yqgfx::Op::Lock, -22);
    void* px = nullptr;
    EXPECT_EQ(-22, gb->lock(0x33, &px));
    EXPECT_EQ(OK, gb->lock(0x33, &px));
    EXPECT_EQ(OK, gb->unlock());
}

TEST(VideoGraphics, ScriptedDequeuesAnswerSlotsAndFences) {
    sp<FakeGraphicBufferProducer> p = new FakeGraphicBufferProducer;
    // Scripted answers are used in the order given. Slot 64 lies just past the usual range of 0 to
    // 63, and handing it out does not count as a dequeue.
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
    // A fence handle normally carries at most one descriptor, so two make it malformed. The slot
    // itself is really dequeued and must be cancelled to bring the count back to 0.
    EXPECT_EQ(2, fds);
    EXPECT_TRUE(p->IsDequeued(slot));
    EXPECT_EQ(bq::Status::OK, static_cast<bq::Status>(p->cancelBuffer(slot, hidl_handle())));
    EXPECT_EQ(0, p->DequeuedCount());
}

// Like a real mapper, the stand-in takes a handle only when its memory holds the buffer it is
// said to be: a producer cannot make a client write past the memory it mapped.
TEST(VideoGraphics, HandlesWhoseMemoryDoesNotCoverTheBufferAreRefused) {
    native_handle_t* h = yqgfx::AllocateHandle(64, 32, 1, 0x33);  // stride 64, 8192 bytes
    ASSERT_NE(nullptr, h);
    struct Case {
        const char* what;
        uint32_t width, height, stride;
        // In both words -1 means leave the handle as it is. The offset is compared with -1 rather
        // than tested for sign, so that -8 can be used as a case.
        int sizeWord, offsetWord;
        bool imports;
    } cases[] = {
            {"as allocated", 64, 32, 64, -1, -1, true},
            {"fewer rows", 64, 16, 64, -1, -1, true},
            {"stride larger than the memory", 64, 32, 4096, -1, -1, false},
            {"more rows than the memory", 64, 33, 64, -1, -1, false},
            {"width past the stride", 80, 32, 64, -1, -1, false},
            {"size word too small", 64, 32, 64, 4096, -1, false},
            {"offset leaves too little", 64, 32, 64, -1, 4, false},
            {"negative offset", 64, 32, 64, -1, -8, false},
    };
    // The allocation holds 8192 bytes. A stride of 4096 would need 4096 * 32 * 4 = 524288, 33 rows
    // need 8448, and an offset of 4 leaves 8188, so each of these is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case alters its own clone, which keeps the original handle intact for the next one.
        native_handle_t* copy = native_handle_clone(h);
        ASSERT_NE(nullptr, copy);
        private_handle_t* p = reinterpret_cast<private_handle_t*>(copy);
        if (c.sizeWord >= 0) p->size = c.sizeWord;
        if (c.offsetWord != -1) p->offset = c.offsetWord;
        AHardwareBuffer_Desc d{c.width, c.height, 1, 1, 0x33, c.stride, 0, 0};
        AHardwareBuffer* ahb = nullptr;
        int r = AHardwareBuffer_createFromHandle(&d, copy,
                                                 AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_CLONE,
                                                 &ahb);
        EXPECT_EQ(c.imports, r == 0);
        if (ahb != nullptr) AHardwareBuffer_release(ahb);
        // A wrapped handle is not imported, but its lock still checks the handle's own words.
        sp<GraphicBuffer> wrapped = new GraphicBuffer(copy, GraphicBuffer::WRAP_HANDLE, 64, 32, 1,
                                                      1, 0x33, 64);
        void* px = nullptr;
        status_t locked = wrapped->lock(GraphicBuffer::USAGE_SW_WRITE_OFTEN, &px);
        // The wrapper is built as 64 x 32 with stride 64 whatever the case says. Only altered size
        // or offset words can therefore fail the lock, while cases with just a wrong geometry
        // still lock.
        if (c.sizeWord >= 0 || c.offsetWord != -1) {
            EXPECT_NE(OK, locked);
            EXPECT_EQ(nullptr, px);
        } else {
            EXPECT_EQ(OK, locked);
            wrapped->unlock();
        }
        // Wrapping does not take ownership, so the wrapper goes first and the clone's descriptors
        // and memory are then released by hand.
        wrapped.clear();
        native_handle_close(copy);
        native_handle_delete(copy);
    }
    EXPECT_EQ(0u, GraphicBufferMapper::get().lockedCount());
    yqgfx::FreeHandle(h);
}

TEST(VideoGraphics, MappingsOutliveUnlockUntilTheBufferIsFreed) {
    const size_t mappedBefore = GraphicBufferMapper::get().mappedCount();
    sp<GraphicBuffer> a = new GraphicBuffer(16, 16, 1, 1, 0x33);
    sp<GraphicBuffer> b = new GraphicBuffer(16, 16, 1, 1, 0x33);
    ASSERT_EQ(OK, a->initCheck());
    ASSERT_EQ(OK, b->initCheck());
    void* first = nullptr;
    void* again = nullptr;
    ASSERT_EQ(OK, a->lock(0x33, &first));
    // Locks do not nest: a second lock is refused and leaves the first in force, so one unlock
    // suffices and another is an error.
    EXPECT_EQ(INVALID_OPERATION, a->lock(0x33, &again));
    memset(first, 0x7e, 16 * 16 * 4);
    EXPECT_EQ(OK, a->unlock());
    EXPECT_EQ(BAD_VALUE, a->unlock());
    EXPECT_EQ(0u, GraphicBufferMapper::get().lockedCount());
    // The count grows by one although two buffers exist, because a buffer is mapped at its first
    // lock and not when it is allocated.
    EXPECT_EQ(mappedBefore + 1, GraphicBufferMapper::get().mappedCount());
    ASSERT_EQ(OK, a->lock(0x33, &again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(0x7e, static_cast<uint8_t*>(again)[16 * 16 * 4 - 1]);
    EXPECT_EQ(OK, a->unlock());

    // One handle whose descriptor comes to name other memory maps that memory, not the old.
    void* px = nullptr;
    ASSERT_EQ(OK, b->lock(0x33, &px));
    memset(px, 0x21, 16 * 16 * 4);
    ASSERT_EQ(OK, b->unlock());
    // The clone has its own descriptor numbers, so redirecting one below leaves the buffer it was
    // cloned from untouched.
    native_handle_t* h = native_handle_clone(a->handle);
    ASSERT_NE(nullptr, h);
    sp<GraphicBuffer> wrapped = new GraphicBuffer(h, GraphicBuffer::WRAP_HANDLE, 16, 16, 1, 1,
                                                  0x33, static_cast<uint32_t>(a->getStride()));
    ASSERT_EQ(OK, wrapped->lock(0x33, &px));
    EXPECT_EQ(0x7e, static_cast<uint8_t*>(px)[0]);
    ASSERT_EQ(OK, wrapped->unlock());
    // The descriptor keeps its number but now refers to the other buffer's memory. A mapping
    // looked up by number alone would still show 0x7e here instead of 0x21.
    ASSERT_GE(dup2(b->handle->data[0], h->data[0]), 0);
    ASSERT_EQ(OK, wrapped->lock(0x33, &px));
    EXPECT_EQ(0x21, static_cast<uint8_t*>(px)[0]);
    ASSERT_EQ(OK, wrapped->unlock());

    wrapped.clear();
    native_handle_close(h);
    native_handle_delete(h);
    a.clear();
    b.clear();
    EXPECT_EQ(mappedBefore, GraphicBufferMapper::get().mappedCount());
}

// A 2-D engine reaches a buffer's memory by its address word only while the buffer is locked.
TEST(VideoGraphics, LockedBuffersAreFoundByTheirAddressWordOrDescriptor) {
    sp<GraphicBuffer> a = new GraphicBuffer(16, 8, 1, 1, 0x33);
    ASSERT_EQ(OK, a->initCheck());
    const private_handle_t* p = yq_gralloc_handle(a->handle);
    ASSERT_NE(nullptr, p);
    // The lookup takes a 32-bit word, so the address is cut to its low 32 bits.
    const uint32_t word = static_cast<uint32_t>(p->phy_addr);
    const size_t bytes = 16 * 8 * 4;
    GraphicBufferMapper& mapper = GraphicBufferMapper::get();
    EXPECT_EQ(nullptr, mapper.lockedMemory(word, bytes));
    void* px = nullptr;
    ASSERT_EQ(OK, a->lock(0x33, &px));
    EXPECT_EQ(px, mapper.lockedMemory(word, bytes));
    EXPECT_EQ(px, mapper.lockedMemory(static_cast<uint32_t>(p->fd), bytes));
    // The requested length is checked against the buffer's size, so asking for a single byte more
    // finds nothing.
    EXPECT_EQ(nullptr, mapper.lockedMemory(word, static_cast<size_t>(p->size) + 1));
    EXPECT_EQ(nullptr, mapper.lockedMemory(word + 0x10000u, 4));
    EXPECT_EQ(OK, a->unlock());
    EXPECT_EQ(nullptr, mapper.lockedMemory(word, bytes));
}
