// Carries hwbinder calls between domains inside one process, doing there what the binder driver
// does between processes. BpHwBinder::transact() enters BinderDomain::transact(), which resolves
// the handle to a Node, copies the parcel for the target domain and posts a task to that domain's
// thread pool. A two-way caller then waits on a Pending until the reply is copied back, while
// oneway calls queue on the node. Transport::lock guards nodes, handle tables and domain states,
// and methods ending in Locked need it held. Where a Pending's mutex is held together with it, the
// Pending's mutex is taken first.
#define LOG_TAG "HwBinderTransport"

#include <hwbinder/BinderDomain.h>

#include <hwbinder/Binder.h>
#include <hwbinder/BpHwBinder.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>
#include <log/log.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace android {
namespace hardware {

namespace {
// What a thread is doing: the domain it acts for, where null means the process domain, and the
// identity of the caller it is serving. A zero tCallingPid means that no transaction is being
// served, and the calling pid and uid then come from the current domain.
thread_local BinderDomain* tDomain = nullptr;
thread_local pid_t tCallingPid = 0;
thread_local uid_t tCallingUid = 0;
// Domains created with pid 0 are numbered from here, 100000 first and 100001 next, so that they
// can be told apart by pid.
std::atomic<pid_t> gNextPid{100000};
}  // namespace

// Copies of large buffers reuse memory the process already touched: a fresh allocation of
// that size is a new mapping, and filling it costs a page fault per page.
struct TransportBuffers {
    // Smaller buffers bypass the cache. The free list is bounded both by entries and by bytes, so
    // idle memory stays limited whichever bound is reached first.
    static constexpr size_t kMinCached = 64 * 1024;
    static constexpr size_t kMaxEntries = 8;
    static constexpr size_t kMaxBytes = 64 * 1024 * 1024;
    // Under the address sanitizer every buffer is freed, so a late use of one is still caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kCaching = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kCaching = false;
#else
    static constexpr bool kCaching = true;
#endif
#else
    static constexpr bool kCaching = true;
#endif

    // A Parcel::Buffer freed while the process exits still comes here through its deleter, so the
    // cache has to outlive static destruction.
    static TransportBuffers& get() {
        static TransportBuffers* c = new TransportBuffers;  // never destroyed
        return *c;
    }

    // Returns at least `size` bytes with undefined contents: a reused buffer still holds old data,
    // so the caller has to fill what it exposes. With caching off, release() never adds to the
    // list and the search finds nothing.
    Parcel::Buffer acquire(size_t size) {
        if (size >= kMinCached) {
            std::lock_guard<std::mutex> g(mLock);
            // The smallest cached buffer that fits without wasting more than its half.
            size_t best = mFree.size();
            for (size_t i = 0; i < mFree.size(); ++i) {
                size_t cap = mFree[i].second;
                // For a 100 KiB request a 180 KiB buffer qualifies, as its half, 90, does not
                // exceed 100. A 256 KiB one has a half of 128 and is left for larger requests.
                // `best` equal to mFree.size() means that nothing has been found yet.
                if (cap >= size && cap / 2 <= size &&
                    (best == mFree.size() || cap < mFree[best].second)) {
                    best = i;
                }
            }
            if (best != mFree.size()) {
                auto [p, cap] = mFree[best];
                mFree.erase(mFree.begin() + static_cast<std::ptrdiff_t>(best));
                mBytes -= cap;
                // The deleter gets the full capacity, not the requested size. Otherwise a 180 KiB
                // buffer lent for 100 KiB would come back recorded as 100 and shrink in the
                // cache's view with each reuse.
                return Parcel::Buffer(p, Parcel::BufferDeleter{cap});
            }
        }
        if (size == 0) size = 1;  // an empty buffer still needs a distinct non-null address
        return Parcel::Buffer(new uint8_t[size], Parcel::BufferDeleter{size});
    }

    void release(uint8_t* p, size_t capacity) {
        // With three 20 MiB buffers cached, a new one of 10 MiB would make 70, so the oldest is
        // freed and the total ends at 50. Testing against kMaxBytes first ensures that dropping
        // entries can make enough room; a larger buffer would flush the whole list and still break
        // the bound.
        if (kCaching && capacity >= kMinCached && capacity <= kMaxBytes) {
            std::lock_guard<std::mutex> g(mLock);
            // Keep the most recent ones: drop the oldest until the new one fits.
            while (!mFree.empty() &&
                   (mFree.size() >= kMaxEntries || mBytes + capacity > kMaxBytes)) {
                delete[] mFree.front().first;
                mBytes -= mFree.front().second;
                mFree.erase(mFree.begin());
            }
            mFree.emplace_back(p, capacity);
            mBytes += capacity;
            return;
        }
        delete[] p;
    }

    std::mutex mLock;
    std::vector<std::pair<uint8_t*, size_t>> mFree;
    size_t mBytes = 0;
};

void Parcel::BufferDeleter::operator()(uint8_t* p) const {
    if (p != nullptr) TransportBuffers::get().release(p, capacity);
}

// Work queue and thread counts of one domain. `idle` threads wait on `work` and `running` threads
// are busy. The pool is finished only when `tasks` is empty and `running` is 0, because a task
// leaves the queue before it is executed; `quiet` signals that state.
struct BinderDomain::Pool {
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable quiet;
    std::deque<std::function<void()>> tasks;
    int idle = 0;
    int running = 0;
};

// Meeting point of a two-way caller and whoever ends its call. `done` changes to true once, under
// `m`, and the thread that sets it decides the status; a later attempt sees it and backs off.
struct Pending {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    status_t status = OK;
    Parcel reply;
};

// The transport's record of one local object. Nodes are never freed, so the raw pointers to them
// in handle tables and queued tasks stay valid after the object is gone. `refs` counts proxies
// over all domains, plus one for a context manager. `dead` is never reset, and `asyncRunning`
// tells that a task draining `async` is posted or active.
struct Node {
    BinderDomain* owner = nullptr;
    IBinder* ptr = nullptr;
    wp<IBinder> weak;
    sp<IBinder> strong;  // held while some proxy exists
    int refs = 0;
    bool dead = false;
    std::deque<std::function<void()>> async;
    bool asyncRunning = false;
};

// One entry of a domain's handle table. The proxy is held weakly so that the table does not keep
// it alive, and `raw` identifies the current proxy when an older one is being destroyed.
struct Ref {
    Node* node = nullptr;
    wp<BpHwBinder> proxy;
    const void* raw = nullptr;
};

// `refs` and `handleOf` are inverse maps, filled together in handleForLocked(). Entries outlive
// their proxies, so a node keeps the same handle in this domain. `incoming` lists the two-way
// calls this domain still owes an answer, which kill() has to wake.
struct DomainState {
    bool dead = false;
    std::map<int32_t, Ref> refs;
    std::map<Node*, int32_t> handleOf;
    int32_t nextHandle = 1;
    std::set<std::shared_ptr<Pending>> incoming;
};

struct Transport {
    std::mutex lock;
    std::map<const IBinder*, Node*> nodes;  // the current node of each local object
    std::vector<Node*> allNodes;
    Node* context = nullptr;
    std::map<const BinderDomain*, DomainState> domains;
    std::vector<sp<BinderDomain>> all;  // domains live as long as the process
    std::function<void(const TransactionRecord&)> observer;
    status_t failError = OK;
    int failCount = 0;
    std::atomic<bool> linkFails{false};

    static Transport& get() {
        static Transport* t = new Transport;
        return *t;
    }

    // operator[] inserts, so a domain not seen before gets a fresh state that is not dead.
    DomainState& state(const BinderDomain* d) { return domains[d]; }

    // `owner` matters only when a node is created: an object that already has a live node keeps
    // the domain it was first registered with.
    Node* nodeForLocked(IBinder* local, BinderDomain* owner) {
        auto it = nodes.find(local);
        // A node whose object is gone is stale: a new object may sit at the same address.
        // (The old node stays allocated: other domains' references still name it.)
        if (it != nodes.end() && it->second->weak.promote() != nullptr) return it->second;
        Node* n = new Node;
        n->owner = owner;
        n->ptr = local;
        n->weak = local;
        nodes[local] = n;
        allNodes.push_back(n);
        return n;
    }

    int32_t handleForLocked(BinderDomain* d, Node* node) {
        DomainState& s = state(d);
        auto it = s.handleOf.find(node);
        if (it != s.handleOf.end()) return it->second;
        // Handle 0 belongs to the context manager; other nodes get 1, 2, 3 in the order this
        // domain first meets them. Handles are therefore local: one node may be 1 in one domain
        // and 4 in another.
        int32_t h = (node == context) ? 0 : s.nextHandle++;
        s.refs[h].node = node;
        s.handleOf[node] = h;
        return h;
    }

    // Lookups of a handle share one proxy while it lives, so the pointers compare equal and death
    // recipients gather in one place. A new proxy is made only when the old one can no longer be
    // promoted.
    sp<IBinder> proxyLocked(BinderDomain* d, int32_t handle) {
        DomainState& s = state(d);
        auto it = s.refs.find(handle);
        if (it == s.refs.end()) {
            if (handle != 0 || context == nullptr) return nullptr;
            handleForLocked(d, context);
            it = s.refs.find(handle);
        }
        Ref& ref = it->second;
        sp<BpHwBinder> p = ref.proxy.promote();
        if (p != nullptr) return p;
        p = new BpHwBinder(d, handle);
        ref.proxy = p;
        ref.raw = p.get();
        Node* n = ref.node;
        // The count rises once per proxy created, not per lookup. The first proxy turns the weak
        // reference into a strong one, so the object stays alive for remote users even if its
        // owner lets go; releaseProxy() undoes this when the count returns to 0.
        if (++n->refs == 1 && n->strong == nullptr) n->strong = n->weak.promote();
        return p;
    }

    // Whether [offset, offset + size) lies inside `length` bytes, without wrapping around.
    static bool rangeFits(uint64_t offset, uint64_t size, uint64_t length) {
        // Adding the two could wrap. With offset 8, size 2^64 - 4 and length 16 the sum is 4 and
        // would seem to fit, whereas here the size is compared with 16 - 8 = 8 and refused.
        return offset <= length && size <= length - offset;
    }

    // Copies `src` as sent from `from` into `dst` as received in `to`.
    status_t copyLocked(const Parcel& src, BinderDomain* from, Parcel& dst, BinderDomain* to) {
        // The flat bytes are copied first and then patched object by object. For each object
        // index, newAddr holds the receiver's copy of a buffer and lengths its size, which lets
        // later objects refer to earlier ones. An error returns midway with `dst` partly filled,
        // so the caller must discard it.
        dst.mData = src.mData;
        dst.mObjects = src.mObjects;
        dst.mOps = src.mOps;
        dst.mDataPos = 0;
        std::vector<uint8_t*> newAddr(dst.mObjects.size(), nullptr);
        std::vector<size_t> lengths(dst.mObjects.size(), 0);
        for (size_t i = 0; i < dst.mObjects.size(); ++i) {
            size_t off = dst.mObjects[i];
            // The header has to lie within the data before its type can be read. Each case then
            // checks again for the full size of its own record.
            if (!rangeFits(off, sizeof(binder_object_header), dst.mData.size())) return BAD_VALUE;
            switch (dst.loadObject<binder_object_header>(off).type) {
                case BINDER_TYPE_PTR: {
                    if (!rangeFits(off, sizeof(binder_buffer_object), dst.mData.size())) return BAD_VALUE;
                    binder_buffer_object copy = dst.loadObject<binder_buffer_object>(off);
                    binder_buffer_object* obj = &copy;
                    lengths[i] = obj->length;
                    // A null buffer stays null and, with no entry in newAddr, cannot serve as a
                    // parent. A non-null buffer of length 0 still gets an address of its own,
                    // since acquire() allocates at least one byte.
                    if (obj->buffer != 0) {
                        Parcel::Buffer mem = TransportBuffers::get().acquire(obj->length);
                        if (obj->length > 0) {
                            memcpy(mem.get(), reinterpret_cast<const void*>(obj->buffer),
                                   obj->length);
                        }
                        newAddr[i] = mem.get();
                        dst.mBufferSpace.push_back(std::move(mem));
                    }
                    obj->buffer = reinterpret_cast<uintptr_t>(newAddr[i]);
                    if (obj->flags & BINDER_BUFFER_FLAG_HAS_PARENT) {
                        // A parent must come earlier in the list, so its copy exists and its
                        // length is known. The child's new address is then written into that copy,
                        // as the receiver would otherwise follow the sender's pointer. The pointer
                        // takes 8 bytes, so in a 16-byte parent the largest accepted parent_offset
                        // is 8.
                        if (obj->parent >= i || newAddr[obj->parent] == nullptr ||
                            !rangeFits(obj->parent_offset, sizeof(uint64_t),
                                       lengths[obj->parent])) {
                            return BAD_VALUE;
                        }
                        uint64_t addr = obj->buffer;
                        memcpy(newAddr[obj->parent] + obj->parent_offset, &addr, sizeof addr);
                    }
                    dst.storeObject(off, copy);
                    break;
                }
                case BINDER_TYPE_FDA: {
                    if (!rangeFits(off, sizeof(binder_fd_array_object), dst.mData.size())) return BAD_VALUE;
                    const binder_fd_array_object fdo = dst.loadObject<binder_fd_array_object>(off);
                    const binder_fd_array_object* fda = &fdo;
                    // Bounding num_fds by division first keeps the multiplication in the range
                    // check from wrapping. With 4-byte descriptors, a 16-byte parent holds at most
                    // 4 of them, and only 2 when parent_offset is 8.
                    if (fda->parent >= i || newAddr[fda->parent] == nullptr ||
                        fda->num_fds > lengths[fda->parent] / sizeof(int) ||
                        !rangeFits(fda->parent_offset, fda->num_fds * sizeof(int),
                                   lengths[fda->parent])) {
                        return BAD_VALUE;
                    }
                    uint8_t* fds = newAddr[fda->parent] + fda->parent_offset;
                    for (binder_size_t k = 0; k < fda->num_fds; ++k) {
                        int fd;
                        memcpy(&fd, fds + k * sizeof(int), sizeof fd);
                        // The receiver gets its own duplicate and the number in its buffer is
                        // replaced, so each side can close its descriptor independently. Recording
                        // each duplicate at once keeps the earlier ones known if a later one
                        // fails.
                        int nfd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
                        if (nfd < 0) return BAD_VALUE;
                        memcpy(fds + k * sizeof(int), &nfd, sizeof nfd);
                        dst.mOwnedFds.push_back(nfd);
                    }
                    break;
                }
                case BINDER_TYPE_FD: {
                    // A descriptor record (libbinder parcels): the receiver gets its own copy.
                    if (off + sizeof(binder_fd_object) > dst.mData.size()) return BAD_VALUE;
                    binder_fd_object fdo = dst.loadObject<binder_fd_object>(off);
                    int nfd = fcntl(static_cast<int>(fdo.fd), F_DUPFD_CLOEXEC, 0);
                    if (nfd < 0) return BAD_VALUE;
                    dst.mOwnedFds.push_back(nfd);
                    fdo.fd = static_cast<__u32>(nfd);
                    dst.storeObject(off, fdo);
                    break;
                }
                case BINDER_TYPE_BINDER:
                case BINDER_TYPE_HANDLE: {
                    if (!rangeFits(off, sizeof(flat_binder_object), dst.mData.size())) return BAD_VALUE;
                    flat_binder_object copy = dst.loadObject<flat_binder_object>(off);
                    flat_binder_object* obj = &copy;
                    Node* node = nullptr;
                    if (obj->hdr.type == BINDER_TYPE_BINDER) {
                        if (obj->binder == 0) break;  // null reference
                        // The object is taken from mBinders, keyed by its offset in the data; the
                        // pointer in the bytes serves only for the null test. An entry that is
                        // missing or not a local object makes the parcel invalid.
                        auto it = src.mBinders.find(off);
                        if (it == src.mBinders.end() || it->second->localBinder() == nullptr) {
                            return BAD_VALUE;
                        }
                        node = nodeForLocked(it->second.get(), from);
                    } else {
                        auto& refs = state(from).refs;
                        auto it = refs.find(static_cast<int32_t>(obj->handle));
                        if (it == refs.end()) return BAD_VALUE;
                        node = it->second.node;
                    }
                    // A reference that reaches its owner becomes the object itself, and elsewhere
                    // it becomes a handle of the receiver. If A sends its object to B, B may see
                    // handle 1; when B sends handle 1 back, A receives its own local pointer
                    // again.
                    if (node->owner == to) {
                        sp<IBinder> local = node->strong != nullptr ? node->strong
                                                                    : node->weak.promote();
                        if (local == nullptr) return DEAD_OBJECT;
                        obj->hdr.type = BINDER_TYPE_BINDER;
                        obj->binder = reinterpret_cast<uintptr_t>(local.get());
                        obj->cookie = obj->binder;
                        dst.mBinders[off] = local;
                        dst.storeObject(off, copy);
                    } else {
                        if (node->dead) return DEAD_OBJECT;
                        int32_t h = handleForLocked(to, node);
                        // The parcel holds this proxy in mBinders, which keeps the node's
                        // reference count above zero until the receiver has read it.
                        sp<IBinder> proxy = proxyLocked(to, h);
                        obj->hdr.type = BINDER_TYPE_HANDLE;
                        obj->binder = 0;
                        obj->handle = static_cast<__u32>(h);
                        obj->cookie = 0;
                        dst.mBinders[off] = proxy;
                        dst.storeObject(off, copy);
                    }
                    break;
                }
                default:
                    return BAD_TYPE;
            }
        }
        return OK;
    }

    // Callers hold `p`, so it outlives the notification made after unlocking.
    void complete(const std::shared_ptr<Pending>& p, status_t status) {
        {
            std::lock_guard<std::mutex> g(p->m);
            // Both kill() and the serving task may try to finish a call. The first one wins, and
            // the status that the caller may already be reading is left alone.
            if (p->done) return;
            p->status = status;
            p->done = true;
        }
        p->cv.notify_all();
    }
};

// ---- BinderDomain ----

BinderDomain::BinderDomain(const std::string& name, pid_t pid)
    : mName(name), mPid(pid), mUid(getuid()), mPool(new Pool) {
    // getContextObject() promotes this back reference. Being weak, it does not make the domain and
    // its ProcessState keep each other alive.
    mProcessState = new ProcessState();
    mProcessState->mDomain = this;
}

BinderDomain::~BinderDomain() = default;

// The strong reference put into Transport::all is never removed. This is what keeps the raw
// BinderDomain pointers in nodes, tasks and pool threads valid.
sp<BinderDomain> BinderDomain::create(const std::string& name, pid_t pid) {
    if (pid == 0) pid = gNextPid.fetch_add(1);
    sp<BinderDomain> d = new BinderDomain(name, pid);
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    t.all.push_back(d);
    t.state(d.get());
    return d;
}

sp<BinderDomain> BinderDomain::processDomain() {
    static BinderDomain* self = [] {
        sp<BinderDomain> d = create("process", getpid());
        return d.get();
    }();
    return self;
}

sp<BinderDomain> BinderDomain::current() {
    return tDomain != nullptr ? sp<BinderDomain>(tDomain) : processDomain();
}

sp<ProcessState> BinderDomain::processState() const { return mProcessState; }

// Saves the thread's current domain for the destructor to restore, so scopes can nest. They must
// end on the same thread, in reverse order of creation.
BinderDomain::Scope::Scope(const sp<BinderDomain>& domain) : mPrevious(tDomain) {
    tDomain = domain.get();
}

BinderDomain::Scope::~Scope() { tDomain = mPrevious.get(); }

void BinderDomain::post(std::function<void()> task) {
    Pool* pool = mPool;
    std::unique_lock<std::mutex> l(pool->lock);
    pool->tasks.push_back(std::move(task));
    // A thread is added when none is idle, with no upper bound here. It has to be counted as
    // running from the start: otherwise `running` would be 0 once it had taken its task off the
    // queue, and flushAll() could think the pool finished.
    if (pool->idle == 0) {
        ++pool->running;  // the new thread starts busy
        l.unlock();
        BinderDomain* self = this;
        std::thread([self, pool] {
            tDomain = self;
            std::unique_lock<std::mutex> l(pool->lock);
            for (;;) {
                // The queue is tested again after each wakeup, since a wait may end without a task
                // being there. Both counters are adjusted on each pass, so they stay right in that
                // case too.
                while (pool->tasks.empty()) {
                    --pool->running;
                    ++pool->idle;
                    if (pool->running == 0) pool->quiet.notify_all();
                    pool->work.wait(l);
                    --pool->idle;
                    ++pool->running;
                }
                auto fn = std::move(pool->tasks.front());
                pool->tasks.pop_front();
                l.unlock();
                fn();
                // Destroys the captures while the pool lock is free and the thread still counts as
                // running. They may hold the last reference to a proxy, whose release can post to
                // this very pool and would block on a held lock.
                fn = nullptr;
                l.lock();
            }
        }).detach();
    } else {
        // Wake the idle thread once the lock is free, so it does not block on it at once.
        l.unlock();
        pool->work.notify_one();
    }
}

void BinderDomain::runOnBinderThread(const std::function<void()>& fn) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        fn();
        // `m`, `cv` and `done` live on the waiting caller's stack. Notifying with `m` held keeps
        // that caller from waking, returning and destroying `cv` while it is still being
        // signalled.
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
}

bool BinderDomain::isDead() const {
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    return t.state(this).dead;
}

void BinderDomain::becomeContextManager(const sp<IBinder>& binder) {
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    t.context = t.nodeForLocked(binder.get(), this);
    t.context->strong = binder;  // the manager lives as long as the process
    // Stands for the permanent strong reference. When the only proxy goes away the count falls
    // from 2 to 1, so releaseProxy() does not drop the manager.
    t.context->refs++;
}

// Each notice runs on a pool thread of the domain that holds the proxy, so binderDied() finds that
// domain as the current one. Call it with Transport::lock free, because letting go of a proxy may
// take that lock.
static void deliverObituaries(std::vector<std::pair<BinderDomain*, sp<BpHwBinder>>>& list) {
    for (auto& [domain, proxy] : list) {
        sp<BpHwBinder> p = proxy;
        domain->post([p] { p->sendObituary(); });
    }
    list.clear();
}

// Marks matching nodes dead and hands the objects and proxies to the caller through `drop` and
// `obits`, to be let go after unlocking; destroying them here could re-enter the transport and
// deadlock. Waiting oneway calls are discarded. A domain that has a handle but no live proxy gets
// no notice.
static void killNodesLocked(Transport& t, const std::function<bool(Node*)>& which,
                            std::vector<sp<IBinder>>* drop,
                            std::vector<std::pair<BinderDomain*, sp<BpHwBinder>>>* obits) {
    for (Node* node : t.allNodes) {
        if (node->dead || !which(node)) continue;
        node->dead = true;
        if (node->strong != nullptr) drop->push_back(std::move(node->strong));
        node->async.clear();
        for (auto& [domain, st] : t.domains) {
            if (domain == node->owner) continue;
            auto it = st.handleOf.find(node);
            if (it == st.handleOf.end()) continue;
            sp<BpHwBinder> p = st.refs[it->second].proxy.promote();
            if (p != nullptr) obits->emplace_back(const_cast<BinderDomain*>(domain), p);
        }
    }
}

void BinderDomain::kill() {
    Transport& t = Transport::get();
    std::vector<sp<IBinder>> drop;
    std::vector<std::pair<BinderDomain*, sp<BpHwBinder>>> obits;
    std::set<std::shared_ptr<Pending>> pending;
    {
        std::lock_guard<std::mutex> g(t.lock);
        DomainState& me = t.state(this);
        if (me.dead) return;
        // Set in the same locked section that collects the waiting calls, so transact() cannot
        // register a new one in between. A second kill() returns early.
        me.dead = true;
        killNodesLocked(t, [this](Node* n) { return n->owner == this; }, &drop, &obits);
        pending.swap(me.incoming);
    }
    // Completing a call takes its Pending's mutex, and a task delivering a reply holds that mutex
    // while it takes Transport::lock. Doing this with the transport lock held would reverse the
    // order and could deadlock. The server code may still be running, but a reply it gives later
    // is dropped.
    for (auto& p : pending) t.complete(p, DEAD_OBJECT);
    deliverObituaries(obits);
    drop.clear();
}

// Kills one object while its domain lives on. A two-way call already inside the object finishes
// normally; one whose task has not yet looked the object up gets DEAD_OBJECT.
void BinderDomain::killNode(const sp<IBinder>& localObject) {
    Transport& t = Transport::get();
    std::vector<sp<IBinder>> drop;
    std::vector<std::pair<BinderDomain*, sp<BpHwBinder>>> obits;
    {
        std::lock_guard<std::mutex> g(t.lock);
        const IBinder* target = localObject.get();
        killNodesLocked(t, [target](Node* n) { return n->ptr == target; }, &drop, &obits);
    }
    deliverObituaries(obits);
    drop.clear();
}

void BinderDomain::setTransactionObserver(std::function<void(const TransactionRecord&)> observer) {
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    t.observer = std::move(observer);
}

// The next `count` calls, from whichever domain, return `error` before the handle is looked up, so
// nothing is sent and the observer is not told. A count of 0 switches this off.
void BinderDomain::failNextTransactions(status_t error, int count) {
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    t.failError = error;
    t.failCount = count;
}

void BinderDomain::setLinkToDeathFails(bool fails) { Transport::get().linkFails.store(fails); }

// Works on a snapshot of the domains so that the transport lock is free while it waits. One busy
// pool forces another pass, as its tasks may have posted to a pool already visited. Never call
// this from a pool thread: that thread counts as running, so its own pool would not become quiet.
void BinderDomain::flushAll() {
    Transport& t = Transport::get();
    for (;;) {
        std::vector<sp<BinderDomain>> all;
        {
            std::lock_guard<std::mutex> g(t.lock);
            all = t.all;
        }
        bool busy = false;
        for (auto& d : all) {
            Pool* pool = d->mPool;
            std::unique_lock<std::mutex> l(pool->lock);
            if (!pool->tasks.empty() || pool->running != 0) {
                busy = true;
                pool->quiet.wait_for(l, std::chrono::milliseconds(5), [&] {
                    return pool->tasks.empty() && pool->running == 0;
                });
            }
        }
        if (!busy) return;
    }
}

bool BinderDomain::isHandleDead(int32_t handle) const {
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    auto& refs = t.state(this).refs;
    auto it = refs.find(handle);
    // Handle 0 falls back to the context manager even if this domain has not used it yet. Another
    // unknown handle counts as dead, and so does 0 when no manager is set.
    Node* n = it == refs.end() ? (handle == 0 ? t.context : nullptr) : it->second.node;
    return n == nullptr || n->dead || t.state(n->owner).dead;
}

// Makes an object usable here without sending a parcel: its owner gets the object itself, another
// domain a proxy. Null or an object that is not local gives null.
sp<IBinder> BinderDomain::importObject(const sp<IBinder>& local, const sp<BinderDomain>& owner) {
    if (local == nullptr || local->localBinder() == nullptr) return nullptr;
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    Node* node = t.nodeForLocked(local.get(), owner.get());
    if (node->owner == this) return local;
    return t.proxyLocked(this, t.handleForLocked(this, node));
}

sp<IBinder> BinderDomain::proxyForHandle(int32_t handle) {
    Transport& t = Transport::get();
    std::lock_guard<std::mutex> g(t.lock);
    return t.proxyLocked(this, handle);
}

void BinderDomain::releaseProxy(int32_t handle, const void* proxy) {
    Transport& t = Transport::get();
    sp<IBinder> drop;
    BinderDomain* owner = nullptr;
    {
        std::lock_guard<std::mutex> g(t.lock);
        DomainState& s = t.state(this);
        auto it = s.refs.find(handle);
        if (it == s.refs.end()) return;
        Node* n = it->second.node;
        // While this proxy's destructor waited for the lock, proxyLocked() may have made a
        // successor for the same handle. Comparing with `raw` keeps the successor's entry intact.
        // The count below drops in either case, because each proxy added one for itself.
        if (it->second.raw == proxy) {
            it->second.raw = nullptr;
            it->second.proxy = nullptr;
        }
        if (--n->refs == 0 && n->strong != nullptr) {
            // Moved out instead of cleared, since the object's destructor may release proxies of
            // its own and come back for this lock.
            drop = std::move(n->strong);
            owner = n->owner;
        }
    }
    if (drop != nullptr) {
        // The owner lets go of its object on one of its own threads, as a release
        // notification from the driver would.
        if (owner != nullptr && !owner->isDead()) {
            owner->post([d = std::move(drop)]() mutable { d.clear(); });
        } else {
            drop.clear();
        }
    }
}

status_t BinderDomain::transact(int32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags) {
    Transport& t = Transport::get();
    auto request = std::make_shared<Parcel>();
    std::shared_ptr<Pending> pending;
    std::function<void(const TransactionRecord&)> observer;
    TransactionRecord rec;
    Node* node = nullptr;
    BinderDomain* target = nullptr;
    // Posted after the transport lock is released, so the woken thread does not block on it.
    std::function<void()> task;
    const bool oneway = (flags & IBinder::FLAG_ONEWAY) != 0;
    {
        std::unique_lock<std::mutex> l(t.lock);
        if (t.failCount > 0) {
            --t.failCount;
            return t.failError;
        }
        DomainState& me = t.state(this);
        auto it = me.refs.find(handle);
        node = it == me.refs.end() ? (handle == 0 ? t.context : nullptr) : it->second.node;
        if (node == nullptr || node->dead || t.state(node->owner).dead) return DEAD_OBJECT;
        target = node->owner;
        status_t err = t.copyLocked(data, this, *request, target);
        if (err != OK) {
            // The partly filled request may hold the last reference to a new proxy. Its destructor
            // takes the transport lock through releaseProxy(), so the lock has to be given up
            // first.
            l.unlock();
            request.reset();
            return err;
        }
        observer = t.observer;
        if (observer) {
            rec.fromDomain = mName;
            rec.toDomain = target->mName;
            rec.code = code;
            rec.flags = flags;
            rec.requestData = data.mData;
            rec.requestOps = data.mOps;
        }
        // The identity is fixed at sending time, so a uid changed later does not affect a call
        // that is already queued.
        pid_t caller = mPid;
        uid_t callerUid = mUid.load();
        if (oneway) {
            node->async.push_back([node, code, request, flags, caller, callerUid]() mutable {
                sp<IBinder> obj;
                {
                    Transport& tt = Transport::get();
                    std::lock_guard<std::mutex> g(tt.lock);
                    // The object is looked up when the call runs, not when it was sent. If it died
                    // in between, the call is dropped silently, as the oneway sender already got
                    // OK.
                    if (!node->dead) {
                        obj = node->strong != nullptr ? node->strong : node->weak.promote();
                    }
                }
                if (obj == nullptr) return;
                pid_t saved = tCallingPid;
                uid_t savedUid = tCallingUid;
                tCallingPid = caller;
                tCallingUid = callerUid;
                Parcel ignored;
                obj->transact(code, *request, &ignored, flags, nullptr);
                tCallingPid = saved;
                tCallingUid = savedUid;
                request.reset();
            });
            // Oneway calls to one node run one at a time in sending order. Only the call that
            // finds no drain task active posts one; three quick calls may thus lead to a single
            // task that works through three entries.
            if (!node->asyncRunning) {
                node->asyncRunning = true;
                task = [node] {
                    Transport& tt = Transport::get();
                    for (;;) {
                        std::function<void()> fn;
                        {
                            std::lock_guard<std::mutex> g(tt.lock);
                            // The flag is cleared in the same locked section as the test for an
                            // empty queue. Otherwise a call added between the two would see a
                            // drain task still active and never be run.
                            if (node->async.empty()) {
                                node->asyncRunning = false;
                                return;
                            }
                            fn = std::move(node->async.front());
                            node->async.pop_front();
                        }
                        fn();
                    }
                };
            }
        } else {
            pending = std::make_shared<Pending>();
            // Registered in the same locked section that found the target alive. So kill() either
            // makes this call fail at once or finds it in `incoming` and wakes it, and the caller
            // cannot wait forever on a dead domain.
            t.state(target).incoming.insert(pending);
            sp<BinderDomain> callerDomain = this;
            task = [node, code, request, flags, caller, callerUid, pending, target,
                    callerDomain]() {
                Transport& tt = Transport::get();
                sp<IBinder> obj;
                {
                    std::lock_guard<std::mutex> g(tt.lock);
                    if (!node->dead) {
                        obj = node->strong != nullptr ? node->strong : node->weak.promote();
                    }
                }
                if (obj == nullptr) {
                    tt.complete(pending, DEAD_OBJECT);
                    return;
                }
                pid_t saved = tCallingPid;
                uid_t savedUid = tCallingUid;
                tCallingPid = caller;
                tCallingUid = callerUid;
                bool replied = false;
                // The server may answer through this callback before its transact() returns, which
                // frees the caller early. Only the first answer counts.
                auto deliver = [&](Parcel& r) {
                    if (replied) return;
                    replied = true;
                    {
                        // Held during the copy so that kill() cannot mark the call done and let
                        // the caller go on while the reply is being written. This is where the
                        // order comes from: the Pending's mutex first, then Transport::lock.
                        std::lock_guard<std::mutex> pg(pending->m);
                        if (pending->done) return;
                        status_t st;
                        {
                            std::lock_guard<std::mutex> g(tt.lock);
                            st = tt.copyLocked(r, target, pending->reply, callerDomain.get());
                        }
                        pending->status = st;
                        pending->done = true;
                    }
                    // The task holds `pending`, so waking the caller after unlocking is safe.
                    pending->cv.notify_all();
                };
                Parcel serverReply;
                status_t err = obj->transact(code, *request, &serverReply, flags, deliver);
                // A server that did not use the callback is answered for here: its reply parcel on
                // success, the bare error otherwise. An error returned after a reply was delivered
                // is ignored.
                if (!replied) {
                    if (err == OK) {
                        deliver(serverReply);
                    } else {
                        tt.complete(pending, err);
                    }
                }
                // The pool thread goes on to other tasks, so it must not keep this caller's
                // identity.
                tCallingPid = saved;
                tCallingUid = savedUid;
            };
        }
    }
    if (task) target->post(std::move(task));
    if (oneway) {
        // OK means only that the call was queued; what the server makes of it is not reported.
        if (observer) observer(rec);
        return OK;
    }
    status_t status;
    {
        std::unique_lock<std::mutex> l(pending->m);
        pending->cv.wait(l, [&] { return pending->done; });
        status = pending->status;
    }
    {
        std::lock_guard<std::mutex> g(t.lock);
        // Finds nothing to erase if kill() has already emptied the set, which is harmless.
        t.state(target).incoming.erase(pending);
    }
    // On failure the caller's parcel is left as it was. On success the contents are swapped, not
    // copied, so the buffers stay where they are and the addresses written into them remain valid.
    if (status == OK && reply != nullptr) {
        reply->freeData();
        reply->mData.swap(pending->reply.mData);
        reply->mObjects.swap(pending->reply.mObjects);
        reply->mBinders.swap(pending->reply.mBinders);
        reply->mBufferSpace.swap(pending->reply.mBufferSpace);
        reply->mOwnedFds.swap(pending->reply.mOwnedFds);
        reply->mOps.swap(pending->reply.mOps);
        reply->mDataPos = 0;
    }
    // Called with no lock held, so an observer may itself use the transport.
    if (observer) {
        rec.status = status;
        if (status == OK && reply != nullptr) {
            rec.replyData = reply->mData;
            rec.replyOps = reply->mOps;
        }
        observer(rec);
    }
    return status;
}

// ---- BpHwBinder ----

BpHwBinder::BpHwBinder(const sp<BinderDomain>& domain, int32_t handle)
    : mDomain(domain), mHandle(handle) {}

BpHwBinder::~BpHwBinder() { mDomain->releaseProxy(mHandle, this); }

BpHwBinder* BpHwBinder::remoteBinder() { return this; }

status_t BpHwBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                              TransactCallback callback) {
    // The call leaves from the domain the proxy belongs to, whatever the thread's current domain
    // is, so the server sees that domain's pid and uid. The callback runs afterwards on the
    // calling thread, and only if there is a reply parcel to hand over.
    status_t status = mDomain->transact(mHandle, code, data, reply, flags);
    if (status == OK && callback != nullptr && reply != nullptr) callback(*reply);
    return status;
}

bool BpHwBinder::isDead() const { return mDomain->isHandleDead(mHandle); }

status_t BpHwBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie,
                                 uint32_t flags) {
    if (recipient == nullptr) return BAD_VALUE;
    if (Transport::get().linkFails.load()) return UNKNOWN_ERROR;
    std::lock_guard<std::mutex> g(mLock);
    // mLock covers both the test and the insertion. If the object dies right after the test,
    // sendObituary() has to wait for mLock and then finds the new entry, so no recipient is
    // missed.
    if (mObitsSent || isDead()) return DEAD_OBJECT;
    mObituaries.push_back({recipient, cookie, flags});
    return OK;
}

status_t BpHwBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie,
                                   uint32_t flags, wp<DeathRecipient>* outRecipient) {
    std::lock_guard<std::mutex> g(mLock);
    if (mObitsSent) return DEAD_OBJECT;
    for (auto it = mObituaries.begin(); it != mObituaries.end(); ++it) {
        // A null recipient matches by cookie alone; otherwise recipient and cookie must both
        // match. Only the first match is removed, so a recipient linked twice needs two calls.
        if ((it->recipient == recipient || (recipient == nullptr && it->cookie == cookie)) &&
            it->cookie == cookie) {
            if (outRecipient != nullptr) *outRecipient = it->recipient;
            mObituaries.erase(it);
            return OK;
        }
    }
    return NAME_NOT_FOUND;
}

// Works once per proxy. The list is taken out under mLock and the recipients are called without
// it, so binderDied() may call unlinkToDeath(), which then answers DEAD_OBJECT. Recipients that no
// longer exist are skipped.
void BpHwBinder::sendObituary() {
    std::vector<Obituary> obits;
    {
        std::lock_guard<std::mutex> g(mLock);
        if (mObitsSent) return;
        mObitsSent = true;
        obits.swap(mObituaries);
    }
    wp<IBinder> self(this);
    for (auto& o : obits) {
        sp<DeathRecipient> r = o.recipient.promote();
        if (r != nullptr) r->binderDied(self);
    }
}

// ---- ProcessState / IPCThreadState ----

sp<ProcessState> ProcessState::self() { return BinderDomain::current()->processState(); }

// Only counts the calls. Pool threads are created by BinderDomain::post() when needed, so
// transactions are served even if this is never called.
void ProcessState::startThreadPool() { mStartCalls.fetch_add(1); }

bool ProcessState::isThreadPoolStarted() const { return mStartCalls.load() > 0; }

int ProcessState::startThreadPoolCalls() const { return mStartCalls.load(); }

void ProcessState::setThreadPoolConfiguration(size_t maxThreads, bool /*callerJoinsPool*/) {
    mMaxThreads.store(maxThreads);
}

sp<IBinder> ProcessState::getContextObject(const sp<IBinder>& /*caller*/) {
    sp<BinderDomain> d = mDomain.promote();
    return d != nullptr ? d->proxyForHandle(0) : nullptr;
}

// One object serves all threads, as the caller's identity is kept in thread-local variables and
// not in it.
IPCThreadState* IPCThreadState::self() {
    static IPCThreadState* s = new IPCThreadState;
    return s;
}

pid_t IPCThreadState::getCallingPid() const {
    return tCallingPid != 0 ? tCallingPid : BinderDomain::current()->pid();
}

uid_t IPCThreadState::getCallingUid() const {
    // Tests the pid here as well, because uid 0 is a valid caller, root, and cannot mark the
    // absence of one.
    return tCallingPid != 0 ? tCallingUid : BinderDomain::current()->uid();
}

// Takes no work itself: it parks the thread until the current domain is killed. As it polls, it
// may return about 100 ms after that.
void IPCThreadState::joinThreadPool(bool /*isMain*/) {
    sp<BinderDomain> d = BinderDomain::current();
    while (!d->isDead()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace hardware
}  // namespace android
