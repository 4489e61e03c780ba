// Serves shared-memory regions over HIDL: startAshmemAllocator creates a binder domain and
// registers an IAllocator in it, and stopAshmemAllocator kills that domain. A request first asks
// takeFailure whether a scripted failure is due, and otherwise builds its regions through
// allocateOne. The outcome goes to the caller's callback as a flag plus memory, while the returned
// Void only says that the call itself ran. The testing functions at the end script failures and
// read the count of regions handed out.
#define LOG_TAG "AshmemAllocator"

#include <yqmemory/ashmem_service.h>

#include <android/hidl/allocator/1.0/IAllocator.h>
#include <cutils/ashmem.h>
#include <cutils/native_handle.h>
#include <log/log.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unistd.h>
#include <vector>

using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::android::hidl::allocator::V1_0::IAllocator;

namespace yqmemory {
namespace {

// Guards gDomain and gFailNext. gMade is atomic, so allocations can be counted without this lock.
std::mutex gLock;
sp<BinderDomain> gDomain;
int gFailNext = 0;
std::atomic<int> gMade{0};

bool takeFailure() {
    std::lock_guard<std::mutex> g(gLock);
    if (gFailNext == 0) return false;
    --gFailNext;
    return true;
}

// A region of `size` bytes whose handle owns its descriptor; an empty memory on failure.
hidl_memory allocateOne(uint64_t size) {
    // This can be true only where size_t is narrower than 64 bits; there the cast below would cut
    // the size short.
    if (size > SIZE_MAX) return hidl_memory();
    int fd = ashmem_create_region("AshmemAllocator_hidl", static_cast<size_t>(size));
    if (fd < 0) {
        ALOGE("ashmem_create_region(%llu) failed", static_cast<unsigned long long>(size));
        return hidl_memory();
    }
    native_handle_t* handle = native_handle_create(1, 0);
    if (handle == nullptr) {
        // No handle exists yet to own the descriptor, so it has to be closed by hand here.
        close(fd);
        return hidl_memory();
    }
    handle->data[0] = fd;
    android::hardware::hidl_handle owned;
    // From here on the hidl_handle owns the native handle and closes its descriptor, so no exit
    // path after this needs a close.
    owned.setTo(handle, true);
    return hidl_memory("ashmem", std::move(owned), size);
}

class AshmemAllocator : public IAllocator {
public:
    Return<void> allocate(uint64_t size, allocate_cb cb) override {
        // One scripted failure is used up per call, whatever the size or, in batchAllocate, the
        // count.
        if (takeFailure()) {
            cb(false, hidl_memory());
            return Void();
        }
        hidl_memory mem = allocateOne(size);
        if (mem.handle() == nullptr) {
            cb(false, hidl_memory());
            return Void();
        }
        gMade.fetch_add(1);
        cb(true, mem);
        return Void();
    }

    Return<void> batchAllocate(uint64_t size, uint64_t count, batchAllocate_cb cb) override {
        if (takeFailure()) {
            cb(false, hidl_vec<hidl_memory>());
            return Void();
        }
        std::vector<hidl_memory> batch;
        for (uint64_t i = 0; i < count; ++i) {
            hidl_memory mem = allocateOne(size);
            if (mem.handle() == nullptr) {
                // A batch is all or nothing: regions already made are released when the vector
                // goes out of scope, and none of them is counted.
                cb(false, hidl_vec<hidl_memory>());
                return Void();
            }
            batch.push_back(std::move(mem));
        }
        gMade.fetch_add(static_cast<int>(batch.size()));
        cb(true, hidl_vec<hidl_memory>(batch));
        return Void();
    }
};

}  // namespace

sp<BinderDomain> startAshmemAllocator() {
    std::lock_guard<std::mutex> g(gLock);
    // A domain that has died counts as absent, so a start after its death builds a new one.
    if (gDomain != nullptr && !gDomain->isDead()) return gDomain;
    sp<BinderDomain> domain = BinderDomain::create("hidl_memory");
    android::status_t status = android::OK;
    // The lambda writes status by reference and it is read straight afterwards, so this relies on
    // runOnBinderThread returning only after the lambda has run.
    domain->runOnBinderThread([&] {
        sp<IAllocator> allocator = new AshmemAllocator;
        status = allocator->registerAsService("ashmem");
    });
    if (status != android::OK) {
        ALOGE("Unable to register the ashmem allocator: %d", status);
        domain->kill();
        return nullptr;
    }
    gDomain = domain;
    return domain;
}

void stopAshmemAllocator() {
    sp<BinderDomain> domain;
    {
        std::lock_guard<std::mutex> g(gLock);
        // Taking the domain out under the lock makes a second stop a no-op. The kill and the flush
        // then run without gLock, which an allocation in progress may need in takeFailure.
        domain = std::move(gDomain);
    }
    if (domain == nullptr) return;
    domain->kill();
    // The service manager drops the service when the death reaches it.
    BinderDomain::flushAll();
}

namespace testing {

void failNextAllocations(int count) {
    std::lock_guard<std::mutex> g(gLock);
    gFailNext = count;
}

int allocationsMade() { return gMade.load(); }

void resetAllocations() {
    std::lock_guard<std::mutex> g(gLock);
    gFailNext = 0;
    gMade.store(0);
}

}  // namespace testing
}  // namespace yqmemory
