// Calls handed to binder threads while many callers, one-way streams and deaths run at once.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/Binder.h>
#include <hwbinder/BinderDomain.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/Parcel.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace android;
using namespace android::hardware;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

// A gate that callers wait at until it opens.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> g(mLock);
        mOpen = true;
        mCv.notify_all();
    }
    bool waitOpen() {
        std::unique_lock<std::mutex> l(mLock);
        return mCv.wait_for(l, std::chrono::seconds(20), [&] { return mOpen; });
    }

private:
    std::mutex mLock;
    std::condition_variable mCv;
    bool mOpen = false;
};

// A raw object. kEcho answers its int32 and the calling pid; kRecord (one-way) notes its
// int32; kHold notes that it started and waits at the gate before answering; kCarry answers
// the bytes of its buffer and the binder it was sent.
class Recorder : public BHwBinder {
public:
    enum : uint32_t { kEcho = 1, kRecord = 2, kHold = 3, kCarry = 4 };

    std::vector<int32_t> recorded() {
        std::lock_guard<std::mutex> g(mLock);
        return mRecorded;
    }
    // Waits until `n` calls are held at the gate.
    bool waitHeld(int n) {
        std::unique_lock<std::mutex> l(mLock);
        return mCv.wait_for(l, std::chrono::seconds(20), [&] { return mHeld >= n; });
    }
    Gate gate;

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t,
                        TransactCallback cb) override {
        int32_t v = 0;
        switch (code) {
            case kEcho:
                if (data.readInt32(&v) != OK) return BAD_VALUE;
                reply->writeInt32(v);
                reply->writeInt32(IPCThreadState::self()->getCallingPid());
                if (cb) cb(*reply);
                return OK;
            case kRecord: {
                if (data.readInt32(&v) != OK) return BAD_VALUE;
                std::lock_guard<std::mutex> g(mLock);
                mRecorded.push_back(v);
                return OK;
            }
            case kHold:
                {
                    std::lock_guard<std::mutex> g(mLock);
                    ++mHeld;
                    mCv.notify_all();
                }
                gate.waitOpen();
                reply->writeInt32(7);
                if (cb) cb(*reply);
                return OK;
            case kCarry: {
                const void* bytes = nullptr;
                uint32_t n = 0;
                sp<IBinder> b;
                if (data.readUint32(&n) != OK || data.readBuffer(n, nullptr, &bytes) != OK ||
                    data.readStrongBinder(&b) != OK) {
                    return BAD_VALUE;
                }
                size_t h = 0;
                reply->writeUint32(n);
                reply->writeBuffer(bytes, n, &h);
                reply->writeStrongBinder(b);
                if (cb) cb(*reply);
                return OK;
            }
            default:
                return UNKNOWN_TRANSACTION;
        }
    }

private:
    std::mutex mLock;
    std::condition_variable mCv;
    std::vector<int32_t> mRecorded;
    int mHeld = 0;
};

// A two-way echo: answers {value, calling pid}, or the transport error.
status_t echo(const sp<IBinder>& proxy, int32_t value, int32_t* gotValue, int32_t* gotPid) {
    Parcel data, reply;
    data.writeInt32(value);
    bool answered = false;
    status_t err = proxy->transact(Recorder::kEcho, data, &reply, 0, [&](Parcel& r) {
        answered = true;
        *gotValue = r.readInt32();
        *gotPid = r.readInt32();
    });
    if (err == OK && !answered) return UNKNOWN_ERROR;
    return err;
}

status_t record(const sp<IBinder>& proxy, int32_t value) {
    Parcel data;
    data.writeInt32(value);
    return proxy->transact(Recorder::kRecord, data, nullptr, IBinder::FLAG_ONEWAY);
}

struct Echo : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb cb) override {
        cb(static_cast<int32_t>(request.size()), request);
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
};

}  // namespace

// Each caller, in a domain of its own, gets the reply to its own call and is seen with its
// own pid, however the calls of all of them meet on the server's threads.
TEST(TransportHandoff, ManyCallersEachGetTheirOwnReply) {
    sp<BinderDomain> server = BinderDomain::create("handoff-server");
    sp<Recorder> object = new Recorder;
    constexpr int kThreads = 8;
    constexpr int kCalls = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            sp<BinderDomain> me = BinderDomain::create("handoff-caller-" + std::to_string(t));
            sp<IBinder> proxy = me->importObject(object, server);
            for (int k = 0; k < kCalls; ++k) {
                int32_t value = 0, pid = 0;
                const int32_t sent = t * 100000 + k;
                if (echo(proxy, sent, &value, &pid) != OK || value != sent || pid != me->pid()) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
}

// Strings through generated proxies from many threads: every reply carries the caller's own
// bytes back.
TEST(TransportHandoff, ManyCallersThroughProxiesGetTheirOwnBytes) {
    sp<BinderDomain> server = BinderDomain::create("handoff-echo");
    sp<Echo> impl = new Echo;
    {
        BinderDomain::Scope s(server);
        ASSERT_EQ(OK, impl->registerAsService("handoff"));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            sp<IYqdtv> c = IYqdtv::getService("handoff");
            if (c == nullptr) {
                ++wrong;
                return;
            }
            for (int k = 0; k < 200; ++k) {
                // Sizes from empty to past the small-buffer block, so both kinds of copy run.
                std::string sent(static_cast<size_t>((k * 97 + t * 13) % 6000), 'a' + t);
                sent += std::to_string(k);
                std::string got;
                int32_t size = -1;
                bool ok = c->yqInvoke(sent, [&](int32_t n, const hidl_string& s) {
                               size = n;
                               got.assign(s.c_str(), s.size());
                           }).isOk();
                if (!ok || got != sent || size != static_cast<int32_t>(sent.size())) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
}

// One-way calls to an object run in the order they were sent, while two-way calls to the same
// object from the same and from other threads come in between.
TEST(TransportHandoff, OneWayOrderHoldsWhileTwoWayCallsInterleave) {
    sp<BinderDomain> server = BinderDomain::create("handoff-order");
    sp<BinderDomain> client = BinderDomain::create("handoff-order-client");
    sp<Recorder> object = new Recorder;
    sp<IBinder> proxy = client->importObject(object, server);
    constexpr int kOneWay = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread other([&] {
        sp<BinderDomain> me = BinderDomain::create("handoff-order-other");
        sp<IBinder> p = me->importObject(object, server);
        for (int k = 0; !stop.load(); ++k) {
            int32_t v = 0, pid = 0;
            if (echo(p, k, &v, &pid) != OK || v != k) ++wrong;
        }
    });
    for (int i = 0; i < kOneWay; ++i) {
        ASSERT_EQ(OK, record(proxy, i));
        if (i % 3 == 0) {
            int32_t v = 0, pid = 0;
            ASSERT_EQ(OK, echo(proxy, -i, &v, &pid));
            EXPECT_EQ(-i, v);
        }
    }
    stop.store(true);
    other.join();
    BinderDomain::flushAll();
    std::vector<int32_t> got = object->recorded();
    ASSERT_EQ(static_cast<size_t>(kOneWay), got.size());
    for (int i = 0; i < kOneWay; ++i) ASSERT_EQ(i, got[i]) << "position " << i;
    EXPECT_EQ(0, wrong.load());
}

// Callers blocked in calls that the server is serving return DEAD_OBJECT as soon as the
// server's domain dies; the replies the server makes afterwards go nowhere.
TEST(TransportHandoff, DeathWhileCallsAreServedFailsEveryCaller) {
    sp<BinderDomain> server = BinderDomain::create("handoff-dying");
    sp<BinderDomain> client = BinderDomain::create("handoff-dying-client");
    sp<Recorder> object = new Recorder;
    sp<IBinder> proxy = client->importObject(object, server);
    constexpr int kCallers = 4;
    std::vector<status_t> results(kCallers, OK);
    std::vector<char> answered(kCallers, 0);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            Parcel data, reply;
            results[i] = proxy->transact(Recorder::kHold, data, &reply, 0,
                                         [&](Parcel&) { answered[i] = 1; });
        });
    }
    ASSERT_TRUE(object->waitHeld(kCallers));
    server->kill();
    for (auto& th : callers) th.join();  // before the server lets go of the calls
    for (int i = 0; i < kCallers; ++i) {
        EXPECT_EQ(DEAD_OBJECT, results[i]) << i;
        EXPECT_FALSE(answered[i]) << i;
    }
    object->gate.open();
    BinderDomain::flushAll();
    int32_t v = 0, pid = 0;
    EXPECT_EQ(DEAD_OBJECT, echo(proxy, 1, &v, &pid));
}

// Domains die while callers keep calling into them: each call in flight either completes or
// fails with DEAD_OBJECT, none hangs, and every call after the death fails.
TEST(TransportHandoff, DeathRacingCallsNeverLosesACaller) {
    for (int round = 0; round < 20; ++round) {
        sp<BinderDomain> server = BinderDomain::create("handoff-race");
        sp<Recorder> object = new Recorder;
        std::atomic<bool> killed{false};
        std::atomic<int> wrong{0};
        std::atomic<int> calls{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&, t] {
                sp<BinderDomain> me = BinderDomain::create("handoff-race-caller");
                sp<IBinder> proxy = me->importObject(object, server);
                for (int k = 0;; ++k) {
                    bool after = killed.load();
                    int32_t v = 0, pid = 0;
                    status_t err = echo(proxy, k, &v, &pid);
                    ++calls;
                    if (err == DEAD_OBJECT) return;
                    if (err != OK || v != k || after) {
                        ++wrong;
                        return;
                    }
                    if (t == 0 && k % 2 == 0) record(proxy, k);
                }
            });
        }
        while (calls.load() < 40 * (round % 4 + 1)) std::this_thread::yield();
        server->kill();
        killed.store(true);
        for (auto& th : callers) th.join();
        EXPECT_EQ(0, wrong.load()) << "round " << round;
    }
    BinderDomain::flushAll();
}

// Calls whose parcels carry buffers and binder objects both ways (copied outside the transport
// lock, their objects translated under it) while the serving domain dies: each one either comes
// back intact or fails with DEAD_OBJECT, and nothing they carried is left behind.
TEST(TransportHandoff, CallsCarryingBuffersAndObjectsRaceDeaths) {
    BinderDomain::flushAll();
    const size_t nodes = BinderDomain::liveNodes();
    for (int round = 0; round < 10; ++round) {
        sp<BinderDomain> server = BinderDomain::create("handoff-carry");
        sp<Recorder> object = new Recorder;
        std::atomic<int> wrong{0};
        std::atomic<int> calls{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&, t] {
                sp<BinderDomain> me = BinderDomain::create("handoff-carry-caller");
                BinderDomain::Scope s(me);
                sp<IBinder> proxy = me->importObject(object, server);
                sp<Recorder> mine = new Recorder;
                for (int k = 0;; ++k) {
                    std::string bytes(static_cast<size_t>(16 + (k * 37 + t) % 5000), 'a' + t);
                    Parcel data, reply;
                    data.writeUint32(static_cast<uint32_t>(bytes.size()));
                    data.writeBuffer(bytes.data(), bytes.size(), nullptr);
                    data.writeStrongBinder(mine);
                    bool same = false;
                    status_t err = proxy->transact(Recorder::kCarry, data, &reply, 0,
                                                   [&](Parcel& r) {
                        const void* got = nullptr;
                        uint32_t n = 0;
                        sp<IBinder> b;
                        same = r.readUint32(&n) == OK && n == bytes.size() &&
                               r.readBuffer(n, nullptr, &got) == OK &&
                               memcmp(got, bytes.data(), n) == 0 &&
                               r.readStrongBinder(&b) == OK && b == mine;
                    });
                    ++calls;
                    if (err == DEAD_OBJECT) return;
                    if (err != OK || !same) {
                        ++wrong;
                        return;
                    }
                }
            });
        }
        while (calls.load() < 20 * (round % 4 + 1)) std::this_thread::yield();
        server->kill();
        for (auto& th : callers) th.join();
        EXPECT_EQ(0, wrong.load()) << "round " << round;
    }
    BinderDomain::flushAll();
    EXPECT_EQ(nodes, BinderDomain::liveNodes());
}

// A result callback's reply reaches the caller while the implementation still runs: the caller
// is not kept until the implementation returns.
TEST(TransportHandoff, AReplyFromInsideTheImplementationArrivesBeforeItReturns) {
    struct Replier : Echo {
        Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb cb) override {
            cb(0, request);
            EXPECT_TRUE(gate.waitOpen());
            returned.store(true);
            return Void();
        }
        Gate gate;
        std::atomic<bool> returned{false};
    };
    sp<BinderDomain> server = BinderDomain::create("handoff-within");
    sp<Replier> impl = new Replier;
    {
        BinderDomain::Scope s(server);
        ASSERT_EQ(OK, impl->registerAsService("within"));
    }
    sp<IYqdtv> c = IYqdtv::getService("within");
    std::string got;
    ASSERT_TRUE(c->yqInvoke("ping", [&](int32_t, const hidl_string& r) { got = r; }).isOk());
    EXPECT_EQ("ping", got);
    EXPECT_FALSE(impl->returned.load());
    impl->gate.open();
    BinderDomain::flushAll();
    EXPECT_TRUE(impl->returned.load());
    server->kill();
}

// Killing an object drops its queued one-way calls, and with them the proxies their parcels
// carried: the object those proxies stood for is released, and killing does not block on it.
TEST(TransportHandoff, KillingANodeDropsQueuedOneWayCallsAndWhatTheyCarry) {
    sp<BinderDomain> server = BinderDomain::create("handoff-node");
    sp<BinderDomain> client = BinderDomain::create("handoff-node-client");
    sp<Recorder> object = new Recorder;
    sp<IBinder> proxy = client->importObject(object, server);
    {
        Parcel hold;
        ASSERT_EQ(OK, proxy->transact(Recorder::kHold, hold, nullptr, IBinder::FLAG_ONEWAY));
    }
    ASSERT_TRUE(object->waitHeld(1));  // the object's one-way queue is now busy
    sp<Recorder> carried = new Recorder;
    wp<Recorder> weak = carried;
    {
        BinderDomain::Scope s(client);
        Parcel data;
        ASSERT_EQ(OK, data.writeStrongBinder(carried));
        ASSERT_EQ(OK, proxy->transact(Recorder::kRecord, data, nullptr, IBinder::FLAG_ONEWAY));
    }
    carried.clear();
    std::atomic<bool> done{false};
    std::thread killer([&] {
        BinderDomain::killNode(object);
        done.store(true);
    });
    killer.join();
    EXPECT_TRUE(done.load());
    object->gate.open();
    BinderDomain::flushAll();
    EXPECT_EQ(nullptr, weak.promote().get());
    EXPECT_TRUE(object->recorded().empty());
}

namespace {
// Answers kNest(depth) by calling its peer with depth - 1, down to 0: a chain of calls that
// goes back and forth between two domains while every earlier caller waits.
class Relay : public BHwBinder {
public:
    enum : uint32_t { kNest = 1 };
    sp<IBinder> peer;  // the other relay, as seen from this relay's domain

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t,
                        TransactCallback cb) override {
        if (code != kNest) return UNKNOWN_TRANSACTION;
        int32_t depth = 0;
        if (data.readInt32(&depth) != OK) return BAD_VALUE;
        int32_t result = 0;
        if (depth > 0) {
            Parcel d, r;
            d.writeInt32(depth - 1);
            int32_t got = -1000;
            status_t err = peer->transact(kNest, d, &r, 0, [&](Parcel& p) { got = p.readInt32(); });
            result = err == OK ? got + 1 : -1000;
        }
        reply->writeInt32(result);
        cb(*reply);
        return OK;
    }
};
}  // namespace

// A call served in one domain calls back into the caller's domain, which calls again, and so
// on: each hop gets a thread of its own and the whole chain unwinds.
TEST(TransportHandoff, NestedCallsBackAndForthBetweenDomainsUnwind) {
    sp<BinderDomain> a = BinderDomain::create("handoff-nest-a");
    sp<BinderDomain> b = BinderDomain::create("handoff-nest-b");
    sp<Relay> inA = new Relay;
    sp<Relay> inB = new Relay;
    inA->peer = a->importObject(inB, b);
    inB->peer = b->importObject(inA, a);
    sp<IBinder> entry = b->importObject(inA, a);
    for (int32_t depth : {0, 1, 6}) {
        Parcel d, r;
        d.writeInt32(depth);
        int32_t got = -1;
        ASSERT_EQ(OK, entry->transact(Relay::kNest, d, &r, 0,
                                      [&](Parcel& p) { got = p.readInt32(); }));
        EXPECT_EQ(depth, got);
    }
    inA->peer.clear();
    inB->peer.clear();
    BinderDomain::flushAll();
}
