/*
 * Private buffer handle of the host graphics allocator: a native handle with one descriptor (the
 * buffer's memory) followed by the words below. Byte offsets are those of the target, where the
 * video sink and the subtitle renderer read words of the handle by position.
 */
#ifndef YQ_GRALLOC_PRIV_H
#define YQ_GRALLOC_PRIV_H

#include <cutils/native_handle.h>
#include <stddef.h>
#include <stdint.h>

#define YQ_GRALLOC_MAGIC 0x47524c43 /* "GRLC" */

typedef struct private_handle_t {
    native_handle_t nativeHandle; /* 0: version, numFds (1), numInts */
    int fd;                       /* 12: the buffer memory (memfd) */
    int size;                     /* 16: bytes of the buffer */
    int magic;                    /* 20: YQ_GRALLOC_MAGIC */
    int flags;                    /* 24 */
    int usage;                    /* 28: low word of the usage */
    int width;                    /* 32 */
    int height;                   /* 36 */
    int stride;                   /* 40: pixels */
    int byte_stride;              /* 44 */
    int offset;                   /* 48: first pixel in the memory */
    int reserved52[7];
    int phy_addr;                 /* 80: address word of the buffer for the 2-D engine */
    int format;                   /* 84: pixel format */
    int reserved88[7];
    int buffer_id;                /* 116: allocation number */
} private_handle_t;

#define YQ_GRALLOC_NUM_FDS 1
#define YQ_GRALLOC_NUM_INTS \
    ((int)((sizeof(private_handle_t) - sizeof(native_handle_t)) / sizeof(int)) - YQ_GRALLOC_NUM_FDS)

#ifdef __cplusplus
static_assert(offsetof(private_handle_t, fd) == 12, "fd at 12");
static_assert(offsetof(private_handle_t, size) == 16, "size at 16");
static_assert(offsetof(private_handle_t, width) == 32, "width at 32");
static_assert(offsetof(private_handle_t, height) == 36, "height at 36");
static_assert(offsetof(private_handle_t, stride) == 40, "stride at 40");
static_assert(offsetof(private_handle_t, phy_addr) == 80, "address word at 80");
static_assert(offsetof(private_handle_t, format) == 84, "format at 84");
static_assert(offsetof(private_handle_t, buffer_id) == 116, "id at 116");
static_assert(sizeof(private_handle_t) == 120, "120 bytes");
#endif

/* The handle as the allocator's own record, or null when it is not one. */
static inline const private_handle_t* yq_gralloc_handle(const native_handle_t* h) {
    if (h == NULL || h->numFds != YQ_GRALLOC_NUM_FDS || h->numInts < YQ_GRALLOC_NUM_INTS) return NULL;
    const private_handle_t* p = (const private_handle_t*)h;
    return p->magic == YQ_GRALLOC_MAGIC ? p : NULL;
}

#endif /* YQ_GRALLOC_PRIV_H */
