/*
 * Chip SDK media memory (libqv_kmx): blocks addressed by 32-bit physical addresses, mapped
 * into the process on request.
 */
#ifndef QV_RVZ_H
#define QV_RVZ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates a block; answers its physical address, 0 on failure. */
uint32_t QV_RVZ_New(uint32_t u32Size, uint32_t u32Align, const char* pZone, const char* pName);
int32_t QV_RVZ_Delete(uint32_t u32PhyAddr);
/* Maps a block; answers its virtual address, null on failure. */
void* QV_RVZ_Map(uint32_t u32PhyAddr);
int32_t QV_RVZ_Unmap(void* pVirAddr);

#ifdef __cplusplus
}
#endif

#endif /* QV_RVZ_H */
