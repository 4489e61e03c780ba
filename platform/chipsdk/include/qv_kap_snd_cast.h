/* Chip SDK sound calls (libqv_kmx): casts (copies of a sound device's mixed output that a
 * client pulls frame by frame) and the sink delay. */
#ifndef QV_KAP_SND_CAST_H
#define QV_KAP_SND_CAST_H

#include "qv_kap_snd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Attributes of a cast (24 bytes). */
typedef struct {
    uint32_t u32PcmFrameMaxNum;
    uint32_t u32PcmSamplesPerFrame;
    uint32_t u32SampleRate;
    uint32_t u32BitPerSample;
    uint32_t bAddMute;
    uint32_t u32Word;
} QV_SND_CAST_ATTR_S;

/* Absolute gain of a cast. */
typedef struct {
    int32_t bFlag;
    int32_t s32LeftGain;
    int32_t s32RightGain;
} QV_SND_ABSGAIN_ATTR_S;

/* One PCM frame of a cast. Word layout as on the 32-bit target (44 bytes there); the PCM
 * address is a real pointer here. */
typedef struct {
    int32_t s32BitPerSample;     /* word 0 */
    uint32_t u32Word1;
    uint32_t u32SampleRate;
    uint32_t u32Channels;        /* word 3 */
    uint32_t u32Word4;
    void* pPcmBuffer;            /* word 5 */
    uint32_t u32Word6;
    uint32_t u32PcmSamplesPerFrame; /* word 7, per channel */
    uint32_t u32Word8;
    uint32_t u32FrameIndex;
    uint32_t u32Word10;
} QV_SND_CAST_FRAME_S;

/* Code of an acquire that finds no frame. */
#define QV_ERR_SND_CAST_NO_FRAME ((int32_t)0x80130010)
/* Code of a call on an unknown cast. */
#define QV_ERR_SND_INVALID_HANDLE ((int32_t)0x80130004)

int32_t QV_KAP_SND_GetDefaultCastAttr(uint32_t u32Sound, QV_SND_CAST_ATTR_S* pstAttr);
int32_t QV_KAP_SND_CreateCast(uint32_t u32Sound, const QV_SND_CAST_ATTR_S* pstAttr, uint32_t* phCast);
int32_t QV_KAP_SND_DestroyCast(uint32_t hCast);
int32_t QV_KAP_SND_SetCastEnable(uint32_t hCast, uint32_t bEnable);
int32_t QV_KAP_SND_SetCastMute(uint32_t hCast, uint32_t bMute);
int32_t QV_KAP_SND_GetCastMute(uint32_t hCast, uint32_t* pbMute);
int32_t QV_KAP_SND_SetAllCastMute(uint32_t u32Sound, uint32_t bMute);
int32_t QV_KAP_SND_GetAllCastMute(uint32_t u32Sound, uint32_t* pbMute);
int32_t QV_KAP_SND_SetCastAbsWeight(uint32_t hCast, const QV_SND_ABSGAIN_ATTR_S* pstGain);
int32_t QV_KAP_SND_AcquireCastFrame(uint32_t hCast, QV_SND_CAST_FRAME_S* pstFrame, uint32_t u32TimeoutMs);
int32_t QV_KAP_SND_ReleaseCastFrame(uint32_t hCast, const QV_SND_CAST_FRAME_S* pstFrame);
int32_t QV_KAP_SND_GetSinkDelay(uint32_t u32Sound, uint32_t* pu32DelayMs);
int32_t QV_KAP_SND_SetSinkDelay(uint32_t u32Sound, uint32_t u32DelayMs);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_SND_CAST_H */
