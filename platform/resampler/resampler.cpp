// Resampler stand-in: nearest earlier input sample, computed the same way on every call.
#include <cstring>
#include <map>
#include <mutex>

#include "lqfake/standin.h"
#include "qv_resampler.h"
#include "qvfake_resampler.h"

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;

namespace {
struct Resampler {
    uint32_t in, out, channels;
};
// Guards gLive and gNext. Sample copying runs outside it.
std::mutex gLock;
std::map<uint32_t, Resampler> gLive;
// Starts above 0, which is the failure answer of a create. A reset restarts it, so handles repeat
// from run to run and one kept across a reset may later name a different resampler.
uint32_t gNext = 0x00E50001;
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(60, [] {
        std::lock_guard<std::mutex> g(gLock);
        gLive.clear();
        gNext = 0x00E50001;
    });
    return true;
}();
}  // namespace

extern "C" uint32_t QV_Resampler_Create(uint32_t u32InRate, uint32_t u32OutRate, uint32_t u32Channels) {
    if (auto r = Enter(MakeCall("QV_Resampler_Create", 0, {u32InRate, u32OutRate, u32Channels})))
        return static_cast<uint32_t>(*r);
    // Checked after Enter, so a rejected create is still recorded.
    if (u32InRate == 0 || u32OutRate == 0 || u32Channels == 0 || u32Channels > 8) return 0;
    std::lock_guard<std::mutex> g(gLock);
    uint32_t h = gNext++;
    gLive[h] = {u32InRate, u32OutRate, u32Channels};
    return h;
}

extern "C" int32_t QV_Resampler_Process(uint32_t hResampler, const void* pIn, uint32_t u32Samples,
                                        void* pOut) {
    if (auto r = Enter(MakeCall("QV_Resampler_Process", hResampler, {u32Samples}))) return *r;
    Resampler rs;
    {
        std::lock_guard<std::mutex> g(gLock);
        auto it = gLive.find(hResampler);
        if (it == gLive.end()) return -1;
        // Copied out under the lock, so a concurrent free cannot disturb the rates while samples
        // are processed.
        rs = it->second;
    }
    if (pIn == nullptr || pOut == nullptr) return -1;
    // pOut must have room for n * channels 16-bit values, as its size is not passed in. For 160
    // samples from 16000 to 48000, n is 480.
    const uint32_t n = qvfake::ResampledCount(rs.in, rs.out, u32Samples);
    const int16_t* in = static_cast<const int16_t*>(pIn);
    int16_t* out = static_cast<int16_t*>(pOut);
    for (uint32_t i = 0; i < n; ++i) {
        // Rounding down keeps src below u32Samples: in that example the last output, 479, reads
        // input 159. One sample for each channel is then copied together, keeping the
        // interleaving.
        const uint64_t src = static_cast<uint64_t>(i) * rs.in / rs.out;
        memcpy(out + static_cast<size_t>(i) * rs.channels, in + src * rs.channels,
               rs.channels * sizeof(int16_t));
    }
    return static_cast<int32_t>(n);
}

extern "C" void QV_Resampler_Free(uint32_t hResampler) {
    Enter(MakeCall("QV_Resampler_Free", hResampler));
    std::lock_guard<std::mutex> g(gLock);
    gLive.erase(hResampler);
}

size_t qvfake::LiveResamplers() {
    std::lock_guard<std::mutex> g(gLock);
    return gLive.size();
}

uint32_t qvfake::ResampledCount(uint32_t inRate, uint32_t outRate, uint32_t samples) {
    if (inRate == 0) return 0;
    // The product needs 64 bits, and a fraction is dropped: 100 samples from 44100 to 48000 give
    // 108.
    return static_cast<uint32_t>(static_cast<uint64_t>(samples) * outRate / inRate);
}
