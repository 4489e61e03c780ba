// The media player client against the scriptable media player service.
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>
#include <yqbinder/testing.h>

#include "support/BootvideoFixture.h"

using android::sp;
using yqmedia::Delivery;
using yqmedia::FakeMediaPlayerService;
using yqmedia::VideoScript;

namespace {

// Drives a BootvideoPlayer through InitPlay, SetDataSource, StartPlay and StopPlay against a
// scripted service. A VideoScript registered for a path decides which notifications the service
// sends back, and the tests check return values, recorded calls, reports and log lines. The
// service, the report observer and the wait limit are reached through static or free functions, so
// a test that changes one affects whatever runs after it. Elapsed playback is measured on the
// simulated clock, while helper threads sleep in real time.
constexpr char kPath[] = "/data/local/data/bootvideo.mp4";

class PlayerTest : public BootvideoFixture {
protected:
    // The script is registered before SetDataSource opens the path. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value, so a failed setup still returns
    // the player.
    sp<BootvideoPlayer> Ready(const VideoScript& script = {}) {
        Video(kPath, "video", script);
        sp<BootvideoPlayer> p = new BootvideoPlayer;
        EXPECT_TRUE(p->InitPlay());
        EXPECT_TRUE(p->SetDataSource(kPath));
        return p;
    }
};

// For message 200 the second number decides: 3 and 5011 count as a first frame, 805 and 1004 as
// failure, 804 and 7 change nothing.
TEST_F(PlayerTest, NotificationTable) {
    struct Case {
        int msg, ext1;
        bool prepared, firstFrame, end, fail;
    } cases[] = {
        {1, 0, true, false, false, false},     {2, 0, false, false, true, false},
        {100, 1, false, false, false, true},   {200, 3, false, true, false, false},
        {200, 5011, false, true, false, false}, {200, 804, false, false, false, false},
        {200, 805, false, false, false, true}, {200, 1004, false, false, false, true},
        {200, 7, false, false, false, false},  {300, 0, false, false, false, false},
    };
    BootvideoClient::SetWaitLimitMs(30);  // only the waits that must not succeed run out
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + "/" + std::to_string(c.ext1));
        // Each row gets a new client, since what a notification sets stays set and would leak into
        // the next row.
        sp<BootvideoClient> client = new BootvideoClient;
        // The notification comes before either wait, so a wait has to find what already happened.
        // Row 200/3 gives true from WaitForFirstFrame and false from WaitForPrepared.
        client->notify(c.msg, c.ext1, 0, nullptr);
        EXPECT_EQ(client->IsEnd(), c.end);
        EXPECT_EQ(client->IsFail(), c.fail);
        EXPECT_EQ(client->WaitForPrepared(), c.prepared);
        EXPECT_EQ(client->WaitForFirstFrame(), c.firstFrame);
    }
    // The limit belongs to the class, not to one client, so 30 ms would otherwise outlast this
    // loop.
    BootvideoClient::SetWaitLimitMs(0);
}

TEST_F(PlayerTest, NotificationsBeforeTheCallAnswersAreNotLost) {
    for (Delivery d : {Delivery::InCall, Delivery::OneWay, Delivery::OwnThread}) {
        SCOPED_TRACE(static_cast<int>(d));
        FakeMediaPlayerService::SetDelivery(d);
        // The default script must supply both the prepared and the first-frame notification,
        // because StartPlay succeeds with nothing sent from here.
        sp<BootvideoPlayer> p = Ready();
        EXPECT_TRUE(p->StartPlay(0, 20));
        p->StopPlay();
    }
}

TEST_F(PlayerTest, ErrorDuringPreparationNeverStarts) {
    VideoScript s;
    // 100/1 is the failure row of the notification table, sent here in place of the prepared
    // message.
    s.onPrepare = {{100, 1}};
    std::vector<int> reports;
    SetDfteventReportObserver([&](int id, const std::string& step, const std::string&, const std::string&) {
        reports.push_back(id);
        EXPECT_EQ(step, "WaitForPrepared");
    });
    sp<BootvideoPlayer> p = Ready(s);
    EXPECT_FALSE(p->StartPlay(0, 20));
    auto names = FakeMediaPlayerService::CallNames();
    // The wait for preparation fails first, so the service must never receive a start call.
    EXPECT_EQ(std::count(names.begin(), names.end(), "start"), 0);
    EXPECT_EQ(reports, std::vector<int>{955050801});
    // The observer holds references to locals of this test and must be detached before they go out
    // of scope.
    SetDfteventReportObserver(nullptr);
}

TEST_F(PlayerTest, AudioNotPlayingKeepsWaitingForTheFirstFrame) {
    VideoScript s;
    // 804 is neither a failure nor a first frame, so StartPlay stays blocked until the thread
    // sends 200/3.
    s.onStart = {{200, 804}};
    sp<BootvideoPlayer> p = Ready(s);
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FakeMediaPlayerService::Notify({200, 3});
    });
    // EXPECT lets the test reach the join; leaving early would destroy a joinable thread and
    // terminate the process.
    EXPECT_TRUE(p->StartPlay(0, 20));
    later.join();
}

TEST_F(PlayerTest, StopPlayFromAnotherThreadEndsEitherWait) {
    for (bool duringPrepare : {true, false}) {
        SCOPED_TRACE(duringPrepare ? "prepare" : "first frame");
        // Clears the recorded calls, so the counts of 1 below hold for the second round too.
        FakeMediaPlayerService::Reset();
        VideoScript s;
        // Without a prepared message StartPlay blocks in its first wait; otherwise the default
        // script lets it through to the first-frame wait.
        if (duringPrepare) s.onPrepare = {};
        s.onStart = {};
        sp<BootvideoPlayer> p = Ready(s);
        std::thread stopper([p] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            p->StopPlay();
        });
        EXPECT_FALSE(p->StartPlay(0, 20));
        stopper.join();
        auto names = FakeMediaPlayerService::CallNames();
        // StartPlay fails on one thread while StopPlay runs on another, yet the service sees a
        // single stop and a single disconnect.
        EXPECT_EQ(std::count(names.begin(), names.end(), "stop"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), "disconnect"), 1);
        p->StopPlay();  // a second stop finds nothing to do
        names = FakeMediaPlayerService::CallNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "disconnect"), 1);
        yqtest::LogCapture log;
        // After a stop the client is gone, so this returns false and logs instead of using it.
        EXPECT_FALSE(p->IsPlayEnd());
        EXPECT_TRUE(log.has("IsPlayEnd: video client is NULL"));
    }
}

TEST_F(PlayerTest, VolumeGoesToTheTvMiddlewareAndMuteMeansZero) {
    sp<BootvideoPlayer> p = Ready();
    // The first argument mutes, so the requested 25 reaches the middleware as 0.
    ASSERT_TRUE(p->StartPlay(1, 25));
    auto calls = qvtvfake::AudioCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "setVolume");
    EXPECT_EQ(calls[0].a, 0);
    EXPECT_EQ(calls[0].b, 0);
    EXPECT_EQ(calls[1].op, "apply");
    EXPECT_EQ(qvtvfake::ManagersCreated(), 1);
    EXPECT_TRUE(p->SetVolume(0, 17));
    EXPECT_EQ(qvtvfake::Volume(0), 17);
    // The second volume change reuses the audio manager created by the first.
    EXPECT_EQ(qvtvfake::ManagersCreated(), 1);
    qvtvfake::Reset();
    qvtvfake::SetAudioManagerAvailable(false);
    yqtest::LogCapture log;
    EXPECT_FALSE(p->SetVolume(0, 17));
    EXPECT_TRUE(log.has("setVolume: set video volume 17 is failure"));
}

TEST_F(PlayerTest, PlayTimeInfo) {
    VideoScript s;
    s.durationMs = -1;
    sp<BootvideoPlayer> p = Ready(s);
    // Distinct nonzero values show that a failed query leaves both outputs untouched.
    int position = 11, duration = 22;
    yqtest::LogCapture log;
    EXPECT_FALSE(p->GetPlayTimeInfo(position, duration));
    EXPECT_EQ(position, 11);
    EXPECT_EQ(duration, 22);
    EXPECT_TRUE(log.has("GetPlayTimeInfo: msec is error"));

    sp<BootvideoPlayer> q = Ready(VideoScript{});
    ASSERT_TRUE(q->StartPlay(0, 20));
    // The position follows the simulated clock from the start of playback: 1500 ms later it reads
    // exactly 1500.
    clock.SleepMs(1500);
    EXPECT_TRUE(q->GetPlayTimeInfo(position, duration));
    EXPECT_EQ(position, 1500);
    EXPECT_EQ(duration, 10000);
}

TEST_F(PlayerTest, DataSourceFailuresAndTheirReports) {
    std::vector<int> reports;
    SetDfteventReportObserver([&](int id, const std::string&, const std::string& caller,
                                  const std::string&) {
        reports.push_back(id);
        EXPECT_EQ(caller, "StartPlayBootvideo");
    });
    sp<BootvideoPlayer> p = new BootvideoPlayer;
    yqtest::LogCapture log;
    // No InitPlay has run, so the missing player is what gets logged, although kPath has no file
    // yet either.
    EXPECT_FALSE(p->SetDataSource(kPath));
    EXPECT_TRUE(log.has("SetDataSource: video player is NULL"));
    ASSERT_TRUE(p->InitPlay());
    // A path that does not exist cannot be resolved.
    EXPECT_FALSE(p->SetDataSource("/data/local/data/missing.mp4"));
    EXPECT_TRUE(log.has("path is not canonical /data/local/data/missing.mp4"));
    // Unreadable (as root the mode does not stop open, so only check when it does).
    root.write("/data/local/data/locked.mp4", "locked\n");
    chmod((root.path() + "/data/local/data/locked.mp4").c_str(), 0);
    if (access((root.path() + "/data/local/data/locked.mp4").c_str(), R_OK) != 0) {
        EXPECT_FALSE(p->SetDataSource("/data/local/data/locked.mp4"));
        EXPECT_TRUE(log.has("SetDataSource: open /data/local/data/locked.mp4 failure, no has ermission denied"));
        // Drops the report of the unreadable file, so the expected list is the same whether or not
        // this branch ran.
        reports.pop_back();
    }
    // A readable file the player refuses.
    VideoScript refused;
    refused.setDataSourceStatus = -1;
    Video(kPath, "refused", refused);
    EXPECT_FALSE(p->SetDataSource(kPath));
    // Three failures remain, without a player, with a missing file and with a refused one, but
    // they leave just two reports.
    EXPECT_EQ(reports, (std::vector<int>{955050800, 955050801}));
    SetDfteventReportObserver(nullptr);
}

TEST_F(PlayerTest, ASecondDataSourceClosesTheFirstDescriptor) {
    Video(kPath, "one");
    Video("/data/local/data/two.mp4", "two");
    struct stat first;
    ASSERT_EQ(stat((root.path() + kPath).c_str(), &first), 0);
    // Descriptors of this process open on the first file (the transport's copies go with their
    // parcels, just after each call).
    auto openOnFirst = [&] {
        int n = 0;
        for (int fd = 0; fd < 1024; ++fd) {
            struct stat st;
            // Inode numbers are unique only within one device, so both fields are compared; closed
            // descriptors fail fstat and are skipped.
            if (fstat(fd, &st) == 0 && st.st_ino == first.st_ino && st.st_dev == first.st_dev) ++n;
        }
        return n;
    };
    // Polls for up to about a second, then returns the actual count so that a mismatch shows in
    // the failure message.
    auto settle = [&](int want) {
        for (int i = 0; i < 1000 && openOnFirst() != want; ++i) usleep(1000);
        return openOnFirst();
    };
    sp<BootvideoPlayer> p = new BootvideoPlayer;
    ASSERT_TRUE(p->InitPlay());
    ASSERT_TRUE(p->SetDataSource(kPath));
    EXPECT_EQ(settle(2), 2);  // the client's and the service's
    ASSERT_TRUE(p->SetDataSource("/data/local/data/two.mp4"));
    EXPECT_EQ(settle(0), 0);
    // The one descriptor the service still holds belongs to the second file, as none is left on
    // the first.
    EXPECT_EQ(FakeMediaPlayerService::OpenDescriptors(), 1);
    p->StopPlay();
    EXPECT_EQ(FakeMediaPlayerService::OpenDescriptors(), 0);
}

TEST_F(PlayerTest, ServiceMissingGivesUpAfterFiveAttempts) {
    FakeMediaPlayerService::Kill();
    // Makes the binder library's own wait for a service return at once, so the test takes no real
    // time there.
    yqbinder::setServiceWaitSleep([](std::chrono::milliseconds) {});
    sp<BootvideoPlayer> p = new BootvideoPlayer;
    yqtest::LogCapture log;
    int64_t before = clock.NowMs();
    EXPECT_FALSE(p->InitPlay());
    EXPECT_TRUE(log.has("InitPlay: IMediaPlayerService is NULL"));
    // Attempts count from 0, so 4 is the fifth and last. Either lookup step may be the one that
    // fails, hence the sum.
    EXPECT_EQ(log.count("InitPlay: IBinder is NULL, retry is 4") +
                  log.count("InitPlay: IServiceManager is NULL, retry is 4"),
              1u);
    EXPECT_EQ(clock.NowMs() - before, 50);
}

}  // namespace
