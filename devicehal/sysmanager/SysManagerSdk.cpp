/*
 * Forwards each call to the chip SDK with its arguments unchanged and returns the SDK's result
 * code, so callers run the matching init before setting rotation or virtual screen.
 */
#include "SysManagerSdk.h"

#include <qv_kap_disp_vscreen.h>
#include <qv_kap_vo_rotation.h>

#include <qv_kap_disp.h>
#include <qv_kap_vo.h>

namespace SysManagerSdk {

int32_t VoInit() {
    return QV_KAP_VO_Init(0);
}

int32_t VoSetRotation(uint32_t window, int32_t rotation) {
    return QV_KAP_VO_SetRotation(window, rotation);
}

int32_t DispInit() {
    return QV_KAP_DISP_Init();
}

int32_t DispSetVirtualScreen(uint32_t display, int32_t width, int32_t height) {
    return QV_KAP_DISP_SetVirtualScreen(display, width, height);
}

}  // namespace SysManagerSdk
