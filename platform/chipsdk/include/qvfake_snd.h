// Test control of the sound stand-in: ports, tracks, casts with their frame queues, the sink
// delay. Every call is also in the lqfake call log under its C name and obeys lqfake::Fail /
// OnCall; lqfake::Reset() clears all of this.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_kap_snd_cast.h"

namespace qvfake {

// ---- ports
uint32_t PortMute(uint32_t sound, uint32_t port);  // QV_SND_OUTPUTPORT_ALL for "all ports"
int32_t PortVolume(uint32_t sound, uint32_t port);
uint32_t SpdifMode(uint32_t sound, uint32_t port);

// ---- tracks
struct SndTrack {
    uint32_t handle;
    uint32_t type;      // word 0 of the attributes
    int32_t prescale;   // dB
};
void SetTracks(uint32_t sound, const std::vector<SndTrack>& tracks);
// Changes one track's prescale (the others keep theirs).
void SetTrackPrescale(uint32_t handle, int32_t prescale);

// ---- casts
struct SndCastFrame {
    uint32_t bits = 16;
    uint32_t channels = 2;
    uint32_t samples = 0;          // per channel
    std::vector<uint8_t> pcm;      // samples * channels * bytes per sample
};
// Queues a frame for the cast's next acquire; false when the cast does not exist.
bool PushCastFrame(uint32_t hCast, SndCastFrame frame);
std::vector<uint32_t> Casts();          // live casts, in creation order
bool CastExists(uint32_t hCast);
QV_SND_CAST_ATTR_S CastAttr(uint32_t hCast);
bool CastEnabled(uint32_t hCast);
uint32_t CastMute(uint32_t hCast);
// Counters of a cast (kept after it is destroyed).
uint32_t CastAcquires(uint32_t hCast);
uint32_t CastReleases(uint32_t hCast);
size_t CastQueued(uint32_t hCast);
// Waits (real time, bounded) until the cast's queue is empty and every acquired frame is back.
bool WaitCastDrained(uint32_t hCast, int timeoutMs = 5000);
// Waits until the cast has been asked for at least `acquires` frames (found or not).
bool WaitCastAcquireAttempts(uint32_t hCast, uint32_t attempts, int timeoutMs = 5000);

// ---- sink delay
uint32_t SinkDelay(uint32_t sound);
void SetSinkDelay(uint32_t sound, uint32_t ms);

}  // namespace qvfake
