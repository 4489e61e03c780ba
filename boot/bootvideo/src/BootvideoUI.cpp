/*
 * Draws the overlay of the boot video on its own thread and supplies the video layer to the main
 * thread. The first strong reference starts the thread; readyToRun waits for the surface composer,
 * creates the layers and prepares GL, and threadLoop then redraws the views until mFinished is
 * set. Other threads change the views under mViewsLock and post a semaphore that lets the drawing
 * loop make another pass. A process-wide registry counts threads and objects, so FinishAll can
 * wait for all of them before the program exits.
 */
#include "BootvideoUI.h"

#include <cutils/properties.h>
#include <errno.h>
#include <yqplatform/pathroot.h>

#include <cstring>
#include <functional>
#include <set>

#include "BootvideoClock.h"
#include "BootvideoConfiger.h"
#include "BootvideoLog.h"

using android::sp;

namespace {

// Every UI object whose thread was started, and the threads still running. It lives as long as
// the process: a UI thread that ends while the process exits must not meet it destroyed.
struct Registry {
    std::mutex lock;
    std::condition_variable cond;
    int threads = 0;                // threads that have not ended
    int objects = 0;                // objects whose thread was started and that still exist
    std::set<BootvideoUI*> live;    // objects whose thread runs (the thread holds a reference)
    std::function<void()> endHook;  // tests: runs on a UI thread as it ends
};

Registry& Reg() {
    static Registry* registry = new Registry;
    return *registry;
}

// The hook is copied and run without the lock, but before the counts drop, so a waiter in
// FinishAndWait stays blocked while it runs.
void ThreadEnded(BootvideoUI* ui) {
    bootvideo::GetClock().ThreadBlocking();
    Registry& r = Reg();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(r.lock);
        hook = r.endHook;
    }
    if (hook) hook();
    std::lock_guard<std::mutex> g(r.lock);
    r.live.erase(ui);
    --r.threads;
    r.cond.notify_all();
}

}  // namespace

BootvideoUI::BootvideoUI() {
    // The semaphore lives as long as the object, so that a post from another thread never
    // meets one that is not yet created or already destroyed.
    mUiLockOk = sem_init(&mUiLock, 0, 0) == 0;
    if (!mUiLockOk) ALOGE("InitUiLock: create g_uiLock semaphore failure");
}

// When the UI feature is off, threadLoop ends without Release, so the layers are freed only here.
// After a normal run this second Release finds nothing left.
BootvideoUI::~BootvideoUI() {
    Release();
    if (mUiLockOk) sem_destroy(&mUiLock);
    // Set in onFirstRef; an object that never had a strong reference was not counted and must not
    // lower the count.
    if (mCounted) {
        // The last thing an object does: whoever waits in FinishAll may go on from here.
        Registry& r = Reg();
        std::lock_guard<std::mutex> g(r.lock);
        --r.objects;
        r.cond.notify_all();
    }
}

// Holding the lock keeps the set unchanged during the loop, as ThreadEnded needs it to remove an
// object; the wait then releases it. A thread still holds a reference to its object after its
// count has dropped, which is why objects are counted separately. With nothing started it returns
// at once.
void BootvideoUI::FinishAndWait(bool objectsToo) {
    Registry& r = Reg();
    std::unique_lock<std::mutex> l(r.lock);
    for (BootvideoUI* ui : r.live) ui->SetUIFinish();
    r.cond.wait(l, [&r, objectsToo] { return r.threads == 0 && (!objectsToo || r.objects == 0); });
}

// The caller must hold no reference to a UI object, since this also waits for the destructors.
void BootvideoUI::FinishAll() {
    bootvideo::GetClock().ThreadBlocking();
    FinishAndWait(true);
}

// Waits for the threads only, so a test may keep its reference to the object.
void BootvideoUI::WaitThreadsForTest() { FinishAndWait(false); }

int BootvideoUI::ObjectsForTest() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    return r.objects;
}

void BootvideoUI::SetThreadEndHookForTest(std::function<void()> hook) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.endHook = std::move(hook);
}

// Counts and registers before run(), because a thread that ends quickly would otherwise lower the
// count before it was raised.
void BootvideoUI::onFirstRef() {
    Registry& r = Reg();
    {
        std::lock_guard<std::mutex> g(r.lock);
        ++r.threads;
        ++r.objects;
        r.live.insert(this);
        mCounted = true;
    }
    bootvideo::GetClock().ThreadStarting();
    if (run("BootvideoUI", -4) != android::NO_ERROR) {
        ALOGE("BootvideoUI: run thread failure");
        bootvideo::GetClock().ThreadBlocking();  // nothing started: give the count back
        {
            std::lock_guard<std::mutex> g(r.lock);
            --r.threads;
            r.live.erase(this);
            r.cond.notify_all();
        }
        // No thread will create the layers now, so a waiting GetSideBand is told to stop and
        // returns null.
        std::lock_guard<std::mutex> s(mSurfaceLock);
        mSurfaceDone = true;
    }
}

// Asks every 50 ms, without a limit, and logs every tenth retry, or about every 500 ms. False
// means that SetUIFinish was called first.
bool BootvideoUI::WaitSurfaceFlinger() {
    for (int retry = 0;; ++retry) {
        char value[PROPERTY_VALUE_MAX] = {0};
        property_get("init.svc.surfaceflinger", value, "");
        if (strncmp(value, "running", 7) == 0) return true;
        if (retry > 0 && retry % 10 == 0) ALOGI("WaitSurfaceFlinger: retry[%d]", retry);
        // The program finishing ends the wait.
        if (!bootvideo::SleepMs(50, &mFinished) || mFinished) return false;
    }
}

void BootvideoUI::CreateSurface() {
    sp<SurfaceSverUI> creator = new SurfaceSverUI;
    // Stored before creation is tried, so that Release also clears layers that were made before a
    // failure.
    mSurfaceUI = creator;
    if (!creator->CreateSurface()) return;
    mDisplayWidth = creator->mDisplayWidth;
    mDisplayHeight = creator->mDisplayHeight;
}

void BootvideoUI::InitSurfacePlayer() {
    {
        std::lock_guard<std::mutex> g(mSurfaceLock);
        if (mSurfaceUI != nullptr && mSurfaceUI->mSurfaceControlPlayer != nullptr)
            mSurfacePlayer = mSurfaceUI->mSurfaceControlPlayer->getSurface();
        // Set even without a surface: it tells GetSideBand that the attempt is over, and an empty
        // mSurfacePlayer then means failure.
        mSurfaceDone = true;
    }
    mSurfaceCond.notify_all();
}

void BootvideoUI::InitSurfaceUI() {
    if (mSurfaceUI == nullptr || mSurfaceUI->mSurfaceControlUI == nullptr) return;
    // The member keeps the surface alive, since the window used below is a bare pointer to it.
    mSurfaceUIWindow = mSurfaceUI->mSurfaceControlUI->getSurface();
    ANativeWindow* window = mSurfaceUIWindow.get();
    int rc = native_window_set_buffer_count(window, static_cast<size_t>(mBufferCount));
    ALOGE("InitSurfaceUI: native_window_set_buffer_count(%d)", rc);
    mGles.reset(new QuibGLDrawSurface);
    mGles->QuibCreateGLContext();
    // A failure here or below leaves mGles in place without a connected window; the thread still
    // goes on to threadLoop.
    if ((rc = mGles->Init(127)) != 0) {
        ALOGE("InitSurfaceUI: init QuibGLES failure(%d)", rc);
        return;
    }
    std::string font = yqplatform::SysPath(mFontPath);
    if ((rc = mGles->QuibLoadFont(font.c_str(), mFontSize)) != 0) {
        ALOGE("InitSurfaceUI: load font lib failure(%d)", rc);
        return;
    }
    if ((rc = mGles->QuibConnectWindowSurface(window)) != 0) {
        ALOGE("InitSurfaceUI: create GLWindowSurface failure(%d)", rc);
        return;
    }
    ALOGI("InitSurfaceUI: init QuibGLES succes");
}

// Runs on the new thread before threadLoop. The video surface is published before GL and the font
// are set up, so the main thread gets it early, while mReady waits for everything. The result is
// NO_ERROR even after a failure: with another value Thread would skip threadLoop and thereby
// ThreadEnded, and FinishAll would never return.
android::status_t BootvideoUI::readyToRun() {
    if (WaitSurfaceFlinger()) {
        CreateSurface();
        InitSurfacePlayer();
        InitSurfaceUI();
    } else {
        InitSurfacePlayer();  // nothing to hand over; the main thread is told so
    }
    std::lock_guard<std::mutex> g(mReadyLock);
    mReady = true;
    return android::NO_ERROR;
}

// Returns false on both ways out, so Thread does not call it again; the repetition is inside
// CheckViewRefresh.
bool BootvideoUI::threadLoop() {
    std::unique_ptr<BootvideoConfiger> config(new BootvideoConfiger);
    // Without the overlay the thread ends but keeps the layers, because the video is still shown
    // on one of them.
    if (!config->IsFeature("isEnableUI")) {
        ALOGI("threadLoop: ui feature is unable of config.xml");
        config.reset();
        ThreadEnded(this);
        return false;
    }
    bool mute = config->IsFeature("isEnableVolumeMute");
    bool bar = config->IsFeature("isEnableVolumeBar");
    bool countdown = config->IsFeature("isEnableCountDown");
    {
        // The key input and countdown threads may already be calling the setters, which test these
        // pointers under the same lock.
        std::lock_guard<std::mutex> g(mViewsLock);
        int16_t w = static_cast<int16_t>(mDisplayWidth), h = static_cast<int16_t>(mDisplayHeight);
        int16_t s = static_cast<int16_t>(mScale);
        mMuteView = new MuteView(w, h, s);
        mVolumeBarView = new VolumeBarView(w, h, s);
        mCountDownView = new CountDownView(w, h, s);
        mCountDownView->SetChinese(config->IsCountDownCH());
        mMuteView->InitView();
        mVolumeBarView->InitView();
        mCountDownView->InitView();
    }
    CheckViewRefresh(kRefreshPeriodUs, mute, bar, countdown);
    {
        // From here on the setters find no views and only post.
        std::lock_guard<std::mutex> g(mViewsLock);
        mMuteView.clear();
        mVolumeBarView.clear();
        mCountDownView.clear();
    }
    Release();
    config.reset();
    // Last step, since a waiter may go on as soon as the count drops.
    ThreadEnded(this);
    return false;
}

// The first pass draws at once. Each later one needs the period to elapse and then a post, so
// nothing is redrawn while nobody posts. Posts add up: three during one sleep give three more
// passes. Without GL the error is logged and the loop goes on.
void BootvideoUI::CheckViewRefresh(int64_t periodUs, bool mute, bool bar, bool countdown) {
    if (!mFinished) {
        do {
            {
                std::lock_guard<std::mutex> g(mViewsLock);
                if (mute && mMuteView != nullptr) mMuteView->DrawView(mGles.get());
                if (bar && mVolumeBarView != nullptr) mVolumeBarView->DrawView(mGles.get());
                if (countdown && mCountDownView != nullptr) mCountDownView->DrawView(mGles.get());
            }
            int rc = mGles != nullptr ? mGles->QuibRefreshOnSrceen() : quibgles::QUIB_ERR_NO_CONTEXT;
            if (rc != 0) ALOGE("threadLoop: QuibRefreshOnSrceen failure(%d)", rc);
            bootvideo::SleepMs(periodUs / 1000, &mFinished);
            WaitUiLock();
        } while (!mFinished);
    }
    ALOGI("CheckViewRefresh: finished");
}

void BootvideoUI::WaitUiLock() {
    if (mFinished) return;
    bootvideo::GetClock().ThreadBlocking();
    int rc;
    // A signal can interrupt sem_wait with EINTR; the wait is then simply repeated.
    do {
        rc = mUiLockOk ? sem_wait(&mUiLock) : -1;
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ALOGE("WaitUiLock: waiting g_uiLock semaphore failure");
        // Without the semaphore the loop still must not spin: wait a period instead.
        bootvideo::SleepMs(kRefreshPeriodUs / 1000, &mFinished);
    }
}

void BootvideoUI::PostUiLock() const {
    if (!mUiLockOk || sem_post(&mUiLock) != 0) ALOGE("PostUiLock: post g_uiLock semaphore failure");
}

sp<android::IGraphicBufferProducer> BootvideoUI::GetSideBand() const {
    // Waits, through the program's clock and without a bound, until the UI thread has created
    // the layers (a surface composer that comes up late still gets its video layer) or found it
    // could not; SetUIFinish ends the wait (it ends the UI thread's wait for the composer).
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mSurfaceLock);
            if (mSurfaceDone) break;
        }
        // Sleeps without mSurfaceLock, which InitSurfacePlayer needs to report its result.
        if (!bootvideo::SleepMs(kSideBandPollMs, &mFinished) || mFinished) break;
    }
    std::lock_guard<std::mutex> g(mSurfaceLock);
    // Also empty when Release has cleared it since the wait ended.
    if (mSurfacePlayer == nullptr) {
        ALOGE("GetSideBand: surfacePlayer is NULL");
        return nullptr;
    }
    return mSurfacePlayer->getIGraphicBufferProducer();
}

bool BootvideoUI::CheckReady() const {
    std::lock_guard<std::mutex> g(mReadyLock);
    return mReady;
}

// The status picks at most one view: 1 the volume bar, 2 the mute view, any other value neither.
// The post comes after the unlock, so the woken thread can take mViewsLock at once.
void BootvideoUI::SetVolumeStatus(int status, int mute, int volume) const {
    {
        std::lock_guard<std::mutex> g(mViewsLock);
        if (mMuteView != nullptr) mMuteView->SetMute(mute != 0, status == 2);
        if (mVolumeBarView != nullptr) mVolumeBarView->SetVolumeInfo(status == 1, volume);
    }
    PostUiLock();
}

void BootvideoUI::SetCountdownTime(int seconds) const {
    {
        std::lock_guard<std::mutex> g(mViewsLock);
        if (mCountDownView != nullptr) mCountDownView->SetRemainTime(seconds);
    }
    PostUiLock();
}

// The flag goes first, so that whichever wait ends finds it set: the wake-up ends a clock sleep
// and the post ends a semaphore wait.
void BootvideoUI::SetUIFinish() {
    mFinished = true;
    bootvideo::GetClock().WakeSleepers();
    PostUiLock();
}

// Destroys the GL context before the window and layers it draws to. Each part is tested or may be
// cleared twice, so a repeated call does nothing. Only mSurfacePlayer needs the lock, as
// GetSideBand reads it from another thread.
void BootvideoUI::Release() {
    if (mGles != nullptr) {
        mGles->QuibDestoryGLContext();
        mGles.reset();
    }
    {
        std::lock_guard<std::mutex> g(mSurfaceLock);
        mSurfacePlayer.clear();
    }
    mSurfaceUIWindow.clear();
    if (mSurfaceUI != nullptr) {
        mSurfaceUI->mSurfaceControlPlayer.clear();
        mSurfaceUI->mSurfaceControlUI.clear();
    }
}

// False before the views are created and after threadLoop has dropped them.
bool BootvideoUI::VolumeBarShownForTest() const {
    std::lock_guard<std::mutex> g(mViewsLock);
    return mVolumeBarView != nullptr && mVolumeBarView->Shown();
}

bool BootvideoUI::MuteShownForTest() const {
    std::lock_guard<std::mutex> g(mViewsLock);
    return mMuteView != nullptr && mMuteView->Shown();
}
