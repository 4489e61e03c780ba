// The demultiplexer sub-service: an adaptor onto the SDK's demux table, with the transport of
// transport-stream data, channel packets and elementary-stream frames through 2 x 10 shared
// blocks allocated once from the "ashmem" allocator.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <hidl/HidlSupport.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalDemux.h>

#include "qv_devhal.h"

namespace yqmediahal {
class MappedMemory;
}

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::sp;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

constexpr int kDmxBlocks = 10;
constexpr uint32_t kDmxBlockSize = 0xA00000;
constexpr uint32_t kDmxMaxPackets = 32;
constexpr uint32_t kDmxFreeSlot = 0xFFFFFFFFu;

struct TsDataServerDat {
    uint32_t handle;     // kDmxFreeSlot: free
    uint32_t copyFlag;   // 0: a put copies the client's data into the SDK buffer
    uint32_t bufLength;  // SDK buffer of the last get
    uint32_t bufAddress;
    uint32_t lengthCopy;
    uint32_t unused;
    hidl_memory memory;  // the block handed out by the last get
};

struct ChannelDataServerDat {
    uint32_t owner;  // channel or AV filter handle; kDmxFreeSlot: free
    bool esFrame;    // an AV filter's frame rather than channel packets
    bool filling;    // claimed by a get that is still filling it: no release finds it yet
    QV_DMX_PACKET_S* packets;
    uint32_t acquired;  // packets the SDK gave
    uint32_t frameAddress;
    uint32_t frameWord1;
};

class YqmediahalDemux : public IYqmediahalDemux {
public:
    YqmediahalDemux();
    ~YqmediahalDemux() override;

    Return<int32_t> DmxInit() override;
    Return<int32_t> DmxTerm() override;
    Return<int32_t> DmxSetSourceParams(uint32_t dmxId, const hidl_vec<uint8_t>& params) override;
    Return<void> DmxGetSourceParams(uint32_t dmxId, DmxGetSourceParams_cb _hidl_cb) override;
    Return<int32_t> DmxDisconnect(uint32_t dmxId) override;
    Return<void> DmxChannelOpen(uint32_t dmxId, const hidl_vec<uint8_t>& attr, DmxChannelOpen_cb _hidl_cb) override;
    Return<int32_t> DmxChannelClose(uint32_t channel) override;
    Return<int32_t> DmxChannelSetPid(uint32_t channel, uint16_t pid) override;
    Return<int32_t> DmxChannelEnable(uint32_t channel) override;
    Return<int32_t> DmxChannelDisable(uint32_t channel) override;
    Return<void> DmxTsbufferCreateEx(uint32_t dmxId, const hidl_vec<uint8_t>& attr, DmxTsbufferCreateEx_cb _hidl_cb) override;
    Return<void> DmxTsbufferGetEx(uint32_t tsbuf, uint32_t length, uint32_t reserved, DmxTsbufferGetEx_cb _hidl_cb) override;
    Return<void> DmxChannelGetBuf(uint32_t channel, uint32_t count, DmxChannelGetBuf_cb _hidl_cb) override;
    Return<int32_t> DmxChannelReleaseBuf(uint32_t channel, uint32_t count) override;
    Return<void> DmxChannelAddFilter(uint32_t channel, const DmxFilterDataServer& filter, DmxChannelAddFilter_cb _hidl_cb) override;
    Return<int32_t> DmxChannelSetFilter(uint32_t channel, uint32_t filterHandle, const DmxFilterDataServer& filter) override;
    Return<int32_t> DmxChannelDestroyFilter(uint32_t channel, uint32_t filterHandle) override;
    Return<int32_t> DmxChannelEnableFilter(uint32_t channel, uint32_t filterHandle) override;
    Return<int32_t> DmxChannelDisableFilter(uint32_t channel, uint32_t filterHandle) override;
    Return<int32_t> DmxTsbufferPut(uint32_t tsbuf, uint32_t length) override;
    Return<int32_t> DmxTsbufferDestroy(uint32_t tsbuf) override;
    Return<void> DmxAvfilterGetEsframe(uint32_t avfilter, DmxAvfilterGetEsframe_cb _hidl_cb) override;
    Return<int32_t> DmxAvfilterReleaseEsframe(uint32_t avfilter, const DmxEsframeInfoServer& frame) override;

    // The pools (allocated once per process); 0 when at least one block is in place.
    static int32_t DemuxServerGetShareMemory();
    // A block's mapping is made at its first use and kept for the process's life, like the
    // block itself; not kept, each call maps its block and drops the mapping on return
    // (measured against each other in the benchmarks). Kept by default.
    static void SetKeepBlockMappings(bool keep);
    // Called by a TS buffer call that waits for another call of the same buffer to end.
    static void SetTsWaitHookForTest(void (*hook)());
    TsDataServerDat TsSlotForTest(int i);
    ChannelDataServerDat ChannelSlotForTest(int i);

private:
    // One call at a time uses a TS buffer's SDK memory (a get records it, a put copies into
    // it, a destroy hands it back): the buffer's turn, taken at construction, with the slot
    // that held the buffer then (none: -1), and given back at destruction.
    class TsTurn {
    public:
        TsTurn(YqmediahalDemux* dmx, uint32_t tsbuf);
        ~TsTurn();
        TsTurn(const TsTurn&) = delete;
        TsTurn& operator=(const TsTurn&) = delete;
        int slot() const { return mSlot; }
        // These act only while the slot still holds the buffer; false otherwise.
        void Forget();  // the slot holds no SDK buffer
        // Records what the SDK gave and clears the block's head (m maps the slot's block).
        bool Record(uint32_t length, uint32_t address, const hidl_memory& block,
                    yqmediahal::MappedMemory& m);
        bool Read(TsDataServerDat* out) const;

    private:
        bool HeldLocked() const;
        YqmediahalDemux* mDmx;
        uint32_t mTsbuf;
        int mSlot = -1;
    };

    void FreeAllSlotsLocked();
    int TsSlotLocked(uint32_t tsbuf) const;
    int ChannelSlotLocked(uint32_t owner, bool esFrame) const;
    int FreeChannelSlotLocked() const;
    void ReleasePackets(uint32_t channel, uint32_t count, QV_DMX_PACKET_S* packets);
    void ReleaseFrame(uint32_t avfilter, const QV_DMX_ESFRAME_S& frame);

    std::mutex mLock;
    bool mSlotsReady = false;  // set by DmxInit / DmxTerm: before, no slot is free
    TsDataServerDat mTs[kDmxBlocks];
    std::vector<uint32_t> mTsBusy;  // TS buffers whose turn a call holds
    std::condition_variable mTsIdle;
    ChannelDataServerDat mChannel[kDmxBlocks];
};

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
