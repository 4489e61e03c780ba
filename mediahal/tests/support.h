// What the media device HAL tests share: a reaper pause the test steps by hand, client
// memory over a test buffer, a recording client callback and a proxy of it from a client
// domain.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <hidl/HidlBinderSupport.h>
#include <hwbinder/BinderDomain.h>
#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/BnHwYqmediahalCallBack.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/BpHwYqmediahalCallBack.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalCallBack.h>
#include <yqtest/logcapture.h>

#include "ClientMemory.h"
#include "LowMemory.h"
#include "Resmng.h"
#include "YqmediahalAVdevice.h"

namespace mhtest {

namespace mh = ::vendor::veltrix::hardware::yqandroidmediahal::V2_0;
using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using mh::implementation::YqmediahalAVdevice;

// The reaper's pause: blocks until the test lets one pass go. Never freed: a reaper that is
// still paused when the test program ends stays paused.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    int ticks = 0;
    int waiting = 0;
};
inline Gate& TheGate() {
    static Gate* g = new Gate();
    return *g;
}
inline void GateWait(uint32_t) {
    Gate& g = TheGate();
    std::unique_lock<std::mutex> l(g.lock);
    ++g.waiting;
    g.cv.notify_all();
    g.cv.wait(l, [&] { return g.ticks > 0; });
    --g.ticks;
    --g.waiting;
}
// Lets the paused reaper run one more pass.
inline void Tick() {
    Gate& g = TheGate();
    std::lock_guard<std::mutex> l(g.lock);
    ++g.ticks;
    g.cv.notify_all();
}
// True once the reaper sits in its pause.
inline bool WaitPaused() {
    Gate& g = TheGate();
    std::unique_lock<std::mutex> l(g.lock);
    return g.cv.wait_for(l, std::chrono::seconds(10), [&] { return g.waiting > 0; });
}

template <typename Pred>
bool Eventually(Pred pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Client memory: every record maps onto one test buffer in low memory (a memory of size 0
// cannot be mapped).
class TestRegion : public yqmediahal::MappedMemory {
public:
    TestRegion(uint8_t* p, uint64_t n) : mP(p), mN(n) {}
    uint8_t* data() const override { return mP; }
    uint64_t size() const override { return mN; }

private:
    uint8_t* mP;
    uint64_t mN;
};

struct ClientBuffer {
    explicit ClientBuffer(size_t size) : size(size) {
        bytes = static_cast<uint8_t*>(yqmediahal::LowAlloc(size));
        // Bytes that do not repeat, so that a slice tells where it came from.
        uint32_t x = 0x12345678u;
        for (size_t i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = static_cast<uint8_t>(x);
        }
        uint8_t* p = bytes;
        yqmediahal::SetMemoryMapperForTest([p](const hidl_memory& m) -> std::shared_ptr<yqmediahal::MappedMemory> {
            if (m.size() == 0) return nullptr;
            return std::make_shared<TestRegion>(p, m.size());
        });
    }
    ~ClientBuffer() {
        yqmediahal::SetMemoryMapperForTest(nullptr);
        yqmediahal::LowFree(bytes);
    }
    // A memory record of `n` bytes (its handle is not used by the test mapping).
    hidl_memory Memory(uint64_t n) const { return hidl_memory("ashmem", nullptr, n); }
    std::vector<uint8_t> Slice(size_t off, size_t n) const { return {bytes + off, bytes + off + n}; }
    uint8_t* bytes;
    size_t size;
};

// The client's callback.
struct Recorder : mh::IYqmediahalCallBack {
    using Event = std::tuple<uint32_t, uint32_t, std::vector<uint8_t>, uint64_t>;
    Return<void> EvtNotify(uint32_t h, uint32_t ev, const hidl_vec<uint8_t>& payload, uint64_t cookie) override {
        std::lock_guard<std::mutex> g(lock);
        events.emplace_back(h, ev, std::vector<uint8_t>(payload.begin(), payload.end()), cookie);
        cv.notify_all();
        return Void();
    }
    Return<void> ProcShowCallback(uint64_t, uint64_t, ProcShowCallback_cb cb) override {
        cb(-1, {});
        return Void();
    }
    Return<void> ProcCmdCallback(uint64_t, uint64_t, const hidl_vec<hidl_string>&, ProcCmdCallback_cb cb) override {
        cb(-1, {});
        return Void();
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
    bool WaitCount(size_t n) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return events.size() >= n; });
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Event> events;
};

// A proxy, in the service's domain, of a callback that lives in `client`.
inline sp<mh::IYqmediahalCallBack> ProxyOf(const sp<Recorder>& rec, const sp<BinderDomain>& client,
                                           const sp<BinderDomain>& service) {
    sp<::android::hardware::IBinder> local;
    {
        BinderDomain::Scope s(client);
        local = ::android::hardware::getOrCreateCachedBinder(rec.get());
    }
    sp<::android::hardware::IBinder> remote = service->importObject(local, client);
    return ::android::hardware::fromBinder<mh::IYqmediahalCallBack, mh::BpHwYqmediahalCallBack,
                                           mh::BnHwYqmediahalCallBack>(remote);
}

inline hidl_vec<uint8_t> Bytes(size_t n, uint8_t seed = 1) {
    hidl_vec<uint8_t> v;
    v.resize(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
    return v;
}

inline hidl_vec<uint8_t> Word(uint32_t w) {
    hidl_vec<uint8_t> v;
    v.resize(4);
    memcpy(v.data(), &w, 4);
    return v;
}

// A fresh AV sub-service over fresh stand-ins, with the reaper stepped by hand.
class AvFixture : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqmediahal::YqhalResmngResetForTest();
        YqmediahalAVdevice::SetReaperWaitForTest(&GateWait);
        av = new YqmediahalAVdevice();
    }
    void TearDown() override {
        BinderDomain::setLinkToDeathFails(false);
        BinderDomain::flushAll();
        lqfake::AvWaitIdle();
    }

    uint32_t Create(int32_t* status = nullptr) {
        uint32_t h = 0;
        int32_t st = -99;
        av->AvCreate(Bytes(sizeof(QV_AV_CREATE_ATTR_S)), [&](int32_t s, uint32_t v) {
            st = s;
            h = v;
        });
        if (status) *status = st;
        return h;
    }
    uint32_t OpenInjecter() {
        uint32_t inj = 0;
        av->AvInjecterOpen(Bytes(sizeof(QV_AV_INJECTER_ATTR_S)), [&](int32_t, uint32_t v) { inj = v; });
        return inj;
    }

    yqtest::LogCapture log;
    sp<YqmediahalAVdevice> av;
};

}  // namespace mhtest
