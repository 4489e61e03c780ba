/* Bounds-checked memory and string functions (libqv_strictc).
 *
 * Every function takes the size of its destination. The memory and copy functions answer
 * EOK (0) on success and a non-zero code on failure; the formatting functions answer the
 * number of characters written, or -1. */
#ifndef QV_STRICTC_H
#define QV_STRICTC_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int errno_t;

#ifndef EOK
#define EOK 0
#endif

/* Failure codes. */
#define QV_STRICTC_EINVAL 22            /* null destination or zero / huge destination size */
#define QV_STRICTC_EINVAL_AND_RESET 150 /* null source: destination cleared */
#define QV_STRICTC_ERANGE 34            /* count larger than the destination */
#define QV_STRICTC_ERANGE_AND_RESET 162 /* too long: destination cleared */
#define QV_STRICTC_EOVERLAP_AND_RESET 182

/* Largest destination size accepted by the memory functions (larger is treated as a bug). */
#define QV_STRICTC_MEM_MAX_LEN 0x7fffffffUL
/* Largest destination size accepted by the string functions. */
#define QV_STRICTC_STRING_MAX_LEN 0x7fffffffUL

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count);
errno_t memset_s(void* dest, size_t destMax, int c, size_t count);
errno_t strcpy_s(char* dest, size_t destMax, const char* src);
errno_t strncpy_s(char* dest, size_t destMax, const char* src, size_t count);
errno_t strcat_s(char* dest, size_t destMax, const char* src);

int sprintf_s(char* dest, size_t destMax, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list ap)
    __attribute__((format(printf, 4, 0)));
/* Like sscanf, except that every %s, %c and %[ conversion is followed by the size of its
 * destination (an unsigned int argument). Answers the number of assigned fields, or -1 when
 * the input ended before the first conversion. */
int sscanf_s(const char* buffer, const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif /* QV_STRICTC_H */
