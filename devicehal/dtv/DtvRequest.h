// The DTV request format carried by IYqdtv::yqInvoke: the data bytes of a binder Parcel that begin
// with an interface-token header (int32 strict-mode policy, int32 work-source value, int32 header
// marker, the token as a String16), then the int32 command id and its arguments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

struct DtvRequestHeader {
    size_t commandPos = 0;  // offset of the command id
    int32_t command = 0;
};

// Checks the header and the String16 length against the bytes before anything is read through
// them (lengths in 64-bit arithmetic). False when the bytes are too short for the header, the
// token length is negative (other than -1, a null token) or runs past the end, or no command id
// follows.
bool ParseDtvRequestHeader(const uint8_t* data, size_t size, DtvRequestHeader* out);

}  // namespace android
