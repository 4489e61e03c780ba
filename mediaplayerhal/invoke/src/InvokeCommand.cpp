// Runs one handler of a command family with a request and a reply parcel bound to the object, and
// implements the base family's handlers for audio channel mode and stream selection. Invoke stores
// the parcels in m_request and m_reply, calls the handler through a member pointer and then puts
// the previous parcels back. Handlers take no arguments and read these shared members, so they
// must be reached through Invoke and read the request words in order. Their answer is what they
// write to the reply; the return value goes back through Invoke.
#define LOG_TAG "LP_Invoke"

#include "InvokeCommand.h"

#include <log/log.h>

#include "LqLog.h"
#include "LqDrvAdpter.h"
#include "LqPlayerExt.h"
#include "lq_format.h"
#include "lq_svr_player.h"


namespace android {

// Only stores the pointers: the parcels stay with the caller and must outlive the handler call.
void InvokeCommand::InitParcel(const Parcel* request, Parcel* reply) {
    m_request = request;
    m_reply = reply;
}

void InvokeCommand::DeinitParcel() {
    m_request = nullptr;
    m_reply = nullptr;
}

int32_t InvokeCommand::Invoke(Handler handler, const Parcel* request, Parcel* reply) {
    LQ_LOGV(m_instIndex, "===>");
    // A handler may be run from inside another one on the worker (a synchronous command
    // enqueued there runs at once); the outer call gets its own parcels back afterwards.
    const Parcel* outerRequest = m_request;
    Parcel* outerReply = m_reply;
    InitParcel(request, reply);
    // Handlers use the parcels and the player without checking them, so this test has to come
    // before the call. The members are already overwritten at this point, which is why the failure
    // path restores them too.
    if (m_reply == nullptr || m_request == nullptr || m_player == nullptr || handler == nullptr) {
        LQ_LOGE(m_instIndex, "invalid param");
        InitParcel(outerRequest, outerReply);
        return -1;
    }
    int32_t ret = (this->*handler)();
    InitParcel(outerRequest, outerReply);
    LQ_LOGV(m_instIndex, "<=== ret=%d", ret);
    return ret;
}

#define LQ_INVOKE_DEFINE_DEFAULT(name) \
    int32_t InvokeCommand::name() { return kInvokeNotAllowed; }
// Each name in the list gets a body that refuses the command and leaves the reply untouched.
LQ_INVOKE_DEFAULT_HANDLERS(LQ_INVOKE_DEFINE_DEFAULT)
#undef LQ_INVOKE_DEFINE_DEFAULT

int32_t InvokeCommand::IptvSetTolvAudioChannel() {
    const int32_t channel = m_request->readInt32();
    const uint32_t track = m_player->GetAudioTrackHandle();
    if (track == 0) {
        LQ_LOGE(m_instIndex, "invalid audio track!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    int32_t mode = 0;
    // Translates the caller's channel number into the driver's mode: 0 becomes 2, 1 becomes 3 and
    // 2 becomes 0. On success the reply carries the channel, not the mode, so a request of 1 sets
    // mode 3 and is answered with 1.
    switch (channel) {
        case 0: mode = 2; break;
        case 1: mode = 3; break;
        case 2: mode = 0; break;
        default:
            LQ_LOGE(m_instIndex, "unsupport channel:%d", channel);
            m_reply->writeInt32(channel);
            return kInvokeFailed;
    }
    const int32_t ret = LqDrvAdpter::AOSetAttr(track, AO_ATTR_ID_CHANNEL_MODE, &mode);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "set channel mode %d failed, ret=0x%x", mode, ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    m_reply->writeInt32(channel);
    return kInvokeOk;
}

int32_t InvokeCommand::IptvSetStreamId() {
    const int32_t program = m_request->readInt32();
    const int32_t videoId = m_request->readInt32();
    const int32_t audioId = m_request->readInt32();
    const uint32_t handle = m_player->GetLqPlayer();
    // The subtitle selection stays as it is; program, video and audio are replaced.
    lqSVR_PLAYER_STREAMID_S ids = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        ids.u16SubStreamId = 0xFFFF;
    }
    ids.u16ProgramId = static_cast<uint16_t>(program);
    // The lookup works on the local ids, so when it fails the player's selection has not been
    // touched; only the SetParam call below applies the new one.
    if (LqPlayerExt::Pid2Index(handle, static_cast<uint32_t>(program), static_cast<uint32_t>(videoId),
                               static_cast<uint32_t>(audioId), ids) != 0) {
        LQ_LOGE(m_instIndex, "InternalFindStreamId failed!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    if (LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        LQ_LOGE(m_instIndex, "get streamid failed!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    return kInvokeOk;
}

// For a program found in the file information, the reply describes the first stream of each kind:
// u32SecondId for video and audio, u32StreamIndex for subtitles, each cut to 16 bits. An empty
// list leaves its id at 0. If the program is not found, the player's current selection is reported
// instead.
int32_t InvokeCommand::IptvGetStreamId() {
    const int32_t program = m_request->readInt32();
    const uint32_t handle = m_player->GetLqPlayer();
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(handle, &info) != 0 || info == nullptr) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_GetFileInfo failed!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    lqSVR_PLAYER_STREAMID_S ids = {0, 0, 0, 0};
    // A negative index is not below the count.
    if (const LQ_FORMAT_PROGRAM_INFO_S* found =
                LqPlayerExt::ProgramOf(info, static_cast<uint32_t>(program))) {
        const LQ_FORMAT_PROGRAM_INFO_S& p = *found;
        ids.u16ProgramId = static_cast<uint16_t>(program);
        if (p.u32VidStreamNum > 0 && p.pastVidStream != nullptr) {
            ids.u16VidStreamId = static_cast<uint16_t>(p.pastVidStream[0].u32SecondId);
        }
        if (p.u32AudStreamNum > 0 && p.pastAudStream != nullptr) {
            ids.u16AudStreamId = static_cast<uint16_t>(p.pastAudStream[0].u32SecondId);
        }
        if (p.u32SubStreamNum > 0 && p.pastSubStream != nullptr) {
            ids.u16SubStreamId = static_cast<uint16_t>(p.pastSubStream[0].u32StreamIndex);
        }
    } else if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_GetParam failed!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(ids.u16ProgramId);
    m_reply->writeInt32(ids.u16VidStreamId);
    m_reply->writeInt32(ids.u16AudStreamId);
    m_reply->writeInt32(ids.u16SubStreamId);
    return kInvokeOk;
}

}  // namespace android
