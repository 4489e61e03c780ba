// QV_KAP_SND_*: audio post-processing effects and the multichannel-sound feature record.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "lqfake/standin.h"
#include "qv_kap_snd_aef.h"
#include "qvfake_sdk.h"
#include "qvfake_snd_aef.h"

namespace {
// Guards the state below. The C entry points pass through Enter first and take this lock only
// afterwards, so a result supplied by Enter is returned before any state here is touched.
// SoundOpen locks a separate mutex in snd_device.cpp and is called before this one is taken, so
// the two are not nested.
std::mutex gLock;
std::map<QV_HANDLE, int32_t> gEffects;  // handle -> sound device
// Handles count up from 0xAEF1, so the second effect gets 0xAEF2. A destroyed handle is not handed
// out again until a reset restarts the count.
QV_HANDLE gNextHandle = 0xAEF1;
// Log of accepted SetAefConfig calls in call order. DestroyAef leaves its entries in place; only
// the reset empties it.
std::vector<qvfake::AefConfig> gSet;
// Overrides by word index. A word with no entry falls back to the default worked out in
// GetMSFeature.
std::map<int, uint32_t> gFeature;

void ResetState() {
    std::lock_guard<std::mutex> g(gLock);
    gEffects.clear();
    gNextHandle = 0xAEF1;
    gSet.clear();
    gFeature.clear();
}

// The initialiser exists for its side effect: it registers the reset hook during static
// initialisation. It stands after the state it clears, since objects in one file are built in
// order of definition.
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, ResetState);
    return true;
}();

// Zero marks a config type that is not known here, and callers turn it into -1.
size_t ConfigSize(int32_t type) { return type == QV_SND_AEF_CONFIG_DAP ? sizeof(qvDAPConfig_S) : 0; }
}  // namespace

extern "C" int32_t QV_KAP_SND_GetMSFeature(int32_t s32Sound, QV_SND_MS_FEATURE_S* pstFeature) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_KAP_SND_GetMSFeature", 0,
                                                                 {s32Sound}, nullptr, 0, pstFeature)))
        return *r;
    if (pstFeature == nullptr || !qvfake::SoundOpen(s32Sound)) return -1;
    std::lock_guard<std::mutex> g(gLock);
    // An override wins, then the DAP word reads 2, and the others read the pattern plus their
    // index. After SetMSFeatureWord(3, 7), word 3 reads 7 and the rest keep their defaults.
    for (int i = 0; i < 8; ++i) {
        auto it = gFeature.find(i);
        pstFeature->au32Word[i] = it != gFeature.end() ? it->second
                                  : i == QV_SND_MS_FEATURE_DAP_WORD ? 2u
                                                                    : qvfake::kMSFeaturePattern + i;
    }
    return 0;
}

extern "C" int32_t QV_KAP_SND_CreateAef(int32_t s32Sound, int32_t s32AefType, const void* pConfig,
                                        QV_HANDLE* phAef) {
    const size_t size = ConfigSize(s32AefType);
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall(
            "QV_KAP_SND_CreateAef", 0, {s32Sound, s32AefType}, pConfig, pConfig ? size : 0, phAef)))
        return *r;
    // The config must be present and of a known type, but its contents are not stored; only
    // SetAefConfig adds to gSet.
    if (pConfig == nullptr || phAef == nullptr || size == 0 || !qvfake::SoundOpen(s32Sound))
        return -1;
    std::lock_guard<std::mutex> g(gLock);
    QV_HANDLE h = gNextHandle++;
    gEffects[h] = s32Sound;
    *phAef = h;
    return 0;
}

extern "C" int32_t QV_KAP_SND_DestroyAef(QV_HANDLE hAef) {
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall("QV_KAP_SND_DestroyAef", hAef)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    // erase returns the number of entries removed, so destroying the same handle twice gives 0 and
    // then -1.
    return gEffects.erase(hAef) ? 0 : -1;
}

extern "C" int32_t QV_KAP_SND_SetAefConfig(QV_HANDLE hAef, int32_t s32ConfigType,
                                           const void* pConfig) {
    const size_t size = ConfigSize(s32ConfigType);
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall(
            "QV_KAP_SND_SetAefConfig", hAef, {s32ConfigType}, pConfig, pConfig ? size : 0)))
        return *r;
    if (pConfig == nullptr || size == 0) return -1;
    std::lock_guard<std::mutex> g(gLock);
    if (gEffects.count(hAef) == 0) return -1;
    // The vector holds size / 4 words while the copy below writes size bytes, so a config struct
    // must be a whole number of 32-bit words.
    qvfake::AefConfig c{hAef, s32ConfigType, std::vector<int32_t>(size / sizeof(int32_t))};
    memcpy(c.words.data(), pConfig, size);
    gSet.push_back(std::move(c));
    return 0;
}

extern "C" int32_t QV_KAP_SND_GetAefConfig(QV_HANDLE hAef, int32_t s32ConfigType, void* pConfig) {
    const size_t size = ConfigSize(s32ConfigType);
    if (auto r = lqfake::detail::Enter(lqfake::detail::MakeCall(
            "QV_KAP_SND_GetAefConfig", hAef, {s32ConfigType}, nullptr, 0, pConfig)))
        return *r;
    if (pConfig == nullptr || size == 0) return -1;
    {
        // The lock covers just the handle check, because the words written below come from a
        // constant and not from shared state.
        std::lock_guard<std::mutex> g(gLock);
        if (gEffects.count(hAef) == 0) return -1;
    }
    // The answer is a fixed pattern, not what SetAefConfig stored: word 0 is kAefPattern, word 1
    // is kAefPattern + 1, and so on.
    int32_t* w = static_cast<int32_t*>(pConfig);
    for (size_t i = 0; i < size / sizeof(int32_t); ++i)
        w[i] = static_cast<int32_t>(qvfake::kAefPattern + i);
    return 0;
}

std::vector<qvfake::AefConfig> qvfake::AefConfigsSet() {
    std::lock_guard<std::mutex> g(gLock);
    // Returns a copy made under the lock, so the caller can read it while other threads add
    // configs.
    return gSet;
}

int qvfake::AefCount() {
    std::lock_guard<std::mutex> g(gLock);
    return static_cast<int>(gEffects.size());
}

void qvfake::SetMSFeatureWord(int index, uint32_t value) {
    std::lock_guard<std::mutex> g(gLock);
    gFeature[index] = value;
}
