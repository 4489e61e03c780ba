// Subtitle manager of one player: the receiving end of the subtitle output module's draw and
// clear callbacks, and the producer side of the client's subtitle surface. Each post dequeues a
// buffer from the surface, draws the current content into it and queues it back under the
// surface lock; the settings lock is held only for the draw.
#pragma once

#include <android/hardware/graphics/bufferqueue/2.0/IGraphicBufferProducer.h>
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>
#include <utils/StrongPointer.h>

#include <atomic>
#include <cstdint>

#include <lq_so_subtitle_ass.h>
#include <lq_svr_so.h>

#include "SubtitleManager.h"

namespace android {

using HGraphicBufferProducer =
        ::android::hardware::graphics::bufferqueue::V2_0::IGraphicBufferProducer;

constexpr int kSubSurfaceSlots = 64;
constexpr uint64_t kSubDequeueUsage = 0x30;  // software write often
constexpr uint32_t kSubLockUsage = 0x33;     // software read and write often

struct SubSurfaceRect {
    int x = 0;
    int y = 0;
    int width = 1920;
    int height = 1080;
};

class LqSubtitleManager : public SubtitleManager {
public:
    explicit LqSubtitleManager(int instanceIndex);
    ~LqSubtitleManager() override;

    // Accepts the client's subtitle surface; only the first one is kept. -1 for none.
    int SetSubSurface(const sp<HGraphicBufferProducer>& surface, int viewType);

    // Callbacks of the subtitle output module; the user value names the manager (UserData).
    // A callback acts only on a manager that is alive, and holds it for the whole call: a
    // user value whose manager is gone, or is being destroyed, is refused like a null one.
    static int32_t SubOndraw(uintptr_t userData, const LQ_SVR_SO_SUBTITLE_INFO_S* info, void* arg);
    static int32_t SubOnclear(uintptr_t userData, void* arg);
    // Takes the text of an item instead of drawing it (len: buffer size in, bytes out).
    static int32_t GetSubData(uintptr_t userData, const LQ_SVR_SO_SUBTITLE_INFO_S* info,
                              uint8_t* buf, int& len);
    // Lets the media device initialisation scan the vendor fonts (done when the library is
    // loaded; again after LqMediaSystem::ResetForTest).
    static void RegisterFontLibProcs();
    // The user value to register the callbacks with: a token of the manager (never its
    // address, which a late callback could not check), 0 for none.
    static uintptr_t UserData(const LqSubtitleManager* manager) {
        return manager != nullptr ? manager->mToken : 0;
    }

    // One post: 1 draws the current content, 0 queues an empty buffer. Nothing happens before
    // the first draw callback.
    int PostBuffer(int draw);
    int ReDraw();
    // Makes sure that the next post starts from a clean canvas.
    void ClearLastBuffer();
    void CleanSubMem();

    // The client's subtitle surface was accepted.
    bool HasSubSurface();
    bool IsInitialized() const { return mInitialized; }
    bool IsShown() const { return mShown; }
    int64_t GetCurPgsClearTime() const { return mCurPgsClearTime; }
    SubSurfaceRect GetSubSurfaceRect();
    void SetSubSurfaceRect(const SubSurfaceRect& rect);

protected:
    // The manager can be named by its token from now on.
    void onFirstRef() override;

private:
    // The live manager that a user value names, held; null when there is none.
    static sp<LqSubtitleManager> FromUser(uintptr_t userData);

    int32_t SubOndrawType(const LQ_SVR_SO_SUBTITLE_INFO_S* info);
    int32_t SubOndrawText(const LQ_SVR_SO_SUBTITLE_INFO_S* info);
    int32_t SubOndrawAss(const LQ_SVR_SO_SUBTITLE_INFO_S* info);
    int32_t SubOndrawBitmap(const LQ_SVR_SO_SUBTITLE_INFO_S* info);
    int32_t OnClear(const LQ_SVR_SO_CLEAR_PARAM_S* param);
    int32_t TakeSubData(const LQ_SVR_SO_SUBTITLE_INFO_S* info, uint8_t* buf, int& len);
    void ReleaseAssHandle();

    // The dialogue of an ASS item and its text, both freed with it (whatever the parse gave).
    struct AssDialogText {
        LQ_SO_SUBTITLE_ASS_DIALOG_S* dialog = nullptr;
        uint8_t* text = nullptr;
        int32_t length = 0;
        AssDialogText() = default;
        AssDialogText(const AssDialogText&) = delete;
        AssDialogText& operator=(const AssDialogText&) = delete;
        ~AssDialogText();
    };
    // Parses an ASS item with the manager's parse handle (made on first use): -1 when there is
    // no handle; 0 otherwise, with the text null or empty when the item gave none.
    int32_t ParseAssDialog(const LQ_SVR_SO_SUBTITLE_INFO_S* info, AssDialogText& out);

    // Under the surface lock. One dequeue-draw-queue cycle: 1 draws the current content into
    // the cleared buffer, 0 queues it cleared.
    void PostBufferProc(int draw);
    int LockNativeWindow(SubtitleSurfaceBuffer& buffer);
    int DequeueBuffer(int& slot, sp<Fence>& fence, bool& reallocate);
    int RequestBuffer(int slot, bool reallocate, const sp<Fence>& fence);
    int UnlockNativeWindow();
    void CancelSlot(int slot, const sp<Fence>& fence);
    uintptr_t AddressWord(const sp<GraphicBuffer>& buffer) const;

    const uintptr_t mToken;
    // Serialises the cycles on the client's surface and guards the producer and the slots. It
    // is taken before the settings lock (mSubLock), never after it.
    std::mutex mSurfaceLock;
    std::atomic<bool> mInitialized{false};
    std::atomic<bool> mShown{false};
    std::atomic<int64_t> mCurPgsClearTime{-1};
    LQ_SO_SUBTITLE_ASS_PARSE_HANDLE mAssHandle = nullptr;
    sp<HGraphicBufferProducer> mProducer;
    sp<GraphicBuffer> mSlots[kSubSurfaceSlots];
    // What each slot's buffer holds from our posts, for the buffer it was recorded with.
    struct SlotCanvas {
        const GraphicBuffer* buffer = nullptr;
        uint8_t* pixels = nullptr;
        uint32_t stride = 0;
        uint32_t height = 0;
        uint32_t format = 0;
        SubtitleCanvasRecord record;
    };
    SlotCanvas mSlotCanvas[kSubSurfaceSlots];
    sp<GraphicBuffer> mLockedBuffer;
    int mLockedSlot = -1;
    // The last buffer the surface took was drawn (false before any and after a cleared one).
    bool mSurfaceMayShow = false;
    int32_t mMemInterfaceMode = 0;
    int mSurfaceLanguageType = 0;
    SubSurfaceRect mSurfaceRect;
};

}  // namespace android
