// QV_PROC_*: the SDK's proc framework. Entries keep their functions and private data; tests
// read pages and run commands through them from any thread.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "lqfake/standin.h"
#include "qv_proc.h"
#include "qvfake_proc.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

// Holds plain pointers; nothing here frees the private data, so its owner must keep it valid while
// the entry is in use.
struct Entry {
    uint32_t module = 0;
    QV_PROC_SHOW_FN show = nullptr;
    QV_PROC_CMD_FN cmd = nullptr;
    void* priv = nullptr;
};

// Entries are keyed by directory and entry name. The directory set is separate: adding an entry
// neither requires nor creates its directory.
struct Proc {
    std::mutex lock;
    std::set<std::string> dirs;
    std::map<std::pair<std::string, std::string>, Entry> entries;
};

Proc& P() {
    static Proc* p = new Proc();
    return *p;
}

const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        Guard g(P().lock);
        P().dirs.clear();
        P().entries.clear();
    });
    return true;
}();

// Building a std::string from a null pointer is undefined, so null becomes the empty string here.
std::string Str(const char* s) { return s != nullptr ? s : ""; }

std::optional<int32_t> Rec(const char* fn, uint32_t id, std::string text) {
    lqfake::Call c = lqfake::detail::MakeCall(fn, id);
    c.text = std::move(text);
    return lqfake::detail::Enter(std::move(c));
}

// Copies the entry out under the lock. The callers then run its callback with the lock released,
// so a callback may itself call QV_PROC functions without deadlocking on this non-recursive mutex.
bool Find(const std::string& dir, const std::string& entry, Entry* out) {
    Guard g(P().lock);
    auto it = P().entries.find({dir, entry});
    if (it == P().entries.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace

extern "C" int32_t QV_PROC_AddDir(const char* name) {
    if (auto r = Rec("QV_PROC_AddDir", 0, Str(name))) return *r;
    if (name == nullptr) return -1;
    Guard g(P().lock);
    return P().dirs.insert(name).second ? 0 : -1;
}

extern "C" int32_t QV_PROC_RemoveDir(const char* name) {
    if (auto r = Rec("QV_PROC_RemoveDir", 0, Str(name))) return *r;
    Guard g(P().lock);
    return P().dirs.erase(Str(name)) != 0 ? 0 : -1;
}

extern "C" int32_t QV_PROC_AddEntry(uint32_t module, const QV_PROC_ENTRY_S* e) {
    if (auto r = Rec("QV_PROC_AddEntry", module, e ? Str(e->pszDirName) + "/" + Str(e->pszEntryName) : "")) return *r;
    if (e == nullptr || e->pszEntryName == nullptr) return -1;
    Guard g(P().lock);
    // Assignment replaces an entry of the same name, unlike AddDir, which fails on a duplicate. A
    // null directory is stored as the empty name.
    P().entries[{Str(e->pszDirName), Str(e->pszEntryName)}] = Entry{module, e->pfnShowProc, e->pfnCmdProc, e->pPrivData};
    return 0;
}

extern "C" int32_t QV_PROC_RemoveEntry(uint32_t module, const QV_PROC_ENTRY_S* e) {
    if (auto r = Rec("QV_PROC_RemoveEntry", module, e ? Str(e->pszDirName) + "/" + Str(e->pszEntryName) : "")) return *r;
    if (e == nullptr) return -1;
    Guard g(P().lock);
    // The entry is found by its names alone; the module number is recorded but not compared.
    return P().entries.erase({Str(e->pszDirName), Str(e->pszEntryName)}) != 0 ? 0 : -1;
}

bool qvfake::ProcDirExists(const std::string& dir) {
    Guard g(P().lock);
    return P().dirs.count(dir) != 0;
}

size_t qvfake::ProcEntryCount() {
    Guard g(P().lock);
    return P().entries.size();
}

bool qvfake::ProcEntryExists(const std::string& dir, const std::string& entry) {
    Entry e;
    return Find(dir, entry, &e);
}

// Null means either that the entry is missing or that it was added without private data.
void* qvfake::ProcEntryPrivate(const std::string& dir, const std::string& entry) {
    Entry e;
    return Find(dir, entry, &e) ? e.priv : nullptr;
}

// The result always has the full capacity, zero-filled where the callback wrote nothing. A missing
// entry or show function gives status -1 and an all-zero page.
std::vector<uint8_t> qvfake::ReadProcPage(const std::string& dir, const std::string& entry, uint32_t capacity,
                                          int32_t* status) {
    std::vector<uint8_t> page(capacity, 0);
    Entry e;
    if (!Find(dir, entry, &e) || e.show == nullptr) {
        *status = -1;
        return page;
    }
    qvPROC_SHOW_BUFFER_S buf{page.data(), capacity, 0};
    *status = e.show(&buf, e.priv);
    return page;
}

// Runs the show function on a page followed by 64 guard bytes, with the offset preset to the given
// used count, as if earlier output were already there.
qvfake::ProcPageRead qvfake::ReadProcPageChecked(const std::string& dir, const std::string& entry,
                                                 uint32_t capacity, uint32_t used) {
    constexpr uint32_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0xA5;
    ProcPageRead out;
    Entry e;
    if (!Find(dir, entry, &e) || e.show == nullptr) return out;
    std::vector<uint8_t> page(capacity + kGuard, kGuardByte);
    // Only the page proper is cleared; the bytes from capacity onwards keep the guard value.
    std::fill(page.begin(), page.begin() + capacity, 0);
    qvPROC_SHOW_BUFFER_S buf{page.data(), capacity, used};
    out.status = e.show(&buf, e.priv);
    out.used = buf.u32Offset;
    for (uint32_t i = capacity; i < page.size(); ++i) out.overrun = out.overrun || page[i] != kGuardByte;
    // An offset beyond the capacity counts as an overrun even when the guard bytes are intact.
    out.overrun = out.overrun || buf.u32Offset > capacity;
    // Limits the text to the page: with capacity 100 and a final offset of 120, 100 bytes are
    // returned and overrun is set.
    uint32_t n = std::min(buf.u32Offset, capacity);
    out.text.assign(page.begin(), page.begin() + n);
    return out;
}

std::vector<uint8_t> qvfake::RunProcCommand(const std::string& dir, const std::string& entry,
                                            const std::vector<std::string>& argv, uint32_t capacity,
                                            int32_t* status) {
    std::vector<uint8_t> page(capacity, 0);
    Entry e;
    if (!Find(dir, entry, &e) || e.cmd == nullptr) {
        *status = -1;
        return page;
    }
    // The command function takes mutable pointers, so it gets copies and the caller's strings stay
    // unchanged.
    std::vector<std::string> args(argv);
    std::vector<uint8_t*> ptrs;
    // The pointers refer into args, which must not be changed before the call. For an empty
    // string, &a[0] points at its terminating zero.
    for (std::string& a : args) ptrs.push_back(reinterpret_cast<uint8_t*>(&a[0]));
    qvPROC_SHOW_BUFFER_S buf{page.data(), capacity, 0};
    *status = e.cmd(&buf, static_cast<uint32_t>(ptrs.size()), ptrs.data(), e.priv);
    return page;
}
