// Test control of the graphics mapper stand-in: a passthrough IMapper ("default", loaded from
// android.hardware.graphics.mapper@2.0-impl.so in YQ_MAPPER_HAL_DIR) that imports buffers by
// cloning their handles and counts imports and frees.
#pragma once

#include <cstdint>

namespace yqgfx {

struct MapperCounts {
    int imports = 0;    // successful importBuffer calls
    int frees = 0;      // freeBuffer calls on a live import
    int live = 0;       // imported and not yet freed
    int badFrees = 0;   // freeBuffer calls on a buffer that is not a live import (double frees)
};
MapperCounts GetMapperCounts();

// While set, the mapper service cannot be found (its entry point gives nothing).
void SetMapperAbsent(bool absent);
// The next `times` imports fail with `error` and give a null buffer.
void FailImports(int32_t error, int times = 1);
// Forgets counts, failures and the absent switch; frees nothing that is still live.
void ResetMapper();

// Declares the mapper instance as passthrough and points the runtime's library path at the
// stand-in's directory; call before a service looks the mapper up.
void UseMapperStandIn();

}  // namespace yqgfx
