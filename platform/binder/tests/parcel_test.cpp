/*
 * Pins down the bytes that Parcel produces and the way it reads them back: little-endian values,
 * each padded to a multiple of four bytes. The golden tests compare a parcel's whole contents, as
 * hex text, with bytes written out by hand. The round-trip tests rewind and read in the order of
 * writing, which matters because a parcel stores no type tags and has one position for both reads
 * and writes. The others cover reads past the end, malformed strings, and how position, size and
 * capacity affect each other. Each test builds its own parcels and shares no state with the rest.
 */
#include <binder/Parcel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using android::Parcel;
using android::String16;
using android::String8;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies dataSize() bytes from the start, wherever the position is, and does not move it. An empty
// parcel is answered before data() is used.
Bytes BytesOf(const Parcel& p) {
    if (p.dataSize() == 0) return {};
    return Bytes(p.data(), p.data() + p.dataSize());
}

// Turns each byte into two digits and a space, so that a failed comparison prints something
// readable. The buffer holds those three characters and the closing zero.
std::string Hex(const Bytes& b) {
    std::string out;
    char buf[4];
    for (uint8_t c : b) {
        snprintf(buf, sizeof(buf), "%02x ", c);
        out += buf;
    }
    return out;
}

// The write function gets a fresh parcel, and expected lists everything it should then hold,
// padding included.
struct GoldenCase {
    const char* name;
    std::function<void(Parcel&)> write;
    Bytes expected;
};

TEST(BinderParcelGolden, EveryWriteKindHasThePlatformBytes) {
    // The zeros among these five bytes show that the length given decides how much is written.
    // Three bytes of padding bring it to eight.
    const uint8_t raw5[] = {0xa1, 0x00, 0xb2, 0x00, 0xc3};
    const uint8_t blob3[] = {1, 2, 3};
    // A String16 is a length in units, the units and a zero unit, then padding: "ab" takes 4 + 4 +
    // 2 = 10 bytes and pads to 12, while "abc" takes 12 exactly. Null is a length of -1 with
    // nothing after it; an empty string has length 0 and still carries its terminator, padded to a
    // word. A byte array has no terminator, so an empty one is the length word alone.
    const std::vector<GoldenCase> cases = {
        {"int32", [](Parcel& p) { p.writeInt32(0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
        {"int32 negative", [](Parcel& p) { p.writeInt32(-2); }, {0xfe, 0xff, 0xff, 0xff}},
        {"uint32", [](Parcel& p) { p.writeUint32(0xdeadbeef); }, {0xef, 0xbe, 0xad, 0xde}},
        {"int64 only word aligned",
         [](Parcel& p) {
             // The word in front puts the 64-bit value at offset 4. The total of 12 bytes shows
             // that it is not moved up to a multiple of eight.
             p.writeInt32(1);
             p.writeInt64(0x0102030405060708LL);
         },
         {0x01, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"uint64", [](Parcel& p) { p.writeUint64(0xfffffffffffffffeULL); },
         {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"float", [](Parcel& p) { p.writeFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3f}},
        {"double", [](Parcel& p) { p.writeDouble(2.5); }, {0, 0, 0, 0, 0, 0, 0x04, 0x40}},
        {"bool", [](Parcel& p) {
             // Each bool takes a whole word, so two of them fill eight bytes.
             p.writeBool(true);
             p.writeBool(false);
         },
         {1, 0, 0, 0, 0, 0, 0, 0}},
        {"String16 padded", [](Parcel& p) { p.writeString16(String16("ab")); },
         {0x02, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0}},
        {"String16 exact", [](Parcel& p) { p.writeString16(String16("abc")); },
         {0x03, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {"String16 empty", [](Parcel& p) { p.writeString16(String16()); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"String16 null pointer", [](Parcel& p) { p.writeString16(nullptr, 0); }, {0xff, 0xff, 0xff, 0xff}},
        {"String16 null optional", [](Parcel& p) { p.writeString16(std::optional<String16>()); },
         {0xff, 0xff, 0xff, 0xff}},
        {"String16 outside the BMP",  // U+1F600 is a surrogate pair: two units
         [](Parcel& p) { p.writeString16(String16("\xf0\x9f\x98\x80")); },
         {0x02, 0, 0, 0, 0x3d, 0xd8, 0x00, 0xde, 0, 0, 0, 0}},
        {"String16 embedded zero",
         [](Parcel& p) {
             // The length has to be given, since a string built from the pointer alone would end
             // at the zero in the middle.
             const char16_t s[] = {u'a', 0, u'b'};
             p.writeString16(String16(s, 3));
         },
         {0x03, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0}},
        {"String8", [](Parcel& p) { p.writeString8(String8("abc")); }, {0x03, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"String8 padded", [](Parcel& p) { p.writeString8(String8("abcd")); },
         {0x04, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0}},
        {"String8 empty", [](Parcel& p) { p.writeString8(String8("")); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"String8 null", [](Parcel& p) { p.writeString8(nullptr, 0); }, {0xff, 0xff, 0xff, 0xff}},
        {"String8 embedded zero", [](Parcel& p) { p.writeString8("a\0b", 3); }, {0x03, 0, 0, 0, 'a', 0, 'b', 0}},
        {"C string", [](Parcel& p) { p.writeCString("hi"); }, {'h', 'i', 0, 0}},
        {"C string exact word", [](Parcel& p) { p.writeCString("abc"); }, {'a', 'b', 'c', 0}},
        {"C string padded", [](Parcel& p) { p.writeCString("abcd"); }, {'a', 'b', 'c', 'd', 0, 0, 0, 0}},
        {"raw bytes padded", [&](Parcel& p) { p.write(raw5, sizeof(raw5)); },
         {0xa1, 0x00, 0xb2, 0x00, 0xc3, 0, 0, 0}},
        {"raw nothing", [&](Parcel& p) { p.write(raw5, 0); }, {}},
        {"byte array", [&](Parcel& p) { p.writeByteArray(sizeof(blob3), blob3); }, {3, 0, 0, 0, 1, 2, 3, 0}},
        {"byte array null", [](Parcel& p) { p.writeByteArray(0, nullptr); }, {0xff, 0xff, 0xff, 0xff}},
        {"byte array empty", [&](Parcel& p) { p.writeByteArray(0, blob3); }, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Parcel p;
        c.write(p);
        EXPECT_EQ(Hex(BytesOf(p)), Hex(c.expected)) << c.name;
        // The position ends after the padding too, so the next write starts on a word.
        EXPECT_EQ(p.dataPosition(), c.expected.size()) << c.name;
        EXPECT_EQ(p.dataSize() % 4, 0u) << c.name;
    }
}

TEST(BinderParcelGolden, InterfaceTokenHeaderThenDescriptor) {
    Parcel p;
    ASSERT_EQ(p.writeInterfaceToken(String16("orvak.dtv.IDTVService")), android::OK);
    // A value after the token shows where the payload begins.
    p.writeInt32(511);

    Bytes expected = {0x00, 0x00, 0x00, 0x80,  // strict-mode policy with the gather bit
                      0xff, 0xff, 0xff, 0xff,  // work source unset
                      'T',  'S',  'Y',  'S',   // 'SYST' as a little-endian word
                      21,   0,    0,    0};
    // The name is plain ASCII, so every UTF-16 unit is the character followed by a zero byte.
    for (char c : std::string("orvak.dtv.IDTVService")) {
        expected.push_back(static_cast<uint8_t>(c));
        expected.push_back(0);
    }
    expected.insert(expected.end(), {0, 0});  // terminator; 44 bytes need no padding
    // 511 is 0x1ff, lowest byte first.
    expected.insert(expected.end(), {0xff, 0x01, 0, 0});
    EXPECT_EQ(Hex(BytesOf(p)), Hex(expected));

    // The host side skips the header as three words and a String16.
    p.setDataPosition(0);
    // These three reads skip the policy, the work source and the marker, and leave the position on
    // the descriptor's length.
    p.readInt32();
    p.readInt32();
    p.readInt32();
    EXPECT_EQ(String8(p.readString16()), String8("orvak.dtv.IDTVService"));
    EXPECT_EQ(p.readInt32(), 511);
}

TEST(BinderParcelInterface, EnforceInterfaceChecksHeaderAndDescriptor) {
    const String16 token("orvak.dtv.IDTVService");
    {
        Parcel p;
        p.writeInterfaceToken(token);
        p.writeInt32(260);
        p.setDataPosition(0);
        EXPECT_TRUE(p.enforceInterface(token));
        EXPECT_EQ(p.readInt32(), 260);  // positioned on the command
    }
    {
        Parcel p;
        // Same length as the expected name and different in the last letter only, so the whole
        // text has to be compared.
        p.writeInterfaceToken(String16("orvak.dtv.IDTVServicf"));
        p.setDataPosition(0);
        EXPECT_FALSE(p.enforceInterface(token));
    }
    {
        Parcel p;
        // A name that is only the beginning of the expected one is refused.
        p.writeInterfaceToken(String16("orvak.dtv"));
        p.setDataPosition(0);
        EXPECT_FALSE(p.enforceInterface(token));
    }
    {
        Parcel p;  // a vendor-built header marker is refused
        p.writeInt32(0);
        p.writeInt32(-1);
        // The rest of this header and the descriptor are as the check expects, so the refusal is
        // due to the marker.
        p.writeInt32(0x564e4452);  // 'VNDR'
        p.writeString16(token);
        p.setDataPosition(0);
        EXPECT_FALSE(p.enforceInterface(token));
    }
    {
        Parcel p;  // cut inside the descriptor
        p.writeInterfaceToken(token);
        // 20 bytes keep the three header words, the length and two characters. The length still
        // says 21, so the descriptor cannot be read.
        p.setDataSize(20);
        p.setDataPosition(0);
        EXPECT_FALSE(p.enforceInterface(token));
    }
    {
        Parcel p;
        // An empty parcel has no header at all, and the check fails instead of reading beyond the
        // data.
        EXPECT_FALSE(p.enforceInterface(token));
    }
}

TEST(BinderParcelRoundTrip, EveryKindReadsBackInOrderWithNothingLeft) {
    Parcel p;
    const uint8_t raw[] = {9, 8, 7};
    // Two zeros in the middle, to show that the length is kept and the text is not cut at the
    // first zero.
    const char16_t zeros16[] = {u'x', 0, 0, u'y'};
    p.writeInt32(-5);
    p.writeUint32(0x80000000u);
    p.writeInt64(-1234567890123LL);
    p.writeUint64(0x8000000000000001ULL);
    p.writeFloat(-0.5f);
    p.writeDouble(1e300);
    p.writeBool(true);
    p.writeCString("cstr");
    p.writeString8(String8("eight"));
    p.writeString16(String16("sixteen \xc3\xa9"));
    p.writeString16(zeros16, 4);
    p.writeString16(nullptr, 0);
    // Raw bytes carry no length, so the reader has to know that there are three. The byte array
    // below writes its own length first.
    p.write(raw, sizeof(raw));
    p.writeByteArray(sizeof(raw), raw);

    p.setDataPosition(0);
    EXPECT_EQ(p.readInt32(), -5);
    EXPECT_EQ(p.readUint32(), 0x80000000u);
    EXPECT_EQ(p.readInt64(), -1234567890123LL);
    EXPECT_EQ(p.readUint64(), 0x8000000000000001ULL);
    EXPECT_EQ(p.readFloat(), -0.5f);
    EXPECT_EQ(p.readDouble(), 1e300);
    EXPECT_TRUE(p.readBool());
    EXPECT_STREQ(p.readCString(), "cstr");
    EXPECT_EQ(p.readString8(), String8("eight"));
    EXPECT_EQ(p.readString16(), String16("sixteen \xc3\xa9"));
    String16 withZeros;
    ASSERT_EQ(p.readString16(&withZeros), android::OK);
    ASSERT_EQ(withZeros.size(), 4u);
    EXPECT_EQ(memcmp(withZeros.string(), zeros16, sizeof(zeros16)), 0);
    // The old value shows that reading a null string clears the optional, and that null counts as
    // a success here.
    std::optional<String16> none = String16("stale");
    EXPECT_EQ(p.readString16(&none), android::OK);
    EXPECT_FALSE(none.has_value());
    uint8_t back[3] = {};
    EXPECT_EQ(p.read(back, sizeof(back)), android::OK);
    EXPECT_EQ(memcmp(back, raw, sizeof(raw)), 0);
    std::vector<uint8_t> blob;
    EXPECT_EQ(p.readByteVector(&blob), android::OK);
    EXPECT_EQ(blob, std::vector<uint8_t>(raw, raw + 3));
    // Three raw bytes take up four in the parcel. Had a read not skipped the padding, the later
    // values would be wrong or bytes would be left over.
    EXPECT_EQ(p.dataAvail(), 0u);
    EXPECT_EQ(p.dataPosition(), p.dataSize());
}

// The status forms tell a missing value from a real zero, which the forms that return the value
// cannot do.
TEST(BinderParcelRoundTrip, StatusFormsAndOptionalStrings) {
    Parcel p;
    p.writeInt32(7);
    p.writeInt64(8);
    p.writeString16(std::optional<String16>(String16("v")));
    p.setDataPosition(0);
    int32_t i = 0;
    int64_t l = 0;
    std::optional<String16> s;
    EXPECT_EQ(p.readInt32(&i), android::OK);
    EXPECT_EQ(p.readInt64(&l), android::OK);
    EXPECT_EQ(p.readString16(&s), android::OK);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(l, 8);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, String16("v"));
}

TEST(BinderParcelBounds, ReadsPastTheEndGiveZeroAndKeepThePosition) {
    Parcel p;
    // Nothing has been written, so each of these reads fails and returns zero, false, an empty
    // string or null.
    EXPECT_EQ(p.readInt32(), 0);
    EXPECT_EQ(p.readInt64(), 0);
    EXPECT_EQ(p.readDouble(), 0.0);
    EXPECT_FALSE(p.readBool());
    EXPECT_EQ(p.readString16(), String16());
    EXPECT_EQ(p.readString8(), String8());
    EXPECT_EQ(p.readCString(), nullptr);
    // None of the failed reads moved the position.
    EXPECT_EQ(p.dataPosition(), 0u);

    p.writeInt32(42);
    p.setDataPosition(0);
    int64_t wide = 99;
    EXPECT_EQ(p.readInt64(&wide), android::NOT_ENOUGH_DATA);  // only 4 bytes left
    // A read that fails takes nothing, so the same four bytes can still be read as an int32.
    EXPECT_EQ(p.dataPosition(), 0u);
    EXPECT_EQ(p.readInt32(), 42);
    int32_t v = 99;
    EXPECT_EQ(p.readInt32(&v), android::NOT_ENOUGH_DATA);
    EXPECT_EQ(p.dataPosition(), 4u);
    uint8_t buf[4];
    // Even a single byte is refused once the position is at the end.
    EXPECT_EQ(p.read(buf, 1), android::NOT_ENOUGH_DATA);
    float f = 1;
    EXPECT_EQ(p.readFloat(&f), android::NOT_ENOUGH_DATA);
    bool b = true;
    EXPECT_EQ(p.readBool(&b), android::NOT_ENOUGH_DATA);
    // It was true before the call, so the failed read itself set it to false.
    EXPECT_FALSE(b);
}

TEST(BinderParcelBounds, MalformedStringsReadAsNull) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Every entry has to fail as a String16 and as a String8. With "length beyond data", 0x10 asks
    // for 16 characters where four bytes remain. With "no terminator", the length is 2 but the
    // unit after 'a' and 'b' is 'c'; read as a String8, the byte after the first two is 'b', again
    // not zero.
    const std::vector<Case> cases = {
        {"null marker", {0xff, 0xff, 0xff, 0xff}},
        {"length beyond data", {0x10, 0, 0, 0, 'a', 0, 0, 0}},
        {"negative length", {0xfe, 0xff, 0xff, 0xff, 0, 0, 0, 0}},
        {"no terminator", {0x02, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {"length word cut", {0x02, 0}},
    };
    for (const auto& c : cases) {
        Parcel p;
        // The bytes are put in directly, since the write methods would not produce most of these
        // forms. setData() leaves the position at 0.
        p.setData(c.bytes.data(), c.bytes.size());
        // Starts with text in it, to show that a failed read empties the string.
        String16 s("stale");
        EXPECT_EQ(p.readString16(&s), android::UNEXPECTED_NULL) << c.name;
        EXPECT_EQ(s.size(), 0u) << c.name;
        // Rewound so that the next reader starts from the same length word.
        p.setDataPosition(0);
        // Any value other than 0 would do: the check is that a failed read sets the length to 0.
        size_t len = 77;
        EXPECT_EQ(p.readString16Inplace(&len), nullptr) << c.name;
        EXPECT_EQ(len, 0u) << c.name;
        p.setDataPosition(0);
        String8 s8("stale");
        EXPECT_EQ(p.readString8(&s8), android::UNEXPECTED_NULL) << c.name;
        EXPECT_EQ(s8.size(), 0u) << c.name;
    }
    {
        Parcel p;  // a C string whose zero is missing
        // There is no zero up to the end of the data, so the search has to stop there and give
        // null.
        const uint8_t text[] = {'a', 'b', 'c', 'd'};
        p.setData(text, sizeof(text));
        EXPECT_EQ(p.readCString(), nullptr);
        EXPECT_EQ(p.dataPosition(), 0u);
    }
}

TEST(BinderParcelLayout, OddSizedWritesKeepWordsAligned) {
    Parcel p;
    const uint8_t one = 0x11;
    const uint8_t two[] = {0x21, 0x22};
    const uint8_t three[] = {0x31, 0x32, 0x33};
    // Each of these takes one word whatever its size, so the int that follows lands at 12 and the
    // total is 16.
    p.write(&one, 1);
    p.write(two, 2);
    p.write(three, 3);
    p.writeInt32(-1);
    EXPECT_EQ(Hex(BytesOf(p)), Hex({0x11, 0, 0, 0, 0x21, 0x22, 0, 0, 0x31, 0x32, 0x33, 0, 0xff, 0xff, 0xff, 0xff}));

    p.setDataPosition(0);
    uint8_t b1 = 0, b2[2] = {}, b3[3] = {};
    EXPECT_EQ(p.read(&b1, 1), android::OK);
    // One byte was asked for and the position moved by four: reads skip the padding just as writes
    // add it.
    EXPECT_EQ(p.dataPosition(), 4u);
    EXPECT_EQ(p.read(b2, 2), android::OK);
    EXPECT_EQ(p.read(b3, 3), android::OK);
    EXPECT_EQ(p.dataPosition(), 12u);
    EXPECT_EQ(b3[2], 0x33);
    EXPECT_EQ(p.readInt32(), -1);

    // Padding always reads as zero, also where a rewrite lands on old bytes.
    Parcel q;
    // Two words of 0xff, so that any padding byte the rewrite failed to clear would show.
    q.writeInt32(-1);
    q.writeInt32(-1);
    q.setDataPosition(0);
    // Three bytes over the first word: the fourth has to turn from 0xff into zero.
    q.write(three, 3);
    q.write(&one, 1);
    EXPECT_EQ(Hex(BytesOf(q)), Hex({0x31, 0x32, 0x33, 0, 0x11, 0, 0, 0}));
}

TEST(BinderParcelLayout, PositionAndSizeSemantics) {
    Parcel p;
    EXPECT_EQ(p.dataSize(), 0u);
    EXPECT_EQ(p.dataAvail(), 0u);
    // 100 words make 400 bytes. The storage may be larger than that, so the capacity is only
    // checked from below.
    for (int i = 0; i < 100; ++i) p.writeInt32(i);
    EXPECT_EQ(p.dataSize(), 400u);
    EXPECT_GE(p.dataCapacity(), 400u);
    EXPECT_EQ(p.dataAvail(), 0u);

    // Rewinding and writing over the start keeps the size.
    p.setDataPosition(0);
    // Replaces the first word only. The next read gives 1, the second value from the loop, and 400
    // - 4 bytes are left.
    p.writeInt32(static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(p.dataSize(), 400u);
    EXPECT_EQ(p.dataPosition(), 4u);
    EXPECT_EQ(p.dataAvail(), 396u);
    EXPECT_EQ(p.readInt32(), 1);

    // A position past the data counts as the size but reads nothing.
    p.setDataPosition(1000);
    EXPECT_EQ(p.dataSize(), 1000u);
    EXPECT_EQ(p.dataAvail(), 0u);
    EXPECT_EQ(p.readInt32(), 0);
    EXPECT_EQ(p.dataPosition(), 1000u);
    // Writing at 1000 makes the size 1000 + 4.
    p.writeInt32(5);  // writing there extends the data
    EXPECT_EQ(p.dataSize(), 1004u);
    EXPECT_GE(p.dataCapacity(), 1004u);
    p.setDataPosition(1000);
    EXPECT_EQ(p.readInt32(), 5);

    // Shrinking pulls the position back; growing keeps it.
    p.setDataPosition(200);
    // The position was at 200, which is past the new end, so it moves to 8.
    EXPECT_EQ(p.setDataSize(8), android::OK);
    EXPECT_EQ(p.dataSize(), 8u);
    EXPECT_EQ(p.dataPosition(), 8u);
    EXPECT_EQ(p.setDataSize(64), android::OK);
    EXPECT_EQ(p.dataSize(), 64u);
    EXPECT_EQ(p.dataPosition(), 8u);
    // 64 - 8, as the position stayed where it was.
    EXPECT_EQ(p.dataAvail(), 56u);

    // Asking for more sets the capacity to exactly that many bytes.
    EXPECT_EQ(p.setDataCapacity(4096), android::OK);
    EXPECT_EQ(p.dataCapacity(), 4096u);
    EXPECT_EQ(p.setDataCapacity(16), android::OK);  // never shrinks
    EXPECT_EQ(p.dataCapacity(), 4096u);
    EXPECT_EQ(p.dataSize(), 64u);

    // Gives up the storage too, so the capacity falls to 0 along with the size and the position.
    p.freeData();
    EXPECT_EQ(p.dataSize(), 0u);
    EXPECT_EQ(p.dataPosition(), 0u);
    EXPECT_EQ(p.dataCapacity(), 0u);
}

// Bytes that become part of the data without being written (a larger size, a write or a
// position past the end) read as zero, also where the parcel had written something before.
TEST(BinderParcelLayout, BytesNeverWrittenReadAsZero) {
    Parcel p;
    // Leaves 256 bytes of 0xff behind, so old contents would show wherever zeros are expected
    // later.
    for (int i = 0; i < 64; ++i) p.writeInt32(-1);
    ASSERT_EQ(p.setDataSize(0), android::OK);
    // The size grows over bytes that held 0xff a moment ago, and all 16 have to read as zero.
    ASSERT_EQ(p.setDataSize(16), android::OK);
    p.setDataPosition(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.readInt32(), 0) << i;
    ASSERT_EQ(p.setDataSize(4), android::OK);
    p.setDataPosition(40);  // a gap of 36 bytes, then a word
    // The word lands at 40, so the gap is bytes 4 to 39 and the size becomes 44.
    p.writeInt32(7);
    ASSERT_EQ(p.dataSize(), 44u);
    p.setDataPosition(4);
    // Nine words cover the 36 bytes of the gap, and the read after them finds the 7.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.readInt32(), 0) << i;
    EXPECT_EQ(p.readInt32(), 7);
    ASSERT_EQ(p.setDataSize(8), android::OK);
    p.setDataPosition(100);  // reported as the size
    ASSERT_EQ(p.dataSize(), 100u);
    // Looks at the bytes through data(), because nothing has been written here: moving the
    // position alone made them part of the data.
    for (size_t i = 8; i < 100; ++i) ASSERT_EQ(p.data()[i], 0) << i;
    // A position past the storage, then a write: the storage grows under the gap.
    for (int i = 0; i < 8; ++i) p.writeInt32(-1);
    ASSERT_EQ(p.setDataSize(4), android::OK);
    // Beyond whatever capacity the parcel has now, so the write below has to get larger storage.
    const size_t far = p.dataCapacity() + 1000;
    p.setDataPosition(far);
    p.writeInt32(9);
    ASSERT_EQ(p.dataSize(), far + 4);
    // Starts at 4 because the first word is still data, kept by setDataSize(4).
    for (size_t i = 4; i < far; ++i) ASSERT_EQ(p.data()[i], 0) << i;
}

TEST(BinderParcelLayout, SetDataCopiesEveryByteIncludingZeros) {
    // 18 bytes: a zero word, a String16 of three units with a zero in the middle (4 + 6 + 2), and
    // two bytes over.
    const uint8_t bytes[] = {0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0};
    Parcel p;
    // Something to replace: none of this word may remain after setData().
    p.writeInt32(77);  // replaced whole
    ASSERT_EQ(p.setData(bytes, sizeof(bytes)), android::OK);
    EXPECT_EQ(p.dataSize(), sizeof(bytes));
    // The storage is just as large as the data, so the append further down has to grow it.
    EXPECT_EQ(p.dataCapacity(), sizeof(bytes));
    EXPECT_EQ(p.dataPosition(), 0u);
    EXPECT_EQ(Hex(BytesOf(p)), Hex(Bytes(bytes, bytes + sizeof(bytes))));
    EXPECT_EQ(p.readInt32(), 0);
    String16 s;
    ASSERT_EQ(p.readString16(&s), android::OK);
    const char16_t expected[] = {u'a', 0, u'b'};
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(memcmp(s.string(), expected, sizeof(expected)), 0);
    // 18 - 4 - 12 leaves the two extra bytes.
    EXPECT_EQ(p.dataAvail(), 2u);  // odd tail left unread

    // Appending after a copied odd-sized buffer.
    p.setDataPosition(p.dataSize());
    p.writeInt32(1);
    // The write starts at 18, right behind the odd tail, and takes four bytes. The position is not
    // rounded up first.
    EXPECT_EQ(p.dataSize(), sizeof(bytes) + 4);

    // Null with a length of 0 empties the parcel, and reads then give zero.
    ASSERT_EQ(p.setData(nullptr, 0), android::OK);
    EXPECT_EQ(p.dataSize(), 0u);
    EXPECT_EQ(p.readInt32(), 0);
}

TEST(BinderParcelLayout, LargeStringsGrowTheBuffer) {
    std::string big(100000, 'x');
    // A zero early in the text: code that looked for a terminator would stop after 5000
    // characters.
    big[5000] = '\0';
    Parcel p;
    p.writeString8(big.data(), big.size());
    // Built from a pointer and a length, so the zero survives the conversion to UTF-16.
    p.writeString16(String16(String8(big.data(), big.size())));
    p.writeInt32(0x55);
    p.setDataPosition(0);
    String8 s8 = p.readString8();
    EXPECT_EQ(s8.size(), big.size());
    String16 s16 = p.readString16();
    EXPECT_EQ(s16.size(), big.size());
    EXPECT_EQ(s16.string()[5000], 0);
    // The last character shows that the text is complete after the storage has grown.
    EXPECT_EQ(s16.string()[99999], u'x');
    // Reads correctly only if both long strings were skipped by exactly the length they take up.
    EXPECT_EQ(p.readInt32(), 0x55);
    EXPECT_EQ(p.dataAvail(), 0u);
}

}  // namespace

TEST(BinderParcelLayout, ZeroLengthWritesIntoAnEmptyParcel) {
    android::Parcel p;
    // A null source is accepted because no byte is read from it.
    EXPECT_EQ(android::NO_ERROR, p.write(nullptr, 0));
    // Reserving nothing must leave both the size and the position at 0.
    p.writeInplace(0);
    EXPECT_EQ(0u, p.dataSize());
    EXPECT_EQ(0u, p.dataPosition());
    // The parcel is still usable after the empty writes, and the first real value starts at offset
    // 0.
    EXPECT_EQ(android::NO_ERROR, p.writeInt32(7));
    EXPECT_EQ(4u, p.dataSize());
}
