// CPU access to buffers of the host allocator.
#pragma once

#include <cutils/native_handle.h>
#include <ui/Rect.h>
#include <utils/Errors.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace android {

class GraphicBufferMapper {
public:
    static GraphicBufferMapper& get();

    // Maps the buffer's memory; *vaddr points at pixel (0, 0). One lock per handle at a time.
    // The mapping outlives the unlock and serves the next lock of the same memory.
    status_t lock(buffer_handle_t handle, uint32_t usage, const Rect& bounds, void** vaddr);
    status_t unlock(buffer_handle_t handle);
    // Whether the handle's memory holds a buffer of this description, as an import checks:
    // BAD_VALUE when it is not one of the allocator's handles or its size does not cover
    // stride x height pixels of the format from its offset.
    status_t validateBufferSize(buffer_handle_t handle, uint32_t width, uint32_t height,
                                int32_t format, uint32_t layerCount, uint64_t usage,
                                uint32_t stride) const;
    // Handles currently locked (for leak checks).
    size_t lockedCount() const;
    // Drops the handle's mapping unless it is locked (the handle is about to be freed).
    void freeBuffer(buffer_handle_t handle);
    // Handles with memory mapped, locked or not.
    size_t mappedCount() const;
    // Memory of a buffer locked now, found by its address word for a 2-D engine: the word at
    // byte 80 of its handle or (memory interface mode 1) its descriptor; null when no locked
    // buffer has it or the buffer is shorter than `need` bytes.
    void* lockedMemory(uint32_t word, size_t need) const;

private:
    GraphicBufferMapper() = default;
    struct Mapping {
        void* base;
        size_t size;
        // The file mapped: a handle at a reused address may name other memory.
        unsigned long long dev;
        unsigned long long ino;
        bool locked;
    };
    mutable std::mutex mLock;
    std::map<buffer_handle_t, Mapping> mMappings;
};

}  // namespace android
