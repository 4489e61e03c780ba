// What the invoke stages need of the player and of its command queue: the settings they read
// and write, the objects whose operations they drive, and the queue's state. The player and the
// queue implement these; the stages know nothing else of them.
#pragma once

#include <stdint.h>

#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include "CmdType.h"
#include "LqPlayerExt.h"

namespace android {

class LqPlayerIptvAdp;
class LqSubtitleManager;
class MediaFileInfo;
class Property;
class VideoDisplaySetting;
class VideoSurface;

// Mirror state of a queue that has no media yet.
constexpr uint32_t kInvokeQueueIdle = 0;

class InvokeQueue {
public:
    // Mirror state of the middleware's play state (kInvokeQueueIdle: no media yet).
    virtual uint32_t GetState() const = 0;
    virtual int32_t SetBufferConfigToLqPlayer(uint32_t handle, LqBufferSettings settings) = 0;
    // The queue's own copy of the file information made when the media was set (null before).
    // Read on the worker only, which is also where the copy is replaced.
    virtual const LQ_FORMAT_FILE_INFO_S* GetFileInfoCopy() { return nullptr; }
    // The state wait of the queue, in two steps: the mark is taken before the middleware call
    // whose event is awaited, and the wait then ends at once when that event came during the
    // call. WaitSince answers 0 when signalled after the mark, -32 on time-out.
    virtual uint64_t WaitMark() { return 0; }
    virtual int32_t WaitSince(uint64_t /*mark*/) { return -32; }
    // Marks the queue as expecting a state change of the middleware (trick play).
    virtual void SetNeedFix(bool /*needFix*/) {}

protected:
    ~InvokeQueue() = default;
};

class InvokePlayer {
public:
    virtual InvokeQueue* GetInvokeQueue() const = 0;
    virtual LqPlayerIptvAdp* GetIptvFeature() const = 0;
    virtual sp<VideoSurface> GetVideoSurface() = 0;
    virtual sp<LqSubtitleManager> GetSubManager() = 0;
    virtual Property* GetProperty() const = 0;
    virtual uint32_t GetLqPlayer() const = 0;
    virtual uint32_t GetAudioTrackHandle() const = 0;
    virtual const char* GetMediaUrl() = 0;
    virtual bool GetIsCallSetDataSource() const = 0;

    virtual void SetDisplayStrategy(int32_t strategy) = 0;
    virtual void SetUserId(int32_t id) = 0;
    virtual void SetSubtitleDisplayMode(int32_t mode) = 0;
    virtual void SetUnderrunSwitch(int32_t value) = 0;
    virtual void SetIsNotSupportByteRange(int32_t value) = 0;
    virtual int32_t SetReferer(const String16& referer, int32_t length) = 0;
    virtual int32_t SetUserAgent(const String16& userAgent, int32_t length) = 0;
    virtual void SetNonVSink(bool flag) = 0;
    virtual int32_t GetHlsStartMode() const = 0;
    virtual void SetHlsStartMode(int32_t mode) = 0;
    virtual void SetVoutWinType(int32_t type) = 0;
    virtual LqBufferSettings GetBufferSetting() const = 0;
    virtual void SetBufferSetting(const LqBufferSettings& settings) = 0;
    virtual void SetIsUseSubScreenDisplay(bool flag) = 0;
    virtual void SetMiracastFrameRate(int32_t rate) = 0;
    // The miracast video output was taken away (resource manager) and not installed again.
    virtual bool IsMiracastOutputRemoved() const = 0;
    virtual void SetMiracastOutputRemoved(bool removed) = 0;

    // Track selection and the resource manager's callback; a player without them leaves the
    // subtitle track and the callback as they are.
    virtual int32_t SelectSubtitleTrack(int32_t /*index*/, bool /*select*/) {
        return kInvokeNotAllowed;
    }
    virtual void SetRMEventCbEnable(bool /*enable*/) {}
    // The client's track selection (a position in the track list); -38 for a player without.
    virtual int32_t SelectTrack(int32_t /*index*/, bool /*select*/) { return kInvokeNotAllowed; }

    // Handles and objects the handler families act on; a player without them answers none.
    virtual uint32_t GetAvPlayHandle() const { return 0; }
    virtual sp<VideoDisplaySetting> GetVideoDisplaySetting();   // null here
    virtual sp<MediaFileInfo> GetMediaFileInfo() const;         // null here
    // Index of the current subtitle track, -1 when none.
    virtual int32_t GetCurSubtitleIndex() const { return -1; }
    // 1: setVolume does nothing.
    virtual void SetVolumeLock(int32_t /*lock*/) {}
    virtual int32_t GetVolumeLock() const { return 0; }

protected:
    ~InvokePlayer() = default;
};

}  // namespace android
