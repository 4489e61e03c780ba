// Opens the subtitle font face on demand and keeps its size. LoadFace starts the FreeType library
// once, lets NewFace open the face if none counts as loaded, and then applies the requested size.
// SetFontPath only stores a path and drops the loaded flag, so the face itself changes at the next
// LoadFace. The caller owns the face slot; the path, the flags and the last good size live here.
#define LOG_TAG "LP_FONT_MGR"

#include "FontFaceManager.h"

#include <log/log.h>

#include <cstring>
#include <string>

#include <qv_strictc.h>
#include "SubtitleGlyphCache.h"
#include <yqplatform/pathroot.h>

namespace android {

const char* g_defaultFontFace = "/vendor/etc/fonts/NotoSerifCJK-Regular.ttc";

FontFaceManager::FontFaceManager(int instanceIndex) : mInstIndex(instanceIndex) {
    memset(mFontPath, 0, sizeof(mFontPath));
    strncpy_s(mFontPath, sizeof(mFontPath), g_defaultFontFace, strlen(g_defaultFontFace));
}

// FT_Done_FreeType also destroys faces still open in the library, so an owner that releases its
// own faces must do so before this destructor runs.
FontFaceManager::~FontFaceManager() {
    if (mLibInited && mLibrary != nullptr) {
        FT_Done_FreeType(mLibrary);
    }
    mLibrary = nullptr;
    mLibInited = false;
}

int FontFaceManager::SetFontPath(const char* path) {
    if (path == nullptr || strlen(path) > kFontPathMax - 1) {
        ALOGD("[%d][%s:%d]: set fontpath error", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    memset(mFontPath, 0, sizeof(mFontPath));
    strncpy_s(mFontPath, sizeof(mFontPath), path, strlen(path));
    mFaceLoaded = false;
    return 0;
}

// Truncates to fit: with len 8 at most 7 bytes are copied and the eighth holds the terminator.
int FontFaceManager::GetFontPath(char* buf, unsigned len) const {
    if (buf == nullptr || len == 0) {
        return -1;
    }
    size_t n = strnlen(mFontPath, sizeof(mFontPath));
    if (n > len - 1) {
        n = len - 1;
    }
    memcpy(buf, mFontPath, n);
    buf[n] = '\0';
    return 0;
}

int FontFaceManager::FtLibraryInit() {
    if (mLibInited) {
        return 0;
    }
    if (FT_Init_FreeType(&mLibrary) != 0) {
        ALOGE("[%d][%s:%d]: [LoadFace]FT_Init_FreeType failed", mInstIndex, __FUNCTION__, __LINE__);
        mLibrary = nullptr;
        return -1;
    }
    mLibInited = true;
    return 0;
}

int FontFaceManager::NewFace(int size, FT_Face& face) {
    // With a face loaded neither size nor the slot is looked at; LoadFace applies a new size
    // afterwards.
    if (mFaceLoaded) {
        return 0;
    }
    // The face of an earlier font path goes before the new one takes the slot.
    if (face != nullptr) {
        FT_Done_Face(face);
        face = nullptr;
    }
    ALOGD("[%d][%s:%d]: LoadFace(): loading %s", mInstIndex, __FUNCTION__, __LINE__, mFontPath);
    // A path that cannot be opened is overwritten with the default one, so GetFontPath then
    // reports the default and a retry needs another SetFontPath.
    if (FT_New_Face(mLibrary, yqplatform::SysPath(mFontPath).c_str(), 0, &face) != 0) {
        face = nullptr;
        memset(mFontPath, 0, sizeof(mFontPath));
        strncpy_s(mFontPath, sizeof(mFontPath), g_defaultFontFace, strlen(g_defaultFontFace));
        if (FT_New_Face(mLibrary, yqplatform::SysPath(mFontPath).c_str(), 0, &face) != 0) {
            face = nullptr;
            ALOGE("[%d][%s:%d]: try fontpath:%s, FT_New_Face failed", mInstIndex, __FUNCTION__,
                  __LINE__, mFontPath);
            return -1;
        }
    }
    TagSubtitleFace(face);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        ALOGE("[%d][%s:%d]: FT_Select_Charmap failed", mInstIndex, __FUNCTION__, __LINE__);
        FT_Done_Face(face);
        face = nullptr;
        return -1;
    }
    // A reopened face without a size of its own keeps the size the default face had.
    int applied = size != 0 ? size : mDefaultFaceSize;
    // Sizes are 26.6 fixed-point points: 25 becomes 1600, which at 96 dpi is 25 * 96 / 72, about
    // 33 pixels per em.
    if (FT_Set_Char_Size(face, applied * 64, applied * 64, 96, 96) != 0) {
        ALOGE("[%d][%s:%d]: FT_Set_Char_Size failed", mInstIndex, __FUNCTION__, __LINE__);
        FT_Done_Face(face);
        face = nullptr;
        return -1;
    }
    mDefaultFaceSize = applied;
    mSizeApplied = true;
    mFaceLoaded = true;
    return 0;
}

// Size 0 means "keep the current size". It succeeds only while the last sizing worked; after a
// failed one, a non-zero size or a reopened face is needed first.
int FontFaceManager::LoadFace(int size, FT_Face& face) {
    if (FtLibraryInit() != 0 || NewFace(size, face) != 0) {
        return -1;
    }
    if (size != 0) {
        if (face == nullptr || FT_Set_Char_Size(face, size * 64, size * 64, 96, 96) != 0) {
            ALOGD("[%d][%s:%d]: FT_Set_Char_Size failed", mInstIndex, __FUNCTION__, __LINE__);
            mSizeApplied = false;
            return -1;
        }
        mDefaultFaceSize = size;
        ALOGD("[%d][%s:%d]: LoadFace Successed, fontSize:%d", mInstIndex, __FUNCTION__, __LINE__,
              size);
        mSizeApplied = true;
        return 0;
    }
    if (!mSizeApplied) {
        ALOGD("[%d][%s:%d]: Loading face failed", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    return 0;
}

int FontFaceManager::GetFtLibraryHandle(FT_Library* library) const {
    if (library == nullptr) {
        return -1;
    }
    *library = mLibrary;
    return 0;
}

}  // namespace android
