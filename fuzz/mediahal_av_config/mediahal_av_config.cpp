// Client records of the AV player sub-service as several clients send them: two live clients
// (this process and its parent) and two dead ones (process ids no process can have), each
// creating and destroying AV handles, setting the codec configuration with its four extra
// vectors, sending the set-records handed to the SDK and opening, attaching and closing
// injecters; reaper passes run between the calls, and the reaper thread runs its own with a
// short real pause (through the injectable wait).
// Input: a stream of operations (yqfuzz::FuzzInput): an operation byte (its top two bits name
// the client), then the operation's arguments.
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <hwbinder/BinderDomain.h>
#include <lqfake/lqfake.h>
#include <yqfuzz/FuzzInput.h>
#include <yqfuzz/AvClientSession.h>
#include <yqfuzz/ParkingPause.h>

#include "YqmediahalAVdevice.h"

namespace {

using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_vec;
using ::vendor::veltrix::hardware::yqandroidmediahal::V2_0::implementation::YqmediahalAVdevice;
using yqfuzz::FuzzInput;

constexpr int kClients = 4;

struct Service {
    sp<YqmediahalAVdevice> av;
    sp<BinderDomain> clients[kClients];
};

Service& TheService() {
    static Service* s = [] {
        auto* x = new Service();
        YqmediahalAVdevice::SetReaperWaitForTest(&yqfuzz::AvClientSession::ShortPause);
        x->av = new YqmediahalAVdevice();
        yqfuzz::AvClientSession::MakeClients("av-client", 0x7FFFFF01, x->clients);
        return x;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Service& s = TheService();
    YqmediahalAVdevice& av = *s.av;
    FuzzInput in(data, size);
    lqfake::ClearCalls();
    yqfuzz::AvClientSession session(av, in);
    int steps = 0;
    while (!in.empty() && ++steps < 48) {
        uint8_t op = in.u8();
        BinderDomain::Scope client(s.clients[op >> 6]);
        switch ((op & 63) % 12) {
            case 0: session.create(); break;
            case 1: av.AvDestroy(session.handle()); break;
            case 2: {
                uint32_t h = session.handle();
                hidl_vec<uint8_t> config = session.bytes(700);
                hidl_vec<uint8_t> e1 = session.bytes(300), e2 = session.bytes(300), e3 = session.bytes(300), e4 = session.bytes(300);
                av.AvSetConfig(h, config, e1, e2, e3, e4);
                break;
            }
            case 3: av.AvGetConfig(session.handle(), [](int32_t, const hidl_vec<uint8_t>&) {}); break;
            case 4: {
                uint32_t h = session.handle();
                hidl_vec<uint8_t> frame = session.bytes(500), sync = session.bytes(32);
                av.AvSyncFrame(h, frame, sync, [](int32_t, const hidl_vec<uint8_t>&) {});
                av.AvReleaseFrame(h, 0, frame);
                break;
            }
            case 5: {
                uint32_t h = session.handle();
                hidl_vec<uint8_t> a = session.bytes(64);
                av.AvEvtConfig(h, a);
                av.AvSetMetadataInfo(h, a);
                av.AvSetAttr(h, in.u8(), a);
                av.AvInvokeSetStartRenderPos(h, 1, a);
                break;
            }
            case 6: {
                uint32_t h = session.handle();
                hidl_vec<uint8_t> a = session.bytes(64);
                av.AvAcquireUserBuf(h, a, 0);
                av.AvReleaseUserBuf(h, a, 0);
                break;
            }
            case 7: session.openInjecter(); break;
            case 8: session.injecterStep(); break;
            case 9: av.CheckAndReleaseAvSource(); break;
            case 10: {
                uint32_t h = session.handle();
                switch (in.u8() % 4) {
                    case 0: av.AvStart(h); break;
                    case 1: av.AvStop(h); break;
                    case 2: av.AvPause(h); break;
                    default: av.AvReset(h, static_cast<int64_t>(in.u64())); break;
                }
                break;
            }
            default: {
                uint32_t h = session.handle();
                av.AvGetStatus(h, [](int32_t, const hidl_vec<uint8_t>&) {});
                av.AvFormatChange(h, in.u32(), 0, [](int32_t, uint32_t, uint32_t, uint32_t) {});
                break;
            }
        }
    }
    session.end();
    return 0;
}
