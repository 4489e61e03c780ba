// Helpers over the player middleware: default buffering, underrun, seek, Dolby, trick-play and
// HLS settings from system properties, external timed text, stream selection, the deep copy of
// the middleware's file information and packet-loss statistics.
#pragma once

#include <stdint.h>

#include <utils/String16.h>
#include <utils/String8.h>

#include "lq_svr_player.h"

namespace android {

struct LqBufferSettings {
    int32_t initialMark;  // ms; 0 or less: unset
    int32_t resumeMark;   // ms; 0 or less: unset
};

class LqPlayerExt {
public:
    static int32_t BufferSettingSetDefaultConfig(uint32_t handle, const char* url, int& underrun,
                                                 LqBufferSettings marks);
    static int32_t BufferSettingSetDefaultBufferCfg(uint32_t handle, LqBufferSettings marks);
    static int32_t BufferSettingSetDefaultUnderRunCfg(uint32_t handle, const char* url, int& underrun);
    static int32_t BufferSettingSetDefaultPrepareCfg(uint32_t handle, LqBufferSettings marks);
    static int32_t SetDefaultMode(uint32_t handle);
    static int32_t SetHlsDefaultConfig(uint32_t handle, const char* url, int32_t hlsStartMode);
    static int32_t SetSeekMode(uint32_t handle);
    static int32_t SetDolbyMode(uint32_t handle);
    static int32_t SetTplayMode(uint32_t handle);
    static bool IsTimeShiftHlsStream(const char* url);
    static int32_t GetHlsStartIndex(const char* url);

    static int32_t GetStereoVideoFmt(uint32_t handle, int* format);
    static int32_t SelectAudioTrack(uint32_t handle, int index);
    static int32_t AddExtTimedText(uint32_t handle, const String16& path);
    static int32_t AddExtTimedTextStream(uint32_t handle, const String8& path);
    static int32_t SetSubFontEncode(uint32_t handle, int32_t codeType);
    static int32_t GetPacketLostInfo(uint32_t handle, LQ_FORMAT_PKT_LOSE_INFO_S& video,
                                     LQ_FORMAT_PKT_LOSE_INFO_S& audio);
    static int32_t Pid2Index(uint32_t handle, uint32_t program, uint32_t videoId, uint32_t audioId,
                             lqSVR_PLAYER_STREAMID_S& ids);

    // Deep copy. The destination is a cleared record (allocate it with
    // new (std::nothrow) LQ_FORMAT_FILE_INFO_S()); FileInfoDelete frees the arrays and it.
    // The program `program` of the file information, or null (no information, no program
    // records, or an index past them).
    static const LQ_FORMAT_PROGRAM_INFO_S* ProgramOf(const LQ_FORMAT_FILE_INFO_S* info, uint32_t program);
    // The current program of the stream ids, or null likewise.
    static const LQ_FORMAT_PROGRAM_INFO_S* CurrentProgramOf(const LQ_FORMAT_FILE_INFO_S* info,
                                                          const lqSVR_PLAYER_STREAMID_S& ids) {
        return ProgramOf(info, ids.u16ProgramId);
    }
    // A used count of 0xFFFFFFFF marks a malformed metadata record.
    static bool IsMalformedMetadata(const LQ_SVR_PLAYER_METADATA_S& metadata) {
        return metadata.u32KvpUsedNum == 0xFFFFFFFFu;
    }
    // The items of a metadata record that may be read: none when it has no item array or is
    // malformed.
    static uint32_t MetadataItemCount(const LQ_SVR_PLAYER_METADATA_S& metadata) {
        return metadata.pstKvp == nullptr || IsMalformedMetadata(metadata) ? 0 : metadata.u32KvpUsedNum;
    }
    static int32_t FileInfoAllocAndCopy(LQ_FORMAT_FILE_INFO_S* destination, const LQ_FORMAT_FILE_INFO_S* source);
    static void FileInfoDelete(LQ_FORMAT_FILE_INFO_S** copy);
    // Removes the companion streams that wrapped audio streams carry (the record is passed by
    // value; its program array is shared with the caller's copy).
    static void FileInfoDeleteAudioSubStrem(LQ_FORMAT_FILE_INFO_S copy);
    static int32_t DeleteAudioStream(LQ_FORMAT_PROGRAM_INFO_S* program, uint32_t count);
};

}  // namespace android
