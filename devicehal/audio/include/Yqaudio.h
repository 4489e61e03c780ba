// The audio HAL: sound control of the chip's sound device 0 and up to four audio casts, each
// copied by a capture thread into the shared-memory ring its client passes.
#pragma once

#include <vendor/veltrix/hardware/yqaudio/1.0/IYqaudio.h>

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqaudio {
namespace V1_0 {
namespace implementation {

using ::android::hardware::hidl_memory;
using ::android::hardware::Return;
using ::android::hardware::Void;

// All state is file-level: every Yqaudio object of a process shares one cast table.
struct Yqaudio : public IYqaudio {
    Return<int32_t> initAndOpenSND() override;
    Return<int32_t> setExtDelayMs(uint32_t sound, uint32_t delayMs) override;
    Return<int32_t> destroyCast(uint32_t hCast) override;
    Return<int32_t> setCastEnable(uint32_t hCast, uint32_t enable) override;
    Return<int32_t> setMute(uint32_t sound, uint32_t port, uint32_t mute) override;
    Return<uint32_t> getMute(uint32_t sound, uint32_t port) override;
    Return<int32_t> setHdmiMode(uint32_t sound, uint32_t port, uint32_t mode) override;
    Return<int32_t> setSpdifMode(uint32_t sound, uint32_t port, uint32_t mode) override;
    Return<int32_t> setEnterSmartSuspend(int32_t status) override;
    Return<int32_t> setVolume(uint32_t sound, uint32_t port, int32_t volume) override;
    Return<int32_t> startCardPlay(const AUDIO_BUFFER_S& buffer, uint32_t hCast) override;
    Return<int32_t> stopCardPlay(uint32_t hCast) override;
    Return<int32_t> initAndOpenHDMI() override;
    Return<void> setAudCapByHDMI(setAudCapByHDMI_cb _hidl_cb) override;
    Return<int32_t> DeInitAndCloseSND() override;
    Return<void> getTrackInfo(QV_AUDIO_SND_E sound, getTrackInfo_cb _hidl_cb) override;
    Return<void> getTrackAttr(uint32_t hTrack, getTrackAttr_cb _hidl_cb) override;
    Return<void> getTrackPrescale(uint32_t hTrack, getTrackPrescale_cb _hidl_cb) override;
    Return<void> getDefaultCastAttr(QV_AUDIO_SND_E sound, getDefaultCastAttr_cb _hidl_cb) override;
    Return<int32_t> createCast(QV_AUDIO_SND_E sound, const QV_TV_SND_CAST_ATTR_S& attr) override;
    Return<int32_t> setCastMute(uint32_t hCast, uint32_t mute) override;
    Return<uint32_t> getCastMute(uint32_t hCast) override;
    Return<int32_t> setAllCastMute(QV_AUDIO_SND_E sound, uint32_t mute) override;
    Return<uint32_t> getAllCastMute(QV_AUDIO_SND_E sound) override;
    Return<int32_t> setCastAbsWeight(int32_t hCast, const QV_TV_SND_ABSGAIN_ATTR_S& gain) override;
    Return<int32_t> releaseCastBuffer(uint32_t hCast) override;
    Return<int32_t> SetCastDevice(QV_AUDIO_CAST_DEVICE_E devType, uint32_t hCast) override;
};

extern "C" IYqaudio* HIDL_FETCH_IYqaudio(const char* name);

// ---- test seams of the watch that destroys the casts of clients that are gone
// With `manual`, the watch makes a pass only when ClientWatchPassForTest asks for one.
void SetClientWatchManualForTest(bool manual);
bool ClientWatchRunningForTest();
// Asks for one pass and waits until it has run; false when no watch runs.
bool ClientWatchPassForTest();
// Ends the watch thread, if one was started, and joins it.
void StopClientWatchForTest();

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqaudio
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
