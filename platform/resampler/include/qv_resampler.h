/* The chip maker's PCM resampler (libqv_resampler): interleaved 16-bit PCM from one sample
 * rate to another. */
#ifndef QV_RESAMPLER_H
#define QV_RESAMPLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A resampler from inRate to outRate for `channels` interleaved channels; 0 on failure. */
uint32_t QV_Resampler_Create(uint32_t u32InRate, uint32_t u32OutRate, uint32_t u32Channels);
/* Resamples `samples` samples per channel from pIn into pOut; answers the number of output
 * samples per channel, or a negative code. */
int32_t QV_Resampler_Process(uint32_t hResampler, const void* pIn, uint32_t u32Samples, void* pOut);
void QV_Resampler_Free(uint32_t hResampler);

#ifdef __cplusplus
}
#endif

#endif /* QV_RESAMPLER_H */
