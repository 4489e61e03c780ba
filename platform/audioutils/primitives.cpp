/*
 * Converts PCM samples between formats by way of one 32-bit value, so each format needs one load
 * and one store rather than a routine per pair. The copy takes both sample widths from
 * audio_bytes_per_sample, whose 0 also turns away formats that cannot be converted, then walks the
 * buffers one sample at a time.
 */
#include <audio_utils/primitives.h>

#include <cstdint>
#include <cstring>

namespace {

// Every sample goes through a left-justified 32-bit value.
inline int32_t Load(const uint8_t* p, audio_format_t f) {
    switch (f) {
        // Unsigned 8-bit has its midpoint at 0x80; flipping the top bit makes it signed, so 0x80
        // loads as 0 and 0xFF as 0x7F000000.
        case AUDIO_FORMAT_PCM_8_BIT: return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80) << 24);
        case AUDIO_FORMAT_PCM_16_BIT: {
            int16_t v;
            memcpy(&v, p, 2);
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
        }
        case AUDIO_FORMAT_PCM_24_BIT_PACKED:
            // Lowest byte first: 01 02 03 loads as 0x03020100.
            return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                        static_cast<uint32_t>(p[2]) << 24);
        case AUDIO_FORMAT_PCM_32_BIT: {
            int32_t v;
            memcpy(&v, p, 4);
            return v;
        }
        default: return 0;
    }
}

inline void Store(uint8_t* p, audio_format_t f, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    switch (f) {
        // Drops the low bits without rounding: 0x12FFFFFF stores as 0x12 ^ 0x80 = 0x92.
        case AUDIO_FORMAT_PCM_8_BIT: p[0] = static_cast<uint8_t>((u >> 24) ^ 0x80); break;
        case AUDIO_FORMAT_PCM_16_BIT: {
            uint16_t s = static_cast<uint16_t>(u >> 16);
            memcpy(p, &s, 2);
            break;
        }
        case AUDIO_FORMAT_PCM_24_BIT_PACKED:
            p[0] = static_cast<uint8_t>(u >> 8);
            p[1] = static_cast<uint8_t>(u >> 16);
            p[2] = static_cast<uint8_t>(u >> 24);
            break;
        case AUDIO_FORMAT_PCM_32_BIT: memcpy(p, &v, 4); break;
        default: break;
    }
}

}  // namespace

extern "C" size_t audio_bytes_per_sample(audio_format_t format) {
    switch (format) {
        case AUDIO_FORMAT_PCM_8_BIT: return 1;
        case AUDIO_FORMAT_PCM_16_BIT: return 2;
        case AUDIO_FORMAT_PCM_24_BIT_PACKED: return 3;
        case AUDIO_FORMAT_PCM_32_BIT: return 4;
        default: return 0;
    }
}

extern "C" void memcpy_by_audio_format(void* dst, audio_format_t dst_format, const void* src,
                                       audio_format_t src_format, size_t count) {
    const size_t in = audio_bytes_per_sample(src_format);
    const size_t out = audio_bytes_per_sample(dst_format);
    if (in == 0 || out == 0) return;
    if (src_format == dst_format) {
        memmove(dst, src, count * in);
        return;
    }
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    // Each sample is loaded whole before it is stored, so narrowing in place works; widening in
    // place would overwrite samples not yet read.
    for (size_t i = 0; i < count; ++i) Store(d + i * out, dst_format, Load(s + i * in, src_format));
}
