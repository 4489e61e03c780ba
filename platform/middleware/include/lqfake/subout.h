// Test control of the subtitle output (liblq_sub_out), the ASS decoder (liblq_sub_dec) and the
// charset manager (liblq_charset_mgr) stand-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lq_charset_mgr.h"
#include "lq_svr_so.h"
#include "lqfake/calls.h"

namespace lqfake {

// ---- subtitle output
struct SoRegistration {
    LQ_SVR_SO_ONDRAW_FN draw = nullptr;
    LQ_SVR_SO_ONCLEAR_FN clear = nullptr;
    uintptr_t user = 0;
};
// The registration in force for a subtitle output handle (empty when none).
SoRegistration SoRegistered(uint32_t hSo);
bool SoInitialised();

// Calls the registered draw / clear callback: InCall on this thread, Async on the subtitle
// output thread (one for the process, in order). Answers the callback's result for InCall, 0
// otherwise (-1 when nothing is registered).
int32_t SoDraw(uint32_t hSo, const LQ_SVR_SO_SUBTITLE_INFO_S& item, Delivery delivery = Delivery::InCall);
int32_t SoClear(uint32_t hSo, const LQ_SVR_SO_CLEAR_PARAM_S* param, Delivery delivery = Delivery::InCall);
// A text or ASS item (the text is kept alive by the stand-in until Reset).
LQ_SVR_SO_SUBTITLE_INFO_S SoTextItem(const std::string& text, int64_t ptsMs, uint32_t durationMs,
                                     uint32_t type = LQ_SVR_SUBTITLE_TEXT);
// A bitmap item of w x h palette indices (copied and kept alive until Reset).
LQ_SVR_SO_SUBTITLE_INFO_S SoBitmapItem(const std::vector<uint8_t>& indices, uint32_t w, uint32_t h,
                                       int64_t ptsMs, uint32_t durationMs);
// Item drawn when the player's simulated position reaches its time and cleared after its
// duration, through the player's subtitle output handle (delivery as given).
void SoSchedule(uint32_t hPlayer, const LQ_SVR_SO_SUBTITLE_INFO_S& item, Delivery delivery = Delivery::Async);
// Waits until the subtitle output thread is idle.
bool SoWaitIdle(int timeoutMs = 5000);

// ---- charset manager
// Makes identify answer this code type (LQ_CHARSET_CODETYPE_NONE restores detection: BOMs,
// valid UTF-8, otherwise ISO-8859-1).
void CharsetForceIdentify(int32_t codeType);
// Charset handles created and not destroyed.
int32_t CharsetOpenHandles();
bool CharsetPluginLoaded();

}  // namespace lqfake
