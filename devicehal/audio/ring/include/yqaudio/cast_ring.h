// The audio cast ring: one block of shared memory, a 20-byte header and 65536 data bytes, that
// carries captured PCM from the audio HAL's capture thread (the writer) to the audio output
// service's audio track callback (the reader) in another process. Single producer, single
// consumer, no lock: each side publishes its own position with a release store after the bytes
// it covers, and loads the other side's with an acquire load.
//
// The header sits in memory the reader's process allocated and can write at any time, so
// neither side trusts it: both address the data through their own mapping (block + 20) and
// bound every position by the fixed data size, never by the header's size or address words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yqaudio {

// Header of the ring, at the start of the block. Every word is a little-endian uint32.
struct AudioBufferAttr {
    uint32_t pu8Buffer;    // set non-zero by the writer when it starts; 0 = not started
    uint32_t u32Reserved;  // nobody
    uint32_t u32Size;      // data size, written by the reader at allocation (0x10000)
    uint32_t u32WritePos;  // next byte to write; only the writer moves it
    uint32_t u32ReadPos;   // next byte to read; only the reader moves it
};
static_assert(sizeof(AudioBufferAttr) == 20, "ring header is 20 bytes");
static_assert(offsetof(AudioBufferAttr, u32Size) == 8, "");
static_assert(offsetof(AudioBufferAttr, u32WritePos) == 12, "");
static_assert(offsetof(AudioBufferAttr, u32ReadPos) == 16, "");

constexpr uint32_t kCastRingHeaderSize = sizeof(AudioBufferAttr);
constexpr uint32_t kCastRingDataSize = 0x10000;
constexpr uint32_t kCastRingBlockSize = kCastRingHeaderSize + kCastRingDataSize;  // 65556

enum class RingStatus {
    kOk,
    kNotStarted,   // the writer has not marked the block started
    kBadReadPos,   // a position at or past the data size
    kBadWritePos,
    kNoRoom,       // the frame does not fit; dropped
    kNoBuffer,     // the reader has no block
};

// ---- writer side (block = the writer's own mapping of at least kCastRingBlockSize bytes)

// Marks the block started (the header's address word becomes non-zero).
void cast_markstarted(void* block);
// Writes one frame of n bytes whole, or drops it. Logs under `tag` as the writer does.
RingStatus cast_pushdata(void* block, const void* data, uint32_t n, const char* tag);
// Empties the ring: clears the data area and sets both positions to 0.
void cast_resetdata(void* block);

// ---- reader side

// Fills the header of a freshly cleared block (size word := data size).
void cast_initblock(void* block);
// Reads up to m bytes into dst. Answers the number of bytes read (0 when empty), or -1 when
// the reader has no block or a position is out of range. Logs under `tag` as the reader does.
int32_t cast_getdata(void* block, void* dst, uint32_t m, const char* tag);

// Bytes the ring holds, by the reader's rule (0 when a position is out of range).
uint32_t cast_filled(const void* block);

}  // namespace yqaudio
