#define LOG_TAG "LP_MediaMsgHandle"

#include "LqMediaMsgHandle.h"

#include <binder/Parcel.h>
#include <log/log.h>

#include "LqMediaPlayer.h"

namespace android {

LqMediaMsgHandle::LqMediaMsgHandle(const sp<LqMediaMsg>& msgThread, LqMediaPlayer* player, int32_t instIndex)
    : m_msgThread(msgThread), m_player(player), m_instIndex(instIndex) {}

void LqMediaMsgHandle::SetCbPlayer(LqMediaPlayer* player) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_player = player;
}

void LqMediaMsgHandle::HandleMessage(LqMessage& message) {
    // Holds the player through a delivery. The reference is dropped only after the handler
    // mutex is released: when it is the last one, the player's destructor runs here and
    // detaches itself through SetCbPlayer, which takes that mutex.
    sp<LqMediaPlayer> player;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (message.msg > LQ_MSG_INTERNAL_BASE) {
            if (message.msg == LQ_MSG_EXIT) {
                ALOGI("[%d][%s:%d]: handle send event MSG_EXIT", m_instIndex, __FUNCTION__, __LINE__);
                if (m_msgThread != nullptr) m_msgThread->SetExit();
            } else {
                ALOGW("[%d][%s:%d]: cannot notify msg, unsupport msg=%d", m_instIndex, __FUNCTION__,
                      __LINE__, message.msg);
            }
        } else {
            bool isExit = m_msgThread == nullptr || m_msgThread->IsExit();
            // A player whose last reference is already gone is being destroyed: nothing more
            // is delivered for it.
            if (!isExit && m_player != nullptr) player = wp<LqMediaPlayer>(m_player).promote();
            if (player != nullptr) {
                if (message.data != nullptr && message.size > 0) {
                    Parcel parcel;
                    parcel.setData(message.data, static_cast<size_t>(message.size));
                    player->SendEvent(message.msg, message.ext1, message.ext2, &parcel);
                } else {
                    player->SendEvent(message.msg, message.ext1, message.ext2, nullptr);
                }
            } else {
                ALOGW("[%d][%s:%d]: cannot notify msg, m_isExit=%d", m_instIndex, __FUNCTION__,
                      __LINE__, isExit ? 1 : 0);
            }
        }
    }
    message.FreeData();
    player.clear();
}

}  // namespace android
