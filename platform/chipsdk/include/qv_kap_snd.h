/*
 * Chip SDK sound calls (libqv_kmx): the sound device's life cycle. Other sound areas (ports,
 * tracks, casts, post-processing) have headers of their own that include this one.
 */
#ifndef QV_KAP_SND_H
#define QV_KAP_SND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Open attributes of a sound device (592 bytes; their words are the SDK's). */
typedef struct {
    uint32_t au32Word[148];
} QV_SND_OPEN_ATTR_S;

int32_t QV_KAP_SND_Init(void);
int32_t QV_KAP_SND_DeInit(void);
int32_t QV_KAP_SND_GetDefaultOpenAttr(int32_t s32Sound, QV_SND_OPEN_ATTR_S* pstAttr);
int32_t QV_KAP_SND_Open(int32_t s32Sound, const QV_SND_OPEN_ATTR_S* pstAttr);
int32_t QV_KAP_SND_Close(int32_t s32Sound);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_SND_H */
