// Test control of the TV client library stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtvfake {

struct AudioCall {
    std::string op;  // "getVolume", "setVolume", "apply"
    int32_t a = 0;   // audio id, or the first apply argument
    int32_t b = 0;   // volume, or the second apply argument
    int32_t c = 0;   // the third apply argument
};

// Forgets calls and volumes, drops the process-wide manager, restores the defaults.
void Reset();
std::vector<AudioCall> AudioCalls();
// The volume the middleware holds for an audio id (default 25), settable by tests.
int32_t Volume(int32_t audioId);
void SetVolume(int32_t audioId, int32_t volume);
// When false, managers created from now on offer no audio manager.
void SetAudioManagerAvailable(bool available);
// How many QvTVManager objects were created.
int ManagersCreated();

}  // namespace qvtvfake
