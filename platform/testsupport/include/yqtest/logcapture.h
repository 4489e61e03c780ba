// Captures the Android log lines of the process so tests can assert on their exact text.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace yqtest {

struct LogLine {
    int priority;
    std::string tag;
    std::string message;
};

// While an instance lives, every log line of every priority goes to it (and to stderr too
// when `echo`).
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    void clear();
    // True when some line has exactly this message (and this tag, when one is given).
    bool has(const std::string& message, const std::string& tag = "") const;
    // True when some line's message contains the text.
    bool contains(const std::string& text, const std::string& tag = "") const;
    size_t count(const std::string& message, const std::string& tag = "") const;
    std::string dump() const;

    void add(int priority, const char* tag, const char* message);

private:
    mutable std::mutex mLock;
    std::vector<LogLine> mLines;
    bool mEcho;
    int mPreviousPriority = 0;
};

}  // namespace yqtest
