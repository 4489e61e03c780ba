// Binder objects and descriptors inside a Parcel: records at their positions, bytes that only
// look like records, and ownership of descriptors.
#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace android;

namespace {

// Returns the read end, or -1 on failure. The caller has to close it.
int openPipeEnd() {
    int p[2];
    if (pipe(p) != 0) return -1;
    close(p[1]);
    return p[0];
}

// F_GETFD changes nothing and fails only when the number is not an open descriptor.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(BinderParcelObjects, ObjectsReadBackAtTheirPositions) {
    sp<BBinder> local = new BBinder;
    int fd = openPipeEnd();
    Parcel p;
    p.writeInt32(1);
    p.writeStrongBinder(local);
    p.writeStrongBinder(nullptr);
    p.writeFileDescriptor(fd);
    p.writeInt32(2);
    EXPECT_EQ(p.objectsCount(), 3u);
    EXPECT_TRUE(p.hasFileDescriptors());
    // A record takes 24 bytes, also for a null binder: 4 + 72 + 4 = 80. The records start at 4, 28
    // and 52.
    EXPECT_EQ(p.dataSize(), 4u + 3 * 24 + 4);

    p.setDataPosition(0);
    EXPECT_EQ(p.readInt32(), 1);
    // An object read where a scalar was expected, and the other way round, fail in place.
    sp<IBinder> b;
    p.setDataPosition(0);
    EXPECT_EQ(p.readStrongBinder(&b), BAD_TYPE);
    EXPECT_EQ(p.dataPosition(), 0u);
    p.setDataPosition(4);
    EXPECT_EQ(p.readFileDescriptor(), BAD_TYPE);
    EXPECT_EQ(p.dataPosition(), 4u);

    EXPECT_EQ(p.readStrongBinder(&b), NO_ERROR);
    EXPECT_EQ(b, local);
    // The null record is reported as an error but still consumed, since the next read finds the
    // descriptor behind it.
    EXPECT_EQ(p.readStrongBinder(&b), UNEXPECTED_NULL);
    EXPECT_EQ(p.readFileDescriptor(), fd);
    EXPECT_EQ(p.readInt32(), 2);
    p.freeData();
    EXPECT_TRUE(isOpen(fd)) << "written without ownership";
    close(fd);
}

TEST(BinderParcelObjects, BytesThatLookLikeRecordsAreNotObjects) {
    int fd = openPipeEnd();
    Parcel real;
    real.writeFileDescriptor(fd);
    real.writeStrongBinder(new BBinder);

    // The same bytes without the objects: nothing reads as a descriptor or a binder.
    Parcel copy;
    // Copies the bytes but not the list of object positions, and that list decides what counts as
    // an object.
    copy.setData(real.data(), real.dataSize());
    EXPECT_EQ(copy.objectsCount(), 0u);
    EXPECT_EQ(copy.readFileDescriptor(), BAD_TYPE);
    // The second record starts right after the first one's 24 bytes.
    copy.setDataPosition(24);
    sp<IBinder> b;
    EXPECT_EQ(copy.readNullableStrongBinder(&b), BAD_TYPE);
    close(fd);
}

TEST(BinderParcelObjects, OverwrittenOrCutRecordsAreForgotten) {
    // Both records of the test parcel are 24 bytes: the descriptor at 0 to 24, the binder at 24 to
    // 48. A record is forgotten as soon as a change touches part of it.
    struct Case {
        const char* what;
        void (*change)(Parcel&);
        size_t objectsLeft;
    } cases[] = {
            {"scalar over the first record",
             [](Parcel& p) {
                 // Bytes 8 to 12 lie inside the descriptor's record only, so the binder stays.
                 p.setDataPosition(8);
                 p.writeInt32(0);
             },
             1},
            {"bytes across both records",
             [](Parcel& p) {
                 // Bytes 20 to 28 cross the border at 24 and spoil both.
                 p.setDataPosition(20);
                 p.writeInt64(0);
             },
             0},
            {"size cut into the second record",
             [](Parcel& p) { p.setDataSize(30); }, 1},
            {"size cut to the first record's end", [](Parcel& p) { p.setDataSize(24); }, 1},
            {"setData", [](Parcel& p) { p.setData(nullptr, 0); }, 0},
    };
    for (const auto& c : cases) {
        int fd = openPipeEnd();
        Parcel p;
        p.writeDupFileDescriptor(fd);
        p.writeStrongBinder(new BBinder);
        ASSERT_EQ(p.objectsCount(), 2u);
        p.setDataPosition(0);
        int dup = p.readFileDescriptor();
        ASSERT_GE(dup, 0);
        c.change(p);
        EXPECT_EQ(p.objectsCount(), c.objectsLeft) << c.what;
        // Picks the cases that lose the first record. The two size cuts keep it, and its
        // descriptor stays open with it.
        if (c.objectsLeft == 0 || std::string(c.what).find("scalar") == 0) {
            EXPECT_FALSE(isOpen(dup)) << c.what << ": the owned duplicate closes with its record";
        }
        close(fd);
    }
}

TEST(BinderParcelObjects, OwnedDescriptorsCloseWithTheParcel) {
    int fd = openPipeEnd();
    int owned;
    {
        Parcel p;
        ASSERT_EQ(p.writeDupFileDescriptor(fd), NO_ERROR);
        p.setDataPosition(0);
        // Reading lends the descriptor out; the parcel still closes it when it is destroyed.
        owned = p.readFileDescriptor();
        EXPECT_NE(owned, fd);
        EXPECT_TRUE(isOpen(owned));
    }
    EXPECT_FALSE(isOpen(owned));
    EXPECT_TRUE(isOpen(fd));
    Parcel p;
    EXPECT_EQ(p.writeFileDescriptor(-1), BAD_VALUE);
    EXPECT_LT(p.writeDupFileDescriptor(-1), 0);
    // A refused descriptor must leave no record behind.
    EXPECT_EQ(p.objectsCount(), 0u);
    close(fd);
}

}  // namespace

namespace {

TEST(BinderParcelBytes, String16AtAnOddPositionReads) {
    Parcel p;
    p.writeInt32(0);
    p.writeString16(String16("odd"));
    // The same string one byte further on.
    std::vector<uint8_t> bytes(1, 0xEE);
    // Skips the leading int and puts one byte in front, so the length starts at 1 and the 16-bit
    // characters at 5, both unaligned.
    bytes.insert(bytes.end(), p.data() + 4, p.data() + p.dataSize());
    Parcel q;
    q.setData(bytes.data(), bytes.size());
    q.setDataPosition(1);
    EXPECT_EQ(q.readString16(), String16("odd"));
}

}  // namespace
