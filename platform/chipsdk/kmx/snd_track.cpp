// QV_KAP_SND_* track calls: the track list, attributes and prescale of each track.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "lqfake/standin.h"
#include "qv_kap_snd_track.h"
#include "qvfake_snd.h"

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;

namespace {
// Guards gTracks. SetTracks supplies the lists, GetTrackInfo gives out their handles, and the
// attribute and prescale calls look those handles up across all sounds.
std::mutex gLock;
std::map<uint32_t, std::vector<qvfake::SndTrack>> gTracks;  // by sound
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(52, [] {
        std::lock_guard<std::mutex> g(gLock);
        gTracks.clear();
    });
    return true;
}();

// Call with gLock held and drop the pointer before unlocking, since SetTracks can replace the list
// it points into. Scans the sounds in ascending order and returns the first match.
const qvfake::SndTrack* Find(uint32_t handle) {
    for (auto& [sound, list] : gTracks)
        for (auto& t : list)
            if (t.handle == handle) return &t;
    return nullptr;
}
}  // namespace

extern "C" int32_t QV_KAP_SND_GetTrackInfo(uint32_t u32Sound, QV_SND_TRACK_INFO_S* pstInfo) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetTrackInfo", 0, {u32Sound}, nullptr, 0, pstInfo))) return *r;
    if (pstInfo == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    // Zeroing also sets u32TrackNum to 0, which the loop below uses as its write index.
    memset(pstInfo, 0, sizeof(*pstInfo));
    auto it = gTracks.find(u32Sound);
    // A sound without a track list is not an error: the call succeeds and reports zero tracks.
    if (it == gTracks.end()) return 0;
    for (const auto& t : it->second) {
        // Stops at the size of hTrack, so tracks beyond QV_SND_TRACK_MAX are left out without an
        // error.
        if (pstInfo->u32TrackNum == QV_SND_TRACK_MAX) break;
        pstInfo->hTrack[pstInfo->u32TrackNum++] = t.handle;
    }
    return 0;
}

extern "C" int32_t QV_KAP_SND_GetTrackAttr(uint32_t hTrack, QV_SND_TRACK_ATTR_S* pstAttr) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetTrackAttr", hTrack, {}, nullptr, 0, pstAttr))) return *r;
    if (pstAttr == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    const qvfake::SndTrack* t = Find(hTrack);
    if (t == nullptr) return QV_ERR_SND_INVALID_TRACK;
    memset(pstAttr, 0, sizeof(*pstAttr));
    pstAttr->enTrackType = t->type;
    // Fills the five words with 0xA0 to 0xA4, the same for every track.
    for (uint32_t i = 0; i < 5; ++i) pstAttr->au32Word[i] = 0xA0 + i;
    return 0;
}

extern "C" int32_t QV_KAP_SND_GetTrackPrescale(uint32_t hTrack, QV_SND_PRESCALE_S* pstPrescale) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetTrackPrescale", hTrack, {}, nullptr, 0, pstPrescale)))
        return *r;
    if (pstPrescale == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    const qvfake::SndTrack* t = Find(hTrack);
    if (t == nullptr) return QV_ERR_SND_INVALID_TRACK;
    // Reads the value last set by SetTracks or SetTrackPrescale.
    pstPrescale->s32Prescale = t->prescale;
    pstPrescale->s32Word = 0x77;
    return 0;
}

void qvfake::SetTracks(uint32_t sound, const std::vector<SndTrack>& tracks) {
    std::lock_guard<std::mutex> g(gLock);
    // Replaces the whole list for this sound; tracks missing from the new one are gone.
    gTracks[sound] = tracks;
}

void qvfake::SetTrackPrescale(uint32_t handle, int32_t prescale) {
    std::lock_guard<std::mutex> g(gLock);
    // Changes every track with this handle, whereas Find stops at the first. An unknown handle
    // changes nothing.
    for (auto& [sound, list] : gTracks)
        for (auto& t : list)
            if (t.handle == handle) t.prescale = prescale;
}
