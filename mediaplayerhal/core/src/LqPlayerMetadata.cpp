#define LOG_TAG "LP_Metadata"

#include "LqPlayerMetadata.h"

#include "LqMediaPlayerStore.h"
#include "LqCommon.h"

namespace android {

namespace {
}

using ::android::hardware::Void;

LqPlayerMetadata::Return<int32_t> LqPlayerMetadata::setDataSourceUrl(const hidl_string&, const hidl_vec<HHeader>&) {
    return kLqFailure;
}

LqPlayerMetadata::Return<int32_t> LqPlayerMetadata::setDataSourceFd(const ::android::hardware::hidl_handle&,
                                                                     int64_t, int64_t) {
    return kLqFailure;
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getFrameAtTime(int64_t, int32_t, int32_t, bool,
                                                                getFrameAtTime_cb cb) {
    cb(kLqFailure, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getImageAtIndex(int32_t, int32_t, int32_t, int32_t,
                                                                 getImageAtIndex_cb cb) {
    cb(kLqFailure, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getImageRectAtIndex(int32_t, int32_t, int32_t, int32_t,
                                                                     int32_t, int32_t,
                                                                     getImageRectAtIndex_cb cb) {
    cb(kLqFailure, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getFrameAtIndex(int32_t, int32_t, int32_t, int32_t,
                                                                 getFrameAtIndex_cb cb) {
    cb(kLqFailure, hidl_vec<HMediaBuffer>());
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::extractMetadata(int32_t, extractMetadata_cb cb) {
    cb(kLqFailure, hidl_string());
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::extractAlbumArt(extractAlbumArt_cb cb) {
    cb(kLqFailure, hidl_string());
    return Void();
}

int32_t LqPlayerMetadata::CustomMetaData(int32_t, char*) { return -1; }

}  // namespace android
