// What the transport keeps for objects that cross it, and for domains that die: a node and its
// handles go with the last reference to them, a dead domain's threads end and it is forgotten.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtvCallback.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace android;
using namespace android::hardware;
using ::android::hidl::base::V1_0::IBase;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

struct Callback : IYqdtvCallback {
    Return<void> yqNotify(int32_t msg, int32_t, int32_t, int32_t, const hidl_string&,
                          yqNotify_cb cb) override {
        last.store(msg);
        cb(hidl_string("ack"));
        return Void();
    }
    std::atomic<int32_t> last{0};
};

// A service that, like the DTV HAL, may keep the callbacks it is given, calls each once, and
// drops a client's callbacks when the client dies.
struct Service : IYqdtv, hidl_death_recipient {
    Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
    Return<void> yqInvoke(const hidl_string& r, yqInvoke_cb cb) override {
        cb(0, r);
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override {
        std::lock_guard<std::mutex> g(lock);
        kept.clear();
        return Void();
    }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>& c) override {
        if (c == nullptr) return -1;
        if (!keep.load()) return 0;
        bool answered = false;
        c->yqNotify(7, 0, 0, 0, "", [&](const hidl_string&) { answered = true; }).isOk();
        if (!answered) return -2;
        c->linkToDeath(this, 0).isOk();
        std::lock_guard<std::mutex> g(lock);
        kept.push_back(c);
        return 0;
    }
    void serviceDied(uint64_t, const wp<IBase>& who) override {
        deaths.fetch_add(1);
        sp<IBase> dead = who.promote();
        std::lock_guard<std::mutex> g(lock);
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (*it == dead) {
                kept.erase(it);
                break;
            }
        }
    }
    size_t keptCount() {
        std::lock_guard<std::mutex> g(lock);
        return kept.size();
    }
    std::atomic<bool> keep{false};
    std::atomic<int> deaths{0};
    std::mutex lock;
    std::vector<sp<IYqdtvCallback>> kept;
};

class LifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = BinderDomain::create("lifetime-host");
        impl = new Service;
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, impl->registerAsService("life"));
    }
    // The host's threads end with it.
    void TearDown() override {
        host->kill();
        BinderDomain::flushAll();
    }
    sp<BinderDomain> host;
    sp<Service> impl;
};

}  // namespace

// Each call carries an object that the service lets go of when the call ends: new objects and
// the same object again. Nothing of them stays behind on either side.
TEST_F(LifetimeTest, NodesAndHandlesGoWithTheLastReference) {
    sp<BinderDomain> client = BinderDomain::create("lifetime-client");
    BinderDomain::Scope s(client);
    sp<IYqdtv> c = IYqdtv::getService("life");
    sp<Callback> same = new Callback;
    ASSERT_EQ(0, static_cast<int32_t>(c->setCallback(same)));  // the first node and handle
    BinderDomain::flushAll();
    const size_t nodes = BinderDomain::liveNodes();
    const size_t hostHandles = host->handleCount();
    const size_t clientHandles = client->handleCount();
    for (int i = 0; i < 1000; ++i) {
        sp<IYqdtvCallback> arg = (i % 2 == 0) ? sp<IYqdtvCallback>(new Callback) : sp<IYqdtvCallback>(same);
        ASSERT_EQ(0, static_cast<int32_t>(c->setCallback(arg)));
    }
    BinderDomain::flushAll();
    EXPECT_EQ(nodes, BinderDomain::liveNodes());
    EXPECT_EQ(hostHandles, host->handleCount());
    EXPECT_EQ(clientHandles, client->handleCount());
}

// A handle the peer keeps holds the object: calls through it reach the same object, which goes
// (and its node with it) once the peer lets go.
TEST_F(LifetimeTest, ObjectsStayValidWhileReferenced) {
    sp<BinderDomain> client = BinderDomain::create("lifetime-client");
    BinderDomain::Scope s(client);
    sp<IYqdtv> c = IYqdtv::getService("life");
    const size_t nodes = BinderDomain::liveNodes();
    impl->keep.store(true);
    sp<Callback> local = new Callback;
    wp<Callback> weak = local;
    ASSERT_EQ(0, static_cast<int32_t>(c->setCallback(local)));
    ASSERT_EQ(0, static_cast<int32_t>(c->setCallback(local)));  // the same handle again
    local.clear();
    BinderDomain::flushAll();
    ASSERT_EQ(2u, impl->keptCount());
    EXPECT_EQ(getOrCreateCachedBinder(impl->kept[0].get()),
              getOrCreateCachedBinder(impl->kept[1].get()));
    EXPECT_EQ(nodes + 1, BinderDomain::liveNodes());
    ASSERT_NE(nullptr, weak.promote());
    {
        BinderDomain::Scope hs(host);
        bool answered = false;
        ASSERT_TRUE(impl->kept[0]->yqNotify(9, 0, 0, 0, "", [&](const hidl_string&) {
            answered = true;
        }).isOk());
        EXPECT_TRUE(answered);
    }
    EXPECT_EQ(9, weak.promote()->last.load());
    ASSERT_TRUE(c->disconnect().isOk());
    BinderDomain::flushAll();
    EXPECT_EQ(nullptr, weak.promote());
    EXPECT_EQ(nodes, BinderDomain::liveNodes());
    client->kill();   // it got a thread for the host's call
}

// A thousand clients that each register a callback (which the service calls, so the client
// gets a binder thread) and die: the service hears every death, and nothing of the clients
// stays (threads, domains, nodes, handles).
TEST_F(LifetimeTest, DeadClientsLeaveNoThreadsNodesOrDomains) {
    impl->keep.store(true);
    BinderDomain::flushAll();
    const int threads = BinderDomain::binderThreads();
    const size_t domains = BinderDomain::liveDomains();
    const size_t nodes = BinderDomain::liveNodes();
    const size_t hostHandles = host->handleCount();
    constexpr int kClients = 1000;
    std::vector<wp<BinderDomain>> gone;
    for (int i = 0; i < kClients; ++i) {
        sp<BinderDomain> client = BinderDomain::create("lifetime-client");
        {
            BinderDomain::Scope s(client);
            sp<IYqdtv> c = IYqdtv::getService("life");
            ASSERT_NE(nullptr, c);
            ASSERT_EQ(0, static_cast<int32_t>(c->setCallback(new Callback)));
        }
        ASSERT_EQ(1, client->threads());
        client->kill();
        EXPECT_TRUE(client->isDead());
        gone.push_back(client);
    }
    BinderDomain::flushAll();
    EXPECT_EQ(kClients, impl->deaths.load());
    EXPECT_EQ(0u, impl->keptCount());
    EXPECT_EQ(0, BinderDomain::deadDomainThreads());
    // The clients' threads are gone; the host's pool may have grown by a thread or two.
    EXPECT_LT(BinderDomain::binderThreads(), threads + kClients / 10);
    EXPECT_EQ(domains, BinderDomain::liveDomains());
    EXPECT_EQ(nodes, BinderDomain::liveNodes());
    EXPECT_EQ(hostHandles, host->handleCount());
    int alive = 0;
    for (auto& w : gone) alive += w.promote() != nullptr;
    EXPECT_EQ(0, alive);
}

// What a dead domain held is released at once: its proxies fail, the objects that only it held
// go, and calls into it fail.
TEST_F(LifetimeTest, ADeadDomainHoldsNothing) {
    sp<BinderDomain> client = BinderDomain::create("lifetime-client");
    sp<IYqdtv> c;
    {
        BinderDomain::Scope s(client);
        c = IYqdtv::getService("life");
    }
    ASSERT_EQ(1u, client->handleCount());
    // An object of the host that only the client holds.
    sp<Callback> hostObject = new Callback;
    wp<Callback> weak = hostObject;
    sp<IBinder> proxy = client->importObject(getOrCreateCachedBinder(hostObject.get()), host);
    ASSERT_NE(nullptr, proxy);
    hostObject.clear();
    ASSERT_NE(nullptr, weak.promote());
    client->kill();
    BinderDomain::flushAll();
    EXPECT_EQ(0u, client->handleCount());
    EXPECT_EQ(nullptr, weak.promote());
    {
        BinderDomain::Scope s(client);
        EXPECT_TRUE(c->setPlugins("").isDeadObject());
        EXPECT_EQ(nullptr, client->importObject(getOrCreateCachedBinder(impl.get()), host));
    }
    proxy.clear();
    c.clear();
}

// Objects crossing from several clients at once while the service keeps some of them and
// clients die: nodes are made, shared and let go of on several threads at once.
TEST_F(LifetimeTest, ObjectsCrossWhileClientsDie) {
    BinderDomain::flushAll();
    const size_t nodes = BinderDomain::liveNodes();
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                sp<BinderDomain> d = BinderDomain::create("lifetime-client");
                BinderDomain::Scope s(d);
                sp<IYqdtv> c = IYqdtv::getService("life");
                sp<Callback> shared = new Callback;
                for (int i = 0; i < 10; ++i) {
                    impl->keep.store((i + t) % 3 == 0);
                    c->setCallback(i % 2 ? sp<IYqdtvCallback>(shared) : sp<IYqdtvCallback>(new Callback)).isOk();
                }
                if (round % 2) d->kill();
            }
        });
    }
    for (auto& t : clients) t.join();
    ASSERT_TRUE(IYqdtv::getService("life")->disconnect().isOk());
    BinderDomain::flushAll();
    EXPECT_EQ(nodes, BinderDomain::liveNodes());
}
