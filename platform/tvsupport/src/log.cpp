// QvLog: the TV support library's log, on the Android log.
#include "qv_log.h"

#include <android/log.h>

#include <cstdarg>

void QvLog(QvLogLevel level, const char* tag, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    __android_log_vprint(static_cast<int>(level), tag, format, ap);
    va_end(ap);
}
