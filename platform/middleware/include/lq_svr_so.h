/*
 * Subtitle output (liblq_sub_out): hands decoded subtitle items to a draw callback and asks for
 * them to be cleared again, on its own thread.
 */
#ifndef LQ_SVR_SO_H
#define LQ_SVR_SO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LQ_SVR_SUBTITLE_BITMAP = 0,
    LQ_SVR_SUBTITLE_TEXT = 1,
    LQ_SVR_SUBTITLE_ASS = 2,
} LQ_SVR_SUBTITLE_TYPE_E;

#define LQ_SVR_SO_PALETTE_NUM 256

/* Bitmap picture (1080 bytes on the target), passed by value. */
typedef struct {
    int64_t s64Pts;                /* 0: ms */
    uint32_t u32Duration;          /* 8: ms */
    uint32_t u32Len;               /* 12: pixel bytes; 0 = no picture */
    uint8_t* pu8PixData;           /* 16: one palette index per pixel, rows of w bytes */
    uint32_t u32Reserved;          /* 20 */
    uint8_t au8Palette[LQ_SVR_SO_PALETTE_NUM][4]; /* 24: R, G, B, A */
    int32_t s32BitBand;            /* 1048 */
    uint32_t x;                    /* 1052: 0xFFFFFFFF with y: no position */
    uint32_t y;                    /* 1056 */
    uint32_t w;                    /* 1060 */
    uint32_t h;                    /* 1064 */
    uint32_t u32CanvasWidth;       /* 1068: raw picture width, 0 unknown */
    uint32_t u32CanvasHeight;      /* 1072 */
    uint32_t u32Reserved1076;
} LQ_SVR_SO_GFX_S;

/* Text and ASS items (same leading fields as the picture). */
typedef struct {
    int64_t s64Pts;                /* 8 of the item */
    uint32_t u32Duration;          /* 16 */
    uint32_t u32Len;               /* 20 */
    uint8_t* pu8Data;              /* 24: UTF-8 text, or the ASS event text */
} LQ_SVR_SO_TEXT_S;

/* Item handed to the draw callback. */
typedef struct {
    uint32_t eType;                /* 0: LQ_SVR_SUBTITLE_TYPE_E */
    uint32_t u32Reserved;
    union {
        LQ_SVR_SO_GFX_S stGfx;     /* bitmap */
        LQ_SVR_SO_TEXT_S stText;   /* text, ASS */
    } unSubtitleParam;             /* 8 */
} LQ_SVR_SO_SUBTITLE_INFO_S;

/* Argument of the clear callback. */
typedef struct {
    uint32_t au32Reserved[6];
    int64_t s64NodePts;            /* 24: ms */
    uint32_t u32Duration;          /* 32: ms */
    uint32_t u32Reserved36;
} LQ_SVR_SO_CLEAR_PARAM_S;

/* User value: whatever the registrant handed to LQ_SVR_SO_RegOnDrawCb. */
typedef int32_t (*LQ_SVR_SO_ONDRAW_FN)(uintptr_t u32UserData, const LQ_SVR_SO_SUBTITLE_INFO_S* pstInfo, void* pArg);
typedef int32_t (*LQ_SVR_SO_ONCLEAR_FN)(uintptr_t u32UserData, void* pArg /* LQ_SVR_SO_CLEAR_PARAM_S*, may be null */);

int32_t LQ_SVR_SO_Init(uint32_t u32Flags);
int32_t LQ_SVR_SO_DeInit(void);
/* hSo: the player's subtitle output handle (player parameter LQ_SVR_PLAYER_ATTR_SO_HDL). */
int32_t LQ_SVR_SO_RegOnDrawCb(uint32_t hSo, LQ_SVR_SO_ONDRAW_FN pfnDraw, LQ_SVR_SO_ONCLEAR_FN pfnClear,
                              uintptr_t u32UserData);
int32_t LQ_SVR_SO_ResetSubBuf(uint32_t hSo);

#ifdef __cplusplus
}
#endif

#endif /* LQ_SVR_SO_H */
