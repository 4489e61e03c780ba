// The cast ring's header as the writer and the reader find it in shared memory a peer can
// write: the first 20 input bytes are the header, the rest a script of pushes, reads, header
// rewrites and resets. Neither side may touch memory outside the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "yqaudio/cast_ring.h"

using namespace yqaudio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly one block, so that any stray access lands outside the allocation.
    uint8_t* block = static_cast<uint8_t*>(malloc(kCastRingBlockSize));
    if (block == nullptr) return 0;
    memset(block, 0, kCastRingBlockSize);
    size_t hdr = size < kCastRingHeaderSize ? size : kCastRingHeaderSize;
    memcpy(block, data, hdr);
    data += hdr;
    size -= hdr;

    static uint8_t frame[kCastRingDataSize + 16];
    static uint8_t out[kCastRingDataSize + 16];
    AudioBufferAttr* h = reinterpret_cast<AudioBufferAttr*>(block);
    while (size >= 3) {
        const uint8_t op = data[0];
        const uint32_t n = (static_cast<uint32_t>(data[1]) << 8 | data[2]) * ((op >> 3) + 1u);
        data += 3;
        size -= 3;
        const uint32_t len = n > sizeof(frame) ? static_cast<uint32_t>(sizeof(frame)) : n;
        switch (op & 7) {
            case 0:
            case 1: {
                if (cast_pushdata(block, frame, len, "fuzz") == RingStatus::kOk &&
                    h->u32WritePos >= kCastRingDataSize)
                    abort();
                break;
            }
            case 2:
            case 3: {
                int32_t got = cast_getdata(block, out, len, "fuzz");
                if (got > static_cast<int32_t>(len)) abort();
                break;
            }
            case 4: h->u32ReadPos = n << 4 | (op >> 3); break;
            case 5: h->u32WritePos = n << 4 | (op >> 3); break;
            case 6: h->u32Size = n << 8; h->pu8Buffer = n; break;
            case 7: cast_resetdata(block); cast_markstarted(block); break;
        }
    }
    (void)cast_filled(block);
    free(block);
    return 0;
}
