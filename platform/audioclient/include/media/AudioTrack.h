// Host stand-in of the platform's audio track client. A track plays nothing: tests pump its
// data callback by hand (yqaudioclient/testing.h) and read what the callback delivered.
#pragma once

#include <system/audio.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace android {

namespace content {
// Who the audio is played for; the default means the calling process.
struct AttributionSourceState {
    int32_t uid = -1;
    int32_t pid = -1;
};
}  // namespace content

class AudioTrack : public virtual RefBase {
public:
    enum event_type {
        EVENT_MORE_DATA = 0,
        EVENT_UNDERRUN = 1,
        EVENT_LOOP_END = 2,
        EVENT_MARKER = 3,
        EVENT_NEW_POS = 4,
        EVENT_BUFFER_END = 5,
    };

    class Buffer {
    public:
        size_t frameCount = 0;
        size_t size = 0;
        union {
            void* raw;
            int16_t* i16;
            uint8_t* i8;
        };
        Buffer() : raw(nullptr) {}
    };

    enum transfer_type {
        TRANSFER_DEFAULT,
        TRANSFER_CALLBACK,
        TRANSFER_OBTAIN,
        TRANSFER_SYNC,
        TRANSFER_SHARED,
    };

    typedef void (*callback_t)(int event, void* user, void* info);

    static status_t getMinFrameCount(size_t* frameCount, audio_stream_type_t streamType,
                                     uint32_t sampleRate);

    AudioTrack(audio_stream_type_t streamType, uint32_t sampleRate, audio_format_t format,
               audio_channel_mask_t channelMask, size_t frameCount = 0,
               audio_output_flags_t flags = AUDIO_OUTPUT_FLAG_NONE, callback_t cbf = nullptr,
               void* user = nullptr, int32_t notificationFrames = 0,
               audio_session_t sessionId = AUDIO_SESSION_ALLOCATE,
               transfer_type transferType = TRANSFER_DEFAULT,
               const audio_offload_info_t* offloadInfo = nullptr,
               const content::AttributionSourceState& attributionSource = content::AttributionSourceState(),
               const audio_attributes_t* pAttributes = nullptr, bool doNotReconnect = false,
               float maxRequiredSpeed = 1.0f,
               audio_port_handle_t selectedDeviceId = AUDIO_PORT_HANDLE_NONE);
    ~AudioTrack() override;

    status_t initCheck() const { return mStatus; }
    uint32_t latency() const;
    size_t frameCount() const { return mFrameCount; }
    status_t start();
    void stop();
    void pause();
    void flush();
    bool stopped() const;

    // ---- stand-in: the callback as the track's callback thread would call it
    // Asks the callback for `bytes` bytes into `dst`; answers the size the callback set, or -1
    // when the track is not playing (a stopped or paused track asks for nothing).
    ssize_t pumpCallback(void* dst, size_t bytes);

private:
    callback_t mCallback;
    void* mUser;
    size_t mFrameCount;
    status_t mStatus = NO_ERROR;
    std::atomic<int> mState{0};  // 0 stopped, 1 playing, 2 paused
    std::mutex mPumpLock;
};

class AudioSystem {
public:
    static status_t getOutputLatency(uint32_t* latency, audio_stream_type_t streamType);
};

}  // namespace android
