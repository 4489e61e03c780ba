// The local side of a hardware-binder object: transactions arrive at onTransact.
#pragma once

#include <hwbinder/IBinder.h>

#include <atomic>

namespace android {
namespace hardware {

class BHwBinder : public IBinder {
public:
    BHwBinder();

    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                      TransactCallback callback = nullptr) final;

    // A local object never dies: linking always succeeds and nothing is ever delivered.
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;

    BHwBinder* localBinder() override;

    int getMinSchedulingPolicy() const { return mSchedPolicy; }
    int getMinSchedulingPriority() const { return mSchedPriority; }
    bool isRequestingSid() const { return mRequestingSid; }
    void setRequestingSid(bool requestSid) { mRequestingSid = requestSid; }

protected:
    ~BHwBinder() override;
    virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags = 0, TransactCallback callback = nullptr);

    int mSchedPolicy = 0;
    int mSchedPriority = 0;

private:
    bool mRequestingSid = false;
};

// Base of a proxy class: holds the remote binder.
class BpHwRefBase : public virtual RefBase {
protected:
    explicit BpHwRefBase(const sp<IBinder>& o);
    ~BpHwRefBase() override;

public:
    IBinder* remote() const { return mRemote.get(); }

private:
    BpHwRefBase(const BpHwRefBase& o) = delete;
    BpHwRefBase& operator=(const BpHwRefBase& o) = delete;

    sp<IBinder> mRemote;
};

}  // namespace hardware
}  // namespace android
