#include "YqmediahalDemux.h"

#include <android/hidl/allocator/1.0/IAllocator.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "Adaptor.h"
#include "ClientMemory.h"
#include "MediahalLog.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::hidl::allocator::V1_0::IAllocator;
using yqmediahal::ClearRecord;
using yqmediahal::MapClientMemory;
using yqmediahal::MappedMemory;
using yqmediahal::RecordFrom;
using yqmediahal::RecordResult;
using yqmediahal::ZeroByte;

namespace {

using Guard = std::lock_guard<std::mutex>;

// Set by a constructor while it is still null; nothing here replaces a table once one has been
// found.
std::atomic<const QV_DEVHAL_DEMUX_S*> gDmxTable{nullptr};

// Handed to the two SDK gets that can wait. They run without mLock, so a wait of this length does
// not hold up calls that need the slots.
constexpr uint32_t kTimeoutMs = 1000;

// The blocks: kept for the life of the process once allocated.
std::mutex gPoolLock;
// Guarded by gPoolLock and reused after the first successful lookup. A failed lookup leaves it
// null, so the next attempt asks again.
sp<IAllocator> gAllocator;
// Index i ties together a slot in mTs, its block here and its kept mapping in gTsMapped.
hidl_memory gTsPool[kDmxBlocks];
// Backs the mChannel slots, which hold either a batch of packets or one ES frame.
hidl_memory gChannelPool[kDmxBlocks];

// Returns by value so that the caller can go on using the result after gPoolLock is released. The
// index must lie in 0 to kDmxBlocks - 1; it is not checked.
hidl_memory TsBlock(int i) {
    Guard g(gPoolLock);
    return gTsPool[i];
}
hidl_memory ChannelBlock(int i) {
    Guard g(gPoolLock);
    return gChannelPool[i];
}

std::atomic<bool> gKeepMappings{true};
std::atomic<void (*)()> gTsWaitHook{nullptr};
struct KeptMapping {
    std::shared_ptr<MappedMemory> mapping;
    uint64_t generation = 0;  // of the mapper that made it
};
KeptMapping gTsMapped[kDmxBlocks];
KeptMapping gChannelMapped[kDmxBlocks];

// The mapping of block i of a pool: the one kept for it (made at its first use), or a fresh
// one when mappings are not kept.
std::shared_ptr<MappedMemory> MapBlock(bool ts, int i) {
    if (!gKeepMappings.load()) return MapClientMemory(ts ? TsBlock(i) : ChannelBlock(i));
    uint64_t generation = yqmediahal::MemoryMapperGeneration();
    Guard g(gPoolLock);
    KeptMapping& kept = ts ? gTsMapped[i] : gChannelMapped[i];
    if (kept.mapping == nullptr || kept.generation != generation) {
        kept.mapping = MapClientMemory(ts ? gTsPool[i] : gChannelPool[i]);
        kept.generation = generation;
    }
    return kept.mapping;
}

// The answer for failures: length 0, yet with TS block 0 as its memory. Clients must go by the
// status and not by the presence of memory. It takes gPoolLock, so it must not be built while that
// lock is held.
MediaBuffer DefaultBuffer() {
    MediaBuffer b{};
    b.data = TsBlock(0);
    return b;
}
// The packets argument lets the copy failure in DmxChannelGetBuf report how many packets had been
// acquired; the other failures leave it at 0.
TsChannelData DefaultChannelData(uint32_t packets = 0) {
    TsChannelData d{};
    d.packetCount = packets;
    d.data = ChannelBlock(0);
    return d;
}
// Draws on the channel pool, since ES frames share it with packets.
DmxEsframeInfoServer DefaultFrame() {
    DmxEsframeInfoServer f{};
    f.data = ChannelBlock(0);
    return f;
}

// Clears the first `n` bytes of a block (never past it).
void ClearHead(const char* fn, int line, MappedMemory& m, uint64_t n) {
    // Callers ask for the payload length plus one, which leaves a zero byte after the data when
    // there is room. If the payload fills a block of 1000 bytes, n arrives as 1001 and is cut to
    // 1000.
    if (n > m.size()) n = m.size();
    errno_t e = memset_s(m.data(), static_cast<size_t>(m.size()), 0, static_cast<size_t>(n));
    if (e != EOK) MH_LOG("[%s:%d] memset_s failed return:%d.", fn, line, e);
}

// SDK records carry addresses as 32-bit words. Going through uintptr_t widens the word with zeros,
// so the result can only name memory in the low 4 GiB.
uint8_t* FromWord(uint32_t word) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word)); }

}  // namespace

#define DMX_DEV() MH_DEV(gDmxTable, "pstDevice_dmx")
#define DMX_DEV_CB(...) MH_DEV_CB(gDmxTable, "pstDevice_dmx", __VA_ARGS__)
#define DMX_OP(op) MH_OP(op)
#define DMX_OP_CB(op, ...) MH_OP_CB(op, __VA_ARGS__)
#define DMX_FAIL_LOG(name, ret) MH_FAIL_LOG(name, ret)

// ------------------------------------------------------------------------ pools and slots

int32_t YqmediahalDemux::DemuxServerGetShareMemory() {
    // Held for the whole run, so two instances built at the same time cannot both fill the same
    // entry.
    Guard g(gPoolLock);
    if (gAllocator == nullptr) {
        gAllocator = IAllocator::getService("ashmem");
        if (gAllocator == nullptr) {
            MH_LOG("[%s:%d] getService failed", __func__, __LINE__);
            return -1;
        }
    }
    // Turns 0 as soon as one block in either pool is usable, so a partly filled pool counts as
    // success: one block allocated and the others refused still gives 0.
    int32_t result = -1;
    struct Pool {
        hidl_memory* blocks;
        const char* name;
    } pools[] = {{gTsPool, "g_demux_server_hidl_memory"}, {gChannelPool, "g_demux_chanelbuf_hidl_memory"}};
    for (const Pool& p : pools) {
        for (int i = 0; i < kDmxBlocks; ++i) {
            // Keeps blocks from an earlier run, since slots and clients may still refer to them.
            // Entries that failed before are tried again.
            if (p.blocks[i].handle() != nullptr && p.blocks[i].size() == kDmxBlockSize) {
                result = 0;
                continue;
            }
            bool ok = false;
            // The callback runs before allocate returns, so capturing locals by reference works
            // and ok is final when it is tested. A transport failure shows in r, a refused
            // allocation in ok.
            Return<void> r = gAllocator->allocate(kDmxBlockSize, [&](bool success, const hidl_memory& m) {
                // A block of another size is turned down, because the length checks elsewhere
                // compare against kDmxBlockSize.
                if (success && m.size() == kDmxBlockSize) {
                    p.blocks[i] = m;
                    ok = true;
                }
            });
            // Each allocation is logged by its own outcome.
            if (!r.isOk() || !ok) {
                MH_LOG_DEBUG("allocate share memory %s failed", p.name);
            } else {
                result = 0;
                MH_LOG_DEBUG("allocate share memory %s success", p.name);
            }
        }
    }
    return result;
}

// Affects later MapBlock calls in the whole process. Turning it off does not drop mappings already
// kept, and turning it on again reuses them.
void YqmediahalDemux::SetKeepBlockMappings(bool keep) { gKeepMappings.store(keep); }

YqmediahalDemux::YqmediahalDemux() {
    // Nothing is free before DmxInit or DmxTerm.
    for (TsDataServerDat& t : mTs) t = TsDataServerDat{};
    // Leaves packets null, so freeing an unused slot's array later does nothing.
    for (ChannelDataServerDat& c : mChannel) c = ChannelDataServerDat{};
    if (gDmxTable.load() == nullptr) {
        const QV_DEVHAL_DEMUX_S* t = getDemuxDevice();
        if (t == nullptr) MH_LOG("getDemuxDevice failed");
        gDmxTable.store(t);
    }
    // Construction goes on without the memory: methods that need no block can still work, and the
    // next instance tries the allocation again.
    if (DemuxServerGetShareMemory() != 0) {
        MH_LOG("[%s:%d] _Demux_Server_GetShareMemory failed", __func__, __LINE__);
    }
}

// Slots own their descriptor arrays, so arrays not yet released are freed here; no SDK call is
// made.
YqmediahalDemux::~YqmediahalDemux() {
    for (ChannelDataServerDat& c : mChannel) free(c.packets);
}

void YqmediahalDemux::FreeAllSlotsLocked() {
    for (TsDataServerDat& t : mTs) {
        t = TsDataServerDat{};
        t.handle = kDmxFreeSlot;
    }
    for (ChannelDataServerDat& c : mChannel) {
        // A slot that a get is still filling stays with that get, which completes it.
        if (c.filling) continue;
        free(c.packets);  // descriptors of packets never released
        c = ChannelDataServerDat{};
        c.owner = kDmxFreeSlot;
    }
    mSlotsReady = true;
}

// Expects mLock to be held. kDmxFreeSlot is refused as a handle because it would otherwise match
// an empty slot.
int YqmediahalDemux::TsSlotLocked(uint32_t tsbuf) const {
    if (!mSlotsReady || tsbuf == kDmxFreeSlot) return -1;
    for (int i = 0; i < kDmxBlocks; ++i) {
        if (mTs[i].handle == tsbuf) return i;
    }
    return -1;
}

int YqmediahalDemux::ChannelSlotLocked(uint32_t owner, bool esFrame) const {
    if (!mSlotsReady || owner == kDmxFreeSlot) return -1;
    for (int i = 0; i < kDmxBlocks; ++i) {
        const ChannelDataServerDat& c = mChannel[i];
        if (c.owner == owner && c.esFrame == esFrame && !c.filling) return i;
    }
    return -1;
}

// The caller has to mark the slot under the same hold of mLock, or another call could pick the
// same index.
int YqmediahalDemux::FreeChannelSlotLocked() const {
    if (!mSlotsReady) return -1;
    for (int i = 0; i < kDmxBlocks; ++i) {
        if (mChannel[i].owner == kDmxFreeSlot) return i;
    }
    return -1;
}

// Gives packets back for the failure paths of DmxChannelGetBuf. The array remains the caller's to
// free, and a count of 0 makes no SDK call.
void YqmediahalDemux::ReleasePackets(uint32_t channel, uint32_t count, QV_DMX_PACKET_S* packets) {
    const QV_DEVHAL_DEMUX_S* dev = gDmxTable.load();
    if (dev == nullptr || dev->dmx_channel_release_buf == nullptr || count == 0) return;
    int32_t ret = dev->dmx_channel_release_buf(dev, channel, count, packets);
    if (ret != 0) MH_LOG("[%s:%d] dmx_channel_release_buf failed:0x%x", __func__, __LINE__, ret);
}

// Sends the record back as it was acquired. A failure is only logged, since the caller is already
// reporting another one.
void YqmediahalDemux::ReleaseFrame(uint32_t avfilter, const QV_DMX_ESFRAME_S& frame) {
    const QV_DEVHAL_DEMUX_S* dev = gDmxTable.load();
    if (dev == nullptr || dev->dmx_avfilter_release_esframe == nullptr) return;
    int32_t ret = dev->dmx_avfilter_release_esframe(dev, avfilter, &frame);
    if (ret != 0) MH_LOG("[%s:%d] s32Ret =%x ", __func__, __LINE__, ret);
}

// ------------------------------------------------------------------------ plain adaptors

Return<int32_t> YqmediahalDemux::DmxInit() {
    DMX_DEV();
    DMX_OP(dmx_init);
    int32_t ret = dev->dmx_init(dev, 0);
    DMX_FAIL_LOG("dmx_init", ret);
    // The slots are reset whatever ret is, but not when the table or the operation is missing. A
    // repeated call therefore drops the slots held so far.
    Guard g(mLock);
    FreeAllSlotsLocked();
    return ret;
}

Return<int32_t> YqmediahalDemux::DmxTerm() {
    DMX_DEV();
    DMX_OP(dmx_term);
    int32_t ret = dev->dmx_term(dev, nullptr);
    DMX_FAIL_LOG("dmx_term", ret);
    Guard g(mLock);
    // Leaves the slots free and ready, so buffers and packets from before the call are no longer
    // found.
    FreeAllSlotsLocked();
    return ret;
}

Return<int32_t> YqmediahalDemux::DmxSetSourceParams(uint32_t dmxId, const hidl_vec<uint8_t>& params) {
    DMX_DEV();
    DMX_OP(dmx_set_source_params);
    QV_DMX_SOURCE_PARAMS_S rec;
    // A refused record never reaches the SDK, so the source settings stay as they were.
    if (!RecordFrom(params, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, params.size());
        return -1;
    }
    int32_t ret = dev->dmx_set_source_params(dev, dmxId, &rec);
    DMX_FAIL_LOG("dmx_set_source_params", ret);
    return ret;
}

Return<void> YqmediahalDemux::DmxGetSourceParams(uint32_t dmxId, DmxGetSourceParams_cb _hidl_cb) {
    DMX_DEV_CB(-1, ZeroByte());
    DMX_OP_CB(dmx_get_source_params, -1, ZeroByte());
    QV_DMX_SOURCE_PARAMS_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->dmx_get_source_params(dev, dmxId, &rec);
    DMX_FAIL_LOG("dmx_get_source_params", ret);
    // May change ret through its address, so it is done before the callback reads ret.
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxDisconnect(uint32_t dmxId) {
    DMX_DEV();
    DMX_OP(dmx_disconnect);
    int32_t ret = dev->dmx_disconnect(dev, dmxId);
    DMX_FAIL_LOG("dmx_disconnect", ret);
    return ret;
}

Return<void> YqmediahalDemux::DmxChannelOpen(uint32_t dmxId, const hidl_vec<uint8_t>& attr, DmxChannelOpen_cb _hidl_cb) {
    DMX_DEV_CB(-1, 0);
    DMX_OP_CB(dmx_channel_open, -1, 0);
    QV_DMX_CHANNEL_ATTR_S rec;
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        _hidl_cb(-1, 0);
        return Void();
    }
    // Stays 0 if the SDK fails without setting it, so the client must check the status before
    // using the channel.
    uint32_t channel = 0;
    int32_t ret = dev->dmx_channel_open(dev, dmxId, &channel, &rec);
    DMX_FAIL_LOG("dmx_channel_open", ret);
    _hidl_cb(ret, channel);
    return Void();
}

// Leaves mChannel alone: packets taken by DmxChannelGetBuf keep their slot until
// DmxChannelReleaseBuf or a reset by DmxInit or DmxTerm.
Return<int32_t> YqmediahalDemux::DmxChannelClose(uint32_t channel) {
    DMX_DEV();
    DMX_OP(dmx_channel_close);
    int32_t ret = dev->dmx_channel_close(dev, channel, nullptr);
    DMX_FAIL_LOG("dmx_channel_close", ret);
    return ret;
}

// An MPEG transport stream PID has 13 bits, so values above 0x1FFF fit the parameter but name no
// PID; they are passed on unchecked.
Return<int32_t> YqmediahalDemux::DmxChannelSetPid(uint32_t channel, uint16_t pid) {
    DMX_DEV();
    DMX_OP(dmx_channel_set_pid);
    int32_t ret = dev->dmx_channel_set_pid(dev, channel, pid);
    DMX_FAIL_LOG("dmx_channel_set_pid", ret);
    return ret;
}

Return<int32_t> YqmediahalDemux::DmxChannelEnable(uint32_t channel) {
    DMX_DEV();
    DMX_OP(dmx_channel_enable);
    int32_t ret = dev->dmx_channel_enable(dev, channel);
    DMX_FAIL_LOG("dmx_channel_enable", ret);
    return ret;
}

Return<int32_t> YqmediahalDemux::DmxChannelDisable(uint32_t channel) {
    DMX_DEV();
    DMX_OP(dmx_channel_disable);
    int32_t ret = dev->dmx_channel_disable(dev, channel);
    DMX_FAIL_LOG("dmx_channel_disable", ret);
    return ret;
}

// Body shared by operations on a filter that already exists. filterHandle is the number that
// DmxChannelAddFilter sent to the client.
#define DMX_FILTER_METHOD(method, op)                                                   \
    Return<int32_t> YqmediahalDemux::method(uint32_t channel, uint32_t filterHandle) {  \
        DMX_DEV();                                                                      \
        DMX_OP(op);                                                                     \
        int32_t ret = dev->op(dev, channel, filterHandle);                              \
        DMX_FAIL_LOG(#op, ret);                                                         \
        return ret;                                                                     \
    }
DMX_FILTER_METHOD(DmxChannelDestroyFilter, dmx_channel_destroy_filter)
DMX_FILTER_METHOD(DmxChannelEnableFilter, dmx_channel_enable_filter)
DMX_FILTER_METHOD(DmxChannelDisableFilter, dmx_channel_disable_filter)
#undef DMX_FILTER_METHOD

// ------------------------------------------------------------------------ TS buffers

Return<void> YqmediahalDemux::DmxTsbufferCreateEx(uint32_t dmxId, const hidl_vec<uint8_t>& attr,
                                                  DmxTsbufferCreateEx_cb _hidl_cb) {
    DMX_DEV_CB(-1, 0);
    DMX_OP_CB(dmx_tsbuffer_create, -1, 0);
    QV_DMX_TSBUF_ATTR_S rec;
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        _hidl_cb(-1, 0);
        return Void();
    }
    uint32_t handle = 0;
    int32_t ret = 0;
    {
        // The slot is searched and filled under one hold of the lock.
        Guard g(mLock);
        // A slot is sought before the SDK is asked, so no SDK buffer is created that could not be
        // tracked.
        int slot = -1;
        // Testing mSlotsReady here skips the search before the first DmxInit or DmxTerm, which
        // ends in -1 just like a full table.
        for (int i = 0; mSlotsReady && i < kDmxBlocks; ++i) {
            if (mTs[i].handle == kDmxFreeSlot) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            MH_LOG("[%s:%d] out of range dmx id number", __func__, __LINE__);
            ret = -1;
        } else if ((ret = dev->dmx_tsbuffer_create(dev, dmxId, &rec, &handle)) != 0) {
            MH_LOG("[%s:%d] TsbufId =%x ", __func__, __LINE__, handle);
        } else {
            // Recorded only on success. The copy flag is kept because DmxTsbufferPut decides by it
            // whether the block's bytes have to be copied.
            mTs[slot].handle = handle;
            mTs[slot].copyFlag = rec.u32CopyFlag;
        }
    }
    _hidl_cb(ret, handle);
    return Void();
}

Return<void> YqmediahalDemux::DmxTsbufferGetEx(uint32_t tsbuf, uint32_t length, uint32_t /*reserved*/,
                                               DmxTsbufferGetEx_cb _hidl_cb) {
    DMX_DEV_CB(-1, DefaultBuffer(), 0);
    DMX_OP_CB(dmx_tsbuffer_get_ex, -1, DefaultBuffer(), 0);
    // The buffer's turn from before the SDK get until the slot records what it gave: no put or
    // destroy of the buffer runs in between.
    TsTurn turn(this, tsbuf);
    QV_DMX_TSBUF_S buf{};
    int32_t extra = 0;
    int32_t ret = dev->dmx_tsbuffer_get_ex(dev, tsbuf, length, kTimeoutMs, &buf, &extra);
    // Until this get succeeds the slot holds no SDK buffer: a refused get leaves no address of
    // an earlier one for a put to write through.
    turn.Forget();
    if (ret != 0) {
        MH_LOG("[%s:%d]   dmx_tsbuffer_get_ex failed:0x%x", __func__, __LINE__, ret);
        _hidl_cb(ret, DefaultBuffer(), extra);
        return Void();
    }
    if (buf.u32Length > kDmxBlockSize) {
        MH_LOG("[%s:%d] totallen is large:%d", __func__, __LINE__, static_cast<int>(buf.u32Length));
        _hidl_cb(-1, DefaultBuffer(), extra);
        return Void();
    }
    int slot = turn.slot();
    std::shared_ptr<MappedMemory> m;
    if (slot < 0) {
        MH_LOG("[%s:%d] out of range dmx id number TsbufId[%x]   ", __func__, __LINE__, tsbuf);
    } else if ((m = MapBlock(true, slot)) == nullptr || m->data() == nullptr) {
        MH_LOG("[%s:%d] mapMemory failed", __func__, __LINE__);
        m = nullptr;
    }
    if (m == nullptr) {
        _hidl_cb(-1, DefaultBuffer(), extra);
        return Void();
    }
    hidl_memory block = TsBlock(slot);
    if (!turn.Record(buf.u32Length, buf.u32Addr, block, *m)) {
        // Freed by init or term while the SDK answered.
        MH_LOG("[%s:%d] out of range dmx id number TsbufId[%x]   ", __func__, __LINE__, tsbuf);
        _hidl_cb(-1, DefaultBuffer(), extra);
        return Void();
    }
    MediaBuffer answer{};
    answer.length = buf.u32Length;
    answer.data = block;
    _hidl_cb(0, answer, extra);
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxTsbufferPut(uint32_t tsbuf, uint32_t length) {
    DMX_DEV();
    DMX_OP(dmx_tsbuffer_put);
    // The buffer's turn through the copy and the SDK put: a destroy waits for them.
    TsTurn turn(this, tsbuf);
    TsDataServerDat t;
    if (!turn.Read(&t)) {
        MH_LOG("[%s:%d] TsbufId[%x] has no slot", __func__, __LINE__, tsbuf);
        return -1;
    }
    // The put never writes past the SDK buffer of the last get, whatever the copy flag.
    if (length > t.bufLength) {
        MH_LOG("[%s:%d] src size:%lld is lager than dst size:%d.return", __func__, __LINE__,
               static_cast<long long>(length), static_cast<int>(t.bufLength));
        return -1;
    }
    if (t.copyFlag == 0 && length > 0) {
        std::shared_ptr<MappedMemory> m = MapBlock(true, turn.slot());
        if (m == nullptr || m->data() == nullptr) {
            MH_LOG("[%s:%d] mapMemory failed", __func__, __LINE__);
            return -1;
        }
        errno_t e = length > m->size() ? QV_STRICTC_ERANGE
                                       : memcpy_s(FromWord(t.bufAddress), t.bufLength, m->data(), length);
        if (e != EOK) {
            MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
            return e;
        }
    }
    int32_t ret = dev->dmx_tsbuffer_put(dev, tsbuf, length);
    DMX_FAIL_LOG("dmx_tsbuffer_put", ret);
    return ret;
}

Return<int32_t> YqmediahalDemux::DmxTsbufferDestroy(uint32_t tsbuf) {
    DMX_DEV();
    DMX_OP(dmx_tsbuffer_destroy);
    // Waits for a get or put of the buffer that is still using its SDK memory.
    TsTurn turn(this, tsbuf);
    int32_t ret = dev->dmx_tsbuffer_destroy(dev, tsbuf);
    DMX_FAIL_LOG("dmx_tsbuffer_destroy", ret);
    Guard g(mLock);
    int slot = TsSlotLocked(tsbuf);
    if (slot >= 0) {
        mTs[slot] = TsDataServerDat{};
        mTs[slot].handle = kDmxFreeSlot;
    }
    return ret;
}

// ------------------------------------------------------------------------ TS buffer turns

// Turns go by buffer handle, not by slot: init and term free slots while the SDK keeps the
// buffers, and a get or destroy of a buffer no slot holds still reaches the SDK.
YqmediahalDemux::TsTurn::TsTurn(YqmediahalDemux* dmx, uint32_t tsbuf) : mDmx(dmx), mTsbuf(tsbuf) {
    std::unique_lock<std::mutex> l(dmx->mLock);
    std::vector<uint32_t>& busy = dmx->mTsBusy;
    while (std::find(busy.begin(), busy.end(), tsbuf) != busy.end()) {
        void (*hook)() = gTsWaitHook.load();
        if (hook != nullptr) hook();
        dmx->mTsIdle.wait(l);
    }
    busy.push_back(tsbuf);
    mSlot = dmx->TsSlotLocked(tsbuf);
}

YqmediahalDemux::TsTurn::~TsTurn() {
    Guard g(mDmx->mLock);
    std::vector<uint32_t>& busy = mDmx->mTsBusy;
    busy.erase(std::find(busy.begin(), busy.end(), mTsbuf));
    mDmx->mTsIdle.notify_all();
}

// The slot still holds the buffer: init and term free slots without waiting for turns.
bool YqmediahalDemux::TsTurn::HeldLocked() const { return mSlot >= 0 && mDmx->mTs[mSlot].handle == mTsbuf; }

void YqmediahalDemux::TsTurn::Forget() {
    Guard g(mDmx->mLock);
    if (!HeldLocked()) return;
    TsDataServerDat& t = mDmx->mTs[mSlot];
    t.bufLength = 0;
    t.lengthCopy = 0;
    t.bufAddress = 0;
    t.memory = hidl_memory();
}

bool YqmediahalDemux::TsTurn::Record(uint32_t length, uint32_t address, const hidl_memory& block,
                                     MappedMemory& m) {
    Guard g(mDmx->mLock);
    if (!HeldLocked()) return false;
    // Under the lock: once init or term freed the slot, another buffer may own its block.
    m.update();
    ClearHead("DmxTsbufferGetEx", __LINE__, m, static_cast<uint64_t>(length) + 1);
    m.commit();
    TsDataServerDat& t = mDmx->mTs[mSlot];
    t.bufLength = length;
    t.lengthCopy = length;
    t.bufAddress = address;
    t.memory = block;
    return true;
}

bool YqmediahalDemux::TsTurn::Read(TsDataServerDat* out) const {
    Guard g(mDmx->mLock);
    if (!HeldLocked()) return false;
    *out = mDmx->mTs[mSlot];
    return true;
}

void YqmediahalDemux::SetTsWaitHookForTest(void (*hook)()) { gTsWaitHook.store(hook); }

// ------------------------------------------------------------------------ channel packets

Return<void> YqmediahalDemux::DmxChannelGetBuf(uint32_t channel, uint32_t count, DmxChannelGetBuf_cb _hidl_cb) {
    DMX_DEV_CB(-1, DefaultChannelData());
    DMX_OP_CB(dmx_channel_get_buf, -1, DefaultChannelData());
    if (count > kDmxMaxPackets) {
        MH_LOG("[%s:%d] acqPackNum is %d, max is %d.", __func__, __LINE__, static_cast<int>(count),
               static_cast<int>(kDmxMaxPackets));
        _hidl_cb(-1, DefaultChannelData());
        return Void();
    }
    QV_DMX_PACKET_S* packets = static_cast<QV_DMX_PACKET_S*>(calloc(count == 0 ? 1 : count, sizeof(QV_DMX_PACKET_S)));
    if (packets == nullptr) {
        MH_LOG("[%s:%d] malloc failed", __func__, __LINE__);
        _hidl_cb(-1, DefaultChannelData());
        return Void();
    }
    uint32_t acquired = 0;
    int32_t ret = dev->dmx_channel_get_buf(dev, channel, count, &acquired, packets, kTimeoutMs);
    if (ret != 0) {
        MH_LOG("[%s:%d] dmx_channel_get_buf failed:0x%x", __func__, __LINE__, ret);
        free(packets);
        _hidl_cb(ret, DefaultChannelData());
        return Void();
    }
    if (acquired > count) acquired = count;
    uint64_t total = 0;
    for (uint32_t i = 0; i < acquired; ++i) total += sizeof(QV_DMX_PACKET_S) + packets[i].u32Length;
    // Packets the client will never see go back to the SDK at once.
    auto drop = [&](int32_t status, const TsChannelData& data) {
        ReleasePackets(channel, acquired, packets);
        free(packets);
        _hidl_cb(status, data);
    };
    if (total > kDmxBlockSize) {
        MH_LOG("[%s:%d] totallen is large:%d", __func__, __LINE__, static_cast<int>(total));
        drop(-1, DefaultChannelData());
        return Void();
    }
    int slot;
    {
        Guard g(mLock);
        slot = FreeChannelSlotLocked();
        if (slot >= 0) {
            mChannel[slot] = ChannelDataServerDat{};
            mChannel[slot].owner = channel;
            mChannel[slot].filling = true;
        }
    }
    if (slot < 0) {
        MH_LOG("[%s:%d] out of range chanel data number", __func__, __LINE__);
        drop(-1, DefaultChannelData());
        return Void();
    }
    auto unmark = [&] {
        Guard g(mLock);
        mChannel[slot] = ChannelDataServerDat{};
        mChannel[slot].owner = kDmxFreeSlot;
    };
    hidl_memory block = ChannelBlock(slot);
    std::shared_ptr<MappedMemory> m = MapBlock(false, slot);
    if (m == nullptr || m->data() == nullptr) {
        MH_LOG("[%s:%d] mapMemory failed", __func__, __LINE__);
        unmark();
        drop(-1, DefaultChannelData());
        return Void();
    }
    m->update();
    ClearHead(__func__, __LINE__, *m, total + 1);
    uint8_t* out = m->data();
    size_t room = static_cast<size_t>(m->size());
    size_t at = 0;
    for (uint32_t i = 0; i < acquired; ++i) {
        errno_t e = memcpy_s(out + at, room - at, &packets[i], sizeof(QV_DMX_PACKET_S));
        if (e == EOK) {
            at += sizeof(QV_DMX_PACKET_S);
            const uint8_t* src = FromWord(packets[i].u32DataAddr);
            e = packets[i].u32Length == 0 ? EOK : memcpy_s(out + at, room - at, src, packets[i].u32Length);
            at += packets[i].u32Length;
        }
        if (e != EOK) {
            MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
            m->commit();
            unmark();
            drop(e, DefaultChannelData(acquired));
            return Void();
        }
    }
    {
        Guard g(mLock);
        mChannel[slot].packets = packets;
        mChannel[slot].acquired = acquired;
        mChannel[slot].filling = false;
    }
    m->commit();
    TsChannelData data{};
    data.packetCount = acquired;
    data.totalLength = static_cast<uint32_t>(total);
    data.data = block;
    _hidl_cb(0, data);
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxChannelReleaseBuf(uint32_t channel, uint32_t count) {
    DMX_DEV();
    DMX_OP(dmx_channel_release_buf);
    // Held across the SDK call, so a reset or a second release cannot free the descriptors while
    // the SDK reads them.
    Guard g(mLock);
    int slot = ChannelSlotLocked(channel, false);
    if (slot < 0) {
        MH_LOG("[%s:%d] dmx_channel_release_buf failed, ChnId  =%d", __func__, __LINE__, static_cast<int>(channel));
        return -1;
    }
    ChannelDataServerDat& c = mChannel[slot];
    // Never more than the SDK handed out with the kept descriptors.
    uint32_t n = count < c.acquired ? count : c.acquired;
    // With 8 packets acquired and a count of 20, 8 are passed on.
    int32_t ret = dev->dmx_channel_release_buf(dev, channel, n, c.packets);
    DMX_FAIL_LOG("dmx_channel_release_buf", ret);
    // The slot ends here whatever ret and count are, so one release answers one get.
    free(c.packets);
    c = ChannelDataServerDat{};
    c.owner = kDmxFreeSlot;
    return ret;
}

// ------------------------------------------------------------------------ filters

namespace {

// The SDK filter record over the client's memory; false when the lengths exceed it.
bool FilterRecord(const DmxFilterDataServer& f, MappedMemory& m, QV_DMX_FILTER_S* rec) {
    // Added in 64 bits, since the sum of three 32-bit lengths could wrap and then pass the size
    // check.
    uint64_t need = static_cast<uint64_t>(f.len0) + f.len1 + f.len2;
    if (m.size() < need) return false;
    memset(rec, 0, sizeof(*rec));
    rec->au32Attr[0] = f.attr0;
    rec->au32Attr[1] = f.attr1;
    uint8_t* base = m.data();
    // The regions lie end to end and an empty one is null. With lengths 16, 0 and 16, need is 32,
    // region 0 is at base, region 1 is null and region 2 is at base + 16. The record points into
    // the mapping, so that must outlive the SDK call.
    rec->apu8Region[0] = f.len0 != 0 ? base : nullptr;
    rec->apu8Region[1] = f.len1 != 0 ? base + f.len0 : nullptr;
    rec->apu8Region[2] = f.len2 != 0 ? base + f.len0 + f.len1 : nullptr;
    return true;
}

}  // namespace

Return<void> YqmediahalDemux::DmxChannelAddFilter(uint32_t channel, const DmxFilterDataServer& filter,
                                                  DmxChannelAddFilter_cb _hidl_cb) {
    DMX_DEV_CB(-1, 0);
    DMX_OP_CB(dmx_channel_add_filter, -1, 0);
    // Keeps the client's memory mapped until the method returns, which covers the SDK's reading of
    // the regions.
    std::shared_ptr<MappedMemory> m = MapClientMemory(filter.data);
    if (m == nullptr || m->data() == nullptr) {
        MH_LOG("[%s:%d] mapMemory failed", __func__, __LINE__);
        _hidl_cb(-1, 0);
        return Void();
    }
    QV_DMX_FILTER_S rec;
    if (!FilterRecord(filter, *m, &rec)) {
        MH_LOG("[%s:%d] totalsize is err, size:%d", __func__, __LINE__, static_cast<int>(m->size()));
        _hidl_cb(-1, 0);
        return Void();
    }
    uint32_t handle = 0;
    int32_t ret = dev->dmx_channel_add_filter(dev, channel, &handle, &rec);
    DMX_FAIL_LOG("dmx_channel_add_filter", ret);
    _hidl_cb(ret, handle);
    return Void();
}

// Applies new filter data to an existing handle after the same checks as DmxChannelAddFilter; a
// refusal comes before the SDK call and leaves the filter as it was.
Return<int32_t> YqmediahalDemux::DmxChannelSetFilter(uint32_t channel, uint32_t filterHandle,
                                                     const DmxFilterDataServer& filter) {
    DMX_DEV();
    DMX_OP(dmx_channel_set_filter);
    std::shared_ptr<MappedMemory> m = MapClientMemory(filter.data);
    if (m == nullptr || m->data() == nullptr) {
        MH_LOG("[%s:%d] mapMemory failed", __func__, __LINE__);
        return -1;
    }
    QV_DMX_FILTER_S rec;
    if (!FilterRecord(filter, *m, &rec)) {
        MH_LOG("[%s:%d] totalsize is err, size:%d", __func__, __LINE__, static_cast<int>(m->size()));
        return -1;
    }
    int32_t ret = dev->dmx_channel_set_filter(dev, channel, filterHandle, &rec);
    DMX_FAIL_LOG("dmx_channel_set_filter", ret);
    return ret;
}

// ------------------------------------------------------------------------ ES frames

Return<void> YqmediahalDemux::DmxAvfilterGetEsframe(uint32_t avfilter, DmxAvfilterGetEsframe_cb _hidl_cb) {
    DMX_DEV_CB(-1, DefaultFrame());
    DMX_OP_CB(dmx_avfilter_acquire_esframe, -1, DefaultFrame());
    QV_DMX_ESFRAME_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->dmx_avfilter_acquire_esframe(dev, avfilter, &rec);
    if (ret != 0) {
        MH_LOG("[%s:%d] s32Ret =%x ", __func__, __LINE__, ret);
        _hidl_cb(ret, DefaultFrame());
        return Void();
    }
    // A frame the client will never see goes back to the SDK at once.
    auto drop = [&](int32_t status) {
        ReleaseFrame(avfilter, rec);
        _hidl_cb(status, DefaultFrame());
    };
    if (rec.u32Length > kDmxBlockSize) {
        MH_LOG("[%s:%d] es frame totallen is large:%d", __func__, __LINE__, static_cast<int>(rec.u32Length));
        drop(-1);
        return Void();
    }
    DmxEsframeInfoServer answer{};
    int32_t status = 0;
    do {
        Guard g(mLock);
        int slot = FreeChannelSlotLocked();
        if (slot < 0) {
            MH_LOG("[%s:%d] out of range chanel data number", __func__, __LINE__);
            status = -1;
            break;
        }
        hidl_memory block = ChannelBlock(slot);
        std::shared_ptr<MappedMemory> m = MapBlock(false, slot);
        if (m == nullptr) {
            MH_LOG("[%s:%d] mapMemory failed", __func__, __LINE__);
            status = -1;
            break;
        }
        m->update();
        if (m->data() == nullptr) {
            MH_LOG("[%s:%d] spMemory->getPointer null", __func__, __LINE__);
            status = -1;
            break;
        }
        // The block ends up as if its first length + 1 bytes were cleared and the frame then
        // copied over them: the copy writes the frame, only the byte after it is cleared.
        errno_t e = rec.u32Length == 0 ? EOK
                                       : memcpy_s(m->data(), static_cast<size_t>(m->size()), FromWord(rec.u32DataAddr),
                                                  rec.u32Length);
        if (e != EOK) {
            ClearHead(__func__, __LINE__, *m, static_cast<uint64_t>(rec.u32Length) + 1);
            MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
            status = e;
            break;
        }
        if (rec.u32Length < m->size()) m->data()[rec.u32Length] = 0;
        ChannelDataServerDat& c = mChannel[slot];
        c = ChannelDataServerDat{};
        c.owner = avfilter;
        c.esFrame = true;
        c.frameAddress = rec.u32DataAddr;
        c.frameWord1 = rec.u32Word1;
        m->commit();
        answer.length = rec.u32Length;
        answer.data = std::move(block);
        answer.info0 = rec.u64Info0;
        answer.info1 = rec.u64Info1;
        answer.info2 = rec.u32Info2;
        answer.info3 = rec.u32Info3;
    } while (false);
    if (status != 0) {
        drop(status);
        return Void();
    }
    _hidl_cb(0, answer);
    return Void();
}

Return<int32_t> YqmediahalDemux::DmxAvfilterReleaseEsframe(uint32_t avfilter, const DmxEsframeInfoServer& frame) {
    DMX_DEV();
    DMX_OP(dmx_avfilter_release_esframe);
    Guard g(mLock);
    // Asks for an ES frame slot, so packets held by a channel with the same number are not
    // mistaken for it.
    int slot = ChannelSlotLocked(avfilter, true);
    if (slot < 0) {
        MH_LOG("[%s:%d] avfilter %x has no slot", __func__, __LINE__, avfilter);
        return -1;
    }
    ChannelDataServerDat& c = mChannel[slot];
    QV_DMX_ESFRAME_S rec;
    memset(&rec, 0, sizeof(rec));
    // The address and the word come from the slot, while the length and the info fields are those
    // the client hands back. The memory inside frame is not read.
    rec.u32DataAddr = c.frameAddress;
    rec.u32Word1 = c.frameWord1;
    rec.u32Length = frame.length;
    rec.u64Info0 = frame.info0;
    rec.u64Info1 = frame.info1;
    rec.u32Info2 = frame.info2;
    rec.u32Info3 = frame.info3;
    int32_t ret = dev->dmx_avfilter_release_esframe(dev, avfilter, &rec);
    if (ret != 0) MH_LOG("[%s:%d] s32Ret =%x ", __func__, __LINE__, ret);
    // Frees the slot even when the SDK call failed, so the block can be used again.
    c = ChannelDataServerDat{};
    c.owner = kDmxFreeSlot;
    return ret;
}

// ------------------------------------------------------------------------ test seams

TsDataServerDat YqmediahalDemux::TsSlotForTest(int i) {
    // Hands out a snapshot taken under the lock. The index is not checked and must be within 0 to
    // kDmxBlocks - 1.
    Guard g(mLock);
    return mTs[i];
}

ChannelDataServerDat YqmediahalDemux::ChannelSlotForTest(int i) {
    // The packets pointer in the copy still belongs to the slot: it must not be freed by the
    // caller and dangles after a release.
    Guard g(mLock);
    return mChannel[i];
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
