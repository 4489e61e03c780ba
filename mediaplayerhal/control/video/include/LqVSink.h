// The video sink the middleware renders into: five hooks through which it dequeues graphic
// buffers from the client's video surface, fills them and queues them back.
#pragma once

#include <android/hardware/graphics/bufferqueue/2.0/IGraphicBufferProducer.h>
#include <gui/BufferQueueDefs.h>
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>
#include <utils/RefBase.h>

#include <map>
#include <mutex>
#include <stdint.h>

#include "lq_svr_player.h"

namespace android {

using HGraphicBufferProducer = ::android::hardware::graphics::bufferqueue::V2_0::IGraphicBufferProducer;

class LqVSink : public RefBase {
public:
    static constexpr uint64_t kUsageInitial = 0x40000000;
    static constexpr uint64_t kUsageRender = 0x200;          // gralloc render usage
    static constexpr uint64_t kUsageNoAfbc = 0x10000000;     // GRALLOC_USAGE_PRI_NO_AFBC
    static constexpr uint64_t kUsageProtected = 0x4000;
    static constexpr uint64_t kUsageYuv10Bit = 0x800000;
    static constexpr int32_t kNumSlots = BufferQueueDefs::NUM_BUFFER_SLOTS;
    static constexpr int32_t kMaxDimension = 8192;

    LqVSink(const sp<HGraphicBufferProducer>& producer, int32_t index);

    int32_t SetHGraphicBufferProducer(const sp<HGraphicBufferProducer>& producer, int32_t viewType);
    // The record handed to the middleware (create parameters, player attribute 7).
    lqSVR_VSINK_S* GetHookRecord() { return &mRecord.hooks; }

    static int32_t HookCancel(lqSVR_VSINK_S* sink, LQ_SVR_PICTURE_S* pictures, uint32_t count);
    static int32_t HookDequeue(lqSVR_VSINK_S* sink, LQ_SVR_PICTURE_S* pictures, uint32_t count);
    static int32_t HookPrepare(lqSVR_VSINK_S* sink, LQ_SVR_PICTURE_S* picture);
    static int32_t HookQueue(lqSVR_VSINK_S* sink, LQ_SVR_PICTURE_S* picture);
    static int32_t HookControl(lqSVR_VSINK_S* sink, uint32_t cmd, ...);

    // State for tests and the owner.
    uint64_t GetUsage() const;
    int32_t GetFormat() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetMinUndequeued() const;
    int32_t GetMemInterfaceMode() const;
    size_t BufferMapSize() const;
    void GetCrop(int32_t crop[4]) const;

protected:
    ~LqVSink() override;

private:
    struct HookRecord {
        lqSVR_VSINK_S hooks;   // first: the middleware's pointer is the record's address
        LqVSink* owner;
    };
    static LqVSink* FromRecord(lqSVR_VSINK_S* sink);

    int32_t Dequeue(LQ_SVR_PICTURE_S* pictures, uint32_t count);
    int32_t Queue(LQ_SVR_PICTURE_S* picture);
    int32_t Cancel(LQ_SVR_PICTURE_S* pictures, uint32_t count);
    int32_t Control(uint32_t cmd, va_list args);
    int32_t DispatchSetDimations(int32_t width, int32_t height);

    int32_t DequeueAFrame(int32_t* slot, bool* needRealloc);
    int32_t RequestAFrame(int32_t slot);
    bool CancelSlot(int32_t slot, const sp<Fence>& fence);
    uint32_t BufferKey(const LQ_SVR_PICTURE_S& picture) const;
    void RollBack(const int32_t* slots, const uint32_t* keys, uint32_t count);

    HookRecord mRecord;
    mutable std::mutex mLock;   // the hooks run on several middleware threads
    sp<HGraphicBufferProducer> mProducer;
    sp<GraphicBuffer> mSlots[kNumSlots];
    uint64_t mUsage = kUsageInitial;
    int32_t mFormat = 17;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mViewType = -1;
    std::map<uint32_t, int32_t> mBufferMap;   // buffer key -> slot
    int32_t mCrop[4] = {0, 0, 0, 0};
    int32_t mMinUndequeued = 0;
    int32_t mMemInterfaceMode = 0;
    int32_t mIndex;
};

}  // namespace android
