// QV_KAP_SND_* port calls: mute, volume, SPDIF mode.
#include <map>
#include <mutex>
#include <utility>

#include "lqfake/standin.h"
#include "qv_kap_snd_port.h"
#include "qvfake_snd.h"

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;

namespace {
using Key = std::pair<uint32_t, uint32_t>;
// Guards the three maps. Setters write an entry under the sound and port pair, and the qvfake
// readers look it up by the same pair. Ports need not be declared beforehand, since a pair that
// was never set reads as 0.
std::mutex gLock;
std::map<Key, uint32_t> gMute;
std::map<Key, int32_t> gVolume;
std::map<Key, uint32_t> gSpdif;
// Registers the reset hook during static initialisation. Clearing the maps is enough to bring back
// the defaults, because a missing entry reads as 0.
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(51, [] {
        std::lock_guard<std::mutex> g(gLock);
        gMute.clear();
        gVolume.clear();
        gSpdif.clear();
    });
    return true;
}();
}  // namespace

extern "C" int32_t QV_KAP_SND_SetMute(uint32_t u32Sound, uint32_t u32Port, uint32_t bMute) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetMute", 0, {u32Sound, u32Port, bMute}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Stores the value as given and replaces any earlier one for the same pair. Port 1 of sound 0
    // and port 1 of sound 1 are separate entries.
    gMute[{u32Sound, u32Port}] = bMute;
    return 0;
}

extern "C" int32_t QV_KAP_SND_GetMute(uint32_t u32Sound, uint32_t u32Port, uint32_t* pbMute) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetMute", 0, {u32Sound, u32Port}, nullptr, 0, pbMute)))
        return *r;
    if (pbMute == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    // find leaves the map unchanged, where operator[] would add an entry for each pair asked
    // about.
    auto it = gMute.find({u32Sound, u32Port});
    *pbMute = it == gMute.end() ? 0 : it->second;
    return 0;
}

extern "C" int32_t QV_KAP_SND_SetVolume(uint32_t u32Sound, uint32_t u32Port,
                                        const QV_SND_GAIN_ATTR_S* pstGain) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetVolume", 0, {u32Sound, u32Port}, pstGain,
                                pstGain ? sizeof(*pstGain) : 0)))
        return *r;
    if (pstGain == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    // Only the gain field is kept, so the caller's struct is not needed after the call.
    gVolume[{u32Sound, u32Port}] = pstGain->s32Gain;
    return 0;
}

extern "C" int32_t QV_KAP_SND_SetSpdifMode(uint32_t u32Sound, uint32_t u32Port, uint32_t u32Mode) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetSpdifMode", 0, {u32Sound, u32Port, u32Mode}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    gSpdif[{u32Sound, u32Port}] = u32Mode;
    return 0;
}

uint32_t qvfake::PortMute(uint32_t sound, uint32_t port) {
    std::lock_guard<std::mutex> g(gLock);
    auto it = gMute.find({sound, port});
    return it == gMute.end() ? 0 : it->second;
}

int32_t qvfake::PortVolume(uint32_t sound, uint32_t port) {
    // A result of 0 means either a stored gain of 0 or a pair that was never set.
    std::lock_guard<std::mutex> g(gLock);
    auto it = gVolume.find({sound, port});
    return it == gVolume.end() ? 0 : it->second;
}

uint32_t qvfake::SpdifMode(uint32_t sound, uint32_t port) {
    // Reads the last mode stored, with the same 0 for an unset pair.
    std::lock_guard<std::mutex> g(gLock);
    auto it = gSpdif.find({sound, port});
    return it == gSpdif.end() ? 0 : it->second;
}
