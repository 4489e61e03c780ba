// qvquickplay against its three services: the TV middleware stand-in, the real DTV HAL with the
// test plug-in and the real system manager HAL with an injected framebuffer. Each run happens in
// a child process (the program keeps singletons); the child reports what happened through a pipe.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include <binder/Parcel.h>
#include <gtest/gtest.h>
#include <hwbinder/BinderDomain.h>
#include <yqplatform/pathroot.h>
#include <yqplatform/properties.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>
#include <yqtvmw/FakeTvmw.h>

#include "DtvManager.h"
#include "QuickPlay.h"
#include "TVManagerHal.h"
#include "YqSysManager.h"
#include "plugin/TestPluginControl.h"

using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::TransactionRecord;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using ::vendor::veltrix::hardware::yqsysmanager::V1_0::implementation::SysManagerOps;
using ::vendor::veltrix::hardware::yqsysmanager::V1_0::implementation::YqSysManager;
using yqtvmw::FakeTvmw;
using yqtvmw::ReplyBytes;
namespace fs = std::filesystem;

// Plays boot scenarios through the program and compares the order of service requests, property
// writes, log lines and total sleep time with the expected ones. A Scenario holds the scripted
// replies and properties; Run forks, and in the child Child sets up the services, calls
// QuickPlayMain and returns a text report that the parent parses into an Outcome. Inside the child
// one event list is shared by the transaction observer and the framebuffer hook, which is what
// makes the order across services checkable. The two request tests at the end skip the fork and
// check bytes and return values in the test process itself.
extern "C" IYqdtv* HIDL_FETCH_IYqdtv(const char* name);

namespace {

// Capital digits without padding, so expected events must be spelled the same way: 0x700B, not
// 0x700b.
std::string Hex(int32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
    return b;
}

// A successful answer: status 0, then the values. Ok({23}) is 8 bytes, while Ok({}) is the 4-byte
// status alone, which serves as a complete answer for select and deselect but as a short one for
// queries.
std::string Ok(std::initializer_list<int32_t> values) {
    ReplyBytes r;
    r.i32(0);
    for (int32_t v : values) r.i32(v);
    return r.bytes();
}

// Full wake-up answer of 20 bytes: three int32 values and the int64 with no padding before it. The
// int64 has eight different bytes, so reading it at a wrong offset or in a wrong order gives
// another number.
std::string Wakeup(int32_t status, int32_t type, int32_t value) {
    return ReplyBytes().i32(status).i32(type).i32(value).i64(0x1122334455667788LL).bytes();
}

// The defaults describe a run that succeeds: wake-up type 7 with DTV source 19, not locked,
// current source 5, signal present at the first poll. A test changes just the part it is about.
struct Scenario {
    std::map<std::string, std::string> props{{"prop.service.bootop.type", "quickplay"},
                                             {"prop.atv.init", "true"},
                                             {"prop.dtv.init", "true"}};
    // Replies per command, used in turn; a list with a single entry goes on answering with it,
    // which the 150 signal polls of SignalFoundAtTheTenthPoll depend on. The last selected source
    // is 23, unlike the wake-up value 19, so the events show which of the two was chosen.
    std::map<int32_t, std::vector<std::string>> tvmw{
            {0x8011, {Wakeup(0, 7, 19)}}, {0x8018, {Ok({0})}}, {0x7002, {Ok({5})}},
            {0x7005, {Ok({23})}},         {0x700B, {Ok({0})}}};
    bool tvmwMissing = false;
    bool sysManagerMissing = false;
    // Status 0, then antenna type 3. The 3 must come back as the argument of the fast play
    // request, seen as "dtv 511 3".
    std::vector<int32_t> antennaReply{0, 3};
    std::vector<int32_t> fastPlayReply{0};
    // Runs in the child before the program starts (read hooks and the like).
    std::function<void(const sp<FakeTvmw>&)> prepare;
};

struct Outcome {
    // Stays -1 when the child sent no exit line. A program that returned -1 shows up as 255
    // instead, so the two cases can be told apart.
    int exitCode = -1;
    std::vector<std::string> events;  // service requests in order
    std::vector<std::string> writes;  // property writes in order
    std::vector<std::string> logs;    // "tag: message"
    uint64_t sleptMs = 0;
    // Matches a part of the "tag: message" line, so a test can include the tag or leave it out.
    bool has(const std::string& log) const {
        for (const std::string& l : logs)
            if (l.find(log) != std::string::npos) return true;
        return false;
    }
};

class QuickPlay : public ::testing::Test {
protected:
    void SetUp() override {
        // The system manager HAL writes under the path root: never run without one.
        std::error_code ec;
        // canonical() resolves links, so a root that leads back to "/" is caught too. `ec` is
        // tested last because canonical() sets it in the same condition. abort() ends the whole
        // test process, whereas a failed assertion would let the next test start.
        if (yqplatform::GetPathRoot().empty() || fs::canonical(yqplatform::GetPathRoot(), ec) == "/" || ec) {
            std::abort();
        }
        // The plug-in has to be at this path before the fork: Child looks for the loaded library
        // under exactly this name.
        fs::path lib = fs::path(root.path()) / "vendor/lib";
        fs::create_directories(lib);
        fs::copy_file(YQ_DTV_TEST_PLUGIN, lib / "libqv_dtvplg.so");
        root.write("/dev/graphics/fb0", "");
    }

    // Runs one scenario. Services, property values and singletons come into being after the fork
    // and end with the child, so a test can call this repeatedly; only the files under `root`
    // carry over from one run to the next.
    Outcome Run(const Scenario& sc) {
        int fds[2];
        EXPECT_EQ(0, pipe(fds));
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string report = Child(sc);
            size_t off = 0;
            // A pipe may take only part of a large report, so writing goes on from `off`. On an
            // error the rest is dropped and the parent finds lines missing.
            while (off < report.size()) {
                ssize_t n = write(fds[1], report.data() + off, report.size() - off);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
            close(fds[1]);
            // The report is out: end without the sanitizers' end-of-process work. With the
            // binder threads of the services still alive, the thread sanitizer would wait a
            // second there for each child; a race it saw has already ended the child
            // (halt_on_error), which the parent sees in the exit status.
            syscall(SYS_exit_group, 0);
        }
        // The parent must close its own write end first. While it is open, read() never reports
        // end of file and the loop below would hang after the child has gone.
        close(fds[1]);
        std::string text;
        char buf[4096];
        // Reads to the end before waitpid(). In the other order a report larger than the pipe's
        // buffer would block the child in write() while the parent waits for it to exit.
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // This status only tells whether the child got through to its end. The program's own
        // result travels in the report's "exit" line.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child crashed";
        Outcome out;
        std::istringstream in(text);
        // The first word is the kind and the rest is the payload: "event tvmw 0x8018 19" adds
        // "tvmw 0x8018 19" to the events. The report is split at line breaks, so a log message is
        // matched whole only if it has none.
        for (std::string line; std::getline(in, line);) {
            std::string kind = line.substr(0, line.find(' '));
            std::string rest = line.size() > kind.size() ? line.substr(kind.size() + 1) : "";
            if (kind == "exit") out.exitCode = std::stoi(rest);
            if (kind == "slept") out.sleptMs = std::stoull(rest);
            if (kind == "event") out.events.push_back(rest);
            if (kind == "prop") out.writes.push_back(rest);
            if (kind == "log") out.logs.push_back(rest);
        }
        return out;
    }

    // The child: services in their own domains, then the program.
    std::string Child(const Scenario& sc) {
        yqtest::LogCapture log;
        for (const auto& [k, v] : sc.props) yqplatform::SetPropertyForTest(k, v);
        uint64_t slept = 0;
        // Adds up the requested time instead of waiting, so a timeout of 40000 ms costs no real
        // time and its length can be checked exactly.
        quickplay::SetSleepForTest([&](uint32_t ms) { slept += ms; });

        sp<FakeTvmw> tvmw = new FakeTvmw;
        for (const auto& [cmd, replies] : sc.tvmw) tvmw->setReplies(cmd, replies);
        sp<BinderDomain> tvDomain = BinderDomain::create("tvmw-service");
        // The fake exists even when it is not registered, because `prepare` receives it and may
        // register it later, during the run.
        if (!sc.tvmwMissing) {
            BinderDomain::Scope s(tvDomain);
            // Set-up failures report 1000 and above. The program's result is cut to 0..255 below,
            // so the two cannot be confused.
            if (tvmw->registerAsService("default") != ::android::OK) return "exit 1000\n";
        }
        sp<IYqdtv> dtv = HIDL_FETCH_IYqdtv("default");
        sp<BinderDomain> dtvDomain = BinderDomain::create("dtv-service");
        {
            BinderDomain::Scope s(dtvDomain);
            if (dtv->registerAsService("default") != ::android::OK) return "exit 1001\n";
        }
        std::string plugin = fs::canonical(fs::path(root.path()) / "vendor/lib/libqv_dtvplg.so");
        // RTLD_NOLOAD gives a handle only if the library is already loaded. This proves that
        // fetching the HAL loaded the copy under the path root, and it reaches that same instance,
        // whose replies and recorded requests are used below.
        void* h = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return "exit 1002\n";
        auto control = reinterpret_cast<const DtvTestPluginControl* (*)()>(dlsym(h, "dtvtest_Control"))();
        control->setReply(260, sc.antennaReply);
        control->setReply(511, sc.fastPlayReply);

        std::vector<std::string> events;
        // Replacement system calls, set before the HAL object is created. The descriptor 42 is
        // made up and is never passed to a real ioctl or close; the one request that frees the
        // logo is recorded as "logo", others as "fb ioctl".
        SysManagerOps ops;
        ops.sync = [] {};
        ops.open = [](const char*, int) { return 42; };
        ops.ioctl = [&](int, unsigned long request, void*) {
            events.push_back(request == YqSysManager::kFbFreeLogo ? "logo" : "fb ioctl");
            return 0;
        };
        ops.close = [](int) { return 0; };
        YqSysManager::SetOpsForTest(ops);
        sp<BinderDomain> smDomain = BinderDomain::create("sysmanager-service");
        if (!sc.sysManagerMissing) {
            sp<YqSysManager> sm = new YqSysManager;
            BinderDomain::Scope s(smDomain);
            if (sm->registerAsService("default") != ::android::OK) return "exit 1003\n";
        }

        // Requests in the order they reach the services.
        size_t tvmwSeen = 0, dtvSeen = 0;
        BinderDomain::setTransactionObserver([&](const TransactionRecord& r) {
            // Filtered by domain name and transaction code, so other calls to the service, and a
            // fake registered in a domain of another name, leave no "tvmw" events.
            if (r.toDomain == "tvmw-service" && r.code == 1) {
                std::vector<yqtvmw::TvmwRequest> reqs = tvmw->requests();
                for (; tvmwSeen < reqs.size(); ++tvmwSeen) {
                    std::string e = "tvmw " + Hex(reqs[tvmwSeen].command);
                    for (int32_t a : reqs[tvmwSeen].args) e += " " + std::to_string(a);
                    events.push_back(e);
                }
            } else if (r.toDomain == "dtv-service" && r.code == 2) {
                std::vector<std::vector<int32_t>> reqs = control->requests();
                for (; dtvSeen < reqs.size(); ++dtvSeen) {
                    std::string e = "dtv";
                    for (int32_t a : reqs[dtvSeen]) e += " " + std::to_string(a);
                    events.push_back(e);
                }
            }
        });
        // Runs after the default properties and the observer are in place, so hooks set here see
        // the program's property reads from the first one on.
        if (sc.prepare) sc.prepare(tvmw);
        // Forgets the writes made during set-up, so that the report holds only those made from the
        // program's start.
        yqplatform::ClearPropertyWrites();

        int rc = quickplay::QuickPlayMain(0, nullptr);
        // The observer refers to locals of this function and appends to `events`, so it is removed
        // before the list is read and before the function returns.
        BinderDomain::setTransactionObserver(nullptr);

        std::ostringstream out;
        // Keeps the low 8 bits, as a process exit status does: -1 becomes 255.
        out << "exit " << (rc & 0xFF) << "\n";
        out << "slept " << slept << "\n";
        for (const std::string& e : events) out << "event " << e << "\n";
        for (const auto& w : yqplatform::PropertyWrites()) out << "prop " << w.key << "=" << w.value << "\n";
        for (const yqtest::LogLine& l : log.lines()) out << "log " << l.tag << ": " << l.message << "\n";
        return out.str();
    }

    // Set up with the fixture, before SetUp() runs, and destroyed only in the parent: the child
    // leaves through exit_group and runs no destructors, so it cannot remove files that a later
    // run in the same test needs.
    yqtest::ScopedPathRoot root;
};

// The property writes that hand the screen back. They are compared as a list, so their order
// counts: the boot type changes before the restart is requested.
const std::vector<std::string> kFallback{"prop.service.bootop.type=bootanim",
                                         "vendor.prop.restart_bootanim=1"};

TEST_F(QuickPlay, WakeupToADtvSourceSelectsItAndStartsFastPlay) {
    Outcome o = Run(Scenario{});
    EXPECT_EQ(0, o.exitCode);
    // The lock is checked before anything changes, then the current source 5 is deselected, 19 is
    // selected and fast play uses the antenna type just read. The signal is polled only after
    // that, and the logo goes last.
    EXPECT_EQ((std::vector<std::string>{"tvmw 0x8011", "tvmw 0x8018 19", "tvmw 0x7002 0",
                                        "tvmw 0x7001 5 1", "tvmw 0x7000 19 0 -1", "dtv 260",
                                        "dtv 511 3", "tvmw 0x700B", "logo"}),
              o.events);
    // With a signal at the first poll there are no 200 ms poll waits; the 2000 ms are the single
    // wait of a DTV source. Other sources wait 500 ms.
    EXPECT_EQ(2000u, o.sleptMs);
    EXPECT_TRUE(o.writes.empty());
    EXPECT_TRUE(o.has("qvquickplay_Main: TV source id = 19"));
    EXPECT_TRUE(o.has("qvquickplay_DtvManager: func:[FastPlayDtv] is success"));
    EXPECT_TRUE(o.has("qvquickplay_Main: qvquickplay close logo ret is 0"));
}

TEST_F(QuickPlay, BootSourceByWakeupType) {
    struct Row {
        const char* name;
        std::string wakeup;
        int32_t source;
        bool dtv;
    } rows[] = {
            {"type 9 means source 6", Wakeup(0, 9, 19), 6, false},
            {"type 10 gives its value", Wakeup(0, 10, 2), 2, true},
            // The DTV sources are 1, 2 and 18 to 21; their neighbours are not.
            {"DTV source 1", Wakeup(0, 10, 1), 1, true},
            {"DTV source 18", Wakeup(0, 10, 18), 18, true},
            {"DTV source 20", Wakeup(0, 10, 20), 20, true},
            {"DTV source 21", Wakeup(0, 10, 21), 21, true},
            {"source 3 is not DTV", Wakeup(0, 10, 3), 3, false},
            {"source 17 is not DTV", Wakeup(0, 10, 17), 17, false},
            {"source 22 is not DTV", Wakeup(0, 10, 22), 22, false},
            {"type 7 with an ATV value", Wakeup(0, 7, 4), 4, false},
            {"other type: last selected", Wakeup(0, 3, 19), 23, false},
            {"failed wake-up: last selected", Wakeup(1, 7, 19), 23, false},
            {"short wake-up reply: last selected", Ok({7, 19}), 23, false},
    };
    // Each row replaces only the wake-up reply. In the last row Ok({7, 19}) has status 0 and a
    // usable type and value, but its 12 bytes lack the int64, so the whole answer is rejected and
    // source 23 is used.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scenario sc;
        sc.tvmw[0x8011] = {row.wakeup};
        Outcome o = Run(sc);
        EXPECT_EQ(0, o.exitCode);
        std::vector<std::string> expected{"tvmw 0x8011"};
        // 23 is the scripted last selected source and no row has it as a wake-up value, so it
        // marks the rows that fall back. Only those may send the 0x7005 query.
        if (row.source == 23) expected.push_back("tvmw 0x7005");
        std::string id = std::to_string(row.source);
        for (std::string e : {"tvmw 0x8018 " + id, std::string("tvmw 0x7002 0"), std::string("tvmw 0x7001 5 1"),
                              "tvmw 0x7000 " + id + " 0 -1"}) {
            expected.push_back(e);
        }
        if (row.dtv) {
            expected.push_back("dtv 260");
            expected.push_back("dtv 511 3");
        }
        expected.push_back("tvmw 0x700B");
        expected.push_back("logo");
        EXPECT_EQ(expected, o.events);
        EXPECT_EQ(row.dtv ? 2000u : 500u, o.sleptMs);
    }
}

TEST_F(QuickPlay, GatesEndTheProgramQuietly) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> props;
        const char* log;
    } rows[] = {
            {"boot video", {{"prop.service.bootop.type", "bootvideo"}},
             "func:[main][153], quickplay[bootvideo]"},
            {"no boot type", {{"prop.service.bootop.type", ""}}, "func:[main][153], quickplay[bootanim]"},
            {"not provisioned",
             {{"persist.sys.device.provisioned", "0"}},
             "persist.sys.device.provisioned = 0,quickpaly return"},
    };
    // A gate ends the run with 0 before any service is asked and without property writes, so
    // unlike a timeout it does not restart the boot animation. An empty boot type is logged as
    // "bootanim".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scenario sc;
        for (const auto& [k, v] : row.props) sc.props[k] = v;
        Outcome o = Run(sc);
        EXPECT_EQ(0, o.exitCode);
        EXPECT_TRUE(o.events.empty());
        EXPECT_TRUE(o.writes.empty());
        EXPECT_TRUE(o.has(row.log));
        EXPECT_FALSE(o.has("TVManager created"));
    }
    // A boot type that only begins with "quickplay" is quick play all the same.
    Scenario sc;
    sc.props["prop.service.bootop.type"] = "quickplay_str";
    // "1" passes the gate, and so does the unset property of the other tests; of the values tried
    // here only "0" ends the program.
    sc.props["persist.sys.device.provisioned"] = "1";
    EXPECT_EQ("logo", Run(sc).events.back());
}

TEST_F(QuickPlay, LockedSourceIsLeftAlone) {
    Scenario sc;
    sc.tvmw[0x8018] = {Ok({1})};
    Outcome o = Run(sc);
    EXPECT_EQ(0, o.exitCode);
    // The run stops right after the lock query: no deselect, no select, and no "logo" event. It
    // still counts as success and leaves the boot animation alone.
    EXPECT_EQ((std::vector<std::string>{"tvmw 0x8011", "tvmw 0x8018 19"}), o.events);
    EXPECT_TRUE(o.has("GetSrcLockEnable ret 1"));
    EXPECT_TRUE(o.has("SrcLockEnable is locked"));
    EXPECT_TRUE(o.writes.empty());
}

TEST_F(QuickPlay, TvServicesThatNeverComeUpHandBackToTheBootAnimation) {
    Scenario sc;
    sc.props.erase("prop.atv.init");
    Outcome o = Run(sc);
    EXPECT_EQ(0, o.exitCode);
    EXPECT_TRUE(o.events.empty());
    EXPECT_EQ(kFallback, o.writes);
    // 200 polls of 200 ms, 40000 ms in all. No request is sent meanwhile, so the middleware is
    // first contacted after this wait; running out of time here still exits with 0.
    EXPECT_EQ(200u * 200u, o.sleptMs);
    EXPECT_TRUE(o.has("wait atv init timeout"));
    EXPECT_TRUE(o.has("error, exit and start bootanim"));
}

TEST_F(QuickPlay, DtvServicesThatNeverComeUpExitWithFailure) {
    Scenario sc;
    sc.props["prop.dtv.init"] = "false";
    Outcome o = Run(sc);
    EXPECT_EQ(255, o.exitCode);
    // The source is already known when the DTV wait begins, but the lock query and the selection
    // come after it. A timeout therefore leaves the current source untouched, and this one exits
    // with -1, seen as 255.
    EXPECT_EQ((std::vector<std::string>{"tvmw 0x8011"}), o.events);
    EXPECT_EQ(kFallback, o.writes);
    EXPECT_EQ(200u * 200u, o.sleptMs);
    EXPECT_TRUE(o.has("wait dtv init timeout"));
}

TEST_F(QuickPlay, InitPropertyReadyAfterSomePolls) {
    Scenario sc;
    sc.props.erase("prop.atv.init");
    sc.prepare = [](const sp<FakeTvmw>&) {
        // Shared because the hook is a copyable function object: its copies must count the same
        // reads.
        auto reads = std::make_shared<int>(0);
        yqplatform::SetPropertyReadHook([reads](const std::string& key) {
            if (key == "prop.atv.init" && ++*reads == 3) {
                // The third read already sees this value, as the hook runs ahead of the lookup.
                // The run then goes on to the logo, so a value that merely begins with "true" ends
                // the wait.
                yqplatform::SetPropertyForTest("prop.atv.init", "trueish");  // only "true" counts
            }
        });
    };
    Outcome o = Run(sc);
    EXPECT_EQ(0, o.exitCode);
    // Two failed reads at 200 ms each, then the 2000 ms of a DTV source: 2400 ms.
    EXPECT_EQ(2u * 200u + 2000u, o.sleptMs);
    EXPECT_EQ(2u, std::count(o.logs.begin(), o.logs.end(), "qvquickplay_Main: waiting atv init"));
    EXPECT_EQ("logo", o.events.back());
}

TEST_F(QuickPlay, SignalFoundAtTheTenthPoll) {
    Scenario sc;
    sc.tvmw[0x8011] = {Wakeup(0, 9, 0)};
    // The value 1 means no signal and 0 means signal. Nine polls fail and the tenth succeeds,
    // which gives 9 * 200 + 500 = 2300 ms; type 9 selects source 6, which is not DTV, hence the
    // 500.
    std::vector<std::string> signal(9, Ok({1}));
    signal.push_back(Ok({0}));
    sc.tvmw[0x700B] = signal;
    Outcome o = Run(sc);
    EXPECT_EQ(0, o.exitCode);
    EXPECT_EQ(9u * 200u + 500u, o.sleptMs);
    EXPECT_EQ(10, std::count(o.events.begin(), o.events.end(), "tvmw 0x700B"));
    EXPECT_EQ(9, std::count(o.logs.begin(), o.logs.end(),
                            "qvquickplay_Main: signal is off, wait for signal on"));
    EXPECT_EQ("logo", o.events.back());

    // No signal at all: 150 polls, then the logo goes all the same.
    sc.tvmw[0x700B] = {Ok({1})};
    o = Run(sc);
    // Exactly 30000 ms: the final 500 ms wait is added only when a signal was found.
    EXPECT_EQ(150u * 200u, o.sleptMs);
    EXPECT_EQ("logo", o.events.back());
}

TEST_F(QuickPlay, NoKnownSourceExitsWithFailure) {
    Scenario sc;
    sc.tvmw[0x8011] = {Wakeup(0, 0, 0)};
    // Status 3 with a value of 8 behind it. A nonzero status voids the value, so the source is -1
    // and not 8.
    sc.tvmw[0x7005] = {ReplyBytes().i32(3).i32(8).bytes()};
    Outcome o = Run(sc);
    EXPECT_EQ(255, o.exitCode);
    EXPECT_EQ((std::vector<std::string>{"tvmw 0x8011", "tvmw 0x7005"}), o.events);
    EXPECT_EQ(kFallback, o.writes);
    EXPECT_TRUE(o.has("error last source id = -1"));
}

TEST_F(QuickPlay, MissingOrFailingTvServiceLeavesTheBootLogo) {
    struct Row {
        const char* name;
        bool missing;
        std::string reply;
    } rows[] = {
            {"missing service", true, ""},
            {"empty replies", false, ""},
            {"replies without results", false, Ok({})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scenario sc;
        sc.tvmwMissing = row.missing;
        // Gives the queries one and the same bad reply, so neither the wake-up event nor the last
        // selection yields a source. The init properties stay "true", so the failure comes from
        // the lookup and not from a timeout.
        for (int32_t cmd : {0x8011, 0x8018, 0x7002, 0x7005, 0x700B}) sc.tvmw[cmd] = {row.reply};
        Outcome o = Run(sc);
        EXPECT_EQ(255, o.exitCode);
        EXPECT_EQ(kFallback, o.writes);
        EXPECT_EQ(0, std::count(o.events.begin(), o.events.end(), "logo"));
    }
}

TEST_F(QuickPlay, TvServiceRegisteredDuringTheInitWaitIsFound) {
    Scenario sc;
    sc.tvmwMissing = true;
    sc.props.erase("prop.atv.init");
    sc.prepare = [](const sp<FakeTvmw>& tvmw) {
        auto reads = std::make_shared<int>(0);
        yqplatform::SetPropertyReadHook([reads, tvmw](const std::string& key) {
            if (key == "prop.atv.init" && ++*reads == 5) {
                // Registers before setting the property, so the service is there once the program
                // sees "true". This domain's name is not the one the observer filters on, so the
                // middleware requests are not in the events and the test checks only the last one.
                BinderDomain::Scope s(BinderDomain::create("tvmw-late"));
                EXPECT_EQ(::android::OK, tvmw->registerAsService("default"));
                yqplatform::SetPropertyForTest("prop.atv.init", "true");
            }
        });
    };
    Outcome o = Run(sc);
    EXPECT_EQ(0, o.exitCode);
    EXPECT_TRUE(o.writes.empty());
    EXPECT_EQ("logo", o.events.back());
}

TEST_F(QuickPlay, DtvAndSystemManagerFailuresAreOnlyLogged) {
    Scenario sc;
    // Status 5 instead of 0. Without an antenna type fast play is not requested, yet the logo
    // still goes and the program returns 0.
    sc.antennaReply = {5};
    Outcome o = Run(sc);
    EXPECT_EQ(0, o.exitCode);
    EXPECT_TRUE(o.has("qvquickplay_DtvManager: func:[GetAntennaType] is failure(5)"));
    EXPECT_TRUE(o.has("qvquickplay_DtvManager: GetAntennaType is failure"));
    EXPECT_EQ(0, std::count(o.events.begin(), o.events.end(), "dtv 511 3"));
    EXPECT_EQ("logo", o.events.back());

    sc = Scenario{};
    // An empty answer has no status to read and is logged as -1. The scenario was reset just
    // before, so the antenna query works again and fast play is reached.
    sc.fastPlayReply = {};
    sc.sysManagerMissing = true;
    o = Run(sc);
    EXPECT_EQ(0, o.exitCode);
    EXPECT_TRUE(o.has("func:[FastPlayDtv] is failure(-1)"));
    EXPECT_TRUE(o.has("FastPlayDtv is failure"));
    EXPECT_TRUE(o.has("qvquickplay close logo ret is -1"));
    EXPECT_EQ(0, std::count(o.events.begin(), o.events.end(), "logo"));
}

// The DTV requests on the wire, against a recording service in this process.
struct RecordingDtv : IYqdtv {
    using hidl_string = ::android::hardware::hidl_string;
    template <class T>
    using Return = ::android::hardware::Return<T>;
    Return<int32_t> setPlugins(const hidl_string&) override { return 0; }
    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb cb) override {
        // Copied with its length, because the request contains zero bytes at which a plain C
        // string would end.
        requests.emplace_back(request.c_str(), request.size());
        // Replies are used up one per call, even when `result` is a failure; after the last one
        // the answers are empty.
        std::string r = replies.empty() ? std::string() : replies.front();
        if (!replies.empty()) replies.erase(replies.begin());
        cb(result, hidl_string(r.data(), r.size()));
        return ::android::hardware::Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(::android::hardware::hidl_memory());
        return ::android::hardware::Void();
    }
    Return<void> disconnect() override { return ::android::hardware::Void(); }
    Return<int32_t> setCallback(const sp<::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback>&) override {
        return 0;
    }
    std::vector<std::string> requests;
    std::vector<std::string> replies;
    // Result of the call itself, separate from the status at the start of the reply. A nonzero one
    // is logged as "invoke failure", a nonzero status as "is failure".
    int32_t result = 0;
};

TEST(DtvManagerRequests, LayoutResultsAndTransportFailures) {
    sp<RecordingDtv> dtv = new RecordingDtv;
    sp<BinderDomain> domain = BinderDomain::create("recording-dtv");
    {
        BinderDomain::Scope s(domain);
        ASSERT_EQ(::android::OK, dtv->registerAsService("default"));
    }
    sp<quickplay::DtvManager> m = quickplay::DtvManager::GetInstance();
    // Antenna type 7 for the first request, then a bare status for fast play. The 7 must turn up
    // as the argument of the second request.
    dtv->replies = {Ok({7}), Ok({})};
    EXPECT_TRUE(m->StartDtv());
    ASSERT_EQ(2u, dtv->requests.size());
    ::android::Parcel expected;
    expected.writeInterfaceToken(::android::String16("orvak.dtv.IDTVService"));
    expected.writeInt32(260);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected.data()), expected.dataSize()),
              dtv->requests[0]);
    // 60 bytes of interface token and the 4-byte command. The name takes 48 of the 60: a 4-byte
    // length and 22 UTF-16 units, counting the final zero. So the command lies at offset 60 and
    // its argument at 64.
    EXPECT_EQ(64u, dtv->requests[0].size());
    EXPECT_EQ(Ok({511}).substr(4), dtv->requests[1].substr(60, 4));
    EXPECT_EQ(Ok({7}).substr(4), dtv->requests[1].substr(64, 4));

    // Starts after the successful StartDtv(), so the last check of this test, that no success was
    // logged, covers only the failing calls.
    yqtest::LogCapture log;
    dtv->result = -2;
    EXPECT_FALSE(m->FastPlayDtv(1));
    EXPECT_TRUE(log.has("func:[FastPlayDtv] invoke failure(-2)", "qvquickplay_DtvManager"));
    dtv->result = 0;
    // Fails just the next transaction. `result` is back to 0, so the -1 in the log can only come
    // from the transport.
    BinderDomain::failNextTransactions(::android::UNKNOWN_ERROR, 1);
    EXPECT_FALSE(m->FastPlayDtv(1));
    EXPECT_TRUE(log.has("func:[FastPlayDtv] invoke failure(-1)", "qvquickplay_DtvManager"));
    domain->kill();
    BinderDomain::flushAll();
    EXPECT_FALSE(m->FastPlayDtv(1));
    EXPECT_FALSE(log.has("func:[FastPlayDtv] is success"));
}

}  // namespace

namespace {

// The TV middleware requests and replies on the wire.
TEST(TvmwRequests, LayoutsAndShortReplies) {
    sp<FakeTvmw> tvmw = new FakeTvmw;
    sp<BinderDomain> domain = BinderDomain::create("tvmw-layout");
    {
        BinderDomain::Scope s(domain);
        ASSERT_EQ(::android::OK, tvmw->registerAsService("default"));
    }
    quickplay::TVManagerHal hal;
    tvmw->setReply(0x8011, Wakeup(0, 10, 21));
    quickplay::WakeupInfo w = hal.GetWakeup();
    EXPECT_EQ(10, w.type);
    EXPECT_EQ(21, w.value);
    EXPECT_EQ(0x1122334455667788LL, w.extra);  // right after the two int32 values, at byte 12
    EXPECT_EQ(0, hal.SelectSource(3, 0, -1));
    std::vector<yqtvmw::TvmwRequest> reqs = tvmw->requests();
    ASSERT_EQ(2u, reqs.size());
    // 0x8011 as a little-endian int32 and nothing else, as the request has no arguments. The
    // explicit length keeps the two zero bytes.
    EXPECT_EQ(std::string("\x11\x80\0\0", 4), reqs[0].bytes);
    EXPECT_EQ(ReplyBytes().i32(0x7000).i32(3).i32(0).i32(-1).bytes(), reqs[1].bytes);

    struct Row {
        const char* name;
        std::string reply;
    } rows[] = {{"empty", ""}, {"status only", Ok({})}, {"three bytes", std::string("\0\0\0", 3)},
                {"failed status", ReplyBytes().i32(-5).i32(1).i32(2).i64(3).bytes()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int32_t cmd : {0x8011, 0x7005, 0x7002, 0x700B, 0x8018}) tvmw->setReply(cmd, row.reply);
        quickplay::WakeupInfo none = hal.GetWakeup();
        EXPECT_EQ(0, none.type);
        EXPECT_EQ(0, none.value);
        EXPECT_EQ(0, none.extra);
        EXPECT_EQ(-1, hal.GetSelectedSourceId());
        EXPECT_EQ(-1, hal.GetCurrentSourceId(0));
        EXPECT_EQ(-1, hal.GetSignalStatus());
        // The lock query falls back to 0, not -1, so a service that cannot answer it does not
        // count as a lock. The failed-status row also shows that values behind a bad status are
        // ignored.
        EXPECT_EQ(0, hal.GetSrcLockEnable(1));
    }
    // A status-only answer is what deselect and select expect; a failed status passes through.
    tvmw->setReply(0x7001, ReplyBytes().i32(-7).bytes());
    EXPECT_EQ(-7, hal.DeselectSource(1, 1));
    tvmw->setReply(0x7001, "");
    EXPECT_EQ(-1, hal.DeselectSource(1, 1));
    // A dead service is looked up again.
    domain->kill();
    BinderDomain::flushAll();
    // With the first service gone and no other registered the query gives -1. The same `hal`
    // object must then find the second service, and the 12 that only this one returns proves it
    // did.
    EXPECT_EQ(-1, hal.GetSelectedSourceId());
    sp<FakeTvmw> second = new FakeTvmw;
    second->setReply(0x7005, Ok({12}));
    {
        BinderDomain::Scope s(BinderDomain::create("tvmw-second"));
        ASSERT_EQ(::android::OK, second->registerAsService("default"));
    }
    EXPECT_EQ(12, hal.GetSelectedSourceId());
}

}  // namespace
