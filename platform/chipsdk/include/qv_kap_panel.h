/*
 * Chip SDK panel calls (libqv_kmx).
 */
#ifndef QV_KAP_PANEL_H
#define QV_KAP_PANEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Panel information (360 bytes): width at byte 48, height at byte 52. */
typedef struct {
    uint32_t au32Reserved0[12];
    uint32_t u32Width;
    uint32_t u32Height;
    uint32_t au32Reserved1[76];
} QV_PANEL_INFO_S;

int32_t QV_KAP_PANEL_Init(void);
int32_t QV_KAP_PANEL_DeInit(void);
int32_t QV_KAP_PANEL_GetInfo(QV_PANEL_INFO_S* pstInfo);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_PANEL_H */
