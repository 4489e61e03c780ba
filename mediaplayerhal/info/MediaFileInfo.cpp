// Turns what the middleware knows about an open file into replies for the client: the track list,
// metadata records, the selected track, and a URL for an open descriptor. SetPlayer binds a player
// handle, UpdateTrackInfo reads the stream ids and file information into the members, and
// GetTrackInfo needs one such read to have happened before it. GetMetadata does not use those
// members beyond the handle: it reads afresh, writes the stream data through GetAVMetadata and
// then goes through the middleware's key/value list. The track list and the dump compare stream
// counts with a limit before they walk the records.
#define LOG_TAG "LP_INFO"

#include "MediaFileInfo.h"

#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <new>

#include <log/log.h>

#include "LqLog.h"
#include "LqPlayerExt.h"
#include "lq_charset_mgr.h"
#include "qv_strictc.h"
#include "yqplatform/pathroot.h"
#include "LqCommon.h"

// The ## drops the comma when a call has a format and no arguments, as the rows of asterisks in
// DumpFileInfo do.
#define DUMP(fmt, ...) ALOG(LOG_VERBOSE, LOG_TAG, fmt, ##__VA_ARGS__)

namespace android {

namespace {

// Used when a stream has a codec id that the MIME tables do not contain, so the client still
// learns whether it is video or audio.
constexpr const char* kVideoFallbackMime = "video/ffmpeg";
constexpr const char* kAudioFallbackMime = "audio/ffmpeg";
constexpr size_t kCodecBufferSize = 512;
constexpr int kChannelBufferSize = 30;
constexpr size_t kPathBufferSize = 4096;

// Profile words of DTS streams: four characters read as a little-endian word.
constexpr uint32_t kProfileDtsExpress = 0x45535444;       // "DTSE"
// Both spellings of each profile word are accepted, so the comparison does not depend on the case
// a stream uses.
constexpr uint32_t kProfileDtsExpressLower = 0x65737464;  // "dtse"
constexpr uint32_t kProfileDtsHdMaster = 0x4C535444;      // "DTSL"
constexpr uint32_t kProfileDtsHdMasterLower = 0x6C737464; // "dtsl"
constexpr int kAudioCodecDts = 4;

// Text items of the middleware's metadata list and the record key of each.
struct TextKey {
    const char* name;
    int32_t key;
};
// This table both decides which items count as text and gives their record keys, so a new entry
// needs no other change. Two of the names share key 13, and a list with both writes two records
// under it.
constexpr TextKey kTextKeys[] = {
    {"album", 8},     {"title", 5},   {"artist", 9},   {"genre", 12},
    {"composer", 11}, {"author", 10}, {"copyright", 7}, {"comment", 6},
    {"rating", 17},   {"year", 13},   {"data", 13},
};

constexpr const char* kAudioBitRateKey = "track-info/audio/bit-rate";
constexpr const char* kSampleRateKey = "codec-info/audio/sample-rate";
constexpr const char* kChannelsKey = "codec-info/audio/channels";
constexpr const char* kTrackKey = "track";

// These record keys share one number space with those in kTextKeys. The two sets do not overlap
// now (text uses 5 to 13 and 17), and a new key must avoid both.
enum MetadataKey : int32_t {
    kKeySeekAvailable = 4,
    kKeyDuration = 14,
    kKeyCdTrackNum = 15,
    kKeyBitRate = 20,
    kKeyAudioBitRate = 21,
    kKeyVideoBitRate = 22,
    kKeyAudioSampleRate = 23,
    kKeyVideoFrameRate = 24,
    kKeyMimeType = 25,
    kKeyAudioCodec = 26,
    kKeyVideoCodec = 27,
    kKeyVideoHeight = 28,
    kKeyVideoWidth = 29,
    kKeyNumTracks = 30,
    kKeyAudioChannels = 9000,
};

bool IsTextKey(const char* key) {
    for (const auto& k : kTextKeys) {
        if (strcmp(key, k.name) == 0) return true;
    }
    return false;
}

// The keys listed here must match the branches of GetAudioMetadata, since GetMetadata sends an
// item there only after this test.
bool IsAudioKey(const char* key) {
    return strcmp(key, kAudioBitRateKey) == 0 || strcmp(key, kSampleRateKey) == 0 ||
           strcmp(key, kChannelsKey) == 0 || strcmp(key, kTrackKey) == 0;
}

// Null means the codec is not in the table. Otherwise the result is the pointer stored in the map,
// which the caller must not free.
const char* LookUp(const MediaFileInfo::CodecMap& map, int32_t codec) {
    auto it = map.find(codec);
    return it == map.end() ? nullptr : it->second;
}

// Fixed-size text fields may lack their terminator.
String8 FieldText(const char* field, size_t size) { return String8(field, strnlen(field, size)); }

const char* SourceTypeName(uint32_t type) {
    switch (type) {
        case LQ_FORMAT_SOURCE_LOCAL: return "LOCAL";
        case LQ_FORMAT_SOURCE_VOD: return "VOD";
        case LQ_FORMAT_SOURCE_LIVE: return "LIVE";
        default: return "UNKNOWN";
    }
}

}  // namespace

MediaFileInfo::MediaFileInfo(int32_t instIndex) : m_instIndex(instIndex) {}

void MediaFileInfo::SetPlayer(uint32_t handle) {
    // The file information belongs to the middleware player it was read from, which frees it
    // when it is destroyed: nothing of it outlives a change of player.
    if (handle != m_handle) ForgetFileInfo();
    m_handle = handle;
}

// Clears what was read from a player but keeps the handle, so it also serves when the player stays
// the same. With m_fileInfo null, GetTrackInfo refuses to answer until the next update.
void MediaFileInfo::ForgetFileInfo() {
    m_fileInfo = nullptr;
    memset_s(&m_streamId, sizeof(m_streamId), 0, sizeof(m_streamId));
    m_videoTrackCount = m_audioTrackCount = m_subtitleTrackCount = m_trackCount = 0;
}

// Fails only when the stream ids cannot be read. Without a player, file information or a current
// program it still returns 0, with all counts at zero, so callers must look at m_fileInfo and the
// counts too.
int32_t MediaFileInfo::UpdateTrackInfo() {
    if (m_handle == 0) {
        LQ_LOGW(m_instIndex, "lqplayer is NULL, player didn't prepared");
        ForgetFileInfo();
        return 0;
    }
    memset_s(&m_streamId, sizeof(m_streamId), 0, sizeof(m_streamId));
    int32_t ret = LQ_SVR_PLAYER_GetParam(m_handle, LQ_SVR_PLAYER_ATTR_STREAMID, &m_streamId);
    if (ret != LQ_SUCCESS) {
        LQ_LOGE(m_instIndex, "call LQ_SVR_PLAYER_GetParam failed, ret is %d", ret);
        return kLqFailure;
    }

    // The counts describe the information just read, never an older one.
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    ret = LQ_SVR_PLAYER_GetFileInfo(m_handle, &info);
    if (ret != LQ_SUCCESS || info == nullptr) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_GetFileInfo failed");
        m_fileInfo = nullptr;
        m_videoTrackCount = m_audioTrackCount = m_subtitleTrackCount = m_trackCount = 0;
        return 0;
    }
    m_fileInfo = info;
    // The stream ids read above choose the program, which is why they are fetched before the file
    // information. The counts describe this one program and not the whole file.
    const LQ_FORMAT_PROGRAM_INFO_S* current = LqPlayerExt::CurrentProgramOf(info, m_streamId);
    if (current == nullptr) {
        LQ_LOGE(m_instIndex, "parameter is invalid");
        m_videoTrackCount = m_audioTrackCount = m_subtitleTrackCount = m_trackCount = 0;
        return 0;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = *current;
    m_videoTrackCount = static_cast<int32_t>(program.u32VidStreamNum);
    m_audioTrackCount = static_cast<int32_t>(program.u32AudStreamNum);
    m_subtitleTrackCount = static_cast<int32_t>(program.u32SubStreamNum);
    m_trackCount = m_videoTrackCount + m_audioTrackCount + m_subtitleTrackCount;
    return 0;
}

// Returns -1 and writes nothing when no information was ever read. Later failures write -1 into
// the reply and return 0, so the client finds them in place of the track count.
int32_t MediaFileInfo::GetTrackInfo(Parcel& reply) {
    if (m_fileInfo == nullptr) {
        LQ_LOGE(m_instIndex, "track info not updated yet");
        return -1;
    }
    const int32_t ret = UpdateTrackInfo();
    const uint32_t videos = static_cast<uint32_t>(m_videoTrackCount);
    const uint32_t audios = static_cast<uint32_t>(m_audioTrackCount);
    // Subtitles are treated apart from the other kinds: too many video or audio streams fail the
    // whole reply, while too many subtitles only drop the subtitles.
    uint32_t subtitles = static_cast<uint32_t>(m_subtitleTrackCount);
    if (ret != 0 || m_fileInfo == nullptr || videos > kMaxStreamsPerKind ||
        audios > kMaxStreamsPerKind) {
        LQ_LOGE(m_instIndex, "update track info failed, ret=%d, video=%u, audio=%u", ret, videos, audios);
        reply.writeInt32(-1);
        return 0;
    }
    // UpdateTrackInfo has just refreshed both arguments, so this is the program the counts came
    // from.
    const LQ_FORMAT_PROGRAM_INFO_S* program = LqPlayerExt::CurrentProgramOf(m_fileInfo, m_streamId);
    // Video entries are written without reading their records, so only the audio and subtitle
    // tables must exist. An excessive subtitle count is left out of the check because those
    // entries are dropped below.
    if ((audios > 0 && (program == nullptr || program->pastAudStream == nullptr)) ||
        (subtitles > 0 && subtitles <= kMaxStreamsPerKind &&
         (program == nullptr || program->pastSubStream == nullptr))) {
        LQ_LOGE(m_instIndex, "stream records missing");
        reply.writeInt32(-1);
        return 0;
    }
    if (subtitles > kMaxStreamsPerKind) {
        // The count announces exactly the entries that follow.
        LQ_LOGE(m_instIndex, "too many streams!");
        subtitles = 0;
    }

    // The entries follow in the order video, audio, subtitle, and a track's index is its position
    // in that sequence. SelectedTrackIndex computes with the same order, so one cannot change
    // without the other.
    reply.writeInt32(static_cast<int32_t>(videos + audios + subtitles));
    for (uint32_t i = 0; i < videos; ++i) {
        // Every entry has the same layout: two integers, then two strings. The reader has no
        // separators to go by, so all three loops must keep to it.
        reply.writeInt32(2);
        reply.writeInt32(MEDIA_TRACK_TYPE_VIDEO);
        reply.writeString16(String16("video"));
        reply.writeString16(String16("und"));
    }
    for (uint32_t i = 0; i < audios; ++i) {
        const LQ_FORMAT_AUD_INFO_S& audio = program->pastAudStream[i];
        reply.writeInt32(2);
        reply.writeInt32(MEDIA_TRACK_TYPE_AUDIO);
        reply.writeString16(String16("audio"));
        reply.writeString16(String16(FieldText(audio.aszLanguage, sizeof(audio.aszLanguage))));
    }
    for (uint32_t i = 0; i < subtitles; ++i) {
        const LQ_FORMAT_SUB_INFO_S& sub = program->pastSubStream[i];
        // A subtitle record has room for several languages, and only the first is reported. An
        // empty one becomes "und".
        String8 language = FieldText(sub.aszLanguage[0], sizeof(sub.aszLanguage[0]));
        reply.writeInt32(2);
        reply.writeInt32(MEDIA_TRACK_TYPE_TIMEDTEXT);
        reply.writeString16(String16("sub"));
        reply.writeString16(String16(language.size() == 0 ? String8("und") : language));
    }
    return 0;
}

// Writes the stream data first, then the seekable flag, then the text and audio items of the list.
// Failing to get the list does not stop the rest, but missing file information or a failed
// GetAVMetadata does.
int32_t MediaFileInfo::GetMetadata(const SortedVector<int>& keys, Parcel* reply) const {
    (void)keys;  // every available key is written
    if (reply == nullptr) return kLqFailure;
    media::LqMetadata meta(reply, m_instIndex);
    int32_t status = 0;

    LQ_SVR_PLAYER_METADATA_S list;
    // Zeroed so that the pointers are null if the call fails without filling them, which makes
    // releasing the list harmless in that case.
    memset_s(&list, sizeof(list), 0, sizeof(list));
    int32_t ret = LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_GET_METADATA, &list);
    const bool haveList = ret == LQ_SUCCESS && list.pstKvp != nullptr;
    if (!haveList) {
        LQ_LOGE(m_instIndex, "LQ_FORMAT_INVOKE_GET_METADATA failed!");
        status = kLqFailure;
    }
    // The list and its text buffer are allocated by the middleware and belong to this method
    // afterwards. Every return from here on has to run this first. Since free accepts null, it
    // also works for a list that was never filled.
    auto releaseList = [&list]() {
        free(list.pstKvp);
        free(list.pvBuffer);
        list.pstKvp = nullptr;
        list.pvBuffer = nullptr;
    };

    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    ret = LQ_SVR_PLAYER_GetFileInfo(m_handle, &info);
    if (ret != LQ_SUCCESS || info == nullptr) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_GetFileInfo failed!");
        releaseList();
        // The call can succeed and still give no information. That case has no error code of its
        // own, so the general failure is returned.
        return ret != LQ_SUCCESS ? ret : kLqFailure;
    }
    ret = GetAVMetadata(m_handle, info, meta);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "GetAVMetadata failed!");
        releaseList();
        return ret;
    }

    int32_t seekable = 1;
    status = LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_GET_SEEKABLE, &seekable);
    // The record is left out when the middleware cannot answer, so the client does not receive the
    // preset value as if it were known.
    if (status == LQ_SUCCESS) meta.AppendBool(kKeySeekAvailable, seekable != 0);

    const uint32_t count = haveList ? LqPlayerExt::MetadataItemCount(list) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const LQ_SVR_PLAYERKVP_S& item = list.pstKvp[i];
        // Items without a key match neither kind. A text item that cannot be converted ends the
        // loop with its error, and the records written before it stay in the reply.
        if (item.pszKey != nullptr && IsTextKey(item.pszKey)) {
            status = GetAlbumArtMetadata(&item, meta);
            if (status != 0) break;
        } else if (item.pszKey != nullptr && IsAudioKey(item.pszKey)) {
            GetAudioMetadata(&item, meta);
        } else if (status != 0) {
            break;
        }
        status = 0;
    }
    // The converted texts have been written by now, so the strings in the list are no longer
    // needed.
    releaseList();
    return status;
}

// Writes the records that describe the current program. It reads the stream ids itself, so the
// result does not depend on an earlier UpdateTrackInfo.
int32_t MediaFileInfo::GetAVMetadata(uint32_t handle, const LQ_FORMAT_FILE_INFO_S* info,
                                     media::LqMetadata& meta) const {
    if (info == nullptr || info->pastProgramInfo == nullptr) {
        LQ_LOGE(m_instIndex, "invalid parameter");
        return kLqFailure;
    }
    lqSVR_PLAYER_STREAMID_S ids;
    memset_s(&ids, sizeof(ids), 0, sizeof(ids));
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (ret != LQ_SUCCESS) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_ATTR_STREAMID failed:%x", ret);
        return kLqFailure;
    }
    const LQ_FORMAT_PROGRAM_INFO_S* current = LqPlayerExt::CurrentProgramOf(info, ids);
    if (current == nullptr) {
        LQ_LOGE(m_instIndex, "invalid program num, ProgramNum:%u, ProgramId:%u", info->u32ProgramNum,
                  ids.u16ProgramId);
        return kLqFailure;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = *current;
    meta.AppendInt32(kKeyNumTracks, static_cast<int32_t>(program.u32VidStreamNum + program.u32AudStreamNum +
                                                         program.u32SubStreamNum));
    meta.AppendInt32(kKeyBitRate, static_cast<int32_t>(info->u32Bitrate));

    // -1 marks a kind of stream that is absent. The helpers overwrite it only when they find their
    // stream, and the choice of MIME type below relies on that.
    int32_t audioCodec = -1;
    int32_t videoCodec = -1;
    ret = GetAvAudMetadata(program, ids.u16AudStreamId, meta, &audioCodec);
    // A missing audio stream makes the helper answer -1, which is not kLqFailure, so a file with
    // only video goes on to its video records. The same holds for the video helper below.
    if (ret == kLqFailure) return kLqFailure;
    ret = GetAvVidMetadata(program, ids.u16VidStreamId, meta, &videoCodec);
    if (ret == kLqFailure) return kLqFailure;

    // An unknown or zero duration writes no record. The value is stored in 32 bits, so only the
    // low half of the 64-bit number is kept.
    if (info->s64Duration > 0) {
        meta.AppendInt32(kKeyDuration, static_cast<int32_t>(static_cast<uint32_t>(info->s64Duration)));
    }
    const char* mime = GetMimeByCodecId(videoCodec, audioCodec);
    if (mime != nullptr) {
        LQ_LOGD(m_instIndex, "metadata MIMEType = %s", mime);
        meta.AppendStringMeta(kKeyMimeType, String16(mime));
    }
    return 0;
}

// Appends the codec name and reports the codec id. The index is checked against the program's
// count before the record is touched, and when it is out of range audioCodec keeps the caller's
// value.
int32_t MediaFileInfo::GetAvAudMetadata(const LQ_FORMAT_PROGRAM_INFO_S& program, uint32_t audIndex,
                                        media::LqMetadata& meta, int32_t* audioCodec) const {
    if (audIndex >= program.u32AudStreamNum || program.pastAudStream == nullptr) {
        LQ_LOGW(m_instIndex, "AudStreamId >= AudStreamNum");
        return -1;
    }
    const LQ_FORMAT_AUD_INFO_S& audio = program.pastAudStream[audIndex];
    char codec[kCodecBufferSize] = {0};
    GetAudioCodecFormat(static_cast<int>(audio.u32Format), codec, sizeof(codec), audio.u32Profile);
    meta.AppendStringMeta(kKeyAudioCodec, String16(codec));
    *audioCodec = static_cast<int32_t>(audio.u32Format);
    return 0;
}

int32_t MediaFileInfo::GetAvVidMetadata(const LQ_FORMAT_PROGRAM_INFO_S& program, uint32_t vidIndex,
                                        media::LqMetadata& meta, int32_t* videoCodec) const {
    if (vidIndex >= program.u32VidStreamNum || program.pastVidStream == nullptr) {
        LQ_LOGW(m_instIndex, "invalid video Id, VidNum:%u, VidId:%u", program.u32VidStreamNum, vidIndex);
        return -1;
    }
    const LQ_FORMAT_VID_INFO_S& video = program.pastVidStream[vidIndex];
    char codec[kCodecBufferSize] = {0};
    GetVideoCodecFormat(static_cast<int>(video.u32Format), codec, sizeof(codec));
    meta.AppendStringMeta(kKeyVideoCodec, String16(codec));
    // Zero stands for a value the middleware does not know, so such fields get no record instead
    // of a misleading 0. The same applies to the three below.
    if (video.u16Height != 0) meta.AppendInt32(kKeyVideoHeight, video.u16Height);
    if (video.u16Width != 0) meta.AppendInt32(kKeyVideoWidth, video.u16Width);
    // Only the whole part of the frame rate is reported: 29.970 fps becomes 29.
    if (video.u16FpsInteger != 0) meta.AppendInt32(kKeyVideoFrameRate, video.u16FpsInteger);
    if (video.u32Bitrate != 0) meta.AppendInt32(kKeyVideoBitRate, static_cast<int32_t>(video.u32Bitrate));
    *videoCodec = static_cast<int32_t>(video.u32Format);
    return 0;
}

int32_t MediaFileInfo::GetAudioMetadata(const LQ_SVR_PLAYERKVP_S* item, media::LqMetadata& meta) const {
    if (item == nullptr || item->pszKey == nullptr) {
        LQ_LOGW(m_instIndex, "invalid parameter");
        return 0;
    }
    const int32_t value = item->unValue.s32Value;
    if (strcmp(item->pszKey, kAudioBitRateKey) == 0) {
        meta.AppendInt32(kKeyAudioBitRate, value);
    } else if (strcmp(item->pszKey, kSampleRateKey) == 0) {
        meta.AppendInt32(kKeyAudioSampleRate, value);
    } else if (strcmp(item->pszKey, kTrackKey) == 0) {
        meta.AppendInt32(kKeyCdTrackNum, value);
    } else if (strcmp(item->pszKey, kChannelsKey) == 0) {
        // Channels are sent as text and not as a number, so that a layout such as "5.1" can be
        // named.
        char channels[kChannelBufferSize] = {0};
        if (GetAudioChannelString(value, channels, sizeof(channels)) == 0) {
            meta.AppendStringMeta(kKeyAudioChannels, String16(channels));
        }
    }
    return 0;
}

// Handles text items only: any other value type is refused with -1, because the value is a union
// and would not hold a string pointer.
int32_t MediaFileInfo::GetAlbumArtMetadata(const LQ_SVR_PLAYERKVP_S* item, media::LqMetadata& meta) const {
    if (item == nullptr || item->eValueType != LQ_SVR_PLAYERKVP_STRING || item->unValue.pszValue == nullptr) {
        return -1;
    }
    String16 text;
    int32_t ret = ConvertMetadataText(item->unValue.pszValue, &text);
    if (ret != 0) return ret;
    if (item->pszKey != nullptr) SetAlbumArtMedaData(item->pszKey, meta, &text);
    return 0;
}

int32_t MediaFileInfo::SetAlbumArtMedaData(const char* key, media::LqMetadata& meta,
                                           const String16* text) const {
    if (key == nullptr || text == nullptr) return -1;
    for (const auto& k : kTextKeys) {
        if (strcmp(key, k.name) == 0) {
            meta.AppendStringMeta(k.key, *text);
            return 0;
        }
    }
    // An unknown key is no error; it just writes no record.
    return 0;
}

// Converts text of an unknown character set to UTF-16. When detection or conversion fails, the
// original bytes are used, so the client gets some text instead of none.
int32_t MediaFileInfo::ConvertMetadataText(const char* text, String16* out) const {
    if (text == nullptr || out == nullptr) return -1;
    const size_t length = strlen(text);
    // Keeps the size computed below within an int, which the converter takes. The longest accepted
    // text has 536870911 bytes and needs 4 * 536870911 + 2 = 2147483646, one less than INT32_MAX.
    if (length > (static_cast<size_t>(INT32_MAX) - 2) / 4) return kLqFailure;
    // Four bytes for each input byte, as a UTF-8 character takes at most four, and two spare. A
    // 10-byte text gets 42 bytes, of which the converter is told of 41.
    const size_t size = 4 * length + 2;
    char* converted = new (std::nothrow) char[size];
    if (converted == nullptr) {
        LQ_LOGE(m_instIndex, "new str8Out failed");
        return kLqFailure;
    }
    memset_s(converted, size, 0, size);
    int outLength = static_cast<int>(size - 1);
    if (TransStringcode(text, static_cast<int>(length), converted, &outLength) != 0) {
        // A failed conversion may have left part of its output in the buffer. The copy includes
        // the terminator, so nothing after it is read.
        memcpy_s(converted, size, text, length + 1);  // keep the text as it came
    }
    converted[size - 1] = '\0';
    *out = String16(converted);
    delete[] converted;
    return 0;
}

// Detects the character set of the text and converts it to UTF-8. On entry outLength is the
// capacity of out; afterwards it is the number of bytes written without the terminator. After a
// failure before the conversion neither is changed.
int32_t MediaFileInfo::TransStringcode(const char* text, int length, char* out, int* outLength) const {
    const LQ_CHARSET_MGR_S& mgr = g_stCharsetMgr_s;
    // The charset functions are pointers in a global table and may not be filled in, so each one
    // used here is checked before the first call.
    if (mgr.create == nullptr || mgr.destroy == nullptr || mgr.identify == nullptr ||
        mgr.convert == nullptr || text == nullptr || length < 0 || out == nullptr ||
        outLength == nullptr || *outLength <= 0) {
        LQ_LOGE(m_instIndex, "inavalid parameter!");
        return kLqFailure;
    }
    LQ_CHARSET_HANDLE handle = nullptr;
    int32_t ret = mgr.create(&handle, 0);
    if (ret != 0 || handle == nullptr) {
        LQ_LOGE(m_instIndex, "create charset manager handler failed");
        return kLqFailure;
    }
    int32_t codeType = LQ_CHARSET_CODETYPE_NONE;
    ret = mgr.identify(handle, reinterpret_cast<const uint8_t*>(text), length, 0, &codeType);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "fail to ident stream");
        // From here on the handle exists, and every way out has to destroy it.
        mgr.destroy(handle);
        return ret;
    }
    const int capacity = *outLength;
    int32_t converted = capacity;
    ret = mgr.convert(handle, reinterpret_cast<uint8_t*>(out), &converted,
                      reinterpret_cast<const uint8_t*>(text), length, codeType,
                      LQ_CHARSET_CODETYPE_UTF8);
    // The converter terminates only when the text fits; a full buffer loses its last byte.
    if (converted < 0) converted = 0;
    // With a capacity of 41, a reported length of 41 or more becomes 40, so the terminator goes to
    // index 40, inside the buffer.
    if (converted >= capacity) converted = capacity - 1;
    out[converted] = '\0';
    *outLength = converted;
    LQ_LOGD(m_instIndex, "out: %s, codetype = %d", out, codeType);
    mgr.destroy(handle);
    // The converter's own answer is returned only after the output has been terminated, so the
    // text can be read even when the conversion failed.
    return ret;
}

// For DTS the profile is looked at first, since one codec id covers several variants. Any other
// profile falls back to the table, and a codec missing there is written as its bare number.
int32_t MediaFileInfo::GetAudioCodecFormat(int codec, char* buffer, uint32_t size, uint32_t profile) const {
    if (buffer == nullptr || size == 0) {
        LQ_LOGE(m_instIndex, "invalid parameter");
        return -1;
    }
    const char* name = nullptr;
    if (codec == kAudioCodecDts) {
        if (profile == kProfileDtsExpress || profile == kProfileDtsExpressLower) {
            name = "audio/DTS Express";
        } else if (profile == kProfileDtsHdMaster || profile == kProfileDtsHdMasterLower) {
            name = "audio/DTS-HD Mater";
        }
    }
    if (name == nullptr) name = LookUp(m_audFmtMap, codec);
    int ret = name != nullptr ? snprintf_s(buffer, size, size - 1, "%s", name)
                              : snprintf_s(buffer, size, size - 1, "%d", codec);
    // snprintf_s returns a negative value when the text does not fit, so a name cut short counts
    // as a failure.
    return ret < 0 ? -1 : 0;
}

int32_t MediaFileInfo::GetAudioChannelString(int channels, char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return -1;
    static const char* const kNames[] = {nullptr, "mono", "stereo", "3.0", "4.0", "5.0", "5.1", "7.1"};
    // Index 0 of the table is null and must not be used, hence the lower bound of 1. Six channels
    // give "5.1", while a count outside the table is formatted, so 10 gives "10.0".
    int ret = (channels >= 1 && channels <= 7)
                  ? snprintf_s(buffer, size, size - 1, "%s", kNames[channels])
                  : snprintf_s(buffer, size, size - 1, "%d.0", channels);
    return ret < 0 ? -1 : 0;
}

int32_t MediaFileInfo::GetVideoCodecFormat(int codec, char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) {
        LQ_LOGE(m_instIndex, "invalid parameter");
        return -1;
    }
    const char* name = LookUp(m_vidFmtMap, codec);
    // A known codec gets the prefix "video/", an unknown one is written as its number alone.
    int ret = name != nullptr ? snprintf_s(buffer, size, size - 1, "video/%s", name)
                              : snprintf_s(buffer, size, size - 1, "%d", codec);
    return ret < 0 ? -1 : 0;
}

// Gives the table's name without a prefix. An unknown codec returns -1 and leaves the caller's
// pointer as it was, and a null name is accepted as nothing to do.
int32_t MediaFileInfo::GetVideoFmtType(int codec, const char** name) const {
    if (name == nullptr) return 0;
    const char* found = LookUp(m_vidFmtMap, codec);
    if (found == nullptr) return -1;
    *name = found;
    return 0;
}

// Video decides whenever there is a video stream, even if its codec is unknown. Audio counts only
// for a file without video, and with neither the result is null and GetAVMetadata writes no MIME
// record.
const char* MediaFileInfo::GetMimeByCodecId(int videoCodec, int audioCodec) {
    if (videoCodec != -1) {
        const char* mime = LookUp(m_vidMimeFmtMap, videoCodec);
        return mime != nullptr ? mime : kVideoFallbackMime;
    }
    if (audioCodec != -1) {
        const char* mime = LookUp(m_audMimeFmtMap, audioCodec);
        return mime != nullptr ? mime : kAudioFallbackMime;
    }
    return nullptr;
}

// Builds a URL from a descriptor by reading the path behind it. A file /data/movie.srt on
// descriptor 12 with offset 0 and length 40 gives
// "/data/movie.srt::offset=0::length=40::fd=12::suffix=.srt". A subFd of 0 or more adds "::subfd="
// before the suffix. On failure url is left unchanged.
int32_t MediaFileInfo::GetUrlByFd(int fd, int64_t offset, int64_t length, String8& url, int subFd) {
    // Enough for the longest name: two numbers of ten digits make 30 characters, plus the
    // terminator.
    char link[32] = {0};
    if (snprintf_s(link, sizeof(link), sizeof(link) - 1, "/proc/%d/fd/%d", getpid(), fd) < 0) {
        LQ_PLAIN_LOGE("snprintf_s failed!");
        return kLqFailure;
    }
    // The path root can redirect the lookup, which lets tests provide their own links. The log
    // message below still shows the plain path.
    const std::string linkPath = yqplatform::SysPath(link);
    char* path = new (std::nothrow) char[kPathBufferSize];
    char* text = new (std::nothrow) char[kPathBufferSize];
    if (path == nullptr || text == nullptr) {
        // Either allocation may have failed alone. Deleting a null pointer does nothing, so both
        // can be released without asking which one it was.
        delete[] path;
        delete[] text;
        return kLqFailure;
    }
    memset_s(path, kPathBufferSize, 0, kPathBufferSize);
    memset_s(text, kPathBufferSize, 0, kPathBufferSize);
    int32_t result = 0;
    ssize_t n = readlink(linkPath.c_str(), path, kPathBufferSize);
    // readlink cuts a long path silently and reports the full buffer size, so a result that fills
    // the buffer is taken as a failure.
    if (n < 0 || static_cast<size_t>(n) >= kPathBufferSize) {
        LQ_PLAIN_LOGE("readlink:%s failed!", link);
        result = kLqFailure;
    } else {
        // readlink does not terminate its result. The check above leaves room for this byte.
        path[n] = '\0';
        if (snprintf_s(text, kPathBufferSize, kPathBufferSize - 1, "%s%s%lld%s%lld%s%d", path,
                       "::offset=", static_cast<long long>(offset), "::length=",
                       static_cast<long long>(length), "::fd=", fd) < 0) {
            LQ_PLAIN_LOGE("snprintf_s failed!");
            result = kLqFailure;
        } else {
            url.setTo(text);
            if (subFd >= 0) url.appendFormat("::subfd=%d", subFd);
            // The suffix runs from the last dot of the path. It is searched in the path and not in
            // the finished text, so the added fields cannot affect it. Without a dot the URL ends
            // with an empty suffix field.
            const char* dot = strrchr(path, '.');
            url.append("::suffix=");
            if (dot != nullptr) url.append(dot);
        }
    }
    delete[] path;
    delete[] text;
    return result;
}

int32_t MediaFileInfo::DumpFileInfo(const LQ_FORMAT_FILE_INFO_S* info) {
    if (info == nullptr || info->pastProgramInfo == nullptr) {
        ALOGE("[%s:%d]invalid parameter", __FUNCTION__, __LINE__);
        return kLqFailure;
    }
    auto hms = [](int64_t ms, char* out, size_t size) {
        // Milliseconds are cut to whole seconds: 3725000 ms is 3725 s and prints as 01:02:05.
        // Hours are not limited to two digits.
        const int64_t s = ms / 1000;
        snprintf_s(out, size, size - 1, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                   static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    };
    char start[32] = {0};
    char duration[32] = {0};
    hms(info->s64StartTime, start, sizeof(start));
    hms(info->s64Duration, duration, sizeof(duration));
    DUMP("*************************************************");
    DUMP("Stream type: %s ", info->eStreamType == LQ_FORMAT_STREAM_TS ? "TS" : "ES");
    DUMP("Source type: %s ", SourceTypeName(info->eSourceType));
    DUMP("File size: %" PRId64 " bytes", info->s64FileSize);
    DUMP("Start time: %s", start);
    DUMP("Duration: %s", duration);
    DUMP("Bit rate: %u bps", info->u32Bitrate);
    // The general lines are already logged at this point. Too many programs only ends the listing
    // early and still returns 0, as this is output for diagnosis.
    if (info->u32ProgramNum > kMaxStreamsPerKind) {
        ALOGE("[%s:%d] too many streams!", __FUNCTION__, __LINE__);
        return 0;
    }
    for (uint32_t i = 0; i < info->u32ProgramNum; ++i) {
        const LQ_FORMAT_PROGRAM_INFO_S& program = info->pastProgramInfo[i];
        DUMP("Program %u: service name: %s, provider: %s", i,
             FieldText(program.aszServiceName, sizeof(program.aszServiceName)).string(),
             FieldText(program.aszServiceProvider, sizeof(program.aszServiceProvider)).string());
        DumpVideoInfo(program);
        DumpAudioInfo(program);
        DumpSubtInfo(program);
    }
    DUMP("*************************************************");
    return 0;
}

// The three stream dumps follow one pattern: an excessive count is logged and skipped, a missing
// table is skipped silently, and neither stops the dump of the other kinds.
void MediaFileInfo::DumpVideoInfo(const LQ_FORMAT_PROGRAM_INFO_S& program) {
    if (program.u32VidStreamNum > kMaxStreamsPerKind) {
        ALOGE("[%s:%d] too many streams!", __FUNCTION__, __LINE__);
        return;
    }
    if (program.pastVidStream == nullptr) return;
    for (uint32_t i = 0; i < program.u32VidStreamNum; ++i) {
        const LQ_FORMAT_VID_INFO_S& v = program.pastVidStream[i];
        DUMP("  video[%u]: index %u, id %u, format %u, %ux%u, %u.%03u fps, %u bps, %" PRId64 " ms", i,
             v.u32StreamIndex, v.u32StreamId, v.u32Format, v.u16Width, v.u16Height, v.u16FpsInteger,
             v.u16FpsDecimal, v.u32Bitrate, v.s64Duration);
    }
}

void MediaFileInfo::DumpAudioInfo(const LQ_FORMAT_PROGRAM_INFO_S& program) {
    if (program.u32AudStreamNum > kMaxStreamsPerKind) {
        ALOGE("[%s:%d] too many streams!", __FUNCTION__, __LINE__);
        return;
    }
    if (program.pastAudStream == nullptr) return;
    for (uint32_t i = 0; i < program.u32AudStreamNum; ++i) {
        const LQ_FORMAT_AUD_INFO_S& a = program.pastAudStream[i];
        DUMP("  audio[%u]: index %u, id %u, format %u, %u Hz, %u bits, %u channels, %u bps, lang %s, "
             "companion %d, %" PRId64 " ms",
             i, a.u32StreamIndex, a.u32StreamId, a.u32Format, a.u32SampleRate, a.u16BitPerSample,
             a.u16Channels, a.u32Bitrate, FieldText(a.aszLanguage, sizeof(a.aszLanguage)).string(),
             a.s32SubStreamIndex, a.s64Duration);
    }
}

void MediaFileInfo::DumpSubtInfo(const LQ_FORMAT_PROGRAM_INFO_S& program) {
    if (program.u32SubStreamNum > kMaxStreamsPerKind) {
        ALOGE("[%s:%d] too many streams!", __FUNCTION__, __LINE__);
        return;
    }
    if (program.pastSubStream == nullptr) return;
    for (uint32_t i = 0; i < program.u32SubStreamNum; ++i) {
        const LQ_FORMAT_SUB_INFO_S& s = program.pastSubStream[i];
        String8 languages;
        for (const auto& lang : s.aszLanguage) {
            String8 text = FieldText(lang, sizeof(lang));
            // Unused language slots are empty and are left out together with their comma, so
            // "eng", "", "ger" prints as "eng,ger".
            if (text.size() == 0) continue;
            if (languages.size() != 0) languages.append(",");
            languages.append(text);
        }
        DUMP("  subtitle[%u]: index %u, id %u, format %u, lang %s, external %u, original %ux%u", i,
             s.u32StreamIndex, s.u32StreamId, s.u32Format, languages.string(), s.u32ExtSubFlag,
             s.u16OriginalFrameHeight, s.u16OriginalFrameWidth);
    }
}

// Converts a stream id within its kind to the index used in the track list. With one video and two
// audio streams, audio 1 is 1 + 1 = 2 and subtitle 0 is 1 + 2 + 0 = 3. Ids beyond the program's
// count and other track types give -1.
int32_t SelectedTrackIndex(int32_t trackType, const lqSVR_PLAYER_STREAMID_S& ids,
                           const LQ_FORMAT_PROGRAM_INFO_S& program, int32_t selectedSubtitle) {
    const uint32_t videos = program.u32VidStreamNum;
    const uint32_t audios = program.u32AudStreamNum;
    switch (trackType) {
        case MEDIA_TRACK_TYPE_VIDEO:
            return ids.u16VidStreamId < videos ? ids.u16VidStreamId : -1;
        case MEDIA_TRACK_TYPE_AUDIO:
            return ids.u16AudStreamId < audios ? static_cast<int32_t>(videos + ids.u16AudStreamId) : -1;
        case MEDIA_TRACK_TYPE_SUBTITLE:
            // The middleware keeps a subtitle id even after the client has deselected subtitles.
            // The caller's own selection, with -1 for none, therefore has to be asked first.
            if (selectedSubtitle == -1 || ids.u16SubStreamId >= program.u32SubStreamNum) return -1;
            return static_cast<int32_t>(videos + audios + ids.u16SubStreamId);
        default:
            return -1;
    }
}

void WriteSelectedTrack(Parcel& reply, int32_t index) {
    // No selection is sent as the failure code and not as -1, so the client has to compare with
    // that value.
    reply.writeInt32(index == -1 ? kLqFailure : index);
}

}  // namespace android
