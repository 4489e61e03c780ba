// QvCmdDebug: the debug command console session.
#include "qv_cmd_debug.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <stdexcept>

#include <utils/String16.h>
#include <utils/String8.h>

#include "qv_log.h"
#include "qv_strictc.h"
#include "yqplatform/pathroot.h"

using android::Parcel;

namespace {

// Single slot between the signal handlers and the watcher thread. A newer signal overwrites one
// that has not been polled yet, so of two that arrive within one poll interval only the later is
// acted on.
std::atomic<int> gSignalState{cmddebug::kSigNone};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need a lock-free state");

// The shared page file, opened by Exec. The page is read and written through the descriptor,
// not through a mapping: any process that can open the file may shorten it at any time, and a
// mapping would then fault (SIGBUS) where a read only comes back short.
int gPageFd = -1;
QvMutex gConsoleMutex;

// Completion lists: the module command words and the current module's commands.
std::vector<std::string> gModWords;
std::vector<std::string> gCmdWords;
// These tables borrow the text owned by the two vectors above. Refilling a vector makes its old
// pointers invalid, so FillList rewrites the table in the same call.
const char* gModPtrs[cmddebug::kCompletionEntries];
const char* gCmdPtrs[cmddebug::kCompletionEntries];

void RealSleep(unsigned ms) { usleep(static_cast<useconds_t>(ms) * 1000); }
// Atomic because the main thread, waiting for a reply, and the watcher thread, polling for
// signals, both load it.
std::atomic<void (*)(unsigned)> gSleep{RealSleep};
std::atomic<void (*)(int)> gObserver{nullptr};

QvCmdDebug* gInstance = nullptr;

void Release(void*) {}

// The handlers do nothing but store to a lock-free atomic, which is allowed in a signal handler;
// printing, locking and killing are left to the watcher thread.
void QuitHandler(int) { gSignalState.store(cmddebug::kSigQuit); }
void SuspendHandler(int) { gSignalState.store(cmddebug::kSigSuspend); }
void ResumeHandler(int) { gSignalState.store(cmddebug::kSigResume); }

struct SavedHandlers {
    struct sigaction quit, suspend, resume;
};

// SA_RESTART: a read of the terminal goes on after a handled signal (after Ctrl-Z and fg the
// editor's getchar does not end the input).
void InstallHandlers(SavedHandlers* saved) {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = QuitHandler;
    sigaction(SIGINT, &sa, &saved->quit);
    sa.sa_handler = SuspendHandler;
    sigaction(SIGTSTP, &sa, &saved->suspend);
    sa.sa_handler = ResumeHandler;
    sigaction(SIGCONT, &sa, &saved->resume);
}

void RestoreHandlers(const SavedHandlers& saved) {
    sigaction(SIGINT, &saved.quit, nullptr);
    sigaction(SIGTSTP, &saved.suspend, nullptr);
    sigaction(SIGCONT, &saved.resume, nullptr);
}

bool EqualsNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A word as a signed 32-bit number the way the 32-bit target's strtol reads it: clamped to the
// int32 range; text that is no number gives 0.
int32_t ToInt32(const std::string& word, int base) {
    errno = 0;
    long long v = strtoll(word.c_str(), nullptr, base);
    // strtoll works in 64 bits, so the clamp sees the true value: "3000000000" becomes 2147483647,
    // and so does "0xFFFFFFFF" in base 16, which does not turn into -1.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void FillList(const Array& words, std::vector<std::string>& store, const char** ptrs) {
    store.clear();
    for (const std::string& w : words) {
        // Words beyond the size of the pointer table are left out of completion; Proc compares
        // against the full lists, so they can still be typed.
        if (store.size() == cmddebug::kCompletionEntries) break;
        store.push_back(w);
    }
    // Pointers are taken only once the vector is complete: a push_back that reallocates would move
    // the strings and invalidate pointers taken earlier.
    for (size_t i = 0; i < store.size(); ++i) ptrs[i] = store[i].c_str();
}

// Built byte by byte, so neither the host's byte order nor alignment matters: the bytes 10 02 00
// 00 (hexadecimal) give 0x210, which is 528.
uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The whole range through `io` (pread or pwrite), or false: an error, or a page file that
// another process has made shorter than the range.
template <typename Byte, typename Io>
bool WholeRange(Io io, Byte* p, size_t offset, size_t size) {
    while (size > 0) {
        ssize_t n = io(gPageFd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += static_cast<size_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WritePage(size_t offset, const void* data, size_t size) {
    return WholeRange(pwrite, static_cast<const uint8_t*>(data), offset, size);
}

bool ReadPage(size_t offset, void* data, size_t size) {
    return WholeRange(pread, static_cast<uint8_t*>(data), offset, size);
}

void ShortPage() {
    printf("swap file is shorter than its page (%u bytes)\n",
           static_cast<unsigned>(cmddebug::kPageSize));
}

}  // namespace

// Null brings back the real sleep, so gSleep always holds a function that can be called.
void cmddebug::SetSleep(void (*sleep)(unsigned ms)) { gSleep = sleep ? sleep : RealSleep; }
void cmddebug::SetSignalObserver(void (*observer)(int state)) { gObserver = observer; }

// ---------------------------------------------------------------------------------- Printer

int Printer::ParseIntegerfmt(QV_BOOL is64, const std::string& tag, std::string& row) {
    char text[256];
    int ret;
    if (is64) {
        int64_t v = 0;
        if (mReply.readInt64(&v) != android::NO_ERROR) return -1;
        ret = sprintf_s(text, sizeof(text), "%lld", static_cast<long long>(v));
    } else {
        int32_t v = 0;
        if (mReply.readInt32(&v) != android::NO_ERROR) return -1;
        ret = sprintf_s(text, sizeof(text), "%d", v);
    }
    if (ret < 0) {
        QvLog(QV_LOG_ERROR, cmddebug::kLogTag, "sprintf_s failed, ret = %d", ret);
        return -1;
    }
    // One field of a row: the tag "vol" with the value 12 adds "vol:12" and a tab.
    row += tag + ":" + text + "\t";
    return 0;
}

int Printer::ParseDecimalfmt(QV_BOOL isDouble, const std::string& tag, std::string& row) {
    char text[256];
    int ret;
    if (isDouble) {
        double v = 0;
        if (mReply.readDouble(&v) != android::NO_ERROR) return -1;
        // Padded to 16 characters so that columns line up: 1.5 prints as eight spaces and
        // "1.500000".
        ret = sprintf_s(text, sizeof(text), "%16.6lf", v);
    } else {
        float v = 0;
        if (mReply.readFloat(&v) != android::NO_ERROR) return -1;
        ret = sprintf_s(text, sizeof(text), "%f", static_cast<double>(v));
    }
    if (ret < 0) {
        QvLog(QV_LOG_ERROR, cmddebug::kLogTag, "sprintf_s failed, ret = %d", ret);
        return -1;
    }
    row += tag + ":" + text + "\t";
    return 0;
}

int Printer::ParseStringfmt(const std::string& tag, std::string& row) {
    android::String16 s;
    if (mReply.readString16(&s) != android::NO_ERROR) return -1;
    android::String8 utf8(s);
    char text[256];
    int ret = snprintf_s(text, sizeof(text), sizeof(text) - 1, "%s", utf8.c_str());
    // The string has already been taken from the reply, so leaving it out here does not shift the
    // fields after it.
    if (ret < 0) {
        QvLog(QV_LOG_ERROR, cmddebug::kLogTag, "snprintf_s failed, ret = %d", ret);
        return -1;
    }
    row += tag + ":" + text + "\t";
    return 0;
}

// Rows of fields while the reply has unread data; a row that reads nothing ends the rows.
// Fields whose value cannot be read (a reply cut short) or formatted are left out.
int Printer::Fmt(const std::string& printFormat, const Array& tags) {
    if (printFormat.empty() || tags.Empty()) return -1;
    // The shorter of the two decides: the format "dds" with two tags reads two integers per row
    // and never reaches the "s".
    const size_t fields = std::min(printFormat.size(), tags.Size());
    std::vector<std::string> rows;
    // The format describes one row and is applied again until the data runs out, so "ds" over two
    // integer and string pairs gives two rows.
    while (mReply.dataAvail() > 0) {
        const size_t before = mReply.dataPosition();
        std::string row;
        for (size_t i = 0; i < fields; ++i) {
            switch (printFormat[i]) {
                case 'd': ParseIntegerfmt(QV_FALSE, tags[i], row); break;
                case 'D': ParseIntegerfmt(QV_TRUE, tags[i], row); break;
                case 'f': ParseDecimalfmt(QV_FALSE, tags[i], row); break;
                case 'F': ParseDecimalfmt(QV_TRUE, tags[i], row); break;
                case 's': ParseStringfmt(tags[i], row); break;
                case 'S': printf("current is no support 'S' format\n"); break;
                default:
                    printf("invalid fmt info!\n");
                    mLines.insert(mLines.end(), rows.begin(), rows.end());
                    return -1;
            }
        }
        if (!row.empty()) rows.push_back(row);
        // Without this check a row whose reads all fail without moving the position would repeat
        // forever.
        if (mReply.dataPosition() == before) break;
    }
    const std::string frame(27, '=');
    // The frame marks a reply that was consumed to its end; with bytes left over, the rows are
    // printed without it.
    const bool framed = mReply.dataAvail() == 0;
    if (framed) mLines.push_back(frame);
    mLines.insert(mLines.end(), rows.begin(), rows.end());
    if (framed) mLines.push_back(frame);
    return 0;
}

int Printer::Flush() {
    for (const std::string& l : mLines) printf("%s\n", l.c_str());
    fflush(stdout);
    return 0;
}

// ------------------------------------------------------------------------------- QvCmdDebug

QvCmdDebug::QvCmdDebug() : mWatcher(&QvCmdDebug::SignalDectThread, this, nullptr) {}

QvCmdDebug::~QvCmdDebug() {
    // Covers an Exec left by an exception, when the watcher may still run and the page is still
    // mapped. After a normal Exec both calls find nothing left to do.
    mWatcher.Stop();
    ClosePage();
}

int QvCmdDebug::LoadConfig() {
    mParser.reset(new QvFileParse());
    mParser->Init();
    // CmdDebugMain ignores this result, so after a failed load the console still starts, with no
    // modules to choose from.
    if (mParser->GetIOExceptionStatus()) {
        printf("ParseModules fail or ParseCmds fail.\n");
        return -1;
    }
    mModNames = mParser->GetModNames();
    mModCmds = mParser->GetModCmds();
    return 0;
}

// Opens the page file as it is named - never through a symbolic link - creating it when
// missing; it must be a regular file, and is extended to a whole page when shorter.
bool QvCmdDebug::OpenPage() {
    ClosePage();
    const std::string path = yqplatform::SysPath(cmddebug::kPagePath);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0660);
    if (fd < 0) {
        printf("can't open swap file %s, errno = %d\n", path.c_str(), errno);
        return false;
    }
    struct stat st;
    const bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        const int err = statted ? EINVAL : errno;
        printf("can't open swap file %s, errno = %d\n", path.c_str(), err);
        close(fd);
        return false;
    }
    if (st.st_size < static_cast<off_t>(cmddebug::kPageSize) &&
        ftruncate(fd, static_cast<off_t>(cmddebug::kPageSize)) != 0) {
        perror("map share memery failed!");
        close(fd);
        return false;
    }
    gPageFd = fd;
    return true;
}

void QvCmdDebug::ClosePage() {
    if (gPageFd < 0) return;
    if (close(gPageFd) != 0) perror("munmap failed!");
    gPageFd = -1;
}

void QvCmdDebug::Exec() {
    mPid = getpid();
    // Every way out restores the terminal.
    if (!OpenPage()) {
        mStream.ResetTermios();
        return;
    }
    SavedHandlers saved;
    // Cleared before the handlers go in, so a signal left from an earlier run is not acted on by
    // this one.
    gSignalState = cmddebug::kSigNone;
    InstallHandlers(&saved);
    // Must come before the mask below: a new thread inherits its creator's mask, and a watcher
    // started with these signals blocked could not take them.
    mWatcher.Run(2);
    // The keyboard signals go to the watcher thread (it was started with them unblocked); the
    // main thread's terminal reads are never interrupted by them.
    sigset_t keyboard, previous;
    sigemptyset(&keyboard);
    sigaddset(&keyboard, SIGINT);
    sigaddset(&keyboard, SIGTSTP);
    sigaddset(&keyboard, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &keyboard, &previous);
    mRunning = 1;
    DoWork();
    mStream.ResetTermios();
    // The watcher is joined before the handlers it serves are removed. A keyboard signal that
    // arrives from here on stays pending until the mask is put back, and then meets the restored
    // handlers.
    mWatcher.Stop();
    RestoreHandlers(saved);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ClosePage();
}

int QvCmdDebug::GetSupportCmds(const char* const** cmds, unsigned* count) {
    if (cmds == nullptr || count == nullptr) return -1;
    // Rebuilt for each prompt, since the command list follows the current module. The returned
    // pointers hold until the next call.
    FillList(mCmds, gCmdWords, gCmdPtrs);
    *cmds = gCmdPtrs;
    *count = static_cast<unsigned>(gCmdWords.size());
    return 0;
}

int QvCmdDebug::DoWorkSub(unsigned cmdCount, unsigned modCount, const char** list,
                          const char* const* cmds, const char* const* mods) {
    if (list == nullptr) {
        printf("regList is null\n");
        return -1;
    }
    // Modules come first and commands after them: with 3 modules and 2 commands the modules fill
    // list[0] to list[2], and the command list starts at list + 3. The caller must provide
    // modCount + cmdCount entries.
    for (unsigned i = 0; i < modCount; ++i) list[i] = mods[i];
    for (unsigned i = 0; i < cmdCount; ++i) list[modCount + i] = cmds[i];
    if (modCount > 0) mStream.RegistTab(" all mods ", modCount, list, QV_TRUE);
    if (cmdCount > 0) {
        // The last argument is true for the first list registered in a round, so the commands pass
        // it only when there are no modules.
        mStream.RegistTab(mCurMod + " cmds", cmdCount, list + modCount,
                          modCount == 0 ? QV_TRUE : QV_FALSE);
    }
    return 0;
}

int QvCmdDebug::DoWork() {
    // Filled once, because the module words do not change while the loop runs; only the commands
    // are collected again for each prompt.
    FillList(mModCmds, gModWords, gModPtrs);
    const unsigned modCount = static_cast<unsigned>(gModWords.size());
    while (mRunning == 1) {
        if (mCurMod.empty()) {
            printf("%s", mPrompt.c_str());
        } else {
            printf("%s@%s", mCurMod.c_str(), mPrompt.c_str());
        }
        fflush(stdout);
        const char* const* cmds = nullptr;
        unsigned cmdCount = 0;
        if (!mCurMod.empty()) GetSupportCmds(&cmds, &cmdCount);
        // Lives until the end of this round, so the pointers handed to RegistTab stay valid while
        // Gets reads the line. The next round registers a new list before it reads.
        std::vector<const char*> list(modCount + cmdCount);
        if (modCount + cmdCount == 0) {
            // Nothing to complete (no catalogue entries): the prompt goes on without it.
            printf("Error:modCount+cmdCount=0\n");
            mStream.RegistTab(" all mods ", 0, nullptr, QV_TRUE);
        } else if (DoWorkSub(cmdCount, modCount, list.data(), cmds, gModPtrs) != 0) {
            return -1;
        }
        const char* line = mStream.Gets();
        // End of input leaves the loop directly, whatever module is current.
        if (line == nullptr) return 0;
        if (!IsBlank(line) && strcmp(line, "TAB") != 0) Proc(line);
    }
    return 0;
}

void QvCmdDebug::ShowHelp() {
    printf("======= Command ============== Description ============\n");
    if (mCurMod.empty()) {
        // mModNames and mModCmds run in parallel: entry i of one belongs to entry i of the other.
        size_t i = 0;
        for (const std::string& title : mModNames) {
            printf("\t%s\t\t%s\n", mModCmds[i].c_str(),
                   mParser ? mParser->GetModDescrip(title).c_str() : "");
            ++i;
        }
    } else {
        const int instr = mParser ? mParser->GetModInstruct(mCurMod) : -1;
        for (const std::string& word : mCmds) {
            printf("\t%s\t\t%s\n", word.c_str(),
                   mParser ? mParser->GetCmdDescrip(instr, word).c_str() : "");
        }
    }
}

void QvCmdDebug::Proc(const char* line) {
    if (line == nullptr) return;
    // The built-in words are tested first, so a module or command that is also called "help", "?",
    // "q" or "quit" cannot be reached. Apart from "?", they match in any case, while module and
    // command words must match exactly.
    if (EqualsNoCase(line, "help") || strcmp(line, "?") == 0) {
        ShowHelp();
        return;
    }
    if (EqualsNoCase(line, "q") || EqualsNoCase(line, "quit")) {
        // Leaves one level at a time: inside a module the first "q" returns to the top prompt, and
        // the next one ends the session.
        if (!mCurMod.empty()) {
            mCurMod.clear();
            mCmds.Clear();
        } else {
            mRunning = 0;
        }
        return;
    }
    size_t i = 0;
    for (const std::string& word : mModCmds) {
        // The whole line must equal the module word, so one with arguments never switches modules.
        // The test also runs inside a module, which allows a direct change to another and hides a
        // command of the same name.
        if (word == line) {
            mCurMod = mModNames[i];
            // Module words exist only after a successful LoadConfig, so mParser is set here.
            mCmds = mParser->GetModHoldCmds(mParser->GetModInstruct(mCurMod));
            return;
        }
        ++i;
    }
    if (mCurMod.empty()) {
        printf("Error:Illegal Command.\n");
        return;
    }
    char cmd[256];
    char para[256];
    cmd[0] = para[0] = '\0';
    SeparateCmd(line, cmd, para, sizeof(cmd), sizeof(para));
    for (const std::string& word : mCmds) {
        if (word == cmd) {
            HandleCmd(cmd, para, sizeof(cmd), sizeof(para));
            return;
        }
    }
    printf("Error:Illegal Command.\n");
}

// First word (at most cmdSize - 1 characters kept) and the rest of the line up to a line feed
// (at most paraSize - 1 characters, beginning with the separating white space).
int QvCmdDebug::SeparateCmd(const char* line, char* cmd, char* para, size_t cmdSize,
                            size_t paraSize) {
    if (line == nullptr || cmd == nullptr || para == nullptr || cmdSize == 0 || paraSize == 0)
        return -1;
    try {
        std::istringstream in(line);
        // Only a broken stream throws; running out of characters just ends the reads below.
        in.exceptions(std::ios_base::badbit);
        std::string word;
        in >> word;
        // The stream has already passed the whole word, so the characters cut here are dropped and
        // do not turn up in para.
        if (word.size() > cmdSize - 1) word.resize(cmdSize - 1);
        memcpy(cmd, word.c_str(), word.size() + 1);
        // An argument-less command simply has an empty rest.
        size_t n = 0;
        int c;
        while (n < paraSize - 1 && n < 255 && (c = in.get()) != std::char_traits<char>::eof() &&
               c != '\n') {
            // For "set 1 2" the result is cmd "set" and para " 1 2".
            para[n++] = static_cast<char>(c);
        }
        para[n] = '\0';
    } catch (const std::ios_base::failure& e) {
        printf("iostream fault,e = %s\n", e.what());
    }
    return 0;
}

int QvCmdDebug::HandleCmd(const char* cmd, const char* para, size_t cmdSize, size_t paraSize) {
    if (cmd == nullptr || para == nullptr) return -1;
    const size_t len = strnlen(para, paraSize);
    // SeparateCmd keeps at most 255 characters, so a rest of exactly 255 may have been cut. It is
    // refused rather than sent with incomplete arguments; 254 is the longest that passes.
    if (len + 1 >= 256) {
        printf("Error:arg size:%d too large\n", static_cast<int>(len));
        return -1;
    }
    // The added space lets the read of the last argument stop at white space instead of at the end
    // of the stream.
    std::istringstream args(std::string(para, len) + " ");
    Parcel request;
    const std::string word(cmd, strnlen(cmd, cmdSize));
    if (ParseCmd(word, request, args) != 0) {
        printf("call failed\n");
        return -1;
    }
    if (CopyCmdToBuf(word, request) != 0) {
        printf("call failed\n");
        return -1;
    }
    return 0;
}

int QvCmdDebug::ParseCmd(const std::string& cmd, Parcel& request, std::istringstream& args) {
    if (!mParser) return -1;
    const int modInstr = mParser->GetModInstruct(mCurMod);
    const std::string paraFormat = mParser->GetCmdParaFmt(modInstr, cmd);
    const int cmdInstr = mParser->GetCmdInstruct(modInstr, cmd);
    // The request opens with the command's instruction number, and the arguments follow in the
    // order of the format letters.
    if (request.writeInt32(cmdInstr) != android::NO_ERROR) {
        printf("call failed\n");
        return -1;
    }
    // Keeps two outcomes apart: a return of -1 is a failure already reported, while more set to
    // false means an argument was missing or unreadable, which prints the command's description.
    QV_BOOL more = QV_TRUE;
    if (ParseCmdImp(paraFormat, more, request, args) != 0) return -1;
    if (!more) {
        printf("parse para err. %s help info: \n", cmd.c_str());
        printf("\t%s\n", mParser->GetCmdDescrip(modInstr, cmd).c_str());
        return -1;
    }
    return 0;
}

int QvCmdDebug::ParseCmdImp(const std::string& paraFormat, QV_BOOL& more, Parcel& request,
                            std::istringstream& args) {
    // The format decides how much is read: "dd" with "1 2 3" sends 1 and 2 and ignores the 3, and
    // an empty format sends the instruction number alone.
    for (char letter : paraFormat) {
        if (!more) break;
        if (ParseCmdSub(letter, more, args, request) != 0) return -1;
    }
    return 0;
}

int QvCmdDebug::ParseCmdSub(char letter, QV_BOOL& more, std::istringstream& args,
                            Parcel& request) {
    android::status_t st = android::NO_ERROR;
    switch (letter) {
        case 'd':
            return ParseIntegerCmd(QV_FALSE, more, args, request);
        case 'D':
            return ParseIntegerCmd(QV_TRUE, more, args, request);
        case 'f': {
            float v = 0;
            if (!(args >> v)) {
                more = QV_FALSE;
                return 0;
            }
            st = request.writeFloat(v);
            break;
        }
        case 'F': {
            double v = 0;
            if (!(args >> v)) {
                more = QV_FALSE;
                return 0;
            }
            st = request.writeDouble(v);
            break;
        }
        case 's':
            return ParseStringCmd(QV_FALSE, more, args, request);
        case 'S':
            return ParseStringCmd(QV_TRUE, more, args, request);
        default:
            printf("para format err.\n");
            return -1;
    }
    if (st != android::NO_ERROR) {
        printf("call failed\n");
        return -1;
    }
    return 0;
}

// "d": one word, hexadecimal after "0x"/"0X", else decimal, as int32. "D": a decimal int64
// read directly from the stream.
int QvCmdDebug::ParseIntegerCmd(QV_BOOL is64, QV_BOOL& more, std::istringstream& args,
                                Parcel& request) {
    android::status_t st;
    if (is64) {
        long long v = 0;
        // A number outside the int64 range fails the read and counts as a missing argument, unlike
        // "d", which clamps.
        if (!(args >> v)) {
            more = QV_FALSE;
            return 0;
        }
        st = request.writeInt64(static_cast<int64_t>(v));
    } else {
        std::string word;
        if (!(args >> word)) {
            more = QV_FALSE;
            return 0;
        }
        // The prefix alone selects the base: "0x1F" is 31, and "010" is ten, not an octal eight.
        const bool hex = word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
        st = request.writeInt32(ToInt32(word, hex ? 16 : 10));
    }
    if (st != android::NO_ERROR) {
        printf("call failed\n");
        return -1;
    }
    return 0;
}

int QvCmdDebug::ParseStringCmd(QV_BOOL isWide, QV_BOOL& more, std::istringstream& args,
                               Parcel& request) {
    if (isWide) {
        printf("current is no support 'S' format\n");
        return 0;
    }
    std::string word;
    // Takes one word up to white space, so a string argument cannot contain spaces.
    if (!(args >> word)) {
        more = QV_FALSE;
        return 0;
    }
    if (request.writeString16(android::String16(word.c_str())) != android::NO_ERROR) {
        printf("call failed\n");
        return -1;
    }
    return 0;
}

// The exchange: payload, then the header with the flags byte written last; the reply is taken
// once the flags show "reply ready", read out of the page file after its size is checked. The
// page is writable by any process that can open the file: the reply is copied out once, and a
// page that became too short for what is read is reported and ends the exchange.
// (Each read and write is a copy through the page cache; the system calls order them against
// the serving process's stores into its mapping.)
int QvCmdDebug::CopyCmdToBuf(const std::string& cmd, Parcel& request) {
    if (request.data() == nullptr || request.dataSize() == 0) {
        printf("requestData is the null\n");
        return -1;
    }
    if (request.dataSize() > cmddebug::kMaxPayload || gPageFd < 0) return -1;
    uint8_t header[8] = {0};
    StoreLe32(header + 4, static_cast<uint32_t>(request.dataSize()));
    const uint8_t flags = cmddebug::kRequestReady;
    if (!WritePage(cmddebug::kPayloadOffset, request.data(), request.dataSize()) ||
        !WritePage(1, header + 1, sizeof(header) - 1) || !WritePage(0, &flags, 1)) {
        perror("write swap file failed!");
        return -1;
    }
    for (;;) {
        uint8_t now = 0;
        if (!ReadPage(0, &now, 1)) {
            ShortPage();
            return -1;
        }
        if ((now & cmddebug::kReplyReady) != 0) break;
        gSleep.load()(cmddebug::kPagePollMs);
    }
    if (!ReadPage(0, header, sizeof(header))) {
        ShortPage();
        return -1;
    }
    const uint32_t size = LoadLe32(header + 4);
    if (size > cmddebug::kMaxPayload) return -1;
    std::vector<uint8_t> bytes(size);
    if (size > 0 && !ReadPage(cmddebug::kPayloadOffset, bytes.data(), size)) {
        ShortPage();
        return -1;
    }
    Parcel reply;
    reply.setData(bytes.data(), bytes.size());
    int32_t status = 0;
    // A reply too short to hold its status is no answer.
    if (reply.readInt32(&status) != android::NO_ERROR) return -1;
    if (status != 0) {
        printf("request failure! ret:0x%x\n", static_cast<unsigned>(status));
        return -1;
    }
    return FlushCmd(reply, cmd);
}

int QvCmdDebug::FlushCmd(const Parcel& reply, const std::string& cmd) {
    const int modInstr = mParser ? mParser->GetModInstruct(mCurMod) : -1;
    Printer printer(reply);
    // The result is not needed: a command without a print format or tags adds no lines, Flush then
    // prints nothing, and the command still counts as done.
    printer.Fmt(mParser ? mParser->GetCmdPrintFmt(modInstr, cmd) : std::string(),
                mParser ? mParser->GetCmdPrintTags(modInstr, cmd) : Array());
    printer.Flush();
    return 0;
}

// ------------------------------------------------------------------------------------ signals

// Takes the recorded signal before acting on it, so that a signal that arrives during an
// action (the SIGCONT that ends a suspend) is acted on at the next poll rather than lost.
bool QvCmdDebug::SignalDectThread(void* self) {
    // Sleeping first in each step sets the delay before a signal is acted on, and also how long
    // Stop() may wait for the join.
    gSleep.load()(cmddebug::kSignalPollMs);
    QvCmdDebug* console = static_cast<QvCmdDebug*>(self);
    const int state = gSignalState.exchange(cmddebug::kSigNone);
    if (state == cmddebug::kSigNone) return true;
    // Called before the action, because OnQuit ends the process.
    if (auto observer = gObserver.load()) observer(state);
    switch (state) {
        case cmddebug::kSigQuit: console->OnQuit(); break;
        case cmddebug::kSigSuspend: console->OnSuspend(); break;
        case cmddebug::kSigResume: console->OnResume(); break;
        default: break;
    }
    // The answer is always true, so this loop ends only through Stop().
    return true;
}

void QvCmdDebug::OnQuit() {
    QvAutoLock lock(gConsoleMutex);
    // The hook must run first: SIGKILL cannot be caught, so no destructor or other cleanup follows
    // it.
    if (mRelease != nullptr) mRelease(nullptr);
    if (kill(mPid, SIGKILL) != 0) perror("OnQuit process failed");
}

void QvCmdDebug::OnSuspend() {
    QvAutoLock lock(gConsoleMutex);
    // With SuspendHandler installed, SIGTSTP no longer stops the process by itself. SIGSTOP cannot
    // be handled, so it does.
    if (kill(mPid, SIGSTOP) != 0) perror("OnSuspend process failed");
}

// The process runs again by the time SIGCONT is seen, so nothing is sent: sending SIGCONT to
// itself would only record another resume, and the watcher would act on it without end.
void QvCmdDebug::OnResume() { QvAutoLock lock(gConsoleMutex); }

// ------------------------------------------------------------------------------------- main

int CmdDebugMain() {
    try {
        if (gInstance == nullptr) {
            gInstance = new QvCmdDebug();
            gInstance->Stream().Init();
        }
        gInstance->LoadConfig();
        // Set before Exec, which starts the watcher thread that may call the hook.
        gInstance->SetRelease(Release);
        gInstance->Exec();
    } catch (const std::length_error& e) {
        printf("lenth of para is too loog ,e = %s\n", e.what());
    } catch (const std::ios_base::failure& e) {
        printf("catch ios_base failure ,e = %s\n", e.what());
    }
    delete gInstance;  // restores the terminal
    gInstance = nullptr;
    fflush(stdout);
    return 0;
}
