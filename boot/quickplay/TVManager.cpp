// Turns the answers of the TV middleware into decisions: which source to boot, whether it is a DTV
// one and whether there is a signal. One object per process holds the connection; selecting a DTV
// source also hands control to DtvManager.
#define LOG_TAG "qvquickplay_TVManager"

#include "TVManager.h"

#include <log/log.h>

#include "DtvManager.h"

namespace quickplay {

TVManager* TVManager::GetInstance() {
    static TVManager* instance = new TVManager();
    return instance;
}

TVManager::TVManager() { ALOGI("TVManager created"); }

bool TVManager::IsDtvSource(int32_t id) {
    switch (id) {
        case 1:
        case 2:
        case 18:
        case 19:
        case 20:
        case 21:
            return true;
        default:
            return false;
    }
}

int32_t TVManager::GetBootTvSource() {
    WakeupInfo wakeup = mHal.GetWakeup();
    switch (wakeup.type) {
        case 7:
        case 10:
            return wakeup.value;
        case 9:
            // The event's value is ignored here.
            return 6;
        default:
            // A failed wake-up request leaves type 0 and ends here too.
            return mHal.GetSelectedSourceId();
    }
}

int32_t TVManager::SelectTvSource(int32_t id) {
    ALOGI("selectTvSource begin");
    int32_t current = mHal.GetCurrentSourceId(0);
    // A failed deselect is only logged; the selection is still sent.
    if (mHal.DeselectSource(current, 1) == -1) ALOGE("DeselectSource failure");
    int32_t rc = mHal.SelectSource(id, 0, -1);
    if (rc == -1) ALOGE("SelectSource failure");
    if (IsDtvSource(id)) DtvManager::GetInstance()->StartDtv();
    return rc;
}

bool TVManager::HasSignal() {
    int32_t status = mHal.GetSignalStatus();
    ALOGI("check signal ret is %d", status);
    return status == 0;
}

int32_t TVManager::GetSrcLockEnable(int32_t id) { return mHal.GetSrcLockEnable(id); }

}  // namespace quickplay
