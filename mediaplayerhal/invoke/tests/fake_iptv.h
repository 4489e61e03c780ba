// A scripted IPTV feature: its pre-invoke and invoke operations answer what the test sets and
// record the command id they saw.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include <binder/Parcel.h>

#include "LqPlayerIptvAdp.h"

namespace invoketest {

class ScriptedIptvFeature : public android::LqPlayerIptvAdp {
public:
    using Op = std::function<int32_t(const android::Parcel& request, android::Parcel* reply)>;
    Op preInvoke = [](const android::Parcel&, android::Parcel*) { return kInvokeNotHandled; };
    Op invoke = [](const android::Parcel&, android::Parcel*) { return kInvokeNotHandled; };
    std::vector<int32_t> preInvokeIds;
    std::vector<int32_t> invokeIds;

    int32_t Invoke(const android::Parcel& request, android::Parcel* reply) override {
        invokeIds.push_back(PeekId(request));
        return invoke(request, reply);
    }
    int32_t PreInvoke(const android::Parcel& request, android::Parcel* reply) override {
        preInvokeIds.push_back(PeekId(request));
        return preInvoke(request, reply);
    }

    int32_t Init() override { return 0; }
    int32_t Op2() override { return 0; }
    int32_t Op3() override { return 0; }
    int32_t GetUrl(const char*, char*, size_t) override { return 0; }
    int32_t Op6() override { return 0; }
    int32_t SendEvent(int32_t, int32_t, const void*) override { return kEventNotHandled; }
    int32_t Trace(int32_t, int32_t, const char*, int32_t, int32_t) override { return 0; }
    int32_t Op10() override { return 0; }
    int32_t Op11() override { return 0; }
    int32_t Op12() override { return 0; }
    int32_t Op13() override { return 0; }
    int32_t Op14() override { return 0; }
    int32_t Op15() override { return 0; }
    int32_t Op16() override { return 0; }
    int32_t Op17() override { return 0; }
    int32_t Op18() override { return 0; }
    int32_t Op19() override { return 0; }
    int32_t Op20() override { return 0; }
    int32_t Op21() override { return 0; }
    int32_t Op22() override { return 0; }
    int32_t Op23() override { return 0; }
    int32_t Op24() override { return 0; }
    int32_t ResetNotice(int32_t) override { return 0; }
    int32_t BufferState(const lqSVR_PLAYER_EVENT_S*) override { return 0; }
    int32_t StatusReport(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Op28() override { return 0; }
    int32_t Op29() override { return 0; }
    int32_t Op30() override { return 0; }
    int32_t Op31() override { return 0; }

private:
    // The first word at the position the request is handed over; the read is left as it is
    // (past the id), as a feature may leave it, so the stages must rewind after the call.
    static int32_t PeekId(const android::Parcel& request) { return request.readInt32(); }
};

}  // namespace invoketest
