// Free helpers shared by the whole media player service.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utils/String16.h>

namespace android {

class Parcel;

// The status of a failed operation throughout the service (INT_MIN).
constexpr int32_t kLqFailure = static_cast<int32_t>(0x80000000u);

// Milliseconds: (seconds modulo 10000000) x 1000 + microseconds / 1000; 0 when the clock fails.
uint32_t GetCurrentTime();
// property_get into buffer (callers pass PROPERTY_VALUE_MAX = 92 bytes); answers the length.
int32_t PropertyGet(const char* key, char* buffer, size_t size, const char* defaultValue);
// Completion function of fire-and-forget commands.
void DoNothing(int result, void* cookie);
void ReplyInt(Parcel* reply, int32_t value);
void ReplyString16(Parcel* reply, const String16& value);
// True when a x b does not fit in int32; otherwise stores the product.
bool IsIntMulOverflow(int32_t a, int32_t b, int32_t* out);
bool IsIntMulOverflow3(int32_t a, int32_t b, int32_t c, int32_t* out);

}  // namespace android
