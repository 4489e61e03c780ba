#define LOG_TAG "HwBinderTransport"

#include <hwbinder/BinderDomain.h>

#include <hwbinder/Binder.h>
#include <hwbinder/BpHwBinder.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>
#include <log/log.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace android {
namespace hardware {

namespace {
// The library is loaded with the program, so its thread state can sit in the static block.
#define YQ_THREAD_STATE thread_local __attribute__((tls_model("initial-exec")))
YQ_THREAD_STATE BinderDomain* tDomain = nullptr;
YQ_THREAD_STATE pid_t tCallingPid = 0;
YQ_THREAD_STATE uid_t tCallingUid = 0;
std::atomic<pid_t> gNextPid{100000};

// Threads of the transport sleep on a word of their own and are woken one at a time, so a
// hand-off costs one wake and one wait, as the driver's does.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex word");

void futexWait(std::atomic<uint32_t>* word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
}

void futexWakeOne(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
}

}  // namespace

// The transport's locks are held for a few dozen instructions at a time, by every caller and
// binder thread: one that is taken spins a little before it sleeps, since sleeping on it costs
// two system calls and a context switch each time several threads call at once.
class TransportMutex {
public:
    TransportMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mMutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~TransportMutex() { pthread_mutex_destroy(&mMutex); }
    TransportMutex(const TransportMutex&) = delete;
    TransportMutex& operator=(const TransportMutex&) = delete;
    void lock() { pthread_mutex_lock(&mMutex); }
    void unlock() { pthread_mutex_unlock(&mMutex); }
    bool try_lock() { return pthread_mutex_trylock(&mMutex) == 0; }

private:
    pthread_mutex_t mMutex;
};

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

    // Small buffers of one parcel are packed into one block, each at an 8-byte boundary and
    // with an address of its own even when empty. Under the address sanitizer each keeps its
    // own allocation, so an access past the end of one is still caught.
    static constexpr bool kPacking = kCaching;
    static constexpr size_t kMaxPacked = 4096;
    static bool packs(uint64_t length) { return length <= kMaxPacked; }
    static size_t packedSize(uint64_t length) {
        return length == 0 ? 8 : (static_cast<size_t>(length) + 7) & ~static_cast<size_t>(7);
    }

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

struct Node;

// A transaction on its way: the request as received, and for a two-way call the reply and
// its result. The caller, the binder thread serving it and a dying domain may each be the
// last to let go of it.
struct Call {
    // `state` bits: whoever completes the call first claims it; the caller may read the
    // result once it is done; the caller sleeps on the word only after setting kWaiting.
    static constexpr uint32_t kClaimed = 1;
    static constexpr uint32_t kDone = 2;
    static constexpr uint32_t kWaiting = 4;

    std::atomic<int> refs{1};
    std::atomic<uint32_t> state{0};
    uint32_t code = 0;
    uint32_t flags = 0;
    pid_t callerPid = 0;
    uid_t callerUid = 0;
    // The caller waits in transact until the call is done, so its domain outlives the call;
    // the target is held by the thread that serves the call.
    BinderDomain* caller = nullptr;
    BinderDomain* target = nullptr;
    sp<IBinder> object;  // a two-way call's object, from the caller to the serving thread
    Parcel request;
    status_t status = OK;
    Parcel reply;
    Call* next = nullptr;  // in a node's queue of one-way calls (under the transport lock)

    void acquire() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) recycle(this);
    }

    // A record for a new call: the one this thread let go of last, when there is one, so
    // its parcels' storage serves again.
    static Call* make();

private:
    static void recycle(Call* c);
};

namespace {
// Under the address sanitizer every record is freed, so a late use of one is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycleCalls = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycleCalls = false;
#else
constexpr bool kRecycleCalls = true;
#endif
#else
constexpr bool kRecycleCalls = true;
#endif

struct SpareCall {
    Call* call = nullptr;
    ~SpareCall() { delete call; }
};
YQ_THREAD_STATE SpareCall tSpare;
// The call whose caller this (binder) thread still has to wake (see Transport::finish).
YQ_THREAD_STATE Call* tOwedWake = nullptr;
YQ_THREAD_STATE int tRepliesWithin = 0;  // ReplyWithinImplementation scopes on this thread
}  // namespace

ReplyWithinImplementation::ReplyWithinImplementation() { ++tRepliesWithin; }
ReplyWithinImplementation::~ReplyWithinImplementation() { --tRepliesWithin; }

Call* Call::make() {
    Call* c = tSpare.call;
    if (c == nullptr) return new Call;
    tSpare.call = nullptr;
    return c;
}

void Call::recycle(Call* c) {
    if (!kRecycleCalls || tSpare.call != nullptr) {
        delete c;
        return;
    }
    // What the parcels hold goes now (objects, descriptors, buffers); their storage stays.
    // (Their recorded writes are replaced by the next copy into them.)
    c->request.freeData();
    c->reply.freeData();
    c->object.clear();
    c->refs.store(1, std::memory_order_relaxed);
    c->state.store(0, std::memory_order_relaxed);
    c->status = OK;
    c->next = nullptr;
    tSpare.call = c;
}

// Work for a binder thread: a call to serve, or a function.
struct PoolTask {
    Call* call = nullptr;  // owns one reference
    std::function<void()> fn;
};

// A binder thread. It sleeps on `wake` while idle; whoever hands it work stores the task
// first and then sets `wake` to kWork. When its domain dies an idle thread is woken with kEnd.
struct Worker {
    static constexpr uint32_t kWork = 1;
    static constexpr uint32_t kEnd = 2;
    std::atomic<uint32_t> wake{0};
    PoolTask task;
    Parcel reply;  // the reply parcel of the calls this thread serves

    // The record of a new thread. Records are kept for the life of the process and serve the
    // next thread when theirs ends: a waker may still touch `wake` (with a futex wake, which
    // wakes nobody then) after the thread it woke has ended.
    static Worker* make();
    static void recycle(Worker* w);
};

namespace {
std::mutex gSpareWorkersLock;
std::vector<Worker*>* gSpareWorkers = new std::vector<Worker*>;  // never destroyed
std::atomic<int> gBinderThreads{0};
std::atomic<int> gDeadDomainThreads{0};  // threads of dead domains not yet ended
}  // namespace

Worker* Worker::make() {
    {
        std::lock_guard<std::mutex> g(gSpareWorkersLock);
        if (!gSpareWorkers->empty()) {
            Worker* w = gSpareWorkers->back();
            gSpareWorkers->pop_back();
            return w;
        }
    }
    return new Worker;
}

void Worker::recycle(Worker* w) {
    w->wake.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(gSpareWorkersLock);
    gSpareWorkers->push_back(w);
}

struct Node;

struct Ref {
    Node* node = nullptr;
    wp<BpHwBinder> proxy;
    const void* raw = nullptr;  // the newest proxy of the handle
    int proxies = 0;            // proxies of the handle not yet destroyed
};

// A domain's view of the transport (under the transport lock).
struct DomainState {
    bool dead = false;
    std::map<int32_t, Ref> refs;
    std::map<Node*, int32_t> handleOf;
    int32_t nextHandle = 1;
};

struct BinderDomain::Pool {
    TransportMutex lock;
    std::condition_variable_any quiet;  // signalled when no thread of the pool is busy
    std::vector<Worker*> idle;      // the most recently idle thread last
    // Every thread of the pool: the two-way call each one serves (its task's) is what a death
    // of the domain fails.
    std::vector<Worker*> workers;
    // Tasks handed out and not yet done with (what they held let go of); flushAll waits for
    // none, and is told when it may be (it also looks every few milliseconds).
    std::atomic<int> running{0};
    std::atomic<int> flushWaiters{0};
    int threads = 0;                // threads of the pool that have not ended
    bool closing = false;           // the domain died: threads end when they are done
    DomainState state;
};

// A local object as the transport knows it while some domain holds a handle to it (or a call
// to it is on its way). It goes with the last of these, as the driver's node does.
struct Node {
    sp<BinderDomain> owner;  // a dead domain is kept while others still hold its objects
    IBinder* ptr = nullptr;
    wp<IBinder> weak;
    sp<IBinder> strong;  // held while some proxy exists
    int refs = 0;        // proxies of it, in every domain
    int pins = 0;        // handle entries naming it, one-way calls being queued, a one-way runner
    bool dead = false;
    // One-way calls not yet run, in order (linked through Call::next).
    Call* asyncHead = nullptr;
    Call* asyncTail = nullptr;
    bool asyncRunning = false;
    // Every node, for deaths (under the transport lock).
    Node* prevNode = nullptr;
    Node* nextNode = nullptr;
};

struct Transport {
    TransportMutex lock;
    std::map<const IBinder*, Node*> nodes;  // the current node of each local object
    Node* allNodes = nullptr;
    size_t nodeCount = 0;
    Node* context = nullptr;
    std::vector<sp<BinderDomain>> all;    // the living domains
    std::vector<sp<BinderDomain>> dying;  // dead domains whose threads have not all ended
    std::function<void(const TransactionRecord&)> observer;
    status_t failError = OK;
    int failCount = 0;
    std::atomic<bool> linkFails{false};

    static Transport& get() {
        static Transport* t = new Transport;
        return *t;
    }

    // Every domain's state is made with the domain and lives as long as it.
    DomainState& state(const BinderDomain* d) { return d->mPool->state; }

    Node* nodeForLocked(IBinder* local, BinderDomain* owner) {
        auto it = nodes.find(local);
        // A node whose object is gone is stale: a new object may sit at the same address.
        // (The old node stays until the handles that still name it go.)
        if (it != nodes.end() && it->second->weak.promote() != nullptr) return it->second;
        Node* n = new Node;
        n->owner = owner;
        n->ptr = local;
        n->weak = local;
        nodes[local] = n;
        n->nextNode = allNodes;
        if (allNodes != nullptr) allNodes->prevNode = n;
        allNodes = n;
        ++nodeCount;
        return n;
    }

    // A node that nothing names any more goes. (Its object, and a dead owner domain, may go
    // with it: neither takes the transport lock when it does.)
    void freeIfUnusedLocked(Node* n) {
        if (n->pins != 0 || n == context) return;
        auto it = nodes.find(n->ptr);
        if (it != nodes.end() && it->second == n) nodes.erase(it);
        if (n->prevNode != nullptr) n->prevNode->nextNode = n->nextNode;
        else allNodes = n->nextNode;
        if (n->nextNode != nullptr) n->nextNode->prevNode = n->prevNode;
        --nodeCount;
        delete n;
    }

    void unpinLocked(Node* n) {
        --n->pins;
        freeIfUnusedLocked(n);
    }

    // The handle of `node` in `d`, made when `d` has none; -1 when `d` is dead (a dead
    // domain holds nothing).
    int32_t handleForLocked(BinderDomain* d, Node* node) {
        DomainState& s = state(d);
        if (s.dead) return -1;
        auto it = s.handleOf.find(node);
        if (it != s.handleOf.end()) return it->second;
        int32_t h = 0;
        if (node != context) {
            // Handles of released references are not given out again while the counter
            // lasts; after that, the next free one.
            do {
                h = s.nextHandle;
                s.nextHandle = s.nextHandle == INT32_MAX ? 1 : s.nextHandle + 1;
            } while (s.refs.count(h) != 0);
        }
        s.refs[h].node = node;
        s.handleOf[node] = h;
        ++node->pins;
        return h;
    }

    sp<IBinder> proxyLocked(BinderDomain* d, int32_t handle) {
        DomainState& s = state(d);
        auto it = s.refs.find(handle);
        if (it == s.refs.end()) {
            if (handle != 0 || context == nullptr) return nullptr;
            if (handleForLocked(d, context) != 0) return nullptr;
            it = s.refs.find(handle);
        }
        Ref& ref = it->second;
        sp<BpHwBinder> p = ref.proxy.promote();
        if (p != nullptr) return p;
        p = new BpHwBinder(d, handle);
        ref.proxy = p;
        ref.raw = p.get();
        ++ref.proxies;
        Node* n = ref.node;
        if (++n->refs == 1 && n->strong == nullptr) n->strong = n->weak.promote();
        return p;
    }

    // One proxy fewer of `n`: the last one lets go of the object, on one of its owner's
    // threads (handed out in `drop` / `owner`, to be done once the lock is released).
    void dropProxyRefLocked(Node* n, sp<IBinder>* drop, sp<BinderDomain>* owner) {
        if (--n->refs == 0 && n->strong != nullptr) {
            *drop = std::move(n->strong);
            *owner = n->owner;
        }
    }

    // Whether [offset, offset + size) lies inside `length` bytes, without wrapping around.
    static bool rangeFits(uint64_t offset, uint64_t size, uint64_t length) {
        // Adding the two could wrap. With offset 8, size 2^64 - 4 and length 16 the sum is 4 and
        // would seem to fit, whereas here the size is compared with 16 - 8 = 8 and refused.
        return offset <= length && size <= length - offset;
    }

    // Copies `src` into `dst` as received: the bytes, the buffers (their addresses patched)
    // and the descriptors (duplicated). Needs no lock: the binder objects are left to
    // translateBindersLocked, and `*binders` says whether there are any.
    status_t copyData(const Parcel& src, Parcel& dst, bool* binders) {
        *binders = false;
        dst.mData.assign(src.data(), src.data() + src.dataSize());
        dst.mObjects = src.mObjects;
        dst.mOps = src.mOps;
        dst.mDataPos = 0;
        const size_t count = dst.mObjects.size();
        // Where each buffer went and its length, by object index.
        constexpr size_t kInline = 16;
        uint8_t* inlineAddr[kInline];
        size_t inlineLengths[kInline];
        std::vector<uint8_t*> heapAddr;
        std::vector<size_t> heapLengths;
        uint8_t** newAddr = inlineAddr;
        size_t* lengths = inlineLengths;
        if (count > kInline) {
            heapAddr.resize(count);
            heapLengths.resize(count);
            newAddr = heapAddr.data();
            lengths = heapLengths.data();
        }
        std::fill(newAddr, newAddr + count, nullptr);
        std::fill(lengths, lengths + count, 0);
        // Small buffers share one block; large ones get their own, from the cache.
        size_t smallBytes = 0;
        size_t ownBlocks = 0;
        if (TransportBuffers::kPacking) {
            for (size_t i = 0; i < count; ++i) {
                size_t off = dst.mObjects[i];
                if (!rangeFits(off, sizeof(binder_buffer_object), dst.mData.size())) continue;
                if (dst.loadObject<binder_object_header>(off).type != BINDER_TYPE_PTR) continue;
                binder_buffer_object b = dst.loadObject<binder_buffer_object>(off);
                if (b.buffer == 0) continue;
                if (TransportBuffers::packs(b.length)) {
                    smallBytes += TransportBuffers::packedSize(b.length);
                } else {
                    ++ownBlocks;
                }
            }
        }
        dst.mBufferSpace.reserve(dst.mBufferSpace.size() + ownBlocks + (smallBytes != 0));
        uint8_t* packed = nullptr;
        if (smallBytes != 0) {
            Parcel::Buffer block = TransportBuffers::get().acquire(smallBytes);
            packed = block.get();
            dst.mBufferSpace.push_back(std::move(block));
        }
        for (size_t i = 0; i < count; ++i) {
            size_t off = dst.mObjects[i];
            if (!rangeFits(off, sizeof(binder_object_header), dst.mData.size())) return BAD_VALUE;
            switch (dst.loadObject<binder_object_header>(off).type) {
                case BINDER_TYPE_PTR: {
                    if (!rangeFits(off, sizeof(binder_buffer_object), dst.mData.size())) return BAD_VALUE;
                    binder_buffer_object copy = dst.loadObject<binder_buffer_object>(off);
                    binder_buffer_object* obj = &copy;
                    lengths[i] = obj->length;
                    if (obj->buffer != 0) {
                        if (packed != nullptr && TransportBuffers::packs(obj->length)) {
                            newAddr[i] = packed;
                            packed += TransportBuffers::packedSize(obj->length);
                        } else {
                            Parcel::Buffer mem = TransportBuffers::get().acquire(obj->length);
                            newAddr[i] = mem.get();
                            dst.mBufferSpace.push_back(std::move(mem));
                        }
                        if (obj->length > 0) {
                            memcpy(newAddr[i], reinterpret_cast<const void*>(obj->buffer),
                                   obj->length);
                        }
                    }
                    obj->buffer = reinterpret_cast<uintptr_t>(newAddr[i]);
                    if (obj->flags & BINDER_BUFFER_FLAG_HAS_PARENT) {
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
                case BINDER_TYPE_HANDLE:
                    if (!rangeFits(off, sizeof(flat_binder_object), dst.mData.size())) return BAD_VALUE;
                    *binders = true;
                    break;
                default:
                    return BAD_TYPE;
            }
        }
        return OK;
    }

    // The binder objects of `src`, as sent from `from`, in `dst` (copied by copyData) as
    // received in `to`: local objects of `to` arrive as themselves, others as handles of `to`.
    status_t translateBindersLocked(const Parcel& src, BinderDomain* from, Parcel& dst,
                                    BinderDomain* to) {
        // A sender that died meanwhile holds nothing any more (nor does a dead receiver).
        if (state(from).dead || state(to).dead) return DEAD_OBJECT;
        for (binder_size_t off : dst.mObjects) {
            switch (dst.loadObject<binder_object_header>(off).type) {
                case BINDER_TYPE_BINDER:
                case BINDER_TYPE_HANDLE: {
                    if (!rangeFits(off, sizeof(flat_binder_object), dst.mData.size())) return BAD_VALUE;
                    flat_binder_object copy = dst.loadObject<flat_binder_object>(off);
                    flat_binder_object* obj = &copy;
                    Node* node = nullptr;
                    if (obj->hdr.type == BINDER_TYPE_BINDER) {
                        if (obj->binder == 0) break;  // null reference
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
                    if (node->owner == to) {
                        sp<IBinder> local = node->strong != nullptr ? node->strong
                                                                    : node->weak.promote();
                        // A node made for this copy alone is not needed.
                        freeIfUnusedLocked(node);
                        if (local == nullptr) return DEAD_OBJECT;
                        obj->hdr.type = BINDER_TYPE_BINDER;
                        obj->binder = reinterpret_cast<uintptr_t>(local.get());
                        obj->cookie = obj->binder;
                        dst.mBinders[off] = local;
                        dst.storeObject(off, copy);
                    } else {
                        int32_t h = node->dead ? -1 : handleForLocked(to, node);
                        if (h < 0) {
                            freeIfUnusedLocked(node);
                            return DEAD_OBJECT;
                        }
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
                    break;
            }
        }
        return OK;
    }

    // Completes a two-way call once: with `status`, or with a copy of `reply` for the caller.
    // Whoever calls this holds a reference to `c`, so the wake after publishing is safe.
    // The reply's bytes and buffers are copied outside the transport lock; only binder objects
    // in it take the lock. When the reply ends the call on the thread that serves it
    // (`byServer`, and not from inside the implementation, see ReplyWithinImplementation), the
    // call is complete at once but the caller's wake waits until that thread is back in its
    // pool (or calls out): the caller then finds it idle, and the two hand off to each other
    // on one CPU as a pair of threads does, rather than the caller waking a thread elsewhere.
    void finish(Call* c, status_t status, Parcel* reply, bool byServer = false) {
        if (c->state.fetch_or(Call::kClaimed, std::memory_order_acq_rel) & Call::kClaimed) return;
        if (reply != nullptr) {
            bool binders = false;
            status = copyData(*reply, c->reply, &binders);
            if (status == OK && binders) {
                std::lock_guard<TransportMutex> g(lock);
                status = translateBindersLocked(*reply, c->target, c->reply, c->caller);
            }
        }
        c->status = status;
        uint32_t before = c->state.fetch_or(Call::kDone, std::memory_order_acq_rel);
        if (!(before & Call::kWaiting)) return;  // the caller has not slept and will not now
        if (byServer && tRepliesWithin == 0 && tOwedWake == nullptr) {
            c->acquire();
            tOwedWake = c;
            return;
        }
        futexWakeOne(&c->state);
    }

    // The wake this thread owes a caller, if any (see finish).
    static void payOwedWake() {
        Call* c = tOwedWake;
        if (c == nullptr) return;
        tOwedWake = nullptr;
        futexWakeOne(&c->state);
        c->release();
    }

    // Blocks the caller until `c` is done.
    static void wait(Call* c) {
        uint32_t s = c->state.load(std::memory_order_acquire);
        while (!(s & Call::kDone)) {
            if (!(s & Call::kWaiting)) {
                if (!c->state.compare_exchange_weak(s, s | Call::kWaiting,
                                                    std::memory_order_acq_rel)) {
                    continue;
                }
                s |= Call::kWaiting;
            }
            futexWait(&c->state, s);
            s = c->state.load(std::memory_order_acquire);
        }
    }

    // Runs a call on the current (binder) thread, as the caller's identity.
    // `scratch` is the thread's reply parcel, empty on entry and left empty.
    void serve(Call* c, Parcel& scratch);
    // Runs the one-way calls queued on `node` in order, until none is left.
    void drainAsync(Node* node);
    // Hands `task` to the most recently idle binder thread of `domain`, or to a new one.
    void dispatch(BinderDomain* domain, PoolTask&& task);
    void pruneDyingLocked();
};

namespace {
// Sets the calling identity of the current thread while a call runs.
class CallingIdentity {
public:
    CallingIdentity(pid_t pid, uid_t uid) : mPid(tCallingPid), mUid(tCallingUid) {
        tCallingPid = pid;
        tCallingUid = uid;
    }
    ~CallingIdentity() {
        tCallingPid = mPid;
        tCallingUid = mUid;
    }

private:
    pid_t mPid;
    uid_t mUid;
};

// The reply callback of a call being served: the first reply goes to the caller.
struct ReplySink {
    Transport& t;
    Call* call;
    bool replied = false;
    void deliver(Parcel& reply) {
        if (replied) return;
        replied = true;
        t.finish(call, OK, &reply, true);
    }
};
}  // namespace

void Transport::serve(Call* c, Parcel& scratch) {
    sp<IBinder> obj = std::move(c->object);
    CallingIdentity identity(c->callerPid, c->callerUid);
    ReplySink sink{*this, c};
    Parcel& serverReply = scratch;
    status_t err = obj->transact(c->code, c->request, &serverReply, c->flags,
                                 [&sink](Parcel& r) { sink.deliver(r); });
    if (!sink.replied) {
        if (err == OK) {
            sink.deliver(serverReply);
        } else {
            finish(c, err, nullptr, true);
        }
    }
    // What the reply holds goes now; its storage serves the thread's next reply.
    serverReply.freeData();
    serverReply.mOps.clear();
}

void Transport::drainAsync(Node* node) {
    for (;;) {
        Call* c = nullptr;
        sp<IBinder> obj;
        {
            std::lock_guard<TransportMutex> g(lock);
            if (node->asyncHead == nullptr) {
                node->asyncRunning = false;
                unpinLocked(node);  // the runner's hold
                return;
            }
            c = node->asyncHead;
            node->asyncHead = c->next;
            if (node->asyncHead == nullptr) node->asyncTail = nullptr;
            c->next = nullptr;
            if (!node->dead) obj = node->strong != nullptr ? node->strong : node->weak.promote();
        }
        if (obj != nullptr) {
            CallingIdentity identity(c->callerPid, c->callerUid);
            Parcel ignored;
            obj->transact(c->code, c->request, &ignored, c->flags, nullptr);
        }
        obj.clear();
        c->release();
    }
}

// ---- BinderDomain ----

BinderDomain::BinderDomain(const std::string& name, pid_t pid)
    : mName(name), mPid(pid), mUid(getuid()), mPool(new Pool) {
    // getContextObject() promotes this back reference. Being weak, it does not make the domain and
    // its ProcessState keep each other alive.
    mProcessState = new ProcessState();
    mProcessState->mDomain = this;
}

// Only a dead domain goes (the transport holds every living one), once nothing names it:
// its table is empty and its threads have ended.
BinderDomain::~BinderDomain() { delete mPool; }

// Forgets the dead domains whose threads have all ended (the transport lock held).
void Transport::pruneDyingLocked() {
    for (size_t i = 0; i < dying.size();) {
        BinderDomain::Pool* pool = dying[i]->mPool;
        bool ended;
        {
            std::lock_guard<TransportMutex> g(pool->lock);
            ended = pool->threads == 0;
        }
        if (ended) {
            dying[i] = std::move(dying.back());
            dying.pop_back();
        } else {
            ++i;
        }
    }
}

sp<BinderDomain> BinderDomain::create(const std::string& name, pid_t pid) {
    if (pid == 0) pid = gNextPid.fetch_add(1);
    sp<BinderDomain> d = new BinderDomain(name, pid);
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    t.all.push_back(d);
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

BinderDomain::Scope::Scope(const sp<BinderDomain>& domain) : mPrevious(tDomain), mCurrent(domain) {
    tDomain = domain.get();
}

BinderDomain::Scope::~Scope() { tDomain = mPrevious.get(); }

namespace {
// The binder thread that last served a call of this thread, and its pool. A caller prefers
// it when it is idle: a caller and its binder thread then hand off to each other the way a
// pair of threads does, which the scheduler keeps on one CPU, rather than waking whichever
// thread went idle last, wherever it ran. (Only compared, never followed: the record may
// serve another thread by now.)
YQ_THREAD_STATE const void* tLastPool = nullptr;
YQ_THREAD_STATE const Worker* tLastWorker = nullptr;

// Runs the thread's task. A call stays the task (and keeps its reference) until the thread
// counts itself idle, so that a death of the domain finds it until then.
void runTask(PoolTask& task, Parcel& scratch) {
    if (task.call != nullptr) {
        Transport::get().serve(task.call, scratch);
    } else {
        task.fn();
        task.fn = nullptr;  // what the task holds goes on this thread, before it counts as idle
    }
}
}  // namespace

void Transport::dispatch(BinderDomain* domain, PoolTask&& task) {
    BinderDomain::Pool* pool = domain->mPool;
    std::unique_lock<TransportMutex> l(pool->lock);
    if (pool->closing && task.call != nullptr) {
        // The domain died after the call was let through: it fails as one in progress would.
        l.unlock();
        finish(task.call, DEAD_OBJECT, nullptr);
        task.call->release();
        return;
    }
    pool->running.fetch_add(1, std::memory_order_relaxed);
    if (!pool->idle.empty()) {
        if (tLastPool == pool && pool->idle.back() != tLastWorker) {
            for (size_t i = pool->idle.size() - 1; i-- > 0;) {
                if (pool->idle[i] == tLastWorker) {
                    std::swap(pool->idle[i], pool->idle.back());
                    break;
                }
            }
        }
        Worker* w = pool->idle.back();
        pool->idle.pop_back();
        tLastPool = pool;
        tLastWorker = w;
        w->task = std::move(task);
        w->wake.store(Worker::kWork, std::memory_order_release);
        // Woken after unlocking, so the thread does not block on the lock at once. (The
        // record outlives its thread, see Worker::make.)
        l.unlock();
        futexWakeOne(&w->wake);
        return;
    }
    // A new thread, also for a dead domain (work handed to it before it died must still
    // run; the thread ends after it).
    ++pool->threads;
    if (pool->closing) gDeadDomainThreads.fetch_add(1, std::memory_order_relaxed);
    Worker* w = Worker::make();
    w->task = std::move(task);
    pool->workers.push_back(w);
    tLastPool = pool;
    tLastWorker = w;
    l.unlock();
    gBinderThreads.fetch_add(1, std::memory_order_relaxed);
    std::thread([self = sp<BinderDomain>(domain), pool, w]() mutable {
        tDomain = self.get();
        for (;;) {
            runTask(w->task, w->reply);
            bool end = false;
            Call* served = nullptr;
            {
                std::lock_guard<TransportMutex> g(pool->lock);
                served = w->task.call;
                w->task.call = nullptr;
                if (pool->closing) {
                    end = true;
                    pool->workers.erase(
                            std::find(pool->workers.begin(), pool->workers.end(), w));
                } else {
                    w->wake.store(0, std::memory_order_relaxed);
                    pool->idle.push_back(w);
                }
            }
            Transport::payOwedWake();
            if (served != nullptr) served->release();
            if (pool->running.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
                pool->flushWaiters.load(std::memory_order_acquire) > 0) {
                pool->quiet.notify_all();
            }
            if (end) break;
            uint32_t wake;
            while ((wake = w->wake.load(std::memory_order_acquire)) == 0) futexWait(&w->wake, 0);
            if (wake == Worker::kEnd) break;  // the domain died (and let go of this record)
        }
        // Only a dead domain's threads end. The list of dying domains holds the domain until
        // its last thread is counted out, and lets go of it then (see flushAll), so that the
        // domain is gone by the time its threads are.
        tDomain = nullptr;
        Worker::recycle(w);
        gBinderThreads.fetch_sub(1, std::memory_order_relaxed);
        {
            Transport& t = Transport::get();
            std::lock_guard<TransportMutex> g(t.lock);
            if (std::find(t.dying.begin(), t.dying.end(), self) == t.dying.end()) {
                t.dying.push_back(self);
            }
        }
        self.clear();
        std::lock_guard<TransportMutex> g(pool->lock);
        --pool->threads;
        gDeadDomainThreads.fetch_sub(1, std::memory_order_relaxed);
        pool->quiet.notify_all();
    }).detach();
}

void BinderDomain::post(std::function<void()> task) {
    PoolTask t;
    t.fn = std::move(task);
    Transport::get().dispatch(this, std::move(t));
}

void BinderDomain::runOnBinderThread(const std::function<void()>& fn) {
    Transport::payOwedWake();
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        fn();
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
}

bool BinderDomain::isDead() const {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    return t.state(this).dead;
}

void BinderDomain::becomeContextManager(const sp<IBinder>& binder) {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    t.context = t.nodeForLocked(binder.get(), this);
    t.context->strong = binder;  // the manager lives as long as the process
    t.context->refs++;
}

static void deliverObituaries(std::vector<std::pair<sp<BinderDomain>, sp<BpHwBinder>>>& list) {
    for (auto& [domain, proxy] : list) {
        sp<BpHwBinder> p = proxy;
        domain->post([p] { p->sendObituary(); });
    }
    list.clear();
}

// The owner lets go of its object on one of its own threads, as a release notification from
// the driver would; a dead owner's object goes at once.
static void releaseOnOwner(const sp<BinderDomain>& owner, sp<IBinder> object) {
    if (owner != nullptr && !owner->isDead()) {
        owner->post([d = std::move(object)]() mutable { d.clear(); });
    } else {
        object.clear();
    }
}

// What a death lets go of, handed out of the transport lock to be let go of once it is
// released: releasing a queued call's parcel may drop the last reference to a proxy, and that
// takes the lock; an object's release runs on its owner's threads.
struct Released {
    std::vector<sp<IBinder>> drop;
    std::vector<std::pair<sp<BinderDomain>, sp<IBinder>>> dropOnOwner;
    std::vector<Call*> calls;
    std::vector<std::pair<sp<BinderDomain>, sp<BpHwBinder>>> obits;

    void run() {
        for (Call* c : calls) c->release();
        calls.clear();
        deliverObituaries(obits);
        for (auto& [owner, object] : dropOnOwner) releaseOnOwner(owner, std::move(object));
        dropOnOwner.clear();
        drop.clear();
    }
};

// Marks the nodes chosen by `which` dead: their queued one-way calls are dropped and every
// living domain's proxy of them gets its death notification.
static void killNodesLocked(Transport& t, const std::function<bool(Node*)>& which,
                            Released* out) {
    for (Node* node = t.allNodes; node != nullptr; node = node->nextNode) {
        if (node->dead || !which(node)) continue;
        node->dead = true;
        if (node->strong != nullptr) out->drop.push_back(std::move(node->strong));
        for (Call* c = node->asyncHead; c != nullptr;) {
            Call* next = c->next;
            c->next = nullptr;
            out->calls.push_back(c);
            c = next;
        }
        node->asyncHead = node->asyncTail = nullptr;
        // (The runner, when one is on its way, finds the queue empty.)
        for (const sp<BinderDomain>& domain : t.all) {
            if (domain == node->owner) continue;
            DomainState& st = t.state(domain.get());
            auto it = st.handleOf.find(node);
            if (it == st.handleOf.end()) continue;
            sp<BpHwBinder> p = st.refs[it->second].proxy.promote();
            if (p != nullptr) out->obits.emplace_back(domain, p);
        }
    }
}

void BinderDomain::kill() {
    Transport& t = Transport::get();
    Released released;
    std::vector<Call*> pending;
    sp<BinderDomain> self(this);
    {
        std::lock_guard<TransportMutex> g(t.lock);
        DomainState& me = t.state(this);
        if (me.dead) return;
        me.dead = true;
        // Forgotten by the transport; kept while its threads end.
        auto it = std::find(t.all.begin(), t.all.end(), self);
        if (it != t.all.end()) t.all.erase(it);
        t.pruneDyingLocked();
        t.dying.push_back(self);
        killNodesLocked(t, [this](Node* n) { return n->owner == this; }, &released);
        // What it held goes, as the driver drops a dead process's references: its proxies
        // are dead from now on, and an object that only it held is released by its owner.
        for (auto& [handle, ref] : me.refs) {
            Node* n = ref.node;
            for (; ref.proxies > 0; --ref.proxies) {
                sp<IBinder> drop;
                sp<BinderDomain> owner;
                t.dropProxyRefLocked(n, &drop, &owner);
                if (drop != nullptr) released.dropOnOwner.emplace_back(owner, std::move(drop));
            }
        }
        std::vector<Node*> held;
        held.reserve(me.refs.size());
        for (auto& [handle, ref] : me.refs) held.push_back(ref.node);
        me.refs.clear();
        me.handleOf.clear();
        for (Node* n : held) t.unpinLocked(n);
    }
    // Calls it serves (or was handed) fail now; a call let through before the death and
    // handed to it after fails there (see dispatch). Its idle threads end now, the busy ones
    // when they are done.
    {
        std::lock_guard<TransportMutex> g(mPool->lock);
        mPool->closing = true;
        gDeadDomainThreads.fetch_add(mPool->threads, std::memory_order_relaxed);
        for (Worker* w : mPool->workers) {
            if (w->task.call == nullptr) continue;
            w->task.call->acquire();
            pending.push_back(w->task.call);
        }
        for (Worker* w : mPool->idle) {
            mPool->workers.erase(std::find(mPool->workers.begin(), mPool->workers.end(), w));
            w->wake.store(Worker::kEnd, std::memory_order_release);
            futexWakeOne(&w->wake);
        }
        mPool->idle.clear();
    }
    for (Call* c : pending) {
        t.finish(c, DEAD_OBJECT, nullptr);
        c->release();
    }
    released.run();
}

void BinderDomain::killNode(const sp<IBinder>& localObject) {
    Transport& t = Transport::get();
    Released released;
    {
        std::lock_guard<TransportMutex> g(t.lock);
        const IBinder* target = localObject.get();
        killNodesLocked(t, [target](Node* n) { return n->ptr == target; }, &released);
    }
    released.run();
}

void BinderDomain::setTransactionObserver(std::function<void(const TransactionRecord&)> observer) {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    t.observer = std::move(observer);
}

void BinderDomain::failNextTransactions(status_t error, int count) {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    t.failError = error;
    t.failCount = count;
}

void BinderDomain::setLinkToDeathFails(bool fails) { Transport::get().linkFails.store(fails); }

void BinderDomain::flushAll() {
    Transport::payOwedWake();
    Transport& t = Transport::get();
    for (;;) {
        std::vector<sp<BinderDomain>> all, dying;
        {
            std::lock_guard<TransportMutex> g(t.lock);
            t.pruneDyingLocked();
            all = t.all;
            dying = t.dying;
        }
        bool busy = false;
        for (auto& d : all) {
            Pool* pool = d->mPool;
            std::unique_lock<TransportMutex> l(pool->lock);
            if (pool->running.load(std::memory_order_acquire) != 0) {
                busy = true;
                pool->flushWaiters.fetch_add(1, std::memory_order_acq_rel);
                pool->quiet.wait_for(l, std::chrono::milliseconds(5), [&] {
                    return pool->running.load(std::memory_order_acquire) == 0;
                });
                pool->flushWaiters.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        // Dead domains' threads end, and the domains are let go of (on the next round).
        for (auto& d : dying) {
            Pool* pool = d->mPool;
            std::unique_lock<TransportMutex> l(pool->lock);
            busy = true;
            pool->quiet.wait_for(l, std::chrono::milliseconds(5),
                                 [&] { return pool->threads == 0; });
        }
        dying.clear();
        if (!busy) return;
    }
}

size_t BinderDomain::liveNodes() {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    return t.nodeCount;
}

size_t BinderDomain::handleCount() const {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    return t.state(this).refs.size();
}

int BinderDomain::binderThreads() { return gBinderThreads.load(std::memory_order_relaxed); }

int BinderDomain::deadDomainThreads() {
    return gDeadDomainThreads.load(std::memory_order_relaxed);
}

int BinderDomain::threads() const {
    std::lock_guard<TransportMutex> g(mPool->lock);
    return mPool->threads;
}

size_t BinderDomain::liveDomains() {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    return t.all.size();
}

bool BinderDomain::isHandleDead(int32_t handle) const {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    const DomainState& me = t.state(this);
    if (me.dead) return true;
    auto it = me.refs.find(handle);
    Node* n = it == me.refs.end() ? (handle == 0 ? t.context : nullptr) : it->second.node;
    return n == nullptr || n->dead || t.state(n->owner.get()).dead;
}

sp<IBinder> BinderDomain::importObject(const sp<IBinder>& local, const sp<BinderDomain>& owner) {
    if (local == nullptr || local->localBinder() == nullptr) return nullptr;
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    Node* node = t.nodeForLocked(local.get(), owner.get());
    if (node->owner == this) {
        t.freeIfUnusedLocked(node);
        return local;
    }
    int32_t h = t.handleForLocked(this, node);
    if (h < 0) {
        t.freeIfUnusedLocked(node);
        return nullptr;
    }
    return t.proxyLocked(this, h);
}

sp<IBinder> BinderDomain::proxyForHandle(int32_t handle) {
    Transport& t = Transport::get();
    std::lock_guard<TransportMutex> g(t.lock);
    if (t.state(this).dead) return nullptr;
    return t.proxyLocked(this, handle);
}

void BinderDomain::releaseProxy(int32_t handle, const void* proxy) {
    Transport& t = Transport::get();
    sp<IBinder> drop;
    sp<BinderDomain> owner;
    {
        std::lock_guard<TransportMutex> g(t.lock);
        DomainState& s = t.state(this);
        auto it = s.refs.find(handle);
        if (it == s.refs.end()) return;  // released when this domain died
        Ref& ref = it->second;
        Node* n = ref.node;
        if (ref.raw == proxy) {
            ref.raw = nullptr;
            ref.proxy = nullptr;
        }
        t.dropProxyRefLocked(n, &drop, &owner);
        if (--ref.proxies == 0) {
            // The handle goes with its last proxy, and the node with its last handle.
            s.handleOf.erase(n);
            s.refs.erase(it);
            t.unpinLocked(n);
        }
    }
    if (drop != nullptr) releaseOnOwner(owner, std::move(drop));
}

status_t BinderDomain::transact(int32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags) {
    Transport& t = Transport::get();
    Transport::payOwedWake();  // a binder thread calling out after its reply
    const bool oneway = (flags & IBinder::FLAG_ONEWAY) != 0;
    Call* call = Call::make();  // the caller's reference
    call->code = code;
    call->flags = flags;
    call->callerPid = mPid;
    call->callerUid = mUid.load();
    call->caller = this;
    std::function<void(const TransactionRecord&)> observer;
    TransactionRecord rec;
    // Handed to the target's pool after the transport lock is released, so the woken thread
    // does not block on it.
    PoolTask task;
    BinderDomain* target = nullptr;
    Node* node = nullptr;
    {
        std::unique_lock<TransportMutex> l(t.lock);
        status_t err = OK;
        if (t.failCount > 0) {
            --t.failCount;
            err = t.failError;
        } else {
            DomainState& me = t.state(this);
            auto it = me.refs.find(handle);
            node = it == me.refs.end() ? (handle == 0 ? t.context : nullptr) : it->second.node;
            if (me.dead || node == nullptr || node->dead || t.state(node->owner.get()).dead) {
                err = DEAD_OBJECT;
            }
        }
        if (err == OK) {
            target = node->owner.get();
            call->target = target;
            if (oneway) {
                ++node->pins;  // until the call is queued on it
            } else {
                call->object = node->strong != nullptr ? node->strong : node->weak.promote();
                if (call->object == nullptr) err = DEAD_OBJECT;
            }
        }
        if (err != OK) {
            l.unlock();
            call->release();
            return err;
        }
        observer = t.observer;
        if (observer) {
            rec.fromDomain = mName;
            rec.toDomain = target->mName;
            rec.code = code;
            rec.flags = flags;
            rec.requestData.assign(data.data(), data.data() + data.dataSize());
            rec.requestOps = data.mOps;
        }
    }
    // The bytes and buffers are copied outside the transport lock, which only the binder
    // objects in them (and a one-way call's queue) need.
    bool binders = false;
    status_t err = t.copyData(data, call->request, &binders);
    if (oneway || (err == OK && binders)) {
        std::lock_guard<TransportMutex> g(t.lock);
        if (err == OK && binders) err = t.translateBindersLocked(data, this, call->request, target);
        if (oneway) {
            if (err == OK && node->dead) err = DEAD_OBJECT;
            if (err == OK) {
                // The queue takes the caller's reference; the node stays while a runner is on
                // its way (the runner's hold).
                if (node->asyncTail != nullptr) node->asyncTail->next = call;
                else node->asyncHead = call;
                node->asyncTail = call;
                call = nullptr;
                if (!node->asyncRunning) {
                    node->asyncRunning = true;
                    ++node->pins;
                    task.fn = [node] { Transport::get().drainAsync(node); };
                }
            }
            t.unpinLocked(node);  // the call's own hold
        }
    }
    if (err != OK) {
        call->release();
        return err;
    }
    if (oneway) {
        if (task.fn) t.dispatch(target, std::move(task));
        if (observer) observer(rec);
        return OK;
    }
    call->acquire();
    task.call = call;
    t.dispatch(target, std::move(task));
    Transport::wait(call);
    status_t status = call->status;
    if (status == OK && reply != nullptr) {
        // Copied, so that the record keeps its storage for the next call.
        Parcel& got = call->reply;
        reply->freeData();
        reply->mData = got.mData;
        reply->mObjects = got.mObjects;
        reply->mBinders.swap(got.mBinders);
        reply->mBufferSpace.swap(got.mBufferSpace);
        reply->mOwnedFds.swap(got.mOwnedFds);
        reply->mOps.swap(got.mOps);
        reply->mDataPos = 0;
    }
    call->release();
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
