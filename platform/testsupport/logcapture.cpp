/*
 * Routes the process's log output into a capture object while one is alive. The constructor
 * installs a logger function that finds the object through a global pointer and hands it each
 * line. The queries then search the stored lines under the object's lock, since lines may arrive
 * from other threads.
 */
#include <yqtest/logcapture.h>

#include <android/log.h>

#include <atomic>
#include <cstdio>

namespace yqtest {
namespace {

// The logger callback takes no user argument, so the current capture is found here. There is one
// slot: a later capture replaces an earlier one.
std::atomic<LogCapture*> gActive{nullptr};

void captureLogger(const struct __android_logger_data* data, const char* message) {
    LogCapture* c = gActive.load();
    if (c != nullptr) {
        c->add(data->priority, data->tag, message);
    } else {
        __android_log_stderr_logger(data, message);
    }
}

}  // namespace

LogCapture::LogCapture(bool echo) : mEcho(echo) {
    // The pointer is set before the logger is installed, so the first line to reach the callback
    // already finds its capture.
    gActive.store(this);
    // Lowering the minimum to verbose lets debug and verbose lines through; the old level is kept
    // for the destructor.
    mPreviousPriority = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(captureLogger);
}

LogCapture::~LogCapture() {
    gActive.store(nullptr);
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(mPreviousPriority);
}

void LogCapture::add(int priority, const char* tag, const char* message) {
    std::lock_guard<std::mutex> g(mLock);
    mLines.push_back({priority, tag ? tag : "", message ? message : ""});
    if (mEcho) fprintf(stderr, "[%d] %s: %s\n", priority, tag ? tag : "", message ? message : "");
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> g(mLock);
    return mLines;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> g(mLock);
    mLines.clear();
}

size_t LogCapture::count(const std::string& message, const std::string& tag) const {
    std::lock_guard<std::mutex> g(mLock);
    size_t n = 0;
    for (const auto& l : mLines) {
        // An empty tag matches any line, so it cannot be used to look for lines whose tag is
        // empty.
        if (l.message == message && (tag.empty() || l.tag == tag)) ++n;
    }
    return n;
}

bool LogCapture::has(const std::string& message, const std::string& tag) const {
    // No lock is taken here because count() takes it, and the mutex is not recursive.
    return count(message, tag) != 0;
}

bool LogCapture::contains(const std::string& text, const std::string& tag) const {
    std::lock_guard<std::mutex> g(mLock);
    for (const auto& l : mLines) {
        if (l.message.find(text) != std::string::npos && (tag.empty() || l.tag == tag)) {
            return true;
        }
    }
    return false;
}

std::string LogCapture::dump() const {
    std::lock_guard<std::mutex> g(mLock);
    std::string out;
    for (const auto& l : mLines) {
        out += std::to_string(l.priority) + " " + l.tag + ": " + l.message + "\n";
    }
    return out;
}

}  // namespace yqtest
