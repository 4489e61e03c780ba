/*
 * Checks the HIDL value types and status objects inside one process, without any transport. The
 * first tests cover strings, vectors, handles and arrays: length, copying, borrowing and
 * ownership, plus the fixed sizes that the wire layout relies on. The later ones follow a Status
 * into a Return, where a failure must be checked before destruction and has no value to read. The
 * death tests at the end show that breaking either rule aborts.
 */
#include <gtest/gtest.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>

#include <fcntl.h>
#include <unistd.h>

using namespace android;
using namespace android::hardware;

TEST(HidlString, KeepsItsLengthAcrossZeroBytes) {
    std::string raw("ab\0cd\0", 6);
    hidl_string s(raw);
    EXPECT_EQ(6u, s.size());
    hidl_string copy = s;
    EXPECT_EQ(raw, std::string(copy));
    hidl_string moved(std::move(copy));
    EXPECT_EQ(raw, std::string(moved));
    // A moved-from string is empty but still usable, with a valid empty C string.
    EXPECT_EQ(0u, copy.size());
    EXPECT_STREQ("", copy.c_str());
    EXPECT_EQ(hidl_string(raw), moved);
    EXPECT_NE(hidl_string("ab"), moved);  // equal up to the zero byte, not equal
    EXPECT_EQ('\0', moved.c_str()[moved.size()]);
}

TEST(HidlString, EmptyAndExternal) {
    hidl_string empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ("", empty.c_str());
    hidl_string fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.empty());
    static const char text[] = "external";
    hidl_string ext;
    // The length of 8 leaves out the zero that the array holds at index 8. The text is borrowed,
    // so it must outlive the string.
    ext.setToExternal(text, 8);
    EXPECT_EQ(text, ext.c_str());  // not copied
    EXPECT_EQ("external", std::string(ext));
    EXPECT_TRUE(hidl_string("a") < hidl_string("b"));
}

TEST(HidlVec, CopiesResizesAndCompares) {
    hidl_vec<int32_t> v{1, 2, 3};
    hidl_vec<int32_t> w = v;
    w[0] = 9;
    EXPECT_EQ(1, v[0]);
    // Growing from 3 to 5 keeps the old elements and sets the new ones to zero.
    w.resize(5);
    EXPECT_EQ(5u, w.size());
    EXPECT_EQ(3, w[2]);
    EXPECT_EQ(0, w[4]);
    std::vector<int32_t> std = v;
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), std);
    hidl_vec<int32_t> empty;
    EXPECT_EQ(nullptr, empty.data());
    EXPECT_NE(v, w);
    int32_t ext[2] = {4, 5};
    hidl_vec<int32_t> view;
    view.setToExternal(ext, 2);
    EXPECT_EQ(ext, view.data());
    hidl_vec<hidl_string> strings{"a", hidl_string(std::string("b\0c", 3))};
    EXPECT_EQ(3u, strings[1].size());
}

TEST(HidlTypes, WireSizes) {
    static_assert(sizeof(hidl_string) == 16, "");
    static_assert(sizeof(hidl_vec<uint8_t>) == 16, "");
    static_assert(sizeof(hidl_handle) == 16, "");
    static_assert(sizeof(hidl_memory) == 40, "");
    static_assert(alignof(hidl_memory) == 8, "");
    static_assert(sizeof(hidl_array<uint8_t, 32>) == 32, "");
    // Sets the handle's offset to 0. It fills bytes 0 to 15 and the name bytes 24 to 39, which
    // leaves 8 bytes between them and gives the total of 40.
    EXPECT_EQ(8u, hidl_memory::kOffsetOfHandle + 8);
    EXPECT_EQ(24u, hidl_memory::kOffsetOfName);
}

TEST(HidlHandle, CopyClonesAndOwns) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    close(fds[1]);
    int fd = fds[0];
    native_handle_t* nh = native_handle_create(1, 1);
    nh->data[0] = fd;
    nh->data[1] = 42;
    {
        hidl_handle h;
        // Ownership passes to h, so the test must not free nh itself. The copy below gets its own
        // structure and descriptor, and both handles clean up at the end of the block.
        h.setTo(nh, true);
        hidl_handle copy = h;
        ASSERT_NE(nullptr, copy.getNativeHandle());
        EXPECT_NE(nh, copy.getNativeHandle());
        EXPECT_NE(fd, copy->data[0]);  // a duplicated descriptor
        EXPECT_EQ(42, copy->data[1]);
    }
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));  // closed by its owner
}

TEST(HidlArray, MultiDimensional) {
    hidl_array<uint8_t, 2, 3> a;
    a[1][2] = 7;
    // Rows are stored one after another: 1 × 3 + 2 = 5.
    EXPECT_EQ(7, a.data()[5]);
    EXPECT_EQ(6u, (hidl_array<uint8_t, 2, 3>::elementCount()));
    hidl_array<uint32_t, 4> b(std::array<uint32_t, 4>{{1, 2, 3, 4}});
    EXPECT_EQ("[1, 2, 3, 4]", toString(b));
}

TEST(HidlStatus, DescriptionsAndTransportErrors) {
    Status s = Status::fromStatusT(DEAD_OBJECT);
    EXPECT_FALSE(s.isOk());
    EXPECT_EQ(Status::EX_TRANSACTION_FAILED, s.exceptionCode());
    EXPECT_EQ(DEAD_OBJECT, s.transactionError());
    // Same exception code as above, but built with a message and not from a transport error.
    Status e = Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED,
                                         "Passthrough oneway function queue exceeds maximum size.");
    EXPECT_STREQ("Passthrough oneway function queue exceeds maximum size.", e.exceptionMessage());
    EXPECT_NE(std::string::npos, e.description().find("EX_TRANSACTION_FAILED"));
    EXPECT_TRUE(Status::fromStatusT(OK).isOk());
}

TEST(HidlReturn, CheckedFailureIsFine) {
    Return<int32_t> r(Status::fromStatusT(DEAD_OBJECT));
    // This check also permits the destructor to run; without it the process would abort.
    EXPECT_FALSE(r.isOk());
    EXPECT_TRUE(r.isDeadObject());
    EXPECT_EQ(5, r.withDefault(5));
    Return<int32_t> good(3);
    EXPECT_EQ(3, static_cast<int32_t>(good));
}

using HidlReturnDeathTest = ::testing::Test;

TEST_F(HidlReturnDeathTest, UncheckedFailureIsFatal) {
    // The Return dies at the closing brace without having been checked, which triggers the abort.
    EXPECT_DEATH({ Return<void> r(Status::fromStatusT(DEAD_OBJECT)); },
                 "Failed HIDL return status not checked");
}

TEST_F(HidlReturnDeathTest, ReadingTheValueOfAFailureIsFatal) {
    // The conversion to int32_t aborts on a failure, unlike withDefault, which gives a fallback.
    EXPECT_DEATH(
            {
                Return<int32_t> r(Status::fromStatusT(DEAD_OBJECT));
                int32_t v = r;
                (void)v;
            },
            "Attempted to retrieve value from failed HIDL call");
}
