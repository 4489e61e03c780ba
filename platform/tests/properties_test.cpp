#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <yqplatform/properties.h>
#include <yqtest/tempdir.h>

#include <cstdlib>
#include <string>

TEST(Properties, GetFallsBackToDefaultWhenUnsetOrEmpty) {
    yqplatform::ResetProperties();
    char buf[PROPERTY_VALUE_MAX];
    // The result is the length of the text placed in the buffer, so the eight letters of the
    // default give 8.
    EXPECT_EQ(8, property_get("prop.service.bootop.type", buf, "bootanim"));
    EXPECT_STREQ("bootanim", buf);
    EXPECT_EQ(0, property_set("prop.x", ""));
    // A property set to the empty string reads like an unset one: the default "d" is used and its
    // length 1 returned.
    EXPECT_EQ(1, property_get("prop.x", buf, "d"));
    EXPECT_STREQ("d", buf);
    EXPECT_EQ(0, property_get("prop.none", buf, nullptr));
    EXPECT_STREQ("", buf);
}

TEST(Properties, SetThenGetAndSnapshot) {
    yqplatform::ResetProperties();
    ASSERT_EQ(0, property_set("service.bootanim.exit", "0"));
    char buf[PROPERTY_VALUE_MAX];
    EXPECT_EQ(1, property_get("service.bootanim.exit", buf, "1"));
    EXPECT_STREQ("0", buf);
    auto all = yqplatform::SnapshotProperties();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("0", all["service.bootanim.exit"]);
}

TEST(Properties, RefusesOverlongValuesAndEmptyKeys) {
    yqplatform::ResetProperties();
    // PROPERTY_VALUE_MAX counts the terminating null, so a text of exactly that many characters is
    // one too long.
    std::string longValue(PROPERTY_VALUE_MAX, 'a');
    EXPECT_LT(property_set("k", longValue.c_str()), 0);
    EXPECT_LT(property_set("", "v"), 0);
    EXPECT_FALSE(yqplatform::HasProperty("k"));
}

TEST(Properties, TypedReaders) {
    yqplatform::ResetProperties();
    yqplatform::SetPropertyForTest("b.true", "true");
    yqplatform::SetPropertyForTest("b.no", "n");
    // The leading space keeps this from being read as a boolean, so the caller's default comes
    // back.
    yqplatform::SetPropertyForTest("b.bad", " off");
    yqplatform::SetPropertyForTest("i.hex", "0x10");
    // Trailing letters reject the whole number: the reader gives the default -1, not 12.
    yqplatform::SetPropertyForTest("i.bad", "12abc");
    EXPECT_EQ(1, property_get_bool("b.true", 0));
    EXPECT_EQ(0, property_get_bool("b.no", 1));
    EXPECT_EQ(1, property_get_bool("b.bad", 1));
    EXPECT_EQ(16, property_get_int32("i.hex", -1));
    EXPECT_EQ(-1, property_get_int32("i.bad", -1));
    EXPECT_EQ(7, property_get_int64("i.unset", 7));
}

TEST(Properties, InitialValuesFromFileNamedByEnvironment) {
    yqtest::TempDir dir;
    // Only the first equals sign splits a line, so "x=a=b" gives x the value "a=b". The line
    // without one adds no property.
    std::string file = dir.write("props.txt", "# boot\nprop.atv.init=true\n\nbad line\nx=a=b\n");
    ASSERT_EQ(0, setenv(yqplatform::kPropertyFileEnv, file.c_str(), 1));
    // First use of the store in this process reads the file.
    EXPECT_EQ("true", yqplatform::GetPropertyValue("prop.atv.init"));
    EXPECT_EQ("a=b", yqplatform::GetPropertyValue("x"));
    EXPECT_FALSE(yqplatform::HasProperty("bad line"));
}

TEST(Properties, WriteLogAndReadHook) {
    yqplatform::ResetProperties();
    yqplatform::SetPropertyForTest("seeded", "x");  // not a property_set: not logged
    ASSERT_EQ(property_set("a", "1"), 0);
    ASSERT_EQ(property_set("b", "2"), 0);
    ASSERT_EQ(property_set("a", "3"), 0);
    ASSERT_NE(property_set("", "4"), 0);  // refused writes are not logged
    auto writes = yqplatform::PropertyWrites();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].key, "a");
    EXPECT_EQ(writes[1].value, "2");
    EXPECT_EQ(writes[2].value, "3");

    // The hook runs before the read and may change what it reads (here on the second read).
    int reads = 0;
    // The hook holds a reference to the local counter, so it must be removed before this test
    // returns; the reset below does that.
    yqplatform::SetPropertyReadHook([&](const std::string& key) {
        // The key is compared first, so reads of other keys do not advance the counter. The hook
        // writes to the store from inside a read.
        if (key == "sys.boot_completed" && ++reads == 2) property_set("sys.boot_completed", "1");
    });
    char buf[PROPERTY_VALUE_MAX];
    property_get("sys.boot_completed", buf, "");
    EXPECT_STREQ(buf, "");
    property_get("sys.boot_completed", buf, "");
    EXPECT_STREQ(buf, "1");
    yqplatform::ResetProperties();
    EXPECT_TRUE(yqplatform::PropertyWrites().empty());
    property_get("sys.boot_completed", buf, "");
    // The count stays at 2 after a further read, which shows that the reset removed the hook.
    EXPECT_EQ(reads, 2);
}

// A program that never asks for the write log records nothing (here the first thing this
// process does); once asked, the log keeps the newest writes only.
TEST(Properties, WriteLogRecordsOnlyOnceAskedAndKeepsTheNewest) {
    ASSERT_EQ(property_set("before", "1"), 0);
    EXPECT_TRUE(yqplatform::PropertyWrites().empty());
    EXPECT_EQ("1", yqplatform::GetPropertyValue("before"));
    yqplatform::ClearPropertyWrites();
    const size_t n = yqplatform::kMaxPropertyWrites + 100;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(property_set("k", std::to_string(i).c_str()), 0);
    }
    auto writes = yqplatform::PropertyWrites();
    ASSERT_EQ(yqplatform::kMaxPropertyWrites, writes.size());
    EXPECT_EQ("100", writes.front().value);
    EXPECT_EQ(std::to_string(n - 1), writes.back().value);
    yqplatform::RecordPropertyWrites(false);
    ASSERT_EQ(property_set("after", "1"), 0);
    EXPECT_TRUE(yqplatform::PropertyWrites().empty());
}
