#define LOG_TAG "LP_SUB"

#include "SubtitleBase.h"

#include <log/log.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "FontLibManager.h"
#include "SubtitleGlyphCache.h"

#include <yqplatform/pathroot.h>

namespace android {

namespace {
constexpr FT_Int32 kLoadFlags = FT_LOAD_FORCE_AUTOHINT;  // 32
// Same bit as FreeType's kerning face flag; the lookups test it to fill hasKerning.
constexpr long kKerningFlag = 0x40;
// Caps the memory spent on remembering characters that no font has.
constexpr size_t kMissingCodesMax = 256;
}  // namespace

int SubMin(int a, int b) { return a < b ? a : b; }
int SubMax(int a, int b) { return a > b ? a : b; }
// The shift count wraps at 32, so a count of 32 shifts by 0. Negative values round down: -96
// shifted by 6 gives -2, not -1.
long LongRightShift(long value, int n) { return value >> (static_cast<unsigned>(n) % 32u); }

SubtitleBase::SubtitleBase(int instanceIndex, uint8_t* drawBuffer)
    : mDrawBuffer(drawBuffer), mInstIndex(instanceIndex) {}

SubtitleBase::~SubtitleBase() = default;

void SubtitleBase::UpdateWinInfo(int width, int height) {
    mWinWidth = width;
    mWinHeight = height;
}

// Clearing mPosFlag makes alignment replace an explicit position; SetSubPlace and SetHorizontal
// set the flag again, while SetVertical leaves it as it is.
void SubtitleBase::SetAlignment(int alignment) {
    mAlignment = alignment;
    mPosFlag = false;
}

void SubtitleBase::SetSubPlace(int horizontal, int bottom) {
    mHorizontal = horizontal;
    mBottomPos = bottom;
    mPosFlag = true;
}

void SubtitleBase::SetHorizontal(int horizontal) {
    mHorizontal = horizontal;
    mPosFlag = true;
}

void SubtitleBase::SetVertical(int bottom) { mBottomPos = bottom; }

// The limits come from the last UpdateWinInfo, so the window size must be set first. With a 1920
// wide window startX may be 0 to 960. A rejected call changes nothing; an accepted one overwrites
// the same mBottomPos that SetSubPlace and SetVertical write.
int SubtitleBase::SetBorder(int startX, int bottom) {
    if (startX < 0 || bottom < 0 || startX > mWinWidth / 2 || bottom > mWinHeight) {
        return -1;
    }
    mBorderStartX = startX;
    mBottomPos = bottom;
    return 0;
}

void SubtitleBase::DrawBitmap(FT_BitmapGlyph bitmapGlyph, uint8_t* canvas, size_t canvasSize,
                              bool shadow, int rowLength) const {
    if (bitmapGlyph == nullptr || canvas == nullptr || rowLength <= 0) {
        return;
    }
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    if (bitmap.buffer == nullptr) {
        return;
    }
    const int pitch = bitmap.pitch;
    // Columns inside the row, clipped once per bitmap; rows inside the window.
    const long left = bitmapGlyph->left;
    const long c0 = std::max(0L, -left);
    const long c1 = std::min(static_cast<long>(bitmap.width), static_cast<long>(rowLength) - left);
    if (c0 >= c1) {
        return;
    }
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const long y = static_cast<long>(bitmapGlyph->top) + r;
        if (y < 0 || y >= mWinHeight) {
            continue;
        }
        const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(rowLength);
        if (rowStart >= canvasSize) {
            continue;
        }
        // Rows are stepped by the pitch in both passes; nothing is written past the canvas.
        const long room = static_cast<long>(std::min<size_t>(canvasSize - rowStart,
                                                              static_cast<size_t>(LONG_MAX)));
        const long end = std::min(c1, room - left);
        if (end <= c0) {
            continue;
        }
        const uint8_t* src = bitmap.buffer + static_cast<long>(r) * pitch + c0;
        uint8_t* dst = canvas + rowStart + static_cast<size_t>(left + c0);
        const long n = end - c0;
        if (shadow) {
            for (long c = 0; c < n; ++c) {
                dst[c] |= static_cast<uint8_t>((src[c] * 150) >> 8);
            }
        } else {
            // Eight bytes a step: the same bytes as or-ing them one by one.
            long c = 0;
            for (; c + 8 <= n; c += 8) {
                uint64_t a;
                uint64_t b;
                memcpy(&a, dst + c, sizeof(a));
                memcpy(&b, src + c, sizeof(b));
                a |= b;
                memcpy(dst + c, &a, sizeof(a));
            }
            for (; c < n; ++c) {
                dst[c] |= src[c];
            }
        }
    }
}

// The top byte is ignored: 0xFF102030 gives r 0x10, g 0x20 and b 0x30.
void SubtitleBase::SplitSubColorInfo(uint32_t color, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = (color >> 16) & 0xFF;
    g = (color >> 8) & 0xFF;
    b = color & 0xFF;
}

void SubtitleBase::SplitBkgroundColorInfo(uint32_t color, uint8_t& a, uint8_t& r, uint8_t& g,
                                          uint8_t& b) {
    a = (color >> 24) & 0xFF;
    r = (color >> 16) & 0xFF;
    g = (color >> 8) & 0xFF;
    b = color & 0xFF;
}

// On success the caller owns the returned glyph and must release it, since it is a copy
// independent of the face's slot. Pass needOutline when the glyph goes on to SetDrawHollow or
// SetDrawEmbolden.
int SubtitleBase::GetGlyph(FT_Face face, uint32_t glyphIndex, FT_Glyph* glyph, bool needOutline) {
    if (face == nullptr || glyph == nullptr) {
        return -1;
    }
    // Outlines are required by the stroker: embedded bitmap strikes are not used then.
    FT_Int32 flags = needOutline ? (kLoadFlags | FT_LOAD_NO_BITMAP) : kLoadFlags;
    if (FT_Load_Glyph(face, glyphIndex, flags) != 0) {
        return -1;
    }
    // Forbidding bitmaps does not guarantee an outline, so the format is checked before the
    // stroker relies on it.
    if (needOutline && face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        ALOGD("[%d][%s:%d]: chkOutline failed!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    if (FT_Get_Glyph(face->glyph, glyph) != 0) {
        *glyph = nullptr;
        return -1;
    }
    return 0;
}

// Both indices must belong to this face, as kerning pairs have no meaning across fonts. If the
// lookup fails, penX stays unchanged.
void SubtitleBase::UpdatePenxForKerning(FT_Face face, uint32_t previous, uint32_t current,
                                        int& penX) const {
    FT_Vector delta{};
    if (face != nullptr && FT_Get_Kerning(face, previous, current, FT_KERNING_DEFAULT, &delta) == 0) {
        // The kerning distance is in 1/64 pixel: -128 moves the pen 2 pixels left.
        penX += static_cast<int>(LongRightShift(delta.x, 6));
    }
}

// The transform stays on the face and affects each later glyph load until SetGlyphSlotNormal
// resets it.
void SubtitleBase::SetGlyphSlotItalic(FT_Face face) {
    if (face == nullptr) {
        return;
    }
    FT_Matrix matrix;
    matrix.xx = 0x10000;
    // A shear of 0.5 in 16.16 fixed point: a point 20 units above the baseline moves 10 to the
    // right, while the baseline stays put.
    matrix.xy = 0x8000;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    FT_Set_Transform(face, &matrix, nullptr);
    ALOGD("[%d][%s:%d]: SetGlyphSlotItalic", mInstIndex, __FUNCTION__, __LINE__);
}

void SubtitleBase::SetGlyphSlotNormal(FT_Face face) {
    if (face != nullptr) {
        FT_Set_Transform(face, nullptr, nullptr);
    }
}

// The caller owns the stroker and must free it with FT_Stroker_Done before the library is closed.
FT_Stroker SubtitleBase::CreateOutlineStroker(FT_Library library, int fontSize) {
    FT_Stroker stroker = nullptr;
    if (library == nullptr || FT_Stroker_New(library, &stroker) != 0) {
        return nullptr;
    }
    // The radius is in 1/64 pixel, so font size 40 gives 25, about 0.4 pixel on each side of the
    // outline.
    FT_Stroker_Set(stroker, (fontSize + 10) / 2, FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND,
                   0x20000);
    return stroker;
}

// Replaces the glyph with the stroked line along its contour, leaving the inside empty. The final
// argument makes FreeType destroy the old glyph on success, so other copies of that pointer become
// invalid.
int SubtitleBase::SetDrawHollow(FT_Glyph* glyph, FT_Stroker stroker) {
    if (glyph == nullptr || *glyph == nullptr || stroker == nullptr ||
        FT_Glyph_Stroke(glyph, stroker, 1) != 0) {
        ALOGD("[%d][%s:%d]: SetDrawHollow failed", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    return 0;
}

// Uses only the outer border of the stroke, so the shape stays filled and grows by the radius. The
// old glyph is destroyed on success here too.
int SubtitleBase::SetDrawEmbolden(FT_Glyph* glyph, FT_Stroker stroker) {
    if (glyph == nullptr || *glyph == nullptr || stroker == nullptr ||
        FT_Glyph_StrokeBorder(glyph, stroker, 0, 1) != 0) {
        ALOGD("[%d][%s:%d]: SetDrawEmbolden failed", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    return 0;
}

// Both ends are inclusive and clamped to the array's bounds. Released entries are set to null, so
// overlapping ranges or a repeated call do not free twice.
void SubtitleBase::DestoryGlyph(int first, int last, GlyphPos* glyphs) {
    if (glyphs == nullptr) {
        return;
    }
    first = std::max(first, 0);
    last = std::min(last, kSubTextMax - 1);
    for (int i = first; i <= last; ++i) {
        if (glyphs[i].glyph != nullptr) {
            FT_Done_Glyph(glyphs[i].glyph);
            glyphs[i].glyph = nullptr;
        }
    }
}

void SubtitleBase::InitFontFaceInfo(TagFontFaceInfo& info, FT_Library library, FT_Face* faces,
                                    int size) {
    info.library = library;
    info.faces = faces;
    info.size = size;
}

// Open faces come first because that search needs no file access. Outputs are filled in even when
// -1 is returned.
int SubtitleBase::TryGetGlyphIndex(TagFontFaceInfo& info, int& glyphIndex, uint8_t& hasKerning,
                                   uint32_t code, uint32_t& fontNumber) {
    if (TryGetGlyphIndexFromLoadedFace(info, glyphIndex, hasKerning, code, fontNumber) == 0 ||
        TryGetGlyphIndexFromUnloadedFace(info, glyphIndex, hasKerning, code, fontNumber) == 0) {
        return 0;
    }
    // Nowhere: the missing-glyph shape of slot 0.
    glyphIndex = 0;
    hasKerning = 0;
    fontNumber = 0;
    return -1;
}

// Slot order is priority: the lowest open slot with the character wins, and its number is the
// index into info.faces.
int SubtitleBase::TryGetGlyphIndexFromLoadedFace(TagFontFaceInfo& info, int& glyphIndex,
                                                 uint8_t& hasKerning, uint32_t code,
                                                 uint32_t& fontNumber) {
    if (info.faces == nullptr) {
        return -1;
    }
    const int slots = std::min(kFontLibMax, FontLibManager::GetFontLibNum());
    for (int s = 0; s < slots; ++s) {
        FT_Face face = info.faces[s];
        if (face == nullptr) {
            continue;
        }
        FT_UInt index = FT_Get_Char_Index(face, code);
        // FreeType returns index 0 for a character the font lacks.
        if (index != 0) {
            glyphIndex = static_cast<int>(index);
            fontNumber = static_cast<uint32_t>(s);
            hasKerning = (face->face_flags & kKerningFlag) != 0 ? 1 : 0;
            return 0;
        }
    }
    return -1;
}

// Skips open faces, so it relies on TryGetGlyphIndexFromLoadedFace having searched them already;
// otherwise a code could be recorded as missing although an open face has it.
int SubtitleBase::TryGetGlyphIndexFromUnloadedFace(TagFontFaceInfo& info, int& glyphIndex,
                                                   uint8_t& hasKerning, uint32_t code,
                                                   uint32_t& fontNumber) {
    if (info.faces == nullptr || info.library == nullptr) {
        return -1;
    }
    // A new generation means the font list changed, so earlier misses may no longer hold.
    if (mMissingGeneration != FontLibManager::GetGeneration()) {
        mMissingCodes.clear();
        mMissingGeneration = FontLibManager::GetGeneration();
    }
    if (mMissingCodes.count(code) != 0) {
        return -1;
    }
    bool everyFontChecked = true;
    const int slots = std::min(kFontLibMax, FontLibManager::GetFontLibNum());
    for (int s = 0; s < slots; ++s) {
        if (info.faces[s] != nullptr) {
            continue;
        }
        const char* path = FontLibManager::GetOneFontLib(s);
        if (path == nullptr) {
            ALOGI("[%d][%s:%d]: getOneFontLib failed, index:%d", mInstIndex, __FUNCTION__, __LINE__,
                  s);
            continue;
        }
        ++mFallbackOpens;
        if (LoadFtFace(info.library, info.faces[s], path, info.size) != 0) {
            ALOGI("[%d][%s:%d]: LoadFtFace failed to load font %s.", mInstIndex, __FUNCTION__,
                  __LINE__, path);
            // A font that failed to load was not searched, so the code must not be remembered as
            // missing; the next lookup tries again.
            everyFontChecked = false;
            continue;
        }
        FT_UInt index = FT_Get_Char_Index(info.faces[s], code);
        if (index != 0) {
            glyphIndex = static_cast<int>(index);
            fontNumber = static_cast<uint32_t>(s);
            hasKerning = (info.faces[s]->face_flags & kKerningFlag) != 0 ? 1 : 0;
            // The face stays open in its slot, so later lookups find it without touching the file.
            return 0;
        }
        // Fonts without the character are closed at once, keeping just useful ones open and the
        // slot null for later searches.
        UnloadFtFace(info.faces[s]);
    }
    // Every font of the list lacks it: later texts need not open them again for it (line ends
    // and characters no font has would otherwise open every file on every draw).
    if (everyFontChecked && mMissingCodes.size() < kMissingCodesMax) {
        mMissingCodes.insert(code);
    }
    return -1;
}

int SubtitleBase::LoadFtFace(FT_Library library, FT_Face& face, const char* path, int size) {
    if (library == nullptr || path == nullptr || path[0] == '\0' || face != nullptr) {
        ALOGW("[%d][%s:%d]: invalide parameters.", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    FT_Error error = FT_New_Face(library, yqplatform::SysPath(path).c_str(), 0, &face);
    if (error != 0) {
        ALOGE("[%d][%s:%d]: error:%d, failed to load %s", mInstIndex, __FUNCTION__, __LINE__, error,
              path);
        face = nullptr;
        return -1;
    }
    TagSubtitleFace(face);
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        ALOGE("[%d][%s:%d]: error:%d, failed to select charmap.", mInstIndex, __FUNCTION__, __LINE__,
              error);
        UnloadFtFace(face);
        return -1;
    }
    error = FT_Set_Char_Size(face, size * 64, size * 64, 96, 96);
    if (error != 0) {
        ALOGE("[%d][%s:%d]: error:%d, failed to set char size.", mInstIndex, __FUNCTION__, __LINE__,
              error);
        UnloadFtFace(face);
        return -1;
    }
    return 0;
}

void SubtitleBase::UnloadFtFace(FT_Face& face) {
    if (face != nullptr) {
        FT_Done_Face(face);
        face = nullptr;
        ALOGD("[%d][%s:%d]: success", mInstIndex, __FUNCTION__, __LINE__);
    }
}

}  // namespace android
