// libbinder calls between binder domains: a service added by name in one domain and called
// from another, one-way order, unknown codes, objects and descriptors inside parcels, the
// calling identity, the waiting lookup, drivers, and the death of the serving domain.
#include <binder/Binder.h>
#include <binder/IInterface.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <gtest/gtest.h>
#include <hwbinder/BinderDomain.h>
#include <yqbinder/testing.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace android;
using hardware::BinderDomain;

namespace {

// A small interface served by the tests.
class IEcho : public IInterface {
public:
    DECLARE_META_INTERFACE(Echo)
    enum { ECHO = IBinder::FIRST_CALL_TRANSACTION, RECORD, IDENTITY, OBJECTS, GAP };
    // The proxy and the service give the same answer for the same input: 21 and "hi" return 42 and
    // set *out to "hi!".
    virtual int32_t echo(int32_t value, const String16& text, String16* out) = 0;
};

// The client side has a method for ECHO alone. The tests send the other codes through transact()
// themselves, because they need to choose the flags, the parcels and a null reply.
class BpEcho : public BpInterface<IEcho> {
public:
    explicit BpEcho(const sp<IBinder>& impl) : BpInterface<IEcho>(impl) {}
    int32_t echo(int32_t value, const String16& text, String16* out) override {
        Parcel data, reply;
        // The token has to come first: the service checks it before it reads the value and the
        // text.
        data.writeInterfaceToken(IEcho::getInterfaceDescriptor());
        data.writeInt32(value);
        data.writeString16(text);
        // A failed call returns -1 without reading the reply, so *out keeps what the caller had in
        // it.
        if (remote()->transact(ECHO, data, &reply) != NO_ERROR) return -1;
        int32_t result = reply.readInt32();
        *out = reply.readString16();
        return result;
    }
};

// This string is what the token carries, and what a proxy returns from getInterfaceDescriptor().
IMPLEMENT_META_INTERFACE(Echo, "yq.test.IEcho")

class Echo : public BnInterface<IEcho> {
public:
    int32_t echo(int32_t value, const String16& text, String16* out) override {
        *out = text;
        out->append(String16("!"));
        return value * 2;
    }

    // Guards gateOpen, recorded, servedIn and servedOn, and is the mutex that cv waits with.
    std::mutex lock;
    std::condition_variable cv;
    // Open from the start, so RECORD passes straight through unless a test closes it to hold the
    // server up.
    bool gateOpen = true;
    std::vector<int32_t> recorded;
    // Overwritten by each transaction that gets to onTransact(), whatever its code, so these two
    // describe the latest one.
    std::string servedIn;
    std::thread::id servedOn;

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags) override {
        {
            // The guard ends before the switch because RECORD locks the same mutex again;
            // std::mutex is not recursive, so holding it here would deadlock.
            std::lock_guard<std::mutex> g(lock);
            servedIn = BinderDomain::current()->name();
            servedOn = std::this_thread::get_id();
        }
        switch (code) {
            case ECHO: {
                // On a wrong token this macro returns PERMISSION_DENIED from onTransact(). On a
                // right one it leaves the parcel positioned on the value.
                CHECK_INTERFACE(IEcho, data, reply);
                int32_t value = data.readInt32();
                String16 text = data.readString16();
                String16 out;
                reply->writeInt32(echo(value, text, &out));
                reply->writeString16(out);
                return NO_ERROR;
            }
            // Takes no token and writes no reply, as the test sends it one way with a null reply.
            case RECORD: {
                int32_t value = data.readInt32();
                std::unique_lock<std::mutex> l(lock);
                // Waiting gives the mutex up, so the test can look at recorded and open the gate
                // while this thread is parked here.
                cv.wait(l, [&] { return gateOpen; });
                recorded.push_back(value);
                return NO_ERROR;
            }
            // The pid goes first and the uid second; the test reads them back in that order.
            case IDENTITY:
                reply->writeInt32(IPCThreadState::self()->getCallingPid());
                reply->writeInt32(static_cast<int32_t>(IPCThreadState::self()->getCallingUid()));
                return NO_ERROR;
            case OBJECTS: {
                // A callback binder and a descriptor: call the one, read from the other, and
                // answer with the callback's reply, the bytes read, a descriptor of our own
                // and the callback itself.
                sp<IBinder> callback;
                status_t err = data.readStrongBinder(&callback);
                if (err != NO_ERROR) return err;
                int fd = data.readFileDescriptor();
                if (fd < 0) return fd;
                receivedFd = fd;
                // remoteBinder() is null for a local object, so true means the client's callback
                // arrived as a proxy.
                callbackWasProxy = callback->remoteBinder() != nullptr;
                Parcel cbData, cbReply;
                cbData.writeInt32(7);
                // This calls back into the client while the client is still waiting for the reply
                // to OBJECTS. The callback adds 100, so 7 comes back as 107.
                err = callback->transact(1, cbData, &cbReply);
                if (err != NO_ERROR) return err;
                char buf[8] = {};
                // Reading one byte less than the buffer holds keeps its last zero in place, which
                // writeCString() needs to find the end.
                ssize_t n = ::read(fd, buf, sizeof buf - 1);
                reply->writeInt32(cbReply.readInt32());
                reply->writeInt32(static_cast<int32_t>(n));
                reply->writeCString(buf);
                int p[2];
                if (pipe(p) != 0) return UNKNOWN_ERROR;
                (void)!::write(p[1], "pong", 4);
                // With the write end closed, the reader gets the four bytes and then the end of
                // the stream.
                close(p[1]);
                // The true hands p[0] over to the reply, which is why nothing closes it here.
                reply->writeFileDescriptor(p[0], true);
                reply->writeStrongBinder(callback);
                return NO_ERROR;
            }
            case GAP: {
                // A non-zero fill answers four words of it; zero answers one word at 8,
                // leaving the first two unwritten.
                int32_t fill = data.readInt32();
                if (fill != 0) {
                    // Four words make a reply of 16 bytes, against the 12 of the other branch.
                    for (int i = 0; i < 4; ++i) reply->writeInt32(fill);
                } else {
                    reply->setDataPosition(8);
                    reply->writeInt32(1);
                }
                return NO_ERROR;
            }
            default:
                // The base class answers the general requests, such as the one for the interface
                // descriptor, and gives UNKNOWN_TRANSACTION for a code like 999.
                return BBinder::onTransact(code, data, reply, flags);
        }
    }

public:
    // Set on a thread of the server and read by the test's thread, hence atomic. -1 is not a valid
    // descriptor, so it stands for none received yet.
    std::atomic<int> receivedFd{-1};
    std::atomic<bool> callbackWasProxy{false};
};

// The callback the client hands to the service.
class Callback : public BBinder {
public:
    // Set while the callback is being served; the test reads it once the outer call has returned,
    // which is after that.
    std::string calledIn;

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t) override {
        // 1 is the code that the OBJECTS branch sends.
        if (code != 1) return UNKNOWN_TRANSACTION;
        calledIn = BinderDomain::current()->name();
        return reply->writeInt32(data.readInt32() + 100);
    }
};

// Keeps the objects whose death was reported. An entry is null if the object was already gone when
// promote() ran, so a test has to hold its own reference to compare with.
class Recipient : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>& who) override {
        // The notice can arrive on a thread other than the test's.
        std::lock_guard<std::mutex> g(lock);
        deaths.push_back(who.promote());
    }
    std::mutex lock;
    std::vector<sp<IBinder>> deaths;
};

// Gives every test a server domain with an Echo registered as "yq.echo" and a client domain to
// call it from. Which domain a call acts for depends on the Scope in force on the thread.
class BinderIpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = BinderDomain::create("server");
        // 4242 is the pid the server sees as the caller's.
        client = BinderDomain::create("client", 4242);
        service = new Echo;
        // Makes the server current until SetUp() ends, so that the service is registered as an
        // object of the server.
        BinderDomain::Scope scope(server);
        ASSERT_EQ(defaultServiceManager()->addService(String16("yq.echo"), service), NO_ERROR);
    }

    // The scope covers the lookup alone. The proxy stays tied to the client after it ends, so
    // tests can call through it without a scope. checkService() does not wait, and a name that is
    // not registered gives null.
    sp<IBinder> lookUp(const char* name = "yq.echo") {
        BinderDomain::Scope scope(client);
        return defaultServiceManager()->checkService(String16(name));
    }

    sp<BinderDomain> server;
    sp<BinderDomain> client;
    sp<Echo> service;
};

TEST_F(BinderIpcTest, TwoWayCallByNameRunsOnABinderThreadOfTheServer) {
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    // Shows that the call below goes through a proxy and not straight to the object.
    ASSERT_NE(binder->remoteBinder(), nullptr);
    sp<IEcho> echo = interface_cast<IEcho>(binder);
    ASSERT_NE(echo, nullptr);
    String16 out;
    EXPECT_EQ(echo->echo(21, String16("hi"), &out), 42);
    EXPECT_EQ(out, String16("hi!"));
    EXPECT_EQ(service->servedIn, "server");
    // The thread that makes the call waits while another one serves it.
    EXPECT_NE(service->servedOn, std::this_thread::get_id());

    EXPECT_EQ(binder->getInterfaceDescriptor(), String16("yq.test.IEcho"));
    EXPECT_EQ(binder->pingBinder(), NO_ERROR);
    EXPECT_TRUE(binder->isBinderAlive());
    // One proxy per remote object in a domain.
    EXPECT_EQ(lookUp(), binder);
}

// Inside the serving domain the lookup gives the object itself, and interface_cast finds the local
// implementation, so a call there would be a plain virtual call with no parcel.
TEST_F(BinderIpcTest, ServerDomainFindsItsOwnObject) {
    BinderDomain::Scope scope(server);
    sp<IBinder> binder = defaultServiceManager()->checkService(String16("yq.echo"));
    EXPECT_EQ(binder.get(), static_cast<IBinder*>(service.get()));
    EXPECT_EQ(interface_cast<IEcho>(binder).get(), static_cast<IEcho*>(service.get()));
}

TEST_F(BinderIpcTest, OneWayCallsDoNotWaitAndRunInOrder) {
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    {
        std::lock_guard<std::mutex> g(service->lock);
        service->gateOpen = false;
    }
    for (int32_t i = 0; i < 50; ++i) {
        Parcel data;
        data.writeInt32(i);
        // NO_ERROR says only that the call was sent. With the gate closed, a call that waited for
        // its service would hang the loop at i = 0.
        ASSERT_EQ(binder->transact(IEcho::RECORD, data, nullptr, IBinder::FLAG_ONEWAY), NO_ERROR);
    }
    {
        // Every call was sent while the server was held up.
        std::lock_guard<std::mutex> g(service->lock);
        // A call that is already being served stops at the gate before push_back(), so the list
        // has to be empty here.
        EXPECT_TRUE(service->recorded.empty());
        service->gateOpen = true;
    }
    service->cv.notify_all();
    // The comparison below needs all 50 calls to have been served first.
    BinderDomain::flushAll();
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 50; ++i) expected.push_back(i);
    std::lock_guard<std::mutex> g(service->lock);
    // Comparing whole vectors checks the order as well as the count: 0 to 49, with none lost or
    // repeated.
    EXPECT_EQ(service->recorded, expected);
}

TEST_F(BinderIpcTest, UnknownCodeGivesUnknownTransaction) {
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    Parcel data, reply;
    EXPECT_EQ(binder->transact(999, data, &reply), UNKNOWN_TRANSACTION);
    // A wrong interface token reaches the service's own check.
    data.writeInterfaceToken(String16("yq.test.IOther"));
    // The first call sent this parcel empty, so the token lands at its start. No value follows it,
    // which does not matter because the check fails before the value is read.
    EXPECT_EQ(binder->transact(IEcho::ECHO, data, &reply), PERMISSION_DENIED);
}

// The lowest free descriptor number: it moves when descriptors leak.
int lowestFreeFd() {
    // dup() returns the lowest free number, and closing it frees that number again. Descriptor 0
    // has to be open for this.
    int fd = dup(0);
    close(fd);
    return fd;
}

TEST_F(BinderIpcTest, BinderAndDescriptorTravelInsideParcels) {
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    // Taken after the lookup, so that descriptors opened while setting up the domains do not
    // count.
    const int freeBefore = lowestFreeFd();
    sp<Callback> callback = new Callback;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(::write(p[1], "ping", 4), 4);
    close(p[1]);

    Parcel data, reply;
    data.writeStrongBinder(callback);
    // Written without handing over ownership, so p[0] remains ours to close at the end.
    data.writeFileDescriptor(p[0]);
    status_t err;
    {
        // The callback has to be sent, and called back, as an object of the client, so the client
        // is current for the whole call.
        BinderDomain::Scope scope(client);
        err = binder->transact(IEcho::OBJECTS, data, &reply);
    }
    ASSERT_EQ(err, NO_ERROR);
    EXPECT_TRUE(service->callbackWasProxy.load());
    EXPECT_EQ(callback->calledIn, "client");
    // The reads follow the order in which the service wrote: 7 + 100, the count of bytes, then the
    // text.
    EXPECT_EQ(reply.readInt32(), 107);
    EXPECT_EQ(reply.readInt32(), 4);
    EXPECT_STREQ(reply.readCString(), "ping");
    // The server read a duplicate of our descriptor, which closed with its parcel.
    EXPECT_NE(service->receivedFd.load(), p[0]);
    EXPECT_GE(fcntl(p[0], F_GETFD), 0) << "a descriptor written without ownership stays open";

    // The descriptor still belongs to the reply, so the test must not close it.
    int fd = reply.readFileDescriptor();
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "pong");
    // Our own object comes back as itself.
    sp<IBinder> back;
    ASSERT_EQ(reply.readStrongBinder(&back), NO_ERROR);
    EXPECT_EQ(back.get(), static_cast<IBinder*>(callback.get()));

    // The reply owns the descriptor it received.
    reply.freeData();
    // Checked before anything else is opened, since a new descriptor could take the same number.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    close(p[0]);
    // Lets the server finish with its own parcels before descriptors are counted again.
    BinderDomain::flushAll();
    EXPECT_EQ(lowestFreeFd(), freeBefore) << "no descriptor is left open on either side";
}

TEST_F(BinderIpcTest, OnlyTheWrittenBytesTravel) {
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    Parcel data, reply;
    data.writeInterfaceToken(IEcho::descriptor);
    data.writeInt32(5);
    data.writeString16(String16("x"));
    // A position far past the bytes: dataSize() follows it, the call does not.
    data.setDataPosition(1 << 16);
    // The position is at 65536, yet the service finds the token, 5 and "x" at the start and
    // answers 5 * 2.
    ASSERT_EQ(binder->transact(IEcho::ECHO, data, &reply), NO_ERROR);
    EXPECT_EQ(reply.readInt32(), 10);
}

// A server's reply parcels keep their storage from call to call, and a received reply holds
// the received bytes: bytes a reply never wrote still arrive as zero, and a received reply
// can be written to like any other parcel.
TEST_F(BinderIpcTest, ReusedAndReceivedStorageShowNoStaleBytes) {
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    for (int round = 0; round < 20; ++round) {
        Parcel full, fullReply;
        // A fill of -1 sets every byte of the reply to 0xff, so storage reused for the next reply
        // would show up where zeros are due.
        full.writeInt32(-1);
        ASSERT_EQ(binder->transact(IEcho::GAP, full, &fullReply), NO_ERROR);
        ASSERT_EQ(fullReply.dataSize(), 16u);
        Parcel gap, gapReply;
        gap.writeInt32(0);
        ASSERT_EQ(binder->transact(IEcho::GAP, gap, &gapReply), NO_ERROR);
        // The one word sits at 8, so the size is 8 + 4.
        ASSERT_EQ(gapReply.dataSize(), 12u);
        EXPECT_EQ(gapReply.readInt32(), 0) << round;
        EXPECT_EQ(gapReply.readInt32(), 0) << round;
        EXPECT_EQ(gapReply.readInt32(), 1) << round;
        // Written to after it arrived: it grows into storage of its own.
        gapReply.setDataPosition(gapReply.dataSize());
        // These words go from 12 to 268, well past the 12 bytes that were received.
        for (int i = 0; i < 64; ++i) gapReply.writeInt32(i);
        gapReply.setDataPosition(12);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(gapReply.readInt32(), i);
        fullReply.setDataPosition(0);
        // The other reply is read last, to show that growing gapReply did not disturb it.
        EXPECT_EQ(fullReply.readInt32(), -1);
    }
}

TEST_F(BinderIpcTest, CallingIdentityIsThatOfTheCallingDomain) {
    client->setUid(1013);
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    Parcel data, reply;
    // No scope is in force here: the identity comes from the domain that the proxy belongs to.
    ASSERT_EQ(binder->transact(IEcho::IDENTITY, data, &reply), NO_ERROR);
    EXPECT_EQ(reply.readInt32(), 4242);
    EXPECT_EQ(reply.readInt32(), 1013);

    // Outside any call a thread sees its own domain.
    BinderDomain::Scope scope(client);
    EXPECT_EQ(IPCThreadState::self()->getCallingPid(), 4242);
    EXPECT_EQ(IPCThreadState::self()->getCallingUid(), 1013u);
}

TEST_F(BinderIpcTest, DeathOfTheServingDomainReachesLinkedRecipients) {
    sp<IBinder> binder = lookUp();
    ASSERT_NE(binder, nullptr);
    sp<Recipient> kept = new Recipient;
    sp<Recipient> unlinked = new Recipient;
    ASSERT_EQ(binder->linkToDeath(kept), NO_ERROR);
    ASSERT_EQ(binder->linkToDeath(unlinked), NO_ERROR);
    // This recipient was linked first, so its empty list below is due to the unlinking.
    EXPECT_EQ(binder->unlinkToDeath(unlinked), NO_ERROR);

    server->kill();
    // The notice has to be delivered before deaths is read.
    BinderDomain::flushAll();

    ASSERT_EQ(kept->deaths.size(), 1u);
    // The recipient is given the very proxy the client holds.
    EXPECT_EQ(kept->deaths[0], binder);
    EXPECT_TRUE(unlinked->deaths.empty());
    EXPECT_FALSE(binder->isBinderAlive());
    Parcel data, reply;
    EXPECT_EQ(binder->transact(IEcho::ECHO, data, &reply), DEAD_OBJECT);
    // The service manager dropped it.
    EXPECT_EQ(lookUp(), nullptr);
    // A local object cannot be linked.
    EXPECT_EQ(service->linkToDeath(kept), INVALID_OPERATION);
}

TEST_F(BinderIpcTest, GetServiceWaitsForALateService) {
    int sleeps = 0;
    // The hook stands in for the real sleep, so the test counts the steps of the wait without
    // spending the time.
    yqbinder::setServiceWaitSleep([&](std::chrono::milliseconds step) {
        EXPECT_EQ(step.count(), 100);
        if (++sleeps == 3) {
            // The hook runs in the middle of the client's getService(), so it switches to the
            // server for the registration and back to the client when the scope ends.
            BinderDomain::Scope scope(server);
            defaultServiceManager()->addService(String16("yq.late"), new Echo);
        }
    });
    BinderDomain::Scope scope(client);
    sp<IServiceManager> sm = defaultServiceManager();
    EXPECT_NE(sm->getService(String16("yq.late")), nullptr);
    // The service appears during the third step, and the lookup after that step finds it.
    EXPECT_EQ(sleeps, 3);

    // The hook goes on counting in the same variable, so it starts again from zero.
    sleeps = 0;
    EXPECT_EQ(sm->getService(String16("yq.never")), nullptr);
    EXPECT_EQ(sleeps, 50) << "5 s in 100 ms steps";

    sp<IEcho> echo;
    EXPECT_EQ(getService(String16("yq.echo"), &echo), NO_ERROR);
    EXPECT_NE(echo, nullptr);
}

TEST_F(BinderIpcTest, AddServiceRefusesNullAndBadNames) {
    BinderDomain::Scope scope(client);
    sp<IServiceManager> sm = defaultServiceManager();
    EXPECT_EQ(sm->addService(String16("yq.null"), nullptr), UNEXPECTED_NULL);
    EXPECT_EQ(sm->addService(String16(""), new Echo), BAD_VALUE);
    // The latest registration under a name wins.
    sp<Echo> second = new Echo;
    // SetUp() registered the server's Echo under this name. The new object belongs to the current
    // domain, so the lookup returns it directly and not a proxy.
    EXPECT_EQ(sm->addService(String16("yq.echo"), second), NO_ERROR);
    EXPECT_EQ(sm->checkService(String16("yq.echo")).get(), static_cast<IBinder*>(second.get()));
}

TEST_F(BinderIpcTest, EachDriverHasItsOwnServiceManager) {
    sp<BinderDomain> vendor = BinderDomain::create("vendor");
    BinderDomain::Scope scope(vendor);
    // The driver has to be chosen before anything else opens the domain's ProcessState, which is
    // why a fresh domain is used.
    sp<ProcessState> ps = ProcessState::initWithDriver("/dev/vndbinder");
    EXPECT_EQ(ps->getDriverName(), "/dev/vndbinder");
    EXPECT_EQ(ProcessState::self(), ps);
    ps->startThreadPool();
    EXPECT_EQ(ps->startThreadPoolCalls(), 1);
    // This name was registered through the default driver, and the service manager of this one
    // does not know it.
    EXPECT_EQ(defaultServiceManager()->checkService(String16("yq.echo")), nullptr);
    EXPECT_EQ(defaultServiceManager()->addService(String16("yq.vendor"), new Echo), NO_ERROR);
    EXPECT_NE(defaultServiceManager()->checkService(String16("yq.vendor")), nullptr);
    // The client is on the default driver, so it does not see the vendor's service either.
    EXPECT_EQ(lookUp("yq.vendor"), nullptr);
}

using BinderIpcDeathTest = BinderIpcTest;

// The suffix DeathTest in the alias makes gtest run these tests ahead of the others.
TEST_F(BinderIpcDeathTest, DriverCannotChangeOnceOpened) {
    // In this style gtest starts the test program anew for each death check, which suits a process
    // that already has other threads; a plain fork would carry over only the calling one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
            {
                BinderDomain::Scope scope(client);
                ProcessState::self();
                ProcessState::initWithDriver("/dev/vndbinder");
            },
            "already initialized with /dev/binder");
    // A new domain has no driver open yet, so the failure comes from opening the device and not
    // from the check above.
    EXPECT_DEATH(
            {
                BinderDomain::Scope scope(BinderDomain::create("other"));
                ProcessState::initWithDriver("/dev/nosuchbinder");
            },
            "could not be opened");
}

}  // namespace
