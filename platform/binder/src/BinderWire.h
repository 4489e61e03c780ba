// How libbinder parcels and objects travel on the hardware-binder transport's domains.
#pragma once

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <hwbinder/Binder.h>
#include <hwbinder/Parcel.h>

namespace android {

// Stands for a BBinder on the transport: calls that reach it are handed to the BBinder as
// libbinder parcels. It holds the BBinder; the BBinder knows it only weakly, so it lives as
// long as the transport (a proxy somewhere) or a parcel in flight holds it.
class BinderCarrier : public hardware::BHwBinder {
public:
    static sp<BinderCarrier> of(const sp<BBinder>& binder);
    // The BBinder behind a transport object, or null when it is not a carrier.
    static sp<BBinder> binderOf(const sp<hardware::IBinder>& object);

    bool checkSubclass(const void* subclassID) const override;

protected:
    status_t onTransact(uint32_t code, const hardware::Parcel& data, hardware::Parcel* reply,
                        uint32_t flags, TransactCallback callback) override;

private:
    explicit BinderCarrier(const sp<BBinder>& binder) : mBinder(binder) {}
    const sp<BBinder> mBinder;
};

struct ParcelWire {
    // The parcel's bytes with a transport record for each object. With `view`, a parcel
    // without objects is sent from where its bytes are (`in` must then stay as it is until
    // `out` has been sent or freed).
    static status_t toTransport(const Parcel& in, hardware::Parcel* out, bool view = false);
    // A received transport parcel as a libbinder parcel that owns the received descriptors
    // and takes the received bytes; or, `borrow`ing, reads them where they are (while `in`
    // lives).
    static status_t fromTransport(hardware::Parcel& in, Parcel* out, bool borrow = false);
};

}  // namespace android
