// Injection records of the AV player sub-service: ES data regions and multi-frame records over
// client memory, with an SDK that takes what the input says, sent by several clients (two
// live, two dead) into AV handles they create and destroy, with injecters opened, attached and
// closed and reaper passes between the calls; the reaper thread runs its own with a short real
// pause (through the injectable wait).
// Input: a stream of operations (yqfuzz::FuzzInput): an operation byte (its top two bits name
// the client), then the operation's arguments; the SDK's answers to av_inject_es are read from
// the same stream, one byte each (0xFF: -1).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <hwbinder/BinderDomain.h>
#include <lqfake/lqfake.h>
#include <yqfuzz/FuzzInput.h>
#include <yqfuzz/AvClientSession.h>
#include <yqfuzz/ParkingPause.h>

#include "ClientMemory.h"
#include "LowMemory.h"
#include "YqmediahalAVdevice.h"

namespace {

namespace mh = ::vendor::veltrix::hardware::yqandroidmediahal::V2_0;
using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_memory;
using mh::implementation::YqmediahalAVdevice;
using yqfuzz::FuzzInput;

constexpr size_t kMemory = 4096;
constexpr int kClients = 4;

class Region : public yqmediahal::MappedMemory {
public:
    Region(uint8_t* p, uint64_t n) : mP(p), mN(n) {}
    uint8_t* data() const override { return mP; }
    uint64_t size() const override { return mN; }

private:
    uint8_t* mP;
    uint64_t mN;
};

struct Service {
    sp<YqmediahalAVdevice> av;
    sp<BinderDomain> clients[kClients];
    uint8_t* memory = nullptr;  // every client memory maps onto it (its size bounded by kMemory)
};

Service& TheService() {
    static Service* s = [] {
        auto* x = new Service();
        x->memory = static_cast<uint8_t*>(yqmediahal::LowAlloc(kMemory));
        uint8_t* memory = x->memory;
        YqmediahalAVdevice::SetReaperWaitForTest(&yqfuzz::AvClientSession::ShortPause);
        yqmediahal::SetMemoryMapperForTest([memory](const hidl_memory& m) -> std::shared_ptr<yqmediahal::MappedMemory> {
            if (m.size() == 0 || m.size() > kMemory) return nullptr;
            return std::make_shared<Region>(memory, m.size());
        });
        x->av = new YqmediahalAVdevice();
        yqfuzz::AvClientSession::MakeClients("inject-client", 0x7FFFFF11, x->clients);
        return x;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Service& s = TheService();
    YqmediahalAVdevice& av = *s.av;
    FuzzInput in(data, size);
    lqfake::ClearHooks();
    lqfake::ClearCalls();
    lqfake::OnCall("av_inject_es", [&](const lqfake::Call& call) -> std::optional<int32_t> {
        // Touch every byte the SDK was given, as the SDK would.
        yqfuzz::Touch(call.bytes.data(), call.bytes.size());
        uint8_t a = in.u8();
        return a == 0xFF ? -1 : static_cast<int32_t>(a);
    });
    yqfuzz::AvClientSession session(av, in);
    int steps = 0;
    while (!in.empty() && ++steps < 48) {
        uint8_t op = in.u8();
        BinderDomain::Scope client(s.clients[op >> 6]);
        switch ((op & 63) % 8) {
            case 0: session.create(); break;
            case 1: av.AvDestroy(session.handle()); break;
            case 2: {
                uint32_t h = session.handle();
                mh::EsData es{};
                es.attr0 = in.u32();
                es.len0 = in.u32();
                es.len1 = in.u32();
                es.len2 = in.u32();
                es.data = hidl_memory("ashmem", nullptr, in.below(kMemory + 2));
                av.AvInjectEsData(h, es, in.u8());
                break;
            }
            case 3: {
                uint32_t h = session.handle();
                mh::MultiEsData m{};
                m.totalSize = in.u32();
                m.frameCount = in.u32() % 64;
                uint32_t start = in.u32();
                std::vector<mh::EsFrameInfo> f(in.u8() % 64);
                for (mh::EsFrameInfo& e : f) {
                    e.attr0 = in.u8();
                    e.length = in.u32() % 8192;
                }
                m.frames = f;
                m.data = hidl_memory("ashmem", nullptr, in.below(kMemory + 2));
                av.AvInjectMultiEsData(h, m, start, 0);
                break;
            }
            case 4: {
                uint32_t h = session.handle();
                av.AvInjectGetFreebuf(h, in.u32(), [](int32_t, uint64_t, int32_t) {});
                av.AvInjectWriteComplete(h, in.u32(), static_cast<int64_t>(in.u64()));
                break;
            }
            case 5: session.openInjecter(); break;
            case 6: session.injecterStep(); break;
            default: av.CheckAndReleaseAvSource(); break;
        }
    }
    lqfake::ClearHooks();
    session.end();
    return 0;
}
