// Test stand-in of the player session: the settings and objects that the invoke stages read
// and write, and an invoke driver that follows the player's invoke steps (gate, caller stage,
// worker stage, per-command verdict).
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <utils/RefBase.h>
#include <utils/String16.h>

#include "LqPlayerExt.h"
#include "LqPlayerIptvAdp.h"

namespace android {

// Declarations are enough here because the constructor, the destructor and the getters that copy
// an sp are defined in FakePlayer.cpp, where these types are complete.
class CommandQueue;
class PreInvokeSetting;
class VideoSurface;
class LqSubtitleManager;
class Property;

// Reference-counted with a protected destructor, so hold it through sp. A test sets the public
// controls, calls NewResource, drives commands with Invoke and then reads the recorded fields.
class LqMediaPlayer : public RefBase {
public:
    // Stores the index only; the queue and the other objects stay null until NewResource.
    explicit LqMediaPlayer(int32_t index);

    // Creates the queue, the pre-invoke settings, the video surface and the property reader.
    int32_t NewResource();
    void Release();

    // The player's invoke: (status, reply bytes).
    struct InvokeAnswer {
        // Separate from the status inside the reply: a command may fail in its reply bytes while
        // this stays 0.
        int32_t status;
        std::vector<uint8_t> reply;
    };
    // Blocks until the worker has finished the command, unless an earlier stage answers it.
    InvokeAnswer Invoke(const std::vector<uint8_t>& request);

    // ---- what the invoke stages use
    LqPlayerIptvAdp* GetIptvFeature() const { return m_iptvFeature; }
    sp<VideoSurface> GetVideoSurface();
    // Creates the manager on first use, so it does not return null.
    sp<LqSubtitleManager> GetSubManager();
    sp<CommandQueue> GetCmdQueue() const;
    // Borrowed pointer, owned by m_property; null before NewResource.
    Property* GetProperty() const;
    uint32_t GetLqPlayer() const { return m_handle.load(); }
    uint32_t GetAudioTrackHandle() const { return m_audioTrack.load(); }
    // Points into m_url, so it holds only until that string changes.
    const char* GetMediaUrl() { return m_url.c_str(); }
    bool GetIsCallSetDataSource() const { return m_dataSourceSet.load(); }

    // These setters just record the value without a lock. A test can read the fields once Invoke
    // returns, as the queue's mutex orders the worker's writes before that.
    void SetDisplayStrategy(int32_t v) { m_displayStrategy = v; }
    void SetUserId(int32_t v) { m_userId = v; }
    void SetSubtitleDisplayMode(int32_t v) { m_subtitleDisplayMode = v; }
    void SetUnderrunSwitch(int32_t v) { m_underrunSwitch = v; }
    void SetIsNotSupportByteRange(int32_t v) { m_notSupportByteRange = v; }
    int32_t SetReferer(const String16& referer, int32_t length);
    int32_t SetUserAgent(const String16& userAgent, int32_t length);
    void SetNonVSink(bool v) { m_nonVSink = v; }
    int32_t GetHlsStartMode() const { return m_hlsStartMode; }
    void SetHlsStartMode(int32_t v) { m_hlsStartMode = v; }
    void SetVoutWinType(int32_t v) { m_voutWinType = v; }
    LqBufferSettings GetBufferSetting() const { return m_bufferSettings; }
    void SetBufferSetting(const LqBufferSettings& s) { m_bufferSettings = s; }
    void SetIsUseSubScreenDisplay(bool v) { m_useSubScreen = v; }
    void SetMiracastFrameRate(int32_t v) { m_miracastFrameRate = v; }
    int32_t SelectSubtitleTrack(int32_t index, bool select);
    void SetRMEventCbEnable(bool enable) { m_rmEnableCalls.push_back(enable); }
    // Ignores both parcels and counts the call, which shows that an unknown id got this far.
    int32_t CustomInvoke(const Parcel&, Parcel&) { ++m_customInvokeCalls; return 0; }

    std::atomic<bool> m_miracastOutputRemoved{false};

    // ---- test controls and observations
    int32_t m_instIndex;
    // Zero means no player; handlers such as VideoSetWinInputRect refuse it. Atomic, as the worker
    // may read it while a test changes it.
    std::atomic<uint32_t> m_handle{0};
    std::atomic<uint32_t> m_audioTrack{0};
    std::atomic<bool> m_dataSourceSet{false};
    std::atomic<bool> m_prepareStarted{false};   // the gate refuses 5316 from then on
    std::atomic<int32_t> m_customInvokeCalls{0};
    std::string m_url;
    LqPlayerIptvAdp* m_iptvFeature = nullptr;
    bool m_hasVideoSurface = true;

    int32_t m_displayStrategy = 1;
    int32_t m_userId = 0;
    int32_t m_subtitleDisplayMode = 0;
    int32_t m_underrunSwitch = -1;
    int32_t m_notSupportByteRange = 0;
    std::string m_referer;
    std::string m_userAgent;
    bool m_nonVSink = false;
    int32_t m_hlsStartMode = 0;
    int32_t m_voutWinType = 0;
    LqBufferSettings m_bufferSettings{0, 0};
    bool m_useSubScreen = false;
    int32_t m_miracastFrameRate = 0;
    // One entry per call, in call order, so repeats stay visible.
    std::vector<std::pair<int32_t, bool>> m_selectCalls;
    std::vector<bool> m_rmEnableCalls;

protected:
    ~LqMediaPlayer() override;

private:
    sp<CommandQueue> m_cmdQueue;
    sp<PreInvokeSetting> m_preInvoke;
    sp<VideoSurface> m_videoSurface;
    sp<LqSubtitleManager> m_subManager;
    sp<Property> m_property;
    // Taken by GetVideoSurface and GetSubManager, so two threads asking at once get the same
    // subtitle manager.
    std::mutex m_mutex;
};

}  // namespace android
