// Subtitle output stand-in: one registration per output handle, callbacks driven by tests or by
// the player's simulated clock.
#include <list>
#include <map>
#include <memory>

#include "lqfake/standin.h"
#include "lq_svr_so.h"
#include "lqfake/subout.h"

namespace lqfake {
namespace {

// Keeps the draw and clear callbacks of each subtitle output handle and calls them on the caller's
// thread or through a dispatcher started on first use. The LQ_SVR_SO_ functions fill the shared
// state, and SoDraw and SoClear look the handle up in it at the moment of delivery. One mutex
// guards that state and is released before any callback or wait, so a callback can call back in.
// ResetSo returns everything to its starting point.
struct SoState {
    std::mutex lock;
    bool initialised = false;
    std::map<uint32_t, SoRegistration> regs;
    std::list<std::vector<uint8_t>> keep;  // item data kept alive until Reset
    std::unique_ptr<detail::Dispatcher> thread;
};

SoState& S() {
    // Allocated once and never deleted, so a job or static destructor that runs late in process
    // exit still finds a live mutex and map.
    static SoState* s = new SoState();
    return *s;
}

detail::Dispatcher& Thread() {
    std::lock_guard<std::mutex> g(S().lock);
    if (!S().thread) S().thread = std::make_unique<detail::Dispatcher>("lq_so_out");
    return *S().thread;
}

void ResetSo() {
    std::unique_ptr<detail::Dispatcher> t;
    {
        std::lock_guard<std::mutex> g(S().lock);
        t = std::move(S().thread);
    }
    // Stopped with the mutex released, because a job takes it in SoRegistered and waiting for that
    // job under the lock would deadlock. The item data is cleared only afterwards.
    if (t) t->Stop();
    std::lock_guard<std::mutex> g(S().lock);
    S().initialised = false;
    S().regs.clear();
    S().keep.clear();
}

const bool kRegistered = [] {
    detail::RegisterReset(20, ResetSo);
    return true;
}();

}  // namespace

SoRegistration SoRegistered(uint32_t hSo) {
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().regs.find(hSo);
    return it == S().regs.end() ? SoRegistration{} : it->second;
}

bool SoInitialised() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().initialised;
}

// In-call delivery returns the callback's own result, or -1 if there is none. Queued delivery
// returns 0 even if no callback is found later.
int32_t SoDraw(uint32_t hSo, const LQ_SVR_SO_SUBTITLE_INFO_S& item, Delivery delivery) {
    if (delivery == Delivery::Never) return 0;
    if (delivery == Delivery::InCall) {
        SoRegistration r = SoRegistered(hSo);
        if (r.draw == nullptr) return -1;
        return r.draw(r.user, &item, nullptr);
    }
    // The capture copies the struct but not the bytes it points to. For items from SoTextItem and
    // SoBitmapItem, keep holds those bytes until a reset.
    Thread().Post([hSo, item] {
        SoRegistration r = SoRegistered(hSo);
        if (r.draw != nullptr) r.draw(r.user, &item, nullptr);
    });
    return 0;
}

int32_t SoClear(uint32_t hSo, const LQ_SVR_SO_CLEAR_PARAM_S* param, Delivery delivery) {
    if (delivery == Delivery::Never) return 0;
    if (delivery == Delivery::InCall) {
        SoRegistration r = SoRegistered(hSo);
        if (r.clear == nullptr) return -1;
        LQ_SVR_SO_CLEAR_PARAM_S copy{};
        if (param != nullptr) copy = *param;
        return r.clear(r.user, param != nullptr ? &copy : nullptr);
    }
    bool has = param != nullptr;
    LQ_SVR_SO_CLEAR_PARAM_S copy{};
    if (has) copy = *param;
    // The job owns a copy because param may be gone when it runs; mutable lets that copy be passed
    // as a non-const pointer.
    Thread().Post([hSo, has, copy]() mutable {
        SoRegistration r = SoRegistered(hSo);
        if (r.clear != nullptr) r.clear(r.user, has ? &copy : nullptr);
    });
    return 0;
}

LQ_SVR_SO_SUBTITLE_INFO_S SoTextItem(const std::string& text, int64_t ptsMs, uint32_t durationMs, uint32_t type) {
    LQ_SVR_SO_SUBTITLE_INFO_S item{};
    item.eType = type;
    item.unSubtitleParam.stText.s64Pts = ptsMs;
    item.unSubtitleParam.stText.u32Duration = durationMs;
    item.unSubtitleParam.stText.u32Len = static_cast<uint32_t>(text.size());
    std::lock_guard<std::mutex> g(S().lock);
    S().keep.emplace_back(text.begin(), text.end());
    // The terminator is added before data() is read, since push_back can reallocate. u32Len leaves
    // it out: "Hello" gives 5, with 6 bytes stored.
    S().keep.back().push_back(0);
    item.unSubtitleParam.stText.pu8Data = S().keep.back().data();
    return item;
}

LQ_SVR_SO_SUBTITLE_INFO_S SoBitmapItem(const std::vector<uint8_t>& indices, uint32_t w, uint32_t h, int64_t ptsMs,
                                       uint32_t durationMs) {
    LQ_SVR_SO_SUBTITLE_INFO_S item{};
    item.eType = LQ_SVR_SUBTITLE_BITMAP;
    LQ_SVR_SO_GFX_S& gfx = item.unSubtitleParam.stGfx;
    gfx.s64Pts = ptsMs;
    gfx.u32Duration = durationMs;
    gfx.u32Len = static_cast<uint32_t>(indices.size());
    gfx.x = 0xFFFFFFFFu;
    gfx.y = 0xFFFFFFFFu;
    gfx.w = w;
    gfx.h = h;
    // Starts at 1, so entry 0 is given no colour here. Entry 1 becomes 1, 254, 0x80, 0xFF.
    for (int i = 1; i < LQ_SVR_SO_PALETTE_NUM; ++i) {
        gfx.au8Palette[i][0] = static_cast<uint8_t>(i);
        gfx.au8Palette[i][1] = static_cast<uint8_t>(255 - i);
        gfx.au8Palette[i][2] = 0x80;
        gfx.au8Palette[i][3] = 0xFF;
    }
    std::lock_guard<std::mutex> g(S().lock);
    S().keep.emplace_back(indices);
    gfx.pu8PixData = S().keep.back().data();
    return item;
}

bool SoWaitIdle(int timeoutMs) {
    detail::Dispatcher* t;
    {
        std::lock_guard<std::mutex> g(S().lock);
        t = S().thread.get();
    }
    // Waits without the mutex, which pending jobs need. If no dispatcher was started, nothing is
    // queued and the result is true.
    return t == nullptr || t->WaitIdle(timeoutMs);
}

}  // namespace lqfake

using namespace lqfake;

extern "C" {

int32_t LQ_SVR_SO_Init(uint32_t u32Flags) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_SVR_SO_Init", 0, {u32Flags}))) return *r;
    std::lock_guard<std::mutex> g(S().lock);
    S().initialised = true;
    return 0;
}

int32_t LQ_SVR_SO_DeInit(void) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_SVR_SO_DeInit", 0))) return *r;
    std::lock_guard<std::mutex> g(S().lock);
    S().initialised = false;
    return 0;
}

int32_t LQ_SVR_SO_RegOnDrawCb(uint32_t hSo, LQ_SVR_SO_ONDRAW_FN pfnDraw, LQ_SVR_SO_ONCLEAR_FN pfnClear,
                              uintptr_t u32UserData) {
    Call c = detail::MakeCall("LQ_SVR_SO_RegOnDrawCb", hSo, {static_cast<int64_t>(u32UserData)});
    if (auto r = detail::Enter(std::move(c))) return *r;
    if (hSo == 0) return -1;
    std::lock_guard<std::mutex> g(S().lock);
    // Registering a handle again replaces its callbacks, and jobs already queued will use the new
    // ones.
    S().regs[hSo] = SoRegistration{pfnDraw, pfnClear, u32UserData};
    return 0;
}

int32_t LQ_SVR_SO_ResetSubBuf(uint32_t hSo) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_SVR_SO_ResetSubBuf", hSo))) return *r;
    return hSo == 0 ? -1 : 0;
}

}  // extern "C"
