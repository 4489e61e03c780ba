// Client strings through every setter of the DLNA status service, page reads into pages of any
// size and starting count, page registration with failing SDK steps, and input device paths
// under a private root (regular files, a FIFO, links in and out of /dev). A read that writes
// past its page or a device outside /dev aborts.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <lqfake/calls.h>
#include <yqplatform/pathroot.h>

#include "DlnaProc.h"
#include "Vinput.h"
#include "YqDlnaService.h"
#include "qvfake_proc.h"

using vendor::veltrix::hardware::yqdlnaservice::V1_0::implementation::YqDlnaService;

namespace {

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // A string of up to 255 bytes, or of 256 * the byte when the length byte is 255 (long inputs).
    std::string Str() {
        size_t len = Byte();
        if (len == 255) len = 256u * Byte();
        len = len < n ? len : n;
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

std::string gRoot;
ino_t gDevices[2] = {0, 0};  // the two files under /dev that may be opened

void RemoveRoot() {
    for (const char* f : {"/dev/input/in", "/dev/input/out", "/dev/input/vendor", "/dev/input/fifo",
                          "/dev/input/event0", "/dev/vinput", "/outside"}) {
        unlink((gRoot + f).c_str());
    }
    for (const char* d : {"/dev/input/dir", "/dev/input", "/dev", ""}) rmdir((gRoot + d).c_str());
}

void MakeRoot() {
    char tmpl[] = "/tmp/dlna_fuzz_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    gRoot = tmpl;
    mkdir((gRoot + "/dev").c_str(), 0700);
    mkdir((gRoot + "/dev/input").c_str(), 0700);
    mkdir((gRoot + "/dev/input/dir").c_str(), 0700);
    close(open((gRoot + "/dev/input/event0").c_str(), O_CREAT | O_WRONLY, 0600));
    close(open((gRoot + "/dev/vinput").c_str(), O_CREAT | O_WRONLY, 0600));
    close(open((gRoot + "/outside").c_str(), O_CREAT | O_WRONLY, 0600));
    mkfifo((gRoot + "/dev/input/fifo").c_str(), 0600);
    symlink("event0", (gRoot + "/dev/input/in").c_str());
    symlink("../vinput", (gRoot + "/dev/input/vendor").c_str());
    symlink("../../outside", (gRoot + "/dev/input/out").c_str());
    yqplatform::SetPathRoot(gRoot);
    // Regular files count as devices so that the accepted road runs too; no real ioctl is sent,
    // and only the two files under /dev may reach it.
    yqdlna::SetInputDeviceCheckForTest([](const struct stat& st) { return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode); });
    const char* devices[] = {"/dev/input/event0", "/dev/vinput"};
    for (int i = 0; i < 2; ++i) {
        struct stat device;
        if (stat((gRoot + devices[i]).c_str(), &device) != 0) abort();
        gDevices[i] = device.st_ino;
    }
    yqdlna::SetInputIoctlForTest([](int fd, unsigned long, void*) {
        struct stat st;
        if (fstat(fd, &st) != 0 || (st.st_ino != gDevices[0] && st.st_ino != gDevices[1])) abort();
        return 0;
    });
    atexit(RemoveRoot);
}

const char* const kPages[] = {"URI", "URIMetaData", "Action", "PlayerTimer"};
const char* const kSteps[] = {"QV_SYS_Init", "QV_MODULE_RegisterByName", "QV_PROC_AddDir", "QV_PROC_AddEntry"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gRoot.empty()) MakeRoot();
    lqfake::Reset();
    yqdlna::ResetProcStateForTest();
    Input in{data, size};
    android::sp<YqDlnaService> svc = new YqDlnaService();
    svc->QV_Proc_Init();
    for (int op = 0; in.n > 0 && op < 256; ++op) {
        switch (in.Byte() % 10) {
            case 0: { std::string a = in.Str(); svc->setProcDMCAction(a, in.Str()); break; }
            case 1: svc->setProcDMCActionAppend(in.Str()); break;
            case 2: svc->setProcURI(in.Str()); break;
            case 3: svc->setProcURIMetaData(in.Str()); break;
            case 4: {
                std::string k = in.Str(), v = in.Str();
                svc->DlnaJavaSetProcValue(k, v, in.Str());
                break;
            }
            case 5: {
                uint32_t cap = in.Byte() * 16u + in.Byte();
                uint32_t used = in.Byte() % 2 ? in.Byte() * 16u : 0;
                qvfake::ProcPageRead r = qvfake::ReadProcPageChecked("qvdlna", kPages[in.Byte() % 4], cap, used);
                if (r.overrun && used <= cap) abort();
                if (cap > 0 && used < cap && r.used > cap - 1) abort();
                break;
            }
            case 6: {
                uint8_t b = in.Byte();
                svc->QV_Proc_DeInit();
                lqfake::ClearFaults();
                lqfake::Fail(kSteps[b % 4], -1, 1, (b / 4) % 4);
                svc->QV_Proc_Init();
                break;
            }
            case 7: svc->openVinput(in.Str()); break;
            case 8: svc->reportVinput(static_cast<int8_t>(in.Byte()), in.Byte()); break;
            default: svc->closeVinput(); break;
        }
    }
    svc->QV_Proc_DeInit();
    return 0;
}
