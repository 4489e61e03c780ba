// The local side of a binder object: transactions arrive at onTransact, on a binder thread of
// the domain that owns the object when they come from another domain.
#pragma once

#include <binder/IBinder.h>

#include <mutex>

namespace android {

class BinderCarrier;

class BBinder : public IBinder {
public:
    BBinder();

    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;

    status_t transact(uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags = 0) final;

    // A local object never dies: it cannot be linked to.
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0,
                           wp<DeathRecipient>* outRecipient = nullptr) override;

    BBinder* localBinder() override;

protected:
    ~BBinder() override;

    // Serves a call; the default answers the ping and interface transactions and gives
    // UNKNOWN_TRANSACTION for any other code.
    virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags = 0);

private:
    friend class BinderCarrier;
    friend struct ParcelWire;

    std::mutex mCarrierLock;
    wp<BinderCarrier> mCarrier;  // what stands for this object on the transport
};

// Base of a proxy class: holds the remote binder.
class BpRefBase : public virtual RefBase {
protected:
    explicit BpRefBase(const sp<IBinder>& o);
    ~BpRefBase() override;

public:
    IBinder* remote() const { return mRemote.get(); }

private:
    BpRefBase(const BpRefBase& o) = delete;
    BpRefBase& operator=(const BpRefBase& o) = delete;

    sp<IBinder> mRemote;
};

}  // namespace android
