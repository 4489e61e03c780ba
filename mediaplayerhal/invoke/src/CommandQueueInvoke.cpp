// The worker's executor of the invoke command: the IPTV feature's invoke operation, then the
// command table, then the handler of the row's family.
#define LOG_TAG "LMP_CommandQueue"

#include <log/log.h>

#include "CommandQueue.h"
#include "InvokeCommand.h"
#include "LqMediaPlayer.h"
#include "LqPlayerIptvAdp.h"

#define CQI_LOGE(fmt, ...) ALOGE("[%d][%s:%d]: " fmt, m_instIndex, __FUNCTION__, __LINE__, ##__VA_ARGS__)
#define CQI_LOGW(fmt, ...) ALOGW("[%d][%s:%d]: " fmt, m_instIndex, __FUNCTION__, __LINE__, ##__VA_ARGS__)
#define CQI_LOGD(fmt, ...) ALOGD("[%d][%s:%d]: " fmt, m_instIndex, __FUNCTION__, __LINE__, ##__VA_ARGS__)

namespace android {

int32_t CommandQueue::DoInvoke(Command* cmd) {
    auto* invoke = static_cast<CommandInvoke*>(cmd);
    if (invoke == nullptr || invoke->m_request == nullptr) {
        CQI_LOGE("invalid param");
        return kInvokeFailed;
    }
    Parcel* request = invoke->m_request;
    Parcel* reply = invoke->m_reply;
    // The caller's stage has read the id already: start again from the first word.
    request->setDataPosition(0);
    const int32_t id = request->readInt32();
    if (m_player == nullptr) {
        CQI_LOGE("LqMediaPlayer not constructed!");
        return kInvokeFailed;
    }
    LqPlayerIptvAdp* feature = m_player->GetIptvFeature();
    if (feature != nullptr) {
        request->setDataPosition(0);
        const int32_t ret = feature->Invoke(*request, reply);
        if (ret != LqPlayerIptvAdp::kInvokeNotHandled) return ret;
    }
    const InvokeTableEntry* entry = FindInvokeEntry(id);
    if (entry != nullptr) {
        // Handlers read their arguments after the id.
        request->setDataPosition(0);
        request->readInt32();
        const int32_t ret = AssignInvoke(*entry, request, reply);
        CQI_LOGD("Invoke Id: %d, ret=%d", id, ret);
        return kInvokeOk;
    }
    CQI_LOGE("invoke failed! unkonw cmd type %d", id);
    if (reply != nullptr) reply->writeInt32(kInvokeFailed);
    // The verdict travels with this command's result, so that each caller gets its own.
    return kInvokeUnknownId;
}

int32_t CommandQueue::AssignInvoke(const InvokeTableEntry& entry, const Parcel* request, Parcel* reply) {
    if (entry.handler == nullptr) {
        CQI_LOGW("invokeFunc is null, maybe the function is not implemented");
        return kInvokeNotAllowed;
    }
    InvokeCommand* family = nullptr;
    switch (entry.family) {
        case INVOKE_FAMILY_BASE: family = m_invoke.get(); break;
        case INVOKE_FAMILY_VIDEO: family = m_vidInvoke.get(); break;
        case INVOKE_FAMILY_AUDIO: family = m_audInvoke.get(); break;
        case INVOKE_FAMILY_SUBTITLE: family = m_subInvoke.get(); break;
        case INVOKE_FAMILY_PLAYER: family = m_playerInvoke.get(); break;
        default:
            CQI_LOGE("Unknown invoke type=%d", entry.family);
            return kInvokeUnknownId;
    }
    if (family == nullptr) {
        CQI_LOGE("invalid param");
        return kInvokeFailed;
    }
    return family->Invoke(entry.handler, request, reply);
}

}  // namespace android
