// Connects HIDL types and interfaces to the binder transport. The embedded readers and writers
// handle the handle, memory and string fields inside a parent buffer already in the parcel, and
// the status pair carries a call's outcome. For interfaces, the descriptor string is the key that
// selects a registered constructor, either for a passthrough wrapper or for the stub that
// getOrCreateCachedBinder keeps in gBnMap. The thread pool calls forward to the state of the
// calling thread and its domain.
#define LOG_TAG "HidlSupport"

#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlPassthroughSupport.h>
#include <hidl/HidlTransportSupport.h>

#include <hwbinder/BpHwBinder.h>
#include <log/log.h>

namespace android {
namespace hardware {

hidl_binder_death_recipient::hidl_binder_death_recipient(
        const sp<hidl_death_recipient>& recipient, uint64_t cookie,
        const sp<::android::hidl::base::V1_0::IBase>& base)
    : mRecipient(recipient), mCookie(cookie), mBase(base) {}

void hidl_binder_death_recipient::binderDied(const wp<IBinder>& /*who*/) {
    // The recipient is held weakly, so one that is already gone gets no call. Clearing mBase
    // afterwards drops the interface and makes a repeated notification do nothing.
    sp<hidl_death_recipient> recipient = mRecipient.promote();
    if (recipient != nullptr && mBase != nullptr) recipient->serviceDied(mCookie, mBase);
    mBase = nullptr;
}

wp<hidl_death_recipient> hidl_binder_death_recipient::getRecipient() { return mRecipient; }

status_t readEmbeddedFromParcel(const hidl_handle& /*handle*/, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset) {
    const native_handle_t* handle;
    // The resulting pointer is not needed here; the caller gets just the status of the read.
    return parcel.readNullableEmbeddedNativeHandle(
            parentHandle, parentOffset + hidl_handle::kOffsetOfNativeHandle, &handle);
}

status_t writeEmbeddedToParcel(const hidl_handle& handle, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset) {
    return parcel->writeEmbeddedNativeHandle(
            handle.getNativeHandle(), parentHandle,
            parentOffset + hidl_handle::kOffsetOfNativeHandle);
}

status_t readEmbeddedFromParcel(const hidl_memory& memory, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset) {
    const native_handle_t* handle;
    // The handle comes before the name, the same order in which the writer puts them into the
    // parcel; change both sides together.
    status_t err = parcel.readNullableEmbeddedNativeHandle(
            parentHandle, parentOffset + hidl_memory::kOffsetOfHandle, &handle);
    if (err != OK) return err;
    return readEmbeddedFromParcel(memory.name(), parcel, parentHandle,
                                  parentOffset + hidl_memory::kOffsetOfName);
}

status_t writeEmbeddedToParcel(const hidl_memory& memory, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset) {
    status_t err = parcel->writeEmbeddedNativeHandle(
            memory.handle(), parentHandle, parentOffset + hidl_memory::kOffsetOfHandle);
    if (err != OK) return err;
    return writeEmbeddedToParcel(memory.name(), parcel, parentHandle,
                                 parentOffset + hidl_memory::kOffsetOfName);
}

status_t readEmbeddedFromParcel(const hidl_string& string, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset) {
    const void* out;
    // The length comes from the string's own size field, plus one for the terminator: for "abc"
    // the size is 3, so 4 bytes are requested and out[3] is checked.
    status_t err = parcel.readEmbeddedBuffer(string.size() + 1, nullptr, parentHandle,
                                             parentOffset + hidl_string::kOffsetOfBuffer, &out);
    if (err != OK) return err;
    // The characters must end in the terminating zero the writer sent.
    if (static_cast<const char*>(out)[string.size()] != '\0') return BAD_VALUE;
    return OK;
}

status_t writeEmbeddedToParcel(const hidl_string& string, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset) {
    return parcel->writeEmbeddedBuffer(string.c_str(), string.size() + 1, nullptr, parentHandle,
                                       parentOffset + hidl_string::kOffsetOfBuffer);
}

// The return value tells whether the parcel could be read, while *s receives the outcome the other
// side reported. A remote exception therefore still returns OK here, with the code and message in
// *s.
status_t readFromParcel(Status* s, const Parcel& parcel) {
    int32_t exception;
    status_t status = parcel.readInt32(&exception);
    if (status != OK) {
        s->setFromStatusT(status);
        return status;
    }
    // A success carries no message, so reading stops after the code.
    if (exception == Status::EX_NONE) {
        *s = Status::ok();
        return status;
    }
    const char* message = parcel.readCString();
    s->setException(exception, message != nullptr ? message : "");
    return status;
}

status_t writeToParcel(const Status& s, Parcel* parcel) {
    // A transport failure is not sent as an exception; the error itself goes back.
    if (s.exceptionCode() == Status::EX_TRANSACTION_FAILED) return s.transactionError();
    status_t status = parcel->writeInt32(s.exceptionCode());
    // Success is the bare code; the message follows just for exceptions, which is what
    // readFromParcel expects.
    if (status != OK || s.isOk()) return status;
    return parcel->writeCString(s.exceptionMessage());
}

namespace details {

Return<bool> canCastInterface(::android::hidl::base::V1_0::IBase* interface, const char* castTo,
                              bool emitError) {
    if (interface == nullptr) return false;
    // Every interface descends from IBase, so this cast is answered without calling the object,
    // which may be remote.
    if (strcmp(castTo, ::android::hidl::base::V1_0::IBase::descriptor) == 0) return true;
    bool canCast = false;
    // The callback fills canCast by reference, so the result is complete once interfaceChain has
    // returned.
    auto chainRet = interface->interfaceChain([&](const hidl_vec<hidl_string>& types) {
        for (size_t i = 0; i < types.size(); i++) {
            if (types[i] == castTo) {
                canCast = true;
                break;
            }
        }
    });
    if (!chainRet.isOk()) {
        // With emitError the caller can tell a failed call from a plain "no"; without it both come
        // back as false.
        if (emitError) return details::StatusOf<void, bool>(chainRet);
        return false;
    }
    return canCast;
}

std::string getDescriptor(::android::hidl::base::V1_0::IBase* interface) {
    if (interface == nullptr) return "";
    std::string myDescriptor{};
    auto ret = interface->interfaceDescriptor(
            [&](const hidl_string& types) { myDescriptor = types.c_str(); });
    ret.isOk();  // a dead object simply has no descriptor
    return myDescriptor;
}

sp<::android::hidl::base::V1_0::IBase> wrapPassthroughInternal(
        sp<::android::hidl::base::V1_0::IBase> iface) {
    // Null and remote interfaces pass through unchanged; a local one is wrapped, or yields null
    // when it has no descriptor or no constructor is registered for it.
    if (iface == nullptr || iface->isRemote()) return iface;
    std::string myDescriptor = getDescriptor(iface.get());
    if (myDescriptor.empty()) return nullptr;
    auto func = getBsConstructorMap().get(myDescriptor, nullptr);
    if (!func) return nullptr;
    return func(static_cast<void*>(iface.get()));
}

}  // namespace details

sp<IBinder> getOrCreateCachedBinder(::android::hidl::base::V1_0::IBase* ifacePtr) {
    if (ifacePtr == nullptr) return nullptr;
    if (ifacePtr->isRemote()) {
        auto* proxy = dynamic_cast<BpHwRefBase*>(ifacePtr);
        // A proxy already has a binder, so that one is returned and the map is not touched. A
        // remote object that does not derive from BpHwRefBase gives null.
        return proxy != nullptr ? sp<IBinder>(proxy->remote()) : nullptr;
    }
    // The descriptor is fetched before the lock is taken, so this virtual call into the interface
    // never runs while gBnMap is locked.
    std::string descriptor = details::getDescriptor(ifacePtr);
    if (descriptor.empty()) return nullptr;

    // The lock covers both lookup and insertion; otherwise two threads could each build a stub for
    // the same interface object.
    std::unique_lock<std::mutex> _lock = details::gBnMap->lock();
    // The map holds stubs weakly and does not keep them alive. Once the last strong reference is
    // gone, promote gives null and a new stub replaces the stale entry.
    wp<BHwBinder> wBnObj = details::gBnMap->getLocked(ifacePtr, nullptr);
    sp<IBinder> sBnObj = wBnObj.promote();
    if (sBnObj == nullptr) {
        auto func = details::getBnConstructorMap().get(descriptor, nullptr);
        if (!func) {
            ALOGE("No stub is registered for %s (is its interface library loaded?)",
                  descriptor.c_str());
            return nullptr;
        }
        sBnObj = func(static_cast<void*>(ifacePtr));
        if (sBnObj == nullptr) return nullptr;
        // The cast relies on registered constructors returning a BHwBinder, since it is not
        // checked at run time.
        details::gBnMap->setLocked(ifacePtr, static_cast<BHwBinder*>(sBnObj.get()));
    }
    return sBnObj;
}

void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
    // Applies to the domain the calling thread belongs to, so call it from a thread of the domain
    // being configured.
    ProcessState::self()->setThreadPoolConfiguration(maxThreads, callerWillJoin);
}

void joinRpcThreadpool() { IPCThreadState::self()->joinThreadPool(); }

void configureBinderRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
    configureRpcThreadpool(maxThreads, callerWillJoin);
}

void joinBinderRpcThreadpool() { joinRpcThreadpool(); }

}  // namespace hardware
}  // namespace android
