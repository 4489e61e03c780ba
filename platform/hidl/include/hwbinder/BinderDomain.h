// The loopback transport: binder domains stand for processes inside one process. A call on a
// proxy travels as parcel bytes to the domain that owns the object and runs on a binder thread
// there while the caller blocks; objects cross as remote handles, buffers are copied and their
// embedded addresses patched, descriptors are duplicated, as the kernel driver does.
#pragma once

#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>
#include <utils/RefBase.h>

#include <atomic>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace android {
namespace hardware {

class ProcessState;

// What a transaction carried, for tests.
struct TransactionRecord {
    std::string fromDomain;
    std::string toDomain;
    uint32_t code = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> requestData;   // the data section as sent
    std::vector<std::string> requestOps;  // the writes, when recording is on
    status_t status = OK;                 // the transport result
    std::vector<uint8_t> replyData;
    std::vector<std::string> replyOps;
};

class BinderDomain : public virtual RefBase {
public:
    // A new domain (an emulated process). pid 0 picks a fresh made-up id.
    static sp<BinderDomain> create(const std::string& name, pid_t pid = 0);
    // The domain of threads that belong to no other: the process itself.
    static sp<BinderDomain> processDomain();
    // The domain of the calling thread.
    static sp<BinderDomain> current();

    const std::string& name() const { return mName; }
    pid_t pid() const { return mPid; }
    // The user the domain's calls come from (the host's own by default).
    uid_t uid() const { return mUid.load(); }
    void setUid(uid_t uid) { mUid.store(uid); }
    sp<ProcessState> processState() const;

    // The domain dies: its objects are dead for everyone, pending calls into it fail with
    // DEAD_OBJECT and every proxy linked to one of them gets its death notification. What it
    // held is released (its own proxies are dead from then on, and fail), its binder threads
    // end, and the transport forgets it: it goes when the last reference to it does.
    void kill();
    bool isDead() const;

    // Counts the calling thread as part of `domain` while the scope lives.
    class Scope {
    public:
        explicit Scope(const sp<BinderDomain>& domain);
        ~Scope();

    private:
        sp<BinderDomain> mPrevious;
        sp<BinderDomain> mCurrent;
    };

    // Runs `fn` on a binder thread of this domain and waits for it.
    void runOnBinderThread(const std::function<void()>& fn);

    // ---- test seams ----
    // Every transaction is reported here after its reply (one-way: after it is queued).
    static void setTransactionObserver(std::function<void(const TransactionRecord&)> observer);
    // The next `count` transactions fail with `error` before anything is sent.
    static void failNextTransactions(status_t error, int count = 1);
    // Linking a death recipient to a proxy fails while set.
    static void setLinkToDeathFails(bool fails);
    // The local object dies: proxies of it everywhere get death notifications.
    static void killNode(const sp<IBinder>& localObject);
    // A proxy, in this domain, of `local` owned by `owner`: as if it had been sent here.
    sp<IBinder> importObject(const sp<IBinder>& local, const sp<BinderDomain>& owner);
    // Waits until every domain's queued work (one-way calls, deaths, releases) has run and
    // every dead domain's binder threads have ended.
    static void flushAll();
    // The objects the transport keeps a node for (while some domain holds a handle to one, or
    // a call to one is on its way), across all domains.
    static size_t liveNodes();
    // The handles this domain holds (none once it is dead).
    size_t handleCount() const;
    // The binder threads of all domains that have not ended, those of killed domains, and
    // those of this domain.
    static int binderThreads();
    static int deadDomainThreads();
    int threads() const;
    // The domains not yet killed.
    static size_t liveDomains();

    // ---- used by the runtime ----
    status_t transact(int32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags);
    sp<IBinder> proxyForHandle(int32_t handle);
    void releaseProxy(int32_t handle, const void* proxy);
    bool isHandleDead(int32_t handle) const;
    void post(std::function<void()> task);
    // Makes `binder`, owned by this domain, the context object (handle 0) of every domain.
    void becomeContextManager(const sp<IBinder>& binder);

    ~BinderDomain() override;

private:
    BinderDomain(const std::string& name, pid_t pid);

    struct Pool;

    std::string mName;
    pid_t mPid;
    std::atomic<uid_t> mUid;
    sp<ProcessState> mProcessState;
    Pool* mPool;
    friend struct Transport;
};

}  // namespace hardware
}  // namespace android
