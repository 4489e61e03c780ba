#include "YqmediahalAout.h"

#include <hwbinder/IPCThreadState.h>

#include "Adaptor.h"
#include "MediahalLog.h"
#include "Resmng.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqandroidmediahal {
namespace V2_0 {
namespace implementation {

using yqmediahal::ClearRecord;
using yqmediahal::RecordFrom;
using yqmediahal::RecordResult;
using yqmediahal::ZeroByte;

namespace {

// Fetched by the first instance, again by ServiceAoutOpen; read once per call.
std::atomic<const QV_DEVHAL_AOUT_S*> gAoutTable{nullptr};

// An attachment of this input value goes to the SDK but is kept out of the resource manager.
constexpr uint32_t kUnrecordedInput = 14;
// Serves both as the reply when the SDK cannot be asked and as the starting value handed to the
// SDK, so a getter that leaves its output alone still yields a defined mode.
constexpr uint32_t kChannelModePreset = 8;

// The identity comes from the binder state of the current thread, so this has to run on the thread
// that serves the incoming call.
pid_t CallingPid() { return ::android::hardware::IPCThreadState::self()->getCallingPid(); }

}  // namespace

#define AO_DEV() MH_DEV(gAoutTable, "pstDevice_aout")
#define AO_DEV_CB(...) MH_DEV_CB(gAoutTable, "pstDevice_aout", __VA_ARGS__)
#define AO_OP(op) MH_OP(op)
#define AO_OP_CB(op, ...) MH_OP_CB(op, __VA_ARGS__)
#define AO_FAIL_LOG(name, ret) MH_FAIL_LOG(name, ret)

// Looks the table up only while none is stored, so later instances reuse the first result. A
// failed lookup stores null, and the next instance tries again.
YqmediahalAout::YqmediahalAout() {
    if (gAoutTable.load() == nullptr) {
        const QV_DEVHAL_AOUT_S* t = getAOutDevice();
        if (t == nullptr) MH_LOG("[%s:%d] getAOutDevice failed", __func__, __LINE__);
        gAoutTable.store(t);
    }
}

Return<int32_t> YqmediahalAout::AoutInit() {
    AO_DEV();
    AO_OP(aout_init);
    // The SDK status goes back unchanged, so a failure seen by the client may be an SDK code as
    // well as the -1 of the checks above.
    int32_t ret = dev->aout_init(dev, 0);
    AO_FAIL_LOG("aout_init", ret);
    return ret;
}

Return<int32_t> YqmediahalAout::AoutTerm() {
    AO_DEV();
    AO_OP(aout_term);
    int32_t ret = dev->aout_term(dev);
    AO_FAIL_LOG("aout_term", ret);
    return ret;
}

// Sends the new output handle beside the status. A vector that RecordFrom rejects ends with -1
// before the SDK is asked.
Return<void> YqmediahalAout::AoutOpenInClass(const hidl_vec<uint8_t>& attr, AoutOpenInClass_cb _hidl_cb) {
    AO_DEV_CB(-1, 0);
    AO_OP_CB(aout_open, -1, 0);
    QV_AOUT_OPEN_ATTR_S rec;
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        _hidl_cb(-1, 0);
        return Void();
    }
    // The SDK handle is signed while the interface carries uint32_t. The casts here and in
    // AoutCloseInClass keep the bit pattern, so a handle of -1 would travel as 0xFFFFFFFF and come
    // back as -1.
    int32_t h = 0;
    int32_t ret = dev->aout_open(dev, &h, &rec);
    AO_FAIL_LOG("aout_open", ret);
    _hidl_cb(ret, static_cast<uint32_t>(h));
    return Void();
}

Return<int32_t> YqmediahalAout::AoutCloseInClass(uint32_t aout) {
    AO_DEV();
    AO_OP(aout_close);
    int32_t ret = dev->aout_close(dev, static_cast<int32_t>(aout), nullptr);
    if (ret != 0) MH_LOG("[%s:%d] aout_close failed", __func__, __LINE__);
    return ret;
}

Return<void> YqmediahalAout::AoutGetCapability(AoutGetCapability_cb _hidl_cb) {
    AO_DEV_CB(-1, ZeroByte());
    AO_OP_CB(aout_get_capability, -1, ZeroByte());
    QV_AOUT_CAPABILITY_S rec;
    // The raw bytes of the whole record are sent to the client, so it is cleared before the SDK
    // fills it; fields the SDK skips would otherwise carry stack contents.
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->aout_get_capability(dev, &rec);
    AO_FAIL_LOG("aout_get_capability", ret);
    // Has its own statement because ret goes in by address and may change; inside a single
    // _hidl_cb call the order of the arguments would be unspecified.
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<void> YqmediahalAout::AoutInvokeGetDolbyAtmosFlag(uint32_t param0, uint32_t param1,
                                                         AoutInvokeGetDolbyAtmosFlag_cb _hidl_cb) {
    const QV_DEVHAL_AOUT_S* dev = gAoutTable.load();
    if (dev == nullptr || dev->aout_invoke == nullptr) {
        MH_LOG("[%s:%d] pstDevice_aout is NULL or sdk do not support aout_invoke", __func__, __LINE__);
        _hidl_cb(-1, ZeroByte());
        return Void();
    }
    uint8_t flag = 0;
    int32_t ret = dev->aout_invoke(dev, param0, param1, &flag);
    AO_FAIL_LOG("aout_invoke", ret);
    // The reply has the same shape in both outcomes: the flag on success, the ZeroByte content on
    // failure. Writing out[0] relies on ZeroByte giving at least one element.
    hidl_vec<uint8_t> out = ZeroByte();
    if (ret == 0) out[0] = flag;
    _hidl_cb(ret, out);
    return Void();
}

// Fetches the table afresh and stores it even when it is null, after which the other SDK calls
// answer -1. No output is opened here and attr is not read; AoutOpenInClass is the call that opens
// one.
Return<int32_t> YqmediahalAout::ServiceAoutOpen(const hidl_vec<uint8_t>& /*attr*/) {
    const QV_DEVHAL_AOUT_S* t = getAOutDevice();
    if (t == nullptr) MH_LOG("[%s:%d] aout_open failed:0x%x", __func__, __LINE__, 0);
    gAoutTable.store(t);
    return 0;
}

// Leaves the shared table in place, as other instances may still be using it.
Return<int32_t> YqmediahalAout::ServiceAoutClose() { return 0; }

// Creates the track first and then records it against the calling process, so the resource manager
// does not hear of a track that the SDK refused.
Return<void> YqmediahalAout::TrackCreate(uint32_t aout, const hidl_vec<uint8_t>& attr, TrackCreate_cb _hidl_cb) {
    AO_DEV_CB(-1, 0);
    AO_OP_CB(track_create, -1, 0);
    QV_AOUT_TRACK_ATTR_S rec;
    // An empty attr is allowed and reaches the SDK as a null record pointer. A vector that has
    // bytes but is too short for a record is refused, so length 0 goes on while length 1 gives -1.
    const QV_AOUT_TRACK_ATTR_S* recp = nullptr;
    if (attr.size() > 0) {
        if (!RecordFrom(attr, &rec)) {
            MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
            _hidl_cb(-1, 0);
            return Void();
        }
        recp = &rec;
    }
    pid_t pid = CallingPid();
    uint32_t track = 0;
    int32_t ret = dev->track_create(dev, aout, &track, recp);
    if (ret != 0) {
        MH_LOG("[%s:%d] track_create failed:0x%x", __func__, __LINE__, ret);
    } else if (yqmediahal::YqhalResmngAddAvAoutRelation(track, dev, pid) != 0) {
        // The track exists by now, so a failed registration is only logged and the client still
        // gets ret 0 with its handle.
        MH_LOG("[%s:%d] YqhalResmngAddAvAoutRelation failed!", __func__, __LINE__);
    }
    _hidl_cb(ret, track);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackDestroy(uint32_t track) {
    AO_DEV();
    AO_OP(track_destroy);
    // The relation is dropped only after the SDK has destroyed the track; when that fails it
    // stays, since the track may still exist.
    int32_t ret = dev->track_destroy(dev, track);
    if (ret != 0) {
        MH_LOG("[%s:%d] track_destroy failed:0x%x", __func__, __LINE__, ret);
        return ret;
    }
    if (yqmediahal::YqhalResmngDelAvAoutRelation(track) != 0) {
        MH_LOG("[%s:%d] YqhalResmngDelAvAoutRelation failed!", __func__, __LINE__);
        // The track is already gone at this point, so this -1 concerns the bookkeeping and not the
        // SDK.
        return -1;
    }
    return 0;
}

Return<void> YqmediahalAout::TrackGetDefaultAttr(TrackGetDefaultAttr_cb _hidl_cb) {
    AO_DEV_CB(-1, ZeroByte());
    AO_OP_CB(track_get_default_attr, -1, ZeroByte());
    QV_AOUT_TRACK_ATTR_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->track_get_default_attr(dev, &rec);
    AO_FAIL_LOG("track_get_default_attr", ret);
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

// Runs two steps with separate outcomes: the SDK attaches the input, then the resource manager's
// relation is adjusted. An error from the second step leaves the SDK attachment in place.
Return<int32_t> YqmediahalAout::TrackAttachInput(uint32_t track, uint32_t input) {
    AO_DEV();
    AO_OP(track_attach_input);
    MH_LOG("[%s:%d] track_attach_input avHdl:0x%x", __func__, __LINE__, input);
    int32_t ret = dev->track_attach_input(dev, track, input);
    if (ret != 0) {
        MH_LOG("[%s:%d] track_attach_input failed:0x%x", __func__, __LINE__, ret);
        return ret;
    }
    // Input 14 returns 0 right after the attach, while 15 goes on to the adjustment.
    if (input == kUnrecordedInput) return 0;
    ret = yqmediahal::YqhalResmngAdjustAvAoutRelation(track, input);
    if (ret != 0) MH_LOG("[%s:%d] YqhalResmngAdjustAvAoutRelation failed:0x%x", __func__, __LINE__, ret);
    return ret;
}

Return<int32_t> YqmediahalAout::TrackDetachInput(uint32_t track, uint32_t input) {
    AO_DEV();
    AO_OP(track_detach_input);
    // Involves the SDK alone; the resource manager's relation is not touched here.
    int32_t ret = dev->track_detach_input(dev, track, input);
    AO_FAIL_LOG("track_detach_input", ret);
    return ret;
}

Return<int32_t> YqmediahalAout::TrackSetWeight(uint32_t track, const hidl_vec<uint8_t>& weight) {
    AO_DEV();
    AO_OP(track_set_weight);
    QV_AOUT_WEIGHT_S rec;
    memset(&rec, 0, sizeof(rec));
    // A vector shorter than the record fails the copy like any short source.
    errno_t e = weight.size() < sizeof(rec) ? QV_STRICTC_ERANGE
                                            : memcpy_s(&rec, sizeof(rec), weight.data(), sizeof(rec));
    if (e != EOK) {
        MH_LOG("[%s:%d] memcpy_s failed return:%d.", __func__, __LINE__, e);
        // Gives back the copy's own error code instead of -1, so a short vector yields
        // QV_STRICTC_ERANGE.
        return e;
    }
    // The SDK setter takes the two fields as values, whereas its getter fills a whole record.
    int32_t ret = dev->track_set_weight(dev, track, rec.s32Kind, rec.s32Weight);
    AO_FAIL_LOG("track_set_weight", ret);
    return ret;
}

Return<void> YqmediahalAout::TrackGetWeight(uint32_t track, TrackGetWeight_cb _hidl_cb) {
    AO_DEV_CB(-1, ZeroByte());
    AO_OP_CB(track_get_weight, -1, ZeroByte());
    QV_AOUT_WEIGHT_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->track_get_weight(dev, track, &rec);
    AO_FAIL_LOG("track_get_weight", ret);
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalAout::AoutSetVolume(uint32_t aout, uint32_t port, int32_t vol0, int32_t vol1) {
    AO_DEV();
    AO_OP(aout_set_volume);
    // Both volumes go through unscaled and in the given order, with no range check here.
    int32_t ret = dev->aout_set_volume(dev, aout, port, vol0, vol1);
    AO_FAIL_LOG("aout_set_volume", ret);
    return ret;
}

Return<void> YqmediahalAout::AoutGetVolume(uint32_t aout, uint32_t port, AoutGetVolume_cb _hidl_cb) {
    AO_DEV_CB(-1, 0, 0);
    AO_OP_CB(aout_get_volume, -1, 0, 0);
    // These zeros are what the client receives if the SDK fails without writing.
    int32_t v0 = 0, v1 = 0;
    int32_t ret = dev->aout_get_volume(dev, aout, port, &v0, &v1);
    AO_FAIL_LOG("aout_get_volume", ret);
    _hidl_cb(ret, v0, v1);
    return Void();
}

Return<void> YqmediahalAout::TrackGetMute(uint32_t track, TrackGetMute_cb _hidl_cb) {
    AO_DEV_CB(-1, 0);
    AO_OP_CB(track_get_mute, -1, 0);
    bool mute = false;
    int32_t ret = dev->track_get_mute(dev, track, &mute);
    AO_FAIL_LOG("track_get_mute", ret);
    _hidl_cb(ret, mute ? 1u : 0u);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackSetMute(uint32_t track, uint32_t mute) {
    AO_DEV();
    AO_OP(track_set_mute);
    // Only the low byte counts: 0x101 mutes, while 0x100 unmutes although it is non-zero.
    int32_t ret = dev->track_set_mute(dev, track, (mute & 0xFFu) != 0);
    AO_FAIL_LOG("track_set_mute", ret);
    return ret;
}

Return<void> YqmediahalAout::TrackGetChannelMode(uint32_t track, TrackGetChannelMode_cb _hidl_cb) {
    AO_DEV_CB(-1, kChannelModePreset);
    AO_OP_CB(track_get_channel_mode, -1, kChannelModePreset);
    uint32_t mode = kChannelModePreset;
    int32_t ret = dev->track_get_channel_mode(dev, track, &mode);
    AO_FAIL_LOG("track_get_channel_mode", ret);
    _hidl_cb(ret, mode);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackSetChannelMode(uint32_t track, uint32_t mode) {
    AO_DEV();
    AO_OP(track_set_channel_mode);
    int32_t ret = dev->track_set_channel_mode(dev, track, mode);
    AO_FAIL_LOG("track_set_channel_mode", ret);
    return ret;
}

// Body shared by operations that take a track and nothing else. Inside it __LINE__ is the line of
// the use, so the log tells the checks apart by the op text.
#define AO_TRACK_METHOD(method, op)                              \
    Return<int32_t> YqmediahalAout::method(uint32_t track) {     \
        AO_DEV();                                                \
        AO_OP(op);                                               \
        int32_t ret = dev->op(dev, track);                       \
        AO_FAIL_LOG(#op, ret);                                   \
        return ret;                                              \
    }
// The uses need no semicolon, because the macro expands to a complete function.
AO_TRACK_METHOD(TrackStart, track_start)
AO_TRACK_METHOD(TrackStop, track_stop)
AO_TRACK_METHOD(TrackPause, track_pause)
AO_TRACK_METHOD(TrackFlush, track_flush)
#undef AO_TRACK_METHOD

Return<void> YqmediahalAout::TrackGetLatency(uint32_t track, TrackGetLatency_cb _hidl_cb) {
    AO_DEV_CB(-1, 0);
    AO_OP_CB(track_get_latency, -1, 0);
    uint32_t v = 0;
    int32_t ret = dev->track_get_latency(dev, track, &v);
    AO_FAIL_LOG("track_get_latency", ret);
    _hidl_cb(ret, v);
    return Void();
}

Return<void> YqmediahalAout::TrackGetBufAvail(uint32_t track, TrackGetBufAvail_cb _hidl_cb) {
    AO_DEV_CB(-1, 0);
    AO_OP_CB(track_get_buf_avail, -1, 0);
    uint32_t v = 0;
    int32_t ret = dev->track_get_buf_avail(dev, track, &v);
    AO_FAIL_LOG("track_get_buf_avail", ret);
    _hidl_cb(ret, v);
    return Void();
}

Return<int32_t> YqmediahalAout::TrackWrite(uint32_t track, const hidl_vec<uint8_t>& data, uint32_t param) {
    AO_DEV();
    AO_OP(track_write);
    // The SDK reads `param` bytes of the data.
    if (param > data.size()) {
        // With 4096 bytes of data, a param of 4096 is accepted and 4097 is refused, while 0
        // reaches the SDK as an empty write.
        MH_LOG("[%s:%d] length %u beyond the data:%zu", __func__, __LINE__, param, data.size());
        return -1;
    }
    // The pointer refers to the caller's vector, so it is good only until this method returns.
    int32_t ret = dev->track_write(dev, track, data.data(), param);
    AO_FAIL_LOG("track_write", ret);
    return ret;
}

Return<int32_t> YqmediahalAout::TrackSetParams(uint32_t track, const hidl_vec<uint8_t>& params) {
    AO_DEV();
    AO_OP(track_set_params);
    QV_AOUT_TRACK_PARAMS_S rec;
    // Has no empty case like the one in TrackCreate: a record is required here.
    if (!RecordFrom(params, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, params.size());
        return -1;
    }
    int32_t ret = dev->track_set_params(dev, track, &rec);
    AO_FAIL_LOG("track_set_params", ret);
    return ret;
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
