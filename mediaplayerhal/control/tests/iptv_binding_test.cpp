/*
 * Exercises loading and unloading of the IPTV plug-in through the process-wide user count of
 * LqPlayerIptvAdp. The first successful init opens the library, later ones only raise the count,
 * and the last de-init closes it. Features are created and destroyed between those points, and
 * LqIptvUser wraps one player's share of the count. The tests select a working, an incomplete or
 * an empty plug-in directory before they init.
 */
#include <dlfcn.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include "LqPlayerIptvAdp.h"
#include "TestIptvFeature.h"

using android::LqIptvUser;
using android::LqPlayerIptvAdp;

namespace {

// The count is process-wide: every test leaves it at 0 and the library closed.
class IptvBindingTest : public ::testing::Test {
protected:
    // Drains references a test still holds, including after a failed ASSERT, before the directory
    // is reset.
    void TearDown() override {
        while (LqPlayerIptvAdp::GetUserCount() > 0) LqPlayerIptvAdp::MediaPlayerIptvDeInit();
        LqPlayerIptvAdp::SetLibraryDirForTest(nullptr);
    }
    static bool PluginLoaded() {
        std::string path = std::string(LQMP_IPTV_TEST_DIR) + "/" + LqPlayerIptvAdp::kLibraryName;
        // RTLD_NOLOAD yields a handle only if the library is already resident. A successful probe
        // still adds a reference, so it must be closed again, or the probe itself would keep the
        // plug-in loaded.
        void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (h != nullptr) dlclose(h);
        return h != nullptr;
    }
};

TEST_F(IptvBindingTest, MissingPluginIsNormalAndHoldsNothing) {
    yqtest::TempDir empty;
    LqPlayerIptvAdp::SetLibraryDirForTest(empty.path().c_str());
    // Repeating the attempt shows that failed inits do not add up in the count.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(LqPlayerIptvAdp::MediaPlayerIptvInit());
        EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);
        EXPECT_FALSE(LqPlayerIptvAdp::IsBound());
    }
    // With nothing bound, create returns null and destroy accepts that null.
    EXPECT_EQ(LqPlayerIptvAdp::MediaPlayerIptvCreatIptvFeature(nullptr, 0, nullptr), nullptr);
    LqPlayerIptvAdp::MediaPlayerIptvDestroyIptvFeature(nullptr);
    // A de-initialisation nobody took a reference for leaves the count at 0.
    LqPlayerIptvAdp::MediaPlayerIptvDeInit();
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);
}

TEST_F(IptvBindingTest, MissingSymbolClosesTheLibraryAndCountsNothing) {
    yqtest::LogCapture log;
    // The library here can be opened but lacks one entry point, so init has to fail as a whole and
    // name the symbol in the log.
    LqPlayerIptvAdp::SetLibraryDirForTest(LQMP_IPTV_BROKEN_DIR);
    EXPECT_FALSE(LqPlayerIptvAdp::MediaPlayerIptvInit());
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);
    EXPECT_FALSE(LqPlayerIptvAdp::IsBound());
    EXPECT_TRUE(log.contains("DesdroyIptvFeature"));
}

TEST_F(IptvBindingTest, CountOpensOnFirstAndClosesOnLastUser) {
    LqPlayerIptvAdp::SetLibraryDirForTest(LQMP_IPTV_TEST_DIR);
    ASSERT_TRUE(LqPlayerIptvAdp::MediaPlayerIptvInit());
    ASSERT_TRUE(LqPlayerIptvAdp::MediaPlayerIptvInit());
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 2);
    EXPECT_TRUE(PluginLoaded());

    int marker = 0;
    // Only the address matters: it gives a distinct non-null pointer to compare, and it must never
    // be used as a player.
    auto* player = reinterpret_cast<android::LqMediaPlayer*>(&marker);
    LqPlayerIptvAdp* feature = LqPlayerIptvAdp::MediaPlayerIptvCreatIptvFeature(player, 7, nullptr);
    ASSERT_NE(feature, nullptr);
    // Valid because the plug-in creates exactly this type from the same header.
    auto* test = static_cast<iptvtest::TestIptvFeature*>(feature);
    EXPECT_EQ(test->player, player);
    EXPECT_EQ(test->instIndex, 7);
    // Operations are reached by their position in the table.
    EXPECT_EQ(feature->Init(), 0);
    EXPECT_EQ(feature->SendEvent(8, 1, nullptr), LqPlayerIptvAdp::kEventNotHandled);
    feature->StatusReport(4, 0, 0);
    EXPECT_EQ(test->Calls(), (std::vector<std::string>{"Init", "SendEvent 8 1", "StatusReport 4 0 0"}));
    using LiveFn = int32_t (*)();
    std::string path = std::string(LQMP_IPTV_TEST_DIR) + "/" + LqPlayerIptvAdp::kLibraryName;
    void* plugin = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr);
    auto live = reinterpret_cast<LiveFn>(dlsym(plugin, "IptvTestLiveFeatures"));
    // Drops only the reference taken by this dlopen. The live pointer stays usable because the
    // binding still holds the library, and PluginLoaded() below could not turn false if this
    // handle were kept.
    dlclose(plugin);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 1);
    // The feature must go before the last de-init, since its code lives in the library being
    // unloaded; live() is likewise not called after that.
    LqPlayerIptvAdp::MediaPlayerIptvDestroyIptvFeature(feature);
    EXPECT_EQ(live(), 0);

    // Count goes from 2 to 1, so the binding survives; the next call takes it to 0 and unloads.
    LqPlayerIptvAdp::MediaPlayerIptvDeInit();
    EXPECT_TRUE(LqPlayerIptvAdp::IsBound());
    LqPlayerIptvAdp::MediaPlayerIptvDeInit();
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);
    EXPECT_FALSE(LqPlayerIptvAdp::IsBound());
    EXPECT_FALSE(PluginLoaded());
    // A surplus de-initialisation cannot drive the count below 0 and close a later binding.
    LqPlayerIptvAdp::MediaPlayerIptvDeInit();
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);
    // Binding works again after a full close. The reference taken here is left for TearDown to
    // release.
    ASSERT_TRUE(LqPlayerIptvAdp::MediaPlayerIptvInit());
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 1);
}

TEST_F(IptvBindingTest, UsersStayBalancedInAnyOrder) {
    LqPlayerIptvAdp::SetLibraryDirForTest(LQMP_IPTV_TEST_DIR);
    auto a = std::make_unique<LqIptvUser>();
    auto b = std::make_unique<LqIptvUser>();
    auto c = std::make_unique<LqIptvUser>();   // a player that never calls init
    ASSERT_TRUE(a->Acquire());
    // The second Acquire succeeds without adding a reference, so a and b together make 2, not 3.
    ASSERT_TRUE(a->Acquire());   // init called twice on one player
    ASSERT_TRUE(b->Acquire());
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 2);
    c.reset();                   // its destruction must not take a's or b's reference
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 2);
    // Destroying a user that still holds its reference releases it, here from 2 to 1.
    a.reset();
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 1);
    EXPECT_TRUE(LqPlayerIptvAdp::IsBound());
    b->Release();
    // Repeating Release does nothing, and neither does destroying b afterwards, because the
    // reference is already gone.
    b->Release();
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);
    EXPECT_FALSE(LqPlayerIptvAdp::IsBound());
    b.reset();
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);

    // Without the plug-in nothing is held, and releasing is harmless.
    yqtest::TempDir empty;
    LqPlayerIptvAdp::SetLibraryDirForTest(empty.path().c_str());
    LqIptvUser d;
    // A failed Acquire leaves Held() false, which is why the Release below has nothing to give
    // back.
    EXPECT_FALSE(d.Acquire());
    EXPECT_FALSE(d.Held());
    d.Release();
    EXPECT_EQ(LqPlayerIptvAdp::GetUserCount(), 0);
}

}  // namespace
