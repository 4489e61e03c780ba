// Text conversions over outside bytes: metadata text to UTF-8 and UTF-16 through the charset
// manager (with the code type it identifies, or one the input forces, and output capacities
// down to one byte), and a subtitle item's UTF-8 to code points.
#include <lqfake/calls.h>
#include <lqfake/subout.h>
#include <lq_charset_mgr.h>
#include <yqfuzz/FuzzInput.h>

#include <string>
#include <vector>

#include "MediaFileInfo.h"
#include "SubtitleBase.h"
#include "SubtitleTextEngine.h"

using namespace android;
using yqfuzz::FuzzInput;

namespace {
volatile uint32_t gSink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MediaFileInfo* info = [] {
        auto* i = new MediaFileInfo(0);
        i->incStrong(nullptr);
        return i;
    }();
    FuzzInput in(data, size);
    const uint8_t mode = in.u8();
    // 0: the type the manager identifies; else a forced one, unknown types included.
    const int32_t forced = (mode & 0x80) ? static_cast<int32_t>(in.below(LQ_CHARSET_CODETYPE_BUTT + 2)) : 0;
    lqfake::CharsetForceIdentify(forced);
    const int capacity = 1 + static_cast<int>(in.length(2048));
    std::vector<uint8_t> bytes = in.rest();

    // A bounded conversion, as the metadata texts use it.
    std::vector<char> out(capacity, '\x55');
    int outLength = capacity;
    if (info->TransStringcode(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int>(bytes.size()), out.data(), &outLength) == 0) {
        // A conversion ends inside the capacity, terminated.
        if (outLength < 0 || outLength >= capacity || out[outLength] != '\0') abort();
    }

    // The whole-text conversion to UTF-16 (the text ends at its first zero byte).
    std::string text(bytes.begin(), bytes.end());
    String16 converted;
    info->ConvertMetadataText(text.c_str(), &converted);
    gSink = converted.size();

    // A subtitle item's UTF-8 to code points.
    std::vector<uint32_t> codes(kSubTextMax, 0);
    int count = 0;
    if (StringUTF8ToUnicode(bytes.data(), static_cast<int>(bytes.size()), codes.data(), count) == 0) {
        if (count < 0 || count > kSubTextMax) abort();
    }
    lqfake::CharsetForceIdentify(LQ_CHARSET_CODETYPE_NONE);
    lqfake::ClearCalls();
    return 0;
}
