// ASS decoder stand-in: takes the text field of an ASS event line, drops override blocks and
// turns "\N" / "\n" into line breaks.
#include <cstdlib>
#include <string>

#include "lqfake/standin.h"
#include "lq_so_subtitle_ass.h"

// Extracts the displayable text of one ASS event and hands it out through a C interface. A caller
// creates a parse handle, passes it to StartParse with the event, copies the text out of the
// resulting dialog with GetDialogText, and ends with FreeDialog and DeinitParseHand. Each entry
// point reports to detail::Enter before validating its arguments, and a value returned from there
// becomes the result of the call.
struct LQ_SO_SUBTITLE_ASS_DIALOG_S {
    std::string text;
};

namespace {

struct ParseHandle {
    int magic = 0x415353;
};

std::string DialogText(const std::string& event) {
    // "Dialogue: Layer,Start,End,Style,Name,MarginL,MarginR,MarginV,Effect,Text" has nine commas
    // before the text; an event of a Matroska track ("ReadOrder,Layer,Style,...,Effect,Text") eight.
    size_t pos = 0;
    // An event shorter than nine characters cannot match the prefix, so it is treated as a
    // Matroska event.
    int commas = event.compare(0, 9, "Dialogue:") == 0 ? 9 : 8;
    // Stops after the last field separator, so commas inside the text survive:
    // "0,0,Default,,0,0,0,,Hi, you" yields "Hi, you".
    for (int i = 0; i < commas; ++i) {
        size_t c = event.find(',', pos);
        // With too few commas the whole event is taken as text, including any fields already
        // passed.
        if (c == std::string::npos) {
            pos = 0;
            break;
        }
        pos = c + 1;
    }
    std::string raw = event.substr(pos);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '{') {
            // A brace without a closing partner is kept as ordinary text instead of swallowing the
            // rest of the line.
            size_t e = raw.find('}', i);
            if (e != std::string::npos) {
                i = e;
                continue;
            }
        }
        // Other backslash sequences fall through and keep both characters.
        if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'N' || raw[i + 1] == 'n')) {
            out.push_back('\n');
            ++i;
            continue;
        }
        // Carriage returns go everywhere, a raw newline only at the very end: "Hi\r\n" becomes
        // "Hi".
        if (raw[i] == '\r' || (raw[i] == '\n' && i + 1 == raw.size())) continue;
        out.push_back(raw[i]);
    }
    return out;
}

}  // namespace

using namespace lqfake;

extern "C" {

int32_t LQ_SO_SUBTITLE_ASS_InitParseHand(LQ_SO_SUBTITLE_ASS_PARSE_HANDLE* phParse) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_SO_SUBTITLE_ASS_InitParseHand", 0))) return *r;
    if (phParse == nullptr) return -1;
    *phParse = new ParseHandle();
    return 0;
}

int32_t LQ_SO_SUBTITLE_ASS_DeinitParseHand(LQ_SO_SUBTITLE_ASS_PARSE_HANDLE hParse) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_SO_SUBTITLE_ASS_DeinitParseHand", 0))) return *r;
    if (hParse == nullptr) return -1;
    delete static_cast<ParseHandle*>(hParse);
    return 0;
}

int32_t LQ_SO_SUBTITLE_ASS_StartParse(const LQ_SVR_SO_SUBTITLE_INFO_S* pstInfo, LQ_SO_SUBTITLE_ASS_DIALOG_S** ppstDialog,
                                      LQ_SO_SUBTITLE_ASS_PARSE_HANDLE hParse) {
    Call c = detail::MakeCall("LQ_SO_SUBTITLE_ASS_StartParse", 0);
    if (pstInfo != nullptr && pstInfo->unSubtitleParam.stText.pu8Data != nullptr) {
        // Copied before validation so that the log holds the text even when the call is then
        // rejected.
        c.text.assign(reinterpret_cast<const char*>(pstInfo->unSubtitleParam.stText.pu8Data),
                      pstInfo->unSubtitleParam.stText.u32Len);
    }
    if (auto r = detail::Enter(std::move(c))) return *r;
    if (pstInfo == nullptr || ppstDialog == nullptr || hParse == nullptr ||
        pstInfo->eType != LQ_SVR_SUBTITLE_ASS || pstInfo->unSubtitleParam.stText.pu8Data == nullptr) {
        return -1;
    }
    std::string event(reinterpret_cast<const char*>(pstInfo->unSubtitleParam.stText.pu8Data),
                      pstInfo->unSubtitleParam.stText.u32Len);
    *ppstDialog = new LQ_SO_SUBTITLE_ASS_DIALOG_S{DialogText(event)};
    return 0;
}

int32_t LQ_SO_SUBTITLE_ASS_GetDialogText(const LQ_SO_SUBTITLE_ASS_DIALOG_S* pstDialog, uint8_t** ppu8Text,
                                         int32_t* ps32Len) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_SO_SUBTITLE_ASS_GetDialogText", 0))) return *r;
    if (pstDialog == nullptr || ppu8Text == nullptr || ps32Len == nullptr) return -1;
    // The caller owns this malloc buffer and must free() it. The extra byte holds the terminator,
    // which the reported length leaves out.
    auto* text = static_cast<uint8_t*>(malloc(pstDialog->text.size() + 1));
    if (text == nullptr) return -1;
    memcpy(text, pstDialog->text.c_str(), pstDialog->text.size() + 1);
    *ppu8Text = text;
    *ps32Len = static_cast<int32_t>(pstDialog->text.size());
    return 0;
}

int32_t LQ_SO_SUBTITLE_ASS_FreeDialog(LQ_SO_SUBTITLE_ASS_DIALOG_S** ppstDialog) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_SO_SUBTITLE_ASS_FreeDialog", 0))) return *r;
    if (ppstDialog == nullptr || *ppstDialog == nullptr) return 0;
    delete *ppstDialog;
    *ppstDialog = nullptr;
    return 0;
}

}  // extern "C"
