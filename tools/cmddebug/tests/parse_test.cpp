// The catalogue parser on real catalogue files below a temporary path root.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "lqfake/calls.h"
#include "qv_file_parse.h"
#include "yqtest/tempdir.h"

namespace {

struct Parsed {
    QvFileParse parser;
    std::string out;
};

// Every test gets its own path root. The lqfake state is global to the process, so it is reset on
// both sides to keep a planned failure from reaching the next test.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { lqfake::Reset(); }
    void TearDown() override { lqfake::Reset(); }

    void Write(const std::string& mods, const std::string& cmds) {
        root.write("/vendor/etc/atv/dbg/mods.conf", mods);
        root.write("/vendor/etc/atv/dbg/cmds.conf", cmds);
    }
    // Parses the catalogues and answers what was printed.
    std::string Parse(QvFileParse& p) {
        testing::internal::CaptureStdout();
        p.Init();
        return testing::internal::GetCapturedStdout();
    }

    yqtest::ScopedPathRoot root;
};

// A file that cannot be opened gives an empty string. For the module catalogue that sets the
// parser's failure flag, so a wrong sample path shows up in the caller's status check.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The expectations fit a strncmp of the trimmed key with the full name over the raw count of
// characters before "=". "comm=x" compares 4 characters and matches. "comm =x" compares 5, so the
// end of "comm" meets the "a" of "command" and fails. "=x" compares none and therefore matches all
// seven keys.
TEST(CatalogueKeyTest, KeyMatchesOnTheRawLengthBeforeTheEqualsSign) {
    QvFileParse p;
    struct Case {
        const char* line;
        bool command, instruction, description, belong, paraFmt, printFmt, printTags;
    } cases[] = {
        {"command=x", true, false, false, false, false, false, false},
        {"comm=x", true, false, false, false, false, false, false},
        {"command = x", true, false, false, false, false, false, false},
        {"  command=x", true, false, false, false, false, false, false},
        {"comm =x", false, false, false, false, false, false, false},
        {"commandX=x", false, false, false, false, false, false, false},
        {"command x", false, false, false, false, false, false, false},
        {"=x", true, true, true, true, true, true, true},
        {"c=1", true, false, false, false, false, false, false},
        {"p=d", false, false, false, false, true, true, true},
        {"print format=d", false, false, false, false, false, true, false},
        {"print tags = a", false, false, false, false, false, false, true},
        {"belong module=audio", false, false, false, true, false, false, false},
        {"instruction=1", false, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.command, p.IsCommand(c.line));
        EXPECT_EQ(c.instruction, p.IsInstruction(c.line));
        EXPECT_EQ(c.description, p.IsDescription(c.line));
        EXPECT_EQ(c.belong, p.IsBelongMod(c.line));
        EXPECT_EQ(c.paraFmt, p.IsParaFormat(c.line));
        EXPECT_EQ(c.printFmt, p.IsPrintFmt(c.line));
        EXPECT_EQ(c.printTags, p.IsPrintTags(c.line));
    }
    EXPECT_EQ("x", p.GetCommand("  command =   x  "));
    EXPECT_TRUE(p.IsBlockTitile("  [ audio ]\t"));
    // Spaces outside the brackets are dropped, but those inside belong to the title, so "[ audio
    // ]" and "[audio]" name different modules.
    EXPECT_EQ(" audio ", p.GetBlockTitile("  [ audio ]\t"));
    EXPECT_FALSE(p.IsBlockTitile("[audio"));
    // A lone bracket is both the first and the last character of its line and still must not pass
    // as a title.
    EXPECT_FALSE(p.IsBlockTitile("["));
}

// The value is trimmed as a whole and then split at the commas. " x y,z " therefore gives "x y"
// and "z", while "a, b," keeps the space before "b" and ends in an empty piece.
TEST(CatalogueKeyTest, PrintTagsKeepSpacesAndEmptyPieces) {
    QvFileParse p;
    EXPECT_EQ((Array{"a", " b", ""}), p.GetPrintTags("print tags=a, b,"));
    EXPECT_EQ((Array{""}), p.GetPrintTags("print tags="));
    EXPECT_EQ((Array{"x y", "z"}), p.GetPrintTags("print tags = x y,z "));
}

// Instructions are base 16 and read as the 32-bit target reads them.
TEST(CatalogueKeyTest, InstructionValues) {
    QvFileParse p;
    // Values outside the int range are clamped, not wrapped: FFFFFFFF is 4294967295 and becomes
    // INT_MAX, and -80000001 is one below INT_MIN and becomes INT_MIN. A value without a hex
    // digit, the empty one included, gives 0, so notFigure checks the message that tells it from a
    // real 0.
    struct Case {
        const char* line;
        int value;
        bool notFigure;
    } cases[] = {
        {"instruction=1A", 26, false},
        {"instruction = 0x1A", 26, false},
        {"instruction=zz", 0, true},
        {"instruction=", 0, true},
        {"instruction=FFFFFFFF", INT_MAX, false},
        {"instruction=7fffffff", INT_MAX, false},
        {"instruction=-1", -1, false},
        {"instruction=-80000001", INT_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.value, p.GetInstruction(c.line));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.notFigure, out.find("is not figure") != std::string::npos) << out;
    }
    testing::internal::CaptureStdout();
    p.GetInstruction("instruction=zz");
    EXPECT_EQ("strtol:zz is not figure\n", testing::internal::GetCapturedStdout());
}

TEST(CatalogueKeyTest, LengthLimits) {
    QvFileParse p;
    struct Case {
        std::string line;
        std::string printed;
    };
    // Two brackets and 253 letters make 255 characters, the longest title line accepted. One
    // letter more is refused with a message.
    const std::string title255 = "[" + std::string(253, 't') + "]";
    const std::string title256 = "[" + std::string(254, 't') + "]";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(p.IsBlockTitile(title255));
    EXPECT_FALSE(p.IsBlockTitile(title256));
    EXPECT_EQ("str size:256 too large, max len:256\n", testing::internal::GetCapturedStdout());

    // "=" at position 255 is a key; at 256 it is none.
    const std::string key255 = "command" + std::string(248, ' ') + "=x";
    // 7 letters and 249 spaces put the "=" at index 256. Trimming would leave a valid key, so this
    // shows that the limit applies to the untrimmed length.
    const std::string key256 = "command" + std::string(249, ' ') + "=x";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(p.IsCommand(key255));
    EXPECT_FALSE(p.IsCommand(key256));
    EXPECT_FALSE(p.IsBelongMod(key256));
    // The "]" that ends the second message is part of the expected text, although the first
    // message has none.
    EXPECT_EQ("IsCommand string str.size(): 256\nIsBelongMod string str.size(): 256]\n",
              testing::internal::GetCapturedStdout());

    // Values of 255 characters or more are dropped.
    testing::internal::CaptureStdout();
    // The size in the messages is the trimmed value's length plus one: 255 characters print 256,
    // and the description's 300, without the spaces around them, print 301. A dropped instruction
    // reads as 0, not as the -1 of a missing one.
    EXPECT_EQ(std::string(254, 'v'), p.GetCommand("command=" + std::string(254, 'v')));
    EXPECT_EQ("", p.GetCommand("command=" + std::string(255, 'v')));
    EXPECT_EQ(0, p.GetInstruction("instruction=" + std::string(255, '1')));
    EXPECT_EQ("", p.GetDescription("description= " + std::string(300, 'v') + " "));
    EXPECT_EQ("GetCommand string size: 256\nGetInstruction string size: 256\n"
              "GetDescription string size: 301\n",
              testing::internal::GetCapturedStdout());
}

// The expected entries stand in title order, not file order, because they are compared by index
// with GetModNames(). An entry uses -1 for an instruction that was not set and an empty string for
// a missing word or description.
struct ModuleCase {
    const char* name;
    const char* mods;
    // title -> command word, instruction, description; "|" separates modules
    std::vector<std::tuple<std::string, std::string, int, std::string>> expect;
};

TEST_F(CatalogueTest, ModuleBlockGrammar) {
    // The line that ends a block in "blank line ends the block" holds three spaces, so the later
    // instruction=5 is lost and -1 remains. A line with no characters at all is skipped and the
    // block goes on. The CR LF case shows that the carriage return does not stay in the values.
    const ModuleCase cases[] = {
        {"four lines", "[audio]\ncommand = aud\ninstruction=1A\ndescription=sound\n",
         {{"audio", "aud", 26, "sound"}}},
        {"first of two equal titles wins",
         "[a]\ncommand=x\ninstruction=1\n\n[a]\ncommand=y\ninstruction=2\n",
         {{"a", "x", 1, ""}}},
        {"blank line ends the block", "[a]\ncommand=x\n   \ninstruction=5\ndescription=d\n",
         {{"a", "x", -1, ""}}},
        {"empty lines are skipped", "[a]\n\ncommand=x\n\n\ninstruction=2\n",
         {{"a", "x", 2, ""}}},
        {"title with spaces", "[ audio ]\ncommand=aud\n", {{" audio ", "aud", -1, ""}}},
        {"title on the last line", "[a]\ncommand=x\n[b]", {{"a", "x", -1, ""}, {"b", "", -1, ""}}},
        {"title ends the block and starts the next", "[b]\ncommand=y\n[a]\ncommand=x\n",
         {{"a", "x", -1, ""}, {"b", "y", -1, ""}}},
        {"lines outside a block are ignored", "command=x\njunk\n[a]\ninstruction=3\n",
         {{"a", "", 3, ""}}},
        {"repeated key overwrites", "[a]\ncommand=x\ncommand=y\n", {{"a", "y", -1, ""}}},
        {"line without a key ends the block", "[a]\nfoo\ncommand=x\n", {{"a", "", -1, ""}}},
        {"CR LF line ends", "[a]\r\ncommand=x\r\ninstruction=0x10\r\n", {{"a", "x", 16, ""}}},
    };
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The commands catalogue is kept valid, so the status flag checked below depends on the
        // module text alone.
        Write(c.mods, "[c]\ncommand=z\n");
        QvFileParse p;
        Parse(p);
        EXPECT_FALSE(p.GetIOExceptionStatus());
        Array names = p.GetModNames();
        // This has to be an ASSERT: the loop below indexes the names by the expected count and
        // would run past a shorter list.
        ASSERT_EQ(c.expect.size(), names.Size());
        size_t i = 0;
        for (const auto& [title, word, instr, descr] : c.expect) {
            EXPECT_EQ(title, names[i]);
            // The words from GetModCmds() run parallel to the titles from GetModNames(), so one
            // index serves both.
            EXPECT_EQ(word, p.GetModCmds()[i]);
            EXPECT_EQ(word, p.GetModToCmd(title));
            EXPECT_EQ(instr, p.GetModInstruct(title));
            EXPECT_EQ(descr, p.GetModDescrip(title));
            ++i;
        }
    }
}

TEST_F(CatalogueTest, CommandsLandUnderTheirModulesInstruction) {
    // Commands are filed under their module's instruction and not under its title, so the lookups
    // below use 26 for the 1A of [audio]. The blocks cover a duplicate word, a missing
    // instruction, an unknown module, a module without an instruction and a block cut off by a
    // blank line.
    Write("[audio]\ncommand=aud\ninstruction=1A\n"
          "[video]\ncommand=vid\ninstruction=0x2B\n"
          "[noinstr]\ncommand=ni\n"
          "[all ones]\ncommand=ff\ninstruction=FFFFFFFF\n",
          "[set volume]\ncommand=setvol\nbelong module=audio\ninstruction=0x101\n"
          "para format = dsF\nprint format=dD\nprint tags=a, b,\ndescription=set it\n"
          "[another setvol]\ncommand=setvol\nbelong module=audio\ninstruction=999\n"
          "[balance]\ncommand=bal\nbelong module = audio\n"
          "[lost]\ncommand=lost\nbelong module=nosuch\ninstruction=1\n"
          "[lost too]\ncommand=gone\nbelong module=noinstr\ninstruction=1\n"
          "[kept]\ncommand=big\nbelong module=all ones\ninstruction=2\n"
          "[pic]\ncommand=pq\nbelong module=video\n   \ninstruction=5\n");
    QvFileParse p;
    Parse(p);
    ASSERT_FALSE(p.GetIOExceptionStatus());
    // The words come back sorted although "setvol" stands first in the file, and the duplicate
    // "setvol" adds no second entry.
    EXPECT_EQ((Array{"bal", "setvol"}), p.GetModHoldCmds(26));
    EXPECT_EQ(0x101, p.GetCmdInstruct(26, "setvol"));  // the first "setvol" wins
    EXPECT_EQ("dsF", p.GetCmdParaFmt(26, "setvol"));
    EXPECT_EQ("dD", p.GetCmdPrintFmt(26, "setvol"));
    EXPECT_EQ((Array{"a", " b", ""}), p.GetCmdPrintTags(26, "setvol"));
    EXPECT_EQ("set it", p.GetCmdDescrip(26, "setvol"));
    EXPECT_EQ(-1, p.GetCmdInstruct(26, "bal"));
    EXPECT_EQ((Array{"pq"}), p.GetModHoldCmds(0x2B));
    EXPECT_EQ(-1, p.GetCmdInstruct(0x2B, "pq"));  // the blank line ended the block
    // A module without an instruction keeps -1 and gets no commands; 0xFFFFFFFF reads as
    // INT_MAX, as on the target, so its commands are kept.
    EXPECT_EQ(-1, p.GetModInstruct("noinstr"));
    // An unknown module also answers -1, so an empty list here covers both [lost] and [lost too].
    EXPECT_TRUE(p.GetModHoldCmds(-1).Empty());
    EXPECT_EQ((Array{"big"}), p.GetModHoldCmds(INT_MAX));
    // Unknown lookups.
    EXPECT_EQ(-1, p.GetModInstruct("nosuch"));
    EXPECT_EQ("", p.GetModToCmd("nosuch"));
    EXPECT_TRUE(p.GetModHoldCmds(77).Empty());
    EXPECT_EQ(-1, p.GetCmdInstruct(26, "nosuch"));
    EXPECT_EQ("", p.GetCmdParaFmt(77, "setvol"));
    EXPECT_TRUE(p.GetCmdPrintTags(26, "nosuch").Empty());
}

TEST_F(CatalogueTest, FailuresSetTheFlag) {
    {
        // This block has to stay first, because the later ones write catalogues into the same
        // root.
        SCOPED_TRACE("missing catalogues");
        QvFileParse p;
        std::string out = Parse(p);
        EXPECT_TRUE(p.GetIOExceptionStatus());
        EXPECT_NE(std::string::npos, out.find("qv_get_one_cfg_file. modsPath:(null)\n"
                                              "qv_get_one_cfg_file failed. filePath:\n"
                                              "ParseModules fail\n"));
        EXPECT_NE(std::string::npos, out.find("ParseCmds fail\n"));
    }
    {
        SCOPED_TRACE("empty module catalogue");
        Write("", "[c]\ncommand=x\n");
        QvFileParse p;
        std::string out = Parse(p);
        EXPECT_TRUE(p.GetIOExceptionStatus());
        EXPECT_NE(std::string::npos, out.find("mods.conf is empty!\nParseModules fail\n"));
        // The commands catalogue holds a block and reports no failure, so the flag comes from the
        // empty module catalogue.
        EXPECT_EQ(std::string::npos, out.find("ParseCmds fail"));
    }
    {
        SCOPED_TRACE("resolver fails for the commands");
        Write("[a]\ncommand=x\ninstruction=1\n", "[c]\ncommand=y\nbelong module=a\n");
        // The record still holds the lookups of the blocks above. Without clearing it the count of
        // 2 and the indexes below would be off.
        lqfake::ClearCalls();
        // With these arguments the first lookup still resolves and the second one fails, as the
        // printed paths below confirm.
        lqfake::Fail("qv_get_one_cfg_file", -1, 1, 1);
        QvFileParse p;
        std::string out = Parse(p);
        EXPECT_TRUE(p.GetIOExceptionStatus());
        EXPECT_NE(std::string::npos, out.find("qv_get_one_cfg_file. modsPath:" + root.path() +
                                              "/vendor/etc/atv/dbg/mods.conf\n"));
        EXPECT_NE(std::string::npos, out.find("qv_get_one_cfg_file. cmdsPath:(null)"));
        // Modules read before the commands failed stay available, even though the flag is set.
        EXPECT_EQ((Array{"a"}), p.GetModNames());
        auto calls = lqfake::Calls("qv_get_one_cfg_file");
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ("atv/dbg/mods.conf", calls[0].text);
        EXPECT_EQ("atv/dbg/cmds.conf", calls[1].text);
    }
    QvFileParse p;
    EXPECT_EQ(-1, p.ParseModulePtr(nullptr));
    EXPECT_EQ(-1, p.ParseCmdPtr(nullptr));
}

TEST_F(CatalogueTest, SampleCataloguesOfTheTree) {
    // CMDDEBUG_SAMPLES must be a string literal supplied from outside this file, since it is
    // joined to the file name by literal concatenation.
    Write(Slurp(CMDDEBUG_SAMPLES "/mods.conf"), Slurp(CMDDEBUG_SAMPLES "/cmds.conf"));
    QvFileParse p;
    Parse(p);
    ASSERT_FALSE(p.GetIOExceptionStatus());
    EXPECT_EQ((Array{"audio", "system", "video"}), p.GetModNames());
    // These follow the order of the titles above, not an order of their own.
    EXPECT_EQ((Array{"aud", "sys", "vid"}), p.GetModCmds());
    EXPECT_EQ((Array{"getvol", "seteq", "setvol"}), p.GetModHoldCmds(0x1A));
    EXPECT_EQ("dsF", p.GetCmdParaFmt(0x1A, "seteq"));
}

}  // namespace
