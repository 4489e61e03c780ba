// The ring block a client passed, mapped into this process.
#pragma once

#include <hidl/HidlSupport.h>
#include <utils/RefBase.h>

#include <cstddef>
#include <cstdint>

namespace yqaudio {

class CastMemory : public virtual android::RefBase {
public:
    // Maps the memory; null when it cannot be mapped.
    static android::sp<CastMemory> Map(const android::hardware::hidl_memory& memory);
    ~CastMemory() override;
    uint8_t* data() const { return mData; }
    size_t size() const { return mSize; }

private:
    CastMemory(uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint8_t* mData;
    size_t mSize;
};

}  // namespace yqaudio
