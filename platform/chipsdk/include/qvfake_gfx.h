// Test control of the chip SDK stand-in's display, video output, panel, resource manager, 2-D
// engine and media memory. Calls record under their C names and obey lqfake::Fail / OnCall;
// lqfake::Reset() clears the state below (media memory blocks included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "qv_kap_disp.h"
#include "qv_kap_vo.h"
#include "qv_zge2.h"

namespace qvfake {

// ---- display
// Outstanding QV_KAP_DISP_Init calls (Init minus DeInit).
int DispInitCount();
bool DispOpen(uint32_t disp);
// Interfaces attached to a display and not detached.
size_t DispAttachedIntfs(uint32_t disp);
// Snapshots acquired and not released.
int DispSnapshotsHeld();
// The frame that QV_KAP_DISP_AcquireSnapshot hands out (default: all zero).
void SetSnapshotFrame(const QV_VIDEO_FRAME_S& frame);
int32_t DispSecureViewFlag();

// ---- video output
int VoInitCount();
struct VoWindow {
    uint32_t handle = QV_VO_INVALID_HANDLE;
    QV_VO_WINDOW_ATTR_S attr{};
    uint32_t src = 0;
    bool attached = false;
    bool timed = false;
    QV_VO_TIMING_S timing{};
    bool enabled = false;
    std::vector<QV_VIDEO_FRAME_S> frames;  // queued and not taken back, oldest first
};
// Windows created and not destroyed, in creation order.
std::vector<VoWindow> VoWindows();
// Frames queued / taken back over the process (or since the last reset).
uint64_t VoQueued();
uint64_t VoDequeued();

// ---- panel
void SetPanelSize(uint32_t width, uint32_t height);

// ---- resource manager
int RmInitCount();
size_t RmCallbacks();
// Calls every registered callback with the event, on the resource manager's own thread.
void RaiseRmEvent(uint32_t event, uint32_t data = 0);
// Waits (real time) until raised events were delivered.
bool WaitRmIdle(int timeoutMs = 5000);
// The thread that delivers events.
std::thread::id RmThread();

// ---- 2-D engine
int ZgeOpenCount();
struct Blit {
    bool hasBackground = false;
    QV_ZGE2_SURFACE_S src{};
    QV_ZGE2_RECT_S srcRect{};
    QV_ZGE2_SURFACE_S dst{};
    QV_ZGE2_RECT_S dstRect{};
    QV_ZGE2_OPT_S opt{};
    std::vector<uint8_t> csc;  // the conversion table at the options' address, when enabled
};
// Blits the engine carried out, in order.
std::vector<Blit> Blits();
// Jobs begun and neither ended nor cancelled.
int ZgeOpenJobs();

// ---- media memory
// A block for a test (frames, capture targets); answers its physical address.
uint32_t RvzAlloc(size_t size);
// Host bytes behind [phys, phys + size) when the range lies inside one live block, else null.
uint8_t* RvzHost(uint32_t phys, size_t size);
// Live blocks (allocated through QV_RVZ_New or RvzAlloc, not deleted) and live mappings.
size_t RvzLiveBlocks();
size_t RvzLiveMappings();

}  // namespace qvfake
