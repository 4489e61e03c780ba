/*
 * Chip SDK proc framework (libqv_common): status directories and entries whose pages the SDK
 * fills through the entry's show function and whose commands it hands to the command function.
 */
#ifndef QV_PROC_H
#define QV_PROC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The page a show or command function writes into: a data area and its capacity. */
typedef struct {
    uint8_t* pu8Buf;
    uint32_t u32Size;
    uint32_t u32Offset;  /* bytes the SDK already holds; functions may leave it alone */
} qvPROC_SHOW_BUFFER_S;

typedef int32_t (*QV_PROC_SHOW_FN)(qvPROC_SHOW_BUFFER_S* pstBuf, void* pPrivData);
typedef int32_t (*QV_PROC_CMD_FN)(qvPROC_SHOW_BUFFER_S* pstBuf, uint32_t u32Argc, uint8_t** ppu8Argv,
                                  void* pPrivData);

typedef struct {
    const char* pszEntryName;
    const char* pszDirName;
    QV_PROC_SHOW_FN pfnShowProc;
    QV_PROC_CMD_FN pfnCmdProc;
    void* pPrivData;
} QV_PROC_ENTRY_S;

/* 0 = success. The SDK copies the names. */
int32_t QV_PROC_AddDir(const char* pszName);
int32_t QV_PROC_RemoveDir(const char* pszName);
int32_t QV_PROC_AddEntry(uint32_t u32ModuleId, const QV_PROC_ENTRY_S* pstEntry);
int32_t QV_PROC_RemoveEntry(uint32_t u32ModuleId, const QV_PROC_ENTRY_S* pstEntry);

#ifdef __cplusplus
}
#endif

#endif /* QV_PROC_H */
