// Log of the TV support library: messages go to the Android log under the caller's tag.
#pragma once

enum QvLogLevel {
    QV_LOG_DEBUG = 3,
    QV_LOG_INFO = 4,
    QV_LOG_WARN = 5,
    QV_LOG_ERROR = 6,
};

void QvLog(QvLogLevel level, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
