// Finds and registers services by interface name and instance name. Lookups ask a manager object
// living in this process, reached through a proxy over its binder, and then return what was
// registered, wait for a registration, or load an implementation library when the instance is
// declared passthrough. Declarations, the wait limit and the library path share one record behind
// its own mutex. Declare an instance before looking it up, because an undeclared service that is
// absent is not waited for. The manager holds its lock for table access and makes outgoing calls
// outside it.
#define LOG_TAG "HidlServiceManagement"

#include <hidl/ServiceManagement.h>

#include <android/hidl/manager/1.0/BnHwServiceManager.h>
#include <android/hidl/manager/1.0/BpHwServiceManager.h>
#include <android/hidl/manager/1.0/IServiceManager.h>
#include <android/hidl/manager/1.0/IServiceNotification.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <log/log.h>

#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::BpHwServiceManager;
using ::android::hidl::manager::V1_0::IServiceManager;
using ::android::hidl::manager::V1_0::IServiceNotification;
using Transport = ::android::hidl::manager::V1_0::IServiceManager::Transport;

namespace android {
namespace hardware {

namespace {

struct Declarations {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, Transport> transports;
    std::chrono::milliseconds waitTimeout{5000};
    std::string libraryPath;
};

Declarations& declarations() {
    // Allocated once and not deleted, so it stays usable for code that runs during static
    // destruction.
    static Declarations* d = new Declarations;
    return *d;
}

Transport declaredTransport(const std::string& fq, const std::string& name) {
    Declarations& d = declarations();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.transports.find({fq, name});
    return it == d.transports.end() ? Transport::EMPTY : it->second;
}

// The hardware service manager, served from a domain of its own.
class ServiceManager : public IServiceManager {
public:
    Return<sp<IBase>> get(const hidl_string& fqName, const hidl_string& name) override {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mServices.find({fqName, name});
        return it == mServices.end() ? sp<IBase>(nullptr) : it->second;
    }

    Return<bool> add(const hidl_string& name, const sp<IBase>& service) override {
        if (service == nullptr) return false;
        std::vector<std::string> chain;
        // The chain lists the descriptors of the service's interface and its parents, so one add
        // makes it findable under each of them. The call goes out before the lock is taken.
        auto ret = service->interfaceChain([&](const hidl_vec<hidl_string>& descriptors) {
            for (const auto& d : descriptors) chain.push_back(d);
        });
        if (!ret.isOk() || chain.empty()) return false;
        std::vector<std::pair<std::string, sp<IServiceNotification>>> notify;
        {
            std::lock_guard<std::mutex> g(mLock);
            for (const auto& fq : chain) {
                // A second registration under the same pair replaces the first.
                mServices[{fq, name}] = service;
                for (const auto& l : mListeners) {
                    if (std::get<0>(l) == fq && std::get<1>(l) == std::string(name)) {
                        // Listeners are gathered here and called after the lock is released: a
                        // listener may call back into the manager, and mLock is not recursive.
                        notify.emplace_back(fq, std::get<2>(l));
                    }
                }
            }
        }
        sp<Death> death = new Death(this, service);
        auto linked = service->linkToDeath(death, 0);
        // Asking isOk() marks the result as examined; a HIDL Return that carries a transport error
        // and is dropped unexamined aborts the process.
        linked.isOk();
        for (auto& [fq, listener] : notify) {
            listener->onRegistration(fq, name, false).isOk();
        }
        return true;
    }

    Return<Transport> getTransport(const hidl_string& fqName, const hidl_string& name) override {
        Transport t = declaredTransport(fqName, name);
        // A declaration wins over the table: an instance declared passthrough stays passthrough
        // even when a service of that name was added.
        if (t != Transport::EMPTY) return t;
        std::lock_guard<std::mutex> g(mLock);
        return mServices.count({fqName, name}) ? Transport::HWBINDER : Transport::EMPTY;
    }

    Return<void> list(list_cb cb) override {
        std::vector<hidl_string> out;
        {
            std::lock_guard<std::mutex> g(mLock);
            for (auto& [key, svc] : mServices) out.push_back(key.first + "/" + key.second);
        }
        cb(out);
        return Void();
    }

    Return<void> listByInterface(const hidl_string& fqName, listByInterface_cb cb) override {
        std::vector<hidl_string> out;
        {
            std::lock_guard<std::mutex> g(mLock);
            for (auto& [key, svc] : mServices) {
                if (key.first == std::string(fqName)) out.push_back(key.second);
            }
        }
        cb(out);
        return Void();
    }

    Return<bool> registerForNotifications(const hidl_string& fqName, const hidl_string& name,
                                          const sp<IServiceNotification>& callback) override {
        if (callback == nullptr) return false;
        bool present;
        {
            std::lock_guard<std::mutex> g(mLock);
            // The listener is stored and presence tested under one lock, so no registration slips
            // between: an add before this shows up in present, an add after it finds the listener.
            mListeners.emplace_back(fqName, name, callback);
            present = mServices.count({fqName, name}) != 0;
        }
        if (present) callback->onRegistration(fqName, name, true).isOk();
        return true;
    }

    Return<void> debugDump(debugDump_cb cb) override {
        cb({});
        return Void();
    }

    Return<void> registerPassthroughClient(const hidl_string&, const hidl_string&) override {
        return Void();
    }

    // One service may sit under several descriptors and names, so the walk covers the whole map.
    // erase returns the next iterator; advancing the erased one would be invalid.
    void removeService(const wp<IBase>& who) {
        std::lock_guard<std::mutex> g(mLock);
        for (auto it = mServices.begin(); it != mServices.end();) {
            if (wp<IBase>(it->second) == who) {
                it = mServices.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Death : hidl_death_recipient {
        Death(ServiceManager* sm, const sp<IBase>&) : mSm(sm) {}
        void serviceDied(uint64_t, const wp<IBase>& who) override { mSm->removeService(who); }
        // A plain pointer is enough because contextObject keeps the manager in a static strong
        // reference.
        ServiceManager* mSm;
    };

    std::mutex mLock;
    std::map<std::pair<std::string, std::string>, sp<IBase>> mServices;
    std::vector<std::tuple<std::string, std::string, sp<IServiceNotification>>> mListeners;
};

// Starts the manager on the first call, whichever thread makes it; concurrent callers wait in
// call_once until the stub has been handed over as context manager. Later calls go straight to the
// lookup.
sp<IBinder> contextObject() {
    static std::once_flag once;
    std::call_once(once, [] {
        sp<BinderDomain> domain = BinderDomain::create("hwservicemanager");
        BinderDomain::Scope scope(domain);
        static sp<ServiceManager> manager = new ServiceManager;
        sp<IBinder> stub = getOrCreateCachedBinder(manager.get());
        LOG_ALWAYS_FATAL_IF(stub == nullptr, "no stub for the service manager");
        domain->becomeContextManager(stub);
    });
    return ProcessState::self()->getContextObject(nullptr);
}

// Builds the search order: the configured path or, if that is empty, the environment variable;
// then the directory of the binary holding this code. "/a::/b" yields /a and /b, since empty
// pieces are skipped.
std::vector<std::string> libraryDirs() {
    std::string path;
    {
        Declarations& d = declarations();
        std::lock_guard<std::mutex> g(d.lock);
        path = d.libraryPath;
    }
    if (path.empty()) {
        const char* env = getenv("YQ_HAL_LIBRARY_PATH");
        if (env != nullptr) path = env;
    }
    std::vector<std::string> dirs;
    std::stringstream ss(path);
    std::string item;
    while (std::getline(ss, item, ':')) {
        if (!item.empty()) dirs.push_back(item);
    }
    Dl_info info;
    // The address of a function defined here lets dladdr name the binary that contains it; a name
    // without a slash adds no directory.
    if (dladdr(reinterpret_cast<void*>(&contextObject), &info) != 0 && info.dli_fname) {
        std::string self = info.dli_fname;
        size_t slash = self.rfind('/');
        if (slash != std::string::npos) dirs.push_back(self.substr(0, slash));
    }
    return dirs;
}

// Loads implementations into the calling process through their HIDL_FETCH_ entry points.
class PassthroughServiceManager : public IServiceManager {
public:
    Return<sp<IBase>> get(const hidl_string& fqName, const hidl_string& name) override {
        std::string fq = fqName;
        size_t colons = fq.find("::");
        if (colons == std::string::npos) return sp<IBase>(nullptr);
        std::string packageAndVersion = fq.substr(0, colons);
        std::string iface = fq.substr(colons + 2);
        std::string lib = packageAndVersion + "-impl.so";
        std::string sym = "HIDL_FETCH_" + iface;
        for (const auto& dir : libraryDirs()) {
            std::string full = dir + "/" + lib;
            struct stat st;
            // A missing file is passed over silently, which saves a logged dlopen error for each
            // directory that lacks the library.
            if (stat(full.c_str(), &st) != 0) continue;
            void* handle = dlopen(full.c_str(), RTLD_NOW);
            if (handle == nullptr) {
                ALOGE("Failed to dlopen %s: %s", full.c_str(), dlerror());
                continue;
            }
            using Generator = IBase* (*)(const char*);
            auto generator = reinterpret_cast<Generator>(dlsym(handle, sym.c_str()));
            if (generator == nullptr) {
                ALOGE("Passthrough lookup opened %s but could not find symbol %s", full.c_str(),
                      sym.c_str());
                dlclose(handle);
                continue;
            }
            sp<IBase> iface = generator(std::string(name).c_str());
            if (iface == nullptr) continue;
            std::string actual = details::getDescriptor(iface.get());
            // The match must be exact: an object whose own descriptor is a parent or child
            // interface is refused for this name.
            if (actual != fq) {
                ALOGE("%s from %s is %s", fq.c_str(), full.c_str(), actual.c_str());
                continue;
            }
            // The library is left open on purpose of use: the returned object's code and vtable
            // live in it.
            return iface;
        }
        return sp<IBase>(nullptr);
    }
    // Nothing is stored in this manager, so registration is refused; objects come from the
    // libraries on demand.
    Return<bool> add(const hidl_string&, const sp<IBase>&) override { return false; }
    Return<Transport> getTransport(const hidl_string&, const hidl_string&) override {
        return Transport::EMPTY;
    }
    Return<void> list(list_cb cb) override {
        cb({});
        return Void();
    }
    Return<void> listByInterface(const hidl_string&, listByInterface_cb cb) override {
        cb({});
        return Void();
    }
    Return<bool> registerForNotifications(const hidl_string&, const hidl_string&,
                                          const sp<IServiceNotification>&) override {
        return false;
    }
    Return<void> debugDump(debugDump_cb cb) override {
        cb({});
        return Void();
    }
    Return<void> registerPassthroughClient(const hidl_string&, const hidl_string&) override {
        return Void();
    }
};

// Wakes a waiting lookup when the instance registers.
struct Waiter : IServiceNotification {
    Return<void> onRegistration(const hidl_string&, const hidl_string&, bool) override {
        std::lock_guard<std::mutex> g(lock);
        // Set under the lock before notifying, so a lookup that is between testing the flag and
        // going to sleep cannot miss it.
        registered = true;
        cv.notify_all();
        return Void();
    }
    std::mutex lock;
    std::condition_variable cv;
    bool registered = false;
};

}  // namespace

sp<IServiceManager> defaultServiceManager() {
    sp<IBinder> context = contextObject();
    if (context == nullptr) return nullptr;
    return new BpHwServiceManager(context);
}

sp<IServiceManager> getPassthroughServiceManager() {
    static sp<IServiceManager> manager = new PassthroughServiceManager;
    return manager;
}

void declareServiceInstance(const std::string& fqName, const std::string& instance,
                            const std::string& transport) {
    Declarations& d = declarations();
    std::lock_guard<std::mutex> g(d.lock);
    // Any word other than "passthrough" counts as hwbinder, and declaring the same pair again
    // replaces the earlier entry.
    d.transports[{fqName, instance}] =
            transport == "passthrough" ? Transport::PASSTHROUGH : Transport::HWBINDER;
}

void clearDeclaredServiceInstances() {
    Declarations& d = declarations();
    std::lock_guard<std::mutex> g(d.lock);
    d.transports.clear();
}

void setServiceWaitTimeout(std::chrono::milliseconds timeout) {
    Declarations& d = declarations();
    std::lock_guard<std::mutex> g(d.lock);
    d.waitTimeout = timeout;
}

void setPassthroughLibraryPath(const std::string& dirs) {
    Declarations& d = declarations();
    std::lock_guard<std::mutex> g(d.lock);
    d.libraryPath = dirs;
}

namespace details {

sp<IBase> getRawServiceInternal(const std::string& descriptor, const std::string& instance,
                                bool retry, bool getStub) {
    sp<IServiceManager> sm = defaultServiceManager();
    if (sm == nullptr) return nullptr;
    Return<Transport> transportRet = sm->getTransport(descriptor, instance);
    if (!transportRet.isOk()) return nullptr;
    Transport transport = transportRet;

    // With getStub the implementation comes back bare whatever the declared transport; otherwise a
    // passthrough object is wrapped before it is returned.
    if (getStub || transport == Transport::PASSTHROUGH) {
        sp<IBase> base = getPassthroughServiceManager()->get(descriptor, instance).withDefault(nullptr);
        if (!getStub && base != nullptr) base = wrapPassthroughInternal(base);
        return base;
    }

    std::chrono::milliseconds timeout;
    {
        Declarations& d = declarations();
        std::lock_guard<std::mutex> g(d.lock);
        timeout = d.waitTimeout;
    }
    // Fixed once before the loop, so repeated wakeups share one limit instead of each starting a
    // new one.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    sp<Waiter> waiter;
    for (;;) {
        Return<sp<IBase>> ret = sm->get(descriptor, instance);
        if (!ret.isOk()) return nullptr;
        sp<IBase> base = ret;
        if (base != nullptr) {
            // Confirms that the object really implements the descriptor; a failed call counts as a
            // no and ends the lookup without a retry.
            Return<bool> canCast = canCastInterface(base.get(), descriptor.c_str());
            if (canCast.isOk() && canCast) return base;
            return nullptr;
        }
        // Waiting is kept for instances declared as hwbinder; for others absence is final, since
        // no declaration says they will come.
        if (!retry || declaredTransport(descriptor, instance) != Transport::HWBINDER) {
            return nullptr;
        }
        if (waiter == nullptr) {
            waiter = new Waiter;
            Return<bool> ok = sm->registerForNotifications(descriptor, instance, waiter);
            if (!ok.isOk() || !ok) return nullptr;
            continue;  // it may have registered meanwhile
        }
        std::unique_lock<std::mutex> l(waiter->lock);
        // The predicate sends spurious wakeups back to sleep, and a registration noted before the
        // wait began ends it at once. False means the deadline passed with nothing registered.
        if (!waiter->cv.wait_until(l, deadline, [&] { return waiter->registered; })) {
            ALOGW("Waited for %s/%s and gave up", descriptor.c_str(), instance.c_str());
            return nullptr;
        }
        // Cleared under the waiter's lock before get is repeated: a registration arriving later
        // sets it again, and an earlier one is already in the table for that get.
        waiter->registered = false;
    }
}

// A refusal by the manager and a failed call both become UNKNOWN_ERROR, so the caller cannot tell
// them apart; UNEXPECTED_NULL and INVALID_OPERATION mean the manager was not asked.
status_t registerAsServiceInternal(const sp<IBase>& service, const std::string& name) {
    if (service == nullptr) return UNEXPECTED_NULL;
    sp<IServiceManager> sm = defaultServiceManager();
    if (sm == nullptr) return INVALID_OPERATION;
    Return<bool> success = sm->add(name, service);
    if (!success.isOk()) return UNKNOWN_ERROR;
    return success ? OK : UNKNOWN_ERROR;
}

int32_t getPidIfSharable() { return -1; }

bool debuggable() { return false; }

}  // namespace details
}  // namespace hardware
}  // namespace android
