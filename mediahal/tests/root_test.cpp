// The root: sub-services made once per process, shared by every root, reachable over the
// transport with the calling client's process id.
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqandroidmediahal.h>

#include "Yqandroidmediahal.h"
#include "support.h"

namespace mhtest {
namespace {

using mh::IYqandroidmediahal;
using mh::IYqmediahalAout;
using mh::IYqmediahalAVdevice;
using mh::IYqmediahalSM;
using mh::implementation::HIDL_FETCH_IYqandroidmediahal;

// HIDL runs the callback before the call returns, so the result can be copied out by reference. If
// the callback never runs, the answer is null and *status keeps the caller's value.
sp<IYqmediahalAVdevice> GetAv(const sp<IYqandroidmediahal>& root, int32_t* status = nullptr) {
    sp<IYqmediahalAVdevice> out;
    EXPECT_TRUE(root->getAVdevice([&](int32_t s, const sp<IYqmediahalAVdevice>& a) {
                        if (status) *status = s;
                        out = a;
                    }).isOk());
    return out;
}

// Eight threads, each with its own root, ask for the AV sub-service at once, and all must get the
// same object.
TEST(RootTest, RacingFirstRequestsMakeOneSubService) {
    lqfake::Reset();
    YqmediahalAVdevice::SetReaperWaitForTest(&GateWait);
    constexpr int kThreads = 8;
    std::vector<sp<IYqmediahalAVdevice>> got(kThreads);
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // The root is made before the spin, so that threads already waiting on the flag
            // contend on getAVdevice itself.
            sp<IYqandroidmediahal> root = HIDL_FETCH_IYqandroidmediahal("default");
            while (!go.load()) std::this_thread::yield();
            // Each thread writes only its own slot of a vector sized beforehand, so no lock is
            // needed; the joins below make the slots readable.
            got[i] = GetAv(root);
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    for (const auto& a : got) {
        ASSERT_NE(nullptr, a.get());
        EXPECT_EQ(got[0].get(), a.get());
    }
    // Comparing pointers would not reveal a second sub-service that was built and then dropped; a
    // second device table lookup would.
    EXPECT_EQ(1u, lqfake::Count("getAVDevice"));
    sp<IYqandroidmediahal> a = HIDL_FETCH_IYqandroidmediahal(nullptr);
    sp<IYqandroidmediahal> b = HIDL_FETCH_IYqandroidmediahal("other");
    EXPECT_NE(a.get(), b.get());
    // Roots differ per fetch, even for a null or another name, yet they hand out one sub-service.
    EXPECT_EQ(GetAv(a).get(), GetAv(b).get());
}

TEST(RootTest, MissingSdkTableStillHandsOutTheSubService) {
    lqfake::Reset();
    lqfake::SetTableAbsent(lqfake::DevTable::Aout, true);
    yqtest::LogCapture log;
    sp<IYqandroidmediahal> root = HIDL_FETCH_IYqandroidmediahal("default");
    // -5 is a marker: reading 0 afterwards proves that the callback ran.
    int32_t st = -5;
    sp<IYqmediahalAout> aout;
    root->getAout([&](int32_t s, const sp<IYqmediahalAout>& a) { st = s; aout = a; });
    // The missing table is not reported here; it shows only in the answers of the calls below.
    EXPECT_EQ(0, st);
    ASSERT_NE(nullptr, aout.get());
    EXPECT_EQ(-1, int32_t(aout->AoutInit()));
    uint32_t mode = 0;
    aout->TrackGetChannelMode(1, [&](int32_t s, uint32_t m) { st = s; mode = m; });
    EXPECT_EQ(-1, st);
    // The mode started at 0, so the 8 was delivered together with the -1 status.
    EXPECT_EQ(8u, mode);
    EXPECT_TRUE(log.contains("] pstDevice_aout is NULL"));
    EXPECT_TRUE(log.contains("] getAOutDevice failed"));

    sp<IYqmediahalSM> sm;
    root->getSMDevice([&](int32_t s, const sp<IYqmediahalSM>& a) { st = s; sm = a; });
    EXPECT_EQ(0, st);
    EXPECT_TRUE(log.has("getSMDevice failed"));
    // Starts at 9 so that the 0 expected below must come from the answer.
    uint32_t handle = 9;
    sm->SmGetHandleBySid(3, [&](int32_t s, uint32_t h) { st = s; handle = h; });
    EXPECT_EQ(-1, st);
    EXPECT_EQ(0u, handle);
    EXPECT_TRUE(log.contains("] pstDevice_sm is NULL"));
}

TEST(RootTest, OverTheTransportTheCallerIsTheClientProcess) {
    lqfake::Reset();
    YqmediahalAVdevice::SetReaperWaitForTest(&GateWait);
    sp<BinderDomain> service = BinderDomain::create("mediahal-service");
    // Process 1 always exists, and is not this one.
    sp<BinderDomain> client = BinderDomain::create("mediahal-client", 1);
    sp<IYqandroidmediahal> impl = HIDL_FETCH_IYqandroidmediahal("default");
    {
        BinderDomain::Scope s(service);
        ASSERT_EQ(::android::OK, impl->registerAsService("default"));
    }
    BinderDomain::Scope s(client);
    sp<IYqandroidmediahal> root = IYqandroidmediahal::getService("default");
    ASSERT_NE(nullptr, root.get());
    // With a local object the call would bypass the transport and the process id check below would
    // prove nothing.
    ASSERT_TRUE(root->isRemote());
    sp<IYqmediahalAVdevice> av = GetAv(root);
    ASSERT_NE(nullptr, av.get());
    int32_t st = -1;
    uint32_t h = 0;
    ASSERT_TRUE(av->AvCreate(Bytes(16), [&](int32_t a, uint32_t b) { st = a; h = b; }).isOk());
    EXPECT_EQ(0, st);
    EXPECT_NE(0u, h);
    std::vector<lqfake::Call> created = lqfake::Calls("av_create");
    ASSERT_EQ(1u, created.size());
    hidl_vec<uint8_t> attr = Bytes(16);
    EXPECT_EQ(std::vector<uint8_t>(attr.begin(), attr.end()), created[0].bytes);
    // The cast is valid only because impl is local and hands out the real object; av, obtained
    // through the remote root, must not be cast this way. Both lead to the one shared sub-service,
    // so its row shows the client's AvCreate.
    sp<YqmediahalAVdevice> local = static_cast<YqmediahalAVdevice*>(GetAv(impl).get());
    EXPECT_EQ(1, local->RowForTest(0).clientPid);
    EXPECT_EQ(h, local->RowForTest(0).avHandle);
    BinderDomain::flushAll();
}

}  // namespace
}  // namespace mhtest
