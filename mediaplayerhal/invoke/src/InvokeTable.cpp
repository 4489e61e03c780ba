// The command table of the worker stage: one row per command id, searched from the top.
#include "InvokeCommand.h"

namespace android {

namespace {

// The handler name is pasted after &InvokeCommand::, so a row holds a pointer to a member of
// InvokeCommand, and fn has to be visible in that class and not merely in one derived from it. A
// misspelt or undeclared handler stops the build instead of failing when the command arrives.
#define VID(id, fn) {id, INVOKE_FAMILY_VIDEO, &InvokeCommand::fn}
// The family comes from the macro chosen for the row, not from the id. CMD_SET_AUDIO_TRACK_PID is
// an AUD row while CMD_SET_AUDIO_TRACK_BY_PID is a PLY row, so go by the macro and not by the id's
// name when a row is added or moved.
#define AUD(id, fn) {id, INVOKE_FAMILY_AUDIO, &InvokeCommand::fn}
#define SUB(id, fn) {id, INVOKE_FAMILY_SUBTITLE, &InvokeCommand::fn}
// Two ids may share one handler: CMD_GET_HLS_DOWNLOAD_SPEED and CMD_GET_DOWNLOAD_SPEED both lead
// to PlayerGetDownloadSpeed, so a change to the reply of that method reaches the callers of either
// id.
#define PLY(id, fn) {id, INVOKE_FAMILY_PLAYER, &InvokeCommand::fn}
#define BAS(id, fn) {id, INVOKE_FAMILY_BASE, &InvokeCommand::fn}
// Makes a row that is known but has no handler. FindInvokeEntry returns such a row like any other,
// so a caller has to test the handler for null before calling through it; a non-null row alone
// does not mean the command can run. The family is an argument here because reserved ids occur in
// several families.
#define RESERVED(id, family) {id, family, nullptr}

}  // namespace

// The size is fixed by kInvokeTableSize, so a row added or removed needs that constant changed
// with it. One row too many does not compile. One too few compiles, and the language fills the
// rest with zeroed rows, whose id 0 and null handler would then answer a search for id 0. The
// order of rows matters only for a repeated id, where the upper row hides the lower one.
const InvokeTableEntry g_invokeTable[kInvokeTableSize] = {
    // video
    VID(CMD_SET_VIDEO_FRAME_MODE, VideoSetFrameMode),
    VID(CMD_GET_VIDEO_FRAME_MODE, VideoGetFrameMode),
    VID(CMD_SET_VIDEO_CVRS, VideoSetCvrs),
    VID(CMD_GET_VIDEO_CVRS, VideoGetCvrs),
    RESERVED(CMD_RESERVED_5324, INVOKE_FAMILY_VIDEO),
    VID(CMD_SET_VIDEO_Z_ORDER, VideoSetZOrderCmd),
    VID(CMD_SET_VIDEO_WIN_INPUT_RECT, VideoSetWinInputRect),
    VID(CMD_SET_VIDEO_SURFACE_RATIO, VideoSetSurfaceRatio),
    RESERVED(CMD_RESERVED_5027, INVOKE_FAMILY_VIDEO),
    VID(CMD_SET_VIDEO_ROTATION, VideoSetRotation),
    VID(CMD_GET_VIDEO_ROTATION, VideoGetRotation),
    VID(CMD_SET_VIDEO_FREEZE_MODE, VideoSetFreezeMode),
    VID(CMD_GET_VIDEO_FREEZE_MODE, VideoGetFreezeMode),
    VID(CMD_SET_VIDEO_OUT_RANGE, VideoSetOutRange),
    VID(CMD_GET_VIDEO_INFO, VideoGetInfo),
    VID(CMD_SET_VIDEO_DISPLAY_3D_FORMAT, VideoSetDisplay3DFormat),
    VID(CMD_GET_VIDEO_DISPLAY_3D_FORMAT, VideoGetDisplay3DFormat),
    VID(CMD_GET_VIDEO_HDR_TYPE, VideoGetHdrType),
    // audio
    AUD(CMD_SET_AUDIO_MUTE_STATUS, AudioSetMuteStatus),
    AUD(CMD_GET_AUDIO_MUTE_STATUS, AudioGetMuteStatus),
    AUD(CMD_GET_AUDIO_VOLUME, AudioGetVolume),
    AUD(CMD_SET_AUDIO_CHANNEL_MODE, AudioSetChannelMode),
    AUD(CMD_GET_AUDIO_CHANNEL_MODE, AudioGetChannelMode),
    AUD(CMD_SET_AUDIO_TRACK_PID, AudioSetTrackPid),
    AUD(CMD_GET_AUDIO_TRACK_PID, AudioGetTrackPid),
    AUD(CMD_GET_AUDIO_INFO, AudioGetInfo),
    // subtitle
    SUB(CMD_SET_SUB_ID, SubtitleSetId),
    SUB(CMD_GET_SUB_ID, SubtitleGetId),
    SUB(CMD_GET_SUB_INFO, SubtitleGetInfo),
    SUB(CMD_SET_SUB_FONT_SIZE, SubtitleFontSetSize),
    SUB(CMD_GET_SUB_FONT_SIZE, SubtitleFontGetSize),
    SUB(CMD_SET_SUB_FONT_POSITION, SubtitleFontSetPosition),
    SUB(CMD_GET_SUB_FONT_POSITION, SubtitleFontGetPosition),
    SUB(CMD_SET_SUB_FONT_ALIGNMENT, SubtitleFontSetAlignment),
    SUB(CMD_GET_SUB_FONT_ALIGNMENT, SubtitleFontGetAlignment),
    SUB(CMD_SET_SUB_FONT_COLOR, SubtitleFontSetColor),
    SUB(CMD_GET_SUB_FONT_COLOR, SubtitleFontGetColor),
    SUB(CMD_SET_SUB_FONT_BACKCOLOR, SubtitleFontSetBackcolor),
    SUB(CMD_GET_SUB_FONT_BACKCOLOR, SubtitleFontGetBackcolor),
    SUB(CMD_SET_SUB_FONT_SHADOW, SubtitleFontSetShadow),
    SUB(CMD_GET_SUB_FONT_SHADOW, SubtitleFontGetShadow),
    SUB(CMD_SET_SUB_FONT_HOLLOW, SubtitleFontSetHollow),
    SUB(CMD_GET_SUB_FONT_HOLLOW, SubtitleFontGetHollow),
    SUB(CMD_SET_SUB_FONT_SPACE, SubtitleFontSetSpace),
    SUB(CMD_GET_SUB_FONT_SPACE, SubtitleFontGetSpace),
    SUB(CMD_SET_SUB_FONT_LINE_SPACE, SubtitleFontSetLineSpace),
    SUB(CMD_GET_SUB_FONT_LINE_SPACE, SubtitleFontGetLineSpace),
    SUB(CMD_SET_SUB_FONT_PATH, SubtitleFontSetPath),
    SUB(CMD_GET_SUB_FONT_PATH, SubtitleFontGetPath),
    SUB(CMD_SET_SUB_FONT_ENCODE, SubtitleFontSetEncode),
    SUB(CMD_GET_SUB_FONT_ENCODE, SubtitleFontGetEncode),
    SUB(CMD_SET_SUB_FONT_TIME_SYNC, SubtitleFontSetTimeSync),
    SUB(CMD_GET_SUB_FONT_TIME_SYNC, SubtitleFontGetTimeSync),
    SUB(CMD_SET_SUB_FONT_EXTRA_NAME, SubtitleFontSetExtraName),
    SUB(CMD_SET_SUB_FONT_STYLE, SubtitleFontSetStyle),
    SUB(CMD_GET_SUB_FONT_STYLE, SubtitleFontGetStyle),
    SUB(CMD_SET_SUB_DISABLE, SubtitleSetDisable),
    SUB(CMD_GET_SUB_DISABLE, SubtitleGetDisable),
    SUB(CMD_GET_SUB_IS_BMP_TYPE, SubtitleGetIsBmpType),
    SUB(CMD_SET_SUB_CONFIG_PATH, SubtitleSetConfigPath),
    SUB(CMD_SET_SUB_3D_CUT_METHOD, SubtitleSet3DCutMethod),
    // player
    RESERVED(CMD_RESERVED_5015, INVOKE_FAMILY_PLAYER),
    PLY(CMD_GET_FILE_INFO, PlayerGetFileInfo),
    PLY(CMD_GET_DEMUXER_NAME, PlayerGetDemuxerName),
    PLY(CMD_SET_AV_SYNC_MODE, PlayerSetAvSyncMode),
    PLY(CMD_GET_AV_SYNC_MODE, PlayerGetAvSyncMode),
    PLY(CMD_SET_VOLUME_ALWAYS_MUTE, PlayerSetVolumeLock),
    PLY(CMD_GET_VOLUME_ALWAYS_MUTE, PlayerGetVolumeLock),
    PLY(CMD_GET_AV_PLAY_HANDLE, PlayerGetAvPlayHandle),
    PLY(CMD_SET_STOP_FAST_PLAY, PlayerSetStopFastPlay),
    PLY(CMD_SET_TRICK_PLAY_SPEED, PlayerSetTrickPlaySpeed),
    PLY(CMD_SET_FORWARD, PlayerSetForword),
    PLY(CMD_SET_REWIND, PlayerSetRewind),
    RESERVED(CMD_RESERVED_5018, INVOKE_FAMILY_PLAYER),
    PLY(CMD_SET_TPLAY_MODE, PlayerSetTplayMode),
    PLY(CMD_GET_TPLAY, PlayerGetTplay),
    PLY(CMD_GET_AUDIO_TRACK_COUNT, PlayerGetAudioTrackCount),
    PLY(CMD_GET_PROGRAM_COUNT, PlayerGetProgramCount),
    PLY(CMD_GET_SOURCE_TYPE, PlayerGetSourceType),
    PLY(CMD_SET_DASH_BIT_RATE, PlayerSetDashBitRate),
    PLY(CMD_GET_HLS_STREAM_NUM, PlayerHlsGetStreamNum),
    PLY(CMD_GET_HLS_DOWNLOAD_SPEED, PlayerGetDownloadSpeed),
    PLY(CMD_GET_HLS_STREAM_INFO, PlayerHlsGetStreamInfo),
    PLY(CMD_GET_HLS_SEGMENT_INFO, PlayerHlsGetSegmentInfo),
    PLY(CMD_SET_HLS_STREAM_ID, PlayerHlsSetStreamId),
    PLY(CMD_GET_HLS_M3U8_INFO, PlayerHlsGetM3u8Info),
    PLY(CMD_SET_BUFFER_SIZE_CFG, PlayerSetBufferSizeCfg),
    PLY(CMD_GET_BUFFER_SIZE_CFG, PlayerGetBufferSizeCfg),
    PLY(CMD_SET_BUFFER_TIME_CFG, PlayerSetBufferTimeCfg),
    PLY(CMD_GET_BUFFER_TIME_CFG, PlayerGetBufferTimeCfg),
    PLY(CMD_GET_BUFFER_STATUS, PlayerGetBufferStatus),
    PLY(CMD_SET_BUFFER_MAX_SIZE, PlayerSetBufferMaxSize),
    PLY(CMD_GET_BUFFER_MAX_SIZE, PlayerGetBufferMaxSize),
    PLY(CMD_GET_DOWNLOAD_SPEED, PlayerGetDownloadSpeed),
    PLY(CMD_GET_DOLBY_INFO, PlayerGetDolbyInfo),
    PLY(CMD_SET_DOLBY_RANGE_INFO, PlayerSetDolbyRangeInfo),
    PLY(CMD_SET_DOLBY_DRC_MODE, PlayerSetDolbyDrcMode),
    PLY(CMD_SET_DTS_DRC_MODE, PlayerSetDtsDrcMode),
    PLY(CMD_GET_AUDIO_OUTPUT_CHANNEL_MODE, PlayerGetAudioChannelMode),
    PLY(CMD_SET_AV_SYNC_START_REGION, PlayerSetAvSyncStartRegion),
    PLY(CMD_SET_AUDIO_DAC_DECT_ENABLE, PlayerSetAudioDacDectEnable),
    PLY(CMD_SET_VIDEO_WIN_FREEZE_MODE, PlayerSetVideoWinFreezeMode),
    PLY(CMD_GET_AUDIO_DTSM6_INFO, PlayerGetAudioDtsm6Info),
    PLY(CMD_SET_VIDEO_FREE_RUN, PlayerSetVideoFreeRun),
    PLY(CMD_SET_VIDEO_LOW_DELAY, PlayerSetVideoLowDelay),
    PLY(CMD_SET_VIDEO_LOW_DELAY_DYNAMICALLY, PlayerSetVideoLowDelayDynamically),
    PLY(CMD_SET_BLACK_EDGE_DETECT_ENABLE, PlayerSetBlackEdgeDetectEnable),
    PLY(CMD_SET_BLACK_EDGE_CROP, PlayerSetBlackEdgeCrop),
    PLY(CMD_GET_BLACK_EDGE_INFO, PlayerGetBlackEdgeInfo),
    PLY(CMD_GET_IP_PORT, PlayerGetIpPort),
    PLY(CMD_SET_THUMBNAIL_RESTRICT, PlayerSetThumbnailRestrict),
    PLY(CMD_SET_HDR_MODE, PlayerSetHdrMode),
    PLY(CMD_GET_VIDEO_ASPECT, PlayerGetVideoAspect),
    PLY(CMD_GET_VIDEO_RATIO, PlayerGetVideoRatio),
    PLY(CMD_GET_VIDEO_SAMPLE_TYPE, PlayerGetVideoSampleType),
    PLY(CMD_GET_AV_DIFF_TIME, PlayerGetAvDiffTime),
    PLY(CMD_GET_VIDEO_BUFFER_SIZE, PlayerGetVideoBufferSize),
    PLY(CMD_GET_AUDIO_BUFFER_SIZE, PlayerGetAudioBufferSize),
    PLY(CMD_SET_APP_HOLD_CONN_MODE, PlayerSetAppHoldConnMode),
    PLY(CMD_SET_FLUSH_BUFFER, PlayerSetFlushBuffer),
    PLY(CMD_SET_SERVER_PLAY_SPEED, PlayerSetServerPlaySpeed),
    PLY(CMD_SET_AUDIO_TRACK_BY_PID, PlayerSetAudioTrackByPid),
    PLY(CMD_SET_SUBTITLE_TRACK_BY_PID, PlayerSetSubtitleTrackByPid),
    PLY(CMD_GET_PACKET_LOST_INFO, PlayerGetPacketLostInfo),
    PLY(CMD_GET_EXT_FILE_INFO, PlayerGetExtFileInfo),
    PLY(CMD_SET_NORMAL_PLAY_SPEED, PlayerSetNormalPlaySpeed),
    PLY(CMD_GET_NORMAL_PLAY_SPEED, PlayerGetNormalPlaySpeed),
    PLY(CMD_SET_PROGRAM_PID, PlayerSetProgramPid),
    PLY(CMD_GET_PROGRAM_PID, PlayerGetProgramPid),
    PLY(CMD_GET_ERR_FRAME_CNT, PlayerGetErrFrameCnt),
    // base (IPTV)
    BAS(CMD_SET_IPTV_TOLV_AUDIO_CHANNEL, IptvSetTolvAudioChannel),
    BAS(CMD_SET_IPTV_STREAM_ID, IptvSetStreamId),
    BAS(CMD_GET_IPTV_STREAM_ID, IptvGetStreamId),
    RESERVED(CMD_RESERVED_15000, INVOKE_FAMILY_BASE),
};

#undef VID
#undef AUD
#undef SUB
#undef PLY
#undef BAS
#undef RESERVED

// Equals the declared length of the array, not a count of the rows written out, so the search also
// runs over any row left zeroed at the end.
const size_t g_invokeTableSize = kInvokeTableSize;

// Returns a pointer into the constant table: the caller does not own it, must not free it, and may
// keep it for as long as the program runs. The search keeps no state and writes nothing, so calls
// do not disturb one another.
const InvokeTableEntry* FindInvokeEntry(int32_t id) {
    // The rows are grouped by family and not sorted by id, so a binary search would not work here.
    // An unknown id costs one comparison for each row of the table.
    for (size_t i = 0; i < g_invokeTableSize; ++i) {
        // The first match ends the search, and the family and handler are taken from that same
        // row, so the two cannot come from different entries.
        if (g_invokeTable[i].id == id) return &g_invokeTable[i];
    }
    // Null means that the id is in no row, which is a different answer from a reserved id, where a
    // row comes back with a null handler.
    return nullptr;
}

}  // namespace android
