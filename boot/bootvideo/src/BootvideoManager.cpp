/*
 * Picks the boot video, plays it with an overlay and key input, and supervises it until it ends,
 * fails or reaches its time limit. BootvideoMain settles the default path and limit first;
 * StartPlayBootvideo then creates the UI and the player, starts a 50 ms countdown thread and stays
 * in CheckIfExitPlay, which looks at the player about every 100 ms. A failed set-up goes to
 * SwitchToBootanim instead. The UI and player are shared through gUI and gPlayer under gStateLock,
 * and an empty gPlayer also ends the supervision. The counters and flags are atomics and need no
 * lock.
 */
#include "BootvideoManager.h"

#include <cutils/properties.h>
#include <unistd.h>
#include <yqplatform/pathroot.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "BootvideoClock.h"
#include "BootvideoConfiger.h"
#include "BootvideoInput.h"
#include "BootvideoLog.h"
#include "BootvideoPlayer.h"
#include "BootvideoUI.h"

using android::sp;

namespace {

const char kDefaultVideo[] = "/system/product/media/bootvideo.mp4";
constexpr int kDefaultLimitSeconds = 20;
constexpr int kMaxConfiguredLimitSeconds = 120;

// Play state shared by the main thread, the countdown timer thread, the key input threads and
// the binder threads.
std::mutex gStateLock;  // the strings and the shared references
std::string gDefaultPath = kDefaultVideo;
std::string gPathOne;
std::string gPathTwo;
sp<BootvideoUI> gUI;
sp<BootvideoPlayer> gPlayer;

// Seconds taken from persist.sys.bootvideo.max.time; 0 means no override, so the configured limit
// is used.
std::atomic<int> gLimitOverride{0};
std::atomic<int> gRemainingSeconds{kDefaultLimitSeconds};
std::atomic<int> gTotalTime{1000 * kDefaultLimitSeconds};
// Last position and duration in milliseconds; the position is set to the limit when the player's
// query fails.
std::atomic<int> gPosition{0};
std::atomic<int> gDuration{0};
// Chooses how long the last frame stays in IsStopPlayAfterSyscmp; the initial 20000 falls in its
// middle band.
std::atomic<int> gPositionAtFirstTimeout{20000};
std::atomic<bool> gSecondVideoPlayed{false};
// Freezes the countdown without marking it as run out: set when OK skips the second video and when
// the final still frame begins.
std::atomic<bool> gCountdownStopped{false};
std::atomic<bool> gCountdownFinished{false};
std::atomic<int> gTick{0};

std::atomic<bool> gCountdownQuit{false};
// Must be joined before it is assigned again or destroyed, because a std::thread that is still
// joinable then terminates the process.
std::thread gCountdownThread;

// Hands out a counted reference taken under the lock, so the object outlives the caller's use of
// it even if StopPlayBootVideo clears the global meanwhile. Player() works the same way.
sp<BootvideoUI> UI() {
    std::lock_guard<std::mutex> g(gStateLock);
    return gUI;
}

sp<BootvideoPlayer> Player() {
    std::lock_guard<std::mutex> g(gStateLock);
    return gPlayer;
}

std::string Prop(const char* key, const char* fallback) {
    char value[PROPERTY_VALUE_MAX];
    property_get(key, value, fallback);
    return value;
}

// Prefix test: "true1" passes for "true", while a string shorter than the prefix does not match.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

bool Readable(const std::string& path) {
    return access(yqplatform::SysPath(path).c_str(), R_OK) == 0;
}

// Step 4 of the path choice: a usable path is not empty and readable.
bool CheckPath(const std::string& path) {
    if (path.empty()) {
        ALOGE("video path is empty \n");
        return false;
    }
    if (!Readable(path)) {
        ALOGE("Not find path = '%s'file \n", path.c_str());
        return false;
    }
    return true;
}

// "sys.boot_completed" begins with "1".
bool SystemCompleted() {
    char value[PROPERTY_VALUE_MAX];
    if (property_get("sys.boot_completed", value, nullptr) > 0) {
        ALOGE("succ to get prop sys boot completed:%s", value);
    } else {
        ALOGE("failed to get prop sys boot completed:%s", value);
    }
    return value[0] == '1';
}

void SetSwitchBlack(const char* value) {
    property_set("persist.vendor.lqplayer.local_switch_black", value);
    property_set("persist.vendor.lqplayer.switch_black", value);
}

// 1000 × seconds in milliseconds, kept inside int32.
int LimitToMs(int seconds) {
    // Multiplied in 64 bits: 20 s gives 20000, but 3000000 s gives 3000000000, which no int32
    // holds and which is cut to 2147483647.
    int64_t ms = int64_t{1000} * seconds;
    if (ms > INT32_MAX) return INT32_MAX;
    if (ms < 0) return 0;
    return static_cast<int>(ms);
}

void StartCountdown() {
    gCountdownQuit = false;
    bootvideo::GetClock().ThreadStarting();
    gCountdownThread = std::thread([] {
        pthread_setname_np(pthread_self(), "bootvideo_cnt");
        while (bootvideo::SleepMs(50, &gCountdownQuit)) CountdownTick();
    });
}

void StopCountdown() {
    // The flag is set before the wake-up, so that the woken thread finds it and leaves its loop.
    // Without a started thread there is nothing to join, so the call may be repeated.
    gCountdownQuit = true;
    bootvideo::GetClock().WakeSleepers();
    if (gCountdownThread.joinable()) gCountdownThread.join();
}

// What the supervision left running (key input, the UI thread, a stopped player) is released
// before the program returns, and the UI threads are waited for: no thread of the program may
// outlive main into the process's exit, where the objects it uses are destroyed.
void ReleaseAtExit() {
    StopInput();
    sp<BootvideoUI> ui;
    sp<BootvideoPlayer> player;
    {
        // Only the references move under the lock; the objects are let go after it is released, so
        // no destructor runs while gStateLock is held.
        std::lock_guard<std::mutex> g(gStateLock);
        ui = gUI;
        gUI.clear();
        player = gPlayer;
        gPlayer.clear();
    }
    // Both locals must be dropped before FinishAll, which waits until no started UI object exists;
    // a reference kept here would make it wait forever.
    ui.clear();
    player.clear();
    BootvideoUI::FinishAll();   // also finishes the UI taken here
}

}  // namespace

// Must run before StartPlayBootvideo, which reads the path and override set here. With the enable
// property at "false" both stay at their defaults; playback itself is not turned off.
void SetBootVideo() {
    gLimitOverride = 0;
    {
        std::lock_guard<std::mutex> g(gStateLock);
        gDefaultPath = kDefaultVideo;
    }
    std::string manufacturer = Prop("persist.sys.manufacturer.id", "-1");
    std::string maxTime = Prop("persist.sys.bootvideo.max.time", "-1");
    std::string enable = Prop("persist.sys.bootvideo.enable", "true");
    std::string dirKey = "persist.sys.bootanima.path." + manufacturer;
    // Without a directory property this becomes the relative path "-1/bootvideo.mp4", and the
    // built-in path stays unless such a file is readable.
    std::string candidate = Prop(dirKey.c_str(), "-1") + "/bootvideo.mp4";
    if (StartsWith(enable, "false")) return;
    // Text that is not a number gives 0, which equals no override. Another negative value such as
    // -5 is stored, and StartPlayBootvideo turns it into the default limit.
    int limit = atoi(maxTime.c_str());
    if (limit != -1) {
        gLimitOverride = limit;
        ALOGD("BOOT_VIDEO_LIMIT_TIME =  %ds\n", limit);
    }
    if (Readable(candidate)) {
        std::lock_guard<std::mutex> g(gStateLock);
        gDefaultPath = candidate;
        ALOGD("BOOTVIDEO_DEFAULT_PATH =  %s\n", candidate.c_str());
    }
}

// The stored volume counts only when persist.bootvideo.system.volume starts with "true", and is
// kept within 10 to 30: "45" gives 30, an empty value reads as 0 and gives 10. Each call also sets
// the mute property back to "0".
int BootvideoInitVolume() {
    std::string stored = Prop("persist.service.bootvideo.volume", "");
    std::string useStored = Prop("persist.bootvideo.system.volume", "false");
    int volume;
    if (StartsWith(useStored, "true")) {
        volume = atoi(stored.c_str());
        if (volume < 10) volume = 10;
        if (volume > 30) volume = 30;
        ALOGD("volume property is %s, init bootvideo volume is %d", stored.c_str(), volume);
    } else {
        volume = 30;
        ALOGE("volume property get failure,use default adVolume is %d", volume);
    }
    property_set("persist.service.bootvideo.mute", "0");
    return volume;
}

// Needs both properties: enable starting with "true" and type starting with "bootvideo". They are
// read again on each call, so the answer can change while the video plays.
bool IsSTRPlay() {
    std::string enable = Prop("sys.str.enable", "");
    if (enable.empty()) return false;
    std::string type = Prop("persist.service.strbootop.type", "");
    if (type.empty()) {
        ALOGE("failed to get prop strbootop");
        return false;
    }
    if (StartsWith(enable, "true") && StartsWith(type, "bootvideo")) {
        ALOGD("str bootvideo enable");
        return true;
    }
    return false;
}

bool BootvideoGetPath() {
    std::unique_ptr<BootvideoConfiger> config(new BootvideoConfiger);
    bool str = IsSTRPlay();
    std::string one = config->GetFeature(str ? "strPath1" : "path1");
    std::string two = config->GetFeature(str ? "strPath2" : "path2");
    std::string defaultPath;
    {
        std::lock_guard<std::mutex> g(gStateLock);
        defaultPath = gDefaultPath;
    }
    // A readable default file replaces the configured pair and removes the second video; the
    // configured paths count only without it.
    if (Readable(defaultPath)) {
        one = defaultPath;
        two.clear();
    }
    {
        std::lock_guard<std::mutex> g(gStateLock);
        gPathOne = one;
        gPathTwo = two;
    }
    ALOGD("Bootvideo path one: %s two:%s", one.c_str(), two.c_str());
    // Only the first path decides the result. The second is checked when its turn comes, in
    // IsStopPlayBeforeSyscmp.
    bool usable = CheckPath(one);
    if (!usable) ALOGE("Bootvideo check path one failed: %s", one.c_str());
    return usable;
}

bool StartPlayBootvideo() {
    InitAudioManager();
    if (!IsSTRPlay()) {
        for (int32_t id = 0; id <= 1; ++id) SetVolume(id, GetVolume(id));
    }
    if (!BootvideoGetPath()) {
        SwitchToBootanim();
        return false;
    }

    int limit = gLimitOverride;
    if (limit == 0) {
        std::unique_ptr<BootvideoConfiger> config(new BootvideoConfiger);
        // The upper bound applies to configured values only: 300 becomes 120 here, while an
        // override of 300 stays 300. A configured 40000 wraps to -25536 and ends up as 20.
        limit = static_cast<int16_t>(config->GetVideoLimit());
        if (limit > kMaxConfiguredLimitSeconds) limit = kMaxConfiguredLimitSeconds;
    }
    // A limit below one second (a negative override, or a configured value that wraps as a
    // 16-bit number) would end the video at the first tick: the default applies instead.
    if (limit < 1) limit = kDefaultLimitSeconds;
    gRemainingSeconds = limit;
    ALOGD("The maximum playback time limit for videos is %d", limit);

    sp<BootvideoUI> ui = new BootvideoUI;
    sp<BootvideoPlayer> player = new BootvideoPlayer;
    std::string pathOne;
    {
        std::lock_guard<std::mutex> g(gStateLock);
        // Published before the first step that can fail, so that SwitchToBootanim finds both
        // objects and shuts them down.
        gUI = ui;
        gPlayer = player;
        pathOne = gPathOne;
    }
    if (!player->InitPlay() || !player->SetDataSource(pathOne)) {
        SwitchToBootanim();
        return false;
    }
    int volume = BootvideoInitVolume();
    std::unique_ptr<BootvideoConfiger> config(new BootvideoConfiger);
    if (config->IsFeature("isEnableInput")) {
        StartInput(volume, ui, player);
    } else {
        ALOGD("not support input");
    }
    config.reset();
    // GetSideBand blocks until the UI thread has created its layers or given up, so the player
    // gets its video target before it starts.
    player->SetSideBand(ui->GetSideBand());
    // Gives the UI up to 40 × 50 ms = 2 s to finish its set-up; after that the video starts even
    // if the overlay is not ready.
    for (int pass = 0; pass < 40 && !ui->CheckReady(); ++pass) bootvideo::SleepMs(50);
    SetSwitchBlack("false");

    if (!player->StartPlay(0, volume)) {
        SetSwitchBlack("true");
        SwitchToBootanim();
        return false;
    }
    // Started only once the video plays, so set-up time does not use up the limit. CheckIfExitPlay
    // reads the full limit right after, as the first second is taken off about a second later.
    StartCountdown();
    property_set("persist.prop.bootvideo.status", "1");
    CheckIfExitPlay();
    StopCountdown();
    property_set("persist.prop.bootvideo.status", "0");
    SetSwitchBlack("true");
    return true;
}

// Runs every 50 ms on the countdown thread. The second is taken off when gTick is 20: first on the
// 21st tick, as gTick starts at 0, then every 20 ticks, or 1 s. The remaining time goes to the UI
// on every running tick, which also wakes its drawing loop.
void CountdownTick() {
    if (!gCountdownFinished && !gCountdownStopped) {
        if (gRemainingSeconds < 1) {
            if (sp<BootvideoPlayer> player = Player()) player->StopPlay();
            gCountdownFinished = true;
        } else {
            if (gTick == 20) --gRemainingSeconds;
            if (sp<BootvideoUI> ui = UI()) ui->SetCountdownTime(gRemainingSeconds);
        }
    }
    gTick = gTick == 20 ? 1 : gTick + 1;
}

// Returns when playback is over, handed to bootanim, or shut down elsewhere. The limit is taken
// once, in milliseconds, and shrinks only when the second video starts.
void CheckIfExitPlay() {
    int total = LimitToMs(gRemainingSeconds);
    gTotalTime = total;
    bool end = false;
    bool previousFail = false;
    bool timeoutSeen = false;
    if (Player() == nullptr) return;
    for (;;) {
        sp<BootvideoPlayer> player = Player();
        // OK skips only the second video; a press during the first has no effect here.
        if (IsPressKeyOK() && gSecondVideoPlayed) {
            ResetPressKeyOK();
            gCountdownStopped = true;
            if (player != nullptr) player->StopPlay();
        }
        // After a failing pass, end keeps the true it was given below for one more pass instead of
        // being overwritten by IsPlayEnd.
        if (!previousFail) end = player != nullptr && player->IsPlayEnd();
        bool fail = player != nullptr && player->IsPlayFail();
        if (fail && !gSecondVideoPlayed) {
            ALOGI("First video play failed.");
            SwitchToBootanim();
            return;
        }
        if (fail) end = true;
        previousFail = fail;

        int position = 0;
        int duration = 0;
        if (player == nullptr) {
            ALOGE("SetDrawTime: bootVideo Player is NULL");
        } else if (player->GetPlayTimeInfo(position, duration)) {
            gPosition = position;
            gDuration = duration;
        } else {
            ALOGE("SetDrawTime: bootVideo Player get play time info failure");
            gPosition = total;  // at the limit: reads as a timeout below
        }
        position = gPosition;
        duration = gDuration;
        ALOGD("video playTime is %d , totalTime is %d", position, duration);

        // The smaller of limit and duration decides. With a limit of 20000, a 30000 ms video times
        // out at 20000 and a 15000 ms one at 15000. A failed query has set the position to the
        // limit, which satisfies either branch.
        bool timeout = duration > total ? position >= total : position >= duration;
        // Only the first timeout is recorded, so the later still-frame time does not depend on how
        // long the system took to come up.
        if (timeout && !timeoutSeen) {
            timeoutSeen = true;
            ALOGD("video play timeout is %d", 1);
            property_set("prop.bootvideo.status", "end");
            gPositionAtFirstTimeout = position;
        }

        // STR playback takes the second branch even when the system is completed, since it does
        // not wait for the boot to finish.
        if (SystemCompleted() && !IsSTRPlay()) {
            if (IsStopPlayAfterSyscmp(timeout)) return;
        } else if (IsStopPlayBeforeSyscmp(timeout, end, fail, total)) {
            return;
        }
        gTotalTime = total;
        // A finished countdown alone does not end the loop: the stopped player is kept until the
        // system is up. The objects left at this return are released by ReleaseAtExit.
        if (SystemCompleted() && gCountdownFinished) return;
        bootvideo::SleepMs(100);
        if (Player() == nullptr) return;
    }
}

// True ends the supervision. A failure seen here comes from the second video, because
// CheckIfExitPlay handles one in the first itself.
bool IsStopPlayBeforeSyscmp(bool timeout, bool end, bool fail, int& total) {
    sp<BootvideoPlayer> player = Player();
    // Tested first, so that reaching the limit during boot holds the last frame and does not start
    // the second video.
    if (!SystemCompleted() && timeout) {
        ALOGD("timeout and sys not cmp, show last frame");
        if (player != nullptr) player->StopPlay();
        return false;
    }
    if (!end && !fail && !timeout) {
        ALOGD("is not play end and not play failed");
        return false;
    }
    if (!gSecondVideoPlayed) {
        std::string two;
        {
            std::lock_guard<std::mutex> g(gStateLock);
            two = gPathTwo;
        }
        ALOGD("will play second video:%s.", two.c_str());
        if (CheckPath(two)) {
            // Drops an OK pressed during the first video, which would otherwise skip the second as
            // soon as it is marked as played.
            ResetPressKeyOK();
            if (StartPlayVideo(two)) {
                gSecondVideoPlayed = true;
                // Both videos share one limit: with 20000 in all and the first ended at 7900, the
                // second gets 12100.
                total -= gPosition;
                return false;
            }
            ALOGE("player init fail");
            SwitchToBootanim();
            return true;
        }
        ALOGD("no snd video, sys not cmp, show last frame.");
        if (player != nullptr) player->StopPlay();
        // STR playback ends here; a normal boot goes on holding the frame until the system is
        // completed.
        return IsSTRPlay();
    }
    ALOGD("snd play end and sys not cmp, show last frame.");
    if (player != nullptr) player->StopPlay();
    return IsSTRPlay();
}

bool IsStopPlayAfterSyscmp(bool timeout) {
    if (!timeout) {
        ALOGD("system is completed and wait bootvideo finish");
        return false;
    }
    gCountdownStopped = true;
    ALOGD("system is completed will stop play");
    if (sp<BootvideoPlayer> player = Player()) player->StopPlay();
    // Sleeps n + 1 times 100 ms: a first timeout at 15000 holds the frame 20.1 s, at 20000 16.1 s,
    // at 24000 12.1 s. The supervising thread is blocked for that time.
    int first = gPositionAtFirstTimeout;
    int n = first < 16000 ? 200 : (first < 24000 ? 160 : 120);
    ALOGD("static frame wait  %d", n);
    for (int i = 0; i < n + 1; ++i) bootvideo::SleepMs(100);
    StopPlayBootVideo();
    return true;
}

// Reuses the same player object, so the old playback is paused, stopped and reset before InitPlay
// and the new source. A missing side band is only logged. Only a failed StartPlay switches to
// bootanim from here; for the earlier failures the caller does it.
bool StartPlayVideo(const std::string& path) {
    sp<BootvideoPlayer> player = Player();
    if (player == nullptr) {
        ALOGE("palyer start play failure, player null");
        return false;
    }
    player->Pause();
    player->StopPlayEx();
    player->Reset();
    player->InitPlay();
    if (!player->SetDataSource(path)) {
        ALOGE("palyer start play failure, set data source failed");
        return false;
    }
    sp<BootvideoUI> ui = UI();
    if (!player->SetSideBand(ui != nullptr ? ui->GetSideBand() : nullptr)) {
        ALOGE("palyer set side band failure");
    }
    if (player->StartPlay(GetMute(), BootvideoInitVolume())) {
        ALOGD("player start play succ,path:%s", path.c_str());
        return true;
    }
    ALOGE("palyer start play failure");
    SwitchToBootanim();
    return false;
}

void SwitchToBootanim() {
    if (!IsSTRPlay()) {
        ALOGE("property_set bootanim");
        property_set("prop.service.bootop.type", "bootanim");
        // Cleared before the start request, as bootanim quits when it finds this property at "1".
        property_set("service.bootanim.exit", "0");
        property_set("ctl.start", "bootanim");
        property_set("prop.bootvideo.play", "false");
    }
    StopPlayBootVideo();
}

// May be called again: the references are already empty then, and the UI and player steps are
// skipped. SetUIFinish only asks the UI thread to end; ReleaseAtExit waits for it.
bool StopPlayBootVideo() {
    std::unique_ptr<BootvideoConfiger> config(new BootvideoConfiger);
    if (config->IsFeature("isEnableInput")) {
        ALOGD("StopPlayBootVideo: start to stop input thread.");
        StopInput();
    }
    ALOGD("StopPlayBootVideo: start to stop UI thread.");
    sp<BootvideoUI> ui;
    sp<BootvideoPlayer> player;
    {
        std::lock_guard<std::mutex> g(gStateLock);
        ui = gUI;
        gUI.clear();
    }
    if (ui != nullptr) ui->SetUIFinish();
    ALOGD("StopPlayBootVideo: start to stop player thread.");
    {
        std::lock_guard<std::mutex> g(gStateLock);
        player = gPlayer;
        gPlayer.clear();
    }
    if (player != nullptr) {
        player->StopPlay();
        player->Reset();
    }
    ALOGD("StopPlayBootVideo: all thread stop.");
    return true;
}

int BootvideoMain() {
    property_set("prop.service.bootop.type", "bootvideo");
    property_set("service.bootop.type", "bootvideo");
    ALOGD("bootvideo START!");
    property_set("prop.bootvideo.status", "run");
    SetBootVideo();
    StartPlayBootvideo();
    property_set("prop.bootvideo.status", "end");
    ALOGD("bootvideo END!");
    ReleaseAtExit();
    return 0;
}

// The lock covers the strings only. The atomics are read one after another and may belong to
// different ticks while the countdown runs.
BootvideoPlayState GetPlayStateForTest() {
    std::lock_guard<std::mutex> g(gStateLock);
    return {gDefaultPath,      gLimitOverride,    gPathOne,          gPathTwo,
            gRemainingSeconds, gTotalTime,        gPositionAtFirstTimeout,
            gSecondVideoPlayed, gCountdownStopped, gCountdownFinished};
}

void ResetPlayStateForTest() {
    // Must come before the lock: a tick takes gStateLock through Player() and UI(), so joining the
    // thread while holding it could deadlock.
    StopCountdown();
    std::lock_guard<std::mutex> g(gStateLock);
    gDefaultPath = kDefaultVideo;
    gPathOne.clear();
    gPathTwo.clear();
    gUI.clear();
    gPlayer.clear();
    gLimitOverride = 0;
    gRemainingSeconds = kDefaultLimitSeconds;
    gTotalTime = 1000 * kDefaultLimitSeconds;
    gPosition = 0;
    gDuration = 0;
    gPositionAtFirstTimeout = 20000;
    gSecondVideoPlayed = false;
    gCountdownStopped = false;
    gCountdownFinished = false;
    gTick = 0;
}
