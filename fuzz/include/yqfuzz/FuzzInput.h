// Reads a fuzz input as a stream of choices: integers, lengths and byte runs. Past the end every
// read answers zeros, so that every input is a complete program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace yqfuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(data ? size : 0) {}

    bool empty() const { return mPos >= mSize; }
    size_t remaining() const { return mSize - mPos; }

    template <typename T>
    T take() {
        T v{};
        uint8_t raw[sizeof(T)] = {};
        size_t n = remaining() < sizeof(T) ? remaining() : sizeof(T);
        if (n) memcpy(raw, mData + mPos, n);
        mPos += n;
        memcpy(&v, raw, sizeof v);
        return v;
    }
    uint8_t u8() { return take<uint8_t>(); }
    uint16_t u16() { return take<uint16_t>(); }
    uint32_t u32() { return take<uint32_t>(); }
    uint64_t u64() { return take<uint64_t>(); }
    bool flag() { return u8() & 1; }
    // A value in [0, n), n > 0.
    uint32_t below(uint32_t n) { return n ? u32() % n : 0; }
    // A length mostly small, at most `max`.
    size_t length(size_t max) {
        uint8_t b = u8();
        size_t v = (b & 0x80) ? u16() : (b & 0x7f);
        return v > max ? max : v;
    }
    std::vector<uint8_t> bytes(size_t n) {
        if (n > remaining()) n = remaining();
        std::vector<uint8_t> out(mData + mPos, mData + mPos + n);
        mPos += n;
        return out;
    }
    std::string str(size_t max) {
        std::vector<uint8_t> b = bytes(length(max));
        return std::string(b.begin(), b.end());
    }
    std::vector<uint8_t> rest() { return bytes(remaining()); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Reads every byte of a region that a call handed out, so that a bad address or length shows.
inline void Touch(const void* p, size_t n) {
    static volatile uint8_t sink;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    uint8_t acc = 0;
    for (size_t i = 0; i < n; ++i) acc ^= b[i];
    sink = acc;
}

}  // namespace yqfuzz
