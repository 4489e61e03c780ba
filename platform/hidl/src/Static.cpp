/*
 * Defines process-wide maps for HIDL binder objects. The two constructor maps are built on the
 * first call, which C++ makes thread-safe, and never deleted, so they stay usable during process
 * exit.
 */
#include <hidl/Static.h>

#include <hwbinder/Binder.h>

namespace android {
namespace hardware {
namespace details {

DoNotDestruct<ConcurrentMap<const IBase*, wp<BHwBinder>>> gBnMap;
DoNotDestruct<ConcurrentMap<wp<IBase>, SchedPrio>> gServicePrioMap;
DoNotDestruct<ConcurrentMap<wp<IBase>, bool>> gServiceSidMap;

BnConstructorMap& getBnConstructorMap() {
    static BnConstructorMap* map = new BnConstructorMap;
    return *map;
}

BsConstructorMap& getBsConstructorMap() {
    static BsConstructorMap* map = new BsConstructorMap;
    return *map;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
