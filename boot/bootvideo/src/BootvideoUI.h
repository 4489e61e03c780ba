// The boot video's user-interface thread: it creates the video and UI layers, hands the video
// layer to the main thread and redraws the mute icon, the volume bar and the countdown whenever
// one of them changes.
#pragma once

#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>
#include <semaphore.h>
#include <utils/Thread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "BootvideoSurface.h"
#include "BootvideoViews.h"

class BootvideoUI : public android::Thread {
public:
    BootvideoUI();
    ~BootvideoUI() override;

    // The video layer's buffer producer; waits for the layer set-up (until SetUIFinish), empty
    // without it.
    android::sp<android::IGraphicBufferProducer> GetSideBand() const;
    // The UI thread has finished its set-up.
    bool CheckReady() const;
    // status 0 hides the volume bar, 1 shows it with the volume, 2 reports a mute change.
    void SetVolumeStatus(int status, int mute, int volume) const;
    void SetCountdownTime(int seconds) const;
    // Ends the refresh loop (and a wait for the surface composer that is still going on).
    void SetUIFinish();
    // Frees the drawing surface, the surfaces and the layers.
    void Release();

    // Ends every UI thread of the process and waits until each has ended and every UI object
    // is destroyed (the program's exit: the caller must hold no reference to one).
    static void FinishAll();
    // Ends every UI thread of the process and waits until each has ended (tests, before the
    // clock goes away).
    static void WaitThreadsForTest();
    // UI objects whose thread was started and that still exist.
    static int ObjectsForTest();
    // Runs on a UI thread as it ends, before it is counted as ended (nullptr: none).
    static void SetThreadEndHookForTest(std::function<void()> hook);
    // What the next frame shows of the volume bar and the mute icon.
    bool VolumeBarShownForTest() const;
    bool MuteShownForTest() const;

    // How often GetSideBand looks whether the layer set-up has run.
    static constexpr int64_t kSideBandPollMs = 50;
    static constexpr int64_t kRefreshPeriodUs = 50000;

private:
    // Ends every UI thread, then waits for them (and, with objectsToo, for every UI object).
    static void FinishAndWait(bool objectsToo);
    void onFirstRef() override;
    android::status_t readyToRun() override;
    bool threadLoop() override;

    bool WaitSurfaceFlinger();
    void CreateSurface();
    void InitSurfacePlayer();
    void InitSurfaceUI();
    void CheckViewRefresh(int64_t periodUs, bool mute, bool bar, bool countdown);
    void PostUiLock() const;
    void WaitUiLock();

    int32_t mBufferCount = 5;
    int32_t mFontSize = 32;
    std::string mFontPath = "/system/fonts/Roboto-Regular.ttf";
    std::atomic<bool> mFinished{false};
    mutable std::mutex mReadyLock;
    bool mReady = false;
    int32_t mDisplayWidth = 0;
    int32_t mDisplayHeight = 0;
    int32_t mScale = 2;
    std::unique_ptr<QuibGLDrawSurface> mGles;
    android::sp<SurfaceUI> mSurfaceUI;
    android::sp<android::Surface> mSurfacePlayer;
    android::sp<android::Surface> mSurfaceUIWindow;
    android::sp<MuteView> mMuteView;
    android::sp<VolumeBarView> mVolumeBarView;
    android::sp<CountDownView> mCountDownView;

    mutable std::mutex mViewsLock;
    mutable std::mutex mSurfaceLock;
    mutable std::condition_variable mSurfaceCond;
    bool mSurfaceDone = false;  // the layer set-up has run, with or without a video layer
    mutable sem_t mUiLock;
    bool mUiLockOk = false;
    bool mCounted = false;  // counted among the objects FinishAll waits for
};
