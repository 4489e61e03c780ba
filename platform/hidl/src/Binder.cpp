/*
 * Supplies the base behaviour of local binder objects and of proxy holders. A call on a local
 * object enters transact, which rewinds the request, runs the virtual onTransact and passes the
 * reply on to the caller's callback; a call that reaches the base onTransact ends in
 * UNKNOWN_TRANSACTION. A proxy holder keeps a strong reference to its remote binder.
 */
#include <hwbinder/Binder.h>

#include <hwbinder/BpHwBinder.h>
#include <hwbinder/IInterface.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hardware {

IBinder::IBinder() : RefBase() {}
IBinder::~IBinder() = default;
bool IBinder::checkSubclass(const void* /*subclassID*/) const { return false; }
BHwBinder* IBinder::localBinder() { return nullptr; }
BpHwBinder* IBinder::remoteBinder() { return nullptr; }

BHwBinder::BHwBinder() = default;
BHwBinder::~BHwBinder() = default;

BHwBinder* BHwBinder::localBinder() { return this; }

status_t BHwBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                             TransactCallback callback) {
    data.setDataPosition(0);
    // The wrapper rewinds the reply so that the callback reads from position 0 wherever onTransact
    // left it; a caller without a callback is simply skipped.
    return onTransact(code, data, reply, flags, [&](Parcel& replyParcel) {
        replyParcel.setDataPosition(0);
        if (callback != nullptr) callback(replyParcel);
    });
}

status_t BHwBinder::onTransact(uint32_t /*code*/, const Parcel& /*data*/, Parcel* /*reply*/,
                               uint32_t /*flags*/, TransactCallback /*callback*/) {
    return UNKNOWN_TRANSACTION;
}

status_t BHwBinder::linkToDeath(const sp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                                uint32_t /*flags*/) {
    return INVALID_OPERATION;
}

status_t BHwBinder::unlinkToDeath(const wp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                                  uint32_t /*flags*/, wp<DeathRecipient>* /*outRecipient*/) {
    return INVALID_OPERATION;
}

BpHwRefBase::BpHwRefBase(const sp<IBinder>& o) : mRemote(o) {}
BpHwRefBase::~BpHwRefBase() = default;

IInterface::IInterface() : RefBase() {}
IInterface::~IInterface() = default;

sp<IBinder> IInterface::asBinder(const IInterface* iface) {
    if (iface == nullptr) return nullptr;
    // onAsBinder is not const, hence the cast; the raw pointer it returns becomes a strong
    // reference here.
    return const_cast<IInterface*>(iface)->onAsBinder();
}

}  // namespace hardware
}  // namespace android
