// Logging of the media device HAL: every message at error priority without a tag; only the
// shared-memory pool lines use debug priority.
#pragma once

#include <android/log.h>

#define MH_LOG(...) __android_log_print(ANDROID_LOG_ERROR, nullptr, __VA_ARGS__)
#define MH_LOG_DEBUG(...) __android_log_print(ANDROID_LOG_DEBUG, nullptr, __VA_ARGS__)
