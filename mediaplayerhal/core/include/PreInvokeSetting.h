// Caller-thread stage of the invoke protocol. This build has no pre-invoke handlers: every
// command is handed on to the worker's command table.
#pragma once

#include <stdint.h>

#include <binder/Parcel.h>
#include <utils/RefBase.h>

namespace android {

class LqMediaPlayer;

class PreInvokeSetting : public RefBase {
public:
    static constexpr int32_t kNotHandled = -1;

    PreInvokeSetting(LqMediaPlayer* player, int32_t instIndex)
        : m_player(player), m_instIndex(instIndex) {}

    // 0 when this stage answered the command (reply complete); anything else hands it on.
    int32_t PreInvoke(const Parcel& request, Parcel& reply);

private:
    LqMediaPlayer* m_player;
    int32_t m_instIndex;
};

}  // namespace android
