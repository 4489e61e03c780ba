/*
 * Keeps two fixed tables, relation rows and window slots, that tie a client pid to the track and
 * window it made and to the AV handle they are attached to. Adding an output records it under the
 * pid, adjusting moves it to the row of its AV handle, and destroying by pid makes the SDK's
 * detach and destroy calls from what the rows hold. A row's window half is a pointer to a slot, so
 * both tables share one non-recursive lock. The public functions take it once and then work
 * through helpers and Locked variants that expect it to be held, also during the SDK calls.
 */
#include "Resmng.h"

#include <cstring>
#include <mutex>

#include "MediahalLog.h"

namespace yqmediahal {
namespace {

std::mutex gResmngLock;
ResmngRelationDat gRelation[kResmngRows];
YqVoutContextDat gWindowSlots[kWindowSlots];

using Guard = std::lock_guard<std::mutex>;

bool HoldsWindow(const ResmngRelationDat& r) { return r.voutContext != nullptr; }
bool HoldsTrack(const ResmngRelationDat& r) { return r.track != 0; }
// A freshly added row has a pid but no AV handle yet, so both fields must be zero before a row
// counts as free.
bool IsFree(const ResmngRelationDat& r) { return r.clientPid == 0 && r.avHandle == 0; }

// A row that holds neither a window nor a track is given back at once.
void FreeIfEmpty(ResmngRelationDat& r) {
    // A row that loses its window but still has a track must stay, or the track could no longer be
    // found and destroyed when its client dies.
    if (!HoldsWindow(r) && !HoldsTrack(r)) r = ResmngRelationDat{};
}

ResmngRelationDat* FirstFree() {
    for (ResmngRelationDat& r : gRelation) {
        if (IsFree(r)) return &r;
    }
    return nullptr;
}

ResmngRelationDat* RowOfWindow(uint32_t window) {
    // Handle 0 marks an empty slot and is refused. The handle is read through the slot pointer, so
    // a row can be found only while its slot still holds the window.
    if (window == 0) return nullptr;
    for (ResmngRelationDat& r : gRelation) {
        if (r.voutContext != nullptr && r.voutContext->windowHandle == window) return &r;
    }
    return nullptr;
}

ResmngRelationDat* RowOfTrack(uint32_t track) {
    if (track == 0) return nullptr;
    for (ResmngRelationDat& r : gRelation) {
        if (r.track == track) return &r;
    }
    return nullptr;
}

// Row B of an attach: the caller's own row bound to av. Rows of other clients are left alone,
// so that attaching to another client's AV handle never moves windows between clients.
ResmngRelationDat* RowOfAv(int32_t pid, uint32_t av) {
    for (ResmngRelationDat& r : gRelation) {
        if (r.clientPid == pid && r.avHandle == av && !IsFree(r)) return &r;
    }
    return nullptr;
}

void DestroyTrack(ResmngRelationDat& r, uint32_t av) {
    // The detach is made only when the row is bound to the very av being released: with row handle
    // 5 and argument 5 the track is detached first, with argument 0 it goes straight to
    // track_destroy.
    if (r.track != 0 && r.aoutDevice != nullptr) {
        const QV_DEVHAL_AOUT_S* dev = r.aoutDevice;
        if (r.avHandle != 0 && r.avHandle == av && dev->track_detach_input != nullptr) {
            int32_t ret = dev->track_detach_input(dev, r.track, av);
            if (ret != 0) MH_LOG("[%s:%d] track_detach_input failed:0x%x", __func__, __LINE__, ret);
        }
        // A device table without track_destroy counts as a failure of -1. The fields are cleared
        // below in either case, so the track is not tried again.
        int32_t ret = dev->track_destroy != nullptr ? dev->track_destroy(dev, r.track) : -1;
        if (ret != 0) {
            MH_LOG("[%s:%d] track_destroy failed:0x%x", __func__, __LINE__, ret);
            MH_LOG("[%s:%d] YqhalResmngDestroyAoutResource failed:0x%x", __func__, __LINE__, ret);
        }
    }
    r.track = 0;
    r.aoutDevice = nullptr;
}

void DestroyWindow(ResmngRelationDat& r, uint32_t av) {
    YqVoutContextDat* slot = r.voutContext;
    if (slot != nullptr && slot->windowHandle != 0 && r.voutDevice != nullptr) {
        const QV_DEVHAL_VOUT_S* dev = r.voutDevice;
        if (r.avHandle != 0 && r.avHandle == av && dev->vout_window_detach_input != nullptr) {
            int32_t ret = dev->vout_window_detach_input(dev, slot->windowHandle, av);
            if (ret != 0) {
                MH_LOG("[%s:%d] vout_window_detach_input failed:0x%x", __func__, __LINE__, ret);
            }
        }
        int32_t ret = dev->vout_window_destroy != nullptr
                          ? dev->vout_window_destroy(dev, slot->voutHandle, slot->windowHandle, nullptr)
                          : -1;
        if (ret != 0) {
            MH_LOG("[%s:%d] vout_window_destroy failed:0x%x", __func__, __LINE__, ret);
            MH_LOG("[%s:%d] YqhalResmngDestroyVoutResource failed:0x%x", __func__, __LINE__, ret);
        }
    }
    // The handles are needed by both SDK calls above, so the slot is cleared only now. A
    // windowHandle of 0 returns it to the window table.
    if (slot != nullptr) {
        slot->voutHandle = 0;
        slot->windowHandle = 0;
    }
    r.voutContext = nullptr;
    r.voutDevice = nullptr;
}

// One row: track, then window; the row is free afterwards whatever the SDK answered.
void DestroyRow(ResmngRelationDat& r, uint32_t av) {
    DestroyTrack(r, av);
    DestroyWindow(r, av);
    r = ResmngRelationDat{};
}

// Destroys one matching row at a time, searches again from the start and returns the number
// destroyed. The pid must not be 0: DestroyRow resets a row to pid 0, which would match again, and
// the loop would not end.
int DestroyMatching(int32_t pid, uint32_t av) {
    int done = 0;
    for (;;) {
        ResmngRelationDat* row = nullptr;
        for (ResmngRelationDat& r : gRelation) {
            // With av 5 this picks the client's rows with handle 5 or 0 and leaves one with handle
            // 6; with av 0 it picks them all.
            if (r.clientPid == pid && (r.avHandle == 0 || av == 0 || r.avHandle == av)) {
                row = &r;
                break;
            }
        }
        if (row == nullptr) return done;
        DestroyRow(*row, av);
        ++done;
    }
}

}  // namespace

void YqhalResmngInit() {
    // The mutex and the table are static; nothing to set up, and calling it again is harmless.
}

// For callers that already hold gResmngLock. The window functions further down need the lock for
// both tables and would take it twice if they called the public functions.
int32_t AddVoutLocked(YqVoutContextDat* slot, const QV_DEVHAL_VOUT_S* device, int32_t pid);
int32_t AdjustVoutLocked(const YqVoutContextDat* slot, uint32_t av);
int32_t DelVoutLocked(uint32_t window);

int32_t YqhalResmngAddAvVoutRelation(YqVoutContextDat* slot, const QV_DEVHAL_VOUT_S* device,
                                     int32_t pid) {
    Guard g(gResmngLock);
    return AddVoutLocked(slot, device, pid);
}

int32_t AddVoutLocked(YqVoutContextDat* slot, const QV_DEVHAL_VOUT_S* device, int32_t pid) {
    // A window joins a track the same client added earlier: with a row {pid 7, track 3, no window}
    // it fills the empty half of that row. Only when no row of the client has room is a free one
    // taken; -1 means there is none.
    if (pid != 0) {
        for (ResmngRelationDat& r : gRelation) {
            if (r.clientPid == pid && (r.voutContext == nullptr || r.voutContext == slot)) {
                r.voutContext = slot;
                r.voutDevice = device;
                return 0;
            }
        }
    }
    ResmngRelationDat* r = FirstFree();
    if (r == nullptr) return -1;
    r->voutContext = slot;
    r->voutDevice = device;
    r->clientPid = pid;
    return 0;
}

int32_t YqhalResmngAddAvAoutRelation(uint32_t track, const QV_DEVHAL_AOUT_S* device, int32_t pid) {
    Guard g(gResmngLock);
    if (pid != 0) {
        for (ResmngRelationDat& r : gRelation) {
            if (r.clientPid == pid && (r.track == 0 || r.track == track)) {
                r.track = track;
                r.aoutDevice = device;
                return 0;
            }
        }
    }
    ResmngRelationDat* r = FirstFree();
    if (r == nullptr) return -1;
    r->track = track;
    r->aoutDevice = device;
    r->clientPid = pid;
    return 0;
}

int32_t YqhalResmngAdjustAvVoutRelation(const YqVoutContextDat* slot, uint32_t av) {
    if (slot == nullptr) {
        MH_LOG("voutContext is NULL!");
        return -1;
    }
    Guard g(gResmngLock);
    return AdjustVoutLocked(slot, av);
}

// Gives the output half (`out` and its `dev`) of row `a` to the caller's row of `av`: swapped
// with that row's, or `av` taken by a row without one, or moved into a free row.
template <typename Out, typename Dev>
int32_t MoveOutputToAv(ResmngRelationDat* a, uint32_t av, Out ResmngRelationDat::*out,
                       Dev ResmngRelationDat::*dev) {
    // Example for pid 7 with row a {av 5, window W, track T}: attaching W to av 9, which has no
    // row, puts {pid 7, av 9, W} into a free row while a keeps av 5 and T.
    ResmngRelationDat* b = RowOfAv(a->clientPid, av);
    if (b != nullptr) {
        if (b == a) return 0;
        // Swapping instead of overwriting keeps the output that b held on record in a. If b held
        // none, a gives its half away and is freed when nothing else is left in it.
        std::swap(a->*out, b->*out);
        std::swap(a->*dev, b->*dev);
        FreeIfEmpty(*a);
        return 0;
    }
    // An unbound row is simply bound, and its other half goes along: a track in the same row now
    // counts as bound to av too, until it is adjusted itself.
    if (a->avHandle == 0) {
        a->avHandle = av;
        return 0;
    }
    ResmngRelationDat* n = FirstFree();
    // Nothing has been changed at this point, so with a full table the row keeps its old binding.
    if (n == nullptr) return -1;
    n->clientPid = a->clientPid;
    n->avHandle = av;
    n->*out = a->*out;
    n->*dev = a->*dev;
    a->*out = Out{};
    a->*dev = Dev{};
    FreeIfEmpty(*a);
    return 0;
}

int32_t AdjustVoutLocked(const YqVoutContextDat* slot, uint32_t av) {
    ResmngRelationDat* a = RowOfWindow(slot->windowHandle);
    if (a == nullptr) {
        MH_LOG("Make sure YqhalResmngAddAvVoutRelation is called!");
        return -1;
    }
    return MoveOutputToAv(a, av, &ResmngRelationDat::voutContext, &ResmngRelationDat::voutDevice);
}

int32_t YqhalResmngAdjustAvAoutRelation(uint32_t track, uint32_t av) {
    Guard g(gResmngLock);
    ResmngRelationDat* a = RowOfTrack(track);
    if (a == nullptr) {
        MH_LOG("Make sure YqhalResmngAddAvAoutRelation is called!");
        return -1;
    }
    return MoveOutputToAv(a, av, &ResmngRelationDat::track, &ResmngRelationDat::aoutDevice);
}

int32_t YqhalResmngDelAvVoutRelation(uint32_t window) {
    Guard g(gResmngLock);
    return DelVoutLocked(window);
}

int32_t DelVoutLocked(uint32_t window) {
    ResmngRelationDat* r = RowOfWindow(window);
    if (r == nullptr) return -1;
    r->voutContext = nullptr;
    r->voutDevice = nullptr;
    FreeIfEmpty(*r);
    return 0;
}

int32_t YqhalResmngDelAvAoutRelation(uint32_t track) {
    Guard g(gResmngLock);
    ResmngRelationDat* r = RowOfTrack(track);
    if (r == nullptr) return -1;
    r->track = 0;
    r->aoutDevice = nullptr;
    FreeIfEmpty(*r);
    return 0;
}

int32_t YqhalResmngDestroyAvRelationResource(int32_t pid, uint32_t av) {
    if (pid == 0) {
        MH_LOG("[%s:%d] clientPid invalid:0x%x", __func__, __LINE__, 0);
        return -1;
    }
    Guard g(gResmngLock);
    if (DestroyMatching(pid, av) == 0) {
        MH_LOG("[%s:%d] clientPid invalid:0x%x", __func__, __LINE__, pid);
        return -1;
    }
    return 0;
}

void YqhalResmngDestroyAllOfPid(int32_t pid) {
    if (pid == 0) return;
    Guard g(gResmngLock);
    // Since av 0 never equals a bound row's handle, these tracks and windows are destroyed without
    // a detach call.
    DestroyMatching(pid, 0);
}

YqVoutContextDat* WindowSlotLocked(uint32_t window) {
    if (window == 0) return nullptr;
    for (YqVoutContextDat& w : gWindowSlots) {
        if (w.windowHandle == window) return &w;
    }
    return nullptr;
}

int32_t YqhalResmngAddWindow(uint32_t vout, uint32_t window, const QV_DEVHAL_VOUT_S* device, int32_t pid,
                             bool* recorded) {
    Guard g(gResmngLock);
    *recorded = false;
    YqVoutContextDat* slot = nullptr;
    for (YqVoutContextDat& w : gWindowSlots) {
        if (w.windowHandle == 0) {
            slot = &w;
            break;
        }
    }
    if (slot == nullptr || window == 0) return 0;
    slot->voutHandle = vout;
    slot->windowHandle = window;
    *recorded = true;
    // If the relation table is full this returns -1 although *recorded is already true; the slot
    // then stays taken until YqhalResmngRemoveWindow clears it.
    return AddVoutLocked(slot, device, pid);
}

int32_t YqhalResmngRemoveWindow(uint32_t window, bool* found) {
    Guard g(gResmngLock);
    YqVoutContextDat* slot = WindowSlotLocked(window);
    *found = slot != nullptr;
    if (slot == nullptr) return 0;
    // The relation has to go first, because DelVoutLocked finds it by the handle in the slot,
    // which is cleared below. The slot is freed even when no relation was found.
    int32_t ret = DelVoutLocked(window);
    if (ret != 0) MH_LOG("[%s:%d] YqhalResmngDelAvVoutRelation failed!", "VoutWindowDestroy", __LINE__);
    slot->voutHandle = 0;
    slot->windowHandle = 0;
    return ret;
}

int32_t YqhalResmngAttachWindow(uint32_t window, uint32_t av, bool* found) {
    Guard g(gResmngLock);
    YqVoutContextDat* slot = WindowSlotLocked(window);
    *found = slot != nullptr;
    if (slot == nullptr) return 0;
    return AdjustVoutLocked(slot, av);
}

void YqhalResmngWindowSlotsForTest(YqVoutContextDat out[kWindowSlots]) {
    Guard g(gResmngLock);
    memcpy(out, gWindowSlots, sizeof(gWindowSlots));
}

void YqhalResmngSnapshotForTest(ResmngRelationDat out[kResmngRows]) {
    Guard g(gResmngLock);
    // The voutContext pointers in the copy still point at the live slots, not at copied ones.
    memcpy(out, gRelation, sizeof(gRelation));
}

void YqhalResmngResetForTest() {
    Guard g(gResmngLock);
    // Only the records are dropped; no SDK call is made for what they named.
    for (ResmngRelationDat& r : gRelation) r = ResmngRelationDat{};
    for (YqVoutContextDat& w : gWindowSlots) w = YqVoutContextDat{};
}

}  // namespace yqmediahal
