/*
 * Checks three kinds of shared helper at their edges: 32-bit multiplication that reports overflow,
 * replies written into a Parcel, and a millisecond clock. The tests are independent and share no
 * state.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <binder/Parcel.h>

#include "LqCommon.h"

namespace {

TEST(ControlCommon, IntMulOverflow) {
    int32_t out = 7;
    // 65536 * 32768 is 2147483648, one past INT32_MAX, so the product is refused and out keeps its
    // 7.
    EXPECT_TRUE(android::IsIntMulOverflow(65536, 32768, &out));
    EXPECT_EQ(7, out);
    EXPECT_FALSE(android::IsIntMulOverflow(46340, 46340, &out));
    EXPECT_EQ(2147395600, out);
    EXPECT_FALSE(android::IsIntMulOverflow(-65536, 32768, &out));
    EXPECT_EQ(INT32_MIN, out);
    EXPECT_TRUE(android::IsIntMulOverflow(INT32_MIN, -1, &out));
    EXPECT_TRUE(android::IsIntMulOverflow3(65536, 65536, 0 + 1, &out));
    // The zero factor makes the true product 0, although 65536 * 65536 alone would not fit.
    EXPECT_FALSE(android::IsIntMulOverflow3(65536, 65536, 0, &out));
    EXPECT_EQ(0, out);
    EXPECT_TRUE(android::IsIntMulOverflow3(INT32_MAX, INT32_MAX, INT32_MAX, &out));
    EXPECT_FALSE(android::IsIntMulOverflow3(1024, 1024, 2047, &out));
    EXPECT_EQ(1024 * 1024 * 2047, out);
}

TEST(ControlCommon, RepliesSkipANullParcel) {
    android::ReplyInt(nullptr, 1);
    android::ReplyString16(nullptr, android::String16("x"));
    android::Parcel p;
    android::ReplyInt(&p, -22);
    android::ReplyString16(&p, android::String16("ab"));
    // -22 is 0xFFFFFFEA, low byte first; the string follows as a count of 2, two bytes per
    // character, then a terminator padded to four bytes.
    const uint8_t want[] = {0xEA, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0};
    ASSERT_EQ(sizeof(want), p.dataSize());
    EXPECT_EQ(0, memcmp(want, p.data(), sizeof(want)));
}

TEST(ControlCommon, CurrentTimeIsMillisecondsOfTheWallClock) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t want = static_cast<uint32_t>((tv.tv_sec % 10000000) * 1000 + tv.tv_usec / 1000);
    uint32_t got = android::GetCurrentTime();
    EXPECT_LT(got - want, 1000u);  // wraps like the 32-bit value it is
}

}  // namespace
