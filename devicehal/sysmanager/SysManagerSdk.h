// The chip SDK calls of the system manager HAL.
#pragma once

#include <cstdint>

namespace SysManagerSdk {

int32_t VoInit();
int32_t VoSetRotation(uint32_t window, int32_t rotation);
int32_t DispInit();
int32_t DispSetVirtualScreen(uint32_t display, int32_t width, int32_t height);

}  // namespace SysManagerSdk
