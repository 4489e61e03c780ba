/*
 * Chip SDK display calls (libqv_kmx): display interfaces, open/close, snapshots and the
 * secure-view flag.
 */
#ifndef QV_KAP_DISP_H
#define QV_KAP_DISP_H

#include <stdint.h>

#include "qv_kap_vo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A display interface (three words: type, index, reserved). */
typedef struct {
    uint32_t u32Type;
    uint32_t u32Index;
    uint32_t u32Reserved;
} QV_DISP_INTF_S;

/* Three 32-bit fields, 12 bytes without padding. The flag is an int32_t, so its size does not
   depend on a compiler's bool. */
typedef struct {
    uint32_t u32Width;
    uint32_t u32Height;
    int32_t bSnapshot;
} QV_DISP_SNAPSHOT_ATTR_S;

int32_t QV_KAP_DISP_Init(void);
int32_t QV_KAP_DISP_DeInit(void);
/* pstIntf comes with a count, so several interfaces can be passed for one display in a single
   call; DetachIntf takes the same arguments. */
int32_t QV_KAP_DISP_AttachIntf(uint32_t u32Disp, const QV_DISP_INTF_S* pstIntf, uint32_t u32Num);
int32_t QV_KAP_DISP_DetachIntf(uint32_t u32Disp, const QV_DISP_INTF_S* pstIntf, uint32_t u32Num);
int32_t QV_KAP_DISP_Open(uint32_t u32Disp);
int32_t QV_KAP_DISP_Close(uint32_t u32Disp);
int32_t QV_KAP_DISP_SetSnapShotAttr(uint32_t u32Disp, const QV_DISP_SNAPSHOT_ATTR_S* pstAttr);
/* The frame is written through a non-const pointer here, while ReleaseSnapshot takes it as const
   input. */
int32_t QV_KAP_DISP_AcquireSnapshot(uint32_t u32Disp, QV_VIDEO_FRAME_S* pstFrame);
int32_t QV_KAP_DISP_ReleaseSnapshot(uint32_t u32Disp, const QV_VIDEO_FRAME_S* pstFrame);
int32_t QV_KAP_DISP_SetSecureViewFlag(uint32_t u32Disp, int32_t bSecure);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_DISP_H */
