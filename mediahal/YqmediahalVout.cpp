#include "YqmediahalVout.h"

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

// Fetched by the first instance, again by ServiceVoutOpen; read once per call.
std::atomic<const QV_DEVHAL_VOUT_S*> gVoutTable{nullptr};

// Goes to the client when the SDK leaves the type unset, which tells that case apart from the 0
// sent when the function is missing.
constexpr uint32_t kHdrTypePreset = 7;

// The state is per thread, so this must run on the thread serving the client's call. It has to be
// the hwbinder IPCThreadState, since the one in libbinder does not track HIDL calls.
pid_t CallingPid() { return ::android::hardware::IPCThreadState::self()->getCallingPid(); }

}  // namespace

#define VO_DEV() MH_DEV(gVoutTable, "pstDevice_vout")
#define VO_DEV_CB(...) MH_DEV_CB(gVoutTable, "pstDevice_vout", __VA_ARGS__)
#define VO_OP(op) MH_OP(op)
#define VO_OP_CB(op, ...) MH_OP_CB(op, __VA_ARGS__)
#define VO_FAIL_LOG(name, ret) MH_FAIL_LOG(name, ret)

YqmediahalVout::YqmediahalVout() {
    // Later instances reuse the table already found; after a null fetch, the next instance tries
    // again.
    if (gVoutTable.load() == nullptr) {
        const QV_DEVHAL_VOUT_S* t = getVoutDevice();
        if (t == nullptr) MH_LOG("[%s:%d] getVoutDevice failed", __func__, __LINE__);
        gVoutTable.store(t);
    }
}

Return<int32_t> YqmediahalVout::VoutInit() {
    VO_DEV();
    VO_OP(vout_init);
    int32_t ret = dev->vout_init(dev, 0);
    VO_FAIL_LOG("vout_init", ret);
    return ret;
}

Return<int32_t> YqmediahalVout::VoutTerm() {
    VO_DEV();
    VO_OP(vout_term);
    int32_t ret = dev->vout_term(dev);
    VO_FAIL_LOG("vout_term", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutOpenChannel(const hidl_vec<uint8_t>& attr, VoutOpenChannel_cb _hidl_cb) {
    VO_DEV_CB(-1, 0);
    VO_OP_CB(vout_open_channel, -1, 0);
    QV_VOUT_CHANNEL_ATTR_S rec;
    const QV_VOUT_CHANNEL_ATTR_S* recp = nullptr;
    // An empty vector means no attributes, and the SDK gets a null pointer. A vector that holds
    // bytes but too few for the record is refused before the SDK is called, so a partial record
    // does not reach it.
    if (attr.size() > 0) {
        if (!RecordFrom(attr, &rec)) {
            MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
            _hidl_cb(-1, 0);
            return Void();
        }
        recp = &rec;
    }
    int32_t h = 0;
    int32_t ret = dev->vout_open_channel(dev, &h, recp);
    VO_FAIL_LOG("vout_open_channel", ret);
    // The signed SDK handle crosses HIDL as the same 32 bits unsigned. It is sent on failure too,
    // and is then 0 unless the SDK wrote to it.
    _hidl_cb(ret, static_cast<uint32_t>(h));
    return Void();
}

Return<int32_t> YqmediahalVout::VoutCloseChannel(uint32_t vout) {
    VO_DEV();
    VO_OP(vout_close_channel);
    // Reverses the cast made when the channel was opened: a handle of -2 went out as 0xFFFFFFFE
    // and becomes -2 again here.
    int32_t ret = dev->vout_close_channel(dev, static_cast<int32_t>(vout), nullptr);
    VO_FAIL_LOG("vout_close_channel", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutGetCapability(VoutGetCapability_cb _hidl_cb) {
    VO_DEV_CB(-1, ZeroByte());
    VO_OP_CB(vout_get_capability, -1, ZeroByte());
    QV_VOUT_CAPABILITY_S rec;
    // Clearing first keeps leftover stack bytes from reaching the client in fields the SDK does
    // not fill.
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->vout_get_capability(dev, &rec);
    VO_FAIL_LOG("vout_get_capability", ret);
    // Receives the address of ret and so can change the status; it must run before the callback
    // sends ret.
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalVout::ServiceVoutOpen(const hidl_vec<uint8_t>& /*attr*/) {
    const QV_DEVHAL_VOUT_S* t = getVoutDevice();
    if (t == nullptr) MH_LOG("[%s:%d] vout_open failed:0x%x", __func__, __LINE__, 0);
    // Replaces the table for every instance, not just this one. A null fetch is stored as well,
    // after which the methods that need the table answer -1. Calls already under way keep the
    // pointer they loaded.
    gVoutTable.store(t);
    return 0;
}

// Leaves the shared table in place, so the other methods keep working after a close.
Return<int32_t> YqmediahalVout::ServiceVoutClose() { return 0; }

Return<int32_t> YqmediahalVout::VoutWindowAttachInput(uint32_t window, uint32_t input) {
    VO_DEV();
    VO_OP(vout_window_attach_input);
    int32_t ret = dev->vout_window_attach_input(dev, window, input);
    // Returning here keeps the resource manager from recording an attachment the SDK refused.
    if (ret != 0) {
        MH_LOG("[%s:%d] vout_window_attach_input failed:0x%x", __func__, __LINE__, ret);
        return ret;
    }
    bool found = false;
    // A -1 from this step means that the bookkeeping failed; the SDK has already attached the
    // input by then. The found flag is required by the call but not used here.
    if (yqmediahal::YqhalResmngAttachWindow(window, input, &found) != 0) {
        MH_LOG("[%s:%d] YqhalResmngAdjustAvVoutRelation failed!", __func__, __LINE__);
        return -1;
    }
    return 0;
}

Return<int32_t> YqmediahalVout::VoutWindowDetachInput(uint32_t window, uint32_t input) {
    VO_DEV();
    VO_OP(vout_window_detach_input);
    int32_t ret = dev->vout_window_detach_input(dev, window, input);
    VO_FAIL_LOG("vout_window_detach_input", ret);
    return ret;
}

// Generates methods that take just a window and return a status. #op gives VO_FAIL_LOG the literal
// it needs, so VoutWindowMute logs "vout_window_mute failed". The messages show the line of the
// macro's use, not a line in here.
#define VO_WINDOW_METHOD(method, op)                              \
    Return<int32_t> YqmediahalVout::method(uint32_t window) {     \
        VO_DEV();                                                 \
        VO_OP(op);                                                \
        int32_t ret = dev->op(dev, window);                       \
        VO_FAIL_LOG(#op, ret);                                    \
        return ret;                                               \
    }
VO_WINDOW_METHOD(VoutWindowMute, vout_window_mute)
VO_WINDOW_METHOD(VoutWindowUnmute, vout_window_unmute)
VO_WINDOW_METHOD(VoutWindowFreeze, vout_window_freeze)
VO_WINDOW_METHOD(VoutWindowUnfreeze, vout_window_unfreeze)
#undef VO_WINDOW_METHOD

Return<void> YqmediahalVout::VoutWindowCreate(uint32_t vout, const hidl_vec<uint8_t>& attr,
                                              VoutWindowCreate_cb _hidl_cb) {
    VO_DEV_CB(-1, 0);
    VO_OP_CB(vout_window_create, -1, 0);
    QV_VOUT_WINDOW_ATTR_S rec;
    const QV_VOUT_WINDOW_ATTR_S* recp = nullptr;
    // As with opening a channel, an empty vector passes null attributes on to the SDK, while a
    // short one ends the call with -1.
    if (attr.size() > 0) {
        if (!RecordFrom(attr, &rec)) {
            MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
            _hidl_cb(-1, 0);
            return Void();
        }
        recp = &rec;
    }
    // Identifies the client process, so that the resource manager can tie the new window to its
    // owner.
    pid_t pid = CallingPid();
    uint32_t window = 0;
    int32_t ret = dev->vout_window_create(dev, vout, &window, recp);
    if (ret != 0) {
        MH_LOG("[%s:%d] vout_window_create failed:0x%x", __func__, __LINE__, ret);
        // Nothing is recorded for a window the SDK did not create. The id sent is 0 unless the SDK
        // wrote one.
        _hidl_cb(ret, window);
        return Void();
    }
    bool recorded = false;
    // Runs after creation because the window id is not known earlier. The table that made the
    // window goes into the call together with the owner's pid.
    if (yqmediahal::YqhalResmngAddWindow(vout, window, dev, pid, &recorded) != 0) {
        MH_LOG("[%s:%d] YqhalResmngAddAvVoutRelation failed!", __func__, __LINE__);
        // The window already exists in the SDK at this point, so its id goes out together with the
        // -1.
        _hidl_cb(-1, window);
        return Void();
    }
    _hidl_cb(0, window);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowDestroy(uint32_t vout, uint32_t window) {
    VO_DEV();
    VO_OP(vout_window_destroy);
    int32_t ret = dev->vout_window_destroy(dev, vout, window, nullptr);
    // If the SDK refuses, the record stays, so the resource manager still knows a window that
    // still exists.
    if (ret != 0) {
        MH_LOG("[%s:%d] vout_window_destroy failed:0x%x", __func__, __LINE__, ret);
        return ret;
    }
    bool found = false;
    // Once the SDK has destroyed the window, the status the client sees is that of removing the
    // record.
    return yqmediahal::YqhalResmngRemoveWindow(window, &found);
}

Return<void> YqmediahalVout::VoutDisplayGet(uint32_t display, VoutDisplayGet_cb _hidl_cb) {
    VO_DEV_CB(-1, ZeroByte());
    VO_OP_CB(vout_display_get, -1, ZeroByte());
    QV_VOUT_DISPLAY_ATTR_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->vout_display_get(dev, display, &rec);
    // Packs the record and may alter ret, so the callback comes after it. The SDK's failure is not
    // logged separately in this method.
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutDisplaySet(uint32_t display, const hidl_vec<uint8_t>& attr) {
    VO_DEV();
    VO_OP(vout_display_set);
    QV_VOUT_DISPLAY_ATTR_S rec;
    // Unlike opening a channel, setting has no empty-vector case: the client must supply a
    // complete record, and the SDK always gets a non-null pointer.
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        return -1;
    }
    int32_t ret = dev->vout_display_set(dev, display, &rec);
    VO_FAIL_LOG("vout_display_set", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutWindowGetInputRect(uint32_t window, VoutWindowGetInputRect_cb _hidl_cb) {
    // The failure answer has five values: the status, then x, y, width and height as zeros.
    VO_DEV_CB(-1, 0, 0, 0, 0);
    VO_OP_CB(vout_window_get_input_rect, -1, 0, 0, 0, 0);
    int32_t x = 0, y = 0;
    uint32_t w = 0, h = 0;
    int32_t ret = dev->vout_window_get_input_rect(dev, window, &x, &y, &w, &h);
    VO_FAIL_LOG("vout_window_get_input_rect", ret);
    // The rectangle is sent whatever the status, so a client must check ret first; values the SDK
    // did not write stay 0.
    _hidl_cb(ret, x, y, w, h);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowSetInputRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    VO_DEV();
    VO_OP(vout_window_set_input_rect);
    // The rectangle is passed on unchecked. x and y are signed and may be negative, while w and h
    // are unsigned, so a negative size from a client would arrive as a very large one.
    int32_t ret = dev->vout_window_set_input_rect(dev, window, x, y, w, h);
    VO_FAIL_LOG("vout_window_set_input_rect", ret);
    return ret;
}

Return<int32_t> YqmediahalVout::VoutWindowSetOutputRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    VO_DEV();
    VO_OP(vout_window_set_output_rect);
    int32_t ret = dev->vout_window_set_output_rect(dev, window, x, y, w, h);
    VO_FAIL_LOG("vout_window_set_output_rect", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutWindowGet(uint32_t window, VoutWindowGet_cb _hidl_cb) {
    VO_DEV_CB(-1, ZeroByte());
    VO_OP_CB(vout_window_get, -1, ZeroByte());
    QV_VOUT_WINDOW_ATTR_S rec;
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->vout_window_get(dev, window, &rec);
    VO_FAIL_LOG("vout_window_get", ret);
    // Has to precede the callback, since it works on both the status and the bytes about to be
    // sent.
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowSet(uint32_t window, const hidl_vec<uint8_t>& attr) {
    VO_DEV();
    VO_OP(vout_window_set);
    QV_VOUT_WINDOW_ATTR_S rec;
    // A client that wants to change one field has to send the whole record, for instance the one
    // it got from VoutWindowGet.
    if (!RecordFrom(attr, &rec)) {
        MH_LOG("[%s:%d] record too short:%zu", __func__, __LINE__, attr.size());
        return -1;
    }
    int32_t ret = dev->vout_window_set(dev, window, &rec);
    VO_FAIL_LOG("vout_window_set", ret);
    return ret;
}

Return<int32_t> YqmediahalVout::VoutWindowSetZorder(uint32_t window, uint32_t zorder) {
    VO_DEV();
    VO_OP(vout_window_set_zorder);
    int32_t ret = dev->vout_window_set_zorder(dev, window, zorder);
    VO_FAIL_LOG("vout_window_set_zorder", ret);
    return ret;
}

Return<int32_t> YqmediahalVout::VoutWindowSetVideoRect(uint32_t window, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    VO_DEV();
    VO_OP(vout_window_set_video_rect);
    int32_t ret = dev->vout_window_set_video_rect(dev, window, x, y, w, h);
    VO_FAIL_LOG("vout_window_set_video_rect", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutWindowGetVideoRect(uint32_t window, VoutWindowGetVideoRect_cb _hidl_cb) {
    VO_DEV_CB(-1, 0, 0, 0, 0);
    VO_OP_CB(vout_window_get_video_rect, -1, 0, 0, 0, 0);
    int32_t x = 0, y = 0;
    uint32_t w = 0, h = 0;
    int32_t ret = dev->vout_window_get_video_rect(dev, window, &x, &y, &w, &h);
    VO_FAIL_LOG("vout_window_get_video_rect", ret);
    _hidl_cb(ret, x, y, w, h);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowCloseHdrPath(uint32_t window, uint32_t close) {
    VO_DEV();
    // Tested by hand instead of with VO_OP, so that the log says the feature is unsupported; the
    // client gets the same -1.
    if (dev->vout_window_close_hdr_path == nullptr) {
        MH_LOG("[%s:%d] unsupport", __func__, __LINE__);
        return -1;
    }
    // Just the low byte counts, and any nonzero value in it means close: 0x101 gives true, but
    // 0x100 gives false although the argument is not zero.
    int32_t ret = dev->vout_window_close_hdr_path(dev, window, (close & 0xFFu) != 0);
    VO_FAIL_LOG("vout_window_close_hdr_path", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutWindowGetHdrType(uint32_t window, VoutWindowGetHdrType_cb _hidl_cb) {
    VO_DEV_CB(-1, 0);
    if (dev->vout_window_get_hdr_type == nullptr) {
        MH_LOG("[%s:%d] unsupport", __func__, __LINE__);
        _hidl_cb(-1, 0);
        return Void();
    }
    uint32_t type = kHdrTypePreset;
    int32_t ret = dev->vout_window_get_hdr_type(dev, window, &type);
    if (ret != 0) MH_LOG("[%s:%d] failed:0x%x.", __func__, __LINE__, ret);
    // Sent on failure as well, so the type may be the preset and counts only when ret is 0.
    _hidl_cb(ret, type);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowReset(uint32_t window, uint32_t mode) {
    VO_DEV();
    VO_OP(vout_window_reset);
    int32_t ret = dev->vout_window_reset(dev, window, mode);
    VO_FAIL_LOG("vout_window_reset", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutWindowGetStatus(uint32_t window, VoutWindowGetStatus_cb _hidl_cb) {
    VO_DEV_CB(-1, ZeroByte());
    VO_OP_CB(vout_window_get_status, -1, ZeroByte());
    QV_VOUT_WINDOW_STATUS_S rec;
    // The whole record is sent back as bytes, so it is zeroed before the SDK fills it in.
    ClearRecord(__func__, __LINE__, &rec, sizeof(rec));
    int32_t ret = dev->vout_window_get_status(dev, window, &rec);
    VO_FAIL_LOG("vout_window_get_status", ret);
    hidl_vec<uint8_t> out = RecordResult(__func__, __LINE__, &ret, &rec, sizeof(rec));
    _hidl_cb(ret, out);
    return Void();
}

Return<int32_t> YqmediahalVout::VoutWindowFreezeEx(uint32_t window, bool freeze, uint32_t mode) {
    VO_DEV();
    VO_OP(vout_window_freeze_ex);
    // Freezes or unfreezes through one SDK function according to the flag, with a mode that
    // VoutWindowFreeze and VoutWindowUnfreeze do not take.
    int32_t ret = dev->vout_window_freeze_ex(dev, window, freeze, mode);
    VO_FAIL_LOG("vout_window_freeze_ex", ret);
    return ret;
}

Return<void> YqmediahalVout::VoutWindowGetPlayinfo(uint32_t window, VoutWindowGetPlayinfo_cb _hidl_cb) {
    VO_DEV_CB(-1, 0, 0, 0);
    VO_OP_CB(vout_window_get_playinfo, -1, 0, 0, 0);
    uint32_t a = 0, b = 0, c = 0;
    int32_t ret = dev->vout_window_get_playinfo(dev, window, &a, &b, &c);
    VO_FAIL_LOG("vout_window_get_playinfo", ret);
    // The three values keep the SDK's order and stay 0 where it wrote nothing.
    _hidl_cb(ret, a, b, c);
    return Void();
}

}  // namespace implementation
}  // namespace V2_0
}  // namespace yqandroidmediahal
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
