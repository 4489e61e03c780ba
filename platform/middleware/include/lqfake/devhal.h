// Test control of the device library stand-in (libqv_devhal). Every operation is recorded in
// the common call log under its table member's name and can be made to fail with
// lqfake::Fail / FailKey (calls.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lqfake/calls.h"
#include "qv_devhal.h"

namespace lqfake {

enum class DevTable { System, Vout, Aout, Av, Demux, Mem, Gfx2d };

// The getter answers null while absent.
void SetTableAbsent(DevTable table, bool absent);
// Empties one slot (position counted from 0), as a device without that operation.
void RemoveOp(DevTable table, size_t position);

// ---- state the operations answer from and write into
void SetVoutCapability(const QV_VOUT_CAPABILITY_S& cap);
int32_t VoutChannel();                              // open video channel handle, -1 when closed
std::array<int32_t, 2> AoutHandles();               // open audio outputs (port 0, 1), -1 closed
void SetWindowAttr(uint32_t window, const QV_VOUT_WINDOW_ATTR_S& attr);
QV_VOUT_WINDOW_ATTR_S WindowAttr(uint32_t window);
// Rectangles: 0 input (34/35), 1 output (36/37), 2 video (38/39); x, y, w, h.
std::array<int32_t, 4> WindowRect(uint32_t window, int which);
void SetWindowRect(uint32_t window, int which, const std::array<int32_t, 4>& rect);
void SetHdrType(uint32_t window, uint32_t type);
void SetAvAttr(uint32_t hAv, const QV_AV_ATTR_S& attr);
QV_AV_ATTR_S AvAttr(uint32_t hAv);
void SetAvStatus(uint32_t hAv, const QV_AV_STATUS_S& status);
struct TrackState {
    bool mute = false;
    uint32_t channelMode = 0;
    int32_t weight = 100;
};
TrackState Track(uint32_t hTrack);
void SetTrack(uint32_t hTrack, const TrackState& state);
void SetMemInterfaceMode(int32_t mode);

// ---- system events
// Calls every enabled registration of the event (system_evt_config) with (user, event, param):
// InCall on this thread, Async on the system device's event thread.
void FireSystemEvent(uint32_t event, uint32_t param, Delivery delivery = Delivery::Async);
size_t SystemEventRegistrations(uint32_t event);
bool SystemWaitIdle(int timeoutMs = 5000);

// ---- 2-D engine and media memory
// Lets the 2-D engine resolve an address word to host memory (memory device buffers are
// registered by themselves). A scaled blit copies between resolved surfaces (nearest pixel).
void RegisterAddress(uint32_t address, void* memory, size_t size);
size_t MemAllocated();                              // media memory buffers not freed
size_t BlitCount();                                 // scaled blits carried out

}  // namespace lqfake
