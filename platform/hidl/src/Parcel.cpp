/*
 * Packs values and object records into one byte vector and reads them back in the same order from
 * a shared position. Writes end in writeInplace, which pads to 4 bytes; records for binders,
 * buffers and descriptor arrays also go through writeObject, which notes their offset in mObjects.
 * Plain reads go through readInplace, which refuses to touch a record's header, while the object
 * readers require a record exactly at the current position and check it before they hand anything
 * out. A buffer's handle is its index in mObjects, and embedded buffers and descriptor arrays name
 * their parent by it. The transport functions at the end swap whole contents in or out without
 * going through the single writes.
 */
#include <hwbinder/Parcel.h>

#include <hwbinder/Binder.h>
#include <hwbinder/BpHwBinder.h>

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace android {
namespace hardware {

namespace {

// One switch for the parcels of all threads, hence atomic.
std::atomic<bool> gRecordOps{false};

constexpr size_t kInitialCapacity = 256;
constexpr size_t kInitialObjects = 8;

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. A size within 3 of SIZE_MAX would wrap
// to 0, so callers limit the length first.
constexpr size_t pad4(size_t s) { return (s + 3) & ~static_cast<size_t>(3); }

// The byte size of a handle with these counts; false when a count is negative or the size
// does not fit in a size_t. The counts may come from a peer, so nothing here can overflow.
bool nativeHandleSize(int numFds, int numInts, size_t* size) {
    // Tested before the casts below, which would turn a negative count into a huge one.
    if (numFds < 0 || numInts < 0) return false;
    // Summed in 64 bits, where two int counts cannot overflow. One descriptor and two ints give 3
    // words, so 12 bytes of header plus 3 * 4 make 24.
    const uint64_t words = static_cast<uint64_t>(numFds) + static_cast<uint64_t>(numInts);
    const uint64_t bytes = sizeof(native_handle_t) + words * sizeof(int);
    // Matters only where size_t is narrower than 64 bits.
    if (sizeof(size_t) < sizeof(uint64_t) && bytes > static_cast<uint64_t>(SIZE_MAX)) return false;
    *size = static_cast<size_t>(bytes);
    return true;
}

}  // namespace

Parcel::Parcel() = default;

// Closes the descriptors still owned; those taken by releaseReceivedFds have left the list and
// stay open.
Parcel::~Parcel() {
    for (int fd : mOwnedFds) close(fd);
}

void Parcel::setOpRecording(bool on) { gRecordOps.store(on); }
bool Parcel::opRecording() { return gRecordOps.load(); }

// Tests the switch itself, so callers with a constant text just call it. Callers that have to
// build a string test the switch first to spare that work when recording is off.
void Parcel::record(std::string op) {
    if (gRecordOps.load()) mOps.push_back(std::move(op));
}

// Growing appends zero bytes. Shrinking pulls the position back to the new end and drops the
// records that start at or beyond it, looking only at the last entry each time, which relies on
// mObjects being in ascending order.
status_t Parcel::setDataSize(size_t size) {
    mData.resize(size);
    if (mDataPos > size) mDataPos = size;
    while (!mObjects.empty() && mObjects.back() >= size) mObjects.pop_back();
    return OK;
}

// Takes any position. Past the end, a read fails in readInplace, and a write makes writeInplace
// fill the gap with zeros.
void Parcel::setDataPosition(size_t pos) const { mDataPos = pos; }

// Only ever grows the reservation; a smaller size is accepted and changes nothing.
status_t Parcel::setDataCapacity(size_t size) {
    if (size > mData.capacity()) mData.reserve(size);
    return OK;
}

status_t Parcel::setData(const uint8_t* buffer, size_t len) {
    // Comes before the argument check, so a refused call leaves the parcel empty rather than with
    // its old contents.
    freeData();
    if (len > 0 && buffer == nullptr) return BAD_VALUE;
    mData.assign(buffer, buffer + len);
    return OK;
}

// Returns the parcel to its empty state, closing owned descriptors and letting go of binders and
// received buffers, so pointers obtained from earlier reads must no longer be used. The recorded
// operations are kept.
void Parcel::freeData() {
    mData.clear();
    mView = nullptr;
    mViewSize = 0;
    mDataPos = 0;
    mObjects.clear();
    mBinders.clear();
    mBufferSpace.clear();
    for (int fd : mOwnedFds) close(fd);
    // Without this the destructor would close the same descriptor numbers a second time, by when
    // they may belong to something else.
    mOwnedFds.clear();
}

// Reserves len bytes at the position and returns where to put them, or null when the length is out
// of range. With the position at 4 and len 6, the data grows to 12 bytes, bytes 10 and 11 are
// zeroed and the position moves to 12. The pointer holds only until the next write that makes the
// vector grow.
void* Parcel::writeInplace(size_t len) {
    // Also keeps pad4 below from wrapping.
    if (len > INT32_MAX) return nullptr;
    size_t padded = pad4(len);
    if (mDataPos + padded < mDataPos) return nullptr;
    // Room for a typical call at the first write, rather than growing write by write.
    if (mData.capacity() == 0) mData.reserve(kInitialCapacity);
    // Grows only when needed, so writing at an earlier position overwrites in place and keeps what
    // follows.
    if (mData.size() < mDataPos + padded) mData.resize(mDataPos + padded);
    uint8_t* p = mData.data() + mDataPos;
    // The padding is cleared explicitly because an overwrite may land on old bytes that resize did
    // not touch.
    if (padded != len) memset(p + len, 0, padded - len);
    mDataPos += padded;
    return p;
}

status_t Parcel::write(const void* data, size_t len) {
    void* d = writeInplace(len);
    if (d == nullptr) return BAD_VALUE;
    if (len) memcpy(d, data, len);
    return OK;
}

// Each writer stores the raw bytes of the value, and write pads them: an int8_t takes four bytes,
// the value first and three zeros after it. The readers below skip the same padding, so both sides
// must use the same type.
#define YQ_WRITE_SCALAR(Name, Type, Fmt, Tag)                 \
    status_t Parcel::write##Name(Type val) {                  \
        if (gRecordOps.load()) {                              \
            char b[64];                                       \
            snprintf(b, sizeof b, Tag ":" Fmt, val);          \
            mOps.emplace_back(b);                             \
        }                                                     \
        return write(&val, sizeof(val));                      \
    }

YQ_WRITE_SCALAR(Int8, int8_t, "%d", "i8")
YQ_WRITE_SCALAR(Uint8, uint8_t, "%u", "u8")
YQ_WRITE_SCALAR(Int16, int16_t, "%d", "i16")
YQ_WRITE_SCALAR(Uint16, uint16_t, "%u", "u16")
YQ_WRITE_SCALAR(Int32, int32_t, "%d", "i32")
YQ_WRITE_SCALAR(Uint32, uint32_t, "%u", "u32")
YQ_WRITE_SCALAR(Int64, int64_t, "%" PRId64, "i64")
#undef YQ_WRITE_SCALAR

status_t Parcel::writeUint64(uint64_t val) {
    if (gRecordOps.load()) record("u64:" + std::to_string(val));
    return write(&val, sizeof(val));
}

status_t Parcel::writeFloat(float val) {
    // Recorded as the bit pattern, so that the text is exact: 1.0f gives f32:3f800000.
    if (gRecordOps.load()) {
        uint32_t bits;
        memcpy(&bits, &val, sizeof bits);
        char b[32];
        snprintf(b, sizeof b, "f32:%08x", bits);
        mOps.emplace_back(b);
    }
    return write(&val, sizeof(val));
}

status_t Parcel::writeDouble(double val) {
    // Only the fact that a double was written is recorded, not its value.
    record("f64");
    return write(&val, sizeof(val));
}

status_t Parcel::writeBool(bool val) {
    record(val ? "bool:1" : "bool:0");
    // Stored as one byte, which padding extends to four, matching readBool.
    int8_t v = val ? 1 : 0;
    return write(&v, sizeof(v));
}

status_t Parcel::writePointer(uintptr_t val) {
    // Widened to 64 bits so that the layout does not depend on the pointer size; readPointer reads
    // the same width.
    uint64_t v = val;
    return write(&v, sizeof(v));
}

status_t Parcel::writeCString(const char* str) {
    if (str == nullptr) return BAD_VALUE;
    if (gRecordOps.load()) record(std::string("cstr:") + str);
    // The terminator is part of the data, since readCString finds the end by it. "abc" takes 4
    // bytes and "abcd" takes 8.
    return write(str, strlen(str) + 1);
}

// Layout is an int32 count of char16_t units, the units, then a terminator that the count leaves
// out. Two units take 4 + 4 + 2 bytes, padded to 12. A null string is the count -1 alone, which
// keeps it distinct from an empty one.
status_t Parcel::writeString16(const char16_t* str, size_t len) {
    if (str == nullptr) return writeInt32(-1);
    status_t err = writeInt32(static_cast<int32_t>(len));
    if (err != OK) return err;
    size_t bytes = len * sizeof(char16_t);
    uint8_t* d = static_cast<uint8_t*>(writeInplace(bytes + sizeof(char16_t)));
    if (d == nullptr) return BAD_VALUE;
    memcpy(d, str, bytes);
    memset(d + bytes, 0, sizeof(char16_t));
    return OK;
}

status_t Parcel::writeInterfaceToken(const char* interface) {
    if (interface == nullptr) return BAD_VALUE;
    if (gRecordOps.load()) record(std::string("token:") + interface);
    // Same layout as writeCString, which lets enforceInterface read it with readCString.
    return write(interface, strlen(interface) + 1);
}

bool Parcel::enforceInterface(const char* interface) const {
    // Moves the position past the token even when the names differ, so this must run once, before
    // the arguments are read.
    const char* str = readCString();
    return str != nullptr && interface != nullptr && strcmp(str, interface) == 0;
}

// Appends a record and registers its offset. The handle is the index among records of all kinds,
// so a buffer written after one binder gets handle 1, not 0.
status_t Parcel::writeObject(const void* obj, size_t size, size_t* handleOut) {
    size_t offset = mDataPos;
    void* d = writeInplace(size);
    if (d == nullptr) return BAD_VALUE;
    memcpy(d, obj, size);
    // Taken before the push, when the size still equals the index the new record will have.
    if (handleOut != nullptr) *handleOut = mObjects.size();
    if (mObjects.capacity() == 0) mObjects.reserve(kInitialObjects);
    mObjects.push_back(offset);
    return OK;
}

// Writes a handle record for a proxy and a binder record for a local object or null. The object
// itself is also kept in mBinders under the record's offset, and the strong reference there keeps
// the raw address in a local record valid while the parcel holds it.
status_t Parcel::writeStrongBinder(const sp<IBinder>& val) {
    flat_binder_object obj{};
    obj.flags = FLAT_BINDER_FLAG_ACCEPTS_FDS;
    if (val == nullptr) {
        record("binder:null");
        obj.hdr.type = BINDER_TYPE_BINDER;
        obj.binder = 0;
        obj.cookie = 0;
    } else if (BpHwBinder* proxy = val->remoteBinder()) {
        record("binder:remote");
        obj.hdr.type = BINDER_TYPE_HANDLE;
        obj.handle = static_cast<__u32>(proxy->handle());
        obj.cookie = 0;
    } else {
        record("binder:local");
        obj.hdr.type = BINDER_TYPE_BINDER;
        obj.binder = reinterpret_cast<uintptr_t>(val.get());
        obj.cookie = reinterpret_cast<uintptr_t>(val.get());
    }
    // Noted before writeObject moves the position, because readNullableStrongBinder and
    // binderAtOffset look the object up by where its record starts.
    size_t offset = mDataPos;
    status_t err = writeObject(&obj, sizeof obj, nullptr);
    if (err == OK && val != nullptr) mBinders[offset] = val;
    return err;
}

// Only the address and length go into the record; the bytes are not copied here, so the caller
// must keep the buffer alive and unchanged until the parcel has been sent.
status_t Parcel::writeBuffer(const void* buffer, size_t length, size_t* handle) {
    binder_buffer_object obj{};
    obj.hdr.type = BINDER_TYPE_PTR;
    obj.flags = 0;
    obj.buffer = reinterpret_cast<uintptr_t>(buffer);
    obj.length = length;
    size_t h = 0;
    status_t err = writeObject(&obj, sizeof obj, &h);
    if (handle != nullptr) *handle = h;
    if (gRecordOps.load()) record("buf:" + std::to_string(length) + "#" + std::to_string(h));
    return err;
}

status_t Parcel::writeEmbeddedBuffer(const void* buffer, size_t length, size_t* handle,
                                     size_t parent_buffer_handle, size_t parent_offset) {
    binder_buffer_object parentObj;
    // The parent must already be written, and its handle must name a buffer record rather than a
    // binder or descriptor array.
    if (!bufferAt(parent_buffer_handle, &parentObj)) return BAD_VALUE;
    binder_buffer_object obj{};
    obj.hdr.type = BINDER_TYPE_PTR;
    obj.flags = BINDER_BUFFER_FLAG_HAS_PARENT;
    obj.buffer = reinterpret_cast<uintptr_t>(buffer);
    obj.length = length;
    obj.parent = parent_buffer_handle;
    // Says where in the parent this buffer's address belongs. The parent's bytes are not touched
    // here, but readBufferObject later insists that the address is there.
    obj.parent_offset = parent_offset;
    size_t h = 0;
    status_t err = writeObject(&obj, sizeof obj, &h);
    if (handle != nullptr) *handle = h;
    if (gRecordOps.load()) {
        record("ebuf:" + std::to_string(length) + "#" + std::to_string(h) + "<" +
               std::to_string(parent_buffer_handle) + "@" + std::to_string(parent_offset));
    }
    return err;
}

// Writes a handle as one buffer holding the whole native_handle_t, followed by a descriptor array
// record when it has descriptors. The second record must come directly after the first, since
// readNativeHandleInternal looks for it at the next position.
status_t Parcel::writeNativeHandleInternal(const native_handle_t* handle, bool embedded,
                                           size_t parent_buffer_handle, size_t parent_offset) {
    bool recording = gRecordOps.load();
    if (recording) {
        gRecordOps.store(false);  // one line for the handle, not one per part
    }
    status_t err;
    size_t bufferHandle = 0;
    if (handle == nullptr) {
        // A null handle is a null buffer of length 0, without an array record; the nullable
        // readers turn it back into null.
        err = embedded ? writeEmbeddedBuffer(nullptr, 0, &bufferHandle, parent_buffer_handle,
                                             parent_offset)
                       : writeBuffer(nullptr, 0, &bufferHandle);
    } else {
        size_t size = 0;
        if (!nativeHandleSize(handle->numFds, handle->numInts, &size)) {
            // Recording was switched off above, so this early return has to restore it too.
            if (recording) gRecordOps.store(true);
            return BAD_VALUE;
        }
        err = embedded ? writeEmbeddedBuffer(handle, size, &bufferHandle, parent_buffer_handle,
                                             parent_offset)
                       : writeBuffer(handle, size, &bufferHandle);
        if (err == OK && handle->numFds > 0) {
            binder_fd_array_object fda{};
            fda.hdr.type = BINDER_TYPE_FDA;
            fda.num_fds = static_cast<binder_size_t>(handle->numFds);
            // Ties the array to the buffer just written. The descriptors start at data, 12 bytes
            // into the handle and ahead of the ints, so the offset and the count are enough to
            // find them.
            fda.parent = bufferHandle;
            fda.parent_offset = offsetof(native_handle_t, data);
            err = writeObject(&fda, sizeof fda, nullptr);
        }
    }
    if (recording) {
        gRecordOps.store(true);
        std::string op = embedded ? "enh:" : "nh:";
        if (handle == nullptr) {
            op += "null";
        } else {
            op += "fds=" + std::to_string(handle->numFds) + ",ints=" +
                  std::to_string(handle->numInts);
        }
        if (embedded) {
            op += "<" + std::to_string(parent_buffer_handle) + "@" + std::to_string(parent_offset);
        }
        mOps.push_back(op);
    }
    return err;
}

status_t Parcel::writeNativeHandleNoDup(const native_handle_t* handle) {
    return writeNativeHandleInternal(handle, false, 0, 0);
}

status_t Parcel::writeEmbeddedNativeHandle(const native_handle_t* handle,
                                           size_t parent_buffer_handle, size_t parent_offset) {
    return writeNativeHandleInternal(handle, true, parent_buffer_handle, parent_offset);
}

// ---- reads ----

const void* Parcel::readInplace(size_t len) const {
    if (len > INT32_MAX) return nullptr;
    size_t padded = pad4(len);
    if (mDataPos + padded < mDataPos || mDataPos + padded > mData.size()) return nullptr;
    // Scalars must not be read out of an object record.
    for (binder_size_t off : mObjects) {
        // Tests whether the read overlaps a record's 4-byte header. With a record at offset 8,
        // reading 4 bytes at offset 4 is fine, while reading 8 bytes there would reach bytes 8 to
        // 11 and fails. Empty reads are exempt.
        if (off < mDataPos + padded && mDataPos < off + sizeof(binder_object_header) && len) {
            return nullptr;
        }
    }
    const void* p = mData.data() + mDataPos;
    mDataPos += padded;
    return p;
}

status_t Parcel::read(void* outData, size_t len) const {
    const void* p = readInplace(len);
    if (p == nullptr) return NOT_ENOUGH_DATA;
    if (len) memcpy(outData, p, len);
    return OK;
}

#define YQ_READ_SCALAR(Name, Type)                        \
    status_t Parcel::read##Name(Type* pArg) const {       \
        return read(pArg, sizeof(Type));                  \
    }
YQ_READ_SCALAR(Int8, int8_t)
YQ_READ_SCALAR(Uint8, uint8_t)
YQ_READ_SCALAR(Int16, int16_t)
YQ_READ_SCALAR(Uint16, uint16_t)
YQ_READ_SCALAR(Int32, int32_t)
YQ_READ_SCALAR(Uint32, uint32_t)
YQ_READ_SCALAR(Int64, int64_t)
YQ_READ_SCALAR(Uint64, uint64_t)
YQ_READ_SCALAR(Float, float)
YQ_READ_SCALAR(Double, double)
#undef YQ_READ_SCALAR

status_t Parcel::readBool(bool* pArg) const {
    // Starts at 0 so that a failed read yields false; any non-zero byte counts as true.
    int8_t v = 0;
    status_t err = readInt8(&v);
    *pArg = v != 0;
    return err;
}

// Zero can mean a stored 0 or a failed read; use the overload with a status where the difference
// matters. The next three readers behave alike.
int32_t Parcel::readInt32() const {
    int32_t v = 0;
    return readInt32(&v) == OK ? v : 0;
}

uint32_t Parcel::readUint32() const {
    uint32_t v = 0;
    return readUint32(&v) == OK ? v : 0;
}

int64_t Parcel::readInt64() const {
    int64_t v = 0;
    return readInt64(&v) == OK ? v : 0;
}

uintptr_t Parcel::readPointer() const {
    uint64_t v = 0;
    return read(&v, sizeof v) == OK ? static_cast<uintptr_t>(v) : 0;
}

// The returned string points into the parcel's data, so it lasts only as long as that data is
// neither changed nor freed.
const char* Parcel::readCString() const {
    if (mDataPos >= mData.size()) return nullptr;
    const char* str = reinterpret_cast<const char*>(mData.data() + mDataPos);
    size_t avail = mData.size() - mDataPos;
    // Bounded by what is left, so a string without a terminator gives null instead of a read past
    // the end.
    const void* eos = memchr(str, 0, avail);
    if (eos == nullptr) return nullptr;
    size_t len = static_cast<const char*>(eos) - str;
    // Moves past the string with its padding, and rejects one that runs into an object record.
    if (readInplace(len + 1) == nullptr) return nullptr;
    return str;
}

// Needs a record that starts exactly at pos. The index it reports is the same number that
// writeObject gave out as the handle.
bool Parcel::objectAt(size_t pos, size_t* index, uint32_t* type) const {
    for (size_t i = 0; i < mObjects.size(); ++i) {
        if (mObjects[i] == pos) {
            // An offset can outlive its bytes, for example after the data was cut short or taken
            // out, so the header must still fit.
            if (pos + sizeof(binder_object_header) > mData.size()) return false;
            if (index) *index = i;
            *type = loadObject<binder_object_header>(pos).type;
            return true;
        }
    }
    return false;
}

// Loads the buffer record with the given handle after checking the index, that the full record
// fits and its type. Callers may therefore pass a parent handle they have not checked.
bool Parcel::bufferAt(size_t index, binder_buffer_object* out) const {
    if (index >= mObjects.size()) return false;
    size_t off = mObjects[index];
    if (off + sizeof(binder_buffer_object) > mData.size()) return false;
    if (loadObject<binder_object_header>(off).type != BINDER_TYPE_PTR) return false;
    *out = loadObject<binder_buffer_object>(off);
    return true;
}

// Takes the object from mBinders by the record's offset; the address or handle number inside the
// record is never turned into an object here.
status_t Parcel::readNullableStrongBinder(sp<IBinder>* val) const {
    size_t pos = mDataPos;
    uint32_t type = 0;
    if (!objectAt(pos, nullptr, &type) || pos + sizeof(flat_binder_object) > mData.size()) {
        return BAD_TYPE;
    }
    if (type != BINDER_TYPE_BINDER && type != BINDER_TYPE_HANDLE) return BAD_TYPE;
    const flat_binder_object fbo = loadObject<flat_binder_object>(pos);
    const flat_binder_object* obj = &fbo;
    mDataPos += sizeof(flat_binder_object);
    auto it = mBinders.find(pos);
    if (it != mBinders.end()) {
        *val = it->second;
    } else if (obj->hdr.type == BINDER_TYPE_BINDER && obj->binder == 0) {
        *val = nullptr;
    } else {
        // An object record that the transport did not resolve.
        return BAD_TYPE;
    }
    return OK;
}

status_t Parcel::readStrongBinder(sp<IBinder>* val) const {
    status_t err = readNullableStrongBinder(val);
    // Null was read correctly but is not allowed by this variant; the position has already moved
    // past the record.
    if (err == OK && *val == nullptr) return UNEXPECTED_NULL;
    return err;
}

sp<IBinder> Parcel::readStrongBinder() const {
    sp<IBinder> b;
    // The status is dropped, so a null result stands for a null object as well as for a failed
    // read.
    readNullableStrongBinder(&b);
    return b;
}

// Common path of the four buffer readers. It checks the record against what the reader expects
// (kind, parent, length) and returns the address stored in it without copying. The position moves
// only after all checks have passed, so on failure it still stands at the record.
status_t Parcel::readBufferObject(size_t buffer_size, size_t* buffer_handle, bool embedded,
                                  size_t parent_buffer_handle, size_t parent_offset,
                                  bool nullable, const void** buffer_out) const {
    size_t index = 0;
    binder_buffer_object bbo;
    uint32_t type = 0;
    if (!objectAt(mDataPos, &index, &type) || type != BINDER_TYPE_PTR ||
        !bufferAt(index, &bbo)) {
        return BAD_VALUE;
    }
    const binder_buffer_object* obj = &bbo;
    bool hasParent = (obj->flags & BINDER_BUFFER_FLAG_HAS_PARENT) != 0;
    // A top-level reader must not accept an embedded buffer, nor the reverse.
    if (hasParent != embedded) return BAD_VALUE;
    if (embedded) {
        if (obj->parent != parent_buffer_handle || obj->parent_offset != parent_offset) {
            return BAD_VALUE;
        }
        binder_buffer_object parentObj;
        const binder_buffer_object* parent = &parentObj;
        // The offset is compared first so that the subtraction cannot wrap. A parent of 16 bytes
        // admits offset 8, where exactly 8 bytes remain, but not 12.
        if (!bufferAt(parent_buffer_handle, &parentObj) || parent->buffer == 0 ||
            parent_offset > parent->length ||
            parent->length - parent_offset < sizeof(uint64_t)) {
            return BAD_VALUE;
        }
        // The parent must hold this buffer's address where the child says.
        uint64_t stored = 0;
        // Copied out because nothing here requires parent_offset to be aligned.
        memcpy(&stored, reinterpret_cast<const uint8_t*>(parent->buffer) + parent_offset,
               sizeof stored);
        if (stored != obj->buffer) return BAD_VALUE;
    }
    if (obj->buffer == 0) {
        if (!nullable) return UNEXPECTED_NULL;
        // A null buffer stands only for no bytes: a reader expecting elements would read
        // them from address 0.
        if (obj->length != 0 || buffer_size != 0) return BAD_VALUE;
    } else if (obj->length != buffer_size) {
        return BAD_VALUE;
    }
    mDataPos += sizeof(binder_buffer_object);
    // The caller passes this on as the parent handle when it reads buffers embedded in this one.
    if (buffer_handle != nullptr) *buffer_handle = index;
    *buffer_out = reinterpret_cast<const void*>(obj->buffer);
    return OK;
}

status_t Parcel::readBuffer(size_t buffer_size, size_t* buffer_handle,
                            const void** buffer_out) const {
    return readBufferObject(buffer_size, buffer_handle, false, 0, 0, false, buffer_out);
}

status_t Parcel::readNullableBuffer(size_t buffer_size, size_t* buffer_handle,
                                    const void** buffer_out) const {
    return readBufferObject(buffer_size, buffer_handle, false, 0, 0, true, buffer_out);
}

status_t Parcel::readEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                    size_t parent_buffer_handle, size_t parent_offset,
                                    const void** buffer_out) const {
    return readBufferObject(buffer_size, buffer_handle, true, parent_buffer_handle,
                            parent_offset, false, buffer_out);
}

status_t Parcel::readNullableEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                            size_t parent_buffer_handle, size_t parent_offset,
                                            const void** buffer_out) const {
    return readBufferObject(buffer_size, buffer_handle, true, parent_buffer_handle,
                            parent_offset, true, buffer_out);
}

// Reverses writeNativeHandleInternal. It peeks at the buffer record without moving, checks the
// handle's header against the length, then lets readBufferObject do the parent and null checks,
// and finally consumes the descriptor array record if there is one.
status_t Parcel::readNativeHandleInternal(bool embedded, size_t parent_buffer_handle,
                                          size_t parent_offset, bool nullable,
                                          const native_handle_t** handle) const {
    size_t index = 0;
    uint32_t type = 0;
    binder_buffer_object bbo;
    if (!objectAt(mDataPos, &index, &type) || type != BINDER_TYPE_PTR || !bufferAt(index, &bbo)) {
        return BAD_VALUE;
    }
    const binder_buffer_object* obj = &bbo;
    size_t size = obj->length;
    if (obj->buffer != 0) {
        // The header must fit before its version and counts may be looked at.
        if (size < sizeof(native_handle_t)) return BAD_VALUE;
        auto* h = reinterpret_cast<const native_handle_t*>(obj->buffer);
        size_t expected = 0;
        // The counts must explain the length exactly: one descriptor and two ints require 24
        // bytes. Otherwise code walking data by those counts would leave the buffer.
        if (h->version != sizeof(native_handle_t) ||
            !nativeHandleSize(h->numFds, h->numInts, &expected) || expected != size) {
            return BAD_VALUE;
        }
    }
    const void* buf = nullptr;
    size_t bufferHandle = 0;
    // The caller has no size to expect, so the record's own length is passed; it was checked
    // against the counts above. For a null buffer, a length other than 0 is refused inside.
    status_t err = readBufferObject(size, &bufferHandle, embedded, parent_buffer_handle,
                                    parent_offset, nullable, &buf);
    if (err != OK) return err;
    auto* h = static_cast<const native_handle_t*>(buf);
    if (h != nullptr && h->numFds > 0) {
        uint32_t ftype = 0;
        if (!objectAt(mDataPos, nullptr, &ftype) || ftype != BINDER_TYPE_FDA ||
            mDataPos + sizeof(binder_fd_array_object) > mData.size()) {
            return BAD_VALUE;
        }
        const binder_fd_array_object fdo = loadObject<binder_fd_array_object>(mDataPos);
        const binder_fd_array_object* fda = &fdo;
        // The array must describe this very handle: same count, the buffer just read as parent,
        // and descriptors starting at data.
        if (fda->num_fds != static_cast<binder_size_t>(h->numFds) ||
            fda->parent != bufferHandle || fda->parent_offset != offsetof(native_handle_t, data)) {
            return BAD_VALUE;
        }
        mDataPos += sizeof(binder_fd_array_object);
    }
    *handle = h;
    return OK;
}

status_t Parcel::readNativeHandleNoDup(const native_handle_t** handle) const {
    return readNativeHandleInternal(false, 0, 0, false, handle);
}

status_t Parcel::readNullableNativeHandleNoDup(const native_handle_t** handle) const {
    return readNativeHandleInternal(false, 0, 0, true, handle);
}

status_t Parcel::readEmbeddedNativeHandle(size_t parent_buffer_handle, size_t parent_offset,
                                          const native_handle_t** handle) const {
    return readNativeHandleInternal(true, parent_buffer_handle, parent_offset, false, handle);
}

status_t Parcel::readNullableEmbeddedNativeHandle(size_t parent_buffer_handle,
                                                  size_t parent_offset,
                                                  const native_handle_t** handle) const {
    return readNativeHandleInternal(true, parent_buffer_handle, parent_offset, true, handle);
}

// ---- contents of another parcel format ----

status_t Parcel::setTransportContents(std::vector<uint8_t> data,
                                      const std::vector<binder_size_t>& objects,
                                      const std::map<size_t, sp<IBinder>>& binders) {
    freeData();
    const size_t len = data.size();
    for (binder_size_t off : objects) {
        // Written as a subtraction after the bound check, so a huge offset cannot wrap. Only the
        // header's room is checked here; the readers check the full record for its type.
        if (off > len || len - off < sizeof(binder_object_header)) return BAD_VALUE;
    }
    // Reached only when all offsets are valid, so a refused call leaves the parcel empty.
    mData = std::move(data);
    mObjects = objects;
    mBinders = binders;
    mDataPos = 0;
    return OK;
}

status_t Parcel::setTransportView(const uint8_t* data, size_t size,
                                  const std::vector<binder_size_t>& objects,
                                  const std::map<size_t, sp<IBinder>>& binders) {
    freeData();
    if (size > 0 && data == nullptr) return BAD_VALUE;
    for (binder_size_t off : objects) {
        if (off > size || size - off < sizeof(binder_object_header)) return BAD_VALUE;
    }
    // The bytes stay outside mData, which remains empty and makes reads fail, while data() and
    // dataSize() report the view. With size 0 the view is null and both fall back to the empty
    // mData.
    mView = size > 0 ? data : nullptr;
    mViewSize = size;
    mObjects = objects;
    mBinders = binders;
    mDataPos = 0;
    return OK;
}

// Offsets are those of the record starts, as filled in by writeStrongBinder or handed over with
// the transport contents.
sp<IBinder> Parcel::binderAtOffset(size_t offset) const {
    auto it = mBinders.find(offset);
    return it == mBinders.end() ? nullptr : it->second;
}

std::vector<uint8_t> Parcel::releaseTransportData() {
    std::vector<uint8_t> data;
    // The swap hands over the bytes without copying and leaves mData empty. mObjects and mBinders
    // are untouched, so objects() and binderAtOffset still work with the offsets into the returned
    // bytes.
    data.swap(mData);
    mDataPos = 0;
    return data;
}

std::vector<int> Parcel::releaseReceivedFds() {
    std::vector<int> fds;
    // Emptying the list is what transfers ownership: neither freeData nor the destructor will
    // close these descriptors afterwards.
    fds.swap(mOwnedFds);
    return fds;
}

}  // namespace hardware
}  // namespace android
