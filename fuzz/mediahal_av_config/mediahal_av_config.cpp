// Client records of the AV player sub-service: the codec configuration with its four extra
// vectors, and the set-records handed to the SDK. Input: a selector byte, then length-prefixed
// vectors (one byte each) of the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <lqfake/lqfake.h>

#include "YqmediahalAVdevice.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::vendor::veltrix::hardware::yqandroidmediahal::V2_0::implementation::YqmediahalAVdevice;

// Keeps one AV device and one created handle for the whole process and sends each input's vectors
// to one group of its calls. The first byte picks the group, and Reader cuts the remaining bytes
// into vectors that the calls in that group share. Nothing is asserted here, so a fault shows only
// as a crash or a sanitizer report.
void NoWait(uint32_t) {}

struct Reader {
    const uint8_t* p;
    size_t n;
    // The length byte counts units of scale bytes and is clipped to what is left: 3 with scale 4
    // asks for 12 bytes, but yields 5 if only 5 remain. A clipped vector can therefore end in the
    // middle of a unit.
    hidl_vec<uint8_t> Next(size_t scale) {
        if (n == 0) return {};
        size_t len = static_cast<size_t>(*p++) * scale;
        --n;
        if (len > n) len = n;
        hidl_vec<uint8_t> v;
        // setToExternal only borrows the input; the copy gets its own allocation, so a read past
        // len is not hidden by the input bytes that follow.
        v.setToExternal(const_cast<uint8_t*>(p), len);
        hidl_vec<uint8_t> copy(v);  // owned, exactly len bytes
        p += len;
        n -= len;
        return copy;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sp<YqmediahalAVdevice> av = [] {
        YqmediahalAVdevice::SetReaperWaitForTest(&NoWait);
        return sp<YqmediahalAVdevice>(new YqmediahalAVdevice());
    }();
    // Must come after av, which its initializer calls. The callback hands over the handle before
    // AvCreate's result is returned.
    static uint32_t handle = [] {
        uint32_t h = 0;
        hidl_vec<uint8_t> attr;
        attr.resize(16);
        av->AvCreate(attr, [&](int32_t, uint32_t v) { h = v; });
        return h;
    }();
    if (size == 0) return 0;
    lqfake::ClearCalls();
    Reader r{data + 1, size - 1};
    switch (data[0] % 4) {
        case 0: {
            hidl_vec<uint8_t> config = r.Next(4);
            // Separate declarators are evaluated left to right, so the vectors take their bytes in
            // a fixed order; as call arguments they would not.
            hidl_vec<uint8_t> e1 = r.Next(1), e2 = r.Next(1), e3 = r.Next(1), e4 = r.Next(1);
            // The top bit does not affect the modulo: 0x00 and 0x80 both land here, the second
            // with a handle one past the created one.
            av->AvSetConfig(data[0] & 0x80 ? handle + 1 : handle, config, e1, e2, e3, e4);
            break;
        }
        case 1: {
            hidl_vec<uint8_t> frame = r.Next(4), sync = r.Next(1);
            av->AvSyncFrame(handle, frame, sync, [](int32_t, const hidl_vec<uint8_t>&) {});
            av->AvReleaseFrame(handle, 0, frame);
            break;
        }
        case 2: {
            hidl_vec<uint8_t> a = r.Next(1);
            av->AvEvtConfig(handle, a);
            av->AvSetMetadataInfo(handle, a);
            av->AvSetAttr(handle, 7, a);
            av->AvInvokeSetStartRenderPos(handle, 1, a);
            break;
        }
        default: {
            hidl_vec<uint8_t> a = r.Next(1);
            av->AvAcquireUserBuf(handle, a, 0);
            av->AvReleaseUserBuf(handle, a, 0);
            av->AvInjecterOpen(a, [](int32_t, uint32_t) {});
            break;
        }
    }
    return 0;
}
