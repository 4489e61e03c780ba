/*
 * Stores typed values in a flat byte buffer and reads them back in the order written, with binders
 * and file descriptors tracked beside the bytes in mObjects. Writes get room through growData and
 * reserve, and finishWrite advances the position; reads check against the data size and advance
 * that same position, so a parcel just filled has to be rewound before reading. The buffer is
 * malloc'ed, adopted from a vector or borrowed, and mStorage decides how it is released.
 * Overwriting or cutting off a record drops its object and closes the descriptor if the parcel
 * owns it.
 */
#include <binder/Parcel.h>

#include <binder/IBinder.h>
#include <linux/android/binder.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace android {

namespace {

// Every item occupies a multiple of 4 bytes.
inline bool PadSize(size_t len, size_t* padded) {
    // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. The check keeps len + 3 from
    // wrapping to a small number.
    if (len > SIZE_MAX - 3) return false;
    *padded = (len + 3) & ~static_cast<size_t>(3);
    return true;
}

// Lengths are written as int32_t, so a length up to this limit survives the cast.
constexpr size_t kMaxParcelSize = INT32_MAX;
constexpr size_t kObjectSize = sizeof(flat_binder_object);

}  // namespace

Parcel::Parcel() = default;

Parcel::~Parcel() {
    dropObjects(0, SIZE_MAX);
    releaseStorage();
}

// Leaves a null malloc buffer, which free and realloc both accept. Sizes and position keep their
// old values, so callers have to set them afterwards.
void Parcel::releaseStorage() {
    if (mStorage == Storage::kMalloc) free(mData);
    if (mStorage == Storage::kAdopted) std::vector<uint8_t>().swap(mAdopted);
    mStorage = Storage::kMalloc;
    mData = nullptr;
}

// Empties the parcel but keeps a malloc'ed buffer of at most `keep` bytes. The old bytes remain in
// it, outside the data now that mDataSize is 0.
void Parcel::reset(size_t keep) {
    if (mStorage != Storage::kMalloc || mDataCapacity > keep) {
        freeData();
        return;
    }
    dropObjects(0, SIZE_MAX);
    mDataSize = 0;
    mDataPos = 0;
    mError = NO_ERROR;
}

// Capacity equals size, so the first write past the end moves the bytes into a malloc'ed buffer.
void Parcel::adoptData(std::vector<uint8_t>&& bytes) {
    dropObjects(0, SIZE_MAX);
    releaseStorage();
    mAdopted = std::move(bytes);
    mStorage = Storage::kAdopted;
    mData = mAdopted.data();
    mDataSize = mAdopted.size();
    mDataCapacity = mAdopted.size();
    mDataPos = 0;
}

// The bytes stay the caller's: they must outlive their use here, and releaseStorage does not free
// them.
void Parcel::borrowData(const uint8_t* data, size_t size) {
    dropObjects(0, SIZE_MAX);
    releaseStorage();
    mStorage = Storage::kBorrowed;
    mData = const_cast<uint8_t*>(data);
    mDataSize = size;
    mDataCapacity = size;
    mDataPos = 0;
}

const uint8_t* Parcel::data() const { return mData; }

// A position past the end counts as size, so dataAvail cannot wrap: with size 8 and position 12
// this gives 12, and dataAvail gives 0.
size_t Parcel::dataSize() const { return mDataSize > mDataPos ? mDataSize : mDataPos; }

size_t Parcel::dataAvail() const {
    size_t size = dataSize();
    return size - mDataPos;
}

size_t Parcel::dataPosition() const { return mDataPos; }

size_t Parcel::dataCapacity() const { return mDataCapacity; }

void Parcel::freeData() {
    dropObjects(0, SIZE_MAX);
    releaseStorage();
    mDataSize = 0;
    mDataCapacity = 0;
    mDataPos = 0;
    mError = NO_ERROR;
}

// Holds the NO_MEMORY of a failed allocation until reset or freeData clears it. Refusals such as
// BAD_VALUE are returned but not recorded.
status_t Parcel::errorCheck() const { return mError; }

// Grows the buffer to at least `capacity` bytes. The bytes past the data are not cleared
// here: whatever makes some of them part of the data (a larger size, a write or a position
// past the end) clears them then, so that no stale memory is ever sent.
status_t Parcel::reserve(size_t capacity) {
    if (capacity > kMaxParcelSize) return BAD_VALUE;
    // Smaller requests leave the buffer alone, so capacity is at least 1 below and the allocators
    // are not asked for zero bytes.
    if (capacity <= mDataCapacity) return NO_ERROR;
    uint8_t* data = nullptr;
    // Adopted and borrowed bytes did not come from malloc, so realloc cannot take them and they
    // are copied into a new block.
    if (mStorage != Storage::kMalloc) {
        data = static_cast<uint8_t*>(malloc(capacity));
        if (data != nullptr && mDataCapacity > 0) memcpy(data, mData, mDataCapacity);
    } else {
        data = static_cast<uint8_t*>(realloc(mData, capacity));
    }
    // The old buffer is still valid after a failed malloc or realloc, and the parcel goes on using
    // it.
    if (data == nullptr) {
        mError = NO_MEMORY;
        return NO_MEMORY;
    }
    if (mStorage == Storage::kAdopted) std::vector<uint8_t>().swap(mAdopted);
    mStorage = Storage::kMalloc;
    mData = data;
    mDataCapacity = capacity;
    return NO_ERROR;
}

status_t Parcel::setDataSize(size_t size) {
    if (size > kMaxParcelSize) return BAD_VALUE;
    if (size > mDataCapacity) {
        status_t err = reserve(size);
        if (err != NO_ERROR) return err;
    } else if (mDataPos > size) {
        mDataPos = size;
    }
    // Records that no longer fit go: those that overlap the bytes from `size` on.
    if (size < mDataSize) dropObjects(size, SIZE_MAX);
    // (A borrowed parcel is never larger than its bytes: a larger size made it its own above.)
    if (size > mDataSize) memset(mData + mDataSize, 0, size - mDataSize);
    mDataSize = size;
    return NO_ERROR;
}

// Leaves mDataSize as it is. Beyond the capacity there is no memory to clear yet; the next write
// grows the buffer and clears the gap itself.
void Parcel::setDataPosition(size_t pos) const {
    if (pos > kMaxParcelSize) abort();
    // dataSize() reports the position: the bytes up to it read as zero.
    if (pos > mDataSize && pos <= mDataCapacity && mStorage != Storage::kBorrowed) {
        memset(mData + mDataSize, 0, pos - mDataSize);
    }
    mDataPos = pos;
}

status_t Parcel::setDataCapacity(size_t size) {
    if (size > kMaxParcelSize) return BAD_VALUE;
    return reserve(size);
}

status_t Parcel::setData(const uint8_t* buffer, size_t len) {
    if (len > kMaxParcelSize) return BAD_VALUE;
    if (len > 0 && buffer == nullptr) return BAD_VALUE;
    // The copy is made before the old contents go, so `buffer` may point into this parcel, and a
    // failed allocation leaves the old data in place.
    uint8_t* data = nullptr;
    if (len > 0) {
        data = static_cast<uint8_t*>(malloc(len));
        if (data == nullptr) {
            mError = NO_MEMORY;
            return NO_MEMORY;
        }
        memcpy(data, buffer, len);
    }
    dropObjects(0, SIZE_MAX);
    releaseStorage();
    mData = data;
    mDataCapacity = len;
    mDataSize = len;
    mDataPos = 0;
    return NO_ERROR;
}

status_t Parcel::finishWrite(size_t len) {
    if (len > kMaxParcelSize) return BAD_VALUE;
    mDataPos += len;
    // With size 16, writing 4 bytes at position 4 keeps the size at 16, while writing them at
    // position 16 makes it 20.
    if (mDataPos > mDataSize) mDataSize = mDataPos;
    return NO_ERROR;
}

// Makes room for `len` more bytes at the write position, growing by half
// again of what the data will hold.
status_t Parcel::growData(size_t len) {
    if (len > kMaxParcelSize) return BAD_VALUE;
    size_t end = mDataPos;
    // Testing `end` first keeps the subtraction from wrapping. This refusal leaves mError alone,
    // so the writers turn a null pointer with no recorded error into NO_MEMORY.
    if (end > kMaxParcelSize || len > kMaxParcelSize - end) return NO_MEMORY;
    end += len;
    size_t base = mDataSize > end ? mDataSize : end;
    if (base > SIZE_MAX / 3) return NO_MEMORY;
    // Writing 4 bytes at the end of 200 gives a base of 204 and a capacity of 306. A base of 40
    // gives 60, which is raised to 128.
    size_t newSize = (base * 3) / 2;
    if (newSize < 128) newSize = 128;
    if (newSize > kMaxParcelSize) newSize = kMaxParcelSize;
    if (newSize < end) return NO_MEMORY;
    return reserve(newSize);
}

// Returns room for `len` bytes at the position and steps past them and their padding. The pointer
// holds until the buffer is reallocated or released. For len 5, 8 bytes are taken and bytes 5 to 7
// are zeroed.
void* Parcel::writeInplace(size_t len) {
    if (len > kMaxParcelSize) return nullptr;
    size_t padded = 0;
    if (!PadSize(len, &padded)) return nullptr;
    if (mDataPos + padded < mDataPos) return nullptr;
    // Borrowed bytes go to growData even when the write would fit, because they belong to someone
    // else.
    if ((mDataPos + padded > mDataCapacity || mStorage == Storage::kBorrowed) &&
        growData(padded) != NO_ERROR) {
        return nullptr;
    }
    // Everything from here on follows growData, which may have moved the buffer; a pointer taken
    // earlier could be stale.
    if (!mObjects.empty()) dropObjects(mDataPos, padded);
    if (mDataPos > mDataSize) memset(mData + mDataSize, 0, mDataPos - mDataSize);
    uint8_t* const data = mData + mDataPos;
    if (padded != len) memset(data + len, 0, padded - len);
    finishWrite(padded);
    return data;
}

// Copies with memcpy because setDataPosition may have left the position unaligned.
template <class T>
status_t Parcel::writeAligned(T val) {
    static_assert(sizeof(T) % 4 == 0, "aligned items are whole words");
    if (mDataPos + sizeof(val) > mDataCapacity || mStorage == Storage::kBorrowed) {
        status_t err = growData(sizeof(val));
        if (err != NO_ERROR) return err;
    }
    if (!mObjects.empty()) dropObjects(mDataPos, sizeof(val));
    if (mDataPos > mDataSize) memset(mData + mDataSize, 0, mDataPos - mDataSize);
    memcpy(mData + mDataPos, &val, sizeof(val));
    return finishWrite(sizeof(val));
}

template <class T>
status_t Parcel::readAligned(T* pArg) const {
    static_assert(sizeof(T) % 4 == 0, "aligned items are whole words");
    // Tests mDataSize, not dataSize(), so a position set past the end makes no unwritten bytes
    // readable. On failure *pArg and the position are unchanged.
    if (mDataPos + sizeof(T) <= mDataSize && mDataPos + sizeof(T) >= mDataPos) {
        memcpy(pArg, mData + mDataPos, sizeof(T));
        mDataPos += sizeof(T);
        return NO_ERROR;
    }
    return NOT_ENOUGH_DATA;
}

// Gives 0 when the data runs out, which looks the same as a stored 0; the pointer form tells them
// apart.
template <class T>
T Parcel::readAligned() const {
    T result;
    if (readAligned(&result) != NO_ERROR) result = 0;
    return result;
}

status_t Parcel::write(const void* data, size_t len) {
    if (len > kMaxParcelSize) return BAD_VALUE;
    // On an empty parcel writeInplace(0) would return the null mData, which the check below takes
    // for a failure.
    if (len == 0) return NO_ERROR;
    void* const d = writeInplace(len);
    if (d == nullptr) return mError != NO_ERROR ? mError : NO_MEMORY;
    memcpy(d, data, len);
    return NO_ERROR;
}

status_t Parcel::writeInt32(int32_t val) { return writeAligned(val); }
status_t Parcel::writeUint32(uint32_t val) { return writeAligned(val); }
status_t Parcel::writeInt64(int64_t val) { return writeAligned(val); }
status_t Parcel::writeUint64(uint64_t val) { return writeAligned(val); }
status_t Parcel::writeFloat(float val) { return writeAligned(val); }
status_t Parcel::writeDouble(double val) { return writeAligned(val); }
status_t Parcel::writeBool(bool val) { return writeInt32(val ? 1 : 0); }

status_t Parcel::writeCString(const char* str) {
    if (str == nullptr) return BAD_VALUE;
    // No length is stored, so the terminator has to travel: readCString finds the end by searching
    // for it.
    return write(str, strlen(str) + 1);
}

status_t Parcel::writeString8(const String8& str) { return writeString8(str.string(), str.size()); }

status_t Parcel::writeString8(const char* str, size_t len) {
    // A length of -1 marks a null string; an empty one is length 0 followed by a terminator.
    if (str == nullptr) return writeInt32(-1);
    if (len >= kMaxParcelSize) return BAD_VALUE;
    status_t err = writeInt32(static_cast<int32_t>(len));
    if (err != NO_ERROR) return err;
    // The terminator is padded along with the text: "abc" takes 4 + 4 bytes in all, "abcd" takes 4
    // + 8.
    uint8_t* data = static_cast<uint8_t*>(writeInplace(len + 1));
    if (data == nullptr) return mError != NO_ERROR ? mError : NO_MEMORY;
    if (len > 0) memcpy(data, str, len);
    data[len] = 0;
    return NO_ERROR;
}

status_t Parcel::writeString16(const String16& str) { return writeString16(str.string(), str.size()); }

status_t Parcel::writeString16(const std::optional<String16>& str) {
    if (!str) return writeInt32(-1);
    return writeString16(*str);
}

status_t Parcel::writeString16(const char16_t* str, size_t len) {
    if (str == nullptr) return writeInt32(-1);
    if (len >= kMaxParcelSize / sizeof(char16_t)) return BAD_VALUE;
    status_t err = writeInt32(static_cast<int32_t>(len));
    if (err != NO_ERROR) return err;
    size_t bytes = len * sizeof(char16_t);
    // The length written counts UTF-16 units, not bytes. Two units write a 2, then 4 + 2 bytes
    // padded to 8.
    uint8_t* data = static_cast<uint8_t*>(writeInplace(bytes + sizeof(char16_t)));
    if (data == nullptr) return mError != NO_ERROR ? mError : NO_MEMORY;
    if (bytes > 0) memcpy(data, str, bytes);
    data[bytes] = 0;
    data[bytes + 1] = 0;
    return NO_ERROR;
}

// Null is written as length -1, and an empty array as length 0 with nothing after it. There is no
// terminator.
status_t Parcel::writeByteArray(size_t len, const uint8_t* val) {
    if (len > kMaxParcelSize) return BAD_VALUE;
    if (val == nullptr) return writeInt32(-1);
    status_t err = writeInt32(static_cast<int32_t>(len));
    if (err == NO_ERROR) err = write(val, len);
    return err;
}

status_t Parcel::writeInterfaceToken(const String16& interface) {
    return writeInterfaceToken(interface.string(), interface.size());
}

// enforceInterface reads these items in the same order, so the two have to change together.
status_t Parcel::writeInterfaceToken(const char16_t* str, size_t len) {
    status_t err = writeInt32(kStrictModePenaltyGather);
    if (err == NO_ERROR) err = writeInt32(kUnsetWorkSource);
    if (err == NO_ERROR) err = writeInt32(kHeader);
    if (err != NO_ERROR) return err;
    return writeString16(str, len);
}

bool Parcel::enforceInterface(const String16& interface) const {
    return enforceInterface(interface.string(), interface.size());
}

// Moves the position whether or not the token matches. On success it stands just after the token,
// at the call's first argument.
bool Parcel::enforceInterface(const char16_t* interface, size_t len) const {
    (void)readInt32();  // strict-mode policy
    (void)readInt32();  // work-source uid
    if (readInt32() != kHeader) return false;
    size_t parcelLen = 0;
    const char16_t* parcelInterface = readString16Inplace(&parcelLen);
    if (parcelInterface == nullptr) return false;
    return len == parcelLen &&
           (len == 0 || memcmp(parcelInterface, interface, len * sizeof(char16_t)) == 0);
}

bool Parcel::checkInterface(IBinder* binder) const {
    return binder != nullptr && enforceInterface(binder->getInterfaceDescriptor());
}

status_t Parcel::read(void* outData, size_t len) const {
    const void* data = readInplace(len);
    if (data == nullptr) return len > kMaxParcelSize ? BAD_VALUE : NOT_ENOUGH_DATA;
    if (len > 0) memcpy(outData, data, len);
    return NO_ERROR;
}

// Returns a pointer into the parcel, not a copy. The padded length has to fit, so asking for 3
// bytes with just 3 left fails.
const void* Parcel::readInplace(size_t len) const {
    if (len > kMaxParcelSize) return nullptr;
    size_t padded = 0;
    if (!PadSize(len, &padded)) return nullptr;
    if (mDataPos + padded < mDataPos || mDataPos + padded > mDataSize) return nullptr;
    const void* data = mData + mDataPos;
    mDataPos += padded;
    return data;
}

int32_t Parcel::readInt32() const { return readAligned<int32_t>(); }
status_t Parcel::readInt32(int32_t* pArg) const { return readAligned(pArg); }
uint32_t Parcel::readUint32() const { return readAligned<uint32_t>(); }
status_t Parcel::readUint32(uint32_t* pArg) const { return readAligned(pArg); }
int64_t Parcel::readInt64() const { return readAligned<int64_t>(); }
status_t Parcel::readInt64(int64_t* pArg) const { return readAligned(pArg); }
uint64_t Parcel::readUint64() const { return readAligned<uint64_t>(); }
status_t Parcel::readUint64(uint64_t* pArg) const { return readAligned(pArg); }
float Parcel::readFloat() const { return readAligned<float>(); }
status_t Parcel::readFloat(float* pArg) const { return readAligned(pArg); }
double Parcel::readDouble() const { return readAligned<double>(); }
status_t Parcel::readDouble(double* pArg) const { return readAligned(pArg); }

bool Parcel::readBool() const { return readInt32() != 0; }

status_t Parcel::readBool(bool* pArg) const {
    int32_t tmp = 0;
    status_t ret = readInt32(&tmp);
    *pArg = (tmp != 0);
    return ret;
}

// The search ends with the data, so an unterminated string gives null and leaves the position
// where it was.
const char* Parcel::readCString() const {
    if (mDataPos >= mDataSize) return nullptr;
    const size_t avail = mDataSize - mDataPos;
    const char* str = reinterpret_cast<const char*>(mData + mDataPos);
    const char* eos = static_cast<const char*>(memchr(str, 0, avail));
    if (eos == nullptr) return nullptr;
    size_t padded = 0;
    PadSize(static_cast<size_t>(eos - str) + 1, &padded);
    mDataPos += padded;
    return str;
}

// Null stands for a stored null, a bad length, too little data or a missing terminator. The
// position may have moved past the length by then.
const char* Parcel::readString8Inplace(size_t* outLen) const {
    int32_t size = 0;
    if (readInt32(&size) == NO_ERROR && size >= 0 && size < INT32_MAX) {
        const char* str = static_cast<const char*>(readInplace(static_cast<size_t>(size) + 1));
        if (str != nullptr && str[size] == '\0') {
            *outLen = static_cast<size_t>(size);
            return str;
        }
    }
    *outLen = 0;
    return nullptr;
}

String8 Parcel::readString8() const {
    size_t len = 0;
    const char* str = readString8Inplace(&len);
    return str != nullptr ? String8(str, len) : String8();
}

// A stored null and a damaged string both come back as UNEXPECTED_NULL, with *pArg emptied.
status_t Parcel::readString8(String8* pArg) const {
    size_t len = 0;
    const char* str = readString8Inplace(&len);
    if (str == nullptr) {
        *pArg = String8();
        return UNEXPECTED_NULL;
    }
    pArg->setTo(str, len);
    return NO_ERROR;
}

const char16_t* Parcel::readString16Inplace(size_t* outLen) const {
    int32_t size = 0;
    // The limit keeps the byte count within int32_t: the largest size let through, 1073741822,
    // needs 2147483646 bytes with its terminator.
    if (readInt32(&size) == NO_ERROR && size >= 0 && size < INT32_MAX / 2) {
        const char16_t* str = static_cast<const char16_t*>(
            readInplace((static_cast<size_t>(size) + 1) * sizeof(char16_t)));
        // The position may be odd (setDataPosition), so the terminator is read bytewise.
        char16_t terminator = 1;
        if (str != nullptr) {
            memcpy(&terminator, reinterpret_cast<const uint8_t*>(str) + size * sizeof(char16_t),
                   sizeof terminator);
        }
        if (str != nullptr && terminator == u'\0') {
            *outLen = static_cast<size_t>(size);
            return str;
        }
    }
    *outLen = 0;
    return nullptr;
}

String16 Parcel::readString16() const {
    size_t len = 0;
    const char16_t* str = readString16Inplace(&len);
    return str != nullptr ? String16(str, len) : String16();
}

status_t Parcel::readString16(String16* pArg) const {
    size_t len = 0;
    const char16_t* str = readString16Inplace(&len);
    if (str == nullptr) {
        *pArg = String16();
        return UNEXPECTED_NULL;
    }
    pArg->setTo(str, len);
    return NO_ERROR;
}

status_t Parcel::readString16(std::optional<String16>* pArg) const {
    const size_t start = mDataPos;
    int32_t size = 0;
    status_t status = readInt32(&size);
    pArg->reset();
    // -1 is a valid absent string and returns NO_ERROR with an empty optional. Other lengths are
    // read again from `start`, since readString16 reads the length itself; -2 then fails there
    // with UNEXPECTED_NULL.
    if (status != NO_ERROR || size == -1) return status;
    mDataPos = start;
    pArg->emplace();
    status = readString16(&**pArg);
    if (status != NO_ERROR) pArg->reset();
    return status;
}

status_t Parcel::readByteVector(std::vector<uint8_t>* val) const {
    int32_t size = 0;
    status_t err = readInt32(&size);
    if (err != NO_ERROR) return err;
    if (size < 0) return UNEXPECTED_NULL;
    // Checked before the vector is filled, so a false length causes no large allocation. *val is
    // unchanged on failure.
    if (static_cast<size_t>(size) > dataAvail()) return BAD_VALUE;
    const void* data = readInplace(static_cast<size_t>(size));
    if (data == nullptr) return BAD_VALUE;
    val->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return NO_ERROR;
}

// ---- objects ----

void Parcel::dropObjects(size_t start, size_t len) {
    if (mObjects.empty()) return;
    // Callers pass SIZE_MAX to mean "to the end". Added to a nonzero start it would wrap, so the
    // sum is capped.
    const size_t end = len > SIZE_MAX - start ? SIZE_MAX : start + len;
    // A record that starts before `start` may still reach into the range.
    auto it = mObjects.lower_bound(start >= kObjectSize ? start - kObjectSize + 1 : 0);
    // With 24-byte records and start 40, the search begins at 17: a record at 16 ends at 40 and
    // stays, while one at 20 reaches 44 and goes.
    while (it != mObjects.end() && it->first < end) {
        if (it->second.ownsFd && it->second.fd >= 0) close(it->second.fd);
        it = mObjects.erase(it);
    }
}

status_t Parcel::writeObject(const Object& object) {
    flat_binder_object rec{};
    rec.hdr.type = object.type;
    rec.flags = FLAT_BINDER_FLAG_ACCEPTS_FDS | 0x7f;
    if (object.type == BINDER_TYPE_FD) {
        rec.handle = static_cast<__u32>(object.fd);
        rec.cookie = object.ownsFd ? 1 : 0;
    } else if (object.type == BINDER_TYPE_BINDER && object.binder != nullptr) {
        rec.binder = reinterpret_cast<uintptr_t>(object.binder.get());
        rec.cookie = rec.binder;
    }
    // The position is saved because write moves it. The object is recorded after write, because
    // write drops the objects in the range it covers.
    const size_t pos = mDataPos;
    status_t err = write(&rec, sizeof rec);
    if (err != NO_ERROR) return err;
    mObjects[pos] = object;
    return NO_ERROR;
}

// Objects are looked up by exact offset in mObjects, so plain bytes that resemble a record are not
// taken for one.
const Parcel::Object* Parcel::objectAtPosition() const {
    auto it = mObjects.find(mDataPos);
    if (it == mObjects.end() || mDataPos + kObjectSize > mDataSize) return nullptr;
    return &it->second;
}

status_t Parcel::writeStrongBinder(const sp<IBinder>& val) {
    Object object;
    // A null binder is stored as BINDER_TYPE_BINDER and comes back as null from
    // readNullableStrongBinder.
    object.type = (val != nullptr && val->remoteBinder() != nullptr) ? BINDER_TYPE_HANDLE
                                                                      : BINDER_TYPE_BINDER;
    object.binder = val;
    return writeObject(object);
}

// With takeOwnership the parcel closes `fd` when the record is dropped. On failure nothing was
// recorded, so the caller still has to close it.
status_t Parcel::writeFileDescriptor(int fd, bool takeOwnership) {
    if (fd < 0) return BAD_VALUE;
    Object object;
    object.type = BINDER_TYPE_FD;
    object.fd = fd;
    object.ownsFd = takeOwnership;
    return writeObject(object);
}

status_t Parcel::writeDupFileDescriptor(int fd) {
    if (fd < 0) return BAD_VALUE;
    int dupFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) return -errno;
    status_t err = writeFileDescriptor(dupFd, true);
    if (err != NO_ERROR) close(dupFd);
    return err;
}

status_t Parcel::readNullableStrongBinder(sp<IBinder>* val) const {
    const Object* object = objectAtPosition();
    // A mismatch leaves *val and the position untouched, so the caller can try another kind of
    // read.
    if (object == nullptr || object->type == BINDER_TYPE_FD) return BAD_TYPE;
    *val = object->binder;
    mDataPos += kObjectSize;
    return NO_ERROR;
}

status_t Parcel::readStrongBinder(sp<IBinder>* val) const {
    status_t err = readNullableStrongBinder(val);
    if (err == NO_ERROR && *val == nullptr) return UNEXPECTED_NULL;
    return err;
}

sp<IBinder> Parcel::readStrongBinder() const {
    sp<IBinder> val;
    readNullableStrongBinder(&val);
    return val;
}

// Returns the parcel's own descriptor, not a copy. If the parcel owns it, it is closed along with
// the record, so a caller that needs it longer has to duplicate it. Failure is the negative status
// BAD_TYPE.
int Parcel::readFileDescriptor() const {
    const Object* object = objectAtPosition();
    if (object == nullptr || object->type != BINDER_TYPE_FD) return BAD_TYPE;
    mDataPos += kObjectSize;
    return object->fd;
}

bool Parcel::hasFileDescriptors() const {
    for (const auto& [offset, object] : mObjects) {
        if (object.type == BINDER_TYPE_FD) return true;
    }
    return false;
}

}  // namespace android
