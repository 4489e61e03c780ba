/*
 * Chip device library (libqv_devhal): device operation tables.
 *
 * Each getter answers a table of operation pointers, or null. Operations are addressed by their
 * position in the table (0 first); a slot may be null when a device lacks the operation. The
 * first argument of every operation is a table pointer: callers pass the table itself to the
 * initialisations and the registration of audio libraries, and null (0) to the others.
 * Slots named reservedNN are free for operations not used yet.
 */
#ifndef QV_DEVHAL_H
#define QV_DEVHAL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lays down the binary interface to seven devices: a getter hands out a constant table of function
   pointers, and the caller passes handles and fixed-layout records through its slots. Handles
   answered by one operation (a player, a track, a demultiplexer channel) become arguments of later
   ones, and tables feed each other too, as when a memory device address goes into a 2-D surface.
   Field offsets and slot positions are the contract, so padding and reserved pointers must keep
   their place. This macro pastes its number into the name, as in reserved3, and nothing checks
   that number against the real position. */
#define QV_DEVHAL_RESERVED(n) void* reserved##n

/* ---------------------------------------------------------------- records (pointer-free) */

/* AV attributes (592 bytes). */
typedef struct {
    /* The numbers beside the fields are byte offsets, and the reserved arrays are what keeps them
       true: 16 + 104 = 120 for u32SyncRef, 124 + 76 = 200 for u32Format3D, 248 + 344 = 592 for the
       whole record. To name a new field, split the array around it and keep the sum. */
    uint32_t u32Reserved0;
    /* The channel count is index 2: the array starts at offset 4, so 4 + 2 * 4 = 12. */
    uint32_t au32DecoderInfo[3];   /* 4, 8, 12: decoder information; 12 is the channel count */
    /* Not idle space: the codec buffer words described at QV_AV_CODEC_BUF_S fall in here. The
       index is the record offset less 16, so the address at offset 36 is at index 20 and its
       length at 24, the second pair is at 64 and 68, and buffer 1 alone is at 12 (length) and 16
       (address). */
    uint8_t au8Reserved16[104];
    uint32_t u32SyncRef;           /* 120 */
    uint8_t au8Reserved124[76];
    uint32_t u32Format3D;          /* 200 */
    uint8_t au8Reserved204[28];
    uint32_t u32Rotation;          /* 232: the fourth attribute */
    uint8_t au8Reserved236[8];
    uint32_t u32FrameMode;         /* 244 */
    uint8_t au8Reserved248[344];
} QV_AV_ATTR_S;

/* AV status (232 bytes). */
typedef struct {
    /* With no pointers inside, the record has the same size in 32-bit and 64-bit builds. The
       paddings can be checked by adding up: 44 + 56 = 100, 104 + 16 = 120, 160 + 68 = 228, and the
       last word ends at 232. */
    uint32_t au32Reserved0[4];
    uint32_t u32AudioSampleRate;   /* 16 */
    uint32_t au32Reserved20[4];
    /* The fill level is used over size, so test the size for 0 before dividing. In 32-bit
       arithmetic used * 100 overflows once used passes 21474836; widen to 64 bits first. */
    int32_t s32AudioBufUsed;       /* 36 */
    int32_t s32AudioBufSize;       /* 40 */
    uint8_t au8Reserved44[56];
    /* The integer and decimal parts are two 16-bit halves of one word and have to be read apart.
       Read as a single 32-bit value on a little-endian machine, 29 and 97 would give 29 + 97 *
       65536 = 6357021. */
    uint16_t u16FpsInteger;        /* 100 */
    uint16_t u16FpsDecimal;        /* 102 */
    uint8_t au8Reserved104[16];
    int32_t s32VideoBufUsed;       /* 120 */
    int32_t s32VideoBufSize;       /* 124 */
    uint8_t au8Reserved128[20];
    int32_t s32VideoSampleType;    /* 148 */
    int32_t s32VideoAspectWidth;   /* 152 */
    int32_t s32VideoAspectHeight;  /* 156 */
    uint8_t au8Reserved160[68];
    int32_t s32AvDiffMs;           /* 228 */
} QV_AV_STATUS_S;

/* Video output channel attributes (12 bytes). */
typedef struct {
    /* The kind equals the value of the flag bit that selects it in QV_VOUT_CAPABILITY_S: bit 0 is
       worth 1, bit 3 is worth 8. */
    uint32_t u32Kind;              /* 1 or 8 */
    /* Comes from u32Capability1 for kind 1 and from u32Capability8 for kind 8, so
       vout_get_capability has to be called before the channel is opened. */
    uint32_t u32Capability;        /* the capability word that goes with the kind */
    uint32_t u32Reserved;
} QV_VOUT_CHANNEL_ATTR_S;

/* Video output capability (436 bytes). */
typedef struct {
    /* With 0x08, bit 0 is clear and bit 3 set, so the channel is of kind 8 and takes the word at
       offset 220. With 0x01 it is of kind 1 and takes the word at offset 4. With 0x09 both bits
       are set and the caller has to settle on one kind and use the word that belongs to it. */
    uint32_t u32Flags;             /* 0: bit 0 and bit 3 select the channel kind */
    uint32_t u32Capability1;       /* 4: with bit 0 */
    /* After the flags come two blocks of 216 bytes, a capability word followed by 212 reserved
       bytes: 4 + 216 = 220 and 220 + 216 = 436. */
    uint8_t au8Reserved8[212];
    uint32_t u32Capability8;       /* 220: with bit 3 */
    uint8_t au8Reserved224[212];
} QV_VOUT_CAPABILITY_S;

/* Window aspect record (28 bytes). */
typedef struct {
    /* A uint8_t has a fixed size of one byte, and the three reserved bytes after it put
       s32CustomWidth on a word boundary at offset 4. */
    uint8_t bCustom;               /* 0 */
    uint8_t au8Reserved1[3];
    int32_t s32CustomWidth;        /* 4 */
    int32_t s32CustomHeight;       /* 8 */
    int32_t s32Reserved12;         /* 12 */
    int32_t s32ConvertMode;        /* 16 */
    int32_t s32Reserved20;         /* 20 */
    /* The sense is inverted: 1 leaves the conversion out, so a record cleared to zero does not ask
       for that. */
    uint8_t u8NoConvertMode;       /* 24: 1 = conversion not applied */
    uint8_t au8Reserved25[3];
} QV_VOUT_WINDOW_ATTR_S;

/* Audio output open attributes (12 bytes). */
typedef struct {
    int32_t s32Port;               /* 0 or 1 */
    /* Has to be written explicitly, since clearing the record to zero leaves 0 here instead of -1. */
    int32_t s32Reserved1;          /* -1 */
    int32_t s32Reserved2;          /* 0 */
} QV_AOUT_OPEN_ATTR_S;

/* Track weight (get answers both words; the second is the weight). */
typedef struct {
    /* track_get_weight fills this record, while track_set_weight takes the same two values as
       separate arguments. To change the weight alone, read the record first and pass its s32Kind
       back. */
    int32_t s32Kind;
    int32_t s32Weight;
} QV_AOUT_WEIGHT_S;

/* -------------------------------------------------------------- records with addresses */

typedef int32_t (*QV_SYS_EVT_CALLBACK_FN)(void* pvUser, uint32_t u32Event, uint32_t u32Param);

/* System event registration. */
typedef struct {
    uint32_t u32Event;             /* 1: resource manager */
    /* The same operation switches an event on and off, and this flag tells which. Padding follows
       it so that the pointer after it is aligned. */
    bool bEnable;
    /* Belongs to the callback's first argument, so the object behind it must live for as long as
       the event stays enabled. */
    void* pvUser;
    QV_SYS_EVT_CALLBACK_FN pfnCallback;
} QV_SYS_EVT_CONFIG_S;

/* 2-D engine. */
#define QV_GFX2D_FMT_ARGB8888 34
/* The scale is not given as a number but follows from the two rectangles: a 1920 x 1080 source
   onto a 960 x 540 destination halves both directions. */
#define QV_GFX2D_OP_SCALE_BLIT 3

/* Holds a position and a size, not two corners. The right edge is s32X + u32Width, but C computes
   that sum unsigned: with s32X = -10 and u32Width = 5 it gives 4294967291, so convert the width to
   a signed type before comparing edges. */
typedef struct {
    int32_t s32X;
    int32_t s32Y;
    uint32_t u32Width;
    uint32_t u32Height;
} QV_GFX2D_RECT_S;

/* Surface description (264 bytes on the target): an address word from the memory device or a
 * buffer's native handle. */
typedef struct {
    uint32_t u32Format;
    uint32_t u32Width;
    uint32_t u32Height;
    /* The distance from one row to the next. ARGB8888 has 4 bytes per pixel, so a surface 1280
       pixels wide needs a stride of at least 5120, and more when its rows are padded. */
    uint32_t u32Stride;            /* bytes */
    /* A device address, not a pointer the CPU can follow. For memory from the memory device it is
       the word answered by mem_get_phy_addr; mem_map gives the CPU's view of the same block. */
    uint32_t u32PhyAddr;
    /* The five words before it take 20 bytes, and 20 + 244 makes the 264 of the record. */
    uint8_t au8Reserved[244];
} QV_GFX2D_SURFACE_S;

/* Holds the addresses of the surface descriptions and not copies, so both descriptions must still
   exist when the list is handed to gfx2d_add_list. Because of the two pointers the size depends on
   the build: 44 bytes with 32-bit pointers, 56 with 64-bit ones. */
typedef struct {
    uint32_t eType;                /* QV_GFX2D_OP_SCALE_BLIT */
    const QV_GFX2D_SURFACE_S* pstSrc;
    const QV_GFX2D_SURFACE_S* pstDst;
    QV_GFX2D_RECT_S stSrcRect;
    QV_GFX2D_RECT_S stDstRect;
} QV_GFX2D_OP_S;

/* u32OpNum counts elements at pstOps, not bytes. Several operations may point to the same surface,
   for instance to copy different parts of one source. */
typedef struct {
    uint32_t u32OpNum;
    const QV_GFX2D_OP_S* pstOps;
} QV_GFX2D_LIST_S;

/* ---------------------------------------------------------- AV player records (media device HAL) */

/* AV creation attributes (16 bytes). */
typedef struct {
    uint32_t u32Type;
    uint32_t u32VideoFormat;
    uint32_t u32AudioFormat;
    uint32_t u32Reserved;
} QV_AV_CREATE_ATTR_S;

/* Stream metadata (32 bytes). */
typedef struct {
    uint32_t au32Info[8];
} QV_AV_METADATA_INFO_S;

/* Injecter attributes (16 bytes). */
typedef struct {
    uint32_t u32Type;
    uint32_t u32BufSize;
    uint32_t au32Reserved[2];
} QV_AV_INJECTER_ATTR_S;

/* Decoded frame (416 bytes). */
typedef struct {
    uint32_t u32FrameIndex;
    uint32_t u32Width;
    uint32_t u32Height;
    /* Fills the fourth word so that u64Pts starts at offset 16, a multiple of 8. The layout is
       then the same whether the compiler aligns 64-bit integers to 4 or to 8 bytes. */
    uint32_t u32Reserved;
    uint64_t u64Pts;
    /* 24 + 392 = 416. An acquired frame goes back through av_release_frame as this same record, so
       keep these bytes as they were received. */
    uint8_t au8Reserved24[392];
} QV_AV_FRAME_INFO_S;

/* Frame synchronisation (12 bytes). */
typedef struct {
    /* An output of av_sync_frame, which takes the frame const and this record writable. */
    int32_t s32Action;
    int32_t s32DiffMs;
    uint32_t u32Reserved;
} QV_AV_SYNC_INFO_S;

/* User buffer (24 bytes). */
typedef struct {
    /* Both av_acquire_user_buf and av_release_user_buf take this record const, so the caller fills
       in index and size beforehand; neither call answers them here. */
    uint32_t u32Index;
    uint32_t u32Size;
    uint32_t au32Reserved[4];
} QV_AV_USER_BUF_S;

/* Low-delay attribute, attribute id 7 (8 bytes). */
#define QV_AV_ATTR_ID_LOW_DELAY 7
/* Goes through the untyped pointer of av_set_attr together with id 7. No size travels with it, so
   the compiler cannot notice a record that does not match the id. */
typedef struct {
    uint32_t u32Enable;
    uint32_t u32Reserved;
} QV_AV_LOW_DELAY_ATTR_S;

/* Start render position, invoke argument (8 bytes). */
typedef struct {
    /* Goes through the pArg of av_invoke, which is untyped as well, so the invoke id and the
       record have to be matched by hand. */
    uint32_t u32Mode;
    uint32_t u32Position;
} QV_AV_RENDER_POS_S;

/* Event payload sizes the SDK guarantees for the events that carry data. */
#define QV_AV_EVT_FRAME_INFO 2          /* QV_AV_FRAME_INFO_S */
/* These two payloads are described by their size alone, so a handler may copy at most 36 or 48
   bytes. Treating a stream information event as a QV_AV_FRAME_INFO_S of 416 bytes would read 380
   bytes past its end. */
#define QV_AV_EVT_STREAM_INFO 7         /* 36 bytes */
#define QV_AV_EVT_USER_DATA 102         /* 48 bytes */

/* There is no user pointer, unlike in the system callback, so a handler finds its own object
   through hAv. Record the handle before enabling an event, or an early call finds nothing. Look at
   enEvent before casting pvData, because the payload's type and size depend on it. */
typedef int32_t (*QV_AV_EVT_CALLBACK_FN)(uint32_t hAv, uint32_t enEvent, const void* pvData);

/* Event registration (16 bytes on the target). */
typedef struct {
    /* One record covers one event, so listening to three events of a player takes three calls of
       av_evt_config. */
    uint32_t u32EvtId;
    QV_AV_EVT_CALLBACK_FN pfnCallback;
    /* A full word, unlike the bool in QV_SYS_EVT_CONFIG_S. The record is 4 + 4 + 4 + 4 = 16 bytes
       with 32-bit pointers and grows to 24 with 64-bit ones. */
    uint32_t u32Enable;
    uint32_t u32Reserved;
} QV_AV_EVT_CONFIG_S;

/* Elementary-stream data (40 bytes on the target): attributes and up to three regions. */
typedef struct {
    uint8_t* pu8Addr;
    uint32_t u32Len;
} QV_AV_ES_REGION_S;

typedef struct {
    uint32_t au32Attr[2];
    /* There is no count of regions, so each one is described by its own address and length. Data
       that wraps round the end of a ring can go in without joining it first: 300 bytes at the end
       as one region, 200 at the start as the next. av_inject_es may take less than the sum; with
       lengths 300 and 200, an answer of 350 taken in order stops 50 bytes into the second region,
       and the rest has to be offered again. */
    QV_AV_ES_REGION_S astRegion[3];
    uint32_t au32Reserved[2];
} QV_AV_ES_BUF_S;

/* Codec context buffer. The AV attributes carry 32-bit addresses of pairs of these at byte
 * offsets 36 (buffers 0 and 1) and 80 (buffers 2 and 3), the lengths of buffers 0 and 2 at 40
 * and 84, and buffer 1 alone again at 28 (length) and 32 (address). */
typedef struct {
    /* A pair is two of these records in a row, so the address at offset 36 leads to buffer 0, with
       buffer 1 directly behind it, 8 bytes further on the target. The attributes have 32 bits for
       that address, so in a 64-bit process the pair must lie below 4 GiB. */
    uint8_t* pu8Data;
    uint32_t u32Len;
} QV_AV_CODEC_BUF_S;

/* Audio output capability (40 bytes), track attributes (32), track parameters (16). */
typedef struct {
    uint32_t au32Caps[10];
} QV_AOUT_CAPABILITY_S;

/* Rate, channels and depth give the byte rate of plain PCM: 48000 * 2 * 16 / 8 = 192000 bytes per
   second. A level of 100 ms is then 19200 bytes, which is how u32BufLevelMs can be compared with
   the bytes answered by track_get_buf_avail. */
typedef struct {
    uint32_t u32Type;
    uint32_t u32SampleRate;
    uint32_t u32Channels;
    uint32_t u32BitDepth;
    uint32_t u32BufLevelMs;
    uint32_t au32Reserved[3];
} QV_AOUT_TRACK_ATTR_S;

/* Not a prefix of QV_AOUT_TRACK_ATTR_S: the sample rate is at offset 0 here and at offset 4 there,
   after the type. Copy field by field; a cast would shift the values by one word. */
typedef struct {
    uint32_t u32SampleRate;
    uint32_t u32Channels;
    uint32_t u32BitDepth;
    uint32_t u32Reserved;
} QV_AOUT_TRACK_PARAMS_S;

/* Display attributes (76 bytes) and window status (44 bytes). */
typedef struct {
    uint32_t au32Attr[19];
} QV_VOUT_DISPLAY_ATTR_S;

typedef struct {
    uint32_t au32Status[11];
} QV_VOUT_WINDOW_STATUS_S;

/* ---- demultiplexer records (media device HAL). Address words are 32-bit addresses. */
typedef struct {
    /* An array of bytes has no alignment beyond 1, so fetch wider values from it with memcpy and
       not through a cast pointer. */
    uint8_t au8Params[260];
} QV_DMX_SOURCE_PARAMS_S;

typedef struct {
    uint32_t u32Type;
    uint32_t u32BufSize;
    uint32_t au32Reserved[2];
} QV_DMX_CHANNEL_ATTR_S;

/* The first word is the copy flag the HAL keeps (0: it copies the client's data itself). */
typedef struct {
    uint32_t u32CopyFlag;
    uint32_t u32BufSize;
    uint32_t au32Reserved[2];
} QV_DMX_TSBUF_ATTR_S;

/* The length comes first here, whereas QV_DMX_PACKET_S starts with the address, so a positional
   initialiser for one is wrong for the other. */
typedef struct {
    uint32_t u32Length;
    /* Go through uintptr_t to turn this word into a pointer. A 64-bit process can use it only for
       memory below 4 GiB. */
    uint32_t u32Addr;
} QV_DMX_TSBUF_S;

/* Packet descriptor (12 bytes). */
typedef struct {
    uint32_t u32DataAddr;
    uint32_t u32Length;
    uint32_t u32Flags;
} QV_DMX_PACKET_S;

/* ES frame (40 bytes). */
typedef struct {
    /* The length is the third word here and the second in QV_DMX_PACKET_S. The four leading words
       put the 64-bit fields at offsets 16 and 24, so the record is 16 + 16 + 8 = 40 bytes under
       either alignment of 64-bit integers. */
    uint32_t u32DataAddr;
    uint32_t u32Word1;
    uint32_t u32Length;
    uint32_t u32Reserved;
    uint64_t u64Info0;
    uint64_t u64Info1;
    uint32_t u32Info2;
    uint32_t u32Info3;
} QV_DMX_ESFRAME_S;

/* Section filter (20 bytes on the target): attribute words and three match regions. */
typedef struct {
    uint32_t au32Attr[2];
    /* Three bare addresses without lengths. With 32-bit pointers the record is 8 + 12 = 20 bytes;
       with 64-bit ones it is 32. */
    const uint8_t* apu8Region[3];
} QV_DMX_FILTER_S;

/* ------------------------------------------------------------------ end of AV player records */

/* ---------------------------------------------------------------------------- tables */

typedef struct QV_DEVHAL_SYSTEM_S QV_DEVHAL_SYSTEM_S;
/* Slot n lies n pointers from the start of the table, so a new operation has to replace the
   reserved entry of its number where it stands. Adding or dropping an entry would move the later
   slots, and callers would reach the wrong function with no error from the compiler. */
struct QV_DEVHAL_SYSTEM_S {
    /* Called as dev->system_init(dev, flags), while its counterpart is called as
       dev->system_term(NULL). Check both the table and the slot for null first. */
    int32_t (*system_init)(const QV_DEVHAL_SYSTEM_S* pstDev, uint32_t u32Flags);          /* 0 */
    int32_t (*system_term)(const QV_DEVHAL_SYSTEM_S* pstDev);                             /* 1 */
    int32_t (*system_evt_config)(const QV_DEVHAL_SYSTEM_S* pstDev, const QV_SYS_EVT_CONFIG_S* pstCfg); /* 2 */
    QV_DEVHAL_RESERVED(3); QV_DEVHAL_RESERVED(4); QV_DEVHAL_RESERVED(5); QV_DEVHAL_RESERVED(6);
    QV_DEVHAL_RESERVED(7); QV_DEVHAL_RESERVED(8); QV_DEVHAL_RESERVED(9); QV_DEVHAL_RESERVED(10);
    QV_DEVHAL_RESERVED(11); QV_DEVHAL_RESERVED(12); QV_DEVHAL_RESERVED(13); QV_DEVHAL_RESERVED(14);
    QV_DEVHAL_RESERVED(15);
};

typedef struct QV_DEVHAL_AV_S QV_DEVHAL_AV_S;
/* av_create answers the handle that the hAv operations take, and av_destroy ends it. Releasing a
   frame or a user buffer needs that handle too, so give these back before destroying the player. */
struct QV_DEVHAL_AV_S {
    int32_t (*av_init)(const QV_DEVHAL_AV_S* pstDev, uint32_t u32Flags);                   /* 0 */
    int32_t (*av_term)(const QV_DEVHAL_AV_S* pstDev);                                      /* 1 */
    /* ---- AV players, injection and frames */
    int32_t (*av_create)(const QV_DEVHAL_AV_S* pstDev, uint32_t* phAv, const QV_AV_CREATE_ATTR_S* pstAttr); /* 2 */
    int32_t (*av_destroy)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, void* pReserved);   /* 3 */
    int32_t (*av_evt_config)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, const QV_AV_EVT_CONFIG_S* pstCfg); /* 4 */
    int32_t (*av_start_video)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                /* 5 */
    int32_t (*av_stop_video)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                 /* 6 */
    int32_t (*av_get_status)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, QV_AV_STATUS_S* pstStatus); /* 7 */
    int32_t (*av_get_config)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, QV_AV_ATTR_S* pstAttr);     /* 8 */
    /* The record has no mask saying which fields are meant, so the call passes 592 bytes with
       whatever they hold. To change one field, fill the record with av_get_config, alter the field
       and pass it back; starting from zeros would also clear the reserved parts. */
    int32_t (*av_set_config)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, const QV_AV_ATTR_S* pstAttr); /* 9 */
    int32_t (*av_start_audio)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                /* 10 */
    int32_t (*av_stop_audio)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                 /* 11 */
    int32_t (*av_pause)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                      /* 12 */
    int32_t (*av_resume)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                     /* 13 */
    int32_t (*av_start)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                      /* 14 */
    int32_t (*av_stop)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv);                       /* 15 */
    int32_t (*av_reset)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, int64_t s64Value);    /* 16 */
    int32_t (*av_set_buf_mode)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32Mode); /* 17 */
    int32_t (*av_set_metadata_info)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv,
                                    const QV_AV_METADATA_INFO_S* pstInfo);                 /* 18 */
    /* The space comes back as a 32-bit address word and is filled by the caller.
       av_inject_write_complete then names a length and a time but no address, so complete one
       piece before asking for the next. */
    int32_t (*av_inject_get_freebuf)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32Size,
                                     uint32_t* pu32Addr, int32_t* ps32Extra);              /* 19 */
    int32_t (*av_inject_write_complete)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32Len,
                                        int64_t s64Time);                                  /* 20 */
    /* Answers the bytes it took from the record's regions (below 1: none), or a failure. */
    int32_t (*av_inject_es)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, const QV_AV_ES_BUF_S* pstEs,
                            uint32_t u32Flag);                                             /* 21 */
    /* An injecter has a handle and a life of its own: open answers it, attach ties it to a player,
       and detach names just the injecter. Undo the steps in reverse order, detaching before
       closing. */
    int32_t (*av_injecter_open)(const QV_DEVHAL_AV_S* pstDev, uint32_t* phInjecter,
                                const QV_AV_INJECTER_ATTR_S* pstAttr);                     /* 22 */
    int32_t (*av_injecter_attach)(const QV_DEVHAL_AV_S* pstDev, uint32_t hInjecter, uint32_t hAv); /* 23 */
    int32_t (*av_injecter_detach)(const QV_DEVHAL_AV_S* pstDev, uint32_t hInjecter);      /* 24 */
    int32_t (*av_injecter_close)(const QV_DEVHAL_AV_S* pstDev, uint32_t hInjecter, void* pReserved); /* 25 */
    /* The two 32-bit values go in by address, not by value, so the caller needs variables for them
       as well as a byte for the answer. */
    int32_t (*av_format_change)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t* pu32In0,
                                uint32_t* pu32In1, uint8_t* pu8Out);                       /* 26 */
    /* u32AttrId decides what pvAttr must point to; for QV_AV_ATTR_ID_LOW_DELAY it is a
       QV_AV_LOW_DELAY_ATTR_S. */
    int32_t (*av_set_attr)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32AttrId,
                           const void* pvAttr);                                            /* 27 */
    int32_t (*av_acquire_user_buf)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv,
                                   const QV_AV_USER_BUF_S* pstBuf, uint32_t u32Arg);       /* 28 */
    /* The frame pointer stands between two plain words here, but comes last in av_release_frame
       and after the reserved word in av_sync_frame. Keep the filled record until the frame is
       released, since the release takes it back. */
    int32_t (*av_acquire_frame)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32Param0,
                                QV_AV_FRAME_INFO_S* pstFrame, uint32_t u32Param1);         /* 29 */
    int32_t (*av_release_frame)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32Arg,
                                const QV_AV_FRAME_INFO_S* pstFrame);                       /* 30 */
    int32_t (*av_sync_frame)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32Reserved,
                             const QV_AV_FRAME_INFO_S* pstFrame, QV_AV_SYNC_INFO_S* pstSync); /* 31 */
    int32_t (*av_release_user_buf)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv,
                                   const QV_AV_USER_BUF_S* pstBuf, uint32_t u32Arg);       /* 32 */
    /* ---- end of AV players */
    QV_DEVHAL_RESERVED(33); QV_DEVHAL_RESERVED(34); QV_DEVHAL_RESERVED(35); QV_DEVHAL_RESERVED(36);
    QV_DEVHAL_RESERVED(37); QV_DEVHAL_RESERVED(38); QV_DEVHAL_RESERVED(39); QV_DEVHAL_RESERVED(40);
    QV_DEVHAL_RESERVED(41); QV_DEVHAL_RESERVED(42); QV_DEVHAL_RESERVED(43); QV_DEVHAL_RESERVED(44);
    QV_DEVHAL_RESERVED(45); QV_DEVHAL_RESERVED(46); QV_DEVHAL_RESERVED(47); QV_DEVHAL_RESERVED(48);
    QV_DEVHAL_RESERVED(49); QV_DEVHAL_RESERVED(50); QV_DEVHAL_RESERVED(51); QV_DEVHAL_RESERVED(52);
    QV_DEVHAL_RESERVED(53); QV_DEVHAL_RESERVED(54); QV_DEVHAL_RESERVED(55); QV_DEVHAL_RESERVED(56);
    /* An exception among the player operations: the table itself goes first, as in
       av->av_register_audiolib(av, name), whereas av_invoke in the next slot gets null. In a
       32-bit build slot 57 lies at byte 57 * 4 = 228, held there by the reserved entries from 33
       to 56. */
    int32_t (*av_register_audiolib)(const QV_DEVHAL_AV_S* pstDev, const char* pszLibName);   /* 57 */
    int32_t (*av_invoke)(const QV_DEVHAL_AV_S* pstDev, uint32_t hAv, uint32_t u32InvokeId, void* pArg); /* 58 */
    QV_DEVHAL_RESERVED(59); QV_DEVHAL_RESERVED(60); QV_DEVHAL_RESERVED(61); QV_DEVHAL_RESERVED(62);
    QV_DEVHAL_RESERVED(63); QV_DEVHAL_RESERVED(64); QV_DEVHAL_RESERVED(65); QV_DEVHAL_RESERVED(66);
    QV_DEVHAL_RESERVED(67); QV_DEVHAL_RESERVED(68); QV_DEVHAL_RESERVED(69); QV_DEVHAL_RESERVED(70);
    QV_DEVHAL_RESERVED(71); QV_DEVHAL_RESERVED(72); QV_DEVHAL_RESERVED(73); QV_DEVHAL_RESERVED(74);
    QV_DEVHAL_RESERVED(75); QV_DEVHAL_RESERVED(76); QV_DEVHAL_RESERVED(77); QV_DEVHAL_RESERVED(78);
    QV_DEVHAL_RESERVED(79);
};

typedef struct QV_DEVHAL_VOUT_S QV_DEVHAL_VOUT_S;
/* Three kinds of number go in here and are not interchangeable: a channel handle from
   vout_open_channel, a window handle from vout_window_create, and a plain display number for the
   two display operations. */
struct QV_DEVHAL_VOUT_S {
    int32_t (*vout_init)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t u32Flags);               /* 0 */
    int32_t (*vout_term)(const QV_DEVHAL_VOUT_S* pstDev);                                  /* 1 */ QV_DEVHAL_RESERVED(2);
    int32_t (*vout_open_channel)(const QV_DEVHAL_VOUT_S* pstDev, int32_t* phChannel,
                                 const QV_VOUT_CHANNEL_ATTR_S* pstAttr);                    /* 3 */
    /* Takes the handle as int32_t, the type in which vout_open_channel answers it, while window
       handles are uint32_t. */
    int32_t (*vout_close_channel)(const QV_DEVHAL_VOUT_S* pstDev, int32_t hChannel, void* pBuffer); /* 4 */
    QV_DEVHAL_RESERVED(5);
    /* Comes before opening a channel, because its record supplies both the kind and the capability
       word for QV_VOUT_CHANNEL_ATTR_S. */
    int32_t (*vout_get_capability)(const QV_DEVHAL_VOUT_S* pstDev, QV_VOUT_CAPABILITY_S* pstCap); /* 6 */
    /* ---- windows (media device HAL) */
    int32_t (*vout_window_create)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hVout, uint32_t* phWindow,
                                  const void* pvAttr);                                     /* 7 */
    /* Needs hVout as well as the window, as creation does, whereas later window operations take
       the window handle alone. Whoever destroys a window therefore has to keep both. */
    int32_t (*vout_window_destroy)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hVout, uint32_t hWindow,
                                   void* pReserved);                                       /* 8 */
    int32_t (*vout_window_attach_input)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, uint32_t hInput); /* 9 */
    /* Names the input as well as the window, so the input handle has to be remembered from the
       attach. */
    int32_t (*vout_window_detach_input)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, uint32_t hInput); /* 10 */
    int32_t (*vout_display_get)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t u32Display,
                                QV_VOUT_DISPLAY_ATTR_S* pstAttr);                          /* 11 */
    /* Passes the full 76 bytes, so start from what vout_display_get answered and change the wanted
       words in it. */
    int32_t (*vout_display_set)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t u32Display,
                                const QV_VOUT_DISPLAY_ATTR_S* pstAttr);                    /* 12 */
    int32_t (*vout_window_close_hdr_path)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, bool bClose); /* 13 */
    int32_t (*vout_window_get_status)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                                      QV_VOUT_WINDOW_STATUS_S* pstStatus);                 /* 14 */
    /* One operation for both directions, chosen by bFreeze, with a mode added. Slots 41 and 42 do
       the same job as two separate operations without a mode. */
    int32_t (*vout_window_freeze_ex)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, bool bFreeze,
                                     uint32_t u32Mode);                                    /* 15 */
    int32_t (*vout_window_get_playinfo)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, uint32_t* pu32Info0,
                                        uint32_t* pu32Info1, uint32_t* pu32Info2);         /* 16 */
    /* ---- end of windows */
    QV_DEVHAL_RESERVED(17); QV_DEVHAL_RESERVED(18);
    QV_DEVHAL_RESERVED(19); QV_DEVHAL_RESERVED(20); QV_DEVHAL_RESERVED(21); QV_DEVHAL_RESERVED(22);
    QV_DEVHAL_RESERVED(23); QV_DEVHAL_RESERVED(24); QV_DEVHAL_RESERVED(25); QV_DEVHAL_RESERVED(26);
    QV_DEVHAL_RESERVED(27); QV_DEVHAL_RESERVED(28); QV_DEVHAL_RESERVED(29);
    /* Sends the whole 28-byte record, custom size and conversion mode together. Read it with
       vout_window_get first if just one of them is to change, or the others are overwritten with
       what the record happens to hold. */
    int32_t (*vout_window_set)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                               const QV_VOUT_WINDOW_ATTR_S* pstAttr);                       /* 30 */
    QV_DEVHAL_RESERVED(31);
    int32_t (*vout_window_get)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                               QV_VOUT_WINDOW_ATTR_S* pstAttr);                             /* 32 */
    QV_DEVHAL_RESERVED(33);
    /* The order is x, y, width, height, as in the other rectangle operations. The compiler
       converts silently between signed and unsigned, so swapped arguments raise no error, and a
       negative width would arrive as a huge number. */
    int32_t (*vout_window_set_input_rect)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                                          int32_t s32X, int32_t s32Y, uint32_t u32W, uint32_t u32H); /* 34 */
    int32_t (*vout_window_get_input_rect)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                                          int32_t* ps32X, int32_t* ps32Y, uint32_t* pu32W, uint32_t* pu32H); /* 35 */
    int32_t (*vout_window_set_output_rect)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                                           int32_t s32X, int32_t s32Y, uint32_t u32W, uint32_t u32H); /* 36 */
    /* Fills four separate variables and no record; positions are signed and sizes unsigned,
       matching the set operation in the slot before. */
    int32_t (*vout_window_get_output_rect)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                                           int32_t* ps32X, int32_t* ps32Y, uint32_t* pu32W, uint32_t* pu32H); /* 37 */
    int32_t (*vout_window_set_video_rect)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                                          int32_t s32X, int32_t s32Y, uint32_t u32W, uint32_t u32H); /* 38 */
    int32_t (*vout_window_get_video_rect)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow,
                                          int32_t* ps32X, int32_t* ps32Y, uint32_t* pu32W, uint32_t* pu32H); /* 39 */
    QV_DEVHAL_RESERVED(40);
    int32_t (*vout_window_freeze)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow);       /* 41 */
    int32_t (*vout_window_unfreeze)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow);     /* 42 */
    QV_DEVHAL_RESERVED(43); QV_DEVHAL_RESERVED(44); QV_DEVHAL_RESERVED(45);
    int32_t (*vout_window_mute)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow);         /* 46 */
    int32_t (*vout_window_unmute)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow);       /* 47 */
    QV_DEVHAL_RESERVED(48); QV_DEVHAL_RESERVED(49); QV_DEVHAL_RESERVED(50); QV_DEVHAL_RESERVED(51);
    QV_DEVHAL_RESERVED(52);
    int32_t (*vout_window_set_zorder)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, uint32_t u32Value); /* 53 */
    QV_DEVHAL_RESERVED(54); QV_DEVHAL_RESERVED(55); QV_DEVHAL_RESERVED(56);
    int32_t (*vout_window_reset)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, uint32_t u32SwitchMode); /* 57 */
    QV_DEVHAL_RESERVED(58); QV_DEVHAL_RESERVED(59);
    int32_t (*vout_window_get_hdr_type)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, uint32_t* pu32Type); /* 60 */
    QV_DEVHAL_RESERVED(61); QV_DEVHAL_RESERVED(62); QV_DEVHAL_RESERVED(63); QV_DEVHAL_RESERVED(64);
    QV_DEVHAL_RESERVED(65); QV_DEVHAL_RESERVED(66); QV_DEVHAL_RESERVED(67); QV_DEVHAL_RESERVED(68);
    /* Pointers of mixed types can go into pArg, so the invoke id alone says what must be behind
       it. Unlike av_invoke, the handle here is a window. */
    int32_t (*vout_invoke)(const QV_DEVHAL_VOUT_S* pstDev, uint32_t hWindow, uint32_t u32InvokeId, void* pArg); /* 69 */
    QV_DEVHAL_RESERVED(70); QV_DEVHAL_RESERVED(71); QV_DEVHAL_RESERVED(72); QV_DEVHAL_RESERVED(73);
    QV_DEVHAL_RESERVED(74); QV_DEVHAL_RESERVED(75); QV_DEVHAL_RESERVED(76); QV_DEVHAL_RESERVED(77);
    QV_DEVHAL_RESERVED(78); QV_DEVHAL_RESERVED(79);
};

typedef struct QV_DEVHAL_AOUT_S QV_DEVHAL_AOUT_S;
/* Holds operations on two levels: the output opened by aout_open and the tracks created on it. A
   track is created with the output's handle, so destroy the tracks before closing the output. */
struct QV_DEVHAL_AOUT_S {
    int32_t (*aout_init)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t u32Flags);               /* 0 */
    int32_t (*aout_term)(const QV_DEVHAL_AOUT_S* pstDev);                                  /* 1 */ QV_DEVHAL_RESERVED(2);
    /* Answers the handle as int32_t, while track_create and the volume operations take hAout as
       uint32_t. The conversion keeps the bits, but test the signed value if negative handles
       matter, since an unsigned one is never below zero. */
    int32_t (*aout_open)(const QV_DEVHAL_AOUT_S* pstDev, int32_t* phAout, const QV_AOUT_OPEN_ATTR_S* pstAttr); /* 3 */
    int32_t (*aout_close)(const QV_DEVHAL_AOUT_S* pstDev, int32_t hAout, void* pBuffer);   /* 4 */
    /* ---- tracks (media device HAL) */
    int32_t (*track_create)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hAout, uint32_t* phTrack,
                            const void* pvAttr);                                           /* 5 */
    int32_t (*track_destroy)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack);            /* 6 */
    int32_t (*track_attach_input)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, uint32_t hInput); /* 7 */
    /* Takes the same pair of handles as the attach, so keep the input handle until the track is
       detached. */
    int32_t (*track_detach_input)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, uint32_t hInput); /* 8 */
    /* ---- end of tracks */
    int32_t (*aout_get_capability)(const QV_DEVHAL_AOUT_S* pstDev, QV_AOUT_CAPABILITY_S* pstCap); /* 9 */
    /* Has no handle and no untyped argument, unlike the invoke operations of players and windows:
       two plain words go in and one byte comes out. */
    int32_t (*aout_invoke)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t u32Param0, uint32_t u32Param1,
                           uint8_t* pu8Out);                                               /* 10 */
    /* Fills a complete attribute record, reserved words included, so it is a better starting point
       for track_create than a cleared one. track_create takes its attributes untyped, and the
       compiler does not check what is passed there. */
    int32_t (*track_get_default_attr)(const QV_DEVHAL_AOUT_S* pstDev, QV_AOUT_TRACK_ATTR_S* pstAttr); /* 11 */
    /* Sets two values in one call, so to change one of them read both with aout_get_volume and
       pass the other back. */
    int32_t (*aout_set_volume)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hAout, uint32_t u32Port,
                               int32_t s32Vol0, int32_t s32Vol1);                          /* 12 */
    int32_t (*aout_get_volume)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hAout, uint32_t u32Port,
                               int32_t* ps32Vol0, int32_t* ps32Vol1);                      /* 13 */
    int32_t (*track_start)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack);              /* 14 */
    int32_t (*track_stop)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack);               /* 15 */
    int32_t (*track_pause)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack);              /* 16 */
    int32_t (*track_flush)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack);              /* 17 */
    int32_t (*track_get_latency)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, uint32_t* pu32Ms); /* 18 */
    /* Answers bytes, while track_get_latency answers milliseconds. At 192000 bytes per second,
       3840 bytes are 20 ms. */
    int32_t (*track_get_buf_avail)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, uint32_t* pu32Bytes); /* 19 */
    int32_t (*track_write)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, const void* pvData,
                           uint32_t u32Param);                                             /* 20 */
    int32_t (*track_set_params)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack,
                                const QV_AOUT_TRACK_PARAMS_S* pstParams);                  /* 21 */
    /* ---- end of tracks */
    QV_DEVHAL_RESERVED(22); QV_DEVHAL_RESERVED(23); QV_DEVHAL_RESERVED(24);
    QV_DEVHAL_RESERVED(25); QV_DEVHAL_RESERVED(26); QV_DEVHAL_RESERVED(27); QV_DEVHAL_RESERVED(28);
    QV_DEVHAL_RESERVED(29);
    int32_t (*track_set_mute)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, bool bMute);          /* 30 */
    int32_t (*track_get_mute)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, bool* pbMute);        /* 31 */
    int32_t (*track_set_channel_mode)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, uint32_t u32Mode);  /* 32 */
    int32_t (*track_get_channel_mode)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, uint32_t* pu32Mode); /* 33 */
    int32_t (*track_set_weight)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, int32_t s32Kind, int32_t s32Weight); /* 34 */
    int32_t (*track_get_weight)(const QV_DEVHAL_AOUT_S* pstDev, uint32_t hTrack, QV_AOUT_WEIGHT_S* pstWeight); /* 35 */
    QV_DEVHAL_RESERVED(36); QV_DEVHAL_RESERVED(37); QV_DEVHAL_RESERVED(38); QV_DEVHAL_RESERVED(39);
    QV_DEVHAL_RESERVED(40); QV_DEVHAL_RESERVED(41); QV_DEVHAL_RESERVED(42); QV_DEVHAL_RESERVED(43);
    QV_DEVHAL_RESERVED(44); QV_DEVHAL_RESERVED(45); QV_DEVHAL_RESERVED(46); QV_DEVHAL_RESERVED(47);
};

typedef struct QV_DEVHAL_DEMUX_S QV_DEVHAL_DEMUX_S;
/* The demultiplexer is named by number, u32DmxId, while channels, stream buffers and filters have
   handles. Filters are reached through their channel, so the filter handle alone is not enough and
   filters have to be destroyed while the channel is still open. */
struct QV_DEVHAL_DEMUX_S {
    int32_t (*dmx_init)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t u32Flags);               /* 0 */
    /* ---- demultiplexer (media device HAL) */
    int32_t (*dmx_term)(const QV_DEVHAL_DEMUX_S* pstDev, void* pReserved);                 /* 1 */
    /* Replaces the 260 bytes as one block. Read them with dmx_get_source_params, change what is
       needed and write them back, so that the rest keeps its values. */
    int32_t (*dmx_set_source_params)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t u32DmxId,
                                     const QV_DMX_SOURCE_PARAMS_S* pstParams);             /* 2 */
    int32_t (*dmx_get_source_params)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t u32DmxId,
                                     QV_DMX_SOURCE_PARAMS_S* pstParams);                   /* 3 */
    int32_t (*dmx_disconnect)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t u32DmxId);        /* 4 */
    int32_t (*dmx_channel_open)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t u32DmxId, uint32_t* phChannel,
                                const QV_DMX_CHANNEL_ATTR_S* pstAttr);                     /* 5 */
    int32_t (*dmx_channel_close)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, void* pReserved); /* 6 */
    int32_t (*dmx_channel_set_pid)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t u32Pid); /* 7 */
    int32_t (*dmx_channel_enable)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel);    /* 8 */
    int32_t (*dmx_channel_disable)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel);   /* 9 */
    /* The attributes come before the handle pointer here, the reverse of dmx_channel_open. */
    int32_t (*dmx_tsbuffer_create)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t u32DmxId,
                                   const QV_DMX_TSBUF_ATTR_S* pstAttr, uint32_t* phTsBuf); /* 10 */
    /* Asks for u32Len bytes of space and answers a length and an address of its own. Write no more
       than the answered length, which need not be assumed equal to the one asked for. */
    int32_t (*dmx_tsbuffer_get_ex)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hTsBuf, uint32_t u32Len,
                                   uint32_t u32TimeoutMs, QV_DMX_TSBUF_S* pstBuf, int32_t* ps32Extra); /* 11 */
    /* Reports how much was written, with no address, so it belongs to the space answered by the
       preceding dmx_tsbuffer_get_ex. */
    int32_t (*dmx_tsbuffer_put)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hTsBuf, uint32_t u32Len); /* 12 */
    int32_t (*dmx_tsbuffer_destroy)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hTsBuf);    /* 13 */
    /* Fills up to u32Count descriptors; *pu32Acquired says how many. */
    int32_t (*dmx_channel_get_buf)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t u32Count,
                                   uint32_t* pu32Acquired, QV_DMX_PACKET_S* pstPackets,
                                   uint32_t u32TimeoutMs);                                 /* 14 */
    /* Pass the number acquired, not the number asked for: when 8 were requested and *pu32Acquired
       says 3, the last five descriptors were not filled. Copy out data still needed before the
       release. */
    int32_t (*dmx_channel_release_buf)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t u32Count,
                                       const QV_DMX_PACKET_S* pstPackets);                 /* 15 */
    int32_t (*dmx_channel_add_filter)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t* phFilter,
                                      const QV_DMX_FILTER_S* pstFilter);                   /* 16 */
    /* Changes a filter that exists already, so the handle goes in by value, where
       dmx_channel_add_filter takes a pointer to answer a new one. */
    int32_t (*dmx_channel_set_filter)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t hFilter,
                                      const QV_DMX_FILTER_S* pstFilter);                   /* 17 */
    int32_t (*dmx_channel_destroy_filter)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t hFilter); /* 18 */
    int32_t (*dmx_channel_enable_filter)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t hFilter);  /* 19 */
    int32_t (*dmx_channel_disable_filter)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hChannel, uint32_t hFilter); /* 20 */
    int32_t (*dmx_avfilter_acquire_esframe)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hAvFilter,
                                            QV_DMX_ESFRAME_S* pstFrame);                   /* 21 */
    /* Takes back the record that the acquire filled, so keep it unchanged while the frame's data
       is in use. */
    int32_t (*dmx_avfilter_release_esframe)(const QV_DEVHAL_DEMUX_S* pstDev, uint32_t hAvFilter,
                                            const QV_DMX_ESFRAME_S* pstFrame);             /* 22 */
    /* ---- end of demultiplexer */
    QV_DEVHAL_RESERVED(23); QV_DEVHAL_RESERVED(24); QV_DEVHAL_RESERVED(25); QV_DEVHAL_RESERVED(26);
    QV_DEVHAL_RESERVED(27); QV_DEVHAL_RESERVED(28); QV_DEVHAL_RESERVED(29); QV_DEVHAL_RESERVED(30);
    QV_DEVHAL_RESERVED(31); QV_DEVHAL_RESERVED(32); QV_DEVHAL_RESERVED(33); QV_DEVHAL_RESERVED(34);
    QV_DEVHAL_RESERVED(35); QV_DEVHAL_RESERVED(36); QV_DEVHAL_RESERVED(37); QV_DEVHAL_RESERVED(38);
    QV_DEVHAL_RESERVED(39); QV_DEVHAL_RESERVED(40); QV_DEVHAL_RESERVED(41); QV_DEVHAL_RESERVED(42);
    QV_DEVHAL_RESERVED(43); QV_DEVHAL_RESERVED(44); QV_DEVHAL_RESERVED(45); QV_DEVHAL_RESERVED(46);
    QV_DEVHAL_RESERVED(47);
};

/* Media memory: handles and address words are 32-bit as on the target. */
typedef struct QV_DEVHAL_MEM_S QV_DEVHAL_MEM_S;
/* A block has three faces: the handle from mem_alloc, the device address for surfaces, and the CPU
   pointer from mem_map. The handle is what the other two are obtained from, so keep it until both
   are finished with. */
struct QV_DEVHAL_MEM_S {
    int32_t (*mem_get_interface_mode)(const QV_DEVHAL_MEM_S* pstDev, int32_t* ps32Mode);  /* 0 */
    int32_t (*mem_alloc)(const QV_DEVHAL_MEM_S* pstDev, uint32_t u32Size, const char* pszName,
                         uint32_t* phMem);                                                  /* 1 */
    int32_t (*mem_free)(const QV_DEVHAL_MEM_S* pstDev, uint32_t hMem);                     /* 2 */
    int32_t (*mem_get_phy_addr)(const QV_DEVHAL_MEM_S* pstDev, uint32_t hMem, uint32_t* pu32PhyAddr); /* 3 */
    int32_t (*mem_map)(const QV_DEVHAL_MEM_S* pstDev, uint32_t hMem, void** ppvVirt);      /* 4 */
    /* Needs the handle and the very pointer that mem_map answered. If the code moves along the
       buffer while writing, it must keep the original pointer, and unmap before mem_free. */
    int32_t (*mem_unmap)(const QV_DEVHAL_MEM_S* pstDev, uint32_t hMem, void* pvVirt);      /* 5 */
    QV_DEVHAL_RESERVED(6); QV_DEVHAL_RESERVED(7); QV_DEVHAL_RESERVED(8); QV_DEVHAL_RESERVED(9);
    QV_DEVHAL_RESERVED(10); QV_DEVHAL_RESERVED(11); QV_DEVHAL_RESERVED(12); QV_DEVHAL_RESERVED(13);
    QV_DEVHAL_RESERVED(14); QV_DEVHAL_RESERVED(15);
};

typedef struct QV_DEVHAL_GFX2D_S QV_DEVHAL_GFX2D_S;
/* A job is created, given one or more lists, and then ended or cancelled, all by its hJob handle.
   Opening and closing concern the engine as a whole and take neither flags nor a handle. */
struct QV_DEVHAL_GFX2D_S {
    int32_t (*gfx2d_open)(const QV_DEVHAL_GFX2D_S* pstDev);                                /* 0 */
    int32_t (*gfx2d_close)(const QV_DEVHAL_GFX2D_S* pstDev);                               /* 1 */
    int32_t (*gfx2d_create)(const QV_DEVHAL_GFX2D_S* pstDev, uint32_t* phJob);             /* 2 */
    int32_t (*gfx2d_add_list)(const QV_DEVHAL_GFX2D_S* pstDev, uint32_t hJob, const QV_GFX2D_LIST_S* pstList); /* 3 */
    int32_t (*gfx2d_cancel)(const QV_DEVHAL_GFX2D_S* pstDev, uint32_t hJob);               /* 4 */
    /* The timeout goes with waiting. With bWait false the call does not promise that the pixels
       are finished on return, so surface memory must not be freed or reused on the strength of it. */
    int32_t (*gfx2d_end)(const QV_DEVHAL_GFX2D_S* pstDev, uint32_t hJob, bool bWait, uint32_t u32TimeoutMs); /* 5 */
    int32_t (*gfx2d_release)(const QV_DEVHAL_GFX2D_S* pstDev, uint32_t hJob);              /* 6 */
    QV_DEVHAL_RESERVED(7); QV_DEVHAL_RESERVED(8); QV_DEVHAL_RESERVED(9); QV_DEVHAL_RESERVED(10);
    QV_DEVHAL_RESERVED(11); QV_DEVHAL_RESERVED(12); QV_DEVHAL_RESERVED(13); QV_DEVHAL_RESERVED(14);
    QV_DEVHAL_RESERVED(15);
};

/* The tables are const and come without an operation to give them back, so callers keep the
   pointer and neither free nor alter it. Test it for null before reading a slot, and then test the
   slot as well. */
const QV_DEVHAL_SYSTEM_S* getSystemDevice(void);
const QV_DEVHAL_VOUT_S* getVoutDevice(void);
const QV_DEVHAL_AOUT_S* getAOutDevice(void);
const QV_DEVHAL_AV_S* getAVDevice(void);
const QV_DEVHAL_DEMUX_S* getDemuxDevice(void);
const QV_DEVHAL_MEM_S* getMemDevice(void);
const QV_DEVHAL_GFX2D_S* getGfx2dDevice(void);

#ifdef __cplusplus
}
#endif

#endif /* QV_DEVHAL_H */
