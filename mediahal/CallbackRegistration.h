// The registration of a client callback shared by the AV, system and proc sub-services: the
// new callback is linked to the sub-service's death recipient and becomes the current one; the
// one it replaces is unlinked, so that only the current client's death is heard.
#pragma once

#include <hidl/HidlSupport.h>
#include <utils/StrongPointer.h>

#include <mutex>

namespace yqmediahal {

// False when the link fails (the current callback stays).
template <typename Callback>
bool ReplaceCallback(std::mutex& lock, ::android::sp<Callback>& current,
                     const ::android::sp<::android::hardware::hidl_death_recipient>& recipient,
                     const ::android::sp<Callback>& cb) {
    if (cb == nullptr) return false;
    ::android::hardware::Return<bool> linked = cb->linkToDeath(recipient, 0);
    if (!linked.isOk() || !static_cast<bool>(linked)) return false;
    ::android::sp<Callback> previous;
    {
        std::lock_guard<std::mutex> g(lock);
        previous = current;
        current = cb;
    }
    if (previous != nullptr && previous != cb) {
        ::android::hardware::Return<bool> r = previous->unlinkToDeath(recipient);
        (void)r.isOk();
    }
    return true;
}

// Whether the object a death notice names is the current callback (call with its lock held).
template <typename Callback>
bool IsCurrent(const ::android::sp<Callback>& current,
               const ::android::wp<::android::hidl::base::V1_0::IBase>& who) {
    return current != nullptr &&
           static_cast<::android::hidl::base::V1_0::IBase*>(current.get()) == who.unsafe_get();
}

}  // namespace yqmediahal
