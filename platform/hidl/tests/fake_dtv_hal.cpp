// A passthrough implementation library used by the lookup tests.
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

using namespace android::hardware;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {
// Keeps the name it was built with and hands it back from yqInvoke, which lets a caller see which
// fetch call produced the object.
struct FakeDtv : IYqdtv {
    explicit FakeDtv(std::string name) : mName(std::move(name)) {}
    Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
    Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
        cb(0, hidl_string(mName));
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const android::sp<IYqdtvCallback>&) override { return 0; }
    std::string mName;
};
}  // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up as plain text. A null name
// counts as empty, since std::string can't be built from null.
extern "C" IYqdtv* HIDL_FETCH_IYqdtv(const char* name) {
    return new FakeDtv(std::string("fetched:") + (name ? name : ""));
}
