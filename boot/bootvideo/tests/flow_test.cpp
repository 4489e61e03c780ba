// The boot video's whole play sequence against the scriptable media player service, on the
// simulated clock.
#include <cutils/properties.h>

#include <condition_variable>
#include <mutex>

#include "support/BootvideoFixture.h"

using yqmedia::FakeMediaPlayerService;
using yqmedia::VideoScript;

namespace {

// These equal path1 and path2 of the built-in configuration, so tests without a configuration file
// play these two videos.
constexpr char kPathOne[] = "/data/local/data/bootvideo.mp4";
constexpr char kPathTwo[] = "/data/local/data/bootvideosnd.mp4";

// A video that differs from the default script only in its length.
VideoScript Lasting(int ms) {
    VideoScript s;
    s.durationMs = ms;
    return s;
}

// A video whose player cannot report its position: the supervision takes that as the limit
// reached at once, so a run with the system up ends after the static-frame wait.
VideoScript Unmeasured() {
    VideoScript s;
    s.positionStatus = -38;
    return s;
}

// "sys.boot_completed" reads "1" from the given simulated time on (never when negative).
void BootCompletesAt(VirtualClock& clock, int64_t t) {
    // The hook runs on property reads, so the system comes up at the program's first read at or
    // after time t, not at t itself. It keeps a reference to the clock, which has to outlive it.
    yqplatform::SetPropertyReadHook([&clock, t](const std::string& key) {
        if (key == "sys.boot_completed" && t >= 0 && clock.NowMs() >= t)
            yqplatform::SetPropertyForTest("sys.boot_completed", "1");
    });
}

class FlowTest : public BootvideoFixture {
public:
    // A fresh start for the next case of a table: properties (with the surface composer
    // running), play state and media player service.
    void NextCase() {
        yqplatform::ResetProperties();
        yqplatform::SetPropertyForTest("init.svc.surfaceflinger", "running");
        ResetPlayStateForTest();
        FakeMediaPlayerService::Reset();
        FakeMediaPlayerService::SetClock([this] { return clock.NowMs(); });
    }
};

TEST_F(FlowTest, SystemUpBeforeTheLimitKeepsTheLastFrameThenTearsDown) {
    Video(kPathOne, "first", Lasting(30000));
    BootCompletesAt(clock, 5000);
    yqtest::LogCapture log;
    EXPECT_EQ(BootvideoMain(), 0);

    auto writes = Writes();
    std::vector<std::string> expected = {
        "prop.service.bootop.type=bootvideo",
        "service.bootop.type=bootvideo",
        "prop.bootvideo.status=run",
        "persist.service.bootvideo.mute=0",
        "persist.vendor.lqplayer.local_switch_black=false",
        "persist.vendor.lqplayer.switch_black=false",
        "persist.prop.bootvideo.status=1",
        "prop.bootvideo.status=end",
        "persist.prop.bootvideo.status=0",
        "persist.vendor.lqplayer.local_switch_black=true",
        "persist.vendor.lqplayer.switch_black=true",
        "prop.bootvideo.status=end",
    };
    EXPECT_EQ(writes, expected);
    EXPECT_TRUE(log.has("The maximum playback time limit for videos is 20", "BootVideo"));
    // The limit of 20 s is reached at 20 s (with the system up): the last frame stays for
    // 161 × 100 ms (first timeout at 20000 ms) and then everything stops.
    EXPECT_TRUE(log.has("static frame wait  160"));
    // (Playback starts once the UI thread is ready, after at most 40 waits of 50 ms.)
    EXPECT_GE(clock.NowMs(), 20000 + 16100);
    EXPECT_LT(clock.NowMs(), 20000 + 16100 + 2000 + 500);
    auto names = FakeMediaPlayerService::CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "start"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "disconnect"), 1);
    EXPECT_EQ(FakeMediaPlayerService::OpenDescriptors(), 0);
    EXPECT_FALSE(GetPlayStateForTest().secondVideoPlayed);
}

// With the system up, the last frame stays n + 1 times 100 ms after the first timeout: n is 200
// below a position of 16 s, 160 below 24 s, else 120.
TEST_F(FlowTest, StaticFrameWaitFollowsThePositionAtTheFirstTimeout) {
    struct Case {
        const char* name;
        int durationMs;  // -1: the position cannot be read (the limit counts as reached)
        const char* limit;
        int n;
    } cases[] = {
        {"15 s limit reached", -1, "15", 200}, {"ends at 15 s", 15000, "60", 200},
        {"ends just below 16 s", 15999, "60", 200}, {"ends at 16 s", 16000, "60", 160},
        {"ends just below 24 s", 23999, "60", 160}, {"ends at 24 s", 24000, "60", 120},
        {"30 s limit reached", -1, "30", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Config(std::string("<property key=\"path1\" value=\"") + kPathOne + "\"/>");
        VideoScript v = c.durationMs < 0 ? Unmeasured() : Lasting(c.durationMs);
        v.lastFrameMs = c.durationMs;  // the position reaches the duration
        Video(kPathOne, "first", v);
        yqplatform::SetPropertyForTest("persist.sys.bootvideo.max.time", c.limit);
        // The system is up from the start; the last read of "sys.boot_completed" is the pass
        // that decides on the static-frame wait.
        int64_t lastRead = -1;
        yqplatform::SetPropertyReadHook([&](const std::string& key) {
            if (key != "sys.boot_completed") return;
            yqplatform::SetPropertyForTest("sys.boot_completed", "1");
            lastRead = clock.NowMs();
        });
        yqtest::LogCapture log;
        BootvideoMain();
        EXPECT_TRUE(log.has("static frame wait  " + std::to_string(c.n))) << log.dump();
        EXPECT_EQ((c.n + 1) * 100, clock.NowMs() - lastRead);
        EXPECT_EQ(c.durationMs < 0 ? atoi(c.limit) * 1000 : c.durationMs,
                  GetPlayStateForTest().positionAtFirstTimeout);
    }
}

TEST_F(FlowTest, ShortFirstVideoBeforeBootStartsTheSecondWithTheRestOfTheLimit) {
    Video(kPathOne, "first", Lasting(8000));
    Video(kPathTwo, "second", Lasting(60000));
    BootCompletesAt(clock, 50000);
    yqtest::LogCapture log;
    BootvideoMain();

    EXPECT_TRUE(GetPlayStateForTest().secondVideoPlayed);
    EXPECT_TRUE(log.has("will play second video:/data/local/data/bootvideosnd.mp4."));
    EXPECT_TRUE(log.has("player start play succ,path:/data/local/data/bootvideosnd.mp4"));
    // The second video's limit is what the first left: 20000 minus the first's end position,
    // 7960 (its last frame); the second's duration, 60000, is longer, so it is stopped on its
    // last frame when its position reaches 12040.
    EXPECT_TRUE(log.contains("totalTime is 60000"));
    int position = -1;
    bool secondStarted = false;
    for (const yqtest::LogLine& l : log.lines()) {
        if (l.message.rfind("player start play succ", 0) == 0) secondStarted = true;
        if (secondStarted) sscanf(l.message.c_str(), "video playTime is %d ,", &position);
        if (secondStarted && l.message == "timeout and sys not cmp, show last frame") break;
    }
    EXPECT_GE(position, 12040);
    EXPECT_LT(position, 12040 + 200);
    EXPECT_EQ(12040, GetPlayStateForTest().totalTime);
    auto calls = FakeMediaPlayerService::Calls();
    std::vector<std::string> files;
    for (const auto& c : calls)
        if (c.op == "setDataSource") files.push_back(c.file);
    EXPECT_EQ(files, (std::vector<std::string>{"first", "second"}));
    for (const auto& c : calls) {
        if (c.op == "setDataSource") {
            EXPECT_EQ(c.args[0], 0);
            EXPECT_EQ(c.args[1], 549755813887LL);
        }
    }
    // The second video was reached through pause, stop and reset of the first player.
    auto names = FakeMediaPlayerService::CallNames();
    auto second = std::find(names.begin(), names.end(), "create") + 1;
    second = std::find(second, names.end(), "create");
    ASSERT_NE(second, names.end());
    std::vector<std::string> before(second - 3, second);
    EXPECT_EQ(before, (std::vector<std::string>{"pause", "stop", "reset"}));
    EXPECT_EQ(Find(Writes(), "prop.service.bootop.type=bootanim"), std::string::npos);
    EXPECT_EQ(FakeMediaPlayerService::OpenDescriptors(), 0);
}

TEST_F(FlowTest, BootThatNeverCompletesKeepsTheLastFrameUntilItDoes) {
    Video(kPathOne, "first", Lasting(30000));
    // A negative time means the hook never reports the system as up; the test sets the property
    // itself further down.
    BootCompletesAt(clock, -1);
    yqtest::LogCapture quiet;
    std::atomic<bool> done{false};
    // The program does not return until the system is up, so it needs a thread of its own. That
    // thread also becomes the clock's driver, as the test thread only watches.
    std::thread program([&] {
        clock.SetDriver(std::this_thread::get_id());
        BootvideoMain();
        done = true;
    });
    // Two simulated minutes later the program still supervises, the player stopped on its last
    // frame (timeout with the system not up) and the countdown finished.
    while (clock.NowMs() < 120000) std::this_thread::yield();
    // Checks before the join must not be fatal: leaving the test here would destroy a thread that
    // is still joinable, which terminates the process.
    EXPECT_FALSE(done);
    auto state = GetPlayStateForTest();
    EXPECT_TRUE(state.countdownFinished);
    EXPECT_EQ(Find(Writes(), "prop.service.bootop.type=bootanim"), std::string::npos);
    // This is what ends the supervision; without it the join would wait for ever.
    yqplatform::SetPropertyForTest("sys.boot_completed", "1");
    program.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(Writes().back(), "prop.bootvideo.status=end");
}

TEST_F(FlowTest, DefaultVideoIsPlayedAloneAndManufacturerPathOverrides) {
    // A readable default video replaces the configured first one; no second video follows.
    Video("/system/product/media/bootvideo.mp4", "default", Lasting(4000));
    Video(kPathOne, "first", Lasting(4000));
    Video(kPathTwo, "second", Lasting(4000));
    // The 4 s video ends long before the system is up at 30 s, so the program has to decide what
    // follows it.
    BootCompletesAt(clock, 30000);
    yqtest::LogCapture log;
    BootvideoMain();
    auto calls = FakeMediaPlayerService::Calls();
    ASSERT_GE(calls.size(), 2u);
    std::vector<std::string> files;
    for (const auto& c : calls)
        if (c.op == "setDataSource") files.push_back(c.file);
    // Both configured videos are readable too, so a single entry proves that neither the first nor
    // the second was used.
    EXPECT_EQ(files, (std::vector<std::string>{"default"}));
    EXPECT_TRUE(log.has("no snd video, sys not cmp, show last frame."));
}

TEST_F(FlowTest, ManufacturerVideoAndLimitOverride) {
    struct Case {
        const char* enable;
        const char* maxTime;
        const char* expectedFile;
        int expectedLimit;
    } cases[] = {
        {"true", "300", "vendor", 300},
        {"true", "0", "vendor", 20},
        {"true", "-1", "vendor", 20},
        {"false", "300", "first", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.enable) + " " + c.maxTime);
        NextCase();
        root.write("/vendor/acme/bootvideo.mp4", "vendor\n");
        FakeMediaPlayerService::SetScript("vendor", Unmeasured());
        Video(kPathOne, "first", Unmeasured());
        yqplatform::SetPropertyForTest("persist.sys.manufacturer.id", "7");
        yqplatform::SetPropertyForTest("persist.sys.bootanima.path.7", "/vendor/acme");
        yqplatform::SetPropertyForTest("persist.sys.bootvideo.enable", c.enable);
        yqplatform::SetPropertyForTest("persist.sys.bootvideo.max.time", c.maxTime);
        SetBootVideo();
        ASSERT_TRUE(BootvideoGetPath());
        auto state = GetPlayStateForTest();
        EXPECT_EQ(state.pathOne == kPathOne ? "first" : "vendor", std::string(c.expectedFile));
        yqtest::LogCapture log;
        BootCompletesAt(clock, 0);
        StartPlayBootvideo();
        EXPECT_TRUE(log.has("The maximum playback time limit for videos is " +
                            std::to_string(c.expectedLimit)))
            << log.dump();
    }
}

TEST_F(FlowTest, ConfiguredLimitTable) {
    struct Case {
        const char* value;
        const char* override_;
        int limit;
    } cases[] = {
        {"0", "-1", 20},    {"abc", "-1", 20},   {"500", "-1", 120},  {"65556", "-1", 20},
        {"45", "-1", 45},   {"40000", "-1", 20},  // wraps to a negative 16-bit number
        {"45", "-5", 20},   // a negative override
        {"45", "3000000", 3000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.override_);
        NextCase();
        Config(std::string("<property key=\"path1\" value=\"") + kPathOne +
               "\"/><property key=\"videoLimit\" value=\"" + c.value + "\"/>");
        Video(kPathOne, "first", Unmeasured());
        yqplatform::SetPropertyForTest("persist.sys.bootvideo.max.time", c.override_);
        BootCompletesAt(clock, 0);
        yqtest::LogCapture log;
        SetBootVideo();
        StartPlayBootvideo();
        EXPECT_TRUE(log.has("The maximum playback time limit for videos is " + std::to_string(c.limit)))
            << log.dump();
        // The supervision's limit stays a valid millisecond count.
        EXPECT_GT(GetPlayStateForTest().totalTime, 0);
    }
}

// Each failure point of the first video hands the boot back to the boot animation.
TEST_F(FlowTest, FallbackOnEveryFailurePoint) {
    struct Case {
        const char* name;
        std::function<void(FlowTest&)> arrange;
        const char* message;
    } cases[] = {
        {"no readable path", [](FlowTest&) {}, "Bootvideo check path one failed: /data/local/data/bootvideo.mp4"},
        {"no player", [](FlowTest& t) {
             t.Video(kPathOne, "first", Lasting(5000));
             FakeMediaPlayerService::SetCreateFails(true);
         }, "InitPlay: player is NULL"},
        {"data source refused", [](FlowTest& t) {
             VideoScript s = Lasting(5000);
             s.setDataSourceStatus = -22;
             t.Video(kPathOne, "first", s);
         }, "SetDataSource: set video path is failure"},
        {"prepare fails", [](FlowTest& t) {
             VideoScript s = Lasting(5000);
             s.onPrepare = {{100, 1}};
             t.Video(kPathOne, "first", s);
         }, "StartPlay: Wait preparing has error"},
        {"video cannot be played", [](FlowTest& t) {
             VideoScript s = Lasting(5000);
             s.onStart = {{200, 805}};
             t.Video(kPathOne, "first", s);
         }, "StartPlay: Wait first frame has error"},
        {"first video error", [](FlowTest& t) {
             VideoScript s = Lasting(10000);
             s.failAtMs = 3000;
             t.Video(kPathOne, "first", s);
         }, "First video play failed."},
        {"second video cannot start", [](FlowTest& t) {
             t.Video(kPathOne, "first", Lasting(2000));
             VideoScript s = Lasting(5000);
             s.startStatus = -38;
             t.Video(kPathTwo, "second", s);
         }, "player init fail"},
    };
    for (bool str : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (str ? " (suspend to RAM)" : ""));
            NextCase();
            root.write(kPathOne, "");
            unlink((root.path() + kPathOne).c_str());
            unlink((root.path() + kPathTwo).c_str());
            if (str) {
                Config(std::string("<property key=\"strPath1\" value=\"") + kPathOne +
                       "\"/><property key=\"strPath2\" value=\"" + kPathTwo + "\"/>");
                yqplatform::SetPropertyForTest("sys.str.enable", "true");
                yqplatform::SetPropertyForTest("persist.service.strbootop.type", "bootvideo");
            } else {
                unlink((root.path() + "/system/etc/config.xml").c_str());
            }
            c.arrange(*this);
            yqtest::LogCapture log;
            BootvideoMain();
            EXPECT_TRUE(log.has(c.message)) << log.dump();
            auto writes = Writes();
            size_t at = FallbackAt(writes);
            if (str) {
                EXPECT_EQ(Find(writes, Fallback()[0]), std::string::npos);
                EXPECT_EQ(Find(writes, "ctl.start=bootanim"), std::string::npos);
            } else {
                ASSERT_NE(at, std::string::npos);
                // Only status and switch-black writes follow the hand-over (or the hand-over
                // once more: a second video that cannot start falls back in both places).
                for (size_t i = at + 4; i < writes.size(); ++i) {
                    bool repeat = std::find(Fallback().begin(), Fallback().end(), writes[i]) !=
                                  Fallback().end();
                    EXPECT_TRUE(writes[i].rfind("prop.bootvideo.status", 0) == 0 ||
                                writes[i].rfind("persist.", 0) == 0 || repeat)
                        << writes[i];
                }
            }
            EXPECT_EQ(writes.back(), "prop.bootvideo.status=end");
            EXPECT_EQ(FakeMediaPlayerService::OpenDescriptors(), 0);
        }
    }
}

TEST_F(FlowTest, CountdownRunsDownOncePerSecondAndStopsThePlayer) {
    // A limit of 3 s on a 60 s video lets the countdown, not the end of the video, stop the
    // playback.
    Config(std::string("<property key=\"path1\" value=\"") + kPathOne +
           "\"/><property key=\"videoLimit\" value=\"3\"/>");
    Video(kPathOne, "first", Lasting(60000));
    // Sample the countdown at every supervision pass; the system comes up at 10 s.
    std::vector<std::pair<int64_t, int>> samples;
    // The supervision reads this property in each pass, so the hook doubles as a probe: it notes
    // the time and the seconds left, and from 10 s on it reports the system as up.
    yqplatform::SetPropertyReadHook([&](const std::string& key) {
        if (key != "sys.boot_completed") return;
        samples.emplace_back(clock.NowMs(), GetPlayStateForTest().remainingSeconds);
        if (clock.NowMs() >= 10000) yqplatform::SetPropertyForTest("sys.boot_completed", "1");
    });
    yqtest::LogCapture log;
    BootvideoMain();
    // front() on an empty vector is undefined, so the test must end here if there are no samples.
    ASSERT_FALSE(samples.empty());
    // The first second lasts 21 ticks of 50 ms, every later one 20.
    int64_t start = samples.front().first;
    for (const auto& [t, remaining] : samples) {
        int64_t since = t - start;
        // The steps follow from the ticks: 21 * 50 = 1050 ms, then 1000 ms more for each later
        // second. A sample at 1000 ms still shows 3 and one at 1050 ms shows 2.
        int expected = since < 1050 ? 3 : since < 2050 ? 2 : since < 3050 ? 1 : 0;
        EXPECT_EQ(remaining, expected) << "at " << since << " ms";
    }
    auto state = GetPlayStateForTest();
    EXPECT_TRUE(state.countdownFinished);
    EXPECT_EQ(state.remainingSeconds, 0);
    // The limit passes at about 3 s with the system still down, so the last frame is held; the
    // next message belongs to the system coming up at 10 s.
    EXPECT_TRUE(log.has("timeout and sys not cmp, show last frame"));
    EXPECT_TRUE(log.has("system is completed will stop play"));
}

TEST_F(FlowTest, OkKeyDuringTheSecondVideoStopsItAndFreezesTheCountdown) {
    Video(kPathOne, "first", Lasting(3000));
    Video(kPathTwo, "second", Lasting(60000));
    // Late enough that neither the boot nor the 20 s limit can be what stops the second video at
    // about 6 s.
    BootCompletesAt(clock, 40000);
    // The OK key is pressed during the first video (ignored there) and again during the second.
    int reads = 0;
    yqplatform::SetPropertyReadHook([&](const std::string& key) {
        if (key != "sys.boot_completed") return;
        ++reads;
        int64_t now = clock.NowMs();
        // Windows of 100 ms are used because the hook sees only the times at which the property is
        // read; an exact time could be missed.
        if (now >= 1000 && now < 1100) SetPressKeyOKForTest();
        // The extra condition makes sure that this press falls into the second video.
        if (now >= 6000 && now < 6100 && GetPlayStateForTest().secondVideoPlayed) SetPressKeyOKForTest();
        if (now >= 40000) yqplatform::SetPropertyForTest("sys.boot_completed", "1");
    });
    BootvideoMain();
    auto state = GetPlayStateForTest();
    EXPECT_TRUE(state.secondVideoPlayed);
    // Tells a countdown frozen by the key from one that ran out, which would set
    // countdownFinished.
    EXPECT_TRUE(state.countdownStopped);
    // Without any read the hook would never have pressed the key, and the remaining checks would
    // mean little.
    EXPECT_GT(reads, 0);
    // The press has been consumed by the end of the run.
    EXPECT_FALSE(IsPressKeyOK());
}

// Nothing of the program runs on once BootvideoMain has returned, whichever way the supervision
// ended: a UI thread's end is held back until the program has either returned or said that it
// waits for it, so a program that does not wait fails every time.
TEST_F(FlowTest, NothingOfTheProgramOutlivesItsReturn) {
    struct Case {
        const char* name;
        std::function<void(FlowTest&)> arrange;
    } cases[] = {
        {"teardown after the static frame", [](FlowTest& t) {
             t.Video(kPathOne, "first", Lasting(30000));
             BootCompletesAt(t.clock, 0);
         }},
        {"fallback on a failing first video", [](FlowTest& t) {
             VideoScript s = Lasting(10000);
             s.failAtMs = 2000;
             t.Video(kPathOne, "first", s);
         }},
        {"suspend to RAM ends without a teardown", [](FlowTest& t) {
             t.Config(std::string("<property key=\"strPath1\" value=\"") + kPathOne +
                      "\"/><property key=\"isEnableInput\" enable=\"true\"/>"
                      "<property key=\"isEnableUI\" enable=\"true\"/>");
             yqplatform::SetPropertyForTest("sys.str.enable", "true");
             yqplatform::SetPropertyForTest("persist.service.strbootop.type", "bootvideo");
             t.Video(kPathOne, "first", Lasting(2000));
             BootCompletesAt(t.clock, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        unlink((root.path() + "/system/etc/config.xml").c_str());

        std::mutex lock;
        std::condition_variable cond;
        bool open = false, returned = false, endedAfterReturn = false;
        auto openGate = [&] {
            std::lock_guard<std::mutex> g(lock);
            open = true;
            cond.notify_all();
        };
        clock.SetDriverBlockingHook(openGate);
        BootvideoUI::SetThreadEndHookForTest([&] {
            std::unique_lock<std::mutex> l(lock);
            cond.wait(l, [&] { return open; });
            endedAfterReturn = endedAfterReturn || returned;
        });
        c.arrange(*this);
        yqtest::LogCapture quiet;
        BootvideoMain();
        {
            std::lock_guard<std::mutex> g(lock);
            returned = true;
        }
        EXPECT_EQ(0, BootvideoUI::ObjectsForTest());
        EXPECT_FALSE(InputRunningForTest());
        openGate();
        BootvideoUI::WaitThreadsForTest();
        StopInput();
        clock.SetDriverBlockingHook(nullptr);
        BootvideoUI::SetThreadEndHookForTest(nullptr);
        EXPECT_FALSE(endedAfterReturn);
    }
}

}  // namespace
