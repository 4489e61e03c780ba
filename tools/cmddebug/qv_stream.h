// QvStream: the debug console's line editor on standard input and output.
//
// Raw terminal mode clears only ICANON and ECHO (signals and CR-to-LF translation stay). The
// editor echoes what is typed, erases with byte 8, browses a history with "A" (up) and "B"
// (down) - which the terminal's arrow sequences end in - and completes with tab over the word
// groups registered before each prompt.
#pragma once

#include <termios.h>

#include <list>
#include <string>
#include <vector>

#include "qv_tvtypes.h"

class QvStream {
public:
    static constexpr size_t kMaxHistory = 10000;
    static constexpr size_t kLineBuffer = 1024;

    struct ModInfo {
        std::string name;
        unsigned count;
        const char* const* list;  // `count` words owned by the caller
    };

    QvStream();
    ~QvStream();
    QvStream(const QvStream&) = delete;
    QvStream& operator=(const QvStream&) = delete;

    int Init();
    int ResetTermios();
    // One line: the line buffer, "TAB" after a completion listing, or null at the end of input
    // or on a failure.
    const char* Gets();

    const char* OnEnter();
    int OnBackspace();
    int OnTab();
    int OnUp();
    int OnDown();
    void ParseModeInfo(std::list<std::string>& out);
    int RegistTab(const std::string& name, unsigned count, const char* const* list, QV_BOOL clear);

    const std::string& Input() const { return mInput; }
    const std::vector<std::string>& History() const { return mHistory; }

private:
    bool Echo(const char* text);
    void Erase();

    std::vector<std::string> mHistory;
    std::string mInput;
    size_t mCursor = 0;  // index into the history; mHistory.size() is the end position
    struct termios mSaved {};
    struct termios mRaw {};
    bool mHaveSaved = false;
    std::vector<ModInfo> mGroups;
    bool mEchoFailed = false;
};
