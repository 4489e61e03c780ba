/*
 * Maps the first descriptor of a client's memory handle, shared and writable, and keeps it mapped
 * for as long as the returned object lives.
 */
#include "CastMemory.h"

#include <sys/mman.h>

namespace yqaudio {

android::sp<CastMemory> CastMemory::Map(const android::hardware::hidl_memory& memory) {
    const native_handle_t* h = memory.handle();
    // The size is 64 bits wide, and a value above SIZE_MAX would be cut short by the cast below.
    if (h == nullptr || h->numFds < 1 || memory.size() == 0 || memory.size() > SIZE_MAX) return nullptr;
    void* p = mmap(nullptr, static_cast<size_t>(memory.size()), PROT_READ | PROT_WRITE, MAP_SHARED,
                   h->data[0], 0);
    if (p == MAP_FAILED) return nullptr;
    return new CastMemory(static_cast<uint8_t*>(p), static_cast<size_t>(memory.size()));
}

CastMemory::~CastMemory() { munmap(mData, mSize); }

}  // namespace yqaudio
