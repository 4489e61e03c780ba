// The debug console's page exchange with a serving process that the input scripts. The input
// picks a command of a fixed catalogue (each with its own parameter format, print format and
// tags), then the steps the server takes on the page file while the console polls for the
// reply: write a reply (flags, size field, payload), cut the file short, extend it again, or do
// nothing. The console sends the request, waits, and prints whatever reply it gets; a page that
// shrinks under it must be reported, never fault.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <android/log.h>
#include <yqfuzz/FuzzInput.h>
#include <yqplatform/pathroot.h>

#include "qv_cmd_debug.h"

namespace {

struct Command {
    const char* word;
    const char* para;   // parameter format
    const char* print;  // print format ("" for none)
    const char* tags;
};
const Command kCommands[] = {
    {"cd", "d", "d", "a"},
    {"cD", "D", "D", "a"},
    {"cf", "f", "f", "a"},
    {"cF", "F", "F", "a"},
    {"cs", "s", "s", "a"},
    {"cS", "S", "S", "a"},
    {"cdd", "dd", "dd", "a,b"},
    {"call", "dDfFs", "dDfFs", "a,b,c,d,e"},
    {"cbad", "", "dx", "a,b"},
    {"cnone", "", "", ""},
    {"cfew", "", "sd", "a"},
    {"cmany", "", "Fs", "a,b,c"},
};
constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);
// Enough arguments for every parameter format above.
constexpr char kArguments[] = " 0x1F -7 2.5 -0.125 word";
constexpr int kMaxSteps = 8;

QvCmdDebug* gConsole = nullptr;
std::string gRoot;  // the path root, removed at exit
int gServerFd = -1;
yqfuzz::FuzzInput* gInput = nullptr;
int gSteps = 0;

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

void Put(off_t offset, const void* data, size_t size) {
    if (size > 0 && pwrite(gServerFd, data, size, offset) < 0) abort();
}

// One step of the serving process per poll of the console. After kMaxSteps the reply is
// marked ready whatever the page holds, so that every exchange ends.
void ServerStep(unsigned) {
    yqfuzz::FuzzInput& in = *gInput;
    if (++gSteps > kMaxSteps) {
        const uint8_t ready = cmddebug::kReplyReady;
        Put(0, &ready, 1);
        return;
    }
    switch (in.below(4)) {
        case 0:  // not answered yet
            break;
        case 1: {  // a reply: payload, size field, then the flags
            std::vector<uint8_t> payload = in.bytes(in.length(cmddebug::kMaxPayload));
            const uint8_t flags = in.u8();
            const uint32_t size = in.flag() ? in.u32() : static_cast<uint32_t>(payload.size());
            const uint8_t le[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                   static_cast<uint8_t>(size >> 16),
                                   static_cast<uint8_t>(size >> 24)};
            Put(cmddebug::kPayloadOffset, payload.data(), payload.size());
            Put(4, le, sizeof(le));
            Put(0, &flags, 1);
            break;
        }
        case 2:  // the page file cut short (or made longer than a page)
            if (ftruncate(gServerFd, in.below(cmddebug::kPageSize + 64)) != 0) abort();
            break;
        default:  // extended to a page again
            if (ftruncate(gServerFd, cmddebug::kPageSize) != 0) abort();
            break;
    }
}

void Setup() {
    char tmpl[] = "/tmp/cmddebug_reply.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    gRoot = tmpl;
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gRoot, ec);
    });
    const std::string& root = gRoot;
    for (const char* dir : {"/vendor", "/vendor/etc", "/vendor/etc/atv", "/vendor/etc/atv/dbg",
                            "/data", "/data/vendor"}) {
        mkdir((root + dir).c_str(), 0700);
    }
    WriteFile(root + "/vendor/etc/atv/dbg/mods.conf", "[fuzz]\ncommand=f\ninstruction=0x10\n");
    std::string cmds;
    int instruction = 0x1000;
    for (const Command& c : kCommands) {
        cmds += std::string("[") + c.word + "]\ncommand=" + c.word + "\nbelong module=fuzz\n";
        char line[64];
        snprintf(line, sizeof(line), "instruction=0x%X\n", instruction++);
        cmds += line;
        cmds += std::string("para format=") + c.para + "\n";
        if (*c.print) cmds += std::string("print format=") + c.print + "\n";
        if (*c.tags) cmds += std::string("print tags=") + c.tags + "\n";
        cmds += "\n";
    }
    WriteFile(root + "/vendor/etc/atv/dbg/cmds.conf", cmds);
    yqplatform::SetPathRoot(root);
    // The console prints to standard output and logs formatting failures.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    __android_log_set_logger([](const struct __android_logger_data*, const char*) {});
    gConsole = new QvCmdDebug();
    gConsole->LoadConfig();
    if (!gConsole->OpenPage()) abort();
    gConsole->Proc("f");
    if (gConsole->CurrentModule() != "fuzz") abort();
    gServerFd = open(yqplatform::SysPath(cmddebug::kPagePath).c_str(), O_RDWR | O_CLOEXEC);
    if (gServerFd < 0) abort();
    cmddebug::SetSleep(ServerStep);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (gConsole == nullptr) Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gConsole == nullptr) Setup();
    yqfuzz::FuzzInput in(data, size);
    // Each exchange starts from a whole, quiet page.
    if (ftruncate(gServerFd, cmddebug::kPageSize) != 0) abort();
    const uint8_t zero[8] = {0};
    Put(0, zero, sizeof(zero));
    const Command& c = kCommands[in.below(kCommandCount)];
    gInput = &in;
    gSteps = 0;
    gConsole->Proc((std::string(c.word) + kArguments).c_str());
    gInput = nullptr;
    return 0;
}
