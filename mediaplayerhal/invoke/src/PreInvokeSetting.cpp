// Answers player invoke requests that arrive as a Parcel holding a command id followed by its
// arguments. PreInvoke first offers the request to the IPTV feature if there is one, then looks
// the id up in a static table and runs the matching member handler. Handlers keep no state here:
// they read arguments in a fixed order, act on m_player or on objects fetched from it, and write a
// status and any results to the reply. Once a handler has run, PreInvoke returns 0 whatever the
// outcome, so the handler's own code travels in the reply.
#define LOG_TAG "LP_PreInvoke"

#include "PreInvokeSetting.h"

#include <log/log.h>

#include "LqLog.h"
#include <utils/String16.h>
#include <utils/String8.h>
#include <utils/Unicode.h>

#include <string.h>

#include "LqDrvAdpter.h"
#include "LqPlayerIptvAdp.h"
#include "LqSubtitleManager.h"
#include "Property.h"
#include "VideoSurface.h"
#include "lq_format.h"
#include "lq_svr_player.h"


namespace android {

namespace {

// Window switch mode "black" of the video output.
constexpr _VOUT_WINDOW_SWITCH_MODE_E kSwitchModeBlack = 1;
// Compared with the surface's freeze mode in GetSwitchMode, where a match alone is enough to
// report black.
constexpr int32_t kFreezeModeBlack = 1;

// Length in bytes of the UTF-8 form of a UTF-16 string; 0 for an empty or malformed one.
int32_t Utf8Length(const String16& text) {
    // An empty string is answered here, so the converter is not called with a zero length.
    if (text.size() == 0) return 0;
    // The count is in bytes and leaves out the terminator. A single UTF-16 unit such as U+00E9
    // gives 2, so text.size() cannot stand in for it.
    ssize_t len = utf16_to_utf8_length(text.string(), text.size());
    // The converter reports failure as a negative length. Folding that into 0 lets callers use one
    // test, "less than 1", for unusable text.
    return len > 0 ? static_cast<int32_t>(len) : 0;
}

}  // namespace

// Built once during static initialisation and const afterwards, so all instances share one table
// and lookups need no lock.
const PreInvokeSetting::HandlerMap PreInvokeSetting::m_preInvokeMap = PreInvokeSetting::InitPreInvokeMap();

// Binds command ids to member function pointers. A new command needs an entry here as well as its
// handler, otherwise PreInvoke reports it as not handled. Ids must be distinct, because a second
// assignment to the same key silently replaces the first.
PreInvokeSetting::HandlerMap PreInvokeSetting::InitPreInvokeMap() {
    HandlerMap map;
    map[CMD_SET_VIDEO_FREEZE_MODE] = &PreInvokeSetting::SetVideoFreezeMode;
    map[CMD_SET_3D_STRATEGY] = &PreInvokeSetting::Set3DStrategy;
    map[CMD_SET_USER_ID] = &PreInvokeSetting::SetUserId;
    map[CMD_SET_SUB_FONT_HORIZONTAL] = &PreInvokeSetting::SubtitleFontSetHorizontal;
    map[CMD_GET_SUB_FONT_HORIZONTAL] = &PreInvokeSetting::SubtitleFontGetHorizontal;
    map[CMD_SET_SUB_FONT_VERTICAL] = &PreInvokeSetting::SubtitleFontSetVertical;
    map[CMD_GET_SUB_FONT_VERTICAL] = &PreInvokeSetting::SubtitleFontGetVertical;
    map[CMD_SET_SUB_MODE] = &PreInvokeSetting::SetSubMode;
    map[CMD_SET_BUFFER_UNDERRUN] = &PreInvokeSetting::SetBufferUnderrun;
    map[CMD_SET_NOT_SUPPORT_BYTE_RANGE] = &PreInvokeSetting::SetNOtSupportByteRange;
    map[CMD_SET_REFERER] = &PreInvokeSetting::SetReferer;
    map[CMD_SET_USER_AGENT] = &PreInvokeSetting::SetUserAgent;
    map[CMD_SET_VIDEO_SURFACE_OUTPUT] = &PreInvokeSetting::SetVideoSurfaceOutput;
    map[CMD_SET_HLS_START_MODE] = &PreInvokeSetting::SetHLSStartMode;
    map[CMD_SET_VOUT_WIN_TYPE] = &PreInvokeSetting::SetVoutWinType;
    map[CMD_GET_MEDIA_URL] = &PreInvokeSetting::GetMediaURL;
    map[CMD_RESET_WIN_BLACK] = &PreInvokeSetting::ResetWinBlack;
    map[CMD_GET_WIN_HANDLE] = &PreInvokeSetting::GetWinHandle;
    map[CMD_GET_SWITCH_MODE] = &PreInvokeSetting::GetSwitchMode;
    map[CMD_GET_DEFAULT_BUFFER_SETTING] = &PreInvokeSetting::GetDefaultBufferSetting;
    map[CMD_GET_BUFFERING_SETTING] = &PreInvokeSetting::GetBufferingSetting;
    map[CMD_SET_BUFFERING_SETTING] = &PreInvokeSetting::SetBufferingSetting;
    map[CMD_SET_USE_SUB_SCREEN] = &PreInvokeSetting::SetUseSubScreen;
    map[CMD_SET_SURFACE_RECT] = &PreInvokeSetting::SetSurfaceRect;
    map[CMD_GET_TRACE_ID] = &PreInvokeSetting::GetTraceId;
    map[CMD_SET_MIRACAST_FRAME_RATE] = &PreInvokeSetting::SetMiracastFrameRate;
    map[CMD_SET_SURFACE_UNIQUE_ID] = &PreInvokeSetting::SetSurfaceUniqueId;
    return map;
}

// Returns one of three kinds of value: the feature's own result when it took the request, a
// not-handled code when nobody did, or 0 when a table handler ran. The two not-handled codes tell
// the caller whether an IPTV feature was present and declined, or there was none to ask.
int32_t PreInvokeSetting::PreInvoke(const Parcel& request, Parcel& reply) {
    // The handlers dereference m_player without testing it, so they depend on this check.
    if (m_player == nullptr) return kNotHandledNoIptv;
    int32_t result = kNotHandledNoIptv;
    LqPlayerIptvAdp* feature = m_player->GetIptvFeature();
    if (feature != nullptr) {
        // The caller may already have read from the parcel; rewinding lets the feature see the
        // request from its first word.
        request.setDataPosition(0);
        const int32_t ret = feature->PreInvoke(request, &reply);
        // Anything but the not-handled marker, error codes included, is final. The table is then
        // not consulted, so the feature can override a command that is also listed there.
        if (ret != LqPlayerIptvAdp::kInvokeNotHandled) return ret;
        result = kNotHandledIptv;
    }
    // Whatever the feature read, the id is the first word.
    request.setDataPosition(0);
    // This read leaves the position just after the id, which is where the handlers start reading
    // their arguments.
    const int32_t id = request.readInt32();
    auto it = m_preInvokeMap.find(id);
    // Uses find because the table is const and an unknown id must not create an entry with a null
    // handler.
    if (it == m_preInvokeMap.end()) return result;
    // The entry is a pointer to member, so it has to be called on this instance. Its result goes
    // to the log only; a client learns of a refused value from the status in the reply.
    const int32_t ret = (this->*(it->second))(request, reply);
    LQ_LOGD(m_instIndex, "Do PreInvoke Id: %d, ret:%d", id, ret);
    return 0;
}

int32_t PreInvokeSetting::SetVideoFreezeMode(const Parcel& request, Parcel& reply) const {
    const int32_t mode = request.readInt32();
    // Compared unsigned: only 0 and 1 are modes, a negative value is refused too.
    if (static_cast<uint32_t>(mode) > 1) {
        LQ_LOGE(m_instIndex, "invalid freeze mode:%d", mode);
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    // The strong reference keeps the surface alive until the handler returns, even if the player
    // drops its own meanwhile.
    sp<VideoSurface> surface = m_player->GetVideoSurface();
    if (surface == nullptr) {
        LQ_LOGE(m_instIndex, "video surface is null!");
        return kInvokeFailed;
    }
    surface->SetFreezeMode(mode);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::Set3DStrategy(const Parcel& request, Parcel& reply) const {
    m_player->SetDisplayStrategy(request.readInt32());
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetUserId(const Parcel& request, Parcel& reply) const {
    m_player->SetUserId(request.readInt32());
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Moves the subtitles horizontally and redraws them only when the position really changes. Asking
// for the value already in force skips both calls and still reports success.
int32_t PreInvokeSetting::SubtitleFontSetHorizontal(const Parcel& request, Parcel& reply) const {
    const int32_t horizontal = request.readInt32();
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) {
        LQ_LOGE(m_instIndex, "LqSubtitleManager not create");
        return kInvokeFailed;
    }
    int current = 0;
    manager->GetHorizontal(current);
    // Stays at success when nothing has to change; otherwise it takes the manager's result, which
    // is both written to the reply and returned.
    int32_t ret = kInvokeOk;
    if (current != horizontal) {
        ret = manager->SetHorizontal(horizontal);
        // Redraw only after the new position was accepted; after a refusal the picture on screen
        // still matches the old one.
        if (ret == 0) manager->ReDraw();
    }
    reply.writeInt32(ret);
    return ret;
}

// Replies with the status first and the position second. GetSubPlace delivers both coordinates at
// once, so the bottom value is fetched and dropped here.
int32_t PreInvokeSetting::SubtitleFontGetHorizontal(const Parcel& /*request*/, Parcel& reply) const {
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) {
        LQ_LOGE(m_instIndex, "LqSubtitleManager not create");
        return kInvokeFailed;
    }
    int horizontal = 0;
    int bottom = 0;
    manager->GetSubPlace(horizontal, bottom);
    reply.writeInt32(kInvokeOk);
    reply.writeInt32(horizontal);
    return kInvokeOk;
}

// Vertical counterpart of SubtitleFontSetHorizontal, with the same shortcut for an unchanged
// position. The status written is success once a manager exists.
int32_t PreInvokeSetting::SubtitleFontSetVertical(const Parcel& request, Parcel& reply) const {
    const int32_t vertical = request.readInt32();
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) {
        LQ_LOGE(m_instIndex, "LqSubtitleManager not create");
        return kInvokeFailed;
    }
    int current = 0;
    manager->GetVertical(current);
    if (current != vertical) {
        manager->SetVertical(vertical);
        manager->ReDraw();
    }
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Same reply layout as SubtitleFontGetHorizontal, but the second word is the bottom value from
// GetSubPlace.
int32_t PreInvokeSetting::SubtitleFontGetVertical(const Parcel& /*request*/, Parcel& reply) const {
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) {
        LQ_LOGE(m_instIndex, "LqSubtitleManager not create");
        return kInvokeFailed;
    }
    int horizontal = 0;
    int bottom = 0;
    manager->GetSubPlace(horizontal, bottom);
    reply.writeInt32(kInvokeOk);
    reply.writeInt32(bottom);
    return kInvokeOk;
}

// Stores the display mode and, if a subtitle stream is already selected, selects that stream again
// after the mode is set. Without a player handle or a current stream, only the stored mode changes
// and the command still succeeds.
int32_t PreInvokeSetting::SetSubMode(const Parcel& request, Parcel& reply) const {
    const int32_t mode = request.readInt32();
    // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused just like 2.
    if (static_cast<uint32_t>(mode) > 1) {
        LQ_LOGE(m_instIndex, "CMD_SET_SUB_MODE failed, Only 0 or 1 is surpported");
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    m_player->SetSubtitleDisplayMode(mode);
    // A handle of 0 is taken to mean that there is no underlying player to query yet.
    const uint32_t handle = m_player->GetLqPlayer();
    if (handle != 0) {
        // Prefilled with 0xFFFF, which the test below treats as no stream, so a field the query
        // leaves untouched is not mistaken for a real id.
        lqSVR_PLAYER_STREAMID_S ids = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) == 0 &&
            ids.u16SubStreamId != 0xFFFF) {
            m_player->SelectSubtitleTrack(ids.u16SubStreamId, true);
        }
    }
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetBufferUnderrun(const Parcel& request, Parcel& reply) const {
    const int32_t value = request.readInt32();
    if (static_cast<uint32_t>(value) > 1) {
        LQ_LOGE(m_instIndex, "invalid arg=%d", value);
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    m_player->SetUnderrunSwitch(value);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetNOtSupportByteRange(const Parcel& request, Parcel& reply) const {
    m_player->SetIsNotSupportByteRange(request.readInt32());
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Passes the string on in UTF-16 together with its UTF-8 byte count. An empty string and one that
// cannot be converted are both refused with the bad-value status; otherwise the player's own
// result becomes the status.
int32_t PreInvokeSetting::SetReferer(const Parcel& request, Parcel& reply) const {
    const String16 referer = request.readString16();
    if (referer.size() == 0) {
        LQ_LOGE(m_instIndex, "Referer info is invalid, maybe null or len is 0");
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    const int32_t utf8Size = Utf8Length(referer);
    if (utf8Size < 1) {
        LQ_LOGE(m_instIndex, "Referer utf8RefSize is %d", utf8Size);
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    const int32_t ret = m_player->SetReferer(referer, utf8Size);
    reply.writeInt32(ret);
    return ret;
}

// Follows the same steps as SetReferer: refuse empty, measure in UTF-8, hand over, relay the
// player's result.
int32_t PreInvokeSetting::SetUserAgent(const Parcel& request, Parcel& reply) const {
    const String16 userAgent = request.readString16();
    if (userAgent.size() == 0) {
        LQ_LOGE(m_instIndex, "ua info is invalid, maybe null or len is 0");
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    const int32_t utf8Size = Utf8Length(userAgent);
    if (utf8Size < 1) {
        LQ_LOGE(m_instIndex, "ua utf8size is %d", utf8Size);
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    const int32_t ret = m_player->SetUserAgent(userAgent, utf8Size);
    if (ret != 0) LQ_LOGE(m_instIndex, "set userAgent failed!");
    reply.writeInt32(ret);
    return ret;
}

// Reads no argument: the command's arrival is the whole message, and it can only switch the flag
// on.
int32_t PreInvokeSetting::SetVideoSurfaceOutput(const Parcel& /*request*/, Parcel& reply) const {
    m_player->SetNonVSink(true);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetHLSStartMode(const Parcel& request, Parcel& reply) const {
    const int32_t mode = request.readInt32();
    if (static_cast<uint32_t>(mode) > 1) {
        LQ_LOGE(m_instIndex, "invalid hls start mode:%d", mode);
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    // Logged before the setter runs, since afterwards the old mode could no longer be shown.
    LQ_LOGI(m_instIndex, "CMD_SET_HLS_START_MODE(%d -> %d)", m_player->GetHlsStartMode(), mode);
    m_player->SetHlsStartMode(mode);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetVoutWinType(const Parcel& request, Parcel& reply) const {
    const int32_t type = request.readInt32();
    if (type >= 4) {
        LQ_LOGE(m_instIndex, "the window type is incorrect: %d", type);
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    m_player->SetVoutWinType(type);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

// On success the reply holds the URL first and the status after it; on failure it holds the status
// alone. A reader has to follow this order, which is the reverse of GetTraceId.
int32_t PreInvokeSetting::GetMediaURL(const Parcel& /*request*/, Parcel& reply) const {
    const char* url = m_player->GetMediaUrl();
    if (url == nullptr || url[0] == '\0') {
        LQ_LOGE(m_instIndex, "url is null");
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    reply.writeString16(String16(url));
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::ResetWinBlack(const Parcel& /*request*/, Parcel& reply) const {
    sp<VideoSurface> surface = m_player->GetVideoSurface();
    // A missing surface and a surface without a valid window both end up as 0, so one test covers
    // the two cases.
    const uint32_t window = surface != nullptr ? surface->GetValidWindow() : 0;
    if (window == 0) {
        LQ_LOGE(m_instIndex, "no video surface or window");
        reply.writeInt32(kInvokeNotReady);
        return kInvokeNotReady;
    }
    if (LqDrvAdpter::VOResetWindow(window, kSwitchModeBlack) != 0) {
        LQ_LOGE(m_instIndex, "set VOUT_WINDOW_SWITCH_MODE_BLACK failed!");
        reply.writeInt32(kInvokeRequestFailed);
        return kInvokeRequestFailed;
    }
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Replies with the window handle and then a success status, even when no window was found; a
// handle of 0 is how the client recognises that case.
int32_t PreInvokeSetting::GetWinHandle(const Parcel& /*request*/, Parcel& reply) const {
    const uint32_t handle = m_player->GetLqPlayer();
    uint32_t window = 0;
    const int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window);
    // The retry is reserved for a failed read that left the handle at 0 while the player notes its
    // miracast output as removed. Other failures go to the branch that reports 0.
    if (ret != 0 && window == 0 && m_player->IsMiracastOutputRemoved()) {
        // The miracast output was taken away: install it again and read once more.
        int32_t install = 1;
        LQ_SVR_PLAYER_Invoke(handle, kLqInvokeSetVideoOutput, &install);
        if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window) == 0) {
            // The removed mark is cleared only once a handle has been read back. If the second
            // read fails, the mark stays and a later call tries the installation again.
            m_player->SetMiracastOutputRemoved(false);
            m_player->SetRMEventCbEnable(true);
        } else {
            window = 0;
        }
    } else if (ret != 0) {
        // Discards whatever a failed read may have left in the variable, so the client does not
        // receive a meaningless handle.
        window = 0;
    }
    reply.writeUint32(window);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Reports 1 for black and 0 otherwise, followed by the status. Black comes either from the
// surface's freeze mode or, failing that, from a local source combined with the property's local
// switch mode being 1.
int32_t PreInvokeSetting::GetSwitchMode(const Parcel& /*request*/, Parcel& reply) const {
    sp<VideoSurface> surface = m_player->GetVideoSurface();
    if (surface == nullptr) {
        LQ_LOGE(m_instIndex, "video surface is null!");
        reply.writeInt32(kInvokeNotReady);
        return kInvokeNotReady;
    }
    int32_t black = 0;
    if (surface->GetFreezeMode() == kFreezeModeBlack) {
        black = 1;
    } else {
        InvokeQueue* queue = m_player->GetInvokeQueue();
        Property* property = m_player->GetProperty();
        LQ_FORMAT_FILE_INFO_S* info = nullptr;
        // The order of these tests matters: the file info is asked for only when the queue is past
        // idle, and info and property are each checked for null before being dereferenced. If any
        // test fails, the answer stays 0.
        if (queue != nullptr && queue->GetState() > kInvokeQueueIdle &&
            LQ_SVR_PLAYER_GetFileInfo(m_player->GetLqPlayer(), &info) == 0 && info != nullptr &&
            info->eSourceType == LQ_FORMAT_SOURCE_LOCAL && property != nullptr &&
            property->GetLocalSwitchMode() == 1) {
            black = 1;
        }
    }
    reply.writeInt32(black);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::GetDefaultBufferSetting(const Parcel& /*request*/, Parcel& reply) const {
    Property* property = m_player->GetProperty();
    // The two levels are reported only for a time-based cache; with another cache type the request
    // fails and no levels are written.
    if (property == nullptr || property->GetCacheType() != Property::CACHE_TYPE_TIME) {
        LQ_LOGE(m_instIndex, "only support LQ_FORMAT_BUFFER_CONFIG_TIME");
        reply.writeInt32(kInvokeRequestFailed);
        return kInvokeRequestFailed;
    }
    // Low level, high level, then status. GetBufferingSetting puts its status first, so the two
    // replies cannot share one parser.
    reply.writeInt32(property->GetCacheLowLevel());
    reply.writeInt32(property->GetCacheHighLevel());
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::GetBufferingSetting(const Parcel& /*request*/, Parcel& reply) const {
    if (!m_player->GetIsCallSetDataSource()) {
        LQ_LOGE(m_instIndex, "must be called after setDataSource.");
        reply.writeInt32(kInvokeNotReady);
        return kInvokeNotReady;
    }
    const LqBufferSettings settings = m_player->GetBufferSetting();
    reply.writeInt32(kInvokeOk);
    reply.writeInt32(settings.initialMark);
    reply.writeInt32(settings.resumeMark);
    return kInvokeOk;
}

// Checks a pair of buffering marks, stores them in the player and, if an invoke queue exists, also
// applies them to the running player. Without a queue the stored copy is all that changes.
int32_t PreInvokeSetting::SetBufferingSetting(const Parcel& request, Parcel& reply) const {
    LqBufferSettings settings;
    // The initial mark comes first in the parcel and the resume mark second; they must be read in
    // that order.
    settings.initialMark = request.readInt32();
    settings.resumeMark = request.readInt32();
    if (!m_player->GetIsCallSetDataSource()) {
        LQ_LOGE(m_instIndex, "must be called after setDataSource.");
        reply.writeInt32(kInvokeRequestFailed);
        return kInvokeRequestFailed;
    }
    // Accepted pairs satisfy 0 < initial < resume <= kMaxResumeMarkMs. An initial mark of 0 is
    // refused, and so are equal marks such as 500 and 500, while a resume mark exactly at the
    // maximum passes.
    if (settings.initialMark <= 0 || settings.initialMark >= settings.resumeMark ||
        settings.resumeMark > kMaxResumeMarkMs) {
        LQ_LOGE(m_instIndex, "invalid buffering setting: initial %d, resume %d", settings.initialMark,
                 settings.resumeMark);
        reply.writeInt32(kInvokeRequestFailed);
        return kInvokeRequestFailed;
    }
    m_player->SetBufferSetting(settings);
    InvokeQueue* queue = m_player->GetInvokeQueue();
    if (queue != nullptr) queue->SetBufferConfigToLqPlayer(m_player->GetLqPlayer(), settings);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetUseSubScreen(const Parcel& request, Parcel& reply) const {
    // Only the value 1 turns the sub screen on; 0, 2 or a negative number turns it off.
    m_player->SetIsUseSubScreenDisplay(request.readInt32() == 1);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetSurfaceRect(const Parcel& request, Parcel& reply) const {
    const int32_t x = request.readInt32();
    const int32_t y = request.readInt32();
    const int32_t w = request.readInt32();
    const int32_t h = request.readInt32();
    // One negative value rejects the whole rectangle, and nothing is applied in part. Zero is
    // allowed, so 0, 0, 0, 0 passes.
    if (x < 0 || y < 0 || w < 0 || h < 0) {
        LQ_LOGE(m_instIndex, "invalid subtitle surface rect x:%d, y:%d, w:%d, h:%d", x, y, w, h);
        reply.writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) {
        LQ_LOGE(m_instIndex, "LqSubtitleManager not create");
        return kInvokeFailed;
    }
    SubSurfaceRect rect;
    rect.x = x;
    rect.y = y;
    rect.width = w;
    rect.height = h;
    manager->SetSubSurfaceRect(rect);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Fetches the trace id into a fixed stack buffer and replies with the status followed by the
// string. A failed query sends the status alone.
int32_t PreInvokeSetting::GetTraceId(const Parcel& /*request*/, Parcel& reply) const {
    char traceId[kTraceIdSize];
    memset(traceId, 0, sizeof(traceId));
    int32_t ret = LQ_SVR_PLAYER_Invoke(m_player->GetLqPlayer(), kLqInvokeGetTraceId, traceId);
    // The query receives no buffer size, so the last byte is set to zero afterwards. The String16
    // conversion then stops inside the buffer, with at most kTraceIdSize - 1 bytes of text.
    traceId[kTraceIdSize - 1] = '\0';
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "get traceId for writeString failed!");
        reply.writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    reply.writeInt32(kInvokeOk);
    reply.writeString16(String16(traceId));
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetMiracastFrameRate(const Parcel& request, Parcel& reply) const {
    m_player->SetMiracastFrameRate(request.readInt32());
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

int32_t PreInvokeSetting::SetSurfaceUniqueId(const Parcel& request, Parcel& reply) const {
    // The id is 64 bits wide, so the sender has to write it as one 64-bit value and not as a
    // 32-bit word.
    const uint64_t id = request.readUint64();
    sp<VideoSurface> surface = m_player->GetVideoSurface();
    if (surface != nullptr) surface->SetSurfaceUniqueId(id);
    reply.writeInt32(kInvokeOk);
    return kInvokeOk;
}

}  // namespace android
