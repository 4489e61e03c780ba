// HIDL value types: strings, vectors, arrays, handles and memory, laid out exactly as they
// travel inside hardware-binder buffers (16, 16, 16 and 40 bytes, 8-byte aligned).
#pragma once

#include <cutils/native_handle.h>
#include <hidl/HidlInternal.h>
#include <hidl/Status.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace android {

namespace hidl {
namespace base {
namespace V1_0 {
// Declared only, because this header names IBase solely as a template argument of a weak pointer
// reference and so needs no complete type.
struct IBase;
}  // namespace V1_0
}  // namespace base
}  // namespace hidl

namespace hardware {

// Receives the death of a remote object that a client linked to.
struct hidl_death_recipient : public virtual RefBase {
    // The object is passed as a weak pointer. Promote it before use and expect null, since its
    // last strong reference may be gone by the time this runs.
    virtual void serviceDied(uint64_t cookie,
                             const ::android::wp<::android::hidl::base::V1_0::IBase>& who) = 0;
};

// A native handle (file descriptors and ints) as a HIDL value.
struct hidl_handle {
    hidl_handle();
    ~hidl_handle();

    // Implicit, so a raw handle can be passed where a hidl_handle is expected. The caller keeps
    // the raw handle and must keep it alive while this object refers to it.
    hidl_handle(const native_handle_t* handle);  // NOLINT: not owned
    hidl_handle(const hidl_handle& other);       // clones the handle
    hidl_handle(hidl_handle&& other) noexcept;

    hidl_handle& operator=(const hidl_handle& other);
    hidl_handle& operator=(const native_handle_t* native_handle);
    hidl_handle& operator=(hidl_handle&& other) noexcept;

    // Points at the handle; owned (closed and deleted with this object) when shouldOwn.
    void setTo(native_handle_t* handle, bool shouldOwn = false);

    const native_handle_t* operator->() const;
    // Lets a hidl_handle be used directly as a raw handle, as hidl_memory::handle() does. The
    // result is a plain pointer that carries no ownership, so the caller must not close it.
    operator const native_handle_t*() const;  // NOLINT
    const native_handle_t* getNativeHandle() const;

    static const size_t kOffsetOfNativeHandle;

private:
    void freeHandle();

    details::hidl_pointer<const native_handle_t> mHandle;
    // Tells an owned handle from a borrowed one. The two look the same by pointer, so code that
    // replaces mHandle has to set this flag with it.
    bool mOwnsHandle;
    // Fills the record up: 8 bytes of pointer, 1 of flag and 7 of padding make 16, so the size
    // does not depend on the compiler's tail padding.
    uint8_t mPad[7];
};

// A counted string. Binary safe: its length is kept and never taken from a zero byte.
struct hidl_string {
    hidl_string();
    ~hidl_string();

    hidl_string(const hidl_string&);
    hidl_string(const char*);  // NOLINT
    // Takes the length from the caller, so the characters may include zero bytes, which a plain C
    // string cannot express.
    hidl_string(const char*, size_t length);
    hidl_string(const std::string&);  // NOLINT
    hidl_string(hidl_string&&) noexcept;

    const char* c_str() const;
    size_t size() const;
    bool empty() const;

    hidl_string& operator=(const hidl_string&);
    hidl_string& operator=(const char*);
    hidl_string& operator=(const std::string&);
    hidl_string& operator=(hidl_string&&) noexcept;

    operator std::string() const;  // NOLINT

    void clear();
    // Points at external characters (which must stay alive and be followed by a zero byte).
    void setToExternal(const char* data, size_t size);

    static const size_t kOffsetOfBuffer;

private:
    void copyFrom(const char* data, size_t size);
    void moveFrom(hidl_string&& other);

    details::hidl_pointer<const char> mBuffer;
    // The length is 32 bits wide although size() returns size_t. With the 8-byte pointer before it
    // and the flag and 3 padding bytes after it, the record comes to 16 bytes.
    uint32_t mSize;
    bool mOwnsBuffer;
    uint8_t mPad[3];
};

// Mixed operands have their own overloads in both orders. Without them a comparison with a
// std::string or a C string would first build a temporary hidl_string.
bool operator==(const hidl_string& a, const hidl_string& b);
bool operator!=(const hidl_string& a, const hidl_string& b);
// Lets hidl_string serve as the key of ordered containers such as std::map, which compare with
// this operator by default.
bool operator<(const hidl_string& a, const hidl_string& b);
bool operator==(const hidl_string& a, const char* b);
bool operator==(const char* a, const hidl_string& b);
bool operator!=(const hidl_string& a, const char* b);
bool operator!=(const char* a, const hidl_string& b);
bool operator==(const hidl_string& a, const std::string& b);
bool operator==(const std::string& a, const hidl_string& b);
bool operator!=(const hidl_string& a, const std::string& b);
bool operator!=(const std::string& a, const hidl_string& b);
std::ostream& operator<<(std::ostream& os, const hidl_string& str);

// Shared memory: a handle to it, its size and the name of the allocator that made it.
struct hidl_memory {
    hidl_memory() : mHandle(nullptr), mSize(0), mName("") {}

    // Does not take ownership of the handle.
    hidl_memory(const hidl_string& name, const native_handle_t* handle, size_t size)
        : mHandle(handle), mSize(size), mName(name) {}
    // Moving the handle passes it on as it is, ownership included, where copying it would clone
    // it. The caller's handle should not be used afterwards.
    hidl_memory(const hidl_string& name, hidl_handle&& handle, size_t size)
        : mHandle(std::move(handle)), mSize(size), mName(name) {}

    // Copies member by member, so the handle is cloned by hidl_handle. The shared memory behind it
    // is not duplicated, and both objects refer to the same contents.
    hidl_memory(const hidl_memory& other) = default;
    hidl_memory& operator=(const hidl_memory& other) = default;
    hidl_memory(hidl_memory&& other) noexcept = default;
    hidl_memory& operator=(hidl_memory&& other) noexcept = default;
    ~hidl_memory() = default;

    const native_handle_t* handle() const { return mHandle; }
    const hidl_string& name() const { return mName; }
    uint64_t size() const { return mSize; }

    static const size_t kOffsetOfHandle;
    static const size_t kOffsetOfName;

private:
    // The forced alignment fixes the offsets at 0 for the handle, 16 for the size and 24 for the
    // name, 40 bytes in total, even on 32-bit targets that align a 64-bit integer to 4.
    hidl_handle mHandle __attribute__((aligned(8)));
    uint64_t mSize __attribute__((aligned(8)));
    hidl_string mName __attribute__((aligned(8)));
};

// A counted array of elements.
template <typename T>
struct hidl_vec {
    using value_type = T;

    // An empty vector counts as owning its null buffer. Deleting null does nothing, so the other
    // methods can free on the flag alone without a null test.
    hidl_vec() : mBuffer(nullptr), mSize(0), mOwnsBuffer(true) {
        // Gives the padding defined values, so that a record copied byte for byte into a buffer
        // holds no leftover memory contents.
        memset(mPad, 0, sizeof(mPad));
    }

    // Creates real, value-initialised elements rather than reserved room. For example
    // hidl_vec<uint32_t>(3) holds three zeros, while hidl_vec<uint32_t>{3} picks the list
    // constructor and holds the single value 3.
    explicit hidl_vec(size_t size) : hidl_vec() { resize(size); }

    hidl_vec(const hidl_vec<T>& other) : hidl_vec() { *this = other; }
    hidl_vec(hidl_vec<T>&& other) noexcept : hidl_vec() { *this = std::move(other); }

    hidl_vec(const std::initializer_list<T> list) : hidl_vec() {
        copyFrom(list.begin(), list.size());
    }

    hidl_vec(const std::vector<T>& other) : hidl_vec() {  // NOLINT
        copyFrom(other.data(), other.size());
    }

    // The constraint removes this overload for types that are not iterators, so two integers are
    // not mistaken for a range.
    template <typename InputIterator,
              typename = typename std::enable_if<std::is_convertible<
                      typename std::iterator_traits<InputIterator>::iterator_category,
                      std::input_iterator_tag>::value>::type>
    hidl_vec(InputIterator first, InputIterator last) : hidl_vec() {
        // The range is walked once to count and again to copy, so the iterators must allow a
        // second pass. The count sizes the buffer exactly, which keeps the index below in bounds.
        auto size = std::distance(first, last);
        resize(static_cast<size_t>(size));
        size_t i = 0;
        for (; first != last; ++first) mBuffer[i++] = static_cast<T>(*first);
    }

    ~hidl_vec() {
        // External elements are left alone here, and their owner has to outlive this vector.
        if (mOwnsBuffer) delete[] mBuffer.get();
        mBuffer = nullptr;
    }

    // Points at external elements; owned (deleted[] with this vector) when shouldOwn.
    void setToExternal(T* data, size_t size, bool shouldOwn = false) {
        // The old buffer goes first, so data must not point into a buffer that this vector owns.
        if (mOwnsBuffer) delete[] mBuffer.get();
        mBuffer = data;
        // A null pointer is accepted only with size 0, which keeps the rule that each index below
        // mSize can be read.
        if (mBuffer.get() == nullptr && size != 0) {
            details::logAlwaysFatal("hidl_vec can't have a null buffer with non-zero size");
        }
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = shouldOwn;
    }

    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }

    // Hands the elements to the caller, who must free them with delete[]. The vector still points
    // at them and keeps its size, but will no longer free them, so it must not be read once the
    // caller has. The result is null for an empty vector that owns its buffer.
    T* releaseData() {
        // External elements cannot be given away, so resize() to the same size first moves them
        // into a fresh owned array.
        if (!mOwnsBuffer && mBuffer.get() != nullptr) resize(mSize);
        mOwnsBuffer = false;
        return mBuffer;
    }

    hidl_vec& operator=(hidl_vec&& other) noexcept {
        // Without this test a self-move would free the buffer and then keep pointing at it.
        if (this == &other) return *this;
        if (mOwnsBuffer) delete[] mBuffer.get();
        mBuffer = other.mBuffer;
        mSize = other.mSize;
        // The flag travels with the pointer, so a vector that merely viewed external elements
        // stays a view after the move.
        mOwnsBuffer = other.mOwnsBuffer;
        // The source gives up the buffer and becomes empty, otherwise both destructors would free
        // the same array. It can be assigned or resized again.
        other.mOwnsBuffer = false;
        other.mBuffer = nullptr;
        other.mSize = 0;
        return *this;
    }

    // Makes a deep copy that is owned, even when the source only points at external elements.
    hidl_vec& operator=(const hidl_vec& other) {
        // The old buffer is freed before copying, so a self-assignment would otherwise read freed
        // elements.
        if (this != &other) {
            if (mOwnsBuffer) delete[] mBuffer.get();
            mBuffer = nullptr;
            mSize = 0;
            mOwnsBuffer = true;
            copyFrom(other.data(), other.size());
        }
        return *this;
    }

    // Needs no self-assignment test, because the source is a different type with storage of its
    // own.
    hidl_vec& operator=(const std::vector<T>& other) {
        if (mOwnsBuffer) delete[] mBuffer.get();
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
        copyFrom(other.data(), other.size());
        return *this;
    }

    operator std::vector<T>() const {  // NOLINT
        std::vector<T> v(mSize);
        for (size_t i = 0; i < mSize; ++i) v[i] = mBuffer[i];
        return v;
    }

    size_t size() const { return mSize; }

    // The index is not checked, so the caller must keep it below size().
    T& operator[](size_t index) { return mBuffer[index]; }
    const T& operator[](size_t index) const { return mBuffer[index]; }

    // Always allocates a new array, even for an unchanged size, so earlier pointers, references
    // and iterators into an owned buffer become invalid. The vector owns its buffer afterwards,
    // whatever it pointed at before.
    void resize(size_t size) {
        if (size > UINT32_MAX) details::logAlwaysFatal("hidl_vec can't hold more than 2^32 elements.");
        // The trailing parentheses value-initialise the elements. Growing {7, 8} to size 4 gives
        // {7, 8, 0, 0}, and shrinking it to 1 gives {7}. Size 0 stores null rather than an empty
        // array.
        T* newBuffer = size == 0 ? nullptr : new T[size]();
        // The check above makes the narrowing cast lossless. The smaller of the two sizes bounds
        // both arrays, and the old elements are moved out before their buffer is freed.
        for (size_t i = 0; i < std::min(static_cast<uint32_t>(size), mSize); ++i) {
            newBuffer[i] = std::move(mBuffer[i]);
        }
        if (mOwnsBuffer) delete[] mBuffer.get();
        mBuffer = newBuffer;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
    }

    // A linear scan that needs operator== on the element type.
    bool contains(const T& v) const { return std::find(begin(), end(), v) != end(); }

    static const size_t kOffsetOfBuffer;

    T* begin() { return mBuffer; }
    T* end() { return mBuffer + mSize; }
    const T* begin() const { return mBuffer; }
    const T* end() const { return mBuffer + mSize; }

private:
    // Does not free the current buffer, so callers start from an empty vector or release the old
    // one first. With size 0 the data pointer is never read and may be null.
    void copyFrom(const T* data, size_t size) {
        if (size > UINT32_MAX) details::logAlwaysFatal("hidl_vec can't hold more than 2^32 elements.");
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
        if (mSize > 0) {
            // Elements are assigned one at a time rather than copied as bytes, so types that own
            // memory, such as hidl_string, run their own assignment.
            T* b = new T[size]();
            for (size_t i = 0; i < size; ++i) b[i] = data[i];
            mBuffer = b;
        } else {
            mBuffer = nullptr;
        }
    }

    details::hidl_pointer<T> mBuffer;
    uint32_t mSize;
    bool mOwnsBuffer;
    uint8_t mPad[3];
};

// Defined outside the struct because offsetof needs a complete type. The pointer is the first
// member, so the offset is 0.
template <typename T>
const size_t hidl_vec<T>::kOffsetOfBuffer = offsetof(hidl_vec<T>, mBuffer);

template <typename T>
bool operator==(const hidl_vec<T>& a, const hidl_vec<T>& b) {
    // Comparing the sizes first keeps the loop within both vectors. Who owns the buffers plays no
    // part in equality.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

template <typename T>
bool operator!=(const hidl_vec<T>& a, const hidl_vec<T>& b) {
    return !(a == b);
}

namespace details {

// Multiplies the sizes at compile time by peeling off the first: product<2, 3, 4> is 2 *
// product<3, 4>, then 2 * 3 * product<4>, which is 24.
template <size_t SIZE1, size_t... SIZES>
struct product {
    static constexpr size_t value = SIZE1 * product<SIZES...>::value;
};

// Ends the recursion with the last remaining size.
template <size_t SIZE1>
struct product<SIZE1> {
    static constexpr size_t value = SIZE1;
};

// Builds the nested std::array with the first size outermost: std_array<int, 2, 3> gives
// std::array<std::array<int, 3>, 2>, the same order as int[2][3].
template <typename T, size_t SIZE1, size_t... SIZES>
struct std_array {
    using type = std::array<typename std_array<T, SIZES...>::type, SIZE1>;
};

template <typename T, size_t SIZE1>
struct std_array<T, SIZE1> {
    using type = std::array<T, SIZE1>;
};

}  // namespace details

// A fixed-size array, one or more dimensions, stored flat.
template <typename T, size_t SIZE1, size_t... SIZES>
struct hidl_array {
    using std_array_type = typename details::std_array<T, SIZE1, SIZES...>::type;

    hidl_array() = default;
    // The source must hold elementCount() elements in row order. They are copied as raw bytes, so
    // this suits only element types that may be copied that way.
    hidl_array(const T* source) { memcpy(mBuffer, source, sizeof(mBuffer)); }  // NOLINT
    hidl_array(const std_array_type& array) {  // NOLINT
        memcpy(mBuffer, array.data(), sizeof(mBuffer));
    }

    T* data() { return &mBuffer[0][0]; }
    const T* data() const { return &mBuffer[0][0]; }

    // Views one row as an array with one dimension less, without copying. For hidl_array<int, 2,
    // 3, 4>, [1] starts at flat element 12 and is seen as a hidl_array<int, 3, 4>. This works
    // because the struct holds nothing but its buffer, so adding a field would break it.
    hidl_array<T, SIZES...>& operator[](size_t index) {
        return *reinterpret_cast<hidl_array<T, SIZES...>*>(&mBuffer[index]);
    }
    const hidl_array<T, SIZES...>& operator[](size_t index) const {
        return *reinterpret_cast<const hidl_array<T, SIZES...>*>(&mBuffer[index]);
    }

    bool operator==(const hidl_array& other) const {
        for (size_t i = 0; i < elementCount(); ++i) {
            if (!(data()[i] == other.data()[i])) return false;
        }
        return true;
    }
    bool operator!=(const hidl_array& other) const { return !(*this == other); }

    using size_tuple_type = std::array<size_t, 1 + sizeof...(SIZES)>;
    // Returns each dimension in order, {2, 3} for a 2 by 3 array, while elementCount() gives their
    // product, 6.
    static constexpr size_tuple_type size() { return {{SIZE1, SIZES...}}; }
    static constexpr size_t elementCount() { return details::product<SIZE1, SIZES...>::value; }

    operator std_array_type() const {  // NOLINT
        std_array_type array;
        memcpy(array.data(), mBuffer, sizeof(mBuffer));
        return array;
    }

private:
    // Keeps the first dimension and folds the rest into one row length, so sizes 2, 3 and 4 are
    // stored as T[2][12].
    T mBuffer[SIZE1][details::product<SIZES...>::value];
};

// The one-dimensional case, where the chain of [] calls ends: indexing yields the element itself,
// and size() is a plain number instead of a list of dimensions.
template <typename T, size_t SIZE1>
struct hidl_array<T, SIZE1> {
    using std_array_type = typename details::std_array<T, SIZE1>::type;

    hidl_array() = default;
    hidl_array(const T* source) { memcpy(mBuffer, source, sizeof(mBuffer)); }  // NOLINT
    hidl_array(const std_array_type& array) : hidl_array(array.data()) {}  // NOLINT

    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }

    T& operator[](size_t index) { return mBuffer[index]; }
    const T& operator[](size_t index) const { return mBuffer[index]; }

    bool operator==(const hidl_array& other) const {
        for (size_t i = 0; i < SIZE1; ++i) {
            if (!(mBuffer[i] == other.mBuffer[i])) return false;
        }
        return true;
    }
    bool operator!=(const hidl_array& other) const { return !(*this == other); }

    static constexpr size_t size() { return SIZE1; }
    static constexpr size_t elementCount() { return SIZE1; }

    operator std_array_type() const {  // NOLINT
        std_array_type array;
        memcpy(array.data(), mBuffer, sizeof(mBuffer));
        return array;
    }

private:
    T mBuffer[SIZE1];
};

// The storage type of a bitfield over an enum.
template <typename Enum>
using hidl_bitfield = typename std::underlying_type<Enum>::type;

namespace details {

// The values of each enum, specialised by the generated code.
template <typename T>
struct hidl_invalid_type;
// The default is a null pointer to an undefined type, which std::begin does not accept. Using
// hidl_enum_range on an enum without a specialisation therefore fails at compile time.
template <typename T>
inline constexpr hidl_invalid_type<T>* hidl_enum_values = nullptr;

template <typename T>
struct hidl_enum_iterator {
    // Filled in by the generated specialisation of hidl_enum_values.
};

std::string toHexString(uint64_t value);

// Widens to 64 bits and calls the overload above, which wins over this template for a uint64_t, so
// there is no endless recursion. Negative values are sign-extended: an int8_t of -1 arrives as
// sixteen hex digits f.
template <typename T>
std::string toHexString(T value) {
    return toHexString(static_cast<uint64_t>(value));
}

}  // namespace details

// Iterates the values of an enum in declaration order.
template <typename T>
struct hidl_enum_range {
    constexpr auto begin() const { return std::begin(details::hidl_enum_values<T>); }
    constexpr auto end() const { return std::end(details::hidl_enum_values<T>); }
};

// ---- toString of the value types ----

inline std::string toString(bool b) { return b ? "true" : "false"; }

// Leaves bool to the overload above, which prints words. Byte-sized types print as numbers, so a
// uint8_t of 65 gives "65" and not "A".
template <typename T,
          typename = typename std::enable_if<std::is_arithmetic<T>::value &&
                                             !std::is_same<T, bool>::value>::type>
std::string toString(T t) {
    return std::to_string(t);
}

std::string toString(const hidl_string& s);
std::string toString(const hidl_handle& h);
std::string toString(const hidl_memory& m);
std::string toString(const void* p);

// Each element goes through its own toString, so nested vectors work too. The values 1, 2, 3 give
// "[1, 2, 3]", and an empty vector gives "[]".
template <typename T>
std::string toString(const hidl_vec<T>& v) {
    std::string os = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i != 0) os += ", ";
        os += toString(v[i]);
    }
    return os + "]";
}

template <typename T, size_t SIZE1>
std::string toString(const hidl_array<T, SIZE1>& a) {
    std::string os = "[";
    for (size_t i = 0; i < SIZE1; ++i) {
        if (i != 0) os += ", ";
        os += toString(a[i]);
    }
    return os + "]";
}

// Naming SIZE2 separately keeps this overload apart from the one-dimensional one. Each a[i] is an
// array with one dimension less, so a 2 by 3 array prints as "[[1, 2, 3], [4, 5, 6]]".
template <typename T, size_t SIZE1, size_t SIZE2, size_t... SIZES>
std::string toString(const hidl_array<T, SIZE1, SIZE2, SIZES...>& a) {
    std::string os = "[";
    for (size_t i = 0; i < SIZE1; ++i) {
        if (i != 0) os += ", ";
        os += toString(a[i]);
    }
    return os + "]";
}

// ---- version ----

struct hidl_version {
    constexpr hidl_version(uint16_t major, uint16_t minor) : mMajor(major), mMinor(minor) {}
    constexpr uint16_t get_major() const { return mMajor; }
    constexpr uint16_t get_minor() const { return mMinor; }
    // Compares for equality only. No ordering is defined, so callers that need "at least" must
    // compare the major and minor numbers themselves.
    bool operator==(const hidl_version& o) const { return mMajor == o.mMajor && mMinor == o.mMinor; }

private:
    uint16_t mMajor;
    uint16_t mMinor;
};

inline constexpr hidl_version make_hidl_version(uint16_t major, uint16_t minor) {
    return hidl_version(major, minor);
}

namespace details {

// Instrumentation record that every proxy, stub and passthrough wrapper carries.
struct HidlInstrumentor {
    using InstrumentationCallback = std::function<void(
            const InstrumentationEvent event, const char* package, const char* version,
            const char* interface, const char* method, std::vector<void*>* args)>;

    explicit HidlInstrumentor(const std::string& package, const std::string& interface);
    // Virtual, so that an object deleted through a HidlInstrumentor pointer also runs the
    // destructor of its derived class.
    virtual ~HidlInstrumentor();

    const std::string& package() const { return mInstrumentationLibPackage; }
    const std::string& interfaceName() const { return mInterfaceName; }

public:
    // Returns the list itself by reference and takes no lock, so it must not be changed while a
    // caller iterates over it.
    const std::vector<InstrumentationCallback>& getInstrumentationCallbacks() {
        return mInstrumentationCallbacks;
    }
    bool isInstrumentationEnabled() { return mEnableInstrumentation; }

protected:
    // Re-reads whether instrumentation is on (the "hal.instrumentation.enable" property).
    void configureInstrumentation(bool log = true);
    void registerInstrumentationCallbacks(std::vector<InstrumentationCallback>* callbacks);

    bool mEnableInstrumentation;
    std::string mInstrumentationLibPackage;
    std::string mInterfaceName;
    std::vector<InstrumentationCallback> mInstrumentationCallbacks;
};

}  // namespace details

}  // namespace hardware
}  // namespace android
