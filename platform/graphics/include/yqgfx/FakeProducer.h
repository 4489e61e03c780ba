// A buffer queue consumer for tests: serves android.hardware.graphics.bufferqueue@2.0::
// IGraphicBufferProducer with real memory buffers of the host allocator, consumes every queued
// buffer at once (keeping a snapshot of it) and lets a test script statuses, slots and fences.
//
// Transport failures (FailTransport) are answered as a failed Return, which only a caller that
// holds the producer object itself sees; across binder domains use
// BinderDomain::failNextTransactions instead.
#pragma once

#include <android/hardware/graphics/bufferqueue/2.0/IGraphicBufferProducer.h>
#include <hwbinder/BinderDomain.h>
#include <ui/Rect.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace yqgfx {

namespace bq = ::android::hardware::graphics::bufferqueue::V2_0;
using ::android::sp;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;

enum class Op { Dequeue, Request, Queue, Cancel, Connect, Disconnect, SetMaxDequeued, Query, Lock };

enum class FenceKind {
    None,       // empty handle
    Signalled,  // an fd that has signalled
    Pending,    // an fd that never signals (waits time out)
    Invalid,    // a handle with two descriptors (not a fence)
};

// What the consumer saw of one queued buffer.
struct QueuedFrame {
    int32_t slot = -1;
    uint64_t frameNumber = 0;
    uint32_t width = 0, height = 0, stride = 0;
    int32_t format = 0;
    uint64_t usage = 0;
    uint32_t addressWord = 0;         // the handle's word at byte 80
    std::vector<uint8_t> pixels;      // the whole buffer memory at queue time
    ::android::Rect crop;
    uint32_t transform = 0;
    uint32_t stickyTransform = 0;
    int64_t timestamp = 0;
    bool isAutoTimestamp = false;
    int32_t dataSpace = 0;
    int32_t scalingMode = 0;
    std::vector<::android::Rect> surfaceDamage;
    bool hadFence = false;
    std::string domain;               // binder domain the call ran in
};

struct CancelRecord {
    int32_t slot = -1;
    bool hadFence = false;
    int32_t status = 0;
};

struct ProducerCall {
    std::string op;                   // method name
    std::vector<int64_t> args;
    std::string domain;
};

// Answer of one dequeue, when scripted.
struct DequeueScript {
    int32_t slot = -1;                // report this slot number (no slot is taken); -1: normal
    FenceKind fence = FenceKind::None;
    bool forceReallocation = false;
};

// What requestBuffer replies misstate, as a faulty or hostile producer would: a stride or
// height other than the buffer's (0 keeps the true one), or a handle whose size word says
// `handleSize` bytes or whose height word says `handleHeight` rows (-1 keeps them).
struct RequestTamper {
    uint32_t stride = 0;
    uint32_t height = 0;
    int32_t handleSize = -1;
    int32_t handleHeight = -1;
};

class FakeGraphicBufferProducer : public bq::IGraphicBufferProducer {
public:
    FakeGraphicBufferProducer();
    ~FakeGraphicBufferProducer() override;

    // ---- consumer configuration
    void SetDefaultBufferSize(uint32_t width, uint32_t height);
    void SetDefaultFormat(int32_t format);
    void SetMinUndequeued(int32_t count);
    void SetUniqueId(uint64_t id);
    // Answer of query(what) instead of the consumer's own value.
    void SetQueryAnswer(int32_t what, int32_t result, int32_t value);
    void SetDequeueFence(FenceKind kind);            // for every dequeue not scripted
    void ScriptDequeue(const DequeueScript& script);  // next dequeues, in order
    void TamperRequests(const RequestTamper& tamper);  // every later requestBuffer reply

    // ---- failures: `times` calls (after `skip` good ones) answer the status / fail the
    // transport. Op::Lock fails GraphicBufferMapper locks of any buffer.
    void Fail(Op op, int32_t status, int times = 1, int skip = 0);
    void FailTransport(Op op, int times = 1, int skip = 0);
    void ClearFailures();

    // How much of each queued frame is kept: at most `limit` frames (the oldest go first), and
    // their pixels only when `pixels` (benchmarks keep neither).
    void SetFrameRecording(size_t limit, bool pixels);

    // ---- what happened
    // Every recorded frame (a copy of each, with its pixels): for tests that look at a short
    // sequence. LastFrame and FrameCount copy at most one frame.
    std::vector<QueuedFrame> Frames() const;
    // The last frame queued, when it was recorded (frameNumber 0 when none was).
    QueuedFrame LastFrame() const;
    // Frames queued so far, recorded or not (the last one's frame number).
    uint64_t FrameCount() const;
    std::vector<CancelRecord> Cancels() const;
    std::vector<ProducerCall> Calls() const;
    size_t Count(const std::string& op) const;
    int32_t DequeuedCount() const;                   // slots the producer side holds now
    bool IsDequeued(int32_t slot) const;
    int32_t MaxDequeued() const;
    int32_t ConnectedApi() const;                    // 0 when not connected
    bool ControlledByApp() const;
    size_t Allocations() const;                      // buffers allocated so far
    // Writes into a slot's memory as the consumer sees it (for read-back tests).
    std::vector<uint8_t> SlotMemory(int32_t slot) const;
    uint32_t SlotAddressWord(int32_t slot) const;

    // ---- IGraphicBufferProducer
    Return<bq::Status> setMaxDequeuedBufferCount(int32_t maxDequeuedBuffers) override;
    Return<void> requestBuffer(int32_t slot, requestBuffer_cb _hidl_cb) override;
    Return<bq::Status> setAsyncMode(bool async) override;
    Return<void> dequeueBuffer(const DequeueBufferInput& input, dequeueBuffer_cb _hidl_cb) override;
    Return<bq::Status> detachBuffer(int32_t slot) override;
    Return<void> detachNextBuffer(detachNextBuffer_cb _hidl_cb) override;
    Return<void> attachBuffer(const bq::HardwareBuffer& buffer, uint32_t generationNumber,
                              attachBuffer_cb _hidl_cb) override;
    Return<void> queueBuffer(int32_t slot, const QueueBufferInput& input,
                             queueBuffer_cb _hidl_cb) override;
    Return<bq::Status> cancelBuffer(int32_t slot, const hidl_handle& fence) override;
    Return<void> query(int32_t what, query_cb _hidl_cb) override;
    Return<void> connect(const sp<bq::IProducerListener>& listener, bq::ConnectionType api,
                         bool producerControlledByApp, connect_cb _hidl_cb) override;
    Return<bq::Status> disconnect(bq::ConnectionType api) override;
    Return<bq::Status> allocateBuffers(uint32_t width, uint32_t height,
                                       ::android::hardware::graphics::common::V1_0::PixelFormat format,
                                       uint64_t usage) override;
    Return<bq::Status> allowAllocation(bool allow) override;
    Return<bq::Status> setGenerationNumber(uint32_t generationNumber) override;
    Return<bq::Status> setDequeueTimeout(int64_t timeoutNs) override;
    Return<uint64_t> getUniqueId() override;
    Return<void> getConsumerName(getConsumerName_cb _hidl_cb) override;

private:
    struct Slot {
        native_handle_t* handle = nullptr;
        void* mapped = nullptr;
        size_t size = 0;
        uint32_t width = 0, height = 0;
        int32_t format = 0;
        uint64_t usage = 0;
        bool dequeued = false;
        bool requested = false;
    };
    struct Failure {
        Op op;
        int32_t status;
        bool transport;
        int times;
        int skip;
    };
    enum class Injected { None, Status, Transport };

    Injected TakeFailure(Op op, int32_t* status);  // under mLock
    void Record(const char* op, std::vector<int64_t> args);
    void FreeSlot(Slot& s);
    QueueBufferOutput OutputLocked() const;

    mutable std::mutex mLock;
    Slot mSlots[64];
    uint32_t mDefaultWidth = 320, mDefaultHeight = 180;
    int32_t mDefaultFormat = 1;
    int32_t mMinUndequeued = 2;
    int32_t mMaxDequeued = 4;
    int32_t mNextSlot = 0;
    int32_t mConnectedApi = 0;
    bool mControlledByApp = false;
    uint32_t mGeneration = 0;
    uint64_t mUniqueId = 0;
    uint64_t mFrameNumber = 0;
    size_t mAllocations = 0;
    FenceKind mDequeueFence = FenceKind::None;
    std::deque<DequeueScript> mScripts;
    RequestTamper mTamper;
    std::vector<Failure> mFailures;
    std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> mQueryAnswers;
    std::vector<QueuedFrame> mFrames;
    size_t mFrameLimit = SIZE_MAX;
    bool mFramePixels = true;
    std::vector<CancelRecord> mCancels;
    std::vector<ProducerCall> mCalls;
};

// Serves `producer` from `domain` (registered under `instance`) and answers the client proxy
// that the calling thread's domain sees.
sp<bq::IGraphicBufferProducer> ServeRemotely(const sp<FakeGraphicBufferProducer>& producer,
                                             const sp<::android::hardware::BinderDomain>& domain,
                                             const std::string& instance);

}  // namespace yqgfx
