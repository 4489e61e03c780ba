#define LOG_TAG "LP_Metadata"

#include "LqPlayerMetadata.h"

#include "LqMediaPlayerStore.h"

namespace android {

namespace {
constexpr int32_t kFailure = static_cast<int32_t>(0x80000000u);
}

using ::android::hardware::Void;

LqPlayerMetadata::Return<int32_t> LqPlayerMetadata::setDataSourceUrl(const hidl_string&, const hidl_vec<HHeader>&) {
    return kFailure;
}

LqPlayerMetadata::Return<int32_t> LqPlayerMetadata::setDataSourceFd(const ::android::hardware::hidl_handle&,
                                                                     int64_t, int64_t) {
    return kFailure;
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getFrameAtTime(int64_t, int32_t, int32_t, bool,
                                                                getFrameAtTime_cb cb) {
    cb(kFailure, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getImageAtIndex(int32_t, int32_t, int32_t, int32_t,
                                                                 getImageAtIndex_cb cb) {
    cb(kFailure, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getImageRectAtIndex(int32_t, int32_t, int32_t, int32_t,
                                                                     int32_t, int32_t,
                                                                     getImageRectAtIndex_cb cb) {
    cb(kFailure, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getFrameAtIndex(int32_t, int32_t, int32_t, int32_t,
                                                                 getFrameAtIndex_cb cb) {
    cb(kFailure, hidl_vec<HMediaBuffer>());
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::extractMetadata(int32_t, extractMetadata_cb cb) {
    cb(kFailure, hidl_string());
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::extractAlbumArt(extractAlbumArt_cb cb) {
    cb(kFailure, hidl_string());
    return Void();
}

int32_t LqPlayerMetadata::CustomMetaData(int32_t, char*) { return -1; }

}  // namespace android
