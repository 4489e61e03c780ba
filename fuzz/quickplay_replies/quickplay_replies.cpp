// Replies of the TV middleware and DTV services as quick play reads them. Every request, in the
// order the program makes it, is answered with a reply the input chooses (raw bytes, a status
// alone, a status with values, the wake-up record, a transport failure), so each decision of the
// program meets its own reply. The input first chooses what runs: the whole program, with its
// gates and waits from the input too, or a sequence of the managers' calls.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <android/log.h>
#include <hwbinder/BinderDomain.h>
#include <yqfuzz/FuzzInput.h>
#include <yqplatform/properties.h>

#include "DtvManager.h"
#include "QuickPlay.h"
#include "TVManager.h"
#include "TVManagerHal.h"

using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;
using ::vendor::veltrix::hardware::yqtvmw::V1_0::IYqtvmw;
using ::vendor::veltrix::hardware::yqtvmw::V1_0::IYqtvmwCallback;

namespace {

yqfuzz::FuzzInput* gInput = nullptr;

void Append32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// One reply chosen by the input. A service must answer every call, so a transport failure is
// chosen by a reply: the program's next call then fails on its way.
void NextReply(std::string* bytes) {
    yqfuzz::FuzzInput& in = *gInput;
    bytes->clear();
    if (in.empty()) {  // the input has said all it had: success and 0 (ends the program's polls)
        Append32(*bytes, 0);
        Append32(*bytes, 0);
        return;
    }
    switch (in.below(6)) {
        case 0:  // bytes as they come, often short
            *bytes = in.str(64);
            return;
        case 1:  // a status alone
            Append32(*bytes, in.u32());
            return;
        case 2: {  // success and a few int32 values
            Append32(*bytes, 0);
            for (uint32_t n = in.below(4); n > 0; --n) Append32(*bytes, in.u32());
            return;
        }
        case 3:  // the wake-up record: status, type, value, int64 extra
            Append32(*bytes, in.flag() ? in.u32() : 0);
            Append32(*bytes, in.below(12));
            Append32(*bytes, in.below(24));
            Append32(*bytes, in.u32());
            Append32(*bytes, in.u32());
            return;
        case 4:  // success and one small value (a source id, a signal, a lock state)
            Append32(*bytes, 0);
            Append32(*bytes, in.below(24) - 1);
            return;
        default:  // success alone, and the next call fails in the transport
            Append32(*bytes, 0);
            BinderDomain::failNextTransactions(::android::UNKNOWN_ERROR, 1);
            return;
    }
}

struct ScriptedTvmw : IYqtvmw {
    Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
        std::string r;
        NextReply(&r);
        cb(hidl_string(r.data(), r.size()));
        return Void();
    }
    Return<int32_t> yqRegistCallback(const sp<IYqtvmwCallback>&) override { return 0; }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(::android::hardware::hidl_memory());
        return Void();
    }
};

struct ScriptedDtv : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
    Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
        std::string r;
        NextReply(&r);
        const int32_t result = gInput->flag() ? static_cast<int32_t>(gInput->u32()) : 0;
        cb(result, hidl_string(r.data(), r.size()));
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(::android::hardware::hidl_memory());
        return Void();
    }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
};

struct Services {
    Services() : tvmw(new ScriptedTvmw), dtv(new ScriptedDtv) {
        sp<BinderDomain> a = BinderDomain::create("tvmw-service");
        sp<BinderDomain> b = BinderDomain::create("dtv-service");
        {
            BinderDomain::Scope s(a);
            if (tvmw->registerAsService("default") != ::android::OK) abort();
        }
        {
            BinderDomain::Scope s(b);
            if (dtv->registerAsService("default") != ::android::OK) abort();
        }
    }
    sp<ScriptedTvmw> tvmw;
    sp<ScriptedDtv> dtv;
};

Services* gServices = nullptr;
quickplay::TVManagerHal* gHal = nullptr;

// A gate property: mostly the value that lets the program on, else another.
void Gate(const char* key, const char* pass, const char* other) {
    yqfuzz::FuzzInput& in = *gInput;
    const uint32_t pick = in.below(8);
    yqplatform::SetPropertyForTest(key, pick == 0 ? other : pick == 1 ? "" : pass);
}

void RunProgram() {
    yqplatform::ResetProperties();
    Gate("prop.service.bootop.type", "quickplay", "bootvideo");
    Gate("persist.sys.device.provisioned", "1", "0");
    Gate("prop.atv.init", "true", "false");
    Gate("prop.dtv.init", "true", "false");
    quickplay::QuickPlayMain(0, nullptr);
}

void RunCalls() {
    yqfuzz::FuzzInput& in = *gInput;
    for (uint32_t n = 1 + in.below(12); n > 0; --n) {
        switch (in.below(10)) {
            case 0: gHal->GetWakeup(); break;
            case 1: gHal->GetSelectedSourceId(); break;
            case 2: gHal->GetCurrentSourceId(static_cast<int32_t>(in.u32())); break;
            case 3: gHal->DeselectSource(in.below(24), 1); break;
            case 4: gHal->SelectSource(in.below(24), 0, -1); break;
            case 5: gHal->GetSignalStatus(); break;
            case 6: gHal->GetSrcLockEnable(in.below(24)); break;
            case 7: quickplay::TVManager::GetInstance()->GetBootTvSource(); break;
            case 8: quickplay::TVManager::GetInstance()->SelectTvSource(in.below(24)); break;
            default: quickplay::DtvManager::GetInstance()->StartDtv(); break;
        }
    }
}

void Setup() {
    __android_log_set_logger([](const struct __android_logger_data*, const char*) {});
    quickplay::SetSleepForTest([](uint32_t) {});
    gServices = new Services;
    gHal = new quickplay::TVManagerHal;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (gServices == nullptr) Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gServices == nullptr) Setup();
    yqfuzz::FuzzInput in(data, size);
    gInput = &in;
    BinderDomain::failNextTransactions(::android::UNKNOWN_ERROR, 0);  // none left from before
    if (in.flag()) {
        RunProgram();
    } else {
        RunCalls();
    }
    gInput = nullptr;
    return 0;
}
