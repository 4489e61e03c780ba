// Charset manager stand-in: code type detection and iconv conversion through g_stCharsetMgr_s.
#include <dlfcn.h>
#include <iconv.h>

#include <atomic>
#include <cerrno>

#include "lqfake/standin.h"
#include "lq_charset_mgr.h"
#include "lqfake/subout.h"

namespace lqfake {
namespace {

// Implements a table of four charset operations plus library-level init, deinit and plug-in
// registration. Create hands out a tagged heap handle that the other operations check; Identify
// guesses a code type from the bytes, and Convert maps two such types to iconv names and converts
// in one step. The forced type, the counters and the loaded plug-in live in one state object
// guarded by its lock. Entry points go through detail::Enter first, so an injected result leaves
// that state untouched.
struct CharsetState {
    std::mutex lock;
    int32_t forced = LQ_CHARSET_CODETYPE_NONE;
    int32_t open = 0;
    int32_t initCount = 0;
    void* plugin = nullptr;
};

// Allocated on first use and not deleted, so it is usable during static initialisation and at
// process exit.
CharsetState& S() {
    static CharsetState* s = new CharsetState();
    return *s;
}

struct Handle {
    int magic = 0x43485253;
};

// The plug-in pointer is detached under the lock but closed after it is released, because dlclose
// can run the library's own exit code.
void ResetCharset() {
    void* plugin;
    {
        std::lock_guard<std::mutex> g(S().lock);
        S().forced = LQ_CHARSET_CODETYPE_NONE;
        S().open = 0;
        S().initCount = 0;
        plugin = S().plugin;
        S().plugin = nullptr;
    }
    if (plugin != nullptr) dlclose(plugin);
}

// Runs during static initialisation. Reset callbacks run in ascending order, so 30 places this one
// ahead of higher numbers.
const bool kRegistered = [] {
    detail::RegisterReset(30, ResetCharset);
    return true;
}();

// Null marks a type without an iconv name; Convert turns that into -1.
const char* IconvName(int32_t type) {
    switch (type) {
        case LQ_CHARSET_CODETYPE_ASCII: return "ASCII";
        case LQ_CHARSET_CODETYPE_UTF8: return "UTF-8";
        case LQ_CHARSET_CODETYPE_UTF16LE: return "UTF-16LE";
        case LQ_CHARSET_CODETYPE_UTF16BE: return "UTF-16BE";
        case LQ_CHARSET_CODETYPE_GBK: return "GBK";
        case LQ_CHARSET_CODETYPE_BIG5: return "BIG5";
        case LQ_CHARSET_CODETYPE_ISO8859_1: return "ISO-8859-1";
        case LQ_CHARSET_CODETYPE_WINDOWS1256: return "WINDOWS-1256";
        case LQ_CHARSET_CODETYPE_ISO8859_8: return "ISO-8859-8";
        case LQ_CHARSET_CODETYPE_SHIFT_JIS: return "SHIFT_JIS";
        case LQ_CHARSET_CODETYPE_EUC_KR: return "EUC-KR";
        case LQ_CHARSET_CODETYPE_WINDOWS1251: return "WINDOWS-1251";
        default: return nullptr;
    }
}

bool ValidUtf8(const uint8_t* s, int32_t n) {
    int32_t i = 0;
    while (i < n) {
        uint8_t c = s[i];
        // The high bits of the lead byte give the number of continuation bytes: 0xE4 & 0xF0 is
        // 0xE0, so two must follow. A stray continuation byte such as 0x80 yields -1.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // Lead bytes 0xC0 and 0xC1 could only encode values below 0x80, which already have a
        // one-byte form.
        if (extra < 0 || (extra == 1 && c < 0xC2)) return false;
        // Rejects a sequence cut off by the end of the buffer and keeps the loop below in range:
        // with n = 2, a three-byte lead at index 0 fails because 0 + 2 >= 2.
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

bool AllAscii(const uint8_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (s[i] >= 0x80) return false;
    }
    return true;
}

bool IsHandle(LQ_CHARSET_HANDLE h) { return h != nullptr && static_cast<Handle*>(h)->magic == 0x43485253; }

int32_t Create(LQ_CHARSET_HANDLE* ph, uint32_t flags) {
    if (auto r = detail::Enter(detail::MakeCall("charset_create", 0, {flags}))) return *r;
    if (ph == nullptr) return -1;
    *ph = new Handle();
    std::lock_guard<std::mutex> g(S().lock);
    ++S().open;
    return 0;
}

int32_t Destroy(LQ_CHARSET_HANDLE h) {
    if (auto r = detail::Enter(detail::MakeCall("charset_destroy", 0))) return *r;
    if (!IsHandle(h)) return -1;
    delete static_cast<Handle*>(h);
    std::lock_guard<std::mutex> g(S().lock);
    --S().open;
    return 0;
}

int32_t Identify(LQ_CHARSET_HANDLE h, const uint8_t* src, int32_t len, uint32_t flags, int32_t* type) {
    if (auto r = detail::Enter(detail::MakeCall("charset_identify", 0, {len, flags}, src, len > 0 ? len : 0))) return *r;
    if (!IsHandle(h) || src == nullptr || len <= 0 || type == nullptr) return -1;
    {
        std::lock_guard<std::mutex> g(S().lock);
        // A forced type wins over everything in the data, byte order marks included.
        if (S().forced != LQ_CHARSET_CODETYPE_NONE) {
            *type = S().forced;
            return 0;
        }
    }
    // Order matters: byte order marks are tested first, and ASCII before UTF-8 because pure ASCII
    // is also valid UTF-8. ISO-8859-1 is the fallback for whatever is left.
    if (len >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
        *type = LQ_CHARSET_CODETYPE_UTF16LE;
    } else if (len >= 2 && src[0] == 0xFE && src[1] == 0xFF) {
        *type = LQ_CHARSET_CODETYPE_UTF16BE;
    } else if (AllAscii(src, len)) {
        *type = LQ_CHARSET_CODETYPE_ASCII;
    } else if (ValidUtf8(src, len)) {
        *type = LQ_CHARSET_CODETYPE_UTF8;
    } else {
        *type = LQ_CHARSET_CODETYPE_ISO8859_1;
    }
    return 0;
}

int32_t Convert(LQ_CHARSET_HANDLE h, uint8_t* dst, int32_t* dstLen, const uint8_t* src, int32_t srcLen,
                int32_t from, int32_t to) {
    // A missing length pointer is logged as capacity -1.
    int64_t cap = dstLen != nullptr ? *dstLen : -1;
    if (auto r = detail::Enter(detail::MakeCall("charset_convert", 0, {srcLen, cap, from, to}, src,
                                                srcLen > 0 ? srcLen : 0))) {
        return *r;
    }
    if (!IsHandle(h) || dst == nullptr || dstLen == nullptr || *dstLen <= 0 || src == nullptr || srcLen < 0) return -1;
    const char* fromName = IconvName(from);
    const char* toName = IconvName(to);
    if (fromName == nullptr || toName == nullptr) return -1;
    iconv_t cd = iconv_open(toName, fromName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(src));
    size_t inLeft = static_cast<size_t>(srcLen);
    char* out = reinterpret_cast<char*>(dst);
    size_t outLeft = static_cast<size_t>(*dstLen);
    // Reports failure for invalid or truncated input and for a full output buffer. In those cases
    // dst may already hold partial output, while *dstLen keeps its old value.
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    int32_t written = *dstLen - static_cast<int32_t>(outLeft);
    if (rc == static_cast<size_t>(-1)) return -1;
    // The terminating zero is a bonus when a byte is left over; a result that fills the buffer
    // exactly has none, so callers must use *dstLen.
    if (outLeft > 0) dst[written] = 0;
    *dstLen = written;
    return 0;
}

}  // namespace

void CharsetForceIdentify(int32_t codeType) {
    std::lock_guard<std::mutex> g(S().lock);
    S().forced = codeType;
}

int32_t CharsetOpenHandles() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().open;
}

bool CharsetPluginLoaded() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().plugin != nullptr;
}

}  // namespace lqfake

using namespace lqfake;

extern "C" {

const LQ_CHARSET_MGR_S g_stCharsetMgr_s = {Create, Destroy, Identify, Convert};

int32_t LQ_CHARSET_Init(void) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_CHARSET_Init", 0))) return *r;
    std::lock_guard<std::mutex> g(S().lock);
    ++S().initCount;
    return 0;
}

int32_t LQ_CHARSET_Deinit(void) {
    if (auto r = detail::Enter(detail::MakeCall("LQ_CHARSET_Deinit", 0))) return *r;
    std::lock_guard<std::mutex> g(S().lock);
    --S().initCount;
    return 0;
}

int32_t LQ_CHARSET_RegisterDynamic(const char* pszLibName) {
    Call c = detail::MakeCall("LQ_CHARSET_RegisterDynamic", 0);
    if (pszLibName != nullptr) c.text = pszLibName;
    if (auto r = detail::Enter(std::move(c))) return *r;
    if (pszLibName == nullptr) return -1;
    void* h = detail::OpenLibrary(pszLibName);
    if (h == nullptr) return -1;
    // A library counts as a charset plug-in only if it exports this symbol; otherwise it is closed
    // again and the current plug-in stays.
    if (dlsym(h, "LQ_CHARSET_PluginName") == nullptr) {
        dlclose(h);
        return -1;
    }
    void* old;
    {
        std::lock_guard<std::mutex> g(S().lock);
        old = S().plugin;
        S().plugin = h;
    }
    // The previous plug-in is closed only after the new one has been stored, and outside the lock.
    if (old != nullptr) dlclose(old);
    return 0;
}

}  // extern "C"
