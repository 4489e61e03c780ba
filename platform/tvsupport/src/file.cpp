// QvFile: the TV support library's line reader.
#include "qv_file.h"

#include <sys/stat.h>

#include <cctype>

#include "qv_tvtypes.h"

QvFile::QvFile() = default;

QvFile::~QvFile() {
    if (mFile != nullptr) fclose(mFile);
}

// May be called again on the same object: the earlier file is closed and a line still waiting to
// be given back is dropped before the new open.
int QvFile::Init(const char* path, const char* mode) {
    if (mFile != nullptr) {
        fclose(mFile);
        mFile = nullptr;
    }
    mHaveLast = mPending = false;
    mEmpty = true;
    mError = 0;
    if (path == nullptr || mode == nullptr || (mFile = fopen(path, mode)) == nullptr) {
        mError = 1;
        return -1;
    }
    struct stat st;
    if (fstat(fileno(mFile), &st) != 0) {
        mError = 1;
        return -1;
    }
    mEmpty = st.st_size == 0;
    return 0;
}

int QvFile::GetIOExceptionStatus() const { return mError; }

bool QvFile::IsEmpty() const { return mEmpty; }

bool QvFile::IsEOF() {
    if (mPending) return false;
    if (mFile == nullptr) return true;
    // Peeks one byte, because stdio marks the end of a file only after a read has hit it.
    int c = fgetc(mFile);
    if (c == EOF) return true;
    ungetc(c, mFile);
    return false;
}

int QvFile::NextRow(std::string& line) {
    if (mPending) {
        mPending = false;
        line = mLast;
        return 0;
    }
    if (mFile == nullptr) return -1;
    std::string out;
    int c;
    bool any = false;
    while ((c = fgetc(mFile)) != EOF) {
        any = true;
        if (c == '\n') break;
        out.push_back(static_cast<char>(c));
    }
    if (ferror(mFile)) mError = 1;
    // Separates an empty line from the end: a lone "\n" sets any and returns "", while no byte at
    // all returns -1.
    if (!any) return -1;
    if (!out.empty() && out.back() == '\r') out.pop_back();
    mLast = out;
    mHaveLast = true;
    line = std::move(out);
    return 0;
}

int QvFile::RollBack() {
    // mLast survives the second delivery, so after NextRow the same line can be given back again.
    if (!mHaveLast || mPending) return -1;
    mPending = true;
    return 0;
}

bool IsBlank(const char* text) {
    if (text == nullptr) return true;
    for (const char* p = text; *p != '\0'; ++p) {
        // The cast keeps bytes above 127 from reaching isspace as negative values, which is
        // undefined.
        if (!isspace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

bool IsBlank(const std::string& text) { return IsBlank(text.c_str()); }
