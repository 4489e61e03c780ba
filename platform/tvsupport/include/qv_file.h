// Line reader of the TV support library.
//
// Lines are returned without their line end ("\n", and a "\r" before it). One line can be
// given back with RollBack(), so that the next NextRow() returns it again.
#pragma once

#include <cstdio>
#include <string>

class QvFile {
public:
    QvFile();
    ~QvFile();
    QvFile(const QvFile&) = delete;
    QvFile& operator=(const QvFile&) = delete;

    // Opens the file with the fopen mode. 0 on success, -1 on failure.
    int Init(const char* path, const char* mode);
    // Non-zero when the file could not be opened (or a read failed).
    int GetIOExceptionStatus() const;
    // True when the opened file holds no bytes.
    bool IsEmpty() const;
    // True when no line is left to read (a rolled-back line is still to be read).
    bool IsEOF();
    // Reads the next line. 0 on success, -1 when no line is left.
    int NextRow(std::string& line);
    // Gives the last line back. 0 when the next NextRow returns it again, -1 otherwise
    // (nothing read yet, or it was already given back).
    int RollBack();

private:
    FILE* mFile = nullptr;
    int mError = 0;
    bool mEmpty = true;
    std::string mLast;
    bool mHaveLast = false;
    bool mPending = false;
};
