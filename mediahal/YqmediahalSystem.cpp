#include "YqmediahalSystem.h"

#include <atomic>

#include "Adaptor.h"
#include "CallbackRegistration.h"
#include "MediahalLog.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::hidl::base::V1_0::IBase;
using yqmediahal::ClearRecord;
using yqmediahal::ReadWord;

namespace {

using Guard = std::lock_guard<std::mutex>;

// Shared by all instances. SYS_DEV loads it once, so a method checks and uses the same pointer.
std::atomic<const QV_DEVHAL_SYSTEM_S*> gSysTable{nullptr};

// Guards gTarget. The reference is weak so that this global does not keep the service alive.
std::mutex gTargetLock;
wp<YqmediahalSystem> gTarget;

// The record a client configures an event with.
constexpr size_t kEvtConfigSize = 16;
// Byte offsets into the client's record. The last word starts at 12 and ends at 16, which is why
// shorter records are refused; bytes 5 to 7 are not read.
constexpr size_t kEventWord = 0;
constexpr size_t kEnableByte = 4;
constexpr size_t kIdWord = 8;
constexpr size_t kCookieWord = 12;
constexpr uint32_t kForwardedEvent = 1;

// Because id 0 marks a free slot, a registration under id 0 cannot be held.
struct StoreSlot {
    uint32_t id;  // 0: free
    uint64_t cookie;
};
// Guards gStore, which starts zeroed and so with both slots free.
std::mutex gStoreLock;
StoreSlot gStore[2];

}  // namespace

// ------------------------------------------------------------------------ cookie store

int32_t YqhalStoreCallback(uint32_t id, uint64_t cookie) {
    // One lock spans both loops, so two threads cannot claim the same free slot. An id already
    // present keeps its first cookie until it is cleaned: storing (5, 10) and then (5, 20) leaves
    // 10.
    Guard g(gStoreLock);
    for (const StoreSlot& s : gStore) {
        if (s.id == id) return 0;
    }
    for (StoreSlot& s : gStore) {
        if (s.id == 0) {
            s.id = id;
            s.cookie = cookie;
            return 0;
        }
    }
    MH_LOG("[%s:%d] client callback reaches max. Cannot store more!", __func__, __LINE__);
    return 0;
}

uint64_t YqhalGetCallback(uint32_t id) {
    Guard g(gStoreLock);
    for (const StoreSlot& s : gStore) {
        // The id != 0 test stops a lookup of 0 from matching a free slot. A return of 0 means no
        // cookie, so an id stored with cookie 0 looks the same as an unknown one.
        if (s.id == id && id != 0) return s.cookie;
    }
    return 0;
}

void YqhalCleanCallback(uint32_t id) {
    Guard g(gStoreLock);
    for (StoreSlot& s : gStore) {
        if (s.id == id) s = StoreSlot{};
    }
}

void YqhalCleanAllCallback() {
    {
        Guard g(gStoreLock);
        errno_t e = memset_s(gStore, sizeof(gStore), 0, sizeof(gStore));
        if (e != EOK) MH_LOG("[%s:%d] memset_s failed return:%d.", __func__, __LINE__, e);
    }
    MH_LOG("clear all callback function in %s [%d]", __func__, __LINE__);
}

// ------------------------------------------------------------------------ sub-service

#define SYS_DEV() MH_DEV(gSysTable, "pstDevice_sys")

YqmediahalSystem::YqmediahalSystem() {
    // A fetch that gave null is tried again by the next instance; a table already found is kept.
    if (gSysTable.load() == nullptr) {
        const QV_DEVHAL_SYSTEM_S* t = getSystemDevice();
        if (t == nullptr) MH_LOG("[%s:%d] getSystemDevice failed", __func__, __LINE__);
        gSysTable.store(t);
    }
}

// RefBase calls this when the first strong reference is taken. A later instance replaces an
// earlier one as the target of SDK events.
void YqmediahalSystem::onFirstRef() {
    Guard g(gTargetLock);
    gTarget = this;
}

Return<int32_t> YqmediahalSystem::SystemInit() {
    SYS_DEV();
    if (dev->system_init == nullptr) return -1;
    int32_t ret = dev->system_init(dev, 0);
    if (ret != 0) MH_LOG("system_init failed:0x%x", ret);
    return ret;
}

Return<int32_t> YqmediahalSystem::SystemTerm() {
    SYS_DEV();
    if (dev->system_term == nullptr) return -1;
    int32_t ret = dev->system_term(dev);
    if (ret != 0) MH_LOG("system_term failed:0x%x", ret);
    return ret;
}

Return<int32_t> YqmediahalSystem::SystemEvtConfig(const hidl_vec<uint8_t>& cfg) {
    SYS_DEV();
    if (dev->system_evt_config == nullptr) return -1;
    if (cfg.size() < kEvtConfigSize) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, cfg.size());
        return -1;
    }
    uint32_t event = ReadWord(cfg.data(), kEventWord);
    uint8_t enable = cfg[kEnableByte];
    uint32_t id = ReadWord(cfg.data(), kIdWord);
    uint32_t cookie = ReadWord(cfg.data(), kCookieWord);
    QV_SYS_EVT_CONFIG_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    rec.u32Event = event;
    rec.bEnable = enable != 0;
    // The id travels as a pointer value and not as an address, so it must not be dereferenced: id
    // 5 becomes the pointer value 5, and SystemCallbackFn casts it back to 5.
    rec.pvUser = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    rec.pfnCallback = &YqmediahalSystem::SystemCallbackFn;
    int32_t ret = dev->system_evt_config(dev, &rec);
    if (ret != 0) MH_LOG("[%s:%d] system_evt_config failed:0x%x", __func__, __LINE__, ret);
    // The cookie is stored after the SDK has accepted the event, so a refused registration takes
    // no slot. Disabling frees the slot whatever the SDK answered.
    if (ret == 0 && enable == 1) YqhalStoreCallback(id, cookie);
    if (enable == 0) YqhalCleanCallback(id);
    return ret;
}

Return<int32_t> YqmediahalSystem::SystemSetCallback(const sp<IYqmediahalCallBack>& cb) {
    sp<MediaSystemDeathRecipient> recipient;
    {
        Guard g(mCallbackLock);
        if (mDeathRecipient == nullptr) mDeathRecipient = new MediaSystemDeathRecipient(this);
        // One recipient serves every callback set on this instance. It is copied out and the lock
        // released because ReplaceCallback is handed the same mutex, which a thread cannot lock
        // twice.
        recipient = mDeathRecipient;
    }
    if (recipient == nullptr) {
        MH_LOG("[%s:%d] create mDeathRecipient failed.", __func__, __LINE__);
        return -1;
    }
    if (!yqmediahal::ReplaceCallback(mCallbackLock, mCallback, recipient, cb)) {
        MH_LOG("[%s:%d] Failed to register death notification", __func__, __LINE__);
        return -1;
    }
    return 0;
}

int32_t YqmediahalSystem::SystemCallbackFn(void* id, uint32_t event, uint32_t /*value*/) {
    sp<YqmediahalSystem> sys;
    {
        Guard g(gTargetLock);
        // Promotion holds a strong reference until Forward returns, so the service cannot be
        // destroyed in the middle of an event. It yields null once the service is gone.
        sys = gTarget.promote();
    }
    if (sys == nullptr) return -1;
    return sys->Forward(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)), event);
}

int32_t YqmediahalSystem::Forward(uint32_t id, uint32_t event) {
    sp<IYqmediahalCallBack> cb;
    {
        Guard g(mCallbackLock);
        // Copying the callback out lets the call to the client run unlocked; a client that calls
        // SystemSetCallback from inside EvtNotify would otherwise block on this mutex.
        cb = mCallback;
    }
    if (cb == nullptr) return -1;
    uint64_t cookie = YqhalGetCallback(id);
    if (cookie == 0) return -1;
    // Checked after the cookie, so event 2 gives 0 without a notification for a registered id, but
    // -1 for an unregistered one.
    if (event != kForwardedEvent) return 0;
    hidl_vec<uint8_t> payload;
    payload.resize(4);
    memset(payload.data(), 0, 4);
    Return<void> r = cb->EvtNotify(id, kForwardedEvent, payload, cookie);
    // HIDL aborts the process when a failed Return is destroyed unchecked, so isOk() must be
    // called. A dead client still gives 0; the cleanup belongs to the death notification.
    if (!r.isOk() && r.isDeadObject()) MH_LOG(" client err! in %s [%d]", __func__, __LINE__);
    return 0;
}

void MediaSystemDeathRecipient::serviceDied(uint64_t cookie, const wp<IBase>& who) {
    MH_LOG("[%s:%d] serviceDied cookie = 0x%llx", __func__, __LINE__, static_cast<unsigned long long>(cookie));
    // The service owns its recipient, so the recipient points back weakly; strong references both
    // ways would keep the two alive for good.
    sp<YqmediahalSystem> sys = mSys.promote();
    if (sys != nullptr) sys->onObjectDeath(who);
}

void YqmediahalSystem::onObjectDeath(const wp<IBase>& who) {
    MH_LOG("[%s:%d] YqmediahalSystem:: onObjectDeath begin", __func__, __LINE__);
    {
        Guard g(mCallbackLock);
        // A replaced callback's death leaves the current client's events alone.
        if (!yqmediahal::IsCurrent(mCallback, who)) return;
        mCallback.clear();
    }
    // The slots do not record which client filled them, so both are emptied. The store has its own
    // lock, taken here after mCallbackLock is released.
    YqhalCleanAllCallback();
}

sp<IYqmediahalCallBack> YqmediahalSystem::CallbackForTest() {
    Guard g(mCallbackLock);
    return mCallback;
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
