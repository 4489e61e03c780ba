// Reads outside bytes as a DTV request header: the interface-token header, the token String16
// and the command id. Where the binder Parcel also reads the token, both must agree on where the
// command starts.
#include <cstdint>
#include <cstdlib>

#include <binder/Parcel.h>

#include "DtvRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    android::DtvRequestHeader header;
    const bool ok = android::ParseDtvRequestHeader(data, size, &header);
    if (!ok) return 0;
    if (header.commandPos + 4 > size) abort();

    android::Parcel p;
    p.setData(data, size);
    p.readInt32();
    p.readInt32();
    p.readInt32();
    size_t units = 0;
    const size_t before = p.dataPosition();
    const char16_t* token = p.readString16Inplace(&units);
    if (token != nullptr && p.dataPosition() != header.commandPos) abort();
    if (token == nullptr && p.dataPosition() != before && p.dataPosition() != header.commandPos) abort();
    p.setDataPosition(header.commandPos);
    if (p.readInt32() != header.command) abort();
    return 0;
}
