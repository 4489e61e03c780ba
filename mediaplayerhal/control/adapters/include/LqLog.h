// Log lines of the media player service: "[instance][function:line]: text" under the file's
// LOG_TAG, the instance being the index of the player (or retriever) the line is about.
#pragma once

#include <log/log.h>

#define LQ_LOG(prio, index, fmt, ...)                                                        \
    ALOG(prio, LOG_TAG, "[%d][%s:%d]: " fmt, static_cast<int>(index), __FUNCTION__, __LINE__, \
         ##__VA_ARGS__)
#define LQ_LOGE(index, fmt, ...) LQ_LOG(LOG_ERROR, index, fmt, ##__VA_ARGS__)
#define LQ_LOGW(index, fmt, ...) LQ_LOG(LOG_WARN, index, fmt, ##__VA_ARGS__)
#define LQ_LOGI(index, fmt, ...) LQ_LOG(LOG_INFO, index, fmt, ##__VA_ARGS__)
#define LQ_LOGD(index, fmt, ...) LQ_LOG(LOG_DEBUG, index, fmt, ##__VA_ARGS__)
#define LQ_LOGV(index, fmt, ...) LQ_LOG(LOG_VERBOSE, index, fmt, ##__VA_ARGS__)
// The same without an instance: "[function:line] text".
#define LQ_PLAIN_LOGE(fmt, ...) ALOGE("[%s:%d] " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__)
