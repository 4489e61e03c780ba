/*
 * Finds the command id of a DTV request by stepping over the fixed header and the variable-length
 * token, comparing each step with the bytes that remain before reading.
 */
#include "DtvRequest.h"

#include <cstring>

namespace android {

namespace {
int32_t ReadLe32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}
}  // namespace

bool ParseDtvRequestHeader(const uint8_t* data, size_t size, DtvRequestHeader* out) {
    if (data == nullptr && size != 0) return false;
    const uint64_t total = size;
    uint64_t pos = 0;
    // Strict-mode policy, work-source value, header marker, token length.
    if (total < 16) return false;
    pos = 12;
    const int64_t units = ReadLe32(data + pos);
    pos += 4;
    if (units < -1) return false;
    if (units >= 0) {
        // The UTF-16 units and their 16-bit terminator, padded to 4 bytes.
        const uint64_t bytes = ((static_cast<uint64_t>(units) + 1) * 2 + 3) & ~static_cast<uint64_t>(3);
        // With 4 units, (5 * 2 + 3) & ~3 gives 12 bytes, which puts the command at 16 + 12 = 28.
        // pos never passes total here, so the subtraction cannot wrap.
        if (bytes > total - pos) return false;
        pos += bytes;
    }
    if (total - pos < 4) return false;
    if (out != nullptr) {
        out->commandPos = static_cast<size_t>(pos);
        out->command = ReadLe32(data + pos);
    }
    return true;
}

}  // namespace android
