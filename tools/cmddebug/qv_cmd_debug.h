// QvCmdDebug: the debug command console. It offers the modules and commands of the catalogues
// (QvFileParse), reads lines through the line editor (QvStream), turns each command into a
// request Parcel, exchanges it with the serving process through the first 4096 bytes of the
// shared file "/data/vendor/.tv" and prints the reply by the command's print format and tags.
//
// Page layout: byte 0 flags (bit 0 request ready, bit 1 reply ready), bytes 1-3 zero, bytes
// 4-7 payload size (uint32 little-endian), bytes 8-4095 payload (request, then reply).
#pragma once

#include <binder/Parcel.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qv_array.h"
#include "qv_file_parse.h"
#include "qv_mwthread.h"
#include "qv_stream.h"
#include "qv_tvtypes.h"

namespace cmddebug {

constexpr const char* kPagePath = "/data/vendor/.tv";
constexpr size_t kPageSize = 4096;
constexpr size_t kPayloadOffset = 8;
constexpr size_t kMaxPayload = kPageSize - kPayloadOffset;  // 4088
constexpr uint8_t kRequestReady = 0x01;
constexpr uint8_t kReplyReady = 0x02;
constexpr unsigned kPagePollMs = 100;
constexpr unsigned kSignalPollMs = 10;
constexpr size_t kCompletionEntries = 256;
constexpr const char* kLogTag = "QvMW_Qv_cmd_pri";

// Signal state recorded by the handlers and acted on by the watcher thread.
enum SignalState { kSigQuit = 0, kSigSuspend = 1, kSigResume = 2, kSigNone = 3 };

// The waits of the page poll and of the signal watcher (default: really sleep `ms`).
void SetSleep(void (*sleep)(unsigned ms));
// Called by the watcher thread with the state it is about to act on (tests count actions).
void SetSignalObserver(void (*observer)(int state));

}  // namespace cmddebug

// Prints one reply in rows of "tag:value\t" fields.
class Printer {
public:
    explicit Printer(const android::Parcel& reply) : mReply(reply) {}
    int Fmt(const std::string& printFormat, const Array& tags);
    int Flush();
    const std::vector<std::string>& Lines() const { return mLines; }

private:
    int ParseIntegerfmt(QV_BOOL is64, const std::string& tag, std::string& row);
    int ParseDecimalfmt(QV_BOOL isDouble, const std::string& tag, std::string& row);
    int ParseStringfmt(const std::string& tag, std::string& row);

    const android::Parcel& mReply;
    std::vector<std::string> mLines;
};

class QvCmdDebug {
public:
    typedef void (*ReleaseFn)(void*);

    QvCmdDebug();
    ~QvCmdDebug();
    QvCmdDebug(const QvCmdDebug&) = delete;
    QvCmdDebug& operator=(const QvCmdDebug&) = delete;

    int LoadConfig();
    void Exec();
    int DoWork();
    int DoWorkSub(unsigned cmdCount, unsigned modCount, const char** list,
                  const char* const* cmds, const char* const* mods);
    int GetSupportCmds(const char* const** cmds, unsigned* count);
    void Proc(const char* line);
    int SeparateCmd(const char* line, char* cmd, char* para, size_t cmdSize, size_t paraSize);
    int HandleCmd(const char* cmd, const char* para, size_t cmdSize, size_t paraSize);
    int ParseCmd(const std::string& cmd, android::Parcel& request, std::istringstream& args);
    int ParseCmdImp(const std::string& paraFormat, QV_BOOL& more, android::Parcel& request,
                    std::istringstream& args);
    int ParseCmdSub(char letter, QV_BOOL& more, std::istringstream& args,
                    android::Parcel& request);
    int ParseIntegerCmd(QV_BOOL is64, QV_BOOL& more, std::istringstream& args,
                        android::Parcel& request);
    int ParseStringCmd(QV_BOOL isWide, QV_BOOL& more, std::istringstream& args,
                       android::Parcel& request);
    int CopyCmdToBuf(const std::string& cmd, android::Parcel& request);
    int FlushCmd(const android::Parcel& reply, const std::string& cmd);

    void SetRelease(ReleaseFn fn) { mRelease = fn; }
    QvStream& Stream() { return mStream; }
    const std::string& CurrentModule() const { return mCurMod; }
    bool Running() const { return mRunning == 1; }

    // Opens the shared page file (Exec does it before the prompt loop): the file is opened as
    // named, never through a symbolic link, created when missing, and must be a regular file.
    bool OpenPage();
    void ClosePage();

    // Signal actions, run by the watcher thread under the console mutex.
    void OnQuit();
    void OnSuspend();
    void OnResume();

private:
    static bool SignalDectThread(void* self);
    void ShowHelp();

    Array mModNames;
    Array mModCmds;
    Array mCmds;
    std::string mCurMod;
    int32_t mRunning = 0;
    QvStream mStream;
    int32_t mPid = 0;
    std::unique_ptr<QvFileParse> mParser;
    std::string mPrompt = "TV $";
    ReleaseFn mRelease = nullptr;
    QvMWThread mWatcher;
};

// The program: creates the console, loads the catalogues and runs it. Answers 0.
int CmdDebugMain();
