// File-level state of the audio HAL: the cast table and the words its capture threads read.
#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <utils/StrongPointer.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include <android/hidl/memory/1.0/IMemory.h>

namespace yqaudio {

constexpr uint32_t kMaxCasts = 4;
constexpr uint32_t kWorkBufferSize = 0x8000;
constexpr uint32_t kCastRate = 48000;
constexpr uint32_t kCastBits = 16;
constexpr uint32_t kResamplerChannels = 2;
constexpr int32_t kInitialLeftGain = 100;
constexpr uint32_t kBluetoothSinkDelayMs = 200;

// Cast attributes in the SDK's word order.
enum : uint32_t { kFrameMaxNum, kSamplesPerFrame, kSampleRate, kBits, kAddMute, kLastWord, kAttrWords };

// One cast: shared between the HIDL threads (under the table mutex) and its capture thread,
// which reads only what is set before it starts and cleared after it is joined, and the stop
// flag.
struct YqAudioAttr {
    uint32_t hCast = 0;
    pid_t creatorPid = 0;  // the process that called createCast
    uint32_t deviceType = 0;
    uint32_t RealCastAttr[kAttrWords] = {};
    uint32_t TargetCastAttr[kAttrWords] = {};
    uint32_t hResampler = 0;
    pthread_t thread{};
    bool capturing = false;  // a capture thread runs (started and not yet joined)
    std::atomic<uint32_t> stopFlag{0};
    uint8_t* ring = nullptr;  // the block (header first) in this process's mapping
    android::sp<android::hidl::memory::V1_0::IMemory> memory;
    uint8_t* resampleBuffer = nullptr;
    uint8_t* convertBuffer = nullptr;
    int32_t lastLeftGain = kInitialLeftGain;
    bool holdsSinkDelay = false;  // this capture set the 200 ms sink delay
};

// Capture thread body.
void* CastThread(void* arg);

// Read by every capture thread.
extern std::atomic<uint32_t> gSmartSuspend;
extern std::atomic<uint8_t> gLogLevel;

constexpr const char* kTag = "Yqaudio";

}  // namespace yqaudio
