// QV_KAP_RM_*: resource-manager registrations; events reach the callbacks on the resource
// manager's own thread.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "lqfake/standin.h"
#include "qv_kap_rm.h"
#include "qvfake_gfx.h"

namespace {
// Keeps an initialisation count and a list of callback registrations behind one lock, and delivers
// raised events to that list through a dispatcher created on first use. Each C call passes through
// Enter first, and a result from there is returned before any state changes. RaiseRmEvent only
// posts a job, so a caller has to use WaitRmIdle before it checks what the callbacks did.
struct Registration {
    void* client;
    QV_KAP_RM_EVENT_CB_FN fn;
};
// Never destroyed: the event thread below, and the services it calls, outlive static teardown.
struct Rm {
    std::mutex lock;
    int init = 0;
    std::vector<Registration> callbacks;
};
Rm& R() {
    static Rm* r = new Rm();
    return *r;
}
std::mutex& gLock = R().lock;
int& gInit = R().init;
std::vector<Registration>& gCallbacks = R().callbacks;

// The event thread is started by the first event (or query of it), not by a reset: a process
// that never raises one has no thread left running at its exit.
std::atomic<lqfake::detail::Dispatcher*> gThread{nullptr};
lqfake::detail::Dispatcher& thread() {
    static lqfake::detail::Dispatcher* d = [] {
        auto* made = new lqfake::detail::Dispatcher("qv_rm_event");
        // Published here so that the reset hook can find an existing dispatcher without calling
        // thread(), which would create one.
        gThread = made;
        return made;
    }();
    return *d;
}
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(40, [] {
        // Drained before gLock is taken: a running event job needs that lock to copy the list, so
        // waiting for it with the lock held would deadlock.
        if (lqfake::detail::Dispatcher* t = gThread.load()) t->DropAndDrain();
        std::lock_guard<std::mutex> g(gLock);
        gInit = 0;
        gCallbacks.clear();
    });
    return true;
}();
using lqfake::detail::Enter;
using lqfake::detail::MakeCall;
}  // namespace

extern "C" int32_t QV_KAP_RM_Init(void) {
    if (auto r = Enter(MakeCall("QV_KAP_RM_Init", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    ++gInit;
    return 0;
}

extern "C" int32_t QV_KAP_RM_Deinit(void) {
    if (auto r = Enter(MakeCall("QV_KAP_RM_Deinit", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Calls nest: after two Inits, one Deinit leaves the count at 1. The count never goes below 0,
    // and reaching 0 keeps the registrations.
    if (gInit == 0) return -1;
    --gInit;
    return 0;
}

extern "C" int32_t QV_KAP_RM_RegisterCallback(void* pClient, QV_KAP_RM_EVENT_CB_FN pfnCallback,
                                              uint32_t u32Flags) {
    if (auto r = Enter(MakeCall("QV_KAP_RM_RegisterCallback", 0, {u32Flags}, nullptr, 0, pClient)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (gInit == 0 || pfnCallback == nullptr) return -1;
    // Duplicates are kept: the same client and function registered twice is called twice per event
    // and needs two unregistrations.
    gCallbacks.push_back({pClient, pfnCallback});
    return 0;
}

extern "C" int32_t QV_KAP_RM_UnRegisterCallback(void* pClient, QV_KAP_RM_EVENT_CB_FN pfnCallback) {
    if (auto r = Enter(MakeCall("QV_KAP_RM_UnRegisterCallback", 0, {}, nullptr, 0, pClient)))
        return *r;
    std::lock_guard<std::mutex> g(gLock);
    auto it = std::find_if(gCallbacks.begin(), gCallbacks.end(), [&](const Registration& r) {
        return r.client == pClient && r.fn == pfnCallback;
    });
    if (it == gCallbacks.end()) return -1;
    gCallbacks.erase(it);
    return 0;
}

extern "C" int32_t QV_KAP_RM_RequestResource(uint32_t u32Resource) {
    if (auto r = Enter(MakeCall("QV_KAP_RM_RequestResource", 0, {u32Resource}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    return gInit == 0 ? -1 : 0;
}

int qvfake::RmInitCount() {
    std::lock_guard<std::mutex> g(gLock);
    return gInit;
}
size_t qvfake::RmCallbacks() {
    std::lock_guard<std::mutex> g(gLock);
    return gCallbacks.size();
}
void qvfake::RaiseRmEvent(uint32_t event, uint32_t data) {
    thread().Post([event, data] {
        std::vector<Registration> callbacks;
        {
            std::lock_guard<std::mutex> g(gLock);
            // The callbacks run on a copy with gLock released, so one of them may register or
            // unregister without deadlocking or invalidating the loop.
            callbacks = gCallbacks;
        }
        for (const auto& r : callbacks) r.fn(r.client, static_cast<QV_KAP_RM_EVENT_E>(event), data);
    });
}
bool qvfake::WaitRmIdle(int timeoutMs) { return thread().WaitIdle(timeoutMs); }
std::thread::id qvfake::RmThread() {
    std::thread::id id;
    thread().Post([&id] { id = std::this_thread::get_id(); });
    thread().WaitIdle(5000);
    return id;
}
