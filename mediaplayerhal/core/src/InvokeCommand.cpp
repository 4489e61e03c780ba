// Runs one member-function handler between InitParcel and DeinitParcel, and supplies an empty
// invoke table and a PreInvoke that answers kNotHandled for each request.
#define LOG_TAG "LP_Invoke"

#include "InvokeCommand.h"

#include <log/log.h>

#include "PreInvokeSetting.h"

namespace android {

int32_t InvokeCommand::Invoke(Handler handler, const Parcel* request, Parcel* reply) {
    InitParcel(request, reply);
    if (m_reply == nullptr || m_player == nullptr || handler == nullptr) {
        ALOGE("[%d][%s:%d]: invalid param", m_instIndex, __FUNCTION__, __LINE__);
        // Pairs with InitParcel on the early exit as well.
        DeinitParcel();
        return -1;
    }
    int32_t ret = (this->*handler)();
    DeinitParcel();
    return ret;
}

const InvokeTableEntry* const g_invokeTable = nullptr;
const size_t g_invokeTableSize = 0;

int32_t PreInvokeSetting::PreInvoke(const Parcel& /*request*/, Parcel& /*reply*/) {
    return kNotHandled;
}

}  // namespace android
