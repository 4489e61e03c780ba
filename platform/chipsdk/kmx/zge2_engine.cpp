// QV_ZGE2_*: the 2-D engine. A blit writes the destination rectangle in media memory: a plain
// copy between 32-bit surfaces, otherwise each pixel as opaque grey of the source's luma.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

#include "lqfake/standin.h"
#include "qv_zge2.h"
#include "qvfake_gfx.h"

namespace {
constexpr int32_t kErrNotOpen = static_cast<int32_t>(0x80330001u);
constexpr int32_t kErrNullPtr = static_cast<int32_t>(0x80330002u);
constexpr int32_t kErrBadJob = static_cast<int32_t>(0x80330003u);
constexpr int32_t kErrBadAddr = static_cast<int32_t>(0x80330004u);

// Guards the open count, the jobs and the blit log. The order of calls is Open, BeginJob, any
// number of Bitblit calls, then EndJob or CancelJob. Bitblit draws without holding this lock.
std::mutex gLock;
int gOpen = 0;
// Starts at 1 and only counts up, so 0 is not issued as a job handle after a reset.
QV_ZGE2_JOB_H gNextJob = 1;
// Jobs begun and not yet ended or cancelled. Bitblit accepts only handles found here.
std::set<QV_ZGE2_JOB_H> gJobs;
std::vector<qvfake::Blit> gBlits;
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        std::lock_guard<std::mutex> g(gLock);
        gOpen = 0;
        gNextJob = 1;
        gJobs.clear();
        gBlits.clear();
    });
    return true;
}();

// Any other format is treated by draw as one byte per pixel, that byte being the luma.
bool is32bit(uint32_t fmt) { return fmt == QV_ZGE2_FMT_ARGB8888; }

// Draws src into dst; answers false when a plane lies outside media memory.
bool draw(const QV_ZGE2_SURFACE_S& src, const QV_ZGE2_RECT_S& sr, const QV_ZGE2_SURFACE_S& dst,
          const QV_ZGE2_RECT_S& dr) {
    // Uses the smaller of the two sizes on each axis, so nothing is scaled: a 64x32 source into a
    // 32x64 destination draws 32x32.
    uint32_t w = dr.u32Width < sr.u32Width ? dr.u32Width : sr.u32Width;
    uint32_t h = dr.u32Height < sr.u32Height ? dr.u32Height : sr.u32Height;
    // An empty area succeeds without touching memory. It must be caught here because h - 1 below
    // would wrap around for h = 0.
    if (w == 0 || h == 0) return true;
    uint64_t srcBpp = is32bit(src.enColorFmt) ? 4 : 1;
    // The last row needs only its pixels, not a full stride. An 8-bit source of 64x3 with stride
    // 256 spans 256 * 2 + 64 = 576 bytes. The sums are done in 64 bits so that large strides do
    // not wrap.
    uint64_t srcSpan = static_cast<uint64_t>(src.u32Stride) * (h - 1) + w * srcBpp;
    uint64_t dstSpan = static_cast<uint64_t>(dst.u32Stride) * (h - 1) + w * 4ull;
    // Matters where size_t is 32 bits: the casts below would otherwise cut the span short and let
    // too small a range pass.
    if (srcSpan > SIZE_MAX || dstSpan > SIZE_MAX) return false;
    uint8_t* s = qvfake::RvzHost(src.u32PhyAddr, static_cast<size_t>(srcSpan));
    uint8_t* d = qvfake::RvzHost(dst.u32PhyAddr, static_cast<size_t>(dstSpan));
    // Both ranges are resolved before the first write, so a bad address leaves the destination
    // unchanged.
    if (s == nullptr || d == nullptr) return false;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* drow = d + static_cast<size_t>(y) * dst.u32Stride;
        const uint8_t* srow = s + static_cast<size_t>(y) * src.u32Stride;
        if (srcBpp == 4) {
            // Copies only the visible pixels and leaves the padding up to the stride alone. memcpy
            // requires that the two rows do not overlap.
            memcpy(drow, srow, static_cast<size_t>(w) * 4);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) {
            // Repeats the luma in three bytes and sets the fourth, alpha, to opaque: luma 0x40
            // becomes 40 40 40 FF.
            drow[4 * x] = drow[4 * x + 1] = drow[4 * x + 2] = srow[x];
            drow[4 * x + 3] = 0xFF;
        }
    }
    return true;
}

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;
}  // namespace

extern "C" int32_t QV_ZGE2_Open(void) {
    if (auto r = Enter(MakeCall("QV_ZGE2_Open", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    ++gOpen;
    return 0;
}

extern "C" int32_t QV_ZGE2_Close(void) {
    if (auto r = Enter(MakeCall("QV_ZGE2_Close", 0))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Opens are counted, so each successful Close undoes one Open.
    if (gOpen == 0) return kErrNotOpen;
    --gOpen;
    return 0;
}

extern "C" int32_t QV_ZGE2_BeginJob(QV_ZGE2_JOB_H* phJob) {
    if (auto r = Enter(MakeCall("QV_ZGE2_BeginJob", 0, {}, nullptr, 0, phJob))) return *r;
    if (phJob == nullptr) return kErrNullPtr;
    std::lock_guard<std::mutex> g(gLock);
    if (gOpen == 0) return kErrNotOpen;
    *phJob = gNextJob++;
    gJobs.insert(*phJob);
    return 0;
}

extern "C" int32_t QV_ZGE2_Bitblit(QV_ZGE2_JOB_H hJob, const QV_ZGE2_SURFACE_S* pstBackGround,
                                   const QV_ZGE2_RECT_S* pstBackGroundRect,
                                   const QV_ZGE2_SURFACE_S* pstSrc, const QV_ZGE2_RECT_S* pstSrcRect,
                                   const QV_ZGE2_SURFACE_S* pstDst, const QV_ZGE2_RECT_S* pstDstRect,
                                   const QV_ZGE2_OPT_S* pstOpt) {
    if (auto r = Enter(MakeCall("QV_ZGE2_Bitblit", hJob, {}, pstOpt, pstOpt ? sizeof(*pstOpt) : 0)))
        return *r;
    (void)pstBackGroundRect;
    // The background surface is missing from this check because it is optional; only its presence
    // is recorded.
    if (pstSrc == nullptr || pstSrcRect == nullptr || pstDst == nullptr || pstDstRect == nullptr ||
        pstOpt == nullptr)
        return kErrNullPtr;
    {
        // The scope releases the lock after the job check, so the address lookups and the drawing
        // run unlocked. It is taken again just to append the record.
        std::lock_guard<std::mutex> g(gLock);
        if (gJobs.count(hJob) == 0) return kErrBadJob;
    }
    qvfake::Blit b;
    b.hasBackground = pstBackGround != nullptr;
    b.src = *pstSrc;
    b.srcRect = *pstSrcRect;
    b.dst = *pstDst;
    b.dstRect = *pstDstRect;
    b.opt = *pstOpt;
    // The table is read only when both flags are set. It is copied now, so the record keeps the
    // bytes as they were even if media memory is rewritten later.
    if (pstOpt->bCscEnable && pstOpt->bCscUserParam) {
        uint8_t* table = qvfake::RvzHost(pstOpt->u32CscParamAddr, pstOpt->u32CscParamSize);
        if (table == nullptr) return kErrBadAddr;
        b.csc.assign(table, table + pstOpt->u32CscParamSize);
    }
    // Pixels are written during this call, not at EndJob. Recording comes after it, so a blit that
    // fails does not appear in Blits().
    if (!draw(*pstSrc, *pstSrcRect, *pstDst, *pstDstRect)) return kErrBadAddr;
    std::lock_guard<std::mutex> g(gLock);
    gBlits.push_back(std::move(b));
    return 0;
}

extern "C" int32_t QV_ZGE2_EndJob(QV_ZGE2_JOB_H hJob, int32_t bSync, int32_t bBlock,
                                  uint32_t u32TimeoutMs) {
    if (auto r = Enter(MakeCall("QV_ZGE2_EndJob", hJob, {bSync, bBlock, u32TimeoutMs}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Only closes the handle, as the blits are already drawn. Ending a job twice, or after a
    // cancel, gives kErrBadJob.
    return gJobs.erase(hJob) ? 0 : kErrBadJob;
}

extern "C" int32_t QV_ZGE2_WaitForDone(QV_ZGE2_JOB_H hJob, uint32_t u32TimeoutMs) {
    if (auto r = Enter(MakeCall("QV_ZGE2_WaitForDone", hJob, {u32TimeoutMs}))) return *r;
    // There is nothing to wait for, since Bitblit finishes its drawing before it returns. The
    // handle is not checked.
    return 0;
}

extern "C" int32_t QV_ZGE2_CancelJob(QV_ZGE2_JOB_H hJob) {
    if (auto r = Enter(MakeCall("QV_ZGE2_CancelJob", hJob))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    // Closes the job as EndJob does. Blits already made under it are not undone and stay in the
    // log.
    return gJobs.erase(hJob) ? 0 : kErrBadJob;
}

int qvfake::ZgeOpenCount() {
    std::lock_guard<std::mutex> g(gLock);
    return gOpen;
}
std::vector<qvfake::Blit> qvfake::Blits() {
    std::lock_guard<std::mutex> g(gLock);
    // A copy in the order the blits were completed, covering all jobs since the last reset.
    return gBlits;
}
int qvfake::ZgeOpenJobs() {
    std::lock_guard<std::mutex> g(gLock);
    // A result above zero means some job was begun and neither ended nor cancelled.
    return static_cast<int>(gJobs.size());
}
