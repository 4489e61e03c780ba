#define LOG_TAG "LP_SUB"

#include "SubtitleGlyphCache.h"

#include <log/log.h>

#include <atomic>
#include <cstring>
#include <new>

namespace android {

namespace {
std::atomic<uint64_t> g_nextFaceSerial{1};

size_t OutlineBytes(FT_Glyph glyph) {
    if (glyph != nullptr && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& o = reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        return sizeof(FT_OutlineGlyphRec) + static_cast<size_t>(o.n_points) * (sizeof(FT_Vector) + 1) +
               static_cast<size_t>(o.n_contours) * sizeof(short);
    }
    return sizeof(FT_BitmapGlyphRec);
}

size_t BitmapBytes(FT_BitmapGlyph bitmap) {
    if (bitmap == nullptr) {
        return 0;
    }
    const int pitch = bitmap->bitmap.pitch < 0 ? -bitmap->bitmap.pitch : bitmap->bitmap.pitch;
    return sizeof(FT_BitmapGlyphRec) + static_cast<size_t>(pitch) * bitmap->bitmap.rows;
}
}  // namespace

void TagSubtitleFace(FT_Face face) {
    if (face != nullptr) {
        face->generic.data = reinterpret_cast<void*>(
                static_cast<uintptr_t>(g_nextFaceSerial.fetch_add(1, std::memory_order_relaxed)));
        face->generic.finalizer = nullptr;
    }
}

uint64_t SubtitleFaceSerial(FT_Face face) {
    if (face == nullptr || face->generic.finalizer != nullptr) {
        return 0;
    }
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(face->generic.data));
}

bool SubtitleGlyphKey::operator==(const SubtitleGlyphKey& o) const {
    return faceSerial == o.faceSerial && xScale == o.xScale && yScale == o.yScale &&
           matrix[0] == o.matrix[0] && matrix[1] == o.matrix[1] && matrix[2] == o.matrix[2] &&
           matrix[3] == o.matrix[3] && glyphIndex == o.glyphIndex && loadFlags == o.loadFlags &&
           stroke == o.stroke && strokeRadius == o.strokeRadius;
}

size_t SubtitleGlyphKeyHash::operator()(const SubtitleGlyphKey& k) const {
    uint64_t h = k.faceSerial * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(static_cast<uint64_t>(k.xScale));
    mix(static_cast<uint64_t>(k.yScale));
    for (FT_Fixed m : k.matrix) {
        mix(static_cast<uint64_t>(m));
    }
    mix(k.glyphIndex);
    mix(static_cast<uint64_t>(static_cast<uint32_t>(k.loadFlags)));
    mix(static_cast<uint64_t>(k.stroke) << 32 | static_cast<uint32_t>(k.strokeRadius));
    return static_cast<size_t>(h ^ (h >> 29));
}

SubtitleGlyphCache::~SubtitleGlyphCache() { Clear(); }

bool SubtitleGlyphCache::MakeKey(FT_Face face, uint32_t glyphIndex, int32_t loadFlags,
                                 int32_t stroke, int32_t strokeRadius, SubtitleGlyphKey& key) {
    const uint64_t serial = SubtitleFaceSerial(face);
    if (serial == 0 || face->size == nullptr) {
        return false;
    }
    key = SubtitleGlyphKey{};
    key.faceSerial = serial;
    key.xScale = face->size->metrics.x_scale;
    key.yScale = face->size->metrics.y_scale;
    FT_Matrix matrix;
    FT_Vector delta;
    FT_Get_Transform(face, &matrix, &delta);
    if (delta.x != 0 || delta.y != 0) {
        return false;
    }
    key.matrix[0] = matrix.xx;
    key.matrix[1] = matrix.xy;
    key.matrix[2] = matrix.yx;
    key.matrix[3] = matrix.yy;
    key.glyphIndex = glyphIndex;
    key.loadFlags = loadFlags;
    key.stroke = stroke;
    key.strokeRadius = stroke != 0 ? strokeRadius : 0;
    return true;
}

const SubtitleCachedGlyph* SubtitleGlyphCache::Find(const SubtitleGlyphKey& key) const {
    auto it = mEntries.find(key);
    return it == mEntries.end() ? nullptr : it->second.get();
}

const SubtitleCachedGlyph* SubtitleGlyphCache::Insert(const SubtitleGlyphKey& key, FT_Glyph glyph,
                                                      FT_Pos advanceX) {
    if (glyph == nullptr) {
        return nullptr;
    }
    std::unique_ptr<SubtitleCachedGlyph> entry(new (std::nothrow) SubtitleCachedGlyph);
    if (entry == nullptr) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    entry->id = mNextId++;
    entry->glyph = glyph;
    entry->advanceX = advanceX;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &entry->cbox);
    entry->bytes = sizeof(SubtitleCachedGlyph) + OutlineBytes(glyph);
    SubtitleCachedGlyph* raw = entry.get();
    auto [it, inserted] = mEntries.try_emplace(key, nullptr);
    if (!inserted) {
        // Already there (the caller did not look first): keep the older entry.
        FT_Done_Glyph(glyph);
        entry->glyph = nullptr;
        return it->second.get();
    }
    it->second = std::move(entry);
    mBytes += raw->bytes;
    return raw;
}

FT_BitmapGlyph SubtitleGlyphCache::Bitmap(const SubtitleCachedGlyph* constEntry) {
    if (constEntry == nullptr) {
        return nullptr;
    }
    // Entries are owned here; the const handle only keeps callers from changing them.
    auto* entry = const_cast<SubtitleCachedGlyph*>(constEntry);
    if (!entry->bitmapTried) {
        entry->bitmapTried = true;
        FT_Glyph copy = nullptr;
        if (entry->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
            FT_Glyph_Copy(entry->glyph, &copy) == 0) {
            FT_Vector origin{0, 0};
            if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, &origin, 1) == 0) {
                entry->bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
                const size_t bytes = BitmapBytes(entry->bitmap);
                entry->bytes += bytes;
                mBytes += bytes;
            } else {
                FT_Done_Glyph(copy);
            }
        }
    }
    return entry->bitmap;
}

void SubtitleGlyphCache::Reserve(size_t count) {
    if (mEntries.size() + count > kMaxEntries || mBytes > kMaxBytes) {
        Clear();
    }
}

void SubtitleGlyphCache::Clear() {
    for (auto& kv : mEntries) {
        SubtitleCachedGlyph* e = kv.second.get();
        if (e->glyph != nullptr) {
            FT_Done_Glyph(e->glyph);
        }
        if (e->bitmap != nullptr) {
            FT_Done_Glyph(reinterpret_cast<FT_Glyph>(e->bitmap));
        }
    }
    mEntries.clear();
    mBytes = 0;
    ++mGeneration;
}

}  // namespace android
