// Codec strings, MIME types, channel names, timed-text URLs, the selected
// track and the file information copy.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <android/log.h>

#include "LqPlayerExt.h"
#include "MediaFileInfo.h"
#include "info_test_util.h"
#include "yqtest/logcapture.h"
#include "yqtest/tempdir.h"

using android::MediaFileInfo;
using android::String8;

namespace {

// Pins down exact results of the MediaFileInfo and LqPlayerExt helpers: strings looked up by codec
// id, URLs built from a descriptor, track positions, and a deep copy of the file information. The
// lookup tests walk small case tables and prefill the output where stale content could hide a
// missing write. The URL tests plant symlinks under a temporary root or open a real file. The copy
// tests build their input with SourceFile, whose vectors own the arrays that the copied structures
// point into, and release each copy with FileInfoDelete.
TEST(InfoCodecTables, SizesAndEveryListedEntry) {
    EXPECT_EQ(MediaFileInfo::m_vidFmtMap.size(), 44u);
    EXPECT_EQ(MediaFileInfo::m_audFmtMap.size(), 15u);
    EXPECT_EQ(MediaFileInfo::m_vidMimeFmtMap.size(), 15u);
    EXPECT_EQ(MediaFileInfo::m_audMimeFmtMap.size(), 12u);
    // Ids 41 and 42 are gaps in this map, so the string lookup falls back to the number. The MIME
    // map is separate and does know 41.
    EXPECT_EQ(MediaFileInfo::m_vidFmtMap.count(41), 0u);
    EXPECT_EQ(MediaFileInfo::m_vidFmtMap.count(42), 0u);
}

TEST(InfoCodecTables, AudioCodecStrings) {
    android::sp<MediaFileInfo> info = new MediaFileInfo(0);
    struct Case {
        int codec;
        uint32_t profile;
        const char* expected;
    };
    // An id outside the table is not an error: its decimal text is written and the result is still
    // 0, so 999 gives "999" and -3 gives "-3".
    const Case cases[] = {
        {4, 0x4C535444, "audio/DTS-HD Mater"},  // DTSL
        {4, 0x6C737464, "audio/DTS-HD Mater"},  // dtsl
        {4, 0x45535444, "audio/DTS Express"},   // DTSE
        {4, 0x65737464, "audio/DTS Express"},   // dtse
        {4, 0, "audio/DTS"},
        {3, 0x4C535444, "audio/ac3"},  // the profile only matters for DTS
        {0, 0, "audio/mpeg"},
        {2, 0, "audio/mp4a-latm"},
        {53, 0, "audio/ac4"},
        {354, 0, "audio/amr-wb"},
        {999, 0, "999"},
        {-3, 0, "-3"},
    };
    for (const auto& c : cases) {
        char buffer[512] = "stale";
        EXPECT_EQ(info->GetAudioCodecFormat(c.codec, buffer, sizeof(buffer), c.profile), 0) << c.codec;
        EXPECT_STREQ(buffer, c.expected) << c.codec;
    }
    // "audio/mpeg" needs 11 bytes with its terminator, so six are refused with -1 instead of
    // receiving a truncated string.
    char small[6];
    EXPECT_EQ(info->GetAudioCodecFormat(0, small, sizeof(small), 0), -1);  // does not fit
    EXPECT_EQ(info->GetAudioCodecFormat(0, nullptr, 10, 0), -1);
    // The pointer is valid here, so the -1 comes from the zero size alone.
    char one[1];
    EXPECT_EQ(info->GetAudioCodecFormat(0, one, 0, 0), -1);
}

TEST(InfoCodecTables, VideoCodecStringsAndNames) {
    android::sp<MediaFileInfo> info = new MediaFileInfo(0);
    struct Case {
        int codec;
        const char* expected;
    };
    // 41 and 99 have no entry and come back as decimal text with result 0, so a caller cannot tell
    // an unknown codec by the return value.
    const Case cases[] = {{0, "video/mpeg2"}, {4, "video/avc"}, {12, "video/SORENSON SPARK"},
                          {36, "video/HEVC"}, {45, "video/AV1"}, {41, "41"}, {99, "99"}};
    for (const auto& c : cases) {
        char buffer[512] = "stale";
        EXPECT_EQ(info->GetVideoCodecFormat(c.codec, buffer, sizeof(buffer)), 0) << c.codec;
        EXPECT_STREQ(buffer, c.expected) << c.codec;
    }
    EXPECT_EQ(info->GetVideoCodecFormat(4, nullptr, 512), -1);

    const char* name = nullptr;
    EXPECT_EQ(info->GetVideoFmtType(16, &name), 0);
    EXPECT_STREQ(name, "x-vnd.on2.vp8");
    // A failed lookup must leave the caller's pointer alone; the preset value shows whether it was
    // written.
    name = "kept";
    EXPECT_EQ(info->GetVideoFmtType(42, &name), -1);
    EXPECT_STREQ(name, "kept");
    // With a null output the result is 0 even for the unknown id 42, so 0 does not prove that a
    // name exists.
    EXPECT_EQ(info->GetVideoFmtType(42, nullptr), 0);
}

TEST(InfoCodecTables, MimeByCodec) {
    struct Case {
        int video;
        int audio;
        const char* expected;
    };
    // A video id takes precedence over the audio id: 36 with 2 gives the video type. An unknown
    // video id such as 99 ends at "video/ffmpeg" and does not fall through to the audio id; the
    // audio id counts when video is -1.
    const Case cases[] = {
        {36, 2, "video/hevc"},    {99, 2, "video/ffmpeg"}, {-1, 43, "audio/eac3"},
        {-1, 4, "audio/dts"},     {-1, 256, "audio/flac"}, {-1, 7, "audio/ffmpeg"},
        {41, -1, "video/x-vnd.on2.vp9"}, {0, -1, "video/mpeg2"}, {-1, -1, nullptr},
    };
    for (const auto& c : cases) {
        const char* mime = MediaFileInfo::GetMimeByCodecId(c.video, c.audio);
        if (c.expected == nullptr) {
            // With both ids at -1 the answer is a null pointer, not an empty string, so callers
            // must test it before use.
            EXPECT_EQ(mime, nullptr);
        } else {
            EXPECT_STREQ(mime, c.expected) << c.video << "/" << c.audio;
        }
    }
}

TEST(InfoCodecTables, ChannelNames) {
    android::sp<MediaFileInfo> info = new MediaFileInfo(0);
    // Only 6 and 7 get a ".1" name here, and 7 rather than 8 maps to "7.1". Counts outside the
    // named ones are printed with ".0" appended, including 0 and -2.
    const std::pair<int, const char*> cases[] = {{1, "mono"}, {2, "stereo"}, {3, "3.0"}, {4, "4.0"},
                                                 {5, "5.0"},  {6, "5.1"},    {7, "7.1"}, {8, "8.0"},
                                                 {9, "9.0"},  {0, "0.0"},    {-2, "-2.0"}};
    for (const auto& c : cases) {
        char buffer[30] = "stale";
        EXPECT_EQ(info->GetAudioChannelString(c.first, buffer, sizeof(buffer)), 0);
        EXPECT_STREQ(buffer, c.second) << c.first;
    }
}

TEST(InfoTimedTextUrl, DescriptorSevenUnderTheRoot) {
    yqtest::ScopedPathRoot root;
    const std::string link = root.path() + "/proc/" + std::to_string(getpid()) + "/fd/7";
    // symlink does not create parent directories, so the fake fd directory has to exist first. The
    // link's target need not exist, because the URL is built from the link's text.
    root.dir().mkdirs("proc/" + std::to_string(getpid()) + "/fd");
    ASSERT_EQ(symlink("/data/media/movie.en.srt", link.c_str()), 0);

    android::sp<MediaFileInfo> info = new MediaFileInfo(1);
    String8 url;
    // A sub-descriptor of -1 leaves the subfd field out of the URL.
    ASSERT_EQ(info->GetUrlByFd(7, 0, 100, url, -1), 0);
    EXPECT_STREQ(url.string(), "/data/media/movie.en.srt::offset=0::length=100::fd=7::suffix=.srt");

    // The length is above the 32-bit range, so this fails if it is narrowed on the way into the
    // text. The reused string is replaced, not appended to.
    ASSERT_EQ(info->GetUrlByFd(7, 4096, 9000000000LL, url, 12), 0);
    EXPECT_STREQ(url.string(),
                 "/data/media/movie.en.srt::offset=4096::length=9000000000::fd=7::subfd=12::suffix=.srt");
}

TEST(InfoTimedTextUrl, SuffixComesFromTheLastDotOfThePath) {
    yqtest::ScopedPathRoot root;
    const std::string dir = "proc/" + std::to_string(getpid()) + "/fd";
    root.dir().mkdirs(dir);
    ASSERT_EQ(symlink("/data/sub.dir/noext", (root.path() + "/" + dir + "/8").c_str()), 0);
    ASSERT_EQ(symlink("/data/plain", (root.path() + "/" + dir + "/9").c_str()), 0);
    android::sp<MediaFileInfo> info = new MediaFileInfo(1);
    String8 url;
    // The search for the dot covers the whole path, not just the file name. The last dot of
    // "/data/sub.dir/noext" is in the directory, which makes the suffix ".dir/noext".
    ASSERT_EQ(info->GetUrlByFd(8, 1, 2, url, -1), 0);
    EXPECT_STREQ(url.string(), "/data/sub.dir/noext::offset=1::length=2::fd=8::suffix=.dir/noext");
    // Zero is a real sub-descriptor and is written as subfd=0, unlike -1. A path without a dot
    // keeps the suffix field with nothing after it.
    ASSERT_EQ(info->GetUrlByFd(9, 1, 2, url, 0), 0);
    EXPECT_STREQ(url.string(), "/data/plain::offset=1::length=2::fd=9::subfd=0::suffix=");
}

TEST(InfoTimedTextUrl, RealDescriptorAndMissingOne) {
    yqtest::TempDir dir;
    const std::string path = dir.write("subs/film.ass", "[Script Info]\n");
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char resolved[4096];
    // The descriptor's link names the resolved path, so the expected text must be resolved too in
    // case the temporary directory is reached through a symlink.
    ASSERT_NE(realpath(path.c_str(), resolved), nullptr);

    android::sp<MediaFileInfo> info = new MediaFileInfo(1);
    String8 url;
    ASSERT_EQ(info->GetUrlByFd(fd, 0, 14, url, -1), 0);
    EXPECT_EQ(std::string(url.string()), std::string(resolved) + "::offset=0::length=14::fd=" +
                                             std::to_string(fd) + "::suffix=.ass");
    // Closing the file removes its descriptor link, which makes the next lookup of the same number
    // fail.
    close(fd);

    yqtest::LogCapture log;
    String8 untouched("keep");
    // Failure returns the smallest int32, not -1, and keeps the previous contents of the output
    // string.
    EXPECT_EQ(info->GetUrlByFd(fd, 0, 14, untouched, -1), static_cast<int32_t>(0x80000000u));
    EXPECT_STREQ(untouched.string(), "keep");
    EXPECT_TRUE(log.contains("failed!", "LP_INFO"));
}

TEST(InfoSelectedTrack, IndexIsAPositionInTheTrackList) {
    // The track list runs video, audio, subtitle. With counts 1, 3 and 2, video is position 0,
    // audio 1 to 3 and subtitles 4 to 5.
    LQ_FORMAT_PROGRAM_INFO_S program{};
    program.u32VidStreamNum = 1;
    program.u32AudStreamNum = 3;
    program.u32SubStreamNum = 2;
    struct Case {
        int32_t type;
        lqSVR_PLAYER_STREAMID_S ids;
        int32_t selectedSub;
        int32_t expected;
    };
    // The last three ids are the video, audio and subtitle positions within their own kind. Audio
    // 2 gives 1 + 2 = 3 and subtitle 1 gives 1 + 3 + 1 = 5. An id of 0xFFFF, an id equal to the
    // stream count, or a type other than 1, 2 and 4 gives -1.
    const Case cases[] = {
        {1, {0, 0, 2, 1}, 0, 0},
        {2, {0, 0, 2, 1}, 0, 3},
        {4, {0, 0, 2, 1}, 1, 5},
        {4, {0, 0, 2, 1}, -1, -1},  // deselected
        {4, {0, 0, 2, 0xFFFF}, 0, -1},
        {2, {0, 0, 3, 0}, 0, -1},
        {1, {0, 0xFFFF, 0, 0}, 0, -1},
        {3, {0, 0, 0, 0}, 0, -1},
        {0, {0, 0, 0, 0}, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(android::SelectedTrackIndex(c.type, c.ids, program, c.selectedSub), c.expected)
            << "type " << c.type;
    }
    android::Parcel none;
    // No selection goes to the client as 0x80000000 rather than as -1.
    android::WriteSelectedTrack(none, -1);
    android::Parcel some;
    android::WriteSelectedTrack(some, 5);
    // Writing leaves the position at the end, so both parcels are rewound before they are read.
    none.setDataPosition(0);
    some.setDataPosition(0);
    EXPECT_EQ(none.readInt32(), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(some.readInt32(), 5);
    EXPECT_EQ(none.dataSize(), 4u);
}

// ---- file information copy

struct SourceFile {
    // The programs and info hold raw pointers into these vectors. Changing a vector's size later
    // can move its storage, so the pointer and count must then be set again.
    std::vector<LQ_FORMAT_VID_INFO_S> video;
    std::vector<LQ_FORMAT_AUD_INFO_S> audio;
    std::vector<LQ_FORMAT_SUB_INFO_S> subtitle;
    std::vector<LQ_FORMAT_PROGRAM_INFO_S> programs;
    LQ_FORMAT_FILE_INFO_S info{};

    SourceFile(size_t nVideo, size_t nAudio, size_t nSub, size_t nPrograms = 1) {
        for (size_t i = 0; i < nVideo; ++i) video.push_back(lqfake::MakeVideo(i, 4, 1920, 1080, 0x100 + i));
        for (size_t i = 0; i < nAudio; ++i) audio.push_back(lqfake::MakeAudio(i, 2, "eng", -1, 0x200 + i));
        for (size_t i = 0; i < nSub; ++i) subtitle.push_back(lqfake::MakeSubtitle(i, 1, "fre", 0x300 + i));
        programs.resize(nPrograms);
        // Runs after the stream vectors are complete, since push_back may move their storage. All
        // programs share the same three arrays, so a copy must give each program its own.
        for (auto& p : programs) {
            p.u32VidStreamNum = video.size();
            // An empty vector may still return a non-null data pointer, so null is set explicitly
            // to go with a count of zero.
            p.pastVidStream = video.empty() ? nullptr : video.data();
            p.u32AudStreamNum = audio.size();
            p.pastAudStream = audio.empty() ? nullptr : audio.data();
            p.u32SubStreamNum = subtitle.size();
            p.pastSubStream = subtitle.empty() ? nullptr : subtitle.data();
            strcpy(p.aszServiceName, "service");
        }
        info.s64Duration = 5000;
        strcpy(info.aszFileFormat, "matroska");
        info.u32ProgramNum = programs.size();
        info.pastProgramInfo = programs.empty() ? nullptr : programs.data();
    }
};

TEST(InfoFileInfoCopy, DeepCopyOwnsEveryArray) {
    SourceFile src(1, 2, 3, 2);
    // The destination must start empty, with no programs, because a filled one is refused.
    LQ_FORMAT_FILE_INFO_S* copy = new LQ_FORMAT_FILE_INFO_S();
    ASSERT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, &src.info), 0);
    ASSERT_EQ(copy->u32ProgramNum, 2u);
    ASSERT_NE(copy->pastProgramInfo, src.info.pastProgramInfo);
    EXPECT_STREQ(copy->aszFileFormat, "matroska");
    for (uint32_t i = 0; i < 2; ++i) {
        const auto& p = copy->pastProgramInfo[i];
        EXPECT_STREQ(p.aszServiceName, "service");
        ASSERT_EQ(p.u32AudStreamNum, 2u);
        EXPECT_NE(p.pastAudStream, src.audio.data());
        EXPECT_NE(p.pastVidStream, src.video.data());
        EXPECT_NE(p.pastSubStream, src.subtitle.data());
        EXPECT_EQ(p.pastAudStream[1].u32StreamId, 0x201u);
        EXPECT_EQ(p.pastSubStream[2].u32StreamId, 0x302u);
    }
    // Changing the source after the copy exposes an array that is still shared, which comparing
    // values alone would miss.
    src.audio[1].u32StreamId = 0xDEAD;  // the copy does not follow the source
    EXPECT_EQ(copy->pastProgramInfo[0].pastAudStream[1].u32StreamId, 0x201u);

    // A filled copy is refused as a destination.
    EXPECT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, &src.info), -1);
    // Takes the address of the pointer so that it can null it after freeing. That makes the second
    // call harmless, and a null address is accepted as well.
    android::LqPlayerExt::FileInfoDelete(&copy);
    EXPECT_EQ(copy, nullptr);
    android::LqPlayerExt::FileInfoDelete(&copy);
    android::LqPlayerExt::FileInfoDelete(nullptr);
}

TEST(InfoFileInfoCopy, CountsOutOfRange) {
    {
        SourceFile src(1, 129, 0);  // 129 audio streams: that array stays empty
        LQ_FORMAT_FILE_INFO_S* copy = new LQ_FORMAT_FILE_INFO_S();
        // A stream count over the limit does not fail the copy. That array alone is dropped, with
        // count 0 and a null pointer, while the video stream is still copied.
        ASSERT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, &src.info), 0);
        EXPECT_EQ(copy->pastProgramInfo[0].u32AudStreamNum, 0u);
        EXPECT_EQ(copy->pastProgramInfo[0].pastAudStream, nullptr);
        EXPECT_EQ(copy->pastProgramInfo[0].u32VidStreamNum, 1u);
        EXPECT_EQ(copy->pastProgramInfo[0].u32SubStreamNum, 0u);
        EXPECT_EQ(copy->pastProgramInfo[0].pastSubStream, nullptr);
        android::LqPlayerExt::FileInfoDelete(&copy);
    }
    {
        // 128 is still within the range, so the whole array is kept.
        SourceFile src(1, 1, 128);
        LQ_FORMAT_FILE_INFO_S* copy = new LQ_FORMAT_FILE_INFO_S();
        ASSERT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, &src.info), 0);
        EXPECT_EQ(copy->pastProgramInfo[0].u32SubStreamNum, 128u);
        android::LqPlayerExt::FileInfoDelete(&copy);
    }
    {
        SourceFile src(1, 1, 0, 129);
        LQ_FORMAT_FILE_INFO_S* copy = new LQ_FORMAT_FILE_INFO_S();
        // Too many programs fail the whole copy, unlike too many streams. The destination stays
        // empty but still belongs to the caller, who must delete it.
        EXPECT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, &src.info), -1);
        EXPECT_EQ(copy->u32ProgramNum, 0u);
        EXPECT_EQ(copy->pastProgramInfo, nullptr);
        android::LqPlayerExt::FileInfoDelete(&copy);
    }
    {
        SourceFile src(0, 0, 0, 0);
        LQ_FORMAT_FILE_INFO_S* copy = new LQ_FORMAT_FILE_INFO_S();
        // No programs at all is a valid input: the result is 0 and no array is attached.
        EXPECT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, &src.info), 0);
        EXPECT_EQ(copy->u32ProgramNum, 0u);
        EXPECT_EQ(copy->pastProgramInfo, nullptr);
        EXPECT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(nullptr, &src.info), -1);
        // The destination is still empty here, so the refusal is due to the null source.
        EXPECT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, nullptr), -1);
        android::LqPlayerExt::FileInfoDelete(&copy);
    }
}

TEST(InfoFileInfoCopy, WrappedStreamsListTheirCompanionOnce) {
    // Streams by stream index: 10 wrapped carrying 11, 11, 12 wrapped carrying 14, 13, 14.
    SourceFile src(1, 0, 0);
    // The fourth argument is the stream index of the companion that a wrapped stream (codec 47)
    // carries. Assigning the vector invalidates the pointer taken by the constructor, hence the
    // two lines after it.
    src.audio = {lqfake::MakeAudio(10, 47, "eng", 11), lqfake::MakeAudio(11, 3, "eng"),
                 lqfake::MakeAudio(12, 47, "fre", 14), lqfake::MakeAudio(13, 2, "ger"),
                 lqfake::MakeAudio(14, 3, "fre")};
    src.programs[0].u32AudStreamNum = src.audio.size();
    src.programs[0].pastAudStream = src.audio.data();
    LQ_FORMAT_FILE_INFO_S* copy = new LQ_FORMAT_FILE_INFO_S();
    ASSERT_EQ(android::LqPlayerExt::FileInfoAllocAndCopy(copy, &src.info), 0);
    // Companions 11 and 14 are removed; 10, 12 and 13 move up in their old order and the count
    // drops from 5 to 3.
    android::LqPlayerExt::FileInfoDeleteAudioSubStrem(*copy);
    const auto& p = copy->pastProgramInfo[0];
    ASSERT_EQ(p.u32AudStreamNum, 3u);
    EXPECT_EQ(p.pastAudStream[0].u32StreamIndex, 10u);
    EXPECT_EQ(p.pastAudStream[1].u32StreamIndex, 12u);
    EXPECT_EQ(p.pastAudStream[2].u32StreamIndex, 13u);
    android::LqPlayerExt::FileInfoDelete(&copy);

    // A companion listed before its wrapped stream.
    LQ_FORMAT_PROGRAM_INFO_S program{};
    LQ_FORMAT_AUD_INFO_S audio[] = {lqfake::MakeAudio(1, 3), lqfake::MakeAudio(2, 47, "", 1),
                                    lqfake::MakeAudio(3, 47, "", 9)};
    program.u32AudStreamNum = 3;
    program.pastAudStream = audio;
    // Works in place on the caller's array. Stream 1 is removed although it comes before its
    // wrapper, and stream 3 stays although its companion 9 is not in the list.
    android::LqPlayerExt::DeleteAudioStream(&program, 3);
    ASSERT_EQ(program.u32AudStreamNum, 2u);
    EXPECT_EQ(audio[0].u32StreamIndex, 2u);
    EXPECT_EQ(audio[1].u32StreamIndex, 3u);
}

TEST(InfoDump, LogsTheStreamsAtVerboseLevel) {
    // The minimum priority is process-wide, so the old value is kept and restored at the end for
    // the tests that follow.
    const int32_t previous = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    yqtest::LogCapture log;
    android::sp<MediaFileInfo> info = new MediaFileInfo(0);
    EXPECT_EQ(info->DumpFileInfo(nullptr), static_cast<int32_t>(0x80000000u));
    EXPECT_TRUE(log.contains("invalid parameter", "LP_INFO"));
    SourceFile src(1, 1, 1);
    src.info.eStreamType = 1;
    src.info.eSourceType = 2;
    // 3723000 ms is 3600 + 120 + 3 seconds, which the dump prints as 01:02:03.
    src.info.s64Duration = 3723000;
    EXPECT_EQ(info->DumpFileInfo(&src.info), 0);
    EXPECT_TRUE(log.has("Stream type: TS ", "LP_INFO"));
    EXPECT_TRUE(log.has("Source type: LIVE ", "LP_INFO"));
    EXPECT_TRUE(log.contains("01:02:03", "LP_INFO"));
    EXPECT_TRUE(log.contains("lang fre", "LP_INFO"));
    bool verbose = false;
    for (const auto& line : log.lines()) {
        // The text checks above do not look at the level, so the line is found again and its
        // priority compared with 2, the verbose level.
        if (line.message == "Stream type: TS ") verbose = line.priority == 2;
    }
    EXPECT_TRUE(verbose);
    __android_log_set_minimum_priority(previous);
}

}  // namespace
