#include "BootvideoUI.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "BootvideoLog.h"

using android::sp;

namespace {

// Hand-over of the video layer and the UI's flags (file level, as the views share them).
std::mutex gSurfaceLock;
std::condition_variable gSurfaceCond;
bool gSurfaceDone = false;  // the layer set-up has run (with or without a video layer)
sp<android::IGraphicBufferProducer> gVideoProducer;

std::mutex gReadyLock;
bool gReady = false;

std::mutex gFinishLock;
std::condition_variable gFinishCond;
bool gFinished = false;

}  // namespace

BootvideoUI::BootvideoUI() {
    std::lock_guard<std::mutex> s(gSurfaceLock);
    gSurfaceDone = false;
    gVideoProducer.clear();
    std::lock_guard<std::mutex> r(gReadyLock);
    gReady = false;
    std::lock_guard<std::mutex> f(gFinishLock);
    gFinished = false;
}

BootvideoUI::~BootvideoUI() = default;

void BootvideoUI::onFirstRef() { run("BootvideoUI", -4); }

android::status_t BootvideoUI::readyToRun() {
    // No display layers on this device: the video layer stays absent and the main thread is told
    // so at once rather than left waiting.
    {
        std::lock_guard<std::mutex> g(gSurfaceLock);
        gSurfaceDone = true;
    }
    gSurfaceCond.notify_all();
    std::lock_guard<std::mutex> g(gReadyLock);
    gReady = true;
    return android::NO_ERROR;
}

bool BootvideoUI::threadLoop() {
    std::unique_lock<std::mutex> l(gFinishLock);
    gFinishCond.wait(l, [] { return gFinished; });
    return false;
}

sp<android::IGraphicBufferProducer> BootvideoUI::GetSideBand() const {
    std::unique_lock<std::mutex> l(gSurfaceLock);
    if (gVideoProducer == nullptr && !gSurfaceDone) gSurfaceCond.wait(l, [] { return gSurfaceDone; });
    if (gVideoProducer == nullptr) {
        ALOGE("GetSideBand: surfacePlayer is NULL");
        return nullptr;
    }
    return gVideoProducer;
}

bool BootvideoUI::CheckReady() const {
    std::lock_guard<std::mutex> g(gReadyLock);
    return gReady;
}

void BootvideoUI::SetCountdownTime(int seconds) const { (void)seconds; }

void BootvideoUI::SetVolumeStatus(int show, int mute, int volume) const {
    (void)show;
    (void)mute;
    (void)volume;
}

void BootvideoUI::SetUIFinish() {
    {
        std::lock_guard<std::mutex> g(gFinishLock);
        gFinished = true;
    }
    gFinishCond.notify_all();
}
