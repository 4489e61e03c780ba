#include "BootvideoInput.h"

#include <cutils/properties.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <qvtv/TVManager.h>
#include <semaphore.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <yqplatform/pathroot.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "BootvideoClock.h"
#include "BootvideoLog.h"
#include "BootvideoPlayer.h"
#include "BootvideoUI.h"

using android::sp;

#if defined(__arm__)
static_assert(sizeof(struct input_event) == 16, "the 32-bit target's event record");
#endif

namespace {

constexpr int kKeyOk = 28;
constexpr int kKeyMute = 113;
constexpr int kKeyVolumeDown = 114;
constexpr int kKeyVolumeUp = 115;
constexpr int64_t kLongPressMs = 1000;
constexpr int64_t kRepeatMs = 100;
constexpr int kEpollWaitMs = 500;
constexpr int kMaxSlots = 32;
constexpr int kMaxDevices = 16;

std::atomic<int32_t> gVolume{0};
std::atomic<int32_t> gMute{0};
std::atomic<int32_t> gOkFlag{0};
std::atomic<int32_t> gHeldKey{0};
std::atomic<int32_t> gReleasedKey{0};
std::atomic<int32_t> gRunning{0};
std::atomic<int32_t> gVolumeStatus{0};
std::atomic<bool> gStopping{false};  // cancels the sleeps of the input threads
std::atomic<int64_t> gEvents{0};
// Key events whose effect on the press state is recorded, before any wait for a press thread.
std::atomic<int64_t> gReceived{0};
// Orders a key action's display update against the refresh thread hiding the bar, so that a
// hide decided just before a change never lands after it.
std::mutex gStatusLock;

std::mutex gRefLock;  // the references below
sp<BootvideoUI> gUI;
sp<BootvideoPlayer> gPlayer;
sp<qvtv::AudioManager> gAudio;

sem_t gUirunLockout;
bool gSemOk = false;

// Thread ids: the input and UI refresh threads belong to StartInput/StopInput; the long-press
// thread to the input thread while it runs, then to StopInput.
pthread_t gInputThread;
bool gHasInputThread = false;
pthread_t gUiThread;
bool gHasUiThread = false;
pthread_t gLongPressThread;
bool gHasLongPress = false;

using Callback = int (*)(int fd, uint32_t events);
struct Slot {
    int fd = -1;
    Callback callback = nullptr;
};
Slot gSlots[kMaxSlots];
int gSlotCount = 0;
int gDeviceCount = 0;
int gEpollFd = -1;
// Wakes the input thread's epoll wait when input stops (it is in the epoll set beside the
// devices, under a slot number no device has).
int gWakeFd = -1;
constexpr uint32_t kWakeSlot = 0xFFFFFFFFu;

int DefaultCapabilityQuery(int fd) {
    unsigned char bits[4] = {0};
    return ioctl(fd, EVIOCGBIT(0, sizeof(bits)), bits);
}
std::atomic<int (*)(int)> gCapabilityQuery{DefaultCapabilityQuery};

sp<qvtv::AudioManager> Audio() {
    std::lock_guard<std::mutex> g(gRefLock);
    return gAudio;
}
sp<BootvideoUI> UI() {
    std::lock_guard<std::mutex> g(gRefLock);
    return gUI;
}
sp<BootvideoPlayer> Player() {
    std::lock_guard<std::mutex> g(gRefLock);
    return gPlayer;
}

void PostLockout(const char* failure) {
    if (!gSemOk || sem_post(&gUirunLockout) != 0) ALOGE("%s", failure);
}

void KeyAction(int code) {
    switch (code) {
        case kKeyOk:
            gOkFlag = 1;
            ALOGE("PostVolume ok key");
            break;
        case kKeyMute:
            SetMute();
            break;
        case kKeyVolumeDown: {
            int32_t v = gVolume.load();
            gVolume = v > 0 ? v - 1 : 0;
            SetVolume();
            break;
        }
        case kKeyVolumeUp: {
            int32_t v = gVolume.load();
            gVolume = v < 100 ? v + 1 : 100;
            SetVolume();
            break;
        }
        default:
            break;
    }
}

// One thread per press: the short-press action when the key is released within a second (or
// a newer press ends it), the action every 100 ms after the first second while it is held.
void* LongPressRun(void*) {
    int code = gHeldKey.load();
    int64_t t0 = bootvideo::NowMs();
    bool acted = false;
    while (gHeldKey.load() != 0) {
        if (gReleasedKey.load() != 0) break;
        if (bootvideo::NowMs() - t0 > kLongPressMs) {
            KeyAction(code);
            acted = true;
        }
        if (!bootvideo::SleepMs(kRepeatMs, &gStopping) || gRunning.load() == 0) {
            bootvideo::GetClock().ThreadBlocking();
            return nullptr;
        }
    }
    // Decided by whether a long-press action ran, not by the time of this pass: a release
    // shortly before the second is up still counts as a short press.
    if (!acted) KeyAction(code);
    gReleasedKey = 0;
    gHeldKey = 0;
    bootvideo::GetClock().ThreadBlocking();
    return nullptr;
}

void JoinLongPress() {
    if (!gHasLongPress) return;
    bootvideo::GetClock().ThreadBlocking();
    pthread_join(gLongPressThread, nullptr);
    gHasLongPress = false;
}

void ProcessLongPress() {
    bootvideo::GetClock().ThreadStarting();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    if (pthread_create(&gLongPressThread, &attr, LongPressRun, nullptr) != 0) {
        ALOGE("pthread_create long_press_run fail...");
        bootvideo::GetClock().ThreadBlocking();  // nothing started: give the count back
    } else {
        gHasLongPress = true;
    }
    pthread_attr_destroy(&attr);
}

void ProcessEvent(const struct input_event& ev) {
    if (ev.code == 0) {
        ++gReceived;
        return;
    }
    if (ev.value == 1) {
        // A press while another key is held ends that press first, so that the input thread
        // never waits for a thread whose key can no longer be released.
        const bool previous = gHasLongPress;
        if (previous && gHeldKey.load() != 0) gReleasedKey = gHeldKey.load();
        ++gReceived;
        if (previous) JoinLongPress();
        gReleasedKey = 0;
        gHeldKey = ev.code;
        ProcessLongPress();
    } else {
        if (ev.code == gHeldKey.load()) {
            gReleasedKey = ev.code;
            ++gReceived;
            JoinLongPress();
        } else {
            if (ev.code == kKeyOk) {
                ALOGE("ProcessEvent ok key press: %d", ev.code);
                gOkFlag = 1;
            } else {
                ALOGE("Error code: %d", ev.code);
            }
            ++gReceived;
        }
    }
    PostLockout("key event post g_uirunLockout fail");
}

int HandleRecord(const void* record, size_t size) {
    if (size != sizeof(struct input_event)) return -1;
    struct input_event ev;
    memcpy(&ev, record, sizeof(ev));
    if (ev.type != EV_KEY) return 0;
    ProcessEvent(ev);
    ++gEvents;
    return 0;
}

int InputCallback(int fd, uint32_t events) {
    if ((events & EPOLLIN) == 0) return -1;
    struct input_event ev;
    ssize_t n;
    do {
        n = read(fd, &ev, sizeof(ev));
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof(ev))) return -1;
    return HandleRecord(&ev, sizeof(ev));
}

void EvExit() {
    for (int i = kMaxSlots - 1; i >= 0; --i) {
        if (gSlots[i].fd >= 0) close(gSlots[i].fd);
        gSlots[i] = Slot();
    }
    gSlotCount = 0;
    gDeviceCount = 0;
    if (gEpollFd >= 0) close(gEpollFd);
    gEpollFd = -1;
}

int EvInit(Callback callback) {
    if (gEpollFd >= 0) close(gEpollFd);
    gEpollFd = epoll_create1(EPOLL_CLOEXEC);
    if (gEpollFd < 0) return -1;
    std::string dir = yqplatform::SysPath("/dev/input");
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return -1;
    bool addFailed = false;
    while (struct dirent* e = readdir(d)) {
        if (gDeviceCount >= kMaxDevices) break;
        if (strncmp(e->d_name, "event", 5) != 0) continue;
        std::string path = dir + "/" + e->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (gCapabilityQuery.load()(fd) < 0) {
            close(fd);
            continue;
        }
        int slot = 0;
        while (slot < kMaxSlots && gSlots[slot].fd >= 0) ++slot;
        struct epoll_event ev = {};
        ev.events = EPOLLIN | EPOLLWAKEUP;
        ev.data.u32 = static_cast<uint32_t>(slot);
        if (slot >= kMaxSlots || epoll_ctl(gEpollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
            addFailed = true;
            close(fd);
            continue;
        }
        gSlots[slot].fd = fd;
        gSlots[slot].callback = callback;
        ++gSlotCount;
        ++gDeviceCount;
    }
    closedir(d);
    if (gDeviceCount == 0 && addFailed) {
        close(gEpollFd);
        gEpollFd = -1;
        return -1;
    }
    return 0;
}

// A device that hung up or failed is taken out, or its level-triggered event would return at
// once on every wait.
void DropSlot(uint32_t slot) {
    if (slot >= static_cast<uint32_t>(kMaxSlots) || gSlots[slot].fd < 0) return;
    if (gEpollFd >= 0) epoll_ctl(gEpollFd, EPOLL_CTL_DEL, gSlots[slot].fd, nullptr);
    close(gSlots[slot].fd);
    gSlots[slot] = Slot();
    --gSlotCount;
    --gDeviceCount;
}

void* InputRun(void*) {
    if (Audio() == nullptr) InitAudioManager();
    EvInit(InputCallback);
    if (gEpollFd >= 0 && gWakeFd >= 0) {
        struct epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.u32 = kWakeSlot;
        epoll_ctl(gEpollFd, EPOLL_CTL_ADD, gWakeFd, &ev);
    }
    while (gRunning.load() != 0) {
        if (gDeviceCount == 0 || gEpollFd < 0) {
            // Nothing to wait for: sleep rather than spin on a wait that fails at once.
            bootvideo::SleepMs(kEpollWaitMs, &gStopping);
            continue;
        }
        struct epoll_event events[kMaxDevices + 1];
        bootvideo::GetClock().ThreadBlocking();
        int n = epoll_wait(gEpollFd, events, gDeviceCount + (gWakeFd >= 0 ? 1 : 0), kEpollWaitMs);
        for (int i = 0; i < n; ++i) {
            uint32_t slot = events[i].data.u32;
            if (slot == kWakeSlot) continue;  // input stops: the loop's condition ends it
            if (slot >= static_cast<uint32_t>(kMaxSlots) || gSlots[slot].callback == nullptr) continue;
            int rc = gSlots[slot].callback(gSlots[slot].fd, events[i].events);
            if (rc != 0 && (events[i].events & (EPOLLHUP | EPOLLERR)) != 0) DropSlot(slot);
        }
    }
    EvExit();
    bootvideo::GetClock().ThreadBlocking();
    return nullptr;
}

// Hides the volume bar a second after the last volume change; a mute change stays shown.
void* UIRun(void*) {
    if (UI() == nullptr) {
        ALOGE("UI is NULL");
        bootvideo::GetClock().ThreadBlocking();
        return nullptr;
    }
    int previous = 0;
    int64_t changed = 0;
    while (gRunning.load() != 0) {
        bootvideo::SleepMs(100, &gStopping);
        if (gRunning.load() == 0) break;
        int current;
        int32_t status = gVolumeStatus.exchange(0);
        if (status != 0) {
            current = status;
            changed = bootvideo::NowMs();
        } else {
            current = previous;
        }
        if (current == 2) {
            previous = 2;
            continue;
        }
        if (current == 1 && bootvideo::NowMs() - changed < kLongPressMs) {
            previous = 1;
            continue;
        }
        {
            std::lock_guard<std::mutex> g(gStatusLock);
            if (gVolumeStatus.load() != 0) continue;  // a change came meanwhile: keep it shown
            if (sp<BootvideoUI> ui = UI()) ui->SetVolumeStatus(0, gMute.load(), gVolume.load());
        }
        bootvideo::GetClock().ThreadBlocking();
        int rc;
        do {
            rc = gSemOk ? sem_wait(&gUirunLockout) : -1;
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ALOGE("UIRun wait g_uirunLockout fail");
            bootvideo::SleepMs(100, &gStopping);
        }
        previous = 0;
    }
    bootvideo::GetClock().ThreadBlocking();
    return nullptr;
}

bool StartThread(pthread_t* id, void* (*run)(void*)) {
    bootvideo::GetClock().ThreadStarting();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    bool ok = pthread_create(id, &attr, run, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) bootvideo::GetClock().ThreadBlocking();
    return ok;
}

}  // namespace

// The TV manager is created once per process, under the library's lock.
sp<qvtv::AudioManager> ObtainAudioManager() {
    android::Mutex::Autolock l(qvtv::TVCreator::mITVManagerLock);
    if (qvtv::TVCreator::mITVManager == nullptr) qvtv::TVCreator::mITVManager = new qvtv::QvTVManager;
    return qvtv::TVCreator::mITVManager->getAudioManager();
}

void InitAudioManager() {
    // Obtained before gRefLock is taken, so that lock is not held while waiting for the library's.
    sp<qvtv::AudioManager> audio = ObtainAudioManager();
    std::lock_guard<std::mutex> g(gRefLock);
    gAudio = audio;
}

int32_t GetVolume(int32_t id) {
    sp<qvtv::AudioManager> audio = Audio();
    if (audio == nullptr) return 0;
    int32_t volume = audio->getVolume(id);
    ALOGE("GetVolume from mw:%d:%d", id, volume);
    return volume;
}

void SetVolume(int32_t id, int32_t volume) {
    ALOGE("SetVolume to mw:%d:%d", id, volume);
    if (sp<qvtv::AudioManager> audio = Audio()) audio->setVolume(id, volume);
}

int32_t GetMute() { return gMute; }

bool IsPressKeyOK() { return gOkFlag == 1; }

void ResetPressKeyOK() {
    int32_t one = 1;
    gOkFlag.compare_exchange_strong(one, 0);
}

void SetVolume() {
    if (gMute.load() != 0) {
        gMute = 0;
        property_set("persist.service.bootvideo.mute", "0");
    }
    int32_t volume = gVolume.load();
    if (sp<BootvideoPlayer> player = Player()) player->SetVolume(gMute.load(), volume);
    std::string text = std::to_string(volume);
    ALOGE("SetVolume to persist:%d %s", volume, text.c_str());
    property_set("persist.service.bootvideo.volume", text.c_str());
    std::lock_guard<std::mutex> g(gStatusLock);
    gVolumeStatus = 1;
    if (sp<BootvideoUI> ui = UI()) ui->SetVolumeStatus(1, gMute.load(), volume);
}

void SetMute() {
    int32_t mute = 1 - gMute.load();
    gMute = mute;
    property_set("persist.service.bootvideo.mute", mute != 0 ? "1" : "0");
    if (sp<BootvideoPlayer> player = Player()) player->SetVolume(mute, gVolume.load());
    std::lock_guard<std::mutex> g(gStatusLock);
    gVolumeStatus = 2;
    if (sp<BootvideoUI> ui = UI()) ui->SetVolumeStatus(2, mute, gVolume.load());
}

void StartInput(int volume, const sp<BootvideoUI>& ui, const sp<BootvideoPlayer>& player) {
    gVolume = volume;
    {
        std::lock_guard<std::mutex> g(gRefLock);
        gUI = ui;
        gPlayer = player;
    }
    if (gHasInputThread || gHasUiThread) return;  // already started
    gRunning = 1;
    gStopping = false;
    if (sem_init(&gUirunLockout, 0, 0) != 0) {
        ALOGE("uirun_lockout sem_init fail");
        gRunning = 0;
        return;
    }
    gSemOk = true;
    gWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gHasInputThread = StartThread(&gInputThread, InputRun);
    if (!gHasInputThread) ALOGE("pthread_create input_run fail...");
    gHasUiThread = StartThread(&gUiThread, UIRun);
    if (!gHasUiThread) ALOGE("pthread_create ui_run fail...");
}

void StopInput() {
    {
        std::lock_guard<std::mutex> g(gRefLock);
        gUI.clear();
        gPlayer.clear();
    }
    gRunning = 0;
    gStopping = true;
    bootvideo::GetClock().WakeSleepers();
    if (gSemOk && sem_post(&gUirunLockout) != 0) ALOGE("StopInput post uirun_lockout fail");
    if (gWakeFd >= 0) {
        uint64_t one = 1;
        if (write(gWakeFd, &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) {
            ALOGE("StopInput wake input thread fail");
        }
    }
    if (gHasInputThread) pthread_join(gInputThread, nullptr);
    if (gHasUiThread) pthread_join(gUiThread, nullptr);
    // A press still looping ends within one repeat period; it is joined here too.
    if (gHasLongPress) pthread_join(gLongPressThread, nullptr);
    gHasInputThread = gHasUiThread = gHasLongPress = false;
    if (gSemOk) sem_destroy(&gUirunLockout);
    gSemOk = false;
    if (gWakeFd >= 0) close(gWakeFd);
    gWakeFd = -1;
    gHeldKey = 0;
    gReleasedKey = 0;
}

void SetPressKeyOKForTest() { gOkFlag = 1; }
void SetMuteForTest(int32_t mute) { gMute = mute; }
int32_t GetVolumeForTest() { return gVolume; }
int64_t InputEventsForTest() { return gEvents; }
int64_t InputReceivedForTest() { return gReceived; }
bool InputRunningForTest() { return gHasInputThread || gHasUiThread; }
void SetInputCapabilityQueryForTest(int (*query)(int fd)) {
    gCapabilityQuery = query != nullptr ? query : DefaultCapabilityQuery;
}
int InputRecordForTest(const void* record, size_t size) { return HandleRecord(record, size); }

void ResetInputForTest() {
    StopInput();
    std::lock_guard<std::mutex> g(gRefLock);
    gAudio.clear();
    gVolume = 0;
    gMute = 0;
    gOkFlag = 0;
    gVolumeStatus = 0;
    gEvents = 0;
    gReceived = 0;
    gCapabilityQuery = DefaultCapabilityQuery;
}
