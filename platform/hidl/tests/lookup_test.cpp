// Service registration and lookup, passthrough loading and the passthrough wrappers.
#include <android/hidl/manager/1.0/IServiceManager.h>
#include <android/hidl/manager/1.0/IServiceNotification.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/BsLqMediaPlayerStore.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/BsMediaCallBack.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/ILqMediaPlayerStore.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/IMediaCallBack.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/BsYqdtv.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace android;
using namespace android::hardware;
using ::android::hidl::manager::V1_0::IServiceNotification;
namespace mp = vendor::hardware::yqlqmediaplayerhal::V1_0;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

// Local service whose setPlugins answers 11 rather than 0, so a test can tell a real reply from a
// default value.
struct Dtv : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string&) override { return 11; }
    Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
        cb(0, "");
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override { return Void(); }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
};

// A player that answers everything with 0 and empty results.
struct Player : mp::ILqMediaPlayer {
    Return<int32_t> init() override { return 0; }
    Return<int32_t> setUID(uint32_t) override { return 0; }
    Return<int32_t> setDataSourceUrl(const hidl_string&, const hidl_vec<mp::Header>&) override { return 0; }
    Return<int32_t> setDataSourceFd(const hidl_handle&, int64_t, int64_t) override { return 0; }
    Return<int32_t> setSurfaceTexture(const sp<::android::hardware::graphics::bufferqueue::V2_0::IGraphicBufferProducer>&, int32_t) override { return 0; }
    Return<int32_t> setSubtitleSurface(const sp<::android::hardware::graphics::bufferqueue::V2_0::IGraphicBufferProducer>&, int32_t) override { return 0; }
    Return<int32_t> setVideoScaling(int32_t) override { return 0; }
    Return<int32_t> setVolume(float, float) override { return 0; }
    Return<int32_t> prepare(int32_t) override { return 0; }
    Return<int32_t> start() override { return 0; }
    Return<int32_t> stop() override { return 0; }
    Return<int32_t> pause() override { return 0; }
    Return<int32_t> getPlayStatus() override { return 0; }
    Return<void> getPlaybackSettings(getPlaybackSettings_cb cb) override { cb(0, {}); return Void(); }
    Return<int32_t> setPlaybackSettings(const HPlaybackRate&) override { return 0; }
    Return<int32_t> seekTo(int32_t, HMediaPlayerSeekMode) override { return 0; }
    Return<void> getCurrentPosition(getCurrentPosition_cb cb) override { cb(0, 0); return Void(); }
    Return<void> getDuration(getDuration_cb cb) override { cb(0, 0); return Void(); }
    Return<int32_t> reset() override { return 0; }
    Return<int32_t> setLooping(int32_t) override { return 0; }
    Return<void> getTrackInfo(getTrackInfo_cb cb) override { cb(0, ""); return Void(); }
    Return<int32_t> addTimedTextSource(const hidl_handle&, int64_t, int64_t, const hidl_string&) override { return 0; }
    Return<int32_t> selectTrack(int32_t, int32_t) override { return 0; }
    Return<void> getSelectedTrack(int32_t, getSelectedTrack_cb cb) override { cb(0, ""); return Void(); }
    Return<void> getParameter(int32_t, getParameter_cb cb) override { cb(0, ""); return Void(); }
    Return<int32_t> setParameter(int32_t, const hidl_string&) override { return 0; }
    Return<void> invoke(const hidl_string&, invoke_cb cb) override { cb(0, ""); return Void(); }
    Return<void> getMetadata(getMetadata_cb cb) override { cb(0, ""); return Void(); }
    Return<void> setNotifyCallback(const sp<mp::IMediaCallBack>&) override { return Void(); }
};

struct Store : mp::ILqMediaPlayerStore {
    Return<void> createLqMediaPlayer(createLqMediaPlayer_cb cb) override {
        // The new Player is held by a temporary strong pointer for the duration of the callback; a
        // receiver that wants it longer has to keep its own sp.
        cb(0, new Player);
        return Void();
    }
};

// Restores a registry entry that a test removed.
template <typename Map>
struct RemovedEntry {
    // The value is read before the erase because the destructor needs it to put the entry back.
    // The map is held by reference and must outlive this object.
    RemovedEntry(Map& map, const char* descriptor) : mMap(map), mKey(descriptor) {
        mValue = map.get(mKey, nullptr);
        map.erase(mKey);
    }
    // Running in the destructor means the entry also comes back when an ASSERT macro leaves the
    // test early, so later tests find the registry intact.
    ~RemovedEntry() { mMap.set(mKey, mValue); }
    Map& mMap;
    std::string mKey;
    // Takes its type from whatever the map's get returns; decay strips references and const, so
    // the entry is stored as a value of its own.
    typename std::decay<decltype(std::declval<Map>().get("", nullptr))>::type mValue;
};

// Records each registration as text, from whichever thread delivers it, and lets the test block
// until enough have arrived. The mutex guards the event list.
struct Notified : IServiceNotification {
    Return<void> onRegistration(const hidl_string& fq, const hidl_string& name,
                                bool preexisting) override {
        std::lock_guard<std::mutex> g(lock);
        // A present instance n1 gives "<descriptor>/n1+", and one registered afterwards as n2
        // gives "<descriptor>/n2-".
        events.push_back(std::string(fq) + "/" + std::string(name) + (preexisting ? "+" : "-"));
        cv.notify_all();
        return Void();
    }
    // Here n is the total since construction, not the number of new events. The predicate is
    // tested before sleeping, so events that came earlier count. Returns false if the total isn't
    // reached within ten seconds.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return events.size() >= n; });
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> events;
};

}  // namespace

TEST(Lookup, RegisteredServiceIsFoundUnderEveryDescriptorOfItsChain) {
    sp<BinderDomain> host = BinderDomain::create("host");
    sp<Dtv> impl = new Dtv;
    {
        // The scope ends with the braces, so the object is registered from the host domain while
        // the lookups below run outside it.
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, impl->registerAsService("a"));
    }
    EXPECT_NE(nullptr, IYqdtv::tryGetService("a").get());
    EXPECT_EQ(nullptr, IYqdtv::tryGetService("b").get());
    // Asks the manager directly for the base interface under the same instance name. This succeeds
    // because registering covers the parent descriptors as well as IYqdtv.
    sp<::android::hidl::base::V1_0::IBase> base =
            defaultServiceManager()->get(::android::hidl::base::V1_0::IBase::descriptor, "a");
    EXPECT_NE(nullptr, base.get());
}

TEST(Lookup, UndeclaredMissingInstanceIsNotWaitedFor) {
    // With a wait this long, a lookup that wrongly waited for the undeclared name would show up as
    // a stalled test instead of passing after a short delay.
    setServiceWaitTimeout(std::chrono::minutes(10));
    EXPECT_EQ(nullptr, IYqdtv::getService("nobody").get());
}

TEST(Lookup, RetryingLookupWaitsForADeclaredInstance) {
    declareServiceInstance(IYqdtv::descriptor, "late", "hwbinder");
    sp<BinderDomain> host = BinderDomain::create("late-host");
    sp<Dtv> impl = new Dtv;
    std::atomic<bool> registered{false};
    // Register the instance as soon as the lookup asks to be told about it.
    BinderDomain::setTransactionObserver([&](const TransactionRecord& r) {
        // The exchange comes last, so transactions that don't match leave the flag alone. The
        // first match gets false and starts the thread; later ones get true and are ignored.
        if (r.toDomain == "hwservicemanager" && r.code == 6 && !registered.exchange(true)) {
            // Registering makes its own calls to the manager, so it runs on a separate thread
            // rather than inside the observer of a transaction still in progress.
            std::thread([&] {
                BinderDomain::Scope s(host);
                if (impl->registerAsService("late") != OK) ADD_FAILURE();
            }).detach();
        }
    });
    // Must come before getService, while the instance is declared but not yet registered.
    EXPECT_EQ(nullptr, IYqdtv::tryGetService("late").get());  // does not wait
    sp<IYqdtv> found = IYqdtv::getService("late");
    // The observer captures locals of this test by reference, so it is removed before the
    // assertion below can return.
    BinderDomain::setTransactionObserver(nullptr);
    ASSERT_NE(nullptr, found.get());
    EXPECT_EQ(11, static_cast<int32_t>(found->setPlugins("")));
}

TEST(Lookup, RetryingLookupGivesUpAfterTheWait) {
    // Declaring the instance is what makes getService wait. Nothing registers it, so the one
    // millisecond limit set next ends the wait with null.
    declareServiceInstance(IYqdtv::descriptor, "never", "hwbinder");
    setServiceWaitTimeout(std::chrono::milliseconds(1));
    EXPECT_EQ(nullptr, IYqdtv::getService("never").get());
}

TEST(Lookup, NotificationsForPresentAndLaterInstances) {
    sp<BinderDomain> host = BinderDomain::create("notify-host");
    sp<Dtv> first = new Dtv;
    {
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, first->registerAsService("n1"));
    }
    sp<Notified> n = new Notified;
    ASSERT_TRUE(IYqdtv::registerForNotifications("n1", n));
    ASSERT_TRUE(IYqdtv::registerForNotifications("n2", n));
    // Waiting for the n1 event before registering n2 fixes the order of the list, which the index
    // checks at the end rely on.
    ASSERT_TRUE(n->waitFor(1));
    sp<Dtv> second = new Dtv;
    {
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, second->registerAsService("n2"));
    }
    ASSERT_TRUE(n->waitFor(2));
    EXPECT_EQ(std::string(IYqdtv::descriptor) + "/n1+", n->events[0]);
    EXPECT_EQ(std::string(IYqdtv::descriptor) + "/n2-", n->events[1]);
}

TEST(Lookup, DeadServiceIsForgotten) {
    sp<BinderDomain> host = BinderDomain::create("dying-host");
    sp<Dtv> impl = new Dtv;
    {
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, impl->registerAsService("dies"));
    }
    host->kill();
    // The lookup follows both the kill and the flush. The test still holds impl, so the null
    // result comes from the death of its domain, not from the object being destroyed.
    BinderDomain::flushAll();
    EXPECT_EQ(nullptr, IYqdtv::tryGetService("dies").get());
}

TEST(Lookup, RegistrationWithoutAStubFails) {
    // Takes away the constructor that registration needs to build a stub for IYqdtv, so
    // registerAsService must report an error. The entry returns when the test ends.
    RemovedEntry<details::BnConstructorMap> gone(details::getBnConstructorMap(), IYqdtv::descriptor);
    sp<Dtv> impl = new Dtv;
    EXPECT_NE(OK, impl->registerAsService("nostub"));
}

TEST(Passthrough, LoadsTheImplementationThroughItsFetchSymbol) {
    setPassthroughLibraryPath(YQ_TEST_HAL_DIR);
    // Passing true asks for the passthrough implementation directly. The result is the bare object
    // from the fetch function, which the failed cast to BsYqdtv below confirms.
    sp<IYqdtv> stub = IYqdtv::getService("default", true);
    ASSERT_NE(nullptr, stub.get());
    EXPECT_FALSE(stub->isRemote());
    EXPECT_EQ(nullptr, dynamic_cast<vendor::veltrix::hardware::yqdtv::V1_0::BsYqdtv*>(stub.get()));
    std::string reply;
    // The callback runs before yqInvoke returns, so reply is filled by the next line. It copies
    // the text instead of keeping a reference to the argument.
    ASSERT_TRUE(stub->yqInvoke("", [&](int32_t, const hidl_string& s) { reply = s; }).isOk());
    EXPECT_EQ("fetched:default", reply);
}

TEST(Passthrough, DeclaredPassthroughInstanceComesWrapped) {
    setPassthroughLibraryPath(YQ_TEST_HAL_DIR);
    // Unlike the direct request in the previous test, this goes through an ordinary getService
    // call. The declared transport selects the library, and the object comes back inside a BsYqdtv
    // wrapper that forwards calls to it.
    declareServiceInstance(IYqdtv::descriptor, "pt", "passthrough");
    sp<IYqdtv> svc = IYqdtv::getService("pt");
    ASSERT_NE(nullptr, svc.get());
    EXPECT_NE(nullptr, dynamic_cast<vendor::veltrix::hardware::yqdtv::V1_0::BsYqdtv*>(svc.get()));
    std::string reply;
    ASSERT_TRUE(svc->yqInvoke("", [&](int32_t, const hidl_string& s) { reply = s; }).isOk());
    EXPECT_EQ("fetched:pt", reply);
}

TEST(Passthrough, MissingLibraryGivesNull) {
    // No library can be found in this directory, and the lookup reports that as a null pointer.
    setPassthroughLibraryPath("/nonexistent-dir-for-test");
    sp<mp::ILqMediaPlayerStore> none = mp::ILqMediaPlayerStore::getService("default", true);
    EXPECT_EQ(nullptr, none.get());
}

// Message 0 occupies the worker, messages 1 to 3000 fill the queue behind it, and 3001 is turned
// away with an error in its Return.
TEST(Passthrough, OnewayQueueRefusesTheTaskAfterThreeThousand) {
    struct Blocking : mp::IMediaCallBack {
        Return<void> Notify(int32_t msg, int32_t, int32_t, const hidl_string&) override {
            std::unique_lock<std::mutex> l(lock);
            if (msg == 0) {
                entered = true;
                cv.notify_all();
                // Waiting releases the mutex, which lets the test lock it to read entered and
                // later set released. Messages other than 0 skip this branch.
                cv.wait(l, [&] { return released; });
            }
            ++count;
            return Void();
        }
        std::mutex lock;
        std::condition_variable cv;
        bool entered = false;
        bool released = false;
        int count = 0;
    };
    sp<Blocking> impl = new Blocking;
    sp<mp::IMediaCallBack> wrapped = details::wrapPassthrough<mp::IMediaCallBack>(impl);
    ASSERT_NE(nullptr, wrapped.get());
    // Returns although the implementation blocks, because the wrapper queues oneway calls for
    // another thread.
    ASSERT_TRUE(wrapped->Notify(0, 0, 0, "").isOk());
    {
        std::unique_lock<std::mutex> l(impl->lock);
        // Message 0 must have left the queue before the filling starts. If it still held a place,
        // one of the 3000 calls below would be refused too early.
        impl->cv.wait(l, [&] { return impl->entered; });
    }
    for (int i = 1; i <= 3000; ++i) ASSERT_TRUE(wrapped->Notify(i, 0, 0, "").isOk()) << i;
    Return<void> refused = wrapped->Notify(3001, 0, 0, "");
    ASSERT_FALSE(refused.isOk());
    EXPECT_NE(std::string::npos,
              refused.description().find("Passthrough oneway function queue exceeds maximum size."));
    {
        std::lock_guard<std::mutex> g(impl->lock);
        // Set under the mutex the worker's predicate is checked with, so the wakeup can't be
        // missed. The worker then finishes message 0 and can go on to the queued ones.
        impl->released = true;
        impl->cv.notify_all();
    }
}

TEST(Passthrough, ResultThatCannotBeWrappedFailsTheCall) {
    sp<mp::ILqMediaPlayerStore> store = details::wrapPassthrough<mp::ILqMediaPlayerStore>(new Store);
    ASSERT_NE(nullptr, store.get());
    {
        // First shows that the call works while the player's wrapper constructor is registered, so
        // the later failure can be put down to its removal.
        bool called = false;
        ASSERT_TRUE(store->createLqMediaPlayer([&](int32_t, const sp<mp::ILqMediaPlayer>& p) {
                             called = true;
                             EXPECT_FALSE(p->isRemote());
                         }).isOk());
        EXPECT_TRUE(called);
    }
    // Removes the entry for the player, not the store. The store is wrapped already; what fails is
    // wrapping the player it returns, and the error reaches the caller through the Return.
    RemovedEntry<details::BsConstructorMap> gone(details::getBsConstructorMap(),
                                                 mp::ILqMediaPlayer::descriptor);
    Return<void> r = store->createLqMediaPlayer([](int32_t, const sp<mp::ILqMediaPlayer>&) {});
    ASSERT_FALSE(r.isOk());
    EXPECT_NE(std::string::npos, r.description().find("Cannot wrap passthrough interface."));
}

// The counterpart of the wrapping test for a remote call: the store is reachable, but the player
// it hands out can't be turned into a stub to send back.
TEST(Handout, ObjectWithoutARegisteredStubFailsTheCall) {
    sp<BinderDomain> host = BinderDomain::create("store-host");
    sp<Store> store = new Store;
    {
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, store->registerAsService("nostub"));
    }
    sp<mp::ILqMediaPlayerStore> client = mp::ILqMediaPlayerStore::getService("nostub");
    ASSERT_NE(nullptr, client.get());
    // Done after the store has been registered and found, and for the player's descriptor alone,
    // so the failure arises inside createLqMediaPlayer.
    RemovedEntry<details::BnConstructorMap> gone(details::getBnConstructorMap(),
                                                 mp::ILqMediaPlayer::descriptor);
    bool called = false;
    Return<void> r = client->createLqMediaPlayer(
            [&](int32_t, const sp<mp::ILqMediaPlayer>&) { called = true; });
    EXPECT_FALSE(r.isOk());
    // A failed call carries no results, so the callback must not have run; callers have to check
    // the Return instead of relying on the callback.
    EXPECT_FALSE(called);
}
