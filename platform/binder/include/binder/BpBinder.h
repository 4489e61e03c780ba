// A proxy of a binder object that lives in another binder domain. Its calls travel on the
// hardware-binder transport's domains as parcel bytes with object records.
#pragma once

#include <binder/IBinder.h>

#include <mutex>
#include <vector>

namespace android {
namespace hardware {
class IBinder;
}  // namespace hardware

class BpBinder : public IBinder {
public:
    // The one proxy of a transport proxy (the same object for as long as it lives).
    static sp<BpBinder> forRemote(const sp<hardware::IBinder>& remote);

    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;

    status_t transact(uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags = 0) final;

    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0,
                           wp<DeathRecipient>* outRecipient = nullptr) override;

    BpBinder* remoteBinder() override;

    // The transport's proxy behind this one.
    const sp<hardware::IBinder>& transportBinder() const { return mRemote; }

protected:
    ~BpBinder() override;

private:
    explicit BpBinder(const sp<hardware::IBinder>& remote);

    struct Link;

    const sp<hardware::IBinder> mRemote;
    mutable std::mutex mLock;
    mutable bool mDescriptorKnown = false;
    mutable String16 mDescriptor;
    std::vector<sp<Link>> mLinks;
};

}  // namespace android
