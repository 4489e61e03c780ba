// The "ashmem" allocator service (android.hidl.allocator@1.0::IAllocator) of the host: served
// from a binder domain of its own, as the platform's allocator process serves it, and backed
// by ashmem regions.
#pragma once

#include <hwbinder/BinderDomain.h>
#include <utils/StrongPointer.h>

namespace yqmemory {

// Registers the allocator as "ashmem" from its own domain; while it runs, a second call gives
// the same domain. Until it is started, IAllocator::getService("ashmem") gives null.
android::sp<android::hardware::BinderDomain> startAshmemAllocator();
// The allocator's domain dies: clients holding it see it die, and when this returns the
// service manager no longer lists it.
void stopAshmemAllocator();

namespace testing {

// The next `count` allocations fail (success false and an empty memory); a batch counts once.
void failNextAllocations(int count = 1);
// Regions handed out so far.
int allocationsMade();
// Clears the script and the count.
void resetAllocations();

}  // namespace testing
}  // namespace yqmemory
