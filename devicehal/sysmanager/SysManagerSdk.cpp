#include "SysManagerSdk.h"

#include <qv_kap_disp_vscreen.h>
#include <qv_kap_vo_rotation.h>

#if __has_include(<qv_kap_vo.h>) && __has_include(<qv_kap_disp.h>)
#include <qv_kap_disp.h>
#include <qv_kap_vo.h>
#define YQ_SDK_HAS_VO_DISP_INIT 1
#else
// The video output and display life cycle come with the SDK's VO and DISP areas.
extern "C" int32_t QV_KAP_VO_Init(uint32_t u32Mode) __attribute__((weak));
extern "C" int32_t QV_KAP_DISP_Init(void) __attribute__((weak));
#endif

namespace SysManagerSdk {

namespace {
constexpr int32_t kNotAvailable = -1;
}

int32_t VoInit() {
#ifndef YQ_SDK_HAS_VO_DISP_INIT
    if (QV_KAP_VO_Init == nullptr) return kNotAvailable;
#endif
    return QV_KAP_VO_Init(0);
}

int32_t VoSetRotation(uint32_t window, int32_t rotation) {
    return QV_KAP_VO_SetRotation(window, rotation);
}

int32_t DispInit() {
#ifndef YQ_SDK_HAS_VO_DISP_INIT
    if (QV_KAP_DISP_Init == nullptr) return kNotAvailable;
#endif
    return QV_KAP_DISP_Init();
}

int32_t DispSetVirtualScreen(uint32_t display, int32_t width, int32_t height) {
    return QV_KAP_DISP_SetVirtualScreen(display, width, height);
}

}  // namespace SysManagerSdk
