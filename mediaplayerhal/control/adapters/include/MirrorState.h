// The player's mirror of the middleware's play state, as the command queue keeps it and the
// other parts of the service read it.
#pragma once

#include <cstdint>

namespace android {

enum MirrorState : uint32_t {
    STATE_IDLE = 0,
    STATE_INIT = 1,
    STATE_PLAY = 2,
    STATE_FORWARD = 3,
    STATE_BACKWARD = 4,
    STATE_STOP = 5,
    STATE_PAUSE = 6,
    STATE_DEINIT = 7,
    STATE_ERROR = 8,
};

}  // namespace android
