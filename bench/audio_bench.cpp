// The audio cast path: the ring's push and pull against a plain memcpy of the same bytes, and
// the audio HAL's capture loop per frame for each client format.
#include <benchmark/benchmark.h>
#include <cutils/ashmem.h>
#include <cutils/native_handle.h>
#include <android/log.h>
#include <lqfake/calls.h>
#include <qvfake_snd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <binder/IServiceManager.h>
#include <hwbinder/BinderDomain.h>
#include <yqaudioclient/testing.h>
#include <yqmemory/ashmem_service.h>

#include "QvAoService.h"
#include "Yqaudio.h"
#include "yqaudio/cast_ring.h"

using namespace yqaudio;

namespace {

constexpr uint32_t kFrame = 2048;

// The per-frame info lines would measure the log, not the path.
const bool gQuiet = [] {
    __android_log_set_minimum_priority(ANDROID_LOG_ERROR);
    return true;
}();

// The copy the ring makes: the C library's memcpy, called out of line. Through a pointer the
// compiler cannot see through, so that it neither inlines the copy nor turns it into a string
// instruction of its own: both sides pay for the same copy routine.
void* (*volatile gLibraryCopy)(void*, const void*, size_t) = memcpy;

// Seconds that `iterations` plain copies of one frame into a ring block and back out take: the
// same block size and data offset as the ring's, the same positions (split in two at the end of
// the area with `wrap`), two copies in and two out as the ring makes them.
double MemcpySeconds(size_t iterations, bool wrap) {
    std::vector<uint8_t> src(kFrame, 7), block(kCastRingBlockSize, 0), dst(kFrame);
    uint8_t* area = block.data() + kCastRingHeaderSize;
    auto copy = gLibraryCopy;
    const uint32_t start = wrap ? kCastRingDataSize - kFrame / 2 : 0;
    uint32_t off = start;
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < iterations; ++i) {
        if (wrap || off > kCastRingDataSize - 2 * kFrame) off = start;
        const uint32_t first = kFrame < kCastRingDataSize - off ? kFrame : kCastRingDataSize - off;
        copy(area + off, src.data(), first);
        copy(area, src.data() + first, kFrame - first);
        copy(dst.data(), area + off, first);
        copy(dst.data() + first, area, kFrame - first);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        off = (off + kFrame) % kCastRingDataSize;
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
    const double base = MemcpySeconds(iterations, wrap);
    state.SetBytesProcessed(static_cast<int64_t>(iterations) * kFrame);
    // Fraction of memcpy speed the ring reaches (1.0 = as fast as the same copies alone).
    state.counters["vs_memcpy"] = ring > 0 ? base / ring : 0;
}
BENCHMARK(BM_RingPushPull)->Arg(0)->Arg(1)->ArgName("wrap");

// The capture loop of one cast: SDK frames of 512 stereo samples go through acquire, resample
// and conversion where the format asks for them, the ring push, the dump switch's property
// read and release, while a reader empties the ring. Baseline: pushing the same 2048-byte
// frames into a ring directly.
void BM_CaptureLoop(benchmark::State& state) {
    using namespace vendor::veltrix::hardware::yqaudio::V1_0;
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const uint32_t bits = static_cast<uint32_t>(state.range(1));
    constexpr uint32_t kBatch = 2000;
    lqfake::Reset();
    android::sp<IYqaudio> hal = implementation::HIDL_FETCH_IYqaudio("default");
    QV_TV_SND_CAST_ATTR_S attr{};
    attr.u32PcmFrameMaxNum = 8;
    attr.u32PcmSamplesPerFrame = 512;
    attr.enSampleRate = rate;
    attr.bits = bits;
    const uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(hal->createCast(QV_AUDIO_SND_E::QV_AUDIO_SND_0, attr)));
    int fd = ashmem_create_region("bench_ring", kCastRingBlockSize);
    auto* block = static_cast<uint8_t*>(mmap(nullptr, kCastRingBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    memset(block, 0, kCastRingBlockSize);
    cast_initblock(block);
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fd;
    AUDIO_BUFFER_S buffer{};
    buffer.stMemory = android::hardware::hidl_memory("ashmem", nh, kCastRingBlockSize);
    hal->setCastEnable(h, 1);
    hal->startCardPlay(buffer, h);

    std::atomic<bool> reading{true};
    std::thread reader([&] {
        std::vector<uint8_t> out(8192);
        while (reading.load(std::memory_order_relaxed))
            if (cast_getdata(block, out.data(), 8192, "bench") == 0) std::this_thread::yield();
    });
    qvfake::SndCastFrame frame;
    frame.samples = 512;
    frame.pcm.assign(2048, 0x11);
    double seconds = 0;
    size_t frames = 0;
    for (auto _ : state) {
        // Queue a batch before timing so that the loop never idles waiting for the SDK.
        hal->setEnterSmartSuspend(1);
        for (uint32_t i = 0; i < kBatch; ++i) qvfake::PushCastFrame(h, frame);
        auto t0 = std::chrono::steady_clock::now();
        hal->setEnterSmartSuspend(0);
        qvfake::WaitCastDrained(h, 60000);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        frames += kBatch;
        lqfake::ClearCalls();
    }
    reading = false;
    reader.join();
    hal->stopCardPlay(h);
    hal->destroyCast(h);

    // Baseline: the ring push alone of the same frames (pulled right away).
    std::vector<uint8_t> ring(kCastRingBlockSize, 0), out(2048);
    cast_initblock(ring.data());
    cast_markstarted(ring.data());
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < frames; ++i) {
        cast_pushdata(ring.data(), frame.pcm.data(), 2048, "bench");
        cast_getdata(ring.data(), out.data(), 2048, "bench");
    }
    const double base = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames_per_s"] = seconds > 0 ? frames / seconds : 0;
    state.counters["vs_ring_only"] = seconds > 0 ? base / seconds : 0;
    munmap(block, kCastRingBlockSize);
    native_handle_delete(nh);
    close(fd);
}
BENCHMARK(BM_CaptureLoop)
    ->Args({48000, 16})
    ->Args({48000, 24})
    ->Args({44100, 16})
    ->ArgNames({"rate", "bits"})
    ->UseManualTime()
    ->Iterations(20);

// The audio track's data callback of the audio output service, 4096 bytes per request, on a
// ring that always holds enough (full) and on an empty one. Baseline: a plain copy of the same
// bytes.
void BM_TrackCallback(benchmark::State& state) {
    using android::hardware::BinderDomain;
    const bool full = state.range(0) != 0;
    constexpr uint32_t kRequest = 4096;
    // One audio HAL and one service for the whole run, as on the device.
    static const bool ready = [] {
        yqmemory::startAshmemAllocator();
        static android::sp<BinderDomain> hal = BinderDomain::create("bench_yqaudio_hal");
        {
            BinderDomain::Scope s(hal);
            android::sp<vendor::veltrix::hardware::yqaudio::V1_0::IYqaudio> impl =
                vendor::veltrix::hardware::yqaudio::V1_0::implementation::HIDL_FETCH_IYqaudio("default");
            impl->registerAsService("default");
        }
        android::QvAoService::instantiate();
        return true;
    }();
    (void)ready;
    android::sp<android::IQvAoService> svc = android::interface_cast<android::IQvAoService>(
        android::defaultServiceManager()->getService(android::String16("qvaoservice")));
    svc->startCardPlay();
    BinderDomain::flushAll();
    auto tracks = yqaudioclient::LiveTracks();
    auto* block = static_cast<uint8_t*>(yqaudioclient::LastTrackArgs().user);
    if (tracks.empty() || block == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    android::AudioTrack* track = tracks.back();
    std::vector<uint8_t> frame(2048, 3), out(kRequest);
    constexpr int kPerFill = 15;  // 60 KiB of the ring's 64
    double seconds = 0;
    size_t calls = 0;
    while (state.KeepRunningBatch(kPerFill)) {
        if (full)
            for (int i = 0; i < 2 * kPerFill; ++i) cast_pushdata(block, frame.data(), 2048, "bench");
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerFill; ++i) benchmark::DoNotOptimize(track->pumpCallback(out.data(), kRequest));
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += s;
        calls += kPerFill;
    }
    svc->stopCardPlay();
    BinderDomain::flushAll();

    std::vector<uint8_t> src(kRequest, 1), dst(kRequest);
    auto copy = gLibraryCopy;  // the routine the ring's read calls
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < calls; ++i) {
        copy(dst.data(), src.data(), kRequest);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    const double base = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["ns_per_callback"] = calls ? seconds * 1e9 / calls : 0;
    state.counters["vs_memcpy"] = seconds > 0 ? base / seconds : 0;
}
BENCHMARK(BM_TrackCallback)->Arg(1)->Arg(0)->ArgName("full");

}  // namespace

BENCHMARK_MAIN();
