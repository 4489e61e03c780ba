/*
 * Chip SDK system calls (libqv_common): process-wide SDK initialisation.
 */
#ifndef QV_SYS_H
#define QV_SYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Initialises the SDK for this process; counted, so every Init wants a DeInit. 0 = success. */
int32_t QV_SYS_Init(void);
int32_t QV_SYS_DeInit(void);

#ifdef __cplusplus
}
#endif

#endif /* QV_SYS_H */
