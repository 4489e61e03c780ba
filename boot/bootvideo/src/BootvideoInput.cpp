/*
 * Keeps the input state of the boot video and relays volume calls to the TV audio manager. The
 * counters and flags are atomics read without a lock, while the shared references sit behind
 * gRefLock and are copied out before use. InitAudioManager has to run before GetVolume and
 * SetVolume have any effect: without it the first returns 0 and the second just logs.
 */
#include "BootvideoInput.h"

#include <qvtv/TVManager.h>

#include <atomic>
#include <mutex>

#include "BootvideoLog.h"
#include "BootvideoPlayer.h"
#include "BootvideoUI.h"

using android::sp;

namespace {

std::atomic<int32_t> gVolume{0};
std::atomic<int32_t> gMute{0};
std::atomic<int32_t> gOkFlag{0};
std::atomic<int32_t> gRunning{0};

std::mutex gRefLock;  // the references below
sp<BootvideoUI> gUI;
sp<BootvideoPlayer> gPlayer;
sp<qvtv::AudioManager> gAudio;

// Hands out a strong reference, so the middleware call made with it runs outside gRefLock and the
// object outlives a concurrent clear.
sp<qvtv::AudioManager> Audio() {
    std::lock_guard<std::mutex> g(gRefLock);
    return gAudio;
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

// Key input starts with the volume and the shared objects; the key threads and the volume bar
// refresh come with the input devices.
void StartInput(int volume, const sp<BootvideoUI>& ui, const sp<BootvideoPlayer>& player) {
    gVolume = volume;
    std::lock_guard<std::mutex> g(gRefLock);
    gUI = ui;
    gPlayer = player;
    gRunning = 1;
}

void StopInput() {
    std::lock_guard<std::mutex> g(gRefLock);
    gUI.clear();
    gPlayer.clear();
    gRunning = 0;
}

void SetPressKeyOKForTest() { gOkFlag = 1; }
void SetMuteForTest(int32_t mute) { gMute = mute; }

void ResetInputForTest() {
    // StopInput takes gRefLock itself and std::mutex is not recursive, so it has to finish before
    // the lock below.
    StopInput();
    std::lock_guard<std::mutex> g(gRefLock);
    gAudio.clear();
    gVolume = 0;
    gMute = 0;
    gOkFlag = 0;
}
