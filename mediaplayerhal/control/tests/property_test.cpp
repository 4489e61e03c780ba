/*
 * Checks how the getters of Property turn text from the system property store into numbers and
 * flags, and what they answer when a key is unset or holds an odd value. One test walks a table in
 * which each row sets at most one key, builds a new reader and compares a single result. The other
 * keeps one reader alive while the store changes under it, because the cache type it has read is
 * remembered and decides the unit of the cache levels. Both run in a fixture that resets the store
 * around them.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yqplatform/properties.h>
#include <yqtest/logcapture.h>

#include "Property.h"

using android::Property;
using android::sp;

namespace {

// One row of the table: the getter is a callable returning int32_t, so getters that return a flag
// are cast and share one comparison with those that return a number.
struct Case {
    const char* name;
    const char* key;     // null: no property set
    const char* value;
    std::function<int32_t(Property&)> get;
    int32_t expected;
};

class PropertyTest : public ::testing::Test {
protected:
    // This runs once for a whole test, not per table row, so the loop over the rows has to reset
    // the store itself.
    void SetUp() override { yqplatform::ResetProperties(); }
    void TearDown() override { yqplatform::ResetProperties(); }
};

TEST_F(PropertyTest, GettersReadTheirKeysWithDefaults) {
    // Rows probe the edges of what a getter accepts. Log levels 0 and 7 are taken while 8 and
    // "abc" fall back to 4, and "Enabled" counts as on while "xenable" does not, so containing the
    // word is not enough.
    const std::vector<Case> cases = {
        {"truehd default", nullptr, nullptr, [](Property& p) { return p.GetTrueHDSetting(); }, 0},
        {"truehd 1", "persist.vendor.media.lp.audio.truehd", "1", [](Property& p) { return p.GetTrueHDSetting(); }, 1},
        {"adapt unset", nullptr, nullptr, [](Property& p) { return int32_t(p.GetIsVideoAdptFormat()); }, 0},
        {"adapt TRUE", "persist.vendor.video.adaptformat", "TRUE", [](Property& p) { return int32_t(p.GetIsVideoAdptFormat()); }, 1},
        {"pid default", nullptr, nullptr, [](Property& p) { return int32_t(p.IsSupportPidChanged()); }, 0},
        {"pid True", "persist.vendor.media.lp.switch.pidchanged", "True", [](Property& p) { return int32_t(p.IsSupportPidChanged()); }, 1},
        {"hls default", nullptr, nullptr, [](Property& p) { return p.GetHlsStartMode(); }, 0},
        {"hls 1", "persist.vendor.media.lp.hls.quality", "1", [](Property& p) { return p.GetHlsStartMode(); }, 1},
        {"hls 2", "persist.vendor.media.lp.hls.quality", "2", [](Property& p) { return p.GetHlsStartMode(); }, 0},
        {"errcover default", nullptr, nullptr, [](Property& p) { return p.GetVideoErrCover(); }, 0},
        {"errcover null", "persist.vendor.media.lp.vdec.errcover", "null", [](Property& p) { return p.GetVideoErrCover(); }, 0},
        {"errcover 3", "persist.vendor.media.lp.vdec.errcover", "3", [](Property& p) { return p.GetVideoErrCover(); }, 3},
        {"subscreen default", nullptr, nullptr, [](Property& p) { return int32_t(p.IsSupportSubScreen()); }, 0},
        {"subscreen true", "ro.vendor.gfx.hwc.support.ext", "true", [](Property& p) { return int32_t(p.IsSupportSubScreen()); }, 1},
        {"custom default", nullptr, nullptr, [](Property& p) { return int32_t(p.IsNeedReportCustomEvent()); }, 0},
        {"custom Enabled", "persist.vendor.media.lp.ambervale.event", "Enabled", [](Property& p) { return int32_t(p.IsNeedReportCustomEvent()); }, 1},
        {"custom xenable", "persist.vendor.media.lp.ambervale.event", "xenable", [](Property& p) { return int32_t(p.IsNeedReportCustomEvent()); }, 0},
        {"log default", nullptr, nullptr, [](Property& p) { return p.GetLogLevel(); }, 4},
        {"log 0", "persist.vendor.media.lp.loglevel", "0", [](Property& p) { return p.GetLogLevel(); }, 0},
        {"log 7", "persist.vendor.media.lp.loglevel", "7", [](Property& p) { return p.GetLogLevel(); }, 7},
        {"log 8", "persist.vendor.media.lp.loglevel", "8", [](Property& p) { return p.GetLogLevel(); }, 4},
        {"log text", "persist.vendor.media.lp.loglevel", "abc", [](Property& p) { return p.GetLogLevel(); }, 4},
        {"freeze unset", nullptr, nullptr, [](Property& p) { return p.GetFreezeMode(); }, 1},
        {"freeze FALSE", "persist.vendor.lqplayer.switch_black", "FALSE", [](Property& p) { return p.GetFreezeMode(); }, 0},
        {"freeze other", "persist.vendor.lqplayer.switch_black", "no", [](Property& p) { return p.GetFreezeMode(); }, 1},
        {"local default", nullptr, nullptr, [](Property& p) { return p.GetLocalSwitchMode(); }, 1},
        {"local false", "persist.vendor.lqplayer.local_switch_black", "false", [](Property& p) { return p.GetLocalSwitchMode(); }, 0},
        {"cache type default", nullptr, nullptr, [](Property& p) { return p.GetCacheType(); }, 1},
        {"cache type size", "persist.vendor.media.lp.cache.type", "size", [](Property& p) { return p.GetCacheType(); }, 2},
        {"time low default", nullptr, nullptr, [](Property& p) { return p.GetCacheLowLevel(); }, 500},
        {"time high default", nullptr, nullptr, [](Property& p) { return p.GetCacheHighLevel(); }, 12000},
        {"time total default", nullptr, nullptr, [](Property& p) { return p.GetCacheTotal(); }, 20000},
        {"time low 4", "persist.vendor.media.lp.cache.low", "4", [](Property& p) { return p.GetCacheLowLevel(); }, 4},
        {"maxsize default", nullptr, nullptr, [](Property& p) { return p.GetCacheMaxSize(); }, 0x5000000},
        {"maxsize 3", "persist.vendor.media.lp.cache.maxsize", "3", [](Property& p) { return p.GetCacheMaxSize(); }, 3 * 0x100000},
        {"maxsize overflow", "persist.vendor.media.lp.cache.maxsize", "4096", [](Property& p) { return p.GetCacheMaxSize(); }, 4096},
    };
    for (const Case& c : cases) {
        yqplatform::ResetProperties();
        // A null key leaves the store empty and tests the default; the value is not looked at
        // then.
        if (c.key != nullptr) yqplatform::SetPropertyForTest(c.key, c.value);
        // A new reader per row keeps a cache type remembered by one row from reaching the next.
        sp<Property> property = new Property();
        // EXPECT lets the remaining rows run after a mismatch, and the name tells which row
        // failed.
        EXPECT_EQ(c.get(*property), c.expected) << c.name;
    }
    // GetResolution fills two references, so it does not fit the table. Starting from 0 shows that
    // the call wrote both. The key of the last row is still set here.
    uint32_t w = 0, h = 0;
    sp<Property> resolution = new Property();
    resolution->GetResolution(w, h);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
}

TEST_F(PropertyTest, SizeCacheLevelsAreMiBAndOverflowKeepsTheValue) {
    yqtest::LogCapture log;
    sp<Property> property = new Property();
    // Set after the reader was built, so the getter has to look at the store when called, not only
    // in the constructor.
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.type", "size");
    // The levels below are in bytes only for this type, so the test stops here if it is not taken.
    ASSERT_EQ(property->GetCacheType(), Property::CACHE_TYPE_SIZE);
    EXPECT_EQ(property->GetCacheLowLevel(), 0x200000);
    EXPECT_EQ(property->GetCacheHighLevel(), 0x3000000);
    EXPECT_EQ(property->GetCacheTotal(), 0x5000000);
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.low", "4");
    EXPECT_EQ(property->GetCacheLowLevel(), 4 * 0x100000);
    // 2048 * 0x100000 is 2^31, one more than an int32_t holds, so the plain 2048 comes back and
    // the overflow is logged. The capture must already exist at this point.
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.high", "2048");
    EXPECT_EQ(property->GetCacheHighLevel(), 2048);
    EXPECT_TRUE(log.contains("int Mul overflow!"));
    // The stored type holds until a later read names another one.
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.type", "bogus");
    EXPECT_EQ(property->GetCacheType(), Property::CACHE_TYPE_SIZE);
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.type", "time");
    EXPECT_EQ(property->GetCacheType(), Property::CACHE_TYPE_TIME);
    // The low key still holds "4": the same text that gave 4 MiB under the size type is now
    // returned unscaled.
    EXPECT_EQ(property->GetCacheLowLevel(), 4);
}

}  // namespace
