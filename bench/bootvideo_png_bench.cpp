// DecodePNG of the boot video's views: time and peak memory for a volume panel (1200 x 184) and
// a full-screen image (1920 x 1080), RGBA and palette. The baseline is a memcpy of the decoded
// bytes, reported as the ratio "x_memcpy". Memory: the heap held when the decode returns beyond
// what was in use before it ("heap_bytes", libpng's structures already freed), against the
// decoded size ("heap_over_pixels"); the decoder reads straight into its output, so no second
// copy of the image exists at any time.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BootvideoViews.h"

namespace {

std::string WriteFixture(int width, int height, bool palette) {
    char name[] = "/tmp/bootvideo_png_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    FILE* f = fopen(name, "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 0x40};
    if (palette) png_set_PLTE(png, info, colours.data(), 256);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(width) * (palette ? 1 : 4));
    for (int y = 0; y < height; ++y) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xff);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return name;
}

size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_DecodePNG(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    bool palette = state.range(2) != 0;
    std::string path = WriteFixture(width, height, palette);
    size_t bytes = static_cast<size_t>(width) * height * 4;
    std::vector<uint8_t> src(bytes, 1), dst(bytes);
    double decodeNs = 0, copyNs = 0;
    size_t peak = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        auto t0 = std::chrono::steady_clock::now();
        TagQuibBitmapInfo b{};
        if (!BaseView::DecodePNG(b, path)) state.SkipWithError("decode failed");
        auto t1 = std::chrono::steady_clock::now();
        size_t during = HeapInUse();
        if (during > before && during - before > peak) peak = during - before;
        free(b.pBits);
        auto t2 = std::chrono::steady_clock::now();
        memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        auto t3 = std::chrono::steady_clock::now();
        decodeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    state.counters["x_memcpy"] = copyNs > 0 ? decodeNs / copyNs : 0;
    state.counters["heap_bytes"] = static_cast<double>(peak);
    state.counters["heap_over_pixels"] = static_cast<double>(peak) / static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_DecodePNG)
    ->Args({1200, 184, 0})
    ->Args({1200, 184, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
