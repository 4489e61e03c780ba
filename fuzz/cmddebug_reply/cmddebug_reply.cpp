// Replies from the shared page: the input is a print format, a NUL byte, print tags separated
// by ",", a NUL byte, then the reply payload after its status word.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <binder/Parcel.h>

#include "qv_cmd_debug.h"

// Cuts the input at its first two NUL bytes and prints the last part as a reply, with the first
// part as the format and the middle one as the tags. Input with fewer than two NULs is dropped.
// Standard output is sent to /dev/null before anything is printed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression makes the redirect run on the first input, even if the driver has not
    // called the initializer.
    static bool init = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)init;
    const uint8_t* end = data + size;
    const uint8_t* a = static_cast<const uint8_t*>(memchr(data, 0, size));
    if (a == nullptr) return 0;
    const uint8_t* b = static_cast<const uint8_t*>(memchr(a + 1, 0, static_cast<size_t>(end - a - 1)));
    if (b == nullptr) return 0;
    std::string format(reinterpret_cast<const char*>(data), static_cast<size_t>(a - data));
    std::string tagText(reinterpret_cast<const char*>(a + 1), static_cast<size_t>(b - a - 1));
    Array tags;
    size_t start = 0;
    while (true) {
        // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty tag text gives one
        // empty tag.
        size_t comma = tagText.find(',', start);
        tags.Add(tagText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    size_t payload = static_cast<size_t>(end - b - 1);
    if (payload > cmddebug::kMaxPayload) payload = cmddebug::kMaxPayload;
    android::Parcel reply;
    reply.setData(b + 1, payload);
    Printer printer(reply);
    printer.Fmt(format, tags);
    printer.Flush();
    return 0;
}
