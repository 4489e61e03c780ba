/*
 * Charset manager (liblq_charset_mgr): identifies the code type of text and converts it, through
 * the operation table g_stCharsetMgr_s. The converters come from the plug-in registered by name
 * (e.g. "liblq_charset.so").
 */
#ifndef LQ_CHARSET_MGR_H
#define LQ_CHARSET_MGR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LQ_CHARSET_CODETYPE_NONE = 0,
    LQ_CHARSET_CODETYPE_ASCII = 1,
    LQ_CHARSET_CODETYPE_UTF8 = 2,
    LQ_CHARSET_CODETYPE_UTF16LE = 3,
    LQ_CHARSET_CODETYPE_UTF16BE = 4,
    LQ_CHARSET_CODETYPE_GBK = 5,
    LQ_CHARSET_CODETYPE_BIG5 = 6,
    LQ_CHARSET_CODETYPE_ISO8859_1 = 7,
    LQ_CHARSET_CODETYPE_WINDOWS1256 = 8,
    LQ_CHARSET_CODETYPE_ISO8859_8 = 9,
    LQ_CHARSET_CODETYPE_SHIFT_JIS = 10,
    LQ_CHARSET_CODETYPE_EUC_KR = 11,
    LQ_CHARSET_CODETYPE_WINDOWS1251 = 12,
    LQ_CHARSET_CODETYPE_BUTT
} LQ_CHARSET_CODETYPE_E;

typedef void* LQ_CHARSET_HANDLE;

typedef struct {
    int32_t (*create)(LQ_CHARSET_HANDLE* phCharset, uint32_t u32Flags);
    int32_t (*destroy)(LQ_CHARSET_HANDLE hCharset);
    /* Identifies the code type of len bytes. */
    int32_t (*identify)(LQ_CHARSET_HANDLE hCharset, const uint8_t* pu8Src, int32_t s32SrcLen,
                        uint32_t u32Flags, int32_t* ps32CodeType);
    /* Converts from one code type to another; *ps32DstLen is the capacity on entry and the
     * converted length on return. The output is zero-terminated when it fits. */
    int32_t (*convert)(LQ_CHARSET_HANDLE hCharset, uint8_t* pu8Dst, int32_t* ps32DstLen,
                       const uint8_t* pu8Src, int32_t s32SrcLen, int32_t s32SrcCodeType,
                       int32_t s32DstCodeType);
} LQ_CHARSET_MGR_S;

extern const LQ_CHARSET_MGR_S g_stCharsetMgr_s;

int32_t LQ_CHARSET_Init(void);
int32_t LQ_CHARSET_Deinit(void);
int32_t LQ_CHARSET_RegisterDynamic(const char* pszLibName);

#ifdef __cplusplus
}
#endif

#endif /* LQ_CHARSET_MGR_H */
