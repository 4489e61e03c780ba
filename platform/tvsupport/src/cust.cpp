// qv_get_one_cfg_file: configuration files of the customisation library, looked for under
// "/vendor/etc/" (below the path root).
#include "qv_cust.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "lqfake/standin.h"
#include "yqplatform/pathroot.h"

namespace {
constexpr const char* kConfigDir = "/vendor/etc/";
}

extern "C" char* qv_get_one_cfg_file(const char* relative, CUST_TYPE_E type, char* buffer) {
    lqfake::Call call = lqfake::detail::MakeCall("qv_get_one_cfg_file", 0, {type});
    if (relative != nullptr) call.text = relative;
    if (lqfake::detail::Enter(std::move(call))) return nullptr;
    if (relative == nullptr || buffer == nullptr || type != CUST_TYPE_CONFIG) return nullptr;
    // A relative name only: no way out of the configuration directory.
    if (relative[0] == '/' || std::strstr(relative, "..") != nullptr) return nullptr;
    std::string path = yqplatform::SysPath(std::string(kConfigDir) + relative);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (path.size() + 1 > QV_CUST_PATH_MAX) return nullptr;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return buffer;
}
