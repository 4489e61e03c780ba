/*
 * Hardware buffers of libnativewindow. On the host an AHardwareBuffer is a GraphicBuffer of the
 * host allocator.
 */
#ifndef YQ_ANDROID_HARDWARE_BUFFER_H
#define YQ_ANDROID_HARDWARE_BUFFER_H

#include <cutils/native_handle.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AHardwareBuffer AHardwareBuffer;

typedef struct AHardwareBuffer_Desc {
    uint32_t width;
    uint32_t height;
    uint32_t layers;
    uint32_t format;
    uint64_t usage;
    uint32_t stride;
    uint32_t rfu0;
    uint64_t rfu1;
} AHardwareBuffer_Desc;

enum CreateFromHandleMethod {
    AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_REGISTER = 2,
    AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_CLONE = 3,
};

void AHardwareBuffer_acquire(AHardwareBuffer* buffer);
void AHardwareBuffer_release(AHardwareBuffer* buffer);
void AHardwareBuffer_describe(const AHardwareBuffer* buffer, AHardwareBuffer_Desc* outDesc);
const native_handle_t* AHardwareBuffer_getNativeHandle(const AHardwareBuffer* buffer);
/* REGISTER takes the handle over, CLONE duplicates it (descriptors included). 0 or -errno. */
int AHardwareBuffer_createFromHandle(const AHardwareBuffer_Desc* desc, const native_handle_t* handle,
                                     int32_t method, AHardwareBuffer** outBuffer);

#ifdef __cplusplus
}
#endif

#endif /* YQ_ANDROID_HARDWARE_BUFFER_H */
