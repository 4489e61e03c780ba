// The retriever's reading of the middleware's metadata records: items built from the input
// (key, value type, value bytes) go through the conversion into the metadata cache and the
// cover picture search.
//
// Input: a sequence of items, each one byte key length, the key, one byte type, two bytes
// (little endian) value length and the value bytes; a first byte of 0xFF marks the record
// malformed.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <lqfake/lqfake.h>

#include "LqPlayerMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lqfake::Reset();
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<uint32_t> types;
    size_t at = 0;
    const bool malformed = size > 0 && data[0] == 0xFF;
    if (malformed) at = 1;
    while (at < size && keys.size() < 64) {
        size_t keyLen = data[at++];
        if (at + keyLen > size) break;
        keys.emplace_back(reinterpret_cast<const char*>(data + at), keyLen);
        at += keyLen;
        if (at + 3 > size) break;
        types.push_back(data[at]);
        size_t valueLen = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        if (valueLen > size - at) valueLen = size - at;
        values.emplace_back(reinterpret_cast<const char*>(data + at), valueLen);
        at += valueLen;
    }
    types.resize(keys.size());
    values.resize(keys.size());

    std::vector<LQ_SVR_PLAYERKVP_S> items(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        LQ_SVR_PLAYERKVP_S& item = items[i];
        memset(&item, 0, sizeof(item));
        item.pszKey = keys[i].c_str();  // keys end at their first NUL, as C strings do
        item.eValueType = types[i] % 8;
        if (item.eValueType == LQ_SVR_PLAYERKVP_STRING) {
            item.unValue.pszValue = values[i].data();
            item.u32ValueLen = static_cast<uint32_t>(values[i].size());
        } else {
            int64_t v = 0;
            memcpy(&v, values[i].data(), values[i].size() < sizeof(v) ? values[i].size() : sizeof(v));
            if (item.eValueType == LQ_SVR_PLAYERKVP_INT32) {
                item.unValue.s32Value = static_cast<int32_t>(v);
            } else {
                item.unValue.s64Value = v;
            }
        }
    }
    LQ_SVR_PLAYER_METADATA_S record;
    memset(&record, 0, sizeof(record));
    record.pstKvp = items.empty() ? nullptr : items.data();
    record.u32KvpUsedNum = malformed ? 0xFFFFFFFFu : static_cast<uint32_t>(items.size());
    record.u32KvpNum = record.u32KvpUsedNum;

    android::KeyedVector<int32_t, android::String8> cache;
    android::LqPlayerMetadata::ConvertMetadata(0, record, cache);
    std::string art;
    android::LqPlayerMetadata::FindAlbumArt(0, record, art);
    return 0;
}
