// The few audio system types the project's audio code uses, with the platform's values.
#pragma once

#include <stdint.h>

// Declares the constants and handle types that audio code passes around, usable from both C and
// C++. The format values are identifiers, not widths: 16-bit is 1 and 8-bit is 2, so a sample's
// size has to be looked up.
typedef enum {
    AUDIO_FORMAT_INVALID = 0xFFFFFFFFu,
    AUDIO_FORMAT_DEFAULT = 0,
    AUDIO_FORMAT_PCM_16_BIT = 0x1u,
    AUDIO_FORMAT_PCM_8_BIT = 0x2u,
    AUDIO_FORMAT_PCM_32_BIT = 0x3u,
    AUDIO_FORMAT_PCM_8_24_BIT = 0x4u,
    AUDIO_FORMAT_PCM_FLOAT = 0x5u,
    AUDIO_FORMAT_PCM_24_BIT_PACKED = 0x6u,
} audio_format_t;

typedef enum {
    AUDIO_STREAM_DEFAULT = -1,
    AUDIO_STREAM_VOICE_CALL = 0,
    AUDIO_STREAM_SYSTEM = 1,
    AUDIO_STREAM_RING = 2,
    AUDIO_STREAM_MUSIC = 3,
} audio_stream_type_t;

typedef uint32_t audio_channel_mask_t;
#define AUDIO_CHANNEL_OUT_STEREO 0x3u

typedef enum {
    AUDIO_OUTPUT_FLAG_NONE = 0x0,
    AUDIO_OUTPUT_FLAG_DIRECT = 0x1,
    AUDIO_OUTPUT_FLAG_PRIMARY = 0x2,
    AUDIO_OUTPUT_FLAG_FAST = 0x4,
} audio_output_flags_t;

typedef int audio_session_t;
#define AUDIO_SESSION_ALLOCATE 0

typedef int audio_port_handle_t;
#define AUDIO_PORT_HANDLE_NONE 0

// Left incomplete here, so code that sees just these declarations can pass pointers to them but
// not values.
typedef struct audio_offload_info_t audio_offload_info_t;
typedef struct audio_attributes_t audio_attributes_t;
