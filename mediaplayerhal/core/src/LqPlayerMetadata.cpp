// Answers requests for a media source's tags, cover picture and still frames through a retriever
// of the middleware. Setting a source, by URL or by descriptor, drops the previous retriever with
// its cache and creates a new one, so it has to come before the queries. The first tag request
// converts the items to text and caches them under key codes, from which later requests are
// served. Frames are copied into shared memory that is reused while it is large enough. Calls that
// touch this state hold m_lock, and the helpers beneath them rely on that.
#define LOG_TAG "ZR_MET"

#include "LqPlayerMetadata.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include <hidlmemory/mapping.h>
#include <yqplatform/pathroot.h>

#include "LqCommon.h"
#include "LqLog.h"
#include "LqMediaPlayerStore.h"
#include "LqMediaSystem.h"
#include "LqPlayerExt.h"
#include "lq_charset_mgr.h"
#include "lq_format.h"
#include "qv_strictc.h"

namespace android {

using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_memory;
using ::android::hardware::Void;

namespace {

constexpr int32_t kStatusFail = -1;
// Returned by setDataSourceUrl for an empty URL.
constexpr int32_t kNoText = -38;
constexpr size_t kPathMax = 4096;
constexpr int32_t kThumbnailMaxSide = 3840;
// Limit for the output buffer of a text conversion, at four bytes per input byte. 524287 input
// bytes need 2097148 and pass; 524288 reach the limit of 2097152 and are refused.
constexpr uint64_t kConvertLimit = 0x200000;
constexpr size_t kCustomBuffer = 512;

// Hands each object a number for the log. It is atomic because objects may be created on several
// threads at once.
std::atomic<uint32_t> g_retrieverCount{0};

using KeyMap = std::map<std::string, int32_t, LqPlayerMetadata::StrCaseCmpAdpt>;

// Built when the library is loaded, read-only afterwards.
const KeyMap m_keyMap = {
    {"track", 0},        {"album", 1},        {"artist", 2},       {"author", 3},
    {"composer", 4},     {"date", 5},         {"genre", 6},        {"title", 7},
    {"year", 8},         {"duration", 9},     {"tracknumber", 10}, {"writer", 11},
    {"mime", 12},        {"album_artist", 13}, {"discnumber", 14}, {"compliation", 15},
    {"hasaudio", 16},    {"hasvideo", 17},    {"videowidth", 18},  {"videoheight", 19},
    {"track-info/audio/bit-rate", 20},        {"language", 21},    {"isdrm", 22},
    {"location", 23},    {"rotation", 24},    {"capF", 25},
};

// The unsigned difference stays right across one wrap of the millisecond counter.
uint32_t Elapsed(uint32_t start) { return GetCurrentTime() - start; }

// Seek flag of the thumbnail record for an Android seek option.
int32_t SeekFlagOf(int32_t instIndex, int32_t option) {
    // Android counts its options as previous sync frame, next sync frame, closest sync frame and
    // closest frame, from 0 to 3. An unknown option falls back to the flag of option 0, so the
    // request can still yield a picture.
    switch (option) {
        case 0: return 1;
        case 1: return 0;
        case 2: return 2;
        case 3: return 4;
        default:
            LQ_LOGW(instIndex, "invalid seek mode");
            return 1;
    }
}

// Pixel format code of the middleware for an Android colour format; -1 when unsupported.
int32_t PixelFormatOf(int32_t colorFormat) {
    // There is no fallback here, unlike with the seek option: pixels in another layout than the
    // one asked for would be misread, so the caller fails the request on -1.
    switch (colorFormat) {
        case 1: return 47;
        case 4: return 44;
        case 5: return 48;
        default:
            ALOGE("unsupported colormat (%d)", colorFormat);
            return -1;
    }
}

}  // namespace

// The order ignores case, so the map treats "Title" and "TITLE" as the same key. Two names that
// differ in case alone cannot both be entries.
bool LqPlayerMetadata::StrCaseCmpAdpt::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Null and unknown names both give -1, which ConvertMetadata takes as a sign to skip the item.
// "ARTIST" gives 2.
int32_t LqPlayerMetadata::KeyCodeOf(const char* key) {
    if (key == nullptr) return -1;
    auto it = m_keyMap.find(key);
    return it == m_keyMap.end() ? -1 : it->second;
}

// Construction merely assigns the number for the log; the retriever is created when a source is
// set.
LqPlayerMetadata::LqPlayerMetadata(const sp<LqPlayerMetadataStore>& store, int32_t index)
    : m_store(store), m_instIndex(index), m_retrieverNo(++g_retrieverCount) {}

LqPlayerMetadata::~LqPlayerMetadata() {
    std::lock_guard<std::mutex> g(m_lock);
    // The retriever goes before the reference to the store is dropped.
    ResetMediaRetriever();
    m_store.clear();
}

// Brings the object back to the state without a source. It can be called repeatedly, since each
// resource is checked or set to an empty value after release. The caller holds m_lock.
void LqPlayerMetadata::ResetMediaRetriever() {
    if (m_handle != 0) {
        uint32_t start = GetCurrentTime();
        // The retriever is destroyed before the descriptor is closed, because it reads the source
        // through that descriptor. A number closed too early could be reused by another file.
        LQ_SVR_PLAYER_DestroyMetaRetriever(m_handle);
        LQ_LOGI(m_instIndex, "inst[%d] destroyMediaRetriever use %ums", static_cast<int>(m_retrieverNo),
                Elapsed(start));
        m_handle = 0;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_url.clear();
    // The cache and its flag have to go together with the source; otherwise the next file would be
    // answered with the tags of this one.
    m_cache.clear();
    m_converted = false;
    ReleaseMetadata(m_rawMetadata);
    m_rawMetadata = nullptr;
}

// Expects m_url to be filled and no retriever to be held, as m_handle is overwritten. After a
// failure m_handle stays 0, while m_url and m_fd are kept until the next reset or the destructor.
int32_t LqPlayerMetadata::CreateMediaRetriever() {
    uint32_t start = GetCurrentTime();
    if (LqMediaSystem::InitDevice() != 0) {
        LQ_LOGE(m_instIndex, "Init device failed");
        return kLqFailure;
    }
    if (LqMediaSystem::InitPlayer() != 0) {
        LQ_LOGE(m_instIndex, "Init Player failed");
        return kLqFailure;
    }
    lqSVR_PLAYER_PARAM_S param;
    memset(&param, 0, sizeof(param));
    param.u32Word4 = 3;
    param.u32ScreenWidth = 1920;
    param.u32ScreenHeight = 1080;
    param.u32Word24 = 100;
    auto* media = static_cast<lqSVR_PLAYER_MEDIA_S*>(calloc(1, sizeof(lqSVR_PLAYER_MEDIA_S)));
    if (media == nullptr) {
        LQ_LOGE(m_instIndex, "new createMediaRetriever failed!");
        return kLqFailure;
    }
    // At most one byte less than the field is copied, so the zero left by calloc ends the string.
    // A longer URL is cut at that point.
    size_t n = m_url.size() < sizeof(media->aszUrl) - 1 ? m_url.size() : sizeof(media->aszUrl) - 1;
    memcpy(media->aszUrl, m_url.data(), n);
    uint32_t handle = 0;
    int32_t ret = LQ_SVR_PLAYER_CreateMetaRetriever(&param, media, &handle);
    free(media);
    if (ret == -1) {
        LQ_LOGE(m_instIndex, "inst[%u] CreateMediaRetriever failed, use %ums", m_retrieverNo, Elapsed(start));
        return kLqFailure;
    }
    m_handle = handle;
    int32_t level = 4;
    // The retriever works without this setting, so a failure is logged and creation still
    // succeeds.
    if (LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_SET_LOG_LEVEL, &level) != 0) {
        LQ_LOGW(m_instIndex, "LQ_FORMAT_INVOKE_SET_LOG_LEVEL failed");
    }
    LQ_LOGI(m_instIndex, "inst[%u] createMediaRetriever success, use %ums", m_retrieverNo, Elapsed(start));
    return 0;
}

LqPlayerMetadata::Return<int32_t> LqPlayerMetadata::setDataSourceUrl(const hidl_string& url,
                                                                      const hidl_vec<HHeader>&) {
    std::lock_guard<std::mutex> g(m_lock);
    LQ_LOGD(m_instIndex, "call");
    // Refused before the reset, so an empty URL leaves the current source usable.
    if (url.size() == 0 || url.c_str()[0] == '\0') return kNoText;
    ResetMediaRetriever();
    // The text ends at the first zero byte or at the string's size, whichever comes first.
    m_url.assign(url.c_str(), strnlen(url.c_str(), url.size()));
    return CreateMediaRetriever();
}

// The middleware takes URLs, so the descriptor is turned into one: its path is looked up through
// /proc, and the range and the descriptor's number are appended. Path /data/a.mp4 with offset 0,
// length 1000 and descriptor 12 becomes "/data/a.mp4::offset=0::length=1000::fd=12".
LqPlayerMetadata::Return<int32_t> LqPlayerMetadata::setDataSourceFd(const hidl_handle& fd, int64_t offset,
                                                                     int64_t length) {
    std::lock_guard<std::mutex> g(m_lock);
    LQ_LOGD(m_instIndex, "in");
    const native_handle_t* nh = fd.getNativeHandle();
    if (nh == nullptr || nh->numFds < 1) return kStatusFail;
    // The transport closes the received descriptor after this call; the middleware reads the
    // source later, through a descriptor of our own.
    int own = fcntl(nh->data[0], F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        LQ_LOGE(m_instIndex, "dup failed");
        return kStatusFail;
    }
    char link[64] = {0};
    if (snprintf_s(link, sizeof(link), sizeof(link) - 1, "/proc/%d/fd/%d", getpid(), own) < 0) {
        LQ_LOGE(m_instIndex, "snprintf_s failed!");
        close(own);
        return kStatusFail;
    }
    char path[kPathMax] = {0};
    // readlink does not terminate its result. One byte is held back for the zero written at
    // path[n] below.
    ssize_t n = readlink(yqplatform::SysPath(link).c_str(), path, sizeof(path) - 1);
    if (n < 0) {
        LQ_LOGE(m_instIndex, "readlink:%s failed!", link);
        close(own);
        return kStatusFail;
    }
    path[n] = '\0';
    char url[kPathMax] = {0};
    if (snprintf_s(url, sizeof(url), sizeof(url) - 1, "%s%s%lld%s%lld%s%d", path, "::offset=",
                   static_cast<long long>(offset), "::length=", static_cast<long long>(length), "::fd=",
                   own) < 0) {
        LQ_LOGE(m_instIndex, "snprintf_s failed!");
        close(own);
        return kStatusFail;
    }
    LQ_LOGI(m_instIndex, "middle");
    // The reset waits until the new URL is complete, so the failures above leave the old source in
    // place. It must also come before the two assignments, since it clears m_url and closes m_fd.
    ResetMediaRetriever();
    m_url = url;
    // Ownership of the descriptor passes to the object here. If creation fails, the next reset or
    // the destructor closes it.
    m_fd = own;
    return CreateMediaRetriever();
}

// Returns mapped memory of at least the given size, or null. The block in m_memory is kept between
// calls: one of 8294400 bytes also serves a request for 2000000, and a larger request replaces it.
// The size must be positive, as it is compared and allocated unsigned.
sp<::android::hidl::memory::V1_0::IMemory> LqPlayerMetadata::GetShareMemory(int32_t size) {
    if (m_allocator == nullptr) {
        m_allocator = IAllocator::getService("ashmem");
        if (m_allocator == nullptr) {
            LQ_LOGE(m_instIndex, "getService failed");
            return nullptr;
        }
    }
    // A kept block that no longer maps, or maps too small, falls through to a new allocation.
    if (m_memory.size() >= static_cast<uint64_t>(size)) {
        sp<IMemory> mem = ::android::hardware::mapMemory(m_memory);
        if (mem != nullptr && mem->getSize() >= static_cast<uint64_t>(size)) return mem;
    }
    bool ok = false;
    hidl_memory fresh;
    // The callback runs before allocate returns, which makes capturing locals by reference valid.
    // The memory argument is valid just during the callback, so it is copied out.
    auto ret = m_allocator->allocate(static_cast<uint64_t>(size), [&](bool success, const hidl_memory& m) {
        ok = success;
        if (success) fresh = m;
    });
    // Two separate results: isOk covers the transport of the call, ok the answer of the allocator.
    if (!ret.isOk() || !ok) {
        LQ_LOGW(m_instIndex, "GetShareMemory failed, result:%d ret:%d", ok ? 1 : 0, ret.isOk() ? 0 : -1);
        return nullptr;
    }
    m_memory = fresh;
    sp<IMemory> mem = ::android::hardware::mapMemory(m_memory);
    if (mem == nullptr) {
        LQ_LOGW(m_instIndex, "GetShareMemory failed, result:%d ret:%d", 1, -1);
        return nullptr;
    }
    return mem;
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getFrameAtTime(int64_t timeUs, int32_t option, int32_t colorFormat,
                                                                bool metaOnly, getFrameAtTime_cb cb) {
    std::lock_guard<std::mutex> g(m_lock);
    uint32_t start = GetCurrentTime();
    LQ_LOGV(m_instIndex, "getFrameAtTime: time(%lld us) option(%d) colorFormat(%d), metaOnly(%d)",
            static_cast<long long>(timeUs), option, colorFormat, metaOnly ? 1 : 0);
// A failed frame request: logged under this function's name and answered once.
#define LQ_FRAME_FAILED()                                                                           \
    do {                                                                                            \
        LQ_LOGE(m_instIndex, "inst[%d] getFrameAtTime failed, use %ums", static_cast<int>(m_retrieverNo), \
                Elapsed(start));                                                                    \
        cb(kStatusFail, HMediaBuffer{});                                                            \
        return Void();                                                                              \
    } while (0)

    // The limit applies to both sides. If it cannot be set, the request goes on without it.
    int32_t restrict[2] = {kThumbnailMaxSide, kThumbnailMaxSide};
    if (LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_SET_THUMBNAIL_RESTRICT, restrict) != 0) {
        LQ_LOGW(m_instIndex, "LQ_SVR_PLAYER_Invoke LQ_FORMAT_INVOKE_SET_THUMBNAIL_RESTRICT failed");
    }
    LQ_SVR_PLAYER_THUMBNAIL_S thumb;
    memset(&thumb, 0, sizeof(thumb));
    // Microseconds are rounded to the nearest millisecond: 1499 gives 1 and 1500 gives 2. A
    // negative time is passed on unchanged.
    thumb.s64TimeMs = timeUs >= 0 ? (timeUs + 500) / 1000 : timeUs;

    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    // For these two formats the client's seek option is overridden by the backward flag. If the
    // file information cannot be read, the option applies.
    if (LQ_SVR_PLAYER_GetFileInfo(m_handle, &info) == 0 && info != nullptr &&
        (strcmp(info->aszFileFormat, "mpeg") == 0 || strcmp(info->aszFileFormat, "mpegts") == 0)) {
        LQ_LOGI(m_instIndex, "file format:%s, use seek option LQ_FORMAT_AVSEEK_FLAG_BACKWARD",
                info->aszFileFormat);
        thumb.s32SeekFlag = 1;
    } else {
        thumb.s32SeekFlag = SeekFlagOf(m_instIndex, option);
    }
    // Checked before a thumbnail is requested, so this failure has no frame to give back.
    int32_t pixFmt = PixelFormatOf(colorFormat);
    if (pixFmt < 0) {
        LQ_LOGE(m_instIndex, "get color format failed! colormat=%d", colorFormat);
        LQ_FRAME_FAILED();
    }
    thumb.u8PixFmt = static_cast<uint8_t>(pixFmt);
    if (LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_GET_THUMBNAIL, &thumb) == -1 || thumb.s32Width == 0 ||
        thumb.s32Height == 0) {
        LQ_FRAME_FAILED();
    }

    // From here on the middleware holds a frame for us, released by invoke 8 whatever happens.
    HMediaBuffer buffer{};
    bool ok = false;
    int32_t picSize = 0;
    // The size comes from the line size, which may include padding, and not from the width. A line
    // of 7680 bytes and 1080 lines make 8294400 bytes. The product is checked because it is the
    // length of the copy and of the shared memory.
    if (thumb.s32LineSize <= 0 || thumb.s32Height < 0 ||
        IsIntMulOverflow(thumb.s32LineSize, thumb.s32Height, &picSize)) {
        LQ_LOGE(m_instIndex, "inst[%d] getFrameAtTime failed, picSize overflow", static_cast<int>(m_retrieverNo));
    } else if (thumb.pu8Data == nullptr) {
        LQ_LOGE(m_instIndex, "invalid param!");
    } else {
        sp<IMemory> mem = GetShareMemory(picSize);
        if (mem == nullptr) {
            LQ_LOGE(m_instIndex, "GetShareMemory failed");
        } else {
            // Shared memory is announced with update before it is written and with commit
            // afterwards; commit also follows when the pointer was null, to close the pair.
            mem->update();
            void* dst = static_cast<void*>(mem->getPointer());
            if (dst == nullptr) {
                LQ_LOGE(m_instIndex, "invalid param!");
            } else {
                LQ_LOGV(m_instIndex, "lineSize=%d, w[%d] x h[%d] !", thumb.s32LineSize, thumb.s32Width,
                        thumb.s32Height);
                memcpy(dst, thumb.pu8Data, static_cast<size_t>(picSize));
                buffer.width = thumb.s32Width;
                buffer.height = thumb.s32Height;
                buffer.extra = thumb.s32Extra;
                buffer.size = picSize;
                // The client gets the handle of the shared block and not the bytes themselves. Its
                // size may exceed buffer.size, which gives the part that holds the picture.
                buffer.data = m_memory;
                ok = true;
            }
            mem->commit();
        }
    }
    if (LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_FREE_THUMBNAIL, &thumb) != 0) {
        LQ_LOGE(m_instIndex, "inst[%d] call LQ_FORMAT_INVOKE_FREE_THUMBNAIL failed!", static_cast<int>(m_retrieverNo));
    }
    // The failure is answered after the frame has been released, as the macro returns from the
    // function.
    if (!ok) LQ_FRAME_FAILED();
    LQ_LOGI(m_instIndex, "inst[%d] getFrameAtTime success use %ums", static_cast<int>(m_retrieverNo), Elapsed(start));
    cb(0, buffer);
    return Void();
#undef LQ_FRAME_FAILED
}

// Still images are not supported, but the callback is called all the same, because the result
// reaches the client through it. It uses no retriever state and therefore takes no lock.
LqPlayerMetadata::Return<void> LqPlayerMetadata::getImageAtIndex(int32_t index, int32_t colorFormat, int32_t metaOnly,
                                                                 int32_t thumbnail, getImageAtIndex_cb cb) {
    LQ_LOGE(m_instIndex, "unsupported interface index:%d, colorFormat:%d,metaOnly:%d,thumbnail:%d", index,
            colorFormat, metaOnly, thumbnail);
    cb(kStatusFail, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getImageRectAtIndex(int32_t index, int32_t colorFormat, int32_t left,
                                                                     int32_t top, int32_t right, int32_t bottom,
                                                                     getImageRectAtIndex_cb cb) {
    LQ_LOGE(m_instIndex, "unsupported interface index:%d, colorFormat:%d,left:%d,top:%d,right:%d,bottom:%d", index,
            colorFormat, left, top, right, bottom);
    cb(kStatusFail, HMediaBuffer{});
    return Void();
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::getFrameAtIndex(int32_t frameIndex, int32_t colorFormat,
                                                                 int32_t metaOnly, int32_t numFrames,
                                                                 getFrameAtIndex_cb cb) {
    LQ_LOGE(m_instIndex, "unsupported interface frameIndex:%d, colorFormat:%d,metaOnly:%d,numFrames:%d", frameIndex,
            colorFormat, metaOnly, numFrames);
    // The result type is a list here, so the failure carries an empty one.
    cb(kStatusFail, hidl_vec<HMediaBuffer>());
    return Void();
}

// Null means that the record could not be set up, and invokeResult is then left unwritten.
// Otherwise the caller owns the record, must pass it to ReleaseMetadata, and finds the outcome of
// the query in invokeResult.
LQ_SVR_PLAYER_METADATA_S* LqPlayerMetadata::FetchMetadata(int32_t* invokeResult) {
    auto* record = static_cast<LQ_SVR_PLAYER_METADATA_S*>(malloc(sizeof(LQ_SVR_PLAYER_METADATA_S)));
    // The zero fill matters for cleanup: if the query fills in nothing, both inner pointers are
    // null and ReleaseMetadata can free them without harm.
    if (record == nullptr || memset_s(record, sizeof(*record), 0, sizeof(*record)) != 0) {
        printf("[%s:%d] memcpy_s failed!\n", "LQ_SVR_META_Create", 138);
        free(record);
        return nullptr;
    }
    *invokeResult = LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_GET_METADATA, record);
    return record;
}

// The inner blocks are freed first, while the record still holds their addresses. Item keys and
// values must not be used afterwards. Null is accepted, which lets ResetMediaRetriever call this
// in any state.
void LqPlayerMetadata::ReleaseMetadata(LQ_SVR_PLAYER_METADATA_S* record) {
    if (record == nullptr) return;
    free(record->pstKvp);
    free(record->pvBuffer);
    free(record);
}

// Stores one text under its key code, converted to UTF-8 where possible. Without a charset handle,
// or when detection or conversion fails, the original bytes are stored. A text that is too long,
// or for which no buffer can be had, leaves the key out of the cache.
void LqPlayerMetadata::ConvertMetaStringData(int32_t instIndex, void* charset, int32_t keyCode,
                                             const uint8_t* bytes, uint32_t length,
                                             KeyedVector<int32_t, String8>& cache) {
    const char* raw = reinterpret_cast<const char*>(bytes);
    if (bytes == nullptr) length = 0;
    if (charset == nullptr) {
        LQ_LOGE(instIndex, "create charset manager handler failed!");
        cache.add(keyCode, String8(raw, length));
        return;
    }
    // The charset functions take a signed 32-bit length, so a larger one would turn negative in
    // the casts below.
    if (length > INT32_MAX) {
        LQ_LOGE(instIndex, "outlen=%llu is error!", 4ull * length);
        return;
    }
    int32_t codeType = 0;
    // An empty text has nothing to detect; it is cached as an empty string, so the key still
    // counts as present.
    if (length == 0 ||
        g_stCharsetMgr_s.identify(charset, bytes, static_cast<int32_t>(length), 0, &codeType) != 0) {
        LQ_LOGE(instIndex, "ident stream failed");
        cache.add(keyCode, String8(raw, length));
        return;
    }
    LQ_LOGI(instIndex, "charset CodeType=%d", codeType);
    // Four bytes are the most one UTF-8 character takes, so this allows for every input byte
    // becoming one such character. 100 bytes get 400, plus one for the terminator. The product is
    // formed in 64 bits so that it cannot overflow.
    const uint64_t outLen = 4ull * length;
    if (outLen >= kConvertLimit) {
        LQ_LOGE(instIndex, "outlen=%llu is error!", static_cast<unsigned long long>(outLen));
        return;
    }
    auto* out = static_cast<uint8_t*>(calloc(outLen + 1, 1));
    if (out == nullptr) {
        LQ_LOGE(instIndex, "new transMetaData failed!");
        return;
    }
    // cap is the buffer's capacity on the way in and the number of bytes produced on the way out.
    // A value that is negative or above outLen is treated as a failed conversion.
    int32_t cap = static_cast<int32_t>(outLen + 1);
    if (g_stCharsetMgr_s.convert(charset, out, &cap, bytes, static_cast<int32_t>(length), codeType,
                                 LQ_CHARSET_CODETYPE_UTF8) != 0 ||
        cap < 0 || static_cast<uint64_t>(cap) > outLen) {
        LQ_LOGI(instIndex, "charsetMgr convstream failed");
        cache.add(keyCode, String8(raw, length));
    } else {
        // String8 makes its own copy, so the buffer can be freed below.
        cache.add(keyCode, String8(reinterpret_cast<const char*>(out), static_cast<size_t>(cap)));
    }
    free(out);
}

// Fills the cache from a raw record. Items whose name is not in the key map are skipped, and when
// several items have the same code the last one stays, since add replaces an existing entry.
void LqPlayerMetadata::ConvertMetadata(int32_t instIndex, const LQ_SVR_PLAYER_METADATA_S& record,
                                       KeyedVector<int32_t, String8>& cache) {
    LQ_CHARSET_HANDLE charset = nullptr;
    const bool haveOps = g_stCharsetMgr_s.create != nullptr && g_stCharsetMgr_s.destroy != nullptr;
    // Failing to open the charset manager does not end the conversion: a null handle makes
    // ConvertMetaStringData store the texts as they are.
    if (haveOps && g_stCharsetMgr_s.create(&charset, 0) != 0) {
        LQ_LOGE(instIndex, "openCharSetMgr failed");
        charset = nullptr;
    }
    // A malformed record is reported but still used; the walk is bounded by MetadataItemCount and
    // not by the count in the record.
    if (LqPlayerExt::IsMalformedMetadata(record)) {
        LQ_LOGE(instIndex, "malformed, metadataOri->u32KvpUsedNum=%u.", record.u32KvpUsedNum);
    }
    const uint32_t items = LqPlayerExt::MetadataItemCount(record);
    for (uint32_t i = 0; i < items; ++i) {
        const LQ_SVR_PLAYERKVP_S& item = record.pstKvp[i];
        int32_t code = KeyCodeOf(item.pszKey);
        if (code < 0) continue;
        switch (item.eValueType) {
            case LQ_SVR_PLAYERKVP_INT32:
                // Numbers are cached as decimal text, because extractMetadata answers every key
                // with a string.
                cache.add(code, String8::format("%d", item.unValue.s32Value));
                break;
            case LQ_SVR_PLAYERKVP_INT64:
                cache.add(code, String8::format("%lld", static_cast<long long>(item.unValue.s64Value)));
                break;
            case LQ_SVR_PLAYERKVP_STRING:
                ConvertMetaStringData(instIndex, charset, code,
                                      reinterpret_cast<const uint8_t*>(item.unValue.pszValue), item.u32ValueLen,
                                      cache);
                break;
            default:
                break;
        }
    }
    if (charset != nullptr) g_stCharsetMgr_s.destroy(charset);
}

// The first text item that looks like a cover picture wins. Without one, the function returns
// false and leaves bytes untouched; a matching item without a value returns true with empty bytes.
bool LqPlayerMetadata::FindAlbumArt(int32_t instIndex, const LQ_SVR_PLAYER_METADATA_S& record,
                                    std::string& bytes) {
    const uint32_t items = LqPlayerExt::MetadataItemCount(record);
    for (uint32_t i = 0; i < items; ++i) {
        const LQ_SVR_PLAYERKVP_S& item = record.pstKvp[i];
        if (item.eValueType != LQ_SVR_PLAYERKVP_STRING || item.pszKey == nullptr) continue;
        // The key has to begin with APIC and contain a slash. "APIC/x" matches, while "APIC" alone
        // does not.
        if (strlen(item.pszKey) < 5 || strncmp(item.pszKey, "APIC", 4) != 0 || strchr(item.pszKey, '/') == nullptr) {
            continue;
        }
        LQ_LOGI(instIndex, "value len:%u", item.u32ValueLen);
        if (item.unValue.pszValue == nullptr) {
            bytes.clear();
        } else {
            // The length is given explicitly because picture data contains zero bytes.
            bytes.assign(item.unValue.pszValue, item.u32ValueLen);
        }
        return true;
    }
    return false;
}

LqPlayerMetadata::Return<void> LqPlayerMetadata::extractMetadata(int32_t keyCode, extractMetadata_cb cb) {
    std::lock_guard<std::mutex> g(m_lock);
    LQ_LOGV(m_instIndex, "call in");
    // The conversion runs once per source; ResetMediaRetriever clears the flag. If no record could
    // be created the flag stays false, so the next request tries again.
    if (!m_converted) {
        int32_t invokeResult = 0;
        m_rawMetadata = FetchMetadata(&invokeResult);
        if (m_rawMetadata == nullptr) {
            LQ_LOGE(m_instIndex, "create metadata failed");
            cb(kStatusFail, hidl_string());
            return Void();
        }
        m_converted = true;
        ConvertMetadata(m_instIndex, *m_rawMetadata, m_cache);
        // The cache holds copies of the texts, so the raw record can go at once.
        ReleaseMetadata(m_rawMetadata);
        m_rawMetadata = nullptr;
    }
    // The key code from the client is looked up directly; it uses the same numbers as the key map.
    ssize_t at = m_cache.indexOfKey(keyCode);
    if (at >= 0) {
        const String8& v = m_cache.valueAt(static_cast<size_t>(at));
        cb(0, hidl_string(v.string(), v.size()));
        return Void();
    }
    LQ_LOGW(m_instIndex, "get metadata index failed, keyCode:%d", keyCode);
    char custom[kCustomBuffer] = {0};
    if (CustomMetaData(keyCode, custom) == 0) {
        // The buffer was zeroed and the length is bounded by its size, so the text ends correctly
        // even if it fills the whole buffer.
        cb(0, hidl_string(custom, strnlen(custom, sizeof(custom))));
        return Void();
    }
    cb(kStatusFail, hidl_string());
    return Void();
}

// The picture is not part of the tag cache, so each call queries the middleware anew and releases
// the record before answering.
LqPlayerMetadata::Return<void> LqPlayerMetadata::extractAlbumArt(extractAlbumArt_cb cb) {
    std::lock_guard<std::mutex> g(m_lock);
    uint32_t start = GetCurrentTime();
    LQ_LOGV(m_instIndex, "call in");
    int32_t invokeResult = 0;
    LQ_SVR_PLAYER_METADATA_S* record = FetchMetadata(&invokeResult);
    if (record == nullptr) {
        cb(kStatusFail, hidl_string());
        return Void();
    }
    // A failed query still returns a record, which has to be released on this path too.
    if (invokeResult == -1) {
        LQ_LOGE(m_instIndex, "inst[%u] extractAlbumArt failed, use %ums", m_retrieverNo, Elapsed(start));
        ReleaseMetadata(record);
        cb(kStatusFail, hidl_string());
        return Void();
    }
    std::string bytes;
    // The result is not needed: a source without a picture is answered with status 0 and an empty
    // string, so the client has to look at the size.
    FindAlbumArt(m_instIndex, *record, bytes);
    ReleaseMetadata(record);
    LQ_LOGI(m_instIndex, "inst[%u] extractAlbumArt end use %ums, ret:%d", m_retrieverNo, Elapsed(start), 0);
    cb(0, hidl_string(bytes.data(), bytes.size()));
    return Void();
}

int32_t LqPlayerMetadata::CustomMetaData(int32_t, char*) { return -1; }

}  // namespace android
