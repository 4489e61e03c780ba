// Strict decoders of the track and metadata replies, and a middleware player
// that plays a described file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <utils/String8.h>

#include "lq_svr_player.h"
#include "lqfake/lqfake.h"

namespace infotest {

// One decoded entry of the track reply. The equality operator lets tests compare whole vectors of
// tracks.
struct Track {
    int32_t type;
    std::string kind;
    std::string language;
    bool operator==(const Track& o) const {
        return type == o.type && kind == o.kind && language == o.language;
    }
};

// GoogleTest finds this operator through the argument's namespace and prints readable tracks when
// a comparison fails, instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Track& t) {
    return os << "{" << t.type << ", " << t.kind << ", '" << t.language << "'}";
}

// Parcel strings are UTF-16; String8 turns them into UTF-8, so expected texts in the tests are
// UTF-8 bytes.
inline bool ReadText(const android::Parcel& p, std::string* out) {
    android::String16 s;
    if (p.readString16(&s) != android::OK) return false;
    android::String8 s8(s);
    *out = std::string(s8.string(), s8.size());
    return true;
}

// The whole reply must be the count and exactly that many entries.
inline ::testing::AssertionResult DecodeTrackInfo(const android::Parcel& p, std::vector<Track>* out) {
    // A writer leaves the position at the end of its data, so decoding has to rewind first.
    p.setDataPosition(0);
    int32_t count = 0;
    if (p.readInt32(&count) != android::OK) return ::testing::AssertionFailure() << "no count";
    if (count < 0) return ::testing::AssertionFailure() << "count " << count;
    for (int32_t i = 0; i < count; ++i) {
        Track t;
        int32_t fields = 0;
        // The field count is fixed at 2 and covers the two strings, not the type that stands
        // between it and them.
        if (p.readInt32(&fields) != android::OK || fields != 2)
            return ::testing::AssertionFailure() << "entry " << i << " field count " << fields;
        if (p.readInt32(&t.type) != android::OK) return ::testing::AssertionFailure() << "entry " << i << " type";
        if (!ReadText(p, &t.kind) || !ReadText(p, &t.language))
            return ::testing::AssertionFailure() << "entry " << i << " strings";
        // Entries are appended, so a caller that reuses the vector must clear it first.
        out->push_back(t);
    }
    if (p.dataAvail() != 0) return ::testing::AssertionFailure() << p.dataAvail() << " bytes left over";
    return ::testing::AssertionSuccess();
}

struct Record {
    int32_t type = 0;
    int32_t value = 0;
    std::string text;
};

// Every record must have a consistent size, a known type and a unique key,
// and nothing may follow the last record.
inline ::testing::AssertionResult DecodeMetadata(const android::Parcel& p, std::map<int32_t, Record>* out) {
    // Decodes from offset 0, so the parcel must hold records only. An empty parcel succeeds with
    // no records.
    p.setDataPosition(0);
    while (p.dataAvail() > 0) {
        // Kept so that the bytes really consumed can be compared with the size the record claims.
        const size_t start = p.dataPosition();
        int32_t size = 0, key = 0;
        Record r;
        if (p.readInt32(&size) != android::OK || p.readInt32(&key) != android::OK ||
            p.readInt32(&r.type) != android::OK)
            return ::testing::AssertionFailure() << "cut header at " << start;
        switch (r.type) {
            case 1:
                if (!ReadText(p, &r.text)) return ::testing::AssertionFailure() << "key " << key << " string";
                break;
            case 2:
            case 3:
                if (p.readInt32(&r.value) != android::OK)
                    return ::testing::AssertionFailure() << "key " << key << " value";
                // Booleans travel as a full int32, and only 0 and 1 are accepted.
                if (r.type == 3 && r.value != 0 && r.value != 1)
                    return ::testing::AssertionFailure() << "key " << key << " bool " << r.value;
                break;
            default:
                return ::testing::AssertionFailure() << "key " << key << " type " << r.type;
        }
        // The size includes the 12 header bytes, so an int32 or bool record must claim 16. A
        // negative size becomes a huge unsigned value here and fails as well.
        if (p.dataPosition() - start != static_cast<size_t>(size))
            return ::testing::AssertionFailure() << "key " << key << " size " << size << " but took "
                                                 << p.dataPosition() - start;
        // emplace does not replace an existing entry; its false result is what reveals a repeated
        // key.
        if (!out->emplace(key, r).second) return ::testing::AssertionFailure() << "key " << key << " twice";
    }
    return ::testing::AssertionSuccess();
}

// A middleware player with the file loaded.
inline uint32_t OpenFile(const lqfake::FileDesc& file, const std::string& url = "file:///media/test.mkv") {
    // The description is registered under the same URL that SetMedia is given below, so the two
    // must stay identical.
    lqfake::DescribeFile(url, file);
    lqSVR_PLAYER_PARAM_S param;
    memset(&param, 0, sizeof(param));
    uint32_t handle = 0;
    // EXPECT is used because ASSERT needs a function returning void; after a failure the handle is
    // still returned, possibly as 0.
    EXPECT_EQ(LQ_SVR_PLAYER_Create(&param, &handle), 0);
    auto media = std::make_unique<lqSVR_PLAYER_MEDIA_S>();
    memset(media.get(), 0, sizeof(*media));
    // The buffer was zeroed and its last byte is never written, so a URL that is too long is cut
    // but still terminated.
    strncpy(media->aszUrl, url.c_str(), sizeof(media->aszUrl) - 1);
    EXPECT_EQ(LQ_SVR_PLAYER_SetMedia(handle, LQ_SVR_PLAYER_MEDIA_STREAMFILE, media.get()), 0);
    return handle;
}

}  // namespace infotest
