/*
 * Runs a function in a forked child and drives it through file descriptors, as a user at a
 * terminal or a pipe would. The factories start the child and hand over a movable owner of its pid
 * and descriptors. Output is gathered in one growing buffer, and a mark behind the last match lets
 * successive waits walk forward through it. The destructor kills and reaps a child that has not
 * been waited for to its end.
 */
#include "pty_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

ConsoleChild ConsoleChild::OnPty(const std::function<int()>& body) {
    ConsoleChild c;
    int master = -1;
    // Text still buffered in stdio would be copied into the child by the fork and come out twice.
    fflush(nullptr);
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        int rc = body();
        fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the test program,
        // and stdio flushing with them, hence the explicit flush before it.
        _exit(rc);
    }
    c.mPid = pid;
    c.mInFd = c.mOutFd = master;
    c.mPty = true;
    return c;
}

ConsoleChild ConsoleChild::OnPipes(const std::function<int()>& body) {
    ConsoleChild c;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        int rc = body();
        fflush(nullptr);
        _exit(rc);
    }
    close(in[0]);
    // While the parent held this write end, reading the output would not reach end of file after
    // the child is gone.
    close(out[1]);
    c.mPid = pid;
    c.mInFd = in[1];
    c.mOutFd = out[0];
    return c;
}

ConsoleChild::ConsoleChild(ConsoleChild&& o) noexcept
    : mPid(o.mPid), mInFd(o.mInFd), mOutFd(o.mOutFd), mPty(o.mPty), mOut(std::move(o.mOut)),
      mMark(o.mMark), mReaped(o.mReaped) {
    // The emptied source must not kill the child or close the descriptors in its destructor.
    o.mPid = -1;
    o.mInFd = o.mOutFd = -1;
}

ConsoleChild::~ConsoleChild() {
    if (mPid > 0 && !mReaped) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (mInFd >= 0) close(mInFd);
    // On a pseudo-terminal both members hold the same descriptor, which may be closed only once.
    if (mOutFd >= 0 && mOutFd != mInFd) close(mOutFd);
}

void ConsoleChild::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(mInFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void ConsoleChild::CloseInput() {
    if (!mPty && mInFd >= 0) {
        close(mInFd);
        mInFd = -1;
    }
}

bool ConsoleChild::ReadSome(int limitMs) {
    struct pollfd p = {mOutFd, POLLIN, 0};
    int r = poll(&p, 1, limitMs);
    if (r <= 0) return false;
    char buf[4096];
    ssize_t n = read(mOutFd, buf, sizeof(buf));
    if (n <= 0) return false;  // EIO on a pty once the child is gone
    mOut.append(buf, static_cast<size_t>(n));
    return true;
}

bool ConsoleChild::WaitFor(const std::string& text, int limitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (true) {
        size_t at = mOut.find(text, mMark);
        if (at != std::string::npos) {
            // The next search starts behind this match, so waiting twice for the same prompt needs
            // two prompts.
            mMark = at + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
}

int ConsoleChild::Finish(int limitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Draining the output first lets a child blocked on a full pipe or terminal go on and exit.
    while (std::chrono::steady_clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (!ReadSome(static_cast<int>(left))) break;
    }
    int status = 0;
    if (waitpid(mPid, &status, 0) == mPid) mReaped = true;
    return status;
}

int ConsoleChild::WaitState(int options) {
    int status = 0;
    while (waitpid(mPid, &status, options) < 0 && errno == EINTR) {
    }
    // A stopped or continued child still exists, so it stays unreaped for Finish() or the
    // destructor.
    if (WIFEXITED(status) || WIFSIGNALED(status)) mReaped = true;
    return status;
}
