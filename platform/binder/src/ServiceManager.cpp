// Serves by-name service lookup for several binder domains inside one process. A client call goes
// from defaultServiceManager() through ProcessState, which picks the driver of the calling domain,
// to a manager object that is started on first use and imported into that domain. BpServiceManager
// packs the request, and ServiceManagerService unpacks it and works on a locked map. The managers,
// the per-domain ProcessState objects and the sleep hook sit in one process-wide structure behind
// a single mutex. A domain's first ProcessState call fixes its driver, so initWithDriver() has to
// come before anything that uses self().
#define LOG_TAG "ServiceManager"

#include <binder/IServiceManager.h>

#include <binder/BpBinder.h>
#include <binder/IPCThreadState.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <hwbinder/BinderDomain.h>
#include <hwbinder/IPCThreadState.h>
#include <log/log.h>
#include <utils/String8.h>
#include <yqbinder/testing.h>

#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "BinderWire.h"

namespace android {

using hardware::BinderDomain;

namespace {

constexpr const char* kBinderDriver = "/dev/binder";
constexpr const char* kVndBinderDriver = "/dev/vndbinder";
constexpr int kWaitRounds = 50;  // 5 s
constexpr std::chrono::milliseconds kWaitStep{100};

// The service manager of one driver, served from a domain of its own.
class ServiceManagerService : public BBinder {
public:
    ServiceManagerService() : mDeath(new Death(this)) {}

    const String16& getInterfaceDescriptor() const override { return IServiceManager::descriptor; }

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags) override {
        switch (code) {
            // GET and CHECK are answered alike and at once, with a null binder for an unknown
            // name. The waiting of getService() is done by the caller in BpServiceManager, so no
            // manager thread is held up by it.
            case IServiceManager::GET_SERVICE_TRANSACTION:
            case IServiceManager::CHECK_SERVICE_TRANSACTION: {
                if (!data.enforceInterface(IServiceManager::descriptor)) return BAD_TYPE;
                String16 name;
                status_t err = data.readString16(&name);
                if (err != NO_ERROR) return err;
                return reply->writeStrongBinder(find(name));
            }
            case IServiceManager::ADD_SERVICE_TRANSACTION: {
                if (!data.enforceInterface(IServiceManager::descriptor)) return BAD_TYPE;
                String16 name;
                sp<IBinder> service;
                status_t err = data.readString16(&name);
                // Each read runs only if the ones before it succeeded, in the order addService()
                // wrote them. A null service already fails here with UNEXPECTED_NULL and reaches
                // the caller as the transaction's status.
                if (err == NO_ERROR) err = data.readStrongBinder(&service);
                int32_t allowIsolated = 0;
                int32_t dumpFlags = 0;
                if (err == NO_ERROR) err = data.readInt32(&allowIsolated);
                if (err == NO_ERROR) err = data.readInt32(&dumpFlags);
                if (err != NO_ERROR) return err;
                // add()'s verdict travels as data in the reply, so a refused name still counts as
                // a delivered transaction. addService() unpacks it separately.
                return reply->writeInt32(add(name, service));
            }
            default:
                return BBinder::onTransact(code, data, reply, flags);
        }
    }

private:
    // Drops a service whose domain died.
    struct Death : IBinder::DeathRecipient {
        explicit Death(ServiceManagerService* sm) : manager(sm) {}
        void binderDied(const wp<IBinder>& who) override { manager->remove(who); }
        ServiceManagerService* manager;  // lives as long as the process
    };

    sp<IBinder> find(const String16& name) {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mServices.find(name);
        return it == mServices.end() ? nullptr : it->second;
    }

    status_t add(const String16& name, const sp<IBinder>& service) {
        // The length is in UTF-16 units: 127 is accepted, 128 is refused.
        if (name.size() == 0 || name.size() > 127) return BAD_VALUE;
        if (service == nullptr) return UNEXPECTED_NULL;
        // Only a remote binder can be linked; a local one would answer INVALID_OPERATION. If the
        // link fails, the service is not listed at all.
        if (service->remoteBinder() != nullptr) {
            status_t err = service->linkToDeath(mDeath);
            if (err != NO_ERROR) {
                ALOGE("%s died before it was added", String8(name).string());
                return err;
            }
        }
        std::lock_guard<std::mutex> g(mLock);
        // Replaces an earlier service of the same name without an error.
        mServices[name] = service;
        return NO_ERROR;
    }

    void remove(const wp<IBinder>& who) {
        std::lock_guard<std::mutex> g(mLock);
        for (auto it = mServices.begin(); it != mServices.end();) {
            // Compares objects, not names: a binder registered under two names loses both, and the
            // death of a binder that was since replaced leaves its successor in place.
            if (wp<IBinder>(it->second) == who) {
                ALOGI("service '%s' died", String8(it->first).string());
                it = mServices.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mLock;
    std::map<String16, sp<IBinder>> mServices;
    // One recipient serves all linked services, since binderDied() is told which one died. It
    // points back with a raw pointer because a strong one would form a reference cycle with this
    // field.
    const sp<Death> mDeath;
};

class BpServiceManager : public BpInterface<IServiceManager> {
public:
    explicit BpServiceManager(const sp<IBinder>& impl) : BpInterface<IServiceManager>(impl) {}

    sp<IBinder> checkService(const String16& name) const override {
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(IServiceManager::getInterfaceDescriptor());
        data.writeString16(name);
        status_t err = remote()->transact(CHECK_SERVICE_TRANSACTION, data, &reply);
        // A failed transaction looks the same to the caller as a name that is not registered.
        if (err != NO_ERROR) return nullptr;
        return reply.readStrongBinder();
    }

    sp<IBinder> getService(const String16& name) const override;

    status_t addService(const String16& name, const sp<IBinder>& service, bool allowIsolated,
                        int dumpsysFlags) override {
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(IServiceManager::getInterfaceDescriptor());
        data.writeString16(name);
        data.writeStrongBinder(service);
        data.writeInt32(allowIsolated ? 1 : 0);
        data.writeInt32(dumpsysFlags);
        status_t err = remote()->transact(ADD_SERVICE_TRANSACTION, data, &reply);
        if (err != NO_ERROR) return err;
        int32_t result = UNKNOWN_ERROR;
        err = reply.readInt32(&result);
        // Transport and unpacking errors take precedence; otherwise the manager's own status is
        // returned.
        return err != NO_ERROR ? err : result;
    }
};

struct Managers {
    // Guards both maps and the sleep hook. It is not recursive, so code holding it must not call
    // back into ProcessState or defaultServiceManager().
    std::mutex lock;
    struct Entry {
        sp<BinderDomain> domain;
        sp<BBinder> service;
        sp<BinderCarrier> carrier;
    };
    std::map<std::string, Entry> byDriver;
    std::map<const BinderDomain*, sp<ProcessState>> states;
    std::function<void(std::chrono::milliseconds)> sleep;
};

Managers& managers() {
    // Never deleted, so threads still running at exit don't find it destroyed.
    static Managers* m = new Managers;
    return *m;
}

// The manager's object on `driver`, started the first time.
sp<BinderCarrier> managerOf(const std::string& driver, sp<BinderDomain>* domain) {
    Managers& m = managers();
    std::lock_guard<std::mutex> g(m.lock);
    // A driver seen for the first time gets an empty entry, whose null domain marks the manager as
    // not started. Holding the lock through the creation keeps two first callers from starting two
    // managers.
    auto& entry = m.byDriver[driver];
    if (entry.domain == nullptr) {
        entry.domain = BinderDomain::create(driver == kVndBinderDriver ? "vndservicemanager"
                                                                       : "servicemanager");
        entry.service = new ServiceManagerService;
        entry.carrier = BinderCarrier::of(entry.service);
    }
    *domain = entry.domain;
    return entry.carrier;
}

void waitStep() {
    std::function<void(std::chrono::milliseconds)> sleep;
    {
        Managers& m = managers();
        std::lock_guard<std::mutex> g(m.lock);
        // The hook is copied out and called with the lock released. A hook may register a service,
        // which takes the same mutex through ProcessState, and would deadlock otherwise.
        sleep = m.sleep;
    }
    if (sleep) {
        sleep(kWaitStep);
    } else {
        std::this_thread::sleep_for(kWaitStep);
    }
}

// Blocks the calling thread for up to 50 steps of 100 ms after a first lookup that doesn't sleep,
// so a missing name costs 51 lookups. The logged time is counted from steps, not measured: success
// in round 3 reports 300 ms.
sp<IBinder> BpServiceManager::getService(const String16& name) const {
    sp<IBinder> svc = checkService(name);
    if (svc != nullptr) return svc;
    const std::string driver = ProcessState::self()->getDriverName();
    ALOGI("Waiting for service '%s' on '%s'...", String8(name).string(), driver.c_str());
    for (int round = 1; round <= kWaitRounds; ++round) {
        waitStep();
        svc = checkService(name);
        if (svc != nullptr) {
            ALOGI("Service '%s' on '%s' came after %d ms", String8(name).string(), driver.c_str(),
                  round * static_cast<int>(kWaitStep.count()));
            return svc;
        }
    }
    ALOGW("Service '%s' on '%s' did not come; giving up", String8(name).string(),
          driver.c_str());
    return nullptr;
}

}  // namespace

IMPLEMENT_META_INTERFACE(ServiceManager, "android.os.IServiceManager")

sp<IServiceManager> defaultServiceManager() {
    sp<IBinder> context = ProcessState::self()->getContextObject(nullptr);
    if (context == nullptr) return nullptr;
    return interface_cast<IServiceManager>(context);
}

// ---- ProcessState ----

ProcessState::ProcessState(const std::string& driver) : mDriver(driver) {}

// Finds or creates the state of the current domain. With requireDriver false an existing state is
// returned whatever its driver; with true a different driver ends the process. Names other than
// the two known drivers are fatal on first use.
sp<ProcessState> ProcessState::init(const char* driver, bool requireDriver) {
    const BinderDomain* domain = BinderDomain::current().get();
    Managers& m = managers();
    std::lock_guard<std::mutex> g(m.lock);
    sp<ProcessState>& state = m.states[domain];
    if (state == nullptr) {
        if (strcmp(driver, kBinderDriver) != 0 && strcmp(driver, kVndBinderDriver) != 0) {
            LOG_ALWAYS_FATAL("Binder driver '%s' could not be opened. Terminating.", driver);
        }
        state = new ProcessState(driver);
    } else if (requireDriver && state->mDriver != driver) {
        LOG_ALWAYS_FATAL("ProcessState was already initialized with %s, can't initialize with %s.",
                         state->mDriver.c_str(), driver);
    }
    return state;
}

sp<ProcessState> ProcessState::self() { return init(kBinderDriver, false); }

sp<ProcessState> ProcessState::initWithDriver(const char* driver) {
    // strcmp() in init() must not be given a null pointer.
    return init(driver != nullptr ? driver : "", true);
}

sp<IBinder> ProcessState::getContextObject(const sp<IBinder>& /*caller*/) {
    sp<BinderDomain> owner;
    sp<BinderCarrier> carrier = managerOf(mDriver, &owner);
    sp<BinderDomain> here = BinderDomain::current();
    sp<hardware::IBinder> object = here->importObject(carrier, owner);
    if (object == nullptr) return nullptr;
    // An object local to the calling domain is unwrapped to the binder itself, so calls on it need
    // no proxy.
    if (object->localBinder() != nullptr) return BinderCarrier::binderOf(object);
    return BpBinder::forRemote(object);
}

// Only counts the calls; no thread is started here.
void ProcessState::startThreadPool() { mStartCalls.fetch_add(1); }

status_t ProcessState::setThreadPoolMaxThreadCount(size_t maxThreads) {
    mMaxThreads.store(maxThreads);
    return NO_ERROR;
}

// ---- IPCThreadState ----

IPCThreadState* IPCThreadState::self() {
    // One object is shared by all threads. The methods below keep that workable by asking for
    // hardware::IPCThreadState::self() on each call, from the thread that makes it.
    static IPCThreadState* state = new IPCThreadState;
    return state;
}

pid_t IPCThreadState::getCallingPid() const {
    return hardware::IPCThreadState::self()->getCallingPid();
}

uid_t IPCThreadState::getCallingUid() const {
    return hardware::IPCThreadState::self()->getCallingUid();
}

void IPCThreadState::joinThreadPool(bool isMain) {
    hardware::IPCThreadState::self()->joinThreadPool(isMain);
}

}  // namespace android

namespace yqbinder {

// Applies to the whole process. Passing an empty function brings back the real sleep.
void setServiceWaitSleep(std::function<void(std::chrono::milliseconds)> sleep) {
    auto& m = android::managers();
    std::lock_guard<std::mutex> g(m.lock);
    m.sleep = std::move(sleep);
}

}  // namespace yqbinder
