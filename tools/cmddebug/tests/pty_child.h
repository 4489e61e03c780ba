// Runs a function in a child process whose standard input, output and error are a
// pseudo-terminal (forkpty) or pipes, and talks to it from the test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

class ConsoleChild {
public:
    // Starts body() in a child on a pseudo-terminal (or on pipes); the child ends with the
    // answer of body().
    static ConsoleChild OnPty(const std::function<int()>& body);
    static ConsoleChild OnPipes(const std::function<int()>& body);

    ConsoleChild(ConsoleChild&& o) noexcept;
    ~ConsoleChild();

    void Write(const std::string& bytes);
    // Closes the child's input (pipes only).
    void CloseInput();
    // Reads output until `text` appears after the last match (or the time limit, a safety
    // bound only). True when it appeared.
    bool WaitFor(const std::string& text, int limitMs = 10000);
    // Reads everything until the child's output ends, then reaps it. Answers the wait status.
    int Finish(int limitMs = 10000);
    // waitpid with these options (WUNTRACED / WCONTINUED); answers the status.
    int WaitState(int options);
    const std::string& Output() const { return mOut; }
    pid_t Pid() const { return mPid; }
    int Master() const { return mOutFd; }

private:
    ConsoleChild() = default;
    bool ReadSome(int limitMs);

    pid_t mPid = -1;
    int mInFd = -1;
    int mOutFd = -1;
    bool mPty = false;
    std::string mOut;
    size_t mMark = 0;
    bool mReaped = false;
};
