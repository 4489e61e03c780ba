// Internal helpers of the HIDL value types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace android {
namespace hardware {
namespace details {

// Aborts the process with a message under the runtime's log tag.
[[noreturn]] void logAlwaysFatal(const char* message);

// Type tags of the generated classes, for template logic.
struct bs_tag {};
struct bnhw_tag {};
struct bphw_tag {};
struct i_tag {};

// A pointer padded to 64 bits, so that records have the same layout on 32- and 64-bit.
template <typename T>
struct hidl_pointer {
    hidl_pointer() : _pad(0) {}
    hidl_pointer(T* ptr) : hidl_pointer() { mPointer = ptr; }  // NOLINT
    hidl_pointer& operator=(const hidl_pointer& other) {
        mPointer = other.mPointer;
        return *this;
    }
    hidl_pointer& operator=(T* ptr) {
        mPointer = ptr;
        return *this;
    }
    hidl_pointer(const hidl_pointer& other) : hidl_pointer() { mPointer = other.mPointer; }

    operator T*() const { return mPointer; }  // NOLINT
    explicit operator void*() const { return mPointer; }
    T& operator*() const { return *mPointer; }
    T* operator->() const { return mPointer; }
    T& operator[](size_t index) { return mPointer[index]; }
    const T& operator[](size_t index) const { return mPointer[index]; }
    T* get() const { return mPointer; }

private:
    union {
        T* mPointer;
        uint64_t _pad;
    };
};

enum InstrumentationEvent {
    SERVER_API_ENTRY = 0,
    SERVER_API_EXIT,
    CLIENT_API_ENTRY,
    CLIENT_API_EXIT,
    SYNC_CALLBACK_ENTRY,
    SYNC_CALLBACK_EXIT,
    ASYNC_CALLBACK_ENTRY,
    ASYNC_CALLBACK_EXIT,
    PASSTHROUGH_ENTRY,
    PASSTHROUGH_EXIT,
};

}  // namespace details
}  // namespace hardware
}  // namespace android
