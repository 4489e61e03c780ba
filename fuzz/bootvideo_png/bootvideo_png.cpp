// PNG decoding of the boot video's views: any file either decodes to RGBA8 of its stated size
// or fails cleanly.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BootvideoViews.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = [] {
        char name[] = "/tmp/bootvideo_png_fuzz_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    TagQuibBitmapInfo bitmap{};
    if (BaseView::DecodePNG(bitmap, path)) {
        if (bitmap.format != 9 || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > 8192 ||
            bitmap.height > 8192)
            abort();
        // Touch the last pixel: the buffer must hold width x height x 4 bytes.
        volatile uint8_t last = static_cast<uint8_t*>(
            bitmap.pBits)[static_cast<size_t>(bitmap.width) * bitmap.height * 4 - 1];
        (void)last;
        free(bitmap.pBits);
    }
    return 0;
}
