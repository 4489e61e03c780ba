#include "ClientMemory.h"

#include <sys/mman.h>

#include <mutex>

namespace yqmediahal {
namespace {

std::mutex gMapperLock;
MemoryMapper gMapper;

// A shared mapping of the memory's first descriptor (the allocator's region), as long as the
// object lives.
class FdMapping : public MappedMemory {
public:
    FdMapping(void* base, size_t size) : mBase(base), mSize(size) {}
    ~FdMapping() override { munmap(mBase, mSize); }
    uint8_t* data() const override { return static_cast<uint8_t*>(mBase); }
    uint64_t size() const override { return mSize; }

private:
    void* mBase;
    size_t mSize;
};

std::shared_ptr<MappedMemory> MapDescriptor(const ::android::hardware::hidl_memory& memory) {
    const native_handle_t* h = memory.handle();
    if (h == nullptr || h->numFds < 1 || memory.size() == 0 || memory.size() > SIZE_MAX) {
        return nullptr;
    }
    int flags = MAP_SHARED;
#if defined(MAP_32BIT) && UINTPTR_MAX > 0xFFFFFFFFu
    flags |= MAP_32BIT;
#endif
    size_t size = static_cast<size_t>(memory.size());
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, h->data[0], 0);
    if (base == MAP_FAILED) return nullptr;
    return std::make_shared<FdMapping>(base, size);
}

}  // namespace

std::shared_ptr<MappedMemory> MapClientMemory(const ::android::hardware::hidl_memory& memory) {
    MemoryMapper mapper;
    {
        std::lock_guard<std::mutex> g(gMapperLock);
        mapper = gMapper;
    }
    return mapper ? mapper(memory) : MapDescriptor(memory);
}

void SetMemoryMapperForTest(MemoryMapper mapper) {
    std::lock_guard<std::mutex> g(gMapperLock);
    gMapper = std::move(mapper);
}

}  // namespace yqmediahal
