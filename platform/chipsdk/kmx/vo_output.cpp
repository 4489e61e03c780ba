// QV_KAP_VO_*: windows with a frame queue. A window shows its newest frame; a frame can be
// taken back once a newer one has replaced it.
#include <algorithm>
#include <mutex>

#include "lqfake/standin.h"
#include "qv_kap_vo.h"
#include "qvfake_gfx.h"

namespace {
// Models video output as a list of windows, each with its own frame queue, plus an initialisation
// count and running totals of queued and dequeued frames, all guarded by one lock. Each C call
// goes through Enter before it checks its arguments, so a scripted result wins over the errors
// below and leaves the state alone. A client initialises, creates a window and then uses its
// handle. Only creation and DeInit look at the initialisation count; the other calls need just a
// live handle.
constexpr int32_t kErrInvalidHandle = static_cast<int32_t>(0x80110001u);
constexpr int32_t kErrNotInit = static_cast<int32_t>(0x80110002u);
constexpr int32_t kErrNullPtr = static_cast<int32_t>(0x80110003u);
constexpr int32_t kErrNoFrame = static_cast<int32_t>(0x80110005u);

// Never destroyed: a service's never-joined thread (the graphics HAL's looper worker) may still
// dequeue while the process runs its static destructors.
struct Vo {
    std::mutex lock;
    int init = 0;
    uint32_t nextHandle = 0x00A10000u;
    std::vector<qvfake::VoWindow> windows;
    uint64_t queued = 0;
    uint64_t dequeued = 0;
};
Vo& V() {
    static Vo* v = new Vo();
    return *v;
}
std::mutex& gLock = V().lock;
int& gInit = V().init;
uint32_t& gNextHandle = V().nextHandle;
std::vector<qvfake::VoWindow>& gWindows = V().windows;
uint64_t& gQueued = V().queued;
uint64_t& gDequeued = V().dequeued;
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        std::lock_guard<std::mutex> g(gLock);
        gInit = 0;
        // Numbering restarts too, so the first window after a reset gets the same handle as the
        // first one before it.
        gNextHandle = 0x00A10000u;
        gWindows.clear();
        gQueued = gDequeued = 0;
    });
    return true;
}();

// The caller must hold gLock and drop the pointer before releasing it: creating or destroying a
// window can move the vector's elements. Null means no live window has the handle.
qvfake::VoWindow* find(uint32_t h) {
    for (auto& w : gWindows)
        if (w.handle == h) return &w;
    return nullptr;
}

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;
}  // namespace

extern "C" int32_t QV_KAP_VO_Init(uint32_t u32Mode) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_Init", 0, {u32Mode}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    ++gInit;
    return 0;
}

extern "C" int32_t QV_KAP_VO_DeInit(void) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_DeInit", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (gInit == 0) return kErrNotInit;
    --gInit;
    return 0;
}

extern "C" int32_t QV_KAP_VO_CreateWindow(const QV_VO_WINDOW_ATTR_S* pstAttr, uint32_t* phWindow) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_CreateWindow", 0, {}, pstAttr,
                                pstAttr ? sizeof(*pstAttr) : 0, phWindow)))
        return *r;
    // Checked after Enter, so a call with a null argument is still recorded; that is why the size
    // passed above falls back to 0.
    if (pstAttr == nullptr || phWindow == nullptr) return kErrNullPtr;
    std::lock_guard<std::mutex> g(gLock);
    if (gInit == 0) return kErrNotInit;
    qvfake::VoWindow w;
    // Handles count up and are not reused when a window is destroyed: the first two are 0x00A10000
    // and 0x00A10001, and a stale one fails the lookup until a reset.
    w.handle = gNextHandle++;
    w.attr = *pstAttr;
    gWindows.push_back(w);
    *phWindow = w.handle;
    return 0;
}

extern "C" int32_t QV_KAP_VO_DestroyWindow(uint32_t hWindow) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_DestroyWindow", hWindow))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    auto it = std::find_if(gWindows.begin(), gWindows.end(),
                           [&](const qvfake::VoWindow& w) { return w.handle == hWindow; });
    if (it == gWindows.end()) return kErrInvalidHandle;
    // Frames still queued go with the window and are not counted as dequeued, so the two totals
    // may differ afterwards.
    gWindows.erase(it);
    return 0;
}

extern "C" int32_t QV_KAP_VO_AttachWindow(uint32_t hWindow, uint32_t hSrc) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_AttachWindow", hWindow, {hSrc}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    auto* w = find(hWindow);
    if (w == nullptr) return kErrInvalidHandle;
    // Attaching again replaces the source without an error. After attaching 5 and then 7, only a
    // detach naming 7 succeeds.
    w->attached = true;
    w->src = hSrc;
    return 0;
}

extern "C" int32_t QV_KAP_VO_DetachWindow(uint32_t hWindow, uint32_t hSrc) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_DetachWindow", hWindow, {hSrc}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    auto* w = find(hWindow);
    if (w == nullptr) return kErrInvalidHandle;
    // A window with no source and a wrong source give the same error as an unknown window. The old
    // src value stays after a detach, so the attached flag has to be tested as well.
    if (!w->attached || w->src != hSrc) return kErrInvalidHandle;
    w->attached = false;
    return 0;
}

extern "C" int32_t QV_KAP_VO_SetTiming(uint32_t hWindow, const QV_VO_TIMING_S* pstTiming) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_SetTiming", hWindow, {}, pstTiming,
                                pstTiming ? sizeof(*pstTiming) : 0)))
        return *r;
    if (pstTiming == nullptr) return kErrNullPtr;
    std::lock_guard<std::mutex> g(gLock);
    auto* w = find(hWindow);
    if (w == nullptr) return kErrInvalidHandle;
    // Tells a window whose timing was set apart from one still holding the initial values.
    w->timed = true;
    w->timing = *pstTiming;
    return 0;
}

extern "C" int32_t QV_KAP_VO_SetWindowEnable(uint32_t hWindow, int32_t bEnable) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_SetWindowEnable", hWindow, {bEnable}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    auto* w = find(hWindow);
    if (w == nullptr) return kErrInvalidHandle;
    w->enabled = bEnable != 0;
    return 0;
}

extern "C" int32_t QV_KAP_VO_QueueFrame(uint32_t hWindow, const QV_VIDEO_FRAME_S* pstFrame) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_QueueFrame", hWindow, {}, pstFrame,
                                pstFrame ? sizeof(*pstFrame) : 0)))
        return *r;
    if (pstFrame == nullptr) return kErrNullPtr;
    std::lock_guard<std::mutex> g(gLock);
    auto* w = find(hWindow);
    if (w == nullptr) return kErrInvalidHandle;
    // Appending keeps the newest frame at the back, which DeQueueFrame relies on. Neither a source
    // nor an enabled window is required, and the queue has no upper limit.
    w->frames.push_back(*pstFrame);
    ++gQueued;
    return 0;
}

extern "C" int32_t QV_KAP_VO_DeQueueFrame(uint32_t hWindow, QV_VIDEO_FRAME_S* pstFrame,
                                          uint32_t u32TimeoutMs) {
    if (auto r = Enter(MakeCall("QV_KAP_VO_DeQueueFrame", hWindow, {u32TimeoutMs}, nullptr, 0,
                                pstFrame)))
        return *r;
    if (pstFrame == nullptr) return kErrNullPtr;
    std::lock_guard<std::mutex> g(gLock);
    auto* w = find(hWindow);
    if (w == nullptr) return kErrInvalidHandle;
    // The last frame is the one on show and stays. With A, B and C queued, two calls return A and
    // then B, and a third fails with C still held. The timeout is only recorded: this returns at
    // once instead of waiting for a frame.
    if (w->frames.size() < 2) return kErrNoFrame;
    *pstFrame = w->frames.front();
    w->frames.erase(w->frames.begin());
    ++gDequeued;
    return 0;
}

int qvfake::VoInitCount() {
    std::lock_guard<std::mutex> g(gLock);
    return gInit;
}
std::vector<qvfake::VoWindow> qvfake::VoWindows() {
    std::lock_guard<std::mutex> g(gLock);
    // Returns a copy made under the lock, so the caller can inspect it while other threads go on
    // queueing, but will not see later changes.
    return gWindows;
}
uint64_t qvfake::VoQueued() {
    std::lock_guard<std::mutex> g(gLock);
    return gQueued;
}
uint64_t qvfake::VoDequeued() {
    std::lock_guard<std::mutex> g(gLock);
    return gDequeued;
}
