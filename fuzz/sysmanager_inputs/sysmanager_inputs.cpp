// Client strings and process stat text as the system manager HAL reads them: the input is split
// at its first two NUL bytes into a pid, a path and the contents of a process's stat file.
// Everything happens under a private path root; nothing may be written outside it.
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
    YqSysManager::SetOpsForTest(ops);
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
    WriteFile("/data/outside", "");
    WriteFile("/proc/4321/stat", stat);
    WriteFile("/proc/4321/reclaim", "");

    static YqSysManager* hal = new YqSysManager;
    hal->doWritePidToCgroup(::android::hardware::hidl_string(pid.data(), pid.size()),
                            ::android::hardware::hidl_string(path.data(), path.size()));
    hal->doProcessesReclaim(1, ::android::hardware::hidl_string(pid.data(), pid.size()));
    if (!ReadFile("/data/outside").empty()) abort();
    std::string tasks = ReadFile("/dev/cpuset/foreground/tasks");
    for (char c : tasks) {
        if (c < '0' || c > '9') abort();
    }
    return 0;
}
