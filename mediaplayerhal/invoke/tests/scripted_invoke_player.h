// A scripted owner of the invoke stages: the settings and objects they read and write, kept in
// plain fields that the tests set and read, and a queue whose state the test sets. It stands
// where the player and its command queue stand, through the same two interfaces.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/String8.h>

#include "InvokePlayer.h"
#include "LqSubtitleManager.h"
#include "Property.h"
#include "VideoSurface.h"

namespace invoketest {

using android::InvokePlayer;
using android::InvokeQueue;
using android::LqBufferSettings;
using android::sp;

// Commands that ask the queue's state get whatever the test stored last, and a buffer
// configuration is recorded instead of being carried out, so a test reads m_bufferConfigCalls to
// see what was sent and in which order.
class ScriptedInvokeQueue : public InvokeQueue {
public:
    uint32_t GetState() const override { return state.load(); }
    // The reply is 0 whatever the handle and settings are. The player's own m_bufferSettings is
    // not touched here; it changes only through SetBufferSetting.
    int32_t SetBufferConfigToLqPlayer(uint32_t handle, LqBufferSettings settings) override {
        m_bufferConfigCalls.push_back({handle, settings});
        return 0;
    }
    void SetState(uint32_t s) { state.store(s); }

    struct BufferConfigCall {
        uint32_t handle;
        LqBufferSettings settings;
    };
    std::vector<BufferConfigCall> m_bufferConfigCalls;
    // Atomic, so a test may change the state from one thread while another is reading it through
    // GetState.
    std::atomic<uint32_t> state{android::kInvokeQueueIdle};
};

// Reference counted through RefBase with a protected destructor, so it has to be made with new and
// held in an sp; a local variable of this type does not compile.
class ScriptedInvokePlayer : public android::RefBase, public InvokePlayer {
public:
    explicit ScriptedInvokePlayer(int32_t index) : m_instIndex(index) {}

    // Makes the video surface (unless m_hasVideoSurface is false) and the property reader.
    int32_t NewResource() {
        // GetProperty returns null until this has run. A second call replaces the reader, and raw
        // pointers handed out earlier then no longer keep anything alive.
        m_property = new android::Property();
        // The flag is read only here, so a test has to clear it before NewResource;
        // GetVideoSurface then returns a null sp.
        if (m_hasVideoSurface) m_videoSurface = new android::VideoSurface(m_instIndex, nullptr);
        return 0;
    }
    // The property reader stays until the player itself goes. GetSubManager after this call builds
    // a new manager, so text settings made on the old one are not carried over.
    void Release() {
        m_videoSurface.clear();
        m_subManager.clear();
    }

    ScriptedInvokeQueue* GetCmdQueue() { return &m_queue; }

    // ---- InvokePlayer
    InvokeQueue* GetInvokeQueue() const override { return const_cast<ScriptedInvokeQueue*>(&m_queue); }
    android::LqPlayerIptvAdp* GetIptvFeature() const override { return m_iptvFeature; }
    sp<android::VideoSurface> GetVideoSurface() override { return m_videoSurface; }
    // The manager is made on first use. The lock covers both the check and the creation, so two
    // threads that ask first at the same time get the same manager.
    sp<android::LqSubtitleManager> GetSubManager() override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_subManager == nullptr) m_subManager = new android::LqSubtitleManager(m_instIndex);
        return m_subManager;
    }
    android::Property* GetProperty() const override { return m_property.get(); }
    uint32_t GetLqPlayer() const override { return m_handle.load(); }
    uint32_t GetAudioTrackHandle() const override { return m_audioTrack.load(); }
    // The pointer looks into m_url and holds only until that string is changed or the player is
    // destroyed.
    const char* GetMediaUrl() override { return m_url.c_str(); }
    bool GetIsCallSetDataSource() const override { return m_dataSourceSet.load(); }
    void SetDisplayStrategy(int32_t v) override { m_displayStrategy = v; }
    void SetUserId(int32_t v) override { m_userId = v; }
    void SetSubtitleDisplayMode(int32_t v) override { m_subtitleDisplayMode = v; }
    void SetUnderrunSwitch(int32_t v) override { m_underrunSwitch = v; }
    void SetIsNotSupportByteRange(int32_t v) override { m_notSupportByteRange = v; }
    // The length counts bytes of the UTF-8 text, not UTF-16 units: a single accented letter such
    // as U+00E9 is one unit but two bytes. Exactly that many bytes are copied, so the length must
    // not be negative or run past the converted text.
    int32_t SetReferer(const android::String16& referer, int32_t length) override {
        android::String8 utf8(referer);
        m_referer.assign(utf8.string(), static_cast<size_t>(length));
        return 0;
    }
    int32_t SetUserAgent(const android::String16& userAgent, int32_t length) override {
        android::String8 utf8(userAgent);
        m_userAgent.assign(utf8.string(), static_cast<size_t>(length));
        return 0;
    }
    void SetNonVSink(bool v) override { m_nonVSink = v; }
    int32_t GetHlsStartMode() const override { return m_hlsStartMode; }
    void SetHlsStartMode(int32_t v) override { m_hlsStartMode = v; }
    void SetVoutWinType(int32_t v) override { m_voutWinType = v; }
    LqBufferSettings GetBufferSetting() const override { return m_bufferSettings; }
    void SetBufferSetting(const LqBufferSettings& s) override { m_bufferSettings = s; }
    void SetIsUseSubScreenDisplay(bool v) override { m_useSubScreen = v; }
    void SetMiracastFrameRate(int32_t v) override { m_miracastFrameRate = v; }
    bool IsMiracastOutputRemoved() const override { return m_miracastOutputRemoved.load(); }
    void SetMiracastOutputRemoved(bool v) override { m_miracastOutputRemoved.store(v); }
    // Selection is only logged, with repeats and in call order; nothing changes in the current
    // stream.
    int32_t SelectSubtitleTrack(int32_t index, bool select) override {
        m_selectCalls.emplace_back(index, select);
        return 0;
    }
    void SetRMEventCbEnable(bool enable) override { m_rmEnableCalls.push_back(enable); }

    // ---- what the tests set and read
    int32_t m_instIndex;
    std::atomic<uint32_t> m_handle{0};
    std::atomic<uint32_t> m_audioTrack{0};
    std::atomic<bool> m_dataSourceSet{false};
    std::atomic<bool> m_miracastOutputRemoved{false};
    std::string m_url;
    android::LqPlayerIptvAdp* m_iptvFeature = nullptr;
    bool m_hasVideoSurface = true;
    int32_t m_displayStrategy = 1;
    int32_t m_userId = 0;
    int32_t m_subtitleDisplayMode = 0;
    // Starts at -1, so a stored 0 can be told from a switch that was never set.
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
    std::vector<std::pair<int32_t, bool>> m_selectCalls;
    std::vector<bool> m_rmEnableCalls;

protected:
    ~ScriptedInvokePlayer() override = default;

private:
    ScriptedInvokeQueue m_queue;
    sp<android::VideoSurface> m_videoSurface;
    sp<android::LqSubtitleManager> m_subManager;
    sp<android::Property> m_property;
    // Guards the creation of m_subManager in GetSubManager; the plain setting fields are not
    // covered by it.
    std::mutex m_mutex;
};

}  // namespace invoketest
