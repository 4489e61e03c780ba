// Per-frame cost of the raw video path: vo_do_framex (range check, the 400-byte frame, the
// count and the worker message) over a video output stand-in whose calls do no work, against
// queueing the same frame on that stand-in directly (the ratio_to_standin counter). With the
// worker running, frames posted back to back also pay for waking it once per frame.
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "PhysRange.h"
#include "VideoOutput.h"
#include "lqfake/calls.h"
#include "qv_kap_vo.h"
#include "qvfake_gfx.h"
#include "yqplatform/properties.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kStride = 480;

// Every video output call answers 0 at once; the call log is emptied between batches.
void quietStandIn() {
    lqfake::Reset();
    for (const char* fn : {"QV_KAP_VO_QueueFrame", "QV_KAP_VO_DeQueueFrame"})
        lqfake::OnCall(fn, [](const lqfake::Call&) { return std::optional<int32_t>(0); });
}

double standInNsPerFrame(uint32_t window, uint32_t phys) {
    QV_VIDEO_FRAME_S frame;
    memset(&frame, 0, sizeof(frame));
    frame.u32YAddr = phys;
    constexpr int kCalls = 20000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        benchmark::DoNotOptimize(QV_KAP_VO_QueueFrame(window, &frame));
        if ((i & 1023) == 1023) lqfake::ClearCalls();
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    lqfake::ClearCalls();
    return ns / kCalls;
}

void BM_VoDoFramex(benchmark::State& state) {
    yqgraphics::SetSleepForTest([](uint32_t) {});
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, "0x30000000+0x10000000");
    quietStandIn();
    uint32_t phys = qvfake::RvzAlloc(4ull * kHeight * kStride);
    init(kWidth, kHeight);
    // Arg 0: no worker yet (the message is posted to nobody); arg 1: the worker takes every
    // frame beyond the newest back, as in steady state. The worker, once started, stays.
    if (state.range(0) == 1) worker_thread_init();
    const double baseline = standInNsPerFrame(yqgraphics::VoWindowHandle(), phys);
    int64_t frames = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vo_do_framex(kWidth, kHeight, kStride, phys));
        if ((++frames & 1023) == 0) lqfake::ClearCalls();  // as in the baseline loop
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    vo_deinit();
    state.SetItemsProcessed(frames);
    state.counters["standin_ns"] = baseline;
    state.counters["ratio_to_standin"] = frames > 0 && baseline > 0 ? (ns / frames) / baseline : 0;
}
BENCHMARK(BM_VoDoFramex)->Arg(0)->Arg(1);

void BM_StandInQueueFrame(benchmark::State& state) {
    quietStandIn();
    QV_VIDEO_FRAME_S frame;
    memset(&frame, 0, sizeof(frame));
    int64_t frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QV_KAP_VO_QueueFrame(1, &frame));
        if ((++frames & 1023) == 0) {
            state.PauseTiming();
            lqfake::ClearCalls();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_StandInQueueFrame);

}  // namespace

int main(int argc, char** argv) {
    // The path logs every frame; measure it without the host's log output.
    __android_log_set_logger([](const struct __android_logger_data*, const char*) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
