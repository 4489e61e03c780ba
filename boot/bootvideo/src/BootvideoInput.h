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

// Apply the current volume / toggle mute (the key actions).
void SetVolume();
void SetMute();

// Test hooks: the OK key and mute state as the key handlers leave them, and a reset.
void SetPressKeyOKForTest();
int32_t GetVolumeForTest();
// Key events handled by the input thread so far (a press counts once its thread is started).
int64_t InputEventsForTest();
// Key events the input thread has taken in: what a press thread will see of them is set, but
// the input thread may still wait for that thread (a release joins its press).
int64_t InputReceivedForTest();
// Replaces the query of a device's supported event types (answers < 0 for a failure); nullptr
// restores the ioctl.
void SetInputCapabilityQueryForTest(int (*query)(int fd));
// Handles one event record as if it came from a device.
int InputRecordForTest(const void* record, size_t size);
void SetMuteForTest(int32_t mute);
// The input and UI refresh threads were started and not yet stopped.
bool InputRunningForTest();
void ResetInputForTest();
