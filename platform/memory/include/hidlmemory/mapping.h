// Mapping of shared memory handed out by an allocator service.
#pragma once

#include <android/hidl/memory/1.0/IMemory.h>
#include <hidl/HidlSupport.h>

namespace android {
namespace hardware {

// Maps `memory` into the calling process. Null when the memory's allocator is unknown, its
// handle carries no descriptor, its size does not match the region, or mmap fails.
sp<::android::hidl::memory::V1_0::IMemory> mapMemory(const hidl_memory& memory);

}  // namespace hardware
}  // namespace android
