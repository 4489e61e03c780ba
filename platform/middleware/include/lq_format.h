/*
 * Player middleware: demuxer-level records (file information, buffering, packet loss) and the
 * invoke command numbers passed to LQ_SVR_PLAYER_Invoke.
 *
 * Records that hold addresses use native pointer fields; the others keep the target's layout.
 */
#ifndef LQ_FORMAT_H
#define LQ_FORMAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LQ_FORMAT_MAX_NAME_LEN 512
#define LQ_FORMAT_LANG_LEN 64
#define LQ_FORMAT_TITLE_LEN 64

/* Subtitle formats the renderers care about (others are text formats). */
#define LQ_FORMAT_SUBTITLE_BITMAP_FIRST 6
#define LQ_FORMAT_SUBTITLE_BITMAP_LAST 8
/* Audio format of a wrapped stream that carries a companion stream. */
#define LQ_FORMAT_AUDIO_WRAPPED 47

typedef enum {
    LQ_FORMAT_SOURCE_LOCAL = 0,
    LQ_FORMAT_SOURCE_VOD = 1,
    LQ_FORMAT_SOURCE_LIVE = 2,
} LQ_FORMAT_SOURCE_TYPE_E;

typedef enum {
    LQ_FORMAT_STREAM_ES = 0,
    LQ_FORMAT_STREAM_TS = 1,
} LQ_FORMAT_STREAM_TYPE_E;

/* One video stream (200 bytes on the target). */
typedef struct {
    uint32_t u32StreamIndex;      /* 0 */
    uint32_t u32Format;           /* 4: codec number */
    uint32_t u32Profile;          /* 8 */
    uint16_t u16Width;            /* 12 */
    uint16_t u16Height;           /* 14 */
    uint16_t u16FpsInteger;       /* 16 */
    uint16_t u16FpsDecimal;       /* 18: thousandths */
    uint32_t u32Bitrate;          /* 20: bits/s */
    uint32_t u32Rotation;         /* 24: degrees */
    uint32_t u32AspectWidth;      /* 28 */
    uint32_t u32AspectHeight;     /* 32 */
    uint8_t au8Reserved36[28];    /* 36 */
    int64_t s64Duration;          /* 64: ms */
    uint32_t u32StreamId;         /* 72: PID */
    uint8_t au8Reserved76[116];   /* 76 */
    uint32_t u32SecondId;         /* 192 */
    uint32_t u32Reserved196;      /* 196 */
} LQ_FORMAT_VID_INFO_S;

/* One audio stream (216 bytes on the target). */
typedef struct {
    uint32_t u32StreamIndex;      /* 0 */
    uint32_t u32Format;           /* 4: codec number; 47 wrapped */
    uint32_t u32Version;          /* 8 */
    uint32_t u32SampleRate;       /* 12: Hz */
    uint16_t u16BitPerSample;     /* 16 */
    uint16_t u16Channels;         /* 18 */
    int32_t s32SubStreamIndex;    /* 20: companion stream index, -1 none */
    uint32_t u32BlockAlign;       /* 24 */
    uint32_t u32Bitrate;          /* 28: bits/s */
    uint32_t u32Reserved32;       /* 32 */
    char aszLanguage[LQ_FORMAT_LANG_LEN]; /* 36 */
    uint8_t au8Reserved100[92];   /* 100 */
    int64_t s64Duration;          /* 192: ms */
    uint32_t u32Profile;          /* 200 */
    uint32_t u32StreamId;         /* 204: PID */
    uint32_t u32SecondId;         /* 208 */
    uint32_t u32Reserved212;      /* 212 */
} LQ_FORMAT_AUD_INFO_S;

/* One subtitle stream (4468 bytes on the target). */
typedef struct {
    uint32_t u32StreamIndex;      /* 0 */
    uint32_t u32Format;           /* 4: 6, 7, 8 bitmap formats */
    uint32_t u32CodeType;         /* 8 */
    uint32_t u32ExtSubFlag;       /* 12: external file */
    uint32_t u32Reserved16;       /* 16 */
    char aszLanguage[4][LQ_FORMAT_LANG_LEN]; /* 20, 84, 148, 212 */
    uint8_t au8Reserved276[64];   /* 276 */
    uint16_t u16OriginalFrameWidth;  /* 340 */
    uint16_t u16OriginalFrameHeight; /* 342 */
    uint8_t au8Reserved344[24];   /* 344 */
    uint32_t u32StreamId;         /* 368: PID */
    uint8_t au8Reserved372[4096]; /* 372 */
} LQ_FORMAT_SUB_INFO_S;

/* One program (176 bytes on the target). */
typedef struct {
    uint32_t u32VidStreamNum;
    LQ_FORMAT_VID_INFO_S* pastVidStream;
    uint32_t u32AudStreamNum;
    LQ_FORMAT_AUD_INFO_S* pastAudStream;
    uint32_t u32SubStreamNum;
    LQ_FORMAT_SUB_INFO_S* pastSubStream;
    char aszServiceName[LQ_FORMAT_TITLE_LEN];     /* 24 */
    char aszServiceProvider[LQ_FORMAT_TITLE_LEN]; /* 88 */
    uint8_t au8Reserved152[24];
} LQ_FORMAT_PROGRAM_INFO_S;

/* File information (568 bytes on the target), owned by the middleware. */
typedef struct {
    uint32_t eSourceType;         /* 0: LQ_FORMAT_SOURCE_TYPE_E */
    uint32_t eStreamType;         /* 4: LQ_FORMAT_STREAM_TYPE_E */
    int64_t s64FileSize;          /* 8: bytes */
    int64_t s64StartTime;         /* 16: ms */
    int64_t s64Duration;          /* 24: ms */
    uint32_t u32Bitrate;          /* 32: bits/s */
    char aszFileFormat[LQ_FORMAT_MAX_NAME_LEN]; /* 36: demuxer name */
    uint32_t u32ProgramNum;       /* 548 */
    LQ_FORMAT_PROGRAM_INFO_S* pastProgramInfo; /* 552 */
    uint32_t au32Reserved[3];
} LQ_FORMAT_FILE_INFO_S;

/* Buffer configuration (commands 17 set, 18 get; 40 bytes). */
typedef enum {
    LQ_FORMAT_BUFFER_CONFIG_TIME = 1,
    LQ_FORMAT_BUFFER_CONFIG_SIZE = 2,
} LQ_FORMAT_BUFFER_CONFIG_TYPE_E;

typedef struct {
    uint32_t eType;               /* 0 */
    uint32_t u32Reserved;         /* 4 */
    int64_t s64TimeOut;           /* 8 */
    int64_t s64Total;             /* 16 */
    int64_t s64EventStart;        /* 24 */
    int64_t s64EventEnough;       /* 32 */
} LQ_FORMAT_BUFFER_CONFIG_S;

/* Buffer configuration of the prepare stage (command 24; 24 bytes). */
typedef struct {
    int64_t s64Enable;            /* 1 */
    int64_t s64PrepareLevel;
    int64_t s64Reserved;
} LQ_FORMAT_BUFFER_PREPARE_CONFIG_S;

/* Packet-loss statistics of one stream (command 80; 40 bytes). */
typedef struct {
    int32_t s32StreamIndex;       /* 0 */
    uint32_t u32ErrCnt;           /* 4 */
    int32_t s32Reserved8;         /* 8 */
    uint32_t u32Reserved12;       /* 12 */
    int64_t s64TotalPktNum;       /* 16 */
    int64_t s64PesPktNum;         /* 24 */
    uint32_t u32PesErrCnt;        /* 32 */
    uint32_t u32Reserved36;       /* 36 */
} LQ_FORMAT_PKT_LOSE_INFO_S;

/* Seek direction flags (command 83). */
#define LQ_FORMAT_AVSEEK_FLAG_BACKWARD 1

/* Invoke commands. The number is what binds; the payload of each is given beside it. */
typedef enum {
    LQ_FORMAT_INVOKE_PRE_CLOSE_FILE = 0,            /* none */
    LQ_FORMAT_INVOKE_SET_SUB_CODETYPE = 3,          /* int32 code type */
    LQ_FORMAT_INVOKE_SET_DEST_CODETYPE = 4,         /* int32 code type (2 UTF-8) */
    LQ_FORMAT_INVOKE_SET_CHARSETMGR = 5,            /* const LQ_CHARSET_MGR_S* */
    LQ_FORMAT_INVOKE_GET_METADATA = 6,              /* LQ_SVR_PLAYER_METADATA_S* out */
    LQ_FORMAT_INVOKE_GET_THUMBNAIL = 7,             /* LQ_SVR_PLAYER_THUMBNAIL_S* in/out */
    LQ_FORMAT_INVOKE_FREE_THUMBNAIL = 8,            /* LQ_SVR_PLAYER_THUMBNAIL_S* */
    LQ_FORMAT_INVOKE_GET_BANDWIDTH = 10,            /* int64 out */
    LQ_FORMAT_INVOKE_GET_HLS_SEGMENT_INFO = 13,     /* 4120-byte record, first word -1 */
    LQ_FORMAT_INVOKE_GET_PLAYLIST_STREAM_DETAIL_INFO = 14, /* void** out */
    LQ_FORMAT_INVOKE_SET_HLS_START_MODE = 16,       /* int32 */
    LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG = 17,        /* LQ_FORMAT_BUFFER_CONFIG_S* */
    LQ_FORMAT_INVOKE_GET_BUFFER_CONFIG = 18,        /* LQ_FORMAT_BUFFER_CONFIG_S* (type preset) */
    LQ_FORMAT_INVOKE_GET_BUFFER_STATUS = 19,        /* 16-byte record out */
    LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE = 22,      /* int64 */
    LQ_FORMAT_INVOKE_GET_BUFFER_MAX_SIZE = 23,      /* int64 out */
    LQ_FORMAT_INVOKE_SET_BUFFER_PREPARE_CONFIG = 24, /* LQ_FORMAT_BUFFER_PREPARE_CONFIG_S* */
    LQ_FORMAT_INVOKE_SET_HEADERS = 28,              /* const char* */
    LQ_FORMAT_INVOKE_SET_USER_AGENT = 29,           /* const char* */
    LQ_FORMAT_INVOKE_SET_REFERER = 30,              /* const char* */
    LQ_FORMAT_INVOKE_SET_NOT_SUPPORT_BYTERANGE = 31, /* int32 */
    LQ_FORMAT_INVOKE_SET_LOG_LEVEL = 32,            /* int32 */
    LQ_FORMAT_INVOKE_SET_BUFFER_UNDERRUN = 35,      /* int32 switch */
    LQ_FORMAT_INVOKE_SET_HLS_LIVE_START_NUM = 36,   /* int32 index */
    LQ_FORMAT_INVOKE_SET_COLLECT_FREQ = 41,         /* int32 */
    LQ_FORMAT_INVOKE_GET_SEEKABLE = 42,             /* int32 out */
    LQ_FORMAT_INVOKE_SET_DOLBYDRCMODE = 46,         /* int32 */
    LQ_FORMAT_INVOKE_SET_SEEK_MODE = 50,            /* int32 */
    LQ_FORMAT_INVOKE_SET_TPLAY_MODE = 56,           /* int32 */
    LQ_FORMAT_INVOKE_SET_THUMBNAIL_RESTRICT = 68,   /* two int32 */
    LQ_FORMAT_INVOKE_SET_APP_HOLD_CONNECTION_MODE = 78, /* int32 */
    LQ_FORMAT_INVOKE_GET_PKT_LOSE_INFO = 80,        /* LQ_FORMAT_PKT_LOSE_INFO_S* in/out */
    LQ_FORMAT_INVOKE_SET_SEEK_DIRECTION = 83,       /* int32 seek mode */
    LQ_FORMAT_INVOKE_SET_FREEZE_BLACK = 85,         /* int32 bool */
    LQ_FORMAT_INVOKE_GET_DOLBY_ATMOS_FLAG = 87,     /* uint8 out */
    LQ_FORMAT_INVOKE_SET_PIDCHANGED_POSITION = 90,  /* int64 */
    LQ_FORMAT_INVOKE_SET_SUPPORT_PIDCHANGED = 91,   /* int32 */
    LQ_FORMAT_INVOKE_SET_PROC_INFO = 92,            /* 68-byte timing record */
    LQ_FORMAT_INVOKE_SET_FB_OUTPUT = 108,           /* int32 */
    LQ_FORMAT_INVOKE_SET_USER_ID = 109,             /* int32 */
    LQ_FORMAT_INVOKE_SET_MIRACAST_VO = 111,         /* int32 */
    LQ_FORMAT_INVOKE_SET_MIRACAST_FRAMERATE = 112,  /* int32 */
} LQ_FORMAT_INVOKE_E;

#ifdef __cplusplus
}
#endif

#endif /* LQ_FORMAT_H */
