// QV_KAP_SND_*: the sound device's life cycle.
#include <cstring>
#include <mutex>
#include <set>

#include "lqfake/standin.h"
#include "qv_kap_snd.h"
#include "qvfake_sdk.h"

namespace {
// Guards the init count and the set of open devices. A device must be opened after Init, and
// SoundOpen lets other files such as snd_aef.cpp ask whether it is open.
std::mutex gLock;
// A count, not a flag: two Init calls need two DeInit calls before Open is refused again.
int gSoundInit = 0;
std::set<int32_t> gOpen;
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        std::lock_guard<std::mutex> g(gLock);
        gSoundInit = 0;
        gOpen.clear();
    });
    return true;
}();
}  // namespace

extern "C" int32_t QV_KAP_SND_Init(void) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_KAP_SND_Init", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    ++gSoundInit;
    return 0;
}

extern "C" int32_t QV_KAP_SND_DeInit(void) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_KAP_SND_DeInit", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Stops at zero, so an extra DeInit still succeeds and cannot make the count negative.
    if (gSoundInit > 0) --gSoundInit;
    return 0;
}

extern "C" int32_t QV_KAP_SND_GetDefaultOpenAttr(int32_t s32Sound, QV_SND_OPEN_ATTR_S* pstAttr) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_KAP_SND_GetDefaultOpenAttr", 0,
                                                                 {s32Sound}, nullptr, 0, pstAttr)))
        return *r;
    if (pstAttr == nullptr) return -1;
    // A recognisable default: word i holds 0x5D000000 + i.
    for (uint32_t i = 0; i < sizeof(pstAttr->au32Word) / sizeof(pstAttr->au32Word[0]); ++i)
        pstAttr->au32Word[i] = 0x5D000000u + i;
    return 0;
}

extern "C" int32_t QV_KAP_SND_Open(int32_t s32Sound, const QV_SND_OPEN_ATTR_S* pstAttr) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall(
            "QV_KAP_SND_Open", 0, {s32Sound}, pstAttr, pstAttr ? sizeof(*pstAttr) : 0)))
        return *r;
    if (pstAttr == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    // The attributes must be present but are not stored.
    if (gSoundInit == 0) return -1;
    // A set holds each device once, so opening device 0 twice succeeds both times and a single
    // Close then closes it.
    gOpen.insert(s32Sound);
    return 0;
}

extern "C" int32_t QV_KAP_SND_Close(int32_t s32Sound) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_KAP_SND_Close", 0, {s32Sound})))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Returns -1 for a device that is not open, including a second Close.
    return gOpen.erase(s32Sound) ? 0 : -1;
}

int qvfake::SoundInitCount() {
    std::lock_guard<std::mutex> g(gLock);
    return gSoundInit;
}

bool qvfake::SoundOpen(int32_t sound) {
    // Takes this file's lock, so it must not be called from code here that already holds it;
    // std::mutex is not recursive.
    std::lock_guard<std::mutex> g(gLock);
    return gOpen.count(sound) != 0;
}
