// The resource manager: which audio track and which video window each client process created
// and to which AV handle it attached them, so that a dead client's tracks and windows can be
// detached and destroyed.
#pragma once

#include <cstdint>

#include "qv_devhal.h"

namespace yqmediahal {

// A window's slot in the video output's window table.
struct YqVoutContextDat {
    uint32_t voutHandle;
    uint32_t windowHandle;  // 0: free slot
};

struct ResmngRelationDat {
    int32_t clientPid;  // 0 in a free row (with avHandle 0)
    uint32_t avHandle;
    YqVoutContextDat* voutContext;
    const QV_DEVHAL_VOUT_S* voutDevice;
    uint32_t track;
    const QV_DEVHAL_AOUT_S* aoutDevice;
};

constexpr int kResmngRows = 50;

void YqhalResmngInit();
int32_t YqhalResmngAddAvVoutRelation(YqVoutContextDat* slot, const QV_DEVHAL_VOUT_S* device,
                                     int32_t pid);
int32_t YqhalResmngAdjustAvVoutRelation(const YqVoutContextDat* slot, uint32_t av);
int32_t YqhalResmngDelAvVoutRelation(uint32_t window);
int32_t YqhalResmngAddAvAoutRelation(uint32_t track, const QV_DEVHAL_AOUT_S* device, int32_t pid);
int32_t YqhalResmngAdjustAvAoutRelation(uint32_t track, uint32_t av);
int32_t YqhalResmngDelAvAoutRelation(uint32_t track);
// Detaches (when bound to av) and destroys the tracks and windows of every row of pid that is
// bound to av or to no AV handle (av 0: every row of pid); frees those rows. -1 when none.
int32_t YqhalResmngDestroyAvRelationResource(int32_t pid, uint32_t av);
// The same for every remaining row of pid, without a log when there is none.
void YqhalResmngDestroyAllOfPid(int32_t pid);

// The video output's window table (kWindowSlots slots), kept under the same lock as the
// relation rows that point into it.
constexpr int kWindowSlots = 50;
// Records a created window: a free slot and a relation row for pid. *recorded is false when
// every slot is taken (the window stays unrecorded, the answer 0); -1 when the relation table
// is full.
int32_t YqhalResmngAddWindow(uint32_t vout, uint32_t window, const QV_DEVHAL_VOUT_S* device, int32_t pid,
                             bool* recorded);
// Forgets a destroyed window: its relation and its slot. *found is false when no slot held it.
int32_t YqhalResmngRemoveWindow(uint32_t window, bool* found);
// Binds a recorded window to av. *found is false when no slot holds it.
int32_t YqhalResmngAttachWindow(uint32_t window, uint32_t av, bool* found);
void YqhalResmngWindowSlotsForTest(YqVoutContextDat out[kWindowSlots]);

// For tests: a copy of the table, and a fresh table.
void YqhalResmngSnapshotForTest(ResmngRelationDat out[kResmngRows]);
void YqhalResmngResetForTest();

}  // namespace yqmediahal
