// Screen capture: a snapshot of display 1 converted by the 2-D engine into the caller's buffer.
#include "Screencap.h"

#include <android/log.h>
#include <cutils/properties.h>
#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "PhysRange.h"
#include "qv_kap_disp.h"
#include "qv_rvz.h"
#include "qv_strictc.h"
#include "qv_zge2.h"

// The capture logs without a tag of its own.
#define CAP_LOG(prio, ...) __android_log_print(prio, nullptr, __VA_ARGS__)

namespace {
constexpr uint32_t kDisp = 1;
constexpr uint32_t kCscSize = 36;

// Held for a whole engine job, from begin to end or cancel, by captures and copies alike; it also
// guards the two open flags below.
std::mutex gEngineLock;
std::atomic<bool> gCaptureDebug{false};  // set once "display.capture.debug" was seen "true"
// Captures and copies each open the engine once for themselves and remember it here and in
// gCopyEngineOpen; neither flag is cleared again.
bool gCaptureEngineOpen = false;
bool gCopyEngineOpen = false;

int64_t nowUs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

void debugLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void debugLog(const char* fmt, ...) {
    if (!gCaptureDebug) return;
    va_list ap;
    va_start(ap, fmt);
    __android_log_vprint(ANDROID_LOG_DEBUG, nullptr, fmt, ap);
    va_end(ap);
}

// These are the engine formats that EngineFormatFor gives for pixel formats 2, 0, 1 and 5. Formats
// 6 and 52 are converted without the table, even where a chroma plane is passed.
bool hasCsc(uint32_t engineFormat) {
    return engineFormat == 38 || engineFormat == 39 || engineFormat == 41 || engineFormat == 45;
}

// Converts the snapshot into the destination; false when the conversion failed.
bool convert(const QV_VIDEO_FRAME_S& snap, const CaptureInfoData& info) {
    EngineFormat ef = EngineFormatFor(snap.au32Format[0]);
    QV_ZGE2_SURFACE_S src;
    memset(&src, 0, sizeof(src));
    src.u32PhyAddr = snap.u32YAddr;
    src.enColorFmt = ef.format;
    src.u32Height = snap.u32Height;
    src.u32Width = snap.u32Width;
    src.u32Stride = snap.u32YStride;
    // Without chroma the two fields stay 0 from the memset above.
    if (ef.chroma) {
        src.u32CbCrPhyAddr = snap.u32CAddr;
        src.u32CbCrStride = snap.u32CStride;
    }
    QV_ZGE2_RECT_S srcRect{0, 0, snap.u32Width, snap.u32Height};

    QV_ZGE2_SURFACE_S dst;
    memset(&dst, 0, sizeof(dst));
    dst.u32PhyAddr = info.physAddr;
    dst.enColorFmt = QV_ZGE2_FMT_ARGB8888;
    dst.u32Height = info.height;
    dst.u32Width = info.width;
    // Four bytes per pixel with no padding, so 1920 pixels give 7680 bytes a row. screencapVideo
    // computes its range check from the same layout and must change with it.
    dst.u32Stride = info.width * 4;
    dst.bAlphaMax255 = 1;
    QV_ZGE2_RECT_S dstRect{0, 0, info.width, info.height};

    QV_ZGE2_OPT_S opt;
    memset(&opt, 0, sizeof(opt));
    // The source rectangle uses the size reported by the snapshot and the destination the size
    // asked for, so the blit may have to scale.
    opt.bResize = 1;

    uint32_t csc = 0;
    if (hasCsc(ef.format)) {
        // The table goes into a buffer of its own because the engine is given the handle as an
        // address, not a pointer. From here on every way out must delete it.
        csc = QV_RVZ_New(kCscSize, 4, nullptr, "ZGE_CSC");
        if (csc == 0) {
            CAP_LOG(ANDROID_LOG_ERROR, "call QV_RVZ_New failed %s  line=%d \n", __FUNCTION__, __LINE__);
            return false;
        }
        void* vir = QV_RVZ_Map(csc);
        if (vir == nullptr) {
            CAP_LOG(ANDROID_LOG_ERROR, "QV_RVZ_Map failed! csc_vir is null in %s %d\n", __FUNCTION__,
                    __LINE__);
            QV_RVZ_Delete(csc);
            return false;
        }
        // The 18 entries of 2 bytes fill the 36-byte buffer exactly; a longer table needs a larger
        // kCscSize.
        if (memcpy_s(vir, kCscSize, kCscTable, sizeof(kCscTable)) != 0) {
            CAP_LOG(ANDROID_LOG_ERROR, "memcpy csc_param failed");
            QV_RVZ_Unmap(vir);
            QV_RVZ_Delete(csc);
            return false;
        }
        QV_RVZ_Unmap(vir);
        opt.bCscEnable = 1;
        opt.bCscUserParam = 1;
        opt.u32CscParamAddr = csc;
        opt.u32CscParamSize = kCscSize;
    }

    bool ok = false;
    {
        std::lock_guard<std::mutex> g(gEngineLock);
        int32_t ret = 0;
        // A failed open leaves the flag false, so the next capture tries again while this one
        // falls through with ok still false.
        if (!gCaptureEngineOpen) {
            ret = QV_ZGE2_Open();
            if (ret == 0) gCaptureEngineOpen = true;
            else CAP_LOG(ANDROID_LOG_ERROR, "QV_ZGE2_Open failed Ret = %08x\r", static_cast<unsigned>(ret));
        }
        QV_ZGE2_JOB_H job = 0;
        if (gCaptureEngineOpen) {
            debugLog("QV_ZGE2_BeginJob");
            ret = QV_ZGE2_BeginJob(&job);
            if (ret != 0) {
                CAP_LOG(ANDROID_LOG_ERROR, "QV_ZGE2_BeginJob failed Ret = %08x\r", static_cast<unsigned>(ret));
            } else {
                debugLog("QV_ZGE2_Bitblit");
                ret = QV_ZGE2_Bitblit(job, nullptr, nullptr, &src, &srcRect, &dst, &dstRect, &opt);
                if (ret != 0) {
                    CAP_LOG(ANDROID_LOG_ERROR, "QV_ZGE2_Bitblit failed Ret = %08x\r", static_cast<unsigned>(ret));
                    // A job that was begun must be cancelled or ended; after a failed blit it is
                    // cancelled, so EndJob is not called.
                    QV_ZGE2_CancelJob(job);
                } else {
                    debugLog("QV_ZGE2_EndJob");
                    // No WaitForDone follows, unlike in engineCopy. The table is deleted next and
                    // the caller then releases the snapshot, so the job must be finished with both
                    // when this returns.
                    ret = QV_ZGE2_EndJob(job, 0, 1, 50);
                    if (ret != 0)
                        CAP_LOG(ANDROID_LOG_ERROR, "set_zge_convert failed Ret = %08x\r",
                                static_cast<unsigned>(ret));
                    else
                        ok = true;
                }
            }
        }
    }
    // Reached on success and on engine failure alike, and only after the job has ended or been
    // cancelled, since the job refers to the table.
    if (csc != 0) QV_RVZ_Delete(csc);
    return ok;
}

// One 32-bit copy with the engine; the destination also serves as background.
int32_t engineCopy(uint32_t dstPhys, uint32_t srcPhys, uint32_t width, uint32_t height,
                   uint32_t strideBytes) {
    // Held until the wait below is over, so a capture cannot start a job in the middle of a copy.
    std::lock_guard<std::mutex> g(gEngineLock);
    if (!gCopyEngineOpen) {
        int32_t ret = QV_ZGE2_Open();
        // Only a negative result counts as failure here and in zge_init, whereas convert accepts
        // nothing but 0.
        if (ret < 0) return ret;
        gCopyEngineOpen = true;
    }
    QV_ZGE2_SURFACE_S src, dst;
    memset(&src, 0, sizeof(src));
    memset(&dst, 0, sizeof(dst));
    src.u32PhyAddr = srcPhys;
    dst.u32PhyAddr = dstPhys;
    src.enColorFmt = dst.enColorFmt = QV_ZGE2_FMT_ARGB8888;
    src.u32Width = dst.u32Width = width;
    src.u32Height = dst.u32Height = height;
    src.u32Stride = dst.u32Stride = strideBytes;
    QV_ZGE2_RECT_S rect{0, 0, width, height};
    QV_ZGE2_OPT_S opt;
    memset(&opt, 0, sizeof(opt));
    QV_ZGE2_JOB_H job = 0;
    int32_t ret = QV_ZGE2_BeginJob(&job);
    if (ret != 0) {
        CAP_LOG(ANDROID_LOG_ERROR, "Failed to QV_ZGE_BeginJob error\n");
        return ret;
    }
    // One rectangle serves background, source and destination, since all three have the same size
    // and start at the origin. The options stay all zero: no scaling and no conversion table.
    ret = QV_ZGE2_Bitblit(job, &dst, &rect, &src, &rect, &dst, &rect, &opt);
    if (ret != 0) {
        CAP_LOG(ANDROID_LOG_ERROR, "Failed to QV_ZGE2_Bitblit zge error code:0x%x!\n", static_cast<unsigned>(ret));
        QV_ZGE2_CancelJob(job);
        return ret;
    }
    ret = QV_ZGE2_EndJob(job, 0, 0, 200);
    if (ret != 0) {
        CAP_LOG(ANDROID_LOG_ERROR, " Fail to QV_ZGE2_EndJob. zge error code 0x%x\n", static_cast<unsigned>(ret));
        return ret;
    }
    // Returning 0 only after this wait tells the caller that the pixels have arrived, not merely
    // that the job was submitted.
    ret = QV_ZGE2_WaitForDone(job, 200);
    if (ret != 0) {
        CAP_LOG(ANDROID_LOG_ERROR, "Failed to Wait For Done. zge error code:0x%x\n", static_cast<unsigned>(ret));
        return ret;
    }
    return 0;
}
}  // namespace

// The engine's fixed-point BT.709 limited-range YUV to RGB matrix.
const uint16_t kCscTable[18] = {0x0600, 0x8600, 0x07C0, 0, 0, 0, 0, 0, 0x04A8,
                                0,      0x072C, 0x04A8, 0x7F26, 0x7DDE, 0x04A8, 0x0873, 0, 0};

// Pixel formats 19 and 20 share engine format 6 and differ only in whether the chroma address and
// stride are filled in. An unknown value, say 7, becomes {52, true}, which hasCsc rejects, so no
// table is used. A new entry that needs the table must also be added to hasCsc.
EngineFormat EngineFormatFor(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case 19: return {6, false};
        case 0: return {39, true};
        case 1: return {41, true};
        case 2: return {38, true};
        case 5: return {45, true};
        case 20: return {6, true};
        default: return {52, true};
    }
}

int32_t Screencap::screencapVideo(const CaptureInfoData& info) {
    char value[PROPERTY_VALUE_MAX] = {};
    property_get("display.capture.debug", value, "false");
    int64_t start = 0;
    if (strcmp(value, "true") == 0) {
        gCaptureDebug = true;
        start = nowUs();
    }
    debugLog("captureInfoRect [Width = %d . Height = %d]", info.width, info.height);
    if (info.width > 1920 || info.height > 1080) {
        CAP_LOG(ANDROID_LOG_ERROR, "Timing > 1920*1080,not support capture screen!!");
        return -1;
    }
    // The engine writes width x height x 4 bytes at the caller's address.
    uint64_t span = 4ull * info.width * info.height;
    if (!yqgraphics::PhysRangeAllowed(info.physAddr, span)) {
        CAP_LOG(ANDROID_LOG_ERROR, "%s",
                yqgraphics::PhysRangeRefusal("capture target", info.physAddr, span).c_str());
        return -1;
    }
    int32_t ret = QV_KAP_DISP_Init();
    if (ret != 0) {
        CAP_LOG(ANDROID_LOG_ERROR, "call QV_KAP_DISP_Init failed, Ret=%#x.\n", static_cast<unsigned>(ret));
        return -1;
    }
    QV_DISP_SNAPSHOT_ATTR_S attr{info.width, info.height, 0};
    if (info.mode == 0) {
        attr.bSnapshot = 1;
    } else if (info.mode == 2) {
        attr.bSnapshot = 0;
    } else {
        CAP_LOG(ANDROID_LOG_ERROR, "capture mode unsupported yet type=%d", info.mode);
        QV_KAP_DISP_DeInit();
        return -1;
    }
    QV_VIDEO_FRAME_S snap;
    memset(&snap, 0, sizeof(snap));
    if ((ret = QV_KAP_DISP_SetSnapShotAttr(kDisp, &attr)) != 0) {
        CAP_LOG(ANDROID_LOG_ERROR, "QV_KAP_DISP_SetSnapShotAttr fail %x", static_cast<unsigned>(ret));
        CAP_LOG(ANDROID_LOG_ERROR, "acquire_snapshot frame info failed Ret = %08x\r", -1);
        QV_KAP_DISP_DeInit();
        return -1;
    }
    if ((ret = QV_KAP_DISP_AcquireSnapshot(kDisp, &snap)) != 0) {
        CAP_LOG(ANDROID_LOG_ERROR, "acquire_snapshot frame info failed Ret = %08x\r", static_cast<unsigned>(ret));
        QV_KAP_DISP_DeInit();
        return -1;
    }
    convert(snap, info);
    if ((ret = QV_KAP_DISP_ReleaseSnapshot(kDisp, &snap)) != 0)
        CAP_LOG(ANDROID_LOG_ERROR, "snapshot_release failed Ret = %08x\r", static_cast<unsigned>(ret));
    QV_KAP_DISP_DeInit();
    if (gCaptureDebug)
        debugLog("the cost time of capture_screen is %ld us ", static_cast<long>(nowUs() - start));
    return 0;
}

// Success is 1, not 0, also when the engine was already open. Calling this first is optional,
// because engineCopy opens the engine on demand.
extern "C" int32_t zge_init() {
    std::lock_guard<std::mutex> g(gEngineLock);
    if (gCopyEngineOpen) return 1;
    int32_t ret = QV_ZGE2_Open();
    if (ret < 0) return ret;
    gCopyEngineOpen = true;
    return 1;
}

// For tightly packed pictures: a row is width x 4 bytes in both source and destination.
extern "C" int32_t zge_memcpy(uint32_t dstPhys, uint32_t srcPhys, uint32_t width, uint32_t height) {
    return engineCopy(dstPhys, srcPhys, width, height, width * 4);
}

// The stride is counted in pixels and applies to both sides; a stride of 2048 becomes 8192 bytes a
// row.
extern "C" int32_t zge_memcpyex(uint32_t dstPhys, uint32_t srcPhys, uint32_t width, uint32_t height,
                                uint32_t stride) {
    return engineCopy(dstPhys, srcPhys, width, height, stride * 4);
}

// Milliseconds of wall-clock time, where nowUs gives microseconds: 2 s and 500000 us become 2500.
// Differences between two calls shift if the system clock is set in between.
extern "C" int64_t gettimecost() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}
