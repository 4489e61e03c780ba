// Memory whose addresses fit the SDK's 32-bit address words. On the 32-bit target every
// address does; on a 64-bit host the blocks are mapped below 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yqmediahal {

void* LowAlloc(size_t size);  // zero-filled; null on failure (also for size 0)
void LowFree(void* p);        // null is fine

// The 32-bit address word of low memory (0 for null).
uint32_t AddressWord(const void* p);

// Test seam: after `skip` successful allocations, the next `count` fail.
void LowAllocFailForTest(int skip, int count);
size_t LowAllocLiveForTest();  // blocks allocated and not freed

}  // namespace yqmediahal
