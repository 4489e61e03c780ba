/*
 * Turns untyped base objects into typed interfaces and declares the controls of the RPC thread
 * pool. Both templates split on isRemote(): a remote object gets a new typed proxy on its cached
 * binder, while a local one is cast. getServiceInternal fetches the base object by descriptor and
 * instance before making that choice.
 */
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlPassthroughSupport.h>
#include <hidl/HidlSupport.h>
#include <hidl/ServiceManagement.h>
#include <hidl/Static.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>

namespace android {
namespace hardware {

void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);
void joinRpcThreadpool();

namespace details {

template <typename IChild, typename IParent, typename BpChild>
Return<sp<IChild>> castInterface(sp<IParent> parent, const char* childIndicator,
                                 bool emitError) {
    if (parent.get() == nullptr) return sp<IChild>(nullptr);
    Return<bool> canCastRet = details::canCastInterface(parent.get(), childIndicator, emitError);
    // isOk() also marks the result as looked at, so the failure may be dropped below. It reaches
    // the caller only with emitError and otherwise looks like a failed cast, a null pointer.
    if (!canCastRet.isOk()) {
        if (emitError) return details::StatusOf<bool, sp<IChild>>(canCastRet);
        return sp<IChild>(nullptr);
    }
    if (!canCastRet) return sp<IChild>(nullptr);
    if (parent->isRemote()) {
        // A proxy: make a proxy of the child interface on the same binder.
        return sp<IChild>(new BpChild(getOrCreateCachedBinder(parent.get())));
    }
    // The static cast checks nothing itself and relies on canCastInterface having answered true.
    return sp<IChild>(static_cast<IChild*>(parent.get()));
}

template <typename BpType, typename IType = typename BpType::Pure,
          typename = std::enable_if_t<std::is_same<i_tag, typename IType::_hidl_tag>::value>,
          typename = std::enable_if_t<std::is_same<bphw_tag, typename BpType::_hidl_tag>::value>>
sp<IType> getServiceInternal(const std::string& instance, bool retry, bool getStub) {
    using ::android::hidl::base::V1_0::IBase;
    sp<IBase> base = getRawServiceInternal(IType::descriptor, instance, retry, getStub);
    if (base == nullptr) return nullptr;
    if (base->isRemote()) {
        return sp<IType>(new BpType(getOrCreateCachedBinder(base.get())));
    }
    return IType::castFrom(base);
}

}  // namespace details
}  // namespace hardware
}  // namespace android
