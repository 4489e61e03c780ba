// Graphic buffer of libui over the host allocator (memfd memory described by a private_handle_t).
#pragma once

#include <android/hardware_buffer.h>
#include <system/window.h>
#include <ui/Rect.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <stdint.h>
#include <string>

namespace android {

typedef int32_t PixelFormat;

// Geometry and handle live in the ANativeWindowBuffer base, so code holding the base pointer sees
// the same fields that the getters read.
class GraphicBuffer : public ANativeWindowBuffer, public RefBase {
public:
    // Bits to combine with OR: frequent CPU reading and writing together give 0x33.
    enum {
        USAGE_SW_READ_OFTEN = 0x3,
        USAGE_SW_WRITE_OFTEN = 0x30,
        USAGE_HW_TEXTURE = 0x100,
        USAGE_HW_RENDER = 0x200,
        USAGE_PROTECTED = 0x4000,
    };
    // Settles who owns the handle given to the constructor: wrapped, it stays the caller's; taken,
    // it passes to the buffer; cloned, the buffer gets a duplicate.
    enum HandleWrapMethod { WRAP_HANDLE, TAKE_HANDLE, TAKE_UNREGISTERED_HANDLE, CLONE_HANDLE };

    // An empty buffer (no memory, initCheck() fails).
    GraphicBuffer();
    // Allocates memory from the host allocator.
    GraphicBuffer(uint32_t width, uint32_t height, PixelFormat format, uint32_t layerCount,
                  uint64_t usage, std::string requestorName = "<Unknown>");
    // Wraps, takes over or clones an allocated handle.
    GraphicBuffer(const native_handle_t* handle, HandleWrapMethod method, uint32_t width,
                  uint32_t height, PixelFormat format, uint32_t layerCount, uint64_t usage,
                  uint32_t stride);

    static GraphicBuffer* fromAHardwareBuffer(AHardwareBuffer* buffer);
    static const GraphicBuffer* fromAHardwareBuffer(const AHardwareBuffer* buffer);
    AHardwareBuffer* toAHardwareBuffer();
    const AHardwareBuffer* toAHardwareBuffer() const;

    status_t initCheck() const;
    uint32_t getWidth() const { return static_cast<uint32_t>(width); }
    uint32_t getHeight() const { return static_cast<uint32_t>(height); }
    // Counts pixels, not bytes, and can exceed the width: the host allocator pads a width of 100
    // to 112.
    uint32_t getStride() const { return static_cast<uint32_t>(stride); }
    PixelFormat getPixelFormat() const { return format; }
    uint64_t getUsage() const { return usage; }
    uint32_t getLayerCount() const { return layerCount; }
    uint64_t getId() const { return mId; }
    uint32_t getGenerationNumber() const { return mGenerationNumber; }
    void setGenerationNumber(uint32_t generation) { mGenerationNumber = generation; }
    ANativeWindowBuffer* getNativeBuffer() const;

    // Maps the memory for the CPU (through GraphicBufferMapper).
    status_t lock(uint32_t inUsage, void** vaddr);
    status_t lock(uint32_t inUsage, const Rect& rect, void** vaddr);
    // The mapper allows one lock per handle at a time, so pair each successful lock with this
    // before locking again.
    status_t unlock();

protected:
    // Protected, so outside code cannot delete a buffer or put it on the stack; RefBase destroys
    // it with the last strong reference.
    ~GraphicBuffer() override;

private:
    void free_handle();

    bool mOwnsHandle = false;
    uint64_t mId = 0;
    uint32_t mGenerationNumber = 0;
};

}  // namespace android
