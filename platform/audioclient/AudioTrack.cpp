/*
 * Stands in for the platform's audio track and output latency query, with no real playback: a test
 * pulls audio by running the client's callback itself. Constructed tracks enter a global list and
 * their arguments are kept, so the functions in yqaudioclient can inspect the latest arguments and
 * pump the newest track. The list and the adjustable values share gLock, while a lock in each
 * track keeps stop and pause apart from a running callback.
 */
#include <media/AudioTrack.h>

#include <lqfake/standin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "yqaudioclient/testing.h"

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;

namespace {
std::mutex gLock;
std::vector<android::AudioTrack*> gLive;
yqaudioclient::TrackArgs gLast{};
size_t gMinFrames = 1920;
uint32_t gOutputLatency = 40;
uint32_t gTrackLatency = 60;
// Initialising this constant registers the reset at load time. The reset restores the adjustable
// values but leaves gLive alone, since tracks still alive remove themselves in their destructor.
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(70, [] {
        std::lock_guard<std::mutex> g(gLock);
        gLast = yqaudioclient::TrackArgs{};
        gMinFrames = 1920;
        gOutputLatency = 40;
        gTrackLatency = 60;
    });
    return true;
}();
}  // namespace

namespace android {

status_t AudioTrack::getMinFrameCount(size_t* frameCount, audio_stream_type_t streamType,
                                      uint32_t sampleRate) {
    // Enter may hand back a status, which then replaces the normal result. This is checked first,
    // so *frameCount stays unwritten in that case.
    if (auto r = Enter(MakeCall("AudioTrack::getMinFrameCount", 0, {streamType, sampleRate}))) return *r;
    if (frameCount == nullptr) return BAD_VALUE;
    std::lock_guard<std::mutex> g(gLock);
    *frameCount = gMinFrames;
    return NO_ERROR;
}

AudioTrack::AudioTrack(audio_stream_type_t streamType, uint32_t sampleRate, audio_format_t format,
                       audio_channel_mask_t channelMask, size_t frameCount, audio_output_flags_t flags,
                       callback_t cbf, void* user, int32_t notificationFrames, audio_session_t sessionId,
                       transfer_type transferType, const audio_offload_info_t* offloadInfo,
                       const content::AttributionSourceState& /*attributionSource*/,
                       const audio_attributes_t* pAttributes, bool doNotReconnect,
                       float maxRequiredSpeed, audio_port_handle_t selectedDeviceId)
    : mCallback(cbf), mUser(user), mFrameCount(frameCount) {
    // A constructor cannot return the status from Enter, so it is kept in mStatus and start()
    // reports it. The track is recorded and listed even then.
    if (auto r = Enter(MakeCall("AudioTrack::AudioTrack", 0,
                                {streamType, sampleRate, format, channelMask,
                                 static_cast<int64_t>(frameCount), flags})))
        mStatus = *r;
    std::lock_guard<std::mutex> g(gLock);
    gLast = {streamType, sampleRate, format, channelMask, frameCount, flags, cbf != nullptr, user,
             notificationFrames, sessionId, transferType, offloadInfo, pAttributes, doNotReconnect,
             maxRequiredSpeed, selectedDeviceId};
    gLive.push_back(this);
}

AudioTrack::~AudioTrack() {
    Enter(MakeCall("AudioTrack::~AudioTrack", 0));
    std::lock_guard<std::mutex> g(gLock);
    // Taking the track out of the list here keeps LiveTracks and PumpNewest from handing out a
    // destroyed one.
    gLive.erase(std::remove(gLive.begin(), gLive.end(), this), gLive.end());
}

uint32_t AudioTrack::latency() const {
    std::lock_guard<std::mutex> g(gLock);
    return gTrackLatency;
}

status_t AudioTrack::start() {
    if (auto r = Enter(MakeCall("AudioTrack::start", 0))) return *r;
    if (mStatus != NO_ERROR) return mStatus;
    mState = 1;
    return NO_ERROR;
}

void AudioTrack::stop() {
    Enter(MakeCall("AudioTrack::stop", 0));
    // The callback runs with this non-recursive lock held, so a callback must not stop or pause
    // its own track: it would wait for itself.
    std::lock_guard<std::mutex> g(mPumpLock);  // waits for a callback in progress
    mState = 0;
}

void AudioTrack::pause() {
    Enter(MakeCall("AudioTrack::pause", 0));
    std::lock_guard<std::mutex> g(mPumpLock);
    mState = 2;
}

void AudioTrack::flush() { Enter(MakeCall("AudioTrack::flush", 0)); }

// Only state 1, set by start(), counts as running, so a paused track also answers true.
bool AudioTrack::stopped() const { return mState != 1; }

// Runs the callback once on the caller's thread. It returns -1 if the track is not started or has
// no callback, else the size the callback left in the buffer.
ssize_t AudioTrack::pumpCallback(void* dst, size_t bytes) {
    std::lock_guard<std::mutex> g(mPumpLock);
    if (mState != 1 || mCallback == nullptr) return -1;
    Buffer b;
    // A frame is counted as four bytes, so 4096 bytes are offered as 1024 frames.
    b.frameCount = bytes / 4;
    b.size = bytes;
    b.raw = dst;
    mCallback(EVENT_MORE_DATA, mUser, &b);
    return static_cast<ssize_t>(b.size);
}

status_t AudioSystem::getOutputLatency(uint32_t* latency, audio_stream_type_t streamType) {
    if (auto r = Enter(MakeCall("AudioSystem::getOutputLatency", 0, {streamType}))) return *r;
    if (latency == nullptr) return BAD_VALUE;
    std::lock_guard<std::mutex> g(gLock);
    *latency = gOutputLatency;
    return NO_ERROR;
}

}  // namespace android

namespace yqaudioclient {

std::vector<android::AudioTrack*> LiveTracks() {
    std::lock_guard<std::mutex> g(gLock);
    return gLive;
}

TrackArgs LastTrackArgs() {
    std::lock_guard<std::mutex> g(gLock);
    return gLast;
}

void SetMinFrameCount(size_t frames) {
    std::lock_guard<std::mutex> g(gLock);
    gMinFrames = frames;
}

void SetOutputLatency(uint32_t ms) {
    std::lock_guard<std::mutex> g(gLock);
    gOutputLatency = ms;
}

void SetTrackLatency(uint32_t ms) {
    std::lock_guard<std::mutex> g(gLock);
    gTrackLatency = ms;
}

std::vector<uint8_t> PumpNewest(size_t bytes) {
    android::AudioTrack* t = nullptr;
    {
        // The lock covers only the lookup. The callback then runs without gLock and may call
        // functions that take it, such as latency(). The track must stay alive until the pump
        // returns.
        std::lock_guard<std::mutex> g(gLock);
        if (!gLive.empty()) t = gLive.back();
    }
    if (t == nullptr) return {};
    // The fill value makes bytes visible that the callback counted but did not write.
    std::vector<uint8_t> buf(bytes, 0xCD);
    ssize_t n = t->pumpCallback(buf.data(), bytes);
    // Cuts the result to what the callback reported. Both 0 and -1 give an empty vector.
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
}

}  // namespace yqaudioclient
