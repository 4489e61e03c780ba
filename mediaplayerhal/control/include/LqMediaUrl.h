// The middleware media record of a player (URL and HTTP headers) and how it is built from a
// client's URL or file descriptor.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "lq_svr_player.h"

namespace android {

class LqPlayerIptvAdp;

// Owns an lqSVR_PLAYER_MEDIA_S and its header text. Copies are deep: every command that carries
// the record has its own header text, freed with it.
class LqMediaRecord {
public:
    LqMediaRecord();
    LqMediaRecord(const LqMediaRecord& other);
    LqMediaRecord& operator=(const LqMediaRecord& other);
    ~LqMediaRecord();

    // Clears the record and frees the header text. 0, or 0x80000000 when clearing failed.
    int32_t Clear();
    // Replaces the header text (null or "" removes it). 0, or -12 when the copy failed.
    int32_t SetHeaders(const char* text);
    const char* GetHeaders() const { return m_media.pszHeaders; }

    const lqSVR_PLAYER_MEDIA_S& Get() const { return m_media; }
    lqSVR_PLAYER_MEDIA_S& Get() { return m_media; }
    const lqSVR_PLAYER_MEDIA_S* operator->() const { return &m_media; }
    lqSVR_PLAYER_MEDIA_S* operator->() { return &m_media; }

private:
    lqSVR_PLAYER_MEDIA_S m_media;
};

class LqMediaUrl {
public:
    static constexpr size_t kUrlMax = LQ_SVR_PLAYER_URL_LEN - 1;   // characters kept

    using HeaderList = std::vector<std::pair<std::string, std::string>>;

    // "name: value\r\n" per header, in order; a header without name, or with a CR or LF in its
    // name or value, is left out.
    static std::string FormatHeaders(const HeaderList& headers);
    // Clears the record; "igmp://" becomes "rtp://"; the feature (when present) may rewrite the
    // URL field; the URL ends at its first CR or LF; a non-empty header text is copied into the
    // record. 0 or 0x80000000.
    static int32_t BuildFromUrl(LqMediaRecord& media, const char* url, const HeaderList& headers,
                                LqPlayerIptvAdp* feature);
    // Resolves "/proc/<pid>/fd/<fd>" (through the path root) and stores
    // "<path>::offset=<offset>::length=<length>::fd=<dupFd>". The record is left untouched when
    // the link cannot be read. 0 or 0x80000000.
    static int32_t BuildFromFd(LqMediaRecord& media, int fd, int64_t offset, int64_t length, int dupFd);
};

// Encoding of a normal-play speed for invoke 5510: v = (unsigned)(0.5 + speed x 100), integer
// part v / 100 and decimal part (v % 100) x 10.
struct LqSpeedCode {
    uint32_t integer;
    uint32_t decimal;
};
LqSpeedCode EncodeNormalSpeed(float speed);
// Speeds the player accepts: 0 (pause) and 0.01 to 20.0.
bool IsValidPlaySpeed(float speed);

}  // namespace android
