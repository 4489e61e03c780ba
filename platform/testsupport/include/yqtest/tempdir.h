// A temporary directory for a test, removed with its contents when the object goes; and a
// path-root guard that moves every fixed system path under such a directory.
#pragma once

#include <string>

namespace yqtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return mPath; }
    // Writes a file below the directory (parents created); returns its full path.
    std::string write(const std::string& relative, const std::string& contents) const;
    std::string read(const std::string& relative) const;
    std::string mkdirs(const std::string& relative) const;

private:
    std::string mPath;
};

// Points the path root at a fresh temporary directory for the guard's life.
class ScopedPathRoot {
public:
    ScopedPathRoot();
    ~ScopedPathRoot();
    const TempDir& dir() const { return mDir; }
    const std::string& path() const { return mDir.path(); }
    std::string write(const std::string& systemPath, const std::string& contents) const {
        return mDir.write(systemPath, contents);
    }
    std::string read(const std::string& systemPath) const { return mDir.read(systemPath); }

private:
    TempDir mDir;
    std::string mPrevious;
};

}  // namespace yqtest
