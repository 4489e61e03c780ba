/*
 * Implements the graphics HAL service: it forwards raw video, freeze-window, resource and capture
 * calls to plain functions, and manages overlay layers and one client callback itself. The video
 * output lives in file-level state with its own locks, so instances of this class share it, while
 * mLock guards the callback and the per-layer maps. A layer comes into being with its first
 * PresentOverlay, which imports and prepares the buffer but holds it back. SetOverlayTransform
 * queues that held buffer; later presents queue directly, and CloseOverlay drops everything kept
 * for the layer. When the registered client dies, the video output is shut down.
 */
#include "Yqgraphics.h"

#include <android/log.h>
#include <cutils/native_handle.h>

#include <hidl/HidlBinderSupport.h>
#include <unistd.h>

#include <new>

#include "OverlayAdapter.h"
#include "Screencap.h"
#include "VideoOutput.h"
#include "qv_kap_disp.h"

#define LOG_TAG_GFX "YqgraphicsService"
#define GLOG(prio, ...) __android_log_print(prio, LOG_TAG_GFX, __VA_ARGS__)

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqgraphics {
namespace V1_0 {
namespace implementation {

using ::android::hardware::Void;
using ::android::hidl::base::V1_0::IBase;

void YqgraphicsDeathRecipient::serviceDied(uint64_t, const wp<IBase>& who) {
    GLOG(ANDROID_LOG_ERROR, "Yqgraphics: serviceDied");
    // The recipient does not keep the service alive: promote gives null once the service is gone,
    // and a late notification then does nothing.
    sp<Yqgraphics> owner = mOwner.promote();
    if (owner != nullptr) owner->onCallbackDied(who);
}

Yqgraphics::Yqgraphics() {
    mMapper = IMapper::getService("default");
    // A missing mapper does not stop construction. The video calls work without it; ImportBuffer
    // then answers null and FreeBuffer does nothing.
    if (mMapper == nullptr) GLOG(ANDROID_LOG_ERROR, "%s: cannnot acccess graphics mapper HAL!", "Yqgraphics");
    mDeathRecipient = new YqgraphicsDeathRecipient(this);
}

// ---- raw video output, windows, resource manager, capture

Return<uint32_t> Yqgraphics::voInit(uint32_t width, uint32_t height) {
    int32_t ret = init(width, height);
    // Runs on every call, even after a failed init. Once a worker exists it answers -1 and starts
    // no second one, so its result is ignored. The worker must be up before frames arrive:
    // messages posted without a looper are dropped, and queued frames would never be taken back.
    worker_thread_init();
    return static_cast<uint32_t>(ret);
}

Return<uint32_t> Yqgraphics::voDeinit() {
    vo_deinit();
    return 0;
}

Return<uint32_t> Yqgraphics::voWindowSetting(uint32_t width, uint32_t height) {
    // Replaces a window that is already up, which also ends its session and resets the frame
    // count. SDK failures reach only the log, since the answer is 0 either way.
    vo_window_setting(width, height);
    return 0;
}

Return<uint32_t> Yqgraphics::voDoFramex(uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t physAddr) {
    GLOG(ANDROID_LOG_INFO, "Yqgraphics voDoFramex [%d,%d,%d,%d]", width, height, stride, physAddr);
    // A frame outside the media memory that clients may name is refused, and says so; an SDK
    // failure to queue is answered 0, as before.
    if (vo_do_framex(width, height, stride, physAddr) == kFrameRefused) return static_cast<uint32_t>(-1);
    return 0;
}

// Ignores its arguments and changes no state.
Return<uint32_t> Yqgraphics::voSetSyncAttr(uint32_t, int32_t, int32_t) { return 1; }

Return<uint32_t> Yqgraphics::voGetFormat() {
    int32_t format = 0;
    // Answers a class for the panel size: 1280x720 gives 0, 1920x1080 gives 1, 3840x2160 gives 2
    // and 7680x4320 gives 4. Other sizes also give 0. The first answer is cached for the life of
    // the process.
    vo_get_format(&format);
    return static_cast<uint32_t>(format);
}

Return<uint32_t> Yqgraphics::voDoFramexSync() {
    // Blocks the calling thread in 1 ms steps while more than two frames are counted. It ends when
    // the worker takes frames back, or when the window is withdrawn, which sets the count to 0.
    vo_do_framex_sync();
    return 0;
}

Return<uint32_t> Yqgraphics::voRM_Register() { return static_cast<uint32_t>(RM_Register()); }

Return<uint32_t> Yqgraphics::voRM_unregister() {
    RM_unregister();
    return 0;
}

Return<uint32_t> Yqgraphics::voRM_AcquireResource() {
    // Registers with the resource manager first if that has not happened yet; a failed
    // registration is logged and the request is still made.
    return static_cast<uint32_t>(RM_AcquireResource());
}

// The four sfVo calls pass on 0 or -1, so a client sees a failure as 4294967295.
Return<uint32_t> Yqgraphics::sfVoInit() { return static_cast<uint32_t>(freezeInit()); }
Return<uint32_t> Yqgraphics::sfVoDeinit() { return static_cast<uint32_t>(freezeDeinit()); }
Return<uint32_t> Yqgraphics::sfVoSetWindowEnable(uint32_t window, bool enable) {
    return static_cast<uint32_t>(freezeSetWindowEnable(window, enable));
}
Return<uint32_t> Yqgraphics::sfVoDestroyWindow(uint32_t window) {
    return static_cast<uint32_t>(freezeDestroyWindow(window));
}

Return<uint32_t> Yqgraphics::sfScreencapvideo(uint32_t mode, uint32_t width, uint32_t height,
                                              uint32_t physAddr) {
    int32_t ret = Screencap::screencapVideo(CaptureInfoData{mode, width, height, physAddr});
    // 0 means that a snapshot was taken, not that the picture was converted: a failed conversion
    // is only logged. The -1 for no snapshot becomes 1 for the client.
    if (ret == 0) return 0;
    GLOG(ANDROID_LOG_ERROR, "captureScreen return error %d", ret);
    return 1;
}

Return<uint32_t> Yqgraphics::SetSecureLayerFlag(bool hasSecureLayer) {
    int32_t ret = QV_KAP_DISP_Init();
    if (ret != 0) GLOG(ANDROID_LOG_ERROR, "call QV_KAP_DISP_Init failed, Ret=%#x", static_cast<unsigned>(ret));
    // The flag goes to display 1, the same one the raw video output opens. Failures of the three
    // SDK calls show only in the log.
    ret = QV_KAP_DISP_SetSecureViewFlag(1, hasSecureLayer ? 1 : 0);
    GLOG(ANDROID_LOG_DEBUG, "QV_KAP_DISP_SetSecureViewFlag, hasSecureLayer: %d, ret: %d", hasSecureLayer, ret);
    ret = QV_KAP_DISP_DeInit();
    if (ret != 0) GLOG(ANDROID_LOG_ERROR, "call QV_KAP_DISP_DeInit failed, Ret=%#x", static_cast<unsigned>(ret));
    return 0;
}

// ---- client callback

Return<int32_t> Yqgraphics::SetCallback(const sp<IGraphicsCallback>& callback) {
    GLOG(ANDROID_LOG_INFO, "Yqgraphics: setCallback");
    std::lock_guard<std::mutex> g(mLock);
    // Compares binders rather than pointers, because one remote client can be represented by
    // different proxy objects.
    bool same = callback != nullptr && mCallback != nullptr &&
                ::android::hardware::getOrCreateCachedBinder(callback.get()) ==
                        ::android::hardware::getOrCreateCachedBinder(mCallback.get());
    if (callback != nullptr && !same) {
        // The new client is linked before the old one is unlinked, so a failed link leaves the
        // earlier callback registered and still watched.
        Return<bool> linked = callback->linkToDeath(mDeathRecipient, 0);
        if (!linked.isOk() || !static_cast<bool>(linked)) {
            GLOG(ANDROID_LOG_ERROR, "Yqgraphics: setCallback Failed to register death notification");
            return -1;
        }
        // The earlier client no longer owns the output: its death must not tear it down.
        if (mCallback != nullptr) mCallback->unlinkToDeath(mDeathRecipient);
    } else if (callback == nullptr && mCallback != nullptr) {
        GLOG(ANDROID_LOG_INFO, "Yqgraphics: unregister death notification");
        mCallback->unlinkToDeath(mDeathRecipient);
    }
    // For the same client the earlier proxy stays: the death link was made on that object, and
    // onCallbackDied compares against its address.
    if (!same) mCallback = callback;
    return 0;
}

void Yqgraphics::onCallbackDied(const wp<IBase>& who) {
    {
        std::lock_guard<std::mutex> g(mLock);
        // Guards against a notification already under way when SetCallback replaced or cleared the
        // callback. The pointer is only compared, so the dead object need not be promoted.
        if (mCallback == nullptr || who.unsafe_get() != static_cast<IBase*>(mCallback.get())) {
            GLOG(ANDROID_LOG_INFO, "Yqgraphics: a replaced callback died, output kept");
            return;
        }
        mCallback.clear();
    }
    // Called after mLock is released, so tearing down the window does not hold up callback and
    // overlay calls.
    voDeinit();
}

// ---- overlay layers

const native_handle* Yqgraphics::ImportBuffer(const native_handle* raw) {
    if (mMapper == nullptr) {
        GLOG(ANDROID_LOG_ERROR, "%s: mMapper is null!", "ImportBuffer");
        return nullptr;
    }
    const native_handle* out = nullptr;
    // The lambda runs before importBuffer returns, so capturing locals by reference works. If the
    // call never reaches the mapper, out stays null. The hidl_handle only borrows raw; the
    // imported handle is a separate one that must go back through FreeBuffer.
    mMapper->importBuffer(hidl_handle(raw), [&](IMapper::Error error, void* buffer) {
        if (error != IMapper::Error::NONE) GLOG(ANDROID_LOG_ERROR, "Failed to import buffer %p", raw);
        out = static_cast<const native_handle*>(buffer);
    });
    return out;
}

void Yqgraphics::FreeBuffer(const native_handle* buffer) {
    if (mMapper == nullptr || buffer == nullptr) return;
    mMapper->freeBuffer(const_cast<native_handle*>(buffer));
}

// Needs mLock held. Creates the layer's adapter on first use; a failed allocation stores nothing,
// so the next present tries again.
std::shared_ptr<OverlayAdapter> Yqgraphics::adapterLocked(int32_t layer) {
    auto it = mAdapters.find(layer);
    if (it != mAdapters.end()) return it->second;
    std::shared_ptr<OverlayAdapter> adapter;
    try {
        adapter = std::make_shared<OverlayAdapter>();
    } catch (const std::bad_alloc&) {
        adapter = nullptr;
    }
    if (adapter != nullptr) mAdapters[layer] = adapter;
    return adapter;
}

// Needs mLock held. For a new layer 3, the first present prepares the buffer and leaves fence at
// -1; SetOverlayTransform(3) then queues it; the second present frees that import, brings in its
// own buffer and queues it at once.
uint32_t Yqgraphics::presentLocked(const YqLayer& layer, bool flag, int& fence) {
    const int32_t id = layer.layerId;
    auto current = mBuffers.find(id);
    if (current != mBuffers.end() && current->second != nullptr) {
        FreeBuffer(current->second);
        current->second = nullptr;  // freed: never freed again on a later return path
    }
    std::shared_ptr<OverlayAdapter> adapter = adapterLocked(id);
    if (adapter == nullptr) {
        GLOG(ANDROID_LOG_ERROR, "The created OverlayAdpater has been set to be null");
        return static_cast<uint32_t>(mFailure);
    }
    const native_handle* buffer = ImportBuffer(layer.buffer.getNativeHandle());
    LayerInfo info;
    info.flag = flag;
    info.layerId = id;
    info.layerAttr = layer.layerAttr;
    info.buffer = buffer;
    int32_t ret = adapter->PrepareOverlayLayer(info);
    // Indexing inserts false for a new layer, which is what marks its first buffer as held back.
    bool& firstQueued = mFirstQueued[id];
    if (firstQueued) {
        // A buffer that could not be prepared is not queued, and the prepare error is what the
        // client gets.
        if (ret == 0) ret = adapter->QueueBuffer(buffer, fence);
    } else {
        GLOG(ANDROID_LOG_INFO, "delay send first overlay buffer until overlay position was set");
    }
    // Stored whatever the result, so the next present or CloseOverlay can free the import.
    mBuffers[id] = buffer;
    return static_cast<uint32_t>(ret);
}

Return<void> Yqgraphics::PresentOverlay(const YqLayer& layer, bool flag, PresentOverlay_cb _hidl_cb) {
    int fence = -1;
    uint32_t result;
    {
        std::lock_guard<std::mutex> g(mLock);
        result = presentLocked(layer, flag, fence);
    }
    // Answered once on every path, outside the lock (a passthrough caller may call back in).
    if (fence >= 0) {
        // Room for one descriptor and no integers, the form in which a fence travels in a handle.
        native_handle_t* h = native_handle_create(1, 0);
        if (h == nullptr) {
            _hidl_cb(result, hidl_handle());
        } else {
            h->data[0] = fence;
            _hidl_cb(result, hidl_handle(h));
            // Frees only the handle structure and leaves the descriptor open, hence the separate
            // close below, which also covers a failed native_handle_create.
            native_handle_delete(h);
        }
        close(fence);
    } else {
        _hidl_cb(result, hidl_handle());
    }
    return Void();
}

Return<int32_t> Yqgraphics::SetOverlayPosition(int32_t layer, int32_t left, int32_t top,
                                               int32_t right, int32_t bottom) {
    return applyRect(false, layer, left, top, right, bottom);
}

Return<int32_t> Yqgraphics::SetOverlayCrop(int32_t layer, int32_t left, int32_t top, int32_t right,
                                           int32_t bottom) {
    return applyRect(true, layer, left, top, right, bottom);
}

int32_t Yqgraphics::applyRect(bool crop, int32_t layer, int32_t left, int32_t top, int32_t right,
                              int32_t bottom) {
    const char* method = crop ? "SetOverlayCrop" : "SetOverlayPosition";
    std::lock_guard<std::mutex> g(mLock);
    auto it = mAdapters.find(layer);
    // Only a present creates a layer, so a rectangle sent before it is refused rather than
    // remembered. Setting a rectangle does not release a held first buffer either.
    if (it == mAdapters.end()) {
        GLOG(ANDROID_LOG_ERROR, "%s failed because layer %d is not exist", method, layer);
        return mFailure;
    }
    GLOG(ANDROID_LOG_INFO, "%s [%d,%d,%d,%d] for layer:%d", method, left, top, right, bottom, layer);
    OverlayRect rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return crop ? it->second->SetCrop(rect) : it->second->SetPosition(rect);
}

Return<int32_t> Yqgraphics::SetOverlayTransform(int32_t layer, uint32_t transform) {
    std::lock_guard<std::mutex> g(mLock);
    auto it = mAdapters.find(layer);
    if (it == mAdapters.end()) {
        GLOG(ANDROID_LOG_ERROR, "SetOverlayTransform failed because layer %d is not exist", layer);
        return mFailure;
    }
    GLOG(ANDROID_LOG_INFO, "SetOverlayTransform %d for layer:%d", transform, layer);
    int32_t result = it->second->SetTransform(transform);
    bool& firstQueued = mFirstQueued[layer];
    auto buffer = mBuffers.find(layer);
    // With no usable buffer the flag stays false, and a later transform call can still release the
    // first one.
    if (!firstQueued && buffer != mBuffers.end() && buffer->second != nullptr) {
        int fence = -1;
        it->second->QueueBuffer(buffer->second, fence);
        // This call has no way to hand a fence to the client, so the descriptor is closed here to
        // avoid leaking it.
        if (fence >= 0) close(fence);
        GLOG(ANDROID_LOG_INFO, "queue first overlay buffer after firstly SetOverlayTransform");
        firstQueued = true;
    }
    return result;
}

Return<void> Yqgraphics::CloseOverlay(int32_t layer) {
    std::lock_guard<std::mutex> g(mLock);
    auto it = mAdapters.find(layer);
    if (it == mAdapters.end()) {
        GLOG(ANDROID_LOG_ERROR, "CloseOverlay failed because layer %d is not exist", layer);
        return Void();
    }
    GLOG(ANDROID_LOG_INFO, "CloseOverlay layer %d", layer);
    mAdapters.erase(it);
    // A layer opened again under this number starts over, with its first buffer held until a
    // transform is set.
    mFirstQueued.erase(layer);
    auto buffer = mBuffers.find(layer);
    if (buffer != mBuffers.end()) {
        FreeBuffer(buffer->second);
        mBuffers.erase(buffer);
    }
    return Void();
}

// HIDL finds this function by its unmangled name when it loads the implementation library, so
// neither the name nor the C linkage may change. The instance name is ignored and each call makes
// a new service object.
extern "C" IGraphics* HIDL_FETCH_IGraphics(const char*) {
    GLOG(ANDROID_LOG_DEBUG, "impl HIDL_FETCH_IGraphics");
    return new Yqgraphics;
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqgraphics
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
