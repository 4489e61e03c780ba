// PNG decoding of the boot video's views: any file either decodes to RGBA8 of its stated size
// or fails cleanly.
//
// libpng itself is not instrumented, so two things carry the fuzzer past its first checks:
// - a structure-aware mutator: it works on the chunks (their data, the header fields, the
//   inflated image data, their order) and writes every chunk back with a correct CRC, so that
//   mutations reach the decoder instead of failing the checksum;
// - feedback from the decoder's outcome: the error libpng reported (through the program's
//   log), the decoded size and the header's colour type, depth and interlace feed extra
//   counters, so that an input that makes libpng fail in a new way, or succeed on a new kind of
//   image, is kept.
// The seeds (corpus/, written by make_seeds.py) are small valid images of every colour type and
// depth, interlaced or not, with and without transparency.
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <android/log.h>

#include "BootvideoViews.h"

// libFuzzer's byte mutations (absent where the target replays inputs without libFuzzer; the
// mutator is not called there).
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

namespace {

// ------------------------------------------------------------------------------ feedback

constexpr size_t kCounters = 4096;
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t gCounters[kCounters];

uint32_t Hash(const char* s, size_t n, uint32_t h = 2166136261u) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(s[i])) * 16777619u;
    return h;
}

void Feature(uint32_t kind, uint32_t value) {
    uint32_t h = Hash(reinterpret_cast<const char*>(&value), sizeof(value), kind * 2654435761u);
    uint8_t& c = gCounters[h % kCounters];
    if (c < 255) ++c;
}

int Log2(long v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

std::string gPath;

// The decoder's messages: libpng's error text, the stated size, the refusals.
void Logged(const struct __android_logger_data*, const char* message) {
    if (message == nullptr) return;
    const char* libpng = strstr(message, "libpng error: ");
    if (libpng != nullptr) {
        libpng += strlen("libpng error: ");
        Feature(1, Hash(libpng, strlen(libpng)));
        return;
    }
    const char* is = strstr(message, ") is ");
    long w = 0, h = 0;
    if (is != nullptr && sscanf(is, ") is %ld * %ld", &w, &h) == 2) {
        Feature(2, static_cast<uint32_t>(Log2(w) * 64 + Log2(h)));
        return;
    }
    // Any other message, without the path it names.
    std::string text(message);
    size_t at = text.find(gPath);
    if (at != std::string::npos) text.erase(at, gPath.size());
    Feature(3, Hash(text.data(), text.size()));
}

// ------------------------------------------------------------------------------- chunks

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct Chunk {
    char type[4];
    std::vector<uint8_t> data;
    bool keepCrc = false;
    uint32_t crc = 0;  // the CRC as read, when keepCrc
};

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The chunks after the signature; bytes that do not make a whole chunk go to `tail`.
bool Parse(const uint8_t* data, size_t size, std::vector<Chunk>& chunks, std::vector<uint8_t>& tail) {
    if (size < 8 || memcmp(data, kSignature, 8) != 0) return false;
    size_t pos = 8;
    while (pos + 12 <= size) {
        uint32_t length = Be32(data + pos);
        if (length > size - pos - 12) break;
        Chunk c;
        memcpy(c.type, data + pos + 4, 4);
        c.data.assign(data + pos + 8, data + pos + 8 + length);
        c.crc = Be32(data + pos + 8 + length);
        chunks.push_back(std::move(c));
        pos += 12 + length;
    }
    tail.assign(data + pos, data + size);
    return true;
}

std::vector<uint8_t> Write(const std::vector<Chunk>& chunks, const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    for (const Chunk& c : chunks) {
        PutBe32(out, static_cast<uint32_t>(c.data.size()));
        size_t typeAt = out.size();
        out.insert(out.end(), c.type, c.type + 4);
        out.insert(out.end(), c.data.begin(), c.data.end());
        uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + c.data.size()));
        PutBe32(out, c.keepCrc ? c.crc : static_cast<uint32_t>(crc));
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

bool Is(const Chunk& c, const char* type) { return memcmp(c.type, type, 4) == 0; }

// Mutates `bytes` in place with libFuzzer's byte mutations, within `limit` bytes.
void MutateBytes(std::vector<uint8_t>& bytes, size_t limit) {
    size_t size = bytes.size();
    bytes.resize(std::max(limit, size) + 1);
    size = LLVMFuzzerMutate(bytes.data(), size, limit);
    bytes.resize(size);
}

// The image data inflated (at most 1 MiB; what a broken stream gave up to its fault), or false.
bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    constexpr size_t kLimit = 1u << 20;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    out.clear();
    uint8_t buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() < kLimit) {
        z.next_out = buffer;
        z.avail_out = static_cast<uInt>(std::min(sizeof(buffer), kLimit - out.size()));
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
        if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) break;
    }
    inflateEnd(&z);
    return !out.empty() || rc == Z_STREAM_END;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in, int level) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

const char* const kAncillary[] = {"tRNS", "PLTE", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT",
                                  "bKGD", "hIST", "pHYs", "tIME", "tEXt", "zTXt", "iTXt",
                                  "sPLT", "oFFs", "sCAL", "eXIf", "IDAT", "IEND"};

void MutateChunks(std::vector<Chunk>& chunks, std::minstd_rand& rng, size_t maxSize) {
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    if (chunks.empty()) {
        Chunk ihdr;
        memcpy(ihdr.type, "IHDR", 4);
        ihdr.data.assign(13, 0);
        chunks.push_back(ihdr);
    }
    switch (pick(6)) {
        case 0: {  // one chunk's data
            Chunk& c = chunks[pick(chunks.size())];
            MutateBytes(c.data, std::min<size_t>(maxSize, 1 << 16));
            break;
        }
        case 1: {  // the header's fields
            for (Chunk& c : chunks) {
                if (!Is(c, "IHDR")) continue;
                c.data.resize(13);
                static const uint32_t kSides[] = {1, 2, 3, 7, 8, 9, 16, 33, 255, 8192, 8193, 0};
                const int field = static_cast<int>(pick(6));
                if (field == 0 || field == 1) {
                    uint32_t v = pick(16) == 0 ? kSides[pick(12)] : 1 + pick(64);
                    uint8_t* p = c.data.data() + 4 * field;
                    p[0] = static_cast<uint8_t>(v >> 24);
                    p[1] = static_cast<uint8_t>(v >> 16);
                    p[2] = static_cast<uint8_t>(v >> 8);
                    p[3] = static_cast<uint8_t>(v);
                } else if (field == 2) {
                    static const uint8_t kDepths[] = {1, 2, 4, 8, 16, 3, 0};
                    c.data[8] = kDepths[pick(7)];
                } else if (field == 3) {
                    static const uint8_t kTypes[] = {0, 2, 3, 4, 6, 1, 7};
                    c.data[9] = kTypes[pick(7)];
                } else if (field == 4) {
                    c.data[12] = static_cast<uint8_t>(pick(3));
                } else {
                    c.data[10 + pick(2)] = static_cast<uint8_t>(pick(2));
                }
                break;
            }
            break;
        }
        case 2: {  // the inflated image data, deflated again into one or two chunks
            std::vector<uint8_t> packed;
            size_t first = chunks.size();
            for (size_t i = 0; i < chunks.size(); ++i) {
                if (!Is(chunks[i], "IDAT")) continue;
                if (first == chunks.size()) first = i;
                packed.insert(packed.end(), chunks[i].data.begin(), chunks[i].data.end());
            }
            std::vector<uint8_t> raw;
            if (!Inflate(packed, raw)) raw.clear();
            MutateBytes(raw, std::min<size_t>(1u << 20, raw.size() * 2 + 64));
            std::vector<uint8_t> again = Deflate(raw, static_cast<int>(pick(10)));
            chunks.erase(std::remove_if(chunks.begin(), chunks.end(),
                                        [](const Chunk& c) { return Is(c, "IDAT"); }),
                         chunks.end());
            if (first > chunks.size()) first = chunks.size();
            size_t split = again.size() > 1 && pick(2) ? again.size() / 2 : again.size();
            Chunk a, b;
            memcpy(a.type, "IDAT", 4);
            memcpy(b.type, "IDAT", 4);
            a.data.assign(again.begin(), again.begin() + static_cast<long>(split));
            b.data.assign(again.begin() + static_cast<long>(split), again.end());
            chunks.insert(chunks.begin() + static_cast<long>(first), a);
            if (!b.data.empty()) chunks.insert(chunks.begin() + static_cast<long>(first) + 1, b);
            break;
        }
        case 3: {  // a chunk removed, repeated or moved
            size_t i = pick(chunks.size());
            size_t how = pick(3);
            if (how == 0 && chunks.size() > 1) {
                chunks.erase(chunks.begin() + static_cast<long>(i));
            } else if (how == 1) {
                chunks.insert(chunks.begin() + static_cast<long>(pick(chunks.size() + 1)), chunks[i]);
            } else {
                std::swap(chunks[i], chunks[pick(chunks.size())]);
            }
            break;
        }
        case 4: {  // a chunk of a known kind inserted
            Chunk c;
            memcpy(c.type, kAncillary[pick(sizeof(kAncillary) / sizeof(kAncillary[0]))], 4);
            c.data.resize(pick(48));
            for (uint8_t& b : c.data) b = static_cast<uint8_t>(rng());
            chunks.insert(chunks.begin() + static_cast<long>(1 + pick(chunks.size())), c);
            break;
        }
        default:  // a checksum left wrong
            chunks[pick(chunks.size())].keepCrc = true;
            chunks[pick(chunks.size())].crc = static_cast<uint32_t>(rng());
            break;
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
    std::minstd_rand rng(seed);
    std::vector<Chunk> chunks;
    std::vector<uint8_t> tail;
    if (rng() % 16 == 0 || !Parse(data, size, chunks, tail)) {
        return LLVMFuzzerMutate(data, size, maxSize);  // plain bytes, signature and all
    }
    MutateChunks(chunks, rng, maxSize);
    if (rng() % 8 == 0) MutateBytes(tail, 64);
    std::vector<uint8_t> out = Write(chunks, tail);
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    memcpy(data, out.data(), out.size());
    return out.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/bootvideo_png_fuzz_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    gPath = name;
    atexit([] { unlink(gPath.c_str()); });
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(Logged);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gPath.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    FILE* f = fopen(gPath.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    TagQuibBitmapInfo bitmap{};
    const bool decoded = BaseView::DecodePNG(bitmap, gPath);
    // The header as stated: colour type, depth and interlace, with the outcome.
    if (size >= 8 + 8 + 13 && memcmp(data + 12, "IHDR", 4) == 0) {
        Feature(4, static_cast<uint32_t>(data[24]) << 16 | static_cast<uint32_t>(data[25]) << 8 |
                       static_cast<uint32_t>(data[28]) << 1 | (decoded ? 1 : 0));
    }
    if (decoded) {
        if (bitmap.format != 9 || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > 8192 ||
            bitmap.height > 8192)
            abort();
        // Touch the last pixel: the buffer must hold width x height x 4 bytes.
        volatile uint8_t last = static_cast<uint8_t*>(
            bitmap.pBits)[static_cast<size_t>(bitmap.width) * bitmap.height * 4 - 1];
        (void)last;
        free(bitmap.pBits);
    }
    return 0;
}
