// Host stand-in of libbinder's Parcel used as a serialiser.
//
// The byte layout is the one the platform's binder Parcel produces, because
// clients outside the system build and read these bytes with the real class:
//   - every write is padded to a multiple of 4 bytes with zero bytes;
//   - integers, floats and doubles are little-endian and only 4-byte aligned;
//   - bool is an int32 0 or 1;
//   - String16: int32 length in UTF-16 units, the units, a 16-bit zero, padding;
//     a null string is the int32 -1 alone;
//   - String8: int32 length in bytes, the bytes, a zero byte, padding;
//   - C string: the bytes and the terminating zero, padded, without a length;
//   - interface token: int32 strict-mode policy, int32 work-source uid,
//     int32 'SYST' header, then the descriptor as String16.
//   - a binder object or a file descriptor: a 24-byte object record (the kernel's
//     flat_binder_object) at a 4-byte position; the parcel keeps the objects themselves
//     beside the bytes, by offset, and only those count: bytes that merely look like a record
//     (from setData, or written over one) never read back as an object.
// On the transport, binder objects cross as handles and descriptors as duplicates; a received
// parcel owns its descriptors and closes them when it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/String8.h>
#include <utils/StrongPointer.h>

namespace android {

class IBinder;

class Parcel {
public:
    // Marker written after the work-source word of an interface token.
    static constexpr int32_t kHeader = 0x53595354;  // 'SYST'
    // Strict-mode word and work-source word that this process writes.
    static constexpr int32_t kStrictModePenaltyGather = static_cast<int32_t>(0x80000000u);
    static constexpr int32_t kUnsetWorkSource = -1;

    Parcel();
    ~Parcel();
    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    // Buffer. dataSize() never reports less than dataPosition().
    const uint8_t* data() const;
    size_t dataSize() const;
    size_t dataAvail() const;
    size_t dataPosition() const;
    size_t dataCapacity() const;

    status_t setDataSize(size_t size);
    void setDataPosition(size_t pos) const;
    status_t setDataCapacity(size_t size);
    // Replaces the contents with a copy of the bytes; position 0.
    status_t setData(const uint8_t* buffer, size_t len);
    void freeData();
    status_t errorCheck() const;

    // Interface token.
    status_t writeInterfaceToken(const String16& interface);
    status_t writeInterfaceToken(const char16_t* str, size_t len);
    bool enforceInterface(const String16& interface) const;
    bool enforceInterface(const char16_t* interface, size_t len) const;
    // enforceInterface with the binder's own descriptor.
    bool checkInterface(IBinder* binder) const;

    // Writes.
    status_t write(const void* data, size_t len);
    void* writeInplace(size_t len);
    status_t writeInt32(int32_t val);
    status_t writeUint32(uint32_t val);
    status_t writeInt64(int64_t val);
    status_t writeUint64(uint64_t val);
    status_t writeFloat(float val);
    status_t writeDouble(double val);
    status_t writeBool(bool val);
    status_t writeCString(const char* str);
    status_t writeString8(const String8& str);
    status_t writeString8(const char* str, size_t len);
    status_t writeString16(const String16& str);
    status_t writeString16(const std::optional<String16>& str);
    status_t writeString16(const char16_t* str, size_t len);
    status_t writeByteArray(size_t len, const uint8_t* val);

    // Objects.
    status_t writeStrongBinder(const sp<IBinder>& val);
    // The descriptor travels as is; with `takeOwnership` the parcel closes it when freed.
    status_t writeFileDescriptor(int fd, bool takeOwnership = false);
    // A duplicate of the descriptor, owned by the parcel.
    status_t writeDupFileDescriptor(int fd);

    // Reads. A read that does not fit in the data leaves the position where it
    // was; the value-returning forms then give 0 (or an empty / null result).
    status_t read(void* outData, size_t len) const;
    const void* readInplace(size_t len) const;

    int32_t readInt32() const;
    status_t readInt32(int32_t* pArg) const;
    uint32_t readUint32() const;
    status_t readUint32(uint32_t* pArg) const;
    int64_t readInt64() const;
    status_t readInt64(int64_t* pArg) const;
    uint64_t readUint64() const;
    status_t readUint64(uint64_t* pArg) const;
    float readFloat() const;
    status_t readFloat(float* pArg) const;
    double readDouble() const;
    status_t readDouble(double* pArg) const;
    bool readBool() const;
    status_t readBool(bool* pArg) const;

    const char* readCString() const;
    String8 readString8() const;
    status_t readString8(String8* pArg) const;
    const char* readString8Inplace(size_t* outLen) const;
    String16 readString16() const;
    status_t readString16(String16* pArg) const;
    status_t readString16(std::optional<String16>* pArg) const;
    const char16_t* readString16Inplace(size_t* outLen) const;
    status_t readByteVector(std::vector<uint8_t>* val) const;

    // Object reads take the object whose record starts at the position; anything else there
    // gives BAD_TYPE and leaves the position where it was.
    sp<IBinder> readStrongBinder() const;
    // A null binder gives UNEXPECTED_NULL.
    status_t readStrongBinder(sp<IBinder>* val) const;
    status_t readNullableStrongBinder(sp<IBinder>* val) const;
    // The descriptor (still owned by the parcel), or BAD_TYPE.
    int readFileDescriptor() const;

    size_t objectsCount() const { return mObjects.size(); }
    bool hasFileDescriptors() const;

private:
    friend struct ParcelWire;
    friend class BinderCarrier;

    // An object written into or received with the parcel, by the offset of its record.
    struct Object {
        uint32_t type = 0;  // the record's binder type
        sp<IBinder> binder;
        int fd = -1;
        bool ownsFd = false;
    };

    status_t writeObject(const Object& object);
    const Object* objectAtPosition() const;
    // Forgets the objects whose records overlap [start, start + len) (closing owned fds).
    void dropObjects(size_t start, size_t len);

    template <class T>
    status_t writeAligned(T val);
    template <class T>
    status_t readAligned(T* pArg) const;
    template <class T>
    T readAligned() const;

    status_t finishWrite(size_t len);
    status_t growData(size_t len);
    status_t reserve(size_t capacity);
    // Makes `bytes` the data (as setData, without a copy): the parcel keeps them in
    // mAdopted. Or the `size` bytes at `data`, which must outlive the parcel's use of them
    // (a received request, read during its call). Either way the parcel copies them into
    // storage of its own when it grows.
    void adoptData(std::vector<uint8_t>&& bytes);
    void borrowData(const uint8_t* data, size_t size);
    void releaseStorage();
    // Empties the parcel but keeps its storage (up to `keep` bytes of it) for the next use.
    void reset(size_t keep);

    enum class Storage { kMalloc, kAdopted, kBorrowed };
    uint8_t* mData = nullptr;  // malloc'd, the bytes of mAdopted, or borrowed
    std::vector<uint8_t> mAdopted;
    Storage mStorage = Storage::kMalloc;
    size_t mDataSize = 0;
    size_t mDataCapacity = 0;
    mutable size_t mDataPos = 0;
    status_t mError = NO_ERROR;
    std::map<size_t, Object> mObjects;
};

}  // namespace android
