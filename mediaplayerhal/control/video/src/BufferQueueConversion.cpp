/*
 * Translates statuses, fences and buffers between their HIDL form and the native graphics classes.
 * Incoming fences and buffers get their own descriptors by duplication or cloning, while outgoing
 * fences only lend theirs through a wrapper. A buffer is accepted only after the size and offset
 * words in its handle are checked against the pixels it describes.
 */
#include "BufferQueueConversion.h"

#include <android/hardware_buffer.h>
#include <unistd.h>

namespace android {

bool H2b(HStatus from, status_t& to) {
    int32_t v = static_cast<int32_t>(from);
    switch (v) {
        // Unmapped, -1 would read as PERMISSION_DENIED on the native side, which is -EPERM.
        case -1: to = UNKNOWN_ERROR; break;
        case -5: to = WOULD_BLOCK; break;
        default: to = static_cast<status_t>(v); break;
    }
    return true;
}

bool H2b(const hidl_handle& from, sp<Fence>& to) {
    const native_handle_t* h = from.getNativeHandle();
    if (h == nullptr || h->numFds == 0) {
        to = new (std::nothrow) Fence();
        return to != nullptr;
    }
    if (h->numFds != 1 || h->numInts != 0) return false;
    // The received handle keeps its descriptor; the Fence closes this duplicate.
    int fd = dup(h->data[0]);
    if (fd < 0) return false;
    to = new (std::nothrow) Fence(fd);
    if (to == nullptr) {
        close(fd);
        return false;
    }
    return true;
}

namespace {

constexpr int kSizeByte = 16;
constexpr int kOffsetByte = 48;

// Bytes of a frame as eighths of a byte per pixel (4:2:0 formats take 12 eighths).
uint64_t EighthsPerPixel(int32_t format) {
    switch (format) {
        case 3: return 24;                                 // RGB_888
        case 4: case 0x10: case 0x14: return 16;           // RGB_565, YCbCr 4:2:2
        case 0x11: case 0x23: case 0x32315659: return 12;  // YCbCr 4:2:0
        default: return 32;
    }
}

// Offsets count from the start of the handle, whose three header ints take 12 bytes, so byte 16 is
// data[1]. Callers check the length first.
int32_t Word(const native_handle_t* h, int byteOffset) {
    return reinterpret_cast<const int32_t*>(h)[byteOffset / 4];
}

}  // namespace

bool HandleCoversPixels(const native_handle_t* h, uint32_t stride, uint32_t height,
                        int32_t format) {
    if (h == nullptr || h->numFds < 0 || h->numInts < 0) return false;
    const int words = static_cast<int>(sizeof(native_handle_t) / 4) + h->numFds + h->numInts;
    if (words <= kOffsetByte / 4) return false;
    const int32_t size = Word(h, kSizeByte);
    const int32_t offset = Word(h, kOffsetByte);
    if (size <= 0 || offset < 0 || offset >= size) return false;
    // Adding 7 rounds up to whole bytes: 1920 x 1080 at 12 eighths needs 3110400.
    const uint64_t needed = (static_cast<uint64_t>(stride) * height * EighthsPerPixel(format) + 7) / 8;
    return needed <= static_cast<uint64_t>(size - offset);
}

bool H2b(const HHardwareBuffer& from, sp<GraphicBuffer>& to) {
    const native_handle_t* h = from.nativeHandle.getNativeHandle();
    if (h == nullptr) return false;
    if (from.width > from.stride ||
        !HandleCoversPixels(h, from.stride, from.height, static_cast<int32_t>(from.format))) {
        return false;
    }
    AHardwareBuffer_Desc desc{from.width, from.height, from.layers, from.format,
                              from.usage, from.stride, from.rfu0, from.rfu1};
    AHardwareBuffer* ahb = nullptr;
    if (AHardwareBuffer_createFromHandle(&desc, h, AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_CLONE,
                                         &ahb) != 0 || ahb == nullptr) {
        return false;
    }
    // The strong pointer takes its reference before the one from creation is released.
    to = GraphicBuffer::fromAHardwareBuffer(ahb);
    AHardwareBuffer_release(ahb);
    return true;
}

HFenceWrapper::~HFenceWrapper() {
    if (mHandle != nullptr) native_handle_delete(mHandle);
}

HFenceWrapper& HFenceWrapper::Set(native_handle_t* handle) {
    if (mHandle != nullptr) native_handle_delete(mHandle);
    mHandle = handle;
    return *this;
}

// The result does not own the handle: it is valid only until the next Set or the wrapper's end.
hidl_handle HFenceWrapper::GetHandle() const { return hidl_handle(mHandle); }

bool B2h(const sp<Fence>& from, HFenceWrapper* to) {
    if (to == nullptr) return false;
    if (from == nullptr || from->get() == -1) {
        to->Set(nullptr);
        return true;
    }
    native_handle_t* h = native_handle_create(1, 0);
    if (h == nullptr) return false;
    // Borrowed, so the fence must outlive the use of the handle.
    h->data[0] = from->get();
    to->Set(h);
    return true;
}

}  // namespace android
