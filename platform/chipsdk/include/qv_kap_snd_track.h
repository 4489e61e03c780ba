/* Chip SDK sound calls (libqv_kmx): the tracks mixed by a sound device. */
#ifndef QV_KAP_SND_TRACK_H
#define QV_KAP_SND_TRACK_H

#include "qv_kap_snd.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QV_SND_TRACK_MAX 32
/* Code of a call on an unknown track. */
#define QV_ERR_SND_INVALID_TRACK ((int32_t)0x80130005)

/* Track list of a sound device (132 bytes). */
typedef struct {
    uint32_t u32TrackNum;
    uint32_t hTrack[QV_SND_TRACK_MAX];
} QV_SND_TRACK_INFO_S;

/* Attributes of a track (24 bytes); word 0 is the track kind. */
typedef struct {
    uint32_t enTrackType;
    uint32_t au32Word[5];
} QV_SND_TRACK_ATTR_S;

/* Prescale of a track (8 bytes); word 0 is the prescale in dB. */
typedef struct {
    int32_t s32Prescale;
    int32_t s32Word;
} QV_SND_PRESCALE_S;

int32_t QV_KAP_SND_GetTrackInfo(uint32_t u32Sound, QV_SND_TRACK_INFO_S* pstInfo);
int32_t QV_KAP_SND_GetTrackAttr(uint32_t hTrack, QV_SND_TRACK_ATTR_S* pstAttr);
int32_t QV_KAP_SND_GetTrackPrescale(uint32_t hTrack, QV_SND_PRESCALE_S* pstPrescale);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_SND_TRACK_H */
