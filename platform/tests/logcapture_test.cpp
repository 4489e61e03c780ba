/*
 * Checks that lines logged through the Android logging call reach a live capture as finished text,
 * in the order written, with tag and priority held apart.
 */
#include <gtest/gtest.h>
#include <log/log.h>
#include <yqtest/logcapture.h>

TEST(LogCapture, SeesTheExactLinesWithTheirTagsAndPriorities) {
    yqtest::LogCapture capture;
    __android_log_print(ANDROID_LOG_ERROR, "LP_MediaSystem", "[%s:%d] ===>", "Init", 42);
    __android_log_print(ANDROID_LOG_INFO, "LP_EXT", "going to set seek mode to %s", "pos");
    EXPECT_TRUE(capture.has("[Init:42] ===>", "LP_MediaSystem"));
    // The same text under another tag must not match, so the tag filter is exercised, not just the
    // message.
    EXPECT_FALSE(capture.has("[Init:42] ===>", "LP_EXT"));
    EXPECT_TRUE(capture.contains("seek mode"));
    auto lines = capture.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(ANDROID_LOG_ERROR, lines[0].priority);
    EXPECT_EQ(ANDROID_LOG_INFO, lines[1].priority);
    // Clearing empties the record while the capture stays alive.
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LogCapture, SeesDebugAndVerboseLines) {
    yqtest::LogCapture capture;
    __android_log_print(ANDROID_LOG_DEBUG, "T", "debug line");
    __android_log_print(ANDROID_LOG_VERBOSE, "T", "verbose line");
    EXPECT_TRUE(capture.has("debug line", "T"));
    EXPECT_TRUE(capture.has("verbose line", "T"));
}
