/*
 * Pins down the results of the bounds-checked C functions: which sizes are accepted, what is
 * returned and what the destination holds after a refusal. Buffers are kept tiny so that each
 * limit is met exactly or passed by one.
 */
#include <gtest/gtest.h>
#include <qv_strictc.h>

#include <cstring>

TEST(StrictC, MemoryFunctions) {
    char dst[8];
    // Seven letters and the terminating null fill the 8 bytes exactly.
    EXPECT_EQ(EOK, memcpy_s(dst, sizeof dst, "abcdefg", 8));
    EXPECT_STREQ("abcdefg", dst);
    EXPECT_NE(EOK, memcpy_s(dst, sizeof dst, "0123456789", 10));
    EXPECT_EQ(0, dst[0]);  // cleared on a too-large count
    EXPECT_NE(EOK, memcpy_s(nullptr, 4, "a", 1));
    EXPECT_NE(EOK, memcpy_s(dst, sizeof dst, nullptr, 1));
    EXPECT_NE(EOK, memcpy_s(dst, 0, "a", 1));
    EXPECT_EQ(EOK, memset_s(dst, sizeof dst, 'x', 8));
    EXPECT_EQ('x', dst[7]);
    EXPECT_NE(EOK, memset_s(dst, sizeof dst, 0, 9));
    char buf[] = "abcdef";
    // Source and destination overlap here, which memmove_s must handle. Five bytes land at offsets
    // 1 to 5, and the null at offset 6 is untouched.
    EXPECT_EQ(EOK, memmove_s(buf + 1, 5, buf, 5));
    EXPECT_STREQ("aabcde", buf);
    EXPECT_NE(EOK, memcpy_s(buf + 1, 5, buf, 4));  // overlapping copy is refused
}

TEST(StrictC, StringCopies) {
    char dst[6];
    EXPECT_EQ(EOK, strcpy_s(dst, sizeof dst, "hello"));
    EXPECT_STREQ("hello", dst);
    // Six characters and a null need 7 bytes, one more than the buffer has.
    EXPECT_NE(EOK, strcpy_s(dst, sizeof dst, "hello!"));
    EXPECT_STREQ("", dst);
    // Copying at most `count` characters of a longer source is a success.
    EXPECT_EQ(EOK, strncpy_s(dst, sizeof dst, "a very long text", 5));
    EXPECT_STREQ("a ver", dst);
    // A count of 6 leaves no room for the null in 6 bytes, where 5 did.
    EXPECT_NE(EOK, strncpy_s(dst, sizeof dst, "a very long text", 6));
    // A count above the buffer size is accepted because the source ends after two characters.
    EXPECT_EQ(EOK, strncpy_s(dst, sizeof dst, "ab", 10));
    EXPECT_STREQ("ab", dst);
    EXPECT_EQ(EOK, strcat_s(dst, sizeof dst, "cde"));
    EXPECT_STREQ("abcde", dst);
    EXPECT_NE(EOK, strcat_s(dst, sizeof dst, "f"));
    EXPECT_STREQ("", dst);
}

TEST(StrictC, Formatting) {
    char buf[10];
    EXPECT_EQ(3, sprintf_s(buf, sizeof buf, "%d%s", 15, "s"));
    EXPECT_STREQ("15s", buf);
    EXPECT_EQ(-1, sprintf_s(buf, sizeof buf, "%s", "0123456789"));
    EXPECT_STREQ("", buf);
    // With count below the size the result is cut at count and reported as -1.
    EXPECT_EQ(-1, snprintf_s(buf, sizeof buf, 4, "%s", "abcdefgh"));
    EXPECT_STREQ("abcd", buf);
    EXPECT_EQ(9, snprintf_s(buf, sizeof buf, 9, "%s", "abcdefghi"));
    // The count exceeds the buffer, so the size is the limit, and 11 characters do not fit in 10
    // bytes.
    EXPECT_EQ(-1, snprintf_s(buf, sizeof buf, 20, "%s", "abcdefghijk"));
    EXPECT_EQ(-1, snprintf_s(nullptr, 4, 3, "x"));
}

TEST(StrictC, ScanWithSizes) {
    int ppid = 0;
    // Starred fields are read but not stored, so they take no argument and do not count in the
    // result.
    EXPECT_EQ(1, sscanf_s("1234 (init) S 77 1234", "%*d %*s %*s %d", &ppid));
    EXPECT_EQ(77, ppid);
    char word[4];
    int n = 0;
    // The size follows its buffer as an unsigned int; the cast matters because sizeof yields a
    // size_t, which may be wider in a variable argument list.
    EXPECT_EQ(2, sscanf_s("abc 12", "%s %d", word, (unsigned)sizeof word, &n));
    EXPECT_STREQ("abc", word);
    EXPECT_EQ(12, n);
    // A field longer than its destination is a failure, not a silent cut.
    EXPECT_EQ(0, sscanf_s("abcdefg 12", "%s %d", word, (unsigned)sizeof word, &n));
    EXPECT_STREQ("", word);
    // Input that ends before the first conversion gives -1, while present but unsuitable input
    // gives 0.
    EXPECT_EQ(-1, sscanf_s("", "%d", &n));
    EXPECT_EQ(0, sscanf_s("x", "%d", &n));
    char c[2] = {0, 0};
    EXPECT_EQ(1, sscanf_s("q", "%c", c, 1u));
    EXPECT_EQ('q', c[0]);
}
