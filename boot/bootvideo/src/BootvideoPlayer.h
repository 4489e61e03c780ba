// Client of the platform's media player service: one remote player, its notification sink, and
// the volume of the TV middleware's audio manager.
#pragma once

#include <gui/IGraphicBufferProducer.h>
#include <media/IMediaPlayer.h>
#include <media/IMediaPlayerClient.h>
#include <utils/Mutex.h>
#include <utils/RefBase.h>

#include <functional>
#include <string>

class BootvideoClient : public android::BnMediaPlayerClient {
public:
    BootvideoClient();
    void notify(int msg, int ext1, int ext2, const android::Parcel* obj) override;

    // Waits until the player is prepared; false when it failed or was stopped first.
    bool WaitForPrepared() const;
    // Waits for the first video or audio frame; false when the player failed or was stopped.
    bool WaitForFirstFrame() const;
    void SetStopped();
    bool IsEnd() const;
    bool IsFail() const;

    // Bounds the two waits above (real milliseconds; 0 = no bound). The media service always
    // answers with a notification; the bound only keeps a silent service from hanging the boot.
    static void SetWaitLimitMs(int64_t ms);

private:
    bool WaitFor(bool BootvideoClient::*flag) const;

    bool mPrepared = false;
    bool mFirstFrame = false;
    bool mEnd = false;
    bool mFail = false;
    bool mStopped = false;
};

class BootvideoPlayer : public android::RefBase {
public:
    BootvideoPlayer();
    ~BootvideoPlayer() override;

    bool InitPlay();
    bool SetDataSource(const std::string& path);
    bool SetSideBand(const android::sp<android::IGraphicBufferProducer>& producer);
    bool StartPlay(int mute, int volume);
    bool SetVolume(int mute, int volume) const;
    bool StopPlay();
    bool StopPlayEx();
    bool Pause();
    bool Reset();
    bool IsPlayEnd() const;
    bool IsPlayFail() const;
    bool GetPlayTimeInfo(int& position, int& duration) const;

private:
    android::sp<BootvideoClient> client() const;
    android::sp<android::IMediaPlayer> player() const;

    int mFd = -1;
    std::string mPath;
    android::sp<BootvideoClient> mClient;
    android::sp<android::IMediaPlayer> mPlayer;
    mutable android::Mutex mLock;  // guards the four fields above
};

// Report hook for playback set-up failures (ids 955050800 and 955050801).
int BootvideoDfteventReport(int id, const std::string& step, const std::string& caller,
                            const std::string& path);
// Observes the reports (tests; a device build leaves it unset).
void SetDfteventReportObserver(
    std::function<void(int, const std::string&, const std::string&, const std::string&)> observer);
