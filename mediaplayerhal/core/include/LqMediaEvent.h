// Middleware events of a player: the event callback registered with the middleware, one
// processor per event id, and the translation of events into the client's notification codes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>

#include "MediaNotifications.h"
#include "lq_svr_player.h"

namespace android {

class LqMediaPlayer;

class Event {
public:
    using Processor = int32_t (*)(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);

    // Registered with the middleware for every player; always 0.
    static int32_t LqPlayerEventCallback(uint32_t handle, lqSVR_PLAYER_EVENT_S* event);

    // The translation of SendEventMsg: fills (msg, ext1, ext2), all 0 when the row gives no
    // notification. False when no row with a converter has this event id ("Receive UNKOWN
    // Event[%d]").
    static bool ConvertEvent(int32_t event, int32_t arg, const void* data, int32_t& msg,
                             int32_t& ext1, int32_t& ext2);
    // (msg, ext1, ext2) of player error e.
    static void ConvertPlayerError(int32_t error, int32_t& msg, int32_t& ext1, int32_t& ext2);
    // The whole of LqMediaPlayer::SendEventMsg: the IPTV feature's event operation first, then
    // the translation and the post (empty parcel). Always 0 unless the feature answered.
    static int32_t SendEventMsg(LqMediaPlayer* player, int32_t event, int32_t arg, const void* data);

    static bool HasProcessor(int32_t event);
    static size_t TranslationRowCount();

    static int32_t ProcessPlayStateChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessSofEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessEofEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessProgressEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessStreamIdChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessSeekFinishEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessCodeTypeChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessDownloadProgressEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessBufferStateEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessFirstFrameTimeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessFirstFrameAfterSeekEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessPlayerErrorEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessNetworkInfoEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessNetWorkBrandWidthEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessMpegtsPidChangeEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessDoNothingEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessSeekStartEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);
    static int32_t ProcessBluredScreanEndEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);

    // An event that is only passed on as its notification, with `payload` bytes of its data.
    static int32_t ProcessPassthroughEvent(uint32_t handle, const lqSVR_PLAYER_EVENT_S* event);

    struct EventRow {
        Processor process;
        int32_t payload;    // bytes of data passed on (ProcessPassthroughEvent)
        bool needsData;     // without data the event is dropped
    };
    static const std::map<int32_t, EventRow> m_eventCbMap;
};

}  // namespace android
