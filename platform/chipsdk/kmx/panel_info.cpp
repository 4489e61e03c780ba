// QV_KAP_PANEL_*: the panel's size, set by tests.
#include <mutex>

#include "lqfake/standin.h"
#include "qv_kap_panel.h"
#include "qvfake_gfx.h"

namespace {
// Reports one panel size, 1920 by 1080 until SetPanelSize changes it and again after a reset. Init
// and DeInit keep no count, so QV_KAP_PANEL_GetInfo answers without them.
std::mutex gLock;
uint32_t gWidth = 1920;
uint32_t gHeight = 1080;
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        std::lock_guard<std::mutex> g(gLock);
        gWidth = 1920;
        gHeight = 1080;
    });
    return true;
}();
using lqfake::detail::Enter;
using lqfake::detail::MakeCall;
}  // namespace

extern "C" int32_t QV_KAP_PANEL_Init(void) {
    if (auto r = Enter(MakeCall("QV_KAP_PANEL_Init", 0))) return *r;
    return 0;
}

extern "C" int32_t QV_KAP_PANEL_DeInit(void) {
    if (auto r = Enter(MakeCall("QV_KAP_PANEL_DeInit", 0))) return *r;
    return 0;
}

extern "C" int32_t QV_KAP_PANEL_GetInfo(QV_PANEL_INFO_S* pstInfo) {
    if (auto r = Enter(MakeCall("QV_KAP_PANEL_GetInfo", 0, {}, nullptr, 0, pstInfo))) return *r;
    // Checked after Enter, so a call with a null pointer still passes through it first.
    if (pstInfo == nullptr) return -1;
    // Held across both reads, so a concurrent SetPanelSize cannot mix an old width with a new
    // height.
    std::lock_guard<std::mutex> g(gLock);
    pstInfo->u32Width = gWidth;
    pstInfo->u32Height = gHeight;
    return 0;
}

void qvfake::SetPanelSize(uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> g(gLock);
    gWidth = width;
    gHeight = height;
}
