/*
 * Chip SDK video output calls (libqv_kmx): windows fed with frames that lie in physical memory.
 * Records here hold physical addresses as 32-bit words, never host pointers.
 */
#ifndef QV_KAP_VO_H
#define QV_KAP_VO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QV_VO_INVALID_HANDLE 0xFFFFFFFFu

/* Attributes of a new window (116 bytes; their words are the SDK's). */
typedef struct {
    uint32_t au32Word[29];
} QV_VO_WINDOW_ATTR_S;

/* Output timing of a window (nine words). */
typedef struct {
    uint32_t au32Word[9];
} QV_VO_TIMING_S;

/* One video frame (400 bytes). The same layout comes back from a display snapshot. */
typedef struct {
    uint32_t u32FrameType;      /* 0 */
    uint32_t u32YAddr;          /* 4: luma plane, physical */
    uint32_t u32CAddr;          /* 8: chroma plane, physical */
    uint32_t u32Reserved0;      /* 12 */
    uint32_t u32YStride;        /* 16: bytes */
    uint32_t u32CStride;        /* 20: bytes */
    uint32_t au32Reserved1[7];  /* 24 */
    uint32_t u32Width;          /* 52 */
    uint32_t u32Height;         /* 56 */
    uint32_t au32Reserved2[2];  /* 60 */
    uint32_t au32Aspect[4];     /* 68 */
    uint32_t au32Format[4];     /* 84: pixel format first */
    uint32_t au32Ext[75];       /* 100..399 */
} QV_VIDEO_FRAME_S;

int32_t QV_KAP_VO_Init(uint32_t u32Mode);
int32_t QV_KAP_VO_DeInit(void);
int32_t QV_KAP_VO_CreateWindow(const QV_VO_WINDOW_ATTR_S* pstAttr, uint32_t* phWindow);
int32_t QV_KAP_VO_DestroyWindow(uint32_t hWindow);
int32_t QV_KAP_VO_AttachWindow(uint32_t hWindow, uint32_t hSrc);
int32_t QV_KAP_VO_DetachWindow(uint32_t hWindow, uint32_t hSrc);
int32_t QV_KAP_VO_SetTiming(uint32_t hWindow, const QV_VO_TIMING_S* pstTiming);
int32_t QV_KAP_VO_SetWindowEnable(uint32_t hWindow, int32_t bEnable);
int32_t QV_KAP_VO_QueueFrame(uint32_t hWindow, const QV_VIDEO_FRAME_S* pstFrame);
/* Takes back the oldest frame that a newer one has replaced on screen. */
int32_t QV_KAP_VO_DeQueueFrame(uint32_t hWindow, QV_VIDEO_FRAME_S* pstFrame, uint32_t u32TimeoutMs);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_VO_H */
