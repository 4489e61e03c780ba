// Test control of the audio track stand-in. Its calls are in the lqfake call log as
// "AudioTrack::getMinFrameCount", "AudioTrack::AudioTrack", "AudioTrack::start", "::stop",
// "::pause", "::flush", "AudioTrack::~AudioTrack" and "AudioSystem::getOutputLatency", and obey
// lqfake::Fail (a failed constructor leaves the track's initCheck() at the code).
#pragma once

#include <media/AudioTrack.h>

#include <cstdint>
#include <vector>

namespace yqaudioclient {

// Constructor arguments of a track, as it got them.
struct TrackArgs {
    audio_stream_type_t streamType;
    uint32_t sampleRate;
    audio_format_t format;
    audio_channel_mask_t channelMask;
    size_t frameCount;
    audio_output_flags_t flags;
    bool hasCallback;
    void* user;
    int32_t notificationFrames;
    audio_session_t sessionId;
    android::AudioTrack::transfer_type transferType;
    const audio_offload_info_t* offloadInfo;
    const audio_attributes_t* attributes;
    bool doNotReconnect;
    float maxRequiredSpeed;
    audio_port_handle_t selectedDeviceId;
};

// Tracks alive now, the newest last.
std::vector<android::AudioTrack*> LiveTracks();
// Arguments of the most recently constructed track (zeroes before the first).
TrackArgs LastTrackArgs();
// Answers of getMinFrameCount, AudioSystem::getOutputLatency and every track's latency().
void SetMinFrameCount(size_t frames);
void SetOutputLatency(uint32_t ms);
void SetTrackLatency(uint32_t ms);
// Pumps the newest live track's callback for `bytes` bytes; what it delivered, or nothing when
// no track plays.
std::vector<uint8_t> PumpNewest(size_t bytes);

}  // namespace yqaudioclient
