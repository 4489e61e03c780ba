// Key input: devices as FIFOs under the root, presses and long presses on the simulated clock,
// overlapping keys, stopping with a key held, no CPU without devices.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "BootvideoFixture.h"
#include "BootvideoUI.h"
#include "PngWrite.h"

namespace {

constexpr int kOk = 28, kMute = 113, kDown = 114, kUp = 115;

int CapabilityOk(int) { return 0; }
int CapabilityFails(int) { return -1; }

class InputTest : public BootvideoFixture {
public:
    void SetUp() override {
        BootvideoFixture::SetUp();
        SetInputCapabilityQueryForTest(CapabilityOk);
    }
    void TearDown() override {
        StopInput();
        for (int fd : writers) close(fd);
        BootvideoFixture::TearDown();
    }

    // A FIFO device; its writing end is kept open so that opening it for reading does not block.
    int Device(const std::string& name) {
        std::string dir = root.dir().mkdirs("/dev/input");
        std::string path = dir + "/" + name;
        EXPECT_EQ(0, mkfifo(path.c_str(), 0600));
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        writers.push_back(fd);
        return fd;
    }

    static void Send(int fd, int code, int value, int type = EV_KEY) {
        struct input_event ev {};
        ev.type = static_cast<uint16_t>(type);
        ev.code = static_cast<uint16_t>(code);
        ev.value = value;
        ASSERT_EQ(static_cast<ssize_t>(sizeof(ev)), write(fd, &ev, sizeof(ev)));
    }

    // Waits until the input thread has taken in `n` key events, then until it has handled
    // them. A release waits for its press's thread, which sleeps on the simulated clock: with
    // `advance`, simulated time moves in small steps once the release is recorded (never
    // before, so a press cannot grow long while the input thread is slow to read).
    bool Handled(int64_t n, bool advance) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (InputReceivedForTest() < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        for (int steps = 0; InputEventsForTest() < n;) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (advance && steps < 200) {
                clock.SleepMs(1);
                ++steps;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        return true;
    }

    // Presses `code`, holds it `ms` of simulated time and ends the press with `endValue`; the
    // simulated time the release was sent at goes to `releasedAt` when given.
    void Press(int fd, int code, int64_t ms, int endValue = 0, int64_t* releasedAt = nullptr) {
        int64_t n = InputEventsForTest();
        Send(fd, code, 1);
        ASSERT_TRUE(Handled(n + 1, false));
        clock.SleepMs(ms);
        if (releasedAt != nullptr) *releasedAt = clock.NowMs();
        Send(fd, code, endValue);
        ASSERT_TRUE(Handled(n + 2, true));
        clock.SleepMs(1);
    }

    static size_t Count(const std::string& what) {
        size_t n = 0;
        for (const auto& w : Writes()) n += w == what;
        return n;
    }

    std::vector<int> writers;
};

TEST_F(InputTest, PressTable) {
    struct Case {
        const char* name;
        int startVolume;
        int mute;
        int code;
        int64_t holdMs;
        int endValue;
        int volumeAfter;
        int minSteps, maxSteps;  // volume writes
    } cases[] = {
        {"up short", 50, 0, kUp, 300, 0, 51, 1, 1},
        {"release just before a second", 50, 0, kUp, 950, 0, 51, 1, 1},
        {"auto-repeat ends the press", 50, 0, kUp, 300, 2, 51, 1, 1},
        {"held 2.5 s", 50, 0, kUp, 2500, 0, 65, 14, 16},
        {"down at 0", 0, 0, kDown, 200, 0, 0, 1, 1},
        {"up at 100", 100, 0, kUp, 200, 0, 100, 1, 1},
        {"up while muted unmutes", 20, 1, kUp, 200, 0, 21, 1, 1},
        {"down short", 20, 0, kDown, 100, 0, 19, 1, 1},
    };
    int fd = Device("event0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        yqplatform::ClearPropertyWrites();
        SetMuteForTest(c.mute);
        StartInput(c.startVolume, nullptr, nullptr);
        Press(fd, c.code, c.holdMs, c.endValue);
        StopInput();
        if (c.minSteps == c.maxSteps) {
            EXPECT_EQ(c.volumeAfter, GetVolumeForTest());
        } else {
            EXPECT_NEAR(c.volumeAfter, GetVolumeForTest(), 1);
        }
        size_t steps = 0;
        for (const auto& w : Writes()) steps += w.rfind("persist.service.bootvideo.volume=", 0) == 0;
        EXPECT_GE(steps, static_cast<size_t>(c.minSteps));
        EXPECT_LE(steps, static_cast<size_t>(c.maxSteps));
        EXPECT_EQ(1u, Count("persist.service.bootvideo.volume=" + std::to_string(GetVolumeForTest())));
        EXPECT_EQ(c.mute ? 1u : 0u, Count("persist.service.bootvideo.mute=0"));
        EXPECT_EQ(0, GetMute());
    }
}

TEST_F(InputTest, MuteAndOkKeys) {
    int fd = Device("event3");
    StartInput(30, nullptr, nullptr);
    Press(fd, kMute, 200);
    EXPECT_EQ(1, GetMute());
    EXPECT_EQ(1u, Count("persist.service.bootvideo.mute=1"));
    Press(fd, kMute, 200);
    EXPECT_EQ(0, GetMute());
    EXPECT_FALSE(IsPressKeyOK());
    Press(fd, kOk, 200);
    EXPECT_TRUE(IsPressKeyOK());
    ResetPressKeyOK();
    EXPECT_FALSE(IsPressKeyOK());
}

// Hold volume up, press mute, release volume up, release mute: the input thread must not wait
// for the first press, and keys keep working afterwards.
TEST_F(InputTest, OverlappingKeysDoNotFreezeInput) {
    int fd = Device("event1");
    StartInput(40, nullptr, nullptr);
    int64_t n = InputEventsForTest();
    Send(fd, kUp, 1);
    ASSERT_TRUE(Handled(n + 1, false));
    clock.SleepMs(200);
    Send(fd, kMute, 1);
    ASSERT_TRUE(Handled(n + 2, true));
    clock.SleepMs(200);
    Send(fd, kUp, 0);
    ASSERT_TRUE(Handled(n + 3, true));
    clock.SleepMs(200);
    Send(fd, kMute, 0);
    ASSERT_TRUE(Handled(n + 4, true));
    clock.SleepMs(1);
    EXPECT_EQ(41, GetVolumeForTest());  // the first press ended as a short press
    EXPECT_EQ(1, GetMute());
    Press(fd, kDown, 200);
    EXPECT_EQ(40, GetVolumeForTest());
    EXPECT_EQ(0, GetMute());  // a volume key unmutes
    size_t writes = Writes().size();
    clock.SleepMs(3000);
    EXPECT_EQ(writes, Writes().size());  // nothing repeats
}

TEST_F(InputTest, RecordsOtherThanKeysAreIgnored) {
    int fd = Device("event2");
    StartInput(10, nullptr, nullptr);
    int64_t n = InputEventsForTest();
    Send(fd, 0, 1);           // a synchronisation report
    Send(fd, kUp, 1, EV_REL);  // not a key
    ASSERT_EQ(1, write(fd, "x", 1));  // a short record
    clock.SleepMs(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(10, GetVolumeForTest());
    EXPECT_TRUE(Writes().empty());
    // Records of another size are refused outright.
    struct input_event ev {};
    EXPECT_EQ(-1, InputRecordForTest(&ev, sizeof(ev) - 1));
    EXPECT_EQ(0, InputRecordForTest(&ev, sizeof(ev)));
    (void)n;
}

TEST_F(InputTest, DevicesWithoutCapabilitiesOrNotNamedEventAreSkipped) {
    SetInputCapabilityQueryForTest(CapabilityFails);
    int fd = Device("event0");
    int other = Device("mouse0");
    StartInput(10, nullptr, nullptr);
    Send(fd, kUp, 1);
    Send(other, kUp, 1);
    clock.SleepMs(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, InputEventsForTest());
}

TEST_F(InputTest, StopInputEndsEveryThreadPromptlyWithAKeyHeld) {
    int fd = Device("event0");
    StartInput(10, nullptr, nullptr);
    int64_t n = InputEventsForTest();
    Send(fd, kUp, 1);
    ASSERT_TRUE(Handled(n + 1, false));
    clock.SleepMs(1500);
    EXPECT_GT(GetVolumeForTest(), 10);
    auto start = std::chrono::steady_clock::now();
    StopInput();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    int volume = GetVolumeForTest();
    clock.SleepMs(1000);
    EXPECT_EQ(volume, GetVolumeForTest());
    StopInput();  // a second stop joins nothing
}

// The volume bar goes about a second after the UI refresh thread noticed the change; a mute
// change stays on screen.
TEST_F(InputTest, VolumeBarHidesASecondAfterTheLastChange) {
    ASSERT_TRUE(WriteUiAssets(root.path()));
    Config("<property key=\"isEnableUI\" enable=\"true\"><property key=\"isEnableVolumeBar\" "
           "enable=\"true\"/><property key=\"isEnableVolumeMute\" enable=\"true\"/></property>");
    android::sp<BootvideoUI> ui = new BootvideoUI;
    ASSERT_NE(nullptr, ui->GetSideBand());
    auto layer = yqgui::FindLayer("Bootvideo_UI");
    ASSERT_NE(nullptr, layer);
    int fd = Device("event0");
    StartInput(30, ui, nullptr);
    // The short-press action runs while the release is handled, and simulated time may move
    // then: it ran at or after the release was sent and at or before the press returned.
    int64_t releasedAt = -1;
    Press(fd, kUp, 200, 0, &releasedAt);
    // The release woke the refresh thread through its semaphore, outside the clock: time moves
    // on once it sleeps on the clock again (the only thread that does here), so that how soon
    // it runs cannot shift its steps.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (clock.SleepersForTest() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_NE(0u, clock.SleepersForTest());
    const int64_t handledAt = clock.NowMs();
    clock.SleepMs(300);
    EXPECT_TRUE(ui->VolumeBarShownForTest());
    // The refresh thread hides it from its own 100 ms steps; simulated time moves in small ones.
    int64_t hiddenAt = -1;
    for (int i = 0; i < 300 && hiddenAt < 0; ++i) {
        clock.SleepMs(5);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        if (!ui->VolumeBarShownForTest()) hiddenAt = clock.NowMs();
    }
    EXPECT_GE(hiddenAt - releasedAt, 1000);
    EXPECT_LE(hiddenAt - handledAt, 1500);
    // The frames follow: the last one drawn has no bar.
    bool barInFrame = true;
    for (int i = 0; i < 400 && barInFrame; ++i) {
        clock.SleepMs(5);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        auto f = layer->LastFrame();
        barInFrame = f.size() != 1920u * 1080 * 4 || f[(939u * 1920 + 533) * 4] == 0x33;
    }
    EXPECT_FALSE(barInFrame);

    // A mute change stays on screen.
    Press(fd, kMute, 200);
    clock.SleepMs(3000);
    EXPECT_TRUE(ui->MuteShownForTest());
    StopInput();
    ui->SetUIFinish();
}

// Without devices, or with a device that hung up, the input thread waits instead of spinning.
TEST_F(InputTest, NoDeviceCostsNoCpu) {
    bootvideo::SetClock(nullptr);
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hung-up device" : "no device");
        if (hangUp) {
            Device("event0");
        }
        StartInput(10, nullptr, nullptr);
        if (hangUp) {
            // Once the input thread holds the device open, the writer goes away.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            close(writers.back());
            writers.pop_back();
        }
        timespec a, b;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        double cpuMs = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
        EXPECT_LT(cpuMs, 60.0);
        auto start = std::chrono::steady_clock::now();
        StopInput();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    }
}

}  // namespace
