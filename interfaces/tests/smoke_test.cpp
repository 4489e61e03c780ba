/*
 * Runs a stub HIDL service and its client in one test, with the service registered inside its own
 * binder domain so that calls are expected to go through a remote proxy. The stub returns fixed
 * codes and stores what it received, so the test can compare both ends through impl. Killing the
 * domain comes last, since later calls are expected to fail.
 */
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

using namespace android;
using namespace android::hardware;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

struct Dtv : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string& s) override { last = s; return 7; }
    Return<void> yqInvoke(const hidl_string& req, yqInvoke_cb cb) override {
        last = req;
        std::string r(req);
        // The NUL goes in through push_back because appending a "\0reply" literal would stop at
        // its first byte and add nothing.
        r.push_back('\0');
        r += "reply";
        cb(-2, hidl_string(r));
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override { cb(hidl_memory()); return Void(); }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>& c) override { cbk = c; return c == nullptr ? -1 : 0; }
    std::string last;
    sp<IYqdtvCallback> cbk;
};

TEST(Smoke, RoundTrip) {
    sp<BinderDomain> service = BinderDomain::create("dtv-service");
    sp<Dtv> impl = new Dtv;
    {
        BinderDomain::Scope s(service);
        ASSERT_EQ(OK, impl->registerAsService());
    }
    sp<IYqdtv> client = IYqdtv::getService();
    ASSERT_NE(nullptr, client.get());
    EXPECT_TRUE(client->isRemote());
    // The explicit length keeps the embedded NULs; without it the string would be just "a". The
    // reply is then 5 + 1 + 5 = 11 bytes.
    std::string req("a\0b\0c", 5);
    int32_t result = 0;
    std::string reply;
    auto ret = client->yqInvoke(hidl_string(req), [&](int32_t r, const hidl_string& s) {
        result = r;
        reply = s;
    });
    ASSERT_TRUE(ret.isOk()) << ret.description();
    EXPECT_EQ(-2, result);
    EXPECT_EQ(req, impl->last);
    EXPECT_EQ(req + std::string("\0reply", 6), reply);
    Return<int32_t> p = client->setPlugins("x");
    ASSERT_TRUE(p.isOk());
    EXPECT_EQ(7, (int32_t)p);
    Return<int32_t> c = client->setCallback(nullptr);
    ASSERT_TRUE(c.isOk());
    EXPECT_EQ(-1, (int32_t)c);
    bool called = false;
    ASSERT_TRUE(client->getCapBuffer(0, [&](const hidl_memory& m) {
        called = true;
        // A default-constructed hidl_memory has a null handle and size 0.
        EXPECT_EQ(nullptr, m.handle());
        EXPECT_EQ(0u, m.size());
    }).isOk());
    EXPECT_TRUE(called);
    service->kill();
    auto dead = client->setPlugins("y");
    EXPECT_FALSE(dead.isOk());
    EXPECT_TRUE(dead.isDeadObject());
}
