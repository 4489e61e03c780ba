// A proxy of an object that lives in another binder domain.
#pragma once

#include <hwbinder/IBinder.h>

#include <mutex>
#include <vector>

namespace android {
namespace hardware {

class BinderDomain;

class BpHwBinder : public IBinder {
public:
    BpHwBinder(const sp<BinderDomain>& domain, int32_t handle);

    int32_t handle() const { return mHandle; }

    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                      TransactCallback callback = nullptr) final;

    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;

    BpHwBinder* remoteBinder() override;

    bool isDead() const;

    // Called by the transport when the object's domain or node died.
    void sendObituary();

protected:
    ~BpHwBinder() override;

private:
    struct Obituary {
        wp<DeathRecipient> recipient;
        void* cookie;
        uint32_t flags;
    };

    sp<BinderDomain> mDomain;
    const int32_t mHandle;
    mutable std::mutex mLock;
    bool mObitsSent = false;
    std::vector<Obituary> mObituaries;
};

}  // namespace hardware
}  // namespace android
