// Writes PNG files with libpng for the boot video's tests (fixtures and rendered frames).
#pragma once

#include <png.h>

#include <cstdint>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// `rows` holds height rows of packed samples in the given colour type and bit depth; palette
// images use `palette` (RGB triples) and `trns` (alpha per entry).
inline bool WritePng(const std::string& path, uint32_t width, uint32_t height, int colorType,
                     int bitDepth, const std::vector<std::vector<uint8_t>>& rows,
                     const std::vector<png_color>& palette = {},
                     const std::vector<uint8_t>& trns = {}) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    for (const auto& r : rows) png_write_row(png, r.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}

inline bool WriteRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                         const uint8_t* rgba) {
    std::vector<std::vector<uint8_t>> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y].assign(rgba + static_cast<size_t>(y) * width * 4,
                       rgba + static_cast<size_t>(y + 1) * width * 4);
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGBA, 8, rows);
}

// A uniform image of one RGBA colour.
inline bool WriteSolidPng(const std::string& path, uint32_t width, uint32_t height, uint8_t r,
                          uint8_t g, uint8_t b, uint8_t a) {
    std::vector<std::vector<uint8_t>> rows(height);
    for (auto& row : rows)
        for (uint32_t x = 0; x < width; ++x) row.insert(row.end(), {r, g, b, a});
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGBA, 8, rows);
}

// The UI's font and images under a root: mute icon red, panel dark gray, countdown background
// navy, labels green.
inline bool WriteUiAssets(const std::string& root) {
    std::string fonts = root + "/system/fonts", images = root + "/atv/bootvideo/";
    std::string cmd = "mkdir -p '" + fonts + "' '" + images + "'";
    if (system(cmd.c_str()) != 0) return false;
    if (symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                (fonts + "/Roboto-Regular.ttf").c_str()) != 0)
        return false;
    return WriteSolidPng(images + "mute.png", 64, 64, 0xFF, 0, 0, 0xFF) &&
           WriteSolidPng(images + "panel.png", 100, 20, 0x20, 0x20, 0x20, 0xFF) &&
           WriteSolidPng(images + "countdown.png", 50, 10, 0, 0, 0x80, 0xFF) &&
           WriteSolidPng(images + "count_en.png", 200, 40, 0, 0x80, 0, 0xFF) &&
           WriteSolidPng(images + "count_ch.png", 200, 50, 0, 0x80, 0, 0xFF);
}
