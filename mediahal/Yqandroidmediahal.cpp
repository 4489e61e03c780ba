/*
 * Answers each getter of the root interface with a status and a reference to one sub-service. A
 * getter asks its holder for the object, which is constructed under a once flag at the first
 * request, and passes it to a shared helper that calls the client's callback. The holders belong
 * to the process and not to the root object, so several root objects hand out the same
 * sub-services.
 */
#include "Yqandroidmediahal.h"

#include <mutex>

#include "MediahalLog.h"
#include "YqmediahalAVdevice.h"
#include "YqmediahalAout.h"
#include "YqmediahalQvCommon.h"
#include "YqmediahalSM.h"
#include "YqmediahalDemux.h"
#include "YqmediahalSystem.h"
#include "YqmediahalVout.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

namespace {

// One reference per sub-service, set once and kept for the life of the process.
template <typename T>
struct Instance {
    std::once_flag once;
    sp<T> ref;

    sp<T> get() {
        // Concurrent first requests wait here until one of them has built the object. The strong
        // reference kept in ref also triggers onFirstRef, which YqmediahalAVdevice uses to become
        // the event target.
        std::call_once(once, [this] { ref = new T(); });
        return ref;
    }
};

Instance<YqmediahalAout>& Aout() {
    // The holder is allocated and not deleted, so no static destructor drops the sub-service while
    // binder threads may still be calling it at process exit. The other holders follow the same
    // pattern.
    static Instance<YqmediahalAout>* i = new Instance<YqmediahalAout>();
    return *i;
}
Instance<YqmediahalVout>& Vout() {
    static Instance<YqmediahalVout>* i = new Instance<YqmediahalVout>();
    return *i;
}
Instance<YqmediahalDemux>& Demux() {
    static Instance<YqmediahalDemux>* i = new Instance<YqmediahalDemux>();
    return *i;
}
Instance<YqmediahalAVdevice>& Av() {
    static Instance<YqmediahalAVdevice>* i = new Instance<YqmediahalAVdevice>();
    return *i;
}
Instance<YqmediahalSystem>& Sys() {
    static Instance<YqmediahalSystem>* i = new Instance<YqmediahalSystem>();
    return *i;
}
Instance<YqmediahalSM>& Sm() {
    static Instance<YqmediahalSM>* i = new Instance<YqmediahalSM>();
    return *i;
}
Instance<YqmediahalQvCommon>& QvCommon() {
    static Instance<YqmediahalQvCommon>* i = new Instance<YqmediahalQvCommon>();
    return *i;
}

template <typename T, typename Cb>
void Answer(const sp<T>& ref, const Cb& cb, const char* method, int line, const char* nullLog) {
    // A nullLog text is used as a format string and must take a string and an int, in that order;
    // nullptr selects the general message. The method name and line come from the getter, so the
    // log points there and not at this helper.
    if (ref == nullptr) {
        if (nullLog != nullptr) {
            MH_LOG(nullLog, method, line);
        } else {
            MH_LOG("[%s:%d] create sub-service failed", method, line);
        }
        cb(-22, nullptr);
        return;
    }
    cb(0, ref);
}

}  // namespace

Return<void> Yqandroidmediahal::getAout(getAout_cb _hidl_cb) {
    // The callback has already run when Answer returns, so Void() carries no result of its own.
    Answer(Aout().get(), _hidl_cb, __func__, __LINE__, "[%s:%d] pstAoutInstance is NULL");
    return Void();
}

Return<void> Yqandroidmediahal::getVout(getVout_cb _hidl_cb) {
    Answer(Vout().get(), _hidl_cb, __func__, __LINE__, nullptr);
    return Void();
}

Return<void> Yqandroidmediahal::getDemux(getDemux_cb _hidl_cb) {
    Answer(Demux().get(), _hidl_cb, __func__, __LINE__, nullptr);
    return Void();
}

Return<void> Yqandroidmediahal::getAVdevice(getAVdevice_cb _hidl_cb) {
    Answer(Av().get(), _hidl_cb, __func__, __LINE__, nullptr);
    return Void();
}

Return<void> Yqandroidmediahal::getSysDevice(getSysDevice_cb _hidl_cb) {
    Answer(Sys().get(), _hidl_cb, __func__, __LINE__, nullptr);
    return Void();
}

Return<void> Yqandroidmediahal::getSMDevice(getSMDevice_cb _hidl_cb) {
    Answer(Sm().get(), _hidl_cb, __func__, __LINE__, "[%s:%d] pstSM is NULL");
    return Void();
}

Return<void> Yqandroidmediahal::getQvCommon(getQvCommon_cb _hidl_cb) {
    Answer(QvCommon().get(), _hidl_cb, __func__, __LINE__, "[%s:%d] pstQvCommonInstance is NULL");
    return Void();
}

// HIDL looks this function up by its symbol name when it loads a passthrough implementation, so
// the C linkage and the exact name must stay. The instance name is ignored.
extern "C" IYqandroidmediahal* HIDL_FETCH_IYqandroidmediahal(const char* /*name*/) {
    return new Yqandroidmediahal();
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
