// What a test needs to act as a client of the media player service: a callback that records
// the notifications it receives, parcel helpers, and a fixture that registers the player store
// in a service domain and reaches it over the transport.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <binder/Parcel.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <lqfake/lqfake.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/IMediaCallBack.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayerStore.h>

#include "CommandQueue.h"
#include "LqMediaPlayerStore.h"
#include "LqMediaSystem.h"
#include "PlayController.h"
#include "PlayerLife.h"

namespace playerclient {

namespace mp10 = ::vendor::hardware::yqlqmediaplayerhal::V1_0;
namespace mp11 = ::vendor::hardware::yqlqmediaplayerhal::V1_1;
using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;

using Note = std::tuple<int32_t, int32_t, int32_t>;

// The client's callback: every notification, and the name of the thread it arrived on.
struct Recorder : mp10::IMediaCallBack {
    Return<void> Notify(int32_t msg, int32_t ext1, int32_t ext2, const hidl_string&) override {
        char name[32] = {0};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> g(lock);
        notes.emplace_back(msg, ext1, ext2);
        threads.emplace_back(name);
        cv.notify_all();
        return Void();
    }
    bool WaitFor(const Note& n) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), [&] {
            for (const Note& x : notes)
                if (x == n) return true;
            return false;
        });
    }
    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> g(lock);
        return notes;
    }
    size_t CountOf(const Note& n) {
        std::lock_guard<std::mutex> g(lock);
        size_t c = 0;
        for (const Note& x : notes) c += (x == n);
        return c;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock);
        notes.clear();
        threads.clear();
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Note> notes;
    std::vector<std::string> threads;
};

// Polls until pred holds (work that the worker or the event thread finishes on its own).
template <typename Pred>
bool Eventually(Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::yield();
    }
    return pred();
}

// The first int32 of parcel bytes.
inline int32_t FirstInt(const std::string& s) {
    ::android::Parcel p;
    p.setData(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    p.setDataPosition(0);
    return p.readInt32();
}

// Parcel bytes holding the values.
inline hidl_string Ints(std::initializer_list<int32_t> values) {
    ::android::Parcel p;
    for (int32_t v : values) p.writeInt32(v);
    return hidl_string(reinterpret_cast<const char*>(p.data()), p.dataSize());
}

// Registers the store in a service domain and gets it back over the transport. Executors
// never wait for real: a missing state event forces the state at once.
class PlayerOverTransport : public ::testing::Test {
protected:
    explicit PlayerOverTransport(const char* prefix) : mPrefix(prefix) {}

    void SetUp() override {
        lqfake::Reset();
        ::android::LqMediaSystem::ResetForTest();
        ::android::PlayController::SetSleepForTest([](uint32_t) {});
        ::android::CommandQueue::SetDefaultStateWaitMs(0);
        service = ::android::hardware::BinderDomain::create(mPrefix + "-service");
        client = ::android::hardware::BinderDomain::create(mPrefix + "-client");
        impl = new ::android::LqMediaPlayerStore;
        {
            ::android::hardware::BinderDomain::Scope s(service);
            ASSERT_EQ(::android::OK, impl->registerAsService("default"));
        }
        store = mp11::ILqMediaPlayerStore::getService("default");
        ASSERT_NE(nullptr, store.get());
        ASSERT_TRUE(store->isRemote());
    }
    void TearDown() override {
        ::android::hardware::BinderDomain::setTransactionObserver(nullptr);
        ::android::hardware::BinderDomain::flushAll();
        // A notification still being delivered may hold a player's last reference.
        EXPECT_TRUE(::android::PlayerLife::WaitForNoneForTest());
        lqfake::Reset();
    }

    sp<mp10::ILqMediaPlayer> Create(int32_t* status = nullptr) {
        sp<mp10::ILqMediaPlayer> player;
        int32_t st = -1;
        EXPECT_TRUE(store->createLqMediaPlayer([&](int32_t s, const sp<mp10::ILqMediaPlayer>& p) {
                             st = s;
                             player = p;
                         }).isOk());
        if (status) *status = st;
        return player;
    }
    // A callback object of the client process.
    sp<Recorder> Listen(const sp<mp10::ILqMediaPlayer>& player) {
        sp<Recorder> rec = new Recorder;
        ::android::hardware::BinderDomain::Scope s(client);
        EXPECT_TRUE(player->setNotifyCallback(rec).isOk());
        return rec;
    }

    sp<::android::hardware::BinderDomain> service;
    sp<::android::hardware::BinderDomain> client;
    sp<::android::LqMediaPlayerStore> impl;
    sp<mp11::ILqMediaPlayerStore> store;

private:
    std::string mPrefix;
};

}  // namespace playerclient
