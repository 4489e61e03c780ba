// Runs the boot sequence once, from start to end: property gates, the wait for TV init, choice of
// the source, the DTV wait, the lock check, selection, the signal wait and the logo. A failed init
// wait or an unknown source first writes the two fallback properties and then leaves. No TV
// request is sent before the first wait has succeeded. The waits share SleepMs, whose function can
// be replaced under a lock.
#define LOG_TAG "qvquickplay_Main"

#include "QuickPlay.h"

#include <string.h>
#include <unistd.h>

#include <mutex>

// Set by the build where libbinder's ProcessState is available.
#ifdef YQ_HAVE_BINDER_PROCESS_STATE
#include <binder/ProcessState.h>
#endif
#include <cutils/properties.h>
#include <log/log.h>
#include <vendor/veltrix/hardware/yqsysmanager/1.0/IYqSysManager.h>

#include "TVManager.h"

namespace quickplay {

namespace {

// 200 polls of 200 ms bound an init wait to 40 s; 150 polls bound the signal wait to 30 s.
constexpr int kInitPolls = 200;
constexpr uint32_t kInitPollMs = 200;
constexpr int kSignalPolls = 150;
constexpr uint32_t kSignalPollMs = 200;
constexpr uint32_t kDtvSettleMs = 2000;
constexpr uint32_t kSettleMs = 500;

std::mutex gSleepLock;
// Allocated once and never freed, so no destructor runs at exit. Hold gSleepLock while using it.
std::function<void(uint32_t)>& SleepFn() {
    static std::function<void(uint32_t)>* fn = new std::function<void(uint32_t)>();
    return *fn;
}

std::string Property(const char* key, const char* fallback) {
    char value[PROPERTY_VALUE_MAX] = {0};
    property_get(key, value, fallback);
    return value;
}

// Polls a property until it begins with "true"; false after every poll failed.
bool WaitFor(const char* key, const char* waitingLog) {
    for (int i = 0; i < kInitPolls; ++i) {
        // Checked before sleeping, so a ready property costs no delay; "trueish" passes too.
        if (strncmp(Property(key, "").c_str(), "true", 4) == 0) return true;
        ALOGI("%s", waitingLog);
        SleepMs(kInitPollMs);
    }
    return false;
}

void FallBackToBootAnimation() {
    ALOGE("error, exit and start bootanim");
    property_set("prop.service.bootop.type", "bootanim");
    property_set("vendor.prop.restart_bootanim", "1");
}

}  // namespace

void SleepMs(uint32_t ms) {
    std::function<void(uint32_t)> fn;
    {
        std::lock_guard<std::mutex> g(gSleepLock);
        // Copied out so that the lock is not held during the sleep.
        fn = SleepFn();
    }
    if (fn) {
        fn(ms);
    } else {
        usleep(static_cast<useconds_t>(ms) * 1000);
    }
}

void SetSleepForTest(std::function<void(uint32_t ms)> sleep) {
    std::lock_guard<std::mutex> g(gSleepLock);
    SleepFn() = std::move(sleep);
}

int QuickPlayMain(int /*argc*/, char** /*argv*/) {
    ALOGI("qvquickplay start");
#ifdef YQ_HAVE_BINDER_PROCESS_STATE
    // The DTV requests are binder Parcels.
    ::android::ProcessState::initWithDriver("/dev/vndbinder");
#endif

    const std::string bootType = Property("prop.service.bootop.type", "bootanim");
    const std::string provisioned = Property("persist.sys.device.provisioned", "1");
    // A prefix test: "quickplay_str" also goes on.
    if (strncmp(bootType.c_str(), "quickplay", 9) != 0) {
        ALOGI("func:[%s][%d], quickplay[%s]", "main", 153, bootType.c_str());
        return 0;
    }
    if (provisioned[0] == '0') {
        ALOGI("persist.sys.device.provisioned = 0,quickpaly return");
        return 0;
    }

    TVManager* tv = TVManager::GetInstance();

    if (!WaitFor("prop.atv.init", "waiting atv init")) {
        ALOGE("wait atv init timeout");
        FallBackToBootAnimation();
        // This timeout ends with 0, the DTV one below with -1.
        return 0;
    }

    const int32_t id = tv->GetBootTvSource();
    if (id == -1) {
        ALOGE("error last source id = %d", id);
        FallBackToBootAnimation();
        return -1;
    }
    const bool dtv = TVManager::IsDtvSource(id);
    if (dtv && !WaitFor("prop.dtv.init", "waiting dtv init")) {
        ALOGE("wait dtv init timeout");
        FallBackToBootAnimation();
        return -1;
    }
    ALOGI("TV source id = %d", id);

    const int32_t locked = tv->GetSrcLockEnable(id);
    ALOGI("GetSrcLockEnable ret %d", locked);
    // A failed lock request reads as 0, so selection goes ahead.
    if (locked != 0) {
        ALOGI("SrcLockEnable is locked");
        return 0;
    }

    // The result is not used: after a failed selection the signal wait still runs.
    tv->SelectTvSource(id);

    // Running out of polls is no error: the logo is hidden then too.
    for (int i = 0; i < kSignalPolls; ++i) {
        if (tv->HasSignal()) {
            SleepMs(dtv ? kDtvSettleMs : kSettleMs);
            break;
        }
        ALOGI("signal is off, wait for signal on");
        SleepMs(kSignalPollMs);
    }

    using ::vendor::veltrix::hardware::yqsysmanager::V1_0::IYqSysManager;
    int32_t ret = -1;
    ::android::sp<IYqSysManager> sysManager = IYqSysManager::getService("default");
    if (sysManager != nullptr) {
        auto r = sysManager->doHideBootLogo();
        ret = r.isOk() ? static_cast<int32_t>(r) : -1;
    }
    ALOGD("qvquickplay close logo ret is %d", ret);
    return 0;
}

}  // namespace quickplay
