// The boot video's user-interface thread: the video layer hand-over, readiness and the views'
// inputs (countdown, volume status).
#pragma once

#include <gui/IGraphicBufferProducer.h>
#include <utils/Thread.h>

class BootvideoUI : public android::Thread {
public:
    BootvideoUI();
    ~BootvideoUI() override;

    // The video layer's buffer producer; waits for the layer's creation once, empty without it.
    android::sp<android::IGraphicBufferProducer> GetSideBand() const;
    // The UI thread has finished its set-up.
    bool CheckReady() const;
    void SetCountdownTime(int seconds) const;
    void SetVolumeStatus(int show, int mute, int volume) const;
    // Ends the UI thread's loop.
    void SetUIFinish();

private:
    void onFirstRef() override;
    android::status_t readyToRun() override;
    bool threadLoop() override;
};
