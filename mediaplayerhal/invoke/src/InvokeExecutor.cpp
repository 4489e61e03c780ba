// The worker's executor of the invoke command; it logs as part of the command queue.
#define LOG_TAG "LMP_CommandQueue"

#include "InvokeExecutor.h"

#include <new>

#include <log/log.h>

#include "LqLog.h"
#include "LqPlayerIptvAdp.h"


namespace android {

InvokeExecutor::InvokeExecutor(InvokePlayer* player, int32_t instIndex)
    : m_player(player), m_instIndex(instIndex) {}

// Must succeed before commands are executed, since the families do not exist until then. The
// nothrow form returns null instead of throwing, so one check after all five allocations is
// enough; a single failure gives -12.
int32_t InvokeExecutor::Init() {
    m_invoke = new (std::nothrow) InvokeCommand(m_player, m_instIndex);
    m_vidInvoke = new (std::nothrow) VidInvokeCommand(m_player, m_instIndex);
    m_audInvoke = new (std::nothrow) AudInvokeCommand(m_player, m_instIndex);
    m_subInvoke = new (std::nothrow) SubInvokeCommand(m_player, m_instIndex);
    m_playerInvoke = new (std::nothrow) PlayerInvokeCommand(m_player, m_instIndex);
    if (m_invoke == nullptr || m_vidInvoke == nullptr || m_audInvoke == nullptr ||
        m_subInvoke == nullptr || m_playerInvoke == nullptr) {
        return -12;
    }
    return 0;
}

sp<InvokeCommand> InvokeExecutor::GetFamily(int32_t family) const {
    switch (family) {
        case INVOKE_FAMILY_BASE: return m_invoke;
        case INVOKE_FAMILY_VIDEO: return m_vidInvoke;
        case INVOKE_FAMILY_AUDIO: return m_audInvoke;
        case INVOKE_FAMILY_SUBTITLE: return m_subInvoke;
        case INVOKE_FAMILY_PLAYER: return m_playerInvoke;
        default: return nullptr;
    }
}

int32_t InvokeExecutor::Execute(Parcel* request, Parcel* reply) {
    if (request == nullptr) {
        LQ_LOGE(m_instIndex, "invalid param");
        return kInvokeFailed;
    }
    // The caller's stage has read the id already: start again from the first word.
    request->setDataPosition(0);
    const int32_t id = request->readInt32();
    if (m_player == nullptr) {
        LQ_LOGE(m_instIndex, "LqMediaPlayer not constructed!");
        return kInvokeFailed;
    }
    // The feature gets the first chance at every command, even one that the table also lists. It
    // receives the request from its first word, and any result except kInvokeNotHandled ends the
    // command here.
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
        // The handler's result is only logged. Once a table row is found the command counts as
        // executed, and the handler's own status has to reach the caller through the reply.
        const int32_t ret = AssignInvoke(*entry, request, reply);
        LQ_LOGD(m_instIndex, "Invoke Id: %d, ret=%d", id, ret);
        return kInvokeOk;
    }
    LQ_LOGE(m_instIndex, "invoke failed! unkonw cmd type %d", id);
    if (reply != nullptr) reply->writeInt32(kInvokeFailed);
    // The verdict travels with this command's result, so that each caller gets its own.
    return kInvokeUnknownId;
}

int32_t InvokeExecutor::AssignInvoke(const InvokeTableEntry& entry, const Parcel* request, Parcel* reply) {
    if (entry.handler == nullptr) {
        LQ_LOGW(m_instIndex, "invokeFunc is null, maybe the function is not implemented");
        return kInvokeNotAllowed;
    }
    // Checking the range first keeps two cases apart: a family number outside the table's range
    // gives kInvokeUnknownId, while a valid family whose object was not created gives
    // kInvokeFailed below. A family added after INVOKE_FAMILY_PLAYER needs this bound moved as
    // well as a case in GetFamily.
    if (entry.family < INVOKE_FAMILY_BASE || entry.family > INVOKE_FAMILY_PLAYER) {
        LQ_LOGE(m_instIndex, "Unknown invoke type=%d", entry.family);
        return kInvokeUnknownId;
    }
    // The local strong reference keeps the family object alive until its handler has returned.
    sp<InvokeCommand> family = GetFamily(entry.family);
    if (family == nullptr) {
        LQ_LOGE(m_instIndex, "invalid param");
        return kInvokeFailed;
    }
    return family->Invoke(entry.handler, request, reply);
}

}  // namespace android
