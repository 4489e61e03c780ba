// QvStream: raw-terminal line editor with history and completion.
#include "qv_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qv_strictc.h"

namespace {
// Gets collects bytes in mInput, lets the On handlers edit it, and hands out a finished line
// through this buffer. All QvStream objects share it and the next line overwrites it, so a caller
// must use or copy the text before calling Gets again.
char gLineBuffer[QvStream::kLineBuffer];

// An arrow key arrives as 27, 91 and one of 65 to 68. Each byte is handled on its own, so typed
// "A" and "B" also browse, and "[", "C" and "D" are dropped.
constexpr int kEscape = 27;
constexpr int kBracket = 91;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kSpace = 32;
constexpr int kUp = 65;
constexpr int kDown = 66;
constexpr int kRight = 67;
constexpr int kLeft = 68;
constexpr size_t kRowWords = 10;
const std::string kRule(34, '=');
}  // namespace

QvStream::QvStream() = default;

QvStream::~QvStream() {
    if (mHaveSaved && isatty(STDIN_FILENO)) tcsetattr(STDIN_FILENO, TCSANOW, &mSaved);
}

int QvStream::Init() {
    // Piped input is left as it is. On a terminal, ResetTermios must come before a second Init,
    // which would otherwise save the raw settings as the ones to restore.
    if (isatty(STDIN_FILENO)) {
        int ret = tcgetattr(STDIN_FILENO, &mSaved);
        if (ret != 0) {
            printf("error:set tcgetattr fail, ret:)0x%x !!! errno = %d\n", ret, errno);
        } else {
            mHaveSaved = true;
            mRaw = mSaved;
            mRaw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            // With these two values a read waits until one byte is there, without a timeout.
            mRaw.c_cc[VMIN] = 1;
            mRaw.c_cc[VTIME] = 0;
            ret = tcsetattr(STDIN_FILENO, TCSANOW, &mRaw);
            if (ret != 0) printf("error:set tcsetattr fail, ret:)0x%x !!! errno = %d\n", ret, errno);
        }
    }
    mCursor = mHistory.size();
    return 0;
}

int QvStream::ResetTermios() {
    // Only settings that were read from the terminal are put back.
    if (!mHaveSaved || !isatty(STDIN_FILENO)) return 0;
    int ret = tcsetattr(STDIN_FILENO, TCSANOW, &mSaved);
    if (ret != 0) {
        printf("error:set tcsetattr fail, ret:)0x%x !!! errno = %d\n", ret, errno);
        return -1;
    }
    return 0;
}

bool QvStream::Echo(const char* text) {
    if (fputs(text, stdout) == EOF || fflush(stdout) != 0) {
        mEchoFailed = true;
        return false;
    }
    return true;
}

const char* QvStream::Gets() {
    mEchoFailed = false;
    // Input left over from a completion listing is shown again, so the user goes on typing where
    // they stopped.
    if (!mInput.empty() && !Echo(mInput.c_str())) return nullptr;
    while (true) {
        int c = getchar();
        if (c == EOF) return nullptr;
        switch (c) {
            case kEscape:
            case kBracket:
            case kRight:
            case kLeft:
                break;
            case kBackspace:
                OnBackspace();
                break;
            case kTab:
                if (OnTab() == 0) return "TAB";
                break;
            case kLineFeed:
                return OnEnter();
            case kUp:
                OnUp();
                break;
            case kDown:
                OnDown();
                break;
            case kSpace:
            default: {
                char s[2] = {static_cast<char>(c), '\0'};
                if (!Echo(s)) return nullptr;
                mInput.push_back(static_cast<char>(c));
                break;
            }
        }
        // The handlers do not pass on echo failures, so the flag is checked here after each key.
        if (mEchoFailed) return nullptr;
    }
}

const char* QvStream::OnEnter() {
    // Makes room before adding, which keeps the history within kMaxHistory.
    if (mHistory.size() >= kMaxHistory) mHistory.erase(mHistory.begin());
    if (!mInput.empty()) mHistory.push_back(mInput);
    Echo("\n\r");
    mCursor = mHistory.size();
    // The longest accepted line has 1023 characters, leaving one byte for the terminator.
    if (mInput.size() >= kLineBuffer) {
        printf("Error:m_strInbuffer too large\n");
        mInput.clear();
        return nullptr;
    }
    errno_t rc = strncpy_s(gLineBuffer, sizeof(gLineBuffer), mInput.c_str(), mInput.size());
    mInput.clear();
    if (rc != EOK) {
        printf("strncpy_s failed, rc = %d\n", rc);
        return nullptr;
    }
    return gLineBuffer;
}

int QvStream::OnBackspace() {
    if (mInput.empty()) return -1;
    mInput.pop_back();
    // Steps back, overwrites the character with a blank and steps back again.
    Echo("\b \b");
    return 0;
}

void QvStream::Erase() {
    while (!mInput.empty()) OnBackspace();
}

// With two entries the cursor starts at 2; going up shows entry 1, then entry 0, then does
// nothing. Unfinished typing is replaced and not kept.
int QvStream::OnUp() {
    if (mHistory.empty() || mCursor == 0) return -1;
    --mCursor;
    Erase();
    mInput = mHistory[mCursor];
    Echo(mInput.c_str());
    return 0;
}

int QvStream::OnDown() {
    if (mHistory.empty() || mCursor >= mHistory.size()) return -1;
    ++mCursor;
    // At the end position there is no entry to load, so the newest one stays on the line.
    if (mCursor == mHistory.size()) return 0;
    Erase();
    mInput = mHistory[mCursor];
    Echo(mInput.c_str());
    return 0;
}

void QvStream::ParseModeInfo(std::list<std::string>& out) {
    for (const ModInfo& group : mGroups) {
        size_t matches = 0;
        size_t inRow = 0;
        for (unsigned i = 0; i < group.count; ++i) {
            const char* word = group.list != nullptr ? group.list[i] : nullptr;
            if (word == nullptr || strncmp(word, mInput.c_str(), mInput.size()) != 0) continue;
            // The heading is added only with a group's first match, so groups without matches
            // leave no entries. Empty input matches every word.
            if (matches++ == 0) out.push_back("\n" + kRule + group.name + kRule + "\n");
            std::string entry = inRow == 0 ? std::string(word) : "\t" + std::string(word);
            if (++inRow == kRowWords) {
                entry += "\n";
                inRow = 0;
            }
            out.push_back(entry);
        }
    }
}

int QvStream::OnTab() {
    std::list<std::string> entries;
    ParseModeInfo(entries);
    if (entries.empty()) return -1;
    // Two entries mean one heading and one word. Being first in its row, that word carries no tab
    // or newline and can be used as it is.
    if (entries.size() == 2) {
        // One candidate: complete it and let typing go on.
        const std::string& word = entries.back();
        // Only the missing part is echoed: "st" completed to "status" prints "atus".
        if (word.size() > mInput.size()) Echo(word.c_str() + mInput.size());
        mInput = word;
        return -1;
    }
    for (const std::string& e : entries) Echo(e.c_str());
    Echo("\n");
    return 0;
}

int QvStream::RegistTab(const std::string& name, unsigned count, const char* const* list,
                        QV_BOOL clear) {
    if (clear) mGroups.clear();
    // Only the pointer to the words is stored, so the list must stay valid until the groups are
    // cleared.
    mGroups.push_back(ModInfo{name, count, list});
    return 0;
}
