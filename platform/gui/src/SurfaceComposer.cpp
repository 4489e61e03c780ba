/*
 * Keeps layers, display settings and projections in one process-wide State, so that code drawing
 * through the composer client can be scripted and inspected. A client creates a layer, takes its
 * Surface and presents frames; the layer counts and stamps them and keeps the pixels of the last
 * one. Transactions gather layer orders and a projection, which take effect in apply(). One lock
 * covers the State, and each layer has its own for its frames and order. The yqgui functions set
 * what later client calls answer and return copies of what was recorded.
 */
#include <binder/Binder.h>
#include <gui/SurfaceComposerClient.h>
#include <yqgui/testing.h>

#include <cstring>

namespace {

struct State {
    std::mutex lock;
    int32_t width = 1920;
    int32_t height = 1080;
    bool noToken = false;
    bool failMode = false;
    std::string failName;
    // Made on the first request and kept across Reset(), so a token obtained earlier still matches
    // afterwards.
    android::sp<android::IBinder> token;
    std::vector<yqgui::Projection> projections;
    std::vector<android::sp<android::SurfaceControl>> layers;
    std::function<int64_t()> frameClock;
};

State& S() {
    // Never deleted, so it can still be used while other static objects are being destroyed at
    // exit.
    static State* s = new State;
    return *s;
}

}  // namespace

int native_window_set_buffer_count(ANativeWindow* window, size_t count) {
    if (window == nullptr) return android::BAD_VALUE;
    return window->SetBufferCount(count);
}

namespace android {

// The layer holds its Surface strongly, so the Surface refers back weakly; two strong references
// would keep both alive for good. The size is copied, which lets Width() and Height() work after
// the layer is gone.
Surface::Surface(const sp<SurfaceControl>& control)
    : mControl(control),
      mWidth(static_cast<int>(control->width())),
      mHeight(static_cast<int>(control->height())),
      mProducer(new BnGraphicBufferProducer) {}

int Surface::Width() const { return mWidth; }
int Surface::Height() const { return mHeight; }

int Surface::SetBufferCount(size_t count) {
    sp<SurfaceControl> c = mControl.promote();
    if (c == nullptr) return NO_INIT;
    c->SetBufferCount(count);
    return NO_ERROR;
}

int Surface::Present(const uint8_t* rgba, size_t size) {
    // The size must match exactly: 1920 x 1080 takes 8294400 bytes. Widening before the
    // multiplication keeps large sizes from overflowing int.
    if (size != static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4) return BAD_VALUE;
    sp<SurfaceControl> c = mControl.promote();
    // Promotion fails once the last strong reference to the layer is gone, and the frame is then
    // refused.
    if (c == nullptr) return NO_INIT;
    c->AddFrame(rgba, size);
    return NO_ERROR;
}

SurfaceControl::SurfaceControl(const String8& name, uint32_t w, uint32_t h, int32_t format,
                               uint32_t flags)
    : mName(name), mWidth(w), mHeight(h), mFormat(format), mFlags(flags) {}

sp<Surface> SurfaceControl::getSurface() {
    std::lock_guard<std::mutex> g(mLock);
    // The layer must already be held by an sp: passing `this` makes a temporary one, whose release
    // would otherwise delete the layer. The constructor reads only the size, which needs no lock,
    // so holding mLock here cannot deadlock.
    if (mSurface == nullptr) mSurface = new Surface(this);
    return mSurface;
}

int32_t SurfaceControl::Layer() const {
    std::lock_guard<std::mutex> g(mLock);
    return mZ;
}
void SurfaceControl::SetLayer(int32_t z) {
    std::lock_guard<std::mutex> g(mLock);
    mZ = z;
}
size_t SurfaceControl::BufferCount() const {
    std::lock_guard<std::mutex> g(mLock);
    return mBufferCount;
}
void SurfaceControl::SetBufferCount(size_t count) {
    std::lock_guard<std::mutex> g(mLock);
    mBufferCount = count;
}
size_t SurfaceControl::FrameCount() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFrames;
}
std::vector<uint8_t> SurfaceControl::LastFrame() const {
    std::lock_guard<std::mutex> g(mLock);
    return mLast;
}
std::vector<int64_t> SurfaceControl::FrameTimes() const {
    std::lock_guard<std::mutex> g(mLock);
    return mTimes;
}
void SurfaceControl::AddFrame(const uint8_t* rgba, size_t size) {
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> g(S().lock);
        // The clock is copied under the State's lock and called with no lock held, so it may
        // itself call into this code.
        clock = S().frameClock;
    }
    int64_t now = clock ? clock() : 0;
    std::lock_guard<std::mutex> g(mLock);
    // Time, pixels and count change under one lock, so a reader of one of them never sees half an
    // update.
    mTimes.push_back(now);
    mLast.assign(rgba, rgba + size);
    ++mFrames;
}

sp<IBinder> SurfaceComposerClient::getInternalDisplayToken() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.noToken) return nullptr;
    if (s.token == nullptr) s.token = new BBinder;
    return s.token;
}

status_t SurfaceComposerClient::getActiveDisplayMode(const sp<IBinder>& display,
                                                     ui::DisplayMode* mode) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // Before the first getInternalDisplayToken call there is no stored token, so nothing can
    // match. On either error the caller's mode is left unchanged.
    if (display == nullptr || display != s.token || mode == nullptr) return BAD_VALUE;
    if (s.failMode) return NAME_NOT_FOUND;
    mode->resolution.width = s.width;
    mode->resolution.height = s.height;
    return NO_ERROR;
}

sp<SurfaceControl> SurfaceComposerClient::createSurface(const String8& name, uint32_t w,
                                                        uint32_t h, PixelFormat format,
                                                        uint32_t flags, const sp<IBinder>&,
                                                        LayerMetadata) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // A refused layer is not recorded, so it does not show up in Layers().
    if (w == 0 || h == 0 || s.failName == name.c_str()) return nullptr;
    sp<SurfaceControl> c = new SurfaceControl(name, w, h, format, flags);
    // This reference keeps the layer available to Layers() after the client lets go of it, until
    // Reset().
    s.layers.push_back(c);
    return c;
}

SurfaceComposerClient::Transaction& SurfaceComposerClient::Transaction::setDisplayProjection(
    const sp<IBinder>&, ui::Rotation orientation, const Rect& layerStackRect,
    const Rect& displayRect) {
    mHasProjection = true;
    mRotation = orientation;
    mLayerStack = layerStackRect;
    mDisplay = displayRect;
    return *this;
}

SurfaceComposerClient::Transaction& SurfaceComposerClient::Transaction::setLayer(
    const sp<SurfaceControl>& sc, int32_t z) {
    // Null layers are skipped here, so apply() can use each entry without checking.
    if (sc != nullptr) mLayers.push_back({sc, z});
    return *this;
}

status_t SurfaceComposerClient::Transaction::apply() {
    // Runs in the order of the calls, so setting one layer to 1 and then to 5 leaves it at 5.
    // Clearing the list keeps a second apply() from repeating the changes.
    for (auto& c : mLayers) c.layer->SetLayer(c.z);
    mLayers.clear();
    // A projection is recorded only if one was set since the last apply(), so layer-only
    // transactions add no entry.
    if (mHasProjection) {
        State& s = S();
        std::lock_guard<std::mutex> g(s.lock);
        s.projections.push_back({static_cast<int32_t>(mRotation), mLayerStack, mDisplay});
        mHasProjection = false;
    }
    return NO_ERROR;
}

}  // namespace android

namespace yqgui {

void Reset() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.width = 1920;
    s.height = 1080;
    s.noToken = false;
    s.failMode = false;
    s.failName.clear();
    s.projections.clear();
    // Drops only the State's own references. A layer someone still holds goes on accepting frames
    // but is no longer listed.
    s.layers.clear();
    s.frameClock = nullptr;
}

void SetFrameClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> g(S().lock);
    S().frameClock = std::move(clock);
}

void SetDisplayMode(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> g(S().lock);
    S().width = width;
    S().height = height;
}
void SetNoDisplayToken(bool none) {
    std::lock_guard<std::mutex> g(S().lock);
    S().noToken = none;
}
void FailDisplayMode(bool fail) {
    std::lock_guard<std::mutex> g(S().lock);
    S().failMode = fail;
}
void FailCreateSurface(const std::string& name) {
    std::lock_guard<std::mutex> g(S().lock);
    S().failName = name;
}
std::vector<Projection> Projections() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().projections;
}
std::vector<android::sp<android::SurfaceControl>> Layers() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().layers;
}
android::sp<android::SurfaceControl> FindLayer(const std::string& name) {
    // Layers() returns a copy, so the search runs without the lock. If names repeat, the layer
    // created first is returned.
    for (auto& l : Layers())
        if (name == l->name().c_str()) return l;
    return nullptr;
}

}  // namespace yqgui
