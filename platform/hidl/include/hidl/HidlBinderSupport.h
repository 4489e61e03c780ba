// Marshalling of the HIDL value types into hardware-binder parcels, and the conversions
// between interface objects and binders.
#pragma once

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>
#include <hidl/MQDescriptor.h>
#include <hidl/Static.h>
#include <hidl/Status.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/IInterface.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hardware {

// Adapts a HIDL death recipient to the binder's death notification of one proxy.
struct hidl_binder_death_recipient : IBinder::DeathRecipient {
    hidl_binder_death_recipient(const sp<hidl_death_recipient>& recipient, uint64_t cookie,
                                const sp<::android::hidl::base::V1_0::IBase>& base);
    void binderDied(const wp<IBinder>& who) override;
    wp<hidl_death_recipient> getRecipient();

private:
    wp<hidl_death_recipient> mRecipient;
    uint64_t mCookie;
    wp<::android::hidl::base::V1_0::IBase> mBase;
};

status_t readEmbeddedFromParcel(const hidl_handle& handle, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset);
status_t writeEmbeddedToParcel(const hidl_handle& handle, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset);

status_t readEmbeddedFromParcel(const hidl_memory& memory, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset);
status_t writeEmbeddedToParcel(const hidl_memory& memory, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset);

status_t readEmbeddedFromParcel(const hidl_string& string, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset);
status_t writeEmbeddedToParcel(const hidl_string& string, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset);

template <typename T>
status_t readEmbeddedFromParcel(const hidl_vec<T>& vec, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset, size_t* handle) {
    const void* out;
    // The element count comes from the sender: its byte size must not wrap around.
    if (vec.size() > SIZE_MAX / sizeof(T)) return BAD_VALUE;
    return parcel.readNullableEmbeddedBuffer(vec.size() * sizeof(T), handle, parentHandle,
                                             parentOffset + hidl_vec<T>::kOffsetOfBuffer, &out);
}

template <typename T>
status_t writeEmbeddedToParcel(const hidl_vec<T>& vec, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset, size_t* handle) {
    return parcel->writeEmbeddedBuffer(vec.data(), sizeof(T) * vec.size(), handle, parentHandle,
                                       parentOffset + hidl_vec<T>::kOffsetOfBuffer);
}

template <typename T, MQFlavor flavor>
status_t readEmbeddedFromParcel(const MQDescriptor<T, flavor>& obj, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset) {
    size_t childHandle;
    status_t err = ::android::hardware::readEmbeddedFromParcel(
            obj.grantors(), parcel, parentHandle,
            parentOffset + MQDescriptor<T, flavor>::kOffsetOfGrantors, &childHandle);
    if (err != OK) return err;
    const native_handle_t* h;
    return parcel.readNullableEmbeddedNativeHandle(
            parentHandle, parentOffset + MQDescriptor<T, flavor>::kOffsetOfHandle, &h);
}

template <typename T, MQFlavor flavor>
status_t writeEmbeddedToParcel(const MQDescriptor<T, flavor>& obj, Parcel* parcel,
                               size_t parentHandle, size_t parentOffset) {
    size_t childHandle;
    status_t err = ::android::hardware::writeEmbeddedToParcel(
            obj.grantors(), parcel, parentHandle,
            parentOffset + MQDescriptor<T, flavor>::kOffsetOfGrantors, &childHandle);
    if (err != OK) return err;
    return parcel->writeEmbeddedNativeHandle(
            obj.handle(), parentHandle, parentOffset + MQDescriptor<T, flavor>::kOffsetOfHandle);
}

// The transport status at the head of every reply.
status_t readFromParcel(Status* status, const Parcel& parcel);
status_t writeToParcel(const Status& status, Parcel* parcel);

namespace details {
// Whether the object's interface chain names `castTo`.
Return<bool> canCastInterface(::android::hidl::base::V1_0::IBase* interface, const char* castTo,
                              bool emitError = false);
std::string getDescriptor(::android::hidl::base::V1_0::IBase* interface);
}  // namespace details

// The binder of an interface object: the proxy's remote binder, or the stub (made once with
// the constructor its interface library registered) of a local object; null when there is none.
sp<IBinder> getOrCreateCachedBinder(::android::hidl::base::V1_0::IBase* ifacePtr);

// The interface object of a received binder: the local object itself, or a new proxy.
template <typename IType, typename ProxyType, typename StubType>
sp<IType> fromBinder(const sp<IBinder>& binderIface) {
    using ::android::hidl::base::V1_0::BnHwBase;
    using ::android::hidl::base::V1_0::IBase;

    if (binderIface.get() == nullptr) return nullptr;
    if (binderIface->localBinder() == nullptr) return new ProxyType(binderIface);
    BnHwBase* stub = dynamic_cast<BnHwBase*>(binderIface->localBinder());
    if (stub == nullptr) return nullptr;
    sp<IBase> base = stub->getImpl();
    if (details::canCastInterface(base.get(), IType::descriptor)) {
        return sp<IType>(static_cast<IType*>(base.get()));
    }
    return nullptr;
}

void configureBinderRpcThreadpool(size_t maxThreads, bool callerWillJoin);
void joinBinderRpcThreadpool();

}  // namespace hardware
}  // namespace android
