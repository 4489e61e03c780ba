// qvquickplay: at boot, selects the TV source of the wake-up event (or the last selected one),
// starts fast DTV play for a DTV source and hides the boot logo; hands the screen back to the
// boot animation when the TV services do not come up or no source is known.
#pragma once

#include <cstdint>
#include <functional>

namespace quickplay {

// The program. 0, or -1 when no source is known or the DTV services are not ready.
int QuickPlayMain(int argc, char** argv);

// Every wait of the program goes through this (tests make it record instead of sleeping).
void SleepMs(uint32_t ms);
void SetSleepForTest(std::function<void(uint32_t ms)> sleep);

}  // namespace quickplay
