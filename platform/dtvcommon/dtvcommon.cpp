/*
 * Keeps one process-wide strong reference behind a mutex and hands out copies of it, null until
 * one is set.
 */
#include "qv_dtvcommon.h"

#include <mutex>

namespace qvdtv {

namespace {
std::mutex gLock;
::android::sp<HidlMemory>& Instance() {
    // Never deleted, so code running during static destruction still finds it.
    static ::android::sp<HidlMemory>* instance = new ::android::sp<HidlMemory>();
    return *instance;
}
}  // namespace

::android::sp<HidlMemory> getHidlMemoryInstance() {
    std::lock_guard<std::mutex> g(gLock);
    return Instance();
}

void SetHidlMemoryInstanceForTest(const ::android::sp<HidlMemory>& memory) {
    std::lock_guard<std::mutex> g(gLock);
    Instance() = memory;
}

}  // namespace qvdtv
