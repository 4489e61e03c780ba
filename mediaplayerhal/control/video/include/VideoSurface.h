// The player's video surface: the client's producer (or sideband output without one), the video
// sink handed to the middleware, the window switch (freeze) mode and the process-wide cache of
// hardware windows kept per surface for the next player of the same surface.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <mutex>
#include <vector>

#include "LqVSink.h"

namespace android {

// What the surface needs of its player.
class VideoSurfacePlayer {
public:
    virtual ~VideoSurfacePlayer() = default;
    // Source type of the media's file information (0: local file); false when it cannot be read.
    virtual bool GetFileSourceType(uint32_t* sourceType) = 0;
    // Switch mode for local files (the player's property reader).
    virtual int32_t GetLocalSwitchMode() = 0;
};

class VideoSurface : public RefBase {
public:
    enum OutputPath {
        OUTPUT_PATH_NONE = 0,
        OUTPUT_PATH_FB = 1,          // frame buffer, window not shown
        OUTPUT_PATH_FB_SHOWN = 2,    // frame buffer with a shown window
        OUTPUT_PATH_SIDEBAND = 3,
    };

    struct WindowEntry {
        uint64_t uniqueId;
        uint32_t window;
    };
    // Windows kept per surface, ordered by unique id; guarded by g_winInstMutex.
    static std::vector<WindowEntry> g_skvecWins;
    static pthread_mutex_t g_winInstMutex;

    VideoSurface(int32_t index, VideoSurfacePlayer* player);

    // Makes the video sink (without producer) when there is none; 0, or 0x80000000.
    int32_t Init();
    int32_t SetHGraphicBufferProducer(const sp<HGraphicBufferProducer>& producer);
    bool IsUseSidebandMode() const;
    void UpdateOutPutPath();
    int32_t SetFreezeMode(int32_t mode);
    void PutValidWindow();
    uint32_t GetValidWindow();
    void SetSurfaceUniqueId(uint64_t id);
    void PushBlankBuffersToNativeWindow();

    // The middleware player the surface serves (0 once it is destroyed). A sink replaced while
    // a middleware player was being created is handed to it here.
    void SetLqPlayer(uint32_t handle);
    uint32_t GetLqPlayer() const;
    void SetPlayer(VideoSurfacePlayer* player);
    void SetOutputPath(int32_t path);
    int32_t GetOutputPath() const;
    void SetIsSurfaceView(int32_t isSurfaceView);
    int32_t GetIsSurfaceView() const;
    int32_t GetFreezeMode() const;
    uint64_t GetSurfaceUniqueId() const;
    sp<HGraphicBufferProducer> GetProducer() const;
    // The sink the middleware gets; hold it while its hook record is in use.
    sp<LqVSink> GetVSink() const;
    // The sink whose hooks a middleware player is created with: it stays alive, even when the
    // producer is replaced meanwhile, until the middleware has another sink or the player is
    // gone (SetLqPlayer).
    sp<LqVSink> GetVSinkForNewPlayer();

private:
    // Updates the output path and gives the middleware player the sink's hooks; false (logged)
    // when it refuses them.
    bool HandSinkTo(uint32_t handle, const sp<LqVSink>& sink);
    static ssize_t FindWindowLocked(uint64_t id);  // under g_winInstMutex; -1 when missing

    mutable std::mutex mLock;
    sp<HGraphicBufferProducer> mProducer;
    uint32_t mHandle = 0;
    VideoSurfacePlayer* mPlayer;
    int32_t mOutputPath = OUTPUT_PATH_NONE;
    int32_t mFreezeMode = 1;
    sp<LqVSink> mVSink;
    sp<LqVSink> mGivenVSink;       // the sink whose hooks the middleware holds (or is given)
    std::mutex mSwitchLock;        // one sink hand-over at a time; taken before mLock
    int32_t mIsSurfaceView = -1;
    int32_t mIndex;
    uint64_t mUniqueId = 0;
};

}  // namespace android
