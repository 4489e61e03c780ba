// Wire tests of the media player interface libraries, versions 1.0 and 1.1: every method's
// request and reply, the interface and hash chains, and the version edge cases.
#include "wire_support.h"

#include <android/hardware/graphics/bufferqueue/2.0/IGraphicBufferProducer.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/ILqMediaPlayer.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/ILqMediaPlayerStore.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/ILqPlayerMetadata.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/ILqPlayerMetadataStore.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.0/IMediaCallBack.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayer.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayerStore.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqPlayerMetadata.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqPlayerMetadataStore.h>

namespace {

using namespace yqwire;
namespace V1_0 = ::vendor::hardware::yqlqmediaplayerhal::V1_0;
namespace V1_1 = ::vendor::hardware::yqlqmediaplayerhal::V1_1;
namespace bq = ::android::hardware::graphics::bufferqueue::V2_0;
using ::android::hidl::base::V1_0::IBase;
using P0 = V1_0::ILqMediaPlayer;

// Calls the player interfaces through client proxies and checks both ends: the parcels on the
// wire, what the recording fakes received and what the client got back. Tables of rows are played
// by runRows against one interface descriptor and one fake's record. The base fixture publishes
// the fakes, and the parameterised fixture picks a client and service version, so the same tables
// serve the three pairings. The remaining tests cover casts, interface chains, null arguments and
// a dead service. Fakes must be published before getService, and the callback must be registered
// before Notify can be sent.
constexpr const char* kPlayer10 = "vendor.hardware.yqlqmediaplayerhal@1.0::ILqMediaPlayer";
constexpr const char* kStore10 = "vendor.hardware.yqlqmediaplayerhal@1.0::ILqMediaPlayerStore";
constexpr const char* kMeta10 = "vendor.hardware.yqlqmediaplayerhal@1.0::ILqPlayerMetadata";
constexpr const char* kMetaStore10 =
        "vendor.hardware.yqlqmediaplayerhal@1.0::ILqPlayerMetadataStore";
// The callback has a 1.0 descriptor only; 1.1 players take the same callback type.
constexpr const char* kCallBack10 = "vendor.hardware.yqlqmediaplayerhal@1.0::IMediaCallBack";
constexpr const char* kPlayer11 = "vendor.hardware.yqlqmediaplayerhal@1.1::ILqMediaPlayer";
constexpr const char* kStore11 = "vendor.hardware.yqlqmediaplayerhal@1.1::ILqMediaPlayerStore";
constexpr const char* kMeta11 = "vendor.hardware.yqlqmediaplayerhal@1.1::ILqPlayerMetadata";
constexpr const char* kMetaStore11 =
        "vendor.hardware.yqlqmediaplayerhal@1.1::ILqPlayerMetadataStore";

// Gives the text form used on the service side for comparison, so a header list becomes one string
// such as [\"Range\"=\"\"], with an empty list as []. Order is kept, and a reordered list would
// fail the comparison.
std::string headersText(const hidl_vec<V1_0::Header>& headers) {
    std::string out = "[";
    for (size_t i = 0; i < headers.size(); ++i) {
        out += (i ? "," : "") + item(headers[i].name) + "=" + item(headers[i].value);
    }
    return out + "]";
}

std::string bufferText(const V1_0::MediaBuffer& b) {
    // The memory goes in last and is printed by call itself, with its name, size and handle. A
    // buffer without memory therefore still has a visible form: mem(\"\",0,null).
    return call("mb", b.width, b.height, b.extra, b.size, b.data);
}

std::string buffersText(const hidl_vec<V1_0::MediaBuffer>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + bufferText(v[i]);
    return out + "]";
}

// A surface producer that only has to exist: the player methods pass it on as a binder.
struct Producer : bq::IGraphicBufferProducer {
    using S = bq::Status;
    Return<S> setMaxDequeuedBufferCount(int32_t) override { return S::OK; }
    // The methods with a result callback return without invoking it. That is enough because the
    // tests only pass the producer along and make no call on it.
    Return<void> requestBuffer(int32_t, requestBuffer_cb) override { return Void(); }
    Return<S> setAsyncMode(bool) override { return S::OK; }
    Return<void> dequeueBuffer(const DequeueBufferInput&, dequeueBuffer_cb) override {
        return Void();
    }
    Return<S> detachBuffer(int32_t) override { return S::OK; }
    Return<void> detachNextBuffer(detachNextBuffer_cb) override { return Void(); }
    Return<void> attachBuffer(const bq::HardwareBuffer&, uint32_t, attachBuffer_cb) override {
        return Void();
    }
    Return<void> queueBuffer(int32_t, const QueueBufferInput&, queueBuffer_cb) override {
        return Void();
    }
    Return<S> cancelBuffer(int32_t, const hidl_handle&) override { return S::OK; }
    Return<void> query(int32_t, query_cb) override { return Void(); }
    Return<void> connect(const sp<bq::IProducerListener>&, bq::ConnectionType, bool,
                         connect_cb) override {
        return Void();
    }
    Return<S> disconnect(bq::ConnectionType) override { return S::OK; }
    Return<S> allocateBuffers(uint32_t, uint32_t,
                              ::android::hardware::graphics::common::V1_0::PixelFormat,
                              uint64_t) override {
        return S::OK;
    }
    Return<S> allowAllocation(bool) override { return S::OK; }
    Return<S> setGenerationNumber(uint32_t) override { return S::OK; }
    Return<S> setDequeueTimeout(int64_t) override { return S::OK; }
    Return<uint64_t> getUniqueId() override { return 0; }
    Return<void> getConsumerName(getConsumerName_cb) override { return Void(); }
};

// The client's event callback.
struct FakeCallBack : V1_0::IMediaCallBack {
    Received rx;
    Return<void> Notify(int32_t msg, int32_t ext1, int32_t ext2,
                        const hidl_string& parcelData) override {
        // The text recorded here is what the Notify rows compare with. The call is one-way, so
        // this record is the only evidence that it arrived.
        rx.record(call("Notify", msg, ext1, ext2, parcelData));
        return Void();
    }
};

// A player that records what it receives and answers with fixed values (-100 - code for the
// int32 results), so every answer is told apart from every other.
template <typename I>
struct FakePlayer : I {
    Received rx;
    // Keeps the proxy that setNotifyCallback delivered, so that PlayerMethods can later call the
    // client from the service side. A null callback is stored as null.
    sp<V1_0::IMediaCallBack> callback;

    Return<int32_t> init() override { rx.record(call("init")); return -101; }
    Return<int32_t> setUID(uint32_t uid) override { rx.record(call("setUID", uid)); return -102; }
    Return<int32_t> setDataSourceUrl(const hidl_string& url,
                                     const hidl_vec<V1_0::Header>& headers) override {
        rx.record(call("setDataSourceUrl", url, headersText(headers)));
        return -103;
    }
    Return<int32_t> setDataSourceFd(const hidl_handle& fd, int64_t offset,
                                    int64_t length) override {
        rx.record(call("setDataSourceFd", fd, offset, length));
        return -104;
    }
    Return<int32_t> setSurfaceTexture(const sp<bq::IGraphicBufferProducer>& producer,
                                      int32_t isSurfaceView) override {
        rx.record(call("setSurfaceTexture", producer, isSurfaceView));
        return -105;
    }
    Return<int32_t> setSubtitleSurface(const sp<bq::IGraphicBufferProducer>& producer,
                                       int32_t viewType) override {
        rx.record(call("setSubtitleSurface", producer, viewType));
        return -106;
    }
    Return<int32_t> setVideoScaling(int32_t mode) override {
        rx.record(call("setVideoScaling", mode));
        return -107;
    }
    Return<int32_t> setVolume(float left, float right) override {
        rx.record(call("setVolume", left, right));
        return -108;
    }
    Return<int32_t> prepare(int32_t isSync) override {
        rx.record(call("prepare", isSync));
        return -109;
    }
    Return<int32_t> start() override { rx.record(call("start")); return -110; }
    Return<int32_t> stop() override { rx.record(call("stop")); return -111; }
    Return<int32_t> pause() override { rx.record(call("pause")); return -112; }
    Return<int32_t> getPlayStatus() override { rx.record(call("getPlayStatus")); return -113; }
    Return<void> getPlaybackSettings(P0::getPlaybackSettings_cb cb) override {
        rx.record(call("getPlaybackSettings"));
        P0::HPlaybackRate rate{};
        rate.mSpeed = 2.0f;
        cb(-114, rate);
        return Void();
    }
    Return<int32_t> setPlaybackSettings(const P0::HPlaybackRate& rate) override {
        rx.record(call("setPlaybackSettings", rate.mSpeed));
        return -115;
    }
    Return<int32_t> seekTo(int32_t msec, P0::HMediaPlayerSeekMode mode) override {
        rx.record(call("seekTo", msec, mode));
        return -116;
    }
    Return<void> getCurrentPosition(P0::getCurrentPosition_cb cb) override {
        rx.record(call("getCurrentPosition"));
        cb(-117, 4321);
        return Void();
    }
    Return<void> getDuration(P0::getDuration_cb cb) override {
        rx.record(call("getDuration"));
        cb(-118, 987654);
        return Void();
    }
    Return<int32_t> reset() override { rx.record(call("reset")); return -119; }
    Return<int32_t> setLooping(int32_t loop) override {
        rx.record(call("setLooping", loop));
        return -120;
    }
    Return<void> getTrackInfo(P0::getTrackInfo_cb cb) override {
        rx.record(call("getTrackInfo"));
        // The length is given because the bytes contain a NUL, which would otherwise end the
        // literal after \"trk\". The code and the text differ from those of the other string
        // replies, so a mixed-up method shows.
        cb(-121, bin("trk\0\x01", 5));
        return Void();
    }
    Return<int32_t> addTimedTextSource(const hidl_handle& fd, int64_t offset, int64_t length,
                                       const hidl_string& mimeType) override {
        rx.record(call("addTimedTextSource", fd, offset, length, mimeType));
        return -122;
    }
    Return<int32_t> selectTrack(int32_t trackIndex, int32_t select) override {
        rx.record(call("selectTrack", trackIndex, select));
        return -123;
    }
    Return<void> getSelectedTrack(int32_t trackType, P0::getSelectedTrack_cb cb) override {
        rx.record(call("getSelectedTrack", trackType));
        cb(-124, bin("sel\0\x02", 5));
        return Void();
    }
    Return<void> getParameter(int32_t key, P0::getParameter_cb cb) override {
        rx.record(call("getParameter", key));
        cb(-125, bin("par\0\x03", 5));
        return Void();
    }
    Return<int32_t> setParameter(int32_t key, const hidl_string& request) override {
        rx.record(call("setParameter", key, request));
        return -126;
    }
    Return<void> invoke(const hidl_string& request, P0::invoke_cb cb) override {
        rx.record(call("invoke", request));
        // Four bytes, the last one NUL, followed by the whole request with its own NULs. Echoing
        // the request shows that binary data survives in both directions, not just on the way in.
        std::string reply = std::string("rep\0", 4) + std::string(request.c_str(), request.size());
        cb(-127, hidl_string(reply));
        return Void();
    }
    Return<void> getMetadata(P0::getMetadata_cb cb) override {
        rx.record(call("getMetadata"));
        cb(-128, bin("meta\0\xff\0z", 8));
        return Void();
    }
    Return<void> setNotifyCallback(const sp<V1_0::IMediaCallBack>& cb) override {
        rx.record(call("setNotifyCallback", cb));
        // Recorded before it is stored; the table expects the word remote here, meaning the
        // service got a proxy and not the client's object.
        callback = cb;
        return Void();
    }
};

// A retriever answering -200 - code; frames carry a memory with one descriptor.
template <typename I>
struct FakeMetadata : I {
    using M0 = V1_0::ILqPlayerMetadata;
    Received rx;
    // A member, not a local of frame(), so the handle is still there when a reply using it is
    // written, and the test can read it to build the expected text.
    TestHandle memHandle{1};

    // The index shifts width and height, so frames in one list can be told apart: frame(1) is 641
    // by 361. Without memory the data field stays default, which gives the null handle case of
    // getImageAtIndex.
    V1_0::MediaBuffer frame(int i, bool withMemory = true) {
        V1_0::MediaBuffer b{};
        b.width = 640 + i;
        b.height = 360 + i;
        b.extra = -7;
        b.size = 4096;
        if (withMemory) b.data = hidl_memory("ashmem", memHandle.get(), 4096);
        return b;
    }

    Return<int32_t> setDataSourceUrl(const hidl_string& url,
                                     const hidl_vec<V1_0::Header>& headers) override {
        rx.record(call("setDataSourceUrl", url, headersText(headers)));
        return -201;
    }
    Return<int32_t> setDataSourceFd(const hidl_handle& fd, int64_t offset,
                                    int64_t length) override {
        rx.record(call("setDataSourceFd", fd, offset, length));
        return -202;
    }
    Return<void> getFrameAtTime(int64_t timeUs, int32_t option, int32_t colorFormat,
                                bool metaOnly, M0::getFrameAtTime_cb cb) override {
        rx.record(call("getFrameAtTime", timeUs, option, colorFormat, metaOnly));
        cb(-203, frame(0));
        return Void();
    }
    Return<void> getImageAtIndex(int32_t index, int32_t colorFormat, int32_t metaOnly,
                                 int32_t thumbnail, M0::getImageAtIndex_cb cb) override {
        rx.record(call("getImageAtIndex", index, colorFormat, metaOnly, thumbnail));
        // The one single-picture reply without memory, to show how a null handle travels inside a
        // struct.
        cb(-204, frame(1, false));
        return Void();
    }
    Return<void> getImageRectAtIndex(int32_t index, int32_t colorFormat, int32_t left,
                                     int32_t top, int32_t right, int32_t bottom,
                                     M0::getImageRectAtIndex_cb cb) override {
        rx.record(call("getImageRectAtIndex", index, colorFormat, left, top, right, bottom));
        cb(-205, frame(2));
        return Void();
    }
    Return<void> getFrameAtIndex(int32_t frameIndex, int32_t colorFormat, int32_t metaOnly,
                                 int32_t numFrames, M0::getFrameAtIndex_cb cb) override {
        rx.record(call("getFrameAtIndex", frameIndex, colorFormat, metaOnly, numFrames));
        // The requested count sets the size of the reply, so a test can ask for an empty list with
        // 0. It must not be negative, since the cast would turn it into a huge size.
        hidl_vec<V1_0::MediaBuffer> frames(static_cast<size_t>(numFrames));
        for (int i = 0; i < numFrames; ++i) frames[i] = frame(i);
        cb(-206, frames);
        return Void();
    }
    Return<void> extractMetadata(int32_t keyCode, M0::extractMetadata_cb cb) override {
        rx.record(call("extractMetadata", keyCode));
        cb(-207, "Title");
        return Void();
    }
    Return<void> extractAlbumArt(M0::extractAlbumArt_cb cb) override {
        rx.record(call("extractAlbumArt"));
        // Thirteen bytes with NULs in the middle and at the end, so a reply cut at a terminator or
        // stripped of its last byte would not match.
        cb(-208, bin("\x89PNG\0\0\0\x0d" "IHDR\0", 13));
        return Void();
    }
};

template <typename I, typename Player>
struct FakeStore : I {
    Received rx;
    sp<Player> player = new Player;
    Return<void> createLqMediaPlayer(V1_0::ILqMediaPlayerStore::createLqMediaPlayer_cb cb) override {
        rx.record(call("createLqMediaPlayer"));
        // The status is not zero although a player comes with it, so the test can see that both
        // values pass independently.
        cb(-301, player);
        return Void();
    }
};
using FakeStore10 = FakeStore<V1_0::ILqMediaPlayerStore, FakePlayer<V1_0::ILqMediaPlayer>>;
// Adds the one store method that 1.1 brings. The inherited create method still hands out the
// player through the 1.0 type, and the store's record is shared by both methods.
struct FakeStore11 : FakeStore<V1_1::ILqMediaPlayerStore, FakePlayer<V1_1::ILqMediaPlayer>> {
    Return<int32_t> checkFileAccess(const hidl_handle& fd) override {
        rx.record(call("checkFileAccess", fd));
        return -312;
    }
};

template <typename I, typename Retriever>
struct FakeMetadataStore : I {
    Received rx;
    // The same retriever is returned each time, as with the player store, so its record and its
    // memory handle can be reached directly by the tests.
    sp<Retriever> retriever = new Retriever;
    Return<void> createLqPlayerMetadata(
            V1_0::ILqPlayerMetadataStore::createLqPlayerMetadata_cb cb) override {
        rx.record(call("createLqPlayerMetadata"));
        cb(-311, retriever);
        return Void();
    }
};
using FakeMetadataStore10 =
        FakeMetadataStore<V1_0::ILqPlayerMetadataStore, FakeMetadata<V1_0::ILqPlayerMetadata>>;
using FakeMetadataStore11 =
        FakeMetadataStore<V1_1::ILqPlayerMetadataStore, FakeMetadata<V1_1::ILqPlayerMetadata>>;

// Which client version talks to which service version.
enum class Pair { Client10Service10, Client10Service11, Client11Service11 };

// These names become part of the test names, so they hold letters and digits only. The switch
// covers the enum, and the final return is for a value outside it.
std::string pairName(const ::testing::TestParamInfo<Pair>& info) {
    switch (info.param) {
        case Pair::Client10Service10: return "Client10Service10";
        case Pair::Client10Service11: return "Client10Service11";
        case Pair::Client11Service11: return "Client11Service11";
    }
    return "?";
}

// Both service versions published in the service domain; 1.0 ones as "v10", 1.1 ones as "v11".
class MediaPlayerBase : public WireTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since serve() is called on what it prepares. Both versions
        // use the same two instance names, which works because the player and retriever stores
        // have different interfaces.
        WireTest::SetUp();
        serve(store10, "v10");
        serve(store11, "v11");
        serve(metaStore10, "v10");
        serve(metaStore11, "v11");
    }

    // Takes and returns the 1.0 type, so a 1.1 store can be passed as well. The status is ignored:
    // the fake answers -301 even on success, and callers judge by whether the reference is null.
    // The store itself must not be null.
    sp<V1_0::ILqMediaPlayer> createPlayer(const sp<V1_0::ILqMediaPlayerStore>& store) {
        sp<V1_0::ILqMediaPlayer> player;
        // Capturing the local by reference is fine because the callback runs before the call
        // returns. If the transport fails it does not run, player stays null and the expectation
        // below reports why.
        auto r = store->createLqMediaPlayer([&](int32_t, const sp<V1_0::ILqMediaPlayer>& p) {
            player = p;
        });
        EXPECT_TRUE(r.isOk()) << r.description();
        return player;
    }
    sp<V1_0::ILqPlayerMetadata> createRetriever(const sp<V1_0::ILqPlayerMetadataStore>& store) {
        sp<V1_0::ILqPlayerMetadata> retriever;
        auto r = store->createLqPlayerMetadata(
                [&](int32_t, const sp<V1_0::ILqPlayerMetadata>& p) { retriever = p; });
        EXPECT_TRUE(r.isOk()) << r.description();
        return retriever;
    }

    // Made anew with each fixture, so records do not leak between tests. These are the service's
    // own objects; the tests use them for records, for comparison with casts, and as local players
    // that need no proxy.
    sp<FakeStore10> store10 = new FakeStore10;
    sp<FakeStore11> store11 = new FakeStore11;
    sp<FakeMetadataStore10> metaStore10 = new FakeMetadataStore10;
    sp<FakeMetadataStore11> metaStore11 = new FakeMetadataStore11;
};

// Runs the shared tables once for each pairing of client and service version. The set-up hides the
// choice behind 1.0-typed references and record pointers, so the test bodies need to ask for the
// parameter only where they reach into a fake directly.
class MediaPlayerWire : public MediaPlayerBase,
                                   public ::testing::WithParamInterface<Pair> {
protected:
    void SetUp() override {
        // The stores have to be published before the lookups below can find them.
        MediaPlayerBase::SetUp();
        switch (GetParam()) {
            case Pair::Client10Service10:
                store = V1_0::ILqMediaPlayerStore::getService("v10");
                metaStore = V1_0::ILqPlayerMetadataStore::getService("v10");
                playerRx = &store10->player->rx;
                metaRx = &metaStore10->retriever->rx;
                storeRx = &store10->rx;
                metaStoreRx = &metaStore10->rx;
                break;
            case Pair::Client10Service11:
                // A 1.1 store is registered under its 1.0 parent as well, so a 1.0 client finds it
                // by the same instance name. This is the case of an old client meeting a newer
                // service.
                store = V1_0::ILqMediaPlayerStore::getService("v11");
                metaStore = V1_0::ILqPlayerMetadataStore::getService("v11");
                break;
            case Pair::Client11Service11:
                store = V1_1::ILqMediaPlayerStore::getService("v11");
                metaStore = V1_1::ILqPlayerMetadataStore::getService("v11");
                break;
        }
        // The two pairings with a 1.1 service differ only on the client side, so they share the
        // same records.
        if (GetParam() != Pair::Client10Service10) {
            playerRx = &store11->player->rx;
            metaRx = &metaStore11->retriever->rx;
            storeRx = &store11->rx;
            metaStoreRx = &metaStore11->rx;
        }
        ASSERT_NE(nullptr, store.get());
        ASSERT_NE(nullptr, metaStore.get());
        // The lookup must give a proxy. A call on a local object would go straight to the fake,
        // and there would be no parcels to compare. The null checks come first because this line
        // dereferences the store.
        ASSERT_TRUE(store->isRemote());
        player = createPlayer(store);
        retriever = createRetriever(metaStore);
        ASSERT_NE(nullptr, player.get());
        ASSERT_NE(nullptr, retriever.get());
        if (GetParam() == Pair::Client11Service11) {
            // The stores hand out 1.0-typed references; the 1.1 view is a cast away.
            player = cast(V1_1::ILqMediaPlayer::castFrom(player));
            // Replaces the retriever with its 1.1 view, just as for the player. The 1.0-typed
            // members can hold it since 1.1 derives from 1.0.
            retriever = cast(V1_1::ILqPlayerMetadata::castFrom(retriever));
            ASSERT_NE(nullptr, player.get());
            ASSERT_NE(nullptr, retriever.get());
            // A non-null cast result could still be seen as a plain 1.0 object through these
            // members. The dynamic casts prove that the 1.1 proxy class is really in use, without
            // which this pairing would only repeat the previous one.
            ASSERT_NE(nullptr, dynamic_cast<V1_1::ILqMediaPlayer*>(player.get()));
            ASSERT_NE(nullptr, dynamic_cast<V1_1::ILqPlayerMetadata*>(retriever.get()));
            ASSERT_NE(nullptr, dynamic_cast<V1_1::ILqMediaPlayerStore*>(store.get()));
        }
        ASSERT_TRUE(player->isRemote());
    }

    sp<V1_0::ILqMediaPlayerStore> store;
    sp<V1_0::ILqPlayerMetadataStore> metaStore;
    sp<V1_0::ILqMediaPlayer> player;
    sp<V1_0::ILqPlayerMetadata> retriever;
    // Points into fakes owned by the base fixture, so it stays valid for the test's lifetime. The
    // right record is chosen in SetUp; reading the other version's would show no calls.
    Received* playerRx = nullptr;
    Received* metaRx = nullptr;
    Received* storeRx = nullptr;
    Received* metaStoreRx = nullptr;
};

// Every player method, then the service's one-way Notify on the callback it was given.
// With a 1.1 client the requests are the 1.0 ones (1.0 token, 1.0 code): the table is the same.
TEST_P(MediaPlayerWire, PlayerMethods) {
    sp<V1_0::ILqMediaPlayer> p = player;
    // The producer, callback and handles are locals that the row lambdas capture by reference, so
    // they have to stay alive until runRows has finished.
    sp<Producer> producer = new Producer;
    sp<FakeCallBack> events = new FakeCallBack;
    TestHandle fd(1);
    // Two descriptors and one integer, seen in the table as fds=2,ints=1. The plain handle above
    // has one descriptor and no integers, so both counts are seen to vary.
    TestHandle subtitleFds(2, {77});
    hidl_vec<V1_0::Header> headers(2);
    headers[0].name = "User-Agent";
    headers[0].value = "yq";
    headers[1].name = "Cookie";
    headers[1].value = "c=1";
    // Nine bytes, with NULs inside and at the end. On the wire the buffer is ten bytes, because a
    // hidl_string also carries its terminator.
    const hidl_string request = bin("\x01\0\0\0req\0\0", 9);
    const hidl_string parcel = bin("\0\0\x02\0data", 8);

    // Taking got by reference matters. The call that fills it and the argument itself sit in one
    // argument list, whose evaluation order is not fixed; a copy could be made while got is still
    // empty. Through the reference it is read only after the call is done.
    auto with = [](Return<void> r, const std::string& got) { return result(std::move(r), got); };

    // A row holds a label, the transaction code, the call, the request's contents, the reply's
    // contents, the text the fake records and the text the client gets. In \"ebuf:11#1<0@0\", 11
    // is the size, 1 the object's index, and 0@0 its parent and offset: ten characters of URL plus
    // the terminator, hanging from string object 0. Two headers of two 16-byte strings make the
    // 64-byte array, with children at 0, 16, 32 and 48.
    std::vector<Row> rows = {
        {"init", 1, [&] { return result(p->init()); }, {}, {"i32:-101"}, "init()", "-101"},
        {"setUID", 2, [&] { return result(p->setUID(10013)); }, {"u32:10013"}, {"i32:-102"},
         "setUID(10013)", "-102"},
        {"setDataSourceUrl", 3,
         [&] { return result(p->setDataSourceUrl("http://h/a", headers)); },
         {"buf:16#0", "ebuf:11#1<0@0", "buf:16#2", "ebuf:64#3<2@0", "ebuf:11#4<3@0",
          "ebuf:3#5<3@16", "ebuf:7#6<3@32", "ebuf:4#7<3@48"},
         {"i32:-103"}, "setDataSourceUrl(\"http://h/a\",[\"User-Agent\"=\"yq\",\"Cookie\"=\"c=1\"])",
         "-103"},
        {"setDataSourceUrl empty", 3,
         [&] { return result(p->setDataSourceUrl("", hidl_vec<V1_0::Header>())); },
         {"buf:16#0", "ebuf:1#1<0@0", "buf:16#2", "ebuf:0#3<2@0"}, {"i32:-103"},
         "setDataSourceUrl(\"\",[])", "-103"},
        {"setDataSourceFd", 4,
         [&] { return result(p->setDataSourceFd(fd.hidl(), 1234567890123LL, -1)); },
         {"nh:fds=1,ints=0", "i64:1234567890123", "i64:-1"}, {"i32:-104"},
         "setDataSourceFd(" + fd.text() + ",1234567890123,-1)", "-104"},
        {"setSurfaceTexture", 5, [&] { return result(p->setSurfaceTexture(producer, 1)); },
         {"binder:local", "i32:1"}, {"i32:-105"}, "setSurfaceTexture(remote,1)", "-105"},
        {"setSubtitleSurface", 6, [&] { return result(p->setSubtitleSurface(producer, 2)); },
         {"binder:local", "i32:2"}, {"i32:-106"}, "setSubtitleSurface(remote,2)", "-106"},
        {"setVideoScaling", 7, [&] { return result(p->setVideoScaling(2)); }, {"i32:2"},
         {"i32:-107"}, "setVideoScaling(2)", "-107"},
        {"setVolume", 8, [&] { return result(p->setVolume(0.25f, 1.0f)); },
         {"f32:3e800000", "f32:3f800000"}, {"i32:-108"}, "setVolume(f:3e800000,f:3f800000)",
         "-108"},
        {"prepare", 9, [&] { return result(p->prepare(1)); }, {"i32:1"}, {"i32:-109"},
         "prepare(1)", "-109"},
        {"start", 10, [&] { return result(p->start()); }, {}, {"i32:-110"}, "start()", "-110"},
        {"stop", 11, [&] { return result(p->stop()); }, {}, {"i32:-111"}, "stop()", "-111"},
        {"pause", 12, [&] { return result(p->pause()); }, {}, {"i32:-112"}, "pause()", "-112"},
        {"getPlayStatus", 13, [&] { return result(p->getPlayStatus()); }, {}, {"i32:-113"},
         "getPlayStatus()", "-113"},
        {"getPlaybackSettings", 14,
         [&] {
             // Local to the lambda, so it starts empty for each call. If the result callback were
             // not invoked, it would stay empty and the row's last column would not match.
             std::string got;
             return with(p->getPlaybackSettings([&](int32_t s, const P0::HPlaybackRate& r) {
                 // The speed is compared by its bits: 2.0f is 40000000. In the reply the rate is a
                 // struct and travels as a separate 4-byte buffer after the status.
                 got = list(s, r.mSpeed);
             }), got);
         },
         {}, {"i32:-114", "buf:4#0"}, "getPlaybackSettings()", "-114,f:40000000"},
        {"setPlaybackSettings", 15,
         [&] {
             P0::HPlaybackRate r{};
             // 0.5f, expected at the service as the bits 3f000000. Comparing bits leaves no room
             // for rounding.
             r.mSpeed = 0.5f;
             return result(p->setPlaybackSettings(r));
         },
         {"buf:4#0"}, {"i32:-115"}, "setPlaybackSettings(f:3f000000)", "-115"},
        {"seekTo", 16,
         [&] { return result(p->seekTo(123456, P0::HMediaPlayerSeekMode::SEEK_CLOSEST)); },
         {"i32:123456", "i32:3"}, {"i32:-116"}, "seekTo(123456,3)", "-116"},
        {"getCurrentPosition", 17,
         [&] {
             std::string got;
             // Both results are plain integers and sit directly in the reply, in contrast to the
             // rate above, which needs a buffer object.
             return with(p->getCurrentPosition([&](int32_t s, int32_t ms) { got = list(s, ms); }),
                         got);
         },
         {}, {"i32:-117", "i32:4321"}, "getCurrentPosition()", "-117,4321"},
        {"getDuration", 18,
         [&] {
             std::string got;
             return with(p->getDuration([&](int32_t s, int32_t ms) { got = list(s, ms); }), got);
         },
         {}, {"i32:-118", "i32:987654"}, "getDuration()", "-118,987654"},
        {"reset", 19, [&] { return result(p->reset()); }, {}, {"i32:-119"}, "reset()", "-119"},
        {"setLooping", 20, [&] { return result(p->setLooping(1)); }, {"i32:1"}, {"i32:-120"},
         "setLooping(1)", "-120"},
        {"getTrackInfo", 21,
         [&] {
             std::string got;
             // The reply holds the 16-byte string header and a child of 6 bytes: the five sent,
             // including their inner NUL, and the terminator.
             return with(p->getTrackInfo([&](int32_t s, const hidl_string& r) {
                 got = list(s, r);
             }), got);
         },
         {}, {"i32:-121", "buf:16#0", "ebuf:6#1<0@0"}, "getTrackInfo()",
         "-121,\"trk\\x00\\x01\""},
        {"addTimedTextSource", 22,
         [&] {
             // The handle takes object indices 0 and 1, so the MIME string starts at 2 and its
             // text is 3. Its 20 characters and the terminator make 21 bytes. Placing the handle
             // first is what makes the later indices shift.
             return result(p->addTimedTextSource(subtitleFds.hidl(), 7, 8, "application/x-subrip"));
         },
         {"nh:fds=2,ints=1", "i64:7", "i64:8", "buf:16#2", "ebuf:21#3<2@0"}, {"i32:-122"},
         "addTimedTextSource(" + subtitleFds.text() + ",7,8,\"application/x-subrip\")", "-122"},
        {"selectTrack", 23, [&] { return result(p->selectTrack(3, 0)); }, {"i32:3", "i32:0"},
         {"i32:-123"}, "selectTrack(3,0)", "-123"},
        {"getSelectedTrack", 24,
         [&] {
             std::string got;
             // The track type goes in and a string comes back, so this row checks a request
             // argument and a buffered reply together.
             return with(p->getSelectedTrack(2, [&](int32_t s, const hidl_string& r) {
                 got = list(s, r);
             }), got);
         },
         {"i32:2"}, {"i32:-124", "buf:16#0", "ebuf:6#1<0@0"}, "getSelectedTrack(2)",
         "-124,\"sel\\x00\\x02\""},
        {"getParameter", 25,
         [&] {
             std::string got;
             // The key travels inline in the request; the value comes back with its inner NUL in
             // the same 6-byte form as the track strings.
             return with(p->getParameter(1500, [&](int32_t s, const hidl_string& r) {
                 got = list(s, r);
             }), got);
         },
         {"i32:1500"}, {"i32:-125", "buf:16#0", "ebuf:6#1<0@0"}, "getParameter(1500)",
         "-125,\"par\\x00\\x03\""},
        {"setParameter", 26, [&] { return result(p->setParameter(1600, parcel)); },
         {"i32:1600", "buf:16#0", "ebuf:9#1<0@0"}, {"i32:-126"},
         "setParameter(1600,\"\\x00\\x00\\x02\\x00data\")", "-126"},
        {"invoke", 27,
         [&] {
             std::string got;
             // The request needs 9 + 1 = 10 bytes and the reply 4 + 9 + 1 = 14. The expected reply
             // text contains the whole request after the prefix.
             return with(p->invoke(request, [&](int32_t s, const hidl_string& r) {
                 got = list(s, r);
             }), got);
         },
         {"buf:16#0", "ebuf:10#1<0@0"}, {"i32:-127", "buf:16#0", "ebuf:14#1<0@0"},
         "invoke(\"\\x01\\x00\\x00\\x00req\\x00\\x00\")",
         "-127,\"rep\\x00\\x01\\x00\\x00\\x00req\\x00\\x00\""},
        {"getMetadata", 28,
         [&] {
             std::string got;
             // Eight bytes with two NULs and a 0xff, so this row would catch text handling that
             // stops early or changes bytes that are not ASCII. With the terminator the buffer is
             // 9 bytes.
             return with(p->getMetadata([&](int32_t s, const hidl_string& r) {
                 got = list(s, r);
             }), got);
         },
         {}, {"i32:-128", "buf:16#0", "ebuf:9#1<0@0"}, "getMetadata()",
         "-128,\"meta\\x00\\xff\\x00z\""},
        {"setNotifyCallback", 29, [&] { return result(p->setNotifyCallback(events)); },
         {"binder:local"}, {}, "setNotifyCallback(remote)", ""},
    };
    // The descriptor is the 1.0 one for the 1.1 pairings too, since these methods were declared in
    // 1.0. The last row, setNotifyCallback, leaves the proxy that the next step picks up.
    runRows(*this, kPlayer10, *playerRx, rows);

    // The service side calls back on the proxy it received: one-way, no reply.
    sp<V1_0::IMediaCallBack> toClient =
            GetParam() == Pair::Client10Service10 ? store10->player->callback
                                                  : store11->player->callback;
    // Null here means that setNotifyCallback did not deliver the callback; the assertion stops the
    // test before the proxy is dereferenced.
    ASSERT_NE(nullptr, toClient.get());
    ASSERT_TRUE(toClient->isRemote());
    std::vector<Row> notify = {
        {"Notify", 1,
         [&] {
             // The call has to be made as the service, since the proxy was received in its domain.
             // The scope lasts only for this lambda, so the checks in runRows happen back in the
             // test's own domain.
             BinderDomain::Scope s(service);
             return result(toClient->Notify(100, 2, -3, parcel));
         },
         {"i32:100", "i32:2", "i32:-3", "buf:16#0", "ebuf:9#1<0@0"}, {},
         "Notify(100,2,-3,\"\\x00\\x00\\x02\\x00data\")", "", true},
        {"Notify empty", 1,
         [&] {
             BinderDomain::Scope s(service);
             // Even an empty string sends one byte, its terminator, so the child buffer is 1 long
             // and not absent.
             return result(toClient->Notify(0, 0, 0, ""));
         },
         {"i32:0", "i32:0", "i32:0", "buf:16#0", "ebuf:1#1<0@0"}, {}, "Notify(0,0,0,\"\")", "",
         true},
    };
    // Roles are swapped for these rows: the service sends and the client's callback object keeps
    // the record. The final true in each row marks it one-way, which goes with the empty reply
    // list and the empty result.
    runRows(*this, kCallBack10, events->rx, notify);
}

TEST_P(MediaPlayerWire, MetadataMethods) {
    sp<V1_0::ILqPlayerMetadata> m = retriever;
    // One descriptor and two integers, unlike the handle used for the player, so the integer count
    // is checked here as well.
    TestHandle fd(1, {5, 6});
    hidl_vec<V1_0::Header> headers(1);
    headers[0].name = "Range";
    // An empty value next to a filled name: the child at offset 16 of the header is a single byte,
    // while the name takes 6.
    headers[0].value = "";
    const std::string mem =
            "mem(\"ashmem\",4096," + handleText(metaStore10->retriever->memHandle.get()) + ")";
    const std::string mem11 =
            "mem(\"ashmem\",4096," + handleText(metaStore11->retriever->memHandle.get()) + ")";
    // Each service has its own retriever and memory handle, so the expected text depends on which
    // one answers. The reference binds to one of the two strings above, both of which live to the
    // end of the test.
    const std::string& frameMem = GetParam() == Pair::Client10Service10 ? mem : mem11;
    // Builds the expected text with the same sums as the fake's frame(): index 1 gives
    // mb(641,361,-7,4096,...). A change to the sizes in one of them has to be made in the other.
    auto frame = [&](int i) {
        return "mb(" + std::to_string(640 + i) + "," + std::to_string(360 + i) + ",-7,4096," +
               frameMem + ")";
    };
    auto with = [](Return<void> r, const std::string& got) { return result(std::move(r), got); };
    // Shared by the two list rows, which differ only in the count. It returns the finished result
    // text, so the rows need no buffer of their own.
    auto frames = [&](int32_t count) {
        std::string got;
        return with(m->getFrameAtIndex(4, 5, 0, count,
                                       [&](int32_t s, const hidl_vec<V1_0::MediaBuffer>& v) {
                                           got = list(s, buffersText(v));
                                       }),
                    got);
    };

    // A picture takes 56 bytes: 16 for its numbers and 40 for the memory, whose handle sits at 16
    // and whose name at 40. In a list of two, the array is 112 bytes and the second picture's
    // parts lie at 56 + 16 = 72 and 56 + 40 = 96. A filled embedded handle uses two object
    // indices, so the name after handle 1 and 2 is number 3.
    std::vector<Row> rows = {
        {"setDataSourceUrl", 1, [&] { return result(m->setDataSourceUrl("file:///a", headers)); },
         {"buf:16#0", "ebuf:10#1<0@0", "buf:16#2", "ebuf:32#3<2@0", "ebuf:6#4<3@0",
          "ebuf:1#5<3@16"},
         {"i32:-201"}, "setDataSourceUrl(\"file:///a\",[\"Range\"=\"\"])", "-201"},
        {"setDataSourceFd", 2, [&] { return result(m->setDataSourceFd(fd.hidl(), 0, 99)); },
         {"nh:fds=1,ints=2", "i64:0", "i64:99"}, {"i32:-202"},
         "setDataSourceFd(" + fd.text() + ",0,99)", "-202"},
        {"getFrameAtTime", 3,
         [&] {
             std::string got;
             // The negative time checks that the 64-bit argument keeps its sign, and the flag is
             // the one bool in these tables, written as bool:1.
             return with(m->getFrameAtTime(-5, 2, 4, true,
                                           [&](int32_t s, const V1_0::MediaBuffer& b) {
                                               got = list(s, bufferText(b));
                                           }),
                         got);
         },
         {"i64:-5", "i32:2", "i32:4", "bool:1"},
         {"i32:-203", "buf:56#0", "enh:fds=1,ints=0<0@16", "ebuf:7#3<0@40"},
         "getFrameAtTime(-5,2,4,true)", "-203," + frame(0)},
        {"getImageAtIndex", 4,
         [&] {
             std::string got;
             // The picture comes without memory. A null handle uses one object index where a
             // filled one uses two, so the name is number 2 here and not 3, and being empty it is
             // 1 byte long.
             return with(m->getImageAtIndex(1, 2, 0, 1,
                                            [&](int32_t s, const V1_0::MediaBuffer& b) {
                                                got = list(s, bufferText(b));
                                            }),
                         got);
         },
         {"i32:1", "i32:2", "i32:0", "i32:1"},
         {"i32:-204", "buf:56#0", "enh:null<0@16", "ebuf:1#2<0@40"},
         "getImageAtIndex(1,2,0,1)", "-204,mb(641,361,-7,4096,mem(\"\",0,null))"},
        {"getImageRectAtIndex", 5,
         [&] {
             std::string got;
             // Six different integers in a row, so swapped arguments would show both in the
             // request and in the text recorded by the fake.
             return with(m->getImageRectAtIndex(0, 1, 10, 20, 30, 40,
                                                [&](int32_t s, const V1_0::MediaBuffer& b) {
                                                    got = list(s, bufferText(b));
                                                }),
                         got);
         },
         {"i32:0", "i32:1", "i32:10", "i32:20", "i32:30", "i32:40"},
         {"i32:-205", "buf:56#0", "enh:fds=1,ints=0<0@16", "ebuf:7#3<0@40"},
         "getImageRectAtIndex(0,1,10,20,30,40)", "-205," + frame(2)},
        {"getFrameAtIndex", 6, [&] { return frames(2); }, {"i32:4", "i32:5", "i32:0", "i32:2"},
         {"i32:-206", "buf:16#0", "ebuf:112#1<0@0", "enh:fds=1,ints=0<1@16", "ebuf:7#4<1@40",
          "enh:fds=1,ints=0<1@72", "ebuf:7#7<1@96"},
         "getFrameAtIndex(4,5,0,2)", "-206,[" + frame(0) + "," + frame(1) + "]"},
        {"getFrameAtIndex none", 6, [&] { return frames(0); },
         {"i32:4", "i32:5", "i32:0", "i32:0"}, {"i32:-206", "buf:16#0", "ebuf:0#1<0@0"},
         "getFrameAtIndex(4,5,0,0)", "-206,[]"},
        {"extractMetadata", 7,
         [&] {
             std::string got;
             // Plain text for once: five letters and the terminator give the 6-byte child.
             return with(m->extractMetadata(9, [&](int32_t s, const hidl_string& v) {
                 got = list(s, v);
             }), got);
         },
         {"i32:9"}, {"i32:-207", "buf:16#0", "ebuf:6#1<0@0"}, "extractMetadata(9)",
         "-207,\"Title\""},
        {"extractAlbumArt", 8,
         [&] {
             std::string got;
             // Thirteen bytes of binary data become a 14-byte child. The expected text shows the
             // non-printing ones as escapes, so the comparison covers each byte.
             return with(m->extractAlbumArt([&](int32_t s, const hidl_string& v) {
                 got = list(s, v);
             }), got);
         },
         {}, {"i32:-208", "buf:16#0", "ebuf:14#1<0@0"}, "extractAlbumArt()",
         "-208,\"\\x89PNG\\x00\\x00\\x00\\x0dIHDR\\x00\""},
    };
    // As with the player, the 1.0 descriptor is right for both client versions, because the
    // retriever's methods come from the 1.0 interface.
    runRows(*this, kMeta10, *metaRx, rows);
}

TEST_P(MediaPlayerWire, StoreMethods) {
    std::vector<Row> players = {
        {"createLqMediaPlayer", 1,
         [&] {
             std::string got;
             // The new player is written as a local binder by the service that owns it and turns
             // into a remote one for the client, hence binder:local in the reply and remote in the
             // result.
             return result(store->createLqMediaPlayer(
                                   [&](int32_t s, const sp<V1_0::ILqMediaPlayer>& p) {
                                       got = list(s, p);
                                   }),
                           got);
         },
         {}, {"i32:-301", "binder:local"}, "createLqMediaPlayer()", "-301,remote"},
    };
    // The create request names the 1.0 store even when a 1.1 client makes it, since the method
    // belongs to the parent interface.
    runRows(*this, kStore10, *storeRx, players);
    std::vector<Row> retrievers = {
        {"createLqPlayerMetadata", 1,
         [&] {
             std::string got;
             return result(metaStore->createLqPlayerMetadata(
                                   [&](int32_t s, const sp<V1_0::ILqPlayerMetadata>& p) {
                                       got = list(s, p);
                                   }),
                           got);
         },
         {}, {"i32:-311", "binder:local"}, "createLqPlayerMetadata()", "-311,remote"},
    };
    // The two stores are separate fakes with separate records, so the second table is checked
    // against its own record and descriptor.
    runRows(*this, kMetaStore10, *metaStoreRx, retrievers);
}

INSTANTIATE_TEST_SUITE_P(Versions, MediaPlayerWire,
                         ::testing::Values(Pair::Client10Service10, Pair::Client10Service11,
                                           Pair::Client11Service11),
                         pairName);

// For tests that choose the versions themselves. They use the published stores directly and so do
// not run once per pairing.
class MediaPlayer11 : public MediaPlayerBase {};

TEST_F(MediaPlayer11, CheckFileAccessCarriesTheV11TokenAndANullableHandle) {
    sp<V1_1::ILqMediaPlayerStore> s = V1_1::ILqMediaPlayerStore::getService("v11");
    ASSERT_NE(nullptr, s.get());
    TestHandle fd(1);
    std::vector<Row> rows = {
        {"checkFileAccess", 2, [&] { return result(s->checkFileAccess(fd.hidl())); },
         {"nh:fds=1,ints=0"}, {"i32:-312"}, "checkFileAccess(" + fd.text() + ")", "-312"},
        {"checkFileAccess empty", 2, [&] { return result(s->checkFileAccess(hidl_handle())); },
         {"nh:null"}, {"i32:-312"}, "checkFileAccess(null)", "-312"},
    };
    runRows(*this, kStore11, store11->rx, rows);
}

TEST_F(MediaPlayer11, V11CreateRequestIsByteForByteTheV10One) {
    sp<V1_0::ILqMediaPlayerStore> as10 = V1_0::ILqMediaPlayerStore::getService("v11");
    sp<V1_1::ILqMediaPlayerStore> as11 = V1_1::ILqMediaPlayerStore::getService("v11");
    ASSERT_NE(nullptr, as10.get());
    ASSERT_NE(nullptr, as11.get());

    // Both lookups are done before the mark, so traffic they may cause is not counted among the
    // records compared below.
    size_t from = mark();
    ASSERT_NE(nullptr, createPlayer(as10).get());
    ASSERT_NE(nullptr, createPlayer(as11).get());
    auto records = since(from);
    // Exactly one transaction for each create call. This also guards the indexing that follows.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(1u, records[1].code);
    EXPECT_EQ(records[0].code, records[1].code);
    EXPECT_EQ(records[0].flags, records[1].flags);
    // The raw bytes are compared, not only the decoded contents, so a difference in layout would
    // show as well. The last check then pins the descriptor, since two equal requests could both
    // carry the wrong one.
    EXPECT_EQ(records[0].requestData, records[1].requestData);
    EXPECT_EQ(std::string("token:") + kStore10, records[1].requestOps.at(0));
}

TEST_F(MediaPlayer11, CastsBetweenVersions) {
    // A 1.0-only player, local and through a proxy, has no 1.1 view.
    sp<V1_0::ILqMediaPlayer> local10 = store10->player;
    // The object is in this process, so the answer can only come from its own type. The cast
    // succeeds as a call and gives null; it is not a transport error.
    EXPECT_EQ(nullptr, cast(V1_1::ILqMediaPlayer::castFrom(local10)).get());
    sp<V1_0::ILqMediaPlayer> remote10 = createPlayer(V1_0::ILqMediaPlayerStore::getService("v10"));
    ASSERT_NE(nullptr, remote10.get());
    EXPECT_EQ(nullptr, cast(V1_1::ILqMediaPlayer::castFrom(remote10)).get());
    sp<IBase> remote10Base = remote10;
    // The same question starting from the root type: the cast has to find out what the object
    // supports and may not rely on the static type it was given.
    EXPECT_EQ(nullptr, cast(V1_1::ILqMediaPlayer::castFrom(remote10Base)).get());
    EXPECT_EQ(nullptr,
              cast(V1_1::ILqMediaPlayerStore::castFrom(
                      V1_0::ILqMediaPlayerStore::getService("v10"))).get());

    // A 1.1 player is also a 1.0 one, local and remote.
    sp<IBase> local11 = store11->player;
    sp<V1_0::ILqMediaPlayer> as10 = cast(V1_0::ILqMediaPlayer::castFrom(local11));
    ASSERT_NE(nullptr, as10.get());
    // Casting a local object gives the object itself and not a wrapper. Both sides are brought to
    // the same pointer type so that the addresses can be compared.
    EXPECT_EQ(static_cast<V1_0::ILqMediaPlayer*>(store11->player.get()), as10.get());
    sp<V1_0::ILqMediaPlayer> remote11 = createPlayer(V1_0::ILqMediaPlayerStore::getService("v11"));
    ASSERT_NE(nullptr, remote11.get());
    sp<IBase> remote11Base = remote11;
    sp<V1_0::ILqMediaPlayer> remoteAs10 = cast(V1_0::ILqMediaPlayer::castFrom(remote11Base));
    ASSERT_NE(nullptr, remoteAs10.get());
    // A reference that is not null could still be unusable, so the test makes a call; -110 is the
    // fake's answer to start().
    EXPECT_EQ("-110", result(remoteAs10->start()));
    sp<V1_1::ILqMediaPlayer> remoteAs11 = cast(V1_1::ILqMediaPlayer::castFrom(remote11));
    ASSERT_NE(nullptr, remoteAs11.get());
    EXPECT_TRUE(remoteAs11->isRemote());
    // The 1.1 view can make calls inherited from 1.0: -111 is the answer to stop(), so the request
    // reached the same service player.
    EXPECT_EQ("-111", result(remoteAs11->stop()));
}

TEST_F(MediaPlayer11, InterfaceAndHashChains) {
    sp<FakeCallBack> events = new FakeCallBack;
    // The callback is normally passed as an argument. It is published here so that getService can
    // give a proxy for it like the others.
    serve(events, "v10");
    // One interface to query. The chain lists its descriptors from the most derived one down to
    // the base.
    struct Case {
        const char* name;
        sp<IBase> proxy;
        std::vector<std::string> chain;
    };
    sp<V1_0::ILqMediaPlayerStore> s10 = V1_0::ILqMediaPlayerStore::getService("v10");
    sp<V1_0::ILqPlayerMetadataStore> m10 = V1_0::ILqPlayerMetadataStore::getService("v10");
    sp<V1_1::ILqMediaPlayerStore> s11 = V1_1::ILqMediaPlayerStore::getService("v11");
    sp<V1_1::ILqPlayerMetadataStore> m11 = V1_1::ILqPlayerMetadataStore::getService("v11");
    std::vector<Case> v10 = {
        {"player 1.0", createPlayer(s10), {kPlayer10, kIBaseDescriptor}},
        {"store 1.0", s10, {kStore10, kIBaseDescriptor}},
        {"retriever 1.0", createRetriever(m10), {kMeta10, kIBaseDescriptor}},
        {"retriever store 1.0", m10, {kMetaStore10, kIBaseDescriptor}},
        {"callback", V1_0::IMediaCallBack::getService("v10"), {kCallBack10, kIBaseDescriptor}},
    };
    // These have three levels, since 1.1 derives from 1.0. The created objects come back typed as
    // 1.0, yet their chain must start with the 1.1 name, because the object reports what it is and
    // not how it is held.
    std::vector<Case> v11 = {
        {"player 1.1", createPlayer(s11), {kPlayer11, kPlayer10, kIBaseDescriptor}},
        {"store 1.1", s11, {kStore11, kStore10, kIBaseDescriptor}},
        {"retriever 1.1", createRetriever(m11), {kMeta11, kMeta10, kIBaseDescriptor}},
        {"retriever store 1.1", m11, {kMetaStore11, kMetaStore10, kIBaseDescriptor}},
    };
    for (const Case& c : v10) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.proxy.get());
        ASSERT_TRUE(c.proxy->isRemote());
        std::vector<std::string> chain, hashes;
        // The vectors are new in each round, so results of one case cannot hide in those of the
        // next.
        chainsOf(c.proxy, &chain, &hashes);
        EXPECT_EQ(c.chain, chain);
        // Two entries, in step with the chain: the interface's own and that of the common base.
        EXPECT_EQ((std::vector<std::string>{kZeroHash, kIBaseHash}), hashes);
    }
    for (const Case& c : v11) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.proxy.get());
        ASSERT_TRUE(c.proxy->isRemote());
        std::vector<std::string> chain, hashes;
        chainsOf(c.proxy, &chain, &hashes);
        EXPECT_EQ(c.chain, chain);
        // Stops before the indexing below if the chain has another length.
        ASSERT_EQ(3u, hashes.size());
        EXPECT_EQ(kZeroHash, hashes[0]);
        // The same 1.0 interface reports kZeroHash when a 1.0 object is asked, as the loop above
        // expects; only the digest held by the 1.1 library is different.
        EXPECT_NE(kZeroHash, hashes[1]) << "the 1.0 parent's digest as the 1.1 library records it";
        EXPECT_EQ(kIBaseHash, hashes[2]);
    }
}

// A null interface argument travels as a null binder and arrives as null; the caller's
// binder thread pool is started all the same, so that the peer could call back.
TEST_F(MediaPlayer11, NullInterfaceArgumentsStartTheThreadPool) {
    sp<V1_0::ILqMediaPlayer> p = createPlayer(V1_0::ILqMediaPlayerStore::getService("v11"));
    ASSERT_NE(nullptr, p.get());
    std::vector<Row> rows = {
        {"setSurfaceTexture", 5, [&] { return result(p->setSurfaceTexture(nullptr, 0)); },
         {"binder:null", "i32:0"}, {"i32:-105"}, "setSurfaceTexture(null,0)", "-105"},
        {"setSubtitleSurface", 6, [&] { return result(p->setSubtitleSurface(nullptr, 1)); },
         {"binder:null", "i32:1"}, {"i32:-106"}, "setSubtitleSurface(null,1)", "-106"},
        {"setNotifyCallback", 29, [&] { return result(p->setNotifyCallback(nullptr)); },
         {"binder:null"}, {}, "setNotifyCallback(null)", ""},
    };
    for (Row& row : rows) {
        // The original call is copied out first, because row.call is about to be replaced. A
        // wrapper that looked it up through the row would end up calling itself.
        auto inner = row.call;
        row.call = [inner, name = row.name] {
            // Counted just before and after the one call, so each row has to start the pool itself
            // and cannot pass on the strength of an earlier one. The name is copied into the
            // lambda for the failure message.
            int before = ProcessState::self()->startThreadPoolCalls();
            std::string got = inner();
            EXPECT_GT(ProcessState::self()->startThreadPoolCalls(), before) << name;
            return got;
        };
    }
    runRows(*this, kPlayer10, store11->player->rx, rows);
}

// A dead service: the call fails with DEAD_OBJECT and the result callback is never called.
TEST_F(MediaPlayer11, DeadServiceFailsWithoutCallingBack) {
    sp<V1_0::ILqMediaPlayer> p = createPlayer(V1_0::ILqMediaPlayerStore::getService("v11"));
    ASSERT_NE(nullptr, p.get());
    // Killed only after the player exists: the client still holds a valid proxy, and the failure
    // comes from the call and not from a missing object.
    service->kill();
    bool called = false;
    auto r = p->getDuration([&](int32_t, int32_t) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_TRUE(r.isDeadObject());
    EXPECT_FALSE(called);
    // A method that returns its value directly has no callback to leave out, so the failure shows
    // only in the returned status. There is no reply from which a value could be read.
    auto s = p->start();
    EXPECT_TRUE(s.isDeadObject());
}

}  // namespace
