/*
 * Keeps no state and reads no argument, so a client gets the status -1 whatever it passes and in
 * whatever order it calls, with a zero value beside it where the answer goes through a callback.
 */
#include "YqmediahalSM.h"

#include "Adaptor.h"
#include "MediahalLog.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

// Construction still completes after this message; a client learns of the failure from the status
// of the methods.
YqmediahalSM::YqmediahalSM() { MH_LOG("getSMDevice failed"); }

Return<int32_t> YqmediahalSM::SmInit() {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmTerm() {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalSM::SmCreate(const hidl_vec<uint8_t>& attr, SmCreate_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    // HIDL expects the callback to run once before the method returns, so the failure path must
    // call it too. The 0 fills the second result and means nothing beside -1.
    _hidl_cb(-1, 0);
    return Void();
}

Return<int32_t> YqmediahalSM::SmDestroy(uint32_t smHandle) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmAddResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<int32_t> YqmediahalSM::SmDelResource(uint32_t smHandle, uint32_t type, const hidl_vec<uint8_t>& resource) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    return -1;
}

Return<void> YqmediahalSM::SmGetHandleBySid(uint32_t sid, SmGetHandleBySid_cb _hidl_cb) {
    MH_LOG("[%s:%d] pstDevice_sm is NULL", __func__, __LINE__);
    _hidl_cb(-1, 0);
    return Void();
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
