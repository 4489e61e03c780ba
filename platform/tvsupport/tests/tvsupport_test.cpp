/*
 * Checks the support library against real temporary files and a live thread. The reader tests
 * follow one file through reading, giving back and end of input, then cover a missing and an empty
 * file. The thread test shares an atomic counter with the body to prove that it ran before Stop.
 * The configuration test resolves names below a temporary root and brackets its work with
 * lqfake::Reset, so that recorded calls and injected failures stay inside it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "lqfake/calls.h"
#include "qv_cust.h"
#include "qv_file.h"
#include "qv_mwthread.h"
#include "qv_tvtypes.h"
#include "yqtest/tempdir.h"

TEST(QvFileTest, LinesLoseTheirEndsAndOneLineRollsBack) {
    yqtest::TempDir dir;
    // Covers each kind of line end: "\r\n", "\n", an empty line, and a last line without any end.
    std::string path = dir.write("f.txt", "one\r\ntwo\n\nlast");
    QvFile f;
    ASSERT_EQ(0, f.Init(path.c_str(), "r"));
    EXPECT_EQ(0, f.GetIOExceptionStatus());
    EXPECT_FALSE(f.IsEmpty());
    std::string line;
    EXPECT_EQ(-1, f.RollBack());  // nothing read yet
    ASSERT_EQ(0, f.NextRow(line));
    EXPECT_EQ("one", line);
    EXPECT_EQ(0, f.RollBack());
    EXPECT_EQ(-1, f.RollBack());  // only one line goes back
    ASSERT_EQ(0, f.NextRow(line));
    EXPECT_EQ("one", line);
    ASSERT_EQ(0, f.NextRow(line));
    EXPECT_EQ("two", line);
    ASSERT_EQ(0, f.NextRow(line));
    EXPECT_EQ("", line);
    ASSERT_EQ(0, f.NextRow(line));
    EXPECT_EQ("last", line);
    EXPECT_TRUE(f.IsEOF());
    // A line given back at the end of the file is still to be read.
    EXPECT_EQ(0, f.RollBack());
    EXPECT_FALSE(f.IsEOF());
    ASSERT_EQ(0, f.NextRow(line));
    EXPECT_EQ("last", line);
    EXPECT_EQ(-1, f.NextRow(line));
}

TEST(QvFileTest, MissingAndEmptyFiles) {
    yqtest::TempDir dir;
    QvFile missing;
    EXPECT_EQ(-1, missing.Init((dir.path() + "/none").c_str(), "r"));
    EXPECT_NE(0, missing.GetIOExceptionStatus());
    QvFile empty;
    ASSERT_EQ(0, empty.Init(dir.write("e", "").c_str(), "r"));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.IsEOF());
}

TEST(QvTvSupportTest, IsBlank) {
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \t\r\n\v\f"));
    EXPECT_FALSE(IsBlank("  x "));
    EXPECT_TRUE(IsBlank(static_cast<const char*>(nullptr)));
}

TEST(QvTvSupportTest, ThreadRunsItsBodyUntilStopped) {
    std::atomic<int> steps{0};
    // The body always answers true, so the loop ends only through Stop.
    QvMWThread t([](void* a) {
        ++*static_cast<std::atomic<int>*>(a);
        return true;
    }, &steps, nullptr);
    ASSERT_EQ(0, t.Run(2));
    EXPECT_EQ(-1, t.Run(2));
    while (steps.load() < 3) {
    }
    t.Stop();
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(2, t.Mode());
}

TEST(QvCustTest, ResolvesConfigurationFilesBelowThePathRoot) {
    lqfake::Reset();
    yqtest::ScopedPathRoot root;
    std::string file = root.write("/vendor/etc/atv/dbg/mods.conf", "[a]\n");
    char buffer[QV_CUST_PATH_MAX];
    ASSERT_EQ(buffer, qv_get_one_cfg_file("atv/dbg/mods.conf", CUST_TYPE_CONFIG, buffer));
    EXPECT_EQ(file, std::string(buffer));
    EXPECT_EQ(nullptr, qv_get_one_cfg_file("atv/dbg/cmds.conf", CUST_TYPE_CONFIG, buffer));
    // This name would lead back to the existing file, so the null comes from the ".." check.
    EXPECT_EQ(nullptr, qv_get_one_cfg_file("../etc/atv/dbg/mods.conf", CUST_TYPE_CONFIG, buffer));
    lqfake::Fail("qv_get_one_cfg_file", -1, 1);
    EXPECT_EQ(nullptr, qv_get_one_cfg_file("atv/dbg/mods.conf", CUST_TYPE_CONFIG, buffer));
    auto calls = lqfake::Calls("qv_get_one_cfg_file");
    // Refused and failed calls count too, because the call is recorded before the arguments are
    // checked.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("atv/dbg/mods.conf", calls[0].text);
    lqfake::Reset();
}
