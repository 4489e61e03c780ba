// Render stage of one text subtitle post: clear the locked buffer, attach it, lay out, render
// and fill, for 720p, 1080p and 4K buffers and Latin, Arabic and CJK text; and the whole post,
// from the subtitle output's draw callback to the queued buffer of a stand-in surface.
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <lqfake/lqfake.h>
#include <yqgfx/FakeProducer.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#ifdef YQ_BENCH_LIBASS
#include <ass/ass.h>
#endif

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

// The font file each text is drawn with (the default face, or the Arabic face).
const char* FontFileOf(int textIndex) {
    return textIndex == 1 ? subtest::kNaskhArabicFont : subtest::kSerifCjkFont;
}

// The manager scales the 25-pixel default with the canvas (1.0 at 1080p).
int PixelSizeOf(const Resolution& res) {
    return int(25 * std::min(res.width / 1920.0, res.height / 1080.0));
}

using Clock = std::chrono::steady_clock;

#ifdef YQ_BENCH_LIBASS
// libass drawing one text into an RGBA canvas of the same size: the reference of the post.
class LibassLine {
public:
    LibassLine(const Resolution& res, int textIndex) : mCanvas(res.width, res.height) {
        mLibrary = ass_library_init();
        mRenderer = ass_renderer_init(mLibrary);
        ass_set_frame_size(mRenderer, int(res.width), int(res.height));
        ass_set_storage_size(mRenderer, int(res.width), int(res.height));
        ass_set_fonts(mRenderer, FontFileOf(textIndex), nullptr, ASS_FONTPROVIDER_NONE, nullptr,
                      0);
        std::string text = kTexts[textIndex];
        for (size_t at; (at = text.find('\n')) != std::string::npos;) {
            text.replace(at, 1, "\\N");
        }
        std::string script =
                "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(res.width) +
                "\nPlayResY: " + std::to_string(res.height) +
                "\nWrapStyle: 2\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, "
                "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
                "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\nStyle: Default,Default," +
                std::to_string(PixelSizeOf(res)) +
                ",&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,0,0,2,10,10,"
                "10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                "MarginV, Effect, Text\nDialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,," +
                text + "\n";
        mTrack = ass_read_memory(mLibrary, script.data(), script.size(), nullptr);
    }
    ~LibassLine() {
        if (mTrack != nullptr) ass_free_track(mTrack);
        ass_renderer_done(mRenderer);
        ass_library_done(mLibrary);
    }
    bool ok() const { return mTrack != nullptr; }

    // Renders at alternating times (so libass cannot answer "nothing changed") and blends
    // the images into the canvas.
    void draw() {
        int changed = 0;
        ASS_Image* img = ass_render_frame(mRenderer, mTrack, (mFrame++ & 1) ? 1000 : 1040, &changed);
        for (; img != nullptr; img = img->next) {
            const uint32_t c = img->color;
            const uint32_t opacity = 255 - (c & 0xff);
            const uint32_t r = c >> 24, g = (c >> 16) & 0xff, b = (c >> 8) & 0xff;
            for (int y = 0; y < img->h; ++y) {
                const uint8_t* src = img->bitmap + size_t(y) * img->stride;
                uint8_t* dst = mCanvas.pixels.data() +
                               (size_t(img->dst_y + y) * mCanvas.stride + img->dst_x) * 4;
                for (int x = 0; x < img->w; ++x, dst += 4) {
                    const uint32_t k = src[x] * opacity / 255;
                    if (k == 0) continue;
                    dst[0] = uint8_t((r * k + dst[0] * (255 - k)) / 255);
                    dst[1] = uint8_t((g * k + dst[1] * (255 - k)) / 255);
                    dst[2] = uint8_t((b * k + dst[2] * (255 - k)) / 255);
                    dst[3] = uint8_t(k + dst[3] * (255 - k) / 255);
                }
            }
        }
        benchmark::DoNotOptimize(mCanvas.pixels.data());
    }

    // Nanoseconds per draw, over `rounds` draws after a warm one.
    double time(int rounds) {
        draw();
        auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) draw();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds;
    }

private:
    subtest::Canvas mCanvas;
    ASS_Library* mLibrary = nullptr;
    ASS_Renderer* mRenderer = nullptr;
    ASS_Track* mTrack = nullptr;
    int mFrame = 0;
};

void BM_LibassReference(benchmark::State& state) {
    LibassLine line(kResolutions[state.range(0)], int(state.range(1)));
    if (!line.ok()) {
        state.SkipWithError("libass track");
        return;
    }
    for (auto _ : state) line.draw();
    state.SetLabel(std::to_string(kResolutions[state.range(0)].width) + " " +
                   kTextNames[state.range(1)]);
}
BENCHMARK(BM_LibassReference)
        ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
        ->Unit(benchmark::kMicrosecond);
#endif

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
    style.fontSize = PixelSizeOf(res);
    style.bkColor = 0x80000000;
    style.drawType = int(state.range(2));
    double renderNs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        SubtitleSurfaceBuffer buffer = canvas.buffer();
        ClearSubtitleSurface(buffer);
        engine->SetText(codes.data(), int(codes.size()));
        engine->AttachCanvas(buffer);
        if (engine->DrawText(style) != 0) {
            state.SkipWithError("draw failed");
            break;
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
        renderNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
#ifdef YQ_BENCH_LIBASS
    // The same line drawn by libass into a canvas of the same size, measured in the same run.
    if (style.drawType == 0 && state.iterations() > 0) {
        LibassLine reference(res, textIndex);
        if (reference.ok()) {
            const double libassNs = reference.time(200);
            state.counters["libass_us"] = libassNs / 1000;
            state.counters["vs_libass"] = renderNs / double(state.iterations()) / libassNs;
        }
    }
#endif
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
// text draw, and the queue. A fresh surface is made every few hundred posts (outside the
// timing) and its slots are filled before the timing starts, so that the timed posts reuse
// buffers (kept mapped by the mapper) as a running surface does. The third argument: 0 posts
// the same line every time (as redraws do; every slot already shows it), 1 a line that differs
// from what the slot shows at every post (seven variants over the six slots). vs_libass is the
// post's time over libass drawing the same line into a canvas of the same size, measured in
// the same run.
void BM_SubtitlePostFromDrawCallback(benchmark::State& state) {
    const Resolution res = kResolutions[state.range(0)];
    const int textIndex = int(state.range(1));
    subtest::FontRoot root;
    if (!subtest::MakeStandardFonts(root)) {
        state.SkipWithError(("fonts missing: " + root.missing()).c_str());
        return;
    }
    constexpr int kPostsPerSurface = 240;
    constexpr int kVariants = 7;
    const bool changing = state.range(2) != 0;
    constexpr int kWarmPosts = 6;  // the stand-in cycles through six slots
    sp<yqgfx::FakeGraphicBufferProducer> producer;
    sp<LqSubtitleManager> manager;
    LQ_SVR_SO_SUBTITLE_INFO_S items[kVariants] = {};  // the stand-in keeps their texts until
                                                      // the next Reset
    int next = 0;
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
        for (int v = 0; v < kVariants; ++v) {
            items[v] = lqfake::SoTextItem(
                    changing ? kTexts[textIndex] + " " + std::to_string(v) : kTexts[textIndex], 0,
                    2000);
        }
        next = 0;
        // Faces loaded and every slot's buffer allocated and requested outside the timing.
        for (int i = 0; i < kWarmPosts; ++i) {
            LqSubtitleManager::SubOndraw(LqSubtitleManager::UserData(manager.get()),
                                         &items[next], nullptr);
            next = (next + 1) % kVariants;
        }
    };
    int posts = kPostsPerSurface;
    bool ok = true;
    double postNs = 0;
    for (auto _ : state) {
        if (posts == kPostsPerSurface) {
            state.PauseTiming();
            ok = ok && (producer == nullptr || producer->DequeuedCount() == 0);
            fresh();
            posts = 0;
            state.ResumeTiming();
        }
        auto start = Clock::now();
        LqSubtitleManager::SubOndraw(LqSubtitleManager::UserData(manager.get()), &items[next],
                                     nullptr);
        next = (next + 1) % kVariants;
        postNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        ++posts;
    }
    if (!ok || producer == nullptr || producer->FrameCount() != uint64_t(posts + kWarmPosts) ||
        producer->DequeuedCount() != 0) {
        state.SkipWithError("post failed");
    }
    manager.clear();
    producer.clear();
    lqfake::Reset();
#ifdef YQ_BENCH_LIBASS
    // The same line drawn by libass, measured in the same run: below 1.0 the post is faster.
    LibassLine reference(res, textIndex);
    if (reference.ok() && state.iterations() > 0) {
        const double libassNs = reference.time(200);
        state.counters["libass_us"] = libassNs / 1000;
        state.counters["vs_libass"] = postNs / double(state.iterations()) / libassNs;
    }
#endif
    state.SetLabel(std::to_string(res.width) + "x" + std::to_string(res.height) + " " +
                   kTextNames[textIndex] + (changing ? " new line" : " same line"));
}
BENCHMARK(BM_SubtitlePostFromDrawCallback)
        ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1}})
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

// ---- bitmap subtitle posts
//
// One bitmap post as the renderer does it: the picture stored (the crop scan trims its
// transparent rows and copies the rest), then drawn (palette conversion into media memory and
// the 2-D engine stand-in's scaled blit into a 1920 x 1080 canvas). The pictures are whole
// planes with two lines of subtitle near the bottom, as DVB (720 x 576) and PGS (1920 x 1080)
// streams send them. vs_memcpy is the post's time over a memcpy of the picture's bytes as
// 32-bit pixels (w x h x 4), measured in the same run; cpu_us is the post without the blit.
#include <lqfake/devhal.h>

#include "SubtitleBitmap.h"

namespace {

struct BitmapPicture {
    const char* name;
    uint32_t w, h;
    uint32_t displayW, displayH;
};
const BitmapPicture kBitmapPictures[] = {{"dvb 720x576", 720, 576, 0, 0},
                                         {"pgs 1920x1080", 1920, 1080, 1920, 1080}};

void BM_BitmapPost(benchmark::State& state) {
    const BitmapPicture& pic = kBitmapPictures[state.range(0)];
    constexpr uint32_t kCanvasW = 1920;
    constexpr uint32_t kCanvasH = 1080;
    constexpr uint32_t kCanvasWord = 0x30000000u;
    lqfake::Reset();
    std::vector<uint8_t> canvas(size_t(kCanvasW) * kCanvasH * 4);
    lqfake::RegisterAddress(kCanvasWord, canvas.data(), canvas.size());
    // Two text lines of glyph-like strokes in the lowest fifth; the rest transparent.
    std::vector<uint8_t> indices(size_t(pic.w) * pic.h, 0);
    const uint32_t lineH = pic.h / 12;
    for (uint32_t line = 0; line < 2; ++line) {
        const uint32_t top = pic.h - (2 - line) * (lineH + lineH / 4) - pic.h / 20;
        for (uint32_t r = top; r < top + lineH; ++r) {
            for (uint32_t c = pic.w / 6; c < pic.w - pic.w / 6; ++c) {
                indices[size_t(r) * pic.w + c] = ((c / 7 + r / 5) % 3 == 0) ? 2 : 1;
            }
        }
    }
    LQ_SVR_SO_GFX_S gfx{};
    gfx.u32Duration = 2000;
    gfx.u32Len = uint32_t(indices.size());
    gfx.pu8PixData = indices.data();
    const uint8_t palette[3][4] = {{0, 0, 0, 0}, {0xF0, 0xF0, 0xF0, 0xFF}, {0x10, 0x10, 0x10, 0xC0}};
    memcpy(gfx.au8Palette, palette, sizeof(palette));
    gfx.x = 0;
    gfx.y = 0;
    gfx.w = pic.w;
    gfx.h = pic.h;
    gfx.u32CanvasWidth = pic.displayW;
    gfx.u32CanvasHeight = pic.displayH;

    double postNs = 0;
    double cpuNs = 0;
    {
        sp<SubtitleBitmap> bitmap =
                new SubtitleBitmap(0, kCanvasW, kCanvasH, size_t(kCanvasW) * kCanvasH, kCanvasWord);
        bitmap->SetRawPicSize(720, 576);
        for (auto _ : state) {
            const auto start = Clock::now();
            bitmap->GetBmpData(gfx);
            bitmap->UpdateWinInfo(kCanvasW, kCanvasH);
            bitmap->RenderGfx();
            postNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            benchmark::DoNotOptimize(canvas.data());
        }
        if (lqfake::BlitCount() != size_t(state.iterations())) {
            state.SkipWithError("bitmap post failed");
        }
        // The CPU's share: the same post with the engine refusing to open, right after the
        // conversion (the stand-in's blit is software, the chip's is not).
        lqfake::Fail("gfx2d_open", -1);
        __android_log_set_minimum_priority(ANDROID_LOG_FATAL);  // the refusals are logged
        constexpr int kCpuPosts = 50;
        const auto cpuStart = Clock::now();
        for (int i = 0; i < kCpuPosts; ++i) {
            bitmap->GetBmpData(gfx);
            bitmap->UpdateWinInfo(kCanvasW, kCanvasH);
            bitmap->RenderGfx();
        }
        cpuNs = std::chrono::duration<double, std::nano>(Clock::now() - cpuStart).count() / kCpuPosts;
        lqfake::ClearFaults();
        __android_log_set_minimum_priority(ANDROID_LOG_WARN);
    }
    // The baseline: the picture's bytes as 32-bit pixels, copied once.
    std::vector<uint8_t> from(size_t(pic.w) * pic.h * 4, 1);
    std::vector<uint8_t> to(from.size());
    constexpr int kCopies = 50;
    const auto start = Clock::now();
    for (int i = 0; i < kCopies; ++i) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double memcpyNs =
            std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCopies;
    lqfake::Reset();
    if (state.iterations() > 0 && memcpyNs > 0) {
        state.counters["memcpy_us"] = memcpyNs / 1000;
        state.counters["vs_memcpy"] = postNs / double(state.iterations()) / memcpyNs;
        state.counters["cpu_us"] = cpuNs / 1000;
    }
    state.SetLabel(pic.name);
}
BENCHMARK(BM_BitmapPost)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
