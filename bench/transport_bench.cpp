// Round trips through the hardware-binder transport, per kind of call.
#include <benchmark/benchmark.h>

#include "PingPongFloor.h"
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/ILqPlayerMetadata.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/BpHwMediaCallBack.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/IMediaCallBack.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>
#include <vendor/veltrix/hardware/yqgraphics/1.0/IGraphics.h>

#include <linux/futex.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace android;
using namespace android::hardware;
namespace mp = vendor::hardware::yqlqmediaplayerhal::V1_0;
namespace gfx = vendor::veltrix::hardware::yqgraphics::V1_0;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

using yqbench::Clock;
using yqbench::fastest;
using yqbench::futex;
using yqbench::futexPingPongNs;
using yqbench::pingRounds;
using yqbench::pongRounds;
using yqbench::nsSince;

// Answers straight away without doing any work, so the time measured through it is the transport's
// own cost.
struct Dtv : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb cb) override {
        // The request is handed back as the reply, so one call carries the string in both
        // directions; BM_StringRoundTrip therefore counts size * 2 bytes per iteration.
        cb(0, request);
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
};

struct Retriever : mp::ILqPlayerMetadata {
    Return<int32_t> setDataSourceUrl(const hidl_string&, const hidl_vec<mp::Header>&) override { return 0; }
    Return<int32_t> setDataSourceFd(const hidl_handle&, int64_t, int64_t) override { return 0; }
    Return<void> getFrameAtTime(int64_t, int32_t, int32_t, bool, getFrameAtTime_cb cb) override {
        cb(0, {});
        return Void();
    }
    Return<void> getImageAtIndex(int32_t, int32_t, int32_t, int32_t, getImageAtIndex_cb cb) override {
        cb(0, {});
        return Void();
    }
    Return<void> getImageRectAtIndex(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     getImageRectAtIndex_cb cb) override {
        cb(0, {});
        return Void();
    }
    Return<void> getFrameAtIndex(int32_t, int32_t, int32_t, int32_t n,
                                 getFrameAtIndex_cb cb) override {
        // The caller picks the length: BM_MediaBufferVector passes 16, so the reply holds 16
        // elements, each with its own memory object around the same handle.
        hidl_vec<mp::MediaBuffer> frames(n);
        for (auto& f : frames) {
            f.width = 320;
            f.height = 240;
            // The size is only declared, 320 * 240 * 4 = 307200 bytes. The handle wraps the read
            // end of a pipe, which can be passed along but not mapped.
            f.data = hidl_memory("ashmem", handle, 320 * 240 * 4);
        }
        cb(0, frames);
        return Void();
    }
    Return<void> extractMetadata(int32_t, extractMetadata_cb cb) override {
        cb(0, "");
        return Void();
    }
    Return<void> extractAlbumArt(extractAlbumArt_cb cb) override {
        cb(0, art);
        return Void();
    }
    // Set by Services before the service is registered; getFrameAtIndex puts it in every frame it
    // returns.
    native_handle_t* handle = nullptr;
    hidl_string art;
};

struct Graphics : gfx::IGraphics {
// Takes a method name and its parameter types, without parameter names because the stubs ignore
// their arguments. A name alone, as in voDeinit, gives an empty parameter list.
#define U32(name, ...) \
    Return<uint32_t> name(__VA_ARGS__) override { return 0; }
    U32(voInit, uint32_t, uint32_t)
    U32(voDeinit)
    U32(voWindowSetting, uint32_t, uint32_t)
    U32(voDoFramex, uint32_t, uint32_t, uint32_t, uint32_t)
    U32(voSetSyncAttr, uint32_t, int32_t, int32_t)
    U32(voGetFormat)
    U32(voDoFramexSync)
    U32(voRM_Register)
    U32(voRM_unregister)
    U32(voRM_AcquireResource)
    U32(sfVoInit)
    U32(sfVoDeinit)
    U32(sfVoSetWindowEnable, uint32_t, bool)
    U32(sfVoDestroyWindow, uint32_t)
    U32(sfScreencapvideo, uint32_t, uint32_t, uint32_t, uint32_t)
    U32(SetSecureLayerFlag, bool)
#undef U32
    Return<int32_t> SetCallback(const sp<gfx::IGraphicsCallback>&) override { return 0; }
    // The reply holds an empty handle, so a descriptor travels in the request only.
    Return<void> PresentOverlay(const gfx::YqLayer&, bool, PresentOverlay_cb cb) override {
        cb(0, hidl_handle());
        return Void();
    }
    Return<int32_t> SetOverlayPosition(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    Return<int32_t> SetOverlayCrop(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    Return<int32_t> SetOverlayTransform(int32_t, uint32_t) override { return 0; }
    Return<void> CloseOverlay(int32_t) override { return Void(); }
};

struct Callback : mp::IMediaCallBack {
    Return<void> Notify(int32_t, int32_t, int32_t, const hidl_string&) override { return Void(); }
};

// One service domain shared by the benchmarks of this program.
struct Services {
    // The domain scope covers the creation and registration of the three services and ends with
    // the constructor, so the benchmarks themselves start outside it.
    Services() {
        host = BinderDomain::create("bench-host");
        BinderDomain::Scope s(host);
        dtv = new Dtv;
        retriever = new Retriever;
        graphics = new Graphics;
        // One pipe supplies both descriptors that the benchmarks send: the read end goes out in
        // the retriever's replies, the write end in the overlay layer.
        if (pipe(fds) != 0) abort();
        retriever->handle = native_handle_create(1, 0);
        retriever->handle->data[0] = fds[0];
        if (dtv->registerAsService("bench") != OK || retriever->registerAsService("bench") != OK ||
            graphics->registerAsService("bench") != OK) {
            abort();
        }
    }
    sp<BinderDomain> host;
    sp<Dtv> dtv;
    sp<Retriever> retriever;
    sp<Graphics> graphics;
    int fds[2];
};

// Built on first use and never deleted, so the services outlive every benchmark. A benchmark must
// call this before getService("bench"), since the names are registered here.
Services& services() {
    static Services* s = new Services;
    return *s;
}

// Reports the call's time per iteration over the floor measured in the same run.
void reportRatio(benchmark::State& state, const char* name, double callNs, double floorNs) {
    // A floor of 6000 ns and a call of 15000 ns report 2.5; a floor of zero reports 0 instead of
    // dividing by it.
    state.counters[name] = floorNs > 0 ? callNs / floorNs : 0;
    state.counters["floor_ns"] = floorNs;
}

void BM_ScalarCall(benchmark::State& state) {
    services();
    sp<IYqdtv> c = IYqdtv::getService("bench");
    c->setPlugins("").isOk();  // the service's thread exists before timing
    double floorNs = futexPingPongNs(20000);
    auto start = Clock::now();
    for (auto _ : state) {
        Return<int32_t> r = c->setPlugins("");
        benchmark::DoNotOptimize(r.isOk());
    }
    reportRatio(state, "vs_pingpong", nsSince(start) / state.iterations(), floorNs);
}
BENCHMARK(BM_ScalarCall)->ComputeStatistics("min", fastest);

// Each iteration also creates and joins the peer thread, so the reported time is that of 1000
// round trips plus one thread. The item count turns it into round trips per second.
void BM_FutexPingPong(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(futexPingPongNs(1000));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FutexPingPong);

// `threads` threads released together, each running `work(i)`; returns the wall time from
// the release until the last one is done, in nanoseconds. Creating and joining the threads is
// not timed.
double timeTogether(int threads, const std::function<void(int)>& work) {
    std::atomic<int> go{0};
    std::atomic<int> left{threads};
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            while (go.load(std::memory_order_acquire) == 0) futex(&go, FUTEX_WAIT_PRIVATE, 0);
            work(i);
            if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                futex(&left, FUTEX_WAKE_PRIVATE, 1);
            }
        });
    }
    auto start = Clock::now();
    go.store(1, std::memory_order_release);
    futex(&go, FUTEX_WAKE_PRIVATE, INT32_MAX);
    for (int l = left.load(std::memory_order_acquire); l != 0;
         l = left.load(std::memory_order_acquire)) {
        futex(&left, FUTEX_WAIT_PRIVATE, l);
    }
    double ns = nsSince(start);
    for (auto& t : pool) t.join();
    return ns;
}

// `pairs` futex ping-pong pairs at once, `rounds` round trips each: the floor of as many
// callers each making two-way calls to a peer thread of its own. Nanoseconds per round trip
// of one pair.
double concurrentPingPongNs(int pairs, int rounds) {
    struct alignas(64) Turn {  // a cache line each: pairs do not share one
        std::atomic<int> word{0};
    };
    std::vector<Turn> turns(static_cast<size_t>(pairs));
    double ns = timeTogether(2 * pairs, [&](int i) {
        std::atomic<int>& turn = turns[static_cast<size_t>(i / 2)].word;
        if (i % 2 == 0) {
            pingRounds(turn, rounds);
        } else {
            pongRounds(turn, rounds);
        }
    });
    return ns / rounds;
}

// `callers` threads calling one service at once (scalar calls, so each round trip is a
// hand-off to a binder thread of the service and back), against as many futex ping-pong
// pairs: the same number of threads doing the same number of hand-offs. Run it pinned to as
// many cores as there are callers (e.g. taskset -c 7-14 for 8), so both sides share them.
// Each iteration times one batch of each, alternating, so that both see the same load.
void BM_ConcurrentCallers(benchmark::State& state) {
    services();
    const int callers = static_cast<int>(state.range(0));
    constexpr int kRounds = 2000;
    sp<IYqdtv> c = IYqdtv::getService("bench");
    // The service's binder threads exist before timing.
    timeTogether(callers, [&](int) {
        for (int r = 0; r < 50; ++r) c->setPlugins("").isOk();
    });
    double callNs = 0, floorNs = 0;
    for (auto _ : state) {
        callNs += timeTogether(callers, [&](int) {
                      for (int r = 0; r < kRounds; ++r) {
                          Return<int32_t> ret = c->setPlugins("");
                          benchmark::DoNotOptimize(ret.isOk());
                      }
                  }) / kRounds;
        floorNs += concurrentPingPongNs(callers, kRounds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["call_ns"] = callNs / n;
    reportRatio(state, "vs_pingpong", callNs / n, floorNs / n);
}
BENCHMARK(BM_ConcurrentCallers)->Arg(8)->UseRealTime()->ComputeStatistics("min", fastest);

void BM_StringRoundTrip(benchmark::State& state) {
    services();
    sp<IYqdtv> c = IYqdtv::getService("bench");
    const size_t size = static_cast<size_t>(state.range(0));
    hidl_string payload(std::string(size, 'x'));
    // The floor: the bytes copied once each way, into memory already touched.
    std::vector<char> a(size, 'y'), b(size, 'z');
    const int floorRounds = size >= (1 << 20) ? 8 : 2000;
    auto floorStart = Clock::now();
    for (int i = 0; i < floorRounds; ++i) {
        memcpy(a.data(), payload.c_str(), size);
        benchmark::ClobberMemory();
        memcpy(b.data(), a.data(), size);
        benchmark::ClobberMemory();
    }
    double floorNs = nsSince(floorStart) / floorRounds;
    auto start = Clock::now();
    for (auto _ : state) {
        size_t got = 0;
        c->yqInvoke(payload, [&](int32_t, const hidl_string& s) { got = s.size(); }).isOk();
        benchmark::DoNotOptimize(got);
    }
    reportRatio(state, "vs_2memcpy", nsSince(start) / state.iterations(), floorNs);
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_StringRoundTrip)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20)->ComputeStatistics("min", fastest);

void BM_MediaBufferVector(benchmark::State& state) {
    services();
    sp<mp::ILqPlayerMetadata> c = mp::ILqPlayerMetadata::getService("bench");
    for (auto _ : state) {
        size_t n = 0;
        // Asks for 16 frames, so each reply carries 16 buffers with a handle apiece.
        c->getFrameAtIndex(0, 0, 0, 16, [&](int32_t, const hidl_vec<mp::MediaBuffer>& v) {
             n = v.size();
         }).isOk();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_MediaBufferVector);

void BM_PresentOverlayWithHandle(benchmark::State& state) {
    Services& s = services();
    sp<gfx::IGraphics> c = gfx::IGraphics::getService("bench");
    native_handle_t* h = native_handle_create(1, 4);
    h->data[0] = s.fds[1];
    gfx::YqLayer layer{};
    layer.layerId = 1;
    // Assigning a raw pointer does not give the layer ownership, so the handle must stay alive
    // through the loop and is freed by hand after it.
    layer.buffer = h;
    for (auto _ : state) {
        c->PresentOverlay(layer, false, [](uint32_t, const hidl_handle&) {}).isOk();
    }
    // Frees the handle but does not close its descriptor. That one belongs to the shared Services
    // and is used again when the benchmark function is run with another iteration count.
    native_handle_delete(h);
}
BENCHMARK(BM_PresentOverlayWithHandle);

void BM_OnewayNotify(benchmark::State& state) {
    Services& s = services();
    sp<Callback> local = new Callback;
    // The callback lives in this process and is called from the service domain.
    sp<IBinder> binder = getOrCreateCachedBinder(local.get());
    sp<IBinder> remote = s.host->importObject(binder, BinderDomain::current());
    sp<mp::IMediaCallBack> proxy = new mp::BpHwMediaCallBack(remote);
    BinderDomain::Scope scope(s.host);
    for (auto _ : state) {
        proxy->Notify(200, 710, 20, "").isOk();
    }
    BinderDomain::flushAll();
}
BENCHMARK(BM_OnewayNotify)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
