#include "ClientMemory.h"

#include <hidlmemory/mapping.h>
#include <yqmemory/memory.h>

#include <atomic>
#include <mutex>

namespace yqmediahal {
namespace {

using ::android::sp;
using ::android::hidl::memory::V1_0::IMemory;

std::mutex gMapperLock;
MemoryMapper gMapper;
std::atomic<uint64_t> gMapperGeneration{0};

// The platform's mapping of the memory, kept while the object lives.
class PlatformMapping : public MappedMemory {
public:
    explicit PlatformMapping(const sp<IMemory>& memory) : mMemory(memory) {}
    uint8_t* data() const override { return static_cast<uint8_t*>(static_cast<void*>(mMemory->getPointer())); }
    uint64_t size() const override { return mMemory->getSize(); }
    void update() override { (void)mMemory->update().isOk(); }
    void commit() override { (void)mMemory->commit().isOk(); }

private:
    sp<IMemory> mMemory;
};

std::shared_ptr<MappedMemory> MapWithPlatform(const ::android::hardware::hidl_memory& memory) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    // The SDK gets addresses inside client memory in 32-bit words.
    static const bool low = [] {
        // The static initializer runs this once per process, even with concurrent callers, and
        // before the first mapMemory below.
        yqmemory::setMapBelow4GiB(true);
        return true;
    }();
    (void)low;
#endif
    sp<IMemory> m = ::android::hardware::mapMemory(memory);
    if (m == nullptr) return nullptr;
    return std::make_shared<PlatformMapping>(m);
}

}  // namespace

std::shared_ptr<MappedMemory> MapClientMemory(const ::android::hardware::hidl_memory& memory) {
    // The mapper is copied under the lock and called after it is released, so a mapper may itself
    // call SetMemoryMapperForTest without deadlock.
    MemoryMapper mapper;
    {
        std::lock_guard<std::mutex> g(gMapperLock);
        mapper = gMapper;
    }
    return mapper ? mapper(memory) : MapWithPlatform(memory);
}

void SetMemoryMapperForTest(MemoryMapper mapper) {
    std::lock_guard<std::mutex> g(gMapperLock);
    gMapper = std::move(mapper);
    ++gMapperGeneration;
}

uint64_t MemoryMapperGeneration() { return gMapperGeneration.load(); }

}  // namespace yqmediahal
