// Requests and replies that do not follow the wire layout.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/BpHwYqdtv.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

#include <atomic>
#include <functional>

using namespace android;
using namespace android::hardware;
using vendor::veltrix::hardware::yqdtv::V1_0::BpHwYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

struct Dtv : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string&) override {
        ++calls;
        return 0;
    }
    Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
        ++calls;
        cb(0, "");
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override {
        ++calls;
        return Void();
    }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
    std::atomic<int> calls{0};
};

// An object that answers every transaction with a reply the test writes.
struct RawReplier : BHwBinder {
    explicit RawReplier(std::function<void(Parcel*)> w) : write(std::move(w)) {}
    status_t onTransact(uint32_t, const Parcel&, Parcel* reply, uint32_t,
                        TransactCallback cb) override {
        write(reply);
        cb(*reply);
        return OK;
    }
    std::function<void(Parcel*)> write;
};

class MalformedTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = BinderDomain::create("malformed-host");
        impl = new Dtv;
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, impl->registerAsService("m"));
    }
    sp<IBinder> serviceBinder() {
        sp<IYqdtv> c = IYqdtv::getService("m");
        return IInterface::asBinder(static_cast<BpHwYqdtv*>(c.get()));
    }
    // A DTV proxy whose replies are whatever `write` puts in them.
    sp<IYqdtv> rawService(std::function<void(Parcel*)> write) {
        sp<IBinder> raw = new RawReplier(std::move(write));
        sp<IBinder> proxy = BinderDomain::current()->importObject(raw, host);
        return new BpHwYqdtv(proxy);
    }
    sp<BinderDomain> host;
    sp<Dtv> impl;
};

}  // namespace

TEST_F(MalformedTest, WrongTokenIsRefusedWithBadTypeAndNeverReachesTheService) {
    sp<IBinder> b = serviceBinder();
    ASSERT_NE(nullptr, b->remoteBinder());
    Parcel data, reply;
    data.writeInterfaceToken("vendor.veltrix.hardware.yqdtv@1.0::IYqdtvCallback");
    data.writeInt32(0);
    EXPECT_EQ(BAD_TYPE, b->transact(1, data, &reply));
    EXPECT_EQ(0, impl->calls.load());
}

TEST_F(MalformedTest, TruncatedRequestFailsWithTheReadError) {
    sp<IBinder> b = serviceBinder();
    Parcel data, reply;
    data.writeInterfaceToken(IYqdtv::descriptor);  // the string argument is missing
    EXPECT_NE(OK, b->transact(1, data, &reply));
    EXPECT_EQ(0, impl->calls.load());
}

TEST_F(MalformedTest, OnewayFlagOnATwoWayMethodIsRefused) {
    sp<IBinder> b = serviceBinder();
    Parcel data, reply;
    data.writeInterfaceToken(IYqdtv::descriptor);
    EXPECT_EQ(OK, b->transact(4, data, &reply, IBinder::FLAG_ONEWAY));  // queued, then refused
    BinderDomain::flushAll();
    EXPECT_EQ(0, impl->calls.load());
}

TEST_F(MalformedTest, ExceptionStatusInTheReplyReachesTheCallerWithoutACallback) {
    sp<IYqdtv> c = rawService([](Parcel* r) {
        writeToParcel(Status::fromExceptionCode(Status::EX_NULL_POINTER), r);
    });
    Return<int32_t> scalar = c->setPlugins("");
    ASSERT_FALSE(scalar.isOk());
    EXPECT_NE(std::string::npos, scalar.description().find("EX_NULL_POINTER"));
    bool called = false;
    Return<void> r = c->yqInvoke("", [&](int32_t, const hidl_string&) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_FALSE(called);
}

TEST_F(MalformedTest, TruncatedReplyFailsTheCallWithoutACallback) {
    sp<IYqdtv> c = rawService([](Parcel* r) { writeToParcel(Status::ok(), r); });
    bool called = false;
    Return<void> r = c->yqInvoke("", [&](int32_t, const hidl_string&) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_FALSE(called);
    Return<int32_t> scalar = c->setPlugins("");
    EXPECT_FALSE(scalar.isOk());
}

TEST_F(MalformedTest, ReplyWhoseStringLacksItsTerminatorIsRefused) {
    sp<IYqdtv> c = rawService([](Parcel* r) {
        writeToParcel(Status::ok(), r);
        r->writeInt32(0);
        static hidl_string s("abc");
        size_t parent;
        r->writeBuffer(&s, sizeof s, &parent);
        r->writeEmbeddedBuffer(s.c_str(), s.size(), nullptr, parent, 0);  // no zero byte
    });
    bool called = false;
    Return<void> r = c->yqInvoke("", [&](int32_t, const hidl_string&) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_FALSE(called);
}
