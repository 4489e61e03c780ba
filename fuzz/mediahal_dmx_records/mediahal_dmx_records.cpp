// Client records of the demultiplexer: filter regions over client memory, and the set-records
// of source parameters, channels and TS buffers. Input: selector, then little-endian words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <lqfake/lqfake.h>

#include "ClientMemory.h"
#include "LowMemory.h"
#include "YqmediahalDemux.h"

namespace {

namespace mh = ::vendor::veltrix::hardware::yqandroidmediahal::V2_0;
using ::android::sp;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_vec;
using mh::implementation::YqmediahalDemux;

// Feeds one long-lived demux object with records built from input words. The first byte picks
// filters, a TS buffer's life, or source and channel setup. Filter records carry a hidl_memory
// without a real handle; the installed mapper turns it into a Region over one static block, so the
// service reads lengths from the input against memory of a chosen size.
constexpr size_t kMemory = 4096;

// Borrows its bytes: dropping the last shared_ptr to a Region leaves the static block in place for
// the next mapping.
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
    // A short tail is padded with zero high bytes: 01 02 alone gives 0x0201 on a little-endian
    // machine. At the end it answers 0.
    uint32_t Word() {
        uint32_t v = 0;
        size_t k = n < 4 ? n : 4;
        memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    // Takes everything left, so it must be the last read; a second call gives an empty vector.
    hidl_vec<uint8_t> Rest() {
        hidl_vec<uint8_t> v;
        v.resize(n);
        if (n > 0) memcpy(v.data(), p, n);
        p += n;
        n = 0;
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* memory = static_cast<uint8_t*>(yqmediahal::LowAlloc(kMemory));
    // No allocator here: the pools stay empty, which the service answers like a failed map.
    static sp<YqmediahalDemux> dmx = [] {
        yqmediahal::SetMemoryMapperForTest([](const hidl_memory& m) -> std::shared_ptr<yqmediahal::MappedMemory> {
            // A Region must never claim more than the block holds, so larger sizes fail to map, as
            // does zero.
            if (m.size() == 0 || m.size() > kMemory) return nullptr;
            return std::make_shared<Region>(memory, m.size());
        });
        sp<YqmediahalDemux> d = new YqmediahalDemux();
        d->DmxInit();
        return d;
    }();
    if (size == 0) return 0;
    lqfake::ClearCalls();
    Reader r{data + 1, size - 1};
    switch (data[0] % 3) {
        case 0: {
            mh::DmxFilterDataServer f{};
            f.attr0 = r.Word();
            f.attr1 = r.Word();
            // The lengths stay unbounded, so they can exceed the region mapped below.
            f.len0 = r.Word();
            f.len1 = r.Word();
            f.len2 = r.Word();
            // Gives 0 to 4096: 5000 becomes 903, and 4097 becomes 0, which takes the failed-map
            // path.
            f.data = hidl_memory("ashmem", nullptr, r.Word() % (kMemory + 1));
            dmx->DmxChannelAddFilter(1, f, [](int32_t, uint32_t) {});
            dmx->DmxChannelSetFilter(1, 2, f);
            break;
        }
        case 1: {
            // Read before Rest(), which would leave no bytes for it.
            uint32_t length = r.Word();
            hidl_vec<uint8_t> attr = r.Rest();
            uint32_t ts = 0;
            // The callback must set ts before the put and destroy use it; otherwise they get 0.
            // Destroying it here keeps buffers from piling up in the shared object.
            dmx->DmxTsbufferCreateEx(0, attr, [&](int32_t, uint32_t h) { ts = h; });
            dmx->DmxTsbufferPut(ts, length);
            dmx->DmxTsbufferDestroy(ts);
            break;
        }
        default: {
            hidl_vec<uint8_t> rec = r.Rest();
            dmx->DmxSetSourceParams(0, rec);
            dmx->DmxChannelOpen(0, rec, [](int32_t, uint32_t) {});
            break;
        }
    }
    return 0;
}
