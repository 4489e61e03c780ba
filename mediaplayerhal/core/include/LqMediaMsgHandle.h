// Delivers the notifications of one player from its notification thread to the player, which
// calls the client's callback.
#pragma once

#include <stdint.h>

#include <mutex>

#include "LqMediaMsg.h"

namespace android {

class LqMediaPlayer;

class LqMediaMsgHandle : public LqMessageHandler {
public:
    LqMediaMsgHandle(const sp<LqMediaMsg>& msgThread, LqMediaPlayer* player, int32_t instIndex);

    // Notification thread, under the handler mutex: LQ_MSG_EXIT ends the thread; other codes
    // above LQ_MSG_INTERNAL_BASE are refused; everything else goes to
    // LqMediaPlayer::SendEvent(msg, ext1, ext2, parcel or null) while the thread runs and a
    // player is attached. Frees the data copy.
    void HandleMessage(LqMessage& message) override;
    // Attaches or (null) detaches the player; waits for a delivery in progress.
    void SetCbPlayer(LqMediaPlayer* player);

protected:
    ~LqMediaMsgHandle() override = default;

private:
    sp<LqMediaMsg> m_msgThread;
    LqMediaPlayer* m_player;
    std::mutex m_mutex;
    int32_t m_instIndex;
};

}  // namespace android
