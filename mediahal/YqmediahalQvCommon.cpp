#include "YqmediahalQvCommon.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Adaptor.h"
#include "CallbackRegistration.h"
#include "MediahalLog.h"
#include "qv_module.h"
#include "qv_sys.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::hidl::base::V1_0::IBase;
using ::android::hardware::hidl_vec;

namespace {

using Guard = std::lock_guard<std::mutex>;

// Handed to the SDK as an entry's private data; the SDK gives it back with every request.
struct PrivateBlock {
    // Both fields are filled when the entry is added, but a request is matched by the block's
    // address, not by its contents.
    uint32_t moduleId;
    char name[kProcNameMax + 1];
};
// The 4 bytes of moduleId leave 64 for the name and any padding, so a kProcNameMax above 63 stops
// the build.
static_assert(sizeof(PrivateBlock) == 68, "private block");

struct EntryCallBackDat {
    uint32_t moduleId;  // 0: free
    char entryName[kProcNameMax + 1];
    char dirName[kProcNameMax + 1];
    // The handlers and privateData are the client's own 64-bit values, stored and handed back but
    // not called or dereferenced here. A handler of 0 means the client has none.
    uint64_t showHandler;
    uint64_t cmdHandler;
    uint64_t privateData;
    // Owned by the entry: allocated in QvProcAddEntryWarp and freed by ClearEntryLocked.
    PrivateBlock* block;
};

// The entry table, the directory table and the client callback, under one lock.
std::mutex gProcLock;
EntryCallBackDat gEntries[kProcEntries];
// Heap copies of directory names, with null marking a free slot. Adding the same name twice fills
// two slots.
char* gDirs[kProcDirs];
sp<IYqmediahalCallBack> gProcCallback;
// Created by the first QvProcSetCallback and reused for later callbacks.
sp<MediaProcDeathRecipient> gProcRecipient;

void CopyName(char* out, const std::string& in) {
    // Zeroing the whole field first, then copying at most kProcNameMax bytes, leaves the last byte
    // as the terminator even for a name that is too long.
    errno_t e = memset_s(out, kProcNameMax + 1, 0, kProcNameMax + 1);
    if (e != EOK) MH_LOG("[%s:%d] memset_s failed return:%d.", __func__, __LINE__, e);
    size_t n = in.size() < kProcNameMax ? in.size() : kProcNameMax;
    if (n == 0) return;
    e = memcpy_s(out, kProcNameMax + 1, in.data(), n);
    if (e != EOK) MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
}

// Adding and removing both shorten names here, so an overlong name still finds its entry. Two
// names that differ only after kProcNameMax characters count as the same one.
std::string Cut(const hidl_string& s) {
    std::string v(s.c_str());
    if (v.size() > kProcNameMax) v.resize(kProcNameMax);
    return v;
}

// An entry is its module's name in one directory: the same name under another directory is
// another entry, with a record and a block of its own.
int FindEntryLocked(uint32_t moduleId, const std::string& name, const std::string& dir) {
    for (int i = 0; i < kProcEntries; ++i) {
        const EntryCallBackDat& e = gEntries[i];
        if (e.moduleId != 0 && e.moduleId == moduleId && name == e.entryName && dir == e.dirName) return i;
    }
    return -1;
}

void ClearEntryLocked(EntryCallBackDat& e) {
    // The block goes first because the wipe below erases its pointer. The wipe also sets moduleId
    // to 0, which frees the slot.
    free(e.block);
    errno_t r = memset_s(&e, sizeof(e), 0, sizeof(e));
    if (r != EOK) MH_LOG("[%s:%d] memset_s failed return:%d.", __func__, __LINE__, r);
}

// Copies the client's answer into the SDK's page: never more than the answer holds nor the
// page can take.
void CopyAnswer(qvPROC_SHOW_BUFFER_S* page, const ProcShowBuf& answer) {
    // The smallest of three sizes wins: with usedLength 500, a 300-byte vector and a 4096-byte
    // page, 300 bytes are copied.
    size_t n = answer.usedLength;
    if (n > answer.buf.size()) n = answer.buf.size();
    if (n > page->u32Size) n = page->u32Size;
    if (n == 0 || page->pu8Buf == nullptr) return;
    errno_t e = memcpy_s(page->pu8Buf, page->u32Size, answer.buf.data(), n);
    if (e != EOK) MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
}

// The handlers of the entry whose block is `priv`, matched against the stored blocks.
bool Lookup(void* priv, uint64_t* privateData, uint64_t* show, uint64_t* cmd, sp<IYqmediahalCallBack>* cb) {
    // The values are copied out under the lock so that the handlers can call the client after it
    // is released; a slow client then does not block the tables.
    Guard g(gProcLock);
    for (const EntryCallBackDat& e : gEntries) {
        // The pointer is compared and not dereferenced, so a block that has already been freed is
        // not read here.
        if (e.moduleId != 0 && e.block == priv) {
            *privateData = e.privateData;
            *show = e.showHandler;
            *cmd = e.cmdHandler;
            *cb = gProcCallback;
            return true;
        }
    }
    return false;
}

}  // namespace

YqmediahalQvCommon::YqmediahalQvCommon() {}

void YqmediahalQvCommon::onFirstRef() {}

Return<int32_t> YqmediahalQvCommon::QvSysInitInServer() { return QV_SYS_Init(); }

Return<int32_t> YqmediahalQvCommon::QvSysDeInitInServer() { return QV_SYS_DeInit(); }

Return<int32_t> YqmediahalQvCommon::QvModuleRegisterWarp(uint32_t moduleId, const hidl_string& name) {
    std::string n(name.c_str());
    int32_t ret = QV_MODULE_Register(moduleId, n.c_str());
    if (ret != 0) MH_LOG("[%s:%d] QV_MODULE_Register failed:0x%x", __func__, __LINE__, ret);
    return ret;
}

Return<void> YqmediahalQvCommon::QvModuleRegByNameWarp(const hidl_string& name, QvModuleRegByNameWarp_cb _hidl_cb) {
    std::string n(name.c_str());
    uint32_t id = 0;
    int32_t ret = QV_MODULE_RegisterByName(n.c_str(), &id);
    if (ret != 0) MH_LOG("[%s:%d] QV_MODULE_RegisterByName failed:0x%x", __func__, __LINE__, ret);
    // The callback runs on failure too, so the client gets the error code; id is then 0 unless the
    // SDK wrote it.
    _hidl_cb(ret, id);
    return ::android::hardware::Void();
}

Return<int32_t> YqmediahalQvCommon::QvModuleUnRegisterWarp(uint32_t moduleId) {
    int32_t ret = QV_MODULE_UnRegister(moduleId);
    if (ret != 0) MH_LOG("[%s:%d] QV_MODULE_UnRegister failed:0x%x", __func__, __LINE__, ret);
    return ret;
}

Return<int32_t> YqmediahalQvCommon::QvProcAddDirWarp(const hidl_string& dirName) {
    std::string name(dirName.c_str());
    int32_t ret = QV_PROC_AddDir(name.c_str());
    if (ret != 0) MH_LOG("[%s:%d] QV_PROC_AddDir failed:0x%x", __func__, __LINE__, ret);
    // Kept whatever the SDK said, so that the client's death removes it.
    Guard g(gProcLock);
    for (char*& slot : gDirs) {
        if (slot != nullptr) continue;
        // Sized to the full name: directory names are not cut to kProcNameMax as entry names are.
        char* copy = static_cast<char*>(malloc(name.size() + 1));
        if (copy == nullptr) {
            MH_LOG("[%s:%d] QV_PROC_AddDir store proc dir failed. HAL_MALLOC call failed.", __func__, __LINE__);
            return ret;
        }
        errno_t e = memset_s(copy, name.size() + 1, 0, name.size() + 1);
        if (e == EOK && !name.empty()) e = memcpy_s(copy, name.size() + 1, name.data(), name.size());
        if (e != EOK) MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
        slot = copy;
        return ret;
    }
    // A full table changes only the log. The client still gets the SDK's result, but this
    // directory is not removed on its death.
    MH_LOG("[%s:%d] QV_PROC_AddDir store proc dir failed.", __func__, __LINE__);
    return ret;
}

Return<int32_t> YqmediahalQvCommon::QvProcRemoveDirWarp(const hidl_string& dirName) {
    std::string name(dirName.c_str());
    int32_t ret = QV_PROC_RemoveDir(name.c_str());
    if (ret != 0) MH_LOG("[%s:%d] QV_PROC_RemoveDir failed:0x%x", __func__, __LINE__, ret);
    Guard g(gProcLock);
    // The scan goes on after a match, because repeated adds of one name each took a slot.
    for (char*& slot : gDirs) {
        if (slot != nullptr && name == slot) {
            free(slot);
            slot = nullptr;
        }
    }
    return ret;
}

Return<int32_t> YqmediahalQvCommon::QvProcAddEntryWarp(uint32_t moduleId, const ProcEntry& entry) {
    std::string name = Cut(entry.entryName);
    std::string dir = Cut(entry.dirName);
    PrivateBlock* fresh = static_cast<PrivateBlock*>(malloc(sizeof(PrivateBlock)));
    if (fresh == nullptr) {
        MH_LOG("[%s:%d] QV_PROC_AddEntry malloc failed", __func__, __LINE__);
        return -1;
    }
    fresh->moduleId = moduleId;
    CopyName(fresh->name, name);

    Guard g(gProcLock);
    int index = moduleId != 0 ? FindEntryLocked(moduleId, name, dir) : -1;
    if (index >= 0) {
        // Already stored: the SDK gets the stored block again, the fresh one goes.
        free(fresh);
    } else {
        for (int i = 0; moduleId != 0 && i < kProcEntries; ++i) {
            if (gEntries[i].moduleId == 0) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            MH_LOG("Stored pfnCallback reaches max. Cannot store more!");
            MH_LOG("[%s:%d] QV_PROC_AddEntry unkown entry:%s", __func__, __LINE__, name.c_str());
            free(fresh);
            return -1;
        }
        EntryCallBackDat& e = gEntries[index];
        e.moduleId = moduleId;
        e.showHandler = entry.showHandler;
        e.cmdHandler = entry.cmdHandler;
        e.privateData = entry.privateData;
        e.block = fresh;
        CopyName(e.dirName, dir);
        CopyName(e.entryName, name);
    }
    EntryCallBackDat& e = gEntries[index];
    // The SDK gets the stored names, which live as long as the entry.
    QV_PROC_ENTRY_S sdk{e.entryName, e.dirName, &YqmediahalQvCommon::QvShowProcCallback,
                        &YqmediahalQvCommon::QvCmdProcCallback, e.block};
    int32_t ret = QV_PROC_AddEntry(moduleId, &sdk);
    if (ret != 0) MH_LOG("[%s:%d] QV_PROC_AddEntry failed:0x%x", __func__, __LINE__, ret);
    return ret;
}

Return<int32_t> YqmediahalQvCommon::QvProcRemoveEntryWarp(uint32_t moduleId, const ProcEntry& entry) {
    std::string name = Cut(entry.entryName);
    std::string dir = Cut(entry.dirName);
    // The SDK first: no request with the entry's block starts after this.
    QV_PROC_ENTRY_S sdk{name.c_str(), dir.c_str(), nullptr, nullptr, nullptr};
    int32_t ret = QV_PROC_RemoveEntry(moduleId, &sdk);
    if (ret != 0) MH_LOG("[%s:%d] QV_PROC_RemoveEntry failed:0x%x", __func__, __LINE__, ret);
    Guard g(gProcLock);
    int index = moduleId != 0 ? FindEntryLocked(moduleId, name, dir) : -1;
    if (index < 0) {
        MH_LOG("clean_handle_pfnCallback clean failed!");
    } else {
        ClearEntryLocked(gEntries[index]);
    }
    return ret;
}

Return<int32_t> YqmediahalQvCommon::QvProcSetCallback(const sp<IYqmediahalCallBack>& cb) {
    sp<MediaProcDeathRecipient> recipient;
    {
        // The lock is held only to create or fetch the recipient. ReplaceCallback is handed the
        // same mutex, and a std::mutex can't be locked twice by one thread.
        Guard g(gProcLock);
        if (gProcRecipient == nullptr) gProcRecipient = new MediaProcDeathRecipient(this);
        recipient = gProcRecipient;
    }
    if (recipient == nullptr) return -1;
    if (!yqmediahal::ReplaceCallback(gProcLock, gProcCallback, recipient, cb)) {
        MH_LOG("setCallback Failed to register death notification");
        return -1;
    }
    return 0;
}

int32_t YqmediahalQvCommon::QvShowProcCallback(qvPROC_SHOW_BUFFER_S* buffer, void* priv) {
    if (buffer == nullptr || priv == nullptr) {
        MH_LOG("[%s:%d] ptr is NULL!", __func__, __LINE__);
        return -1;
    }
    uint64_t privateData = 0, show = 0, cmd = 0;
    sp<IYqmediahalCallBack> cb;
    if (!Lookup(priv, &privateData, &show, &cmd, &cb)) {
        MH_LOG("[%s:%d] Cannot find ID!", __func__, __LINE__);
        return -1;
    }
    if (show == 0) {
        MH_LOG("[%s:%d] No pfnCallback!", __func__, __LINE__);
        return -1;
    }
    if (cb == nullptr) return -1;
    // Stays -1 unless the client delivers an answer.
    int32_t status = -1;
    // The lambda runs before this call returns, so its references to status and buffer are still
    // valid. The page is written only when the client reports 0.
    Return<void> r = cb->ProcShowCallback(privateData, show, [&](int32_t s, const ProcShowBuf& answer) {
        status = s;
        if (s == 0) CopyAnswer(buffer, answer);
    });
    // A failed transaction is reported as -1; only a dead client is logged.
    if (!r.isOk()) {
        if (r.isDeadObject()) MH_LOG(" client err! in %s [%d]", __func__, __LINE__);
        return -1;
    }
    return status;
}

int32_t YqmediahalQvCommon::QvCmdProcCallback(qvPROC_SHOW_BUFFER_S* buffer, uint32_t argc, uint8_t** argv, void* priv) {
    if (buffer == nullptr || priv == nullptr) {
        MH_LOG("[%s:%d] ptr is NULL!", __func__, __LINE__);
        return -1;
    }
    uint64_t privateData = 0, show = 0, cmd = 0;
    sp<IYqmediahalCallBack> cb;
    if (!Lookup(priv, &privateData, &show, &cmd, &cb)) {
        MH_LOG("[%s:%d] Cannot find ID!", __func__, __LINE__);
        return -1;
    }
    if (cmd == 0) {
        MH_LOG("[%s:%d]No pfnCallback!", __func__, __LINE__);
        return -1;
    }
    if (cb == nullptr) return -1;
    hidl_vec<hidl_string> args;
    // A null argv gives an empty list whatever argc says, and a null element becomes an empty
    // string, so positions are kept.
    args.resize(argv != nullptr ? argc : 0);
    for (size_t i = 0; i < args.size(); ++i) {
        args[i] = argv[i] != nullptr ? reinterpret_cast<const char*>(argv[i]) : "";
    }
    int32_t status = -1;
    Return<void> r = cb->ProcCmdCallback(privateData, cmd, args, [&](int32_t s, const ProcShowBuf& answer) {
        status = s;
        if (s == 0) CopyAnswer(buffer, answer);
    });
    if (!r.isOk()) {
        if (r.isDeadObject()) MH_LOG(" client err! in %s [%d]", __func__, __LINE__);
        return -1;
    }
    return status;
}

void MediaProcDeathRecipient::serviceDied(uint64_t cookie, const wp<IBase>& who) {
    MH_LOG("serviceDied cookie = 0x%llx", static_cast<unsigned long long>(cookie));
    // The recipient holds only a weak reference, so the service may already be gone; then nothing
    // is cleaned up.
    sp<YqmediahalQvCommon> common = mCommon.promote();
    if (common != nullptr) common->onObjectDeath(who);
}

void YqmediahalQvCommon::onObjectDeath(const wp<IBase>& who) {
    Guard g(gProcLock);
    // A replaced callback's death leaves the current client's entries alone.
    if (!yqmediahal::IsCurrent(gProcCallback, who)) return;
    gProcCallback.clear();
    // Remembers each slot's module, since ClearEntryLocked zeroes the id before the modules are
    // unregistered further down.
    uint32_t modules[kProcEntries] = {};
    for (int i = 0; i < kProcEntries; ++i) {
        EntryCallBackDat& e = gEntries[i];
        if (e.moduleId == 0) continue;
        QV_PROC_ENTRY_S sdk{e.entryName, e.dirName, nullptr, nullptr, nullptr};
        // Must come before ClearEntryLocked, because the SDK is passed pointers to the names
        // inside the entry.
        int32_t ret = QV_PROC_RemoveEntry(e.moduleId, &sdk);
        if (ret != 0) MH_LOG("[%s:%d] QV_PROC_RemoveEntry failed:0x%x", __func__, __LINE__, ret);
        modules[i] = e.moduleId;
        ClearEntryLocked(e);
    }
    auto removeDir = [&](int i) {
        if (gDirs[i] == nullptr) return;
        int32_t ret = QV_PROC_RemoveDir(gDirs[i]);
        if (ret != 0) MH_LOG("[%s:%d] QV_PROC_RemoveDir failed:0x%x", __func__, __LINE__, ret);
        free(gDirs[i]);
        gDirs[i] = nullptr;
    };
    // Runs after the loop above has asked the SDK to remove every stored entry, so directories and
    // modules go last. Slot i of both tables is handled together, which needs kProcDirs to be at
    // least kProcEntries.
    for (int i = 0; i < kProcEntries; ++i) {
        removeDir(i);
        if (modules[i] != 0) QV_MODULE_UnRegister(modules[i]);
    }
    // The directory slots beyond the entry count have no module slot to pair with.
    for (int i = kProcEntries; i < kProcDirs; ++i) removeDir(i);
}

size_t YqmediahalQvCommon::StoredEntriesForTest() {
    Guard g(gProcLock);
    size_t n = 0;
    // The comparison adds 1 for a used slot and 0 for a free one.
    for (const EntryCallBackDat& e : gEntries) n += e.moduleId != 0;
    return n;
}

size_t YqmediahalQvCommon::StoredDirsForTest() {
    Guard g(gProcLock);
    size_t n = 0;
    for (char* d : gDirs) n += d != nullptr;
    return n;
}

sp<IYqmediahalCallBack> YqmediahalQvCommon::CallbackForTest() {
    Guard g(gProcLock);
    // The returned strong pointer keeps the callback object referenced after the lock is released.
    return gProcCallback;
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
