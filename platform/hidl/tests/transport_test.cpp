// Calls through proxies over the loopback transport between binder domains.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/BnHwYqdtvCallback.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/BpHwYqdtvCallback.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtvCallback.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace android;
using namespace android::hardware;
using ::android::hidl::base::V1_0::IBase;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

// Records what arrives and echoes the data back. The fields are filled under the lock because the
// call runs on a binder thread, and the lock is released before the result callback runs.
struct Callback : IYqdtvCallback {
    Return<void> yqNotify(int32_t msg, int32_t, int32_t, int32_t, const hidl_string& data,
                          yqNotify_cb cb) override {
        {
            std::lock_guard<std::mutex> g(lock);
            seen.push_back(msg);
            domain = BinderDomain::current()->name();
        }
        // Going through std::string keeps the full length, so zero bytes inside the data survive
        // the echo.
        cb(hidl_string("ack:" + std::string(data)));
        return Void();
    }
    std::mutex lock;
    std::vector<int32_t> seen;
    std::string domain;
};

// A DTV service whose behaviour each test sets.
struct Service : IYqdtv {
    // Notes who called and where the call ran. A test may read these fields once its two-way call
    // has returned, because the method has finished by then.
    Return<int32_t> setPlugins(const hidl_string&) override {
        std::lock_guard<std::mutex> g(lock);
        callerPid = IPCThreadState::self()->getCallingPid();
        threadDomain = BinderDomain::current()->name();
        threadId = std::this_thread::get_id();
        return 0;
    }
    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb cb) override {
        // The first character of the request says how often the result callback is called: "0"
        // never, "2" twice, and an empty request once. The character is not checked to be a digit,
        // so a request starting with 'a' would mean 97 - 48 = 49 calls.
        int calls = request.size() > 0 ? request.c_str()[0] - '0' : 1;
        for (int i = 0; i < calls; ++i) cb(0, request);
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>& c) override {
        std::lock_guard<std::mutex> g(lock);
        callback = c;
        // The answer tells the test what arrived: -1 for null, 1 for a proxy, 2 for a local
        // object. The stored reference keeps the callback alive until it is replaced or cleared.
        return c == nullptr ? -1 : (c->isRemote() ? 1 : 2);
    }
    std::mutex lock;
    pid_t callerPid = 0;
    std::string threadDomain;
    std::thread::id threadId;
    sp<IYqdtvCallback> callback;
};

// Collects the cookies of death notices, which arrive asynchronously, so tests wait on the
// condition variable before looking at them.
struct DeathRecorder : hidl_death_recipient {
    void serviceDied(uint64_t cookie, const wp<IBase>&) override {
        std::lock_guard<std::mutex> g(lock);
        cookies.push_back(cookie);
        cv.notify_all();
    }
    // Waits until at least n notices have come in, and gives false after 10 seconds. The predicate
    // covers notices that arrived before the wait began.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return cookies.size() >= n; });
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<uint64_t> cookies;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        domain = BinderDomain::create("dtv-host");
        impl = new Service;
        BinderDomain::Scope s(domain);
        ASSERT_EQ(OK, impl->registerAsService("t"));
    }
    // Called outside the host scope that SetUp used for registration, so the result is a proxy and
    // calls on it cross the transport.
    sp<IYqdtv> client() { return IYqdtv::getService("t"); }

    sp<BinderDomain> domain;
    sp<Service> impl;
};

}  // namespace

TEST_F(TransportTest, TwoWayCallRunsOnABinderThreadOfTheServerWithTheCallerPid) {
    sp<IYqdtv> c = client();
    ASSERT_NE(nullptr, c.get());
    ASSERT_TRUE(c->setPlugins("").isOk());
    EXPECT_EQ("dtv-host", impl->threadDomain);
    EXPECT_NE(std::this_thread::get_id(), impl->threadId);
    EXPECT_EQ(BinderDomain::processDomain()->pid(), impl->callerPid);
}

// Large copies reuse memory of earlier calls: each call must still see exactly its own bytes,
// whether the memory it gets is larger than it, the same size or fresh.
TEST_F(TransportTest, LargePayloadsRoundTripIntactOneAfterAnother) {
    sp<IYqdtv> c = client();
    ASSERT_NE(nullptr, c.get());
    // The order matters: a smaller payload follows a large one, the first size returns, then comes
    // one byte more than before, and later much smaller and larger ones.
    const size_t sizes[] = {1 << 20, 700 << 10, 1 << 20, (1 << 20) + 1, 64 << 10, 3 << 20, 100};
    int round = 0;
    for (size_t size : sizes) {
        std::string sent(size, '\0');
        // The round number shifts the pattern, so bytes left from an earlier call would not match.
        // Index 1 holds 'h' in round 0 and 'i' in round 1.
        for (size_t i = 0; i < size; ++i) sent[i] = char('a' + (i * 7 + round) % 26);
        sent[0] = '1';  // the service answers once
        std::string got;
        ASSERT_TRUE(c->yqInvoke(sent, [&](int32_t, const hidl_string& s) {
                         // Copied with its explicit length while the callback runs, as the string
                         // belongs to the reply.
                         got.assign(s.c_str(), s.size());
                     }).isOk());
        EXPECT_EQ(sent.size(), got.size()) << size;
        // Compared as a boolean so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(sent == got) << size;
        ++round;
    }
}

TEST_F(TransportTest, InterfaceArgumentsArriveAsProxiesAndComeBackAsTheObject) {
    sp<IYqdtv> c = client();
    sp<Callback> cb = new Callback;
    // Taken before the call, because passing an interface must start this process's thread pool;
    // otherwise no thread here could serve the calls coming back.
    int startsBefore = ProcessState::self()->startThreadPoolCalls();
    Return<int32_t> r = c->setCallback(cb);
    ASSERT_TRUE(r.isOk());
    EXPECT_EQ(1, static_cast<int32_t>(r));  // the service holds a proxy
    EXPECT_GT(ProcessState::self()->startThreadPoolCalls(), startsBefore);
    // The service calls back into this process: the call runs on one of our binder threads.
    std::string reply;
    sp<IYqdtvCallback> held = impl->callback;
    ASSERT_NE(nullptr, held.get());
    {
        // The held proxy belongs to the host domain, so the call has to be made with that domain
        // current. It then travels back into the test's own domain, as the recorded name "process"
        // confirms.
        BinderDomain::Scope s(domain);
        ASSERT_TRUE(held->yqNotify(5, 0, 0, 0, hidl_string(std::string("x\0y", 3)),
                                   [&](const hidl_string& s) { reply = s; })
                            .isOk());
    }
    // Four characters of "ack:" plus the three bytes x, zero and y make 7, so the zero byte passed
    // both ways.
    EXPECT_EQ(std::string("ack:x\0y", 7), reply);
    EXPECT_EQ("process", cb->domain);
    // Handing the proxy back to its own domain gives the local object again.
    sp<IYqdtvCallback> back = fromBinder<IYqdtvCallback,
            vendor::veltrix::hardware::yqdtv::V1_0::BpHwYqdtvCallback,
            vendor::veltrix::hardware::yqdtv::V1_0::BnHwYqdtvCallback>(
            getOrCreateCachedBinder(cb.get()));
    EXPECT_EQ(cb.get(), back.get());
}

TEST_F(TransportTest, NullInterfaceArgumentArrivesNullAndStartsThePool) {
    sp<IYqdtv> c = client();
    int before = ProcessState::self()->startThreadPoolCalls();
    Return<int32_t> r = c->setCallback(nullptr);
    ASSERT_TRUE(r.isOk());
    EXPECT_EQ(-1, static_cast<int32_t>(r));
    // Exactly one start is expected: a null interface argument counts like a real one.
    EXPECT_EQ(before + 1, ProcessState::self()->startThreadPoolCalls());
}

TEST_F(TransportTest, DeadPeerGivesAFailedReturnAndNoCallback) {
    sp<IYqdtv> c = client();
    sp<DeathRecorder> rec = new DeathRecorder;
    // The link must exist before the kill. withDefault turns a failed transport call into false,
    // so the assertion catches that as well as a refused link.
    ASSERT_TRUE(c->linkToDeath(rec, 77).withDefault(false));
    domain->kill();
    // Waiting for the notice ensures that the death has been processed before the next call is
    // tried.
    ASSERT_TRUE(rec->waitFor(1));
    EXPECT_EQ(77u, rec->cookies[0]);
    bool called = false;
    auto r = c->yqInvoke("1", [&](int32_t, const hidl_string&) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_TRUE(r.isDeadObject());
    EXPECT_FALSE(called);
    EXPECT_FALSE(c->ping().isOk());
}

TEST_F(TransportTest, UnlinkedRecipientHearsNothing) {
    sp<IYqdtv> c = client();
    sp<DeathRecorder> kept = new DeathRecorder;
    sp<DeathRecorder> dropped = new DeathRecorder;
    ASSERT_TRUE(c->linkToDeath(kept, 1).withDefault(false));
    ASSERT_TRUE(c->linkToDeath(dropped, 2).withDefault(false));
    EXPECT_TRUE(c->unlinkToDeath(dropped).withDefault(false));
    // The second unlink finds no link and answers false. The default is true, the opposite of what
    // is expected, so a failed transport call cannot pass for that answer.
    EXPECT_FALSE(c->unlinkToDeath(dropped).withDefault(true));
    // Kills the one object and not its whole domain, so its remaining recipient is told.
    BinderDomain::killNode(getOrCreateCachedBinder(impl.get()));
    ASSERT_TRUE(kept->waitFor(1));
    // Without the flush an empty list could mean that a notice to the dropped recipient was still
    // on its way.
    BinderDomain::flushAll();
    EXPECT_TRUE(dropped->cookies.empty());
}

TEST_F(TransportTest, LinkToDeathFailureIsReported) {
    sp<IYqdtv> c = client();
    BinderDomain::setLinkToDeathFails(true);
    EXPECT_FALSE(c->linkToDeath(new DeathRecorder, 1).withDefault(true));
    // The switch is static and outlives the test, so it is turned off again before other tests
    // link recipients.
    BinderDomain::setLinkToDeathFails(false);
}

TEST_F(TransportTest, InjectedTransportFailureReachesTheCaller) {
    sp<IYqdtv> c = client();
    // Set after the service lookup, so that the injected error hits setPlugins. It covers one
    // transaction: the second call goes through on the same proxy.
    BinderDomain::failNextTransactions(DEAD_OBJECT);
    Return<int32_t> r = c->setPlugins("");
    EXPECT_TRUE(r.isDeadObject());
    EXPECT_TRUE(c->setPlugins("").isOk());
}

TEST_F(TransportTest, LastProxyGoneReleasesTheServerObject) {
    // An object handed to the client only (not registered) lives as long as its proxy.
    sp<Callback> local = new Callback;
    wp<Callback> weak = local;
    sp<IYqdtv> c = client();
    ASSERT_TRUE(c->setCallback(local).isOk());
    local.clear();
    // Reference changes can still be in flight after a call, so both checks of the weak pointer
    // come after a flush. The promoted pointer is a temporary and does not keep the object alive.
    BinderDomain::flushAll();
    EXPECT_NE(nullptr, weak.promote().get());  // the service's proxy keeps it
    impl->callback.clear();
    BinderDomain::flushAll();
    EXPECT_EQ(nullptr, weak.promote().get());
}

TEST_F(TransportTest, BaseOperationsTravel) {
    sp<IYqdtv> c = client();
    std::vector<std::string> chain;
    ASSERT_TRUE(c->interfaceChain([&](const hidl_vec<hidl_string>& d) {
                     for (auto& s : d) chain.push_back(s);
                 }).isOk());
    // The chain runs from the most derived interface to the base.
    EXPECT_EQ((std::vector<std::string>{IYqdtv::descriptor, IBase::descriptor}), chain);
    std::string descriptor;
    ASSERT_TRUE(c->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; }).isOk());
    EXPECT_EQ(IYqdtv::descriptor, descriptor);
    ASSERT_TRUE(c->getDebugInfo([&](const auto& info) {
                     // The answer is expected to carry neither a process id nor an object address,
                     // just the architecture, which follows from the pointer size.
                     EXPECT_EQ(-1, info.pid);
                     EXPECT_EQ(0u, info.ptr);
                     EXPECT_EQ(sizeof(void*) == 8
                                       ? ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_64BIT
                                       : ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_32BIT,
                               info.arch);
                 }).isOk());
    EXPECT_TRUE(c->ping().isOk());
}

TEST_F(TransportTest, DescriptorsInsideAHandleAreDuplicatedForTheReceiver) {
    // A memory result carries its handle; the receiver gets its own descriptor.
    struct MemService : IYqdtv {
        Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
        Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
            cb(0, "");
            return Void();
        }
        Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
            // One descriptor and one plain integer. The integer must arrive unchanged as 9, while
            // the descriptor must be replaced by a duplicate.
            native_handle_t* h = native_handle_create(1, 1);
            h->data[0] = fd;
            h->data[1] = 9;
            cb(hidl_memory("ashmem", h, 4096));
            // Frees the handle structure after the callback has used it. The descriptor stays
            // open, since this call does not close it, and the test still owns it.
            native_handle_delete(h);
            return Void();
        }
        Return<void> disconnect() override { return Void(); }
        Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
        int fd = -1;
    };
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    sp<MemService> mem = new MemService;
    mem->fd = fds[1];
    {
        BinderDomain::Scope s(domain);
        ASSERT_EQ(OK, mem->registerAsService("mem"));
    }
    sp<IYqdtv> c = IYqdtv::getService("mem");
    ASSERT_NE(nullptr, c.get());
    bool seen = false;
    ASSERT_TRUE(c->getCapBuffer(0, [&](const hidl_memory& m) {
                     // An ASSERT inside the lambda leaves just the lambda, so this flag is what
                     // shows that the callback ran.
                     seen = true;
                     ASSERT_NE(nullptr, m.handle());
                     EXPECT_EQ(4096u, m.size());
                     EXPECT_EQ("ashmem", std::string(m.name()));
                     int got = m.handle()->data[0];
                     EXPECT_NE(fds[1], got);
                     EXPECT_EQ(9, m.handle()->data[1]);
                     // Both sides share one process, so a different descriptor number proves
                     // duplication. The byte written here and read from fds[0] below proves that
                     // it is still the same pipe.
                     EXPECT_EQ(1, write(got, "z", 1));  // the same pipe
                 }).isOk());
    EXPECT_TRUE(seen);
    char ch = 0;
    EXPECT_EQ(1, read(fds[0], &ch, 1));
    EXPECT_EQ('z', ch);
    close(fds[0]);
    close(fds[1]);
}

using TransportDeathTest = TransportTest;

TEST_F(TransportDeathTest, ResultCallbackNotCalledIsFatal) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style runs the test again in a fresh child process, which suits a process
    // that already has binder threads. The service lives in that child too, so its abort ends the
    // child and its message can be matched.
    EXPECT_DEATH(
            {
                sp<IYqdtv> c = client();
                c->yqInvoke("0", [](int32_t, const hidl_string&) {}).isOk();
            },
            "vendor.veltrix.hardware.yqdtv@1.0::Yqdtv.*yqInvoke: _hidl_cb not called, but must be called once\\.");
}

TEST_F(TransportDeathTest, ResultCallbackCalledTwiceIsFatal) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
            {
                sp<IYqdtv> c = client();
                c->yqInvoke("2", [](int32_t, const hidl_string&) {}).isOk();
                BinderDomain::flushAll();  // the server goes on after the first reply
            },
            "yqInvoke: _hidl_cb called a second time, but must be called once\\.");
}
