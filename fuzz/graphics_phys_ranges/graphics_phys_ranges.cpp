// The client range list and the client addresses behind it: parse any text and check that an
// allowed range lies inside a listed one without overflow; then hand the address to the raw
// video output as a frame and to the screen capture as its target, as a client does. Neither
// may reach the SDK with memory outside the list, and an admitted one must get there.
//
// Input: phys (4 bytes), span (8 bytes: also width, height and stride of the frame, 16 bits each,
// and the capture mode), then the range list.
#include <android/log.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PhysRange.h"
#include "Screencap.h"
#include "VideoOutput.h"
#include "lqfake/calls.h"
#include "qv_zge2.h"
#include "qvfake_gfx.h"
#include "yqplatform/properties.h"

namespace {

bool insideList(const std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t phys, uint64_t span) {
    for (const auto& r : ranges)
        if (phys >= r.first && span > 0 && phys + span <= r.first + r.second) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    uint32_t phys;
    uint64_t span;
    memcpy(&phys, data, 4);
    memcpy(&span, data + 4, 8);
    std::string text(reinterpret_cast<const char*>(data + 12), size - 12);
    auto ranges = yqgraphics::ParsePhysRanges(text);
    for (const auto& r : ranges)
        if (r.second == 0 || r.first + r.second > 0x100000000ull) abort();
    if (text.size() >= 92 || text.find('\0') != std::string::npos) return 0;
    yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, text);
    if (yqgraphics::PhysRangeAllowed(phys, span) && !insideList(ranges, phys, span)) abort();

    // A fresh output for each input: the stand-in's window keeps every frame queued to it.
    static bool quiet = [] {
        yqgraphics::SetSleepForTest([](uint32_t) {});
        __android_log_set_minimum_priority(ANDROID_LOG_FATAL);  // a log line per call is slow
        return true;
    }();
    (void)quiet;
    vo_deinit();
    lqfake::Reset();
    // The capture opens the 2-D engine once per process; the reset stand-in has forgotten it.
    static bool engineOpened = false;
    if (engineOpened) QV_ZGE2_Open();
    engineOpened = true;
    if (init(1920, 1080) != 0) abort();
    // Media memory: a capture target at 0x30000000 (64 x 64 x 4 bytes) and a 64 x 64 luma
    // snapshot after it, so that an admitted capture there is really drawn.
    const uint32_t target = qvfake::RvzAlloc(64 * 64 * 4);
    QV_VIDEO_FRAME_S snapshot;
    memset(&snapshot, 0, sizeof(snapshot));
    snapshot.u32YAddr = qvfake::RvzAlloc(64 * 64);
    snapshot.u32YStride = 64;
    snapshot.u32Width = 64;
    snapshot.u32Height = 64;
    snapshot.au32Format[0] = 19;
    qvfake::SetSnapshotFrame(snapshot);
    const uint32_t width = span & 0xFFFF, height = (span >> 16) & 0xFFFF, stride = (span >> 32) & 0xFFFF;
    const uint64_t frameSpan = 4ull * height * stride;
    int32_t ret = vo_do_framex(width, height, stride, phys);
    const bool queued = lqfake::Count("QV_KAP_VO_QueueFrame") != 0;
    if (queued != insideList(ranges, phys, frameSpan)) abort();
    if (!queued && ret != kFrameRefused) abort();
    if (queued && (ret != 0 || yqgraphics::VoFrameCount() != 1)) abort();

    // The capture target: width x height x 4 bytes written at phys.
    const uint32_t mode = (span >> 48) % 3;
    const uint32_t cw = width % 2048, ch = height % 1200;
    lqfake::ClearCalls();
    CaptureInfoData info{mode, cw, ch, phys};
    ret = Screencap::screencapVideo(info);
    const bool touched = lqfake::Count("QV_KAP_DISP_Init") != 0;
    const bool admitted = cw <= 1920 && ch <= 1080 && insideList(ranges, phys, 4ull * cw * ch);
    if (touched != admitted) abort();
    if (!admitted && ret != -1) abort();
    for (const qvfake::Blit& b : qvfake::Blits())
        if (b.dst.u32PhyAddr != phys) abort();
    if (admitted && mode != 1 && phys == target && cw > 0 && ch > 0 && cw <= 64 && ch <= 64 &&
        qvfake::Blits().size() != 1)
        abort();  // a target inside a listed range and a real block is drawn
    return 0;
}
