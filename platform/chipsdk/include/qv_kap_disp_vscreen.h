/*
 * Chip SDK display: the virtual screen size of a display (libqv_kmx).
 */
#ifndef QV_KAP_DISP_VSCREEN_H
#define QV_KAP_DISP_VSCREEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the virtual screen of a display; 0 = success. */
int32_t QV_KAP_DISP_SetVirtualScreen(uint32_t u32Disp, int32_t s32Width, int32_t s32Height);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_DISP_VSCREEN_H */
