// IYqDlnaService: the renderer's status pages (through the page state in DlnaProc) and the
// virtual input device that the client names.
#pragma once

#include <mutex>

#include <vendor/veltrix/hardware/yqdlnaservice/1.0/IYqDlnaService.h>

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqdlnaservice {
namespace V1_0 {
namespace implementation {

using ::android::hardware::hidl_string;
using ::android::hardware::Return;

class YqDlnaService : public IYqDlnaService {
public:
    YqDlnaService();
    ~YqDlnaService() override;

    Return<int32_t> setProcDMCAction(const hidl_string& action, const hidl_string& ext) override;
    Return<int32_t> setProcDMCActionAppend(const hidl_string& text) override;
    Return<int32_t> setProcURI(const hidl_string& uri) override;
    Return<int32_t> setProcURIMetaData(const hidl_string& metaData) override;
    Return<int32_t> DlnaJavaSetProcValue(const hidl_string& key, const hidl_string& value,
                                         const hidl_string& timer) override;
    Return<int32_t> QV_Proc_Init() override;
    Return<int32_t> QV_Proc_DeInit() override;
    Return<int32_t> openVinput(const hidl_string& path) override;
    Return<int32_t> closeVinput() override;
    Return<int32_t> reportVinput(int32_t a, int32_t b) override;

private:
    std::mutex mVinputLock;  // HIDL calls on one object may come on several threads
    int32_t mVinputFd = -1;
};

extern "C" IYqDlnaService* HIDL_FETCH_IYqDlnaService(const char* name);

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqdlnaservice
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
