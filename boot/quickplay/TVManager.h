// The source logic of quick play.
#pragma once

#include <cstdint>

#include "TVManagerHal.h"

namespace quickplay {

class TVManager {
public:
    static TVManager* GetInstance();
    static bool IsDtvSource(int32_t id);

    // The source of the wake-up event, else the last selected one; -1 when none is known.
    int32_t GetBootTvSource();
    // Deselects the current source, selects `id` and, for a DTV source, starts fast play.
    int32_t SelectTvSource(int32_t id);
    bool HasSignal();
    int32_t GetSrcLockEnable(int32_t id);

private:
    TVManager();
    TVManagerHal mHal;
};

}  // namespace quickplay
