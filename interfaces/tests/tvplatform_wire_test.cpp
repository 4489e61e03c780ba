// Wire tests of the four TV platform interface libraries (graphics, audio, DTV, TV
// middleware): every method's request and reply, and the interface and hash chains.
#include "wire_support.h"

#include <vendor/veltrix/hardware/yqaudio/1.0/IYqaudio.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtvCallback.h>
#include <vendor/veltrix/hardware/yqgraphics/1.0/IGraphics.h>
#include <vendor/veltrix/hardware/yqgraphics/1.0/IGraphicsCallback.h>
#include <vendor/veltrix/hardware/yqtvmw/1.0/IYqtvmw.h>
#include <vendor/veltrix/hardware/yqtvmw/1.0/IYqtvmwCallback.h>
#include <vendor/veltrix/hardware/yqtvmw/1.0/types.h>

#include <cstddef>

namespace {

using namespace yqwire;
namespace gfx = ::vendor::veltrix::hardware::yqgraphics::V1_0;
namespace aud = ::vendor::veltrix::hardware::yqaudio::V1_0;
namespace dtv = ::vendor::veltrix::hardware::yqdtv::V1_0;
namespace mw = ::vendor::veltrix::hardware::yqtvmw::V1_0;
using ::android::hidl::base::V1_0::IBase;

// The descriptors are used twice: runRows takes them as the token of the interface under test, and
// InterfaceAndHashChains compares them with the reported chain and looks up recorded hashes by
// them. Package, version and interface name must therefore match the HIDL definition to the
// letter.
constexpr const char* kGraphics = "vendor.veltrix.hardware.yqgraphics@1.0::IGraphics";
constexpr const char* kGraphicsCallback =
        "vendor.veltrix.hardware.yqgraphics@1.0::IGraphicsCallback";
constexpr const char* kAudio = "vendor.veltrix.hardware.yqaudio@1.0::IYqaudio";
constexpr const char* kDtv = "vendor.veltrix.hardware.yqdtv@1.0::IYqdtv";
constexpr const char* kDtvCallback = "vendor.veltrix.hardware.yqdtv@1.0::IYqdtvCallback";
constexpr const char* kTvmw = "vendor.veltrix.hardware.yqtvmw@1.0::IYqtvmw";
constexpr const char* kTvmwCallback = "vendor.veltrix.hardware.yqtvmw@1.0::IYqtvmwCallback";

// The layouts that the wire depends on.
static_assert(sizeof(gfx::YqLayer) == 32 && offsetof(gfx::YqLayer, layerAttr) == 0 &&
              offsetof(gfx::YqLayer, layerId) == 8 && offsetof(gfx::YqLayer, buffer) == 16);
// The flag sits behind four 4-byte fields, at byte 16, and the size stays 20, so three more bytes
// follow the one-byte bool. The whole record crosses as one 20-byte buffer, which the createCast
// and getDefaultCastAttr rows expect as "buf:20#0".
static_assert(sizeof(aud::QV_TV_SND_CAST_ATTR_S) == 20 &&
              offsetof(aud::QV_TV_SND_CAST_ATTR_S, bAddMute) == 16);
// bFlag takes the first four bytes although its value needs one, so the two gains start at 4 and
// 8.
static_assert(sizeof(aud::QV_TV_SND_ABSGAIN_ATTR_S) == 12 &&
              offsetof(aud::QV_TV_SND_ABSGAIN_ATTR_S, s32LeftGain) == 4 &&
              offsetof(aud::QV_TV_SND_ABSGAIN_ATTR_S, s32RightGain) == 8);
// A 4-byte count and 32 entries of 4 bytes: 4 + 32 * 4 = 132. The array is inline, so no embedded
// buffer follows it on the wire.
static_assert(sizeof(aud::QV_TV_SND_TRACK_INFO_S) == 132);
// One 4-byte type and five reserved words: 4 + 5 * 4 = 24.
static_assert(sizeof(aud::QV_TV_AUDIOTRACK_ATTR_S) == 24);
static_assert(sizeof(aud::QV_TV_PRESCALE_S) == 8);
// stMemory is a 40-byte hidl_memory, so 8 + 40 = 48. Its name string lies 24 bytes into it, which
// is why the startCardPlay row expects the name to be attached at 8 + 24 = 32.
static_assert(sizeof(aud::AUDIO_BUFFER_S) == 48 && offsetof(aud::AUDIO_BUFFER_S, stMemory) == 8);
// A hidl_vec header takes 16 bytes whatever its element type: 8 + 16 = 24 for the second list and
// 24 + 16 = 40 for the end. The elements travel as embedded buffers attached at these two offsets.
static_assert(sizeof(aud::AUDIO_CAP_INFO_S) == 40 &&
              offsetof(aud::AUDIO_CAP_INFO_S, u32CapList) == 8 &&
              offsetof(aud::AUDIO_CAP_INFO_S, u8CapList) == 24);
// The size is checked as a lower bound here: stMemory at 16 plus the 40 bytes of a hidl_memory
// reach 56, and further fields may follow.
static_assert(sizeof(mw::AudioBuffer) >= 56 && offsetof(mw::AudioBuffer, stMemory) == 16);

// Joins a call that answers through a callback with the text its callback wrote. `got` must stay a
// reference: the callback fills the string while the first argument is evaluated, and C++ leaves
// the order of the two arguments open, so a copy could be taken while it is still empty.
auto with = [](Return<void> r, const std::string& got) { return result(std::move(r), got); };

// ---- graphics ----

struct FakeGraphicsCallback : gfx::IGraphicsCallback {
    // Holds what arrived at the callback object; the test hands it to runRows when the service
    // calls back to the client.
    Received rx;
    Return<int32_t> yqNotify() override {
        rx.record(call("yqNotify"));
        return -777;
    }
};

// Answers 3000000000 + code for uint32 results and -400 - code for int32 ones.
struct FakeGraphics : gfx::IGraphics {
    // Every method writes its name and decoded arguments here before it answers, so a test can
    // compare what the service saw with what the client sent.
    Received rx;
    // Owned by the fake so that the handle outlives the replies that carry it and the test can
    // still print it when building the expected text.
    TestHandle fence{1};
    // Filled by SetCallback. The graphics test later takes the proxy from here to call in the
    // opposite direction, from service to client.
    sp<gfx::IGraphicsCallback> callback;

    // Results of this size do not fit in an int32: read as signed, 3000000001 would come out as
    // -1294967295. A proxy or stub that used the wrong type would show up in the result text.
    Return<uint32_t> voInit(uint32_t w, uint32_t h) override {
        rx.record(call("voInit", w, h));
        return 3000000001u;
    }
    Return<uint32_t> voDeinit() override { rx.record(call("voDeinit")); return 3000000002u; }
    Return<uint32_t> voWindowSetting(uint32_t w, uint32_t h) override {
        rx.record(call("voWindowSetting", w, h));
        return 3000000003u;
    }
    Return<uint32_t> voDoFramex(uint32_t w, uint32_t h, uint32_t stride, uint32_t addr) override {
        rx.record(call("voDoFramex", w, h, stride, addr));
        return 3000000004u;
    }
    Return<uint32_t> voSetSyncAttr(uint32_t mode, int32_t a, int32_t b) override {
        rx.record(call("voSetSyncAttr", mode, a, b));
        return 3000000005u;
    }
    Return<uint32_t> voGetFormat() override { rx.record(call("voGetFormat")); return 3000000006u; }
    Return<uint32_t> voDoFramexSync() override {
        rx.record(call("voDoFramexSync"));
        return 3000000007u;
    }
    Return<uint32_t> voRM_Register() override {
        rx.record(call("voRM_Register"));
        return 3000000008u;
    }
    Return<uint32_t> voRM_unregister() override {
        rx.record(call("voRM_unregister"));
        return 3000000009u;
    }
    Return<uint32_t> voRM_AcquireResource() override {
        rx.record(call("voRM_AcquireResource"));
        return 3000000010u;
    }
    // The strong reference keeps the received proxy alive after the call returns. The argument is
    // recorded as remote or null, which shows how it arrived on the service side.
    Return<int32_t> SetCallback(const sp<gfx::IGraphicsCallback>& cb) override {
        rx.record(call("SetCallback", cb));
        callback = cb;
        return -411;
    }
    Return<uint32_t> sfVoInit() override { rx.record(call("sfVoInit")); return 3000000012u; }
    Return<uint32_t> sfVoDeinit() override { rx.record(call("sfVoDeinit")); return 3000000013u; }
    Return<uint32_t> sfVoSetWindowEnable(uint32_t window, bool enable) override {
        rx.record(call("sfVoSetWindowEnable", window, enable));
        return 3000000014u;
    }
    Return<uint32_t> sfVoDestroyWindow(uint32_t window) override {
        rx.record(call("sfVoDestroyWindow", window));
        return 3000000015u;
    }
    Return<uint32_t> sfScreencapvideo(uint32_t mode, uint32_t w, uint32_t h,
                                      uint32_t addr) override {
        rx.record(call("sfScreencapvideo", mode, w, h, addr));
        return 3000000016u;
    }
    // Answers with a fence when `flag` is set, without one otherwise.
    Return<void> PresentOverlay(const gfx::YqLayer& layer, bool flag,
                                PresentOverlay_cb cb) override {
        // The layer's fields are recorded one by one, without the two reserved words, so the
        // expected text holds layerAttr, layerId, the handle and the flag.
        rx.record(call("PresentOverlay", layer.layerAttr, layer.layerId, layer.buffer, flag));
        // The two results go out through cb, which has to run before the method returns. A default
        // hidl_handle holds a null native handle and reaches the wire as "nh:null", while the
        // fence goes as a handle with one descriptor.
        cb(3000000017u, flag ? fence.hidl() : hidl_handle());
        return Void();
    }
    Return<int32_t> SetOverlayPosition(int32_t layer, int32_t l, int32_t t, int32_t r,
                                       int32_t b) override {
        rx.record(call("SetOverlayPosition", layer, l, t, r, b));
        return -418;
    }
    Return<int32_t> SetOverlayCrop(int32_t layer, int32_t l, int32_t t, int32_t r,
                                   int32_t b) override {
        rx.record(call("SetOverlayCrop", layer, l, t, r, b));
        return -419;
    }
    Return<int32_t> SetOverlayTransform(int32_t layer, uint32_t transform) override {
        rx.record(call("SetOverlayTransform", layer, transform));
        return -420;
    }
    // There is no result, so the reply column of its row is empty and the client text is "".
    Return<void> CloseOverlay(int32_t layer) override {
        rx.record(call("CloseOverlay", layer));
        return Void();
    }
    Return<uint32_t> SetSecureLayerFlag(bool secure) override {
        rx.record(call("SetSecureLayerFlag", secure));
        return 3000000022u;
    }
};

// ---- audio ----

std::string castAttrText(const aud::QV_TV_SND_CAST_ATTR_S& a) {
    // Used on both sides: the service records the attributes of createCast with it and the client
    // prints those from getDefaultCastAttr. The result is a std::string, which call() inserts
    // without quotes, giving nested text such as createCast(0,attr(8,1024,44100,24,true)).
    return call("attr", a.u32PcmFrameMaxNum, a.u32PcmSamplesPerFrame, a.enSampleRate, a.bits,
                a.bAddMute);
}

// Answers -500 - code for int32 results and 4000000000 + code for uint32 ones.
struct FakeAudio : aud::IYqaudio {
    Received rx;
    // Starts at -500 - 20, following the rule for int32 results. A row of the audio test sets it
    // to 0 to send a different answer through the same method.
    int32_t createCastResult = -520;
    // The reply of setAudCapByHDMI. It is a member so that a row can replace it between two calls.
    aud::AUDIO_CAP_INFO_S cap{};

    // 4000000000 and 255 have the top bit of their element type set, so a signed reading of either
    // list would change the printed numbers. The lists differ in length, 2 and 3, which gives
    // embedded buffers of 8 and 3 bytes.
    FakeAudio() {
        cap.u32Reserved0 = 11;
        cap.u32Reserved1 = 12;
        cap.u32CapList = hidl_vec<uint32_t>{1, 4000000000u};
        cap.u8CapList = hidl_vec<uint8_t>{3, 4, 255};
    }

    Return<int32_t> initAndOpenSND() override { rx.record(call("initAndOpenSND")); return -501; }
    Return<int32_t> setExtDelayMs(uint32_t sound, uint32_t ms) override {
        rx.record(call("setExtDelayMs", sound, ms));
        return -502;
    }
    Return<int32_t> destroyCast(uint32_t h) override {
        rx.record(call("destroyCast", h));
        return -503;
    }
    Return<int32_t> setCastEnable(uint32_t h, uint32_t e) override {
        rx.record(call("setCastEnable", h, e));
        return -504;
    }
    Return<int32_t> setMute(uint32_t s, uint32_t p, uint32_t m) override {
        rx.record(call("setMute", s, p, m));
        return -505;
    }
    Return<uint32_t> getMute(uint32_t s, uint32_t p) override {
        rx.record(call("getMute", s, p));
        return 4000000006u;
    }
    Return<int32_t> setHdmiMode(uint32_t s, uint32_t p, uint32_t m) override {
        rx.record(call("setHdmiMode", s, p, m));
        return -507;
    }
    Return<int32_t> setSpdifMode(uint32_t s, uint32_t p, uint32_t m) override {
        rx.record(call("setSpdifMode", s, p, m));
        return -508;
    }
    Return<int32_t> setEnterSmartSuspend(int32_t status) override {
        rx.record(call("setEnterSmartSuspend", status));
        return -509;
    }
    Return<int32_t> setVolume(uint32_t s, uint32_t p, int32_t v) override {
        rx.record(call("setVolume", s, p, v));
        return -510;
    }
    Return<int32_t> startCardPlay(const aud::AUDIO_BUFFER_S& b, uint32_t h) override {
        // The memory object is recorded as a whole, with name, size and handle, so the text proves
        // that all three were rebuilt on the service side.
        rx.record(call("startCardPlay", b.u32Reserved0, b.u32Reserved1, b.stMemory, h));
        return -511;
    }
    Return<int32_t> stopCardPlay(uint32_t h) override {
        rx.record(call("stopCardPlay", h));
        return -512;
    }
    Return<int32_t> initAndOpenHDMI() override { rx.record(call("initAndOpenHDMI")); return -513; }
    // Despite its name this method takes no argument: it hands `cap` out to the caller.
    Return<void> setAudCapByHDMI(setAudCapByHDMI_cb cb) override {
        rx.record(call("setAudCapByHDMI"));
        cb(cap);
        return Void();
    }
    Return<int32_t> DeInitAndCloseSND() override {
        rx.record(call("DeInitAndCloseSND"));
        return -515;
    }
    // A count above the array's 32 entries: the record travels whole regardless.
    Return<void> getTrackInfo(aud::QV_AUDIO_SND_E sound, getTrackInfo_cb cb) override {
        rx.record(call("getTrackInfo", sound));
        aud::QV_TV_SND_TRACK_INFO_S info{};
        info.u32TrackNum = 40;
        // The entries run from 1000 to 1031, all different, so a shifted or truncated array would
        // show in the text. The loop is bound by the array's size and not by u32TrackNum.
        for (uint32_t i = 0; i < 32; ++i) info.hTrack[i] = 1000 + i;
        cb(info);
        return Void();
    }
    Return<void> getTrackAttr(uint32_t h, getTrackAttr_cb cb) override {
        rx.record(call("getTrackAttr", h));
        aud::QV_TV_AUDIOTRACK_ATTR_S attr{};
        attr.enTrackType = 3;
        // Gives 2684354560 to 2684354564. The top bit is set and the last digit differs, which
        // shows both sign and position of each reserved word.
        for (uint32_t i = 0; i < 5; ++i) attr.u32Reserved[i] = 0xa0000000u + i;
        cb(attr);
        return Void();
    }
    Return<void> getTrackPrescale(uint32_t h, getTrackPrescale_cb cb) override {
        rx.record(call("getTrackPrescale", h));
        aud::QV_TV_PRESCALE_S p{};
        p.s32Prescale = -6;
        p.s32Reserved = 77;
        cb(p);
        return Void();
    }
    Return<void> getDefaultCastAttr(aud::QV_AUDIO_SND_E sound, getDefaultCastAttr_cb cb) override {
        rx.record(call("getDefaultCastAttr", sound));
        aud::QV_TV_SND_CAST_ATTR_S a{};
        a.u32PcmFrameMaxNum = 1024;
        a.u32PcmSamplesPerFrame = 512;
        a.enSampleRate = 48000;
        a.bits = 16;
        a.bAddMute = true;
        cb(a);
        return Void();
    }
    Return<int32_t> createCast(aud::QV_AUDIO_SND_E sound,
                               const aud::QV_TV_SND_CAST_ATTR_S& attr) override {
        rx.record(call("createCast", sound, castAttrText(attr)));
        return createCastResult;
    }
    Return<int32_t> setCastMute(uint32_t h, uint32_t m) override {
        rx.record(call("setCastMute", h, m));
        return -521;
    }
    Return<uint32_t> getCastMute(uint32_t h) override {
        rx.record(call("getCastMute", h));
        return 4000000022u;
    }
    Return<int32_t> setAllCastMute(aud::QV_AUDIO_SND_E s, uint32_t m) override {
        rx.record(call("setAllCastMute", s, m));
        return -523;
    }
    Return<uint32_t> getAllCastMute(aud::QV_AUDIO_SND_E s) override {
        rx.record(call("getAllCastMute", s));
        return 4000000024u;
    }
    // The first argument is an int32 here, unlike the uint32 one of setCastMute or
    // releaseCastBuffer. The test passes -7 to pin that down.
    Return<int32_t> setCastAbsWeight(int32_t h, const aud::QV_TV_SND_ABSGAIN_ATTR_S& g) override {
        rx.record(call("setCastAbsWeight", h, g.bFlag, g.s32LeftGain, g.s32RightGain));
        return -525;
    }
    Return<int32_t> releaseCastBuffer(uint32_t h) override {
        rx.record(call("releaseCastBuffer", h));
        return -526;
    }
    Return<int32_t> SetCastDevice(aud::QV_AUDIO_CAST_DEVICE_E d, uint32_t h) override {
        rx.record(call("SetCastDevice", d, h));
        return -527;
    }
};

// ---- DTV ----

struct FakeDtvCallback : dtv::IYqdtvCallback {
    Received rx;
    // Answers nothing to an empty request, "ok\0" and the request otherwise.
    Return<void> yqNotify(int32_t msg, int32_t e1, int32_t e2, int32_t e3,
                          const hidl_string& data, yqNotify_cb cb) override {
        rx.record(call("yqNotify", msg, e1, e2, e3, data));
        std::string reply;
        // The explicit length 3 keeps the NUL; without it the string would end after "ok". For the
        // request "a\0b" the reply has 3 + 3 = 6 bytes, and the wire buffer 7 with the terminator
        // that HIDL strings carry.
        if (!data.empty()) reply = std::string("ok\0", 3) + std::string(data.c_str(), data.size());
        cb(hidl_string(reply));
        return Void();
    }
};

// Stands in for the DTV service. Its int32 results are -600 - code, and yqInvoke and getCapBuffer
// answer through callbacks with a string and a memory object.
struct FakeDtv : dtv::IYqdtv {
    Received rx;
    // Must be declared before capMemory, which takes its raw pointer on construction. Members are
    // built in this order and destroyed in reverse, so the handle exists for as long as the memory
    // object refers to it.
    TestHandle capHandle{1};
    hidl_memory capMemory{"ashmem", capHandle.get(), 8192};
    sp<dtv::IYqdtvCallback> callback;

    Return<int32_t> setPlugins(const hidl_string& plugins) override {
        rx.record(call("setPlugins", plugins));
        return -601;
    }
    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb cb) override {
        rx.record(call("yqInvoke", request));
        // The prefix is sent for an empty request too, so that reply still has 3 bytes, or 4 with
        // the terminator. Passing sizes on both sides of the join keeps NUL bytes inside the
        // request.
        cb(-602, hidl_string(std::string("re\0", 3) + std::string(request.c_str(), request.size())));
        return Void();
    }
    Return<void> getCapBuffer(uint32_t index, getCapBuffer_cb cb) override {
        rx.record(call("getCapBuffer", index));
        cb(capMemory);
        return Void();
    }
    Return<void> disconnect() override {
        rx.record(call("disconnect"));
        return Void();
    }
    // Keeps the proxy for the callback half of the DTV test and records whether it came as remote
    // or null.
    Return<int32_t> setCallback(const sp<dtv::IYqdtvCallback>& cb) override {
        rx.record(call("setCallback", cb));
        callback = cb;
        return -605;
    }
};

// ---- TV middleware ----

struct FakeTvmwCallback : mw::IYqtvmwCallback {
    Received rx;
    Return<void> yqNotify(uint32_t msg, const hidl_string& data, const hidl_string& extra,
                          yqNotify_cb cb) override {
        rx.record(call("yqNotify", msg, data, extra));
        // The reply echoes `data` but not `extra`, which appears in the recorded text alone.
        // "got\0" has 4 bytes, so "d\0x" gives 7 bytes and an 8-byte buffer on the wire.
        cb(hidl_string(std::string("got\0", 4) + std::string(data.c_str(), data.size())));
        return Void();
    }
};

struct FakeTvmw : mw::IYqtvmw {
    Received rx;
    // Two descriptors and one integer, unlike the single descriptor in the DTV fake, so the
    // handle's counts are tested with different values. It has to precede capMemory, which is
    // built from its pointer.
    TestHandle capHandle{2, {9}};
    hidl_memory capMemory{"ion", capHandle.get(), 65536};
    sp<mw::IYqtvmwCallback> callback;

    // An empty request gets an empty answer.
    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb cb) override {
        rx.record(call("yqInvoke", request));
        std::string reply;
        if (!request.empty()) {
            // The literal is 8 bytes long and starts with NULs, so without its length it would
            // make an empty string. An 8-byte request then gives a 16-byte reply and a 17-byte
            // wire buffer.
            reply = std::string("\0\0\0\0ans\0", 8) + std::string(request.c_str(), request.size());
        }
        cb(hidl_string(reply));
        return Void();
    }
    Return<int32_t> yqRegistCallback(const sp<mw::IYqtvmwCallback>& cb) override {
        rx.record(call("yqRegistCallback", cb));
        callback = cb;
        return -702;
    }
    Return<void> getCapBuffer(uint32_t index, getCapBuffer_cb cb) override {
        rx.record(call("getCapBuffer", index));
        cb(capMemory);
        return Void();
    }
};

// Registers the four fakes and fetches a client for each, so a test can act as caller through the
// proxies and look at the service side through the fakes. GoogleTest builds a new fixture for each
// test, so results changed by one test do not reach the next.
class TvPlatformWire : public WireTest {
protected:
    void SetUp() override {
        // The base class sets up first, then the fakes are registered, and then the lookups run; a
        // lookup before its serve() would have nothing to find.
        WireTest::SetUp();
        serve(graphics);
        serve(audio);
        serve(dtvImpl);
        serve(tvmw);
        g = gfx::IGraphics::getService();
        a = aud::IYqaudio::getService();
        d = dtv::IYqdtv::getService();
        m = mw::IYqtvmw::getService();
        // Null is checked before isRemote() dereferences the pointers. A failed ASSERT in SetUp
        // also keeps the test body from running.
        ASSERT_NE(nullptr, g.get());
        ASSERT_NE(nullptr, a.get());
        ASSERT_NE(nullptr, d.get());
        ASSERT_NE(nullptr, m.get());
        // A local object would be called directly, with no parcel in between. The tests compare
        // parcels, so all four must be proxies.
        ASSERT_TRUE(g->isRemote() && a->isRemote() && d->isRemote() && m->isRemote());
    }

    // The fakes are held by their concrete types because the tests reach into rx, callback and the
    // prepared results.
    sp<FakeGraphics> graphics = new FakeGraphics;
    sp<FakeAudio> audio = new FakeAudio;
    sp<FakeDtv> dtvImpl = new FakeDtv;
    sp<FakeTvmw> tvmw = new FakeTvmw;
    sp<gfx::IGraphics> g;
    sp<aud::IYqaudio> a;
    sp<dtv::IYqdtv> d;
    sp<mw::IYqtvmw> m;
};

// Runs all 22 graphics methods, then uses the callback that SetCallback delivered to test the
// opposite direction.
TEST_F(TvPlatformWire, GraphicsMethods) {
    sp<FakeGraphicsCallback> client = new FakeGraphicsCallback;
    // One descriptor and two integers, which the wire shows as "enh:fds=1,ints=2". `frame` must
    // live until runRows returns, since the layer refers to its handle.
    TestHandle frame(1, {42, -1});
    gfx::YqLayer layer{};
    layer.layerAttr = 7;
    layer.reserved0 = 0x11111111;
    layer.layerId = 3;
    layer.reserved1 = 0x22222222;
    layer.buffer = frame.hidl();
    // The results are turned into text inside the callback, because the handle passed to it is
    // valid just for that time.
    auto present = [&](bool flag) {
        std::string got;
        return with(g->PresentOverlay(layer, flag, [&](uint32_t r, const hidl_handle& fence) {
            got = list(r, fence);
        }), got);
    };
    // The closing part is left off so that both PresentOverlay rows can add their own flag,
    // ",true)" or ",false)".
    const std::string served = "PresentOverlay(7,3," + frame.text();

    // A row holds a label, the transaction code, the call, the request items, the reply items, the
    // text recorded by the service and the text the client gets. "buf:32#0" is a 32-byte buffer
    // with index 0; "<0@16" attaches an item to buffer 0 at byte 16. Building the table calls
    // nothing: the lambdas run later and refer to locals of this test.
    std::vector<Row> rows = {
        {"voInit", 1, [&] { return result(g->voInit(1920, 1080)); }, {"u32:1920", "u32:1080"},
         {"u32:3000000001"}, "voInit(1920,1080)", "3000000001"},
        {"voDeinit", 2, [&] { return result(g->voDeinit()); }, {}, {"u32:3000000002"},
         "voDeinit()", "3000000002"},
        {"voWindowSetting", 3, [&] { return result(g->voWindowSetting(1280, 720)); },
         {"u32:1280", "u32:720"}, {"u32:3000000003"}, "voWindowSetting(1280,720)", "3000000003"},
        {"voDoFramex", 4, [&] { return result(g->voDoFramex(1920, 1080, 2048, 0x80000000u)); },
         {"u32:1920", "u32:1080", "u32:2048", "u32:2147483648"}, {"u32:3000000004"},
         "voDoFramex(1920,1080,2048,2147483648)", "3000000004"},
        {"voSetSyncAttr", 5, [&] { return result(g->voSetSyncAttr(1, -2, 3)); },
         {"u32:1", "i32:-2", "i32:3"}, {"u32:3000000005"}, "voSetSyncAttr(1,-2,3)", "3000000005"},
        {"voGetFormat", 6, [&] { return result(g->voGetFormat()); }, {}, {"u32:3000000006"},
         "voGetFormat()", "3000000006"},
        {"voDoFramexSync", 7, [&] { return result(g->voDoFramexSync()); }, {},
         {"u32:3000000007"}, "voDoFramexSync()", "3000000007"},
        {"voRM_Register", 8, [&] { return result(g->voRM_Register()); }, {}, {"u32:3000000008"},
         "voRM_Register()", "3000000008"},
        {"voRM_unregister", 9, [&] { return result(g->voRM_unregister()); }, {},
         {"u32:3000000009"}, "voRM_unregister()", "3000000009"},
        {"voRM_AcquireResource", 10, [&] { return result(g->voRM_AcquireResource()); }, {},
         {"u32:3000000010"}, "voRM_AcquireResource()", "3000000010"},
        {"SetCallback", 11, [&] { return result(g->SetCallback(client)); }, {"binder:local"},
         {"i32:-411"}, "SetCallback(remote)", "-411"},
        {"sfVoInit", 12, [&] { return result(g->sfVoInit()); }, {}, {"u32:3000000012"},
         "sfVoInit()", "3000000012"},
        {"sfVoDeinit", 13, [&] { return result(g->sfVoDeinit()); }, {}, {"u32:3000000013"},
         "sfVoDeinit()", "3000000013"},
        {"sfVoSetWindowEnable", 14, [&] { return result(g->sfVoSetWindowEnable(2, true)); },
         {"u32:2", "bool:1"}, {"u32:3000000014"}, "sfVoSetWindowEnable(2,true)", "3000000014"},
        {"sfVoDestroyWindow", 15, [&] { return result(g->sfVoDestroyWindow(3)); }, {"u32:3"},
         {"u32:3000000015"}, "sfVoDestroyWindow(3)", "3000000015"},
        {"sfScreencapvideo", 16, [&] { return result(g->sfScreencapvideo(1, 640, 360, 0x9000000)); },
         {"u32:1", "u32:640", "u32:360", "u32:150994944"}, {"u32:3000000016"},
         "sfScreencapvideo(1,640,360,150994944)", "3000000016"},
        {"PresentOverlay", 17, [&] { return present(true); },
         {"buf:32#0", "enh:fds=1,ints=2<0@16", "bool:1"}, {"u32:3000000017", "nh:fds=1,ints=0"},
         served + ",true)", "3000000017," + graphics->fence.text()},
        {"PresentOverlay without fence", 17, [&] { return present(false); },
         {"buf:32#0", "enh:fds=1,ints=2<0@16", "bool:0"}, {"u32:3000000017", "nh:null"},
         served + ",false)", "3000000017,null"},
        {"SetOverlayPosition", 18, [&] { return result(g->SetOverlayPosition(3, 10, 20, 30, 40)); },
         {"i32:3", "i32:10", "i32:20", "i32:30", "i32:40"}, {"i32:-418"},
         "SetOverlayPosition(3,10,20,30,40)", "-418"},
        {"SetOverlayCrop", 19, [&] { return result(g->SetOverlayCrop(3, 0, -1, 1920, 1080)); },
         {"i32:3", "i32:0", "i32:-1", "i32:1920", "i32:1080"}, {"i32:-419"},
         "SetOverlayCrop(3,0,-1,1920,1080)", "-419"},
        {"SetOverlayTransform", 20, [&] { return result(g->SetOverlayTransform(3, 4)); },
         {"i32:3", "u32:4"}, {"i32:-420"}, "SetOverlayTransform(3,4)", "-420"},
        {"CloseOverlay", 21, [&] { return result(g->CloseOverlay(3)); }, {"i32:3"}, {},
         "CloseOverlay(3)", ""},
        {"SetSecureLayerFlag", 22, [&] { return result(g->SetSecureLayerFlag(false)); },
         {"bool:0"}, {"u32:3000000022"}, "SetSecureLayerFlag(false)", "3000000022"},
    };
    // Has to come before the callback part, since the SetCallback row is what fills
    // graphics->callback.
    runRows(*this, kGraphics, graphics->rx, rows);

    sp<gfx::IGraphicsCallback> toClient = graphics->callback;
    ASSERT_NE(nullptr, toClient.get());
    std::vector<Row> callback = {
        {"yqNotify", 1,
         [&] {
             // The proxy was received by the service, so the call on it is made within the
             // service's scope instead of the client's.
             BinderDomain::Scope s(service);
             return result(toClient->yqNotify());
         },
         {}, {"i32:-777"}, "yqNotify()", "-777"},
    };
    runRows(*this, kGraphicsCallback, client->rx, callback);
}

// Runs the 27 audio methods, some with a second row for another answer. Rows that change the fake
// come after those that need its initial values, so the order of the table matters.
TEST_F(TvPlatformWire, AudioMethods) {
    // Backs the memory object in `buffer` and must outlive the rows that send it. A handle with
    // descriptors takes two object indices, which is why the name in startCardPlay has index 3 and
    // not 2.
    TestHandle ring(1);
    aud::AUDIO_BUFFER_S buffer{};
    buffer.u32Reserved0 = 1;
    buffer.u32Reserved1 = 2;
    buffer.stMemory = hidl_memory("ashmem", ring.get(), 65556);
    aud::QV_TV_SND_CAST_ATTR_S attr{};
    attr.u32PcmFrameMaxNum = 8;
    attr.u32PcmSamplesPerFrame = 1024;
    attr.enSampleRate = 44100;
    attr.bits = 24;
    attr.bAddMute = true;
    aud::QV_TV_SND_ABSGAIN_ATTR_S gain{};
    gain.bFlag = false;
    gain.s32LeftGain = -3;
    gain.s32RightGain = 4;
    const auto snd0 = aud::QV_AUDIO_SND_E::QV_AUDIO_SND_0;
    // Builds "tracks(40,[1000,1001,...,1031])". The count says 40 while the list has 32 entries,
    // matching what getTrackInfo answers.
    std::string tracks = "tracks(40,[";
    for (int i = 0; i < 32; ++i) tracks += (i ? "," : "") + std::to_string(1000 + i);
    tracks += "])";

    std::vector<Row> rows = {
        {"initAndOpenSND", 1, [&] { return result(a->initAndOpenSND()); }, {}, {"i32:-501"},
         "initAndOpenSND()", "-501"},
        {"setExtDelayMs", 2, [&] { return result(a->setExtDelayMs(0, 200)); },
         {"u32:0", "u32:200"}, {"i32:-502"}, "setExtDelayMs(0,200)", "-502"},
        {"destroyCast", 3, [&] { return result(a->destroyCast(0x1234)); }, {"u32:4660"},
         {"i32:-503"}, "destroyCast(4660)", "-503"},
        {"setCastEnable", 4, [&] { return result(a->setCastEnable(5, 1)); }, {"u32:5", "u32:1"},
         {"i32:-504"}, "setCastEnable(5,1)", "-504"},
        {"setMute", 5, [&] { return result(a->setMute(0, 1, 1)); }, {"u32:0", "u32:1", "u32:1"},
         {"i32:-505"}, "setMute(0,1,1)", "-505"},
        {"getMute", 6, [&] { return result(a->getMute(0, 2)); }, {"u32:0", "u32:2"},
         {"u32:4000000006"}, "getMute(0,2)", "4000000006"},
        {"setHdmiMode", 7, [&] { return result(a->setHdmiMode(0, 1, 2)); },
         {"u32:0", "u32:1", "u32:2"}, {"i32:-507"}, "setHdmiMode(0,1,2)", "-507"},
        {"setSpdifMode", 8, [&] { return result(a->setSpdifMode(0, 1, 3)); },
         {"u32:0", "u32:1", "u32:3"}, {"i32:-508"}, "setSpdifMode(0,1,3)", "-508"},
        {"setEnterSmartSuspend", 9, [&] { return result(a->setEnterSmartSuspend(-1)); },
         {"i32:-1"}, {"i32:-509"}, "setEnterSmartSuspend(-1)", "-509"},
        {"setVolume", 10, [&] { return result(a->setVolume(0, 1, -20)); },
         {"u32:0", "u32:1", "i32:-20"}, {"i32:-510"}, "setVolume(0,1,-20)", "-510"},
        {"startCardPlay", 11, [&] { return result(a->startCardPlay(buffer, 7)); },
         {"buf:48#0", "enh:fds=1,ints=0<0@8", "ebuf:7#3<0@32", "u32:7"}, {"i32:-511"},
         "startCardPlay(1,2,mem(\"ashmem\",65556," + ring.text() + "),7)", "-511"},
        {"stopCardPlay", 12, [&] { return result(a->stopCardPlay(7)); }, {"u32:7"},
         {"i32:-512"}, "stopCardPlay(7)", "-512"},
        {"initAndOpenHDMI", 13, [&] { return result(a->initAndOpenHDMI()); }, {}, {"i32:-513"},
         "initAndOpenHDMI()", "-513"},
        {"setAudCapByHDMI", 14,
         [&] {
             std::string got;
             return with(a->setAudCapByHDMI([&](const aud::AUDIO_CAP_INFO_S& c) {
                 // Both lists are formatted while the callback runs, since the record it receives
                 // belongs to the reply.
                 got = call("cap", c.u32Reserved0, c.u32Reserved1, c.u32CapList, c.u8CapList);
             }), got);
         },
         {}, {"buf:40#0", "ebuf:8#1<0@8", "ebuf:3#2<0@24"}, "setAudCapByHDMI()",
         "cap(11,12,[1,4000000000],[3,4,255])"},
        {"DeInitAndCloseSND", 15, [&] { return result(a->DeInitAndCloseSND()); }, {},
         {"i32:-515"}, "DeInitAndCloseSND()", "-515"},
        {"getTrackInfo", 16,
         [&] {
             std::string got;
             return with(a->getTrackInfo(snd0, [&](const aud::QV_TV_SND_TRACK_INFO_S& t) {
                 // hTrack is printed over its full fixed length, whatever u32TrackNum says.
                 got = call("tracks", t.u32TrackNum, t.hTrack);
             }), got);
         },
         {"u32:0"}, {"buf:132#0"}, "getTrackInfo(0)", tracks},
        {"getTrackAttr", 17,
         [&] {
             std::string got;
             return with(a->getTrackAttr(9, [&](const aud::QV_TV_AUDIOTRACK_ATTR_S& t) {
                 got = call("attr", t.enTrackType, t.u32Reserved);
             }), got);
         },
         {"u32:9"}, {"buf:24#0"}, "getTrackAttr(9)",
         "attr(3,[2684354560,2684354561,2684354562,2684354563,2684354564])"},
        {"getTrackPrescale", 18,
         [&] {
             std::string got;
             return with(a->getTrackPrescale(9, [&](const aud::QV_TV_PRESCALE_S& p) {
                 got = call("prescale", p.s32Prescale, p.s32Reserved);
             }), got);
         },
         {"u32:9"}, {"buf:8#0"}, "getTrackPrescale(9)", "prescale(-6,77)"},
        {"getDefaultCastAttr", 19,
         [&] {
             std::string got;
             return with(a->getDefaultCastAttr(snd0, [&](const aud::QV_TV_SND_CAST_ATTR_S& c) {
                 got = castAttrText(c);
             }), got);
         },
         {"u32:0"}, {"buf:20#0"}, "getDefaultCastAttr(0)", "attr(1024,512,48000,16,true)"},
        {"createCast", 20, [&] { return result(a->createCast(snd0, attr)); },
         {"u32:0", "buf:20#0"}, {"i32:-520"}, "createCast(0,attr(8,1024,44100,24,true))",
         "-520"},
        {"createCast none", 20,
         [&] {
             // The change is made inside the lambda so that it happens when this row runs. Done
             // while the table is built, it would also alter the row above, which expects -520.
             audio->createCastResult = 0;
             return result(a->createCast(snd0, attr));
         },
         {"u32:0", "buf:20#0"}, {"i32:0"}, "createCast(0,attr(8,1024,44100,24,true))", "0"},
        {"setCastMute", 21, [&] { return result(a->setCastMute(5, 1)); }, {"u32:5", "u32:1"},
         {"i32:-521"}, "setCastMute(5,1)", "-521"},
        {"getCastMute", 22, [&] { return result(a->getCastMute(5)); }, {"u32:5"},
         {"u32:4000000022"}, "getCastMute(5)", "4000000022"},
        {"setAllCastMute", 23, [&] { return result(a->setAllCastMute(snd0, 1)); },
         {"u32:0", "u32:1"}, {"i32:-523"}, "setAllCastMute(0,1)", "-523"},
        {"getAllCastMute", 24, [&] { return result(a->getAllCastMute(snd0)); }, {"u32:0"},
         {"u32:4000000024"}, "getAllCastMute(0)", "4000000024"},
        {"setCastAbsWeight", 25, [&] { return result(a->setCastAbsWeight(-7, gain)); },
         {"i32:-7", "buf:12#0"}, {"i32:-525"}, "setCastAbsWeight(-7,false,-3,4)", "-525"},
        {"releaseCastBuffer", 26, [&] { return result(a->releaseCastBuffer(5)); }, {"u32:5"},
         {"i32:-526"}, "releaseCastBuffer(5)", "-526"},
        {"SetCastDevice", 27,
         [&] {
             // The enum travels as its underlying uint32, here 1, and is recorded as a number as
             // well.
             return result(
                     a->SetCastDevice(aud::QV_AUDIO_CAST_DEVICE_E::QV_AUDIO_CAST_DEVICE_BLUETOOTH, 5));
         },
         {"u32:1", "u32:5"}, {"i32:-527"}, "SetCastDevice(1,5)", "-527"},
        {"setAudCapByHDMI all zero", 14,
         [&] {
             // Replaces the prepared answer for this last row. Empty lists still send their
             // embedded buffers, with 0 bytes and indices 1 and 2; an empty string would need 1
             // byte for its terminator.
             audio->cap = aud::AUDIO_CAP_INFO_S{};
             std::string got;
             return with(a->setAudCapByHDMI([&](const aud::AUDIO_CAP_INFO_S& c) {
                 got = call("cap", c.u32Reserved0, c.u32Reserved1, c.u32CapList, c.u8CapList);
             }), got);
         },
         {}, {"buf:40#0", "ebuf:0#1<0@8", "ebuf:0#2<0@24"}, "setAudCapByHDMI()",
         "cap(0,0,[],[])"},
    };
    runRows(*this, kAudio, audio->rx, rows);
}

TEST_F(TvPlatformWire, DtvMethods) {
    sp<FakeDtvCallback> client = new FakeDtvCallback;
    // The length 14 is needed because the data starts with NULs: 4 bytes, "orvak", a NUL and 4
    // more. The escape \x15 ends where it should because "o" is not a hex digit. The wire buffers
    // are 15 bytes for the request and 3 + 14 + 1 = 18 for the reply.
    const hidl_string request = bin("\0\0\0\x15orvak\0\x07\0\0\0", 14);
    auto invoke = [&](const hidl_string& req) {
        std::string got;
        return with(d->yqInvoke(req, [&](int32_t r, const hidl_string& reply) {
            got = list(r, reply);
        }), got);
    };
    // Prints name, size and handle within the callback. On the wire this is a 40-byte record with
    // the handle attached at 0 and the name at 24.
    auto capBuffer = [&](uint32_t index) {
        std::string got;
        return with(d->getCapBuffer(index, [&](const hidl_memory& mem) { got = item(mem); }), got);
    };

    std::vector<Row> rows = {
        {"setPlugins", 1, [&] { return result(d->setPlugins("libdtv.so;x")); },
         {"buf:16#0", "ebuf:12#1<0@0"}, {"i32:-601"}, "setPlugins(\"libdtv.so;x\")", "-601"},
        {"yqInvoke", 2, [&] { return invoke(request); }, {"buf:16#0", "ebuf:15#1<0@0"},
         {"i32:-602", "buf:16#0", "ebuf:18#1<0@0"},
         "yqInvoke(\"\\x00\\x00\\x00\\x15orvak\\x00\\x07\\x00\\x00\\x00\")",
         "-602,\"re\\x00\\x00\\x00\\x00\\x15orvak\\x00\\x07\\x00\\x00\\x00\""},
        {"yqInvoke empty", 2, [&] { return invoke(""); }, {"buf:16#0", "ebuf:1#1<0@0"},
         {"i32:-602", "buf:16#0", "ebuf:4#1<0@0"}, "yqInvoke(\"\")", "-602,\"re\\x00\""},
        {"getCapBuffer", 3, [&] { return capBuffer(4); }, {"u32:4"},
         {"buf:40#0", "enh:fds=1,ints=0<0@0", "ebuf:7#3<0@24"}, "getCapBuffer(4)",
         "mem(\"ashmem\",8192," + dtvImpl->capHandle.text() + ")"},
        {"getCapBuffer empty", 3,
         [&] {
             // A default hidl_memory has a null handle, size 0 and an empty name. The null handle
             // takes one object index instead of two, so the name moves from index 3 to 2, and its
             // buffer shrinks to the terminator.
             dtvImpl->capMemory = hidl_memory();
             return capBuffer(0);
         },
         {"u32:0"}, {"buf:40#0", "enh:null<0@0", "ebuf:1#2<0@24"}, "getCapBuffer(0)",
         "mem(\"\",0,null)"},
        {"disconnect", 4, [&] { return result(d->disconnect()); }, {}, {}, "disconnect()", ""},
        {"setCallback", 5, [&] { return result(d->setCallback(client)); }, {"binder:local"},
         {"i32:-605"}, "setCallback(remote)", "-605"},
    };
    runRows(*this, kDtv, dtvImpl->rx, rows);

    // Set by the setCallback row above, so that table must have run first. The check stops the
    // test before a null pointer is called.
    sp<dtv::IYqdtvCallback> toClient = dtvImpl->callback;
    ASSERT_NE(nullptr, toClient.get());
    // Opens the service's scope for each call, so both rows below send from the side that received
    // the proxy. The negative second and fourth arguments show that the events travel as signed
    // values.
    auto notify = [&](const hidl_string& data) {
        BinderDomain::Scope s(service);
        std::string got;
        return with(toClient->yqNotify(1, -2, 3, -4, data,
                                       [&](const hidl_string& reply) { got = item(reply); }),
                    got);
    };
    std::vector<Row> callback = {
        {"yqNotify", 1, [&] { return notify(bin("a\0b", 3)); },
         {"i32:1", "i32:-2", "i32:3", "i32:-4", "buf:16#0", "ebuf:4#1<0@0"},
         {"buf:16#0", "ebuf:7#1<0@0"}, "yqNotify(1,-2,3,-4,\"a\\x00b\")", "\"ok\\x00a\\x00b\""},
        {"yqNotify empty", 1, [&] { return notify(""); },
         {"i32:1", "i32:-2", "i32:3", "i32:-4", "buf:16#0", "ebuf:1#1<0@0"},
         {"buf:16#0", "ebuf:1#1<0@0"}, "yqNotify(1,-2,3,-4,\"\")", "\"\""},
    };
    runRows(*this, kDtvCallback, client->rx, callback);
}

// Same course as the DTV test: the service methods first, then the callback that one of them
// registered. Here yqInvoke answers with a string alone, without a status number.
TEST_F(TvPlatformWire, TvmwMethods) {
    sp<FakeTvmwCallback> client = new FakeTvmwCallback;
    // A single nonzero byte followed by seven NULs; as a plain C string it would be cut to 1 byte.
    const hidl_string request = bin("\x05\0\0\0\0\0\0\0", 8);
    auto invoke = [&](const hidl_string& req) {
        std::string got;
        return with(m->yqInvoke(req, [&](const hidl_string& reply) { got = item(reply); }), got);
    };
    std::vector<Row> rows = {
        {"yqInvoke", 1, [&] { return invoke(request); }, {"buf:16#0", "ebuf:9#1<0@0"},
         {"buf:16#0", "ebuf:17#1<0@0"},
         "yqInvoke(\"\\x05\\x00\\x00\\x00\\x00\\x00\\x00\\x00\")",
         "\"\\x00\\x00\\x00\\x00ans\\x00\\x05\\x00\\x00\\x00\\x00\\x00\\x00\\x00\""},
        {"yqInvoke empty reply", 1, [&] { return invoke(""); }, {"buf:16#0", "ebuf:1#1<0@0"},
         {"buf:16#0", "ebuf:1#1<0@0"}, "yqInvoke(\"\")", "\"\""},
        {"yqRegistCallback", 2, [&] { return result(m->yqRegistCallback(client)); },
         {"binder:local"}, {"i32:-702"}, "yqRegistCallback(remote)", "-702"},
        {"getCapBuffer", 3,
         [&] {
             // The expected "enh:fds=2,ints=1" comes from this fake's handle, and "ion" with its
             // terminator makes the 4-byte name buffer at index 3.
             std::string got;
             return with(m->getCapBuffer(2, [&](const hidl_memory& mem) { got = item(mem); }),
                         got);
         },
         {"u32:2"}, {"buf:40#0", "enh:fds=2,ints=1<0@0", "ebuf:4#3<0@24"}, "getCapBuffer(2)",
         "mem(\"ion\",65536," + tvmw->capHandle.text() + ")"},
    };
    runRows(*this, kTvmw, tvmw->rx, rows);

    sp<mw::IYqtvmwCallback> toClient = tvmw->callback;
    ASSERT_NE(nullptr, toClient.get());
    std::vector<Row> callback = {
        {"yqNotify", 1,
         [&] {
             BinderDomain::Scope s(service);
             std::string got;
             // Two strings in a row show how indices go on: the first takes buffer 0 and content
             // 1, the second buffer 2 and content 3, attached to 2. The empty second string still
             // sends its 1-byte terminator.
             return with(toClient->yqNotify(9, bin("d\0x", 3), "",
                                            [&](const hidl_string& r) { got = item(r); }),
                         got);
         },
         {"u32:9", "buf:16#0", "ebuf:4#1<0@0", "buf:16#2", "ebuf:1#3<2@0"},
         {"buf:16#0", "ebuf:8#1<0@0"}, "yqNotify(9,\"d\\x00x\",\"\")", "\"got\\x00d\\x00x\""},
    };
    runRows(*this, kTvmwCallback, client->rx, callback);
}

// A null callback travels as a null binder, arrives as null, and the caller's thread pool
// is started all the same.
TEST_F(TvPlatformWire, NullCallbacksStartTheThreadPool) {
    // Ties a row to the interface token and the recorder of the fake it talks to, because one loop
    // serves three interfaces. The pointer stays valid as the fixture holds the fakes.
    struct Case {
        const char* token;
        Received* rx;
        Row row;
    };
    std::vector<Case> cases = {
        {kGraphics, &graphics->rx,
         {"SetCallback", 11, [&] { return result(g->SetCallback(nullptr)); }, {"binder:null"},
          {"i32:-411"}, "SetCallback(null)", "-411"}},
        {kDtv, &dtvImpl->rx,
         {"setCallback", 5, [&] { return result(d->setCallback(nullptr)); }, {"binder:null"},
          {"i32:-605"}, "setCallback(null)", "-605"}},
        {kTvmw, &tvmw->rx,
         {"yqRegistCallback", 2, [&] { return result(m->yqRegistCallback(nullptr)); },
          {"binder:null"}, {"i32:-702"}, "yqRegistCallback(null)", "-702"}},
    };
    for (Case& c : cases) {
        // A copy of the original call is taken before the row's own is replaced. If the new lambda
        // went through c.row.call instead, it would call itself without end.
        auto inner = c.row.call;
        c.row.call = [inner, name = c.row.name] {
            // The counter is compared with its value just before the call, since earlier cases may
            // already have raised it.
            int before = ProcessState::self()->startThreadPoolCalls();
            std::string got = inner();
            EXPECT_GT(ProcessState::self()->startThreadPoolCalls(), before) << name;
            // The original result is passed on, so runRows still checks the reply along with the
            // thread pool.
            return got;
        };
        // Runs the single wrapped row, so the null binder in the request and the "null" seen by
        // the service are checked as well.
        runRows(*this, c.token, *c.rx, {c.row});
    }
}

// Asks each of the seven interfaces for its inheritance and hash chains and compares the hashes
// with those recorded in current.txt, so an interface that changed without its record is noticed.
TEST_F(TvPlatformWire, InterfaceAndHashChains) {
    // SetUp registers just the four main interfaces. The callback ones are served here so that
    // getService() can find them and return proxies.
    serve(sp<FakeGraphicsCallback>(new FakeGraphicsCallback));
    serve(sp<FakeDtvCallback>(new FakeDtvCallback));
    serve(sp<FakeTvmwCallback>(new FakeTvmwCallback));
    auto recorded = recordedHashes(std::string(YQ_HIDL_ROOTS) + "/tvplatform/current.txt");
    // An unreadable or empty record would make the later lookups fail one by one; stopping here
    // names the root directory instead.
    ASSERT_FALSE(recorded.empty()) << YQ_HIDL_ROOTS;
    // The proxies have different types and are stored as their common base IBase, which has the
    // chain queries. The real interface still answers, because the calls go to the remote object.
    std::vector<std::pair<const char*, sp<IBase>>> cases = {
        {kGraphics, g},
        {kGraphicsCallback, gfx::IGraphicsCallback::getService()},
        {kAudio, a},
        {kDtv, d},
        {kDtvCallback, dtv::IYqdtvCallback::getService()},
        {kTvmw, m},
        {kTvmwCallback, mw::IYqtvmwCallback::getService()},
    };
    for (const auto& [descriptor, proxy] : cases) {
        // Adds the descriptor to failure messages, since all interfaces share the checks below.
        SCOPED_TRACE(descriptor);
        ASSERT_NE(nullptr, proxy.get());
        ASSERT_TRUE(proxy->isRemote());
        std::vector<std::string> chain, hashes;
        chainsOf(proxy, &chain, &hashes);
        // The order counts: the interface itself comes first and IBase last, and the hashes follow
        // the same order.
        EXPECT_EQ((std::vector<std::string>{descriptor, kIBaseDescriptor}), chain);
        ASSERT_EQ(2u, hashes.size());
        // Checked before the lookup with [], which would otherwise insert an empty entry for a
        // missing descriptor.
        ASSERT_EQ(1u, recorded.count(descriptor));
        // HIDL reports an all-zero hash for an interface that has not been frozen, so this tells
        // that case apart from a plain mismatch.
        EXPECT_NE(kZeroHash, hashes[0]);
        EXPECT_EQ(recorded[descriptor], hashes[0]);
        EXPECT_EQ(kIBaseHash, hashes[1]);
    }
}

// A transport failure: the call fails with it, nothing reaches the service and the result
// callback is not called.
TEST_F(TvPlatformWire, FailedTransactionReachesNobody) {
    // A marker in the recorder: if the failed call did reach the fake, yqInvoke would record over
    // it and the check on last() below would fail.
    dtvImpl->rx.record("untouched");
    // Must be set after SetUp has fetched the proxies and right before the call, because it
    // applies to the next transaction made.
    BinderDomain::failNextTransactions(::android::DEAD_OBJECT);
    bool called = false;
    auto r = d->yqInvoke("x", [&](int32_t, const hidl_string&) { called = true; });
    // The error is reported in the Return object and not thrown. isDeadObject() also confirms that
    // the injected status arrived unchanged and was not turned into a general failure.
    EXPECT_FALSE(r.isOk());
    EXPECT_TRUE(r.isDeadObject());
    EXPECT_FALSE(called);
    EXPECT_EQ("untouched", dtvImpl->rx.last());
    // The next call goes through again.
    EXPECT_EQ("-601", result(d->setPlugins("")));
    // The marker is now replaced, which shows that last() does follow new calls and that the proxy
    // is still usable after the failure.
    EXPECT_EQ("setPlugins(\"\")", dtvImpl->rx.last());
}

}  // namespace
