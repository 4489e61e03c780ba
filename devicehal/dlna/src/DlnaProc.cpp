#include "DlnaProc.h"

#include <pthread.h>
#include <stdarg.h>
#include <string.h>
#include <strings.h>

#include <android/log.h>

#include "qv_module.h"
#include "qv_strictc.h"
#include "qv_sys.h"

// The page functions log without a tag; registration logs under the service's tag.
#define PLOG(prio, ...) __android_log_print(prio, nullptr, __VA_ARGS__)
#define SLOG(prio, ...) __android_log_print(prio, "YqDlnaService", __VA_ARGS__)

namespace yqdlna {
namespace {

const char kDir[] = "qvdlna";

struct ActionEntry {
    char action[kActionSize];
    char ext[kExtSize];
};
struct PlayerUrl {
    char url[kUrlSize];
    char timer[kTimerSize];
};
struct TimerEntry {
    char text[kTextSize];
    char timer[kTimerSize];
};

// Page state, guarded by gPageLock.
pthread_mutex_t gPageLock = PTHREAD_MUTEX_INITIALIZER;
char procURI[kUriSize] = "None";
char procURIMetaData[kUriSize] = "None";
ActionEntry pdact[kRingEntries];
int32_t pdi = 0;
PlayerUrl qvplayer_url;
PlayerUrl qvplayer_url_old;
TimerEntry act[kRingEntries];
int32_t ppi = 0;
TimerEntry act_old[kRingEntries];

// Registration state, guarded by gProcLock. The SDK may run page functions while this lock is
// held (they take only gPageLock).
pthread_mutex_t gProcLock = PTHREAD_MUTEX_INITIALIZER;
uint32_t u32ModeID = 0;
bool isProcStarted = false;
// What the last init made itself, so that only that is undone.
struct Made {
    bool sys = false;
    bool module = false;
    bool dir = false;
};
Made gMade;
QV_PROC_ENTRY_S stEntry1 = {"URI", kDir, ShowURI, nullptr, nullptr};
QV_PROC_ENTRY_S stEntry2 = {"URIMetaData", kDir, ShowURIMetaData, nullptr, nullptr};
QV_PROC_ENTRY_S stEntry3 = {"Action", kDir, ShowAction, nullptr, nullptr};
QV_PROC_ENTRY_S stEntry4 = {"PlayerTimer", kDir, ShowPlayerTimer, nullptr, nullptr};
QV_PROC_ENTRY_S* const kEntries[] = {&stEntry1, &stEntry2, &stEntry3, &stEntry4};
constexpr int kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

class Locked {
public:
    explicit Locked(pthread_mutex_t* m) : mM(m) { pthread_mutex_lock(mM); }
    ~Locked() { pthread_mutex_unlock(mM); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pthread_mutex_t* mM;
};

// Copies at most size - 1 characters of src (a longer text is cut there on purpose) and
// terminates; false when the copy failed.
template <size_t N>
bool Copy(char (&dst)[N], const char* src) {
    return snprintf_s(dst, N, N - 1, "%.*s", static_cast<int>(N - 1), src != nullptr ? src : "") >= 0;
}

// Ring slot k of the oldest-first order when `next` is the slot written next.
int Oldest(int32_t next, int k) { return (next + k) % kRingEntries; }

int32_t Advance(int32_t i) { return i >= kRingEntries - 1 ? 0 : i + 1; }

void LogTimerFail(int step) {
    PLOG(ANDROID_LOG_ERROR, "yqdlnaproc: setQvPlayerTimer, snprintf_s %d fialed\n", step);
}

// Steps 1 to 10 of a timer update, under gPageLock; stops at the first failed copy.
void UpdateTimer(const char* text, const char* timer) {
    if (strcasestr(text, "playurl:") != nullptr) {
        if (!Copy(qvplayer_url_old.url, qvplayer_url.url)) return LogTimerFail(1);
        if (!Copy(qvplayer_url_old.timer, qvplayer_url.timer)) return LogTimerFail(2);
        if (!Copy(qvplayer_url.url, text)) return LogTimerFail(3);
        if (!Copy(qvplayer_url.timer, timer)) return LogTimerFail(4);
        for (int k = 0; k < kRingEntries; ++k) {
            const TimerEntry& from = act[Oldest(ppi, k)];
            if (!Copy(act_old[k].text, from.text)) return LogTimerFail(5);
            if (!Copy(act_old[k].timer, from.timer)) return LogTimerFail(6);
        }
        for (TimerEntry& e : act) {
            if (memset_s(e.text, sizeof(e.text), 0, sizeof(e.text)) != EOK) return LogTimerFail(7);
            if (memset_s(e.timer, sizeof(e.timer), 0, sizeof(e.timer)) != EOK) return LogTimerFail(8);
        }
        return;
    }
    if (!Copy(act[ppi].text, text)) return LogTimerFail(9);
    if (!Copy(act[ppi].timer, timer)) return LogTimerFail(10);
    ppi = Advance(ppi);
}

}  // namespace

void setProcDMCAction_extend(const char* action, const char* ext) {
    Locked l(&gPageLock);
    if (!Copy(pdact[pdi].action, action)) {
        PLOG(ANDROID_LOG_ERROR, "yqdlnaproc: setProcDMCAction_extend, snprintf_s 1 fialed\n");
    }
    if (!Copy(pdact[pdi].ext, ext)) {
        PLOG(ANDROID_LOG_ERROR, "yqdlnaproc: setProcDMCAction_extend, snprintf_s 2 fialed\n");
    }
    pdi = Advance(pdi);
}

// The newest entry's action grows by the text (cut to the field); the ring does not move, so the
// page keeps showing it as the newest entry.
void setProcDMCActionAppend_extend(const char* text) {
    Locked l(&gPageLock);
    ActionEntry& newest = pdact[pdi == 0 ? kRingEntries - 1 : pdi - 1];
    size_t have = strnlen(newest.action, sizeof(newest.action) - 1);
    size_t room = sizeof(newest.action) - 1 - have;
    if (snprintf_s(newest.action + have, sizeof(newest.action) - have, room, "%.*s", static_cast<int>(room),
                   text != nullptr ? text : "") < 0) {
        PLOG(ANDROID_LOG_ERROR, "yqdlnaproc: setProcDMCActionAppend_extend, snprintf_s fialed\n");
    }
}

void setProcURI_extend(const char* uri) {
    Locked l(&gPageLock);
    if (strncpy_s(procURI, sizeof(procURI), uri != nullptr ? uri : "", sizeof(procURI) - 1) != EOK) {
        PLOG(ANDROID_LOG_ERROR, "yqdlnaproc: setProcURI_extend, strncpy_s fialed\n");
    }
}

void setProcURIMetaData_extend(const char* metaData) {
    Locked l(&gPageLock);
    if (strncpy_s(procURIMetaData, sizeof(procURIMetaData), metaData != nullptr ? metaData : "",
                  sizeof(procURIMetaData) - 1) != EOK) {
        PLOG(ANDROID_LOG_ERROR, "yqdlnaproc: setProcURIMetaData_extend, strncpy_s fialed\n");
    }
}

void setQvPlayerTimer(const char* text, const char* timer) {
    Locked l(&gPageLock);
    UpdateTimer(text != nullptr ? text : "", timer != nullptr ? timer : "");
}

int32_t SVR_PROC_Printf(qvPROC_SHOW_BUFFER_S* page, const char* format, ...) {
    if (page == nullptr || page->pu8Buf == nullptr || format == nullptr) return 0;
    // The room left, keeping one byte for the terminator; a used count at or past the end
    // means full.
    if (page->u32Size == 0 || page->u32Offset >= page->u32Size - 1) return 0;
    uint32_t free = page->u32Size - page->u32Offset;
    char* at = reinterpret_cast<char*>(page->pu8Buf) + page->u32Offset;
    va_list ap;
    va_start(ap, format);
    // A text longer than the room is cut there (and reported as a failure, which is fine).
    vsnprintf_s(at, free, free - 1, format, ap);
    va_end(ap);
    uint32_t added = static_cast<uint32_t>(strnlen(at, free - 1));
    page->u32Offset += added;
    return static_cast<int32_t>(added);
}

int32_t ShowURI(qvPROC_SHOW_BUFFER_S* page, void*) {
    Locked l(&gPageLock);
    SVR_PROC_Printf(page, "##############################URI#########################\n");
    SVR_PROC_Printf(page, "%s\n", procURI);
    return 0;
}

int32_t ShowURIMetaData(qvPROC_SHOW_BUFFER_S* page, void*) {
    Locked l(&gPageLock);
    SVR_PROC_Printf(page, "###########################URIMetaData######################\n");
    SVR_PROC_Printf(page, "%s\n", procURIMetaData);
    return 0;
}

int32_t ShowAction(qvPROC_SHOW_BUFFER_S* page, void*) {
    Locked l(&gPageLock);
    SVR_PROC_Printf(page, "###########################DMC Action######################\n");
    for (int k = 0; k < kRingEntries; ++k) {
        const ActionEntry& e = pdact[Oldest(pdi, k)];
        SVR_PROC_Printf(page, "%s,%s\n", e.ext, e.action);
    }
    return 0;
}

int32_t ShowPlayerTimer(qvPROC_SHOW_BUFFER_S* page, void*) {
    Locked l(&gPageLock);
    SVR_PROC_Printf(page, "###########################QvPlayer Time######################\n");
    SVR_PROC_Printf(page, "#old:\n");
    SVR_PROC_Printf(page, "%s,%s\n", qvplayer_url_old.timer, qvplayer_url_old.url);
    for (const TimerEntry& e : act_old) SVR_PROC_Printf(page, "%s,%s\n", e.timer, e.text);
    SVR_PROC_Printf(page, "#new:\n");
    SVR_PROC_Printf(page, "%s,%s\n", qvplayer_url.timer, qvplayer_url.url);
    for (int k = 0; k < kRingEntries; ++k) {
        const TimerEntry& e = act[Oldest(ppi, k)];
        SVR_PROC_Printf(page, "%s,%s\n", e.timer, e.text);
    }
    return 0;
}

namespace {

// Undoes a registration: the entries added in reverse order, then the directory, the module and
// the system, each only when this init made it (a directory that existed before, a module or
// system that did not register, is not ours to remove).
void Unwind(int entriesAdded) {
    for (int i = entriesAdded - 1; i >= 0; --i) {
        int32_t r = QV_PROC_RemoveEntry(u32ModeID, kEntries[i]);
        if (r != 0) SLOG(ANDROID_LOG_ERROR, "QV_PROC_RemoveEntry(\"%s\") return %d\n", kEntries[i]->pszEntryName, r);
    }
    if (gMade.dir) {
        int32_t r = QV_PROC_RemoveDir(kDir);
        if (r != 0) SLOG(ANDROID_LOG_ERROR, "QV_PROC_RemoveDir(\"%s\") return %d\n", kDir, r);
    }
    if (gMade.module) {
        int32_t r = QV_MODULE_UnRegister(u32ModeID);
        if (r != 0) SLOG(ANDROID_LOG_ERROR, "%s fail:%d", "QV_MODULE_UnRegister", r);
    }
    if (gMade.sys) QV_SYS_DeInit();
    gMade = Made{};
    u32ModeID = 0;
    isProcStarted = false;
}

}  // namespace

void ProcInit() {
    Locked l(&gProcLock);
    if (isProcStarted) {
        SLOG(ANDROID_LOG_INFO, "qvdlna proc already init");
        return;
    }
    // A failed system init, module registration or directory (most often one that exists
    // already) is logged and the pages are added all the same.
    int32_t r = QV_SYS_Init();
    if (r != 0) SLOG(ANDROID_LOG_ERROR, "%s fail:%d", "QV_SYS_Init", r);
    gMade.sys = r == 0;
    r = QV_MODULE_RegisterByName(kDir, &u32ModeID);
    if (r != 0) SLOG(ANDROID_LOG_ERROR, " module %s  register id %d  fail", kDir, u32ModeID);
    gMade.module = r == 0;
    r = QV_PROC_AddDir(kDir);
    if (r != 0) SLOG(ANDROID_LOG_ERROR, "QV_PROC_AddDir(\"%s\") return %d\n", kDir, r);
    gMade.dir = r == 0;
    for (int i = 0; i < kEntryCount; ++i) {
        r = QV_PROC_AddEntry(u32ModeID, kEntries[i]);
        if (r != 0) {
            SLOG(ANDROID_LOG_ERROR, "SVR_PROC_AddEntry(\"%s\") return %d\n", kEntries[i]->pszEntryName, r);
            Unwind(i);
            return;
        }
    }
    isProcStarted = true;
}

void ProcDeInit() {
    Locked l(&gProcLock);
    if (!isProcStarted) return;
    Unwind(kEntryCount);
}

bool ProcStarted() {
    Locked l(&gProcLock);
    return isProcStarted;
}

void ResetProcStateForTest() {
    {
        Locked l(&gProcLock);
        u32ModeID = 0;
        isProcStarted = false;
        gMade = Made{};
    }
    Locked l(&gPageLock);
    strcpy(procURI, "None");
    strcpy(procURIMetaData, "None");
    memset(pdact, 0, sizeof(pdact));
    pdi = 0;
    memset(&qvplayer_url, 0, sizeof(qvplayer_url));
    memset(&qvplayer_url_old, 0, sizeof(qvplayer_url_old));
    memset(act, 0, sizeof(act));
    ppi = 0;
    memset(act_old, 0, sizeof(act_old));
}

}  // namespace yqdlna
