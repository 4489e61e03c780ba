// The system manager HAL against a file tree under the path root. The tests run as root on CI:
// the fixture refuses to run without a root of its own, so no test reaches the host's knobs.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>
#include <hwbinder/BinderDomain.h>
#include <lqfake/calls.h>
#include <yqplatform/pathroot.h>
#include <yqplatform/properties.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include "YqSysManager.h"

using namespace vendor::veltrix::hardware::yqsysmanager::V1_0;
using implementation::SysManagerOps;
using implementation::YqSysManager;
using ::android::sp;
using ::android::hardware::BinderDomain;
namespace fs = std::filesystem;

namespace {

// Paths are as the device sees them; the fixture places each one under its temporary root. The CPU
// governor appears in two forms, per core (cpu0, cpu2) and per policy (policy0), because the model
// decides which form is written.
constexpr const char* kTurbo = "/proc/pm/turbo-mode";
constexpr const char* kCpu0 = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor";
constexpr const char* kCpu2 = "/sys/devices/system/cpu/cpu2/cpufreq/scaling_governor";
constexpr const char* kPolicy0 = "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor";
constexpr const char* kGpuMax = "/sys/module/mali/parameters/mali_dvfs_max_frequency";
constexpr const char* kGpuDvfs = "/sys/module/mali/parameters/mali_dvfs_enable";
constexpr const char* kGpuPm = "/proc/kmx/pm_gpu";
constexpr const char* kDrop = "/proc/sys/vm/drop_caches";
// SetUp creates these files and Knobs() reads them back. A knob left out of this list would be
// invisible to the table test, so a new one must be added here as well.
const char* const kKnobs[] = {kTurbo, kCpu0, kCpu2, kPolicy0, kGpuMax, kGpuDvfs, kGpuPm, kDrop};

// The temporary root is a member, so it is built before SetUp runs and asks for the path root.
// Derived fixtures must call this SetUp first, since it holds the guard and creates the object
// under test.
class SysManager : public ::testing::Test {
protected:
    void SetUp() override {
        // Never run against the real file system.
        std::string root = yqplatform::GetPathRoot();
        std::error_code ec;
        // canonical() resolves links and "..", so a root that merely leads to "/" is refused as
        // well. For a root that does not exist it returns an empty path and sets ec, which is why
        // ec is tested last, after the call has filled it.
        if (root.empty() || root == "/" || fs::canonical(root, ec) == fs::path("/") || ec) {
            fprintf(stderr, "refusing to run without a path root of its own\n");
            // A fatal assertion would end only this test and let the next one start. Aborting
            // stops the whole program before anything can be written.
            std::abort();
        }
        yqplatform::ResetProperties();
        lqfake::Reset();
        YqSysManager::ResetOpsForTest();
        SysManagerOps ops;
        // Only sync is replaced, so tests can count the calls without flushing the host's disks.
        // The members left null keep the real open, ioctl and close.
        ops.sync = [this] { ++syncs; };
        YqSysManager::SetOpsForTest(ops);
        // The files have to exist beforehand, because the HAL reports a missing knob as invalid
        // instead of creating it. Empty content stands for "not written".
        for (const char* k : kKnobs) root_.write(k, "");
        hal = new YqSysManager;
    }
    void TearDown() override {
        // The operations are static and their lambdas hold this fixture's address, so they must be
        // dropped before the fixture is destroyed.
        YqSysManager::ResetOpsForTest();
        lqfake::Reset();
    }
    // Returns only the knobs that have content, so an expected map lists exactly what was written
    // and a stray write to another knob fails the comparison. Writing an empty value would look
    // the same as no write.
    std::map<std::string, std::string> Knobs() {
        std::map<std::string, std::string> m;
        for (const char* k : kKnobs) {
            std::string v = root_.read(k);
            if (!v.empty()) m[k] = v;
        }
        return m;
    }

    yqtest::ScopedPathRoot root_;
    sp<YqSysManager> hal;
    int syncs = 0;
};

TEST_F(SysManager, PerformanceModeWritesTheModelsKnobs) {
    using Files = std::map<std::string, std::string>;
    const Files cpuOn{{kTurbo, "1"}, {kCpu0, "performance"}, {kCpu2, "performance"}};
    const Files gpuHigh{{kGpuMax, "663000"}, {kGpuDvfs, "0"}, {kGpuPm, "663000 1200"}};
    // Flags act as bits: 1 turns CPU performance on, 2 turns it off, 4 selects the high GPU
    // setting and 8 the normal one. When both bits of a pair are set, the first wins: 3 gives the
    // same files as 1, and 12 the same as 4. Flags 5 (1 + 4) write both groups and log both
    // messages, CPU first. A missing model gets the per-core CPU files, and on models without GPU
    // knobs the GPU message is still logged.
    struct Row {
        std::optional<std::string> model;
        uint32_t flags;
        Files files;
        // The comparison is exact: the CPU message ends in a blank and the GPU message does not,
        // which is how a row tells them apart.
        std::vector<std::string> logs;
    } rows[] = {
            {"Qv5088R300", 1, cpuOn, {"set performance mode "}},
            {"Qv5088R300", 3, cpuOn, {"set performance mode "}},
            {std::nullopt, 1, cpuOn, {"set performance mode "}},
            {"Qv5088R300", 2,
             {{kTurbo, "0"}, {kCpu0, "schedutil"}, {kCpu2, "schedutil"}},
             {"close performance mode"}},
            {"Qv5088R100", 1, {{kTurbo, "1"}, {kPolicy0, "performance"}}, {"set performance mode "}},
            {"Qv5088R100", 2, {{kTurbo, "0"}, {kPolicy0, "interactive"}}, {"close performance mode"}},
            {"Qv5088R200", 4, gpuHigh, {"set performance mode"}},
            {"Qv5088R200", 12, gpuHigh, {"set performance mode"}},
            {"Qv5088R200", 8,
             {{kGpuMax, "540000"}, {kGpuDvfs, "1"}, {kGpuPm, "540000 1200"}},
             {"set performance mode"}},
            {"Qv5088R200-B", 4, gpuHigh, {"set performance mode"}},
            {"Qv5088R300", 4, {}, {"set performance mode"}},
            {"Qv5088R100", 8, {}, {"set performance mode"}},
            {"Qv5088R200", 5,
             {{kTurbo, "1"}, {kCpu0, "performance"}, {kCpu2, "performance"}, {kGpuMax, "663000"},
              {kGpuDvfs, "0"}, {kGpuPm, "663000 1200"}},
             {"set performance mode ", "set performance mode"}},
            {"Qv5088R200", 0, {}, {}},
    };
    // One HAL object serves every row while the model property changes underneath it, so the table
    // holds only if the model is read on each call and not kept from construction.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model.value_or("(none)") + " flags " + std::to_string(row.flags));
        yqplatform::ResetProperties();
        if (row.model) yqplatform::SetPropertyForTest("ro.product.vendor.device", *row.model);
        for (const char* k : kKnobs) root_.write(k, "");
        // Capture starts after the row's preparation, so the list compared below holds only what
        // this one call logged.
        yqtest::LogCapture log;
        ASSERT_TRUE(hal->setPerformanceMode(static_cast<PerformanceMode>(row.flags)).isOk());
        EXPECT_EQ(row.files, Knobs());
        std::vector<std::string> logs;
        for (const yqtest::LogLine& l : log.lines()) logs.push_back(l.message);
        EXPECT_EQ(row.logs, logs);
    }
}

TEST_F(SysManager, KnobOutsideTheRootIsNotWritten) {
    yqtest::TempDir outside;
    std::string target = outside.write("turbo", "untouched");
    fs::remove(root_.path() + kTurbo);
    // The link sits at the expected path but its target lies in another temporary folder, so only
    // resolving the path reveals that it leaves the root.
    fs::create_symlink(target, root_.path() + kTurbo);
    yqtest::LogCapture log;
    hal->setPerformanceMode(PerformanceMode::PERFORMANCE_ON);
    EXPECT_EQ("untouched", outside.read("turbo"));
    EXPECT_TRUE(log.has("/proc/pm/turbo-mode is an invalid file\n", "yqsysmanager@1.0"));
    // A refused knob does not stop the rest: the governor is still written after turbo-mode was
    // rejected.
    EXPECT_EQ("performance", root_.read(kCpu0));

    // A missing knob is logged as invalid too (whatever "quiet" says) and nothing is created.
    fs::remove(root_.path() + kCpu2);
    log.clear();
    hal->setPerformanceMode(PerformanceMode::PERFORMANCE_OFF);
    EXPECT_FALSE(fs::exists(root_.path() + kCpu2));
    EXPECT_TRUE(log.has(std::string(kCpu2) + " is an invalid file\n"));
}

TEST_F(SysManager, DropCacheWritesLevelsOneToThree) {
    for (int level : {1, 2, 3}) {
        yqtest::LogCapture log;
        hal->doDropCache(level);
        EXPECT_EQ(std::to_string(level), root_.read(kDrop));
        EXPECT_TRUE(log.has("YqSysManager drop cache done: " + std::to_string(level)));
    }
    // The loop above leaves "3" in the file. It is blanked so that an empty read below proves the
    // refused levels wrote nothing.
    root_.write(kDrop, "");
    for (int level : {0, 4, -1}) {
        yqtest::LogCapture log;
        hal->doDropCache(level);
        EXPECT_EQ("", root_.read(kDrop));
        EXPECT_TRUE(log.has("YqSysManager drop cache failed: " + std::to_string(level)));
    }
}

// A fake /proc: process directories with a stat file and a reclaim file.
class Reclaim : public SysManager {
protected:
    void SetUp() override {
        SysManager::SetUp();
        Proc("1200", "1200 (init2) S 1 1200");
        Proc("1234", "1234 (surfaceflinger) S 1 1234");
        Proc("12345", "12345 (app) S 1234 12345");
        Proc("2000", "2000 (kworker/0:1) S 2 0");  // kernel thread
        Proc("4000", "4000 (my app) S 1 4000");     // comm with a blank: not parsed
        Proc("999", "999 (short) S 1 999");          // fewer than 4 characters
        Proc("1000", "1000 (ten) S 1 1000");         // begins with 10
        Proc("1199", "1199 (eleven) S 1 1199");      // begins with 11
        Proc("10500", "10500 (a) S 1 10500");
        Proc("11234", "11234 (b) S 1 11234");
        Proc("0123", "0123 (zero) S 1 0123");
        root_.dir().mkdirs("/proc/3000");                  // no stat file
        // The reclaim file is there on purpose: if the scan accepted a process without a stat
        // file, the write would show up in Reclaimed().
        root_.write("/proc/3000/reclaim", "");
        root_.write("/proc/5000", "a file, not a process");
        root_.dir().mkdirs("/proc/self");
        // A process whose stat leads out of the root.
        root_.dir().mkdirs("/proc/6000");
        // The content would qualify if it were read, so what keeps 6000 out is that its stat
        // resolves outside the root.
        std::string target = outside.write("stat", "6000 (x) S 1 6000");
        fs::create_symlink(target, root_.path() + "/proc/6000/stat");
        root_.write("/proc/6000/reclaim", "");
    }
    void Proc(const std::string& pid, const std::string& stat) {
        root_.write("/proc/" + pid + "/stat", stat);
        root_.write("/proc/" + pid + "/reclaim", "");
    }
    // Walks the directory instead of a fixed list of pids, so a write to a process that should
    // have been passed over appears in the map too.
    std::map<std::string, std::string> Reclaimed() {
        std::map<std::string, std::string> m;
        for (const auto& e : fs::directory_iterator(root_.path() + "/proc")) {
            fs::path r = e.path() / "reclaim";
            if (!fs::exists(r)) continue;
            std::string v = root_.read("/proc/" + e.path().filename().string() + "/reclaim");
            if (!v.empty()) m[e.path().filename().string()] = v;
        }
        return m;
    }
    // A member and not a local of SetUp, because the link's target must exist for the whole test.
    // A dangling link would be refused for a different reason.
    yqtest::TempDir outside;
};

TEST_F(Reclaim, ScanWritesTheModeToQualifyingProcesses) {
    yqtest::LogCapture log;
    // An empty top pid passes over nobody, although an empty string is a prefix of every name.
    hal->doProcessesReclaim(1, "");
    // Of the pids with at least four characters, 1000 and 10500 drop out for beginning with 10,
    // 1199 and 11234 for beginning with 11, and 0123 is left out as well. Mode 1 writes the word
    // "file".
    EXPECT_EQ((std::map<std::string, std::string>{{"1200", "file"}, {"1234", "file"}, {"12345", "file"}}),
              Reclaimed());
    // Two syncs belong to the scan as a whole, not to the processes: three were written here.
    EXPECT_EQ(2, syncs);
    EXPECT_TRUE(log.has("YqSysManager reclaim processes done: file"));
    EXPECT_TRUE(log.has("/proc/3000/stat is an invalid file\n"));
    EXPECT_TRUE(log.has("/proc/6000/stat is an invalid file\n"));
    EXPECT_TRUE(log.contains("sscanf_s failed, err = "));
}

TEST_F(Reclaim, TopPidAndItsPrefixesArePassedOver) {
    yqtest::LogCapture log;
    hal->doProcessesReclaim(2, "1234");
    // 12345 is a different process but begins with "1234", so it is passed over together with the
    // top pid, which leaves only 1200.
    EXPECT_EQ((std::map<std::string, std::string>{{"1200", "anon"}}), Reclaimed());
    EXPECT_TRUE(log.has("YqSysManager reclaim processes ignore top pid: 1234"));
    EXPECT_TRUE(log.has("YqSysManager reclaim processes ignore top pid: 12345"));
    hal->doProcessesReclaim(7, "1200");
    EXPECT_EQ("all", root_.read("/proc/1234/reclaim"));
    // This "anon" is left from the first call. 1200 is the top pid in the second call and is not
    // written again, while 1234 now gets "all".
    EXPECT_EQ("anon", root_.read("/proc/1200/reclaim"));
}

TEST_F(Reclaim, MissingProcDirectory) {
    fs::remove_all(root_.path() + "/proc");
    yqtest::LogCapture log;
    hal->doProcessesReclaim(1, "");
    EXPECT_TRUE(log.has("Open dir error..."));
    // The scan gives up before its first sync when the directory cannot be opened.
    EXPECT_EQ(0, syncs);
}

// The framebuffer node with an injected open/ioctl/close: every opened descriptor is closed.
class Framebuffer : public SysManager {
protected:
    void SetUp() override {
        SysManager::SetUp();
        // This set takes the place of the base fixture's, so the syncs counter does not move in
        // these tests.
        SysManagerOps ops;
        ops.sync = [] {};
        ops.open = [this](const char* path, int) {
            opened.push_back(path);
            return 42;
        };
        ops.ioctl = [this](int fd, unsigned long request, void* arg) {
            requests.push_back(request);
            // The show switch passes a pointer to an int and the logo request passes null, so
            // flags collects only the show values.
            if (arg != nullptr) flags.push_back(*static_cast<int*>(arg));
            EXPECT_EQ(42, fd);
            return ioctlResult;
        };
        ops.close = [this](int fd) {
            closed.push_back(fd);
            return 0;
        };
        YqSysManager::SetOpsForTest(ops);
    }
    std::vector<std::string> opened;
    std::vector<unsigned long> requests;
    std::vector<int> flags;
    std::vector<int> closed;
    int ioctlResult = 0;
};

TEST_F(Framebuffer, MissingNodeAnswersMinusOne) {
    yqtest::LogCapture log;
    EXPECT_EQ(-1, static_cast<int32_t>(hal->doHideBootLogo()));
    EXPECT_EQ(-1, static_cast<int32_t>(hal->setQvfbEnable(true)));
    EXPECT_EQ(2u, log.count("failed to open /dev/graphics/fb0"));
    // The node's path is resolved before it is opened, so a missing node fails without open being
    // called at all.
    EXPECT_TRUE(opened.empty());
}

TEST_F(Framebuffer, RequestsAndResults) {
    root_.write("/dev/graphics/fb0", "");
    EXPECT_EQ(0, static_cast<int32_t>(hal->doHideBootLogo()));
    EXPECT_EQ(0, static_cast<int32_t>(hal->setQvfbEnable(true)));
    EXPECT_EQ(0, static_cast<int32_t>(hal->setQvfbEnable(false)));
    EXPECT_EQ((std::vector<unsigned long>{0x468F, 0x40044665, 0x40044665}), requests);
    EXPECT_EQ((std::vector<int>{1, 0}), flags);
    EXPECT_EQ(3u, opened.size());
    // open receives the resolved path under the root, not the system path the HAL was written
    // with.
    EXPECT_EQ(fs::canonical(root_.path() + "/dev/graphics/fb0").string(), opened[0]);
    EXPECT_EQ((std::vector<int>{42, 42, 42}), closed);

    yqtest::LogCapture log;
    ioctlResult = -1;
    EXPECT_EQ(-1, static_cast<int32_t>(hal->doHideBootLogo()));
    ioctlResult = 1;  // any non-zero answer fails the show switch
    EXPECT_EQ(-1, static_cast<int32_t>(hal->setQvfbEnable(true)));
    EXPECT_TRUE(log.has("failed to FBIO_FREE_LOGO"));
    EXPECT_TRUE(log.has("Unable to FBIOPUT_SHOW_QVFB!"));
    // Three descriptors from the successful calls plus two from the failed ones: a failing ioctl
    // must not skip the close.
    EXPECT_EQ(5u, closed.size());
}

TEST_F(Framebuffer, RealIoctlOnAFileFailsAndClosesTheDescriptor) {
    root_.write("/dev/graphics/fb0", "");
    // open and ioctl stay null here, which selects the real calls and not the fakes installed by
    // SetUp. A regular file does not know these requests, so the real ioctl fails.
    SysManagerOps ops;
    ops.sync = [] {};
    ops.close = [this](int fd) {
        closed.push_back(fd);
        return ::close(fd);
    };
    YqSysManager::SetOpsForTest(ops);
    EXPECT_EQ(-1, static_cast<int32_t>(hal->doHideBootLogo()));
    EXPECT_EQ(-1, static_cast<int32_t>(hal->setQvfbEnable(true)));
    ASSERT_EQ(2u, closed.size());
    // A non-negative value shows that the real open succeeded, so the -1 above came from the
    // ioctl.
    EXPECT_GE(closed[0], 0);
}

TEST_F(SysManager, CgroupWritesOnlyAPidIntoMembershipFiles) {
    // The property replaces the default mounts. /dev/blkio is in the default list, so its row is
    // refused only because this narrower list is in force.
    yqplatform::SetPropertyForTest(YqSysManager::kCgroupMountsProperty, "/dev/cpuset:/dev/stune");
    root_.write("/dev/cpuset/foreground/tasks", "");
    root_.write("/dev/cpuset/cgroup.procs", "");
    root_.write("/dev/cpuset/foreground/cpus", "");
    root_.write("/dev/stune/top-app/tasks", "");
    root_.write("/dev/blkio/tasks", "");
    root_.write("/data/x/tasks", "");
    // The target is still inside the path root, so staying within the root is not enough: the
    // resolved path must also lie under an allowed mount.
    fs::create_symlink(root_.path() + "/data/x/tasks", root_.path() + "/dev/cpuset/tasks-link");
    struct Row {
        const char* pid;
        const char* path;
        bool written;
    } rows[] = {
            {"1234", "/dev/cpuset/foreground/tasks", true},
            {"1234", "/dev/cpuset/cgroup.procs", true},
            {"77", "/dev/stune/top-app/tasks", true},
            {"12a4", "/dev/cpuset/foreground/tasks", false},
            {"", "/dev/cpuset/foreground/tasks", false},
            {"-1", "/dev/cpuset/foreground/tasks", false},
            {"1234", "/dev/cpuset/foreground/cpus", false},
            {"1234", "/dev/blkio/tasks", false},
            {"1234", "/data/x/tasks", false},
            {"1234", "/dev/cpuset/../../data/x/tasks", false},
            {"1234", "/dev/cpuset/tasks-link", false},
            {"1234", "dev/cpuset/foreground/tasks", false},
            {"1234", "/dev/cpuset/missing/tasks", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pid) + " " + row.path);
        const char* files[] = {"/dev/cpuset/foreground/tasks", "/dev/cpuset/cgroup.procs",
                               "/dev/cpuset/foreground/cpus", "/dev/stune/top-app/tasks",
                               "/dev/blkio/tasks", "/data/x/tasks"};
        for (const char* f : files) root_.write(f, "");
        yqtest::LogCapture log;
        syncs = 0;
        hal->doWritePidToCgroup(row.pid, row.path);
        for (const char* f : files) {
            // The pid is expected only in the file the row names, and every other file must stay
            // empty. The rows with ".." and the link lead to /data/x/tasks, which is in the list,
            // so a write that slipped through would be seen there.
            EXPECT_EQ(row.written && std::string(f) == row.path ? row.pid : "", root_.read(f)) << f;
        }
        EXPECT_EQ(row.written ? 1 : 0, syncs);
        EXPECT_EQ(row.written, log.has(std::string("YqSysManager write cgroup: ") + row.path + ":" + row.pid));
    }
}

// A client that swaps a link into the checked path between the guard's check and the write
// reaches nothing: the write goes to the file that was checked or nowhere.
TEST_F(SysManager, CgroupWriteReachesOnlyTheCheckedFileWhenALinkIsSwappedIn) {
    yqplatform::SetPropertyForTest(YqSysManager::kCgroupMountsProperty, "/dev/cpuset");
    const std::string group = root_.path() + "/dev/cpuset/fg";
    const std::string outside = root_.path() + "/data/x";
    struct Row {
        const char* what;
        std::function<void()> swap;
    } rows[] = {
            {"group folder",
             [&] {
                 fs::rename(group, group + ".old");
                 fs::create_directory_symlink(outside, group);
             }},
            {"membership file",
             [&] {
                 fs::rename(group + "/tasks", group + "/tasks.old");
                 fs::create_symlink(outside + "/tasks", group + "/tasks");
             }},
            {"mount folder",
             [&] {
                 fs::rename(root_.path() + "/dev/cpuset", root_.path() + "/dev/cpuset.old");
                 // After this swap /dev/cpuset/fg/tasks leads to /data/fg/tasks, so that file is
                 // created to give a redirected write somewhere to land.
                 fs::create_directory_symlink(root_.path() + "/data", root_.path() + "/dev/cpuset");
                 fs::create_directories(outside + "/../fg");
                 root_.write("/data/fg/tasks", "");
             }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        // Each swap leaves links and ".old" entries behind, so the tree is rebuilt for every row.
        // remove_all deletes a link itself and does not follow it.
        fs::remove_all(root_.path() + "/dev", ec);
        fs::remove_all(root_.path() + "/data", ec);
        root_.write("/dev/cpuset/fg/tasks", "");
        root_.write("/data/x/tasks", "");
        int checks = 0;
        SysManagerOps ops;
        ops.sync = [this] { ++syncs; };
        ops.afterCgroupCheck = [&](const std::string& resolved) {
            ++checks;
            // This must come before the swap: afterwards the same path would resolve to the file
            // outside the group.
            EXPECT_EQ(fs::canonical(group + "/tasks").string(), resolved);
            row.swap();
        };
        YqSysManager::SetOpsForTest(ops);
        yqtest::LogCapture log;
        syncs = 0;
        hal->doWritePidToCgroup("1234", "/dev/cpuset/fg/tasks");
        // Proves the hook ran, and with it the swap, so the checks below really describe a swapped
        // path.
        EXPECT_EQ(1, checks);
        EXPECT_EQ("", root_.read("/data/x/tasks"));
        EXPECT_EQ("", root_.read("/data/fg/tasks"));
        EXPECT_TRUE(log.has("YqSysManager write cgroup refused: /dev/cpuset/fg/tasks")) << log.dump();
        EXPECT_EQ(0, syncs);
    }
}

// The default mounts hold the memory cgroups too.
TEST_F(SysManager, CgroupDefaultMountsTakeAPidIntoAMemoryCgroup) {
    for (const char* file : {"/dev/memcg/apps/uid_10061/pid_4321/cgroup.procs", "/dev/memcg/tasks",
                             "/dev/cpuset/top-app/tasks"}) {
        SCOPED_TRACE(file);
        root_.write(file, "");
        syncs = 0;
        // No mounts property is set here, so the default list applies. The paths cover a file
        // directly in a mount and one several folders deep.
        hal->doWritePidToCgroup("4321", file);
        EXPECT_EQ("4321", root_.read(file));
        EXPECT_EQ(1, syncs);
    }
}

TEST_F(SysManager, PropertySetterRefusesServiceControl) {
    EXPECT_EQ(0, static_cast<int32_t>(hal->qvPropertySet("persist.vendor.x", "1")));
    EXPECT_EQ("1", yqplatform::GetPropertyValue("persist.vendor.x"));
    // The bare "ctl." shows that the prefix alone is enough for refusal, whatever service command
    // follows it.
    for (const char* key : {"ctl.start", "ctl.stop", "ctl.restart", "ctl."}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(-1, static_cast<int32_t>(hal->qvPropertySet(key, "bootanim")));
        EXPECT_FALSE(yqplatform::HasProperty(key));
    }
    EXPECT_NE(0, static_cast<int32_t>(hal->qvPropertySet("", "1")));
}

bool SdkHasVoDispInit() {
    // Looks the symbols up in the running process, so the test adapts to the SDK it was linked
    // with. Both must be present, because the test below drives both life cycles.
    return dlsym(RTLD_DEFAULT, "QV_KAP_VO_Init") != nullptr &&
           dlsym(RTLD_DEFAULT, "QV_KAP_DISP_Init") != nullptr;
}

TEST_F(SysManager, RotationAndVirtualScreenThroughTheSdk) {
    if (!SdkHasVoDispInit()) {
        // Without the SDK's VO and DISP life cycle both requests fail at their init step.
        yqtest::LogCapture log;
        EXPECT_EQ(-1, static_cast<int32_t>(hal->doSetRotation(3, 90)));
        EXPECT_EQ(-1, static_cast<int32_t>(hal->doDispSetVirtualScreen(1920, 1080)));
        EXPECT_TRUE(log.has("setRotation QV_KAP_VO_Init fail..."));
        EXPECT_TRUE(log.contains("QV_KAP_DISP_Init Failed ret(ffffffff)"));
        // A failed init must end the request: the setting call is never reached.
        EXPECT_EQ(0u, lqfake::Count("QV_KAP_VO_SetRotation"));
        EXPECT_EQ(0u, lqfake::Count("QV_KAP_DISP_SetVirtualScreen"));
        return;
    }
    EXPECT_EQ(0, static_cast<int32_t>(hal->doSetRotation(3, 90)));
    ASSERT_EQ(1u, lqfake::Calls("QV_KAP_VO_SetRotation").size());
    EXPECT_EQ(3u, lqfake::Calls("QV_KAP_VO_SetRotation")[0].handle);
    EXPECT_EQ(std::vector<int64_t>{90}, lqfake::Calls("QV_KAP_VO_SetRotation")[0].args);
    EXPECT_EQ(0, static_cast<int32_t>(hal->doDispSetVirtualScreen(1920, 1080)));
    ASSERT_EQ(1u, lqfake::Calls("QV_KAP_DISP_SetVirtualScreen").size());
    // The caller names no display, so the handle 1 is chosen by the HAL itself.
    EXPECT_EQ(1u, lqfake::Calls("QV_KAP_DISP_SetVirtualScreen")[0].handle);
    EXPECT_EQ((std::vector<int64_t>{1920, 1080}), lqfake::Calls("QV_KAP_DISP_SetVirtualScreen")[0].args);

    yqtest::LogCapture log;
    // The failure is injected for one call only, so the next request gets past init and reaches
    // the rotation call. The SDK's code is returned to the caller unchanged.
    lqfake::Fail("QV_KAP_VO_Init", 0x1234, 1);
    EXPECT_EQ(0x1234, static_cast<int32_t>(hal->doSetRotation(0, 0)));
    EXPECT_TRUE(log.has("setRotation QV_KAP_VO_Init fail..."));
    lqfake::Fail("QV_KAP_VO_SetRotation", -5, 1);
    EXPECT_EQ(-5, static_cast<int32_t>(hal->doSetRotation(0, 0)));
    EXPECT_TRUE(log.has("doSetRotation fail return -5"));
    lqfake::Fail("QV_KAP_DISP_Init", 0x77, 1);
    EXPECT_EQ(0x77, static_cast<int32_t>(hal->doDispSetVirtualScreen(1, 2)));
    EXPECT_TRUE(log.contains("QV_KAP_DISP_Init Failed ret(77)"));
    lqfake::Fail("QV_KAP_DISP_SetVirtualScreen", 0x88, 1);
    EXPECT_EQ(0x88, static_cast<int32_t>(hal->doDispSetVirtualScreen(1, 2)));
    EXPECT_TRUE(log.contains("QV_KAP_DISP_SetVirtualScreen(1 x 2) Failed ret(88)"));
    // One call from the successful request and one from the injected 0x88 failure. The request
    // whose init failed with 0x77 adds none.
    EXPECT_EQ(2u, lqfake::Calls("QV_KAP_DISP_SetVirtualScreen").size());  // not after a failed init
}

TEST_F(SysManager, MethodsTravelUnderTheirTransactionCodes) {
    root_.write("/dev/graphics/fb0", "");
    SysManagerOps ops;
    ops.sync = [] {};
    ops.open = [](const char*, int) { return 42; };
    ops.ioctl = [](int, unsigned long, void*) { return 0; };
    ops.close = [](int) { return 0; };
    YqSysManager::SetOpsForTest(ops);
    sp<BinderDomain> service = BinderDomain::create("sysmanager-service");
    sp<IYqSysManager> impl = implementation::HIDL_FETCH_IYqSysManager("default");
    {
        // Registering inside the service's domain is what makes the client below a remote proxy. A
        // local object would be called directly and no transaction would be observed.
        BinderDomain::Scope s(service);
        ASSERT_EQ(::android::OK, impl->registerAsService("default"));
    }
    sp<IYqSysManager> client = IYqSysManager::getService("default");
    ASSERT_NE(nullptr, client.get());
    ASSERT_TRUE(client->isRemote());
    std::vector<uint32_t> codes;
    BinderDomain::setTransactionObserver([&](const ::android::hardware::TransactionRecord& r) {
        // Set after the lookup and limited to the service's domain, so the list holds only the
        // calls made through this client.
        if (r.toDomain == "sysmanager-service") codes.push_back(r.code);
    });
    EXPECT_TRUE(client->setPerformanceMode(PerformanceMode::NONE).isOk());
    EXPECT_EQ(0, static_cast<int32_t>(client->qvPropertySet("vendor.a", "b")));
    EXPECT_TRUE(client->doDropCache(1).isOk());
    EXPECT_TRUE(client->doProcessesReclaim(1, "").isOk());
    EXPECT_EQ(0, static_cast<int32_t>(client->doHideBootLogo()));
    EXPECT_EQ(0, static_cast<int32_t>(client->setQvfbEnable(true)));
    // The result depends on whether the SDK offers the init calls, so only the transaction is of
    // interest here.
    client->doSetRotation(0, 0);
    client->doDispSetVirtualScreen(1, 1);
    EXPECT_TRUE(client->doWritePidToCgroup("1", "/x").isOk());
    EXPECT_TRUE(client->reserved1().isOk());
    EXPECT_TRUE(client->reserved11().isOk());
    // The observer holds a reference to the local codes vector, so it must be removed before this
    // function returns.
    BinderDomain::setTransactionObserver(nullptr);
    // A code is the method's position in the interface: setPerformanceMode is the 8th method and
    // doDropCache the 12th. The reserved methods keep those positions filled, so removing or
    // reordering one would shift every later code.
    EXPECT_EQ((std::vector<uint32_t>{8, 9, 12, 13, 14, 15, 16, 17, 18, 1, 11}), codes);
    EXPECT_EQ("1", root_.read(kDrop));
    BinderDomain::flushAll();
}

}  // namespace

namespace {

// The deliverable is found and loaded by its file name, as a service host loads it.
TEST(SysManagerLibrary, PassthroughLookupLoadsTheDeliverable) {
    // The variable could direct the lookup to another folder, so it is cleared to test the default
    // search.
    unsetenv("YQ_HAL_LIBRARY_PATH");
    yqtest::LogCapture log;
    // This test has no fixture and therefore no temporary root, so it only constructs the object.
    // A call that writes files does not belong here.
    sp<IYqSysManager> stub = IYqSysManager::getService("default", /*getStub=*/true);
    ASSERT_NE(nullptr, stub.get());
    EXPECT_FALSE(stub->isRemote());
    // The constructor's message shows that the loaded library created the object in this process.
    EXPECT_TRUE(log.has("YqSysManager constructor", "yqsysmanager@1.0"));
}

}  // namespace
