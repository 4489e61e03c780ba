// The line editor on a pseudo-terminal: the child runs the editor and prints each line it
// answers between "[[" and "]]".
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pty_child.h"
#include "qv_stream.h"

namespace {

// A completion heading and its candidate words, in the order they are registered.
struct Group {
    std::string name;
    std::vector<std::string> words;
};

// Runs in the child: registers every group, prints READY, then answers lines until "end" or null.
// READY comes after Init, so a parent that waits for it types into a terminal already switched
// over. The flushes matter on pipes, where stdout is fully buffered.
int EditorMain(const std::vector<Group>& groups) {
    QvStream s;
    s.Init();
    // The pointers aim into the strings of `groups`; both containers outlive the loop below, so
    // they stay valid while the editor runs.
    std::vector<std::vector<const char*>> lists;
    for (const Group& g : groups) {
        lists.emplace_back();
        for (const std::string& w : g.words) lists.back().push_back(w.c_str());
    }
    bool first = true;
    for (size_t i = 0; i < groups.size(); ++i) {
        s.RegistTab(groups[i].name, static_cast<unsigned>(lists[i].size()), lists[i].data(),
                    first ? QV_TRUE : QV_FALSE);
        first = false;
    }
    printf("READY\n");
    fflush(stdout);
    while (true) {
        const char* line = s.Gets();
        // Null is spelled out because printf("%s") with a null pointer is undefined.
        printf("[[%s]]\n", line != nullptr ? line : "NULL");
        fflush(stdout);
        if (line == nullptr || std::string(line) == "end") break;
    }
    s.ResetTermios();
    return 0;
}

// Types `input` into a fresh editor and answers everything it printed after "READY".
std::string Type(const std::string& input, const std::vector<Group>& groups = {}) {
    ConsoleChild c = ConsoleChild::OnPty([&] { return EditorMain(groups); });
    EXPECT_TRUE(c.WaitFor("READY\r\n"));
    // "end" needs a line of its own, so `input` must finish with a newline: "ab" alone would
    // become "abend" and the child would keep reading.
    c.Write(input + "end\n");
    EXPECT_TRUE(c.WaitFor("[[end]]"));
    c.Finish();
    // "READY\r\n" is 7 characters, the terminal having turned the printed "\n" into "\r\n".
    return c.Output().substr(c.Output().find("READY") + 7);
}

// The lines the editor answered, in order.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = out.find("[[", at)) != std::string::npos) {
        size_t end = out.find("]]", at);
        // For "[[ab]]" at 0, `end` is 4 and the text is 2 characters from offset 2.
        lines.push_back(out.substr(at + 2, end - at - 2));
        at = end + 2;
    }
    return lines;
}

TEST(LineEditorTest, RawModeClearsOnlyCanonicalModeAndEcho) {
    ConsoleChild c = ConsoleChild::OnPty([] { return EditorMain({}); });
    ASSERT_TRUE(c.WaitFor("READY\r\n"));
    struct termios t;
    ASSERT_EQ(0, tcgetattr(c.Master(), &t));
    EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO));
    // With ISIG left on, Ctrl-C still raises a signal; ICRNL is what lets the CR typed below
    // finish a line.
    EXPECT_NE(0u, t.c_lflag & ISIG);
    EXPECT_NE(0u, t.c_iflag & ICRNL);
    EXPECT_EQ(1, t.c_cc[VMIN]);
    EXPECT_EQ(0, t.c_cc[VTIME]);
    c.Write("end\r");  // a typed CR arrives as a line feed
    ASSERT_TRUE(c.WaitFor("[[end]]"));
    c.Finish();
    // Read after the child has ended, so this checks what ResetTermios put back.
    ASSERT_EQ(0, tcgetattr(c.Master(), &t));
    EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), t.c_lflag & (ICANON | ECHO));
}

TEST(LineEditorTest, KeyTable) {
    // Literals such as "\x08" "c" are split because a hex escape would otherwise take the "c" as
    // another digit.
    struct Case {
        const char* name;
        std::string typed;
        std::string line;
    } cases[] = {
        {"backspace erases", "ab\x08" "c\n", "ac"},
        {"backspace on nothing", "\x08\x08x\n", "x"},
        {"delete is ordinary", "ab\x7f\n", "ab\x7f"},
        {"space", "a b\n", "a b"},
        {"left and right arrows do nothing", "a\x1b[Cb\x1b[D\n", "ab"},
        {"A B C D and [ cannot be typed", "xAyBzCwD[v\n", "xyzwv"},
        {"empty line", "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = Type(c.typed);
        std::vector<std::string> lines = Lines(out);
        // One line from the case and the "end" that Type adds.
        ASSERT_EQ(2u, lines.size()) << out;
        EXPECT_EQ(c.line, lines[0]);
    }
    // The erase on screen is backspace, space, backspace.
    EXPECT_NE(std::string::npos, Type("ab\x08\n").find("ab\b \b"));
}

TEST(LineEditorTest, History) {
    struct Case {
        std::string keys;
        std::string line;
    } cases[] = {
        {"\x1b[A", ""},  // up with an empty history
        {"help\n?\n\x1b[A", "?"},
        {"help\n?\n\x1b[A\x1b[A", "help"},
        {"help\n?\n\x1b[A\x1b[A\x1b[A", "help"},
        {"help\n?\n\x1b[A\x1b[A\x1b[B", "?"},
        {"help\n?\n\x1b[A\x1b[A\x1b[B\x1b[B", "?"},  // down at the end keeps the line
        {"help\n\n\x1b[A", "help"},                    // empty lines are not kept
        {"help\nxy\x1b[A", "help"},                    // recall replaces typed input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<std::string> lines = Lines(Type(c.keys + "\n"));
        ASSERT_GE(lines.size(), 2u);
        // The last line is "end", so the one before it is what the keys produced; the earlier ones
        // are the entries that filled the history.
        EXPECT_EQ(c.line, lines[lines.size() - 2]);
    }
    // Recalling erases the typed characters on screen and prints the entry.
    std::string out = Type("help\nxy\x1b[A\n");
    // One erase sequence for each of "x" and "y", then the recalled entry.
    EXPECT_NE(std::string::npos, out.find("xy\b \b\b \bhelp"));
}

TEST(LineEditorTest, CompletionOfOneCandidate) {
    std::vector<Group> groups = {{" all mods ", {"audio", "avc"}}};
    std::string out = Type("au\t\n", groups);
    EXPECT_EQ("audio", Lines(out)[0]);
    EXPECT_NE(std::string::npos, out.find("audio"));
    // "au" fits "audio" but not "avc", so the word is filled in without a listing.
    EXPECT_EQ(std::string::npos, out.find("=====")) << out;
    // Nothing matches: the input stays.
    EXPECT_EQ("zz", Lines(Type("zz\t\n", groups))[0]);
}

TEST(LineEditorTest, CompletionListsCandidatesUnderTheirGroup) {
    std::vector<Group> groups = {{" all mods ", {"audio", "avc", "video"}},
                                 {"audio cmds", {"apply", "get"}}};
    // "a" fits "audio", "avc" and "apply"; "video" and "get" must stay out of the listing.
    std::string out = Type("a\t\n", groups);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(3u, lines.size()) << out;
    EXPECT_EQ("TAB", lines[0]);
    EXPECT_EQ("a", lines[1]);  // the pending input comes back
    const std::string rule(34, '=');
    const std::string listing = "\r\n" + rule + " all mods " + rule + "\r\naudio\tavc\r\n" + rule +
                                "audio cmds" + rule + "\r\napply\r\n";
    // Gets answers "TAB" after the listing, and the next call prints the pending "a" again. Enter
    // is echoed as "\n\r", which the terminal expands to "\r\n\r".
    EXPECT_NE(std::string::npos, out.find("a" + listing + "[[TAB]]\r\na\r\n\r[[a]]")) << out;
}

TEST(LineEditorTest, TwelveCandidatesMakeTwoRows) {
    Group g{" all mods ", {}};
    for (int i = 0; i < 12; ++i) g.words.push_back("w" + std::to_string(100 + i));
    std::string out = Type("w\t\n", {g});
    // A row holds ten tab-separated words, so w100 to w109 fill the first and two remain.
    std::string row1 = "w100";
    for (int i = 1; i < 10; ++i) row1 += "\tw" + std::to_string(100 + i);
    EXPECT_NE(std::string::npos, out.find(row1 + "\r\nw110\tw111\r\n[[TAB]]")) << out;
}

TEST(LineEditorTest, LineLengthLimit) {
    std::vector<std::string> lines = Lines(Type(std::string(1023, 'x') + "\n"));
    EXPECT_EQ(std::string(1023, 'x'), lines[0]);

    // Type cannot serve here: the null answer ends the child before "[[end]]" could appear.
    ConsoleChild c = ConsoleChild::OnPty([] { return EditorMain({}); });
    ASSERT_TRUE(c.WaitFor("READY\r\n"));
    c.Write(std::string(1024, 'x') + "\n");
    EXPECT_TRUE(c.WaitFor("Error:m_strInbuffer too large\r\n[[NULL]]"));
    c.Finish();
}

TEST(LineEditorTest, PipedInputWorksWithoutRawModeAndIsEchoed) {
    ConsoleChild c = ConsoleChild::OnPipes([] { return EditorMain({}); });
    c.Write("ab\x08" "c\nend\n");
    c.CloseInput();
    int status = c.Finish();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // A pipe does no output translation, so the echoed Enter stays "\n\r" here.
    EXPECT_NE(std::string::npos, c.Output().find("ab\b \bc\n\r[[ac]]")) << c.Output();
    // End of input answers null.
    ConsoleChild d = ConsoleChild::OnPipes([] { return EditorMain({}); });
    // Without a newline the "x" is echoed but never answered as a line; the null also ends the
    // child.
    d.Write("x");
    d.CloseInput();
    d.Finish();
    EXPECT_NE(std::string::npos, d.Output().find("x[[NULL]]"));
}

}  // namespace
