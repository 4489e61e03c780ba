// Starts and stops the resources that players in this process share: the device modules, the
// player library with its format and charset plug-ins, and the video and audio outputs. The player
// library and the two outputs have a use count each, guarded by its own mutex: the first user sets
// the resource up, later users are counted, and the last one releases it. InitDevice and
// DeInitDevice are serialized but not counted, so each call does the full work. Font hooks take
// part in device start and stop, and must be registered before InitDevice to be run by it.
#define LOG_TAG "LP_MediaSystem"

#include "LqMediaSystem.h"

#include <log/log.h>
#include <strings.h>

#include <cutils/properties.h>
#include <yqplatform/pathroot.h>

#include <string>

#include "LqCommon.h"
#include "lq_charset_mgr.h"
#include "lq_svr_player.h"
#include "lq_svr_so.h"

namespace android {

namespace {

// The demuxer that a debug build may take from the sample application's private directory.
// That is code nobody installed or checked, so it is only tried while this switch is on.
constexpr const char* kFfmpegSampleSwitch = "persist.vendor.media.lp.dbg.ffmpegsample";
constexpr const char* kFfmpegSamplePath = "/data/data/ffmpeglibsample/liblq_ffmpeg_format.so";

// Both hooks are guarded by m_instMutex; null means there is nothing to call.
LqMediaSystem::FontLibProc g_fontInit = nullptr;
LqMediaSystem::FontLibProc g_fontDeinit = nullptr;

// Unlocks on whichever return is taken, which the methods with several error exits depend on. The
// mutexes are not recursive, so code holding one must not call a method that takes it again:
// GetPlayerInstCount inside InitPlayer would deadlock.
class AutoLock {
public:
    explicit AutoLock(pthread_mutex_t* m) : mMutex(m) { pthread_mutex_lock(mMutex); }
    ~AutoLock() { pthread_mutex_unlock(mMutex); }

private:
    pthread_mutex_t* mMutex;
};

// The word true in any letter case counts; other values, 1 among them, are false. def applies when
// the property is not set.
bool PropertyIsTrue(const char* key, const char* def) {
    char value[PROPERTY_VALUE_MAX] = {0};
    PropertyGet(key, value, sizeof(value), def);
    return strcasecmp(value, "true") == 0;
}

// A counter drops to 0 at most: a release without a matching set-up must not leave the next
// set-up believing the resource is already there.
void Release(int32_t& count) {
    if (count > 0) --count;
}

}  // namespace

// Separate mutexes let a slow player set-up run without blocking the outputs. Where two are held,
// m_deviceInstMutex is taken before m_instMutex; keep that order to avoid a deadlock.
pthread_mutex_t LqMediaSystem::m_instMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t LqMediaSystem::m_playerInstMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t LqMediaSystem::m_deviceInstMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t LqMediaSystem::m_videoDeviceMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t LqMediaSystem::m_audioDeviceMutex = PTHREAD_MUTEX_INITIALIZER;
int32_t LqMediaSystem::m_playerInstCount = 0;
int32_t LqMediaSystem::m_videoDeviceCount = 0;
int32_t LqMediaSystem::m_audioDeviceCount = 0;
// -1 means that no handle is held.
int32_t LqMediaSystem::m_vOut = -1;
int32_t LqMediaSystem::m_aOut0 = -1;
int32_t LqMediaSystem::m_aOut1 = -1;

// Just stores the pointers. A hook set after InitDevice has run is not called until the next
// start, or the next stop for deinit.
void LqMediaSystem::SetFontLibProcs(FontLibProc init, FontLibProc deinit) {
    AutoLock l(&m_instMutex);
    g_fontInit = init;
    g_fontDeinit = deinit;
}

int32_t LqMediaSystem::InitDevice() {
    AutoLock l(&m_deviceInstMutex);
    return InitMediaDevice();
}

int32_t LqMediaSystem::DeInitDevice() {
    AutoLock l(&m_deviceInstMutex);
    return DestroyMediaDevice();
}

#define CHECK_TABLE(ptr, name)                                                                   \
    do {                                                                                         \
        if ((ptr) == nullptr) {                                                                  \
            ALOGE("Pointer %s is NULL, Exit %s,line:%d [result code = 0x%08x]", name, __FUNCTION__, \
                  __LINE__, -1);                                                                 \
            return -1;                                                                           \
        }                                                                                        \
    } while (0)

// The argument is evaluated again for the log and the return, so pass a variable and not a call.
#define CHECK_RESULT(ret)                                                                        \
    do {                                                                                         \
        if ((ret) != 0) {                                                                        \
            ALOGE("Result fail[error code = 0x%08x], Exit %s,line:%d", (ret), __FUNCTION__, __LINE__); \
            return (ret);                                                                        \
        }                                                                                        \
    } while (0)

// Starts system, video output, audio output and AV in that order, and the first failure ends the
// sequence. DestroyMediaDevice terminates these four in reverse. The caller holds
// m_deviceInstMutex.
int32_t LqMediaSystem::InitMediaDevice() {
    ALOGI("%s IN", __FUNCTION__);
    const QV_DEVHAL_SYSTEM_S* sysDev = getSystemDevice();
    CHECK_TABLE(sysDev, "sysDev");
    CHECK_TABLE(sysDev->system_init, "sysDev->system_init");
    int32_t ret = sysDev->system_init(sysDev, 0);
    CHECK_RESULT(ret);

    const QV_DEVHAL_VOUT_S* voDev = getVoutDevice();
    CHECK_TABLE(voDev, "voDev");
    CHECK_TABLE(voDev->vout_init, "voDev->vout_init");
    ret = voDev->vout_init(voDev, 0);
    CHECK_RESULT(ret);

    const QV_DEVHAL_AOUT_S* aoDev = getAOutDevice();
    CHECK_TABLE(aoDev, "aoDev");
    CHECK_TABLE(aoDev->aout_init, "aoDev->aout_init");
    ret = aoDev->aout_init(aoDev, 0);
    CHECK_RESULT(ret);

    const QV_DEVHAL_AV_S* aVDev = getAVDevice();
    CHECK_TABLE(aVDev, "aVDev");
    // Comes before av_init, so the extra decoder libraries are known when the AV module starts.
    // The result is ignored because playback devices can start without them.
    RegisterAudioLib(aVDev);
    CHECK_TABLE(aVDev->av_init, "aVDev->av_init");
    ret = aVDev->av_init(aVDev, 0);
    CHECK_RESULT(ret);

    // A failure here is logged but does not fail the start: the method still returns 0.
    ret = LQ_SVR_SO_Init(0);
    if (ret != 0) {
        ALOGE("Result fail[error code = 0x%08x], Exit %s,line:%d", ret, "LQ_SVR_SO_Init", __LINE__);
    }
    FontLibProc fontInit;
    {
        // The pointer is copied under the lock and called after it is released, so a hook may call
        // SetFontLibProcs without deadlocking. m_deviceInstMutex is still held, so it must not
        // call InitDevice or DeInitDevice.
        AutoLock l(&m_instMutex);
        fontInit = g_fontInit;
    }
    if (fontInit != nullptr) fontInit();
    return 0;
}

// Unlike the start, this goes on after a failure so that the remaining modules are still
// terminated. A missing table or entry is skipped and does not count as an error.
int32_t LqMediaSystem::DestroyMediaDevice() {
    ALOGI("%s IN", __FUNCTION__);
    int32_t result = 0;
    const QV_DEVHAL_AV_S* aVDev = getAVDevice();
    if (aVDev != nullptr && aVDev->av_term != nullptr) {
        int32_t ret = aVDev->av_term(aVDev);
        if (ret != 0) {
            ALOGE("Result fail[error code = 0x%08x], Exit %s,line:%d", ret, __FUNCTION__, __LINE__);
            // Later failures overwrite earlier ones: if av_term returns 5 and system_term returns
            // 7, the caller sees 7 and the log has both.
            result = ret;
        }
    }
    const QV_DEVHAL_AOUT_S* aoDev = getAOutDevice();
    if (aoDev != nullptr && aoDev->aout_term != nullptr) {
        int32_t ret = aoDev->aout_term(aoDev);
        if (ret != 0) {
            ALOGE("Result fail[error code = 0x%08x], Exit %s,line:%d", ret, __FUNCTION__, __LINE__);
            result = ret;
        }
    }
    const QV_DEVHAL_VOUT_S* voDev = getVoutDevice();
    if (voDev != nullptr && voDev->vout_term != nullptr) {
        int32_t ret = voDev->vout_term(voDev);
        if (ret != 0) {
            ALOGE("Result fail[error code = 0x%08x], Exit %s,line:%d", ret, __FUNCTION__, __LINE__);
            result = ret;
        }
    }
    const QV_DEVHAL_SYSTEM_S* sysDev = getSystemDevice();
    if (sysDev != nullptr && sysDev->system_term != nullptr) {
        int32_t ret = sysDev->system_term(sysDev);
        if (ret != 0) {
            ALOGE("Result fail[error code = 0x%08x], Exit %s,line:%d", ret, __FUNCTION__, __LINE__);
            result = ret;
        }
    }
    int32_t ret = LQ_SVR_SO_DeInit();
    if (ret != 0) {
        ALOGE("Result fail[error code = 0x%08x], Exit %s,line:%d", ret, "LQ_SVR_SO_DeInit", __LINE__);
        result = ret;
    }
    FontLibProc fontDeinit;
    {
        AutoLock l(&m_instMutex);
        fontDeinit = g_fontDeinit;
    }
    if (fontDeinit != nullptr) fontDeinit();
    return result;
}

// Splits the property at semicolons and registers the pieces one by one. "a.so;;b.so" gives a.so,
// an empty piece that is skipped, and b.so. Failures are only logged; -1 is returned just for a
// null table.
int32_t LqMediaSystem::RegisterAudioLib(const QV_DEVHAL_AV_S* av) {
    if (av == nullptr) return -1;
    char value[PROPERTY_VALUE_MAX] = {0};
    PropertyGet("persist.vendor.media.lp.adeclib", value, sizeof(value), "");
    if (value[0] == '\0') return 0;
    ALOGI("[%s:%d] ext audlib: %s", __FUNCTION__, __LINE__, value);
    std::string all(value);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        // Without this, end + 1 would wrap from npos to 0 and the loop would start over. With the
        // size instead, start ends up one past it and the loop stops.
        if (end == std::string::npos) end = all.size();
        std::string piece = all.substr(start, end - start);
        // Must come before the continue statements, or an empty piece would be examined forever.
        start = end + 1;
        if (piece.empty()) continue;
        if (av->av_register_audiolib == nullptr) {
            ALOGE("[%s:%d] av_register %s fail ret:0x%x", __FUNCTION__, __LINE__, piece.c_str(), -1);
            continue;
        }
        int32_t ret = av->av_register_audiolib(av, piece.c_str());
        if (ret != 0) {
            ALOGE("[%s:%d] av_register %s fail ret:0x%x", __FUNCTION__, __LINE__, piece.c_str(), ret);
        }
    }
    return 0;
}

// The first call loads everything while holding the mutex, so a second caller waits and then finds
// the library ready. The count rises at the end, after the set-up has succeeded.
int32_t LqMediaSystem::InitPlayer() {
    AutoLock l(&m_playerInstMutex);
    if (m_playerInstCount == 0) {
        int32_t ret = LQ_SVR_PLAYER_Init(0);
        if (ret != 0) {
            ALOGE("ERR: LQ_SVR_PLAYER_Init failed");
            return ret;
        }
        LQ_SVR_PLAYER_EnableDbg(1);
        uint8_t version[4] = {0, 0, 0, 0};
        LQ_SVR_PLAYER_GetVersion(version);
        ALOGI("current LqMediaSystem lib version is %u.%u.%u.%u", version[0], version[1], version[2], version[3]);

        ret = LQ_SVR_PLAYER_RegisterDynamic(0, "liblq_format.so");
        // A format library that fails to register is logged and the set-up goes on.
        if (ret != 0) ALOGE("ERR: LQ_SVR_PLAYER_RegisterDynamic liblq_format.so fail, ret = 0x%x", ret);
        ret = LQ_SVR_PLAYER_RegisterDynamic(0, "liblq_ffmpeg_format.so");
        if (ret != 0) {
            // With the switch off, ret keeps the first failure and the log below prints it. With
            // it on, ret takes the result of the second attempt, so a success there silences the
            // log.
            if (property_get_bool(kFfmpegSampleSwitch, false)) {
                std::string sample = yqplatform::SysPath(kFfmpegSamplePath);
                ret = LQ_SVR_PLAYER_RegisterDynamic(0, sample.c_str());
            }
            if (ret != 0) ALOGE("ERR: LQ_SVR_PLAYER_RegisterDynamic liblq_ffmpeg_format.so fail, ret = 0x%x", ret);
        }
        ret = LQ_CHARSET_Init();
        if (ret != 0) ALOGE("ERR: LQ_CHARSET_Init fail, ret = 0x%x", ret);
        ret = LQ_CHARSET_RegisterDynamic("liblq_charset.so");
        // The charset library is required, unlike the format libraries: this failure is returned
        // and the count stays 0, so the next call runs the set-up again.
        if (ret != 0) {
            ALOGE("ERR: LQ_CHARSET_RegisterDynamic liblq_charset.so fail, ret = 0x%x \n", ret);
            return ret;
        }
    }
    ++m_playerInstCount;
    ALOGI("LqMediaSystem::initPlayer() OK inst num [%d]", m_playerInstCount);
    return 0;
}

int32_t LqMediaSystem::DeInitPlayer() {
    AutoLock l(&m_playerInstMutex);
    // Taken before the count drops, to tell the last release from a surplus one. With a count of 1
    // the library is shut down; with 0 the count stays 0 and nothing is called.
    bool last = m_playerInstCount == 1;
    Release(m_playerInstCount);
    if (!last) return 0;
    // Plug-ins are unregistered while the player library is still initialized, so this must stay
    // ahead of LQ_SVR_PLAYER_Deinit.
    int32_t ret = LQ_SVR_PLAYER_UnRegisterDynamic(0, nullptr);
    if (ret != 0) ALOGE("ERR: LQ_SVR_PLAYER_UnRegisterDynamic fail, ret = 0x%x", ret);
    ret = LQ_SVR_PLAYER_Deinit();
    if (ret != 0) ALOGE("ERR: LQ_SVR_PLAYER_Deinit fail, ret = 0x%x", ret);
    // Kept apart from ret, so the caller gets the result of LQ_SVR_PLAYER_Deinit; unregister and
    // charset failures appear only in the log.
    int32_t charset = LQ_CHARSET_Deinit();
    if (charset != 0) ALOGE("ERR: LQ_CHARSET_Deinit fail, ret = 0x%x", charset);
    return ret;
}

// The count rises only when a channel was opened, so a failed call needs no matching
// DeinitVideoDevice and the next call tries again.
int32_t LqMediaSystem::InitVideoDevice() {
    AutoLock l(&m_videoDeviceMutex);
    if (m_videoDeviceCount != 0) {
        ++m_videoDeviceCount;
        return 0;
    }
    const QV_DEVHAL_VOUT_S* voDev = getVoutDevice();
    if (voDev == nullptr || voDev->vout_get_capability == nullptr || voDev->vout_open_channel == nullptr) {
        ALOGE("vout init or open fail!");
        return -1;
    }
    QV_VOUT_CAPABILITY_S cap;
    memset(&cap, 0, sizeof(cap));
    int32_t ret = voDev->vout_get_capability(nullptr, &cap);
    if (ret != 0) {
        ALOGE("vout init or open fail!");
        return ret;
    }
    QV_VOUT_CHANNEL_ATTR_S attr;
    memset(&attr, 0, sizeof(attr));
    // Bit 0x1 is preferred over 0x8, and the kind repeats the chosen bit. Flags of 0x9 give kind 1
    // with u32Capability1; flags of 0x8 give kind 8 with u32Capability8.
    if ((cap.u32Flags & 0x1) != 0) {
        attr.u32Kind = 1;
        attr.u32Capability = cap.u32Capability1;
    } else if ((cap.u32Flags & 0x8) != 0) {
        attr.u32Kind = 8;
        attr.u32Capability = cap.u32Capability8;
    } else {
        ALOGE("vout init or open fail!");
        return -1;
    }
    // A local, so m_vOut stays -1 if opening fails.
    int32_t channel = -1;
    ret = voDev->vout_open_channel(nullptr, &channel, &attr);
    if (ret != 0) {
        ALOGE("vout open channel fail!");
        return ret;
    }
    m_vOut = channel;
    ++m_videoDeviceCount;
    return 0;
}

int32_t LqMediaSystem::DeinitVideoDevice() {
    AutoLock l(&m_videoDeviceMutex);
    int32_t ret = 0;
    // Only the last user closes the channel. Even if closing fails, the handle is dropped and the
    // count reaches 0, so the next InitVideoDevice opens a new channel.
    if (m_videoDeviceCount == 1) {
        const QV_DEVHAL_VOUT_S* voDev = getVoutDevice();
        ret = (voDev == nullptr || voDev->vout_close_channel == nullptr)
                  ? -1
                  : voDev->vout_close_channel(nullptr, m_vOut, nullptr);
        if (ret != 0) ALOGE("vout close channel fail!");
        m_vOut = -1;
    }
    Release(m_videoDeviceCount);
    return ret;
}

int32_t LqMediaSystem::InitAudioDevice() {
    AutoLock l(&m_audioDeviceMutex);
    if (m_audioDeviceCount != 0) {
        ++m_audioDeviceCount;
        return 0;
    }
    const QV_DEVHAL_AOUT_S* aoDev = getAOutDevice();
    int32_t ret = -1;
    if (aoDev != nullptr && aoDev->aout_open != nullptr) {
        QV_AOUT_OPEN_ATTR_S attr0 = {0, -1, 0};
        int32_t handle = -1;
        ret = aoDev->aout_open(nullptr, &handle, &attr0);
        if (ret == 0) m_aOut0 = handle;
        // The second output is opened only on devices that set this property to true, and it is
        // tried even if the first one failed.
        if (PropertyIsTrue("ro.vendor.gfx.hwc.support.ext", "false")) {
            QV_AOUT_OPEN_ATTR_S attr1 = {1, -1, 0};
            handle = -1;
            int32_t ret1 = aoDev->aout_open(nullptr, &handle, &attr1);
            if (ret1 == 0) m_aOut1 = handle;
            // Zero means both opened. Otherwise the bits of two codes may be mixed, 0x1 and 0x2
            // giving 0x3, so compare the result with zero only.
            ret |= ret1;
        }
    }
    if (ret != 0) ALOGE("aout open fail! ret = 0x%x", ret);
    // Counted whatever the result, so that an output which did open is closed by the matching
    // DeinitAudioDevice even when the other one failed.
    ++m_audioDeviceCount;
    return ret;
}

int32_t LqMediaSystem::DeinitAudioDevice() {
    AutoLock l(&m_audioDeviceMutex);
    int32_t ret = 0;
    if (m_audioDeviceCount == 1) {
        const QV_DEVHAL_AOUT_S* aoDev = getAOutDevice();
        if (aoDev == nullptr || aoDev->aout_close == nullptr) {
            ret = -1;
        } else {
            ret = aoDev->aout_close(nullptr, m_aOut0, nullptr);
            // The second output is closed only if it was opened, so the property need not be read
            // again and may have changed since.
            if (m_aOut1 != -1) ret |= aoDev->aout_close(nullptr, m_aOut1, nullptr);
        }
        if (ret != 0) ALOGE("aout close fail! ret = 0x%x", ret);
        m_aOut0 = -1;
        m_aOut1 = -1;
    }
    Release(m_audioDeviceCount);
    return ret;
}

// The lock gives a consistent value, but the count may change as soon as this returns.
int32_t LqMediaSystem::GetPlayerInstCount() {
    AutoLock l(&m_playerInstMutex);
    return m_playerInstCount;
}

int32_t LqMediaSystem::GetVideoDeviceCount() {
    AutoLock l(&m_videoDeviceMutex);
    return m_videoDeviceCount;
}

int32_t LqMediaSystem::GetAudioDeviceCount() {
    AutoLock l(&m_audioDeviceMutex);
    return m_audioDeviceCount;
}

// Forgets counts, handles and hooks without closing anything, so devices still open would stay
// open. The blocks release one mutex before taking the next, so no two are held together.
void LqMediaSystem::ResetForTest() {
    {
        AutoLock l(&m_playerInstMutex);
        m_playerInstCount = 0;
    }
    {
        AutoLock l(&m_videoDeviceMutex);
        m_videoDeviceCount = 0;
        m_vOut = -1;
    }
    {
        AutoLock l(&m_audioDeviceMutex);
        m_audioDeviceCount = 0;
        m_aOut0 = -1;
        m_aOut1 = -1;
    }
    AutoLock l(&m_instMutex);
    g_fontInit = nullptr;
    g_fontDeinit = nullptr;
}

}  // namespace android
