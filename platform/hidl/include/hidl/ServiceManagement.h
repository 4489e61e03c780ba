#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <utils/StrongPointer.h>

#include <chrono>
#include <string>

namespace android {
namespace hidl {
namespace manager {
namespace V1_0 {
struct IServiceManager;
}  // namespace V1_0
}  // namespace manager
}  // namespace hidl

namespace hardware {

// The hardware service manager, as seen from the calling thread's binder domain.
sp<::android::hidl::manager::V1_0::IServiceManager> defaultServiceManager();
// The manager that loads implementations into the caller's process.
sp<::android::hidl::manager::V1_0::IServiceManager> getPassthroughServiceManager();

// How an instance is declared to be reached ("hwbinder" or "passthrough"); an undeclared
// instance is looked up once and never waited for.
void declareServiceInstance(const std::string& fqName, const std::string& instance,
                            const std::string& transport);
void clearDeclaredServiceInstances();
// How long a retrying lookup waits for a declared instance (default 5 s).
void setServiceWaitTimeout(std::chrono::milliseconds timeout);
// Directories searched for "<package>@<version>-impl.so" (colon separated); by default the
// directories of YQ_HAL_LIBRARY_PATH, then the directory this runtime was loaded from.
void setPassthroughLibraryPath(const std::string& dirs);

namespace details {

sp<::android::hidl::base::V1_0::IBase> getRawServiceInternal(const std::string& descriptor,
                                                             const std::string& instance,
                                                             bool retry, bool getStub);
status_t registerAsServiceInternal(const sp<::android::hidl::base::V1_0::IBase>& service,
                                   const std::string& name);

// Process ids are not shared across the transport here.
int32_t getPidIfSharable();
bool debuggable();

}  // namespace details
}  // namespace hardware
}  // namespace android
