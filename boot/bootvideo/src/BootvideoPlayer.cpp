/*
 * Plays a video through the media.player service and turns its callbacks into flags that can be
 * waited for or polled. InitPlay creates a client and a remote player, SetDataSource hands over
 * the file and SetSideBand the surface; StartPlay then prepares, starts and blocks until the first
 * frame. Events reach BootvideoClient::notify on binder threads and wake those waits. mLock guards
 * the player, client, path and descriptor; references are copied out under it and remote calls are
 * made after its release, so StopPlay on another thread can break a wait.
 */
#include "BootvideoPlayer.h"

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <fcntl.h>
#include <limits.h>
#include <media/IMediaPlayerService.h>
#include <qvtv/TVManager.h>
#include <stdlib.h>
#include <unistd.h>
#include <yqplatform/pathroot.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "BootvideoClock.h"
#include "BootvideoLog.h"

using android::sp;

sp<qvtv::AudioManager> ObtainAudioManager();  // BootvideoInput.cpp

namespace {

// The flags of every client are guarded by one mutex and one condition.
std::mutex gClientLock;
std::condition_variable gClientCond;
// Shared by all clients; 0 or less means that waits have no time limit.
std::atomic<int64_t> gWaitLimitMs{0};

// The first code reports a path that cannot be resolved or opened, the second a media player step
// that failed.
constexpr int kReportPath = 955050800;
constexpr int kReportPlayer = 955050801;
constexpr int64_t kWholeFile = 0x7FFFFFFFFFLL;

}  // namespace

namespace {
std::mutex gReportLock;
std::function<void(int, const std::string&, const std::string&, const std::string&)> gReportObserver;
}  // namespace

// The observer runs with gReportLock held, so it must not report or replace the observer itself:
// the mutex is not recursive. Without an observer nothing happens, and the result is 0 either way.
int BootvideoDfteventReport(int id, const std::string& step, const std::string& caller,
                            const std::string& path) {
    std::lock_guard<std::mutex> g(gReportLock);
    if (gReportObserver) gReportObserver(id, step, caller, path);
    return 0;
}

void SetDfteventReportObserver(
    std::function<void(int, const std::string&, const std::string&, const std::string&)> observer) {
    std::lock_guard<std::mutex> g(gReportLock);
    gReportObserver = std::move(observer);
}

// ------------------------------------------------------------------------------ BootvideoClient

BootvideoClient::BootvideoClient() = default;

void BootvideoClient::SetWaitLimitMs(int64_t ms) { gWaitLimitMs = ms; }

// Sets the flag that belongs to the event and wakes the waiting threads. Code 1 is prepared, 2 the
// end of playback, 100 an error and 200 an information message whose ext1 decides. Unplayable
// audio (804) is no failure, so a video without sound goes on, while 805 and 1004 count as
// failures. Events that change no flag return without waking anyone.
void BootvideoClient::notify(int msg, int ext1, int ext2, const android::Parcel* obj) {
    (void)ext2;
    (void)obj;
    ALOGD("BootvideoClient notify: msg = %d, ext1 = %d", msg, ext1);
    std::unique_lock<std::mutex> l(gClientLock);
    switch (msg) {
        case 1:
            mPrepared = true;
            break;
        case 2:
            mEnd = true;
            break;
        case 100:
            mFail = true;
            break;
        case 200:
            if (ext1 == 3 || ext1 == 5011) {
                mFirstFrame = true;
                ALOGD("BootvideoClient notify: first video or audio frame");
            } else if (ext1 == 804) {
                ALOGD("BootvideoClient notify: audio can not be played");
                return;
            } else if (ext1 == 805) {
                mFail = true;
                ALOGE("BootvideoClient notify: video can not be played");
            } else if (ext1 == 1004) {
                mFail = true;
                ALOGE("BootvideoClient notify: player not support");
            } else {
                return;
            }
            break;
        default:
            return;
    }
    gClientCond.notify_all();
}

// Waits until the given flag, a failure or a stop is seen, or the time limit passes. The result is
// the flag alone, so a failure before it was set gives false, as does a timeout. The condition is
// tested before sleeping, so an event that arrived just before the call is not missed.
bool BootvideoClient::WaitFor(bool BootvideoClient::*flag) const {
    std::unique_lock<std::mutex> l(gClientLock);
    auto done = [&] { return this->*flag || mFail || mStopped; };
    int64_t limit = gWaitLimitMs;
    if (limit > 0) {
        gClientCond.wait_for(l, std::chrono::milliseconds(limit), done);
    } else {
        gClientCond.wait(l, done);
    }
    return this->*flag;
}

bool BootvideoClient::WaitForPrepared() const {
    std::unique_lock<std::mutex> l(gClientLock);
    if (mPrepared) return true;
    // WaitFor locks the same non-recursive mutex, so it has to be released first.
    l.unlock();
    return WaitFor(&BootvideoClient::mPrepared);
}

bool BootvideoClient::WaitForFirstFrame() const {
    std::unique_lock<std::mutex> l(gClientLock);
    if (mFirstFrame) return true;
    l.unlock();
    return WaitFor(&BootvideoClient::mFirstFrame);
}

// Releases a thread blocked in StartPlay, whose wait then returns false unless its flag was
// already set.
void BootvideoClient::SetStopped() {
    {
        std::lock_guard<std::mutex> g(gClientLock);
        mStopped = true;
    }
    gClientCond.notify_all();
}

bool BootvideoClient::IsEnd() const {
    std::lock_guard<std::mutex> g(gClientLock);
    return mEnd;
}

bool BootvideoClient::IsFail() const {
    std::lock_guard<std::mutex> g(gClientLock);
    return mFail;
}

// ------------------------------------------------------------------------------ BootvideoPlayer

BootvideoPlayer::BootvideoPlayer() { android::ProcessState::self()->startThreadPool(); }

// Closes the descriptor and disconnects the remote player if the owner has not stopped it before.
BootvideoPlayer::~BootvideoPlayer() { StopPlay(); }

// The copy keeps the client alive even if StopPlay clears the member right afterwards.
sp<BootvideoClient> BootvideoPlayer::client() const {
    android::Mutex::Autolock l(mLock);
    return mClient;
}

sp<android::IMediaPlayer> BootvideoPlayer::player() const {
    android::Mutex::Autolock l(mLock);
    return mPlayer;
}

// Looks for the service up to five times with 10 ms between tries, as it may not be registered yet
// early in boot. Each call makes a new client, so flags of an earlier video do not carry over.
// False means that no remote player is available.
bool BootvideoPlayer::InitPlay() {
    sp<android::IBinder> binder;
    for (int attempt = 0; attempt < 5; ++attempt) {
        sp<android::IServiceManager> sm = android::defaultServiceManager();
        if (sm == nullptr) {
            ALOGD("InitPlay: IServiceManager is NULL, retry is %d", attempt);
        } else {
            binder = sm->getService(android::String16("media.player"));
            if (binder != nullptr) break;
            ALOGD("InitPlay: IBinder is NULL, retry is %d", attempt);
        }
        bootvideo::SleepMs(10);
    }
    sp<android::IMediaPlayerService> service =
        binder != nullptr ? android::interface_cast<android::IMediaPlayerService>(binder) : nullptr;
    if (service == nullptr) {
        ALOGE("InitPlay: IMediaPlayerService is NULL");
        return false;
    }
    ALOGE("InitPlay: IMediaPlayerService is success");

    // The client is stored before the remote call, which runs without mLock, so StopPlay can
    // already reach it.
    sp<BootvideoClient> newClient = new BootvideoClient;
    {
        android::Mutex::Autolock l(mLock);
        mClient = newClient;
    }
    sp<android::IMediaPlayer> remote =
        service->create(newClient, 0, android::content::AttributionSourceState());
    {
        android::Mutex::Autolock l(mLock);
        mPlayer = remote;
    }
    if (remote == nullptr) {
        ALOGE("InitPlay: player is NULL");
        return false;
    }
    return true;
}

// Resolves the path, opens it and passes the descriptor on. mPath is stored before the checks, and
// StartPlay uses it in its reports. Logs show the path with the system root removed again.
bool BootvideoPlayer::SetDataSource(const std::string& path) {
    sp<android::IMediaPlayer> remote = player();
    if (remote == nullptr) {
        ALOGE("SetDataSource: video player is NULL");
        return false;
    }
    {
        android::Mutex::Autolock l(mLock);
        mPath = path;
    }
    // realpath writes up to PATH_MAX bytes into a buffer supplied by the caller, which is 4096 on
    // this platform.
    char resolved[4096];
    std::string rooted = yqplatform::SysPath(path);
    if (realpath(rooted.c_str(), resolved) == nullptr) {
        BootvideoDfteventReport(kReportPath, "SetDataSource", "StartPlayBootvideo", path);
        ALOGE("path is not canonical %s", path.c_str());
        return false;
    }
    std::string shown = yqplatform::UnrootPath(resolved);
    int fd = open(resolved, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the log calls below may change errno.
        int err = errno;
        if (err == EACCES) {
            ALOGE("SetDataSource: open %s failure, no has ermission denied", shown.c_str());
        } else if (err == ENOENT) {
            ALOGE("SetDataSource: open %s failure, no such file or directory", shown.c_str());
        } else {
            ALOGE("SetDataSource: open %s failure, err=%d", shown.c_str(), err);
        }
        BootvideoDfteventReport(kReportPath, "SetDataSource", "StartPlayBootvideo", path);
        return false;
    }
    {
        // A second video replaces the first one's descriptor.
        android::Mutex::Autolock l(mLock);
        if (mFd >= 0) close(mFd);
        // The object owns the descriptor from here on, even if setDataSource fails; the next data
        // source or StopPlay closes it.
        mFd = fd;
    }
    ALOGD("BootvideoPlayer: path %s\n", shown.c_str());
    if (remote->setDataSource(fd, 0, kWholeFile) == android::NO_ERROR) {
        ALOGD("SetDataSource: set video path is success");
        return true;
    }
    BootvideoDfteventReport(kReportPlayer, "SetDataSource", "StartPlayBootvideo", path);
    ALOGE("SetDataSource: set video path is failure");
    return false;
}

// Both the remote player and the producer must exist; a null producer is refused before the
// service is called.
bool BootvideoPlayer::SetSideBand(const sp<android::IGraphicBufferProducer>& producer) {
    sp<android::IMediaPlayer> remote = player();
    if (remote == nullptr) {
        ALOGE("SetSideBand: video player is NULL");
        return false;
    }
    if (producer == nullptr) {
        ALOGE("SetSideBand: bufferProducer is NULL");
        return false;
    }
    android::status_t status = remote->setVideoSurfaceTexture(producer);
    if (status == android::NO_ERROR) {
        ALOGD("SetSideBand: set video surface texture is success");
        return true;
    }
    ALOGE("SetSideBand: set video surface texture is failure(%d)", status);
    return false;
}

// The order is fixed: a media player can be started only once it is prepared, and prepareAsync
// returns before that, hence the first wait. Volume is set between the two, so the first sound
// already has the right level; its result is ignored and the video plays even if it fails. True
// means that a first video or audio frame was reported, not just that start was accepted.
bool BootvideoPlayer::StartPlay(int mute, int volume) {
    sp<BootvideoClient> c = client();
    sp<android::IMediaPlayer> remote = player();
    std::string path;
    {
        android::Mutex::Autolock l(mLock);
        path = mPath;
    }
    if (c == nullptr) {
        ALOGE("StartPlay: video client is NULL");
        return false;
    }
    if (remote == nullptr) {
        ALOGE("StartPlay: video player is NULL");
        return false;
    }
    if (remote->prepareAsync() != android::NO_ERROR) {
        BootvideoDfteventReport(kReportPlayer, "prepareAsync", "StartPlay", path);
        ALOGE("StartPlay: video player prepareAsync failure");
        return false;
    }
    if (!c->WaitForPrepared()) {
        BootvideoDfteventReport(kReportPlayer, "WaitForPrepared", "StartPlay", path);
        ALOGE("StartPlay: Wait preparing has error");
        return false;
    }
    SetVolume(mute, volume);
    if (remote->start() != android::NO_ERROR) {
        BootvideoDfteventReport(kReportPlayer, "start", "StartPlay", path);
        ALOGE("StartPlay: video player start failure");
        return false;
    }
    if (!c->WaitForFirstFrame()) {
        BootvideoDfteventReport(kReportPlayer, "WaitForFirstFrame", "StartPlay", path);
        ALOGE("StartPlay: Wait first frame has error");
        return false;
    }
    return true;
}

// Sets the level on the TV audio manager, not on the media player, whose presence is merely
// required. Any mute value other than 0 turns the volume into 0, so a mute of 1 with volume 25
// sets 0.
bool BootvideoPlayer::SetVolume(int mute, int volume) const {
    if (player() == nullptr) {
        ALOGE("setVolume: video player is NULL");
        return false;
    }
    int effective = volume;
    if (mute != 0) {
        ALOGD("setVolume: set video mute state");
        effective = 0;
    }
    sp<qvtv::AudioManager> audio = ObtainAudioManager();
    if (audio == nullptr) {
        ALOGE("setVolume: set video volume %d is failure", effective);
        return false;
    }
    audio->setVolume(0, effective);
    audio->apply(0, 0, 0);
    ALOGD("setVolume default volume is %d", effective);
    return true;
}

// Empties the members under mLock and does the rest on local copies, so of two threads stopping at
// once just one gets each object. Later calls find null and -1 and do nothing. Waiters are
// released before the remote calls, which may take time.
bool BootvideoPlayer::StopPlay() {
    sp<BootvideoClient> c;
    sp<android::IMediaPlayer> remote;
    {
        android::Mutex::Autolock l(mLock);
        if (mFd >= 0) {
            close(mFd);
            mFd = -1;
        }
        c = mClient;
        mClient.clear();
        remote = mPlayer;
        mPlayer.clear();
    }
    if (c != nullptr) c->SetStopped();
    if (remote != nullptr) {
        remote->stop();
        remote->disconnect();
    }
    return true;
}

// Stops playback but keeps the references and the descriptor, unlike StopPlay, so that a Reset can
// still reach the same remote player.
bool BootvideoPlayer::StopPlayEx() {
    if (sp<android::IMediaPlayer> remote = player()) remote->stop();
    return true;
}

bool BootvideoPlayer::Pause() {
    if (sp<android::IMediaPlayer> remote = player()) remote->pause();
    return true;
}

bool BootvideoPlayer::Reset() {
    if (sp<android::IMediaPlayer> remote = player()) remote->reset();
    return true;
}

// After StopPlay there is no client and the answer is false: a stopped video reads as neither
// ended nor failed, and callers have to notice it by other means, such as GetPlayTimeInfo failing.
bool BootvideoPlayer::IsPlayEnd() const {
    sp<BootvideoClient> c = client();
    if (c == nullptr) {
        ALOGE("IsPlayEnd: video client is NULL");
        return false;
    }
    return c->IsEnd();
}

bool BootvideoPlayer::IsPlayFail() const {
    sp<BootvideoClient> c = client();
    if (c == nullptr) {
        ALOGE("IsPlayFail: video client is NULL");
        return false;
    }
    return c->IsFail();
}

// Both values start at -1, so a remote call that writes nothing is caught by the test below; 0 is
// a valid position. With a position of 5000 and a duration of -1 the result is false, and the
// caller's variables keep their old values.
bool BootvideoPlayer::GetPlayTimeInfo(int& position, int& duration) const {
    sp<android::IMediaPlayer> remote = player();
    if (remote == nullptr) {
        ALOGE("GetPlayTimeInfo: video player is NULL");
        return false;
    }
    int pos = -1;
    int dur = -1;
    remote->getCurrentPosition(&pos);
    remote->getDuration(&dur);
    if (pos >= 0 && dur >= 0) {
        position = pos;
        duration = dur;
        return true;
    }
    ALOGE("GetPlayTimeInfo: msec is error");
    return false;
}
