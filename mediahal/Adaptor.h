// Shapes shared by the adaptor methods: records in byte vectors, the one-byte answer of a
// failed get.
#pragma once

#include <hidl/HidlSupport.h>

#include <cstdint>
#include <cstring>

#include "MediahalLog.h"
#include "qv_strictc.h"

// The opening of an adaptor method: `dev` bound to the sub-service's device table (an atomic
// pointer), or -1 (a callback method answers through _hidl_cb) with "<name> is NULL" logged.
#define MH_DEV(table, name)                                            \
    const auto* dev = (table).load();                                  \
    if (dev == nullptr) {                                              \
        MH_LOG("[%s:%d] " name " is NULL", __func__, __LINE__);        \
        return -1;                                                     \
    }
#define MH_DEV_CB(table, name, ...)                                    \
    const auto* dev = (table).load();                                  \
    if (dev == nullptr) {                                              \
        MH_LOG("[%s:%d] " name " is NULL", __func__, __LINE__);        \
        _hidl_cb(__VA_ARGS__);                                         \
        return Void();                                                 \
    }
// An operation the table lacks answers like a missing table.
#define MH_OP(op)                                                      \
    if (dev->op == nullptr) {                                          \
        MH_LOG("[%s:%d] %s is NULL", __func__, __LINE__, #op);         \
        return -1;                                                     \
    }
#define MH_OP_CB(op, ...)                                              \
    if (dev->op == nullptr) {                                          \
        MH_LOG("[%s:%d] %s is NULL", __func__, __LINE__, #op);         \
        _hidl_cb(__VA_ARGS__);                                         \
        return Void();                                                 \
    }
#define MH_FAIL_LOG(name, ret) \
    if ((ret) != 0) MH_LOG("[%s:%d] " name " failed:0x%x", __func__, __LINE__, (ret))

namespace yqmediahal {

using ::android::hardware::hidl_vec;

// The answer of a get-record method that has nothing to give: one byte, 0.
inline hidl_vec<uint8_t> ZeroByte() {
    hidl_vec<uint8_t> v;
    v.resize(1);
    v[0] = 0;
    return v;
}

// Copies a client's set-record into an SDK record; false when the vector is shorter than
// the record (the SDK would read past the client's bytes).
template <typename T>
bool RecordFrom(const hidl_vec<uint8_t>& v, T* out) {
    memset(out, 0, sizeof(T));
    if (v.size() < sizeof(T)) return false;
    memcpy(out, v.data(), sizeof(T));
    return true;
}

// Clears an SDK record before a get (a failed clear is logged and the call goes on).
inline void ClearRecord(const char* fn, int line, void* rec, size_t size) {
    errno_t e = memset_s(rec, size, 0, size);
    if (e != EOK) MH_LOG("[%s:%d] memset_s failed return:%d.", fn, line, e);
}

// The result vector of a get-record method after the SDK call answered `ret`: the record on
// success, else one zero byte; a failed copy becomes the status.
inline hidl_vec<uint8_t> RecordResult(const char* fn, int line, int32_t* ret, const void* rec,
                                      size_t size) {
    if (*ret != 0) return ZeroByte();
    hidl_vec<uint8_t> out;
    out.resize(size);
    errno_t e = memcpy_s(out.data(), size, rec, size);
    if (e != EOK) {
        MH_LOG("[%s:%d] memcpy_s failed return:%d.", fn, line, e);
        *ret = e;
        return ZeroByte();
    }
    return out;
}

inline uint32_t ReadWord(const void* record, size_t offset) {
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(v));
    return v;
}

inline void WriteWord(void* record, size_t offset, uint32_t v) {
    memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof(v));
}

}  // namespace yqmediahal
