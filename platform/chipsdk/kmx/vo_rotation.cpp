// Video output rotation: recorded as ("QV_KAP_VO_SetRotation", window, {rotation}).
#include "qv_kap_vo_rotation.h"

#include "lqfake/standin.h"

extern "C" int32_t QV_KAP_VO_SetRotation(uint32_t u32Window, int32_t s32Rotation) {
    if (auto r = lqfake::detail::Enter(
                lqfake::detail::MakeCall("QV_KAP_VO_SetRotation", u32Window, {s32Rotation}))) {
        return *r;
    }
    return 0;
}
