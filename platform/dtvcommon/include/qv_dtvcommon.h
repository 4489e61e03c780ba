// Stand-in of the DTV common library: the capture buffer that the DTV stack shares with clients.
#pragma once

#include <hidl/HidlSupport.h>
#include <utils/RefBase.h>

namespace qvdtv {

// A shared-memory region of the DTV stack, as a HIDL memory record.
class HidlMemory : public virtual ::android::RefBase {
public:
    explicit HidlMemory(const ::android::hardware::hidl_memory& memory) : mMemory(memory) {}
    const ::android::hardware::hidl_memory& getMemoryHandle() const { return mMemory; }

private:
    ::android::hardware::hidl_memory mMemory;
};

// The capture buffer, or null when the DTV stack has none.
::android::sp<HidlMemory> getHidlMemoryInstance();

// Test control: the object getHidlMemoryInstance answers from now on (null: none).
void SetHidlMemoryInstanceForTest(const ::android::sp<HidlMemory>& memory);

}  // namespace qvdtv
