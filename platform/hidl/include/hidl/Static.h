// Process-wide registries of the runtime.
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/ConcurrentMap.h>
#include <hwbinder/IBinder.h>
#include <utils/StrongPointer.h>

#include <functional>
#include <sched.h>
#include <string>

#ifndef SCHED_NORMAL
#define SCHED_NORMAL SCHED_OTHER
#endif

namespace android {
namespace hardware {
class BHwBinder;
namespace details {

// Holds a value that is never destroyed (it stays usable from threads during exit).
template <typename T>
class DoNotDestruct {
public:
    DoNotDestruct() : mValue(new T) {}
    T* operator->() { return mValue; }
    T& operator*() { return *mValue; }

private:
    T* mValue;
};

struct SchedPrio {
    int sched_policy;
    int prio;
};

using IBase = ::android::hidl::base::V1_0::IBase;

// Local objects and the stub that serves each of them.
extern DoNotDestruct<ConcurrentMap<const IBase*, wp<BHwBinder>>> gBnMap;
extern DoNotDestruct<ConcurrentMap<wp<IBase>, SchedPrio>> gServicePrioMap;
extern DoNotDestruct<ConcurrentMap<wp<IBase>, bool>> gServiceSidMap;

using BnConstructorMap = ConcurrentMap<std::string, std::function<sp<IBinder>(void*)>>;
using BsConstructorMap = ConcurrentMap<std::string, std::function<sp<IBase>(void*)>>;

// Stub and passthrough-wrapper constructors by interface descriptor, filled in when an
// interface library is loaded.
BnConstructorMap& getBnConstructorMap();
BsConstructorMap& getBsConstructorMap();

}  // namespace details
}  // namespace hardware
}  // namespace android
