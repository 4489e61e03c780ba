/*
 * Passes PCM frames between two processes through a fixed ring in shared memory. The reader
 * prepares the block with cast_initblock, the writer marks it with cast_markstarted, and from then
 * on cast_pushdata moves the write position and cast_getdata the read position. A push before the
 * mark is refused. Equal positions mean an empty ring, so a push has to leave at least one byte
 * free.
 */
#include "yqaudio/cast_ring.h"

#include <log/log.h>

#include <cstring>

namespace yqaudio {
namespace {

inline AudioBufferAttr* Header(void* block) { return static_cast<AudioBufferAttr*>(block); }
inline uint8_t* Data(void* block) { return static_cast<uint8_t*>(block) + kCastRingHeaderSize; }

inline uint32_t LoadAcquire(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
// Enough for a side's own position, which the other side does not move during a transfer.
inline uint32_t LoadRelaxed(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
inline void StoreRelease(uint32_t* word, uint32_t v) { __atomic_store_n(word, v, __ATOMIC_RELEASE); }

}  // namespace

void cast_markstarted(void* block) {
    // On the 32-bit target this is the data address in the writer's mapping; here it is only a
    // non-zero marker, never an address anyone writes through.
    uint32_t marker = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Data(block)));
    // The low 32 bits of a 64-bit address can all be zero, as in 0x7f00000000, and the block would
    // then look as if it had not started.
    if (marker == 0) marker = 1;
    StoreRelease(&Header(block)->pu8Buffer, marker);
}

RingStatus cast_pushdata(void* block, const void* data, uint32_t n, const char* tag) {
    AudioBufferAttr* h = Header(block);
    if (LoadAcquire(&h->pu8Buffer) == 0) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "cast_pushdata: pu8Buffer is null ptr");
        return RingStatus::kNotStarted;
    }
    const uint32_t size = kCastRingDataSize;
    const uint32_t r = LoadAcquire(&h->u32ReadPos);
    uint32_t w = LoadRelaxed(&h->u32WritePos);
    if (r >= size) {
        __android_log_print(ANDROID_LOG_ERROR, tag,
                            "cast_pushdata: u32ReadPos(%u) is over max buffer size(%u)", r, size);
        return RingStatus::kBadReadPos;
    }
    if (w >= size) {
        __android_log_print(ANDROID_LOG_ERROR, tag,
                            "cast_pushdata: u32WritePos(%u) is over max buffer size(%u)", w, size);
        return RingStatus::kBadWritePos;
    }
    // With w at 65000 and r at 1000 there are 536 bytes up to the end and 1000 before r, so 1536
    // are free. Equal positions give the full 65536.
    const uint32_t freeBytes = r > w ? r - w : size - w + r;
    // A frame that filled the last free byte would make both positions equal, and the reader would
    // take the full ring for an empty one.
    if (freeBytes <= n) {
        __android_log_print(ANDROID_LOG_WARN, tag,
                            "cast_pushdata: not enough free buffer space, need(%d), free(%d)",
                            static_cast<int>(n), static_cast<int>(freeBytes));
        return RingStatus::kNoRoom;
    }
    // Byte order as a byte-by-byte wrap, in at most two copies.
    uint8_t* dst = Data(block);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // With w at 65000 and n of 2048, 536 bytes go to the end, 1512 go to the start, and w becomes
    // 1512. Without a wrap the second copy has length 0.
    const uint32_t first = n < size - w ? n : size - w;
    memcpy(dst + w, src, first);
    memcpy(dst, src + first, n - first);
    w = (w + n) % size;
    StoreRelease(&h->u32WritePos, w);
    // The free and remain figures describe the ring as it was before this frame.
    __android_log_print(ANDROID_LOG_DEBUG, tag, "Buffer: total(%u) free(%u) remain(%u) writeBlock(%u)",
                        size, freeBytes, size - freeBytes, n);
    return RingStatus::kOk;
}

void cast_resetdata(void* block) {
    AudioBufferAttr* h = Header(block);
    memset(Data(block), 0, kCastRingDataSize);
    StoreRelease(&h->u32WritePos, 0);
    StoreRelease(&h->u32ReadPos, 0);
}

void cast_initblock(void* block) {
    StoreRelease(&Header(block)->u32Size, kCastRingDataSize);
}

int32_t cast_getdata(void* block, void* dst, uint32_t m, const char* tag) {
    if (block == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s %d Null buffer pointer.", "cast_getdata", 147);
        return -1;
    }
    AudioBufferAttr* h = Header(block);
    const uint32_t size = kCastRingDataSize;
    uint32_t r = LoadRelaxed(&h->u32ReadPos);
    const uint32_t w = LoadAcquire(&h->u32WritePos);
    if (r >= size) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s %d Invalid readpos %d", "cast_getdata", 154,
                            static_cast<int>(r));
        return -1;
    }
    if (w >= size) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s %d Invalid writepos %d", "cast_getdata", 159,
                            static_cast<int>(w));
        return -1;
    }
    const uint32_t filled = w >= r ? w - r : size - r + w;
    // A short ring gives a short read, so dst needs room for m bytes but may receive fewer.
    const uint32_t count = filled < m ? filled : m;
    const uint8_t* src = Data(block);
    uint8_t* out = static_cast<uint8_t*>(dst);
    const uint32_t first = count < size - r ? count : size - r;
    memcpy(out, src + r, first);
    memcpy(out + first, src, count - first);
    r = (r + count) % size;
    // Published only after the copies, since the writer may overwrite these bytes as soon as it
    // sees the new position.
    StoreRelease(&h->u32ReadPos, r);
    return static_cast<int32_t>(count);
}

uint32_t cast_filled(const void* block) {
    const AudioBufferAttr* h = static_cast<const AudioBufferAttr*>(block);
    const uint32_t r = LoadAcquire(&h->u32ReadPos);
    const uint32_t w = LoadAcquire(&h->u32WritePos);
    if (r >= kCastRingDataSize || w >= kCastRingDataSize) return 0;
    return w >= r ? w - r : kCastRingDataSize - r + w;
}

}  // namespace yqaudio
