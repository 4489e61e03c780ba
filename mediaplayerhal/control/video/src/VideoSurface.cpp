// Ties one surface's sink to its middleware player and carries hardware windows from one player to
// the next. Replacing the producer builds a new sink. If a player exists, it must accept the new
// hooks before the old sink is let go; otherwise SetLqPlayer completes the switch once the
// player's handle arrives. Fields are copied out under mLock and the middleware is called without
// it, while mSwitchLock keeps whole hand-overs apart. PutValidWindow and GetValidWindow share a
// process-wide list, sorted by surface id, in which the freeze mode decides whether a window is
// kept.
#define LOG_TAG "LP_VideoSurface"

#include "VideoSurface.h"

#include <algorithm>
#include <log/log.h>

#include "LqLog.h"
#include <string.h>

#include "lq_svr_player.h"
#include "qv_devhal.h"
#include "LqCommon.h"


namespace android {

namespace {

// Scoped hold on the window mutex, so that the early returns in PutValidWindow and GetValidWindow
// release it too. The mutex is not recursive: FindWindowLocked expects it to be held already and
// must not take it again.
class WinLock {
public:
    WinLock() { pthread_mutex_lock(&VideoSurface::g_winInstMutex); }
    ~WinLock() { pthread_mutex_unlock(&VideoSurface::g_winInstMutex); }
};
}  // namespace

std::vector<VideoSurface::WindowEntry> VideoSurface::g_skvecWins;
pthread_mutex_t VideoSurface::g_winInstMutex = PTHREAD_MUTEX_INITIALIZER;

VideoSurface::VideoSurface(int32_t index, VideoSurfacePlayer* player) : mPlayer(player), mIndex(index) {
    // The result is dropped here. If the allocation failed, mVSink stays null and a later Init
    // call tries again.
    Init();
}

int32_t VideoSurface::Init() {
    std::lock_guard<std::mutex> g(mLock);
    if (mVSink != nullptr) return 0;
    mVSink = new (std::nothrow) LqVSink(nullptr, mIndex);
    if (mVSink == nullptr) {
        LQ_LOGE(mIndex, "new vsink failed");
        return kLqFailure;
    }
    return 0;
}

// Both locks have a role: mSwitchLock spans the whole replacement, so the handle read below cannot
// be changed by SetLqPlayer midway, while mLock is held just for the field accesses. If the
// middleware refuses the new hooks, mVSink and mGivenVSink keep the sinks they had.
int32_t VideoSurface::SetHGraphicBufferProducer(const sp<HGraphicBufferProducer>& producer) {
    // Concurrent hand-overs would leave the middleware with the hooks of a sink that the other
    // one released.
    std::lock_guard<std::mutex> handover(mSwitchLock);
    int32_t isSurfaceView;
    uint32_t handle;
    {
        std::lock_guard<std::mutex> g(mLock);
        // Stored before HandSinkTo runs, because UpdateOutPutPath reads mProducer to decide
        // whether the player is switched to frame buffer output.
        mProducer = producer;
        mFreezeMode = 1;
        isSurfaceView = mIsSurfaceView;
        handle = mHandle;
    }
    LQ_LOGI(mIndex, "not use sideband, wndFreezeMode:%d, force set to black switch mode.", 1);
    sp<LqVSink> newVsink = new (std::nothrow) LqVSink(nullptr, mIndex);
    if (newVsink == nullptr) {
        LQ_LOGE(mIndex, "new newVsink failed");
        return kLqFailure;
    }
    newVsink->SetHGraphicBufferProducer(producer, isSurfaceView);
    sp<LqVSink> old;
    if (handle != 0) {
        // The middleware switches to the new hooks before the old sink may go.
        if (!HandSinkTo(handle, newVsink)) return kLqFailure;
    } else {
        LQ_LOGI(mIndex, "LqPlayer  has not created, set vsink directly");
    }
    // Takes over the reference to the sink the middleware held, which can differ from mVSink. Both
    // old references are dropped after mLock is released, so a sink destructor does not run under
    // that lock.
    sp<LqVSink> oldGiven;
    {
        std::lock_guard<std::mutex> g(mLock);
        old = mVSink;
        mVSink = newVsink;
        if (handle != 0) {
            oldGiven = mGivenVSink;
            mGivenVSink = newVsink;
        }
    }
    old.clear();
    oldGiven.clear();
    return 0;
}

bool VideoSurface::IsUseSidebandMode() const {
    std::lock_guard<std::mutex> g(mLock);
    return mProducer == nullptr;
}

// Does nothing unless there is both a producer and a middleware player. A refusal is just logged,
// and mOutputPath is not touched. It takes mLock itself, so callers must not hold it.
void VideoSurface::UpdateOutPutPath() {
    uint32_t handle;
    bool hasProducer;
    {
        std::lock_guard<std::mutex> g(mLock);
        handle = mHandle;
        hasProducer = mProducer != nullptr;
    }
    if (!hasProducer) return;
    LQ_LOGI(mIndex, "use fb output path");
    if (handle == 0) return;
    int32_t on = 1;
    int32_t ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_FB_OUTPUT, &on);
    if (ret != 0) LQ_LOGW(mIndex, "LQ_FORMAT_INVOKE_SET_FB_OUTPUT failed:%x!", ret);
}

// Without a middleware player the mode is simply stored. With one, the requested value can be
// replaced twice before it is stored and sent, and the result is 0 even when the middleware
// refuses it.
int32_t VideoSurface::SetFreezeMode(int32_t mode) {
    uint32_t handle;
    bool hasProducer;
    VideoSurfacePlayer* player;
    {
        std::lock_guard<std::mutex> g(mLock);
        handle = mHandle;
        hasProducer = mProducer != nullptr;
        player = mPlayer;
        if (handle == 0) {
            mFreezeMode = mode;
            return 0;
        }
    }
    if (hasProducer) {
        int32_t on = 1;
        int32_t ret = LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_FREEZE_BLACK, &on);
        if (ret != 0) LQ_LOGW(mIndex, "LQ_FORMAT_INVOKE_SET_FREEZE_BLACK failed:%x!", ret);
        LQ_LOGI(mIndex, "not use sideband, wndFreezeMode:%d, force set to black switch mode:%d.", mode, 1);
        mode = 1;
    }
    // This step comes after the producer's override and therefore wins. For a request of 0 with a
    // producer set, mode becomes 1 above; if the source type is 0, the player's local switch mode
    // then replaces that 1. The player is called without mLock, since a callback into a getter of
    // this class would otherwise deadlock.
    uint32_t sourceType = 0;
    if (player != nullptr && player->GetFileSourceType(&sourceType) && sourceType == 0) {
        mode = player->GetLocalSwitchMode();
    }
    {
        std::lock_guard<std::mutex> g(mLock);
        mFreezeMode = mode;
    }
    int32_t ret = LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_FREEZE_MODE, &mode);
    LQ_LOGI(mIndex, "set Freeze mode %d:%d", mode, ret);
    return 0;
}

// Binary search, which relies on the list staying sorted by id. With ids 3 and 7 stored, a search
// for 5 stops at 7, sees a different id and returns -1.
ssize_t VideoSurface::FindWindowLocked(uint64_t id) {
    auto it = std::lower_bound(g_skvecWins.begin(), g_skvecWins.end(), id,
                               [](const WindowEntry& e, uint64_t v) { return e.uniqueId < v; });
    if (it == g_skvecWins.end() || it->uniqueId != id) return -1;
    return it - g_skvecWins.begin();
}

// Records or forgets the player's current window according to the freeze mode: 0 keeps it for this
// surface id, any other value removes an entry that exists. It needs a live player handle, so it
// has to run before SetLqPlayer(0).
void VideoSurface::PutValidWindow() {
    uint32_t handle;
    uint64_t id;
    int32_t freezeMode;
    {
        std::lock_guard<std::mutex> g(mLock);
        handle = mHandle;
        id = mUniqueId;
        freezeMode = mFreezeMode;
    }
    if (handle == 0) {
        LQ_LOGE(mIndex, "PutValidWindow player handle is null");
        return;
    }
    // Id 0 means that no surface id was set, so there is no key to store a window under; the
    // player is told to freeze to black instead.
    if (id == 0) {
        LQ_LOGI(mIndex, "PutValidWindow curSuf uniqueId is not set.");
        int32_t on = 1;
        LQ_SVR_PLAYER_Invoke(handle, LQ_FORMAT_INVOKE_SET_FREEZE_BLACK, &on);
        return;
    }
    LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_FREEZE_MODE, &freezeMode);
    uint32_t window = 0;
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window) != 0 || window == 0) {
        LQ_LOGE(mIndex, "PutValidWindow window is not ready, cannot save it!");
        return;
    }
    WinLock lock;
    ssize_t index = FindWindowLocked(id);
    if (index < 0) {
        LQ_LOGI(mIndex, "PutValidWindow uniqueId:%llu not saved, freeMode:%d", static_cast<unsigned long long>(id),
                freezeMode);
        if (freezeMode == 0) {
            // Inserting at the lower bound keeps the order the search depends on: id 5 goes
            // between 3 and 7. The id was just found missing under the same lock, so no duplicate
            // can arise.
            auto it = std::lower_bound(g_skvecWins.begin(), g_skvecWins.end(), id,
                                       [](const WindowEntry& e, uint64_t v) { return e.uniqueId < v; });
            g_skvecWins.insert(it, WindowEntry{id, window});
        }
        return;
    }
    if (freezeMode != 0) {
        g_skvecWins.erase(g_skvecWins.begin() + index);
    } else if (g_skvecWins[index].window != window) {
        LQ_LOGI(mIndex, "PutValidWindow need update vo handle at index [%zd]", index);
        g_skvecWins[index].window = window;
    }
}

// Returns a window to reuse, or 0 when the freeze mode is not 0, no id is set, nothing is stored,
// or the video output device does not confirm the window.
uint32_t VideoSurface::GetValidWindow() {
    uint64_t id;
    int32_t freezeMode;
    {
        std::lock_guard<std::mutex> g(mLock);
        id = mUniqueId;
        freezeMode = mFreezeMode;
    }
    if (freezeMode != 0 || id == 0) {
        LQ_LOGI(mIndex, "GetValidWindow fail, freeMode:%d, uniqueId:%llu", freezeMode, static_cast<unsigned long long>(id));
        return 0;
    }
    WinLock lock;
    ssize_t index = FindWindowLocked(id);
    if (index < 0) {
        LQ_LOGI(mIndex, "GetValidWindow uniqueId:%llu not found", static_cast<unsigned long long>(id));
        return 0;
    }
    uint32_t window = g_skvecWins[index].window;
    if (window == 0) {
        LQ_LOGI(mIndex, "GetValidWindow window of uniqueId:%llu is null", static_cast<unsigned long long>(id));
        return 0;
    }
    // A stored handle may have outlived its window, so the device is asked for its attributes
    // first. The window mutex stays held during the query, which keeps index valid for the erase
    // below. A missing device or hook counts as a failed query and also drops the entry.
    const QV_DEVHAL_VOUT_S* vout = getVoutDevice();
    QV_VOUT_WINDOW_ATTR_S attr;
    memset(&attr, 0, sizeof(attr));
    int32_t ret = (vout != nullptr && vout->vout_window_get != nullptr)
                          ? vout->vout_window_get(nullptr, window, &attr)
                          : -1;
    if (ret == 0) {
        LQ_LOGI(mIndex, "GetValidWindow freeze switch enable hWin:%#x", window);
        return window;
    }
    LQ_LOGE(mIndex, "invalid hWin:%#x, remove it", window);
    g_skvecWins.erase(g_skvecWins.begin() + index);
    return 0;
}

void VideoSurface::SetSurfaceUniqueId(uint64_t id) {
    std::lock_guard<std::mutex> g(mLock);
    mUniqueId = id;
}

void VideoSurface::PushBlankBuffersToNativeWindow() { LQ_LOGI(mIndex, "PushBlankBuffersToNativeWindow"); }

// The middleware receives a raw pointer into the sink, so the caller has to keep a reference for
// as long as those hooks may be used. Call it without mLock, because UpdateOutPutPath takes that
// lock.
bool VideoSurface::HandSinkTo(uint32_t handle, const sp<LqVSink>& sink) {
    UpdateOutPutPath();
    if (LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_VSINK, sink->GetHookRecord()) != 0) {
        LQ_LOGE(mIndex, "reset vsink failed");
        return false;
    }
    LQ_LOGI(mIndex, "reset vsink done");
    return true;
}

void VideoSurface::SetLqPlayer(uint32_t handle) {
    std::lock_guard<std::mutex> handover(mSwitchLock);
    sp<LqVSink> current;
    // Declared outside the mLock scopes so that a sink released here is destroyed after mLock is
    // unlocked.
    sp<LqVSink> released;
    {
        std::lock_guard<std::mutex> g(mLock);
        mHandle = handle;
        if (handle == 0) {
            // A sink is handed over just when GetVSinkForNewPlayer recorded one and mVSink has
            // changed since. If the two are still equal, the player already has the right hooks.
            released = std::move(mGivenVSink);   // the middleware player is gone
        } else if (mGivenVSink != nullptr && mVSink != mGivenVSink) {
            current = mVSink;
        }
    }
    if (current == nullptr) return;
    // The producer was replaced while the middleware player was being created: it gets the
    // new sink before the one it was created with may go.
    if (!HandSinkTo(handle, current)) return;
    std::lock_guard<std::mutex> g(mLock);
    released = std::move(mGivenVSink);
    mGivenVSink = current;
}

uint32_t VideoSurface::GetLqPlayer() const {
    std::lock_guard<std::mutex> g(mLock);
    return mHandle;
}

void VideoSurface::SetPlayer(VideoSurfacePlayer* player) {
    std::lock_guard<std::mutex> g(mLock);
    mPlayer = player;
}

void VideoSurface::SetOutputPath(int32_t path) {
    std::lock_guard<std::mutex> g(mLock);
    mOutputPath = path;
}

int32_t VideoSurface::GetOutputPath() const {
    std::lock_guard<std::mutex> g(mLock);
    return mOutputPath;
}

void VideoSurface::SetIsSurfaceView(int32_t isSurfaceView) {
    std::lock_guard<std::mutex> g(mLock);
    mIsSurfaceView = isSurfaceView;
}

int32_t VideoSurface::GetIsSurfaceView() const {
    std::lock_guard<std::mutex> g(mLock);
    return mIsSurfaceView;
}

int32_t VideoSurface::GetFreezeMode() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFreezeMode;
}

uint64_t VideoSurface::GetSurfaceUniqueId() const {
    std::lock_guard<std::mutex> g(mLock);
    return mUniqueId;
}

sp<HGraphicBufferProducer> VideoSurface::GetProducer() const {
    std::lock_guard<std::mutex> g(mLock);
    return mProducer;
}

sp<LqVSink> VideoSurface::GetVSink() const {
    std::lock_guard<std::mutex> g(mLock);
    return mVSink;
}

// Records the returned sink as given in the same locked step, so that SetLqPlayer can later tell
// whether a producer change replaced it while the player was being created.
sp<LqVSink> VideoSurface::GetVSinkForNewPlayer() {
    std::lock_guard<std::mutex> handover(mSwitchLock);
    std::lock_guard<std::mutex> g(mLock);
    mGivenVSink = mVSink;
    return mVSink;
}

}  // namespace android
