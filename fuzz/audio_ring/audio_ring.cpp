// The cast ring in shared memory that a peer writes at any time. The first 20 input bytes are
// the header as the block starts; then one byte gives the length (in 3-byte steps) of the peer's
// script, the peer's script, and the service's script. The service (the writer, as the capture
// thread and releaseCastBuffer use it) runs its script on this thread while a peer thread, the
// client that shares the block, runs its own script over and over until the service is done:
// it reads as the audio track does, rewrites every header word and scribbles over the data. Neither
// side may touch memory outside the block or hand out more than it was asked for.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <android/log.h>

#include "yqaudio/cast_ring.h"

using namespace yqaudio;

namespace {

// The rings' drop messages would measure the log.
const bool gQuiet = [] {
    __android_log_set_minimum_priority(ANDROID_LOG_FATAL);
    return true;
}();

struct Step {
    uint8_t op;
    uint16_t field;
    uint32_t n;  // the field scaled by the op's high bits
};

std::vector<Step> Script(const uint8_t* data, size_t size) {
    std::vector<Step> steps;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const uint8_t op = data[i];
        const uint16_t field = static_cast<uint16_t>(data[i + 1] << 8 | data[i + 2]);
        steps.push_back({op, field, field * ((op >> 3) + 1u)});
    }
    return steps;
}

// Positions and sizes at the edges that matter, or any value.
uint32_t Word(const Step& s) {
    static const uint32_t kEdges[] = {0,           1,          kCastRingDataSize - 1, kCastRingDataSize,
                                      kCastRingDataSize + 1,   0x20000,  0x7FFFFFFF, 0xFFFFFFFF};
    if ((s.op >> 3) & 1) return kEdges[s.field % 8];
    return s.n << 4 | (s.op >> 4);
}

// Buffers of exactly the asked length, so that a copy past it is caught.
std::vector<uint8_t> Exact(uint32_t n) { return std::vector<uint8_t>(n == 0 ? 1 : n, 0x5A); }

uint32_t Len(const Step& s) { return s.n > kCastRingDataSize + 16 ? kCastRingDataSize + 16 : s.n; }

void StoreWord(uint32_t* word, uint32_t v) { __atomic_store_n(word, v, __ATOMIC_RELAXED); }

// The client's writes race the service's copies on purpose, as another process's would; the
// thread sanitizer would report each of them, so its build runs the two scripts interleaved on
// one thread (the races themselves run in the fuzz stage, under the address sanitizer).
#if defined(__SANITIZE_THREAD__)
constexpr bool kRacingPeer = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kRacingPeer = false;
#else
constexpr bool kRacingPeer = true;
#endif
#else
constexpr bool kRacingPeer = true;
#endif

// One step of the client's script.
void PeerStep(uint8_t* block, const Step& s) {
    AudioBufferAttr* h = reinterpret_cast<AudioBufferAttr*>(block);
    switch (s.op & 7) {
        case 0:
        case 1: {
            const uint32_t len = Len(s);
            std::vector<uint8_t> out = Exact(len);
            if (cast_getdata(block, out.data(), len, "fuzz") > static_cast<int32_t>(len)) abort();
            break;
        }
        case 2: StoreWord(&h->u32ReadPos, Word(s)); break;
        case 3: StoreWord(&h->u32WritePos, Word(s)); break;
        case 4: StoreWord(&h->u32Size, Word(s)); break;
        case 5: StoreWord(&h->pu8Buffer, Word(s)); break;
        case 6: {
            // Data bytes as another process writes them, up to 248 from any offset.
            const uint32_t start = s.n % kCastRingDataSize;
            const uint32_t count = s.op & 0xF8;
            const uint32_t end = start + count > kCastRingDataSize ? kCastRingDataSize : start + count;
            for (uint32_t i = start; i < end; ++i)
                __atomic_store_n(block + kCastRingHeaderSize + i, static_cast<uint8_t>(i), __ATOMIC_RELAXED);
            break;
        }
        case 7: cast_initblock(block); break;
    }
}

void PeerPass(uint8_t* block, const std::vector<Step>& steps) {
    for (const Step& s : steps) PeerStep(block, s);
}

void ServiceStep(uint8_t* block, const Step& s) {
    const uint32_t len = Len(s);
    switch (s.op & 3) {
        case 0:
        case 1: {
            std::vector<uint8_t> frame = Exact(len);
            cast_pushdata(block, frame.data(), len, "fuzz");
            break;
        }
        case 2: cast_resetdata(block); break;
        case 3: cast_markstarted(block); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly one block, so that any stray access lands outside the allocation.
    uint8_t* block = static_cast<uint8_t*>(malloc(kCastRingBlockSize));
    if (block == nullptr) return 0;
    memset(block, 0, kCastRingBlockSize);
    const size_t hdr = size < kCastRingHeaderSize ? size : kCastRingHeaderSize;
    memcpy(block, data, hdr);
    data += hdr;
    size -= hdr;
    size_t peerBytes = 0;
    if (size > 0) {
        peerBytes = static_cast<size_t>(data[0]) * 3;
        ++data;
        --size;
        if (peerBytes > size) peerBytes = size;
    }
    const std::vector<Step> peer = Script(data, peerBytes);
    const std::vector<Step> service = Script(data + peerBytes, size - peerBytes);

    if (kRacingPeer) {
        std::atomic<bool> done{false};
        std::thread client;
        if (!peer.empty()) {
            client = std::thread([&] {
                // At least one whole pass, then again while the service still runs.
                do {
                    PeerPass(block, peer);
                } while (!done.load(std::memory_order_acquire));
            });
        }
        for (const Step& s : service) ServiceStep(block, s);
        done.store(true, std::memory_order_release);
        if (client.joinable()) client.join();
    } else {
        for (size_t i = 0; i < peer.size() || i < service.size(); ++i) {
            if (i < peer.size()) PeerStep(block, peer[i]);
            if (i < service.size()) ServiceStep(block, service[i]);
        }
    }
    // Alone again: the positions the two sides left are whatever they are, the reader's count
    // is bounded by the data size and a read of all of it stays within its buffer.
    if (cast_filled(block) >= kCastRingDataSize) abort();
    std::vector<uint8_t> rest = Exact(kCastRingDataSize);
    if (cast_getdata(block, rest.data(), kCastRingDataSize, "fuzz") >= static_cast<int32_t>(kCastRingDataSize)) abort();
    free(block);
    return 0;
}
