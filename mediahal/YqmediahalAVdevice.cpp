#include "YqmediahalAVdevice.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <hwbinder/IPCThreadState.h>

#include <atomic>
#include <new>
#include <set>
#include <utility>

#include "Adaptor.h"
#include "CallbackRegistration.h"
#include "ClientMemory.h"
#include "LowMemory.h"
#include "MediahalLog.h"
#include "Resmng.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using ::android::hidl::base::V1_0::IBase;
using yqmediahal::AddressWord;
using yqmediahal::ClearRecord;
using yqmediahal::LowAlloc;
using yqmediahal::LowFree;
using yqmediahal::MapClientMemory;
using yqmediahal::MappedMemory;
using yqmediahal::ReadWord;
using yqmediahal::RecordFrom;
using yqmediahal::RecordResult;
using yqmediahal::WriteWord;
using yqmediahal::ZeroByte;

namespace {

using Guard = std::lock_guard<std::mutex>;

// Shared by the whole process: stored by the constructor once getAVDevice succeeds and not reset
// afterwards. It is atomic because the methods load it without a lock.
std::atomic<const QV_DEVHAL_AV_S*> gAvTable{nullptr};

void DefaultReaperWait(uint32_t us) { usleep(us); }
std::atomic<YqmediahalAVdevice::ReaperWait> gReaperWait{DefaultReaperWait};

// 50000 microseconds are 50 ms, so the reaper makes up to about 20 passes a second while a client
// is alive.
constexpr uint32_t kReaperPeriodUs = 50000;

// The sub-service that AV events are forwarded to (the process has one).
std::mutex gTargetLock;
// A weak reference, so that the event path does not keep the sub-service alive; Notify has to
// promote it before use.
wp<YqmediahalAVdevice> gEventTarget;

std::once_flag gListenerOnce;
YqAVListener* gListener = nullptr;

// Record sizes of the AV attributes and where the codec context words sit in them.
constexpr size_t kConfigSize = sizeof(QV_AV_ATTR_S);
static_assert(kConfigSize == 592, "AV attribute record");
// Buffer 1 is described in the record itself by a length and an address word. The two Pair words
// instead hold the address of the row's descriptor 0 or 2, each followed in memory by its partner,
// 1 or 3.
constexpr size_t kLen1Word = 28;
constexpr size_t kPtr1Word = 32;
constexpr size_t kPair01Word = 36;
constexpr size_t kLen0Word = 40;
constexpr size_t kPair23Word = 80;
constexpr size_t kLen2Word = 84;

// The SDK callback gets a bare pointer without a length, so the number of bytes to copy has to
// come from the event id. For an id not listed here the size is 0, the data is not touched and the
// client gets an empty payload.
size_t PayloadSize(uint32_t event) {
    switch (event) {
        case QV_AV_EVT_FRAME_INFO: return sizeof(QV_AV_FRAME_INFO_S);
        case QV_AV_EVT_STREAM_INFO: return 36;
        case QV_AV_EVT_USER_DATA: return 48;
        default: return 0;
    }
}

pid_t CallingPid() { return ::android::hardware::IPCThreadState::self()->getCallingPid(); }

#define AV_DEV(nullLog)                                 \
    const QV_DEVHAL_AV_S* dev = gAvTable.load();        \
    if (dev == nullptr) {                               \
        nullLog;                                        \
        return -1;                                      \
    }
#define AV_NULL_LOG MH_LOG("[%s:%d] pstDevice_av is NULL", __func__, __LINE__)
#define AV_NULL_LOG_PLAIN MH_LOG("pstDevice_av is NULL")
#define AV_OP(op) MH_OP(op)
#define AV_FAIL_LOG(name, ret) MH_FAIL_LOG(name, ret)

// A region of an SDK ES record.
void SetRegion(QV_AV_ES_BUF_S& es, int i, uint8_t* addr, uint32_t len) {
    // An empty region gets a null address; otherwise it would carry the start of the region after
    // it.
    es.astRegion[i].pu8Addr = len != 0 ? addr : nullptr;
    es.astRegion[i].u32Len = len;
}

}  // namespace

// ------------------------------------------------------------------------ life cycle

YqmediahalAVdevice::YqmediahalAVdevice() {
    // The rows must lie in low memory because AvSetConfig writes the addresses of their codec
    // descriptors into single words of the SDK record.
    mRows = static_cast<AvHandleContextDat*>(LowAlloc(sizeof(AvHandleContextDat) * kAvRows));
    if (mRows == nullptr) {
        // Without low memory the table cannot be kept; the sub-service answers like one
        // without its SDK table.
        MH_LOG("[%s:%d] AV handle table allocation failed", __func__, __LINE__);
        return;
    }
    // LowAlloc returns raw memory, so each row is constructed in place before FindRowLocked or the
    // reaper reads it.
    for (int i = 0; i < kAvRows; ++i) new (&mRows[i]) AvHandleContextDat{};
    if (gAvTable.load() == nullptr) {
        const QV_DEVHAL_AV_S* t = getAVDevice();
        if (t == nullptr) {
            MH_LOG("[%s:%d] getAVDevice failed", __func__, __LINE__);
            return;
        }
        gAvTable.store(t);
    }
    yqmediahal::YqhalResmngInit();
}

YqmediahalAVdevice::~YqmediahalAVdevice() {
    // The reaper thread owns a strong reference, so it is not running any more when this is
    // reached. Only the codec buffers and the table are freed; no SDK handle is closed here.
    if (mRows == nullptr) return;
    for (int i = 0; i < kAvRows; ++i) {
        for (QV_AV_CODEC_BUF_S& b : mRows[i].codec) FreeCodec(b);
    }
    LowFree(mRows);
}

void YqmediahalAVdevice::onFirstRef() {
    Guard g(gTargetLock);
    // Done here and not in the constructor because a weak reference can be promoted only once a
    // strong one exists. If a second object were made, it would take over the events.
    gEventTarget = this;
}

void YqmediahalAVdevice::FreeCodec(QV_AV_CODEC_BUF_S& buf) {
    // Pointer and length are reset together, so a second call for the same descriptor passes
    // nullptr on instead of the freed address.
    LowFree(buf.pu8Data);
    buf.pu8Data = nullptr;
    buf.u32Len = 0;
}

int YqmediahalAVdevice::FindRowLocked(uint32_t av) const {
    // Rows without an AV handle hold 0, so a search for 0 would return one of them. The caller
    // must hold mAvLock for as long as it uses the index.
    if (av == 0 || mRows == nullptr) return -1;
    for (int i = 0; i < kAvRows; ++i) {
        if (mRows[i].avHandle == av) return i;
    }
    return -1;
}

// ------------------------------------------------------------------------ plain adaptors

Return<int32_t> YqmediahalAVdevice::AvInit() {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_init);
    int32_t ret = dev->av_init(dev, 0);
    AV_FAIL_LOG("av_init", ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvTerm() {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_term);
    int32_t ret = dev->av_term(dev);
    AV_FAIL_LOG("av_term", ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvRegisterAudiolib(const hidl_string& libName) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_register_audiolib);
    // The SDK gets a private copy that lives until the call returns; a name with an embedded zero
    // byte ends there.
    std::string name(libName.c_str());
    int32_t ret = dev->av_register_audiolib(dev, name.c_str());
    AV_FAIL_LOG("av_register_audiolib", ret);
    return ret;
}

// Generates the adaptors that take only an AV handle. The operation name serves three times: for
// the null check, for the call and, turned into a string, for the failure log.
#define AV_HANDLE_METHOD(method, op)                     \
    Return<int32_t> YqmediahalAVdevice::method(uint32_t av) { \
        AV_DEV(AV_NULL_LOG);                             \
        AV_OP(op);                                       \
        int32_t ret = dev->op(dev, av);                  \
        AV_FAIL_LOG(#op, ret);                           \
        return ret;                                      \
    }
AV_HANDLE_METHOD(AvStartVideo, av_start_video)
AV_HANDLE_METHOD(AvStopVideo, av_stop_video)
AV_HANDLE_METHOD(AvStartAudio, av_start_audio)
AV_HANDLE_METHOD(AvStopAudio, av_stop_audio)
AV_HANDLE_METHOD(AvPause, av_pause)
AV_HANDLE_METHOD(AvResume, av_resume)
AV_HANDLE_METHOD(AvStart, av_start)
#undef AV_HANDLE_METHOD

Return<int32_t> YqmediahalAVdevice::AvStop(uint32_t av) {
    AV_DEV(AV_NULL_LOG);
    // StopLocked reads no row, so it may run here without mAvLock as well as from the reaper,
    // which holds it.
    return StopLocked(av);
}

int32_t YqmediahalAVdevice::StopLocked(uint32_t av) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr) {
        AV_NULL_LOG;
        return -1;
    }
    AV_OP(av_stop);
    int32_t ret = dev->av_stop(dev, av);
    // The name is written out because __func__ would give StopLocked.
    if (ret != 0) MH_LOG("[%s:%d] av_stop failed:0x%x", "AvStop", __LINE__, ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvSetMetadataInfo(uint32_t av, const hidl_vec<uint8_t>& info) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_set_metadata_info);
    QV_AV_METADATA_INFO_S rec;
    // A record the client sent too short is refused before the SDK sees it. The same check guards
    // the other methods that take a record as bytes.
    if (!RecordFrom(info, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, info.size());
        return -1;
    }
    int32_t ret = dev->av_set_metadata_info(dev, av, &rec);
    AV_FAIL_LOG("av_set_metadata_info", ret);
    return ret;
}

Return<void> YqmediahalAVdevice::AvInjectGetFreebuf(uint32_t av, uint32_t size,
                                                    AvInjectGetFreebuf_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_inject_get_freebuf == nullptr) {
        AV_NULL_LOG_PLAIN;
        _hidl_cb(-1, 0, 0);
        return Void();
    }
    // Both start at 0, so the client gets defined values even if the SDK fails without writing
    // them. The address is unsigned and is widened with zeros, so 0x80000000 does not turn into a
    // value with the upper half set.
    uint32_t address = 0;
    int32_t extra = 0;
    int32_t ret = dev->av_inject_get_freebuf(dev, av, size, &address, &extra);
    AV_FAIL_LOG("av_inject_get_freebuf", ret);
    _hidl_cb(ret, static_cast<uint64_t>(address), extra);
    return Void();
}

Return<int32_t> YqmediahalAVdevice::AvInjectWriteComplete(uint32_t av, uint32_t length, int64_t time) {
    AV_DEV(AV_NULL_LOG_PLAIN);
    AV_OP(av_inject_write_complete);
    int32_t ret = dev->av_inject_write_complete(dev, av, length, time);
    AV_FAIL_LOG("av_inject_write_complete", ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvInjecterAttach(uint32_t injecter, uint32_t av) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_injecter_attach);
    int32_t ret = dev->av_injecter_attach(dev, injecter, av);
    AV_FAIL_LOG("av_injecter_attach", ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvInjecterDetach(uint32_t injecter) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_injecter_detach);
    int32_t ret = dev->av_injecter_detach(dev, injecter);
    AV_FAIL_LOG("av_injecter_detach", ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvSetBufMode(uint32_t av, uint32_t mode) {
    AV_DEV(AV_NULL_LOG);
    // Only modes 0 and 1 are passed on. The test precedes the operation check, so a bad mode is
    // reported as such even when the table lacks the operation.
    if (mode >= 2) {
        MH_LOG("[%s:%d] eBufMode is invalid:%u", __func__, __LINE__, mode);
        return -1;
    }
    AV_OP(av_set_buf_mode);
    int32_t ret = dev->av_set_buf_mode(dev, av, mode);
    AV_FAIL_LOG("av_set_buf_mode", ret);
    return ret;
}

Return<void> YqmediahalAVdevice::AvGetConfig(uint32_t av, AvGetConfig_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_get_config == nullptr) {
        AV_NULL_LOG;
        _hidl_cb(-1, ZeroByte());
        return Void();
    }
    QV_AV_ATTR_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->av_get_config(dev, av, &rec);
    AV_FAIL_LOG("av_get_config", ret);
    if (ret == 0) {
        // Addresses of this process mean nothing to the client.
        WriteWord(&rec, kLen1Word, 0);
        WriteWord(&rec, kPtr1Word, 0);
        WriteWord(&rec, kPair01Word, 0);
        WriteWord(&rec, kPair23Word, 0);
    }
    // RecordResult takes ret by address, so the vector is built in a statement of its own before
    // ret is read for the callback. Within one call the order of evaluation would be open. The
    // address words must also be blanked before this copy is made.
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<void> YqmediahalAVdevice::AvGetStatus(uint32_t av, AvGetStatus_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_get_status == nullptr) {
        AV_NULL_LOG;
        _hidl_cb(-1, ZeroByte());
        return Void();
    }
    QV_AV_STATUS_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->av_get_status(dev, av, &rec);
    AV_FAIL_LOG("av_get_status", ret);
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalAVdevice::AvReset(uint32_t av, int64_t value) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_reset);
    int32_t ret = dev->av_reset(dev, av, value);
    AV_FAIL_LOG("av_reset", ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvInvokeVcodec(uint32_t av, uint32_t cmd, uint32_t param0,
                                                   uint32_t param1) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_invoke);
    // The SDK takes one pointer per command, so the two parameters travel as consecutive words.
    // The array lives on the stack and is valid only until the call returns.
    uint32_t rec[2] = {param0, param1};
    int32_t ret = dev->av_invoke(dev, av, cmd, rec);
    if (ret != 0) MH_LOG("[%s:%d] av_invoke %u failed:0x%x", __func__, __LINE__, cmd, ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvInvokeSetStartRenderPos(uint32_t av, uint32_t cmd,
                                                              const hidl_vec<uint8_t>& data) {
    AV_DEV(AV_NULL_LOG_PLAIN);
    AV_OP(av_invoke);
    QV_AV_RENDER_POS_S rec;
    if (!RecordFrom(data, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, data.size());
        return -1;
    }
    int32_t ret = dev->av_invoke(dev, av, cmd, &rec);
    if (ret != 0) MH_LOG("[%s:%d] av_invoke %u failed:0x%x", __func__, __LINE__, cmd, ret);
    return ret;
}

Return<void> YqmediahalAVdevice::AvFormatChange(uint32_t av, uint32_t in0, uint32_t in1,
                                                AvFormatChange_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_format_change == nullptr) {
        AV_NULL_LOG;
        _hidl_cb(-1, in0, in1, 0);
        return Void();
    }
    uint8_t out = 0;
    // Both inputs are passed by address, so the client gets back whatever the SDK left in them,
    // together with the one-byte result. When the operation is missing they are echoed unchanged.
    int32_t ret = dev->av_format_change(dev, av, &in0, &in1, &out);
    AV_FAIL_LOG("av_format_change", ret);
    _hidl_cb(ret, in0, in1, out);
    return Void();
}

Return<int32_t> YqmediahalAVdevice::AvSetAttr(uint32_t av, uint32_t attrId, const hidl_vec<uint8_t>& attr) {
    AV_DEV(AV_NULL_LOG_PLAIN);
    if (dev->av_set_attr == nullptr) {
        MH_LOG("av_set_attr is NULL");
        return -1;
    }
    // The id decides which record type the bytes are read as. Supporting another id means adding
    // its own record type, not just letting the id through.
    if (attrId != QV_AV_ATTR_ID_LOW_DELAY) {
        MH_LOG("[%s:%d] unsupport av_set_attr enAttrID:%u", __func__, __LINE__, attrId);
        return -1;
    }
    QV_AV_LOW_DELAY_ATTR_S rec;
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        return -1;
    }
    int32_t ret = dev->av_set_attr(dev, av, attrId, &rec);
    if (ret != 0) MH_LOG("[%s:%d] av_set_attr %u failed:0x%x", __func__, __LINE__, attrId, ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvAcquireUserBuf(uint32_t av, const hidl_vec<uint8_t>& buf, uint32_t arg) {
    AV_DEV(AV_NULL_LOG_PLAIN);
    AV_OP(av_acquire_user_buf);
    QV_AV_USER_BUF_S rec;
    if (!RecordFrom(buf, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, buf.size());
        return -1;
    }
    // rec is a local copy, so changes the SDK makes to it do not reach the client; only the status
    // goes back.
    int32_t ret = dev->av_acquire_user_buf(dev, av, &rec, arg);
    AV_FAIL_LOG("av_acquire_user_buf", ret);
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvReleaseUserBuf(uint32_t av, const hidl_vec<uint8_t>& buf, uint32_t arg) {
    AV_DEV(AV_NULL_LOG_PLAIN);
    AV_OP(av_release_user_buf);
    QV_AV_USER_BUF_S rec;
    if (!RecordFrom(buf, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, buf.size());
        return -1;
    }
    int32_t ret = dev->av_release_user_buf(dev, av, &rec, arg);
    AV_FAIL_LOG("av_release_user_buf", ret);
    return ret;
}

Return<void> YqmediahalAVdevice::AvAcquireFrame(uint32_t av, uint32_t param0, uint32_t param1,
                                                AvAcquireFrame_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_acquire_frame == nullptr) {
        AV_NULL_LOG;
        _hidl_cb(-1, ZeroByte());
        return Void();
    }
    QV_AV_FRAME_INFO_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->av_acquire_frame(dev, av, param0, &rec, param1);
    AV_FAIL_LOG("av_acquire_frame", ret);
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalAVdevice::AvReleaseFrame(uint32_t av, uint32_t arg, const hidl_vec<uint8_t>& frame) {
    AV_DEV(AV_NULL_LOG_PLAIN);
    AV_OP(av_release_frame);
    QV_AV_FRAME_INFO_S rec;
    if (!RecordFrom(frame, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, frame.size());
        return -1;
    }
    int32_t ret = dev->av_release_frame(dev, av, arg, &rec);
    AV_FAIL_LOG("av_release_frame", ret);
    return ret;
}

Return<void> YqmediahalAVdevice::AvSyncFrame(uint32_t av, const hidl_vec<uint8_t>& frame,
                                             const hidl_vec<uint8_t>& sync, AvSyncFrame_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_sync_frame == nullptr) {
        AV_NULL_LOG;
        _hidl_cb(-1, ZeroByte());
        return Void();
    }
    QV_AV_SYNC_INFO_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    QV_AV_FRAME_INFO_S frameRec;
    // The size of sync has to be checked first, because the copy below reads a full record from
    // it. The frame record is input only, whereas the sync record is loaded from the client,
    // passed to the SDK and returned as the answer.
    if (sync.size() < sizeof(rec) || !RecordFrom(frame, &frameRec)) {
        MH_LOG("[%s:%d] record too short:%zu %zu", __func__, __LINE__, frame.size(), sync.size());
        _hidl_cb(-1, ZeroByte());
        return Void();
    }
    errno_t e = memcpy_s(&rec, sizeof(rec), sync.data(), sizeof(rec));
    if (e != EOK) {
        MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
        // Here the client receives the copy's own error code as status, not -1.
        _hidl_cb(e, ZeroByte());
        return Void();
    }
    int32_t ret = dev->av_sync_frame(dev, av, 0, &frameRec, &rec);
    AV_FAIL_LOG("av_sync_frame", ret);
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

// ------------------------------------------------------------------------ AV table

Return<void> YqmediahalAVdevice::AvCreate(const hidl_vec<uint8_t>& attr, AvCreate_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_create == nullptr || mRows == nullptr) {
        AV_NULL_LOG;
        _hidl_cb(-1, 0);
        return Void();
    }
    QV_AV_CREATE_ATTR_S rec;
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        _hidl_cb(-1, 0);
        return Void();
    }
    pid_t pid = CallingPid();
    uint32_t handle = 0;
    int32_t ret = 0;
    {
        // The lock is held from the choice of the row over av_create to the entry, so no other
        // create can take the same row and the reaper sees it either empty or complete. The
        // client's callback is called only after the lock is released.
        Guard g(mAvLock);
        // A row nobody had first, then one this client left, then any row without a handle.
        int index = -1;
        for (int pass = 0; pass < 3 && index < 0; ++pass) {
            // Example for client 7 with row 0 left by itself and row 1 untouched: pass 0 takes row
            // 1. With no untouched row left, pass 1 takes row 0, and only if that is missing too
            // does pass 2 take over another client's row.
            for (int i = 0; i < kAvRows; ++i) {
                const AvHandleContextDat& r = mRows[i];
                if (r.avHandle != 0) continue;
                if ((pass == 0 && r.clientPid == 0) || (pass == 1 && r.clientPid == pid) || pass == 2) {
                    index = i;
                    break;
                }
            }
        }
        // Looking for the row before calling the SDK means that a full table leaves no AV handle
        // behind that nobody has recorded.
        if (index < 0) {
            MH_LOG("[%s:%d] create too many av hadle", __func__, __LINE__);
            ret = -1;
        } else if ((ret = dev->av_create(dev, &handle, &rec)) != 0) {
            MH_LOG("[%s:%d] av_create failed:0x%x", __func__, __LINE__, ret);
        } else {
            AvHandleContextDat& r = mRows[index];
            // A row this client left itself keeps its codec buffers and injecter ids, so that the
            // injecters are still closed when the client dies.
            if (r.clientPid != 0 && r.clientPid != pid) {
                // Another client's leftovers: its buffers go, and its injecters are no
                // longer this row's to close.
                for (QV_AV_CODEC_BUF_S& b : r.codec) FreeCodec(b);
                r.injecter[0] = r.injecter[1] = 0;
            }
            r.avHandle = handle;
            r.clientPid = pid;
            // The reaper ends when no client is left, so a later create has to start it again. The
            // flag is tested under the same lock under which the reaper clears it.
            if (!mReaperRunning) StartReaperLocked();
        }
    }
    _hidl_cb(ret, handle);
    return Void();
}

Return<int32_t> YqmediahalAVdevice::AvDestroy(uint32_t av) {
    AV_DEV(AV_NULL_LOG);
    // The lock is taken here and not in DestroyLocked, since the reaper calls that with mAvLock
    // already held and the mutex is not recursive.
    Guard g(mAvLock);
    return DestroyLocked(av);
}

int32_t YqmediahalAVdevice::DestroyLocked(uint32_t av) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr) return -1;
    AV_OP(av_destroy);
    int32_t ret = dev->av_destroy(dev, av, nullptr);
    if (ret != 0) {
        MH_LOG("[%s:%d] av_destroy failed:0x%x", "AvDestroy", __LINE__, ret);
        return ret;
    }
    int i = FindRowLocked(av);
    // Only the handle is cleared, and only after the SDK agreed. The pid, codec buffers and
    // injecters stay, so the reaper keeps watching the client and can release them when it dies; a
    // failed destroy leaves the handle findable.
    if (i >= 0) mRows[i].avHandle = 0;
    return 0;
}

Return<void> YqmediahalAVdevice::AvInjecterOpen(const hidl_vec<uint8_t>& attr, AvInjecterOpen_cb _hidl_cb) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr || dev->av_injecter_open == nullptr || mRows == nullptr) {
        AV_NULL_LOG;
        _hidl_cb(-1, 0);
        return Void();
    }
    QV_AV_INJECTER_ATTR_S rec;
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        _hidl_cb(-1, 0);
        return Void();
    }
    pid_t pid = CallingPid();
    uint32_t injecter = 0;
    int32_t ret = dev->av_injecter_open(dev, &injecter, &rec);
    // The handle decides, not ret. It is recorded in the first row that belongs to the caller,
    // even one whose AV handle is already gone; the search ends at that row.
    if (injecter != 0) {
        Guard g(mAvLock);
        for (int i = 0; i < kAvRows; ++i) {
            AvHandleContextDat& r = mRows[i];
            if (r.clientPid != pid) continue;
            for (uint32_t& slot : r.injecter) {
                if (slot == 0) {
                    slot = injecter;
                    break;
                }
            }
            break;
        }
    }
    _hidl_cb(ret, injecter);
    return Void();
}

Return<int32_t> YqmediahalAVdevice::AvInjecterClose(uint32_t injecter) {
    AV_DEV(AV_NULL_LOG);
    Guard g(mAvLock);
    return InjecterCloseLocked(injecter);
}

int32_t YqmediahalAVdevice::InjecterCloseLocked(uint32_t injecter) {
    const QV_DEVHAL_AV_S* dev = gAvTable.load();
    if (dev == nullptr) return -1;
    AV_OP(av_injecter_close);
    int32_t ret = dev->av_injecter_close(dev, injecter, nullptr);
    if (ret != 0) MH_LOG("[%s:%d] av_injecter_close failed:0x%x", "AvInjecterClose", __LINE__, ret);
    // The slots are cleared whatever the SDK answered, so the reaper does not close the same
    // injecter a second time.
    if (injecter != 0 && mRows != nullptr) {
        // Every row forgets it, also rows whose AV handle is gone.
        for (int i = 0; i < kAvRows; ++i) {
            for (uint32_t& slot : mRows[i].injecter) {
                if (slot == injecter) {
                    slot = 0;
                    break;
                }
            }
        }
    }
    return ret;
}

Return<int32_t> YqmediahalAVdevice::AvSetConfig(uint32_t av, const hidl_vec<uint8_t>& config,
                                                const hidl_vec<uint8_t>& extra1,
                                                const hidl_vec<uint8_t>& extra2,
                                                const hidl_vec<uint8_t>& extra3,
                                                const hidl_vec<uint8_t>& extra4) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_set_config);
    QV_AV_ATTR_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    if (config.size() > 0) {
        // A shorter config is filled up with the zeros from ClearRecord and a longer one is cut:
        // of 600 bytes the first 592 are used.
        size_t n = config.size() < kConfigSize ? config.size() : kConfigSize;
        errno_t e = memcpy_s(&rec, sizeof(rec), config.data(), n);
        if (e != EOK) MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
    }

    // The sources: buffer 0 from extra2 with the length of word 40, buffer 1 from extra1
    // (only with buffer 0), buffer 2 from extra4 with the length of word 84, buffer 3 from
    // extra3 (only with buffer 2). A length word beyond its vector is refused.
    struct Source {
        const uint8_t* data = nullptr;
        uint32_t len = 0;
        bool taken = false;
    } src[4];
    uint32_t len0 = ReadWord(&rec, kLen0Word);
    uint32_t len2 = ReadWord(&rec, kLen2Word);
    // With 10 bytes in extra2 a length word of 12 is refused, because the copy would read past the
    // vector, while 6 is accepted and copies the first 6 bytes. An empty vector makes its length
    // word irrelevant.
    if ((extra2.size() > 0 && len0 > extra2.size()) || (extra4.size() > 0 && len2 > extra4.size())) {
        MH_LOG("[%s:%d] codec length beyond its data: %u/%zu %u/%zu", __func__, __LINE__, len0,
               extra2.size(), len2, extra4.size());
        return -1;
    }
    if (extra2.size() > 0 && len0 != 0) src[0] = {extra2.data(), len0, true};
    if (src[0].taken && extra1.size() > 0) {
        // The descriptor's length field has 32 bits, so a larger size could not be stored without
        // losing its upper part.
        if (extra1.size() > UINT32_MAX) return -1;
        src[1] = {extra1.data(), static_cast<uint32_t>(extra1.size()), true};
    }
    if (extra4.size() > 0 && len2 != 0) src[2] = {extra4.data(), len2, true};
    if (src[2].taken && extra3.size() > 0) {
        if (extra3.size() > UINT32_MAX) return -1;
        src[3] = {extra3.data(), static_cast<uint32_t>(extra3.size()), true};
    }

    // Held until the end, including the SDK call, so that the reaper cannot free the row's buffers
    // while the SDK is reading them.
    Guard g(mAvLock);
    int index = FindRowLocked(av);
    if (index < 0) {
        MH_LOG("invalid av handle (0x%x), fun (%s), line (%d)", av, __func__, __LINE__);
        MH_LOG("get index err! fun (%s), line (%d), index (%d), hAVhdl (%d)", __func__, __LINE__, -1,
               static_cast<int>(av));
        return -1;
    }
    AvHandleContextDat& row = mRows[index];

    // New buffers first; the SDK keeps reading the old ones until it has the new config.
    QV_AV_CODEC_BUF_S fresh[4] = {};
    for (int i = 0; i < 4; ++i) {
        // A buffer without a new source is left out here and below, so the row keeps the one from
        // an earlier call. A config sent without extras therefore still refers to the existing
        // codec data.
        if (!src[i].taken) continue;
        fresh[i].pu8Data = static_cast<uint8_t*>(LowAlloc(src[i].len));
        if (fresh[i].pu8Data == nullptr) {
            MH_LOG("malloc err! fun (%s), line (%d)", __func__, __LINE__);
            // One failed allocation gives up the whole set. The row has not been touched yet, so
            // the earlier configuration stays valid.
            for (QV_AV_CODEC_BUF_S& b : fresh) FreeCodec(b);
            MH_LOG("update av codec context err! i (%d), fun (%s), line (%d)", index, __func__, __LINE__);
            MH_LOG("get index err! fun (%s), line (%d), index (%d), hAVhdl (%d)", __func__, __LINE__, -1,
                   static_cast<int>(av));
            return -1;
        }
        errno_t e = memcpy_s(fresh[i].pu8Data, src[i].len, src[i].data, src[i].len);
        if (e != EOK) MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
        fresh[i].u32Len = src[i].len;
    }
    QV_AV_CODEC_BUF_S old[4];
    // This saves the descriptors, not the bytes they point to. Entries without a new source name
    // the same buffer in old and in row.codec.
    memcpy(old, row.codec, sizeof(old));
    for (int i = 0; i < 4; ++i) {
        if (src[i].taken) row.codec[i] = fresh[i];
    }

    // These six words are overwritten in each case, so addresses and lengths the client put there
    // do not reach the SDK. The Pair words point into the row itself, which is why the new
    // descriptors had to be stored in it before this call.
    WriteWord(&rec, kLen1Word, row.codec[1].u32Len);
    WriteWord(&rec, kPtr1Word, AddressWord(row.codec[1].pu8Data));
    WriteWord(&rec, kPair01Word, AddressWord(&row.codec[0]));
    WriteWord(&rec, kLen0Word, row.codec[0].u32Len);
    WriteWord(&rec, kPair23Word, AddressWord(&row.codec[2]));
    WriteWord(&rec, kLen2Word, row.codec[2].u32Len);

    int32_t ret = dev->av_set_config(dev, av, &rec);
    if (ret != 0) {
        MH_LOG("av_set_config failed:0x%x, fun (%s), line (%d)", ret, __func__, __LINE__);
        // The SDK did not take the new buffers: it still holds the old ones.
        memcpy(row.codec, old, sizeof(old));
        // The row has its old descriptors back by now, so nothing refers to these buffers any
        // more. Entries that were not taken are empty.
        for (QV_AV_CODEC_BUF_S& b : fresh) FreeCodec(b);
        return ret;
    }
    for (int i = 0; i < 4; ++i) {
        // Only replaced buffers may be freed; the others are still in use by the row.
        if (src[i].taken) FreeCodec(old[i]);
    }
    return 0;
}

// ------------------------------------------------------------------------ injection

Return<int32_t> YqmediahalAVdevice::AvInjectEsData(uint32_t av, const EsData& es, uint32_t flag) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_inject_es);
    // mem must live until the SDK call returns, since the regions point straight into the mapping.
    std::shared_ptr<MappedMemory> mem = MapClientMemory(es.data);
    if (mem == nullptr || mem->data() == nullptr) {
        MH_LOG("[%s:%d] pHidlMemory is NULL!", __func__, __LINE__);
        return -1;
    }
    // Summed in 64 bits, because two lengths of 0x80000000 would add up to 0 in 32 bits and pass
    // the size test.
    uint64_t need = static_cast<uint64_t>(es.len0) + es.len1 + es.len2;
    if (mem->size() < need) {
        MH_LOG("[%s:%d] totalsize is err, size:%d", __func__, __LINE__, static_cast<int>(mem->size()));
        return -1;
    }
    QV_AV_ES_BUF_S rec;
    memset(&rec, 0, sizeof(rec));
    rec.au32Attr[0] = es.attr0;
    rec.au32Attr[1] = es.attr1;
    uint8_t* base = mem->data();
    // The three parts lie one after another: lengths 4, 100 and 20 give regions at offsets 0, 4
    // and 104.
    SetRegion(rec, 0, base, es.len0);
    SetRegion(rec, 1, base + es.len0, es.len1);
    SetRegion(rec, 2, base + es.len0 + es.len1, es.len2);
    // The result goes back without a failure log, as it is not a plain status: AvInjectMultiEsData
    // reads positive values of the same call as bytes taken.
    return dev->av_inject_es(dev, av, &rec, flag);
}

Return<int32_t> YqmediahalAVdevice::AvInjectMultiEsData(uint32_t av, const MultiEsData& m,
                                                        uint32_t startOffset, uint32_t flag) {
    AV_DEV(AV_NULL_LOG);
    AV_OP(av_inject_es);
    std::shared_ptr<MappedMemory> mem = MapClientMemory(m.data);
    if (mem == nullptr || mem->data() == nullptr) {
        MH_LOG("[%s:%d] pHidlMemory is NULL!", __func__, __LINE__);
        return -1;
    }
    if (mem->size() < m.totalSize) {
        MH_LOG("[%s:%d] totalsize is err, size:%d", __func__, __LINE__, static_cast<int>(mem->size()));
        return -1;
    }
    if (m.frames.size() == 0) {
        MH_LOG("[%s:%d] pstFrameInfo is NULL!", __func__, __LINE__);
        return -1;
    }
    // The frames named must exist and their payloads must lie inside totalSize.
    if (m.frameCount > m.frames.size()) {
        MH_LOG("[%s:%d] frame count %u beyond %zu frames", __func__, __LINE__, m.frameCount, m.frames.size());
        return -1;
    }
    // A 64-bit sum cannot wrap for 32-bit lengths and a 32-bit count. Together with the test of
    // totalSize against the mapping it keeps the regions below inside the mapped memory.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < m.frameCount; ++i) sum += m.frames[i].length;
    if (sum > m.totalSize) {
        MH_LOG("[%s:%d] frames of %llu bytes beyond totalsize %u", __func__, __LINE__,
               static_cast<unsigned long long>(sum), m.totalSize);
        return -1;
    }

    uint8_t* base = mem->data();
    // Example with frames of 100 and 50 bytes and startOffset 120: frame 0 is passed over and
    // leaves skip 20, so frame 1 starts at base + 120 with 30 bytes. If the SDK takes 10 and then
    // none, the answer is 130, which the client can send as the next startOffset.
    uint32_t offset = startOffset;
    uint32_t skip = startOffset;
    for (uint32_t i = 0; i < m.frameCount; ++i) {
        EsFrameInfo info;
        memset_s(&info, sizeof(info), 0, sizeof(info));
        errno_t e = memcpy_s(&info, sizeof(info), &m.frames[i], sizeof(info));
        if (e != EOK) {
            MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
            return e;
        }
        // Equality counts as done, so a frame that was sent completely is not sent again as an
        // empty region. It also passes over frames of length 0, so regionLen is at least 1 below.
        if (skip >= info.length) {
            skip -= info.length;
            continue;
        }
        QV_AV_ES_BUF_S rec;
        ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
        uint32_t regionLen = info.length - skip;
        rec.astRegion[1].pu8Addr = base + offset;
        rec.astRegion[1].u32Len = regionLen;
        // The frame's own attributes go only with its first byte. A piece that continues a frame,
        // whether from an earlier call or from a partial write below, carries 0xFFFFFFFF in both
        // words.
        rec.au32Attr[0] = skip == 0 ? info.attr0 : 0xFFFFFFFFu;
        rec.au32Attr[1] = skip == 0 ? info.attr1 : 0xFFFFFFFFu;
        for (;;) {
            int32_t n = dev->av_inject_es(dev, av, &rec, flag);
            // An SDK error and zero bytes taken end the call alike: the client sees only how far
            // the data got, counted from the start of the buffer.
            if (n < 1) return static_cast<int32_t>(offset);
            if (static_cast<uint32_t>(n) >= regionLen) {
                offset += regionLen;
                skip = 0;
                break;
            }
            // offset plus regionLen stays at the end of the current frame, so each retry sends
            // exactly the rest of it.
            offset += static_cast<uint32_t>(n);
            regionLen -= static_cast<uint32_t>(n);
            rec.astRegion[1].pu8Addr = base + offset;
            rec.astRegion[1].u32Len = regionLen;
            rec.au32Attr[0] = 0xFFFFFFFFu;
            rec.au32Attr[1] = 0xFFFFFFFFu;
        }
    }
    return static_cast<int32_t>(offset);
}

// ------------------------------------------------------------------------ events

Return<int32_t> YqmediahalAVdevice::AvEvtConfig(uint32_t av, const hidl_vec<uint8_t>& cfg) {
    AV_DEV(MH_LOG("pstDevice_av is null"));
    AV_OP(av_evt_config);
    if (cfg.size() < sizeof(uint32_t)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, cfg.size());
        return -1;
    }
    QV_AV_EVT_CONFIG_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    // Only the first word of the client's bytes is used, as the event id. The callback is set to
    // this process's own function, since a function address from the client would mean nothing
    // here; events reach the client through mCallback.
    rec.u32EvtId = ReadWord(cfg.data(), 0);
    rec.pfnCallback = &YqmediahalAVdevice::AvEvtConfigCallback;
    rec.u32Enable = 1;
    rec.u32Reserved = 0;
    int32_t ret = dev->av_evt_config(dev, av, &rec);
    AV_FAIL_LOG("av_evt_config", ret);
    return ret;
}

int32_t YqmediahalAVdevice::AvEvtConfigCallback(uint32_t handle, uint32_t event, const void* data) {
    size_t size = PayloadSize(event);
    hidl_vec<uint8_t> payload;
    if (size > 0) {
        payload.resize(size);
        errno_t e = memcpy_s(payload.data(), size, data, size);
        // If the copy fails the event is dropped, and the client is not notified with a
        // half-filled payload.
        if (e != EOK) {
            MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
            return -1;
        }
    }
    // The listener is created at the first event and kept for the life of the process; it holds no
    // state that differs between handles.
    std::call_once(gListenerOnce, [] { gListener = new YqAVListener(); });
    gListener->Notify(handle, event, payload);
    return 0;
}

void YqAVListener::Notify(uint32_t handle, uint32_t event, const hidl_vec<uint8_t>& payload) {
    sp<YqmediahalAVdevice> av;
    {
        Guard g(gTargetLock);
        // The lock covers only the promotion. The strong reference then keeps the sub-service
        // alive while the client is being called.
        av = gEventTarget.promote();
    }
    if (av != nullptr) av->NotifyClient(handle, event, payload);
}

void YqmediahalAVdevice::NotifyClient(uint32_t handle, uint32_t event, const hidl_vec<uint8_t>& payload) {
    sp<IYqmediahalCallBack> cb;
    {
        Guard g(mCallbackLock);
        // The callback is copied and called without the lock, because the client may call
        // AvSetCallback from within it and would otherwise wait for the lock held here.
        cb = mCallback;
    }
    if (cb == nullptr) return;
    Return<void> r = cb->EvtNotify(handle, event, payload, 0);
    if (!r.isOk() && r.isDeadObject()) {
        {
            Guard g(mCallbackLock);
            // The client may have set a new callback while the lock was released, so only the one
            // that proved dead is removed. Other transport errors leave it registered.
            if (mCallback == cb) mCallback.clear();
        }
        MH_LOG("client err! in %s [%d]", __func__, __LINE__);
    }
}

Return<int32_t> YqmediahalAVdevice::AvSetCallback(const sp<IYqmediahalCallBack>& cb) {
    sp<MediaAVDeathRecipient> recipient;
    {
        Guard g(mCallbackLock);
        // One recipient is made at the first call and reused for later callbacks.
        if (mDeathRecipient == nullptr) mDeathRecipient = new MediaAVDeathRecipient(this);
        recipient = mDeathRecipient;
    }
    if (recipient == nullptr) {
        MH_LOG("[%s:%d] av_setCallback, create mDeathRecipient failed.", __func__, __LINE__);
        return -1;
    }
    // ReplaceCallback is handed the mutex, so the block above has to release it first.
    if (!yqmediahal::ReplaceCallback(mCallbackLock, mCallback, recipient, cb)) {
        MH_LOG("setCallback Failed to register death notification");
        return -1;
    }
    return 0;
}

void MediaAVDeathRecipient::serviceDied(uint64_t /*cookie*/, const wp<IBase>& who) {
    MH_LOG("[%s:%d] serviceDied", __func__, __LINE__);
    MH_LOG("[%s:%d] YqmediahalAVdevice::onObjectDeath begin", __func__, __LINE__);
    // The recipient may outlive the sub-service, so it promotes its reference and does nothing
    // when the object is gone.
    sp<YqmediahalAVdevice> av = mAv.promote();
    if (av == nullptr) {
        MH_LOG("[%s:%d] yqAVMedia is NULL", __func__, __LINE__);
        return;
    }
    av->OnCallbackDied(who);
}

void YqmediahalAVdevice::OnCallbackDied(const wp<IBase>& who) {
    {
        Guard g(mCallbackLock);
        // Only the current callback's death silences events; a replaced one changes nothing.
        if (yqmediahal::IsCurrent(mCallback, who)) mCallback.clear();
    }
    // Called after mCallbackLock is released, because the pass takes mAvLock and makes SDK calls.
    // It checks the clients of all rows: if the process behind the callback still runs, only its
    // callback is gone and its AV handles stay.
    CheckAndReleaseAvSource();
}

// ------------------------------------------------------------------------ reaper

void YqmediahalAVdevice::StartReaperLocked() {
    pthread_attr_t attr;
    int r = pthread_attr_init(&attr);
    if (r != 0) {
        MH_LOG("[%s:%d] pthread_attr_init fail:%d", __func__, __LINE__, r);
        return;
    }
    r = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Nobody joins the thread, so it is detached to give back its resources when it ends.
    if (r != 0) MH_LOG("[%s:%d] pthread_attr_setdetachstate fail:%d", __func__, __LINE__, r);
    MH_LOG("start task to release in %s [%d]", __func__, __LINE__);
    // pthread_create takes only a plain pointer, so the strong reference travels in a heap object
    // that the new thread deletes. It keeps the sub-service alive for as long as the reaper runs.
    sp<YqmediahalAVdevice>* self = new sp<YqmediahalAVdevice>(this);
    mReaperRunning = true;
    r = pthread_create(&mReaperThread, &attr, &YqmediahalAVdevice::CheckClientFun, self);
    if (r != 0) {
        MH_LOG("[%s:%d] pthread_create fail:%d", __func__, __LINE__, r);
        // With the flag back at false the next AvCreate tries to start the thread again. The heap
        // reference has no new owner, so it is deleted here.
        mReaperRunning = false;
        delete self;
    }
    pthread_attr_destroy(&attr);
}

void* YqmediahalAVdevice::CheckClientFun(void* arg) {
    sp<YqmediahalAVdevice> self = *static_cast<sp<YqmediahalAVdevice>*>(arg);
    delete static_cast<sp<YqmediahalAVdevice>*>(arg);
    pthread_setname_np(pthread_self(), "mediahal_reaper");
    // The pass that finds no live client logs the end and clears the running mark under the
    // table lock; after that the thread touches nothing of the service's.
    while (self->ReleasePass(true)) gReaperWait.load()(kReaperPeriodUs);
    return nullptr;
}

bool YqmediahalAVdevice::CheckAndReleaseAvSource() { return ReleasePass(false); }

void YqmediahalAVdevice::EndReaperLocked() {
    MH_LOG("[%s:%d] No client running.", "CheckClientFun", __LINE__);
    mReaperRunning = false;
}

bool YqmediahalAVdevice::ReleasePass(bool endReaperWhenNone) {
    if (mRows == nullptr) {
        if (endReaperWhenNone) {
            Guard g(mAvLock);
            EndReaperLocked();
        }
        return false;
    }
    Guard g(mAvLock);
    bool live = false;
    std::set<int32_t> gone;
    for (int i = 0; i < kAvRows; ++i) {
        AvHandleContextDat& r = mRows[i];
        if (r.clientPid == 0) continue;
        errno = 0;
        if (kill(r.clientPid, 0) == -1 && errno == ESRCH) {
            MH_LOG(" process %d is not exist!", r.clientPid);
            gone.insert(r.clientPid);
            ReleaseAvSourceById(r);
        } else {
            live = true;
        }
    }
    // Tracks and windows of a gone client that no AV row named (bound to another client's
    // AV handle, or left over from an earlier row).
    for (int32_t pid : gone) yqmediahal::YqhalResmngDestroyAllOfPid(pid);
    if (!live && endReaperWhenNone) EndReaperLocked();
    return live;
}

// Takes the row apart from the outside in: stop, outputs, injecters, the AV handle and finally the
// buffers. Failures are only logged, so one refused step does not keep the rest from being
// released. Needs mAvLock, and takes the resource manager's lock inside it.
void YqmediahalAVdevice::ReleaseAvSourceById(AvHandleContextDat& row) {
    uint32_t av = row.avHandle;
    if (av != 0) {
        int32_t ret = StopLocked(av);
        if (ret != 0) MH_LOG("[%s:%d] AvStop failed:0x%x", __func__, __LINE__, ret);
    }
    // An answer of -1 is normal for a client that had no track or window to release. With av 0
    // this covers each relation row of the pid, whatever handle it is bound to.
    int32_t ret = yqmediahal::YqhalResmngDestroyAvRelationResource(row.clientPid, av);
    if (ret != 0) MH_LOG("[%s:%d] DestroyAvRelationResource failed:0x%x", __func__, __LINE__, ret);
    for (uint32_t& inj : row.injecter) {
        if (inj == 0) continue;
        // inj refers to the slot in the row, which InjecterCloseLocked sets to 0, so the id is
        // copied first.
        uint32_t injecter = inj;
        // The detach method takes no lock and can be called directly; closing goes through the
        // Locked variant because AvInjecterClose would take mAvLock a second time.
        ret = AvInjecterDetach(injecter);
        if (ret != 0) MH_LOG("[%s:%d]av_injecter_detach failed:0x%x", __func__, __LINE__, ret);
        ret = InjecterCloseLocked(injecter);
        if (ret != 0) MH_LOG("[%s:%d] AvInjecterClose failed:0x%x", __func__, __LINE__, ret);
    }
    if (av != 0) {
        ret = DestroyLocked(av);
        if (ret != 0) MH_LOG("[%s:%d] AvDestroy failed:0x%x", __func__, __LINE__, ret);
    }
    // The SDK was given the addresses of these buffers in AvSetConfig, so they are freed only
    // after the AV handle has been destroyed.
    FreeCodec(row.codec[1]);
    FreeCodec(row.codec[0]);
    FreeCodec(row.codec[3]);
    FreeCodec(row.codec[2]);
    // Cleared here as well because DestroyLocked keeps the handle when the SDK refuses. With pid 0
    // the row counts as untouched for AvCreate.
    row.avHandle = 0;
    row.clientPid = 0;
    row.injecter[0] = row.injecter[1] = 0;
}

// ------------------------------------------------------------------------ test seams

void YqmediahalAVdevice::SetReaperWaitForTest(ReaperWait wait) {
    // A null argument restores the normal wait. A running reaper picks up the change at its next
    // wait.
    gReaperWait.store(wait != nullptr ? wait : DefaultReaperWait);
}

bool YqmediahalAVdevice::ReaperRunningForTest() {
    Guard g(mAvLock);
    return mReaperRunning;
}

AvHandleContextDat YqmediahalAVdevice::RowForTest(int index) {
    Guard g(mAvLock);
    // Needs an index from 0 to kAvRows - 1 and an allocated table. The codec pointers in the copy
    // still refer to the row's own buffers.
    return mRows[index];
}

sp<IYqmediahalCallBack> YqmediahalAVdevice::CallbackForTest() {
    Guard g(mCallbackLock);
    return mCallback;
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
