// The boot video's play sequence and supervision.
#pragma once

#include <string>

void SetBootVideo();
int BootvideoInitVolume();
bool IsSTRPlay();
bool BootvideoGetPath();
bool StartPlayBootvideo();
void CheckIfExitPlay();
bool IsStopPlayBeforeSyscmp(bool timeout, bool end, bool fail, int& total);
bool IsStopPlayAfterSyscmp(bool timeout);
bool StartPlayVideo(const std::string& path);
void SwitchToBootanim();
bool StopPlayBootVideo();
void CountdownTick();

// The program's entry (the process's main calls it).
int BootvideoMain();

// Test access to the play state.
struct BootvideoPlayState {
    std::string defaultPath;
    int limitOverride;
    std::string pathOne;
    std::string pathTwo;
    int remainingSeconds;
    int totalTime;
    int positionAtFirstTimeout;
    bool secondVideoPlayed;
    bool countdownStopped;
    bool countdownFinished;
};
BootvideoPlayState GetPlayStateForTest();
void ResetPlayStateForTest();
