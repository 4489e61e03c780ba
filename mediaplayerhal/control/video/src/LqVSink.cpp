// Lets the middleware draw into buffers of the client's surface through a record of C function
// pointers. The static hooks find the sink from the record's address and pass on to members that
// work under one lock. A picture's life starts with a dequeue, which takes a slot from the
// producer, fetches its buffer if needed, describes it to the middleware and notes the slot under
// a key. Queue or cancel later finds the slot by the same key and gives it back to the producer.
// Size, usage and buffer counts arrive through the control hook and shape the dequeues that
// follow.
#define LOG_TAG "LP_VSink"

#include "LqVSink.h"

#include <errno.h>
#include <log/log.h>

#include "LqLog.h"
#include <stdarg.h>
#include <time.h>
#include <utils/Timers.h>

#include <vector>

#include "BufferQueueConversion.h"
#include "qv_devhal.h"
#include "LqCommon.h"


namespace android {

namespace {

using ::android::hardware::Return;
using ::android::hardware::graphics::bufferqueue::V2_0::ConnectionType;
using DequeueBufferInput = HGraphicBufferProducer::DequeueBufferInput;
using DequeueBufferOutput = HGraphicBufferProducer::DequeueBufferOutput;
using QueueBufferInput = HGraphicBufferProducer::QueueBufferInput;
using QueueBufferOutput = HGraphicBufferProducer::QueueBufferOutput;
using HRect = ::android::hardware::graphics::bufferqueue::V2_0::Rect;

// The wait happens with mLock held, so other hooks can be held up this long for each buffer.
constexpr int kFenceWaitMs = 10;
constexpr int32_t kMinUndequeuedQuery = 3;  // NATIVE_WINDOW_MIN_UNDEQUEUED_BUFFERS
// Words of the allocator's private handle the picture record takes (the last is at byte 116).
constexpr int kHandleWords = 30;

// The code a failed transport stands for in the logs.
int32_t TransportCode(const ::android::hardware::details::return_status& r) {
    return r.isDeadObject() ? DEAD_OBJECT : UNKNOWN_ERROR;
}

// These statuses still make the hook fail; they are only kept out of the error log.
bool QuietStatus(status_t s) { return s == TIMED_OUT || s == INVALID_OPERATION || s == WOULD_BLOCK; }

// Reads by byte offset from the start of the handle, header included. The caller must have checked
// that the handle has kHandleWords words.
int32_t HandleWord(const native_handle_t* h, int byteOffset) {
    return reinterpret_cast<const int32_t*>(h)[byteOffset / 4];
}

}  // namespace

// Only stores the producer. The usage stays at kUsageInitial and the memory interface mode at 0
// until SetHGraphicBufferProducer runs.
LqVSink::LqVSink(const sp<HGraphicBufferProducer>& producer, int32_t index)
    : mProducer(producer), mIndex(index) {
    mRecord.hooks.cancel = HookCancel;
    mRecord.hooks.dequeue = HookDequeue;
    mRecord.hooks.prepare = HookPrepare;
    mRecord.hooks.queue = HookQueue;
    mRecord.hooks.control = HookControl;
    mRecord.owner = this;
}

LqVSink::~LqVSink() {
    LQ_LOGI(mIndex, "destroying LqVSink");
    std::lock_guard<std::mutex> g(mLock);
    // Entries still here belong to pictures that were dequeued but never successfully queued or
    // cancelled.
    if (!mBufferMap.empty()) LQ_LOGE(mIndex, "Error! VSink buffer mapper crashed");
    mBufferMap.clear();
    mProducer.clear();
    for (sp<GraphicBuffer>& b : mSlots) b.clear();
    mRecord.owner = nullptr;
}

LqVSink* LqVSink::FromRecord(lqSVR_VSINK_S* sink) {
    if (sink == nullptr) return nullptr;
    // The cast works because hooks is the first member of HookRecord, so both share one address.
    // The pointer must therefore come from GetHookRecord, not from a copy of the hooks.
    return reinterpret_cast<HookRecord*>(sink)->owner;
}

// Installs or clears the producer and works out the usage and key mode that later dequeues rely
// on. Setting the same producer again keeps the cached buffers and the map, but the usage is still
// computed afresh.
int32_t LqVSink::SetHGraphicBufferProducer(const sp<HGraphicBufferProducer>& producer, int32_t viewType) {
    std::lock_guard<std::mutex> g(mLock);
    if (producer != mProducer) {
        // Buffers of another queue must not be handed out for this one's slots.
        for (sp<GraphicBuffer>& b : mSlots) b.clear();
        mBufferMap.clear();
    }
    mProducer = producer;
    mViewType = viewType;
    if (producer == nullptr) {
        LQ_LOGI(mIndex, "bufferProducer has cleared");
        return 0;
    }
    // A plain assignment: it drops the kUsageInitial bit as well as any protected or 10-bit flags
    // added by control command 7, so that command has to come after the producer is set.
    mUsage = kUsageRender;
    if (viewType == 0) {
        mUsage |= kUsageNoAfbc;
        LQ_LOGI(mIndex, "GRALLOC_USAGE_PRI_NO_AFBC");
    }
    int32_t mode = 0;
    const QV_DEVHAL_MEM_S* mem = getMemDevice();
    if (mem != nullptr && mem->mem_get_interface_mode != nullptr) {
        // If the device or its function is absent, or the call fails, the mode is 0 and pictures
        // are keyed by physical address.
        if (mem->mem_get_interface_mode(nullptr, &mode) != 0) mode = 0;
    }
    mMemInterfaceMode = mode;
    LQ_LOGI(mIndex, "memory interface mode: %d", mode);
    return 0;
}

// ---------------------------------------------------------------- hooks

int32_t LqVSink::HookCancel(lqSVR_VSINK_S* sink, LQ_SVR_PICTURE_S* pictures, uint32_t count) {
    LqVSink* self = FromRecord(sink);
    return self == nullptr ? kLqFailure : self->Cancel(pictures, count);
}

int32_t LqVSink::HookDequeue(lqSVR_VSINK_S* sink, LQ_SVR_PICTURE_S* pictures, uint32_t count) {
    LqVSink* self = FromRecord(sink);
    return self == nullptr ? kLqFailure : self->Dequeue(pictures, count);
}

// Succeeds without looking at its arguments, so even a null sink gets 0 here, unlike in the other
// hooks.
int32_t LqVSink::HookPrepare(lqSVR_VSINK_S*, LQ_SVR_PICTURE_S*) { return 0; }

int32_t LqVSink::HookQueue(lqSVR_VSINK_S* sink, LQ_SVR_PICTURE_S* picture) {
    LqVSink* self = FromRecord(sink);
    return self == nullptr ? kLqFailure : self->Queue(picture);
}

int32_t LqVSink::HookControl(lqSVR_VSINK_S* sink, uint32_t cmd, ...) {
    LqVSink* self = FromRecord(sink);
    if (self == nullptr) return kLqFailure;
    va_list args;
    // The arguments carry no type information: Control reads them according to cmd, so the caller
    // must pass exactly the types and order that command expects.
    va_start(args, cmd);
    int32_t ret = self->Control(cmd, args);
    va_end(args);
    return ret;
}

// ---------------------------------------------------------------- dequeue

uint32_t LqVSink::BufferKey(const LQ_SVR_PICTURE_S& picture) const {
    // Mode 1 identifies a picture by its descriptor, other modes by its physical address. The
    // middleware must hand that field back unchanged and the mode must stay the same between
    // dequeue and queue, or the lookup finds nothing.
    return static_cast<uint32_t>(mMemInterfaceMode == 1 ? picture.s32Fd : picture.s32PhyAddr);
}

// Returns a slot to the producer; true only if both the transport and the producer report success.
// Needs mLock held and a producer set. The fence is borrowed for the call, so the caller's
// reference has to last until it returns.
bool LqVSink::CancelSlot(int32_t slot, const sp<Fence>& fence) {
    HFenceWrapper wrapper;
    B2h(fence, &wrapper);
    Return<HStatus> r = mProducer->cancelBuffer(slot, wrapper.GetHandle());
    if (!r.isOk()) return false;
    status_t status = UNKNOWN_ERROR;
    H2b(static_cast<HStatus>(r), status);
    return status == OK;
}

// Takes one slot from the producer and waits for its fence. When it fails after the producer has
// handed out a slot, it cancels that slot itself, so the caller has only the earlier slots of the
// batch to undo.
int32_t LqVSink::DequeueAFrame(int32_t* outSlot, bool* needRealloc) {
    DequeueBufferInput input{};
    input.width = static_cast<uint32_t>(mWidth);
    input.height = static_cast<uint32_t>(mHeight);
    input.format = static_cast<uint32_t>(mFormat);
    input.usage = mUsage;
    status_t status = UNKNOWN_ERROR;
    int32_t slot = -1;
    bool realloc = false;
    bool fenceOk = false;
    sp<Fence> fence;
    // The callback runs before dequeueBuffer returns, and its arguments are valid only inside it.
    // That is why the fence is converted there and the rest copied out.
    Return<void> r = mProducer->dequeueBuffer(
            input, [&](HStatus s, int32_t sl, const hidl_handle& f, const DequeueBufferOutput& out) {
                H2b(s, status);
                slot = sl;
                realloc = out.bufferNeedsReallocation;
                if (status == OK) fenceOk = H2b(f, fence);
            });
    if (!r.isOk()) {
        LQ_LOGE(mIndex, "cannot dequeue buffer %d", TransportCode(r));
        return kLqFailure;
    }
    if (status != OK) {
        if (!QuietStatus(status)) LQ_LOGE(mIndex, "cannot dequeue buffer %d", status);
        return kLqFailure;
    }
    if (!fenceOk) {
        LQ_LOGE(mIndex, "Invalid fence received from dequeueBuffer.");
        // No usable fence came with the slot, so it goes back without one.
        CancelSlot(slot, Fence::NO_FENCE);
        return kLqFailure;
    }
    status_t wait = fence->wait(kFenceWaitMs);
    if (wait != OK) {
        // A timeout is not logged as an error: it only means the buffer's previous use has not
        // finished within kFenceWaitMs.
        if (wait != -ETIME) LQ_LOGE(mIndex, "buffer fence wait error %d", wait);
        // The fence goes back with the slot because it has not signalled yet; the next one to get
        // the buffer still has to wait for it.
        CancelSlot(slot, fence);
        return kLqFailure;
    }
    *outSlot = slot;
    *needRealloc = realloc;
    return 0;
}

// Fetches the buffer behind a dequeued slot and caches it in mSlots. On failure it empties the
// cache entry and cancels the slot, so the caller must not cancel it again.
int32_t LqVSink::RequestAFrame(int32_t slot) {
    status_t status = UNKNOWN_ERROR;
    bool converted = false;
    uint32_t generation = 0;
    sp<GraphicBuffer> buffer;
    Return<void> r = mProducer->requestBuffer(
            slot, [&](HStatus s, const HHardwareBuffer& hb, uint32_t gen) {
                H2b(s, status);
                // The hardware buffer belongs to the callback, so the clone has to be made before
                // it returns.
                if (status == OK) converted = H2b(hb, buffer);
                generation = gen;
            });
    if (!r.isOk()) {
        LQ_LOGE(mIndex, "requestBuffer failed ret error %d", TransportCode(r));
        mSlots[slot].clear();
        // The slot is still dequeued at the producer: give it back.
        CancelSlot(slot, Fence::NO_FENCE);
        return kLqFailure;
    }
    if (status != OK || !converted || buffer == nullptr) {
        // An error of 0 in this message means that the producer agreed but the buffer could not be
        // converted, for instance because its memory is too small for its pixels.
        LQ_LOGE(mIndex, "requestBuffer failed status error %d", status);
        mSlots[slot].clear();
        CancelSlot(slot, Fence::NO_FENCE);
        return kLqFailure;
    }
    buffer->setGenerationNumber(generation);
    mSlots[slot] = buffer;
    return 0;
}

// Undoes the finished part of a batch; slots[j] and keys[j] describe the same picture. The buffers
// stay cached in mSlots, unlike after Cancel, so a later dequeue can reuse them.
void LqVSink::RollBack(const int32_t* slots, const uint32_t* keys, uint32_t count) {
    for (uint32_t j = 0; j < count; ++j) {
        CancelSlot(slots[j], Fence::NO_FENCE);
        mBufferMap.erase(keys[j]);
    }
}

// Fills all count pictures or fails as a whole. After a failure, records already written to the
// array must not be used, because their slots have been rolled back. A count of 0 succeeds without
// calling the producer.
int32_t LqVSink::Dequeue(LQ_SVR_PICTURE_S* pictures, uint32_t count) {
    std::lock_guard<std::mutex> g(mLock);
    if (pictures == nullptr || mProducer == nullptr) {
        LQ_LOGE(mIndex, "native window did not set or pics null");
        return kLqFailure;
    }
    // A slot enters these two lists only once its picture is complete. The error paths below
    // therefore deal with the current slot separately before rolling back the others.
    std::vector<int32_t> slots;
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < count; ++i) {
        clock_t t0 = clock();
        int32_t slot = -1;
        bool realloc = false;
        if (DequeueAFrame(&slot, &realloc) != 0) {
            RollBack(slots.data(), keys.data(), static_cast<uint32_t>(slots.size()));
            return kLqFailure;
        }
        if (slot < 0 || slot >= kNumSlots) {
            LQ_LOGE(mIndex, "slot >= NUM_BUFFER_SLOTS");
            // The producer handed the buffer out: give it back rather than leak it.
            CancelSlot(slot, Fence::NO_FENCE);
            RollBack(slots.data(), keys.data(), static_cast<uint32_t>(slots.size()));
            return kLqFailure;
        }
        // The producer's flag alone is not enough: Cancel and failed checks empty the cache entry
        // on this side, which the producer does not know about.
        if (realloc || mSlots[slot] == nullptr) {
            if (mSlots[slot] == nullptr) {
                // Only a placeholder: RequestAFrame replaces it with the real buffer or clears it.
                mSlots[slot] = new (std::nothrow) GraphicBuffer();
                if (mSlots[slot] == nullptr) {
                    CancelSlot(slot, Fence::NO_FENCE);
                    RollBack(slots.data(), keys.data(), static_cast<uint32_t>(slots.size()));
                    return NO_MEMORY;
                }
            }
            LQ_LOGD(mIndex, "requestBuffer");
            if (RequestAFrame(slot) != 0) {
                RollBack(slots.data(), keys.data(), static_cast<uint32_t>(slots.size()));
                return kLqFailure;
            }
        }
        if (count != 1) {
            long long ms = static_cast<long long>(clock() - t0) * 1000 / CLOCKS_PER_SEC;
            LQ_LOGD(mIndex, "VSINK dequeue used time:%lld", ms);
        }
        ANativeWindowBuffer* nb = mSlots[slot]->getNativeBuffer();
        const native_handle_t* h = nb != nullptr ? nb->handle : nullptr;
        // The 3 counts the header ints, so at least 27 data words are needed. This has to come
        // before any HandleWord call, the furthest of which reads word 29, at byte 116.
        if (h == nullptr || h->numFds + h->numInts + 3 < kHandleWords) {
            LQ_LOGE(mIndex, "buf is null!");
            CancelSlot(slot, Fence::NO_FENCE);
            RollBack(slots.data(), keys.data(), static_cast<uint32_t>(slots.size()));
            return kLqFailure;
        }
        // The decoder writes stride x height pixels into the handle's memory: the words it
        // is given must stay inside it.
        if (HandleWord(h, 32) < 0 || HandleWord(h, 36) < 0 ||
            HandleWord(h, 32) > HandleWord(h, 40) ||
            !HandleCoversPixels(h, static_cast<uint32_t>(HandleWord(h, 40)),
                                static_cast<uint32_t>(HandleWord(h, 36)), HandleWord(h, 84))) {
            LQ_LOGE(mIndex, "buffer of slot %d does not hold its frame", slot);
            // Forgetting the buffer makes the next dequeue of this slot request it again instead
            // of failing on the same cached handle.
            mSlots[slot].clear();
            CancelSlot(slot, Fence::NO_FENCE);
            RollBack(slots.data(), keys.data(), static_cast<uint32_t>(slots.size()));
            return kLqFailure;
        }
        LQ_SVR_PICTURE_S& pic = pictures[i];
        pic.s32Width = HandleWord(h, 32);
        pic.s32Height = HandleWord(h, 36);
        pic.s32Stride = HandleWord(h, 40);
        pic.s32Format = HandleWord(h, 84);
        // Byte 12 is the first data word, where a native handle keeps its first descriptor. It is
        // lent, not duplicated: it stays open through the buffer held in mSlots, so the middleware
        // must not close it.
        pic.s32Fd = HandleWord(h, 12);
        pic.s32PhyAddr = HandleWord(h, 80);
        pic.s32Word24 = HandleWord(h, 16);
        pic.s32Word32 = HandleWord(h, 116);
        pic.s32Word36 = 80;
        pic.s64Pts = -1;
        uint32_t key = BufferKey(pic);
        // From here on the picture counts as being with the middleware, until Queue or Cancel
        // removes the entry.
        mBufferMap[key] = slot;
        slots.push_back(slot);
        keys.push_back(key);
    }
    return 0;
}

// ---------------------------------------------------------------- queue and cancel

int32_t LqVSink::Queue(LQ_SVR_PICTURE_S* picture) {
    std::lock_guard<std::mutex> g(mLock);
    if (picture == nullptr || mProducer == nullptr) {
        LQ_LOGE(mIndex, "picIn or hBufferProducer NULL pointer");
        return kLqFailure;
    }
    uint32_t key = BufferKey(*picture);
    auto it = mBufferMap.find(key);
    if (it == mBufferMap.end()) {
        LQ_LOGE(mIndex, "Invalid picture to display, handle:%d", static_cast<int32_t>(key));
        return kLqFailure;
    }
    int32_t slot = it->second;
    if (slot < 0) {
        LQ_LOGE(mIndex, "Invalid picture to display");
        return kLqFailure;
    }
    QueueBufferInput input{};
    // Stamped with the current monotonic time; the picture's own s64Pts is not used.
    input.timestamp = systemTime(SYSTEM_TIME_MONOTONIC);
    input.isAutoTimestamp = false;
    input.dataSpace = 0;
    input.crop = HRect{0, 0, picture->s32Width, picture->s32Height};
    input.scalingMode = 0;
    // Transform bits are 1 for a horizontal flip, 2 for a vertical flip and 4 for a quarter turn,
    // so 180 degrees is 1 + 2 and 270 is all three. A rotation of 90 with flip 1 gives 4 | 1 = 5.
    // Other angles mean no rotation, and flip values outside 0 to 2 are ignored.
    uint32_t transform = 0;
    switch (picture->s32Rotation) {
        case 90: transform = 4; break;
        case 180: transform = 3; break;
        case 270: transform = 7; break;
        default: break;
    }
    if (picture->s32Flip >= 0 && picture->s32Flip < 3) transform |= static_cast<uint32_t>(picture->s32Flip);
    input.transform = transform;
    input.stickyTransform = 0;
    // No fence is passed on, so the picture must be completely written before this hook is called.
    input.fence = hidl_handle();
    // This is Android's invalid rectangle, which marks the whole buffer as changed.
    input.surfaceDamage = ::android::hardware::hidl_vec<HRect>{HRect{0, 0, -1, -1}};
    input.getFrameTimestamps = false;
    status_t status = UNKNOWN_ERROR;
    Return<void> r = mProducer->queueBuffer(slot, input, [&](HStatus s, const QueueBufferOutput&) {
        H2b(s, status);
    });
    if (!r.isOk()) {
        LQ_LOGE(mIndex, "cannot queue buffer %d", TransportCode(r));
        return kLqFailure;
    }
    if (status != OK) {
        if (!QuietStatus(status)) LQ_LOGE(mIndex, "cannot queue buffer %d", status);
        return kLqFailure;
    }
    // Erased only after success: when queueing fails, the entry remains and the middleware can
    // still cancel the picture.
    mBufferMap.erase(key);
    return 0;
}

// Gives back pictures without showing them. Unknown keys are logged and skipped without changing
// the result; only a cancel refused by the producer makes the call fail, after the rest have been
// tried.
int32_t LqVSink::Cancel(LQ_SVR_PICTURE_S* pictures, uint32_t count) {
    std::lock_guard<std::mutex> g(mLock);
    if (pictures == nullptr) {
        LQ_LOGE(mIndex, "pics is null!");
        return kLqFailure;
    }
    if (mProducer == nullptr) {
        LQ_LOGE(mIndex, "native window did not set");
        return kLqFailure;
    }
    int32_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = BufferKey(pictures[i]);
        auto it = mBufferMap.find(key);
        if (it == mBufferMap.end()) {
            LQ_LOGE(mIndex, "Invalid picture to cancel, handle:%d", static_cast<int32_t>(key));
            continue;
        }
        int32_t slot = it->second;
        if (slot < 0) {
            LQ_LOGE(mIndex, "Invalid slot to cancel, handle:%d", static_cast<int32_t>(key));
            continue;
        }
        bool ok = CancelSlot(slot, Fence::NO_FENCE);
        // The cached buffer and the map entry go even if the producer refused, so the same picture
        // cannot be cancelled twice and the next dequeue of the slot requests its buffer anew.
        if (slot < kNumSlots) mSlots[slot].clear();
        mBufferMap.erase(it);
        if (!ok) {
            // Go on with the others: each left dequeued is lost to the surface.
            LQ_LOGE(mIndex, "cancelBuffer failed, slot:%d", slot);
            result = kLqFailure;
        } else {
            LQ_LOGD(mIndex, "vsink cancel buffer %#x and clear", key);
        }
    }
    return result;
}

// ---------------------------------------------------------------- control

int32_t LqVSink::DispatchSetDimations(int32_t width, int32_t height) {
    // Stores the size for later dequeues and reconnects to the producer. Needs mLock held, which
    // Control takes. The new size is kept even if reconnecting fails.
    if (mProducer == nullptr) {
        LQ_LOGE(mIndex, "hBufferProducer did not set");
        return kLqFailure;
    }
    // Refused sizes are not kept: the next dequeue would ask for them.
    if (width > kMaxDimension || height > kMaxDimension || width < 0 || height < 0) {
        LQ_LOGE(mIndex, "w * h: %d * %d is too large, not support", width, height);
        return -1;
    }
    mWidth = width;
    mHeight = height;
    // The pair 2 x 4 is not taken as a size: later dequeues ask for a 1 x 1 buffer in format 2.
    if (width == 2 && height == 4) {
        mFormat = 2;
        mWidth = 1;
        mHeight = 1;
    }
    // A buffer queue refuses to connect a producer that is already connected, so the old
    // connection has to end first.
    Return<HStatus> d = mProducer->disconnect(ConnectionType::MEDIA);
    if (!d.isOk()) {
        LQ_LOGE(mIndex, "disconnect failed, %d HStatus", TransportCode(d));
        return kLqFailure;
    }
    if (static_cast<HStatus>(d) != HStatus::OK) {
        LQ_LOGE(mIndex, "disconnect failed, %d HStatus", static_cast<int32_t>(static_cast<HStatus>(d)));
        return kLqFailure;
    }
    // False only for view type 1; both 0 and the initial -1 count as controlled by the app.
    bool controlledByApp = mViewType != 1;
    LQ_LOGI(mIndex, "isSurfaceViewType:%d controlledByApp:%d", mViewType, controlledByApp);
    HStatus hs = HStatus::UNKNOWN_ERROR;
    Return<void> c = mProducer->connect(nullptr, ConnectionType::MEDIA, controlledByApp,
                                        [&](HStatus s, const QueueBufferOutput&) { hs = s; });
    // Two layers can fail: isOk covers the transport, while hs holds the producer's own answer and
    // is only meaningful once the transport worked.
    if (!c.isOk()) {
        LQ_LOGE(mIndex, "connect failed, %d", TransportCode(c));
        return kLqFailure;
    }
    if (hs != HStatus::OK) {
        int32_t s = static_cast<int32_t>(hs);
        if (hs == HStatus::NO_INIT || hs == HStatus::BAD_VALUE) {
            LQ_LOGE(mIndex, "connect failed, %d HStatus NO_INIT-BAD_VALUE", s);
        } else {
            LQ_LOGE(mIndex, "connect failed, %d", s);
        }
        return kLqFailure;
    }
    return 0;
}

// Each command pulls its own arguments from the list, so adding one means fixing both their types
// and their order. The lock is held throughout, which lets the cases change the state that
// dequeues read.
int32_t LqVSink::Control(uint32_t cmd, va_list args) {
    std::lock_guard<std::mutex> g(mLock);
    LQ_LOGD(mIndex, "cmd:%u", cmd);
    switch (cmd) {
        case 0: {
            int32_t width = va_arg(args, int32_t);
            int32_t height = va_arg(args, int32_t);
            return DispatchSetDimations(width, height);
        }
        case 1: {
            (void)va_arg(args, int32_t);
            if (mProducer == nullptr) {
                LQ_LOGE(mIndex, "native window did not set");
                return kLqFailure;
            }
            return 0;
        }
        case 2: {
            int32_t pictures = va_arg(args, int32_t);
            if (mProducer == nullptr) {
                LQ_LOGE(mIndex, "native window did not set");
                return kLqFailure;
            }
            // Uses the count stored by command 5, which therefore has to come first; before that,
            // 0 is subtracted. With 10 pictures and 4 kept undequeued, the producer is told that 6
            // may be out at once.
            int32_t maxDequeued = pictures - mMinUndequeued;
            if (maxDequeued < 1) {
                LQ_LOGE(mIndex, "invalid picture count:%d, undequeue cnt:%d", pictures, mMinUndequeued);
                return 0;
            }
            Return<HStatus> r = mProducer->setMaxDequeuedBufferCount(maxDequeued);
            // A refusal is only logged, and the middleware still gets 0.
            if (!r.isOk() || static_cast<HStatus>(r) != HStatus::OK) {
                LQ_LOGE(mIndex, "setMaxDequeuedBufferCount failed");
            }
            return 0;
        }
        case 3:
        case 6:
            return 0;
        case 4:
            for (int32_t& c : mCrop) c = va_arg(args, int32_t);
            return 0;
        case 5: {
            int32_t* out = va_arg(args, int32_t*);
            if (mProducer == nullptr) {
                LQ_LOGE(mIndex, "native window did not set");
                return kLqFailure;
            }
            int32_t result = -1;
            int32_t value = 0;
            Return<void> r = mProducer->query(kMinUndequeuedQuery, [&](int32_t res, int32_t v) {
                result = res;
                value = v;
            });
            if (!r.isOk() || result != 0) {
                LQ_LOGE(mIndex, "query MIN_UNDEQUEUED_BUFFERS failed, resultQuery:%d", r.isOk() ? result : TransportCode(r));
                return -1;
            }
            // Bit 30 is kUsageInitial, so the 3 extra buffers are added only until
            // SetHGraphicBufferProducer replaces the usage: a queried 1 becomes 4 before that and
            // stays 1 afterwards.
            if (mUsage & (1ull << 30)) value += 3;
            // The output pointer may be null; the count is still stored for command 2.
            if (out != nullptr) *out = value;
            mMinUndequeued = value;
            LQ_LOGI(mIndex, "undequeue cnt:%d, usage:%llx", value, static_cast<unsigned long long>(mUsage));
            return 0;
        }
        case 7: {
            int32_t bits = va_arg(args, int32_t);
            if (mProducer == nullptr) {
                LQ_LOGE(mIndex, "native window did not set");
                return kLqFailure;
            }
            // Flags are only ever added here, and a cleared bit leaves the usage as it was. With
            // bits 3 and a usage of 0x200, the next dequeue asks for 0x804200.
            if (bits & 1) {
                mUsage |= kUsageProtected;
                LQ_LOGI(mIndex, "set usage protected");
            }
            if (bits & 2) {
                mUsage |= kUsageYuv10Bit;
                LQ_LOGI(mIndex, "set usage yuv 10bit");
            }
            return 0;
        }
        // Answers a constant and needs no producer; a null pointer is accepted.
        case 8: {
            uint64_t* out = va_arg(args, uint64_t*);
            uint64_t capability = 1;
            if (out != nullptr) *out = capability;
            LQ_LOGI(mIndex, "gpu capability:%llx", static_cast<unsigned long long>(capability));
            return 0;
        }
        default:
            return kLqFailure;
    }
}

// ---------------------------------------------------------------- state

uint64_t LqVSink::GetUsage() const {
    std::lock_guard<std::mutex> g(mLock);
    return mUsage;
}
int32_t LqVSink::GetFormat() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFormat;
}
int32_t LqVSink::GetWidth() const {
    std::lock_guard<std::mutex> g(mLock);
    return mWidth;
}
int32_t LqVSink::GetHeight() const {
    std::lock_guard<std::mutex> g(mLock);
    return mHeight;
}
int32_t LqVSink::GetMinUndequeued() const {
    std::lock_guard<std::mutex> g(mLock);
    return mMinUndequeued;
}
int32_t LqVSink::GetMemInterfaceMode() const {
    std::lock_guard<std::mutex> g(mLock);
    return mMemInterfaceMode;
}
// Counts the pictures the middleware holds, that is, dequeued and not yet successfully queued or
// cancelled.
size_t LqVSink::BufferMapSize() const {
    std::lock_guard<std::mutex> g(mLock);
    return mBufferMap.size();
}
void LqVSink::GetCrop(int32_t crop[4]) const {
    std::lock_guard<std::mutex> g(mLock);
    // Copied under one lock, so the four values come from the same control command and are never a
    // mix of two.
    for (int i = 0; i < 4; ++i) crop[i] = mCrop[i];
}

}  // namespace android
