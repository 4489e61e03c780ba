// Glyphs of the text renderer kept between draws: each entry is a glyph as the layout loads it
// (outline after FT_Load_Glyph, stroked for the hollow and embolden draw types), its advance and
// pixel control box, and the bitmap that rendering it at the origin gives. Rendering a cached
// outline at a whole-pixel origin gives the same pixels moved by that origin, so a draw takes
// the bitmap from here instead of rasterising the glyph again.
//
// Entries are keyed by the face (a serial number given to each face when it is opened, never
// reused), the face's current scale and transform, the glyph index, the load flags and the
// stroke applied. Memory is bounded: the cache empties itself before a layout that could pass
// its limits. One renderer uses it, under that renderer's lock.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace android {

// Gives a newly opened face its serial number (faces without one are never cached).
void TagSubtitleFace(FT_Face face);
uint64_t SubtitleFaceSerial(FT_Face face);

struct SubtitleGlyphKey {
    uint64_t faceSerial = 0;
    FT_Fixed xScale = 0;
    FT_Fixed yScale = 0;
    FT_Fixed matrix[4] = {0x10000, 0, 0, 0x10000};
    uint32_t glyphIndex = 0;
    int32_t loadFlags = 0;
    int32_t stroke = 0;        // 0 none, 2 whole stroke (hollow), 3 outside border (embolden)
    int32_t strokeRadius = 0;  // 1/64 pixel
    bool operator==(const SubtitleGlyphKey& o) const;
};

struct SubtitleGlyphKeyHash {
    size_t operator()(const SubtitleGlyphKey& k) const;
};

struct SubtitleCachedGlyph {
    uint64_t id = 0;             // unique for the life of the cache
    FT_Glyph glyph = nullptr;    // as the layout loaded it
    FT_Pos advanceX = 0;         // the glyph slot's advance after loading (26.6)
    FT_BBox cbox = {};           // control box in whole pixels
    FT_BitmapGlyph bitmap = nullptr;  // rendered at the origin, made on first use
    bool bitmapTried = false;
    size_t bytes = 0;
};

class SubtitleGlyphCache {
public:
    static constexpr size_t kMaxEntries = 2048;
    static constexpr size_t kMaxBytes = 8u << 20;

    SubtitleGlyphCache() = default;
    ~SubtitleGlyphCache();
    SubtitleGlyphCache(const SubtitleGlyphCache&) = delete;
    SubtitleGlyphCache& operator=(const SubtitleGlyphCache&) = delete;

    // Key of a glyph of face as the face stands now; false when the face cannot be cached.
    static bool MakeKey(FT_Face face, uint32_t glyphIndex, int32_t loadFlags, int32_t stroke,
                        int32_t strokeRadius, SubtitleGlyphKey& key);

    const SubtitleCachedGlyph* Find(const SubtitleGlyphKey& key) const;
    // Takes glyph over; null (and the glyph released) when it cannot be kept.
    const SubtitleCachedGlyph* Insert(const SubtitleGlyphKey& key, FT_Glyph glyph,
                                      FT_Pos advanceX);
    // The glyph rendered (anti-aliased) at the origin; null when it cannot be rendered.
    FT_BitmapGlyph Bitmap(const SubtitleCachedGlyph* entry);

    // Makes room for `count` more entries: empties the cache when they could pass its limits.
    // Entries handed out stay valid until the next Reserve or Clear.
    void Reserve(size_t count);
    void Clear();
    size_t Size() const { return mEntries.size(); }
    size_t Bytes() const { return mBytes; }
    // Number of times the cache was emptied (for tests).
    uint64_t Generation() const { return mGeneration; }

private:
    std::unordered_map<SubtitleGlyphKey, std::unique_ptr<SubtitleCachedGlyph>,
                       SubtitleGlyphKeyHash>
            mEntries;
    size_t mBytes = 0;
    uint64_t mNextId = 1;
    uint64_t mGeneration = 0;
};

}  // namespace android
