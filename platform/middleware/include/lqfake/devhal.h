// Test control of the device library stand-in (libqv_devhal). Every operation is recorded in
// the common call log under its table member's name and can be made to fail with
// lqfake::Fail / FailKey (calls.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
// Reports `event` to every enabled registration whose user pointer is `user` (whatever event
// it registered for), on this thread.
void FireSystemEventFor(void* user, uint32_t event, uint32_t param);
bool SystemWaitIdle(int timeoutMs = 5000);

// ---- 2-D engine and media memory
// Media memory: host allocations keyed by a fake physical address word (0x10000000 upwards).
// Failures: lqfake::Fail("mem_alloc" / "mem_get_phy_addr" / "mem_map", code); an allocation
// that answers 0 without a handle is a hook on "mem_alloc" that answers 0.
//
// 2-D engine: add_list refuses (0x80460003, nothing of the list queued) any operation whose
// source or destination rectangle is empty or not inside its surface, or whose stride is below
// 4 bytes a pixel; end carries the queued scaled blits out (nearest pixel, the 4 bytes of each
// pixel copied unchanged) and answers 0x80460005 when an address word resolves to no memory.
// Failures: lqfake::Fail("gfx2d_open" / "gfx2d_create" / "gfx2d_add_list" / "gfx2d_end", code).
//
// Address words resolve to memory device buffers, to addresses a test registered, and to the
// buffers of the graphics allocator stand-in that are locked for the CPU (their word at byte 80
// of the handle, or their descriptor in memory interface mode 1).
void RegisterAddress(uint32_t address, void* memory, size_t size);
size_t MemAllocated();                              // media memory buffers not freed
size_t BlitCount();                                 // scaled blits carried out
struct MemCounts {
    size_t allocs = 0;       // successful allocations
    size_t frees = 0;        // successful frees
    size_t freedMapped = 0;  // frees of a buffer still mapped
    size_t live = 0;         // buffers not freed
    size_t liveBytes = 0;
};
MemCounts MemCount();
enum class Gfx2dOpState { Added, Rejected, Cancelled, Done, Unresolved };
struct Gfx2dOpRecord {
    uint32_t job = 0;
    uint32_t type = 0;
    QV_GFX2D_SURFACE_S src{};
    QV_GFX2D_SURFACE_S dst{};
    QV_GFX2D_RECT_S srcRect{};
    QV_GFX2D_RECT_S dstRect{};
    Gfx2dOpState state = Gfx2dOpState::Added;
};
// Every operation given to add_list since Reset, in order, refused ones included.
std::vector<Gfx2dOpRecord> Gfx2dOps();
size_t Gfx2dLiveJobs();                             // created and not released
uint32_t Gfx2dOpenCount();                          // opens not closed

// ---- AV players (media device HAL)
// Calls the av_evt_config registration of (hAv, event) with a record holding `data` (padded
// with zeros to the largest event record): InCall on this thread, Async on the AV device's
// event thread.
void FireAvEvent(uint32_t hAv, uint32_t event, std::vector<uint8_t> data,
                 Delivery delivery = Delivery::Async);
bool AvWaitIdle(int timeoutMs = 5000);
bool AvEventRegistered(uint32_t hAv, uint32_t event);
// The codec context buffers 0-3 that the last av_set_config of hAv pointed at, read through
// its address words as the SDK reads them.
std::array<std::vector<uint8_t>, 4> AvCodecBuffers(uint32_t hAv);
void SetAvFrame(uint32_t hAv, const QV_AV_FRAME_INFO_S& frame);  // what av_acquire_frame answers
size_t AvLiveHandles();                              // created and not destroyed
// Handles start at 0x1000 (AV), 0x2000 (injecters), 0x3000 (tracks), 0x4000 (windows).
// av_inject_es answers the bytes of its regions unless a hook says otherwise; its call has
// args {attr0, attr1, flag, len0, len1, len2} and the regions' bytes.
// ---- end of AV players

// ---- demultiplexer (media device HAL)
// Payloads that the channel's next dmx_channel_get_buf calls hand out, in order, each copied
// into SDK memory below 4 GiB when queued (descriptor third word 0xC0DE0000 + index). With
// nothing queued the get fails. Release unmaps what the descriptors name.
void QueuePackets(uint32_t channel, const std::vector<std::vector<uint8_t>>& payloads);
size_t HeldPackets(uint32_t channel);               // acquired and not released
// A frame the AV filter's next acquire hands out, copied into SDK memory when queued (its
// address filled in; length from the payload when info's is 0); release unmaps it.
void QueueEsFrame(uint32_t avFilter, const std::vector<uint8_t>& payload, const QV_DMX_ESFRAME_S& info);
// The same with a payload that stays the caller's: SDK memory below 4 GiB, used in place.
void QueueEsFrameAt(uint32_t avFilter, const void* payload, uint32_t length, const QV_DMX_ESFRAME_S& info);
size_t HeldEsFrames(uint32_t avFilter);
// The length dmx_tsbuffer_get_ex answers (0: the length asked for); its buffer holds at most
// 0xA00000 bytes.
void SetTsBufferAnswerLength(uint32_t tsBuf, uint32_t length);
std::vector<uint8_t> TsBufferPut(uint32_t tsBuf);  // the buffer's first bytes at the last put
std::vector<uint8_t> TsBufferContent(uint32_t tsBuf, size_t length);
// ---- end of demultiplexer

}  // namespace lqfake
