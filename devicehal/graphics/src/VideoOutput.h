// Raw video output, worker thread, resource-manager registration and the freeze-window calls of
// the graphics HAL: plain functions over file-level state.
#pragma once

#include <cstdint>
#include <functional>

#include "qv_kap_rm.h"

int32_t init(uint32_t width, uint32_t height);
int32_t vo_deinit();
int32_t vo_window_setting(uint32_t width, uint32_t height);
// 0, -1 when the SDK did not queue the frame, kFrameRefused when it lies outside the media
// memory that clients may name (nothing is queued or counted).
constexpr int32_t kFrameRefused = -2;
int32_t vo_do_framex(uint32_t width, uint32_t height, uint32_t stride, uint32_t physAddr);
int32_t vo_do_framex_sync();
int32_t vo_get_format(int32_t* format);

// The worker: a thread with a looper that runs posted routines.
using WorkerRoutine = void (*)(int32_t arg);
int32_t worker_thread_init();
int32_t worker_thread_msg(WorkerRoutine routine, int32_t arg);
// Dequeues one frame on the worker; `arg` is the output session the message was posted in.
void work_queue(int32_t arg);

int32_t RM_Register();
int32_t RM_unregister();
int32_t RM_AcquireResource();
int32_t SMP_RM_EVENT_Callback(void* client, QV_KAP_RM_EVENT_E event, uint32_t data);

int32_t freezeInit();
int32_t freezeDeinit();
int32_t freezeSetWindowEnable(uint32_t window, bool enable);
int32_t freezeDestroyWindow(uint32_t window);

namespace yqgraphics {

// How the raw video path waits (10 ms between dequeues, 1 ms steps of the frame sync).
// Tests replace it; null restores the real sleep.
using SleepFn = std::function<void(uint32_t ms)>;
void SetSleepForTest(SleepFn fn);
void SleepMs(uint32_t ms);

// Tests: waits until the worker has run every message posted before this call (true), or
// gives up after the bound (false). True at once when no worker runs.
bool FlushWorkerForTest(int timeoutMs = 5000);

// State of the raw video output, for tests.
bool VoInitialised();
int32_t VoFrameCount();
uint32_t VoWindowHandle();

}  // namespace yqgraphics
