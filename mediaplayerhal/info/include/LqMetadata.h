// Writer of typed metadata records into a parcel, in the media player's
// metadata layout: each record is int32 size (header included), int32 key,
// int32 value type, then the value.
#pragma once

#include <cstddef>
#include <cstdint>

#include <binder/Parcel.h>
#include <utils/String16.h>

namespace android {
namespace media {

class LqMetadata {
public:
    // Value types of a record.
    static constexpr int32_t kStringType = 1;
    static constexpr int32_t kInt32Type = 2;
    static constexpr int32_t kBoolType = 3;
    // Keys 1..31 are system keys, 8192 and above custom keys.
    static constexpr int32_t kFirstSystemKey = 1;
    static constexpr int32_t kLastSystemKey = 31;
    static constexpr int32_t kFirstCustomKey = 8192;
    static constexpr int32_t kRecordHeaderSize = 12;
    static constexpr int32_t kMetaMarker = 0x4D455441;  // "META"

    // Remembers the parcel's current position; records written through this
    // writer follow it.
    LqMetadata(Parcel* parcel, int32_t instIndex);
    LqMetadata(const LqMetadata&) = delete;
    LqMetadata& operator=(const LqMetadata&) = delete;

    // Length placeholder and "META" marker.
    bool AppendHeader();
    // Writes the byte count from the remembered position at that position.
    void UpdateLength();
    // Rewinds to the remembered position.
    void ResetParcel();

    // Each returns true when the record was written; otherwise nothing is
    // left behind.
    bool AppendBool(int32_t key, bool value);
    bool AppendInt32(int32_t key, int32_t value);
    bool AppendStringMeta(int32_t key, const String16& text);

    // False for a key outside the system and custom ranges, a key already
    // written since the writer was created, or a damaged record list.
    bool CheckKey(int32_t key);

private:
    Parcel* mData;
    size_t mBegin;
    int32_t mInstIndex;
};

}  // namespace media
}  // namespace android
