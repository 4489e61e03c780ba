// Sample-format conversion of the platform's audio utilities.
#pragma once

#include <stddef.h>
#include <system/audio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copies `count` samples from src in src_format to dst in dst_format. Handles 8-bit (unsigned),
// 16-bit, packed 24-bit and 32-bit PCM; identical formats are a plain copy. Widening is exact
// (the sample moves to the high bits); narrowing keeps the high bits. Unknown formats copy
// nothing.
void memcpy_by_audio_format(void* dst, audio_format_t dst_format, const void* src,
                            audio_format_t src_format, size_t count);

// Bytes of one sample of a PCM format (0 when unknown).
size_t audio_bytes_per_sample(audio_format_t format);

#ifdef __cplusplus
}
#endif
