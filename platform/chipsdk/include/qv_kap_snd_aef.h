/*
 * Chip SDK sound calls (libqv_kmx): the sound device's audio post-processing effects and its
 * multichannel-sound feature record.
 */
#ifndef QV_KAP_SND_AEF_H
#define QV_KAP_SND_AEF_H

#include <stdint.h>

#include "qv_kap_snd.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t QV_HANDLE;

/* Effect types of QV_KAP_SND_CreateAef and configuration types of Set/GetAefConfig. */
#define QV_SND_AEF_TYPE_DAP 0
#define QV_SND_AEF_CONFIG_DAP 0

/* The DAP effect configuration: 403 words (1612 bytes); their meaning is the effect's. */
#define QV_DAP_CONFIG_WORDS 403
typedef struct {
    int32_t as32Word[QV_DAP_CONFIG_WORDS];
} qvDAPConfig_S;

/* Multichannel-sound feature record (32 bytes). Word 5 is the DAP version: 1 to 3 when the
 * sound device has the DAP effect, anything else when it has none. */
#define QV_SND_MS_FEATURE_DAP_WORD 5
typedef struct {
    uint32_t au32Word[8];
} QV_SND_MS_FEATURE_S;

int32_t QV_KAP_SND_GetMSFeature(int32_t s32Sound, QV_SND_MS_FEATURE_S* pstFeature);
/* Creates an effect of the type on an open sound device with its first configuration. */
int32_t QV_KAP_SND_CreateAef(int32_t s32Sound, int32_t s32AefType, const void* pConfig,
                             QV_HANDLE* phAef);
int32_t QV_KAP_SND_DestroyAef(QV_HANDLE hAef);
int32_t QV_KAP_SND_SetAefConfig(QV_HANDLE hAef, int32_t s32ConfigType, const void* pConfig);
int32_t QV_KAP_SND_GetAefConfig(QV_HANDLE hAef, int32_t s32ConfigType, void* pConfig);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_SND_AEF_H */
