// Static helpers that configure and query a middleware player through its handle. Tuning values
// start from built-in defaults, are adjusted by the caller's marks or the URL, and are then
// overridden by persist.vendor.media.lp system properties before being sent with
// LQ_SVR_PLAYER_Invoke. Track, subtitle and packet-loss calls first read the current stream ids
// and the file information, then check them against the program's stream lists before indexing.
// The last group makes, prunes and frees deep copies of the file information, and a copy made by
// FileInfoAllocAndCopy has to go back through FileInfoDelete.
#define LOG_TAG "LP_EXT"

#include "LqPlayerExt.h"

#include <log/log.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>

#include <cutils/properties.h>

#include "LqCommon.h"
#include "LqDrvAdpter.h"

namespace android {

namespace {

// Upper bound for the programs of a file and for each stream list of a program; larger counts are
// treated as bad data and not copied.
constexpr uint32_t kMaxStreams = 128;
constexpr int64_t kMiB = 1 << 20;
// Marks that no start index was chosen, so SetHlsDefaultConfig sends none. It is distinct from 0,
// which is a real index.
constexpr int32_t kHlsIndexUnset = -3;

// Passing "NULL" as the default tells an unset property apart from one set to 0. On false, *out
// keeps its value, so callers can leave their default in place. Text that doesn't start with a
// number reads as 0 and still counts as set.
bool ReadNumberProperty(const char* key, int64_t* out) {
    char value[PROPERTY_VALUE_MAX] = {0};
    PropertyGet(key, value, sizeof(value), "NULL");
    if (strcmp(value, "NULL") == 0) return false;
    *out = strtoll(value, nullptr, 10);
    return true;
}

bool ContainsNoCase(const char* haystack, const char* needle) { return strcasestr(haystack, needle) != nullptr; }

bool StartsNoCase(const char* value, const char* prefix) { return strncasecmp(value, prefix, strlen(prefix)) == 0; }

// The stream ids and the file information with a valid current program, or null.
const LQ_FORMAT_PROGRAM_INFO_S* CurrentProgram(uint32_t handle, lqSVR_PLAYER_STREAMID_S* ids) {
    // Zeroed first so the ids hold defined values even when the query below fails.
    memset(ids, 0, sizeof(*ids));
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, ids);
    if (ret != 0) {
        ALOGE("[%s:%d]LQ_SVR_PLAYER_GetParam failed, ret:0x%x", __FUNCTION__, __LINE__, ret);
        return nullptr;
    }
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    ret = LQ_SVR_PLAYER_GetFileInfo(handle, &info);
    // The file information is looked at only after a successful query; a failed query and an id
    // outside the program list both end as null.
    const LQ_FORMAT_PROGRAM_INFO_S* program =
            ret == 0 ? LqPlayerExt::CurrentProgramOf(info, *ids) : nullptr;
    if (program == nullptr) {
        ALOGE("[%s:%d]LQ_SVR_PLAYER_GetFileInfo failed", __FUNCTION__, __LINE__);
    }
    return program;
}

}  // namespace

// Bounds-checked lookup by position in the program array, not by a program number carried in the
// stream. The result points into info, so it is valid only as long as info is and must not be
// freed by the caller.
const LQ_FORMAT_PROGRAM_INFO_S* LqPlayerExt::ProgramOf(const LQ_FORMAT_FILE_INFO_S* info,
                                                      uint32_t program) {
    if (info == nullptr || info->pastProgramInfo == nullptr || program >= info->u32ProgramNum) {
        return nullptr;
    }
    return &info->pastProgramInfo[program];
}

namespace {

// Keeps pointer and count in step: either a new array with its count, or null with 0 for an empty,
// oversized or unallocatable list. The elements are copied bytewise, and the array comes from
// new[], so it needs delete[].
template <typename T>
T* CopyArray(const T* src, uint32_t count, uint32_t* outCount) {
    *outCount = 0;
    if (src == nullptr || count == 0 || count > kMaxStreams) return nullptr;
    T* dst = new (std::nothrow) T[count];
    if (dst == nullptr) return nullptr;
    memcpy(dst, src, sizeof(T) * count);
    *outCount = count;
    return dst;
}

}  // namespace

// Applies the three buffer settings in turn. A refusal by the player is only logged, since local
// files may not support these settings, and the result is 0 in any case. The underrun argument is
// both input and output.
int32_t LqPlayerExt::BufferSettingSetDefaultConfig(uint32_t handle, const char* url, int& underrun,
                                                   LqBufferSettings marks) {
    BufferSettingSetDefaultBufferCfg(handle, marks);
    BufferSettingSetDefaultUnderRunCfg(handle, url, underrun);
    BufferSettingSetDefaultPrepareCfg(handle, marks);
    return 0;
}

// Values are settled in layers: built-in time defaults, then the caller's marks, then the size
// defaults if the type property asks for them, then the single level properties. The returned code
// is that of the buffer configuration call; a failed maximum size is only logged.
int32_t LqPlayerExt::BufferSettingSetDefaultBufferCfg(uint32_t handle, LqBufferSettings marks) {
    LQ_FORMAT_BUFFER_CONFIG_S cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.eType = LQ_FORMAT_BUFFER_CONFIG_TIME;
    cfg.s64TimeOut = 0;
    cfg.s64Total = 20000;
    cfg.s64EventStart = 500;
    cfg.s64EventEnough = 12000;
    int64_t maxSize = 0x5000000;
    // Both marks must be positive to count; a single one is ignored so that start and enough
    // always come from the same source.
    if (marks.initialMark > 0 && marks.resumeMark > 0) {
        cfg.s64EventStart = marks.initialMark;
        cfg.s64EventEnough = marks.resumeMark;
    }

    char type[PROPERTY_VALUE_MAX] = {0};
    PropertyGet("persist.vendor.media.lp.cache.type", type, sizeof(type), "NULL");
    // Size mode replaces the levels with byte counts, including any marks taken above, because
    // those belong to the time scale. With "time" the levels set so far stay as they are.
    if (strcasecmp(type, "size") == 0) {
        cfg.eType = LQ_FORMAT_BUFFER_CONFIG_SIZE;
        cfg.s64Total = 0x5000000;
        cfg.s64EventStart = 0x200000;
        cfg.s64EventEnough = 0x3000000;
        maxSize = 0x5000000;
    } else if (strcasecmp(type, "time") == 0) {
        cfg.eType = LQ_FORMAT_BUFFER_CONFIG_TIME;
    }
    // Level properties are given in MiB in size mode and used unscaled in time mode. For example,
    // a low value of 2 becomes 2 x 1048576 = 0x200000 bytes in size mode, the same as the built-in
    // default, but stays 2 in time mode.
    int64_t unit = cfg.eType == LQ_FORMAT_BUFFER_CONFIG_SIZE ? kMiB : 1;
    int64_t value = 0;
    if (ReadNumberProperty("persist.vendor.media.lp.cache.low", &value)) cfg.s64EventStart = value * unit;
    if (ReadNumberProperty("persist.vendor.media.lp.cache.high", &value)) cfg.s64EventEnough = value * unit;
    if (ReadNumberProperty("persist.vendor.media.lp.cache.total", &value)) cfg.s64Total = value * unit;
    // The maximum size is a byte limit in both modes, so it is scaled by MiB whatever the type is.
    if (ReadNumberProperty("persist.vendor.media.lp.cache.maxsize", &value)) maxSize = value * kMiB;

    int32_t ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE, &maxSize);
    if (ret != 0) ALOGW("LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE failed, maybe is local file!");
    ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG, &cfg);
    if (ret != 0) ALOGW("LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG failed, maybe is local file!");
    ALOGI("BufferConfig type=%d, (start, enough, total, timeOut)= (%lld, %lld, %lld, %lld)", cfg.eType,
          static_cast<long long>(cfg.s64EventStart), static_cast<long long>(cfg.s64EventEnough),
          static_cast<long long>(cfg.s64Total), static_cast<long long>(cfg.s64TimeOut));
    return ret;
}

// An underrun of -1 means undecided: the URL picks a value and the property may override it. The
// choice is written back to the caller, so a later call with the same variable skips the decision
// and just sends it again. Any other value goes to the player unchanged, without reading the
// property.
int32_t LqPlayerExt::BufferSettingSetDefaultUnderRunCfg(uint32_t handle, const char* url, int& underrun) {
    if (underrun == -1) {
        bool realtime = false;
        // A null URL counts as not realtime and so ends with underrun on, unless the property says
        // otherwise.
        if (url != nullptr) {
            realtime = strstr(url, "udp://") != nullptr || strstr(url, "rtsp://") != nullptr ||
                       ContainsNoCase(url, "rtp:/") || ContainsNoCase(url, "lqrtp:/") ||
                       ContainsNoCase(url, "rtpfec:/") || ContainsNoCase(url, "lqrtpfcc:/") ||
                       ContainsNoCase(url, "rtpfcc:/");
        }
        if (realtime) {
            ALOGI("[%s:%d]realtime protocol, close underrun", __FUNCTION__, __LINE__);
            underrun = 0;
        } else {
            underrun = 1;
        }
        char value[PROPERTY_VALUE_MAX] = {0};
        PropertyGet("persist.vendor.media.lp.net.underrun", value, sizeof(value), "NULL");
        if (strcasecmp(value, "false") == 0) {
            underrun = 0;
        } else if (strcasecmp(value, "true") == 0) {
            underrun = 1;
        }
    }
    int32_t value = underrun;
    int32_t ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_BUFFER_UNDERRUN, &value);
    if (ret != 0) {
        ALOGW("LQ_SVR_PLAYER_Invoke LQ_FORMAT_INVOKE_SET_BUFFER_UNDERRUN failed, maybe is local file!");
    }
    return ret;
}

int32_t LqPlayerExt::BufferSettingSetDefaultPrepareCfg(uint32_t handle, LqBufferSettings marks) {
    LQ_FORMAT_BUFFER_PREPARE_CONFIG_S cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.s64Enable = 1;
    // Uses the same both-positive test as the buffer configuration, so the prepare level follows
    // the resume mark exactly when that mark is also used as the enough level. Otherwise it is 0.
    cfg.s64PrepareLevel = (marks.initialMark > 0 && marks.resumeMark > 0) ? marks.resumeMark : 0;
    cfg.s64Reserved = 0;
    int32_t ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_BUFFER_PREPARE_CONFIG, &cfg);
    if (ret != 0) ALOGW("LQ_FORMAT_INVOKE_SET_BUFFER_PREPARE_CONFIG failed, maybe is local file!");
    return ret;
}

// The three modes are independent, so a failure is logged and the next one is still tried. The
// returned code is that of the last step, SetTplayMode.
int32_t LqPlayerExt::SetDefaultMode(uint32_t handle) {
    int32_t ret = SetSeekMode(handle);
    if (ret != 0) ALOGE("[%s:%d] SetSeekMode failed", __FUNCTION__, __LINE__);
    ret = SetDolbyMode(handle);
    if (ret != 0) ALOGE("[%s:%d] SetDolbyMode failed", __FUNCTION__, __LINE__);
    ret = SetTplayMode(handle);
    if (ret != 0) ALOGE("[%s:%d] SetTplayMode failed", __FUNCTION__, __LINE__);
    return ret;
}

// Any value beginning with "pos", in any case, selects mode 1, and so does an unset property
// through its default. All other text selects mode 0.
int32_t LqPlayerExt::SetSeekMode(uint32_t handle) {
    char value[PROPERTY_VALUE_MAX] = {0};
    PropertyGet("persist.vendor.media.lp.seek.mode", value, sizeof(value), "pos");
    int32_t mode = StartsNoCase(value, "pos") ? 1 : 0;
    ALOGI("[%s:%d] going to set seek mode to %s", __FUNCTION__, __LINE__, value);
    return LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_SEEK_MODE, &mode);
}

// Only values beginning with lower-case "rf" or "line" reach the player. Anything else, including
// the default "none", returns 0 without a call and leaves the player's own setting in place.
int32_t LqPlayerExt::SetDolbyMode(uint32_t handle) {
    char value[PROPERTY_VALUE_MAX] = {0};
    PropertyGet("persist.vendor.media.lp.dolby.mode", value, sizeof(value), "none");
    int32_t mode;
    if (strncmp(value, "rf", 2) == 0) {
        mode = 3;
    } else if (strncmp(value, "line", 4) == 0) {
        mode = 2;
    } else {
        return 0;
    }
    return LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_DOLBYDRCMODE, &mode);
}

// An unset or unknown value returns 0 without touching the player. Since the tests compare
// prefixes, "dmxiframe" cannot be taken for "iframe", whatever the order of the branches.
int32_t LqPlayerExt::SetTplayMode(uint32_t handle) {
    char value[PROPERTY_VALUE_MAX] = {0};
    PropertyGet("persist.vendor.media.lp.tmode", value, sizeof(value), "NULL");
    int32_t mode;
    if (StartsNoCase(value, "smooth")) {
        mode = 0;
    } else if (StartsNoCase(value, "iframe")) {
        mode = 1;
    } else if (StartsNoCase(value, "dmxiframe")) {
        mode = 2;
    } else {
        return 0;
    }
    return LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_TPLAY_MODE, &mode);
}

// Looks for the time-shift parameters both in plain form and with "=" percent-encoded as %3D, as
// it appears when one URL is carried inside another. The match is case-sensitive, and a null URL
// is not time-shifted.
bool LqPlayerExt::IsTimeShiftHlsStream(const char* url) {
    if (url == nullptr) return false;
    return strstr(url, "servicetype=2") != nullptr || strstr(url, "starttime=") != nullptr ||
           strstr(url, "servicetype%3D2") != nullptr || strstr(url, "starttime%3D") != nullptr;
}

// The property wins over the URL. Without it, a time-shift stream starts at index 0 and any other
// stream gets kHlsIndexUnset, which leaves the choice to the player.
int32_t LqPlayerExt::GetHlsStartIndex(const char* url) {
    int64_t value = 0;
    if (ReadNumberProperty("persist.vendor.media.lp.hls.live.start", &value)) return static_cast<int32_t>(value);
    return IsTimeShiftHlsStream(url) ? 0 : kHlsIndexUnset;
}

// A start mode of 0 and an unset index are both skipped rather than sent. The result belongs to
// the last call actually made, so an index call hides the result of the mode call, and it is 0
// when neither was made.
int32_t LqPlayerExt::SetHlsDefaultConfig(uint32_t handle, const char* url, int32_t hlsStartMode) {
    int32_t ret = 0;
    if (hlsStartMode != 0) {
        int32_t mode = hlsStartMode;
        ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_HLS_START_MODE, &mode);
        ALOGI("set hls start mode:%d, ret=%d", mode, ret);
    }
    int32_t index = GetHlsStartIndex(url);
    if (index != kHlsIndexUnset) {
        ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_HLS_LIVE_START_NUM, &index);
        ALOGI("set hls start index:%d, ret=%d", index, ret);
    }
    return ret;
}

int32_t LqPlayerExt::AddExtTimedText(uint32_t handle, const String16& path) {
    if (path.size() == 0) {
        ALOGE("[%s:%d] Can't set Subtitle file, Subtitle File is NULL!", __FUNCTION__, __LINE__);
        return -1;
    }
    // The path is converted from UTF-16 to UTF-8 here, so the length limit in
    // AddExtTimedTextStream applies to bytes, not to characters.
    return AddExtTimedTextStream(handle, String8(path));
}

int32_t LqPlayerExt::AddExtTimedTextStream(uint32_t handle, const String8& path) {
    if (handle == 0) {
        ALOGE("[%s:%d] lqplayer is NULL!", __FUNCTION__, __LINE__);
        return -1;
    }
    size_t pathSize = path.size();
    // A path of exactly LQ_SVR_PLAYER_URL_LEN bytes is refused too, because one byte must remain
    // for the terminator.
    if (pathSize >= LQ_SVR_PLAYER_URL_LEN) {
        ALOGE("[%s:%d] pathSize(%zu) is too long", __FUNCTION__, __LINE__, pathSize);
        return -1;
    }
    lqSVR_PLAYER_MEDIA_S* media = new (std::nothrow) lqSVR_PLAYER_MEDIA_S;
    if (media == nullptr) {
        ALOGE("new media data failed!");
        return -12;
    }
    // Has to come before the copy: memcpy below takes only the path's bytes, and the terminating
    // zero is the one written here.
    memset(media, 0, sizeof(*media));
    memcpy(media->aszExtSubUrl[0], path.c_str(), pathSize);
    media->u32ExtSubNum = 1;
    int32_t ret = LQ_SVR_PLAYER_SetMedia(handle, LQ_SVR_PLAYER_MEDIA_SUBTITLE, media);
    delete media;
    return ret;
}

// Reads the current ids first and changes only the audio field, because the parameter is set as a
// whole and the chosen video and subtitle streams have to be kept. The index is a position in the
// program's audio list.
int32_t LqPlayerExt::SelectAudioTrack(uint32_t handle, int index) {
    lqSVR_PLAYER_STREAMID_S ids;
    if (CurrentProgram(handle, &ids) == nullptr) return -1;
    ids.u16AudStreamId = static_cast<uint16_t>(index);
    int32_t ret = LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (ret != 0) {
        ALOGE("[%s:%d]LQ_SVR_PLAYER_SetParam failed, ret:0x%x", __FUNCTION__, __LINE__, ret);
        return -1;
    }
    return 0;
}

// Works on the subtitle stream playing now, so it fails with -1 when there is no current program
// or the subtitle id lies outside its list.
int32_t LqPlayerExt::SetSubFontEncode(uint32_t handle, int32_t codeType) {
    lqSVR_PLAYER_STREAMID_S ids;
    const LQ_FORMAT_PROGRAM_INFO_S* program = CurrentProgram(handle, &ids);
    if (program == nullptr) return -1;
    if (program->pastSubStream == nullptr || ids.u16SubStreamId >= program->u32SubStreamNum) {
        ALOGE("[%s:%d]Get sub info failed", __FUNCTION__, __LINE__);
        return -1;
    }
    uint32_t format = program->pastSubStream[ids.u16SubStreamId].u32Format;
    // Bitmap subtitles are pictures with no text to decode, so a character encoding is refused
    // with -38. Both ends of the format range are included.
    if (format >= LQ_FORMAT_SUBTITLE_BITMAP_FIRST && format <= LQ_FORMAT_SUBTITLE_BITMAP_LAST) {
        ALOGE("[%s:%d] INVALID_OPERATION, bmp sub is played", __FUNCTION__, __LINE__);
        return -38;
    }
    int32_t type = codeType;
    return LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_SUB_CODETYPE, &type);
}

// Works in two steps: the player gives the handle of its AV player, and the driver adapter reads
// the 3D format from that. *format is left alone when the first step fails.
int32_t LqPlayerExt::GetStereoVideoFmt(uint32_t handle, int* format) {
    if (handle == 0 || format == nullptr) return -1;
    uint32_t av = 0;
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, &av);
    if (ret != 0) return ret;
    // The query can succeed and still deliver the all-ones value, which means there is no AV
    // player to ask.
    if (av == static_cast<uint32_t>(-1)) {
        ALOGE("[%s:%d]Get AVPlay handle failed", __FUNCTION__, __LINE__);
        return kLqFailure;
    }
    return LqDrvAdpter::AVGetAttr(av, AV_ATTR_ID_3D_FORMAT, format);
}

// Translates stream pids into list positions, which is what the stream id fields hold. For
// example, with video pids 33 and 34 in the list, videoId 34 gives position 1. The program
// argument is itself a position, and the program must have both video and audio.
int32_t LqPlayerExt::Pid2Index(uint32_t handle, uint32_t program, uint32_t videoId, uint32_t audioId,
                               lqSVR_PLAYER_STREAMID_S& ids) {
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    int32_t ret = LQ_SVR_PLAYER_GetFileInfo(handle, &info);
    const LQ_FORMAT_PROGRAM_INFO_S* found = ret == 0 ? ProgramOf(info, program) : nullptr;
    if (found == nullptr || found->u32VidStreamNum == 0 || found->u32AudStreamNum == 0 ||
        found->pastVidStream == nullptr || found->pastAudStream == nullptr) {
        ALOGE("[%s:%d]programId is invalide", __FUNCTION__, __LINE__);
        return -1;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& p = *found;
    uint32_t v = 0;
    while (v < p.u32VidStreamNum && p.pastVidStream[v].u32SecondId != videoId) ++v;
    if (v == p.u32VidStreamNum) {
        ALOGE("[%s:%d]video pid is invalide", __FUNCTION__, __LINE__);
        return -1;
    }
    // Stored before the audio search, so when the audio pid is not found the call returns -1 with
    // the video field already changed.
    ids.u16VidStreamId = static_cast<uint16_t>(v);
    uint32_t a = 0;
    while (a < p.u32AudStreamNum && p.pastAudStream[a].u32SecondId != audioId) ++a;
    if (a == p.u32AudStreamNum) {
        ALOGE("[%s:%d]audio pid is invalide", __FUNCTION__, __LINE__);
        return -1;
    }
    // The audio position belongs in the audio field (the video field keeps the video's).
    ids.u16AudStreamId = static_cast<uint16_t>(a);
    return 0;
}

// Asks for the loss counters of the current audio stream, then of the current video stream. A
// stream type that is absent or whose id is out of range is skipped, its record stays as the
// caller passed it, and the result is still 0.
int32_t LqPlayerExt::GetPacketLostInfo(uint32_t handle, LQ_FORMAT_PKT_LOSE_INFO_S& video,
                                       LQ_FORMAT_PKT_LOSE_INFO_S& audio) {
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (ret == 0) ret = LQ_SVR_PLAYER_GetFileInfo(handle, &info);
    const LQ_FORMAT_PROGRAM_INFO_S* current = ret == 0 ? CurrentProgramOf(info, ids) : nullptr;
    if (current == nullptr) {
        ALOGE("[%s:%d]LQ_SVR_PLAYER_GetFileInfo failed", __FUNCTION__, __LINE__);
        return -1;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& p = *current;
    if (p.u32AudStreamNum > 0 && p.pastAudStream != nullptr && ids.u16AudStreamId < p.u32AudStreamNum) {
        // The stream index is an input of the query: it selects the stream whose counters are
        // asked for, so it must be set before the call. It comes from the stream entry and may
        // differ from the list position.
        audio.s32StreamIndex = static_cast<int32_t>(p.pastAudStream[ids.u16AudStreamId].u32StreamIndex);
        if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_GET_PKT_LOSE_INFO, &audio) != 0) return -1;
    }
    if (p.u32VidStreamNum > 0 && p.pastVidStream != nullptr && ids.u16VidStreamId < p.u32VidStreamNum) {
        video.s32StreamIndex = static_cast<int32_t>(p.pastVidStream[ids.u16VidStreamId].u32StreamIndex);
        if (LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_GET_PKT_LOSE_INFO, &video) != 0) return -1;
    }
    ALOGI("[%s:%d]total pkt=%llu,err cnt=%u,vid[%u](pes num=%llu,pes err=%u),aud[%u](pes num=%llu,pes err=%u)",
          __FUNCTION__, __LINE__, static_cast<unsigned long long>(video.s64TotalPktNum), video.u32ErrCnt,
          static_cast<uint32_t>(video.s32StreamIndex), static_cast<unsigned long long>(video.s64PesPktNum),
          video.u32PesErrCnt, static_cast<uint32_t>(audio.s32StreamIndex),
          static_cast<unsigned long long>(audio.s64PesPktNum), audio.u32PesErrCnt);
    return 0;
}

// The destination must have a null program pointer, so zero it before the first use; a filled one
// is refused, as overwriting it would leak its arrays.
int32_t LqPlayerExt::FileInfoAllocAndCopy(LQ_FORMAT_FILE_INFO_S* destination, const LQ_FORMAT_FILE_INFO_S* source) {
    if (destination == nullptr || source == nullptr || destination->pastProgramInfo != nullptr) return -1;
    memcpy(destination, source, sizeof(*destination));
    // After the memcpy this pointer still refers to the source's array. Clearing it at once keeps
    // the early returns below from leaving a destination that would later free memory it doesn't
    // own.
    destination->pastProgramInfo = nullptr;
    uint32_t count = source->u32ProgramNum;
    if (count == 0 || source->pastProgramInfo == nullptr) {
        destination->u32ProgramNum = 0;
        return 0;
    }
    if (count > kMaxStreams) {
        ALOGE("[%s:%d] too many streams!", __FUNCTION__, __LINE__);
        destination->u32ProgramNum = 0;
        return -1;
    }
    LQ_FORMAT_PROGRAM_INFO_S* programs = new (std::nothrow) LQ_FORMAT_PROGRAM_INFO_S[count];
    if (programs == nullptr) {
        destination->u32ProgramNum = 0;
        return -1;
    }
    memset(programs, 0, sizeof(*programs) * count);
    for (uint32_t i = 0; i < count; ++i) {
        const LQ_FORMAT_PROGRAM_INFO_S& src = source->pastProgramInfo[i];
        LQ_FORMAT_PROGRAM_INFO_S& dst = programs[i];
        memcpy(&dst, &src, sizeof(dst));
        // Each call replaces a pointer borrowed from the source with an own array, and rewrites
        // the count to match. A list that can't be copied becomes empty while the rest of the copy
        // goes on.
        dst.pastVidStream = CopyArray(src.pastVidStream, src.u32VidStreamNum, &dst.u32VidStreamNum);
        dst.pastAudStream = CopyArray(src.pastAudStream, src.u32AudStreamNum, &dst.u32AudStreamNum);
        dst.pastSubStream = CopyArray(src.pastSubStream, src.u32SubStreamNum, &dst.u32SubStreamNum);
    }
    destination->pastProgramInfo = programs;
    destination->u32ProgramNum = count;
    return 0;
}

// Frees the stream lists, then the program array, then the record, and sets the caller's pointer
// to null, so a second call does nothing. The record must come from new and its arrays from new[],
// as FileInfoAllocAndCopy makes them.
void LqPlayerExt::FileInfoDelete(LQ_FORMAT_FILE_INFO_S** copy) {
    if (copy == nullptr || *copy == nullptr) return;
    LQ_FORMAT_FILE_INFO_S* info = *copy;
    *copy = nullptr;
    LQ_FORMAT_PROGRAM_INFO_S* programs = info->pastProgramInfo;
    uint32_t count = info->u32ProgramNum;
    info->pastProgramInfo = nullptr;
    info->u32ProgramNum = 0;
    if (programs != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            delete[] programs[i].pastVidStream;
            delete[] programs[i].pastAudStream;
            delete[] programs[i].pastSubStream;
            programs[i].pastVidStream = nullptr;
            programs[i].pastAudStream = nullptr;
            programs[i].pastSubStream = nullptr;
        }
        delete[] programs;
    }
    delete info;
}

// Only the outer record is passed by value; its program pointer still refers to the caller's
// array, so the removals show up in the caller's copy. A program with too many audio streams is
// skipped and the others are still handled.
void LqPlayerExt::FileInfoDeleteAudioSubStrem(LQ_FORMAT_FILE_INFO_S copy) {
    if (copy.pastProgramInfo == nullptr) return;
    for (uint32_t i = 0; i < copy.u32ProgramNum && i < kMaxStreams; ++i) {
        LQ_FORMAT_PROGRAM_INFO_S* program = &copy.pastProgramInfo[i];
        if (program->u32AudStreamNum > kMaxStreams) {
            ALOGE("[%s:%d] too many streams!", __FUNCTION__, __LINE__);
            continue;
        }
        DeleteAudioStream(program, program->u32AudStreamNum);
    }
}

// Drops audio entries that are only the inner part of a wrapped stream. Given stream indexes 1, 2,
// 3 where the first entry is wrapped with sub stream 2, the second entry is removed and the list
// becomes 1, 3 with a count of 2.
int32_t LqPlayerExt::DeleteAudioStream(LQ_FORMAT_PROGRAM_INFO_S* program, uint32_t count) {
    if (program == nullptr || program->pastAudStream == nullptr) return -1;
    LQ_FORMAT_AUD_INFO_S* audio = program->pastAudStream;
    uint32_t n = count < program->u32AudStreamNum ? count : program->u32AudStreamNum;
    for (uint32_t i = 0; i < n; ++i) {
        if (audio[i].u32Format != LQ_FORMAT_AUDIO_WRAPPED || audio[i].s32SubStreamIndex == -1) continue;
        // Searches for the entry the wrapped stream refers to, never accepting the stream itself.
        // The comparison is made in 64 bits so that a negative reference can't equal a large
        // unsigned index.
        uint32_t j = 0;
        while (j < n && (j == i || static_cast<int64_t>(audio[j].u32StreamIndex) != audio[i].s32SubStreamIndex)) ++j;
        if (j == n) continue;
        // Closes the gap, then clears the slot left over at the end. With n = 3 and j = 1, one
        // entry moves down and slot 2 is zeroed.
        memmove(&audio[j], &audio[j + 1], sizeof(*audio) * (n - j - 1));
        memset(&audio[n - 1], 0, sizeof(*audio));
        --n;
        --program->u32AudStreamNum;
        // Removing an earlier entry moves the current one down by one, so i follows it. With i = 2
        // and j = 0 the wrapped entry is now at 1, and the loop goes on at 2 without skipping a
        // stream.
        if (j < i) --i;
    }
    return 0;
}

}  // namespace android
