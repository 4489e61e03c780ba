// Turns what the client supplies, a URL with headers or an open file descriptor, into the
// fixed-size media record handed to the middleware player. The record owns one heap string, its
// headers, and copying, clearing and destruction are built around that single owner. Both builders
// clear the record before filling it, so nothing of an earlier source survives. Two small helpers
// check a playback speed and encode it; the check has to come first.
#define LOG_TAG "LP_MediaUrl"

#include "LqMediaUrl.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <log/log.h>
#include <yqplatform/pathroot.h>

#include "LqPlayerIptvAdp.h"
#include "qv_strictc.h"
#include "LqCommon.h"

namespace android {

namespace {
constexpr const char kIgmp[] = "igmp://";
constexpr const char kRtp[] = "rtp://";
}  // namespace

// ---- LqMediaRecord

LqMediaRecord::LqMediaRecord() { memset(&m_media, 0, sizeof(m_media)); }

LqMediaRecord::LqMediaRecord(const LqMediaRecord& other) {
    // The raw copy also brings over the other record's header pointer. It is nulled before
    // SetHeaders runs, because SetHeaders frees the current pointer and would free the other
    // record's text.
    memcpy(&m_media, &other.m_media, sizeof(m_media));
    m_media.pszHeaders = nullptr;
    SetHeaders(other.m_media.pszHeaders);
}

LqMediaRecord& LqMediaRecord::operator=(const LqMediaRecord& other) {
    // Without this test a self-assignment would free the headers and then read them.
    if (this == &other) return *this;
    char* headers = m_media.pszHeaders;
    memcpy(&m_media, &other.m_media, sizeof(m_media));
    // Putting the own pointer back lets SetHeaders free the old text.
    m_media.pszHeaders = headers;
    SetHeaders(other.m_media.pszHeaders);
    return *this;
}

LqMediaRecord::~LqMediaRecord() { free(m_media.pszHeaders); }

int32_t LqMediaRecord::Clear() {
    free(m_media.pszHeaders);
    m_media.pszHeaders = nullptr;
    if (memset_s(&m_media, sizeof(m_media), 0, sizeof(m_media)) != EOK) {
        ALOGE("[%s:%d] memset_s failed!", __FUNCTION__, __LINE__);
        return kLqFailure;
    }
    return 0;
}

int32_t LqMediaRecord::SetHeaders(const char* text) {
    // The old text goes first, so text must not point into this record's own headers. Null or
    // empty text leaves a null pointer; -12 reports that memory ran out.
    free(m_media.pszHeaders);
    m_media.pszHeaders = nullptr;
    if (text == nullptr || *text == '\0') return 0;
    m_media.pszHeaders = strdup(text);
    return m_media.pszHeaders == nullptr ? -12 : 0;
}

// ---- LqMediaUrl

std::string LqMediaUrl::FormatHeaders(const HeaderList& headers) {
    std::string text;
    for (const auto& header : headers) {
        // A line break inside a name or value would smuggle extra request lines to the server.
        if (header.first.empty() || header.first.find_first_of("\r\n") != std::string::npos ||
            header.second.find_first_of("\r\n") != std::string::npos) {
            ALOGW("[%s:%d] drop header with a line break or no name", __FUNCTION__, __LINE__);
            continue;
        }
        text += header.first;
        text += ": ";
        text += header.second;
        text += "\r\n";
    }
    return text;
}

int32_t LqMediaUrl::BuildFromUrl(LqMediaRecord& media, const char* url, const HeaderList& headers,
                                 LqPlayerIptvAdp* feature) {
    if (url == nullptr) return kLqFailure;
    if (media.Clear() != 0) return kLqFailure;
    char* field = media->aszUrl;
    const size_t fieldSize = sizeof(media->aszUrl);
    if (strncmp(url, kIgmp, sizeof(kIgmp) - 1) == 0) {
        ALOGI("[%s:%d] replace igmp:// by rtp:// in the url.", __FUNCTION__, __LINE__);
        strncpy(field, kRtp, fieldSize - 1);
        size_t used = strlen(field);
        strncpy(field + used, url + sizeof(kIgmp) - 1, fieldSize - 1 - used);
    } else {
        strncpy(field, url, fieldSize - 1);
    }
    field[fieldSize - 1] = '\0';

    // The plug-in sees the client's unmodified URL and may rewrite the field, so termination and
    // the line-break cut come after it.
    if (feature != nullptr) feature->GetUrl(url, field, fieldSize);
    field[fieldSize - 1] = '\0';

    char* end = strpbrk(field, "\r\n");
    if (end != nullptr) {
        ALOGW("[%s:%d] uri have char '0D' or '0A', replace by 0", __FUNCTION__, __LINE__);
        *end = '\0';
    }

    std::string text = FormatHeaders(headers);
    if (!text.empty() && media.SetHeaders(text.c_str()) != 0) {
        ALOGE("[%s:%d] copy headers failed!", __FUNCTION__, __LINE__);
        return kLqFailure;
    }
    return 0;
}

int32_t LqMediaUrl::BuildFromFd(LqMediaRecord& media, int fd, int64_t offset, int64_t length, int dupFd) {
    char link[64] = {0};
    if (snprintf_s(link, sizeof(link), sizeof(link) - 1, "/proc/%d/fd/%d", getpid(), fd) < 0) return kLqFailure;
    std::string linkPath = yqplatform::SysPath(link);
    char path[LQ_SVR_PLAYER_URL_LEN] = {0};
    // readlink adds no terminator, so one byte is kept free for it.
    ssize_t n = readlink(linkPath.c_str(), path, sizeof(path) - 1);
    if (n < 0) {
        ALOGE("[%s:%d] readlink:%s failed!", __FUNCTION__, __LINE__, link);
        return kLqFailure;
    }
    path[n] = '\0';
    if (media.Clear() != 0) return kLqFailure;
    // Example: /data/a.ts::offset=0::length=1000::fd=42. The path is looked up through fd, but the
    // number written is dupFd.
    int written = snprintf_s(media->aszUrl, sizeof(media->aszUrl), sizeof(media->aszUrl) - 1,
                             "%s%s%lld%s%lld%s%d", path, "::offset=", static_cast<long long>(offset),
                             "::length=", static_cast<long long>(length), "::fd=", dupFd);
    if (written < 0) {
        ALOGE("[%s:%d] snprintf_s failed!", __FUNCTION__, __LINE__);
        media.Clear();
        return kLqFailure;
    }
    return 0;
}

// ---- speed

LqSpeedCode EncodeNormalSpeed(float speed) {
    // Rounds to hundredths, then splits into whole and thousandths: 1.25 gives 125, so integer 1
    // and decimal 250. The speed must not be clearly negative, as the cast is unsigned.
    uint32_t v = static_cast<uint32_t>(0.5 + speed * 100);
    return LqSpeedCode{v / 100, (v % 100) * 10};
}

bool IsValidPlaySpeed(float speed) {
    if (!(speed <= 20.0f)) return false;   // also refuses NaN
    // Near-zero passes because it means pause; 0.005 and -1 are refused.
    if (speed < 0.01f && (speed > 1e-6f || speed < -1e-6f)) return false;
    return true;
}

}  // namespace android
