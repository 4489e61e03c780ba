// QV_SYS_*: the SDK's process-wide initialisation, counted.
#include <atomic>

#include "lqfake/standin.h"
#include "qv_sys.h"
#include "qvfake_sdk.h"

namespace {
// Atomic because the count is changed and read without a lock.
std::atomic<int> gSysInit{0};
const bool gRegistered = [] {
    // Lets a reset drop the count to zero however many Init calls are outstanding.
    lqfake::detail::RegisterReset(50, [] { gSysInit = 0; });
    return true;
}();
}  // namespace

extern "C" int32_t QV_SYS_Init(void) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_SYS_Init", 0))) return *r;
    ++gSysInit;
    return 0;
}

extern "C" int32_t QV_SYS_DeInit(void) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_SYS_DeInit", 0))) return *r;
    // A surplus DeInit still returns 0, and the count stays at zero.
    if (gSysInit > 0) --gSysInit;
    return 0;
}

int qvfake::SysInitCount() { return gSysInit; }
