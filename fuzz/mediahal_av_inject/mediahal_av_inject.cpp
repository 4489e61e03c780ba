// Injection records of the AV player sub-service: ES data regions and multi-frame records
// over client memory, with an SDK that takes what the input says.
// Input: selector, then little-endian words: memory size (bounded), totalSize, frameCount,
// startOffset, then frames of {attr0, length} and the SDK's answers, one byte each.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <lqfake/lqfake.h>

#include "ClientMemory.h"
#include "LowMemory.h"
#include "YqmediahalAVdevice.h"

namespace {

namespace mh = ::vendor::veltrix::hardware::yqandroidmediahal::V2_0;
using ::android::sp;
using ::android::hardware::hidl_memory;
using mh::implementation::YqmediahalAVdevice;

constexpr size_t kMemory = 4096;

void NoWait(uint32_t) {}

class Region : public yqmediahal::MappedMemory {
public:
    Region(uint8_t* p, uint64_t n) : mP(p), mN(n) {}
    uint8_t* data() const override { return mP; }
    uint64_t size() const override { return mN; }

private:
    uint8_t* mP;
    uint64_t mN;
};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t Word() {
        uint32_t v = 0;
        size_t k = n < 4 ? n : 4;
        memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* memory = static_cast<uint8_t*>(yqmediahal::LowAlloc(kMemory));
    static sp<YqmediahalAVdevice> av = [] {
        YqmediahalAVdevice::SetReaperWaitForTest(&NoWait);
        yqmediahal::SetMemoryMapperForTest([](const hidl_memory& m) -> std::shared_ptr<yqmediahal::MappedMemory> {
            if (m.size() == 0) return nullptr;
            return std::make_shared<Region>(memory, m.size());
        });
        return sp<YqmediahalAVdevice>(new YqmediahalAVdevice());
    }();
    if (size == 0) return 0;
    Reader r{data + 1, size - 1};
    uint32_t memSize = r.Word() % (kMemory + 1);
    std::vector<uint8_t> answers;
    lqfake::ClearHooks();
    lqfake::ClearCalls();
    lqfake::OnCall("av_inject_es", [&](const lqfake::Call& call) -> std::optional<int32_t> {
        // Touch every byte the SDK was given, as the SDK would.
        volatile uint8_t sink = 0;
        for (uint8_t b : call.bytes) sink = sink ^ b;
        (void)sink;
        uint8_t a = r.Byte();
        return a == 0xFF ? -1 : static_cast<int32_t>(a);
    });
    if (data[0] & 1) {
        mh::EsData es{};
        es.attr0 = r.Word();
        es.len0 = r.Word();
        es.len1 = r.Word();
        es.len2 = r.Word();
        es.data = hidl_memory("ashmem", nullptr, memSize);
        av->AvInjectEsData(1, es, 0);
    } else {
        mh::MultiEsData m{};
        m.totalSize = r.Word();
        m.frameCount = r.Word() % 64;
        uint32_t start = r.Word();
        size_t frames = r.Byte() % 64;
        std::vector<mh::EsFrameInfo> f(frames);
        for (mh::EsFrameInfo& e : f) {
            e.attr0 = r.Byte();
            e.length = r.Word() % 8192;
        }
        m.frames = f;
        m.data = hidl_memory("ashmem", nullptr, memSize);
        av->AvInjectMultiEsData(1, m, start, 0);
    }
    lqfake::ClearHooks();
    return 0;
}
