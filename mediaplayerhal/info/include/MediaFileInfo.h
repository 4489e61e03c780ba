// Per-player view of the middleware's file information: the track list, the
// metadata records, codec names and MIME types, timed-text URLs of file
// descriptors and the debug dump of a file's streams.
#pragma once

#include <cstdint>
#include <map>

#include <binder/Parcel.h>
#include <utils/RefBase.h>
#include <utils/SortedVector.h>
#include <utils/String16.h>
#include <utils/String8.h>
#include <utils/Vector.h>

#include "LqMetadata.h"
#include "lq_format.h"
#include "lq_svr_player.h"

namespace android {

// Track types of the track list.
enum {
    MEDIA_TRACK_TYPE_VIDEO = 1,
    MEDIA_TRACK_TYPE_AUDIO = 2,
    MEDIA_TRACK_TYPE_TIMEDTEXT = 3,
    MEDIA_TRACK_TYPE_SUBTITLE = 4,
};

// Streams of one kind that are handled in a program.
constexpr uint32_t kMaxStreamsPerKind = 128;

class MediaFileInfo : public RefBase {
public:
    using CodecMap = std::map<int32_t, const char*>;

    explicit MediaFileInfo(int32_t instIndex);

    // A new middleware player (0: none) drops the file information of the previous one.
    void SetPlayer(uint32_t handle);
    uint32_t GetPlayer() const { return m_handle; }

    // Refreshes the stream ids, the file information and the track counts.
    int32_t UpdateTrackInfo();
    // Track-information reply: count, then per track (2, type, kind, language).
    int32_t GetTrackInfo(Parcel& reply);
    // Appends every available metadata record; the key filter is not used.
    int32_t GetMetadata(const SortedVector<int>& keys, Parcel* reply) const;

    int32_t GetAVMetadata(uint32_t handle, const LQ_FORMAT_FILE_INFO_S* info,
                          media::LqMetadata& meta) const;
    int32_t GetAvAudMetadata(const LQ_FORMAT_PROGRAM_INFO_S& program, uint32_t audIndex,
                             media::LqMetadata& meta, int32_t* audioCodec) const;
    int32_t GetAvVidMetadata(const LQ_FORMAT_PROGRAM_INFO_S& program, uint32_t vidIndex,
                             media::LqMetadata& meta, int32_t* videoCodec) const;
    int32_t GetAudioMetadata(const LQ_SVR_PLAYERKVP_S* item, media::LqMetadata& meta) const;
    int32_t GetAlbumArtMetadata(const LQ_SVR_PLAYERKVP_S* item, media::LqMetadata& meta) const;
    int32_t SetAlbumArtMedaData(const char* key, media::LqMetadata& meta, const String16* text) const;

    // Converts text of any code type the charset manager knows to UTF-8.
    // *outLength is the capacity of `out` on entry and the converted length
    // on return; the output is always terminated inside the capacity.
    int32_t TransStringcode(const char* text, int length, char* out, int* outLength) const;
    // Metadata text as UTF-16: converted to UTF-8 first when the charset
    // manager can, otherwise taken as it is. The conversion buffer is sized
    // from the text (4 bytes per input byte and a terminator).
    int32_t ConvertMetadataText(const char* text, String16* out) const;

    int32_t GetAudioCodecFormat(int codec, char* buffer, uint32_t size, uint32_t profile) const;
    int32_t GetAudioChannelString(int channels, char* buffer, int size) const;
    int32_t GetVideoCodecFormat(int codec, char* buffer, int size) const;
    int32_t GetVideoFmtType(int codec, const char** name) const;
    static const char* GetMimeByCodecId(int videoCodec, int audioCodec);

    // Adds the pending external timed-text sources to the middleware and
    // empties the list.
    int32_t AddTimedTextFromStrArray(Vector<String8>& urls);
    // 3D format of the video, from the AV player.
    int32_t GetStereoVideoFmt(int* format) const;

    // URL of a timed-text descriptor: path::offset=..::length=..::fd=..[::subfd=..]::suffix=..
    int32_t GetUrlByFd(int fd, int64_t offset, int64_t length, String8& url, int subFd);

    int32_t DumpFileInfo(const LQ_FORMAT_FILE_INFO_S* info);
    void DumpVideoInfo(const LQ_FORMAT_PROGRAM_INFO_S& program);
    void DumpAudioInfo(const LQ_FORMAT_PROGRAM_INFO_S& program);
    void DumpSubtInfo(const LQ_FORMAT_PROGRAM_INFO_S& program);

    int32_t GetTrackCount() const { return m_trackCount; }
    int32_t GetVideoTrackCount() const { return m_videoTrackCount; }
    int32_t GetAudioTrackCount() const { return m_audioTrackCount; }
    int32_t GetSubtitleTrackCount() const { return m_subtitleTrackCount; }
    const lqSVR_PLAYER_STREAMID_S& GetStreamId() const { return m_streamId; }
    const LQ_FORMAT_FILE_INFO_S* GetCachedFileInfo() const { return m_fileInfo; }

    // Codec number tables, built once for the process.
    static const CodecMap m_vidFmtMap;
    static const CodecMap m_audFmtMap;
    static const CodecMap m_vidMimeFmtMap;
    static const CodecMap m_audMimeFmtMap;

private:
    // Drops the pointer into the middleware's file information and what was read from it.
    void ForgetFileInfo();

    int32_t m_trackCount = 0;
    int32_t m_audioTrackCount = 0;
    int32_t m_videoTrackCount = 0;
    int32_t m_subtitleTrackCount = 0;
    uint32_t m_handle = 0;
    LQ_FORMAT_FILE_INFO_S* m_fileInfo = nullptr;
    lqSVR_PLAYER_STREAMID_S m_streamId{};
    int32_t m_instIndex;
};

// Position in the track list of the current stream of a kind (video 1, audio 2,
// subtitle 4), or -1 when there is none. `selectedSubtitle` is the player's
// selected subtitle track (-1 after the subtitles were deselected).
int32_t SelectedTrackIndex(int32_t trackType, const lqSVR_PLAYER_STREAMID_S& ids,
                           const LQ_FORMAT_PROGRAM_INFO_S& program, int32_t selectedSubtitle);
// Selected-track reply: the index, or 0x80000000 for -1.
void WriteSelectedTrack(Parcel& reply, int32_t index);

}  // namespace android
