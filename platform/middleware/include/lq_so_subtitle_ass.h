/*
 * Subtitle decoder (liblq_sub_dec): ASS event parsing into dialogue text.
 */
#ifndef LQ_SO_SUBTITLE_ASS_H
#define LQ_SO_SUBTITLE_ASS_H

#include <stdint.h>

#include "lq_svr_so.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* LQ_SO_SUBTITLE_ASS_PARSE_HANDLE;
typedef struct LQ_SO_SUBTITLE_ASS_DIALOG_S LQ_SO_SUBTITLE_ASS_DIALOG_S;

int32_t LQ_SO_SUBTITLE_ASS_InitParseHand(LQ_SO_SUBTITLE_ASS_PARSE_HANDLE* phParse);
int32_t LQ_SO_SUBTITLE_ASS_DeinitParseHand(LQ_SO_SUBTITLE_ASS_PARSE_HANDLE hParse);
/* Parses the item's event text into a dialogue (freed with FreeDialog). */
int32_t LQ_SO_SUBTITLE_ASS_StartParse(const LQ_SVR_SO_SUBTITLE_INFO_S* pstInfo,
                                      LQ_SO_SUBTITLE_ASS_DIALOG_S** ppstDialog,
                                      LQ_SO_SUBTITLE_ASS_PARSE_HANDLE hParse);
/* The text is allocated with malloc and released by the caller with free. */
int32_t LQ_SO_SUBTITLE_ASS_GetDialogText(const LQ_SO_SUBTITLE_ASS_DIALOG_S* pstDialog,
                                         uint8_t** ppu8Text, int32_t* ps32Len);
/* Null is accepted. */
int32_t LQ_SO_SUBTITLE_ASS_FreeDialog(LQ_SO_SUBTITLE_ASS_DIALOG_S** ppstDialog);

#ifdef __cplusplus
}
#endif

#endif /* LQ_SO_SUBTITLE_ASS_H */
