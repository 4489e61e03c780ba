// Owner of one FreeType library and of the default face (face slot 0) of a subtitle manager.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <utils/RefBase.h>

namespace android {

extern const char* g_defaultFontFace;

constexpr unsigned kFontPathMax = 1024;

class FontFaceManager : public RefBase {
public:
    explicit FontFaceManager(int instanceIndex);
    ~FontFaceManager() override;

    int SetFontPath(const char* path);
    int GetFontPath(char* buf, unsigned len) const;
    int FtLibraryInit();
    // Opens the font path into face (face slot 0) unless the default face is loaded already.
    int NewFace(int size, FT_Face& face);
    // Loads the default face when needed, then applies size (0: keep the current size).
    int LoadFace(int size, FT_Face& face);
    int GetFtLibraryHandle(FT_Library* library) const;
    // Marks the default face for reopening at the next draw.
    void ReloadDefaultFace() { mFaceLoaded = false; }

protected:
    int mInstIndex;

private:
    bool mFaceLoaded = false;
    char mFontPath[kFontPathMax];
    bool mLibInited = false;
    bool mSizeApplied = false;
    // Size last applied to the default face, used when it is reopened without a size.
    int mDefaultFaceSize = 0;
    FT_Library mLibrary = nullptr;
};

}  // namespace android
