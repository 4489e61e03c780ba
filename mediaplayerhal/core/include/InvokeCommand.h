// Worker stage of the invoke protocol: the handler families and the command table they serve.
// This build's table has no rows, so every id is answered as unknown.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <binder/Parcel.h>
#include <utils/RefBase.h>

namespace android {

class LqMediaPlayer;

class InvokeCommand : public RefBase {
public:
    using Handler = int32_t (InvokeCommand::*)();

    InvokeCommand(LqMediaPlayer* player, int32_t instIndex)
        : m_player(player), m_instIndex(instIndex) {}

    // Binds the parcels, runs the handler, unbinds them; -1 without a reply or player.
    int32_t Invoke(Handler handler, const Parcel* request, Parcel* reply);
    void InitParcel(const Parcel* request, Parcel* reply) { m_request = request; m_reply = reply; }
    void DeinitParcel() { m_request = nullptr; m_reply = nullptr; }

protected:
    LqMediaPlayer* m_player;
    const Parcel* m_request = nullptr;
    Parcel* m_reply = nullptr;
    int32_t m_instIndex;
};

class VidInvokeCommand : public InvokeCommand {
public:
    using InvokeCommand::InvokeCommand;
};
class AudInvokeCommand : public InvokeCommand {
public:
    using InvokeCommand::InvokeCommand;
};
class SubInvokeCommand : public InvokeCommand {
public:
    using InvokeCommand::InvokeCommand;
};
class PlayerInvokeCommand : public InvokeCommand {
public:
    using InvokeCommand::InvokeCommand;
};

enum InvokeFamily : int32_t {
    INVOKE_FAMILY_BASE = 0,
    INVOKE_FAMILY_VIDEO = 1,
    INVOKE_FAMILY_AUDIO = 2,
    INVOKE_FAMILY_SUBTITLE = 3,
    INVOKE_FAMILY_PLAYER = 4,
};

struct InvokeTableEntry {
    int32_t id;
    int32_t family;
    InvokeCommand::Handler handler;   // null: reserved id
};

extern const InvokeTableEntry* const g_invokeTable;
extern const size_t g_invokeTableSize;

}  // namespace android
