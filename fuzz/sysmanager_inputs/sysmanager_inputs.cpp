// Client strings and process stat text as the system manager HAL reads them: the input is split
// at its first two NUL bytes into a pid, a path and the contents of a process's stat file.
// Everything happens under a private path root; nothing may be written outside it. For inputs of
// odd length a racing client swaps the checked cgroup folder for a link to a folder outside the
// mounts between the guard's check and the write; the write must not follow it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <yqplatform/pathroot.h>

#include "YqSysManager.h"

using vendor::veltrix::hardware::yqsysmanager::V1_0::implementation::SysManagerOps;
using vendor::veltrix::hardware::yqsysmanager::V1_0::implementation::YqSysManager;
namespace fs = std::filesystem;

namespace {

std::string gRoot;
bool gSwap = false;
bool gSwapped = false;

void WriteFile(const std::string& systemPath, const std::string& contents) {
    fs::path p = fs::path(gRoot) / fs::path(systemPath).relative_path();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << contents;
}

std::string ReadFile(const std::string& systemPath) {
    std::ifstream in(fs::path(gRoot) / fs::path(systemPath).relative_path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Setup() {
    if (!gRoot.empty()) return;
    std::string tmpl = (fs::temp_directory_path() / "yqfuzz.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    gRoot = tmpl;
    yqplatform::SetPathRoot(gRoot);
    SysManagerOps ops;
    ops.sync = [] {};
    ops.afterCgroupCheck = [](const std::string&) {
        if (!gSwap) return;
        fs::rename(gRoot + "/dev/cpuset/foreground", gRoot + "/dev/cpuset/foreground.old");
        fs::create_directory_symlink(gRoot + "/data/fg", gRoot + "/dev/cpuset/foreground");
        gSwapped = true;
    };
    YqSysManager::SetOpsForTest(ops);
    fs::create_directories(gRoot + "/dev/cpuset");
    fs::create_directory_symlink(gRoot + "/data", gRoot + "/dev/cpuset/link");
    atexit([] {
        std::error_code ec;
        fs::remove_all(gRoot, ec);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t a = in.find('\0');
    size_t b = a == std::string::npos ? std::string::npos : in.find('\0', a + 1);
    std::string pid = in.substr(0, a);
    std::string path = a == std::string::npos ? "" : in.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::string stat = b == std::string::npos ? "" : in.substr(b + 1);

    WriteFile("/dev/cpuset/foreground/tasks", "");
    WriteFile("/dev/memcg/apps/cgroup.procs", "");
    WriteFile("/data/outside", "");
    WriteFile("/data/tasks", "");
    WriteFile("/data/fg/tasks", "");
    gSwap = size % 2 == 1;
    gSwapped = false;
    WriteFile("/proc/4321/stat", stat);
    WriteFile("/proc/4321/reclaim", "");

    static YqSysManager* hal = new YqSysManager;
    hal->doWritePidToCgroup(::android::hardware::hidl_string(pid.data(), pid.size()),
                            ::android::hardware::hidl_string(path.data(), path.size()));
    hal->doProcessesReclaim(1, ::android::hardware::hidl_string(pid.data(), pid.size()));
    if (gSwapped) {
        fs::remove(gRoot + "/dev/cpuset/foreground");
        fs::rename(gRoot + "/dev/cpuset/foreground.old", gRoot + "/dev/cpuset/foreground");
    }
    for (const char* outside : {"/data/outside", "/data/tasks", "/data/fg/tasks"})
        if (!ReadFile(outside).empty()) abort();
    for (const char* member : {"/dev/cpuset/foreground/tasks", "/dev/memcg/apps/cgroup.procs"}) {
        for (char c : ReadFile(member)) {
            if (c < '0' || c > '9') abort();
        }
    }
    return 0;
}
