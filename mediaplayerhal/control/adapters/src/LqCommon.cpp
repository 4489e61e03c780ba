/*
 * Stateless helpers for a millisecond clock, a property read, binder replies that tolerate a null
 * parcel, and 32-bit multiplications that report overflow.
 */
#include "LqCommon.h"

#include <sys/time.h>

#include <binder/Parcel.h>
#include <cutils/properties.h>

namespace android {

uint32_t GetCurrentTime() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return 0;
    // Whole seconds are cut to seven digits first: 12,345,678 s and 500,000 us give 2345678500.
    // The value follows the wall clock and restarts, so it is no date.
    return static_cast<uint32_t>((tv.tv_sec % 10000000) * 1000 + tv.tv_usec / 1000);
}

int32_t PropertyGet(const char* key, char* buffer, size_t size, const char* defaultValue) {
    (void)size;  // every caller hands a PROPERTY_VALUE_MAX buffer
    return property_get(key, buffer, defaultValue);
}

void DoNothing(int result, void* cookie) {
    (void)result;
    (void)cookie;
}

void ReplyInt(Parcel* reply, int32_t value) {
    if (reply != nullptr) reply->writeInt32(value);
}

void ReplyString16(Parcel* reply, const String16& value) {
    if (reply != nullptr) reply->writeString16(value);
}

// On overflow *out stays untouched: 65536 x 32768 is one above INT32_MAX and gives true. A null
// out just tests.
bool IsIntMulOverflow(int32_t a, int32_t b, int32_t* out) {
    int64_t product = static_cast<int64_t>(a) * b;
    if (product > INT32_MAX || product < INT32_MIN) return true;
    if (out != nullptr) *out = static_cast<int32_t>(product);
    return false;
}

// Only the final product must fit: 65536 x 65536 x 0 gives 0 and false.
bool IsIntMulOverflow3(int32_t a, int32_t b, int32_t c, int32_t* out) {
    int64_t ab = static_cast<int64_t>(a) * b;
    // |a x b| < 2^62 and |c| <= 2^31: the checked multiply below cannot wrap unnoticed.
    int64_t product;
    if (__builtin_mul_overflow(ab, static_cast<int64_t>(c), &product)) return true;
    if (product > INT32_MAX || product < INT32_MIN) return true;
    if (out != nullptr) *out = static_cast<int32_t>(product);
    return false;
}

}  // namespace android
