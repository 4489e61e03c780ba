// Test control of the sound post-processing calls of the chip SDK stand-in. The calls record
// under their C names ("QV_KAP_SND_CreateAef", ...) and obey lqfake::Fail / OnCall; every
// configuration passed to QV_KAP_SND_SetAefConfig is kept. lqfake::Reset() clears all of it.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_kap_snd_aef.h"

namespace qvfake {

// QV_KAP_SND_GetAefConfig answers word i = kAefPattern + i.
constexpr uint32_t kAefPattern = 0xAEF00000u;
// QV_KAP_SND_GetMSFeature answers word i = kMSFeaturePattern + i, except word 5 (the DAP
// version), which is 2 unless a test sets it.
constexpr uint32_t kMSFeaturePattern = 0x35F00000u;

struct AefConfig {
    QV_HANDLE handle;
    int32_t type;
    std::vector<int32_t> words;
};

// Every configuration set, in order.
std::vector<AefConfig> AefConfigsSet();
// Effects created and not destroyed.
int AefCount();
// The feature record's word `index` from now on.
void SetMSFeatureWord(int index, uint32_t value);

}  // namespace qvfake
