// Passthrough entry point of the graphics mapper stand-in.
#include <android/hardware/graphics/mapper/2.0/IMapper.h>

namespace yqgfx {
::android::hardware::graphics::mapper::V2_0::IMapper* FetchMapperStandIn();
}

extern "C" ::android::hardware::graphics::mapper::V2_0::IMapper* HIDL_FETCH_IMapper(const char*) {
    return yqgfx::FetchMapperStandIn();
}
