// The DTV HAL: hosts the DTV plug-in that the stored DTV system selects, routes each yqInvoke
// request to the plug-in whose command range holds the request's command, answers the DTV system
// commands itself and forwards the plug-in's events to every registered client callback.
//
// Locking: the plug-in mutex is held across every routed command (one plug-in command at a time);
// the callback mutex is held across registration, removal and the whole of an event delivery.
// The host never takes one while holding the other itself, but a plug-in that calls notify from
// inside invoke holds the plug-in mutex while notify takes the callback mutex. Therefore a client
// must not call yqInvoke synchronously from inside its yqNotify: such a call waits for the plug-in
// mutex, which the command that raised the event holds until yqNotify returns. Nor may it call
// setCallback there: registration takes the callback mutex, which notify holds until every
// client has answered, whichever thread raised the event. A client answers yqNotify first and
// registers or runs follow-up requests from another thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <binder/Parcel.h>
#include <utils/Vector.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

#include "dtv/DtvPlugin.h"

namespace android {

using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

// One loaded plug-in library.
struct tarQV_DTV_PLUGIN_S {
    IDtvPlugin* plugin;
    DtvPluginCreateFn createInstance;
    DtvPluginDestroyFn destroyInstance;
    void* handle;
    char path[256];  // resolved library path, NUL-terminated
};

class DtvDeathRecipient;

class Yqdtv : public IYqdtv, public IPluginCallback {
public:
    // Where the DTV system is stored, and the plug-in URLs it selects.
    static constexpr const char* kDtvSystemFile = "/data/vendor/dtvdata/dtvsystem.ini";
    static constexpr const char* kAtscPluginUrl = "dtv-live://plugin.libqv_dtvatscplg";
    static constexpr const char* kDvbPluginUrl = "dtv-live://plugin.libqv_dtvplg";
    static constexpr int32_t kCmdSetDtvSystem = 1;
    static constexpr int32_t kCmdGetDtvSystem = 2;

    Yqdtv();
    ~Yqdtv() override;

    // IYqdtv
    Return<int32_t> setPlugins(const hidl_string& plugins) override;
    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb _hidl_cb) override;
    Return<void> getCapBuffer(uint32_t index, getCapBuffer_cb _hidl_cb) override;
    Return<void> disconnect() override;
    Return<int32_t> setCallback(const sp<IYqdtvCallback>& callback) override;

    // IPluginCallback: called by the plug-in on any thread.
    int32_t notify(int32_t msg, int32_t ext1, int32_t ext2, int32_t ext3, const Parcel* request,
                   Parcel* reply) override;

    // Routes one request: 0, or -2 when no plug-in could take it.
    int32_t invoke(const Parcel& request, Parcel* reply);
    // Loads the plug-in that a "scheme://host.libname" URL names from /vendor/lib.
    void registerPlugin(const char* url);
    // Drops every registered callback whose address is the cookie.
    void onObjectDeath(uint64_t cookie);

    int32_t dtvSystem();
    size_t pluginCount();
    size_t callbackCount();

    // Monotonic milliseconds used for the slow-command warning (tests replace it).
    static void SetClockForTest(std::function<int64_t()> clock);

private:
    void loadDtvSystem();

    std::vector<sp<IYqdtvCallback>> mCallbacks;
    Vector<tarQV_DTV_PLUGIN_S*> mPlugins;
    std::mutex mCallbackLock;
    std::mutex mPluginLock;
    int32_t mDtvSystem = 0;
    sp<DtvDeathRecipient> mDeathRecipient;
};

extern "C" IYqdtv* HIDL_FETCH_IYqdtv(const char* name);

}  // namespace android
