// Render stage of one text subtitle post: clear the locked buffer, attach it, lay out, render
// and fill, for 720p, 1080p and 4K buffers and Latin, Arabic and CJK text; and the whole post,
// from the subtitle output's draw callback to the queued buffer of a stand-in surface.
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <lqfake/lqfake.h>
#include <yqgfx/FakeProducer.h>

#include <memory>
#include <string>

#include "LqSubtitleManager.h"
#include "SubtitleSurfaceSupport.h"
#include "SubtitleTestSupport.h"
#include "SubtitleTextEngine.h"

using namespace android;

namespace {

struct Resolution {
    uint32_t width, height;
};
const Resolution kResolutions[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

const std::string kTexts[] = {
    "This is the first line of a subtitle\nand this is the second line of it",
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84"
    "\xD9\x85\n\xD9\x87\xD8\xB0\xD8\xA7 \xD9\x87\xD9\x88 \xD8\xA7\xD9\x84\xD8\xB3\xD8\xB7\xD8\xB1 "
    "\xD8\xA7\xD9\x84\xD8\xAB\xD8\xA7\xD9\x86\xD9\x8A 2024",
    "\xE8\xBF\x99\xE6\x98\xAF\xE5\xAD\x97\xE5\xB9\x95\xE7\x9A\x84\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA1"
    "\x8C\n\xE8\xBF\x99\xE6\x98\xAF\xE7\xAC\xAC\xE4\xBA\x8C\xE8\xA1\x8C\xE6\x96\x87\xE5\xAD\x97",
};
const char* const kTextNames[] = {"latin", "arabic", "cjk"};

void BM_RenderTextPost(benchmark::State& state) {
    const Resolution res = kResolutions[state.range(0)];
    const int textIndex = int(state.range(1));
    subtest::FontRoot root;
    if (!subtest::MakeStandardFonts(root)) {
        state.SkipWithError(("fonts missing: " + root.missing()).c_str());
        return;
    }
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
    engine->Init(1920, 1080);
    subtest::Canvas canvas(res.width, res.height);
    std::vector<uint32_t> codes = subtest::Decode(kTexts[textIndex]);
    SubtitleTextStyle style;
    // The manager scales the 25-pixel default with the canvas (1.0 at 1080p).
    style.fontSize = int(25 * std::min(res.width / 1920.0, res.height / 1080.0));
    style.bkColor = 0x80000000;
    style.drawType = int(state.range(2));
    for (auto _ : state) {
        SubtitleSurfaceBuffer buffer = canvas.buffer();
        ClearSubtitleSurface(buffer);
        engine->SetText(codes.data(), int(codes.size()));
        engine->AttachCanvas(buffer);
        if (engine->DrawText(style) != 0) {
            state.SkipWithError("draw failed");
            break;
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    state.SetLabel(std::to_string(res.width) + "x" + std::to_string(res.height) + " " +
                   kTextNames[textIndex] + " type " + std::to_string(state.range(2)));
}

void Args(benchmark::internal::Benchmark* b) {
    for (int r = 0; r < 3; ++r) {
        for (int t = 0; t < 3; ++t) {
            b->Args({r, t, 0});
        }
    }
    // The other draw types at 1080p, Latin.
    for (int type = 1; type <= 5; ++type) {
        b->Args({1, 0, type});
    }
}

BENCHMARK(BM_RenderTextPost)->Apply(Args)->Unit(benchmark::kMicrosecond);

// The clear alone: every post clears the whole buffer before drawing.
void BM_ClearBuffer(benchmark::State& state) {
    const Resolution res = kResolutions[state.range(0)];
    subtest::Canvas canvas(res.width, res.height);
    for (auto _ : state) {
        ClearSubtitleSurface(canvas.buffer());
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * canvas.pixels.size());
}
BENCHMARK(BM_ClearBuffer)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// One post: the draw callback with a text item, the dequeue, the canvas reset and clear, the
// text draw, and the queue. The stand-in consumer copies every queued buffer into new memory (a
// snapshot) and every lock maps the buffer afresh, so the figures include the page faults of
// both (most of the time at 1080p and 4K; compare BM_RenderTextPost for the drawing alone); a fresh surface is made every few posts (outside
// the timing) to keep those copies from piling up, and its slots are filled before the timing
// starts, so that the timed posts reuse buffers as a running surface does.
void BM_SubtitlePostFromDrawCallback(benchmark::State& state) {
    const Resolution res = kResolutions[state.range(0)];
    const int textIndex = int(state.range(1));
    subtest::FontRoot root;
    if (!subtest::MakeStandardFonts(root)) {
        state.SkipWithError(("fonts missing: " + root.missing()).c_str());
        return;
    }
    constexpr int kPostsPerSurface = 6;
    constexpr int kWarmPosts = 6;  // the stand-in cycles through six slots
    sp<yqgfx::FakeGraphicBufferProducer> producer;
    sp<LqSubtitleManager> manager;
    LQ_SVR_SO_SUBTITLE_INFO_S item{};  // the stand-in keeps its text until the next Reset
    auto fresh = [&] {
        manager.clear();
        producer.clear();
        lqfake::Reset();
        producer = new yqgfx::FakeGraphicBufferProducer;
        producer->SetDefaultBufferSize(res.width, res.height);
        producer->SetFrameRecording(SIZE_MAX, false);  // no pixel copies in the timing
        manager = new LqSubtitleManager(0);
        manager->SetSubSurface(producer, 0);
        manager->SetBkgroundcolor(0x80000000);
        subtest::RegisterCallbacks(manager);
        item = lqfake::SoTextItem(kTexts[textIndex], 0, 2000);
        // Faces loaded and every slot's buffer allocated and requested outside the timing.
        for (int i = 0; i < kWarmPosts; ++i) {
            LqSubtitleManager::SubOndraw(LqSubtitleManager::UserData(manager.get()), &item,
                                         nullptr);
        }
    };
    int posts = kPostsPerSurface;
    bool ok = true;
    for (auto _ : state) {
        if (posts == kPostsPerSurface) {
            state.PauseTiming();
            ok = ok && (producer == nullptr || producer->DequeuedCount() == 0);
            fresh();
            posts = 0;
            state.ResumeTiming();
        }
        LqSubtitleManager::SubOndraw(LqSubtitleManager::UserData(manager.get()), &item, nullptr);
        ++posts;
    }
    if (!ok || producer == nullptr || producer->Frames().size() != size_t(posts + kWarmPosts) ||
        producer->DequeuedCount() != 0) {
        state.SkipWithError("post failed");
    }
    manager.clear();
    producer.clear();
    lqfake::Reset();
    state.SetLabel(std::to_string(res.width) + "x" + std::to_string(res.height) + " " +
                   kTextNames[textIndex]);
}
BENCHMARK(BM_SubtitlePostFromDrawCallback)
        ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
        ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    __android_log_set_minimum_priority(ANDROID_LOG_WARN);  // keep the per-draw lines out
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
