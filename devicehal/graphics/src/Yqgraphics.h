// The graphics HAL service object: overlay layers, the client callback and the forwarding of
// the raw video, window, resource-manager and capture methods.
#pragma once

#include <android/hardware/graphics/mapper/2.0/IMapper.h>
#include <vendor/veltrix/hardware/yqgraphics/1.0/IGraphics.h>

#include <memory>
#include <mutex>
#include <unordered_map>

class OverlayAdapter;

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqgraphics {
namespace V1_0 {
namespace implementation {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_handle;
using ::android::hardware::Return;

class Yqgraphics;

class YqgraphicsDeathRecipient : public ::android::hardware::hidl_death_recipient {
public:
    explicit YqgraphicsDeathRecipient(Yqgraphics* owner) : mOwner(owner) {}
    void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) override;

private:
    // Weak: the service owns the recipient, and a strong reference back would keep both alive.
    wp<Yqgraphics> mOwner;
};

class Yqgraphics : public IGraphics {
public:
    Yqgraphics();

    Return<uint32_t> voInit(uint32_t width, uint32_t height) override;
    Return<uint32_t> voDeinit() override;
    Return<uint32_t> voWindowSetting(uint32_t width, uint32_t height) override;
    Return<uint32_t> voDoFramex(uint32_t width, uint32_t height, uint32_t stride,
                                uint32_t physAddr) override;
    Return<uint32_t> voSetSyncAttr(uint32_t mode, int32_t value0, int32_t value1) override;
    Return<uint32_t> voGetFormat() override;
    Return<uint32_t> voDoFramexSync() override;
    Return<uint32_t> voRM_Register() override;
    Return<uint32_t> voRM_unregister() override;
    Return<uint32_t> voRM_AcquireResource() override;
    Return<int32_t> SetCallback(const sp<IGraphicsCallback>& callback) override;
    Return<uint32_t> sfVoInit() override;
    Return<uint32_t> sfVoDeinit() override;
    Return<uint32_t> sfVoSetWindowEnable(uint32_t window, bool enable) override;
    Return<uint32_t> sfVoDestroyWindow(uint32_t window) override;
    Return<uint32_t> sfScreencapvideo(uint32_t mode, uint32_t width, uint32_t height,
                                      uint32_t physAddr) override;
    Return<void> PresentOverlay(const YqLayer& layer, bool flag, PresentOverlay_cb _hidl_cb) override;
    Return<int32_t> SetOverlayPosition(int32_t layer, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom) override;
    Return<int32_t> SetOverlayCrop(int32_t layer, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom) override;
    Return<int32_t> SetOverlayTransform(int32_t layer, uint32_t transform) override;
    Return<void> CloseOverlay(int32_t layer) override;
    Return<uint32_t> SetSecureLayerFlag(bool hasSecureLayer) override;

    // The death of a registered callback's client; only the current callback's death counts.
    void onCallbackDied(const wp<::android::hidl::base::V1_0::IBase>& who);

private:
    using IMapper = ::android::hardware::graphics::mapper::V2_0::IMapper;
    const native_handle* ImportBuffer(const native_handle* raw);
    void FreeBuffer(const native_handle* buffer);
    std::shared_ptr<OverlayAdapter> adapterLocked(int32_t layer);
    // Steps of PresentOverlay under the lock; `fence` receives the adapter's release fence.
    uint32_t presentLocked(const YqLayer& layer, bool flag, int& fence);
    // The layer's position (or crop) through its adapter; the failure value without one.
    int32_t applyRect(bool crop, int32_t layer, int32_t left, int32_t top, int32_t right,
                      int32_t bottom);

    sp<IMapper> mMapper;
    std::mutex mLock;  // the three layer maps and the callback
    std::unordered_map<int32_t, std::shared_ptr<OverlayAdapter>> mAdapters;
    std::unordered_map<int32_t, const native_handle*> mBuffers;
    std::unordered_map<int32_t, bool> mFirstQueued;
    const int32_t mFailure = -1;
    sp<IGraphicsCallback> mCallback;
    sp<YqgraphicsDeathRecipient> mDeathRecipient;
};

extern "C" IGraphics* HIDL_FETCH_IGraphics(const char* name);

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqgraphics
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
