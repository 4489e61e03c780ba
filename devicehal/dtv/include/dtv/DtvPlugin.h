// The interface between the DTV HAL and a DTV plug-in library.
//
// A plug-in is a shared library that exports "createInstance" (no arguments, returns the plug-in
// object or null) and "destroyInstance". The host uses the plug-in object's virtual table by
// position: six operations it never calls, then invoke, the lowest and the highest command id the
// plug-in serves, and setCallback. The host's callback object has two destructor slots and then
// notify. The declarations below keep exactly that order; do not insert virtual functions.
#pragma once

#include <cstdint>

#include <binder/Parcel.h>

namespace android {

class IPluginCallback {
public:
    virtual ~IPluginCallback() {}
    // An event or request of the plug-in for the host's clients. `request` may be null or empty;
    // `reply` (may be null) receives the clients' answers one after the other, at position 0.
    virtual int32_t notify(int32_t msg, int32_t ext1, int32_t ext2, int32_t ext3,
                           const Parcel* request, Parcel* reply) = 0;
};

class IDtvPlugin {
public:
    // Slots the host never calls; what they do is the plug-in's affair.
    virtual int32_t reserved0() = 0;
    virtual int32_t reserved1() = 0;
    virtual int32_t reserved2() = 0;
    virtual int32_t reserved3() = 0;
    virtual int32_t reserved4() = 0;
    virtual int32_t reserved5() = 0;
    // Runs one request (positioned at its command id) and writes the answer into `reply`.
    virtual int32_t invoke(const Parcel& request, Parcel* reply) = 0;
    virtual int32_t getMinCmd() = 0;
    virtual int32_t getMaxCmd() = 0;
    virtual void setCallback(IPluginCallback* callback) = 0;

protected:
    ~IDtvPlugin() {}
};

}  // namespace android

extern "C" {
typedef android::IDtvPlugin* (*DtvPluginCreateFn)();
typedef void (*DtvPluginDestroyFn)(android::IDtvPlugin*);
}
