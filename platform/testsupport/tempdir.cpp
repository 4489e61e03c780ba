/*
 * Gives tests a private directory and can make it the root for system paths. File names are placed
 * below the directory whether or not they start with a slash, so tests can pass real system paths.
 */
#include <yqtest/tempdir.h>

#include <yqplatform/pathroot.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace yqtest {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "yqtest.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    char* made = mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    mPath = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(mPath, ec);
}

std::string TempDir::mkdirs(const std::string& relative) const {
    // Joining an absolute path would discard mPath, so the leading slash is dropped: "/data/a"
    // becomes mPath/data/a.
    fs::path p = fs::path(mPath) / fs::path(relative).relative_path();
    fs::create_directories(p);
    return p.string();
}

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
    fs::path p = fs::path(mPath) / fs::path(relative).relative_path();
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return p.string();
}

std::string TempDir::read(const std::string& relative) const {
    fs::path p = fs::path(mPath) / fs::path(relative).relative_path();
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ScopedPathRoot::ScopedPathRoot() : mPrevious(yqplatform::GetPathRoot()) {
    yqplatform::SetPathRoot(mDir.path());
}

// This body runs before mDir is destroyed, so the root is moved back before the directory is
// deleted.
ScopedPathRoot::~ScopedPathRoot() { yqplatform::SetPathRoot(mPrevious); }

}  // namespace yqtest
