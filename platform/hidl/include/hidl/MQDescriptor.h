// Descriptor of a fast message queue (only its layout is used here).
#pragma once

#include <hidl/HidlSupport.h>

namespace android {
namespace hardware {

// The flavor is a template argument of MQDescriptor, so queues of different flavors are distinct
// types and cannot be mixed up.
enum MQFlavor : uint32_t {
    kSynchronizedReadWrite = 0x01,
    kUnsynchronizedWrite = 0x02,
};

struct GrantorDescriptor {
    uint32_t flags __attribute__((aligned(4)));
    uint32_t fdIndex __attribute__((aligned(4)));
    uint32_t offset __attribute__((aligned(4)));
    // The forced alignment puts extent at offset 16, after 12 bytes of fields and a 4-byte gap,
    // for 24 bytes in total.
    uint64_t extent __attribute__((aligned(8)));
};

template <typename T, MQFlavor flavor>
struct MQDescriptor {
    // Records the element size and the flavor as data: for int32_t elements mQuantum is 4.
    MQDescriptor() : mHandle(nullptr), mQuantum(sizeof(T)), mFlags(flavor) {}

    const hidl_vec<GrantorDescriptor>& grantors() const { return mGrantors; }
    const native_handle_t* handle() const { return mHandle; }

    static const size_t kOffsetOfGrantors;
    static const size_t kOffsetOfHandle;

private:
    hidl_vec<GrantorDescriptor> mGrantors;
    // A plain pointer that this struct never closes or deletes.
    details::hidl_pointer<native_handle_t> mHandle;
    uint32_t mQuantum;
    uint32_t mFlags;
};

template <typename T, MQFlavor flavor>
const size_t MQDescriptor<T, flavor>::kOffsetOfGrantors = offsetof(MQDescriptor, mGrantors);
template <typename T, MQFlavor flavor>
const size_t MQDescriptor<T, flavor>::kOffsetOfHandle = offsetof(MQDescriptor, mHandle);

template <typename T, MQFlavor flavor>
std::string toString(const MQDescriptor<T, flavor>&) {
    return "[MQDescriptor]";
}

}  // namespace hardware
}  // namespace android
