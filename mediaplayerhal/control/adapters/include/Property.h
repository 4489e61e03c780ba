// Reader of the media player's system properties, each with its built-in default.
#pragma once

#include <stdint.h>

#include <utils/RefBase.h>

namespace android {

// Reference counted through RefBase, so hold it in an sp<> and let the last strong reference
// delete it.
class Property : public RefBase {
public:
    // The values start at 1, so 0 stands for neither type.
    enum CacheType { CACHE_TYPE_TIME = 1, CACHE_TYPE_SIZE = 2 };

    Property() = default;

    int32_t GetTrueHDSetting();
    bool GetIsVideoAdptFormat();
    bool IsSupportPidChanged();
    int32_t GetHlsStartMode();
    int32_t GetVideoErrCover();
    void GetResolution(uint32_t& width, uint32_t& height);
    bool IsSupportSubScreen();
    bool IsNeedReportCustomEvent();
    int32_t GetLogLevel();
    int32_t GetFreezeMode();
    int32_t GetCacheType();
    int32_t GetCacheLowLevel();
    int32_t GetCacheHighLevel();
    int32_t GetCacheTotal();
    int32_t GetCacheMaxSize();
    int32_t GetLocalSwitchMode();

private:
    int32_t GetCacheLevel(const char* key, int32_t sizeDefault, int32_t timeDefault);

    // A new object is in time mode until this member changes.
    int32_t m_cacheType = CACHE_TYPE_TIME;
};

}  // namespace android
