/*
 * Maps absolute paths into a directory tree under a configurable root and back again. The root
 * comes from the environment on first use, can be replaced by SetPathRoot, and is read and changed
 * under one lock.
 */
#include <yqplatform/pathroot.h>

#include <cstdlib>
#include <mutex>

namespace yqplatform {
namespace {

std::mutex& rootLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::string& root() {
    static std::string* r = [] {
        const char* env = getenv(kPathRootEnv);
        return new std::string(env != nullptr ? env : "");
    }();
    return *r;
}

}  // namespace

void SetPathRoot(const std::string& r) {
    std::lock_guard<std::mutex> g(rootLock());
    std::string v = r;
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    root() = v;
}

std::string GetPathRoot() {
    std::lock_guard<std::mutex> g(rootLock());
    return root();
}

std::string SysPath(const std::string& path) {
    std::lock_guard<std::mutex> g(rootLock());
    if (root().empty() || path.empty() || path[0] != '/') return path;
    return root() + path;
}

std::string UnrootPath(const std::string& path) {
    std::lock_guard<std::mutex> g(rootLock());
    const std::string& r = root();
    if (r.empty() || path.compare(0, r.size(), r) != 0) return path;
    if (path.size() == r.size()) return "/";
    // The match must end at a path separator: with root /tmp/r, /tmp/r/a becomes /a but /tmp/rx/a
    // is returned unchanged.
    if (path[r.size()] != '/') return path;
    return path.substr(r.size());
}

}  // namespace yqplatform
