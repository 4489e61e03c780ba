// Every fixed system path (/proc, /sys, /dev, /data, /system, /vendor, /mnt, ...) that the
// services open goes through SysPath, so that a test or a host run can move them under a root.
#pragma once

#include <string>

namespace yqplatform {

// Environment variable read once at start-up as the initial root (empty: the real paths).
constexpr const char* kPathRootEnv = "YQ_PATH_ROOT";

// Sets the root that absolute paths are placed under; "" restores the real file system.
void SetPathRoot(const std::string& root);
std::string GetPathRoot();
// The path to open for a fixed absolute path: the root followed by the path.
std::string SysPath(const std::string& path);
// The path as the system would see it, for a path that SysPath produced (root removed).
std::string UnrootPath(const std::string& path);

}  // namespace yqplatform
