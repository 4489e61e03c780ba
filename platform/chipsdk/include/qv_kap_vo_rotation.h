/*
 * Chip SDK video output: rotation of a window's video (libqv_kmx).
 */
#ifndef QV_KAP_VO_ROTATION_H
#define QV_KAP_VO_ROTATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rotates the video of a window; 0 = success. */
int32_t QV_KAP_VO_SetRotation(uint32_t u32Window, int32_t s32Rotation);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_VO_ROTATION_H */
