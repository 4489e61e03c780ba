// The console session: request building and reply printing in-process, the page exchange with a
// server thread on the page file, and the whole console on a pseudo-terminal or on pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <utils/String16.h>

#include "lqfake/calls.h"
#include "page_server.h"
#include "pty_child.h"
#include "qv_cmd_debug.h"
#include "yqtest/logcapture.h"
#include "yqtest/tempdir.h"

using android::Parcel;

namespace {

// A module is entered by its command word and shown by its title: "t" leads to "test". [test]
// stands first here while the listings put [audio] first, which lets the tests tell title order
// from file order.
const char kMods[] =
    "[test]\ncommand=t\ninstruction=0x10\ndescription=test module\n\n"
    "[audio]\ncommand=aud\ninstruction=1A\ndescription=sound\n";
// Several blocks leave keys out on purpose. [one] has no print format, so its replies print
// nothing, and [bare] has no instruction, so its request carries -1. The instructions are
// hexadecimal, like those of the modules.
const char kCmds[] =
    "[three]\ncommand=c3\nbelong module=test\ninstruction=0x1F01\npara format=dsF\n"
    "print format=dF\nprint tags=band,gain\ndescription=three args\n\n"
    "[one]\ncommand=c1\nbelong module=test\ninstruction=0x1F02\npara format=d\n"
    "description=one number\n\n"
    "[wide]\ncommand=c64\nbelong module=test\ninstruction=0x1F03\npara format=D\n\n"
    "[wide then word]\ncommand=cDs\nbelong module=test\ninstruction=0x1F04\npara format=Ds\n\n"
    "[float]\ncommand=cf\nbelong module=test\ninstruction=0x1F05\npara format=f\n\n"
    "[unsupported]\ncommand=cS\nbelong module=test\ninstruction=0x1F06\npara format=Sd\n\n"
    "[bad letter]\ncommand=cbad\nbelong module=test\ninstruction=0x1F07\npara format=dq\n\n"
    "[bare]\ncommand=cnone\nbelong module=test\n\n"
    "[rows]\ncommand=crows\nbelong module=test\ninstruction=0x1F08\nprint format=dd\n"
    "print tags=a,b\n\n"
    "[volume]\ncommand=getvol\nbelong module=audio\ninstruction=0x1A01\nprint format=d\n"
    "print tags=volume\ndescription=read the volume\n";

// Takes the whole buffer from its start, wherever the parcel's read or write position stands.
std::vector<uint8_t> Bytes(const Parcel& p) { return {p.data(), p.data() + p.dataSize()}; }

// Expected bytes go through Parcel as well, so the padding and the UTF-16 string layout need not
// be spelled out by hand.
template <class F>
std::vector<uint8_t> Build(F fill) {
    Parcel p;
    fill(p);
    return Bytes(p);
}

// Waits 1 ms whatever length is asked for, which keeps the console's waits from slowing the tests.
void FastSleep(unsigned) { usleep(1000); }

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        root.write("/vendor/etc/atv/dbg/mods.conf", kMods);
        root.write("/vendor/etc/atv/dbg/cmds.conf", kCmds);
        // Just the directory is made. The page file itself is left for the console to create,
        // which PageFile and PipedInput check.
        root.dir().mkdirs("/data/vendor");
        cmddebug::SetSleep(FastSleep);
    }
    void TearDown() override {
        // The sleep hook is not tied to a console object, so it would otherwise stay in force for
        // the tests that follow.
        cmddebug::SetSleep(nullptr);
        lqfake::Reset();
    }
    std::string PagePath() const { return root.path() + "/data/vendor/.tv"; }

    yqtest::ScopedPathRoot root;
};

// A console with the catalogues loaded, inside module `word`.
struct Console {
    // A null word leaves the console outside any module. Whatever loading and entering print is
    // dropped, so Run() starts with clean output.
    explicit Console(const char* word = "t") {
        testing::internal::CaptureStdout();
        c.LoadConfig();
        if (word != nullptr) c.Proc(word);
        testing::internal::GetCapturedStdout();
    }
    // Runs one command line and answers what it printed.
    std::string Run(const std::string& line) {
        // gtest allows one stdout capture at a time, so Run() must not be called while a test
        // holds a capture of its own.
        testing::internal::CaptureStdout();
        c.Proc(line.c_str());
        return testing::internal::GetCapturedStdout();
    }
    QvCmdDebug c;
};

TEST_F(SessionTest, RequestBuilding) {
    Console con;
    ASSERT_EQ("test", con.c.CurrentModule());
    // A request is the command's instruction followed by one value for each format letter: d an
    // int32, D an int64, f a float, F a double and s a UTF-16 string. When parsing fails with -1,
    // the values written before the failure stay in the parcel, so those rows list a partial
    // request.
    struct Case {
        const char* cmd;
        const char* args;
        int rc;
        std::vector<uint8_t> request;
        const char* printed;
    } cases[] = {
        {"c3", "0x1F name 2.5", 0, Build([](Parcel& p) {
             // The format is "dsF": 0x1F is read as 31 for d, "name" goes to s and 2.5 to F.
             p.writeInt32(0x1F01);
             p.writeInt32(31);
             p.writeString16(android::String16("name"));
             p.writeDouble(2.5);
         }), ""},
        {"c1", "", -1, Build([](Parcel& p) { p.writeInt32(0x1F02); }),
         "parse para err. c1 help info: \n\tone number\n"},
        {"c1", "1 2", 0, Build([](Parcel& p) { p.writeInt32(0x1F02); p.writeInt32(1); }), ""},
        {"c1", "0X1f", 0, Build([](Parcel& p) { p.writeInt32(0x1F02); p.writeInt32(31); }), ""},
        {"c1", "-5", 0, Build([](Parcel& p) { p.writeInt32(0x1F02); p.writeInt32(-5); }), ""},
        {"c1", "abc", 0, Build([](Parcel& p) { p.writeInt32(0x1F02); p.writeInt32(0); }), ""},
        // Read as the 32-bit target reads it.
        {"c1", "0xFFFFFFFF", 0,
         Build([](Parcel& p) { p.writeInt32(0x1F02); p.writeInt32(INT_MAX); }), ""},
        {"c1", "-3000000000", 0,
         Build([](Parcel& p) { p.writeInt32(0x1F02); p.writeInt32(INT_MIN); }), ""},
        {"c64", "-1234567890123", 0, Build([](Parcel& p) {
             // The value does not fit 32 bits, so a D read as an int would show here.
             p.writeInt32(0x1F03);
             p.writeInt64(-1234567890123LL);
         }), ""},
        // 64-bit values are decimal only: "0x10" gives 0 and leaves "x10" to the next letter.
        {"cDs", "0x10", 0, Build([](Parcel& p) {
             p.writeInt32(0x1F04);
             p.writeInt64(0);
             p.writeString16(android::String16("x10"));
         }), ""},
        {"c64", "zz", -1, Build([](Parcel& p) { p.writeInt32(0x1F03); }), "parse para err."},
        {"cf", "1.5", 0, Build([](Parcel& p) { p.writeInt32(0x1F05); p.writeFloat(1.5f); }), ""},
        {"cS", "7", 0, Build([](Parcel& p) { p.writeInt32(0x1F06); p.writeInt32(7); }),
         "current is no support 'S' format\n"},
        {"cbad", "1 2", -1, Build([](Parcel& p) { p.writeInt32(0x1F07); p.writeInt32(1); }),
         "para format err.\n"},
        {"cnone", "1 2 3", 0, Build([](Parcel& p) { p.writeInt32(-1); }), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
        Parcel request;
        // The leading space matches what SeparateCmd leaves in front of the arguments.
        std::istringstream args(std::string(" ") + c.args + " ");
        testing::internal::CaptureStdout();
        int rc = con.c.ParseCmd(c.cmd, request, args);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.rc, rc);
        EXPECT_EQ(c.request, Bytes(request));
        // An empty expectation demands silence. Otherwise just the start is compared, because more
        // text may follow the expected part.
        if (*c.printed == '\0') {
            EXPECT_EQ("", out);
        } else {
            EXPECT_EQ(0u, out.find(c.printed)) << out;
        }
    }
}

// The steps share one console and build on each other: the current module set by one line decides
// which commands the next lines find.
TEST_F(SessionTest, CommandLineGrammar) {
    Console con(nullptr);
    // No module has been entered yet, so a command word that exists in the catalogue is still
    // refused.
    EXPECT_EQ("Error:Illegal Command.\n", con.Run("c1 1"));
    // The built-in words ignore case, as "HELP" here and "Quit" below show. The listing is in
    // title order, with "audio" before "test".
    EXPECT_EQ("======= Command ============== Description ============\n"
              "\taud\t\tsound\n\tt\t\ttest module\n",
              con.Run("HELP"));
    con.Run("aud");
    EXPECT_EQ("audio", con.c.CurrentModule());
    EXPECT_EQ("======= Command ============== Description ============\n"
              "\tgetvol\t\tread the volume\n",
              con.Run("?"));
    // Module words are checked first, also inside a module.
    con.Run("t");
    EXPECT_EQ("test", con.c.CurrentModule());
    // "getvol" belongs to [audio], and the lookup covers the current module alone.
    EXPECT_EQ("Error:Illegal Command.\n", con.Run("getvol"));
    EXPECT_EQ("Error:Illegal Command.\n", con.Run(std::string(300, 'x')));
    // A rest of 255 characters is not sent.
    EXPECT_EQ("Error:arg size:255 too large\n", con.Run("c1 " + std::string(300, '1')));
    EXPECT_EQ("Error:arg size:255 too large\n", con.Run("c1" + std::string(255, ' ')));
    // Too few arguments: help lines, nothing is sent.
    EXPECT_EQ("parse para err. c1 help info: \n\tone number\ncall failed\n", con.Run("c1"));
    // Inside a module this word leaves the module and does not end the console.
    con.Run("Quit");
    EXPECT_EQ("", con.c.CurrentModule());
}

TEST_F(SessionTest, SeparateCmd) {
    Console con(nullptr);
    // A buffer of 256 bytes holds 255 characters and the terminator, which is where the cuts in
    // the cases come from.
    char cmd[256], para[256];
    // The rest keeps its leading white space. Of 300 "w" the first 255 are kept and the other 45
    // dropped, yet the rest still starts behind the whole word, at " r". In the last case the
    // space takes one of the 255 places and leaves 254 for the "r".
    struct Case {
        std::string line, cmd, para;
    } cases[] = {
        {"c1", "c1", ""},
        {"c1  a b", "c1", "  a b"},
        {"  c1\tx", "c1", "\tx"},
        {std::string(300, 'w') + " r", std::string(255, 'w'), " r"},
        {"c " + std::string(300, 'r'), "c", " " + std::string(254, 'r')},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, con.c.SeparateCmd(c.line.c_str(), cmd, para, sizeof(cmd), sizeof(para)));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());  // no "iostream fault"
        EXPECT_EQ(c.cmd, cmd);
        EXPECT_EQ(c.para, para);
    }
    EXPECT_EQ(-1, con.c.SeparateCmd(nullptr, cmd, para, sizeof(cmd), sizeof(para)));
}

TEST(PrinterTest, Rows) {
    const std::string frame(27, '=');
    // The format is applied again and again until the data ends. One tag for "ddd" makes rows of
    // one field, so two values give two lines. In "cut short" D needs 8 bytes but finds 4, which
    // the d of the next row then reads as 2. The two frame lines appear where the data was used
    // up; the cases that leave bytes behind have none.
    struct Case {
        const char* name;
        const char* format;
        Array tags;
        std::vector<uint8_t> data;
        int rc;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty reply", "d", {"a"}, {}, 0, {frame, frame}},
        {"two rows", "dd", {"a", "b"},
         Build([](Parcel& p) { for (int i = 1; i <= 4; ++i) p.writeInt32(i); }), 0,
         {frame, "a:1\tb:2\t", "a:3\tb:4\t", frame}},
        {"every kind", "DfFs", {"w", "f", "d", "s"}, Build([](Parcel& p) {
             // F is padded to 16 characters, so 2.25 prints as eight spaces and "2.250000", while
             // f is printed without padding.
             p.writeInt64(-9000000000LL);
             p.writeFloat(0.5f);
             p.writeDouble(2.25);
             p.writeString16(android::String16("héllo"));
         }), 0,
         {frame, "w:-9000000000\tf:0.500000\td:        2.250000\ts:héllo\t", frame}},
        {"fewer tags than letters", "ddd", {"a"},
         Build([](Parcel& p) { p.writeInt32(1); p.writeInt32(2); }), 0,
         {frame, "a:1\t", "a:2\t", frame}},
        {"no format", "", {"a"}, Build([](Parcel& p) { p.writeInt32(1); }), -1, {}},
        {"no tags", "d", {}, Build([](Parcel& p) { p.writeInt32(1); }), -1, {}},
        {"S ends after its first pass", "S", {"a"}, Build([](Parcel& p) { p.writeInt32(1); }),
         0, {}},
        {"invalid letter", "dx", {"a", "b"}, Build([](Parcel& p) { p.writeInt32(1); }), -1, {}},
        // A reply cut short: what cannot be read is left out, and the rows end.
        {"cut short", "dD", {"a", "b"},
         Build([](Parcel& p) { p.writeInt32(1); p.writeInt32(2); }), 0,
         {frame, "a:1\t", "a:2\t", frame}},
        {"bytes left that no row reads", "D", {"a"},
         Build([](Parcel& p) { p.writeInt64(5); p.writeInt32(6); }), 0, {"a:5\t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel reply;
        reply.setData(c.data.data(), c.data.size());
        Printer printer(reply);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.rc, printer.Fmt(c.format, c.tags));
        testing::internal::GetCapturedStdout();
        // The collected lines are compared, so the captured text can be dropped.
        EXPECT_EQ(c.lines, printer.Lines());
    }
}

TEST(PrinterTest, FormattingFailuresAreLoggedAndDropTheField) {
    yqtest::LogCapture log;
    Parcel reply;
    // 1e300 has 301 digits before the point, and the point with six decimals makes 308 characters.
    reply.writeDouble(1e300);  // "%16.6lf" needs more than 255 characters
    reply.writeString16(android::String16(std::string(300, 's').c_str()));
    reply.writeInt32(7);
    // Writing leaves the position at the end, so without this the printer would find no data.
    reply.setDataPosition(0);
    Printer printer(reply);
    // A field that cannot be formatted is no error for the caller: the answer stays 0 and the row
    // goes on with the next letter.
    EXPECT_EQ(0, printer.Fmt("Fsd", {"x", "y", "z"}));
    const std::string frame(27, '=');
    EXPECT_EQ((std::vector<std::string>{frame, "z:7\t", frame}), printer.Lines());
    EXPECT_TRUE(log.has("sprintf_s failed, ret = -1", "QvMW_Qv_cmd_pri")) << log.dump();
    EXPECT_TRUE(log.has("snprintf_s failed, ret = -1", "QvMW_Qv_cmd_pri")) << log.dump();
}

// Replies the server thread writes.
PageReply Reply(const std::function<void(Parcel&)>& fill, int64_t size = -1) {
    Parcel p;
    fill(p);
    return PageReply{Bytes(p), size};
}

TEST_F(SessionTest, PageExchange) {
    Console con;
    ASSERT_TRUE(con.c.OpenPage());
    // The script runs on the server's thread and refers to these two. They are declared before the
    // server so that its destructor has joined the thread before they go away.
    PageReply next;
    std::mutex lock;
    PageServer server(PagePath(), [&](const PageRequest&) {
        std::lock_guard<std::mutex> g(lock);
        return next;
    });
    // The reply has to be set before the command runs, since the server fetches it as soon as the
    // request shows up.
    auto answer = [&](PageReply r) {
        std::lock_guard<std::mutex> g(lock);
        next = std::move(r);
    };
    const std::string frame(27, '=');

    // The first int32 of a reply is its status. The console takes it off, and the print format
    // "dF" applies to the 3 and the 1.5 behind it.
    answer(Reply([](Parcel& p) { p.writeInt32(0); p.writeInt32(3); p.writeDouble(1.5); }));
    EXPECT_EQ(frame + "\nband:3\tgain:        1.500000\t\n" + frame + "\n",
              con.Run("c3 0x1F name 2.5"));
    auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(1, requests[0].flags);
    EXPECT_EQ(0, requests[0].zero[0] | requests[0].zero[1] | requests[0].zero[2]);
    // 4 bytes of instruction, 4 for the 31, 16 for the string and 8 for the double. The string
    // takes 4 for its length and 10 for four letters and the terminator, padded to 12.
    EXPECT_EQ(32u, requests[0].size);
    EXPECT_EQ(Build([](Parcel& p) {
                  p.writeInt32(0x1F01);
                  p.writeInt32(31);
                  p.writeString16(android::String16("name"));
                  p.writeDouble(2.5);
              }),
              requests[0].payload);

    // A non-zero status is printed in hex and the values behind it are not shown. The reply above
    // 4088 carries 12 real bytes but announces 4089, so the announced size alone makes the call
    // fail.
    struct Case {
        const char* name;
        const char* line;
        PageReply reply;
        std::string printed;
    } cases[] = {
        {"no print format", "c1 5", Reply([](Parcel& p) { p.writeInt32(0); p.writeInt32(9); }),
         ""},
        {"empty data after the status", "crows",
         Reply([](Parcel& p) { p.writeInt32(0); }), frame + "\n" + frame + "\n"},
        {"server failure", "crows",
         Reply([](Parcel& p) { p.writeInt32(5); p.writeInt32(1); p.writeInt32(2); }),
         "request failure! ret:0x5\ncall failed\n"},
        {"reply of 4088 bytes", "crows", Reply([](Parcel& p) {
             // The status and 1021 values of 4 bytes fill the 4088 bytes exactly. The row format
             // is "dd", so 1021 values make 510 full rows and a last one that holds just a:1020.
             p.writeInt32(0);
             for (int i = 0; i < 1021; ++i) p.writeInt32(i);
         }), ""},
        {"reply size above 4088", "crows",
         Reply([](Parcel& p) { p.writeInt32(0); p.writeInt32(1); p.writeInt32(2); }, 4089),
         "call failed\n"},
        {"reply without a status", "crows", Reply([](Parcel&) {}), "call failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        std::string out = con.Run(c.line);
        // This output is over 500 lines long, so its beginning and its end are checked in place of
        // the whole text.
        if (std::string(c.name) == "reply of 4088 bytes") {
            EXPECT_EQ(0u, out.find(frame + "\na:0\tb:1\t\n")) << out.substr(0, 200);
            EXPECT_NE(std::string::npos, out.find("a:1018\tb:1019\t\na:1020\t\n" + frame + "\n"));
        } else {
            EXPECT_EQ(c.printed, out);
        }
    }
    // A request larger than the payload area is not sent.
    size_t before = server.Requests().size();
    Parcel big;
    big.writeInt32(1);
    // Parcel pads these 4085 bytes to 4088, which gives 4092 with the int32 in front.
    std::vector<uint8_t> filler(4085, 0x55);
    big.write(filler.data(), filler.size());
    ASSERT_GT(big.dataSize(), cmddebug::kMaxPayload);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, con.c.CopyCmdToBuf("c1", big));
    Parcel empty;
    EXPECT_EQ(-1, con.c.CopyCmdToBuf("c1", empty));
    // Two calls are refused, but a single message is expected.
    EXPECT_EQ("requestData is the null\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(before, server.Requests().size());
    con.c.ClosePage();
}

// A serving process that shortens the page file while the console waits for its reply (it
// runs in the console's poll sleep): writes the header (a reply of zero bytes, status 0, of the
// given size when the flags say ready), then cuts the file.
struct Shrink {
    std::string path;
    uint8_t flags;
    uint32_t replySize;
    off_t cutTo;
} gShrink;

void ShrinkingServer(unsigned) {
    int fd = open(gShrink.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) _exit(3);
    uint8_t header[8] = {gShrink.flags, 0, 0, 0, static_cast<uint8_t>(gShrink.replySize),
                         static_cast<uint8_t>(gShrink.replySize >> 8), 0, 0};
    std::vector<uint8_t> reply(gShrink.replySize, 0);
    if (pwrite(fd, reply.data(), reply.size(), 8) != static_cast<ssize_t>(reply.size()) ||
        pwrite(fd, header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header)) ||
        ftruncate(fd, gShrink.cutTo) != 0) {
        _exit(3);
    }
    close(fd);
}

TEST_F(SessionTest, PageShortenedDuringTheExchangeIsReportedNotFatal) {
    Console con;
    ASSERT_TRUE(con.c.OpenPage());
    const std::string frame(27, '=');
    const std::string reported = "swap file is shorter than its page (4096 bytes)\ncall failed\n";
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t replySize;
        off_t cutTo;
        std::string printed;
    } cases[] = {
        {"emptied before the reply", 0x01, 0, 0, reported},
        {"cut inside the header of a reply", 0x02, 4, 6, reported},
        {"cut inside the reply", 0x02, 100, 20, reported},
        {"cut right after a status-only reply", 0x02, 4, 12, frame + "\n" + frame + "\n"},
    };
    gShrink.path = PagePath();
    cmddebug::SetSleep(ShrinkingServer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, truncate(PagePath().c_str(), 4096));
        gShrink.flags = c.flags;
        gShrink.replySize = c.replySize;
        gShrink.cutTo = c.cutTo;
        EXPECT_EQ(c.printed, con.Run("crows"));
    }
    cmddebug::SetSleep(FastSleep);
    con.c.ClosePage();
}

TEST_F(SessionTest, PageFile) {
    struct stat st;
    {
        SCOPED_TRACE("missing: created as a 4096-byte regular file");
        Console con;
        ASSERT_TRUE(con.c.OpenPage());
        con.c.ClosePage();
        ASSERT_EQ(0, lstat(PagePath().c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(4096, st.st_size);
        // Users outside the owner and the group get no access to the page file.
        EXPECT_EQ(0u, st.st_mode & 0007);
    }
    {
        SCOPED_TRACE("0 bytes: extended");
        // Touching a mapped page that lies wholly behind the end of its file raises SIGBUS, so an
        // empty file has to grow before it is used.
        root.write("/data/vendor/.tv", "");
        Console con;
        ASSERT_TRUE(con.c.OpenPage());
        con.c.ClosePage();
        ASSERT_EQ(0, stat(PagePath().c_str(), &st));
        EXPECT_EQ(4096, st.st_size);
    }
    unlink(PagePath().c_str());
    // The target starts empty, so a console that followed the link and extended the file would
    // show in the size checked below.
    const std::string target = root.write("/elsewhere", "");
    ASSERT_EQ(0, symlink(target.c_str(), PagePath().c_str()));
    {
        SCOPED_TRACE("symbolic link: refused, its target untouched");
        Console con;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(con.c.OpenPage());
        // ELOOP is what open() reports for a final symbolic link under O_NOFOLLOW.
        EXPECT_EQ("can't open swap file " + PagePath() + ", errno = " + std::to_string(ELOOP) +
                      "\n",
                  testing::internal::GetCapturedStdout());
        ASSERT_EQ(0, stat(target.c_str(), &st));
        EXPECT_EQ(0, st.st_size);
    }
    // mkfifo fails with EEXIST while the link is still there.
    unlink(PagePath().c_str());
    ASSERT_EQ(0, mkfifo(PagePath().c_str(), 0600));
    {
        SCOPED_TRACE("not a regular file");
        Console con;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(con.c.OpenPage());
        EXPECT_EQ("can't open swap file " + PagePath() + ", errno = " + std::to_string(EINVAL) +
                      "\n",
                  testing::internal::GetCapturedStdout());
    }
}

// ------------------------------------------------------------------ the program on a terminal

int gObserverFd = -1;
// Runs in the child and uses just write and _exit, which are both allowed inside a signal handler.
// Exit code 3 makes a failed report visible in the wait status.
void Observe(int state) {
    char c = static_cast<char>('0' + state);
    if (write(gObserverFd, &c, 1) != 1) _exit(3);
}

// The body of the console children. ConsoleChild turns its answer into the child's exit status.
int ConsoleMain() {
    cmddebug::SetSleep(FastSleep);
    return CmdDebugMain();
}

// The signal actions the child reported so far ("1" suspend, "2" resume), waiting up to
// limitMs for at least `want` of them.
std::string Actions(int fd, size_t want, int limitMs = 5000) {
    std::string got;
    // One read takes whatever has arrived and may return more than `want`, so comparing with an
    // exact string also catches surplus actions. The limit applies to each wait, not to the whole
    // call.
    while (got.size() < want) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, limitMs) <= 0) break;
        char buf[64];
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST_F(SessionTest, ConsoleOnATerminal) {
    // The child is forked before the server thread starts. A fork copies just the calling thread,
    // and a lock held by another one would stay locked in the child. The server waits until the
    // console has created the page file.
    ConsoleChild child = ConsoleChild::OnPty(ConsoleMain);
    PageServer server(PagePath(), [](const PageRequest&) {
        return Reply([](Parcel& p) { p.writeInt32(0); p.writeInt32(3); p.writeDouble(1.5); });
    });
    ASSERT_TRUE(child.WaitFor("TV $"));
    child.Write("xyz\n");
    // The terminal turns each newline written by the child into "\r\n", so the expected texts here
    // have both characters.
    ASSERT_TRUE(child.WaitFor("Error:Illegal Command.\r\nTV $"));
    child.Write("t\n");
    ASSERT_TRUE(child.WaitFor("test@TV $"));
    // Completion over the module words and the module's commands.
    child.Write("c3\t");
    ASSERT_TRUE(child.WaitFor("c3"));
    child.Write(" 0x1F name 2.5\n");
    ASSERT_TRUE(child.WaitFor("band:3\tgain:        1.500000\t\r\n"));
    ASSERT_TRUE(child.WaitFor("test@TV $"));
    child.Write("c\t");
    const std::string rule(34, '=');
    // The words are in byte order, with digits before capitals and capitals before small letters:
    // "cDs" and "cS" come ahead of "cbad".
    ASSERT_TRUE(child.WaitFor(rule + "test cmds" + rule + "\r\nc1\tc3\tc64\tcDs\tcS\tcbad\t"
                              "cf\tcnone\tcrows\r\n"));
    ASSERT_TRUE(child.WaitFor("test@TV $c"));  // the prompt again, with the pending input
    // The "c" is still pending, so this sends "c1 7". [one] has no print format, and the prompt
    // returns without any rows.
    child.Write("1 7\n");
    ASSERT_TRUE(child.WaitFor("test@TV $"));
    child.Write("q\n");
    // The carriage return keeps this from matching the "TV $" inside "test@TV $". The first "q"
    // left the module, and the second one ends the console.
    ASSERT_TRUE(child.WaitFor("\rTV $"));
    child.Write("q\n");
    int status = child.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    auto requests = server.Requests();
    // The unknown word, the module change and the completions send nothing, which leaves the c3
    // and c1 requests.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(32u, requests[0].size);
    EXPECT_EQ(Build([](Parcel& p) { p.writeInt32(0x1F02); p.writeInt32(7); }),
              requests[1].payload);
    // The terminal is back in its own mode.
    struct termios t;
    // The master side still gives access to the terminal's settings after the child has exited.
    ASSERT_EQ(0, tcgetattr(child.Master(), &t));
    EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), t.c_lflag & (ICANON | ECHO));
}

TEST_F(SessionTest, CompletionListsHoldAtMost256Words) {
    std::string mods;
    // The words run from m000 to m299, and the first 256 of them end at m255. Titles and words are
    // equal, so the prompt shows the word that was typed.
    for (int i = 0; i < 300; ++i) {
        char title[16];
        snprintf(title, sizeof(title), "m%03d", i);
        mods += std::string("[") + title + "]\ncommand=" + title + "\ninstruction=" +
                std::to_string(i + 1) + "\n";
    }
    root.write("/vendor/etc/atv/dbg/mods.conf", mods);
    ConsoleChild child = ConsoleChild::OnPty(ConsoleMain);
    ASSERT_TRUE(child.WaitFor("TV $"));
    child.Write("m25\t");
    // m256 to m259 match the typed "m25" too, but they lie past the end of the list.
    ASSERT_TRUE(child.WaitFor("m250\tm251\tm252\tm253\tm254\tm255\r\n"));
    ASSERT_TRUE(child.WaitFor("TV $m25"));
    // Words past the list are still commands.
    child.Write("8\n");
    ASSERT_TRUE(child.WaitFor("m258@TV $"));
    child.Write("q\nq\n");
    int status = child.Finish();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(std::string::npos, child.Output().find("m256\t"));
}

TEST_F(SessionTest, SuspendAndContinueAreEachActedOnOnce) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // Set before the fork, so the child inherits the descriptor number together with the open
    // pipe.
    gObserverFd = fds[1];
    ConsoleChild child = ConsoleChild::OnPty([] {
        cmddebug::SetSignalObserver(Observe);
        return ConsoleMain();
    });
    // With the child holding the sole write end, Actions() meets end of file once the child is
    // gone and does not wait for more.
    close(fds[1]);
    ASSERT_TRUE(child.WaitFor("TV $"));
    child.Write("\x1a");  // Ctrl-Z
    // Without WUNTRACED waitpid would not return for a child that is merely stopped.
    int status = child.WaitState(WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(0, kill(child.Pid(), SIGCONT));
    status = child.WaitState(WCONTINUED);
    ASSERT_TRUE(WIFCONTINUED(status));
    // One suspend and one resume, in this order. A signal acted on twice would add a digit here or
    // in one of the later reads.
    EXPECT_EQ("12", Actions(fds[0], 2));
    // Continued while running: once more, and only once.
    ASSERT_EQ(0, kill(child.Pid(), SIGCONT));
    EXPECT_EQ("2", Actions(fds[0], 1));
    // The editor's read went on across the stop: the console still answers.
    child.Write("help\n");
    ASSERT_TRUE(child.WaitFor("\tt\t\ttest module"));
    child.Write("q\n");
    status = child.Finish();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ("", Actions(fds[0], 1, 50));  // no further resumes
    close(fds[0]);
}

TEST_F(SessionTest, InterruptKillsTheConsole) {
    ConsoleChild child = ConsoleChild::OnPty(ConsoleMain);
    ASSERT_TRUE(child.WaitFor("TV $"));
    child.Write("\x03");  // Ctrl-C
    int status = child.WaitState(0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The console ends by SIGKILL, not by the SIGINT that Ctrl-C usually stands for, so the caller
    // sees a killed process and no exit code.
    EXPECT_EQ(SIGKILL, WTERMSIG(status));
}

TEST_F(SessionTest, UnusablePageEndsTheConsoleWithTheTerminalRestored) {
    // A directory cannot be opened for writing, so open() answers EISDIR.
    ASSERT_EQ(0, mkdir(PagePath().c_str(), 0700));
    ConsoleChild child = ConsoleChild::OnPty(ConsoleMain);
    ASSERT_TRUE(child.WaitFor("can't open swap file " + PagePath() + ", errno = " +
                              std::to_string(EISDIR)));
    int status = child.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    // The exit status is 0 even in this case, so the message and the absent prompt are what tell
    // the failure.
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(std::string::npos, child.Output().find("TV $"));
    struct termios t;
    ASSERT_EQ(0, tcgetattr(child.Master(), &t));
    EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), t.c_lflag & (ICANON | ECHO));
}

TEST_F(SessionTest, PipedInput) {
    // No page server runs here: "help" and "q" are handled without a request.
    ConsoleChild child = ConsoleChild::OnPipes(ConsoleMain);
    child.Write("help\nq\n");
    child.CloseInput();
    int status = child.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // Without a terminal the newlines stay plain and the input is not echoed, so the prompt
    // follows the listing directly.
    EXPECT_NE(std::string::npos,
              child.Output().find("======= Command ============== Description ============\n"
                                  "\taud\t\tsound\n\tt\t\ttest module\nTV $"))
        << child.Output();
    struct stat st;
    ASSERT_EQ(0, stat(PagePath().c_str(), &st));
    EXPECT_EQ(4096, st.st_size);
}

TEST_F(SessionTest, WithoutCataloguesTheConsoleStillRuns) {
    // The commands catalogue stays in place, so the module catalogue alone is missing.
    unlink((root.path() + "/vendor/etc/atv/dbg/mods.conf").c_str());
    ConsoleChild child = ConsoleChild::OnPipes(ConsoleMain);
    child.Write("help\naud\nq\n");
    child.CloseInput();
    int status = child.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    const std::string& out = child.Output();
    EXPECT_NE(std::string::npos, out.find("ParseModules fail or ParseCmds fail.\n"));
    EXPECT_NE(std::string::npos, out.find("TV $Error:modCount+cmdCount=0\n"));
    EXPECT_NE(std::string::npos, out.find("======= Command ============== Description"));
    // With no modules loaded, "aud" is an unknown word like any other, and the console goes on to
    // read the "q".
    EXPECT_NE(std::string::npos, out.find("Error:Illegal Command."));
    EXPECT_EQ(std::string::npos, out.find("regList is null"));
}

}  // namespace
