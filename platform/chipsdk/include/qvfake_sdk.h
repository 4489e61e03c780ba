// Test control of the chip SDK stand-in. Every SDK call records a lqfake::Call under its C name
// ("QV_SYS_Init", "QV_KAP_SND_Open", ...) and obeys lqfake::Fail / OnCall (see lqfake/calls.h);
// lqfake::Reset() also resets the SDK state below.
#pragma once

#include <cstdint>

namespace qvfake {

// SDK initialisation count (QV_SYS_Init minus QV_SYS_DeInit).
int SysInitCount();
// Sound devices: how many QV_KAP_SND_Init are outstanding, and whether sound n is open.
int SoundInitCount();
bool SoundOpen(int32_t sound);

}  // namespace qvfake
