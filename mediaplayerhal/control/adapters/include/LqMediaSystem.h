// Process-wide, counted initialisation of the platform devices, the player middleware with its
// plug-ins and the charset manager, and the shared video and audio output channels.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "qv_devhal.h"

namespace android {

class LqMediaSystem {
public:
    static int32_t InitDevice();
    static int32_t DeInitDevice();
    static int32_t InitMediaDevice();
    static int32_t DestroyMediaDevice();
    static int32_t InitPlayer();
    static int32_t DeInitPlayer();
    static int32_t InitVideoDevice();
    static int32_t DeinitVideoDevice();
    static int32_t InitAudioDevice();
    static int32_t DeinitAudioDevice();
    static int32_t GetVideoDeviceHandle() { return m_vOut; }
    static int32_t GetAudioDeviceHandle0() { return m_aOut0; }
    static int32_t GetAudioDeviceHandle1() { return m_aOut1; }
    static int32_t RegisterAudioLib(const QV_DEVHAL_AV_S* av);

    // The font library scan that device initialisation starts, and its end (set by the
    // subtitle font manager; nothing runs while unset).
    using FontLibProc = void (*)();
    static void SetFontLibProcs(FontLibProc init, FontLibProc deinit);

    // Counters, for diagnostics and tests.
    static int32_t GetPlayerInstCount();
    static int32_t GetVideoDeviceCount();
    static int32_t GetAudioDeviceCount();
    // Returns every counter and handle to its initial value (tests only).
    static void ResetForTest();

private:
    static pthread_mutex_t m_instMutex;
    static pthread_mutex_t m_playerInstMutex;
    static pthread_mutex_t m_deviceInstMutex;
    static pthread_mutex_t m_videoDeviceMutex;
    static pthread_mutex_t m_audioDeviceMutex;
    static int32_t m_playerInstCount;
    static int32_t m_videoDeviceCount;
    static int32_t m_audioDeviceCount;
    static int32_t m_vOut;
    static int32_t m_aOut0;
    static int32_t m_aOut1;
};

}  // namespace android
