/*
 * Carries client calls to the page state in DlnaProc and to one input device per object. The page
 * methods keep nothing here: they pass the text on and answer 0 whatever the outcome. The device
 * methods share one descriptor under a mutex, with -1 meaning none, so openVinput has to succeed
 * before reportVinput can deliver anything.
 */
#include "YqDlnaService.h"

#include <string.h>
#include <unistd.h>

#include <android/log.h>

#include "DlnaProc.h"
#include "Vinput.h"

#define DLOG(prio, ...) __android_log_print(prio, "YqDlnaService", __VA_ARGS__)

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqdlnaservice {
namespace V1_0 {
namespace implementation {

YqDlnaService::YqDlnaService() = default;

// A client that drops the service without closing the device does not leak it.
YqDlnaService::~YqDlnaService() {
    if (mVinputFd >= 0) close(mVinputFd);
}

Return<int32_t> YqDlnaService::setProcDMCAction(const hidl_string& action, const hidl_string& ext) {
    yqdlna::setProcDMCAction_extend(action.c_str(), ext.c_str());
    return 0;
}

Return<int32_t> YqDlnaService::setProcDMCActionAppend(const hidl_string& text) {
    yqdlna::setProcDMCActionAppend_extend(text.c_str());
    return 0;
}

Return<int32_t> YqDlnaService::setProcURI(const hidl_string& uri) {
    yqdlna::setProcURI_extend(uri.c_str());
    return 0;
}

Return<int32_t> YqDlnaService::setProcURIMetaData(const hidl_string& metaData) {
    yqdlna::setProcURIMetaData_extend(metaData.c_str());
    return 0;
}

Return<int32_t> YqDlnaService::DlnaJavaSetProcValue(const hidl_string& key, const hidl_string& value,
                                                    const hidl_string& timer) {
    // The match is case-sensitive and may sit anywhere in the key: "DlnaPlayerTimer" records,
    // "playertimer" does not. Other keys are ignored and still answer 0.
    if (strstr(key.c_str(), "PlayerTimer") != nullptr) yqdlna::setQvPlayerTimer(value.c_str(), timer.c_str());
    return 0;
}

Return<int32_t> YqDlnaService::QV_Proc_Init() {
    yqdlna::ProcInit();
    return 0;
}

Return<int32_t> YqDlnaService::QV_Proc_DeInit() {
    yqdlna::ProcDeInit();
    return 0;
}

// The new descriptor (also a failed -1) takes the place of the old one, which is closed.
Return<int32_t> YqDlnaService::openVinput(const hidl_string& path) {
    std::lock_guard<std::mutex> g(mVinputLock);
    if (mVinputFd >= 0) close(mVinputFd);
    mVinputFd = yqdlna::OpenInputDevice(path.c_str());
    // The descriptor number stays inside the service; the client learns just success or failure.
    return mVinputFd >= 0 ? 0 : -1;
}

Return<int32_t> YqDlnaService::closeVinput() {
    std::lock_guard<std::mutex> g(mVinputLock);
    if (mVinputFd >= 0) close(mVinputFd);
    // Without the reset, a second close or the destructor would close a number that the process
    // may have reused for another file.
    mVinputFd = -1;
    return 0;
}

Return<int32_t> YqDlnaService::reportVinput(int32_t a, int32_t b) {
    // Held through the ioctl, so another thread cannot close or replace the descriptor while it is
    // in use.
    std::lock_guard<std::mutex> g(mVinputLock);
    return yqdlna::ReportInput(mVinputFd, a, b);
}

extern "C" IYqDlnaService* HIDL_FETCH_IYqDlnaService(const char* /* name */) {
    DLOG(ANDROID_LOG_DEBUG, "YqDlnaService bind Construct");
    return new YqDlnaService();
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqdlnaservice
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
