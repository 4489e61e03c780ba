// A ring block in shared memory as a reader allocates it: ashmem, mapped here, header filled,
// and handed over as the hidl_memory of an AUDIO_BUFFER_S.
#pragma once

#include <cutils/ashmem.h>
#include <cutils/native_handle.h>
#include <hidl/HidlSupport.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vendor/veltrix/hardware/yqaudio/1.0/types.h>

#include <cstring>

#include "yqaudio/cast_ring.h"

namespace yqaudiotest {

// Builds the shared block that tests pass to startCardPlay and gives direct access to the same
// bytes. The constructor maps and zeroes an ashmem region, lays the ring header in it when the
// size allows, and wraps the descriptor in a native handle. What a capture writes through the
// handle then shows up in the mapping, where drain() reads it back.
class RingBlock {
public:
    explicit RingBlock(size_t size = yqaudio::kCastRingBlockSize) : mSize(size) {
        mFd = ashmem_create_region("ring_block", size);
        mBase = static_cast<uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0));
        memset(mBase, 0, size);
        if (size >= yqaudio::kCastRingHeaderSize) yqaudio::cast_initblock(mBase);
        mHandle = native_handle_create(1, 0);
        mHandle->data[0] = mFd;
    }
    ~RingBlock() {
        munmap(mBase, mSize);
        // Frees only the handle structure; the descriptor inside it stays open until the close
        // below.
        native_handle_delete(mHandle);
        close(mFd);
    }
    RingBlock(const RingBlock&) = delete;
    RingBlock& operator=(const RingBlock&) = delete;

    ::vendor::veltrix::hardware::yqaudio::V1_0::AUDIO_BUFFER_S buffer() const {
        ::vendor::veltrix::hardware::yqaudio::V1_0::AUDIO_BUFFER_S b{};
        // A hidl_memory built from a raw handle does not own it, so the buffer must not outlive
        // this block.
        b.stMemory = ::android::hardware::hidl_memory("ashmem", mHandle, mSize);
        return b;
    }
    uint8_t* block() const { return mBase; }
    yqaudio::AudioBufferAttr* header() const { return reinterpret_cast<yqaudio::AudioBufferAttr*>(mBase); }
    uint8_t* data() const { return mBase + yqaudio::kCastRingHeaderSize; }
    size_t size() const { return mSize; }
    // Everything the ring holds, read by the reader's rule.
    std::vector<uint8_t> drain() const {
        std::vector<uint8_t> out(yqaudio::kCastRingDataSize);
        int32_t n = yqaudio::cast_getdata(mBase, out.data(), static_cast<uint32_t>(out.size()), "test");
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }

private:
    size_t mSize;
    int mFd = -1;
    uint8_t* mBase = nullptr;
    native_handle_t* mHandle = nullptr;
};

}  // namespace yqaudiotest
