// Worker stage of the invoke protocol: the handler families and the command table they serve.
//
// Every handler takes no arguments and returns int32: it reads its request and writes its reply
// through the parcels that Invoke binds to the family object for the length of one call. The
// returned value is only logged; the client sees what the handler wrote into the reply.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <binder/Parcel.h>
#include <utils/RefBase.h>

#include "CmdType.h"
#include "InvokePlayer.h"

namespace android {

// The handlers in the order of the class's table of virtual operations (after the destructor):
// audio, video, subtitle, the two that no family takes, player. The three IPTV handlers follow
// them and are declared on their own, because the base class implements them.
#define LQ_INVOKE_AUDIO_HANDLERS(X) \
    X(AudioSetMuteStatus)           \
    X(AudioGetMuteStatus)           \
    X(AudioSetChannelMode)          \
    X(AudioGetChannelMode)          \
    X(AudioSetTrackPid)             \
    X(AudioGetTrackPid)             \
    X(AudioGetVolume)               \
    X(AudioGetInfo)

#define LQ_INVOKE_VIDEO_HANDLERS(X) \
    X(VideoSetFrameMode)            \
    X(VideoGetFrameMode)            \
    X(VideoSetCvrs)                 \
    X(VideoGetCvrs)                 \
    X(VideoSetFreezeMode)           \
    X(VideoGetFreezeMode)           \
    X(VideoSetSurfaceRatio)         \
    X(VideoGetInfo)                 \
    X(VideoSetDisplay3DFormat)      \
    X(VideoGetDisplay3DFormat)      \
    X(VideoSetOutRange)             \
    X(VideoSetZOrderCmd)            \
    X(VideoSetWinInputRect)         \
    X(VideoGetRotation)             \
    X(VideoSetRotation)             \
    X(VideoGetHdrType)

#define LQ_INVOKE_SUBTITLE_HANDLERS(X) \
    X(SubtitleSetId)                   \
    X(SubtitleGetId)                   \
    X(SubtitleGetInfo)                 \
    X(SubtitleFontSetSize)             \
    X(SubtitleFontGetSize)             \
    X(SubtitleFontSetPosition)         \
    X(SubtitleFontGetPosition)         \
    X(SubtitleFontSetAlignment)        \
    X(SubtitleFontGetAlignment)        \
    X(SubtitleFontSetColor)            \
    X(SubtitleFontGetColor)            \
    X(SubtitleFontSetBackcolor)        \
    X(SubtitleFontGetBackcolor)        \
    X(SubtitleFontSetShadow)           \
    X(SubtitleFontGetShadow)           \
    X(SubtitleFontSetHollow)           \
    X(SubtitleFontGetHollow)           \
    X(SubtitleFontSetSpace)            \
    X(SubtitleFontGetSpace)            \
    X(SubtitleFontSetLineSpace)        \
    X(SubtitleFontGetLineSpace)        \
    X(SubtitleFontSetPath)             \
    X(SubtitleFontGetPath)             \
    X(SubtitleFontSetEncode)           \
    X(SubtitleFontGetEncode)           \
    X(SubtitleFontSetTimeSync)         \
    X(SubtitleFontGetTimeSync)         \
    X(SubtitleFontSetExtraName)        \
    X(SubtitleFontSetStyle)            \
    X(SubtitleFontGetStyle)            \
    X(SubtitleSetDisable)              \
    X(SubtitleGetDisable)              \
    X(SubtitleGetIsBmpType)            \
    X(SubtitleSetConfigPath)           \
    X(SubtitleSet3DCutMethod)

// Declared by the base class and taken by no family.
#define LQ_INVOKE_UNUSED_HANDLERS(X) \
    X(InvokeReserved1)               \
    X(InvokeReserved2)

#define LQ_INVOKE_PLAYER_HANDLERS(X)     \
    X(PlayerSetAvSyncMode)               \
    X(PlayerGetAvSyncMode)               \
    X(PlayerGetTplay)                    \
    X(PlayerGetFileInfo)                 \
    X(PlayerSetProgramPid)               \
    X(PlayerGetProgramPid)               \
    X(PlayerSetVolumeLock)               \
    X(PlayerGetVolumeLock)               \
    X(PlayerGetAvPlayHandle)             \
    X(PlayerSetStopFastPlay)             \
    X(PlayerSetForword)                  \
    X(PlayerSetRewind)                   \
    X(PlayerGetAudioTrackCount)          \
    X(PlayerGetProgramCount)             \
    X(PlayerGetSourceType)               \
    X(PlayerSetDashBitRate)              \
    X(PlayerHlsGetStreamNum)             \
    X(PlayerGetDownloadSpeed)            \
    X(PlayerHlsGetStreamInfo)            \
    X(PlayerHlsGetSegmentInfo)           \
    X(PlayerHlsGetM3u8Info)              \
    X(PlayerHlsSetStreamId)              \
    X(PlayerSetBufferSizeCfg)            \
    X(PlayerGetBufferSizeCfg)            \
    X(PlayerSetBufferTimeCfg)            \
    X(PlayerGetBufferTimeCfg)            \
    X(PlayerGetBufferStatus)             \
    X(PlayerSetBufferMaxSize)            \
    X(PlayerGetBufferMaxSize)            \
    X(PlayerSetDolbyRangeInfo)           \
    X(PlayerGetDolbyInfo)                \
    X(PlayerSetAvSyncStartRegion)        \
    X(PlayerSetAudioDacDectEnable)       \
    X(PlayerSetDolbyDrcMode)             \
    X(PlayerSetVideoWinFreezeMode)       \
    X(PlayerSetVideoFreeRun)             \
    X(PlayerSetVideoLowDelay)            \
    X(PlayerSetTplayMode)                \
    X(PlayerSetThumbnailRestrict)        \
    X(PlayerSetHdrMode)                  \
    X(PlayerGetAudioDtsm6Info)           \
    X(PlayerSetAppHoldConnMode)          \
    X(PlayerGetExtFileInfo)              \
    X(PlayerSetFlushBuffer)              \
    X(PlayerSetServerPlaySpeed)          \
    X(PlayerSetAudioTrackByPid)          \
    X(PlayerSetSubtitleTrackByPid)       \
    X(PlayerGetPacketLostInfo)           \
    X(PlayerSetTrickPlaySpeed)           \
    X(PlayerSetDtsDrcMode)               \
    X(PlayerGetAudioChannelMode)         \
    X(PlayerGetDemuxerName)              \
    X(PlayerGetIpPort)                   \
    X(PlayerSetNormalPlaySpeed)          \
    X(PlayerGetNormalPlaySpeed)          \
    X(PlayerGetVideoAspect)              \
    X(PlayerGetVideoRatio)               \
    X(PlayerGetVideoSampleType)          \
    X(PlayerGetAvDiffTime)               \
    X(PlayerGetVideoBufferSize)          \
    X(PlayerGetAudioBufferSize)          \
    X(PlayerSetVideoLowDelayDynamically) \
    X(PlayerSetBlackEdgeDetectEnable)    \
    X(PlayerSetBlackEdgeCrop)            \
    X(PlayerGetBlackEdgeInfo)            \
    X(PlayerGetErrFrameCnt)

#define LQ_INVOKE_IPTV_HANDLERS(X) \
    X(IptvSetTolvAudioChannel)     \
    X(IptvSetStreamId)             \
    X(IptvGetStreamId)

// Every handler that answers "not implemented" in the base class, in slot order.
#define LQ_INVOKE_DEFAULT_HANDLERS(X) \
    LQ_INVOKE_AUDIO_HANDLERS(X)       \
    LQ_INVOKE_VIDEO_HANDLERS(X)       \
    LQ_INVOKE_SUBTITLE_HANDLERS(X)    \
    LQ_INVOKE_UNUSED_HANDLERS(X)      \
    LQ_INVOKE_PLAYER_HANDLERS(X)

class InvokeCommand : public RefBase {
public:
    using Handler = int32_t (InvokeCommand::*)();

    InvokeCommand(InvokePlayer* player, int32_t instIndex)
        : m_player(player), m_instIndex(instIndex) {}

    // Binds the two parcels to this object, runs the handler (a virtual call), unbinds them and
    // answers the handler's result; -1 without a call when the reply or the player is missing.
    int32_t Invoke(Handler handler, const Parcel* request, Parcel* reply);
    void InitParcel(const Parcel* request, Parcel* reply);
    void DeinitParcel();

    // Default of every handler: -38, nothing written.
#define LQ_INVOKE_DECLARE(name) virtual int32_t name();
    LQ_INVOKE_DEFAULT_HANDLERS(LQ_INVOKE_DECLARE)
#undef LQ_INVOKE_DECLARE

    // IPTV handlers, the same for every family.
    virtual int32_t IptvSetTolvAudioChannel();
    virtual int32_t IptvSetStreamId();
    virtual int32_t IptvGetStreamId();

    InvokePlayer* GetPlayer() const { return m_player; }
    int32_t GetInstIndex() const { return m_instIndex; }
    const Parcel* GetRequest() const { return m_request; }
    Parcel* GetReply() const { return m_reply; }

protected:
    ~InvokeCommand() override = default;

    InvokePlayer* m_player;
    const Parcel* m_request = nullptr;   // null between commands
    Parcel* m_reply = nullptr;           // null between commands
    int32_t m_instIndex;
};

// The families. Each takes the handlers that its rows of the command table name; until a
// family implements one, the base class answers it.
class VidInvokeCommand : public InvokeCommand {
public:
    VidInvokeCommand(InvokePlayer* player, int32_t instIndex) : InvokeCommand(player, instIndex) {}
};

class AudInvokeCommand : public InvokeCommand {
public:
    AudInvokeCommand(InvokePlayer* player, int32_t instIndex) : InvokeCommand(player, instIndex) {}
};

class SubInvokeCommand : public InvokeCommand {
public:
    SubInvokeCommand(InvokePlayer* player, int32_t instIndex) : InvokeCommand(player, instIndex) {}
};

class PlayerInvokeCommand : public InvokeCommand {
public:
    PlayerInvokeCommand(InvokePlayer* player, int32_t instIndex) : InvokeCommand(player, instIndex) {}
};

enum InvokeFamily : int32_t {
    INVOKE_FAMILY_BASE = 0,
    INVOKE_FAMILY_VIDEO = 1,
    INVOKE_FAMILY_AUDIO = 2,
    INVOKE_FAMILY_SUBTITLE = 3,
    INVOKE_FAMILY_PLAYER = 4,
};

// One row of the command table.
struct InvokeTableEntry {
    int32_t id;                       // CmdTypeE
    int32_t family;                   // InvokeFamily
    InvokeCommand::Handler handler;   // null: reserved id without a handler
};

constexpr size_t kInvokeTableSize = 134;
extern const InvokeTableEntry g_invokeTable[kInvokeTableSize];
extern const size_t g_invokeTableSize;

// The row of an id, or null; searched from the first row.
const InvokeTableEntry* FindInvokeEntry(int32_t id);

}  // namespace android
