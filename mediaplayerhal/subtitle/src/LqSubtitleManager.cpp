// Receives decoded subtitle items through static callbacks and shows them on the client's surface.
// Each callback turns its token into a strong reference, an item is converted and stored by type,
// and PostBuffer then runs one cycle: dequeue a slot, map its buffer, draw or just clear, unmap
// and queue. mSurfaceLock covers the producer, the slots and the locked buffer for that whole
// cycle, while the recursive mSubLock covers settings and content. Where both are needed,
// mSurfaceLock is taken first. Clear events and teardown post an empty buffer the same way.
#define LOG_TAG "LP_SUB_MGR"

#include "LqSubtitleManager.h"

#include <log/log.h>
#include <utils/Timers.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <qv_devhal.h>

#include "BufferQueueConversion.h"
#include "CallbackTokens.h"
#include "FontLibManager.h"
#include "LqMediaSystem.h"

namespace android {

using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
namespace bq = ::android::hardware::graphics::bufferqueue::V2_0;

namespace {

constexpr int kStatusInvalid = -38;  // state errors of the surface protocol
// Also the starting value of a status that a producer callback fills in, so a callback that never
// ran reads as a failure.
constexpr int kStatusFailed = INT_MIN;
constexpr int kFenceWaitMs = 10;

using Guard = std::lock_guard<std::recursive_mutex>;
using SurfaceGuard = std::lock_guard<std::mutex>;

// The device initialisation scans the vendor fonts through these.
struct FontLibProcRegistration {
    FontLibProcRegistration() { LqSubtitleManager::RegisterFontLibProcs(); }
};
// Constructed during static initialisation, so the registration does not depend on a manager
// having been created.
const FontLibProcRegistration g_fontLibProcRegistration;

}  // namespace

// A callback promotes its token to a strong reference, which fails once the manager's last
// strong reference has gone: no callback reaches a manager that is being destroyed.
sp<LqSubtitleManager> LqSubtitleManager::FromUser(uintptr_t userData) {
    return CallbackTokens<LqSubtitleManager>::Find(userData);
}

// The token is registered here and not in the constructor, because a callback needs an existing
// strong reference to promote.
void LqSubtitleManager::onFirstRef() {
    SubtitleManager::onFirstRef();
    CallbackTokens<LqSubtitleManager>::Add(mToken, this);
}

void LqSubtitleManager::RegisterFontLibProcs() {
    LqMediaSystem::SetFontLibProcs(&FontLibManager::FontLibManagerInitProc,
                                   &FontLibManager::FontLibManagerDeInitProc);
}

LqSubtitleManager::LqSubtitleManager(int instanceIndex)
    : SubtitleManager(instanceIndex), mToken(CallbackTokens<LqSubtitleManager>::NewToken()) {}

LqSubtitleManager::~LqSubtitleManager() {
    // From here no callback finds the manager (none could promote it any more either).
    CallbackTokens<LqSubtitleManager>::Remove(mToken);
    CleanSubMem();
}

// The first surface stays until CleanSubMem: a further call while initialised answers 0 and
// ignores its argument. mInitialized is set last, after the producer and the memory mode are in
// place.
int LqSubtitleManager::SetSubSurface(const sp<HGraphicBufferProducer>& surface, int viewType) {
    SurfaceGuard lock(mSurfaceLock);
    if (mInitialized) {
        ALOGD("[%d][%s:%d]: subtitle surface already set", mInstIndex, __FUNCTION__, __LINE__);
        return 0;
    }
    if (surface == nullptr) {
        ALOGE("[%d][%s:%d]: SetSubSurface HGraphicBufferProducer is NULL", mInstIndex,
              __FUNCTION__, __LINE__);
        return -1;
    }
    ALOGI("[%d][%s:%d]: isSurfaceViewType:%d controlledByApp:%d", mInstIndex, __FUNCTION__,
          __LINE__, viewType, viewType != 1 ? 1 : 0);
    GetLanguageType(mSurfaceLanguageType);
    mProducer = surface;
    // Mode 0 stands when the memory device or its query is absent or fails; AddressWord picks the
    // handle word by this mode.
    mMemInterfaceMode = 0;
    const QV_DEVHAL_MEM_S* mem = getMemDevice();
    if (mem != nullptr && mem->mem_get_interface_mode != nullptr) {
        int32_t mode = 0;
        if (mem->mem_get_interface_mode(mem, &mode) == 0) {
            mMemInterfaceMode = mode;
        }
    }
    mInitialized = true;
    return 0;
}

SubSurfaceRect LqSubtitleManager::GetSubSurfaceRect() {
    Guard lock(mSubLock);
    return mSurfaceRect;
}

void LqSubtitleManager::SetSubSurfaceRect(const SubSurfaceRect& rect) {
    Guard lock(mSubLock);
    mSurfaceRect = rect;
}

// ---- callbacks

int32_t LqSubtitleManager::SubOndraw(uintptr_t userData, const LQ_SVR_SO_SUBTITLE_INFO_S* info,
                                     void* arg) {
    (void)arg;
    // Holding this strong reference to the end of the call keeps the manager alive even if its
    // owner lets go of it meanwhile.
    const sp<LqSubtitleManager> self = FromUser(userData);
    if (self == nullptr || info == nullptr) {
        ALOGE("[%s:%d] manager or info is NULL, should check before use", __FUNCTION__, __LINE__);
        return -1;
    }
    bool hasSurface;
    {
        // Scoped to the one read: mSurfaceLock is not recursive and PostBuffer below takes it
        // again, so holding it longer would deadlock.
        SurfaceGuard lock(self->mSurfaceLock);
        hasSurface = self->mProducer != nullptr;
    }
    if (!hasSurface && !self->mInitialized) {
        ALOGE("[%d][%s:%d] LqSubtitleManager is not  initial", self->mInstIndex, __FUNCTION__,
              __LINE__);
        return 0;
    }
    if (hasSurface && !self->mInitialized) {
        self->PostBuffer(0);
        self->mInitialized = true;
    }
    // Items of a deselected subtitle are dropped before they are stored, and answer 0 because this
    // is no error.
    if (self->GetDeselect() > 0) {
        ALOGD("[%d][%s:%d] current subtitle is deselected!", self->mInstIndex, __FUNCTION__,
              __LINE__);
        return 0;
    }
    return self->SubOndrawType(info);
}

// Can be called repeatedly, since the handle is nulled after its release. The handle lives across
// consecutive ASS items, and the next ASS item after a release makes a new one.
void LqSubtitleManager::ReleaseAssHandle() {
    Guard lock(mSubLock);
    if (mAssHandle != nullptr) {
        LQ_SO_SUBTITLE_ASS_DeinitParseHand(mAssHandle);
        mAssHandle = nullptr;
    }
}

int32_t LqSubtitleManager::SubOndrawType(const LQ_SVR_SO_SUBTITLE_INFO_S* info) {
    if (info->eType != LQ_SVR_SUBTITLE_ASS) {
        ReleaseAssHandle();
    }
    // Must come before the item is handled: PostBuffer does nothing until this flag is set, so the
    // very first item would not appear.
    mShown = true;
    int32_t ret = 0;
    switch (info->eType) {
        case LQ_SVR_SUBTITLE_ASS:
            ret = SubOndrawAss(info);
            break;
        case LQ_SVR_SUBTITLE_TEXT:
            ret = SubOndrawText(info);
            break;
        case LQ_SVR_SUBTITLE_BITMAP:
            SubOndrawBitmap(info);
            break;
        default:
            break;
    }
    return ret != 0 ? -1 : 0;
}

int32_t LqSubtitleManager::SubOndrawText(const LQ_SVR_SO_SUBTITLE_INFO_S* info) {
    const LQ_SVR_SO_TEXT_S& text = info->unSubtitleParam.stText;
    if (text.pu8Data == nullptr) {
        ALOGE("[%d][%s:%d] LQ_SVR_SUBTITLE_TEXT OUTPUT: LQ_FAILURE", mInstIndex, __FUNCTION__,
              __LINE__);
        return -1;
    }
    // -1 means that no bitmap end time is pending, which makes OnClear accept whatever clear event
    // comes next.
    mCurPgsClearTime = -1;
    // A plain cast of a length above INT_MAX could yield an arbitrary int, so such a length is
    // passed on as -1.
    const int length = text.u32Len > INT_MAX ? -1 : static_cast<int>(text.u32Len);
    uint32_t codes[kSubTextMax] = {};
    int count = 0;
    if (StringUTF8ToUnicode(text.pu8Data, length, codes, count) != 0) {
        return 0;
    }
    // The text is handed over even while subtitles are disabled; only the post is held back.
    // ReDraw can then post once they are enabled again.
    if (SetSubtitle(codes, count, text.pu8Data, length) == 0 && GetDisable() <= 0) {
        PostBuffer(1);
    }
    return 0;
}

// An item that does not parse is no error here: the dialog text stays unusable, nothing is posted
// and the answer is 0. The AssDialogText destructor releases the parsed data on every return
// below.
int32_t LqSubtitleManager::SubOndrawAss(const LQ_SVR_SO_SUBTITLE_INFO_S* info) {
    if (info->unSubtitleParam.stText.pu8Data == nullptr) {
        ALOGE("[%d][%s:%d] LQ_SVR_SUBTITLE_ASS OUTPUT: LQ_FAILURE", mInstIndex, __FUNCTION__,
              __LINE__);
        return -1;
    }
    AssDialogText dialog;
    if (ParseAssDialog(info, dialog) != 0) {
        return -1;
    }
    if (dialog.text != nullptr && dialog.length > 0) {
        uint32_t codes[kSubTextMax] = {};
        int count = 0;
        if (StringUTF8ToUnicode(dialog.text, dialog.length, codes, count) == 0 &&
            SetSubtitle(codes, count, dialog.text, dialog.length) == 0 && GetDisable() <= 0) {
            PostBuffer(1);
        }
    }
    mCurPgsClearTime = -1;
    return 0;
}

// The end time is recorded after the bitmap was accepted, also when disabled, so that OnClear can
// tell this bitmap's clear event from an older one. A pts of 5000 with a duration of 2000 gives
// 7000.
int32_t LqSubtitleManager::SubOndrawBitmap(const LQ_SVR_SO_SUBTITLE_INFO_S* info) {
    const LQ_SVR_SO_GFX_S& gfx = info->unSubtitleParam.stGfx;
    ALOGD("[%d][%s:%d] LQ_SVR_SUBTITLE_BITMAP:x:%u,y:%u,w:%u,h:%u, bitBand:%d", mInstIndex,
          __FUNCTION__, __LINE__, gfx.x, gfx.y, gfx.w, gfx.h, gfx.s32BitBand);
    if (GetBmpData(gfx) != 0) {
        return -1;
    }
    if (GetDisable() <= 0) {
        PostBuffer(1);
    }
    mCurPgsClearTime = gfx.s64Pts + static_cast<int64_t>(gfx.u32Duration);
    return 0;
}

int32_t LqSubtitleManager::SubOnclear(uintptr_t userData, void* arg) {
    const sp<LqSubtitleManager> self = FromUser(userData);
    if (self == nullptr) {
        ALOGE("pSubManager is NULL");
        return -1;
    }
    return self->OnClear(static_cast<const LQ_SVR_SO_CLEAR_PARAM_S*>(arg));
}

// Ignores a clear event that belongs to an earlier bitmap. Say one bitmap ran from 1000 for 2000
// and the next from 2500 for 3000: the pending time is 5500, so the late event of the first, 1000
// + 2000 = 3000, does not match and the second stays visible. A null param, a node pts of 0 or a
// pending time of -1 skips the check and clears.
int32_t LqSubtitleManager::OnClear(const LQ_SVR_SO_CLEAR_PARAM_S* param) {
    const int64_t clearTime = mCurPgsClearTime;
    if (param != nullptr && clearTime != -1 && param->s64NodePts != 0 &&
        clearTime != param->s64NodePts + static_cast<int64_t>(param->u32Duration)) {
        ALOGD("[%d] mCurPgsClearTime =%lld ms s64NodePts =%lld ms duration =%u ms, is invalid "
              "clear event!",
              mInstIndex, static_cast<long long>(clearTime),
              static_cast<long long>(param->s64NodePts), param->u32Duration);
        return 0;
    }
    // The stored items go even if no buffer is posted below, so the checks that follow decide only
    // about the surface.
    ClearSubDataList();
    if (!mInitialized) {
        ALOGD("[%d][%s:%d] pTmpLqSubtitleManager is not initial", mInstIndex, __FUNCTION__,
              __LINE__);
    } else if (GetDisable() > 0) {
        ALOGD("[%d][%s:%d]  Subtitle is Disable", mInstIndex, __FUNCTION__, __LINE__);
    } else {
        PostBuffer(0);
    }
    return 0;
}

int32_t LqSubtitleManager::GetSubData(uintptr_t userData, const LQ_SVR_SO_SUBTITLE_INFO_S* info,
                                      uint8_t* buf, int& len) {
    const sp<LqSubtitleManager> self = FromUser(userData);
    if (self == nullptr || info == nullptr || buf == nullptr || len <= 0) {
        ALOGE("[GetSubData] invalid param");
        return -1;
    }
    return self->TakeSubData(info, buf, len);
}

// len carries the buffer capacity in and the number of copied bytes out, hence the copy of it
// taken before it is overwritten. Nothing is drawn here. Types other than text and ASS answer 0
// with len 0.
int32_t LqSubtitleManager::TakeSubData(const LQ_SVR_SO_SUBTITLE_INFO_S* info, uint8_t* buf,
                                       int& len) {
    if (GetDeselect() > 0) {
        len = 0;
        return 0;
    }
    if (info->eType != LQ_SVR_SUBTITLE_ASS) {
        ReleaseAssHandle();
    }
    const int capacity = len;
    if (info->eType == LQ_SVR_SUBTITLE_TEXT) {
        const LQ_SVR_SO_TEXT_S& text = info->unSubtitleParam.stText;
        if (text.u32Len == 0) {
            ALOGE("[%d][%s:%d]: the length of text is 0!", mInstIndex, __FUNCTION__, __LINE__);
            return -1;
        }
        if (text.pu8Data == nullptr) {
            return -1;
        }
        // Zeroing the full capacity also provides the terminator, as at most capacity - 1 bytes
        // follow: 10 bytes of text in a buffer of 8 give 7 bytes and a zero.
        memset(buf, 0, capacity);
        const int n = static_cast<int>(std::min<uint64_t>(text.u32Len, capacity - 1));
        memcpy(buf, text.pu8Data, n);
        len = n;
        return 0;
    }
    if (info->eType != LQ_SVR_SUBTITLE_ASS) {
        len = 0;
        return 0;
    }
    len = 0;
    AssDialogText dialog;
    if (ParseAssDialog(info, dialog) != 0 || dialog.text == nullptr) {
        return 0;
    }
    memset(buf, 0, std::min(capacity, kSubTextMax));
    // ParseAssDialog answers 0 for an unusable dialog too, so the length may be zero or negative;
    // the lower bound keeps it from becoming a huge memcpy size. The kSubTextMax - 1 bound keeps
    // the terminator inside the part zeroed above.
    const int n = std::max(0, std::min({static_cast<int>(dialog.length), kSubTextMax - 1,
                                        capacity - 1}));
    memcpy(buf, dialog.text, n);
    len = n;
    return 0;
}

// ---- ASS items

LqSubtitleManager::AssDialogText::~AssDialogText() {
    // Runs on every path out of the callers, including those where no text was obtained; free
    // accepts null.
    free(text);
    LQ_SO_SUBTITLE_ASS_FreeDialog(&dialog);
}

// Answers -1 only when no parse handle can be made. A dialog that fails to parse is logged and
// still answers 0, so callers must test the text and the length themselves.
int32_t LqSubtitleManager::ParseAssDialog(const LQ_SVR_SO_SUBTITLE_INFO_S* info,
                                          AssDialogText& out) {
    LQ_SO_SUBTITLE_ASS_PARSE_HANDLE handle;
    {
        Guard lock(mSubLock);
        if (mAssHandle == nullptr) {
            LQ_SO_SUBTITLE_ASS_PARSE_HANDLE made = nullptr;
            if (LQ_SO_SUBTITLE_ASS_InitParseHand(&made) != 0 || made == nullptr) {
                ALOGE("[%d][%s:%d] LQ_SO_SUBTITLE_ASS_InitParseHand failed", mInstIndex,
                      __FUNCTION__, __LINE__);
                return -1;
            }
            // Stored only after a successful creation, so a failed attempt leaves the member null
            // and the next item tries again.
            mAssHandle = made;
        }
        handle = mAssHandle;
    }
    if (LQ_SO_SUBTITLE_ASS_StartParse(info, &out.dialog, handle) != 0) {
        ALOGW("[%d][%s:%d] LQ_SVR_SUBTITLE_ASS can't parse this ass file!", mInstIndex,
              __FUNCTION__, __LINE__);
    } else if (LQ_SO_SUBTITLE_ASS_GetDialogText(out.dialog, &out.text, &out.length) != 0 ||
               out.text == nullptr || out.length <= 0) {
        ALOGW("[%d][%s:%d] LQ_SVR_SUBTITLE_ASS can't parse this Dialog!", mInstIndex,
              __FUNCTION__, __LINE__);
    }
    return 0;
}

// ---- posts

int LqSubtitleManager::PostBuffer(int draw) {
    // Before the first item arrives there is nothing on the surface to replace or clear, so no
    // buffer is taken from it.
    if (!mShown) {
        ALOGI("[%d][%s:%d]: subtitle isn't showed, no need to reset and load!", mInstIndex,
              __FUNCTION__, __LINE__);
        return 0;
    }
    // Held from dequeue to queue, because the slot tables and the locked buffer describe one post
    // at a time. PostBufferProc takes mSubLock inside it; a caller that already holds mSubLock
    // would reverse that order and could deadlock with another post.
    SurfaceGuard lock(mSurfaceLock);
    PostBufferProc(draw);
    return 0;
}

bool LqSubtitleManager::HasSubSurface() {
    SurfaceGuard lock(mSurfaceLock);
    return mProducer != nullptr;
}

int LqSubtitleManager::ReDraw() {
    if (mInitialized && GetDisable() == 0) {
        return PostBuffer(1);
    }
    return 0;
}

void LqSubtitleManager::ClearLastBuffer() {
    Guard lock(mSubLock);
    // The last post's buffer went back to the surface with its queue: it is not written any
    // more. What it showed is forgotten, and the next post clears its whole canvas.
    if (Bitmap() != nullptr) {
        if (GetDisable() > 0) {
            Bitmap()->UpdateOldSolution(0, 0);
        }
        Bitmap()->UpdateOldPos(0, 0, 0, 0);
    }
}

// The surface part runs once for each initialisation, as mInitialized is dropped first; a repeated
// call only releases the ASS handle. Disabling comes before the data is cleared, so that other
// threads' draws are held back meanwhile.
void LqSubtitleManager::CleanSubMem() {
    if (mInitialized) {
        mInitialized = false;
        SetDisableSubtitle(1);
        ClearSubDataList();
        SurfaceGuard lock(mSurfaceLock);
        // The surface is left empty: a cleared buffer goes only where the last post may show
        // something.
        if (mSurfaceMayShow) {
            // Called directly because PostBuffer would lock mSurfaceLock a second time. The
            // producer must still be set here, so it is let go only afterwards.
            PostBufferProc(0);
        }
        mProducer.clear();
    }
    ReleaseAssHandle();
}

// Posts one buffer: draw 1 renders the current content, 0 leaves it cleared. The caller holds
// mSurfaceLock. Once LockNativeWindow has succeeded, every path reaches UnlockNativeWindow, even
// for an unsupported format; otherwise the buffer would stay marked as locked and later posts
// would be refused.
void LqSubtitleManager::PostBufferProc(int draw) {
    if (mProducer == nullptr) {
        return;
    }
    SubtitleSurfaceBuffer buffer;
    if (LockNativeWindow(buffer) != 0) {
        return;
    }
    // The settings and the content stay as they are for the draw, which only writes into the
    // mapped buffer; the calls to the client's producer before and after it are made without
    // that lock, so a slow consumer never holds up a setting.
    {
        Guard settings(mSubLock);
        if (buffer.format != static_cast<uint32_t>(kSubPixelFormatRgba8888)) {
            ALOGW("[%d][%s:%d]: unsupport format(%d)!", mInstIndex, __FUNCTION__, __LINE__,
                  static_cast<int>(buffer.format));
        } else {
            // The slot's record holds for the buffer it was made with only.
            SlotCanvas& canvas = mSlotCanvas[mLockedSlot];
            if (canvas.buffer != mLockedBuffer.get() || canvas.pixels != buffer.pixels ||
                canvas.stride != buffer.stride || canvas.height != buffer.height ||
                canvas.format != buffer.format) {
                // A fresh record knows nothing of the pixels, so the draw cannot rely on rows left
                // by another buffer that used the same slot.
                canvas = SlotCanvas{};
                canvas.buffer = mLockedBuffer.get();
                canvas.pixels = buffer.pixels;
                canvas.stride = buffer.stride;
                canvas.height = buffer.height;
                canvas.format = buffer.format;
            }
            // The stride, not the visible width, is passed as the row length, because rows in
            // memory are stride pixels apart. Content is drawn only if this setup succeeds.
            if (ResetSubtitleConfig(static_cast<int>(buffer.stride),
                                    static_cast<int>(buffer.height), buffer.pixels,
                                    buffer.address, kSubPixelFormatRgba8888,
                                    &canvas.record) == 0 &&
                draw == 1) {
                LoadBmpToBuffer(0);
            }
        }
        // The mapped address ends with the unlock below, so the pointer to it has to be dropped
        // first.
        ForgetDrawBuffer();
    }
    if (UnlockNativeWindow() == 0) {
        // Changed only when the surface took the buffer; after a failed queue the earlier picture
        // may still be showing. CleanSubMem uses this to decide whether a clearing post is needed.
        mSurfaceMayShow = draw == 1;
    }
}

// Gives a dequeued slot back undisplayed; without this, each failed post would keep one buffer
// from the queue. A fence that cannot be converted is replaced by none. Failure is only logged, as
// the callers are already on an error path.
void LqSubtitleManager::CancelSlot(int slot, const sp<Fence>& fence) {
    HFenceWrapper wrapper;
    if (!B2h(fence, &wrapper)) {
        wrapper.Set(nullptr);
    }
    Return<bq::Status> ret = mProducer->cancelBuffer(slot, wrapper.GetHandle());
    if (!ret.isOk() || static_cast<bq::Status>(ret) != bq::Status::OK) {
        ALOGE("[%d][%s:%d]: cancelBuffer(%d) failed", mInstIndex, __FUNCTION__, __LINE__, slot);
    }
}

// On success the slot is in range and its fence has signalled, so the buffer may be written.
// Failures after the range check cancel the slot here, so the caller has nothing to give back.
int LqSubtitleManager::DequeueBuffer(int& slot, sp<Fence>& fence, bool& reallocate) {
    bq::IGraphicBufferProducer::DequeueBufferInput input{};
    // Width and height 0 ask the queue for its default buffer size, which the consumer side sets.
    input.width = 0;
    input.height = 0;
    input.format = kSubPixelFormatRgba8888;
    input.usage = kSubDequeueUsage;
    status_t status = kStatusFailed;
    bool statusOk = false;
    bool fenceOk = false;
    slot = -1;
    reallocate = false;
    Return<void> ret = mProducer->dequeueBuffer(
            input, [&](bq::Status hStatus, int32_t hSlot, const hidl_handle& hFence,
                       const bq::IGraphicBufferProducer::DequeueBufferOutput& output) {
                ALOGD("%s:%d dequeueBuffer lambda hStatus:%d", __FUNCTION__, __LINE__,
                      static_cast<int>(hStatus));
                slot = hSlot;
                reallocate = output.bufferNeedsReallocation;
                statusOk = H2b(hStatus, status);
                fenceOk = H2b(hFence, fence);
            });
    // Covers a status that did not convert as well as a callback that never ran, since statusOk
    // starts out false.
    if (!statusOk) {
        status = -22;
    }
    if (!ret.isOk() || status != 0) {
        ALOGE("[%d][%s:%d]: cannot dequeue buffer %d", mInstIndex, __FUNCTION__, __LINE__,
              ret.isOk() ? status : kStatusFailed);
        return kStatusFailed;
    }
    // Slot numbers come from another process: only 0..63 name a slot of ours.
    if (slot < 0 || slot >= kSubSurfaceSlots) {
        ALOGE("[%d][%s:%d]: cannot dequeue buffer, invalid slot %d", mInstIndex, __FUNCTION__,
              __LINE__, slot);
        return kStatusFailed;
    }
    // Checked after the slot number, because cancelling needs a valid one. No usable fence came
    // with the buffer, so it is returned with an empty one.
    if (!fenceOk) {
        ALOGE("[%d][%s:%d]: Invalid fence received from dequeueBuffer.", mInstIndex,
              __FUNCTION__, __LINE__);
        fence.clear();
        CancelSlot(slot, fence);
        return kStatusFailed;
    }
    // The fence signals when the previous user has finished with the buffer. If that takes longer
    // than kFenceWaitMs, this post is given up and the slot returned, rather than blocking while
    // the surface lock is held.
    const status_t wait = fence->wait(kFenceWaitMs);
    if (wait != OK) {
        ALOGE("[%d][%s:%d]: buffer fence wait error %d", mInstIndex, __FUNCTION__, __LINE__, wait);
        CancelSlot(slot, fence);
        return kStatusFailed;
    }
    return 0;
}

// Makes mSlots[slot] hold the buffer behind a dequeued slot. The producer is asked only for a slot
// not seen before or one flagged for reallocation; otherwise the buffer from an earlier post is
// reused. Each failure cancels the slot before returning.
int LqSubtitleManager::RequestBuffer(int slot, bool reallocate, const sp<Fence>& fence) {
    if (mSlots[slot] != nullptr && !reallocate) {
        return 0;
    }
    // A new or re-allocated buffer: nothing is known of what it holds.
    mSlotCanvas[slot] = SlotCanvas{};
    if (mSlots[slot] == nullptr) {
        mSlots[slot] = new (std::nothrow) GraphicBuffer();
        if (mSlots[slot] == nullptr) {
            CancelSlot(slot, fence);
            return -12;
        }
    }
    status_t status = kStatusFailed;
    sp<GraphicBuffer> filled;
    Return<void> ret = mProducer->requestBuffer(
            slot, [&](bq::Status hStatus, const bq::HardwareBuffer& hBuffer, uint32_t) {
                if (!H2b(hStatus, status)) {
                    status = -22;
                } else if (status == 0 && !H2b(hBuffer, filled)) {
                    status = -22;
                }
            });
    if (!ret.isOk()) {
        ALOGE("[%d][%s:%d]: requestBuffer failed ret error", mInstIndex, __FUNCTION__, __LINE__);
        // Emptied so that the next dequeue of this slot requests the buffer again instead of
        // taking the early return with an unusable one.
        mSlots[slot].clear();
        CancelSlot(slot, fence);
        return kStatusFailed;
    }
    if (status != 0 || filled == nullptr) {
        ALOGE("[%d][%s:%d]: requestBuffer failed status error", mInstIndex, __FUNCTION__,
              __LINE__);
        mSlots[slot].clear();
        CancelSlot(slot, fence);
        return kStatusFailed;
    }
    mSlots[slot] = filled;
    return 0;
}

// Finds the word that identifies the buffer's memory to the drawing code: the first descriptor in
// interface mode 1, otherwise a fixed position in the handle. All bits set means that the handle
// has no such word.
uintptr_t LqSubtitleManager::AddressWord(const sp<GraphicBuffer>& buffer) const {
    const native_handle_t* handle = buffer->handle;
    if (handle == nullptr) {
        return static_cast<uintptr_t>(-1);
    }
    if (mMemInterfaceMode == 1) {
        return handle->numFds > 0 ? static_cast<uintptr_t>(static_cast<uint32_t>(handle->data[0]))
                                  : static_cast<uintptr_t>(-1);
    }
    // The allocator's word at byte 80 of the handle (data[17]); a shorter handle has none.
    constexpr int kWordIndex = (80 - static_cast<int>(sizeof(native_handle_t))) / 4;
    // The three-int handle header takes 12 bytes, so the index is (80 - 12) / 4 = 17 and at least
    // 18 words are needed. A handle of 2 descriptors and 15 ints ends at data[16] and is turned
    // down.
    if (handle->numFds + handle->numInts <= kWordIndex) {
        return static_cast<uintptr_t>(-1);
    }
    // The step through uint32_t prevents sign extension: 0x80000000 stays that value in a 64-bit
    // word instead of gaining 32 leading one bits.
    return static_cast<uintptr_t>(static_cast<uint32_t>(handle->data[kWordIndex]));
}

// Dequeues, requests, checks and maps one buffer, and describes it in the argument, which stays
// empty on failure. Only one buffer may be locked at a time. The members that mark it as locked
// are set after the last step that can fail, so a failure leaves nothing to unlock.
int LqSubtitleManager::LockNativeWindow(SubtitleSurfaceBuffer& buffer) {
    buffer = SubtitleSurfaceBuffer{};
    if (mLockedBuffer != nullptr) {
        ALOGE("[%d][%s:%d]: error native window already locked", mInstIndex, __FUNCTION__,
              __LINE__);
        return kStatusInvalid;
    }
    if (mProducer == nullptr) {
        ALOGE("[%d][%s:%d]: native window is invalid", mInstIndex, __FUNCTION__, __LINE__);
        return kStatusInvalid;
    }
    int slot = -1;
    sp<Fence> fence;
    bool reallocate = false;
    int ret = DequeueBuffer(slot, fence, reallocate);
    if (ret != 0) {
        return ret;
    }
    ret = RequestBuffer(slot, reallocate, fence);
    if (ret != 0) {
        return ret;
    }
    // A separate strong reference, so the buffer can still be used when its slot entry is cleared.
    sp<GraphicBuffer> graphic = mSlots[slot];
    // The whole canvas (stride x height) is cleared and drawn: the buffer's memory must hold
    // it, whatever the client's producer said the buffer is.
    if (graphic->getWidth() > graphic->getStride() ||
        !HandleCoversPixels(graphic->handle, graphic->getStride(), graphic->getHeight(),
                            graphic->getPixelFormat())) {
        ALOGE("[%d][%s:%d]: buffer of slot %d is smaller than %ux%u", mInstIndex, __FUNCTION__,
              __LINE__, slot, graphic->getStride(), graphic->getHeight());
        // Dropping the entry and its canvas record makes a later post request this slot's buffer
        // afresh.
        mSlots[slot].clear();
        mSlotCanvas[slot] = SlotCanvas{};
        CancelSlot(slot, fence);
        return kStatusFailed;
    }
    void* pixels = nullptr;
    const status_t lockRet = graphic->lock(
            kSubLockUsage, Rect(0, 0, graphic->getWidth(), graphic->getHeight()), &pixels);
    if (lockRet != OK || pixels == nullptr) {
        ALOGE("[%d][%s:%d]: lock error(%x)", mInstIndex, __FUNCTION__, __LINE__, lockRet);
        // The slot goes back to the surface, or every failed lock would keep one.
        CancelSlot(slot, fence);
        return kStatusFailed;
    }
    // Keeps the buffer alive while it is mapped and marks the window as locked until
    // UnlockNativeWindow clears it.
    mLockedBuffer = graphic;
    mLockedSlot = slot;
    buffer.width = graphic->getWidth();
    buffer.height = graphic->getHeight();
    buffer.stride = graphic->getStride();
    buffer.format = static_cast<uint32_t>(graphic->getPixelFormat());
    buffer.pixels = static_cast<uint8_t*>(pixels);
    buffer.address = AddressWord(graphic);
    return 0;
}

// Ends the mapping and hands the buffer to the surface for display. Answers 0 only if the surface
// accepted it; PostBufferProc relies on that to know what may be visible.
int LqSubtitleManager::UnlockNativeWindow() {
    if (mLockedBuffer == nullptr) {
        ALOGE("[%d][%s:%d]: UnlockNativeWindow, unlocked buffer failed", mInstIndex,
              __FUNCTION__, __LINE__);
        return kStatusInvalid;
    }
    if (mProducer == nullptr) {
        ALOGE("[%d][%s:%d]: UnlockNativeWindow, mNativeWindow is invalid", mInstIndex,
              __FUNCTION__, __LINE__);
        return kStatusInvalid;
    }
    // A failed unlock is only logged: the slot still has to go back to the surface, so queueing
    // continues.
    if (mLockedBuffer->unlock() != OK) {
        ALOGE("[%d][%s:%d]: failed unlocking buffer", mInstIndex, __FUNCTION__, __LINE__);
    }
    bq::IGraphicBufferProducer::QueueBufferInput input{};
    input.timestamp = systemTime(SYSTEM_TIME_MONOTONIC);
    input.isAutoTimestamp = false;
    input.dataSpace = 0;
    input.crop = bq::Rect{0, 0, 0, 0};
    input.scalingMode = 0;
    input.transform = 0;
    input.stickyTransform = 0;
    // No fence is needed, since the pixels were written by the CPU and those writes are over
    // before the buffer is queued.
    input.fence = hidl_handle();
    // This inverted rectangle is Android's invalid rect, which as surface damage means that the
    // whole buffer changed.
    input.surfaceDamage = hidl_vec<bq::Rect>{bq::Rect{0, 0, -1, -1}};
    input.getFrameTimestamps = false;
    // Copied because mLockedSlot is reset before the failure path below needs the number for
    // CancelSlot.
    const int slot = mLockedSlot;
    status_t status = kStatusFailed;
    Return<void> ret = mProducer->queueBuffer(
            slot, input,
            [&](bq::Status hStatus, const bq::IGraphicBufferProducer::QueueBufferOutput&) {
                if (!H2b(hStatus, status)) {
                    status = -22;
                }
            });
    // Reset whether or not the surface took the buffer; a leftover reference would make each later
    // LockNativeWindow fail as already locked.
    mLockedBuffer.clear();
    mLockedSlot = -1;
    if (!ret.isOk() || status != 0) {
        ALOGE("[%d][%s:%d]: cannot queue buffer %d", mInstIndex, __FUNCTION__, __LINE__,
              ret.isOk() ? status : kStatusFailed);
        // A buffer the surface did not take stays ours: hand it back.
        CancelSlot(slot, nullptr);
        return kStatusFailed;
    }
    return 0;
}

}  // namespace android
