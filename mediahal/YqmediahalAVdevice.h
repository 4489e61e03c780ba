// The AV player sub-service: an adaptor onto the SDK's AV device table that also records
// which client created each AV handle and opened each injecter, keeps the codec context
// buffers the SDK reads, forwards AV events to the client's callback and releases what dead
// clients left behind.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include <hidl/HidlSupport.h>
#include <vendor/veltrix/hardware/yqandroidmediahal/2.0/IYqmediahalAVdevice.h>

#include "qv_devhal.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

// One AV handle of a client. Lives in low memory: the SDK gets the addresses of the codec
// buffer pairs in its 32-bit words.
struct AvHandleContextDat {
    uint32_t avHandle;     // 0: no AV handle
    int32_t clientPid;     // 0: no client
    uint32_t injecter[2];  // 0: empty
    QV_AV_CODEC_BUF_S codec[4];
};

constexpr int kAvRows = 50;

class YqmediahalAVdevice;

class MediaAVDeathRecipient : public hidl_death_recipient {
public:
    explicit MediaAVDeathRecipient(const sp<YqmediahalAVdevice>& av) : mAv(av) {}
    ~MediaAVDeathRecipient() override = default;
    void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) override;

private:
    wp<YqmediahalAVdevice> mAv;
};

// Receives the SDK's AV events (one instance per process).
class YqAVListener {
public:
    virtual ~YqAVListener() = default;
    virtual void Notify(uint32_t handle, uint32_t event, const hidl_vec<uint8_t>& payload);
};

class YqmediahalAVdevice : public IYqmediahalAVdevice {
public:
    YqmediahalAVdevice();
    ~YqmediahalAVdevice() override;

    Return<int32_t> AvInit() override;
    Return<int32_t> AvTerm() override;
    Return<int32_t> AvRegisterAudiolib(const hidl_string& libName) override;
    Return<void> AvCreate(const hidl_vec<uint8_t>& attr, AvCreate_cb _hidl_cb) override;
    Return<int32_t> AvDestroy(uint32_t av) override;
    Return<int32_t> AvEvtConfig(uint32_t av, const hidl_vec<uint8_t>& cfg) override;
    Return<int32_t> AvStartVideo(uint32_t av) override;
    Return<int32_t> AvStopVideo(uint32_t av) override;
    Return<int32_t> AvStartAudio(uint32_t av) override;
    Return<int32_t> AvStopAudio(uint32_t av) override;
    Return<int32_t> AvPause(uint32_t av) override;
    Return<int32_t> AvResume(uint32_t av) override;
    Return<int32_t> AvSetMetadataInfo(uint32_t av, const hidl_vec<uint8_t>& info) override;
    Return<void> AvInjectGetFreebuf(uint32_t av, uint32_t size, AvInjectGetFreebuf_cb _hidl_cb) override;
    Return<int32_t> AvInjectWriteComplete(uint32_t av, uint32_t length, int64_t time) override;
    Return<int32_t> AvInjectEsData(uint32_t av, const EsData& es, uint32_t flag) override;
    Return<int32_t> AvInjectMultiEsData(uint32_t av, const MultiEsData& m, uint32_t startOffset,
                                        uint32_t flag) override;
    Return<void> AvInjecterOpen(const hidl_vec<uint8_t>& attr, AvInjecterOpen_cb _hidl_cb) override;
    Return<int32_t> AvInjecterAttach(uint32_t injecter, uint32_t av) override;
    Return<int32_t> AvInjecterDetach(uint32_t injecter) override;
    Return<int32_t> AvInjecterClose(uint32_t injecter) override;
    Return<int32_t> AvSetBufMode(uint32_t av, uint32_t mode) override;
    Return<void> AvGetConfig(uint32_t av, AvGetConfig_cb _hidl_cb) override;
    Return<int32_t> AvSetConfig(uint32_t av, const hidl_vec<uint8_t>& config,
                                const hidl_vec<uint8_t>& extra1, const hidl_vec<uint8_t>& extra2,
                                const hidl_vec<uint8_t>& extra3,
                                const hidl_vec<uint8_t>& extra4) override;
    Return<int32_t> AvStop(uint32_t av) override;
    Return<int32_t> AvStart(uint32_t av) override;
    Return<void> AvGetStatus(uint32_t av, AvGetStatus_cb _hidl_cb) override;
    Return<int32_t> AvReset(uint32_t av, int64_t value) override;
    Return<int32_t> AvInvokeVcodec(uint32_t av, uint32_t cmd, uint32_t param0, uint32_t param1) override;
    Return<int32_t> AvInvokeSetStartRenderPos(uint32_t av, uint32_t cmd,
                                              const hidl_vec<uint8_t>& data) override;
    Return<void> AvFormatChange(uint32_t av, uint32_t in0, uint32_t in1,
                                AvFormatChange_cb _hidl_cb) override;
    Return<int32_t> AvSetCallback(const sp<IYqmediahalCallBack>& cb) override;
    Return<int32_t> AvSetAttr(uint32_t av, uint32_t attrId, const hidl_vec<uint8_t>& attr) override;
    Return<int32_t> AvAcquireUserBuf(uint32_t av, const hidl_vec<uint8_t>& buf, uint32_t arg) override;
    Return<void> AvAcquireFrame(uint32_t av, uint32_t param0, uint32_t param1,
                                AvAcquireFrame_cb _hidl_cb) override;
    Return<int32_t> AvReleaseFrame(uint32_t av, uint32_t arg, const hidl_vec<uint8_t>& frame) override;
    Return<void> AvSyncFrame(uint32_t av, const hidl_vec<uint8_t>& frame,
                             const hidl_vec<uint8_t>& sync, AvSyncFrame_cb _hidl_cb) override;
    Return<int32_t> AvReleaseUserBuf(uint32_t av, const hidl_vec<uint8_t>& buf, uint32_t arg) override;

    // One pass over the table: releases every row whose process is gone; true when a row
    // with a live process remains.
    bool CheckAndReleaseAvSource();
    // Forwards an AV event to the client's callback.
    void NotifyClient(uint32_t handle, uint32_t event, const hidl_vec<uint8_t>& payload);
    // The death notice of a callback: clears it when it is the current one, then a pass.
    void OnCallbackDied(const wp<::android::hidl::base::V1_0::IBase>& who);

    // The SDK's event function.
    static int32_t AvEvtConfigCallback(uint32_t handle, uint32_t event, const void* data);

    // ---- test seams
    // The reaper's pause between passes (default: 50 ms of real time).
    using ReaperWait = void (*)(uint32_t microseconds);
    static void SetReaperWaitForTest(ReaperWait wait);
    bool ReaperRunningForTest();
    AvHandleContextDat RowForTest(int index);
    sp<IYqmediahalCallBack> CallbackForTest();

protected:
    void onFirstRef() override;

private:
    static void* CheckClientFun(void* arg);
    bool ReleasePass(bool endReaperWhenNone);
    void StartReaperLocked();
    void EndReaperLocked();  // under mAvLock: the reaper's last log, then its mark cleared
    void ReleaseAvSourceById(AvHandleContextDat& row);
    int32_t StopLocked(uint32_t av);
    int32_t DestroyLocked(uint32_t av);
    int32_t InjecterCloseLocked(uint32_t injecter);
    int FindRowLocked(uint32_t av) const;
    static void FreeCodec(QV_AV_CODEC_BUF_S& buf);

    std::mutex mAvLock;           // the AV table mutex; taken before the resource manager's
    AvHandleContextDat* mRows;    // kAvRows rows in low memory
    bool mReaperRunning = false;  // under mAvLock
    pthread_t mReaperThread{};

    std::mutex mCallbackLock;
    sp<IYqmediahalCallBack> mCallback;
    sp<MediaAVDeathRecipient> mDeathRecipient;
};

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
