// Mapping of the shared memory that clients pass in records (hidl_memory). The SDK gets
// addresses inside the mapping, so it lies below 4 GiB.
#pragma once

#include <hidl/HidlSupport.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace yqmediahal {

class MappedMemory {
public:
    virtual ~MappedMemory() = default;
    virtual uint8_t* data() const = 0;
    virtual uint64_t size() const = 0;
    // Announce a write of the whole memory, and its end (the platform's update and commit).
    virtual void update() {}
    virtual void commit() {}
};

// Null when the memory cannot be mapped. The mapping lasts while the object lives.
std::shared_ptr<MappedMemory> MapClientMemory(const ::android::hardware::hidl_memory& memory);

// Test seam: replaces the mapping (null restores the default).
using MemoryMapper =
    std::function<std::shared_ptr<MappedMemory>(const ::android::hardware::hidl_memory&)>;
void SetMemoryMapperForTest(MemoryMapper mapper);
// Changes with every SetMemoryMapperForTest: mappings kept from before were made by another
// mapper.
uint64_t MemoryMapperGeneration();

}  // namespace yqmediahal
