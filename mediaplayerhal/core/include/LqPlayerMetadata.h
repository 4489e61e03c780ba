// Metadata retriever handed out by the metadata store. This build retrieves nothing: every
// method answers 0x80000000 with empty results.
#pragma once

#include <stdint.h>

#include <utils/RefBase.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqPlayerMetadata.h>

namespace android {

class LqPlayerMetadataStore;

class LqPlayerMetadata : public ::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqPlayerMetadata {
public:
    using HHeader = ::vendor::hardware::yqlqmediaplayerhal::V1_0::Header;
    using HMediaBuffer = ::vendor::hardware::yqlqmediaplayerhal::V1_0::MediaBuffer;
    template <typename T> using Return = ::android::hardware::Return<T>;
    using hidl_string = ::android::hardware::hidl_string;
    template <typename T> using hidl_vec = ::android::hardware::hidl_vec<T>;

    LqPlayerMetadata(const sp<LqPlayerMetadataStore>& store, int32_t index)
        : m_store(store), m_instIndex(index) {}

    Return<int32_t> setDataSourceUrl(const hidl_string& url, const hidl_vec<HHeader>& headers) override;
    Return<int32_t> setDataSourceFd(const ::android::hardware::hidl_handle& fd, int64_t offset,
                                    int64_t length) override;
    Return<void> getFrameAtTime(int64_t timeUs, int32_t option, int32_t colorFormat, bool metaOnly,
                                getFrameAtTime_cb cb) override;
    Return<void> getImageAtIndex(int32_t index, int32_t colorFormat, int32_t metaOnly,
                                 int32_t thumbnail, getImageAtIndex_cb cb) override;
    Return<void> getImageRectAtIndex(int32_t index, int32_t colorFormat, int32_t left, int32_t top,
                                     int32_t right, int32_t bottom, getImageRectAtIndex_cb cb) override;
    Return<void> getFrameAtIndex(int32_t frameIndex, int32_t colorFormat, int32_t metaOnly,
                                 int32_t numFrames, getFrameAtIndex_cb cb) override;
    Return<void> extractMetadata(int32_t keyCode, extractMetadata_cb cb) override;
    Return<void> extractAlbumArt(extractAlbumArt_cb cb) override;

    // Customisation point of the retriever's metadata keys; -1: not handled.
    int32_t CustomMetaData(int32_t key, char* buffer);

    int32_t GetInstIndex() const { return m_instIndex; }

private:
    sp<LqPlayerMetadataStore> m_store;
    int32_t m_instIndex;
};

}  // namespace android
