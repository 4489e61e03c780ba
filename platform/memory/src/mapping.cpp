// Maps "ashmem" hidl_memory into this process and hands back an IMemory that holds the mapping.
// mapMemory checks the allocator name, then AshmemMapper::map checks the handle, the size and the
// real length of the region before it calls mmap. The resulting AshmemMemory owns the pages and
// unmaps them in its destructor. Process-wide switches shape later mappings: one demands addresses
// below 4 GiB, and the scripted counters make the next calls fail or hide their pointer.
#define LOG_TAG "HidlMemory"

#include <hidlmemory/mapping.h>

#include <android/hidl/memory/1.0/IMapper.h>
#include <android/hidl/memory/1.0/IMemory.h>
#include <log/log.h>
#include <yqmemory/memory.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>

using ::android::hidl::memory::V1_0::IMapper;
using ::android::hidl::memory::V1_0::IMemory;

namespace android {
namespace hardware {
namespace {

// Read once in each map call, so a change affects later mappings and leaves existing ones where
// they are.
std::atomic<bool> gBelow4GiB{false};
std::atomic<int> gMade{0};
std::atomic<int> gLive{0};
// Guards gFailNext and gNullNext, which are tested and lowered as one step.
std::mutex gScriptLock;
int gFailNext = 0;
int gNullNext = 0;

// One past the highest 32-bit address; held in 64 bits so that the value also exists on 32-bit
// builds.
constexpr uint64_t k4GiB = uint64_t{1} << 32;

// One mapping of an ashmem region; unmapped when the last reference goes.
class AshmemMemory : public IMemory {
public:
    // Takes over a successful mapping of exactly this size. Counting here and in the destructor
    // keeps gLive equal to the number of objects alive.
    AshmemMemory(void* data, size_t size, bool hidePointer)
        : mData(data), mSize(size), mHidePointer(hidePointer) {
        gLive.fetch_add(1);
    }
    ~AshmemMemory() override {
        munmap(mData, mSize);
        gLive.fetch_sub(1);
    }

    // The region is coherent memory: there is nothing to flush or fetch around an access.
    Return<void> update() override { return Void(); }
    Return<void> updateRange(uint64_t, uint64_t) override { return Void(); }
    Return<void> read() override { return Void(); }
    Return<void> readRange(uint64_t, uint64_t) override { return Void(); }
    Return<void> commit() override { return Void(); }
    // Hiding affects only what callers see; the destructor still unmaps through mData.
    Return<void*> getPointer() override { return mHidePointer ? nullptr : mData; }
    Return<uint64_t> getSize() override { return mSize; }

private:
    void* const mData;
    const size_t mSize;
    const bool mHidePointer;
};

void* mapShared(int fd, size_t size, bool low) {
    const int prot = PROT_READ | PROT_WRITE;
    // With 32-bit pointers any address is already low enough, so no placement request is needed.
    if (!low || UINTPTR_MAX <= 0xFFFFFFFFu) return mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
#if defined(MAP_32BIT)
    return mmap(nullptr, size, prot, MAP_SHARED | MAP_32BIT, fd, 0);
#else
    // No placement flag on this host: ask for a low address; the caller checks the result.
    return mmap(reinterpret_cast<void*>(uintptr_t{0x40000000}), size, prot, MAP_SHARED, fd, 0);
#endif
}

// Maps the memory of the "ashmem" allocator.
class AshmemMapper : public IMapper {
public:
    Return<sp<IMemory>> mapMemory(const hidl_memory& mem) override { return map(mem); }

    static sp<IMemory> map(const hidl_memory& mem) {
        const native_handle_t* handle = mem.handle();
        if (handle == nullptr || handle->numFds < 1) {
            ALOGE("mapMemory: the memory handle carries no descriptor");
            return nullptr;
        }
        const int fd = handle->data[0];
        // mmap rejects a length of zero, and a size above SIZE_MAX would be cut short by the cast
        // to size_t below.
        if (mem.size() == 0 || mem.size() > SIZE_MAX) {
            ALOGE("mapMemory: cannot map %llu bytes", static_cast<unsigned long long>(mem.size()));
            return nullptr;
        }
        const size_t size = static_cast<size_t>(mem.size());
        // A size beyond the region would map pages that fault when touched.
        struct stat st;
        // The sign is checked first because a negative st_size would turn into a huge unsigned
        // value and pass the comparison. Asking 8192 bytes of a 4096-byte region ends here.
        if (fstat(fd, &st) != 0 || st.st_size < 0 ||
            static_cast<uint64_t>(st.st_size) < mem.size()) {
            ALOGE("mapMemory: %zu bytes asked of a smaller region", size);
            return nullptr;
        }
        bool hide = false;
        {
            std::lock_guard<std::mutex> g(gScriptLock);
            // The scripted counters are consulted only after the memory has passed its checks, so
            // bad input does not use them up. A scripted failure returns before gNullNext is
            // looked at, so with both set the failures come first.
            if (gFailNext > 0) {
                --gFailNext;
                return nullptr;
            }
            if (gNullNext > 0) {
                --gNullNext;
                hide = true;
            }
        }
        const bool low = gBelow4GiB.load();
        void* data = mapShared(fd, size, low);
        if (data == MAP_FAILED) {
            ALOGE("mapMemory: mmap of %zu bytes failed: %s", size, strerror(errno));
            return nullptr;
        }
        // The placement request alone is not relied on: a mapping that reaches past 4 GiB is
        // undone and reported as a failure.
        if (low && !yqmemory::fitsIn32Bits(data, size)) {
            ALOGE("mapMemory: mapping of %zu bytes at %p does not fit 32-bit addresses", size,
                  data);
            munmap(data, size);
            return nullptr;
        }
        gMade.fetch_add(1);
        return new AshmemMemory(data, size, hide);
    }
};

}  // namespace

sp<IMemory> mapMemory(const hidl_memory& memory) {
    // Only the name decides here; the handle and the size are judged in AshmemMapper::map.
    if (memory.name() != "ashmem") {
        ALOGE("Could not fetch IMapper for %s memory", memory.name().c_str());
        return nullptr;
    }
    return AshmemMapper::map(memory);
}

}  // namespace hardware
}  // namespace android

namespace yqmemory {

void setMapBelow4GiB(bool on) { android::hardware::gBelow4GiB.store(on); }
bool mapBelow4GiB() { return android::hardware::gBelow4GiB.load(); }

bool fitsIn32Bits(const void* p, size_t length) {
    const uint64_t start = reinterpret_cast<uintptr_t>(p);
    // The length is tested first so that the subtraction cannot wrap, and adding start and length
    // is avoided for the same reason. For length 0x1000 the highest start that fits is 0xFFFFF000,
    // whose last byte is 0xFFFFFFFF.
    return length <= android::hardware::k4GiB && start <= android::hardware::k4GiB - length;
}

namespace testing {

void failNextMappings(int count) {
    std::lock_guard<std::mutex> g(android::hardware::gScriptLock);
    android::hardware::gFailNext = count;
}

void nullPointerForNextMappings(int count) {
    std::lock_guard<std::mutex> g(android::hardware::gScriptLock);
    android::hardware::gNullNext = count;
}

int mappingsMade() { return android::hardware::gMade.load(); }
int liveMappings() { return android::hardware::gLive.load(); }

// gLive is left alone: mappings that still exist will lower it in their destructors, and zeroing
// it would drive it negative.
void resetMappings() {
    std::lock_guard<std::mutex> g(android::hardware::gScriptLock);
    android::hardware::gFailNext = 0;
    android::hardware::gNullNext = 0;
    android::hardware::gMade.store(0);
}

}  // namespace testing
}  // namespace yqmemory
