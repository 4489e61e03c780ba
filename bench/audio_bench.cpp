// The audio cast path: the ring's push and pull against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "yqaudio/cast_ring.h"

using namespace yqaudio;

namespace {

constexpr uint32_t kFrame = 2048;

// Seconds that `iterations` plain copies of n bytes in and n bytes out take.
double MemcpySeconds(size_t iterations, uint32_t n) {
    std::vector<uint8_t> src(n, 1), mid(kCastRingDataSize), dst(n);
    auto t0 = std::chrono::steady_clock::now();
    uint32_t off = 0;
    for (size_t i = 0; i < iterations; ++i) {
        memcpy(mid.data() + off, src.data(), n);
        memcpy(dst.data(), mid.data() + off, n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        off = (off + n) % (kCastRingDataSize - n);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One frame pushed and pulled per iteration; with `wrap` every frame crosses the end of the
// data area.
void BM_RingPushPull(benchmark::State& state) {
    const bool wrap = state.range(0) != 0;
    std::vector<uint8_t> block(kCastRingBlockSize, 0), frame(kFrame, 7), out(kFrame);
    cast_initblock(block.data());
    cast_markstarted(block.data());
    auto* h = reinterpret_cast<AudioBufferAttr*>(block.data());
    const uint32_t start = wrap ? kCastRingDataSize - kFrame / 2 : 0;
    size_t iterations = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (wrap || h->u32WritePos > kCastRingDataSize - 2 * kFrame) {
            h->u32WritePos = start;
            h->u32ReadPos = start;
        }
        if (cast_pushdata(block.data(), frame.data(), kFrame, "bench") != RingStatus::kOk)
            state.SkipWithError("push dropped");
        benchmark::DoNotOptimize(cast_getdata(block.data(), out.data(), kFrame, "bench"));
        ++iterations;
    }
    const double ring = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double base = MemcpySeconds(iterations, kFrame);
    state.SetBytesProcessed(static_cast<int64_t>(iterations) * kFrame);
    // Fraction of memcpy speed the ring reaches (1.0 = as fast as two plain copies).
    state.counters["vs_memcpy"] = ring > 0 ? base / ring : 0;
}
BENCHMARK(BM_RingPushPull)->Arg(0)->Arg(1)->ArgName("wrap");

}  // namespace

BENCHMARK_MAIN();
