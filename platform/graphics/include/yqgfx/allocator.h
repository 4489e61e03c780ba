// The host graphics allocator: memfd-backed buffers described by private_handle_t records.
#pragma once

#include <gralloc_priv.h>

#include <stddef.h>
#include <stdint.h>

namespace yqgfx {

// Bytes a pixel row of `stride` pixels takes, and the buffer size (YUV 4:2:0 formats take one
// byte a pixel plus half a plane).
size_t BytesPerPixel(int32_t format);
size_t BufferSize(int32_t format, uint32_t stride, uint32_t height);
// Stride in pixels for a width (aligned to 16 pixels).
uint32_t StrideFor(uint32_t width);

// Allocates a buffer: a new handle (native_handle_delete + close to free, or FreeHandle). The
// address word at byte 80 is unique per allocation. Null when the memory cannot be made.
native_handle_t* AllocateHandle(uint32_t width, uint32_t height, int32_t format, uint64_t usage);
void FreeHandle(native_handle_t* handle);
// Buffers allocated and not freed yet (all allocations of the process).
size_t LiveAllocations();

}  // namespace yqgfx
