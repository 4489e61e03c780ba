// Catalogue files: the input is a module catalogue, then (after a NUL byte, if any) a command
// catalogue; both are parsed as the console reads them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv_file.h"
#include "qv_file_parse.h"

namespace {
// Splits the input into two files in a temporary directory, parses both with one parser, then
// queries that parser for what it took in. The directory's path is kept in gDir for the whole
// process and must be set before WriteFile runs. Each module name gives an instruct number, that
// number gives the held commands, and each command is asked for its parameter format and print
// tags.
std::string gDir;

std::string WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = gDir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/cmddebug_catalogue.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    gDir = tmpl;
    // The parser reports on standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Covers a driver that does not call the initializer. Once gDir is filled, no second directory
    // is made.
    if (gDir.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
    // For the five bytes "ab", NUL, "cd", modsSize is 2 and the command file gets 5 - 2 - 1 = 2
    // bytes, "cd". Without a NUL both files hold the whole input.
    size_t modsSize = split ? static_cast<size_t>(split - data) : size;
    std::string mods = WriteFile("mods.conf", data, modsSize);
    std::string cmds = split ? WriteFile("cmds.conf", split + 1, size - modsSize - 1)
                             : WriteFile("cmds.conf", data, size);
    QvFileParse parser;
    QvFile m;
    if (m.Init(mods.c_str(), "r") == 0) parser.ParseModulePtr(&m);
    QvFile c;
    if (c.Init(cmds.c_str(), "r") == 0) parser.ParseCmdPtr(&c);
    Array names = parser.GetModNames();
    for (const std::string& title : names) {
        int instr = parser.GetModInstruct(title);
        for (const std::string& word : parser.GetModHoldCmds(instr)) {
            parser.GetCmdParaFmt(instr, word);
            parser.GetCmdPrintTags(instr, word);
        }
    }
    unlink(mods.c_str());
    unlink(cmds.c_str());
    return 0;
}
