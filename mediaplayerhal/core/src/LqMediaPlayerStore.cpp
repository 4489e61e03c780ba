// Hands out media players and metadata retrievers to HIDL clients and probes whether a client's
// descriptor can be used. Each store class numbers its objects from a static counter, keeps the
// latest number in m_instIndex, and delivers the object with a status through the callback. When
// allocation fails the client gets kLqFailure and a null object. The two extern C functions at the
// end are the entry points through which the HIDL runtime obtains a store.
#define LOG_TAG "LP_Store"

#include "LqMediaPlayerStore.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include <log/log.h>

#include "LqMediaPlayer.h"
#include "LqPlayerMetadata.h"
#include "LqCommon.h"

using ::android::hardware::hidl_handle;
using ::android::hardware::Return;
using ::android::hardware::Void;

namespace android {

namespace {
}

std::atomic<int32_t> LqMediaPlayerStore::m_nextInstIdx{0};
int32_t LqPlayerMetadataStore::m_nextInstIdx = 0;

Return<void> LqMediaPlayerStore::createLqMediaPlayer(createLqMediaPlayer_cb cb) {
    const int32_t index = m_nextInstIdx.fetch_add(1);
    m_instIndex.store(index);
    sp<LqMediaPlayer> player = new (std::nothrow) LqMediaPlayer(index);
    if (player == nullptr) {
        ALOGE("[%s:%d] new LqMediaPlayer failed", __FUNCTION__, __LINE__);
        cb(kLqFailure, nullptr);
        return Void();
    }
    // The player is passed on even when NewResource fails, so a client has to check the status and
    // not just the object.
    int32_t ret = player->NewResource();
    cb(ret, player);
    return Void();
}

Return<int32_t> LqMediaPlayerStore::checkFileAccess(const hidl_handle& fd) {
    const native_handle_t* handle = fd.getNativeHandle();
    if (handle == nullptr || handle->numFds < 1) {
        ALOGE("[%s:%d] native handle is null", __FUNCTION__, __LINE__);
        return 0;
    }
    const int clientFd = handle->data[0];
    const int dupFd = dup(clientFd);
    if (dupFd < 0) {
        ALOGE("[%s:%d] dup fd failed!", __FUNCTION__, __LINE__);
        return 0;
    }
    int32_t ret = 1;
    // The duplicate shares its file offset with the client's descriptor, so the probe moves by 0
    // from the current position and leaves that offset alone. Pipes and sockets cannot seek and
    // yield 0.
    if (lseek64(dupFd, 0, SEEK_CUR) == -1) {
        ALOGE("[%s:%d] fd=%d, length=-1, err:%s", __FUNCTION__, __LINE__, clientFd, strerror(errno));
        ALOGE("[%s:%d] lqplay cannot access file, fd=%d", __FUNCTION__, __LINE__, clientFd);
        ret = 0;
    }
    close(dupFd);
    return ret;
}

LqPlayerMetadataStore::LqPlayerMetadataStore() { pthread_mutex_init(&m_mutex, nullptr); }

LqPlayerMetadataStore::~LqPlayerMetadataStore() { pthread_mutex_destroy(&m_mutex); }

Return<void> LqPlayerMetadataStore::createLqPlayerMetadata(createLqPlayerMetadata_cb cb) {
    pthread_mutex_lock(&m_mutex);
    const int32_t index = m_nextInstIdx++;
    m_instIndex = index;
    pthread_mutex_unlock(&m_mutex);
    // The local copy still holds this call's number after the unlock, when another call may have
    // overwritten m_instIndex.
    sp<LqPlayerMetadata> retriever = new (std::nothrow) LqPlayerMetadata(this, index);
    if (retriever == nullptr) {
        cb(kLqFailure, nullptr);
        return Void();
    }
    cb(0, retriever);
    return Void();
}

}  // namespace android

extern "C" ::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqMediaPlayerStore*
HIDL_FETCH_ILqMediaPlayerStore(const char* /*name*/) {
    return new (std::nothrow) android::LqMediaPlayerStore();
}

extern "C" ::vendor::hardware::yqlqmediaplayerhal::V1_1::ILqPlayerMetadataStore*
HIDL_FETCH_ILqPlayerMetadataStore(const char* /*name*/) {
    return new (std::nothrow) android::LqPlayerMetadataStore();
}
