/* Chip SDK sound calls (libqv_kmx): output ports of a sound device (mute, volume, SPDIF). */
#ifndef QV_KAP_SND_PORT_H
#define QV_KAP_SND_PORT_H

#include "qv_kap_snd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every output port of a sound device at once. */
#define QV_SND_OUTPUTPORT_ALL 0x7fff

/* Gain of a port: bLinear selects the unit, s32Gain the value. */
typedef struct {
    int32_t bLinear;
    int32_t s32Gain;
} QV_SND_GAIN_ATTR_S;

int32_t QV_KAP_SND_SetMute(uint32_t u32Sound, uint32_t u32Port, uint32_t bMute);
int32_t QV_KAP_SND_GetMute(uint32_t u32Sound, uint32_t u32Port, uint32_t* pbMute);
int32_t QV_KAP_SND_SetVolume(uint32_t u32Sound, uint32_t u32Port, const QV_SND_GAIN_ATTR_S* pstGain);
int32_t QV_KAP_SND_SetSpdifMode(uint32_t u32Sound, uint32_t u32Port, uint32_t u32Mode);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_SND_PORT_H */
