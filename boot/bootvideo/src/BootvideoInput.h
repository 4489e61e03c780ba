// Key input and volume of the boot video player, and its access to the TV middleware's volume.
#pragma once

#include <utils/RefBase.h>

#include <cstdint>

class BootvideoUI;
class BootvideoPlayer;

void StartInput(int volume, const android::sp<BootvideoUI>& ui,
                const android::sp<BootvideoPlayer>& player);
void StopInput();
// Obtains and keeps the TV middleware's audio manager.
void InitAudioManager();
int32_t GetVolume(int32_t id);
void SetVolume(int32_t id, int32_t volume);
int32_t GetMute();
bool IsPressKeyOK();
void ResetPressKeyOK();

// Test hooks: the OK key and mute state as the key handlers leave them, and a reset.
void SetPressKeyOKForTest();
void SetMuteForTest(int32_t mute);
void ResetInputForTest();
