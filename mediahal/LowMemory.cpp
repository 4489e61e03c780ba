/*
 * Hands out zeroed blocks whose addresses fit in 32 bits, and counts the live ones. On 64-bit
 * builds LowAlloc maps each block and stores the total length in front of it, which LowFree reads
 * back for munmap; elsewhere calloc and free do the work.
 */
#include "LowMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace yqmediahal {
namespace {

std::mutex gFailLock;
int gFailSkip = 0;
int gFailCount = 0;
std::atomic<size_t> gLive{0};

// Skips are used up before failures: with skip 2 and count 1, two calls pass, the third fails and
// the fourth passes. With count 0 the skip is left untouched.
bool ShouldFail() {
    std::lock_guard<std::mutex> g(gFailLock);
    if (gFailCount == 0) return false;
    if (gFailSkip > 0) {
        --gFailSkip;
        return false;
    }
    --gFailCount;
    return true;
}

#if UINTPTR_MAX > 0xFFFFFFFFu
// Each block is its own mapping with its length in front.
constexpr size_t kHeader = 16;
#endif

}  // namespace

void* LowAlloc(size_t size) {
    if (size == 0 || ShouldFail()) return nullptr;
#if UINTPTR_MAX > 0xFFFFFFFFu
    if (size > SIZE_MAX - kHeader) return nullptr;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
    flags |= MAP_32BIT;
#endif
    void* m = mmap(nullptr, size + kHeader, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    // Tests the end, not the start, so that the last byte has a 32-bit address too.
    if ((reinterpret_cast<uintptr_t>(m) + size + kHeader) > 0xFFFFFFFFu) {
        munmap(m, size + kHeader);
        return nullptr;
    }
    size_t total = size + kHeader;
    memcpy(m, &total, sizeof(total));
    ++gLive;
    return static_cast<uint8_t*>(m) + kHeader;
#else
    void* p = calloc(1, size);
    if (p != nullptr) ++gLive;
    return p;
#endif
}

void LowFree(void* p) {
    if (p == nullptr) return;
    --gLive;
#if UINTPTR_MAX > 0xFFFFFFFFu
    uint8_t* m = static_cast<uint8_t*>(p) - kHeader;
    size_t total;
    memcpy(&total, m, sizeof(total));
    munmap(m, total);
#else
    free(p);
#endif
}

uint32_t AddressWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void LowAllocFailForTest(int skip, int count) {
    std::lock_guard<std::mutex> g(gFailLock);
    gFailSkip = skip;
    gFailCount = count;
}

size_t LowAllocLiveForTest() { return gLive.load(); }

}  // namespace yqmediahal
