#define LOG_TAG "Yqaudio"

#include "Yqaudio.h"

#include <cutils/properties.h>
#include <errno.h>
#include <hidlmemory/mapping.h>
#include <hwbinder/IPCThreadState.h>
#include <log/log.h>
#include <qv_kap_snd_cast.h>
#include <qv_kap_snd_port.h>
#include <qv_kap_snd_track.h>
#include <qv_resampler.h>
#include <qv_strictc.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CastState.h"
#include "yqaudio/cast_ring.h"

namespace vendor {
namespace veltrix {
namespace hardware {
namespace yqaudio {
namespace V1_0 {
namespace implementation {

using ::yqaudio::YqAudioAttr;
using namespace ::yqaudio;

namespace {

// The top bit is set, so as int32_t the value is negative (-2146238460); getCastMute hands the
// same bits back unsigned. It is returned for a zero handle without asking the SDK.
constexpr int32_t kInvalidHandle = static_cast<int32_t>(0x80130004);

// Owns the records: createCast adds one, destroyCast frees it, and a null slot is free. A pointer
// taken from here is valid only while gTableLock is held, since destroyCast may delete the record
// once the lock is released.
YqAudioAttr* stYqAudioAttr[kMaxCasts];
// Equals the number of non-null slots. Both change under gTableLock, so a count below kMaxCasts
// means that a free slot exists.
uint32_t gCastCount = 0;
pthread_mutex_t gTableLock = PTHREAD_MUTEX_INITIALIZER;

// The sink delay in force before the first capture of a bluetooth cast, restored when the last
// such capture stops.
uint32_t gSavedSinkDelay = 0;
// Counts the casts whose holdsSinkDelay is set. Two captures on device type 1 take it from 0 to 2;
// the first stop brings it to 1 and leaves the delay alone, the second brings it to 0 and restores
// the saved value.
uint32_t gSinkDelayUsers = 0;

// Holds the mutex for a scope, so early returns release it. The mutex is not recursive: a method
// that holds it must not call another that takes it, and the helpers whose names end in Locked
// rely on the caller's hold.
struct TableLock {
    TableLock() { pthread_mutex_lock(&gTableLock); }
    ~TableLock() { pthread_mutex_unlock(&gTableLock); }
};

// Table mutex held.
YqAudioAttr* FindLocked(uint32_t hCast) {
    // Zero is what createCast returns on failure, so it is turned away before the search.
    if (hCast == 0) return nullptr;
    for (YqAudioAttr* a : stYqAudioAttr)
        if (a != nullptr && a->hCast == hCast) return a;
    return nullptr;
}

// Releases memory and the resampler only; the capture thread must have ended and the SDK cast is
// the caller's business. A half-built record is fine as long as its unset fields are null or zero,
// because free accepts null and a zero resampler handle is skipped.
void FreeRecord(YqAudioAttr* a) {
    free(a->resampleBuffer);
    free(a->convertBuffer);
    if (a->hResampler != 0) QV_Resampler_Free(a->hResampler);
    delete a;
}

// Table mutex held. Stops the capture thread and hands the sink delay back.
void StopCaptureLocked(YqAudioAttr* a) {
    // The flag makes a cast give its share back once, so a repeated stop does not lower the count
    // a second time.
    if (a->holdsSinkDelay) {
        a->holdsSinkDelay = false;
        if (gSinkDelayUsers > 0 && --gSinkDelayUsers == 0) {
            int32_t ret = QV_KAP_SND_SetSinkDelay(0, gSavedSinkDelay);
            if (ret != 0) ALOGE("stopCardPlay: set sinkdelay failed(0x%x)", static_cast<uint32_t>(ret));
        }
    }
    // Must come before the join, which would otherwise wait for a thread that was never told to
    // end. The join runs under the table mutex, so other calls that need the table wait until the
    // thread has finished.
    a->stopFlag.store(1, std::memory_order_release);
    if (a->capturing) {
        pthread_join(a->thread, nullptr);
        a->capturing = false;
    }
    // Dropped only after the join, because the thread may use the ring through this mapping until
    // it ends.
    a->memory.clear();
    a->ring = nullptr;
    // Back to 0, so a later start takes the sink delay only if SetCastDevice has been called
    // again.
    a->deviceType = 0;
}

// Table mutex held. What destroyCast does once it has found the record.
int32_t DestroyRecordLocked(YqAudioAttr* a) {
    // A cast still capturing is stopped first: its record must not go under the thread.
    if (a->capturing) StopCaptureLocked(a);
    for (YqAudioAttr*& slot : stYqAudioAttr)
        if (slot == a) slot = nullptr;
    int32_t ret = QV_KAP_SND_DestroyCast(a->hCast);
    if (ret != 0) ALOGE("Destroy Cast Failed \n");
    FreeRecord(a);
    --gCastCount;
    return ret;
}

// ---- casts of clients that are gone
//
// The interface gives no object of the client to watch for its death, only the calling
// process of each call. A cast records the process that created it; once that process no
// longer exists, its casts are destroyed as destroyCast would. The check runs at every
// createCast (so that a client that comes back never finds the table full of the casts of its
// dead predecessor) and, while any cast of another process exists, on a watch thread every
// 50 ms, which also stops the capture threads of a dead client.

constexpr uint32_t kClientWatchPeriodMs = 50;

pthread_cond_t* WatchCond() {
    static pthread_cond_t* cond = [] {
        static pthread_cond_t c;
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&c, &attr);
        pthread_condattr_destroy(&attr);
        return &c;
    }();
    return cond;
}

// All under the table mutex.
bool gWatchRunning = false;   // the watch thread loops
bool gWatchJoinable = false;  // a watch thread was started and not joined yet
bool gWatchStop = false;      // asks the watch thread to end (tests)
bool gWatchManual = false;    // passes only when asked for (tests)
uint32_t gWatchKicks = 0;     // passes asked for
uint64_t gWatchPasses = 0;
pthread_t gWatchThread{};

// A process that no longer exists; one that exists but may not be signalled counts as alive.
bool ClientGone(pid_t pid) {
    if (pid <= 0 || pid == getpid()) return false;
    errno = 0;
    return kill(pid, 0) == -1 && errno == ESRCH;
}

// Table mutex held. Destroys the casts whose creator is gone; true when a cast of another
// process is left.
bool ReleaseCastsOfGoneClientsLocked(const char* who) {
    bool foreign = false;
    for (YqAudioAttr* a : stYqAudioAttr) {
        if (a == nullptr || a->creatorPid <= 0 || a->creatorPid == getpid()) continue;
        if (!ClientGone(a->creatorPid)) {
            foreign = true;
            continue;
        }
        ALOGW("%s: process %d of cast(0x%x) is gone, destroy the cast", who,
              static_cast<int>(a->creatorPid), a->hCast);
        DestroyRecordLocked(a);
    }
    return foreign;
}

// Table mutex held. Returns at the next pass time, when a pass is asked for, or at a stop.
void WatchWaitLocked() {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += static_cast<long>(kClientWatchPeriodMs) * 1000000L;
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    while (!gWatchStop && gWatchKicks == 0) {
        int err = gWatchManual ? pthread_cond_wait(WatchCond(), &gTableLock)
                               : pthread_cond_timedwait(WatchCond(), &gTableLock, &deadline);
        if (err == ETIMEDOUT) return;
    }
    if (gWatchKicks > 0) --gWatchKicks;
}

void* ClientWatch(void*) {
    pthread_setname_np(pthread_self(), "yqaudio_watch");
    TableLock lock;
    for (;;) {
        WatchWaitLocked();
        if (gWatchStop) break;
        const bool foreign = ReleaseCastsOfGoneClientsLocked("ClientWatch");
        ++gWatchPasses;
        pthread_cond_broadcast(WatchCond());
        if (!foreign) break;
    }
    gWatchRunning = false;
    pthread_cond_broadcast(WatchCond());
    return nullptr;
}

// Table mutex held.
void StartClientWatchLocked() {
    if (gWatchRunning) return;
    // A watch that ended has let go of the mutex for good: joining it here cannot block on us.
    if (gWatchJoinable) {
        pthread_join(gWatchThread, nullptr);
        gWatchJoinable = false;
    }
    int err = pthread_create(&gWatchThread, nullptr, ClientWatch, nullptr);
    if (err != 0) {
        // The next createCast still releases the casts of a gone client.
        ALOGE("createCast: start client watch failed(0x%x)", static_cast<uint32_t>(err));
        return;
    }
    gWatchRunning = true;
    gWatchJoinable = true;
}

}  // namespace

// ---- test seams

void SetClientWatchManualForTest(bool manual) {
    TableLock lock;
    gWatchManual = manual;
}

bool ClientWatchRunningForTest() {
    TableLock lock;
    return gWatchRunning;
}

bool ClientWatchPassForTest() {
    TableLock lock;
    if (!gWatchRunning) return false;
    const uint64_t before = gWatchPasses;
    ++gWatchKicks;
    pthread_cond_broadcast(WatchCond());
    while (gWatchRunning && gWatchPasses == before) pthread_cond_wait(WatchCond(), &gTableLock);
    return true;
}

void StopClientWatchForTest() {
    pthread_t thread{};
    bool join = false;
    {
        TableLock lock;
        gWatchStop = true;
        pthread_cond_broadcast(WatchCond());
        join = gWatchJoinable;
        thread = gWatchThread;
        gWatchJoinable = false;
    }
    if (join) pthread_join(thread, nullptr);
    TableLock lock;
    gWatchStop = false;
    gWatchKicks = 0;
}

// ---- sound device

Return<int32_t> Yqaudio::initAndOpenSND() {
    int32_t ret = QV_KAP_SND_Init();
    if (ret != 0) {
        ALOGE("initAndOpenSND: snd init failed(0x%x)", static_cast<uint32_t>(ret));
        return ret;
    }
    QV_SND_OPEN_ATTR_S attr;
    memset_s(&attr, sizeof(attr), 0, sizeof(attr));
    ret = QV_KAP_SND_GetDefaultOpenAttr(0, &attr);
    if (ret != 0) {
        ALOGE("initAndOpenSND: get default snd open attr failed(0x%x)", static_cast<uint32_t>(ret));
        // The init has succeeded by now, so this and the later failure undo it before returning.
        // The caller gets the code of the step that failed, not that of the deinit.
        QV_KAP_SND_DeInit();
        return ret;
    }
    ret = QV_KAP_SND_Open(0, &attr);
    if (ret != 0) {
        ALOGE("initAndOpenSND: open snd0 failed(0x%x)", static_cast<uint32_t>(ret));
        QV_KAP_SND_DeInit();
        return ret;
    }
    ALOGI("initAndOpenSND() success!");
    return 0;
}

Return<int32_t> Yqaudio::DeInitAndCloseSND() {
    // Undoes initAndOpenSND in reverse order. A failed close returns at once with its own code,
    // and the deinit is not tried.
    int32_t ret = QV_KAP_SND_Close(0);
    if (ret != 0) {
        ALOGE("DeInitAndCloseSND: close sound0 fail(0x%x)", static_cast<uint32_t>(ret));
        return ret;
    }
    ret = QV_KAP_SND_DeInit();
    if (ret != 0) ALOGE("DeInitAndCloseSND: deinit sound0 fail(0x%x)", static_cast<uint32_t>(ret));
    return ret;
}

Return<int32_t> Yqaudio::setExtDelayMs(uint32_t sound, uint32_t delayMs) {
    ALOGI("%s() Sound:%u,Delay:%ums ", "setExtDelayMs", sound, delayMs);
    return 0;
}

Return<int32_t> Yqaudio::setMute(uint32_t sound, uint32_t port, uint32_t mute) {
    int32_t ret = QV_KAP_SND_SetMute(sound, port, mute);
    if (ret != 0) ALOGE("setMute: set sound(%u) port(0x%x) mute failed(0x%x)", sound, port, static_cast<uint32_t>(ret));
    return ret;
}

Return<uint32_t> Yqaudio::getMute(uint32_t sound, uint32_t port) {
    // Starts as muted, so a failed call that leaves the variable alone reports 1; the error itself
    // goes only to the log.
    uint32_t mute = 1;
    int32_t ret = QV_KAP_SND_GetMute(sound, port, &mute);
    if (ret != 0) ALOGE("getMute: get sound(%u) port(0x%x) mute failed(0x%x)", sound, port, static_cast<uint32_t>(ret));
    return mute;
}

Return<int32_t> Yqaudio::setHdmiMode(uint32_t, uint32_t, uint32_t) { return 0; }

Return<int32_t> Yqaudio::setSpdifMode(uint32_t sound, uint32_t port, uint32_t mode) {
    int32_t ret = QV_KAP_SND_SetSpdifMode(sound, port, mode);
    if (ret != 0) ALOGE("Set spdif port failed, mode=%d", static_cast<int>(mode));
    return ret;
}

Return<int32_t> Yqaudio::setEnterSmartSuspend(int32_t status) {
    // The flag is a lone value that publishes no other data, so a relaxed store is enough and the
    // table mutex is not needed.
    gSmartSuspend.store(static_cast<uint32_t>(status), std::memory_order_relaxed);
    ALOGI("setEnterSmartSuspend(), status=%u", static_cast<uint32_t>(status));
    return 0;
}

Return<int32_t> Yqaudio::setVolume(uint32_t sound, uint32_t port, int32_t volume) {
    QV_SND_GAIN_ATTR_S gain = {1, volume};
    int32_t ret = QV_KAP_SND_SetVolume(sound, port, &gain);
    if (ret != 0) ALOGE("setVolume: set sound(%u) port(0x%x) volume failed(0x%x)", sound, port, static_cast<uint32_t>(ret));
    return ret;
}

Return<int32_t> Yqaudio::initAndOpenHDMI() {
    ALOGI("initAndOpenHDMI() success!");
    return 0;
}

Return<void> Yqaudio::setAudCapByHDMI(setAudCapByHDMI_cb _hidl_cb) {
    AUDIO_CAP_INFO_S info{};
    _hidl_cb(info);
    return Void();
}

// ---- tracks

namespace {

// Fills a cleared SDK record and hands the caller an exact copy, cleared again when the SDK
// failed: the callback is called on every path.
template <typename Sdk, typename Hidl, typename Call, typename Cb>
void AnswerRecord(const char* what, uint32_t arg, Call call, Cb cb) {
    // Size is all the compiler checks here. The copy below is bytewise, so fields must also sit at
    // the same offsets in both records, and a change to one has to be mirrored in the other.
    static_assert(sizeof(Sdk) == sizeof(Hidl), "SDK and interface records have one size");
    Sdk sdk;
    // Clears padding as well as fields: the whole record is copied out byte for byte, so stale
    // stack bytes would otherwise travel with it.
    memset_s(&sdk, sizeof(sdk), 0, sizeof(sdk));
    int32_t ret = call(arg, &sdk);
    if (ret != 0) {
        ALOGE("%s: (0x%x) failed(0x%x)", what, arg, static_cast<uint32_t>(ret));
        // A failed call may have filled part of the record; the client then gets zeros instead of
        // a mix.
        memset_s(&sdk, sizeof(sdk), 0, sizeof(sdk));
    }
    Hidl out{};
    if (memcpy_s(&out, sizeof(out), &sdk, sizeof(sdk)) != EOK) ALOGE("%s: memcpy_s record failed", what);
    cb(out);
}

}  // namespace

Return<void> Yqaudio::getTrackInfo(QV_AUDIO_SND_E sound, getTrackInfo_cb _hidl_cb) {
    AnswerRecord<QV_SND_TRACK_INFO_S, QV_TV_SND_TRACK_INFO_S>(
        "getTrackInfo", static_cast<uint32_t>(sound), QV_KAP_SND_GetTrackInfo, _hidl_cb);
    return Void();
}

Return<void> Yqaudio::getTrackAttr(uint32_t hTrack, getTrackAttr_cb _hidl_cb) {
    AnswerRecord<QV_SND_TRACK_ATTR_S, QV_TV_AUDIOTRACK_ATTR_S>("getTrackAttr", hTrack,
                                                                QV_KAP_SND_GetTrackAttr, _hidl_cb);
    return Void();
}

Return<void> Yqaudio::getTrackPrescale(uint32_t hTrack, getTrackPrescale_cb _hidl_cb) {
    AnswerRecord<QV_SND_PRESCALE_S, QV_TV_PRESCALE_S>("getTrackPrescale", hTrack,
                                                       QV_KAP_SND_GetTrackPrescale, _hidl_cb);
    return Void();
}

// ---- casts

Return<void> Yqaudio::getDefaultCastAttr(QV_AUDIO_SND_E sound, getDefaultCastAttr_cb _hidl_cb) {
    QV_SND_CAST_ATTR_S sdk;
    memset_s(&sdk, sizeof(sdk), 0, sizeof(sdk));
    int32_t ret = QV_KAP_SND_GetDefaultCastAttr(static_cast<uint32_t>(sound), &sdk);
    if (ret != 0) {
        ALOGE("getDefaultCastAttr: get default cast attr failed(0x%x)", static_cast<uint32_t>(ret));
        memset_s(&sdk, sizeof(sdk), 0, sizeof(sdk));
    }
    QV_TV_SND_CAST_ATTR_S attr{};
    // Copied field by field, unlike the track records, with the SDK's integer flag turned into a
    // bool. After a failure the fields are 0 or false, and createCast would refuse such attributes
    // for their zero rate.
    attr.u32PcmFrameMaxNum = sdk.u32PcmFrameMaxNum;
    attr.u32PcmSamplesPerFrame = sdk.u32PcmSamplesPerFrame;
    attr.enSampleRate = sdk.u32SampleRate;
    attr.bits = sdk.u32BitPerSample;
    attr.bAddMute = sdk.bAddMute != 0;
    _hidl_cb(attr);
    return Void();
}

Return<int32_t> Yqaudio::createCast(QV_AUDIO_SND_E sound, const QV_TV_SND_CAST_ATTR_S& attr) {
    const pid_t caller = ::android::hardware::IPCThreadState::self()->getCallingPid();
    {
        TableLock lock;
        ReleaseCastsOfGoneClientsLocked("createCast");
        if (gCastCount >= kMaxCasts) {
            ALOGE("%s: Create cast fail, Only support %d YqAudio client the same time!", "createCast",
                  static_cast<int>(kMaxCasts));
            return 0;
        }
    }
    // Bit depths the format conversion knows; any other would come out at the wrong size.
    const bool knownBits = attr.bits == 8 || attr.bits == 16 || attr.bits == 24 || attr.bits == 32;
    if (attr.enSampleRate == 0 || attr.enSampleRate > 192000 || !knownBits) {
        ALOGE("%s() Non support cast param, Samplerate:%d, Bits:%d", "createCast",
              static_cast<int>(attr.enSampleRate), static_cast<int>(attr.bits));
        return 0;
    }
    if (attr.u32PcmSamplesPerFrame > 32768) {
        ALOGE("%s() Non support cast param, u32PcmSamplesPerFrame:%u > Max:%u", "createCast",
              attr.u32PcmSamplesPerFrame, 32768u);
        return 0;
    }

    TableLock lock;
    // The count may have grown while the lock was free.
    if (gCastCount >= kMaxCasts) {
        ALOGE("%s: Create cast fail, Only support %d YqAudio client the same time!", "createCast",
              static_cast<int>(kMaxCasts));
        return 0;
    }
    YqAudioAttr* a = new YqAudioAttr;
    bool sdkCast = false;
    auto fail = [&]() -> int32_t {
        if (sdkCast) QV_KAP_SND_DestroyCast(a->hCast);
        FreeRecord(a);
        return 0;
    };

    QV_SND_CAST_ATTR_S real;
    memset_s(&real, sizeof(real), 0, sizeof(real));
    int32_t ret = QV_KAP_SND_GetDefaultCastAttr(static_cast<uint32_t>(sound), &real);
    if (ret != 0) {
        ALOGE("createCast: get default cast attr fail");
        return fail();
    }

    char level[92] = {0};
    property_get("persist.prop.yqaudio.openlog", level, "0");
    gLogLevel.store(static_cast<uint8_t>(atoi(level)), std::memory_order_relaxed);
    ALOGI("%s: get  LogLevel %s int(%d)", "createCast", level, gLogLevel.load());

    a->TargetCastAttr[kFrameMaxNum] = attr.u32PcmFrameMaxNum;
    a->TargetCastAttr[kSamplesPerFrame] = attr.u32PcmSamplesPerFrame;
    a->TargetCastAttr[kSampleRate] = attr.enSampleRate;
    a->TargetCastAttr[kBits] = attr.bits;
    real.u32PcmFrameMaxNum = attr.u32PcmFrameMaxNum;
    real.u32PcmSamplesPerFrame = attr.u32PcmSamplesPerFrame;
    real.u32SampleRate = kCastRate;
    real.u32BitPerSample = kCastBits;
    real.bAddMute = attr.bAddMute ? 1 : 0;
    static_assert(sizeof(real) == sizeof(a->RealCastAttr), "");
    memcpy(a->RealCastAttr, &real, sizeof(real));
    ALOGI("%s: TargetCastAttr:u32PcmSamplePerFrame:%u, u32PcmFrameMaxNum:%u, enSampleRate:%u, bits:%u, bAddMute:%d",
          "createCast", a->TargetCastAttr[kSamplesPerFrame], a->TargetCastAttr[kFrameMaxNum],
          a->TargetCastAttr[kSampleRate], a->TargetCastAttr[kBits], a->TargetCastAttr[kAddMute]);
    ALOGI("%s: SourceCastAttr:u32PcmSamplePerFrame:%u, u32PcmFrameMaxNum:%u, enSampleRate:%u, bits:%u, bAddMute:%d",
          "createCast", a->RealCastAttr[kSamplesPerFrame], a->RealCastAttr[kFrameMaxNum],
          a->RealCastAttr[kSampleRate], a->RealCastAttr[kBits], a->RealCastAttr[kAddMute]);

    if (attr.enSampleRate != kCastRate) {
        a->resampleBuffer = static_cast<uint8_t*>(malloc(kWorkBufferSize));
        if (a->resampleBuffer == nullptr) {
            ALOGE("createCast: malloc ResamplerBuf failed");
            return fail();
        }
        memset_s(a->resampleBuffer, kWorkBufferSize, 0, kWorkBufferSize);
        a->hResampler = QV_Resampler_Create(kCastRate, attr.enSampleRate, kResamplerChannels);
        if (a->hResampler == 0) {
            ALOGE("createCast:  QV_Resampler_Create failed");
            return fail();
        }
    }
    if (attr.bits != kCastBits) {
        a->convertBuffer = static_cast<uint8_t*>(malloc(kWorkBufferSize));
        if (a->convertBuffer == nullptr) {
            ALOGE("createCast: malloc ConvertFormatBuffer failed");
            return fail();
        }
        memset_s(a->convertBuffer, kWorkBufferSize, 0, kWorkBufferSize);
    }

    uint32_t hCast = 0;
    ret = QV_KAP_SND_CreateCast(static_cast<uint32_t>(sound), &real, &hCast);
    if (ret != 0 || hCast == 0) {
        ALOGE("createCast: create cast fail");
        return fail();
    }
    sdkCast = true;
    a->hCast = hCast;
    a->creatorPid = caller;

    for (YqAudioAttr*& slot : stYqAudioAttr) {
        if (slot == nullptr) {
            slot = a;
            ++gCastCount;
            if (caller != getpid()) StartClientWatchLocked();
            ALOGI("createCast: create cast(0x%x) success", hCast);
            return static_cast<int32_t>(hCast);
        }
    }
    ALOGE("not enough resources");
    return fail();
}

Return<int32_t> Yqaudio::destroyCast(uint32_t hCast) {
    TableLock lock;
    YqAudioAttr* a = FindLocked(hCast);
    if (a == nullptr) {
        ALOGE("%s: Cannot find the source for handle:0x%x", "destroyCast", hCast);
        return -1;
    }
    return DestroyRecordLocked(a);
}

Return<int32_t> Yqaudio::setCastEnable(uint32_t hCast, uint32_t enable) {
    // Only zero is caught here. The handle is not looked up in the table, so one without a record
    // is left for the SDK to judge.
    if (hCast == 0) {
        ALOGE("setCastEnable: hCast(0x%x) invalid", hCast);
        return kInvalidHandle;
    }
    int32_t ret = QV_KAP_SND_SetCastEnable(hCast, enable);
    if (ret != 0) ALOGE("setCastEnable: set cast(0x%x) enable(%u) failed(0x%x)", hCast, enable, static_cast<uint32_t>(ret));
    return ret;
}

Return<int32_t> Yqaudio::setCastMute(uint32_t hCast, uint32_t mute) {
    if (hCast == 0) {
        ALOGE("setCastMute: hCast(0x%x) invalid", hCast);
        return kInvalidHandle;
    }
    int32_t ret = QV_KAP_SND_SetCastMute(hCast, mute);
    if (ret != 0) ALOGE("setCastMute: set cast(0x%x) mute failed(0x%x)", hCast, static_cast<uint32_t>(ret));
    return ret;
}

Return<uint32_t> Yqaudio::getCastMute(uint32_t hCast) {
    // The return value carries either the mute state or an error code, so a caller has to tell
    // them apart by value.
    if (hCast == 0) {
        ALOGE("getCastMute: hCast(0x%x) invalid", hCast);
        return static_cast<uint32_t>(kInvalidHandle);
    }
    uint32_t mute = 0;
    int32_t ret = QV_KAP_SND_GetCastMute(hCast, &mute);
    if (ret != 0) {
        ALOGE("getCastMute: get cast(0x%x) mute failed(0x%x)", hCast, static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    return mute;
}

Return<int32_t> Yqaudio::setAllCastMute(QV_AUDIO_SND_E sound, uint32_t mute) {
    int32_t ret = QV_KAP_SND_SetAllCastMute(static_cast<uint32_t>(sound), mute);
    if (ret != 0) ALOGE("setAllCastMute: set sound(%u) all cast mute failed(0x%x)", static_cast<uint32_t>(sound), static_cast<uint32_t>(ret));
    return ret;
}

Return<uint32_t> Yqaudio::getAllCastMute(QV_AUDIO_SND_E sound) {
    uint32_t mute = 0;
    int32_t ret = QV_KAP_SND_GetAllCastMute(static_cast<uint32_t>(sound), &mute);
    if (ret != 0) {
        ALOGE("getAllCastMute: get sound(%u) all cast mute failed(0x%x)", static_cast<uint32_t>(sound), static_cast<uint32_t>(ret));
    } else {
        ALOGI("getAllCastMute: get sound(%u) all cast mute(%d) success", static_cast<uint32_t>(sound), static_cast<int>(mute));
    }
    return static_cast<uint32_t>(ret);
}

// A repeated gain is not sent again: a left gain of 5 that the SDK accepts is stored, and the next
// 5 returns 0 without an SDK call. The mutex spans that call, so the stored gain follows the order
// in which gains were sent.
Return<int32_t> Yqaudio::setCastAbsWeight(int32_t hCastIn, const QV_TV_SND_ABSGAIN_ATTR_S& gain) {
    const uint32_t hCast = static_cast<uint32_t>(hCastIn);
    TableLock lock;
    // The last left gain is kept per cast; a handle without a record compares with the
    // initial value.
    YqAudioAttr* a = FindLocked(hCast);
    const int32_t last = a != nullptr ? a->lastLeftGain : kInitialLeftGain;
    if (gain.s32LeftGain == last) {
        ALOGD("%s no need to set same volume", "setCastAbsWeight");
        return 0;
    }
    if (hCast == 0) {
        ALOGE("setCastAbsWeight: hCast(0x%x) invalid", hCast);
        return kInvalidHandle;
    }
    // Filled by position, so flag, left, right must match the order of the SDK's fields.
    QV_SND_ABSGAIN_ATTR_S sdk = {gain.bFlag ? 1 : 0, gain.s32LeftGain, gain.s32RightGain};
    int32_t ret = QV_KAP_SND_SetCastAbsWeight(hCast, &sdk);
    if (ret != 0) {
        ALOGE("setCastAbsWeight: set cast(0x%x) abs weight(%d) failed(0x%x)", hCast, gain.s32LeftGain,
              static_cast<uint32_t>(ret));
    } else if (a != nullptr) {
        // Only a gain the SDK took counts as set, so a failed one is sent again.
        a->lastLeftGain = gain.s32LeftGain;
    }
    return ret;
}

Return<int32_t> Yqaudio::SetCastDevice(QV_AUDIO_CAST_DEVICE_E devType, uint32_t hCast) {
    TableLock lock;
    YqAudioAttr* a = FindLocked(hCast);
    if (a == nullptr) {
        ALOGE("%s: Cannot find the source for hCast(0x%x) Exit", "SetCastDevice", hCast);
        return -1;
    }
    // Only stored here; startCardPlay acts on it. A change during a capture leaves the sink delay
    // alone, and the stop still hands it back because it tests holdsSinkDelay, not this field.
    a->deviceType = static_cast<uint32_t>(devType);
    return 0;
}

// ---- capture into the client's ring

Return<int32_t> Yqaudio::startCardPlay(const AUDIO_BUFFER_S& buffer, uint32_t hCast) {
    TableLock lock;
    YqAudioAttr* a = FindLocked(hCast);
    if (a == nullptr) {
        ALOGE("startYQCastPlay: Cannot find the source for hCast(0x%x) Exit", hCast);
        return -1;
    }
    // A second start would overwrite the thread id, so the first thread could no longer be joined,
    // and would swap the ring under it.
    if (a->capturing) {
        ALOGE("startYQCastPlay: hCast(0x%x) already capturing", hCast);
        return -1;
    }
    android::sp<android::hidl::memory::V1_0::IMemory> memory =
        android::hardware::mapMemory(buffer.stMemory);
    // mapMemory returns null for memory it cannot map. This and the size check come before the
    // record is changed, so a refused start leaves it as it was.
    void* base = memory != nullptr ? static_cast<void*>(memory->getPointer()) : nullptr;
    if (base == nullptr) {
        ALOGE("startYQCastPlay: map cast memory failed");
        return -1;
    }
    const uint64_t size = memory->getSize();
    ALOGI("startYQCastPlay: buffersize(%d)", static_cast<int>(size));
    // The ring is addressed through this mapping only, so it must hold the whole block.
    if (size < kCastRingBlockSize) {
        ALOGE("startYQCastPlay: buffersize(%d) less than ring size(%u)", static_cast<int>(size),
              kCastRingBlockSize);
        return -1;
    }
    // The strong pointer keeps the mapping alive; ring is a plain address inside it and is valid
    // only as long as memory is held.
    a->memory = memory;
    a->ring = static_cast<uint8_t*>(base);
    // cast_pushdata refuses a block without this mark, so it is set before the thread starts.
    cast_markstarted(a->ring);
    // An earlier stop leaves the flag at 1, which would tell the new thread to end. Relaxed is
    // enough, because pthread_create makes earlier writes visible to the thread it starts.
    a->stopFlag.store(0, std::memory_order_relaxed);

    if (a->deviceType == 1) {
        int32_t ret = 0;
        // Only the first holder reads the delay. A second would save kBluetoothSinkDelayMs as if
        // it were the original, and the last stop would restore that.
        if (gSinkDelayUsers == 0) {
            ret = QV_KAP_SND_GetSinkDelay(0, &gSavedSinkDelay);
            if (ret != 0) ALOGE("startYQCastPlay: get sinkdelay failed(0x%x)", static_cast<uint32_t>(ret));
        }
        ret = QV_KAP_SND_SetSinkDelay(0, kBluetoothSinkDelayMs);
        if (ret != 0) ALOGE("startYQCastPlay: set sinkdelay failed(0x%x)", static_cast<uint32_t>(ret));
        a->holdsSinkDelay = true;
        ++gSinkDelayUsers;
    }

    int err = pthread_create(&a->thread, nullptr, CastThread, a);
    // pthread_create returns its error instead of setting errno. The cleanup gives back the sink
    // delay and the mapping; capturing is still false, so it does not join a thread that was never
    // created.
    if (err != 0) {
        ALOGE("startYQCastPlay: CreateCastThread hCast(0x%x) failed(0x%x)", hCast, static_cast<uint32_t>(err));
        StopCaptureLocked(a);
        return -1;
    }
    a->capturing = true;
    return 0;
}

Return<int32_t> Yqaudio::stopCardPlay(uint32_t hCast) {
    TableLock lock;
    YqAudioAttr* a = FindLocked(hCast);
    if (a == nullptr) {
        ALOGE("StopYQCastPlay: Cannot find the source for handle(0x%x) Exit", hCast);
        return -1;
    }
    // Also runs for a cast that is not capturing: the join is skipped, but the device type returns
    // to 0, so a stop between SetCastDevice and startCardPlay cancels the former.
    StopCaptureLocked(a);
    return 0;
}

Return<int32_t> Yqaudio::releaseCastBuffer(uint32_t hCast) {
    TableLock lock;
    YqAudioAttr* a = FindLocked(hCast);
    if (a == nullptr) {
        ALOGE("releaseCastBuffer: Cannot find the source for handle:0x%x Exit", hCast);
        return -1;
    }
    // Null before the first start and after a stop, so the ring can be reset only while a capture
    // has it mapped.
    if (a->ring == nullptr) {
        ALOGE("releaseCastBuffer: AudioBufferAttr NULL pointer Exit");
        return -1;
    }
    // The word is only compared with zero as a started mark; it is not followed as an address.
    if (reinterpret_cast<const AudioBufferAttr*>(a->ring)->pu8Buffer == 0) {
        ALOGE("releaseCastBuffer: pServerBase NULL pointer Exit");
        return -1;
    }
    // Cleared through this process's mapping and the fixed data size, whatever the header says.
    cast_resetdata(a->ring);
    return 0;
}

// libhidl looks this function up by name, HIDL_FETCH_ plus the interface name, so renaming it
// would hide the implementation. The caller takes over the new object; instances share the table
// and the sink delay state, which belong to the process.
IYqaudio* HIDL_FETCH_IYqaudio(const char* /*name*/) {
    ALOGI("HIDL_FETCH_IYqaudio: new Yqaudio");
    {
        TableLock lock;
        // Casts that exist stay reachable: only an empty table is cleared.
        if (gCastCount == 0 &&
            memset_s(stYqAudioAttr, sizeof(stYqAudioAttr), 0, sizeof(stYqAudioAttr)) != EOK)
            ALOGE("%s: memset_s stYqAudioAttr failed", "HIDL_FETCH_IYqaudio");
    }
    return new Yqaudio;
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace yqaudio
}  // namespace hardware
}  // namespace veltrix
}  // namespace vendor
