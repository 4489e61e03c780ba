// Reply bytes from the TV middleware and DTV services as quick play reads them: every request of
// both managers is answered with the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <hwbinder/BinderDomain.h>
#include <yqtvmw/FakeTvmw.h>

#include "DtvManager.h"
#include "TVManager.h"
#include "TVManagerHal.h"

using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

// Feeds the same input bytes to quick play as the reply to its TV middleware and DTV requests.
// Services registers a fake middleware and this echoing DTV service once per process, and each
// input then replaces the replies in both before the managers are called. The replies must be in
// place before the first request. The services, the HAL object and the manager singletons outlive
// an input, so state they keep carries over to the next.
struct EchoDtv : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
    Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
        // Built from pointer and length, so NUL bytes in the input stay part of the reply. The
        // status is fixed at 0; only the bytes vary.
        cb(0, hidl_string(reply.data(), reply.size()));
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(::android::hardware::hidl_memory());
        return Void();
    }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
    std::string reply;
};

struct Services {
    Services() : tvmw(new yqtvmw::FakeTvmw), dtv(new EchoDtv) {
        sp<BinderDomain> a = BinderDomain::create("tvmw-service");
        sp<BinderDomain> b = BinderDomain::create("dtv-service");
        {
            // Each service is registered inside its own binder domain, and the scope ends before
            // the next registration, so the two stand as separate peers.
            BinderDomain::Scope s(a);
            if (tvmw->registerAsService("default") != ::android::OK) abort();
        }
        {
            BinderDomain::Scope s(b);
            if (dtv->registerAsService("default") != ::android::OK) abort();
        }
    }
    sp<yqtvmw::FakeTvmw> tvmw;
    sp<EchoDtv> dtv;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Services* services = new Services;
    static quickplay::TVManagerHal* hal = new quickplay::TVManagerHal;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    services->tvmw->clear();
    // The listed commands share the one input as their reply; clear() runs first so that the table
    // is rebuilt for this input.
    for (int32_t cmd : {0x7000, 0x7001, 0x7002, 0x7005, 0x700B, 0x8011, 0x8018}) {
        services->tvmw->setReply(cmd, bytes);
    }
    services->dtv->reply = bytes;
    hal->GetWakeup();
    hal->GetSelectedSourceId();
    hal->GetCurrentSourceId(0);
    hal->DeselectSource(1, 1);
    hal->SelectSource(1, 0, -1);
    hal->GetSignalStatus();
    hal->GetSrcLockEnable(1);
    quickplay::TVManager::GetInstance()->GetBootTvSource();
    quickplay::DtvManager::GetInstance()->StartDtv();
    return 0;
}
