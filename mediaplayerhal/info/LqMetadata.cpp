// Writes typed key/value records one after another into a Parcel and refuses a key that is out of
// range or already present. Each append first runs CheckKey, which walks the records from the
// position taken at construction, and then writes size, key, type and value. A failed write moves
// the position back to the start of its record, so the next one overwrites the partial data. The
// size word counts the whole record, and the duplicate search relies on it to step forward.
#define LOG_TAG "LP_Metadata"

#include "LqMetadata.h"

#include <log/log.h>

#include "LqLog.h"


namespace android {
namespace media {

LqMetadata::LqMetadata(Parcel* parcel, int32_t instIndex)
    : mData(parcel), mBegin(parcel != nullptr ? parcel->dataPosition() : 0), mInstIndex(instIndex) {}

bool LqMetadata::AppendHeader() {
    if (mData == nullptr) return false;
    const size_t begin = mData->dataPosition();
    bool ok = mData->writeInt32(-1) == OK;
    ok = ok && mData->writeInt32(kMetaMarker) == OK;
    if (!ok) mData->setDataPosition(begin);
    return ok;
}

// Stores the distance from mBegin to the current position over the first word, then returns to the
// end so that later writes do not land on existing data.
void LqMetadata::UpdateLength() {
    if (mData == nullptr) return;
    const size_t end = mData->dataPosition();
    mData->setDataPosition(mBegin);
    mData->writeInt32(static_cast<int32_t>(end - mBegin));
    mData->setDataPosition(end);
}

void LqMetadata::ResetParcel() {
    if (mData != nullptr) mData->setDataPosition(mBegin);
}

bool LqMetadata::CheckKey(int32_t key) {
    if (mData == nullptr) return false;
    if (key < kFirstSystemKey || (key > kLastSystemKey && key < kFirstCustomKey)) {
        LQ_LOGE(mInstIndex, "Bad key %d", key);
        return false;
    }
    const size_t curr = mData->dataPosition();
    if (curr < mBegin) return false;
    mData->setDataPosition(mBegin);
    bool error = false;
    size_t left = curr - mBegin;
    while (left > 0) {
        const size_t pos = mData->dataPosition();
        const int32_t size = mData->readInt32();
        // A size below the header length would stall or misalign the walk, and one above the
        // remaining bytes would make the unsigned left wrap around.
        if (size < kRecordHeaderSize || static_cast<size_t>(size) > left) {
            error = true;
            break;
        }
        if (mData->readInt32() == key) {
            LQ_LOGE(mInstIndex, "Key exists already %d", key);
            error = true;
            break;
        }
        mData->setDataPosition(pos + static_cast<size_t>(size));
        left -= static_cast<size_t>(size);
    }
    // Restored on both outcomes, since the caller appends at this position.
    mData->setDataPosition(curr);
    return !error;
}

bool LqMetadata::AppendBool(int32_t key, bool value) {
    if (!CheckKey(key)) return false;
    const size_t begin = mData->dataPosition();
    bool ok = mData->writeInt32(4 * sizeof(int32_t)) == OK;
    ok = ok && mData->writeInt32(key) == OK;
    ok = ok && mData->writeInt32(kBoolType) == OK;
    ok = ok && mData->writeInt32(value ? 1 : 0) == OK;
    if (!ok) mData->setDataPosition(begin);
    return ok;
}

bool LqMetadata::AppendInt32(int32_t key, int32_t value) {
    if (!CheckKey(key)) return false;
    const size_t begin = mData->dataPosition();
    bool ok = mData->writeInt32(4 * sizeof(int32_t)) == OK;
    ok = ok && mData->writeInt32(key) == OK;
    ok = ok && mData->writeInt32(kInt32Type) == OK;
    ok = ok && mData->writeInt32(value) == OK;
    if (!ok) mData->setDataPosition(begin);
    return ok;
}

bool LqMetadata::AppendStringMeta(int32_t key, const String16& text) {
    if (!CheckKey(key)) return false;
    const size_t begin = mData->dataPosition();
    bool ok = mData->writeInt32(-1) == OK;  // size, filled in below
    ok = ok && mData->writeInt32(key) == OK;
    ok = ok && mData->writeInt32(kStringType) == OK;
    ok = ok && mData->writeString16(text) == OK;
    if (!ok) {
        mData->setDataPosition(begin);
        return false;
    }
    // The size is known only once the string is written: a two-character text takes 12 bytes of
    // header, 4 of length and 8 of padded characters, 24 in all.
    const size_t end = mData->dataPosition();
    mData->setDataPosition(begin);
    mData->writeInt32(static_cast<int32_t>(end - begin));
    mData->setDataPosition(end);
    return true;
}

}  // namespace media
}  // namespace android
