// QV_KAP_DISP_*: display life cycle, interfaces, snapshots and the secure-view flag.
#include <map>
#include <mutex>

#include "lqfake/standin.h"
#include "qv_kap_disp.h"
#include "qvfake_gfx.h"

namespace {
// Plays the display hardware with a few counters and maps under one lock. An SDK call first passes
// through Enter, whose result, if there is one, ends the call before any state changes; otherwise
// the call checks its arguments and the state, updates it and answers 0 or -1. QV_KAP_DISP_Init
// has to come before attaching, opening, taking snapshots or setting the secure flag, while
// undoing calls check only what they undo. The qvfake functions read or preset the same state for
// tests.
std::mutex gLock;
int gInit = 0;
std::map<uint32_t, bool> gOpen;
// Holds a number of interfaces per display, not which ones they are.
std::map<uint32_t, size_t> gIntfs;
int gSnapshots = 0;
QV_VIDEO_FRAME_S gSnapshot{};
int32_t gSecure = 0;
// Initialising this constant runs the lambda at load time, which is what hooks the state above
// into the common reset; the value itself carries no meaning.
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        std::lock_guard<std::mutex> g(gLock);
        gInit = 0;
        gOpen.clear();
        gIntfs.clear();
        gSnapshots = 0;
        gSnapshot = QV_VIDEO_FRAME_S{};
        gSecure = 0;
    });
    return true;
}();

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;
}  // namespace

extern "C" int32_t QV_KAP_DISP_Init(void) {
    // Enter runs before gLock is taken. The mutex is not recursive, so code run from Enter that
    // asks for this state, such as DispInitCount, would deadlock if the order were swapped.
    if (auto r = Enter(MakeCall("QV_KAP_DISP_Init", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    ++gInit;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_DeInit(void) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_DeInit", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Refusing at zero keeps the count from going negative. Reaching zero clears nothing else:
    // open displays and attached interfaces stay as they were.
    if (gInit == 0) return -1;
    --gInit;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_AttachIntf(uint32_t u32Disp, const QV_DISP_INTF_S* pstIntf,
                                          uint32_t u32Num) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_AttachIntf", 0, {u32Disp, u32Num}, pstIntf,
                                pstIntf ? u32Num * sizeof(*pstIntf) : 0)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (pstIntf == nullptr || gInit == 0) return -1;
    // Adds without looking for duplicates: attaching 2 and then 1 gives 3, even if the same
    // interface is named again.
    gIntfs[u32Disp] += u32Num;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_DetachIntf(uint32_t u32Disp, const QV_DISP_INTF_S* pstIntf,
                                          uint32_t u32Num) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_DetachIntf", 0, {u32Disp, u32Num}, pstIntf,
                                pstIntf ? u32Num * sizeof(*pstIntf) : 0)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Asking for more than is attached fails and changes nothing: with 3 attached, detaching 4
    // answers -1 and leaves 3. The check also keeps the unsigned count from wrapping.
    if (pstIntf == nullptr || gIntfs[u32Disp] < u32Num) return -1;
    gIntfs[u32Disp] -= u32Num;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_Open(uint32_t u32Disp) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_Open", 0, {u32Disp}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (gInit == 0) return -1;
    // A flag, not a count: opening twice succeeds, and one close then closes the display.
    gOpen[u32Disp] = true;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_Close(uint32_t u32Disp) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_Close", 0, {u32Disp}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // A display that was never opened gets a false entry from the map lookup, so it fails just
    // like one already closed.
    if (!gOpen[u32Disp]) return -1;
    gOpen[u32Disp] = false;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_SetSnapShotAttr(uint32_t u32Disp,
                                               const QV_DISP_SNAPSHOT_ATTR_S* pstAttr) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_SetSnapShotAttr", 0, {u32Disp}, pstAttr,
                                pstAttr ? sizeof(*pstAttr) : 0)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    // The attributes are only recorded by Enter; later snapshots do not depend on them.
    return (pstAttr == nullptr || gInit == 0) ? -1 : 0;
}

extern "C" int32_t QV_KAP_DISP_AcquireSnapshot(uint32_t u32Disp, QV_VIDEO_FRAME_S* pstFrame) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_AcquireSnapshot", 0, {u32Disp}, nullptr, 0, pstFrame)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (pstFrame == nullptr || gInit == 0) return -1;
    *pstFrame = gSnapshot;
    // One count serves all displays, so a release is matched by number and not by display or frame
    // content.
    ++gSnapshots;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_ReleaseSnapshot(uint32_t u32Disp, const QV_VIDEO_FRAME_S* pstFrame) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_ReleaseSnapshot", 0, {u32Disp}, pstFrame,
                                pstFrame ? sizeof(*pstFrame) : 0)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (pstFrame == nullptr || gSnapshots == 0) return -1;
    --gSnapshots;
    return 0;
}

extern "C" int32_t QV_KAP_DISP_SetSecureViewFlag(uint32_t u32Disp, int32_t bSecure) {
    if (auto r = Enter(MakeCall("QV_KAP_DISP_SetSecureViewFlag", 0, {u32Disp, bSecure}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (gInit == 0) return -1;
    // Shared by all displays: the last value set wins, whichever display it named.
    gSecure = bSecure;
    return 0;
}

int qvfake::DispInitCount() {
    std::lock_guard<std::mutex> g(gLock);
    return gInit;
}
bool qvfake::DispOpen(uint32_t disp) {
    std::lock_guard<std::mutex> g(gLock);
    // Uses find instead of the index operator so that a query adds no entry.
    auto it = gOpen.find(disp);
    return it != gOpen.end() && it->second;
}
size_t qvfake::DispAttachedIntfs(uint32_t disp) {
    std::lock_guard<std::mutex> g(gLock);
    auto it = gIntfs.find(disp);
    return it == gIntfs.end() ? 0 : it->second;
}
int qvfake::DispSnapshotsHeld() {
    std::lock_guard<std::mutex> g(gLock);
    return gSnapshots;
}
void qvfake::SetSnapshotFrame(const QV_VIDEO_FRAME_S& frame) {
    std::lock_guard<std::mutex> g(gLock);
    // Copied, so the caller's frame may go away; snapshots taken earlier keep the old content.
    gSnapshot = frame;
}
int32_t qvfake::DispSecureViewFlag() {
    std::lock_guard<std::mutex> g(gLock);
    return gSecure;
}
