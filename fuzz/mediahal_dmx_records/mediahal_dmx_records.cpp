// The demultiplexer as two client threads drive it over the real "ashmem" blocks: TS buffers
// created, got, written by the client, put and destroyed; channel packets got, read and
// released; ES frames got, read and released; filters over client memory; set-records; init
// and term; SDK failures and over-long SDK buffers. Both threads share the channels, filters
// and TS buffers, so their calls race on the same slots.
// Input: one byte that splits the rest into the two threads' programs (255: all of it to the
// first); each program is a stream of operations (yqfuzz::FuzzInput: an operation byte, a
// target byte naming the TS buffer, channel and AV filter, then the operation's arguments).
#include <android/hidl/allocator/1.0/IAllocator.h>
#include <hidlmemory/mapping.h>
#include <yqmemory/ashmem_service.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <lqfake/lqfake.h>
#include <yqfuzz/FuzzInput.h>

#include "YqmediahalDemux.h"

namespace {

namespace mh = ::vendor::veltrix::hardware::yqandroidmediahal::V2_0;
using ::android::sp;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_vec;
using ::android::hidl::allocator::V1_0::IAllocator;
using ::android::hidl::memory::V1_0::IMemory;
using mh::implementation::kDmxBlockSize;
using mh::implementation::YqmediahalDemux;
using yqfuzz::FuzzInput;

constexpr uint32_t kTsBase = 0x6000;  // the stand-in's handles after a reset
constexpr uint32_t kChannelBase = 0x5000;
constexpr uint32_t kAvFilterBase = 0x900;
constexpr size_t kFilterMemories = 3;

struct Service {
    sp<YqmediahalDemux> dmx;
    hidl_memory filter[kFilterMemories];  // client memories of 16, 64 and 4096 bytes
};

Service& TheService() {
    static Service* s = [] {
        auto* x = new Service();
        lqfake::Reset();
        yqmemory::startAshmemAllocator();
        x->dmx = new YqmediahalDemux();
        x->dmx->DmxInit();
        sp<IAllocator> alloc = IAllocator::getService("ashmem");
        const size_t sizes[kFilterMemories] = {16, 64, 4096};
        for (size_t i = 0; alloc != nullptr && i < kFilterMemories; ++i) {
            alloc->allocate(sizes[i], [&](bool ok, const hidl_memory& m) {
                if (ok) x->filter[i] = m;
            });
        }
        return x;
    }();
    return *s;
}

// A length the SDK or a client would use: mostly small, now and then at or past a block.
uint32_t Length(FuzzInput& in) {
    switch (in.u8() & 15) {
        case 0: return kDmxBlockSize - in.below(4);
        case 1: return kDmxBlockSize + in.below(4);
        case 2: return in.u32();
        default: return static_cast<uint32_t>(in.length(8192));
    }
}

// What the client does with a block the service handed out: write or read some of it.
void ClientUse(const hidl_memory& m, uint32_t offset, uint32_t n, bool write, uint8_t seed) {
    if (m.handle() == nullptr || n == 0) return;
    sp<IMemory> mem = ::android::hardware::mapMemory(m);
    if (mem == nullptr) return;
    uint8_t* p = static_cast<uint8_t*>(static_cast<void*>(mem->getPointer()));
    uint64_t size = mem->getSize();
    if (offset >= size) return;
    if (n > size - offset) n = static_cast<uint32_t>(size - offset);
    if (write) {
        memset(p + offset, seed, n);
    } else {
        // One byte of every page and the last one: enough to show a bad address or length.
        static volatile uint8_t sink;
        uint8_t acc = p[offset + n - 1];
        for (uint64_t i = 0; i < n; i += 4096) acc ^= p[offset + i];
        sink = acc;
    }
}

void Program(Service& s, FuzzInput in) {
    YqmediahalDemux& dmx = *s.dmx;
    std::map<uint32_t, mh::DmxEsframeInfoServer> frames;  // the last frame got per AV filter
    int steps = 0;
    while (!in.empty() && ++steps < 64) {
        uint8_t op = in.u8();
        uint8_t target = in.u8();  // which TS buffer, channel and AV filter the operation names
        uint32_t ts = kTsBase + target % 12;
        uint32_t channel = kChannelBase + (target >> 4) % 4;
        uint32_t avf = kAvFilterBase + (target >> 6);
        switch (op % 16) {
            case 0: {
                QV_DMX_TSBUF_ATTR_S a{in.below(3), in.u32(), {0, 0}};
                std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&a) + sizeof(a));
                bytes.resize(in.below(sizeof(a) + 4));  // short records are refused
                dmx.DmxTsbufferCreateEx(0, bytes, [](int32_t, uint32_t) {});
                break;
            }
            case 1:
            case 2: {
                uint32_t length = Length(in);
                uint32_t offset = static_cast<uint32_t>(in.length(kDmxBlockSize));
                uint32_t n = Length(in);
                bool write = op & 0x10;
                uint8_t seed = in.u8();
                dmx.DmxTsbufferGetEx(ts, length, 0, [&](int32_t st, const mh::MediaBuffer& b, int32_t) {
                    if (st == 0) ClientUse(b.data, offset, n, write, seed);
                });
                break;
            }
            case 3: dmx.DmxTsbufferPut(ts, Length(in)); break;
            case 4: dmx.DmxTsbufferDestroy(ts); break;
            case 5: lqfake::SetTsBufferAnswerLength(ts, Length(in)); break;
            case 6: {
                std::vector<std::vector<uint8_t>> payloads(in.below(5));
                for (auto& p : payloads) p = in.bytes(in.length(1024));
                lqfake::QueuePackets(channel, payloads);
                break;
            }
            case 7:
                dmx.DmxChannelGetBuf(channel, in.below(40), [&](int32_t st, const mh::TsChannelData& d) {
                    if (st == 0) ClientUse(d.data, 0, d.totalLength + 1, false, 0);
                });
                break;
            case 8: dmx.DmxChannelReleaseBuf(channel, in.below(40)); break;
            case 9: {
                QV_DMX_ESFRAME_S info{};
                info.u32Word1 = in.u32();
                info.u64Info0 = in.u64();
                uint32_t length = Length(in);
                std::vector<uint8_t> payload = in.bytes(in.length(4096));
                // The SDK's length never names more than its frame holds, except one that no
                // block can hold (refused before anything is read).
                if (op & 0x10) {
                    info.u32Length = length <= kDmxBlockSize ? kDmxBlockSize + 1 : length;
                } else if (op & 0x20) {
                    info.u32Length = length < payload.size() ? length : 0;  // 0: the payload's length
                }
                lqfake::QueueEsFrame(avf, payload, info);
                break;
            }
            case 10:
                dmx.DmxAvfilterGetEsframe(avf, [&](int32_t st, const mh::DmxEsframeInfoServer& f) {
                    if (st != 0) return;
                    ClientUse(f.data, 0, f.length + 1, false, 0);
                    mh::DmxEsframeInfoServer kept{};
                    kept.length = f.length;
                    kept.info0 = f.info0;
                    kept.info1 = f.info1;
                    kept.info2 = f.info2;
                    kept.info3 = f.info3;
                    frames[avf] = kept;
                });
                break;
            case 11: {
                mh::DmxEsframeInfoServer f = frames[avf];
                if (op & 0x10) f.length = Length(in);
                dmx.DmxAvfilterReleaseEsframe(avf, f);
                break;
            }
            case 12: {
                mh::DmxFilterDataServer f{};
                f.attr0 = in.u32();
                f.attr1 = in.u32();
                f.len0 = Length(in);
                f.len1 = Length(in);
                f.len2 = Length(in);
                f.data = s.filter[in.below(kFilterMemories)];
                if (op & 0x10) {
                    dmx.DmxChannelSetFilter(channel, in.u32(), f);
                } else {
                    dmx.DmxChannelAddFilter(channel, f, [](int32_t, uint32_t) {});
                }
                break;
            }
            case 13: {
                hidl_vec<uint8_t> rec = in.bytes(in.length(300));
                dmx.DmxSetSourceParams(in.below(4), rec);
                dmx.DmxGetSourceParams(in.below(4), [](int32_t, const hidl_vec<uint8_t>&) {});
                dmx.DmxChannelOpen(0, rec, [](int32_t, uint32_t) {});
                break;
            }
            case 14: {
                static const char* const kFns[] = {"dmx_tsbuffer_get_ex", "dmx_tsbuffer_put", "dmx_tsbuffer_create",
                                                   "dmx_channel_get_buf", "dmx_channel_release_buf",
                                                   "dmx_avfilter_acquire_esframe", "dmx_avfilter_release_esframe",
                                                   "dmx_tsbuffer_destroy"};
                const char* fn = kFns[in.below(8)];
                lqfake::Fail(fn, static_cast<int32_t>(in.u8()) + 1, 1);
                break;
            }
            default:
                if (op & 0x10) {
                    dmx.DmxTerm();
                } else {
                    dmx.DmxInit();
                }
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Service& s = TheService();
    if (size == 0) return 0;
    size_t split = 1 + (size - 1) * data[0] / 255;  // 255: the peer has nothing to do
    std::thread peer(Program, std::ref(s), FuzzInput(data + split, size - split));
    Program(s, FuzzInput(data + 1, split - 1));
    peer.join();
    // Nothing carries over to the next input: every slot free, the stand-in's buffers gone.
    s.dmx->DmxInit();
    lqfake::Reset();
    return 0;
}
