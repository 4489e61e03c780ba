// The worker's executor of an invoke command: the IPTV feature's invoke operation, then the
// command table, then the handler of the row's family. The command queue owns one and runs it
// on its worker.
#pragma once

#include <stdint.h>

#include <binder/Parcel.h>
#include <utils/RefBase.h>

#include "InvokeCommand.h"
#include "InvokePlayer.h"

namespace android {

class InvokeExecutor : public RefBase {
public:
    InvokeExecutor(InvokePlayer* player, int32_t instIndex);

    // Makes the five family objects; 0 or -12.
    int32_t Init();
    // Runs the request (read from its first word) and writes the reply: 0 when the request was
    // served, -1 without a request or a player, 0x80000001 for an id the table does not know.
    int32_t Execute(Parcel* request, Parcel* reply);
    // Runs the row's handler on its family's object.
    int32_t AssignInvoke(const InvokeTableEntry& entry, const Parcel* request, Parcel* reply);
    sp<InvokeCommand> GetFamily(int32_t family) const;

protected:
    ~InvokeExecutor() override = default;

private:
    InvokePlayer* m_player;
    int32_t m_instIndex;
    sp<InvokeCommand> m_invoke;
    sp<VidInvokeCommand> m_vidInvoke;
    sp<AudInvokeCommand> m_audInvoke;
    sp<SubInvokeCommand> m_subInvoke;
    sp<PlayerInvokeCommand> m_playerInvoke;
};

}  // namespace android
