#define LOG_TAG "Binder"

#include <binder/Binder.h>

#include <binder/BpBinder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <hwbinder/BpHwBinder.h>
#include <linux/android/binder.h>
#include <log/log.h>

#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

#include "BinderWire.h"

namespace android {

// ---- IBinder ----

IBinder::IBinder() : RefBase() {}
IBinder::~IBinder() = default;
// These defaults let a caller probe for the kind of binder: toTransport picks the record type by
// whether localBinder or remoteBinder is not null.
sp<IInterface> IBinder::queryLocalInterface(const String16& /*descriptor*/) { return nullptr; }
bool IBinder::checkSubclass(const void* /*subclassID*/) const { return false; }
BBinder* IBinder::localBinder() { return nullptr; }
BpBinder* IBinder::remoteBinder() { return nullptr; }

// ---- BBinder ----

BBinder::BBinder() = default;
BBinder::~BBinder() = default;

// The empty name is allocated once and not freed, so the reference stays valid even while static
// objects are being destroyed.
const String16& BBinder::getInterfaceDescriptor() const {
    static const String16* empty = new String16();
    return *empty;
}

bool BBinder::isBinderAlive() const { return true; }

status_t BBinder::pingBinder() { return NO_ERROR; }

BBinder* BBinder::localBinder() { return this; }

// Rewinds the request before dispatch and the reply after it, so both are read from their start.
// Pings are answered without reaching onTransact.
status_t BBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    data.setDataPosition(0);
    status_t err = code == PING_TRANSACTION ? pingBinder() : onTransact(code, data, reply, flags);
    if (reply != nullptr) reply->setDataPosition(0);
    return err;
}

status_t BBinder::onTransact(uint32_t code, const Parcel& /*data*/, Parcel* reply,
                             uint32_t /*flags*/) {
    switch (code) {
        case INTERFACE_TRANSACTION:
            if (reply == nullptr) return BAD_VALUE;
            return reply->writeString16(getInterfaceDescriptor());
        default:
            return UNKNOWN_TRANSACTION;
    }
}

status_t BBinder::linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) {
    return INVALID_OPERATION;
}

status_t BBinder::unlinkToDeath(const wp<DeathRecipient>&, void*, uint32_t,
                                wp<DeathRecipient>*) {
    return INVALID_OPERATION;
}

// ---- BpRefBase / IInterface ----

BpRefBase::BpRefBase(const sp<IBinder>& o) : mRemote(o) {}
BpRefBase::~BpRefBase() = default;

IInterface::IInterface() : RefBase() {}
IInterface::~IInterface() = default;

sp<IBinder> IInterface::asBinder(const IInterface* iface) {
    if (iface == nullptr) return nullptr;
    return const_cast<IInterface*>(iface)->onAsBinder();
}

sp<IBinder> IInterface::asBinder(const sp<IInterface>& iface) { return asBinder(iface.get()); }

// ---- BinderCarrier ----

namespace {
// The address marks a carrier, not the value: checkSubclass compares pointers, and binderOf casts
// after that match.
const int kCarrierId = 0;
// The most storage a binder thread keeps for its next reply.
constexpr size_t kKeptReplyBytes = 1 << 20;
}  // namespace

// Lookup and creation share the binder's own lock, so two threads sending the same BBinder get the
// same carrier. Once its last strong holder lets go, promote() gives null and a new carrier is
// made.
sp<BinderCarrier> BinderCarrier::of(const sp<BBinder>& binder) {
    std::lock_guard<std::mutex> g(binder->mCarrierLock);
    sp<BinderCarrier> carrier = binder->mCarrier.promote();
    if (carrier == nullptr) {
        carrier = new BinderCarrier(binder);
        binder->mCarrier = carrier;
    }
    return carrier;
}

sp<BBinder> BinderCarrier::binderOf(const sp<hardware::IBinder>& object) {
    if (object == nullptr || !object->checkSubclass(&kCarrierId)) return nullptr;
    return static_cast<BinderCarrier*>(object.get())->mBinder;
}

bool BinderCarrier::checkSubclass(const void* subclassID) const {
    return subclassID == &kCarrierId;
}

status_t BinderCarrier::onTransact(uint32_t code, const hardware::Parcel& data,
                                   hardware::Parcel* reply, uint32_t flags,
                                   TransactCallback callback) {
    // The request is read where the transport put it, while this call lasts.
    Parcel request;
    // The cast is needed because fromTransport takes the received descriptors out of `data`; the
    // bytes stay there.
    status_t err = ParcelWire::fromTransport(const_cast<hardware::Parcel&>(data), &request,
                                             true);
    if (err != NO_ERROR) return err;
    // The reply parcel of the thread's calls keeps its storage from one call to the next: a
    // large reply would otherwise take fresh memory, and fault its pages in, every time.
    static thread_local std::unique_ptr<Parcel> spare;
    // Moving `spare` out leaves it null during the call. If this thread is entered again
    // meanwhile, the inner call makes its own parcel instead of overwriting this reply.
    std::unique_ptr<Parcel> answer = spare != nullptr ? std::move(spare) : std::make_unique<Parcel>();
    err = mBinder->transact(code, request, answer.get(), flags);
    // Without a callback the bytes are copied, because the caller reads `reply` after `answer` has
    // been reset below.
    if (err == NO_ERROR && (flags & IBinder::FLAG_ONEWAY) == 0) {
        // Handed to the callback, the reply is copied for the caller before `answer` is reused.
        err = ParcelWire::toTransport(*answer, reply, callback != nullptr);
        if (err == NO_ERROR && callback != nullptr) {
            callback(*reply);
            reply->freeData();  // it refers to `answer`'s bytes
        }
    }
    // Runs when transact failed too. It drops the reply's binders and closes its owned descriptors
    // now, not at the thread's next call.
    answer->reset(kKeptReplyBytes);
    spare = std::move(answer);
    return err;
}

// ---- ParcelWire ----

status_t ParcelWire::toTransport(const Parcel& in, hardware::Parcel* out, bool view) {
    // Only the bytes written travel (a position set past them adds none).
    if (view && in.mObjects.empty()) {
        // Without objects the bytes go out unchanged. Records have to be rewritten for the
        // transport, which needs the copy made below.
        return out->setTransportView(in.data(), in.mDataSize, {}, {});
    }
    std::vector<uint8_t> bytes(in.data(), in.data() + in.mDataSize);
    std::vector<binder_size_t> offsets;
    std::map<size_t, sp<hardware::IBinder>> binders;
    for (const auto& [offset, object] : in.mObjects) {
        if (offset + sizeof(flat_binder_object) > bytes.size()) return BAD_VALUE;
        flat_binder_object rec{};
        rec.flags = FLAT_BINDER_FLAG_ACCEPTS_FDS | 0x7f;
        if (object.type == BINDER_TYPE_FD) {
            rec.hdr.type = BINDER_TYPE_FD;
            rec.handle = static_cast<__u32>(object.fd);
        } else if (object.binder == nullptr) {
            // A null binder travels as a zero pointer, which fromTransport reads back as null.
            rec.hdr.type = BINDER_TYPE_BINDER;
        } else if (BBinder* local = object.binder->localBinder()) {
            sp<BinderCarrier> carrier = BinderCarrier::of(local);
            rec.hdr.type = BINDER_TYPE_BINDER;
            rec.binder = reinterpret_cast<uintptr_t>(carrier.get());
            rec.cookie = rec.binder;
            // The record holds a raw address and the BBinder knows its carrier weakly, so this
            // reference keeps the carrier alive past this branch.
            binders[offset] = carrier;
        } else if (BpBinder* proxy = object.binder->remoteBinder()) {
            hardware::BpHwBinder* remote = proxy->transportBinder()->remoteBinder();
            if (remote == nullptr) return BAD_VALUE;
            rec.hdr.type = BINDER_TYPE_HANDLE;
            rec.handle = static_cast<__u32>(remote->handle());
            binders[offset] = proxy->transportBinder();
        } else {
            return BAD_TYPE;
        }
        memcpy(bytes.data() + offset, &rec, sizeof rec);
        offsets.push_back(offset);
    }
    return out->setTransportContents(std::move(bytes), offsets, binders);
}

status_t ParcelWire::fromTransport(hardware::Parcel& in, Parcel* out, bool borrow) {
    std::vector<int> received = in.releaseReceivedFds();
    // Claims a descriptor by setting its slot to -1. With {7, 9} received, a record for 7 leaves
    // {-1, 9}; if no record claims 9, the loop after the records closes it. A second record for 7
    // finds no slot and fails with BAD_VALUE.
    auto owned = [&](int fd) {
        for (int& r : received) {
            if (r == fd) {
                r = -1;
                return true;
            }
        }
        return false;
    };
    // The received bytes become the parcel's (the transport copied them for the receiver),
    // or are read where they are.
    std::vector<uint8_t> bytes;
    if (!borrow) bytes = in.releaseTransportData();
    const uint8_t* base = borrow ? in.data() : bytes.data();
    const size_t size = borrow ? in.dataSize() : bytes.size();
    status_t err = NO_ERROR;
    std::map<size_t, Parcel::Object> objects;
    for (binder_size_t offset : in.objects()) {
        if (err != NO_ERROR) break;
        // Subtracting avoids a sum that could wrap on a huge offset. With size 100 and 24-byte
        // records, offset 76 passes and 77 fails.
        if (offset > size || size - offset < sizeof(flat_binder_object)) {
            err = BAD_VALUE;
            break;
        }
        flat_binder_object rec;
        memcpy(&rec, base + offset, sizeof rec);
        Parcel::Object object;
        object.type = rec.hdr.type;
        switch (rec.hdr.type) {
            case BINDER_TYPE_FD:
                object.fd = static_cast<int>(rec.handle);
                object.ownsFd = owned(object.fd);
                if (!object.ownsFd) err = BAD_VALUE;
                break;
            case BINDER_TYPE_BINDER:
                if (rec.binder != 0) {
                    object.binder = BinderCarrier::binderOf(in.binderAtOffset(offset));
                    if (object.binder == nullptr) err = BAD_TYPE;
                }
                break;
            case BINDER_TYPE_HANDLE: {
                sp<hardware::IBinder> remote = in.binderAtOffset(offset);
                if (remote == nullptr) {
                    err = BAD_VALUE;
                } else {
                    // A live proxy for this transport object is reused, so a binder received twice
                    // gives the same pointer.
                    object.binder = BpBinder::forRemote(remote);
                }
                break;
            }
            default:
                err = BAD_TYPE;
                break;
        }
        if (err == NO_ERROR) objects[offset] = object;
    }
    for (int fd : received) {
        if (fd >= 0) close(fd);
    }
    if (err != NO_ERROR) {
        for (auto& [offset, object] : objects) {
            if (object.ownsFd) close(object.fd);
        }
        out->freeData();
        return err;
    }
    // The bytes go in before the objects, since borrowData and adoptData both drop the objects the
    // parcel has.
    if (borrow) {
        out->borrowData(base, size);
    } else {
        out->adoptData(std::move(bytes));
    }
    out->mObjects = std::move(objects);
    return NO_ERROR;
}

// ---- BpBinder ----

namespace {

// The weak pointer finds a live proxy. The plain one tells whose entry it is once a destructor
// runs and the weak one can no longer be promoted.
struct ProxyCache {
    std::mutex lock;
    std::map<const hardware::IBinder*, std::pair<wp<BpBinder>, const BpBinder*>> proxies;
};

ProxyCache& proxyCache() {
    // Not freed, so a proxy destroyed during static destruction can still lock the cache.
    static ProxyCache* cache = new ProxyCache;
    return *cache;
}

}  // namespace

// Hands the transport's death notification on to the recipient, naming this proxy.
struct BpBinder::Link : public hardware::IBinder::DeathRecipient {
    Link(const sp<IBinder::DeathRecipient>& r, void* c, const wp<IBinder>& w)
        : recipient(r), cookie(c), who(w) {}
    void binderDied(const wp<hardware::IBinder>& /*transport*/) override {
        // The recipient is held weakly, so one that is already gone is skipped.
        sp<IBinder::DeathRecipient> r = recipient.promote();
        if (r != nullptr) r->binderDied(who);
    }
    wp<IBinder::DeathRecipient> recipient;
    void* cookie;
    wp<IBinder> who;
};

sp<BpBinder> BpBinder::forRemote(const sp<hardware::IBinder>& remote) {
    if (remote == nullptr) return nullptr;
    ProxyCache& cache = proxyCache();
    std::lock_guard<std::mutex> g(cache.lock);
    auto& entry = cache.proxies[remote.get()];
    sp<BpBinder> proxy = entry.first.promote();
    if (proxy == nullptr) {
        proxy = new BpBinder(remote);
        entry = {proxy, proxy.get()};
    }
    return proxy;
}

BpBinder::BpBinder(const sp<hardware::IBinder>& remote) : mRemote(remote) {}

BpBinder::~BpBinder() {
    ProxyCache& cache = proxyCache();
    std::lock_guard<std::mutex> g(cache.lock);
    auto it = cache.proxies.find(mRemote.get());
    // Between this proxy's last release and the lock above, forRemote may have stored a new proxy
    // for the same transport object. Comparing with `this` leaves that newer entry in place.
    if (it != cache.proxies.end() && it->second.second == this) cache.proxies.erase(it);
}

BpBinder* BpBinder::remoteBinder() { return this; }

bool BpBinder::isBinderAlive() const {
    hardware::BpHwBinder* remote = mRemote->remoteBinder();
    return remote != nullptr && !remote->isDead();
}

status_t BpBinder::pingBinder() {
    Parcel data;
    Parcel reply;
    return transact(PING_TRANSACTION, data, &reply);
}

const String16& BpBinder::getInterfaceDescriptor() const {
    {
        // The lock is dropped while the remote is asked, so two threads may both send the query;
        // the first answer is kept. A failure is not remembered, so the next call asks again.
        std::lock_guard<std::mutex> g(mLock);
        if (mDescriptorKnown) return mDescriptor;
    }
    Parcel data;
    Parcel reply;
    status_t err = const_cast<BpBinder*>(this)->transact(INTERFACE_TRANSACTION, data, &reply);
    std::lock_guard<std::mutex> g(mLock);
    if (err == NO_ERROR && !mDescriptorKnown) {
        mDescriptor = reply.readString16();
        mDescriptorKnown = true;
    }
    return mDescriptor;
}

status_t BpBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    hardware::Parcel request;
    // `request` may refer to the bytes of `data`, which must therefore not change until the call
    // returns.
    status_t err = ParcelWire::toTransport(data, &request, true);
    if (err != NO_ERROR) return err;
    hardware::Parcel answer;
    err = mRemote->transact(code, request, &answer, flags);
    if (err != NO_ERROR || (flags & FLAG_ONEWAY) != 0 || reply == nullptr) return err;
    return ParcelWire::fromTransport(answer, reply);
}

status_t BpBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie,
                               uint32_t flags) {
    if (recipient == nullptr) return BAD_VALUE;
    sp<Link> link = new Link(recipient, cookie, wp<IBinder>(this));
    // The transport is asked first, so a refused link is not recorded in mLinks.
    status_t err = mRemote->linkToDeath(link, cookie, flags);
    if (err != NO_ERROR) return err;
    std::lock_guard<std::mutex> g(mLock);
    mLinks.push_back(link);
    return NO_ERROR;
}

status_t BpBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie,
                                 uint32_t flags, wp<DeathRecipient>* outRecipient) {
    sp<Link> link;
    {
        std::lock_guard<std::mutex> g(mLock);
        for (auto it = mLinks.begin(); it != mLinks.end(); ++it) {
            // A null recipient matches on the cookie alone. One match is removed per call, so a
            // recipient linked twice has to be unlinked twice.
            if ((*it)->cookie == cookie && (recipient == nullptr || (*it)->recipient == recipient)) {
                link = *it;
                mLinks.erase(it);
                break;
            }
        }
    }
    if (link == nullptr) return NAME_NOT_FOUND;
    // Called without mLock. The link has already left mLinks and stays out even if the transport
    // returns an error.
    status_t err = mRemote->unlinkToDeath(link, cookie, flags);
    if (outRecipient != nullptr) *outRecipient = link->recipient;
    return err;
}

}  // namespace android
