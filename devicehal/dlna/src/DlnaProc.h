// The renderer's recent state and the four status pages of the "qvdlna" proc directory that show
// it. The state is process-wide, shared by every service object, and guarded by one mutex that
// the setters and the page functions (which the SDK runs on its own threads) both take.
#pragma once

#include <stdint.h>

#include "qv_proc.h"

namespace yqdlna {

// Sizes of the page state.
constexpr int kUriSize = 1025;  // at most 1024 characters
constexpr int kRingEntries = 10;
constexpr int kActionSize = 32;
constexpr int kExtSize = 16;
constexpr int kUrlSize = 512;
constexpr int kTimerSize = 16;
constexpr int kTextSize = 32;

// The setters; each logs a failed copy and carries on.
void setProcDMCAction_extend(const char* action, const char* ext);
void setProcDMCActionAppend_extend(const char* text);
void setProcURI_extend(const char* uri);
void setProcURIMetaData_extend(const char* metaData);
void setQvPlayerTimer(const char* text, const char* timer);

// Appends formatted text to the page: at most the room left (size - used - 1 characters, so the
// page stays terminated), and adds what it wrote to used. Writes nothing when the page, its data
// or the format is missing or the page is full. Answers the number of characters added.
int32_t SVR_PROC_Printf(qvPROC_SHOW_BUFFER_S* page, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The page functions ("URI", "URIMetaData", "Action", "PlayerTimer"); they never fail.
int32_t ShowURI(qvPROC_SHOW_BUFFER_S* page, void* priv);
int32_t ShowURIMetaData(qvPROC_SHOW_BUFFER_S* page, void* priv);
int32_t ShowAction(qvPROC_SHOW_BUFFER_S* page, void* priv);
int32_t ShowPlayerTimer(qvPROC_SHOW_BUFFER_S* page, void* priv);

// Registration of the module, the directory and the four pages. Init does nothing when the
// pages exist already; DeInit nothing when they do not.
void ProcInit();
void ProcDeInit();
bool ProcStarted();

// Back to the initial state (strings "None", empty rings, no pages recorded as started), for
// tests and fuzzing; it does not call the SDK.
void ResetProcStateForTest();

}  // namespace yqdlna
