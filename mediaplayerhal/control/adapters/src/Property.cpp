// Reads the player's system properties and turns their text into checked settings, with a fixed
// fallback for unset values. The cache getters depend on shared state: GetCacheType stores the
// type in m_cacheType, and the level getters use it to choose their default and unit. Call
// GetCacheType before them, or they work with the type stored earlier.
#define LOG_TAG "LP_Property"

#include "Property.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cutils/properties.h>
#include <log/log.h>

#include "LqCommon.h"

namespace android {

namespace {

constexpr int32_t kMiB = 0x100000;

// Wraps the buffer so it can be returned by value. A temporary's text is valid only until the end
// of the full expression that called Read.
struct Value {
    char text[PROPERTY_VALUE_MAX];
};

Value Read(const char* key, const char* def) {
    Value v;
    memset(v.text, 0, sizeof(v.text));
    PropertyGet(key, v.text, sizeof(v.text), def);
    return v;
}

bool IsTrue(const char* key, const char* def) {
    return strcasecmp(Read(key, def).text, "true") == 0;
}

// Whole decimal number; false for anything else.
bool ParseInt(const char* text, int32_t& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // Refuses text without digits, text with anything after the number, such as "12ab", and values
    // outside 32 bits; out is then untouched.
    if (end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// The largest value that fits is 2047, giving 2146435072. From 2048 on the product exceeds 32
// bits, and the number is returned unscaled with a warning.
int32_t MultiplyMiB(int32_t value) {
    int32_t product = 0;
    if (IsIntMulOverflow(value, kMiB, &product)) {
        ALOGW("[%s:%d] int Mul overflow!", __FUNCTION__, __LINE__);
        return value;
    }
    return product;
}

}  // namespace

int32_t Property::GetTrueHDSetting() {
    Value v = Read("persist.vendor.media.lp.audio.truehd", "0");
    return v.text[0] == '\0' ? 0 : atoi(v.text);
}

bool Property::GetIsVideoAdptFormat() { return IsTrue("persist.vendor.video.adaptformat", ""); }

bool Property::IsSupportPidChanged() { return IsTrue("persist.vendor.media.lp.switch.pidchanged", "false"); }

int32_t Property::GetHlsStartMode() {
    int32_t mode = 0;
    if (!ParseInt(Read("persist.vendor.media.lp.hls.quality", "-1").text, mode)) return 0;
    // Only 0 and 1 pass; the default "-1" and all other numbers become 0.
    return (mode == 0 || mode == 1) ? mode : 0;
}

int32_t Property::GetVideoErrCover() {
    Value v = Read("persist.vendor.media.lp.vdec.errcover", "NULL");
    if (strcasecmp(v.text, "NULL") == 0) return 0;
    return atoi(v.text);
}

void Property::GetResolution(uint32_t& width, uint32_t& height) {
    width = 1920;
    height = 1080;
}

bool Property::IsSupportSubScreen() { return IsTrue("ro.vendor.gfx.hwc.support.ext", "false"); }

bool Property::IsNeedReportCustomEvent() {
    return strncasecmp(Read("persist.vendor.media.lp.ambervale.event", "disable").text, "enable", 6) == 0;
}

int32_t Property::GetLogLevel() {
    int32_t level = 0;
    // Unreadable text and levels outside 0 to 7 both give 4, and so does an unset property through
    // its "-1" default.
    if (!ParseInt(Read("persist.vendor.media.lp.loglevel", "-1").text, level)) return 4;
    return (level >= 0 && level <= 7) ? level : 4;
}

int32_t Property::GetFreezeMode() {
    // Only an explicit "false" gives 0; unset or unknown text gives 1.
    return strcasecmp(Read("persist.vendor.lqplayer.switch_black", "").text, "false") == 0 ? 0 : 1;
}

int32_t Property::GetCacheType() {
    Value v = Read("persist.vendor.media.lp.cache.type", "NULL");
    if (strcmp(v.text, "size") == 0) {
        m_cacheType = CACHE_TYPE_SIZE;
    } else if (strcmp(v.text, "time") == 0) {
        m_cacheType = CACHE_TYPE_TIME;
    }
    // Text other than "size" or "time" leaves the stored type as it was.
    return m_cacheType;
}

// In size mode the property counts MiB and the result is in bytes: 48 gives 0x3000000. In time
// mode the number is returned unscaled.
int32_t Property::GetCacheLevel(const char* key, int32_t sizeDefault, int32_t timeDefault) {
    Value v = Read(key, "NULL");
    bool size = m_cacheType == CACHE_TYPE_SIZE;
    if (v.text[0] == '\0' || strcmp(v.text, "NULL") == 0) return size ? sizeDefault : timeDefault;
    int32_t value = atoi(v.text);
    return size ? MultiplyMiB(value) : value;
}

int32_t Property::GetCacheLowLevel() {
    return GetCacheLevel("persist.vendor.media.lp.cache.low", 0x200000, 500);
}

int32_t Property::GetCacheHighLevel() {
    return GetCacheLevel("persist.vendor.media.lp.cache.high", 0x3000000, 12000);
}

int32_t Property::GetCacheTotal() {
    return GetCacheLevel("persist.vendor.media.lp.cache.total", 0x5000000, 20000);
}

// Always in bytes, whatever the cache type; unset gives 0x5000000, which is 80 MiB.
int32_t Property::GetCacheMaxSize() {
    Value v = Read("persist.vendor.media.lp.cache.maxsize", "NULL");
    if (v.text[0] == '\0' || strcmp(v.text, "NULL") == 0) return 0x5000000;
    return MultiplyMiB(atoi(v.text));
}

int32_t Property::GetLocalSwitchMode() {
    if (IsTrue("persist.vendor.lqplayer.local_switch_black", "true")) {
        ALOGI("[%s:%d] player local black prop is true, so set to black switch mode.", __FUNCTION__, __LINE__);
        return 1;
    }
    return 0;
}

}  // namespace android
