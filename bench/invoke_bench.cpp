// Invoke commands of the media player service through the player session: a long playlist
// reply (1,000 segments), the extended file information of 128 streams of each kind, and a
// caller-stage command against a worker-stage one. Each reports its time against copying the
// same reply bytes (the baseline measured in the same run) as "vs_memcpy".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <binder/Parcel.h>
#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>

#include "CommandQueue.h"
#include "LqMediaPlayer.h"
#include "LqMediaSystem.h"
#include "PlayController.h"

using namespace android;

namespace {

constexpr const char* kUrl = "http://bench/a.mp4";

struct Segment {
    int32_t v0, v4;
    char url[4096];
    char name[4096];
    int32_t v8200;
};
struct Playlist {
    int32_t v0;
    char url[4096];
    int32_t v4100, v4104, v4108, v4112, count;
    Segment** segments;
};

class Session {
public:
    explicit Session(const lqfake::FileDesc& file) {
        lqfake::Reset();
        yqplatform::ResetProperties();
        LqMediaSystem::ResetForTest();
        PlayController::SetSleepForTest([](uint32_t) {});
        CommandQueue::SetDefaultStateWaitMs(0);
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
        player = new LqMediaPlayer(1);
        player->NewResource();
        lqfake::FileDesc desc = file;
        desc.info.eSourceType = LQ_FORMAT_SOURCE_VOD;
        lqfake::DescribeFile(kUrl, desc);
        player->setDataSourceUrl(kUrl, {});
        player->prepare(1);
    }
    ~Session() {
        player->reset();
        player.clear();
        lqfake::Reset();
    }
    // Bytes of the reply.
    size_t Invoke(const std::vector<int32_t>& words) {
        Parcel request;
        for (int32_t w : words) request.writeInt32(w);
        size_t size = 0;
        player->invoke(hardware::hidl_string(reinterpret_cast<const char*>(request.data()),
                                             request.dataSize()),
                       [&](int32_t, const hardware::hidl_string& reply) { size = reply.size(); });
        return size;
    }
    sp<LqMediaPlayer> player;
};

// Time of one copy of n bytes, in seconds (the baseline).
double MemcpySeconds(size_t n) {
    std::vector<uint8_t> from(n, 1);
    std::vector<uint8_t> to(n);
    constexpr int kRounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void Report(benchmark::State& state, size_t bytes, double seconds, int64_t rounds) {
    const double base = MemcpySeconds(bytes);
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    if (base > 0 && rounds > 0) state.counters["vs_memcpy"] = (seconds / rounds) / base;
}

template <typename Fn>
void Timed(benchmark::State& state, Session& s, Fn&& fn) {
    size_t bytes = 0;
    double seconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes = fn();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
    }
    (void)s;
    Report(state, bytes, seconds, rounds);
}

void BM_PlaylistThousandSegments(benchmark::State& state) {
    Session s(lqfake::SimpleFile(10000));
    std::vector<std::unique_ptr<Segment>> owned;
    std::vector<Segment*> segments;
    for (int i = 0; i < 1000; ++i) {
        owned.push_back(std::make_unique<Segment>());
        *owned.back() = {};
        snprintf(owned.back()->url, sizeof(owned.back()->url), "http://bench/seg%04d.ts", i);
        segments.push_back(owned.back().get());
    }
    auto list = std::make_unique<Playlist>();
    *list = {};
    list->count = 1000;
    list->segments = segments.data();
    lqfake::OnInvoke(14, [&](uint32_t, void* arg) {
        *static_cast<Playlist**>(arg) = list.get();
        return 0;
    });
    Timed(state, s, [&] { return s.Invoke({5304}); });
}
BENCHMARK(BM_PlaylistThousandSegments)->Unit(benchmark::kMicrosecond);

void BM_ExtFileInfo128x3(benchmark::State& state) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].video.clear();
    f.programs[0].audio.clear();
    for (uint32_t i = 0; i < 128; ++i) {
        f.programs[0].video.push_back(lqfake::MakeVideo(i, 1, 1920, 1080, 0x100 + i));
        f.programs[0].audio.push_back(lqfake::MakeAudio(i, 3, "eng", -1, 0x300 + i));
        f.programs[0].subtitle.push_back(lqfake::MakeSubtitle(i, 1, "eng", 0x500 + i));
    }
    Session s(f);
    Timed(state, s, [&] { return s.Invoke({5339}); });
}
BENCHMARK(BM_ExtFileInfo128x3)->Unit(benchmark::kMicrosecond);

// 5035 is answered on the caller's thread; 5009 goes through the worker.
void BM_Stage(benchmark::State& state) {
    Session s(lqfake::SimpleFile(10000));
    const int32_t id = state.range(0) == 1 ? 5035 : 5009;
    std::vector<int32_t> request = {id};
    if (id == 5035) request.push_back(1);
    Timed(state, s, [&] { return s.Invoke(request); });
    state.SetLabel(id == 5035 ? "caller stage (5035)" : "worker stage (5009)");
}
BENCHMARK(BM_Stage)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
