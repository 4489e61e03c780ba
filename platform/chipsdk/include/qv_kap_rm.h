/*
 * Chip SDK resource-manager calls (libqv_kmx). Events reach the registered callbacks on the
 * resource manager's own thread.
 */
#ifndef QV_KAP_RM_H
#define QV_KAP_RM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    QV_KAP_RM_EVENT_WND_LACK = 1,
    QV_KAP_RM_EVENT_WND_CREATED = 2,
    QV_KAP_RM_EVENT_WND_DESTROYED = 4,
    QV_KAP_RM_EVENT_BUTT
} QV_KAP_RM_EVENT_E;

typedef int32_t (*QV_KAP_RM_EVENT_CB_FN)(void* pClient, QV_KAP_RM_EVENT_E enEvent, uint32_t u32Data);

int32_t QV_KAP_RM_Init(void);
int32_t QV_KAP_RM_Deinit(void);
int32_t QV_KAP_RM_RegisterCallback(void* pClient, QV_KAP_RM_EVENT_CB_FN pfnCallback, uint32_t u32Flags);
int32_t QV_KAP_RM_UnRegisterCallback(void* pClient, QV_KAP_RM_EVENT_CB_FN pfnCallback);
int32_t QV_KAP_RM_RequestResource(uint32_t u32Resource);

#ifdef __cplusplus
}
#endif

#endif /* QV_KAP_RM_H */
