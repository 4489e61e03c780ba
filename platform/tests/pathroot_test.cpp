/*
 * Checks how absolute system paths are moved under a configurable root and back again. The root is
 * process-wide state, so a test that sets it also puts it back.
 */
#include <gtest/gtest.h>
#include <yqplatform/pathroot.h>
#include <yqtest/tempdir.h>

TEST(PathRoot, PrefixesAbsolutePathsOnly) {
    yqplatform::SetPathRoot("/tmp/root/");
    EXPECT_EQ("/tmp/root/proc/sys/vm/drop_caches", yqplatform::SysPath("/proc/sys/vm/drop_caches"));
    EXPECT_EQ("relative/file", yqplatform::SysPath("relative/file"));
    EXPECT_EQ("/vendor/etc/fonts", yqplatform::UnrootPath("/tmp/root/vendor/etc/fonts"));
    // This path begins with the same letters as the root but is not below it, so it stays whole.
    EXPECT_EQ("/tmp/rootless", yqplatform::UnrootPath("/tmp/rootless"));
    yqplatform::SetPathRoot("");
    EXPECT_EQ("/dev/input", yqplatform::SysPath("/dev/input"));
}

TEST(PathRoot, ScopedRootPointsAtATemporaryDirectory) {
    std::string seen;
    {
        yqtest::ScopedPathRoot root;
        root.write("/data/vendor/dtvdata/dtvsystem.ini", "ATSC");
        seen = yqplatform::SysPath("/data/vendor/dtvdata/dtvsystem.ini");
        EXPECT_EQ(root.path() + "/data/vendor/dtvdata/dtvsystem.ini", seen);
        EXPECT_EQ("ATSC", root.read("/data/vendor/dtvdata/dtvsystem.ini"));
    }
    // The guard's end brings back the root found at its start, here the empty one.
    EXPECT_EQ("", yqplatform::GetPathRoot());
}
