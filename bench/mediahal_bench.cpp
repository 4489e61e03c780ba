// The media device HAL's data paths against a plain copy of the same bytes, measured in the
// same run: channel packets into a shared block and back, ES frames into a shared block, TS
// buffer get and put, and multi-frame injection against an SDK that takes everything.
#include <benchmark/benchmark.h>
#include <hidlmemory/mapping.h>
#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <yqmemory/ashmem_service.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "qv_strictc.h"

#include "ClientMemory.h"
#include "LowMemory.h"
#include "YqmediahalAVdevice.h"
#include "YqmediahalDemux.h"

namespace {

namespace mh = ::vendor::veltrix::hardware::yqandroidmediahal::V2_0;
using ::android::sp;
using mh::implementation::YqmediahalAVdevice;
using mh::implementation::YqmediahalDemux;

sp<YqmediahalDemux>& Demux() {
    static sp<YqmediahalDemux> d = [] {
        lqfake::Reset();
        yqmemory::startAshmemAllocator();
        sp<YqmediahalDemux> x = new YqmediahalDemux();
        x->DmxInit();
        return x;
    }();
    return d;
}

// Time of one memcpy of `bytes`, for the ratio counters.
double CopySeconds(size_t bytes) {
    static std::vector<uint8_t> a, b;
    a.resize(bytes, 1);
    b.resize(bytes);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 20;
}

// How many times one copy of the same bytes a call takes: elapsed / (iterations x copy).
benchmark::Counter VsCopy(const benchmark::State& state, double copySeconds) {
    return benchmark::Counter(static_cast<double>(state.iterations()) * copySeconds,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): packet bytes; range(1): 1 when the service keeps its block mappings.
void BM_ChannelGetAndRelease(benchmark::State& state) {
    sp<YqmediahalDemux>& dmx = Demux();
    const size_t packet = static_cast<size_t>(state.range(0));
    YqmediahalDemux::SetKeepBlockMappings(state.range(1) != 0);
    std::vector<std::vector<uint8_t>> packets(32, std::vector<uint8_t>(packet, 7));
    for (auto _ : state) {
        state.PauseTiming();
        lqfake::ClearCalls();
        lqfake::QueuePackets(0x5000, packets);
        state.ResumeTiming();
        int32_t st = -1;
        dmx->DmxChannelGetBuf(0x5000, 32, [&](int32_t s, const mh::TsChannelData&) { st = s; });
        dmx->DmxChannelReleaseBuf(0x5000, 32);
        if (st != 0) {
            state.SkipWithError("get failed");
            break;
        }
    }
    double base = CopySeconds(32 * (packet + 12));
    state.counters["calls_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
    state.counters["memcpy_us"] = base * 1e6;
    state.counters["x_memcpy"] = VsCopy(state, base);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32 * static_cast<int64_t>(packet));
    YqmediahalDemux::SetKeepBlockMappings(true);  // the service's default
}
BENCHMARK(BM_ChannelGetAndRelease)
    ->ArgNames({"packet", "kept"})
    ->Args({188, 0})
    ->Args({188, 1})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMicrosecond);

// Seconds of one memcpy_s (the path's copy routine) of `n` bytes from `src` into `dst`: the
// median of batches, measured after the path's loop on the same buffers.
double CopySecondsInto(uint8_t* dst, size_t dstMax, const uint8_t* src, size_t n) {
    std::vector<double> batches;
    for (int b = 0; b < 9; ++b) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) {
            if (memcpy_s(dst, dstMax, src, n) != EOK) return 0;
            benchmark::DoNotOptimize(dst);
            benchmark::ClobberMemory();
        }
        batches.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 10);
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

// One ES frame through the service: acquired from the SDK, copied into a channel block,
// released. The SDK's frame lies in SDK memory that the stand-in hands out in place, so the
// SDK side costs no copy; the baseline copies the same frame into the same block with the
// same routine.
void BM_EsFrame(benchmark::State& state) {
    sp<YqmediahalDemux>& dmx = Demux();
    const size_t size = static_cast<size_t>(state.range(0));
    uint8_t* frame = static_cast<uint8_t*>(yqmediahal::LowAlloc(size));
    if (frame == nullptr) {
        state.SkipWithError("no SDK memory");
        return;
    }
    for (size_t i = 0; i < size; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
    QV_DMX_ESFRAME_S info{};
    mh::DmxEsframeInfoServer got;
    ::android::hardware::hidl_memory block;
    size_t n = 0;
    for (auto _ : state) {
        lqfake::QueueEsFrameAt(0x900, frame, static_cast<uint32_t>(size), info);
        int32_t st = -1;
        dmx->DmxAvfilterGetEsframe(0x900, [&](int32_t s, const mh::DmxEsframeInfoServer& f) {
            st = s;
            got.length = f.length;
            got.info0 = f.info0;
            got.info1 = f.info1;
            got.info2 = f.info2;
            got.info3 = f.info3;
            if (n == 0) block = f.data;
        });
        dmx->DmxAvfilterReleaseEsframe(0x900, got);
        if (st != 0) {
            state.SkipWithError("get failed");
            break;
        }
        if ((++n & 255) == 0) {
            state.PauseTiming();
            lqfake::ClearCalls();
            state.ResumeTiming();
        }
    }
    lqfake::ClearCalls();
    sp<::android::hidl::memory::V1_0::IMemory> mapped = ::android::hardware::mapMemory(block);
    if (mapped != nullptr) {
        double base = CopySecondsInto(static_cast<uint8_t*>(static_cast<void*>(mapped->getPointer())),
                                      static_cast<size_t>(mapped->getSize()), frame, size);
        state.counters["memcpy_us"] = base * 1e6;
        state.counters["x_memcpy"] = VsCopy(state, base);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    yqmediahal::LowFree(frame);
}
BENCHMARK(BM_EsFrame)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);

void BM_TsGetAndPut(benchmark::State& state) {
    sp<YqmediahalDemux>& dmx = Demux();
    static uint32_t ts = [&] {
        QV_DMX_TSBUF_ATTR_S a{0, 0, {0, 0}};
        ::android::hardware::hidl_vec<uint8_t> v;
        v.resize(sizeof(a));
        memcpy(v.data(), &a, sizeof(a));
        uint32_t h = 0;
        dmx->DmxTsbufferCreateEx(0, v, [&](int32_t, uint32_t x) { h = x; });
        return h;
    }();
    const uint32_t length = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        lqfake::ClearCalls();
        int32_t st = -1;
        dmx->DmxTsbufferGetEx(ts, length, 0, [&](int32_t s, const mh::MediaBuffer&, int32_t) { st = s; });
        if (st != 0 || dmx->DmxTsbufferPut(ts, length) != 0) {
            state.SkipWithError("get/put failed");
            break;
        }
    }
    double base = CopySeconds(length);
    state.counters["memcpy_us"] = base * 1e6;
    state.counters["x_memcpy"] = VsCopy(state, base);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}
BENCHMARK(BM_TsGetAndPut)->Arg(188 * 7 * 100)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Client memory for the injection: one low buffer, mapped by the test seam.
class Region : public yqmediahal::MappedMemory {
public:
    Region(uint8_t* p, uint64_t n) : mP(p), mN(n) {}
    uint8_t* data() const override { return mP; }
    uint64_t size() const override { return mN; }

private:
    uint8_t* mP;
    uint64_t mN;
};

void NoWait(uint32_t) {}

void BM_MultiEsInject(benchmark::State& state) {
    static sp<YqmediahalAVdevice> av = [] {
        YqmediahalAVdevice::SetReaperWaitForTest(&NoWait);
        return sp<YqmediahalAVdevice>(new YqmediahalAVdevice());
    }();
    constexpr uint32_t kFrames = 1000, kFrame = 256;
    static uint8_t* mem = static_cast<uint8_t*>(yqmediahal::LowAlloc(kFrames * kFrame));
    yqmediahal::SetMemoryMapperForTest([](const ::android::hardware::hidl_memory& m) {
        return std::make_shared<Region>(mem, m.size());
    });
    lqfake::OnCall("av_inject_es", [](const lqfake::Call& c) -> std::optional<int32_t> {
        return static_cast<int32_t>(c.args[4]);
    });
    mh::MultiEsData m{};
    m.frameCount = kFrames;
    std::vector<mh::EsFrameInfo> frames(kFrames, mh::EsFrameInfo{1, 2, kFrame, 0});
    m.frames = frames;
    m.totalSize = kFrames * kFrame;
    m.data = ::android::hardware::hidl_memory("ashmem", nullptr, kFrames * kFrame);
    for (auto _ : state) {
        state.PauseTiming();
        lqfake::ClearCalls();
        state.ResumeTiming();
        if (av->AvInjectMultiEsData(1, m, 0, 0) != static_cast<int32_t>(kFrames * kFrame)) {
            state.SkipWithError("inject failed");
            break;
        }
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    lqfake::ClearHooks();
    yqmediahal::SetMemoryMapperForTest(nullptr);
}
BENCHMARK(BM_MultiEsInject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
