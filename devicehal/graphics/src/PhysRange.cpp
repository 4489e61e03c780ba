#include "PhysRange.h"

#include <cutils/properties.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace yqgraphics {

const char* const kPhysRangesProperty = "vendor.yqgraphics.phys_ranges";

namespace {
bool parseNumber(const std::string& s, uint64_t* out) {
    // strtoull accepts a minus sign and wraps the value, so signs are refused first.
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(s.c_str(), &end, 0);
    if (errno != 0 || end == s.c_str() || *end != '\0') return false;
    *out = v;
    return true;
}
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
}  // namespace

std::vector<std::pair<uint64_t, uint64_t>> ParsePhysRanges(const std::string& text) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        item = trim(item);
        size_t plus = item.find('+');
        if (plus == std::string::npos) continue;
        uint64_t base = 0, size = 0;
        if (!parseNumber(trim(item.substr(0, plus)), &base) ||
            !parseNumber(trim(item.substr(plus + 1)), &size))
            continue;
        // Base is checked first so the subtraction cannot wrap; the range then ends at 4 GiB at
        // most.
        if (size == 0 || base > 0xFFFFFFFFull || size > 0x100000000ull - base) continue;
        out.emplace_back(base, size);
    }
    return out;
}

bool PhysRangeAllowed(uint32_t phys, uint64_t size) {
    if (size == 0) return false;
    char value[PROPERTY_VALUE_MAX] = {};
    property_get(kPhysRangesProperty, value, "");
    uint64_t start = phys;
    for (const auto& r : ParsePhysRanges(value)) {
        // Subtracting avoids overflow: with 0x30000000+0x10000000, size 0x1000 at 0x3FFFF000 just
        // fits, as 0xFFFF000 <= 0xFFFF000.
        if (start >= r.first && size <= r.second && start - r.first <= r.second - size) return true;
    }
    return false;
}

std::string PhysRangeRefusal(const char* what, uint32_t phys, uint64_t size) {
    char value[PROPERTY_VALUE_MAX] = {};
    int n = property_get(kPhysRangesProperty, value, "");
    char line[PROPERTY_VALUE_MAX + 256];
    snprintf(line, sizeof(line),
             "%s at %#x (%llu bytes) refused: it is not inside a range of \"%s\" (%s%s%s); list "
             "the media memory clients may name there as base+size entries, e.g. 0x30000000+0x10000000",
             what, phys, static_cast<unsigned long long>(size), kPhysRangesProperty,
             n > 0 ? "now \"" : "unset", n > 0 ? value : "", n > 0 ? "\"" : "");
    return line;
}

}  // namespace yqgraphics
