// The hardware-binder parcel: scalars, C strings, binder objects, and scatter-gather buffers
// (top-level and embedded ones with a parent handle and offset), laid out with the object
// records of the kernel's binder interface.
#pragma once

#include <cutils/native_handle.h>
#include <linux/android/binder.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace android {
namespace hardware {

class IBinder;
class BinderDomain;
struct WireTransaction;
struct TransportBuffers;

class Parcel {
public:
    Parcel();
    ~Parcel();
    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    const uint8_t* data() const { return mView != nullptr ? mView : mData.data(); }
    size_t dataSize() const { return mView != nullptr ? mViewSize : mData.size(); }
    size_t dataAvail() const { return mData.size() > mDataPos ? mData.size() - mDataPos : 0; }
    size_t dataPosition() const { return mDataPos; }
    size_t dataCapacity() const { return mData.capacity(); }

    status_t setDataSize(size_t size);
    void setDataPosition(size_t pos) const;
    status_t setDataCapacity(size_t size);
    // Replaces the contents by plain bytes (no objects) and rewinds.
    status_t setData(const uint8_t* buffer, size_t len);
    void freeData();

    status_t writeInterfaceToken(const char* interface);
    bool enforceInterface(const char* interface) const;

    status_t write(const void* data, size_t len);
    void* writeInplace(size_t len);
    status_t writeInt8(int8_t val);
    status_t writeUint8(uint8_t val);
    status_t writeInt16(int16_t val);
    status_t writeUint16(uint16_t val);
    status_t writeInt32(int32_t val);
    status_t writeUint32(uint32_t val);
    status_t writeInt64(int64_t val);
    status_t writeUint64(uint64_t val);
    status_t writeFloat(float val);
    status_t writeDouble(double val);
    status_t writeBool(bool val);
    status_t writeCString(const char* str);
    status_t writeString16(const char16_t* str, size_t len);
    status_t writePointer(uintptr_t val);

    status_t writeStrongBinder(const sp<IBinder>& val);

    // A buffer of `length` bytes that travels out of line; *handle names it as a parent.
    status_t writeBuffer(const void* buffer, size_t length, size_t* handle);
    // A buffer whose address is stored at `parent_offset` inside the parent buffer.
    status_t writeEmbeddedBuffer(const void* buffer, size_t length, size_t* handle,
                                 size_t parent_buffer_handle, size_t parent_offset);

    status_t writeNativeHandleNoDup(const native_handle_t* handle);
    status_t writeEmbeddedNativeHandle(const native_handle_t* handle, size_t parent_buffer_handle,
                                       size_t parent_offset);

    status_t read(void* outData, size_t len) const;
    const void* readInplace(size_t len) const;
    status_t readInt8(int8_t* pArg) const;
    status_t readUint8(uint8_t* pArg) const;
    status_t readInt16(int16_t* pArg) const;
    status_t readUint16(uint16_t* pArg) const;
    status_t readInt32(int32_t* pArg) const;
    status_t readUint32(uint32_t* pArg) const;
    status_t readInt64(int64_t* pArg) const;
    status_t readUint64(uint64_t* pArg) const;
    status_t readFloat(float* pArg) const;
    status_t readDouble(double* pArg) const;
    status_t readBool(bool* pArg) const;
    int32_t readInt32() const;
    uint32_t readUint32() const;
    int64_t readInt64() const;
    const char* readCString() const;
    uintptr_t readPointer() const;

    status_t readStrongBinder(sp<IBinder>* val) const;
    status_t readNullableStrongBinder(sp<IBinder>* val) const;
    sp<IBinder> readStrongBinder() const;

    status_t readBuffer(size_t buffer_size, size_t* buffer_handle, const void** buffer_out) const;
    status_t readNullableBuffer(size_t buffer_size, size_t* buffer_handle,
                                const void** buffer_out) const;
    status_t readEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                size_t parent_buffer_handle, size_t parent_offset,
                                const void** buffer_out) const;
    status_t readNullableEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                        size_t parent_buffer_handle, size_t parent_offset,
                                        const void** buffer_out) const;

    status_t readNativeHandleNoDup(const native_handle_t** handle) const;
    status_t readNullableNativeHandleNoDup(const native_handle_t** handle) const;
    status_t readEmbeddedNativeHandle(size_t parent_buffer_handle, size_t parent_offset,
                                      const native_handle_t** handle) const;
    status_t readNullableEmbeddedNativeHandle(size_t parent_buffer_handle, size_t parent_offset,
                                              const native_handle_t** handle) const;

    // Offsets of the object records in the data, in write order.
    const std::vector<binder_size_t>& objects() const { return mObjects; }

    // ---- contents of another parcel format carried by this transport ----
    // Replaces the contents by the bytes of `data`, whose object records (binder, handle and
    // descriptor records) sit at the offsets `objects`; `binders` gives the object of every
    // non-null binder or handle record by its offset. Rewinds.
    status_t setTransportContents(std::vector<uint8_t> data,
                                  const std::vector<binder_size_t>& objects,
                                  const std::map<size_t, sp<IBinder>>& binders);
    // The same for a parcel that is only sent (as a request or a reply), with the bytes where
    // they are: the parcel refers to `size` bytes at `data`, which must stay as they are until
    // it has been sent or freed (the transport copies them for the receiver). Its own reads
    // see none of them.
    status_t setTransportView(const uint8_t* data, size_t size,
                              const std::vector<binder_size_t>& objects,
                              const std::map<size_t, sp<IBinder>>& binders);
    // The object that came with the binder or handle record at `offset`, or null.
    sp<IBinder> binderAtOffset(size_t offset) const;
    // The bytes of a received parcel, taken out of it (its objects stay).
    std::vector<uint8_t> releaseTransportData();
    // The descriptors that came with a received parcel: from now on the caller closes them.
    std::vector<int> releaseReceivedFds();

    // ---- recording of the writes, for tests ----
    // While on, every parcel keeps a readable line per write ("i32:5", "buf:16#0",
    // "ebuf:6#1<0@0", "nh:fds=1,ints=0", "binder:local", "token:...").
    static void setOpRecording(bool on);
    static bool opRecording();
    const std::vector<std::string>& ops() const { return mOps; }

private:
    friend class BinderDomain;
    friend struct Transport;
    friend struct TransportBuffers;

    status_t writeObject(const void* obj, size_t size, size_t* handleOut);
    // Object records may sit at any 4-byte position, so they are copied in and out.
    template <typename T>
    T loadObject(size_t offset) const {
        T v;
        memcpy(&v, mData.data() + offset, sizeof v);
        return v;
    }
    template <typename T>
    void storeObject(size_t offset, const T& v) {
        memcpy(mData.data() + offset, &v, sizeof v);
    }
    // The type of the object record at `pos` (and its index), or false when there is none.
    bool objectAt(size_t pos, size_t* index, uint32_t* type) const;
    bool bufferAt(size_t index, binder_buffer_object* out) const;
    status_t readBufferObject(size_t buffer_size, size_t* buffer_handle, bool embedded,
                              size_t parent_buffer_handle, size_t parent_offset, bool nullable,
                              const void** buffer_out) const;
    status_t writeNativeHandleInternal(const native_handle_t* handle, bool embedded,
                                       size_t parent_buffer_handle, size_t parent_offset);
    status_t readNativeHandleInternal(bool embedded, size_t parent_buffer_handle,
                                      size_t parent_offset, bool nullable,
                                      const native_handle_t** handle) const;
    void record(std::string op);

    std::vector<uint8_t> mData;
    mutable size_t mDataPos = 0;
    std::vector<binder_size_t> mObjects;
    // Binder objects written into or received with this parcel, by data offset.
    std::map<size_t, sp<IBinder>> mBinders;
    // Memory of received buffers, and received descriptors (closed with the parcel).
    // Large buffers go back to the transport's cache when the parcel lets go of them.
    struct BufferDeleter {
        size_t capacity = 0;
        void operator()(uint8_t* p) const;
    };
    using Buffer = std::unique_ptr<uint8_t[], BufferDeleter>;
    std::vector<Buffer> mBufferSpace;
    std::vector<int> mOwnedFds;
    const uint8_t* mView = nullptr;  // the bytes of a parcel set up by setTransportView
    size_t mViewSize = 0;
    std::vector<std::string> mOps;
};

}  // namespace hardware
}  // namespace android
