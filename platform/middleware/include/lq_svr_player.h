/*
 * Player middleware (liblq_player): players created and destroyed through handles, their
 * parameters, invoke commands (lq_format.h), states and event callback.
 *
 * Every function answers 0 (LQ_SUCCESS) on success and a negative code otherwise.
 */
#ifndef LQ_SVR_PLAYER_H
#define LQ_SVR_PLAYER_H

#include <stdint.h>

#include "lq_format.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LQ_SUCCESS 0
#define LQ_FAILURE (-1)

#define LQ_SVR_PLAYER_URL_LEN 4096
#define LQ_SVR_PLAYER_EXT_SUB_MAX 32
#define LQ_SVR_PLAYER_STREAM_NONE 0xFFFF

/* Media kinds of LQ_SVR_PLAYER_SetMedia. */
typedef enum {
    LQ_SVR_PLAYER_MEDIA_STREAMFILE = 1,
    LQ_SVR_PLAYER_MEDIA_SUBTITLE = 2,
} LQ_SVR_PLAYER_MEDIA_TYPE_E;

/* Player states (the data byte of LQ_SVR_PLAYER_EVENT_STATE_CHANGED). */
typedef enum {
    LQ_SVR_PLAYER_STATE_INIT = 0,
    LQ_SVR_PLAYER_STATE_DEINIT = 1,
    LQ_SVR_PLAYER_STATE_PLAY = 2,
    LQ_SVR_PLAYER_STATE_FORWARD = 3,
    LQ_SVR_PLAYER_STATE_BACKWARD = 4,
    LQ_SVR_PLAYER_STATE_PAUSE = 5,
    LQ_SVR_PLAYER_STATE_STOP = 6,
    LQ_SVR_PLAYER_STATE_BUTT = 8,
} LQ_SVR_PLAYER_STATE_E;

/* Events (lqSVR_PLAYER_EVENT_S.eEvent). The data each carries is given beside it. */
typedef enum {
    LQ_SVR_PLAYER_EVENT_STATE_CHANGED = 0,       /* uint8 state */
    LQ_SVR_PLAYER_EVENT_SOF = 1,                 /* uint8 */
    LQ_SVR_PLAYER_EVENT_EOF = 2,                 /* none */
    LQ_SVR_PLAYER_EVENT_PROGRESS = 3,            /* int32 progress */
    LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED = 4,    /* lqSVR_PLAYER_STREAMID_S */
    LQ_SVR_PLAYER_EVENT_SEEK_FINISHED = 5,       /* int32 */
    LQ_SVR_PLAYER_EVENT_CODETYPE_CHANGED = 6,    /* two int32 */
    LQ_SVR_PLAYER_EVENT_DOWNLOAD_PROGRESS = 7,   /* int32 */
    LQ_SVR_PLAYER_EVENT_BUFFER_STATE = 8,        /* lqSVR_PLAYER_BUFFER_STATE_S */
    LQ_SVR_PLAYER_EVENT_FIRST_FRAME_TIME = 9,    /* int32 ms */
    LQ_SVR_PLAYER_EVENT_FIRST_FRAME_AFTER_SEEK = 10,
    LQ_SVR_PLAYER_EVENT_ERROR = 11,              /* uint8 error */
    LQ_SVR_PLAYER_EVENT_NETWORK = 12,            /* lqSVR_PLAYER_NETWORK_INFO_S */
    LQ_SVR_PLAYER_EVENT_DOWNLOAD_FINISH = 13,
    LQ_SVR_PLAYER_EVENT_UPDATE_FILE_INFO = 15,
    LQ_SVR_PLAYER_EVENT_NETWORKBRANDWIDTH = 17,  /* int32 kbps */
    LQ_SVR_PLAYER_EVENT_NORM_SWITCH = 18,        /* two int32: width, height */
    LQ_SVR_PLAYER_EVENT_PMT_CHANGED = 19,
    LQ_SVR_PLAYER_EVENT_PAT_CHANGED = 20,
    LQ_SVR_PLAYER_EVENT_MPEGTS_PIDCHANGED = 21,  /* lqSVR_PLAYER_PIDCHANGED_S */
    LQ_SVR_PLAYER_EVENT_AUDIO_ONLY_PASSTHROUGH = 22,
    LQ_SVR_PLAYER_EVENT_DO_NOTHING = 101,
    LQ_SVR_PLAYER_EVENT_SEEK_START = 109,        /* int32 current time */
    LQ_SVR_PLAYER_EVENT_BLURREDSCREEN_START = 110,
    LQ_SVR_PLAYER_EVENT_BLURREDSCREEN_END = 111, /* int32 ratio */
    LQ_SVR_PLAYER_EVENT_AUDIO_FIRST_FRAME = 113,
    LQ_SVR_PLAYER_EVENT_MIRACAST_REPORT = 114,   /* int32 */
    LQ_SVR_PLAYER_EVENT_BLACK_EDGE_INFO = 115,
    LQ_SVR_PLAYER_EVENT_PTS_DIFF = 116,
    LQ_SVR_PLAYER_EVENT_AUDIO_DISFLUENCY = 117,
    LQ_SVR_PLAYER_EVENT_VIDEO_DISFLUENCY = 118,
    LQ_SVR_PLAYER_EVENT_BUTT = 124,
} LQ_SVR_PLAYER_EVENT_E;

/* Parameters of LQ_SVR_PLAYER_GetParam / SetParam and the type they carry. */
typedef enum {
    LQ_SVR_PLAYER_ATTR_STREAMID = 0,     /* lqSVR_PLAYER_STREAMID_S */
    LQ_SVR_PLAYER_ATTR_WINDOW_HDL = 1,   /* uint32 window handle */
    LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL = 2, /* uint32 AV play handle */
    LQ_SVR_PLAYER_ATTR_VOLUME = 3,       /* int32 */
    LQ_SVR_PLAYER_ATTR_SO_HDL = 4,       /* uint32 subtitle output handle */
    LQ_SVR_PLAYER_ATTR_AUDTRACK_HDL = 5, /* uint32 audio track handle */
    LQ_SVR_PLAYER_ATTR_SYNC = 6,         /* lqSVR_PLAYER_SYNC_S */
    LQ_SVR_PLAYER_ATTR_VSINK = 7,        /* lqSVR_VSINK_S* (set only) */
    LQ_SVR_PLAYER_ATTR_FREEZE_MODE = 8,  /* int32 window switch mode */
    LQ_SVR_PLAYER_ATTR_BUTT
} LQ_SVR_PLAYER_ATTR_E;

/* Stream selection (8 bytes): 0xFFFF means none. */
typedef struct {
    uint16_t u16ProgramId;
    uint16_t u16VidStreamId;
    uint16_t u16AudStreamId;
    uint16_t u16SubStreamId;
} lqSVR_PLAYER_STREAMID_S;

/* Synchronisation offsets (20 bytes). */
typedef struct {
    int32_t s32AudioOffset;
    int32_t s32VideoOffset;
    int32_t s32SubtitleOffset;
    int32_t s32Reserved[2];
} lqSVR_PLAYER_SYNC_S;

/* Player information (20 bytes; the position is not 8-aligned on the target). */
#pragma pack(push, 4)
typedef struct {
    uint32_t eStatus;            /* 0: LQ_SVR_PLAYER_STATE_E */
    int64_t s64PlayTime;         /* 4: position in ms */
    uint32_t u32Progress;        /* 12 */
    int32_t s32Speed;            /* 16: 1/1024 units */
} LQ_SVR_PLAYER_INFO_S;
#pragma pack(pop)

/* Event record handed to the event callback. */
typedef struct {
    int32_t eEvent;              /* LQ_SVR_PLAYER_EVENT_E */
    uint32_t u32DataLen;
    void* pvData;                /* null for events without data */
} lqSVR_PLAYER_EVENT_S;

typedef int32_t (*LQ_SVR_PLAYER_EVENT_FN)(uint32_t hPlayer, lqSVR_PLAYER_EVENT_S* pstEvent);

/* Data of LQ_SVR_PLAYER_EVENT_BUFFER_STATE. */
typedef struct {
    int32_t eType;               /* 0 empty, 1 start, 2 end, 3 full, 4 enough, 5/6 unload */
    int32_t s32Reserved;
    int64_t s64BufferedBytes;    /* 8 */
} lqSVR_PLAYER_BUFFER_STATE_S;

/* Data of LQ_SVR_PLAYER_EVENT_NETWORK. */
typedef struct {
    uint8_t au8Reserved[32];
    int32_t s32Code;             /* 32: e.g. HTTP status */
    int32_t eType;               /* 36 */
} lqSVR_PLAYER_NETWORK_INFO_S;

/* Data of LQ_SVR_PLAYER_EVENT_MPEGTS_PIDCHANGED. */
typedef struct {
    uint32_t au32Reserved[5];
    int64_t* ps64Position;       /* position at which the pids changed (ms) */
} lqSVR_PLAYER_PIDCHANGED_S;

/* Frame handed through the video sink hooks (88 bytes, words only). */
typedef struct {
    int32_t s32Width;            /* 0: crop right on queue */
    int32_t s32Height;           /* 4: crop bottom on queue */
    int32_t s32Stride;           /* 8 */
    int32_t s32Format;           /* 12 */
    int32_t s32Fd;               /* 16: buffer key in memory mode 1 */
    int32_t s32PhyAddr;          /* 20: buffer key otherwise */
    int32_t s32Word24;
    int32_t s32Word28;
    int32_t s32Word32;
    int32_t s32Word36;
    int32_t s32Word40;
    int32_t s32Rotation;         /* 44: degrees */
    int32_t s32Flip;             /* 48 */
    int32_t s32Word52;
    int64_t s64Pts;              /* 56 */
    int32_t as32Reserved[6];
} LQ_SVR_PICTURE_S;

/* Video sink hooks the middleware calls on its own threads; each gets the record itself. */
typedef struct lqSVR_VSINK_S lqSVR_VSINK_S;
struct lqSVR_VSINK_S {
    int32_t (*cancel)(lqSVR_VSINK_S* pstSink, LQ_SVR_PICTURE_S* pstPics, uint32_t u32Count);
    int32_t (*dequeue)(lqSVR_VSINK_S* pstSink, LQ_SVR_PICTURE_S* pstPics, uint32_t u32Count);
    int32_t (*prepare)(lqSVR_VSINK_S* pstSink, LQ_SVR_PICTURE_S* pstPic);
    int32_t (*queue)(lqSVR_VSINK_S* pstSink, LQ_SVR_PICTURE_S* pstPic);
    int32_t (*control)(lqSVR_VSINK_S* pstSink, uint32_t u32Cmd, ...);
};

/* Creation parameters (84 bytes of words on the target). */
typedef struct {
    uint32_t u32Word0;           /* 0: 0 */
    uint32_t u32Word4;           /* 4: 3 */
    uint32_t u32Word8;
    uint32_t u32Word12;
    uint32_t u32ScreenWidth;     /* 16 */
    uint32_t u32ScreenHeight;    /* 20 */
    uint32_t u32Word24;          /* 24: 100 */
    uint32_t u32Word28;
    lqSVR_VSINK_S* pstVSink;     /* 32: null without a video sink */
    int32_t s32Word36;           /* 36: -1 */
    uint32_t u32Word40;
    uint32_t u32VidErrorCoverMode; /* 44 */
    uint32_t u32Word48;
    uint32_t hWindow;            /* 52 */
    uint32_t u32Word56;
    uint32_t u32SubScreen;       /* 60 */
    int32_t hAudioDevice;        /* 64 */
    int32_t hVideoDevice;        /* 68 */
    uint32_t u32Word72;
    uint32_t u32DisableSetWinRect; /* 76: sideband */
    uint32_t u32WindowType;      /* 80 */
} lqSVR_PLAYER_PARAM_S;

/* Media record (135180 bytes on the target). */
typedef struct {
    char aszUrl[LQ_SVR_PLAYER_URL_LEN];                                /* 0 */
    int32_t s32PlayMode;                                               /* 4096 */
    uint32_t u32ExtSubNum;                                             /* 4100 */
    char aszExtSubUrl[LQ_SVR_PLAYER_EXT_SUB_MAX][LQ_SVR_PLAYER_URL_LEN]; /* 4104 */
    char* pszHeaders;                                                  /* 135176 */
} lqSVR_PLAYER_MEDIA_S;

/* Metadata item (command 6). */
typedef enum {
    LQ_SVR_PLAYERKVP_INT32 = 2,
    LQ_SVR_PLAYERKVP_INT64 = 3,
    LQ_SVR_PLAYERKVP_STRING = 5,
} LQ_SVR_PLAYERKVP_TYPE_E;

typedef struct {
    const char* pszKey;
    uint32_t eValueType;         /* LQ_SVR_PLAYERKVP_TYPE_E */
    union {
        const char* pszValue;
        int32_t s32Value;
        int64_t s64Value;
    } unValue;
    uint32_t u32ValueLen;        /* bytes of a string value */
    uint32_t u32Reserved;
} LQ_SVR_PLAYERKVP_S;

/* Result of command 6: the caller frees pstKvp and pvBuffer with free(). */
typedef struct {
    LQ_SVR_PLAYERKVP_S* pstKvp;
    uint32_t u32KvpUsedNum;
    uint32_t u32KvpNum;
    void* pvBuffer;
    uint32_t au32Reserved[2];
} LQ_SVR_PLAYER_METADATA_S;

/* Thumbnail exchanged through commands 7 and 8. */
typedef struct {
    uint8_t u8PixFmt;            /* 0 */
    uint8_t au8Reserved1[7];
    int64_t s64TimeMs;           /* 8 */
    int32_t s32SeekFlag;         /* 16 */
    int32_t s32Reserved20;       /* 20: 0 */
    int32_t s32Width;            /* 24 */
    int32_t s32Height;           /* 28 */
    int32_t s32Extra;            /* 32 */
    int32_t s32LineSize;         /* 36 */
    int32_t as32Reserved40[3];
    uint8_t* pu8Data;            /* 52 on the target */
    int32_t as32Reserved[4];
} LQ_SVR_PLAYER_THUMBNAIL_S;

int32_t LQ_SVR_PLAYER_Init(uint32_t u32Flags);
int32_t LQ_SVR_PLAYER_Deinit(void);
int32_t LQ_SVR_PLAYER_EnableDbg(uint32_t bEnable);
/* Four bytes: major, minor, revision, step. */
int32_t LQ_SVR_PLAYER_GetVersion(uint8_t au8Version[4]);
/* Registers a demuxer plug-in library by name (dlopen); UnRegister(0, 0) drops them all. */
int32_t LQ_SVR_PLAYER_RegisterDynamic(uint32_t eType, const char* pszLibName);
int32_t LQ_SVR_PLAYER_UnRegisterDynamic(uint32_t eType, const char* pszLibName);

int32_t LQ_SVR_PLAYER_Create(const lqSVR_PLAYER_PARAM_S* pstParam, uint32_t* phPlayer);
/* Waits for event callbacks already running for this player. */
int32_t LQ_SVR_PLAYER_Destroy(uint32_t hPlayer);
int32_t LQ_SVR_PLAYER_RegCallback(uint32_t hPlayer, LQ_SVR_PLAYER_EVENT_FN pfnCallback);
int32_t LQ_SVR_PLAYER_SetMedia(uint32_t hPlayer, uint32_t eType, const lqSVR_PLAYER_MEDIA_S* pstMedia);
int32_t LQ_SVR_PLAYER_Play(uint32_t hPlayer);
int32_t LQ_SVR_PLAYER_Pause(uint32_t hPlayer);
int32_t LQ_SVR_PLAYER_Resume(uint32_t hPlayer);
int32_t LQ_SVR_PLAYER_Stop(uint32_t hPlayer);
/* Position in ms; only -1 answers are failures. */
int32_t LQ_SVR_PLAYER_Seek(uint32_t hPlayer, int64_t s64TimeMs);
/* Speed: forward positive, backward negative (units as the caller chooses them). */
int32_t LQ_SVR_PLAYER_TPlay(uint32_t hPlayer, int32_t s32Speed);
int32_t LQ_SVR_PLAYER_GetPlayerInfo(uint32_t hPlayer, LQ_SVR_PLAYER_INFO_S* pstInfo);
/* Hands out the middleware's own file information; valid until the next SetMedia or Destroy. */
int32_t LQ_SVR_PLAYER_GetFileInfo(uint32_t hPlayer, LQ_FORMAT_FILE_INFO_S** ppstFileInfo);
int32_t LQ_SVR_PLAYER_GetParam(uint32_t hPlayer, uint32_t eAttr, void* pArg);
int32_t LQ_SVR_PLAYER_SetParam(uint32_t hPlayer, uint32_t eAttr, const void* pArg);
int32_t LQ_SVR_PLAYER_Invoke(uint32_t hPlayer, uint32_t eCmd, void* pArg);

/* Metadata retriever: -1 is failure. */
int32_t LQ_SVR_PLAYER_CreateMetaRetriever(const lqSVR_PLAYER_PARAM_S* pstParam,
                                          const lqSVR_PLAYER_MEDIA_S* pstMedia, uint32_t* phPlayer);
int32_t LQ_SVR_PLAYER_DestroyMetaRetriever(uint32_t hPlayer);

#ifdef __cplusplus
}
#endif

#endif /* LQ_SVR_PLAYER_H */
