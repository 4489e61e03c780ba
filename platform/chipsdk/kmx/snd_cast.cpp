// QV_KAP_SND_* cast calls: casts with a per-cast frame queue that counts acquires and releases,
// their mute and gain, and the sink delay of each sound device.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "lqfake/standin.h"
#include "qv_kap_snd_cast.h"
#include "qvfake_snd.h"

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;

namespace {

// Delay reported for a sound device that has no entry in gSinkDelay.
constexpr uint32_t kDefaultSinkDelay = 30;

// A frame enters queue through PushCastFrame, moves to out when it is acquired, and is destroyed
// when it is released. Both containers belong to the cast, so destroying the cast destroys its
// frames too.
struct Cast {
    QV_SND_CAST_ATTR_S attr{};
    bool enabled = false;
    uint32_t mute = 0;
    QV_SND_ABSGAIN_ATTR_S gain{};
    std::deque<qvfake::SndCastFrame> queue;
    // The caller's pPcmBuffer points into a frame held here, and release finds the frame again by
    // that pointer.
    std::list<qvfake::SndCastFrame> out;  // acquired, not yet released (stable addresses)
    // Advances only when an acquire succeeds, so the frames handed out are numbered 0, 1, 2
    // without gaps.
    uint32_t frameIndex = 0;
};

// Kept outside Cast so that the counts outlive DestroyCast, and so that attempts on an unknown
// handle can be counted too.
struct Stats {
    uint32_t attempts = 0;
    uint32_t acquires = 0;
    uint32_t releases = 0;
};

std::mutex gLock;
// Signalled on an acquire attempt, an acquire, a release and a destroy. The two Wait functions
// re-check their condition under gLock after each wake-up.
std::condition_variable gChanged;
std::map<uint32_t, Cast> gCasts;
// Live handles in creation order, as returned by Casts(). Create and destroy must change it
// together with gCasts.
std::vector<uint32_t> gOrder;
std::map<uint32_t, Stats> gStats;
std::map<uint32_t, uint32_t> gAllCastMute;
std::map<uint32_t, uint32_t> gSinkDelay;
uint32_t gNextHandle = 0x00A10001;

const bool gRegistered = [] {
    lqfake::detail::RegisterReset(53, [] {
        std::lock_guard<std::mutex> g(gLock);
        gCasts.clear();
        gOrder.clear();
        gStats.clear();
        gAllCastMute.clear();
        gSinkDelay.clear();
        gNextHandle = 0x00A10001;
    });
    return true;
}();

// Clears the struct first so that fields not named here read as zero. With these values a frame of
// 1024 samples at 48000 per second lasts about 21.3 ms.
void DefaultAttr(QV_SND_CAST_ATTR_S* a) {
    memset(a, 0, sizeof(*a));
    a->u32PcmFrameMaxNum = 8;
    a->u32PcmSamplesPerFrame = 1024;
    a->u32SampleRate = 48000;
    a->u32BitPerSample = 16;
    a->bAddMute = 0;
    a->u32Word = 0x5C;
}

// Call with gLock held, and use the pointer only while it stays held, because DestroyCast erases
// the entry it points to.
Cast* Find(uint32_t h) {
    auto it = gCasts.find(h);
    return it == gCasts.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" int32_t QV_KAP_SND_GetDefaultCastAttr(uint32_t u32Sound, QV_SND_CAST_ATTR_S* pstAttr) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetDefaultCastAttr", 0, {u32Sound}, nullptr, 0, pstAttr)))
        return *r;
    if (pstAttr == nullptr) return -1;
    DefaultAttr(pstAttr);
    return 0;
}

extern "C" int32_t QV_KAP_SND_CreateCast(uint32_t u32Sound, const QV_SND_CAST_ATTR_S* pstAttr,
                                         uint32_t* phCast) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_CreateCast", 0, {u32Sound}, pstAttr,
                                pstAttr ? sizeof(*pstAttr) : 0, phCast)))
        return *r;
    if (pstAttr == nullptr || phCast == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    uint32_t h = gNextHandle++;
    // operator[] builds a default Cast, which starts disabled, unmuted and with no frames; only
    // the attributes come from the caller.
    gCasts[h].attr = *pstAttr;
    gOrder.push_back(h);
    // Creates the zeroed counters for the new handle.
    gStats[h];
    *phCast = h;
    return 0;
}

extern "C" int32_t QV_KAP_SND_DestroyCast(uint32_t hCast) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_DestroyCast", hCast))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Frames still in out go with the cast, so a pPcmBuffer from an earlier acquire must not be
    // used after this. The counters in gStats stay.
    if (gCasts.erase(hCast) == 0) return QV_ERR_SND_INVALID_HANDLE;
    for (auto it = gOrder.begin(); it != gOrder.end(); ++it)
        if (*it == hCast) {
            gOrder.erase(it);
            break;
        }
    // WaitCastDrained treats a missing cast as drained, so a waiter has to be woken here or it
    // would sleep until its timeout.
    gChanged.notify_all();
    return 0;
}

// Declares c and returns from the enclosing function if the handle is unknown. Use it with gLock
// held, once per scope, and not as the body of an unbraced if, since it expands to two statements.
#define CAST_OR_FAIL(h)                               \
    Cast* c = Find(h);                                \
    if (c == nullptr) return QV_ERR_SND_INVALID_HANDLE

extern "C" int32_t QV_KAP_SND_SetCastEnable(uint32_t hCast, uint32_t bEnable) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetCastEnable", hCast, {bEnable}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    CAST_OR_FAIL(hCast);
    // Any nonzero value enables. AcquireCastFrame does not consult the flag; CastEnabled reports
    // it.
    c->enabled = bEnable != 0;
    return 0;
}

extern "C" int32_t QV_KAP_SND_SetCastMute(uint32_t hCast, uint32_t bMute) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetCastMute", hCast, {bMute}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    CAST_OR_FAIL(hCast);
    // The value is kept as given, not reduced to 0 or 1, so setting 5 reads back as 5.
    c->mute = bMute;
    return 0;
}

extern "C" int32_t QV_KAP_SND_GetCastMute(uint32_t hCast, uint32_t* pbMute) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetCastMute", hCast, {}, nullptr, 0, pbMute))) return *r;
    if (pbMute == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    CAST_OR_FAIL(hCast);
    *pbMute = c->mute;
    return 0;
}

extern "C" int32_t QV_KAP_SND_SetAllCastMute(uint32_t u32Sound, uint32_t bMute) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetAllCastMute", 0, {u32Sound, bMute}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    gAllCastMute[u32Sound] = bMute;
    // Live casts take the value at once and a later SetCastMute can change one of them again. A
    // cast created afterwards starts with mute 0.
    for (auto& [h, c] : gCasts) c.mute = bMute;
    return 0;
}

extern "C" int32_t QV_KAP_SND_GetAllCastMute(uint32_t u32Sound, uint32_t* pbMute) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetAllCastMute", 0, {u32Sound}, nullptr, 0, pbMute)))
        return *r;
    if (pbMute == nullptr) return -1;
    // The lookup below uses operator[], which adds a 0 entry for a sound that was never set, so it
    // reads as not muted.
    std::lock_guard<std::mutex> g(gLock);
    *pbMute = gAllCastMute[u32Sound];
    return 0;
}

extern "C" int32_t QV_KAP_SND_SetCastAbsWeight(uint32_t hCast, const QV_SND_ABSGAIN_ATTR_S* pstGain) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetCastAbsWeight", hCast, {}, pstGain,
                                pstGain ? sizeof(*pstGain) : 0)))
        return *r;
    if (pstGain == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    CAST_OR_FAIL(hCast);
    c->gain = *pstGain;
    return 0;
}

extern "C" int32_t QV_KAP_SND_AcquireCastFrame(uint32_t hCast, QV_SND_CAST_FRAME_S* pstFrame,
                                               uint32_t u32TimeoutMs) {
    {
        // The attempt is counted before Enter and before the handle is checked, so calls that fail
        // still wake WaitCastAcquireAttempts. The scope ends the lock before Enter runs.
        std::lock_guard<std::mutex> g(gLock);
        ++gStats[hCast].attempts;
        gChanged.notify_all();
    }
    if (auto r = Enter(MakeCall("QV_KAP_SND_AcquireCastFrame", hCast, {u32TimeoutMs}, nullptr, 0,
                                pstFrame)))
        return *r;
    if (pstFrame == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    CAST_OR_FAIL(hCast);
    // An empty queue fails at once. The timeout is only passed on to MakeCall, and nothing here
    // waits for a frame.
    if (c->queue.empty()) return QV_ERR_SND_CAST_NO_FRAME;
    // The frame must reach its place in out before its buffer address is taken below, because that
    // address stays with the caller until release.
    c->out.push_back(std::move(c->queue.front()));
    c->queue.pop_front();
    qvfake::SndCastFrame& f = c->out.back();
    memset(pstFrame, 0, sizeof(*pstFrame));
    // Bit depth, channels and sample count come from the frame itself, while the sample rate comes
    // from the attributes the cast was created with.
    pstFrame->s32BitPerSample = static_cast<int32_t>(f.bits);
    pstFrame->u32SampleRate = c->attr.u32SampleRate;
    pstFrame->u32Channels = f.channels;
    pstFrame->pPcmBuffer = f.pcm.data();
    pstFrame->u32PcmSamplesPerFrame = f.samples;
    pstFrame->u32FrameIndex = c->frameIndex++;
    ++gStats[hCast].acquires;
    gChanged.notify_all();
    return 0;
}

extern "C" int32_t QV_KAP_SND_ReleaseCastFrame(uint32_t hCast, const QV_SND_CAST_FRAME_S* pstFrame) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_ReleaseCastFrame", hCast, {}, pstFrame,
                                pstFrame ? sizeof(*pstFrame) : 0)))
        return *r;
    if (pstFrame == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    CAST_OR_FAIL(hCast);
    // Matches by buffer address, not by frame index, so frames can be released in any order. A
    // second release of the same frame no longer finds it and returns -1.
    for (auto it = c->out.begin(); it != c->out.end(); ++it) {
        if (it->pcm.data() == pstFrame->pPcmBuffer) {
            c->out.erase(it);
            ++gStats[hCast].releases;
            gChanged.notify_all();
            return 0;
        }
    }
    return -1;  // not a frame of this cast
}

extern "C" int32_t QV_KAP_SND_GetSinkDelay(uint32_t u32Sound, uint32_t* pu32DelayMs) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_GetSinkDelay", 0, {u32Sound}, nullptr, 0, pu32DelayMs)))
        return *r;
    if (pu32DelayMs == nullptr) return -1;
    std::lock_guard<std::mutex> g(gLock);
    // find does not add an entry, so a sound that was never set keeps reading the default of 30.
    auto it = gSinkDelay.find(u32Sound);
    *pu32DelayMs = it == gSinkDelay.end() ? kDefaultSinkDelay : it->second;
    return 0;
}

extern "C" int32_t QV_KAP_SND_SetSinkDelay(uint32_t u32Sound, uint32_t u32DelayMs) {
    if (auto r = Enter(MakeCall("QV_KAP_SND_SetSinkDelay", 0, {u32Sound, u32DelayMs}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    gSinkDelay[u32Sound] = u32DelayMs;
    return 0;
}

// ---- test control

bool qvfake::PushCastFrame(uint32_t hCast, SndCastFrame frame) {
    std::lock_guard<std::mutex> g(gLock);
    Cast* c = Find(hCast);
    if (c == nullptr) return false;
    // There is no upper limit on the queue. No notification is needed, since a new frame cannot
    // make either wait condition true.
    c->queue.push_back(std::move(frame));
    return true;
}

std::vector<uint32_t> qvfake::Casts() {
    std::lock_guard<std::mutex> g(gLock);
    return gOrder;
}

bool qvfake::CastExists(uint32_t hCast) {
    std::lock_guard<std::mutex> g(gLock);
    return Find(hCast) != nullptr;
}

QV_SND_CAST_ATTR_S qvfake::CastAttr(uint32_t hCast) {
    std::lock_guard<std::mutex> g(gLock);
    Cast* c = Find(hCast);
    // An unknown handle yields zeroed attributes; use CastExists to tell the two cases apart.
    return c ? c->attr : QV_SND_CAST_ATTR_S{};
}

bool qvfake::CastEnabled(uint32_t hCast) {
    std::lock_guard<std::mutex> g(gLock);
    Cast* c = Find(hCast);
    return c && c->enabled;
}

uint32_t qvfake::CastMute(uint32_t hCast) {
    std::lock_guard<std::mutex> g(gLock);
    Cast* c = Find(hCast);
    return c ? c->mute : 0;
}

uint32_t qvfake::CastAcquires(uint32_t hCast) {
    std::lock_guard<std::mutex> g(gLock);
    // Still answers after the cast is destroyed. A handle never seen before gets a zeroed entry
    // and reads 0.
    return gStats[hCast].acquires;
}

uint32_t qvfake::CastReleases(uint32_t hCast) {
    std::lock_guard<std::mutex> g(gLock);
    return gStats[hCast].releases;
}

size_t qvfake::CastQueued(uint32_t hCast) {
    std::lock_guard<std::mutex> g(gLock);
    Cast* c = Find(hCast);
    // Counts only frames waiting to be acquired; those acquired and not yet released are in out.
    return c ? c->queue.size() : 0;
}

bool qvfake::WaitCastDrained(uint32_t hCast, int timeoutMs) {
    std::unique_lock<std::mutex> g(gLock);
    // Drained means nothing queued and nothing still held by a caller. The cast is looked up
    // afresh on each check because it may be destroyed while gLock is released during the wait.
    // Returns false if the time runs out first.
    return gChanged.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        Cast* c = Find(hCast);
        return c == nullptr || (c->queue.empty() && c->out.empty());
    });
}

bool qvfake::WaitCastAcquireAttempts(uint32_t hCast, uint32_t attempts, int timeoutMs) {
    std::unique_lock<std::mutex> g(gLock);
    // The count is cumulative since the last reset, so after three attempts pass 4 to wait for the
    // next one. An attempt made before this call still counts, so it cannot be missed.
    return gChanged.wait_for(g, std::chrono::milliseconds(timeoutMs),
                             [&] { return gStats[hCast].attempts >= attempts; });
}

uint32_t qvfake::SinkDelay(uint32_t sound) {
    std::lock_guard<std::mutex> g(gLock);
    auto it = gSinkDelay.find(sound);
    return it == gSinkDelay.end() ? kDefaultSinkDelay : it->second;
}

void qvfake::SetSinkDelay(uint32_t sound, uint32_t ms) {
    std::lock_guard<std::mutex> g(gLock);
    // Writes the same map as QV_KAP_SND_SetSinkDelay but without going through Enter.
    gSinkDelay[sound] = ms;
}
