// Audio commands: mute, volume and channel mode of the audio track, audio track selection and
// the audio stream list.
#define LOG_TAG "LP_AudInvoke"

#include <string.h>

#include <log/log.h>
#include <utils/String16.h>

#include "InvokeCommand.h"
#include "LqDrvAdpter.h"
#include "LqLog.h"
#include "LqPlayerExt.h"
#include "Property.h"

namespace android {

namespace {

// AudioGetInfo and AudioGetRealTrack refuse a longer audio list before they loop over it; exactly
// 128 streams are still accepted.
constexpr uint32_t kMaxAudioStreams = 128;
constexpr uint32_t kWrappedAudioFormat = 47;

// Logs only and does not return, so the code after it still has to pass the failure on.
#define AUD_CALL_FAIL(call, ret) ALOGE("%s:%d call %s fail, ret is %d", __func__, __LINE__, call, ret)

}  // namespace

// The request holds one word, 0 or 1. The driver's result goes both into the reply and to the
// caller, so a zero in the reply means that the attribute was set.
int32_t AudInvokeCommand::AudioSetMuteStatus() {
    const int32_t mute = m_request->readInt32();
    const uint32_t track = m_player->GetAudioTrackHandle();
    // The unsigned comparison turns down negative values together with those above 1, since -1
    // becomes 4294967295. A track handle of 0 counts as no audio track.
    if (track == 0 || static_cast<uint32_t>(mute) > 1) {
        LQ_LOGE(m_instIndex, "invalid track(%u) or mute(%d)", track, mute);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    LQ_LOGI(m_instIndex, "CMD_SET_AUDIO_MUTE_STATUS:%d", mute);
    // The driver call gets an address but no size, so the width of the local matters: mute is one
    // byte here and in AudioGetMuteStatus, while volume and channel mode use four.
    const uint8_t value = mute == 1 ? 1 : 0;
    const int32_t ret = LqDrvAdpter::AOSetAttr(track, AO_ATTR_ID_MUTE, &value);
    if (ret != 0) AUD_CALL_FAIL("LqDrvAdpter::AOSetAttr(audTrack, AO_ATTR_ID_MUTE, &mute)", ret);
    m_reply->writeInt32(ret);
    return ret;
}

// The reply is one word on failure but two on success, kInvokeOk and then the value, so a reader
// must check the first word before reading the second. AudioGetVolume and AudioGetChannelMode keep
// the same layout.
int32_t AudInvokeCommand::AudioGetMuteStatus() {
    const uint32_t track = m_player->GetAudioTrackHandle();
    if (track == 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    uint8_t mute = 0;
    const int32_t ret = LqDrvAdpter::AOGetAttr(track, AO_ATTR_ID_MUTE, &mute);
    if (ret != 0) {
        AUD_CALL_FAIL("LqDrvAdpter::AOGetAttr(audTrack, AO_ATTR_ID_MUTE, &mute)", ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(mute != 0 ? 1 : 0);
    return kInvokeOk;
}

int32_t AudInvokeCommand::AudioGetVolume() {
    (void)m_request->readInt32();   // the attribute read fills its own value
    const uint32_t track = m_player->GetAudioTrackHandle();
    if (track == 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    uint32_t volume = 0;
    const int32_t ret = LqDrvAdpter::AOGetAttr(track, AO_ATTR_ID_VOLUME, &volume);
    if (ret != 0) {
        AUD_CALL_FAIL("LqDrvAdpter::AOGetAttr(audTrack, AO_ATTR_ID_VOLUME, &volume)", ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(static_cast<int32_t>(volume));
    return kInvokeOk;
}

// The mode goes to the driver as received, and AudioGetChannelMode hands the driver's value back
// the same way. IptvSetTolvAudioChannel, by contrast, maps its channel numbers first.
int32_t AudInvokeCommand::AudioSetChannelMode() {
    const int32_t mode = m_request->readInt32();
    const uint32_t track = m_player->GetAudioTrackHandle();
    if (track == 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const int32_t ret = LqDrvAdpter::AOSetAttr(track, AO_ATTR_ID_CHANNEL_MODE, &mode);
    if (ret != 0) AUD_CALL_FAIL("LqDrvAdpter::AOSetAttr(audTrack, AO_ATTR_ID_CHANNEL_MODE, &mode)", ret);
    m_reply->writeInt32(ret);
    return ret;
}

int32_t AudInvokeCommand::AudioGetChannelMode() {
    const uint32_t track = m_player->GetAudioTrackHandle();
    if (track == 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    int32_t mode = 0;
    const int32_t ret = LqDrvAdpter::AOGetAttr(track, AO_ATTR_ID_CHANNEL_MODE, &mode);
    if (ret != 0) {
        AUD_CALL_FAIL("LqDrvAdpter::AOGetAttr(audTrack, AO_ATTR_ID_CHANNEL_MODE, &mode)", ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(mode);
    return kInvokeOk;
}

// Selects a track by its position in the queue's copied file information, the list that
// AudioGetInfo reports, not by a position in the player's current list. AudioSetTrackID translates
// between the two.
int32_t AudInvokeCommand::AudioSetTrackPid() {
    const int32_t index = m_request->readInt32();
    InvokeQueue* queue = m_player->GetInvokeQueue();
    const LQ_FORMAT_FILE_INFO_S* copy = queue != nullptr ? queue->GetFileInfoCopy() : nullptr;
    if (copy == nullptr || copy->pastProgramInfo == nullptr) {
        LQ_LOGE(m_instIndex, "fileInfo is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    Property* property = m_player->GetProperty();
    // Without a property object the setting is 0, which lets AudioGetRealTrack switch to a
    // stream's companion.
    const int trueHd = property != nullptr ? property->GetTrueHDSetting() : 0;
    const int32_t ret = AudioSetTrackID(index, copy->pastProgramInfo, trueHd, copy->u32ProgramNum) == 0 ? kInvokeOk
                                                                                  : kInvokeFailed;
    m_reply->writeInt32(ret);
    return ret;
}

// Reports the playing track as a position in the copied list. kInvokeOk here says only that the
// copy exists, because AudioGetTrackID answers 0 for a failed lookup as well as for the first
// track.
int32_t AudInvokeCommand::AudioGetTrackPid() {
    InvokeQueue* queue = m_player->GetInvokeQueue();
    const LQ_FORMAT_FILE_INFO_S* copy = queue != nullptr ? queue->GetFileInfoCopy() : nullptr;
    if (copy == nullptr) {
        LQ_LOGE(m_instIndex, "fileInfo is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(AudioGetTrackID(copy));
    return kInvokeOk;
}

// Lists the audio streams of the program selected in the player, as the copied file information
// describes them. All checks come before kInvokeOk is written, so a failure reply never starts
// with a success word or a partial list.
int32_t AudInvokeCommand::AudioGetInfo() {
    InvokeQueue* queue = m_player->GetInvokeQueue();
    const LQ_FORMAT_FILE_INFO_S* copy = queue != nullptr ? queue->GetFileInfoCopy() : nullptr;
    if (copy == nullptr) {
        LQ_LOGE(m_instIndex, "fileInfo is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    const int32_t ret = LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (ret != 0) {
        AUD_CALL_FAIL("LQ_SVR_PLAYER_GetParam(LQ_SVR_PLAYER_ATTR_STREAMID)", ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    // The program id comes from the player but the array belongs to the copy, so the id is checked
    // against the copy's own count before it serves as an index.
    if (ids.u16ProgramId >= copy->u32ProgramNum || copy->pastProgramInfo == nullptr) {
        LQ_LOGE(m_instIndex, "invalid program info, ProgramId=%u ProgramNum=%u", ids.u16ProgramId,
                copy->u32ProgramNum);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = copy->pastProgramInfo[ids.u16ProgramId];
    if (program.pastAudStream == nullptr) {
        LQ_LOGE(m_instIndex, "no aud stream");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    if (program.u32AudStreamNum > kMaxAudioStreams) {
        LQ_LOGE(m_instIndex, "too many streams audioTrackNum:%u", program.u32AudStreamNum);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(static_cast<int32_t>(program.u32AudStreamNum));
    // Each stream adds five entries in a fixed order: language, format, sample rate, channels,
    // bitrate. The reader must take them in the same order, as nothing in the reply names them.
    for (uint32_t i = 0; i < program.u32AudStreamNum; ++i) {
        const LQ_FORMAT_AUD_INFO_S& audio = program.pastAudStream[i];
        // The length is bounded by the array, so a language that fills aszLanguage without a
        // terminator is not read past its end.
        const size_t length = strnlen(audio.aszLanguage, sizeof(audio.aszLanguage));
        m_reply->writeString16(String16(audio.aszLanguage, length));
        m_reply->writeInt32(static_cast<int32_t>(audio.u32Format));
        m_reply->writeInt32(static_cast<int32_t>(audio.u32SampleRate));
        m_reply->writeInt32(audio.u16Channels);
        m_reply->writeInt32(static_cast<int32_t>(audio.u32Bitrate));
    }
    return kInvokeOk;
}

// Reads the player's selection, changes only the audio stream in it and writes the whole structure
// back, so the program, video and subtitle ids keep the values just read. Without a successful
// read nothing is set.
int32_t AudInvokeCommand::AudioSetTrackID(int index, const LQ_FORMAT_PROGRAM_INFO_S* copyPrograms,
                                          int trueHd, uint32_t copyProgramNum) const {
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_GetParam ret:0x%x", ret);
        return kInvokeFailed;
    }
    LQ_FORMAT_FILE_INFO_S* current = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(handle, &current) != 0 || current == nullptr ||
        current->pastProgramInfo == nullptr || ids.u16ProgramId >= current->u32ProgramNum ||
        copyPrograms == nullptr || ids.u16ProgramId >= copyProgramNum) {
        LQ_LOGE(m_instIndex, "get file info failed");
        return kInvokeFailed;
    }
    // The copy has as many programs as the file it was made from.
    const LQ_FORMAT_PROGRAM_INFO_S& copyProgram = copyPrograms[ids.u16ProgramId];
    const LQ_FORMAT_PROGRAM_INFO_S& currentProgram = current->pastProgramInfo[ids.u16ProgramId];
    const uint32_t count = copyProgram.u32AudStreamNum;
    // Compared unsigned: a negative index is past every count.
    if (static_cast<uint32_t>(index) >= count) {
        LQ_LOGE(m_instIndex, "Invalid param, wrappedStreamNum=%u audioTrackID=%d wrappedStreamNum=%d",
                count, index, static_cast<int32_t>(count));
        return kInvokeFailed;
    }
    // Equal counts are taken to mean equal order, and the index is used directly. With different
    // counts a position in the copy may name another stream in the player, so the track is looked
    // up by its stream index.
    if (count == currentProgram.u32AudStreamNum) {
        ids.u16AudStreamId = static_cast<uint16_t>(index);
    } else if (AudioGetRealTrack(copyProgram.pastAudStream, index, trueHd, &currentProgram, ids) != 0) {
        return kInvokeFailed;
    }
    ret = LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    return ret == 0 ? kInvokeOk : kInvokeFailed;
}

// Example: the copy holds stream indexes 1 and 3, the player holds 1, 2 and 3. Index 1 gives
// wanted = 3, found at position 2, so u16AudStreamId becomes 2. The caller must keep index below
// the copy's count; only a negative one is refused here.
int32_t AudInvokeCommand::AudioGetRealTrack(const LQ_FORMAT_AUD_INFO_S* copyAudio, int index,
                                            int trueHd, const LQ_FORMAT_PROGRAM_INFO_S* current,
                                            lqSVR_PLAYER_STREAMID_S& ids) const {
    if (copyAudio == nullptr || current == nullptr || current->pastAudStream == nullptr || index < 0) {
        LQ_LOGE(m_instIndex, "null pointer");
        return kInvokeFailed;
    }
    const uint32_t count = current->u32AudStreamNum;
    if (count > kMaxAudioStreams) {
        LQ_LOGE(m_instIndex, "too many streams!");
        return kInvokeFailed;
    }
    const uint32_t wanted = copyAudio[index].u32StreamIndex;
    int32_t found = -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (current->pastAudStream[i].u32StreamIndex == wanted) {
            found = static_cast<int32_t>(i);
            break;
        }
    }
    if (found < 0) return kInvokeFailed;
    const int32_t companion = current->pastAudStream[found].s32SubStreamIndex;
    // A companion of -1 means none. Unless the setting is exactly 1, the companion replaces the
    // stream found: if position 0 has s32SubStreamIndex 2 and position 1 has stream index 2, found
    // moves from 0 to 1. A companion absent from the list leaves found as it was.
    if (companion != -1 && trueHd != 1) {
        for (uint32_t i = 0; i < count; ++i) {
            // Comparing in 64 bits keeps a negative companion from matching a large unsigned
            // index, as -2 and 4294967294 would in 32 bits.
            if (static_cast<int64_t>(current->pastAudStream[i].u32StreamIndex) == companion) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
    }
    ids.u16AudStreamId = static_cast<uint16_t>(found);
    return kInvokeOk;
}

// Goes the opposite way to AudioSetTrackID, from the player's position to the copy's, by way of
// u32StreamIndex because the two lists can differ in length.
int32_t AudInvokeCommand::AudioGetTrackID(const LQ_FORMAT_FILE_INFO_S* copy) const {
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    LQ_FORMAT_FILE_INFO_S* current = nullptr;
    if (copy == nullptr || LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0 ||
        LQ_SVR_PLAYER_GetFileInfo(handle, &current) != 0 || current == nullptr ||
        current->pastProgramInfo == nullptr || copy->pastProgramInfo == nullptr ||
        ids.u16ProgramId >= current->u32ProgramNum || ids.u16ProgramId >= copy->u32ProgramNum) {
        return 0;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& copyProgram = copy->pastProgramInfo[ids.u16ProgramId];
    const LQ_FORMAT_PROGRAM_INFO_S& currentProgram = current->pastProgramInfo[ids.u16ProgramId];
    if (copyProgram.u32AudStreamNum == 0 || copyProgram.pastAudStream == nullptr ||
        currentProgram.pastAudStream == nullptr || ids.u16AudStreamId >= currentProgram.u32AudStreamNum) {
        return 0;
    }
    const uint32_t stream = currentProgram.pastAudStream[ids.u16AudStreamId].u32StreamIndex;
    for (uint32_t i = 0; i < copyProgram.u32AudStreamNum; ++i) {
        const LQ_FORMAT_AUD_INFO_S& audio = copyProgram.pastAudStream[i];
        // A wrapped entry also matches while its companion plays: with stream index 1 and
        // s32SubStreamIndex 2 it answers for player streams 1 and 2. The sign test must precede
        // the cast, which would turn -1 into 4294967295.
        if (audio.u32StreamIndex == stream ||
            (audio.u32Format == kWrappedAudioFormat && audio.s32SubStreamIndex >= 0 &&
             static_cast<uint32_t>(audio.s32SubStreamIndex) == stream)) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

}  // namespace android
