// Display virtual screen: recorded as ("QV_KAP_DISP_SetVirtualScreen", display, {width, height}).
#include "qv_kap_disp_vscreen.h"

#include "lqfake/standin.h"

// Accepts any display and size with 0 and keeps no state, so the call record is the only trace; a
// result from Enter replaces the 0.
extern "C" int32_t QV_KAP_DISP_SetVirtualScreen(uint32_t u32Disp, int32_t s32Width,
                                                int32_t s32Height) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_KAP_DISP_SetVirtualScreen",
                                                                u32Disp, {s32Width, s32Height}))) {
        return *r;
    }
    return 0;
}
