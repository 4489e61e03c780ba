// Plays the consumer side of a buffer queue inside the process, so a test can inject failures,
// script answers and read back what was queued. A buffer goes from dequeueBuffer, which picks a
// slot and allocates when needed, to requestBuffer, which hands out its handle, and then to
// queueBuffer, which snapshots it and frees the slot at once, or to cancelBuffer. The interface
// methods record their call first, and those that take injected failures look for one next, before
// they touch any slot. All state sits under mLock, which is released before a client callback
// runs.
#define LOG_TAG "yqgfx_producer"

#include <yqgfx/FakeProducer.h>
#include <yqgfx/allocator.h>
#include <yqgfx/testing.h>

#include <hidl/Status.h>
#include <log/log.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace yqgfx {

using ::android::hardware::Status;
using ::android::hardware::Void;

namespace {

// Stored with each recorded call and queued frame, so a test can tell which domain it ran in. The
// name is empty when no domain is current.
std::string DomainName() {
    sp<::android::hardware::BinderDomain> d = ::android::hardware::BinderDomain::current();
    return d == nullptr ? std::string() : d->name();
}

// A fence handle for a dequeue answer (the caller deletes it with FreeFenceHandle).
native_handle_t* MakeFenceHandle(FenceKind kind) {
    // A null handle makes an empty hidl_handle, which is how an answer without a fence looks.
    if (kind == FenceKind::None) return nullptr;
    // Both descriptors are real and signalled, so only the count of two sets this handle apart
    // from a signalled fence, which has one.
    if (kind == FenceKind::Invalid) {
        native_handle_t* h = native_handle_create(2, 0);
        h->data[0] = MakeFenceFd(true);
        h->data[1] = MakeFenceFd(true);
        return h;
    }
    native_handle_t* h = native_handle_create(1, 0);
    // A kind that gets here and is not Signalled yields a pending descriptor, readable only after
    // SignalFence.
    h->data[0] = MakeFenceFd(kind == FenceKind::Signalled);
    return h;
}

// native_handle_delete frees just the struct, so the descriptors must be closed first or they
// would leak. Callers run this after the callback, because hidl_handle only borrows a raw handle.
void FreeFenceHandle(native_handle_t* h) {
    if (h == nullptr) return;
    native_handle_close(h);
    native_handle_delete(h);
}

// A handle without descriptors counts as no fence, the same as a null one.
bool HasFence(const hidl_handle& fence) {
    return fence.getNativeHandle() != nullptr && fence.getNativeHandle()->numFds > 0;
}

}  // namespace

// The counter is shared by all producers and incremented before use, so the first one gets
// 0x5500000001 and the next 0x5500000002. SetUniqueId can replace the value.
FakeGraphicBufferProducer::FakeGraphicBufferProducer() {
    static std::atomic<uint64_t> nextId{0x5500000000ull};
    mUniqueId = ++nextId;
}

// Slots are freed whether or not a client still has them dequeued.
FakeGraphicBufferProducer::~FakeGraphicBufferProducer() {
    for (Slot& s : mSlots) FreeSlot(s);
}

void FakeGraphicBufferProducer::FreeSlot(Slot& s) {
    if (s.mapped != nullptr) munmap(s.mapped, s.size);
    if (s.handle != nullptr) FreeHandle(s.handle);
    s = Slot();
}

// The caller must hold mLock; it is not taken here. Interface methods call this before any check,
// so failed and refused calls are counted too.
void FakeGraphicBufferProducer::Record(const char* op, std::vector<int64_t> args) {
    mCalls.push_back({op, std::move(args), DomainName()});
}

// The first entry for the op decides, and later entries for it wait until that one is used up.
// With times 2 and skip 1, the first call passes and brings skip to 0, the second and third fail,
// and the entry is then erased, so the fourth passes. The caller must hold mLock.
FakeGraphicBufferProducer::Injected FakeGraphicBufferProducer::TakeFailure(Op op, int32_t* status) {
    for (auto it = mFailures.begin(); it != mFailures.end(); ++it) {
        if (it->op != op) continue;
        if (it->skip > 0) {
            --it->skip;
            return Injected::None;
        }
        *status = it->status;
        // Read before the erase below, which invalidates the iterator.
        bool transport = it->transport;
        // An entry that starts with times at zero or less is never erased here, so it keeps
        // failing until ClearFailures.
        if (it->times > 0 && --it->times == 0) mFailures.erase(it);
        return transport ? Injected::Transport : Injected::Status;
    }
    return Injected::None;
}

// ---- configuration

void FakeGraphicBufferProducer::SetDefaultBufferSize(uint32_t w, uint32_t h) {
    std::lock_guard<std::mutex> g(mLock);
    mDefaultWidth = w;
    mDefaultHeight = h;
}

void FakeGraphicBufferProducer::SetDefaultFormat(int32_t format) {
    std::lock_guard<std::mutex> g(mLock);
    mDefaultFormat = format;
}

void FakeGraphicBufferProducer::SetMinUndequeued(int32_t count) {
    std::lock_guard<std::mutex> g(mLock);
    mMinUndequeued = count;
}

void FakeGraphicBufferProducer::SetUniqueId(uint64_t id) {
    std::lock_guard<std::mutex> g(mLock);
    mUniqueId = id;
}

// Answers pile up and query searches from the back, so a later answer for the same code overrides
// an earlier one.
void FakeGraphicBufferProducer::SetQueryAnswer(int32_t what, int32_t result, int32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    mQueryAnswers.push_back({what, {result, value}});
}

void FakeGraphicBufferProducer::SetDequeueFence(FenceKind kind) {
    std::lock_guard<std::mutex> g(mLock);
    mDequeueFence = kind;
}

// Scripts are used in the order added, one for each dequeue that no injected failure has ended
// first.
void FakeGraphicBufferProducer::ScriptDequeue(const DequeueScript& script) {
    std::lock_guard<std::mutex> g(mLock);
    mScripts.push_back(script);
}

// Locks do not pass through the producer, so their failures go to the buffer mapper's process-wide
// list and not to mFailures.
void FakeGraphicBufferProducer::Fail(Op op, int32_t status, int times, int skip) {
    if (op == Op::Lock) {
        FailLocks(status, times, skip);
        return;
    }
    std::lock_guard<std::mutex> g(mLock);
    mFailures.push_back({op, status, false, times, skip});
}

// The status is left at 0 because callers ignore it for a transport failure: they return
// EX_TRANSACTION_FAILED and never run the callback.
void FakeGraphicBufferProducer::FailTransport(Op op, int times, int skip) {
    std::lock_guard<std::mutex> g(mLock);
    mFailures.push_back({op, 0, true, times, skip});
}

// Lock failures are cleared for the whole process, including those set through another producer.
void FakeGraphicBufferProducer::ClearFailures() {
    ClearLockFailures();
    std::lock_guard<std::mutex> g(mLock);
    mFailures.clear();
}

// ---- observation

void FakeGraphicBufferProducer::SetFrameRecording(size_t limit, bool pixels) {
    std::lock_guard<std::mutex> g(mLock);
    mFrameLimit = limit;
    mFramePixels = pixels;
    // Drops the oldest records. With five stored and a limit of 2, the first three go. The size
    // check keeps the iterator arithmetic in range.
    if (mFrames.size() > limit) mFrames.erase(mFrames.begin(), mFrames.end() - limit);
}

std::vector<QueuedFrame> FakeGraphicBufferProducer::Frames() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFrames;
}

// Gives a default QueuedFrame unless the newest record is the latest queued frame. With a limit of
// 0, for example, FrameCount goes up while nothing is stored.
QueuedFrame FakeGraphicBufferProducer::LastFrame() const {
    std::lock_guard<std::mutex> g(mLock);
    if (mFrames.empty() || mFrames.back().frameNumber != mFrameNumber) return QueuedFrame{};
    return mFrames.back();
}

uint64_t FakeGraphicBufferProducer::FrameCount() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFrameNumber;
}

std::vector<CancelRecord> FakeGraphicBufferProducer::Cancels() const {
    std::lock_guard<std::mutex> g(mLock);
    return mCancels;
}

std::vector<ProducerCall> FakeGraphicBufferProducer::Calls() const {
    std::lock_guard<std::mutex> g(mLock);
    return mCalls;
}

// The name must match the string given to Record exactly, and calls that failed are included.
size_t FakeGraphicBufferProducer::Count(const std::string& op) const {
    std::lock_guard<std::mutex> g(mLock);
    size_t n = 0;
    for (const ProducerCall& c : mCalls) n += c.op == op ? 1 : 0;
    return n;
}

int32_t FakeGraphicBufferProducer::DequeuedCount() const {
    std::lock_guard<std::mutex> g(mLock);
    int32_t n = 0;
    for (const Slot& s : mSlots) n += s.dequeued ? 1 : 0;
    return n;
}

bool FakeGraphicBufferProducer::IsDequeued(int32_t slot) const {
    std::lock_guard<std::mutex> g(mLock);
    return slot >= 0 && slot < 64 && mSlots[slot].dequeued;
}

int32_t FakeGraphicBufferProducer::MaxDequeued() const {
    std::lock_guard<std::mutex> g(mLock);
    return mMaxDequeued;
}

int32_t FakeGraphicBufferProducer::ConnectedApi() const {
    std::lock_guard<std::mutex> g(mLock);
    return mConnectedApi;
}

bool FakeGraphicBufferProducer::ControlledByApp() const {
    std::lock_guard<std::mutex> g(mLock);
    return mControlledByApp;
}

size_t FakeGraphicBufferProducer::Allocations() const {
    std::lock_guard<std::mutex> g(mLock);
    return mAllocations;
}

// Copies the whole mapping as it is now, row padding included, whether or not the slot is
// dequeued. The result is empty for a slot out of range, without a buffer, or whose mapping
// failed.
std::vector<uint8_t> FakeGraphicBufferProducer::SlotMemory(int32_t slot) const {
    std::lock_guard<std::mutex> g(mLock);
    if (slot < 0 || slot >= 64 || mSlots[slot].mapped == nullptr) return {};
    const uint8_t* p = static_cast<const uint8_t*>(mSlots[slot].mapped);
    return std::vector<uint8_t>(p, p + mSlots[slot].size);
}

// The same 32-bit word that queueBuffer stores as addressWord, so a frame can be matched to its
// slot. Zero means there is no buffer.
uint32_t FakeGraphicBufferProducer::SlotAddressWord(int32_t slot) const {
    std::lock_guard<std::mutex> g(mLock);
    if (slot < 0 || slot >= 64 || mSlots[slot].handle == nullptr) return 0;
    return static_cast<uint32_t>(reinterpret_cast<const private_handle_t*>(mSlots[slot].handle)->phy_addr);
}

// ---- IGraphicBufferProducer

Return<bq::Status> FakeGraphicBufferProducer::setMaxDequeuedBufferCount(int32_t n) {
    std::lock_guard<std::mutex> g(mLock);
    Record("setMaxDequeuedBufferCount", {n});
    int32_t status = 0;
    switch (TakeFailure(Op::SetMaxDequeued, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status: return static_cast<bq::Status>(status);
        case Injected::None: break;
    }
    // Counted afresh because the new limit may not fall below what the client already has out.
    int32_t dequeued = 0;
    for (const Slot& s : mSlots) dequeued += s.dequeued ? 1 : 0;
    // With mMinUndequeued at 2, n may run from 1 to 62, so that both counts together fit the 64
    // slots. With three slots out, a limit of 2 is refused and the old one stays.
    if (n < 1 || n > 64 - mMinUndequeued || n < dequeued) return bq::Status::BAD_VALUE;
    mMaxDequeued = n;
    return bq::Status::OK;
}

// Holds for all later requests until replaced. Only the answers are altered; the slot's own record
// keeps the true values.
void FakeGraphicBufferProducer::TamperRequests(const RequestTamper& tamper) {
    std::lock_guard<std::mutex> g(mLock);
    mTamper = tamper;
}

// Describes the buffer of a dequeued slot and marks it requested, which queueBuffer insists on.
Return<void> FakeGraphicBufferProducer::requestBuffer(int32_t slot, requestBuffer_cb cb) {
    std::unique_lock<std::mutex> l(mLock);
    Record("requestBuffer", {slot});
    int32_t status = 0;
    switch (TakeFailure(Op::Request, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status:
            // The callback is client code that may call back into the producer, and mLock is not
            // recursive, so it must be released first.
            l.unlock();
            cb(static_cast<bq::Status>(status), bq::HardwareBuffer{}, 0);
            return Void();
        case Injected::None: break;
    }
    if (slot < 0 || slot >= 64 || !mSlots[slot].dequeued || mSlots[slot].handle == nullptr) {
        l.unlock();
        cb(bq::Status::BAD_VALUE, bq::HardwareBuffer{}, 0);
        return Void();
    }
    Slot& s = mSlots[slot];
    s.requested = true;
    bq::HardwareBuffer hb;
    hb.width = s.width;
    hb.height = s.height;
    hb.layers = 1;
    hb.format = static_cast<uint32_t>(s.format);
    hb.usage = s.usage;
    hb.stride = static_cast<uint32_t>(reinterpret_cast<const private_handle_t*>(s.handle)->stride);
    native_handle_t* misstated = nullptr;
    // Zero means leave alone for stride and height. The handle words below use a negative value
    // for that, so zero itself can be sent as a misstated size.
    if (mTamper.stride != 0) hb.stride = mTamper.stride;
    if (mTamper.height != 0) hb.height = mTamper.height;
    if (mTamper.handleSize >= 0 || mTamper.handleHeight >= 0) {
        // The words are changed in a clone, because queueBuffer and SlotAddressWord still read the
        // slot's own handle. If cloning fails, the true handle is sent.
        misstated = native_handle_clone(s.handle);
        if (misstated != nullptr) {
            private_handle_t* words = reinterpret_cast<private_handle_t*>(misstated);
            if (mTamper.handleSize >= 0) words->size = mTamper.handleSize;
            if (mTamper.handleHeight >= 0) words->height = mTamper.handleHeight;
        }
    }
    hb.nativeHandle = hidl_handle(misstated != nullptr ? misstated : s.handle);
    // Copied under the lock, since setGenerationNumber may run once it is released.
    uint32_t generation = mGeneration;
    // The slot stays dequeued (and its handle alive) while the callback runs.
    l.unlock();
    cb(bq::Status::OK, hb, generation);
    // hb only borrowed the clone, so it has to live until the callback has returned.
    if (misstated != nullptr) {
        native_handle_close(misstated);
        native_handle_delete(misstated);
    }
    return Void();
}

// Recorded only; the mode changes nothing about how slots are handed out.
Return<bq::Status> FakeGraphicBufferProducer::setAsyncMode(bool async) {
    std::lock_guard<std::mutex> g(mLock);
    Record("setAsyncMode", {async});
    return bq::Status::OK;
}

// Answers from an injected failure, then from a script, then from the slot pool. It never waits
// for a free slot.
Return<void> FakeGraphicBufferProducer::dequeueBuffer(const DequeueBufferInput& in, dequeueBuffer_cb cb) {
    std::unique_lock<std::mutex> l(mLock);
    Record("dequeueBuffer", {in.width, in.height, in.format, static_cast<int64_t>(in.usage)});
    int32_t status = 0;
    switch (TakeFailure(Op::Dequeue, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status:
            l.unlock();
            cb(static_cast<bq::Status>(status), -1, hidl_handle(), DequeueBufferOutput{});
            return Void();
        case Injected::None: break;
    }
    // A script replaces this default as a whole, its fence included, so mDequeueFence counts only
    // for dequeues without a script.
    DequeueScript script;
    script.fence = mDequeueFence;
    if (!mScripts.empty()) {
        script = mScripts.front();
        mScripts.pop_front();
    }
    DequeueBufferOutput out{};
    native_handle_t* fence = MakeFenceHandle(script.fence);
    if (script.slot >= 0) {
        // A made-up slot number: nothing is taken.
        l.unlock();
        // Tells the client it needs the buffer, so it goes on to requestBuffer. That answers
        // BAD_VALUE unless the slot happens to be dequeued already.
        out.bufferNeedsReallocation = true;
        cb(bq::Status::OK, script.slot, hidl_handle(fence), out);
        FreeFenceHandle(fence);
        return Void();
    }
    int32_t dequeued = 0;
    for (const Slot& s : mSlots) dequeued += s.dequeued ? 1 : 0;
    // With a limit of 3 and 2 undequeued, slots 0 to 4 are in use.
    int32_t pool = mMaxDequeued + mMinUndequeued;
    if (pool > 64) pool = 64;
    int32_t slot = -1;
    if (dequeued < mMaxDequeued) {
        for (int32_t i = 0; i < pool; ++i) {
            // Searches round-robin from the slot after the last one given. In a pool of five with
            // mNextSlot at 4, the order is 4, 0, 1, 2, 3. The modulo also brings mNextSlot back in
            // range after the pool has shrunk.
            int32_t candidate = (mNextSlot + i) % pool;
            if (!mSlots[candidate].dequeued) {
                slot = candidate;
                break;
            }
        }
    }
    if (slot < 0) {
        l.unlock();
        // The fence was made before the slot search and is not handed out here, so it must be
        // freed on this path too.
        FreeFenceHandle(fence);
        cb(bq::Status::INVALID_OPERATION, -1, hidl_handle(), out);
        return Void();
    }
    mNextSlot = (slot + 1) % pool;
    // Zero picks the default for each value on its own: a request of 0x480 with a default width of
    // 640 gives 640x480.
    uint32_t w = in.width != 0 ? in.width : mDefaultWidth;
    uint32_t h = in.height != 0 ? in.height : mDefaultHeight;
    int32_t format = in.format != 0 ? static_cast<int32_t>(in.format) : mDefaultFormat;
    Slot& s = mSlots[slot];
    // A buffer is reused only if size and format match and its usage covers every requested bit.
    // Usage 0x33 serves a request for 0x30, but a request for 0x100 forces a new buffer, whose
    // usage is then just 0x100.
    if (s.handle == nullptr || s.width != w || s.height != h || s.format != format ||
        (s.usage & in.usage) != in.usage || script.forceReallocation) {
        // The old buffer goes before the new one is made, so its content is lost even when
        // allocation fails. The slot is then empty and not dequeued.
        FreeSlot(s);
        s.handle = AllocateHandle(w, h, format, in.usage);
        if (s.handle == nullptr) {
            l.unlock();
            FreeFenceHandle(fence);
            cb(bq::Status::NO_MEMORY, -1, hidl_handle(), out);
            return Void();
        }
        ++mAllocations;
        const private_handle_t* p = reinterpret_cast<const private_handle_t*>(s.handle);
        s.size = static_cast<size_t>(p->size);
        // Shared mapping of the buffer's descriptor, so pixels the client writes through its own
        // shared mapping can be read here.
        s.mapped = mmap(nullptr, s.size, PROT_READ | PROT_WRITE, MAP_SHARED, p->fd, 0);
        // FreeSlot and the readers test for null, so MAP_FAILED must not be kept. The dequeue
        // still succeeds; the frame just has no pixels.
        if (s.mapped == MAP_FAILED) s.mapped = nullptr;
        s.width = w;
        s.height = h;
        s.format = format;
        s.usage = in.usage;
        out.bufferNeedsReallocation = true;
    }
    s.dequeued = true;
    // A new buffer has to be requested before it can be queued, while a reused one keeps its
    // earlier request.
    s.requested = s.requested && !out.bufferNeedsReallocation;
    l.unlock();
    cb(bq::Status::OK, slot, hidl_handle(fence), out);
    FreeFenceHandle(fence);
    return Void();
}

// Detaching and attaching are not supported: these three methods record the call, answer
// INVALID_OPERATION and leave every slot as it was.
Return<bq::Status> FakeGraphicBufferProducer::detachBuffer(int32_t slot) {
    std::lock_guard<std::mutex> g(mLock);
    Record("detachBuffer", {slot});
    return bq::Status::INVALID_OPERATION;
}

Return<void> FakeGraphicBufferProducer::detachNextBuffer(detachNextBuffer_cb cb) {
    {
        std::lock_guard<std::mutex> g(mLock);
        Record("detachNextBuffer", {});
    }
    cb(bq::Status::INVALID_OPERATION, bq::HardwareBuffer{}, hidl_handle());
    return Void();
}

Return<void> FakeGraphicBufferProducer::attachBuffer(const bq::HardwareBuffer&, uint32_t,
                                                     attachBuffer_cb cb) {
    {
        std::lock_guard<std::mutex> g(mLock);
        Record("attachBuffer", {});
    }
    cb(bq::Status::INVALID_OPERATION, -1, false);
    return Void();
}

// The caller must hold mLock. No buffers are ever pending because queueBuffer consumes them at
// once, and before the first frame nextFrameNumber is 1.
bq::IGraphicBufferProducer::QueueBufferOutput FakeGraphicBufferProducer::OutputLocked() const {
    QueueBufferOutput out{};
    out.width = mDefaultWidth;
    out.height = mDefaultHeight;
    out.transformHint = 0;
    out.numPendingBuffers = 0;
    out.nextFrameNumber = mFrameNumber + 1;
    out.bufferReplaced = false;
    return out;
}

Return<void> FakeGraphicBufferProducer::queueBuffer(int32_t slot, const QueueBufferInput& in,
                                                    queueBuffer_cb cb) {
    std::unique_lock<std::mutex> l(mLock);
    Record("queueBuffer", {slot, in.transform, in.crop.left, in.crop.top, in.crop.right, in.crop.bottom});
    int32_t status = 0;
    switch (TakeFailure(Op::Queue, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status: {
            // An injected failure leaves the slot dequeued and the frame number unchanged, so the
            // client still has to queue or cancel it.
            QueueBufferOutput out = OutputLocked();
            l.unlock();
            cb(static_cast<bq::Status>(status), out);
            return Void();
        }
        case Injected::None: break;
    }
    // The slot must be dequeued and its current buffer requested. A refusal changes no slot.
    if (slot < 0 || slot >= 64 || !mSlots[slot].dequeued || !mSlots[slot].requested) {
        QueueBufferOutput out = OutputLocked();
        l.unlock();
        cb(bq::Status::BAD_VALUE, out);
        return Void();
    }
    Slot& s = mSlots[slot];
    QueuedFrame f;
    if (mFrameLimit > 0 && mFrames.size() >= mFrameLimit) {
        // The oldest record goes; its pixel memory takes the new snapshot.
        f.pixels.swap(mFrames.front().pixels);
        // clear() keeps the capacity for reuse and ensures that, with pixel recording off, the new
        // record does not carry the old frame's pixels.
        f.pixels.clear();
        mFrames.erase(mFrames.begin());
    }
    f.slot = slot;
    // Counts every accepted frame, stored or not, so numbers start at 1 and have no gaps.
    f.frameNumber = ++mFrameNumber;
    const private_handle_t* p = reinterpret_cast<const private_handle_t*>(s.handle);
    f.width = s.width;
    f.height = s.height;
    f.stride = static_cast<uint32_t>(p->stride);
    f.format = s.format;
    f.usage = s.usage;
    f.addressWord = static_cast<uint32_t>(p->phy_addr);
    if (s.mapped != nullptr && mFramePixels && mFrameLimit > 0) {
        const uint8_t* m = static_cast<const uint8_t*>(s.mapped);
        // Copied now because the slot can be dequeued and overwritten right after this call. The
        // input fence is not waited for, only noted in hadFence.
        f.pixels.assign(m, m + s.size);
    }
    f.crop = ::android::Rect(in.crop.left, in.crop.top, in.crop.right, in.crop.bottom);
    f.transform = in.transform;
    f.stickyTransform = in.stickyTransform;
    f.timestamp = in.timestamp;
    f.isAutoTimestamp = in.isAutoTimestamp;
    f.dataSpace = in.dataSpace;
    f.scalingMode = in.scalingMode;
    for (const bq::Rect& r : in.surfaceDamage) f.surfaceDamage.emplace_back(r.left, r.top, r.right, r.bottom);
    f.hadFence = HasFence(in.fence);
    f.domain = DomainName();
    if (mFrameLimit > 0) mFrames.push_back(std::move(f));
    // The requested flag stays set, so the same buffer can be dequeued and queued again without
    // another requestBuffer.
    s.dequeued = false;  // consumed at once
    QueueBufferOutput out = OutputLocked();
    l.unlock();
    cb(bq::Status::OK, out);
    return Void();
}

// Every outcome except a transport failure leaves a CancelRecord holding the status answered.
Return<bq::Status> FakeGraphicBufferProducer::cancelBuffer(int32_t slot, const hidl_handle& fence) {
    std::lock_guard<std::mutex> g(mLock);
    Record("cancelBuffer", {slot, HasFence(fence) ? 1 : 0});
    int32_t status = 0;
    switch (TakeFailure(Op::Cancel, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status:
            // The slot stays dequeued after an injected status.
            mCancels.push_back({slot, HasFence(fence), status});
            return static_cast<bq::Status>(status);
        case Injected::None: break;
    }
    if (slot < 0 || slot >= 64 || !mSlots[slot].dequeued) {
        mCancels.push_back({slot, HasFence(fence), static_cast<int32_t>(bq::Status::BAD_VALUE)});
        return bq::Status::BAD_VALUE;
    }
    // Only the flag changes: the buffer, its content and the requested mark remain for the next
    // dequeue, and no frame is counted.
    mSlots[slot].dequeued = false;
    mCancels.push_back({slot, HasFence(fence), 0});
    return bq::Status::OK;
}

Return<void> FakeGraphicBufferProducer::query(int32_t what, query_cb cb) {
    std::unique_lock<std::mutex> l(mLock);
    Record("query", {what});
    int32_t status = 0;
    switch (TakeFailure(Op::Query, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status:
            l.unlock();
            cb(status, 0);
            return Void();
        case Injected::None: break;
    }
    int32_t result = 0, value = 0;
    bool answered = false;
    // Walks backwards so that the newest answer set for this code wins over older ones and over
    // the built-in values below.
    for (auto it = mQueryAnswers.rbegin(); it != mQueryAnswers.rend(); ++it) {
        if (it->first == what) {
            result = it->second.first;
            value = it->second.second;
            answered = true;
            break;
        }
    }
    if (!answered) {
        switch (what) {
            case 0: value = static_cast<int32_t>(mDefaultWidth); break;
            case 1: value = static_cast<int32_t>(mDefaultHeight); break;
            case 2: value = mDefaultFormat; break;
            case 3: value = mMinUndequeued; break;
            // An unknown code gives BAD_VALUE with a value of 0.
            default: result = static_cast<int32_t>(bq::Status::BAD_VALUE); break;
        }
    }
    l.unlock();
    cb(result, value);
    return Void();
}

Return<void> FakeGraphicBufferProducer::connect(const sp<bq::IProducerListener>& listener,
                                                bq::ConnectionType api, bool controlledByApp,
                                                connect_cb cb) {
    std::unique_lock<std::mutex> l(mLock);
    Record("connect", {static_cast<int64_t>(api), controlledByApp, listener != nullptr});
    int32_t status = 0;
    switch (TakeFailure(Op::Connect, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status: {
            QueueBufferOutput out = OutputLocked();
            l.unlock();
            cb(static_cast<bq::Status>(status), out);
            return Void();
        }
        case Injected::None: break;
    }
    bq::Status result = bq::Status::OK;
    // Zero stands for not connected. A second connect is refused and leaves the first one's api
    // and flag in place; the callback still gets a filled output.
    if (mConnectedApi != 0) {
        result = bq::Status::BAD_VALUE;
    } else {
        mConnectedApi = static_cast<int32_t>(api);
        mControlledByApp = controlledByApp;
    }
    QueueBufferOutput out = OutputLocked();
    l.unlock();
    cb(result, out);
    return Void();
}

Return<bq::Status> FakeGraphicBufferProducer::disconnect(bq::ConnectionType api) {
    std::lock_guard<std::mutex> g(mLock);
    Record("disconnect", {static_cast<int64_t>(api)});
    int32_t status = 0;
    switch (TakeFailure(Op::Disconnect, &status)) {
        case Injected::Transport: return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
        case Injected::Status: return static_cast<bq::Status>(status);
        case Injected::None: break;
    }
    // Nothing connected is not an error; another producer kind connected is.
    if (mConnectedApi != 0 && mConnectedApi != static_cast<int32_t>(api)) return bq::Status::BAD_VALUE;
    // Ending a connection takes back all dequeued slots but keeps their buffers and requested
    // marks. With nothing connected, dequeued slots are left alone.
    if (mConnectedApi != 0) {
        for (Slot& s : mSlots) s.dequeued = false;
    }
    mConnectedApi = 0;
    return bq::Status::OK;
}

// Recorded without its arguments. Buffers are made only in dequeueBuffer, so this allocates
// nothing.
Return<bq::Status> FakeGraphicBufferProducer::allocateBuffers(
        uint32_t, uint32_t, ::android::hardware::graphics::common::V1_0::PixelFormat, uint64_t) {
    std::lock_guard<std::mutex> g(mLock);
    Record("allocateBuffers", {});
    return bq::Status::OK;
}

Return<bq::Status> FakeGraphicBufferProducer::allowAllocation(bool allow) {
    std::lock_guard<std::mutex> g(mLock);
    Record("allowAllocation", {allow});
    return bq::Status::OK;
}

// The number is handed out by requestBuffer. Buffers that already exist are kept.
Return<bq::Status> FakeGraphicBufferProducer::setGenerationNumber(uint32_t generation) {
    std::lock_guard<std::mutex> g(mLock);
    Record("setGenerationNumber", {generation});
    mGeneration = generation;
    return bq::Status::OK;
}

// Has no effect beyond the record, because dequeueBuffer never waits.
Return<bq::Status> FakeGraphicBufferProducer::setDequeueTimeout(int64_t timeoutNs) {
    std::lock_guard<std::mutex> g(mLock);
    Record("setDequeueTimeout", {timeoutNs});
    return bq::Status::OK;
}

Return<uint64_t> FakeGraphicBufferProducer::getUniqueId() {
    std::lock_guard<std::mutex> g(mLock);
    Record("getUniqueId", {});
    return mUniqueId;
}

Return<void> FakeGraphicBufferProducer::getConsumerName(getConsumerName_cb cb) {
    {
        std::lock_guard<std::mutex> g(mLock);
        Record("getConsumerName", {});
    }
    cb(hidl_string("yqgfx-consumer"));
    return Void();
}

// Registers the producer inside the given domain and looks it up again after that scope has ended,
// so the lookup runs in the caller's own domain. Returns null when registration fails.
sp<bq::IGraphicBufferProducer> ServeRemotely(const sp<FakeGraphicBufferProducer>& producer,
                                             const sp<::android::hardware::BinderDomain>& domain,
                                             const std::string& instance) {
    {
        ::android::hardware::BinderDomain::Scope scope(domain);
        if (producer->registerAsService(instance) != ::android::OK) return nullptr;
    }
    return bq::IGraphicBufferProducer::getService(instance);
}

}  // namespace yqgfx
