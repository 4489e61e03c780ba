// Graphics mapper stand-in: imports clone the handle; freed handles are closed and kept until
// reset, so a second free of the same pointer is recognised instead of touching reused memory.
#include <android/hardware/graphics/mapper/2.0/IMapper.h>
#include <cutils/native_handle.h>
#include <hidl/ServiceManagement.h>

#include <map>
#include <mutex>
#include <vector>

#include "yqgfx/mapper.h"

using ::android::sp;
using ::android::hardware::hidl_handle;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::android::hardware::graphics::mapper::V2_0::IMapper;

namespace {
// Guards all the state below. The import callbacks run after it is released, and GetMapperCounts
// hands out a copy taken under it.
std::mutex gLock;
yqgfx::MapperCounts gCounts;
bool gAbsent = false;
int32_t gFailError = 0;
int gFailTimes = 0;
// A freed handle keeps its entry with false until a reset. Entries that are still live survive the
// reset, so their holders can still free them.
std::map<native_handle_t*, bool> gImported;  // pointer -> still live
// Never destroyed, so the kept handles stay reachable until a reset frees them.
std::vector<native_handle_t*>& gGraveyard = *new std::vector<native_handle_t*>();

struct MapperStandIn : IMapper {
    Return<void> importBuffer(const hidl_handle& raw, importBuffer_cb cb) override {
        std::unique_lock<std::mutex> g(gLock);
        if (gFailTimes > 0) {
            --gFailTimes;
            Error e = static_cast<Error>(gFailError);
            // The mutex is not recursive, so it is released first: a callback that calls
            // freeBuffer or GetMapperCounts would otherwise deadlock.
            g.unlock();
            cb(e, nullptr);
            return Void();
        }
        const native_handle_t* h = raw.getNativeHandle();
        // The clone has its own duplicated descriptors, so it does not depend on the caller's
        // handle. A null handle and a failed clone both end in BAD_BUFFER.
        native_handle_t* copy = h ? native_handle_clone(h) : nullptr;
        if (copy == nullptr) {
            g.unlock();
            cb(Error::BAD_BUFFER, nullptr);
            return Void();
        }
        gImported[copy] = true;
        ++gCounts.imports;
        ++gCounts.live;
        g.unlock();
        cb(Error::NONE, copy);
        return Void();
    }
    Return<Error> freeBuffer(void* buffer) override {
        std::lock_guard<std::mutex> g(gLock);
        auto* h = static_cast<native_handle_t*>(buffer);
        auto it = gImported.find(h);
        // The lookup compares only the pointer's value, so an unknown or already freed pointer is
        // counted and refused without being read.
        if (it == gImported.end() || !it->second) {
            ++gCounts.badFrees;
            return Error::BAD_BUFFER;
        }
        it->second = false;
        native_handle_close(h);
        // As the struct itself is not deleted yet, no later clone can get this address and turn
        // its entry back to live.
        gGraveyard.push_back(h);
        ++gCounts.frees;
        --gCounts.live;
        return Error::NONE;
    }
};
}  // namespace

yqgfx::MapperCounts yqgfx::GetMapperCounts() {
    std::lock_guard<std::mutex> g(gLock);
    return gCounts;
}
void yqgfx::SetMapperAbsent(bool absent) {
    std::lock_guard<std::mutex> g(gLock);
    gAbsent = absent;
}
void yqgfx::FailImports(int32_t error, int times) {
    // The next `times` imports report `error` and are not counted. With times = 2, two imports
    // fail and the third clones its handle as usual.
    std::lock_guard<std::mutex> g(gLock);
    gFailError = error;
    gFailTimes = times;
}
void yqgfx::ResetMapper() {
    std::lock_guard<std::mutex> g(gLock);
    gCounts = MapperCounts{};
    gAbsent = false;
    gFailTimes = 0;
    // The structs and their dead entries go under one lock, because these addresses may come back
    // from later clones.
    for (auto* h : gGraveyard) native_handle_delete(h);
    gGraveyard.clear();
    for (auto it = gImported.begin(); it != gImported.end();) {
        if (!it->second) it = gImported.erase(it);
        else ++it;
    }
}
void yqgfx::UseMapperStandIn() {
    ::android::hardware::declareServiceInstance(IMapper::descriptor, "default", "passthrough");
    ::android::hardware::setPassthroughLibraryPath(YQ_MAPPER_HAL_DIR);
}

namespace yqgfx {
// The entry point's body, called from the passthrough library.
IMapper* FetchMapperStandIn() {
    {
        std::lock_guard<std::mutex> g(gLock);
        if (gAbsent) return nullptr;
    }
    return new MapperStandIn;
}
}  // namespace yqgfx
