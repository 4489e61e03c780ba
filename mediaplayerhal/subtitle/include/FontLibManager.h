// Process-wide list of the vendor font files that the subtitle renderers fall back on.
#pragma once

#include <dirent.h>
#include <cstdint>

namespace android {

constexpr const char* kVendorFontDir = "/vendor/etc/fonts";
constexpr int kFontLibMax = 128;

class FontLibManager {
public:
    // Fills the list once per process from the vendor font directory.
    static void FontLibManagerInitProc();
    // Frees every path and makes the next InitProc scan again.
    static void FontLibManagerDeInitProc();
    static int GetFontLibNum();
    // The system path of slot index, or null for an empty or out-of-range slot.
    static const char* GetOneFontLib(int index);
    // Changes whenever the list is filled or freed; lets lookups cache what the list lacks.
    static uint32_t GetGeneration();

    static int FontlibManagerSearchFontLib();
    static void FontlibManagerCheckAddName(const struct dirent* entry);

private:
    static char* m_fontlibName[kFontLibMax];
    static int m_fontlibNum;
    static int m_fontlibInited;
    static uint32_t m_generation;
};

}  // namespace android
