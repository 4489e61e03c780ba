// Implements value types for handles, strings and memory descriptors whose in-memory layout
// doubles as the wire layout, plus their comparison and text forms. Each handle or string carries
// a pointer and an ownership flag: copies own a duplicate, moves hand the flag over, and a
// borrowed pointer is left for its provider to release. Their constructors start from the default
// state, and assignments release the old value before taking the new one. A failed check in the
// copy helpers ends the process instead of returning an error.
#define LOG_TAG "HidlSupport"

#include <hidl/HidlSupport.h>

#include <cutils/properties.h>
#include <log/log.h>
#include <utils/misc.h>

#include <cinttypes>
#include <ostream>

namespace android {
namespace hardware {

namespace details {

// Does not return, so callers such as copyFrom need no error branch after it; abort() holds that
// even if the log macro comes back.
void logAlwaysFatal(const char* message) {
    LOG_ALWAYS_FATAL("%s", message);
    abort();
}

std::string toHexString(uint64_t value) {
    char buf[32];
    // The longest result is "0x", 16 digits and the terminator, 19 bytes, so 32 cannot truncate;
    // 255 gives "0xff".
    snprintf(buf, sizeof buf, "0x%" PRIx64, value);
    return buf;
}

HidlInstrumentor::HidlInstrumentor(const std::string& package, const std::string& interface)
    : mEnableInstrumentation(false),
      mInstrumentationLibPackage(package),
      mInterfaceName(interface) {
    configureInstrumentation(false);
}

HidlInstrumentor::~HidlInstrumentor() = default;

void HidlInstrumentor::configureInstrumentation(bool /*log*/) {
    // The property is read anew on each call, so a change takes effect when this runs again, not
    // on its own; an unset property leaves instrumentation off.
    mEnableInstrumentation = property_get_bool("hal.instrumentation.enable", false) != 0;
}

void HidlInstrumentor::registerInstrumentationCallbacks(
        std::vector<InstrumentationCallback>* callbacks) {
    if (callbacks != nullptr) mInstrumentationCallbacks = *callbacks;
}

}  // namespace details

// ---- hidl_handle ----

const size_t hidl_handle::kOffsetOfNativeHandle = offsetof(hidl_handle, mHandle);
static_assert(sizeof(hidl_handle) == 16, "hidl_handle is 16 bytes on the wire");

hidl_handle::hidl_handle() : mHandle(nullptr), mOwnsHandle(false) {
    // Padding is cleared because the raw bytes of the object may travel; otherwise old memory
    // contents would go with them.
    memset(mPad, 0, sizeof(mPad));
}

hidl_handle::~hidl_handle() { freeHandle(); }

hidl_handle::hidl_handle(const native_handle_t* handle) : hidl_handle() { mHandle = handle; }

hidl_handle::hidl_handle(const hidl_handle& other) : hidl_handle() { *this = other; }

hidl_handle::hidl_handle(hidl_handle&& other) noexcept : hidl_handle() {
    *this = std::move(other);
}

hidl_handle& hidl_handle::operator=(const hidl_handle& other) {
    // Without this test freeHandle would close the very descriptors that are about to be cloned.
    if (this == &other) return *this;
    freeHandle();
    if (other.mHandle != nullptr) {
        // The clone duplicates the descriptors, so each object closes its own set; even a borrowed
        // source yields an owned copy.
        mHandle = native_handle_clone(other.mHandle);
        if (mHandle == nullptr) details::logAlwaysFatal("Failed to clone native_handle in hidl_handle.");
        mOwnsHandle = true;
    } else {
        mHandle = nullptr;
        mOwnsHandle = false;
    }
    return *this;
}

hidl_handle& hidl_handle::operator=(const native_handle_t* native_handle) {
    freeHandle();
    mHandle = native_handle;
    mOwnsHandle = false;
    return *this;
}

hidl_handle& hidl_handle::operator=(hidl_handle&& other) noexcept {
    if (this != &other) {
        freeHandle();
        mHandle = other.mHandle;
        mOwnsHandle = other.mOwnsHandle;
        // Stripping the source leaves one owner; two would close the same descriptor numbers
        // twice.
        other.mHandle = nullptr;
        other.mOwnsHandle = false;
    }
    return *this;
}

// With shouldOwn true, freeHandle later closes the descriptors and deletes the structure, so the
// caller must not do it too.
void hidl_handle::setTo(native_handle_t* handle, bool shouldOwn) {
    freeHandle();
    mHandle = handle;
    mOwnsHandle = shouldOwn;
}

const native_handle_t* hidl_handle::operator->() const { return mHandle; }
hidl_handle::operator const native_handle_t*() const { return mHandle; }
const native_handle_t* hidl_handle::getNativeHandle() const { return mHandle; }

void hidl_handle::freeHandle() {
    if (mOwnsHandle && mHandle != nullptr) {
        native_handle_t* h = const_cast<native_handle_t*>(mHandle.get());
        // Closing comes first because it reads the descriptor numbers out of the structure that
        // the next call frees.
        native_handle_close(h);
        native_handle_delete(h);
    }
    mHandle = nullptr;
    mOwnsHandle = false;
}

// ---- hidl_string ----

static const char* const kEmptyString = "";

const size_t hidl_string::kOffsetOfBuffer = offsetof(hidl_string, mBuffer);
static_assert(sizeof(hidl_string) == 16, "hidl_string is 16 bytes on the wire");

hidl_string::hidl_string() : mBuffer(kEmptyString), mSize(0), mOwnsBuffer(false) {
    memset(mPad, 0, sizeof(mPad));
}

hidl_string::~hidl_string() { clear(); }

hidl_string::hidl_string(const char* s) : hidl_string() {
    if (s == nullptr) return;
    copyFrom(s, strlen(s));
}

hidl_string::hidl_string(const char* s, size_t length) : hidl_string() { copyFrom(s, length); }

hidl_string::hidl_string(const hidl_string& other) : hidl_string() {
    copyFrom(other.c_str(), other.size());
}

hidl_string::hidl_string(const std::string& s) : hidl_string() { copyFrom(s.data(), s.size()); }

hidl_string::hidl_string(hidl_string&& other) noexcept : hidl_string() {
    moveFrom(std::move(other));
}

hidl_string& hidl_string::operator=(hidl_string&& other) noexcept {
    if (this != &other) {
        clear();
        moveFrom(std::move(other));
    }
    return *this;
}

hidl_string& hidl_string::operator=(const hidl_string& other) {
    if (this != &other) {
        clear();
        copyFrom(other.c_str(), other.size());
    }
    return *this;
}

hidl_string& hidl_string::operator=(const char* s) {
    clear();
    if (s == nullptr) return *this;
    copyFrom(s, strlen(s));
    return *this;
}

hidl_string& hidl_string::operator=(const std::string& s) {
    clear();
    copyFrom(s.data(), s.size());
    return *this;
}

hidl_string::operator std::string() const { return std::string(mBuffer, mSize); }

std::ostream& operator<<(std::ostream& os, const hidl_string& str) {
    os.write(str.c_str(), static_cast<std::streamsize>(str.size()));
    return os;
}

// Overwrites the fields without releasing them, so callers start from a fresh object or call
// clear() first. Size 3 allocates 4 bytes; size 0 allocates one, for the terminator, and accepts
// null data.
void hidl_string::copyFrom(const char* data, size_t size) {
    if (size >= UINT32_MAX) details::logAlwaysFatal("string size can't exceed 2^32 bytes.");
    if (size > 0 && data == nullptr) details::logAlwaysFatal("hidl_string with a null buffer");
    char* buf = new char[size + 1];
    if (size) memcpy(buf, data, size);
    buf[size] = '\0';
    mBuffer = buf;
    mSize = static_cast<uint32_t>(size);
    mOwnsBuffer = true;
}

// Takes pointer, size and flag as they are, so a borrowed buffer stays borrowed after the move.
// The source ends as a valid empty string that frees nothing.
void hidl_string::moveFrom(hidl_string&& other) {
    mBuffer = other.mBuffer;
    mSize = other.mSize;
    mOwnsBuffer = other.mOwnsBuffer;
    other.mOwnsBuffer = false;
    other.mBuffer = kEmptyString;
    other.mSize = 0;
}

void hidl_string::clear() {
    if (mOwnsBuffer && (mBuffer.get() != kEmptyString)) delete[] const_cast<char*>(mBuffer.get());
    mBuffer = kEmptyString;
    mSize = 0;
    mOwnsBuffer = false;
}

// Borrows the bytes: the caller must keep them alive while this string refers to them. No
// terminator is added, so c_str() ends in NUL only if the data does. Null data gives an empty
// string.
void hidl_string::setToExternal(const char* data, size_t size) {
    if (size > UINT32_MAX) details::logAlwaysFatal("string size can't exceed 2^32 bytes.");
    clear();
    mBuffer = data != nullptr ? data : kEmptyString;
    mSize = static_cast<uint32_t>(data != nullptr ? size : 0);
    mOwnsBuffer = false;
}

const char* hidl_string::c_str() const { return mBuffer; }
size_t hidl_string::size() const { return mSize; }
bool hidl_string::empty() const { return mSize == 0; }

// Orders by unsigned bytes over the common length, then by length: "ab" against "abc" ties on two
// bytes and returns -1. Explicit lengths let strings with embedded NULs compare fully.
static int compareStrings(const char* a, size_t an, const char* b, size_t bn) {
    int c = memcmp(a, b, std::min(an, bn));
    if (c != 0) return c;
    return an < bn ? -1 : (an > bn ? 1 : 0);
}

bool operator==(const hidl_string& a, const hidl_string& b) {
    return compareStrings(a.c_str(), a.size(), b.c_str(), b.size()) == 0;
}
bool operator!=(const hidl_string& a, const hidl_string& b) { return !(a == b); }
bool operator<(const hidl_string& a, const hidl_string& b) {
    return compareStrings(a.c_str(), a.size(), b.c_str(), b.size()) < 0;
}
bool operator==(const hidl_string& a, const char* b) {
    // Null equals no string, not even an empty one; the test also keeps strlen from reading null.
    return b != nullptr && compareStrings(a.c_str(), a.size(), b, strlen(b)) == 0;
}
bool operator==(const char* a, const hidl_string& b) { return b == a; }
bool operator!=(const hidl_string& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const hidl_string& b) { return !(b == a); }
bool operator==(const hidl_string& a, const std::string& b) {
    return compareStrings(a.c_str(), a.size(), b.data(), b.size()) == 0;
}
bool operator==(const std::string& a, const hidl_string& b) { return b == a; }
bool operator!=(const hidl_string& a, const std::string& b) { return !(a == b); }
bool operator!=(const std::string& a, const hidl_string& b) { return !(b == a); }

// ---- hidl_memory ----

const size_t hidl_memory::kOffsetOfHandle = offsetof(hidl_memory, mHandle);
const size_t hidl_memory::kOffsetOfName = offsetof(hidl_memory, mName);
static_assert(sizeof(hidl_memory) == 40, "hidl_memory is 40 bytes on the wire");

// ---- toString ----

std::string toString(const hidl_string& s) { return "\"" + std::string(s) + "\""; }

std::string toString(const hidl_handle& h) {
    const native_handle_t* n = h.getNativeHandle();
    if (n == nullptr) return "(null)";
    std::string os = "[";
    for (int i = 0; i < n->numFds; ++i) {
        if (i) os += ", ";
        os += std::to_string(n->data[i]);
    }
    os += "], [";
    for (int i = 0; i < n->numInts; ++i) {
        if (i) os += ", ";
        // Integers sit behind the descriptors in data, hence the numFds shift: one descriptor 5
        // and integers 7 and 8 print as "[5], [7, 8]".
        os += std::to_string(n->data[n->numFds + i]);
    }
    return os + "]";
}

std::string toString(const hidl_memory& m) {
    return "memory {.name = " + std::string(m.name()) + ", .size = " +
           std::to_string(m.size()) + ", .handle = " + toString(hidl_handle(m.handle())) + "}";
}

std::string toString(const void* p) {
    return details::toHexString(reinterpret_cast<uintptr_t>(p));
}

}  // namespace hardware
}  // namespace android
