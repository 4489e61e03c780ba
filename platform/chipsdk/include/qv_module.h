/*
 * Chip SDK module registry (libqv_common): modules by id and name.
 */
#ifndef QV_MODULE_H
#define QV_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 = success. Registering a taken id fails. */
int32_t QV_MODULE_Register(uint32_t u32ModuleId, const char* pszName);
/* Gives the module a free id (from 0x1000 up), or its id when the name is registered. */
int32_t QV_MODULE_RegisterByName(const char* pszName, uint32_t* pu32ModuleId);
int32_t QV_MODULE_UnRegister(uint32_t u32ModuleId);

#ifdef __cplusplus
}
#endif

#endif /* QV_MODULE_H */
