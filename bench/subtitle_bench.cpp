// Render stage of one text subtitle post: clear the locked buffer, attach it, lay out, render
// and fill, for 720p, 1080p and 4K buffers and Latin, Arabic and CJK text; and the whole post,
// from the subtitle output's draw callback to the queued buffer of a stand-in surface, against
// libass drawing the same lines at the same glyph height into a canvas of the same size.
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <lqfake/lqfake.h>
#include <yqgfx/FakeProducer.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// Four lines of each script; a row draws the first 1, 2 or 4 of them.
const std::vector<std::string> kLines[] = {
    {"This is the first line of a subtitle", "and this is the second line of it",
     "a third line follows the second one", "and the fourth line ends the text"},
    {"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
     "\u0647\u0630\u0627 \u0647\u0648 \u0627\u0644\u0633\u0637\u0631 \u0627\u0644\u062B\u0627"
     "\u0646\u064A 2024",
     "\u0647\u0630\u0627 \u0647\u0648 \u0627\u0644\u0633\u0637\u0631 \u0627\u0644\u062B\u0627"
     "\u0644\u062B",
     "\u0648\u0647\u0630\u0627 \u0647\u0648 \u0627\u0644\u0633\u0637\u0631 \u0627\u0644\u0631"
     "\u0627\u0628\u0639"},
    {"\u8FD9\u662F\u5B57\u5E55\u7684\u7B2C\u4E00\u884C", "\u8FD9\u662F\u7B2C\u4E8C\u884C\u6587\u5B57",
     "\u8FD9\u662F\u7B2C\u4E09\u884C\u6587\u5B57", "\u8FD9\u662F\u7B2C\u56DB\u884C\u6587\u5B57"},
};
const char* const kTextNames[] = {"latin", "arabic", "cjk"};

// The first `lines` lines joined with `separator`; `serial` >= 0 is appended to the last one
// (so that every frame gets a text not drawn before).
std::string TextOf(int textIndex, int lines, const char* separator, int serial = -1) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0) text += separator;
        text += kLines[textIndex][i];
    }
    if (serial >= 0) text += " " + std::to_string(serial);
    return text;
}

// The font file each text is drawn with (the default face, or the Arabic face).
const char* FontFileOf(int textIndex) {
    return textIndex == 1 ? subtest::kNaskhArabicFont : subtest::kSerifCjkFont;
}

// The manager scales the 25-pixel default with the canvas (1.0 at 1080p).
int PixelSizeOf(const Resolution& res) {
    return int(25 * std::min(res.width / 1920.0, res.height / 1080.0));
}

using Clock = std::chrono::steady_clock;

// Rows that hold ink (red above 0: white text) in an RGBA canvas.
int InkHeight(const subtest::Canvas& c) {
    const subtest::Box b = subtest::BoundingBox(c, [](const uint8_t* p) { return p[0] > 0; });
    return b.empty() ? 0 : b.height();
}

// Height of the ink of one line as the post draws it (draw type 0).
int PostInkHeight(const Resolution& res, int textIndex) {
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
    engine->Init(1920, 1080);
    subtest::Canvas canvas(res.width, res.height);
    SubtitleTextStyle style;
    style.fontSize = PixelSizeOf(res);
    style.bkColor = 0x80000000;
    if (subtest::Render(*engine, canvas, TextOf(textIndex, 1, "\n"), style) != 0) return 0;
    return InkHeight(canvas);
}

#ifdef YQ_BENCH_LIBASS
// libass drawing the same lines into an RGBA canvas of the same size: the reference of the
// post. With `changing`, every frame shows an event of its own (a text not drawn before, as
// the post gets); otherwise one event, and a frame for which ass_render_frame reports no
// change is not blended again (as the post leaves a slot that shows the text). A frame that
// changed first clears the box of the previous images, as the post clears what it drew; with
// `fullClear` it clears the whole canvas with the routine the render stage uses, as that
// stage does.
class LibassPost {
public:
    LibassPost(const Resolution& res, int textIndex, int lines, bool outline, double fontSize,
               bool changing, int events, bool fullClear = false)
        : mCanvas(res.width, res.height), mChanging(changing), mFullClear(fullClear) {
        mLibrary = ass_library_init();
        ass_set_message_cb(mLibrary, [](int, const char*, va_list, void*) {}, nullptr);
        mRenderer = ass_renderer_init(mLibrary);
        ass_set_frame_size(mRenderer, int(res.width), int(res.height));
        ass_set_storage_size(mRenderer, int(res.width), int(res.height));
        ass_set_fonts(mRenderer, FontFileOf(textIndex), nullptr, ASS_FONTPROVIDER_NONE, nullptr,
                      0);
        char size[32];
        snprintf(size, sizeof(size), "%.2f", fontSize);
        std::string script =
                "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(res.width) +
                "\nPlayResY: " + std::to_string(res.height) +
                "\nWrapStyle: 2\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, "
                "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
                "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\nStyle: Default,Default," +
                std::string(size) + ",&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," +
                (outline ? "2" : "0") +
                ",0,2,10,10,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
                "MarginR, MarginV, Effect, Text\n";
        const int count = changing ? events : 1;
        for (int k = 0; k < count; ++k) {
            script += "Dialogue: 0," + Time(changing ? k * 100 : 0) + "," +
                      Time(changing ? k * 100 + 100 : 100000) + ",Default,,0,0,0,," +
                      TextOf(textIndex, lines, "\\N", changing ? k : -1) + "\n";
        }
        mTrack = ass_read_memory(mLibrary, script.data(), script.size(), nullptr);
    }
    ~LibassPost() {
        if (mTrack != nullptr) ass_free_track(mTrack);
        ass_renderer_done(mRenderer);
        ass_library_done(mLibrary);
    }
    bool ok() const { return mTrack != nullptr; }

    void draw() {
        const int frame = mFrame++;
        const long long t = mChanging ? frame * 100LL + 50 : 50 + (frame & 1);
        int changed = 0;
        ASS_Image* img = ass_render_frame(mRenderer, mTrack, t, &changed);
        if (changed == 0 && frame > 0) {
            return;
        }
        // The previous images go.
        if (mFullClear) {
            ClearSubtitleSurface(mCanvas.buffer());
        } else {
            for (int y = mBox[1]; y < mBox[3]; ++y) {
                memset(mCanvas.pixels.data() + (size_t(y) * mCanvas.stride + mBox[0]) * 4, 0,
                       size_t(mBox[2] - mBox[0]) * 4);
            }
        }
        mBox[0] = mBox[1] = INT32_MAX;
        mBox[2] = mBox[3] = 0;
        for (; img != nullptr; img = img->next) {
            if (img->w <= 0 || img->h <= 0) continue;
            mBox[0] = std::min(mBox[0], img->dst_x);
            mBox[1] = std::min(mBox[1], img->dst_y);
            mBox[2] = std::max(mBox[2], img->dst_x + img->w);
            mBox[3] = std::max(mBox[3], img->dst_y + img->h);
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
        if (mBox[0] > mBox[2]) mBox[0] = mBox[1] = mBox[2] = mBox[3] = 0;
        benchmark::DoNotOptimize(mCanvas.pixels.data());
    }

    // Nanoseconds per frame over `rounds` frames after `warm` ones.
    double time(int warm, int rounds) {
        for (int i = 0; i < warm; ++i) draw();
        auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) draw();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds;
    }
    const subtest::Canvas& canvas() const { return mCanvas; }

private:
    static std::string Time(int ms) {
        char buf[32];
        snprintf(buf, sizeof(buf), "%d:%02d:%02d.%02d", ms / 3600000, ms / 60000 % 60,
                 ms / 1000 % 60, ms / 10 % 100);
        return buf;
    }

    subtest::Canvas mCanvas;
    bool mChanging;
    bool mFullClear;
    ASS_Library* mLibrary = nullptr;
    ASS_Renderer* mRenderer = nullptr;
    ASS_Track* mTrack = nullptr;
    int mFrame = 0;
    int mBox[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 (exclusive) of the last images
};

// The libass font size whose line is as tall in pixels as the post's (libass takes its size
// as the font's whole line height, the post as points at 96 dpi): measured on rendered ink,
// answered with the height difference that remains (in pixels).
struct LibassSize {
    double fontSize = 0;
    int diffPx = 1000;
};

LibassSize MatchedLibassSize(const Resolution& res, int textIndex) {
    static std::map<std::pair<int, int>, LibassSize> known;
    const auto key = std::make_pair(int(res.width), textIndex);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    LibassSize out;
    const int target = PostInkHeight(res, textIndex);
    double size = PixelSizeOf(res) * 1.8;
    for (int round = 0; round < 6 && target > 0; ++round) {
        LibassPost line(res, textIndex, 1, false, size, false, 1);
        if (!line.ok()) break;
        line.draw();
        const int height = InkHeight(line.canvas());
        if (height <= 0) break;
        if (std::abs(height - target) < std::abs(out.diffPx)) {
            out.fontSize = size;
            out.diffPx = height - target;
        }
        if (height == target) break;
        size *= double(target) / height;
    }
    known[key] = out;
    return out;
}

// libass drawing what the post drew, in the same run: nanoseconds per frame (0 when libass
// cannot match the glyph height within 2 pixels).
double LibassFrameNs(benchmark::State& state, const Resolution& res, int textIndex, int lines,
                     bool outline, bool changing, int rounds, bool fullClear = false) {
    const LibassSize size = MatchedLibassSize(res, textIndex);
    if (std::abs(size.diffPx) > 2) {
        state.SkipWithError("libass glyph height not matched");
        return 0;
    }
    constexpr int kWarm = 6;
    LibassPost reference(res, textIndex, lines, outline, size.fontSize, changing,
                         rounds + kWarm, fullClear);
    if (!reference.ok()) return 0;
    const double ns = reference.time(kWarm, rounds);
    state.counters["libass_us"] = ns / 1000;
    state.counters["libass_size"] = size.fontSize;
    state.counters["height_diff_px"] = size.diffPx;
    return ns;
}
#endif

// The render stage alone, with a text not drawn before at every draw (the glyphs are cached):
// vs_libass is its time over libass drawing a new event of the same lines (types 0 and 5),
// each side first clearing the whole canvas with the same routine.
void BM_RenderTextPost(benchmark::State& state) {
    const Resolution res = kResolutions[state.range(0)];
    const int textIndex = int(state.range(1));
    const int lines = 2;
    subtest::FontRoot root;
    if (!subtest::MakeStandardFonts(root)) {
        state.SkipWithError(("fonts missing: " + root.missing()).c_str());
        return;
    }
    sp<SubtitleTextEngine> engine = new SubtitleTextEngine(0);
    engine->Init(1920, 1080);
    subtest::Canvas canvas(res.width, res.height);
    constexpr int kTexts = 256;
    std::vector<std::vector<uint32_t>> codes;
    for (int k = 0; k < kTexts; ++k) codes.push_back(subtest::Decode(TextOf(textIndex, lines, "\n", k)));
    SubtitleTextStyle style;
    // The manager scales the 25-pixel default with the canvas (1.0 at 1080p).
    style.fontSize = PixelSizeOf(res);
    style.bkColor = 0x80000000;
    style.drawType = int(state.range(2));
    double renderNs = 0;
    int next = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        SubtitleSurfaceBuffer buffer = canvas.buffer();
        ClearSubtitleSurface(buffer);
        const std::vector<uint32_t>& text = codes[next];
        next = (next + 1) % kTexts;
        engine->SetText(text.data(), int(text.size()));
        engine->AttachCanvas(buffer);
        if (engine->DrawText(style) != 0) {
            state.SkipWithError("draw failed");
            break;
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
        renderNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
#ifdef YQ_BENCH_LIBASS
    if ((style.drawType == 0 || style.drawType == 5) && state.iterations() > 0) {
        const double libassNs =
                LibassFrameNs(state, res, textIndex, lines, style.drawType == 5, true, 200, true);
        if (libassNs > 0) {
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
// buffers (kept mapped by the mapper) as a running surface does. Arguments: canvas, script,
// lines (1, 2 or 4), 0 for the same line at every post (as redraws do; every slot already
// shows it) or 1 for a line not drawn before at every post, and the draw type (0, or 5: the
// outline, against libass with a 2-pixel border). vs_libass is the post's time over libass
// drawing the same lines at the same glyph height into a canvas of the same size, measured in
// the same run.
void BM_SubtitlePostFromDrawCallback(benchmark::State& state) {
    const Resolution res = kResolutions[state.range(0)];
    const int textIndex = int(state.range(1));
    const int lines = int(state.range(2));
    const bool changing = state.range(3) != 0;
    const int drawType = int(state.range(4));
    subtest::FontRoot root;
    if (!subtest::MakeStandardFonts(root)) {
        state.SkipWithError(("fonts missing: " + root.missing()).c_str());
        return;
    }
    constexpr int kPostsPerSurface = 2000;
    constexpr int kWarmPosts = 6;  // the stand-in cycles through six slots
    constexpr int kItems = kPostsPerSurface + kWarmPosts;
    sp<yqgfx::FakeGraphicBufferProducer> producer;
    sp<LqSubtitleManager> manager;
    // The stand-in keeps the items' texts until the next Reset.
    std::vector<LQ_SVR_SO_SUBTITLE_INFO_S> items(kItems);
    int next = 0;
    int surfaces = 0;
    auto fresh = [&] {
        manager.clear();
        producer.clear();
        lqfake::Reset();
        producer = new yqgfx::FakeGraphicBufferProducer;
        producer->SetDefaultBufferSize(res.width, res.height);
        producer->SetFrameRecording(0, false);  // no pixel copies in the timing
        manager = new LqSubtitleManager(0);
        manager->SetSubSurface(producer, 0);
        manager->SetBkgroundcolor(0x80000000);
        manager->SetFontDrawType(drawType);
        subtest::RegisterCallbacks(manager);
        // New lines are new on every surface too.
        for (int k = 0; k < kItems; ++k) {
            items[k] = lqfake::SoTextItem(
                    TextOf(textIndex, lines, "\n", changing ? surfaces * kItems + k : -1), 0,
                    2000);
        }
        ++surfaces;
        next = 0;
        // Faces loaded and every slot's buffer allocated and requested outside the timing.
        for (int i = 0; i < kWarmPosts; ++i) {
            LqSubtitleManager::SubOndraw(LqSubtitleManager::UserData(manager.get()),
                                         &items[next++], nullptr);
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
        LqSubtitleManager::SubOndraw(LqSubtitleManager::UserData(manager.get()), &items[next++],
                                     nullptr);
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
    if (state.iterations() > 0) {
        const double libassNs =
                LibassFrameNs(state, res, textIndex, lines, drawType == 5, changing, 200);
        if (libassNs > 0) {
            state.counters["vs_libass"] = postNs / double(state.iterations()) / libassNs;
        }
    }
#endif
    state.SetLabel(std::to_string(res.width) + "x" + std::to_string(res.height) + " " +
                   kTextNames[textIndex] + " " + std::to_string(lines) +
                   (lines == 1 ? " line" : " lines") + (changing ? " new" : " same") +
                   (drawType == 5 ? " outline" : ""));
}
BENCHMARK(BM_SubtitlePostFromDrawCallback)
        ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {1, 2, 4}, {0, 1}, {0, 5}})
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
