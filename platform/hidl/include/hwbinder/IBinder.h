// A hardware-binder object: local (BHwBinder) or a proxy of a remote one (BpHwBinder).
#pragma once

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <functional>

namespace android {
namespace hardware {

class BHwBinder;
class BpHwBinder;
class Parcel;

// While one lives on a thread, a reply that the thread hands to a transaction's callback comes
// from inside the implementation, which goes on running after it: the caller is woken at once.
// Any other reply ends the call, and the transport wakes the caller as its binder thread goes
// back to its pool. The generated stubs mark the replies of result callbacks so.
class ReplyWithinImplementation {
public:
    ReplyWithinImplementation();
    ~ReplyWithinImplementation();
    ReplyWithinImplementation(const ReplyWithinImplementation&) = delete;
    ReplyWithinImplementation& operator=(const ReplyWithinImplementation&) = delete;
};

class IBinder : public virtual RefBase {
public:
    using TransactCallback = std::function<void(Parcel&)>;

    enum {
        FIRST_CALL_TRANSACTION = 0x00000001,
        LAST_CALL_TRANSACTION = 0x0effffff,
        FLAG_ONEWAY = 0x00000001,
        FLAG_CLEAR_BUF = 0x00000020,
    };

    IBinder();

    // Sends a transaction. A two-way call blocks until `callback` has seen the reply.
    virtual status_t transact(uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags = 0, TransactCallback callback = nullptr) = 0;

    class DeathRecipient : public virtual RefBase {
    public:
        virtual void binderDied(const wp<IBinder>& who) = 0;
    };

    virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0) = 0;
    virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                   uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) = 0;

    virtual bool checkSubclass(const void* subclassID) const;

    virtual BHwBinder* localBinder();
    virtual BpHwBinder* remoteBinder();

protected:
    virtual ~IBinder();
};

}  // namespace hardware
}  // namespace android

// Proxies and stubs that include this header expect the local binder class too.
#include <hwbinder/Binder.h>
