// Caller-thread stage of the invoke protocol: the commands that only change a setting of the
// player (or read one) are answered here, without the command queue.
#pragma once

#include <stdint.h>

#include <map>

#include <binder/Parcel.h>
#include <utils/RefBase.h>

#include "CmdType.h"
#include "InvokePlayer.h"

namespace android {

class PreInvokeSetting : public RefBase {
public:
    using Handler = int32_t (PreInvokeSetting::*)(const Parcel& request, Parcel& reply) const;
    using HandlerMap = std::map<int32_t, Handler>;

    // Results of PreInvoke that hand the command on to the worker.
    static constexpr int32_t kNotHandledNoIptv = -1;
    static constexpr int32_t kNotHandledIptv = 1;

    PreInvokeSetting(InvokePlayer* player, int32_t instIndex)
        : m_player(player), m_instIndex(instIndex) {}

    // 0 when this stage answered the command (reply complete); any other value hands it on:
    // -1 without an IPTV feature, 1 with one, or the feature's own result.
    int32_t PreInvoke(const Parcel& request, Parcel& reply);

    // The map of this stage, shared by every player; filled when the library is loaded.
    static const HandlerMap& GetPreInvokeMap() { return m_preInvokeMap; }

    // Handlers: the request is read after the command id.
    int32_t SetVideoFreezeMode(const Parcel& request, Parcel& reply) const;
    int32_t Set3DStrategy(const Parcel& request, Parcel& reply) const;
    int32_t SetUserId(const Parcel& request, Parcel& reply) const;
    int32_t SubtitleFontSetHorizontal(const Parcel& request, Parcel& reply) const;
    int32_t SubtitleFontGetHorizontal(const Parcel& request, Parcel& reply) const;
    int32_t SubtitleFontSetVertical(const Parcel& request, Parcel& reply) const;
    int32_t SubtitleFontGetVertical(const Parcel& request, Parcel& reply) const;
    int32_t SetSubMode(const Parcel& request, Parcel& reply) const;
    int32_t SetBufferUnderrun(const Parcel& request, Parcel& reply) const;
    int32_t SetNOtSupportByteRange(const Parcel& request, Parcel& reply) const;
    int32_t SetReferer(const Parcel& request, Parcel& reply) const;
    int32_t SetUserAgent(const Parcel& request, Parcel& reply) const;
    int32_t SetVideoSurfaceOutput(const Parcel& request, Parcel& reply) const;
    int32_t SetHLSStartMode(const Parcel& request, Parcel& reply) const;
    int32_t SetVoutWinType(const Parcel& request, Parcel& reply) const;
    int32_t GetMediaURL(const Parcel& request, Parcel& reply) const;
    int32_t ResetWinBlack(const Parcel& request, Parcel& reply) const;
    int32_t GetWinHandle(const Parcel& request, Parcel& reply) const;
    int32_t GetSwitchMode(const Parcel& request, Parcel& reply) const;
    int32_t GetDefaultBufferSetting(const Parcel& request, Parcel& reply) const;
    int32_t GetBufferingSetting(const Parcel& request, Parcel& reply) const;
    int32_t SetBufferingSetting(const Parcel& request, Parcel& reply) const;
    int32_t SetUseSubScreen(const Parcel& request, Parcel& reply) const;
    int32_t SetSurfaceRect(const Parcel& request, Parcel& reply) const;
    int32_t GetTraceId(const Parcel& request, Parcel& reply) const;
    int32_t SetMiracastFrameRate(const Parcel& request, Parcel& reply) const;
    int32_t SetSurfaceUniqueId(const Parcel& request, Parcel& reply) const;

    // Limit of the resume mark of CMD_SET_BUFFERING_SETTING (ms).
    static constexpr int32_t kMaxResumeMarkMs = 19999;
    // Middleware commands used here.
    static constexpr uint32_t kLqInvokeGetTraceId = 110;
    static constexpr uint32_t kLqInvokeSetVideoOutput = 111;
    static constexpr size_t kTraceIdSize = 33;

protected:
    ~PreInvokeSetting() override = default;

private:
    static HandlerMap InitPreInvokeMap();
    static const HandlerMap m_preInvokeMap;

    InvokePlayer* m_player;
    int32_t m_instIndex;
};

}  // namespace android
