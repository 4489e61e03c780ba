// Conversions between the bufferqueue 2.0 HIDL types and the native graphics types.
#pragma once

#include <android/hardware/graphics/bufferqueue/2.0/types.h>
#include <hidl/HidlSupport.h>
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>
#include <utils/Errors.h>

namespace android {

using HStatus = ::android::hardware::graphics::bufferqueue::V2_0::Status;
using HHardwareBuffer = ::android::hardware::graphics::bufferqueue::V2_0::HardwareBuffer;
using ::android::hardware::hidl_handle;

// -1 becomes UNKNOWN_ERROR, -5 WOULD_BLOCK; other values pass unchanged.
bool H2b(HStatus from, status_t& to);
// No handle or no descriptor: a fence without descriptor. One descriptor and no integers: a fence
// on a duplicate of it. Anything else fails.
bool H2b(const hidl_handle& from, sp<Fence>& to);
// A GraphicBuffer over a clone of the hardware buffer's handle, refused when the handle's
// memory does not hold the described stride x height pixels.
bool H2b(const HHardwareBuffer& from, sp<GraphicBuffer>& to);

// Whether a buffer handle of the allocator's layout (size word at byte 16, offset of the first
// pixel at byte 48) has memory for `stride` x `height` pixels of `format` past its offset.
// Handles come from the client's producer: nothing is drawn or handed on before this holds.
bool HandleCoversPixels(const native_handle_t* handle, uint32_t stride, uint32_t height,
                        int32_t format);

// Holds the native handle that carries a fence across HIDL; the descriptor stays the fence's.
class HFenceWrapper {
public:
    HFenceWrapper() = default;
    explicit HFenceWrapper(native_handle_t* handle) : mHandle(handle) {}
    ~HFenceWrapper();
    HFenceWrapper(const HFenceWrapper&) = delete;
    HFenceWrapper& operator=(const HFenceWrapper&) = delete;

    // Deletes the old handle (without closing its descriptor) and keeps the new one.
    HFenceWrapper& Set(native_handle_t* handle);
    hidl_handle GetHandle() const;

private:
    native_handle_t* mHandle = nullptr;
};

// No fence or no descriptor: an empty handle; else a handle holding the fence's descriptor.
bool B2h(const sp<Fence>& from, HFenceWrapper* to);

}  // namespace android
