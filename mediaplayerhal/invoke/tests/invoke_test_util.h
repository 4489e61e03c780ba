// Request and reply words of the invoke tests: a request is built from them, and a reply must
// equal the bytes built from the expected words (so nothing is missing and nothing is left).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <utils/String16.h>

namespace invoketest {

struct Word {
    enum Kind { I32, U32, U64, STR16 } kind;
    int64_t value;
    std::string text;
};

inline Word I(int64_t v) { return {Word::I32, v, {}}; }
inline Word U(uint32_t v) { return {Word::U32, v, {}}; }
inline Word U64(uint64_t v) { return {Word::U64, static_cast<int64_t>(v), {}}; }
inline Word S(const std::string& s) { return {Word::STR16, 0, s}; }

inline std::vector<uint8_t> Bytes(const std::vector<Word>& words) {
    android::Parcel p;
    for (const Word& w : words) {
        switch (w.kind) {
            case Word::I32: p.writeInt32(static_cast<int32_t>(w.value)); break;
            case Word::U32: p.writeUint32(static_cast<uint32_t>(w.value)); break;
            case Word::U64: p.writeUint64(static_cast<uint64_t>(w.value)); break;
            case Word::STR16: p.writeString16(android::String16(w.text.c_str())); break;
        }
    }
    return std::vector<uint8_t>(p.data(), p.data() + p.dataSize());
}

inline std::vector<uint8_t> Bytes(const android::Parcel& p) {
    return std::vector<uint8_t>(p.data(), p.data() + p.dataSize());
}

}  // namespace invoketest

#include <cstring>
#include <memory>

#include <lqfake/lqfake.h>

#include "lq_svr_player.h"

namespace invoketest {

// A middleware player of the stand-in with the media of url set (the file described for it).
inline uint32_t MiddlewarePlayer(const char* url = "/media/a.mp4") {
    uint32_t handle = 0;
    if (LQ_SVR_PLAYER_Create(nullptr, &handle) != 0) return 0;
    auto media = std::make_unique<lqSVR_PLAYER_MEDIA_S>();
    std::memset(media.get(), 0, sizeof(*media));
    std::snprintf(media->aszUrl, sizeof(media->aszUrl), "%s", url);
    if (LQ_SVR_PLAYER_SetMedia(handle, LQ_SVR_PLAYER_MEDIA_STREAMFILE, media.get()) != 0) return 0;
    lqfake::ClearCalls();
    return handle;
}

}  // namespace invoketest
