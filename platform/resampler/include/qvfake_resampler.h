// Test control of the resampler stand-in. Calls are in the lqfake call log
// ("QV_Resampler_Create", "QV_Resampler_Process", "QV_Resampler_Free") and obey lqfake::Fail;
// a failed create answers the scripted code as its handle (give 0).
//
// The stand-in is deterministic and stateless between calls: output sample i (per channel) is
// input sample floor(i * inRate / outRate), and a call on n samples gives n * outRate / inRate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvfake {

size_t LiveResamplers();
// Output samples per channel the stand-in gives for n input samples.
uint32_t ResampledCount(uint32_t inRate, uint32_t outRate, uint32_t samples);

}  // namespace qvfake
