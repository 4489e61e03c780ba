// Pending external timed-text sources handed to the middleware.
#include <gtest/gtest.h>

#include "MediaFileInfo.h"
#include "info_test_util.h"
#include "yqtest/logcapture.h"

using android::MediaFileInfo;
using android::String8;
using android::Vector;

namespace {

// Opens a fake file with one video and one audio track, then hands over three pending URLs and
// checks the middleware calls, the log and the track counts.
TEST(InfoTimedText, PendingSourcesAreAddedOnceAndTheListEmptied) {
    lqfake::Reset();
    ASSERT_EQ(LQ_SVR_PLAYER_Init(0), 0);
    lqfake::FileDesc file;
    lqfake::FileDesc::Program program;
    program.video = {lqfake::MakeVideo(0, 4, 1920, 1080)};
    program.audio = {lqfake::MakeAudio(0, 2, "eng")};
    file.programs.push_back(program);
    android::sp<MediaFileInfo> info = new MediaFileInfo(2);
    info->SetPlayer(infotest::OpenFile(file));

    Vector<String8> urls;
    urls.push_back(String8(""));
    urls.push_back(String8("/data/a.srt::offset=0::length=10::fd=9::suffix=.srt"));
    urls.push_back(String8("/data/b.ass"));
    // Drops the calls recorded while opening, so the counts below cover only the added sources.
    lqfake::ClearCalls();
    yqtest::LogCapture log;
    lqfake::Fail("LQ_SVR_PLAYER_SetMedia", -7, 1, 1);  // the second source is refused
    // A refused source is logged but does not change the result, and it leaves the list too, so it
    // is not retried.
    EXPECT_EQ(info->AddTimedTextFromStrArray(urls), 0);
    EXPECT_TRUE(urls.isEmpty());
    // Three entries make two calls because the empty URL is skipped.
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_SetMedia"), 2u);
    EXPECT_TRUE(log.contains("]: AddExtTimedTextStream failed, fileName:/data/b.ass ret:-7", "LP_INFO"));
    EXPECT_EQ(info->GetSubtitleTrackCount(), 1);
    EXPECT_EQ(info->GetTrackCount(), 3);

    EXPECT_EQ(info->AddTimedTextFromStrArray(urls), 0);  // nothing left to add
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_SetMedia"), 2u);
    lqfake::Reset();
}

}  // namespace
