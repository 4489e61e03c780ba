// The client range list: parse any text, and check that an allowed range lies inside a listed
// one without overflow.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PhysRange.h"
#include "yqplatform/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    uint32_t phys;
    uint64_t span;
    memcpy(&phys, data, 4);
    memcpy(&span, data + 4, 8);
    std::string text(reinterpret_cast<const char*>(data + 12), size - 12);
    auto ranges = yqgraphics::ParsePhysRanges(text);
    for (const auto& r : ranges)
        if (r.second == 0 || r.first + r.second > 0x100000000ull) abort();
    if (text.size() < 92 && text.find('\0') == std::string::npos) {
        yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, text);
        if (yqgraphics::PhysRangeAllowed(phys, span)) {
            bool inside = false;
            for (const auto& r : ranges)
                inside |= phys >= r.first && span > 0 && phys + span <= r.first + r.second;
            if (!inside) abort();
        }
    }
    return 0;
}
