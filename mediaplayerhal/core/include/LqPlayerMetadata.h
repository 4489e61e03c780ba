// Metadata retriever handed out by the metadata store: one middleware meta retriever per object,
// answering metadata by key code, the embedded cover picture and thumbnail frames in shared
// memory of the "ashmem" allocator.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>

#include <android/hidl/allocator/1.0/IAllocator.h>
#include <android/hidl/memory/1.0/IMemory.h>
#include <utils/KeyedVector.h>
#include <utils/RefBase.h>
#include <utils/String8.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqPlayerMetadata.h>

#include "lq_svr_player.h"

namespace android {

class LqPlayerMetadataStore;

class LqPlayerMetadata : public ::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqPlayerMetadata {
public:
    using HHeader = ::vendor::hardware::yqlqmediaplayerhal::V1_0::Header;
    using HMediaBuffer = ::vendor::hardware::yqlqmediaplayerhal::V1_0::MediaBuffer;
    template <typename T> using Return = ::android::hardware::Return<T>;
    using hidl_string = ::android::hardware::hidl_string;
    template <typename T> using hidl_vec = ::android::hardware::hidl_vec<T>;

    LqPlayerMetadata(const sp<LqPlayerMetadataStore>& store, int32_t index);
    ~LqPlayerMetadata() override;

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

    // Case-insensitive order of the key table.
    struct StrCaseCmpAdpt {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    // Key code of a middleware metadata key; -1 when the key is not in the table.
    static int32_t KeyCodeOf(const char* key);

    // Adds the items of a middleware metadata record to cache (the charset manager converts
    // text to UTF-8). Exposed for the record parser's fuzz target.
    static void ConvertMetadata(int32_t instIndex, const LQ_SVR_PLAYER_METADATA_S& record,
                                KeyedVector<int32_t, String8>& cache);
    // The value bytes of the record's cover picture item; false when there is none.
    static bool FindAlbumArt(int32_t instIndex, const LQ_SVR_PLAYER_METADATA_S& record, std::string& bytes);

private:
    using IAllocator = ::android::hidl::allocator::V1_0::IAllocator;
    using IMemory = ::android::hidl::memory::V1_0::IMemory;

    int32_t CreateMediaRetriever();
    void ResetMediaRetriever();
    sp<IMemory> GetShareMemory(int32_t size);
    // Fetches the middleware's metadata into a malloc'd record; null on failure.
    LQ_SVR_PLAYER_METADATA_S* FetchMetadata(int32_t* invokeResult);
    static void ReleaseMetadata(LQ_SVR_PLAYER_METADATA_S* record);
    static void ConvertMetaStringData(int32_t instIndex, void* charset, int32_t keyCode,
                                      const uint8_t* bytes, uint32_t length,
                                      KeyedVector<int32_t, String8>& cache);

    // Every call on one retriever runs under this lock: a new source must not destroy the
    // middleware handle while another call uses it.
    std::mutex m_lock;
    uint32_t m_handle = 0;
    std::string m_url;
    int m_fd = -1;  // our duplicate of the data source descriptor, named in m_url
    KeyedVector<int32_t, String8> m_cache;
    bool m_converted = false;
    LQ_SVR_PLAYER_METADATA_S* m_rawMetadata = nullptr;
    sp<IAllocator> m_allocator;
    ::android::hardware::hidl_memory m_memory;

    sp<LqPlayerMetadataStore> m_store;
    int32_t m_instIndex;
    uint32_t m_retrieverNo;
};

}  // namespace android
