// Metadata record writer: layout, key rules and rollback.
#include <gtest/gtest.h>

#include <map>

#include "LqMetadata.h"
#include "info_test_util.h"
#include "yqtest/logcapture.h"

using android::Parcel;
using android::String16;
using android::media::LqMetadata;

namespace {

// Reads the raw words instead of using the decoder, so that the byte layout itself is pinned down.
TEST(InfoMetadataWriter, RecordsHaveThePlatformLayout) {
    Parcel p;
    LqMetadata meta(&p, 3);
    ASSERT_TRUE(meta.AppendBool(4, true));
    ASSERT_TRUE(meta.AppendInt32(20, -7));
    ASSERT_TRUE(meta.AppendStringMeta(5, String16("ab")));

    // Two records of four words each: size, key, type, value. Both sizes are 16, the 12 header
    // bytes plus a 4-byte value.
    const std::vector<int32_t> words = {16, 4, 3, 1, 16, 20, 2, -7};
    ASSERT_GE(p.dataSize(), words.size() * 4);
    p.setDataPosition(0);
    for (int32_t w : words) EXPECT_EQ(p.readInt32(), w);
    // String record: size 12 + (4 + 2 * 2 + 2, padded to 12) = 24.
    EXPECT_EQ(p.readInt32(), 24);
    EXPECT_EQ(p.readInt32(), 5);
    EXPECT_EQ(p.readInt32(), 1);
    EXPECT_EQ(p.readString16(), String16("ab"));
    EXPECT_EQ(p.dataAvail(), 0u);
}

// Tries the values on both sides of each range limit, then repeats keys that are already present.
TEST(InfoMetadataWriter, KeyRangesAndDuplicates) {
    yqtest::LogCapture log;
    Parcel p;
    LqMetadata meta(&p, 2);
    struct Case {
        int32_t key;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {-1, false}, {1, true}, {31, true}, {32, false},
                          {100, false}, {8191, false}, {8192, true}, {9000, true}};
    for (const auto& c : cases) {
        const size_t before = p.dataSize();
        EXPECT_EQ(meta.AppendInt32(c.key, 1), c.accepted) << c.key;
        // An accepted int32 record adds exactly 16 bytes; a refused key must not leave even a
        // partial header.
        EXPECT_EQ(p.dataSize() - before, c.accepted ? 16u : 0u) << c.key;
    }
    EXPECT_TRUE(log.contains("[2][CheckKey:", "LP_Metadata"));
    EXPECT_TRUE(log.contains("]: Bad key 0", "LP_Metadata"));
    EXPECT_TRUE(log.contains("]: Bad key 100", "LP_Metadata"));

    // A key already written is refused whatever the type, and nothing is added.
    ASSERT_TRUE(meta.AppendStringMeta(9, String16("artist")));
    const size_t size = p.dataSize();
    EXPECT_FALSE(meta.AppendStringMeta(9, String16("again")));
    EXPECT_FALSE(meta.AppendBool(9, false));
    // Key 8192 was written by the loop above, so a custom key is held to the same rule as a system
    // key.
    EXPECT_FALSE(meta.AppendInt32(8192, 5));
    EXPECT_EQ(p.dataSize(), size);
    // The duplicate scan moves the read position through the records; it must be back at the end,
    // or the next write would land inside them.
    EXPECT_EQ(p.dataPosition(), size);
    EXPECT_TRUE(log.contains("]: Key exists already 9", "LP_Metadata"));

    std::map<int32_t, infotest::Record> records;
    ASSERT_TRUE(infotest::DecodeMetadata(p, &records));
    // The accepted keys are 1, 31, 8192 and 9000 from the loop, plus 9.
    EXPECT_EQ(records.size(), 5u);
    EXPECT_EQ(records[9].text, "artist");
}

TEST(InfoMetadataWriter, OnlyRecordsAfterTheStartPositionCount) {
    Parcel p;
    p.writeInt32(16);  // bytes before the writer that look like a record with key 9
    p.writeInt32(9);
    p.writeInt32(2);
    p.writeInt32(0);
    // The writer starts at offset 16, so its scan must not see the key 9 in front of it. The first
    // append therefore succeeds, and only the second is a duplicate.
    LqMetadata meta(&p, 0);
    EXPECT_TRUE(meta.AppendInt32(9, 1));
    EXPECT_FALSE(meta.AppendInt32(9, 2));
}

TEST(InfoMetadataWriter, DamagedRecordListRefusesEveryKey) {
    struct Case {
        const char* name;
        int32_t size;
    };
    // The claimed sizes are less than the 12-byte header, more than the 16 bytes present, and
    // negative. A scan that trusted them could loop or run past the data.
    for (const Case& c : {Case{"below header", 8}, Case{"beyond end", 400}, Case{"negative", -1}}) {
        Parcel p;
        LqMetadata meta(&p, 0);
        p.writeInt32(c.size);
        p.writeInt32(5);
        p.writeInt32(2);
        p.writeInt32(0);
        // Key 6 is valid and unused, so only the damaged list can be the reason for the refusal.
        EXPECT_FALSE(meta.AppendInt32(6, 1)) << c.name;
        EXPECT_EQ(p.dataSize(), 16u) << c.name;
        EXPECT_EQ(p.dataPosition(), 16u) << c.name;
    }
}

// Builds a complete client reply: a length word and marker, then records, then the length filled
// in afterwards.
TEST(InfoMetadataWriter, HeaderLengthAndReset) {
    Parcel p;
    p.writeInt32(0x11111111);  // earlier content stays untouched
    LqMetadata meta(&p, 0);
    ASSERT_TRUE(meta.AppendHeader());
    // The header's placeholder is not a record: this writer cannot scan past it,
    // so records go through a second writer placed after it, as a client does.
    LqMetadata records(&p, 0);
    ASSERT_TRUE(records.AppendInt32(14, 1000));
    ASSERT_TRUE(records.AppendStringMeta(25, String16("video/avc")));
    meta.UpdateLength();
    // UpdateLength writes at the start of the reply but must put the position back at the end, so
    // that later writes still append.
    const size_t end = p.dataPosition();
    EXPECT_EQ(end, p.dataSize());
    p.setDataPosition(0);
    EXPECT_EQ(p.readInt32(), 0x11111111);
    // The length counts from the writer's start at offset 4 and includes its own word: 4 + 4 for
    // the header, 16 for the int32 record and 36 for the string record give 60.
    EXPECT_EQ(static_cast<size_t>(p.readInt32()), end - 4);
    EXPECT_EQ(p.readInt32(), 0x4D455441);
    EXPECT_EQ(p.readInt32(), 16);
    // Moves away from the start so that the check after ResetParcel shows a real rewind, to offset
    // 4 and not 0.
    p.setDataPosition(end);

    meta.ResetParcel();
    EXPECT_EQ(p.dataPosition(), 4u);
}

}  // namespace
