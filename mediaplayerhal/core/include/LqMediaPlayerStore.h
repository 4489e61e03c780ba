// The two factories of the media player service and their passthrough entry points.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqMediaPlayerStore.h>
#include <vendor/hardware/yqlqmediaplayerhal/1.1/ILqPlayerMetadataStore.h>

namespace android {

class LqMediaPlayerStore : public ::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqMediaPlayerStore {
public:
    LqMediaPlayerStore() = default;

    ::android::hardware::Return<void> createLqMediaPlayer(createLqMediaPlayer_cb cb) override;
    ::android::hardware::Return<int32_t> checkFileAccess(const ::android::hardware::hidl_handle& fd) override;

    // Index the next player gets (tests).
    static int32_t PeekNextIndex() { return m_nextInstIdx.load(); }

private:
    std::atomic<int32_t> m_instIndex{-1};   // the last player made; creations run concurrently
    // One counter for the process, shared by every store object, so an index is not tied to the
    // store that gave it out. PeekNextIndex only loads it and reserves nothing, so a concurrent
    // creation can make the answer stale at once.
    static std::atomic<int32_t> m_nextInstIdx;
};

class LqPlayerMetadataStore : public ::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqPlayerMetadataStore {
public:
    LqPlayerMetadataStore();
    ~LqPlayerMetadataStore() override;

    ::android::hardware::Return<void> createLqPlayerMetadata(createLqPlayerMetadata_cb cb) override;

private:
    // Stays at -1 until an index is recorded, the same start value as in the player store.
    int32_t m_instIndex = -1;
    pthread_mutex_t m_mutex;
    // Shared by all metadata stores but separate from the player store's counter, so a player and
    // a metadata object can carry the same number.
    static int32_t m_nextInstIdx;
};

}  // namespace android

extern "C" {
::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqMediaPlayerStore* HIDL_FETCH_ILqMediaPlayerStore(const char* name);
::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqPlayerMetadataStore* HIDL_FETCH_ILqPlayerMetadataStore(const char* name);
}
