// The audio output service: plays the TV sound, captured by the audio HAL into the cast ring,
// through an Android audio track. Published as "qvaoservice" by instantiate().
#pragma once

#include <pthread.h>

#include <cstdint>

#include <utils/StrongPointer.h>
#include <vendor/veltrix/hardware/yqaudio/1.0/IYqaudio.h>

#include <android/hidl/memory/1.0/IMemory.h>

#include "IQvAoService.h"

namespace android {

class QvAoService : public BnQvAoService {
public:
    QvAoService();
    ~QvAoService() override;

    static void instantiate();

    void startCardPlay() override;
    void stopCardPlay() override;
    int32_t setLowLentacyMode(bool on) override;
    int32_t setCastMute(bool mute) override;
    void releaseCastBuffer() override;

protected:
    virtual void allocateHidlMemory();
    virtual void releaseHidlMemory();
    virtual int32_t initAudioTrack();
    virtual int32_t openCastRoute();
    virtual void closeCastRoute();

private:
    void stopLocked();

    ::vendor::veltrix::hardware::yqaudio::V1_0::AUDIO_BUFFER_S mCastBuffer{};
    sp<::android::hidl::memory::V1_0::IMemory> mMemory;
    bool mStarted = false;
    // The mode of the running start: its stop takes the same path whatever the flag says now.
    bool mStartedLowLatency = false;
    bool mCompensateThreadStarted = false;
    pthread_mutex_t mLock;
};

}  // namespace android
