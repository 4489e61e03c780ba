/*
 * Chip SDK 2-D engine (libqv_kmx): blits between surfaces in physical memory, as jobs.
 */
#ifndef QV_ZGE2_H
#define QV_ZGE2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Blits are grouped into jobs: QV_ZGE2_BeginJob hands out the handle, QV_ZGE2_Bitblit takes it
   together with surfaces, rectangles and options, and QV_ZGE2_EndJob or QV_ZGE2_CancelJob finishes
   it. Surfaces and the conversion table are given as 32-bit physical addresses, so a pointer from
   a mapping does not fit here. */
typedef uint32_t QV_ZGE2_JOB_H;

/* Twelve words, 48 bytes. Height stands before width here, the reverse of QV_ZGE2_RECT_S, which
   matters for positional initialisers. */
typedef struct {
    uint32_t u32PhyAddr;      /* 0 */
    uint32_t enColorFmt;      /* 4 */
    uint32_t u32Height;       /* 8 */
    uint32_t u32Width;        /* 12 */
    uint32_t u32Stride;       /* 16 */
    uint32_t u32CbCrPhyAddr;  /* 20 */
    uint32_t u32CbCrStride;   /* 24 */
    uint32_t bAlphaMax255;    /* 28 */
    uint32_t au32Reserved[4]; /* 32 */
} QV_ZGE2_SURFACE_S;

typedef struct {
    int32_t s32X;
    int32_t s32Y;
    uint32_t u32Width;
    uint32_t u32Height;
} QV_ZGE2_RECT_S;

/* Blit options (168 bytes). */
typedef struct {
    /* The reserved runs hold the named words at their offsets: 18 * 4 = 72 for bResize, then 76 +
       13 * 4 = 128 for bCscEnable. */
    uint32_t au32Reserved0[18];  /* 0 */
    uint32_t bResize;            /* 72 */
    uint32_t au32Reserved1[13];  /* 76 */
    uint32_t bCscEnable;         /* 128 */
    uint32_t bCscUserParam;      /* 132 */
    uint32_t au32Reserved2[2];   /* 136 */
    uint32_t u32CscParamAddr;    /* 144: physical */
    uint32_t u32CscParamSize;    /* 148 */
    uint32_t au32Reserved3[4];   /* 152 */
} QV_ZGE2_OPT_S;

/* Colour formats of the engine that the services name. */
#define QV_ZGE2_FMT_ARGB8888 21

int32_t QV_ZGE2_Open(void);
int32_t QV_ZGE2_Close(void);
int32_t QV_ZGE2_BeginJob(QV_ZGE2_JOB_H* phJob);
int32_t QV_ZGE2_Bitblit(QV_ZGE2_JOB_H hJob, const QV_ZGE2_SURFACE_S* pstBackGround,
                        const QV_ZGE2_RECT_S* pstBackGroundRect, const QV_ZGE2_SURFACE_S* pstSrc,
                        const QV_ZGE2_RECT_S* pstSrcRect, const QV_ZGE2_SURFACE_S* pstDst,
                        const QV_ZGE2_RECT_S* pstDstRect, const QV_ZGE2_OPT_S* pstOpt);
int32_t QV_ZGE2_EndJob(QV_ZGE2_JOB_H hJob, int32_t bSync, int32_t bBlock, uint32_t u32TimeoutMs);
int32_t QV_ZGE2_WaitForDone(QV_ZGE2_JOB_H hJob, uint32_t u32TimeoutMs);
int32_t QV_ZGE2_CancelJob(QV_ZGE2_JOB_H hJob);

#ifdef __cplusplus
}
#endif

#endif /* QV_ZGE2_H */
