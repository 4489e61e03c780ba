// Plays TV sound by opening a cast in the audio HAL, sharing a ring with it and feeding an
// AudioTrack from that ring in a callback. A normal start opens the route, creates and starts the
// track, starts the HAL and then the gain thread. Stopping joins the gain thread first and unmaps
// the ring after the track is released. A low latency start creates just a track that plays
// silence, without cast or ring. The service mutex serialises start and stop, while atomics carry
// the cast handle and the modes to the other threads.
#define LOG_TAG "AOService"

#include "QvAoService.h"

#include <android/hidl/allocator/1.0/IAllocator.h>
#include <binder/IServiceManager.h>
#include <cutils/properties.h>
#include <hidlmemory/mapping.h>
#include <log/log.h>
#include <media/AudioTrack.h>
#include <qv_strictc.h>
#include <utils/String16.h>
#include <yqplatform/pathroot.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QvAoServiceTesting.h"
#include "yqaudio/cast_ring.h"

namespace android {

using ::android::hardware::hidl_memory;
using ::android::hardware::Return;
using ::android::hidl::allocator::V1_0::IAllocator;
using ::android::hidl::memory::V1_0::IMemory;
using ::vendor::veltrix::hardware::yqaudio::V1_0::IYqaudio;
using ::vendor::veltrix::hardware::yqaudio::V1_0::QV_AUDIO_SND_E;
using ::vendor::veltrix::hardware::yqaudio::V1_0::QV_TV_AUDIOTRACK_ATTR_S;
using ::vendor::veltrix::hardware::yqaudio::V1_0::QV_TV_PRESCALE_S;
using ::vendor::veltrix::hardware::yqaudio::V1_0::QV_TV_SND_ABSGAIN_ATTR_S;
using ::vendor::veltrix::hardware::yqaudio::V1_0::QV_TV_SND_CAST_ATTR_S;
using ::vendor::veltrix::hardware::yqaudio::V1_0::QV_TV_SND_TRACK_INFO_S;

namespace {

constexpr uint32_t kAllPorts = 0x7fff;
constexpr uint32_t kCompensatePeriodMs = 200;
// Limits for the weight sent to setCastAbsWeight, in dB according to the log messages;
// CompensateOnce clamps to them.
constexpr int32_t kMaxCastGain = 18;
constexpr int32_t kMinCastGain = -81;
constexpr const char* kDumpPath = "/mnt/castfile.48K.2ch.pcm";

// The audio HAL as instantiate() found it. Binder threads and the gain thread each take a
// reference of their own under the lock; nobody uses the shared one directly.
std::mutex gAudioLock;
sp<IYqaudio> mAudio;

// The returned strong reference keeps the HAL proxy alive for the caller's whole sequence of
// calls. It is null until instantiate() has stored one, and stays null if the HAL was not found,
// so callers must check it.
sp<IYqaudio> Audio() {
    std::lock_guard<std::mutex> g(gAudioLock);
    return mAudio;
}

// A call into the audio HAL whose answer is not used: a transport failure (the HAL died) is
// logged, never left unchecked.
template <typename R>
void Checked(R&& ret, const char* what) {
    if (!ret.isOk()) ALOGE("%s: yqaudio transport failed", what);
}

// Zero means no cast. Start and stop write it under the service lock, but setCastMute,
// releaseCastBuffer and the gain thread read it without that lock, hence the atomic.
std::atomic<uint32_t> g_hCast{0};
// The mode requested for the next start; a running session keeps the one it began with.
std::atomic<bool> gLowLatency{false};
// The mode of the running start, read by the audio track callback.
std::atomic<bool> gPlayingLowLatency{false};

// Gain compensation thread.
std::atomic<bool> gCompensateRunning{false};
// Holds a joinable thread only while mCompensateThreadStarted is true.
pthread_t gCompensateThread;
// Guards the test hook and pairs with gCompensateWake, so that a stop request can't slip in
// between the check of the running flag and the sleep.
std::mutex gCompensateLock;
std::condition_variable gCompensateWake;
qvaoservice_testing::CompensationWait gCompensateWait;  // guarded by gCompensateLock

sp<AudioTrack> gAudioTrack;  // under the service lock

// The ring in this process's mapping; null while there is none.
std::atomic<uint8_t*> gRingHeader{nullptr};
std::atomic<uint8_t*> gRingData{nullptr};

FILE* gDumpFile = nullptr;  // the callback thread only

// Sleeps up to 200 ms but returns early once gCompensateRunning is cleared, so stopLocked doesn't
// have to sit out a full period in its join.
void WaitBetweenCycles() {
    qvaoservice_testing::CompensationWait wait;
    {
        std::lock_guard<std::mutex> g(gCompensateLock);
        // The hook is copied and then called without the lock. It may block for long, and
        // stopLocked needs this same lock to clear the running flag.
        wait = gCompensateWait;
    }
    auto running = [] { return gCompensateRunning.load(); };
    if (wait) {
        wait(kCompensatePeriodMs, running);
        return;
    }
    std::unique_lock<std::mutex> g(gCompensateLock);
    gCompensateWake.wait_for(g, std::chrono::milliseconds(kCompensatePeriodMs), [&] { return !running(); });
}

// One cycle: follow the first track of kind 0 (or the first track) and give the cast the
// opposite of its prescale.
void CompensateOnce(const sp<IYqaudio>& audio, uint32_t hCast) {
    QV_TV_SND_TRACK_INFO_S info{};
    // If the call fails in transport, info stays zeroed, the count is 0 and the cycle ends without
    // touching the gain.
    Checked(audio->getTrackInfo(QV_AUDIO_SND_E::QV_AUDIO_SND_0, [&](const QV_TV_SND_TRACK_INFO_S& i) { info = i; }),
            "getTrackInfo");
    // The count comes from the HAL and is used as an index into hTrack, so it is capped: a
    // reported 40 would still read only entries 0 to 31.
    const uint32_t count = info.u32TrackNum < 32 ? info.u32TrackNum : 32;
    if (count == 0) return;
    // Zero doubles as "nothing found yet", so the loop ends at the first non-zero handle of kind
    // 0.
    uint32_t followed = 0;
    for (uint32_t i = 0; i < count && followed == 0; ++i) {
        QV_TV_AUDIOTRACK_ATTR_S attr{};
        Checked(audio->getTrackAttr(info.hTrack[i], [&](const QV_TV_AUDIOTRACK_ATTR_S& a) { attr = a; }),
                "getTrackAttr");
        if (attr.enTrackType == 0) followed = info.hTrack[i];
    }
    if (followed == 0) followed = info.hTrack[0];
    if (followed == 0) return;
    QV_TV_PRESCALE_S prescale{};
    Checked(audio->getTrackPrescale(followed, [&](const QV_TV_PRESCALE_S& p) { prescale = p; }), "getTrackPrescale");
    const int32_t p = prescale.s32Prescale;
    if (p == 0) return;
    int32_t gain;
    // The gain is the negated prescale, clamped to -81..18. A prescale of -6 gives 6, and -18
    // still gives 18, while -19 and below are held at 18. On the other side 81 gives -81, and 82
    // and above are held at -81.
    if (p <= -(kMaxCastGain + 1)) {
        gain = kMaxCastGain;
        ALOGW("CastVolCompensateThread: s32CastGain(%ddB) over maxcastweight(%ddB)", -p, kMaxCastGain);
    } else if (p >= -kMinCastGain + 1) {
        gain = kMinCastGain;
        ALOGW("CastVolCompensateThread: s32CastGain(%ddB) less than minicastweight(%ddB)", -p, kMinCastGain);
    } else {
        gain = -p;
    }
    QV_TV_SND_ABSGAIN_ATTR_S record{};
    record.bFlag = false;
    record.s32LeftGain = gain;
    record.s32RightGain = gain;
    ALOGD("CastVolCompensateThread: hCast(0x%x) setCastAbsWeight(0x%x)", hCast, static_cast<uint32_t>(gain));
    // Both channels get the same gain. A failure is only logged, because the next cycle reads the
    // prescale again and makes a new attempt.
    Return<int32_t> ret = audio->setCastAbsWeight(static_cast<int32_t>(hCast), record);
    int32_t r = ret.isOk() ? static_cast<int32_t>(ret) : -1;
    if (r != 0)
        ALOGE("CastVolCompensateThread: hCast(0x%x) setCastAbsWeight(0x%x) failed(0x%x)", hCast,
              static_cast<uint32_t>(gain), static_cast<uint32_t>(r));
}

// Runs from a normal start until stopLocked clears gCompensateRunning and joins it. The argument
// is the address of g_hCast, which startCardPlay has filled before creating the thread.
void* CastVolCompensateThread(void* arg) {
    ALOGI("CastVolCompensateThread: in");
    // A reference of this thread's own: the shared one is never written here.
    sp<IYqaudio> audio = IYqaudio::getService("default");
    if (audio == nullptr) {
        ALOGE("CastVolCompensateThread: get yqaudio failed");
        // An early exit clears the running flag itself, but the thread still has to be joined.
        // That is why stopLocked goes by mCompensateThreadStarted and not by this flag.
        gCompensateRunning = false;
        return nullptr;
    }
    // Read once and kept for the thread's life. The handle stays valid because stopLocked joins
    // this thread before closeCastRoute destroys the cast.
    const uint32_t hCast = static_cast<std::atomic<uint32_t>*>(arg)->load();
    if (hCast == 0) {
        ALOGE("CastVolCompensateThread: Invalid CastHandle(0x%x) Exit", hCast);
        gCompensateRunning = false;
        return nullptr;
    }
    while (gCompensateRunning) {
        CompensateOnce(audio, hCast);
        WaitBetweenCycles();
    }
    gCompensateRunning = false;
    ALOGI("CastVolCompensateThread: hCast(0x%x) Exit", hCast);
    return nullptr;
}

void DumpPcm(const void* data, size_t bytes) {
    char value[PROPERTY_VALUE_MAX] = {0};
    // The property is read on each call, so dumping can be switched while sound is playing.
    // Switching it off closes the file, and switching it on again truncates the old one through
    // the "w+" mode.
    property_get("persist.prop.aoservice.castfile", value, "false");
    if (strcmp(value, "true") != 0) {
        if (gDumpFile != nullptr) {
            fclose(gDumpFile);
            gDumpFile = nullptr;
        }
        return;
    }
    if (gDumpFile == nullptr) {
        const std::string path = yqplatform::SysPath(kDumpPath);
        gDumpFile = fopen(path.c_str(), "w+");
        if (gDumpFile == nullptr) ALOGE("dump_pcm_data: open file %s fail", kDumpPath);
        return;
    }
    if (bytes == 0) {
        ALOGW("dump_pcm_data: bytes(%u) is invalid", static_cast<uint32_t>(bytes));
        return;
    }
    size_t written = fwrite(data, 1, bytes, gDumpFile);
    if (written != bytes)
        ALOGE("dump_pcm_data: writebyte(%zd), byte(%zd)", static_cast<ssize_t>(written),
              static_cast<ssize_t>(bytes));
    // Flushed per buffer, so the file can be read while playback goes on.
    fflush(gDumpFile);
}

// Runs on the AudioTrack's callback thread and must not take the service lock, which stopLocked
// holds while it stops the track. The user pointer is the ring header given to initAudioTrack,
// null in low latency mode.
void AudioTrackCallback(int event, void* user, void* info) {
    // The info argument points to a Buffer only for EVENT_MORE_DATA, so the cast below is valid
    // for that event alone.
    if (event != AudioTrack::EVENT_MORE_DATA || info == nullptr) return;
    AudioTrack::Buffer* buffer = static_cast<AudioTrack::Buffer*>(info);
    if (buffer->size == 0 || buffer->raw == nullptr) return;
    // In this mode there is no ring to read. The buffer is filled with zeros and its size is left
    // alone, so the track receives a full buffer of silence.
    if (gPlayingLowLatency.load(std::memory_order_relaxed)) {
        errno_t err = memset_s(buffer->raw, buffer->size, 0, buffer->size);
        if (err != EOK) ALOGE("%s: memset_s pDestBuffer failed(0x%x)", "AudioTrackCallback", static_cast<uint32_t>(err));
        return;
    }
    const uint32_t want = buffer->size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(buffer->size);
    int32_t got = yqaudio::cast_getdata(user, buffer->raw, want, LOG_TAG);
    // The size tells the track how many bytes were filled in. An error becomes 0, so none of the
    // buffer's old content is played.
    buffer->size = got > 0 ? static_cast<size_t>(got) : 0;
    if (got < 0) return;
    DumpPcm(buffer->raw, buffer->size);
}

}  // namespace

namespace qvaoservice_testing {
void SetCompensationWait(CompensationWait wait) {
    std::lock_guard<std::mutex> g(gCompensateLock);
    // Takes effect at the next pause; a pause already under way keeps the copy it made.
    gCompensateWait = std::move(wait);
}
uint32_t CastHandle() { return g_hCast.load(); }
bool CompensationRunning() { return gCompensateRunning.load(); }
bool HasRing() { return gRingHeader.load() != nullptr; }
}  // namespace qvaoservice_testing

QvAoService::QvAoService() { pthread_mutex_init(&mLock, nullptr); }

QvAoService::~QvAoService() {
    ALOGI("QvAoService deconstruct in");
    pthread_mutex_destroy(&mLock);
    // The destructor fetches its own HAL reference and closes the sound device that instantiate()
    // opened with initAndOpenSND.
    sp<IYqaudio> audio = IYqaudio::getService("default");
    if (audio != nullptr) {
        Return<int32_t> ret = audio->DeInitAndCloseSND();
        if (!ret.isOk() || static_cast<int32_t>(ret) != 0)
            ALOGE("~QvAoService: deinit and close sound failed(0x%x)",
                  ret.isOk() ? static_cast<uint32_t>(static_cast<int32_t>(ret)) : 0xFFFFFFFFu);
    } else {
        ALOGE("~QvAoService: get yqaudio failed");
    }
    mMemory.clear();
    mCastBuffer.stMemory = hidl_memory();
}

void QvAoService::instantiate() {
    ALOGI("QvAoService::instantiate");
    // The service is reachable from here on, before the HAL has been looked up. Calls that arrive
    // in between get null from Audio() and have to cope with it.
    defaultServiceManager()->addService(String16("qvaoservice"), new QvAoService(), false, 8);
    sp<IYqaudio> audio = IYqaudio::getService("default");
    {
        std::lock_guard<std::mutex> g(gAudioLock);
        mAudio = audio;
    }
    if (audio == nullptr) {
        ALOGE("QvAoService() Get mAudio failed");
        return;
    }
    Return<int32_t> ret = audio->initAndOpenSND();
    int32_t r = ret.isOk() ? static_cast<int32_t>(ret) : -1;
    if (r != 0) ALOGE("initandOpenSND failed(0x%x)", static_cast<uint32_t>(r));
}

// Allocates, maps, zeroes and initialises the ring, and publishes its address last. It returns no
// status: on each failure path gRingHeader is left null, which is what openCastRoute tests.
void QvAoService::allocateHidlMemory() {
    sp<IAllocator> allocator = IAllocator::getService("ashmem");
    if (allocator == nullptr) {
        ALOGE("Failed getService ashmem service");
        return;
    }
    bool ok = false;
    hidl_memory memory;
    Return<void> ret = allocator->allocate(yqaudio::kCastRingBlockSize, [&](bool success, const hidl_memory& m) {
        ok = success;
        // HIDL guarantees the callback argument only for the duration of the callback, so the
        // memory is copied out.
        if (success) memory = m;
    });
    if (!ret.isOk() || !ok) {
        ALOGE("allocateHidlMemory: allocate failed");
        return;
    }
    mCastBuffer.stMemory = memory;
    sp<IMemory> mapping = hardware::mapMemory(mCastBuffer.stMemory);
    uint8_t* block = mapping != nullptr ? static_cast<uint8_t*>(static_cast<void*>(mapping->getPointer())) : nullptr;
    // The mapped size is checked before anything is written, since the header and the data area
    // behind it need the whole block.
    if (block == nullptr || mapping->getSize() < yqaudio::kCastRingBlockSize) {
        ALOGE("Failed to map allocated ashmem");
        mCastBuffer.stMemory = hidl_memory();
        return;
    }
    // update() and commit() bracket the direct writes to the shared memory, as IMemory asks of its
    // users.
    mapping->update();
    const size_t size = static_cast<size_t>(mapping->getSize());
    errno_t err = memset_s(block, size, 0, size);
    if (err != EOK) {
        ALOGE("%s: memset_s mMemory failed(0x%x)", "allocateHidlMemory", static_cast<uint32_t>(err));
        mCastBuffer.stMemory = hidl_memory();
        return;
    }
    yqaudio::cast_initblock(block);
    mapping->commit();
    // This reference keeps the block mapped; the raw pointers stored below are valid only as long
    // as it is held.
    mMemory = mapping;
    gRingHeader = block;
    gRingData = block + yqaudio::kCastRingHeaderSize;
    ALOGI("allocateHidlMemory: success");
}

void QvAoService::releaseHidlMemory() {
    // The track is stopped before this runs, so no callback reads the block any more.
    gRingHeader = nullptr;
    gRingData = nullptr;
    mMemory.clear();
    mCastBuffer.stMemory = hidl_memory();
    ALOGI("releaseHidlMemory: success");
}

// Needs mStartedLowLatency to be set and, in normal mode, openCastRoute to have succeeded, because
// the ring header is handed to the track here as its callback argument. gAudioTrack is assigned
// only on success.
int32_t QvAoService::initAudioTrack() {
    // Low latency mode keeps this fixed count, about 43 ms at 48000 Hz (2048 / 48000). Normal mode
    // replaces it with the platform's minimum for the music stream.
    size_t frameCount = 2048;
    if (!mStartedLowLatency) {
        status_t st = AudioTrack::getMinFrameCount(&frameCount, AUDIO_STREAM_MUSIC, 48000);
        if (st != NO_ERROR) {
            ALOGE("initAudioTrack: AudioTrack::getMinFrameCount failed");
            return st;
        }
    }
    ALOGI("initAudioTrack: get frameCount(%zu)", frameCount);
    sp<AudioTrack> track = new AudioTrack(
        AUDIO_STREAM_MUSIC, 48000, AUDIO_FORMAT_PCM_16_BIT, static_cast<audio_channel_mask_t>(0x30FFFFFF),
        frameCount, AUDIO_OUTPUT_FLAG_FAST, AudioTrackCallback, gRingHeader.load(), 0,
        AUDIO_SESSION_ALLOCATE, AudioTrack::TRANSFER_DEFAULT, nullptr, content::AttributionSourceState(),
        nullptr, false, 1.0f, AUDIO_PORT_HANDLE_NONE);
    if (track == nullptr || track->initCheck() != NO_ERROR) {
        ALOGE("create AudioTrack Failed");
        // On a normal start closeCastRoute will release the ring a second time, which is harmless
        // as it only clears what is already empty.
        releaseHidlMemory();
        return -1;
    }
    uint32_t halLatency = 0;
    AudioSystem::getOutputLatency(&halLatency, AUDIO_STREAM_MUSIC);
    ALOGI("FrameCount %zu  AT Latency %dms  Hal Latency %dms", frameCount, static_cast<int>(track->latency()),
          static_cast<int>(halLatency));
    gAudioTrack = track;
    return 0;
}

// Leaves either an enabled cast with a mapped ring and returns 0, or no cast at all and returns
// -1.
int32_t QvAoService::openCastRoute() {
    sp<IYqaudio> audio = Audio();
    if (audio == nullptr) {
        ALOGE("openCastRoute: get yqaudio failed");
        return -1;
    }
    if (g_hCast != 0) ALOGW("openCastRoute: Invalid cast handle(0x%x)", g_hCast.load());
    QV_TV_SND_CAST_ATTR_S attr{};
    Checked(audio->getDefaultCastAttr(QV_AUDIO_SND_E::QV_AUDIO_SND_0, [&](const QV_TV_SND_CAST_ATTR_S& a) { attr = a; }),
            "getDefaultCastAttr");
    // These override the HAL's defaults. The rate and sample width equal those of the track made
    // in initAudioTrack, so change them together. One frame of 512 samples lasts about 10.7 ms at
    // 48000 Hz.
    attr.u32PcmSamplesPerFrame = 512;
    attr.enSampleRate = 48000;
    attr.bits = 16;
    attr.bAddMute = true;
    Return<int32_t> created = audio->createCast(QV_AUDIO_SND_E::QV_AUDIO_SND_0, attr);
    g_hCast = created.isOk() ? static_cast<uint32_t>(static_cast<int32_t>(created)) : 0;
    if (g_hCast == 0) {
        ALOGE("openCastRoute: create cast failed");
        return -1;
    }
    Return<int32_t> enabled = audio->setCastEnable(g_hCast, 1);
    if (enabled.isOk() && static_cast<int32_t>(enabled) == 0) {
        allocateHidlMemory();
        if (gRingHeader.load() != nullptr) return 0;
        // A route without a ring would hand the track nothing to read: it failed.
        ALOGE("openCastRoute: allocate cast ring failed");
        Checked(audio->setCastEnable(g_hCast, 0), "setCastEnable");
    } else {
        ALOGE("openCastRoute: set cast(0x%x) enable failed", g_hCast.load());
    }
    // Both a failed enable and a missing ring end here, so a cast that was created is destroyed
    // and the handle goes back to 0.
    Return<int32_t> destroyed = audio->destroyCast(g_hCast);
    if (!destroyed.isOk() || static_cast<int32_t>(destroyed) != 0)
        ALOGE("destroyCast failed ret(0x%x)", destroyed.isOk() ? static_cast<uint32_t>(static_cast<int32_t>(destroyed)) : 0xFFFFFFFFu);
    g_hCast = 0;
    return -1;
}

// Called once the track is gone, or was never created: the ring is unmapped first, then the cast
// is disabled and destroyed.
void QvAoService::closeCastRoute() {
    sp<IYqaudio> audio = Audio();
    if (audio == nullptr) {
        ALOGE("closeCastRoute:  get yq audio fail");
        return;
    }
    releaseHidlMemory();
    const uint32_t hCast = g_hCast;
    if (hCast != 0) {
        Return<int32_t> r = audio->setCastEnable(hCast, 0);
        if (!r.isOk() || static_cast<int32_t>(r) != 0)
            ALOGE("closeCastRoute: DisableCast g_hCast(0x%x) failed(0x%x)", hCast,
                  r.isOk() ? static_cast<uint32_t>(static_cast<int32_t>(r)) : 0xFFFFFFFFu);
        r = audio->destroyCast(hCast);
        if (!r.isOk() || static_cast<int32_t>(r) != 0)
            ALOGE("openCastRoute: destroyCast g_hCast(0x%x) failed(0x%x)", hCast,
                  r.isOk() ? static_cast<uint32_t>(static_cast<int32_t>(r)) : 0xFFFFFFFFu);
        g_hCast = 0;
    }
    ALOGI("closeCastRoute: over");
}

void QvAoService::startCardPlay() {
    pthread_mutex_lock(&mLock);
    // The requested mode is read once, so a setLowLentacyMode call arriving during the start can't
    // mix the two paths.
    const bool lowLatency = gLowLatency.load();
    const char* mode = lowLatency ? "LowLatency Mode" : "Normal Mode";
    ALOGI("startCardPlay() %s in", mode);
    if (mStarted) {
        ALOGI("startCardPlay() already started return");
        pthread_mutex_unlock(&mLock);
        return;
    }
    // Both copies are set before the track exists: initAudioTrack reads the member, and the
    // callback reads the atomic as soon as the track runs.
    mStartedLowLatency = lowLatency;
    gPlayingLowLatency = lowLatency;
    sp<IYqaudio> audio = Audio();
    // Failure exits leave mStarted false, so a later stopCardPlay does nothing. Each path
    // therefore has to undo its own steps before it calls this.
    auto fail = [&] { pthread_mutex_unlock(&mLock); };

    if (lowLatency) {
        int32_t ret = initAudioTrack();
        if (ret != 0) {
            ALOGE("startCardPlay() LowLatency AudioTrack created failed(0x%x)", static_cast<uint32_t>(ret));
            return fail();
        }
        status_t st = gAudioTrack->start();
        if (st != NO_ERROR) ALOGE("AudioTrack->start() faild(%d)", st);
    } else {
        int32_t ret = openCastRoute();
        if (ret != 0) {
            ALOGE("startCardPlay() Normal CreateCast failed(0x%x)", static_cast<uint32_t>(ret));
            return fail();
        }
        ret = initAudioTrack();
        if (ret != 0) {
            ALOGE("startCardPlay() Normal Create AudioTrack failed(0x%x)", static_cast<uint32_t>(ret));
            closeCastRoute();
            return fail();
        }
        status_t st = gAudioTrack->start();
        if (st != NO_ERROR) {
            ALOGE("AudioTrack->start() faild(%d)", st);
            gAudioTrack.clear();
            closeCastRoute();
            return fail();
        }
        // Hands the shared memory and the cast handle to the HAL, so both must exist by now.
        Checked(audio->startCardPlay(mCastBuffer, g_hCast), "startCardPlay");
        if (gCompensateRunning) {
            ALOGE("startCardPlay: Normal CastVolCompensateThread Invalid status(not-stop)");
            gAudioTrack->pause();
            gAudioTrack->flush();
            gAudioTrack->stop();
            gAudioTrack.clear();
            Checked(audio->stopCardPlay(g_hCast), "stopCardPlay");
            closeCastRoute();
            return fail();
        }
        // Set before the thread is created, otherwise its loop could see false and end at once.
        gCompensateRunning = true;
        int err = pthread_create(&gCompensateThread, nullptr, CastVolCompensateThread, &g_hCast);
        // Without the thread only the gain compensation is lost; playback goes on and the start
        // still counts as successful.
        if (err != 0) {
            gCompensateRunning = false;
            ALOGW("startCardPlay: Normal hCast(0x%x) Create CastVolCompensateThread failed(0x%x)",
                  g_hCast.load(), static_cast<uint32_t>(err));
        } else {
            mCompensateThreadStarted = true;
        }
    }
    if (audio != nullptr) {
        // All ports in the mask are muted while the service plays, and stopLocked unmutes them. A
        // failure here is only logged.
        Return<int32_t> r = audio->setMute(0, kAllPorts, 1);
        if (!r.isOk() || static_cast<int32_t>(r) != 0)
            ALOGW("startCardPlay: Mute ALL Port failed(0x%x)",
                  r.isOk() ? static_cast<uint32_t>(static_cast<int32_t>(r)) : 0xFFFFFFFFu);
    }
    mStarted = true;
    ALOGI("startCardPlay() %s Out", mode);
    pthread_mutex_unlock(&mLock);
}

void QvAoService::stopCardPlay() {
    pthread_mutex_lock(&mLock);
    if (!mStarted) {
        ALOGI("stopCardPlay() already stopped return");
        pthread_mutex_unlock(&mLock);
        return;
    }
    stopLocked();
    pthread_mutex_unlock(&mLock);
}

// Expects mLock to be held and a start to have succeeded. It follows the mode recorded at that
// start, because gLowLatency may have changed since.
void QvAoService::stopLocked() {
    sp<IYqaudio> audio = Audio();
    if (mStartedLowLatency) {
        if (gAudioTrack != nullptr) {
            gAudioTrack->pause();
            gAudioTrack->flush();
            gAudioTrack->stop();
        }
        gAudioTrack.clear();
    } else {
        if (mCompensateThreadStarted) {
            {
                std::lock_guard<std::mutex> g(gCompensateLock);
                // Cleared under the lock that the waiting thread holds while it tests the flag;
                // otherwise the notification could fall between that test and the sleep and be
                // missed.
                gCompensateRunning = false;
            }
            gCompensateWake.notify_all();
            // The join comes before the cast is destroyed, so the gain thread can't set a weight
            // on a dead handle.
            int err = pthread_join(gCompensateThread, nullptr);
            if (err != 0) ALOGE("pthread_join faild(%d)", err);
            mCompensateThreadStarted = false;
        }
        if (g_hCast != 0 && audio != nullptr) Checked(audio->stopCardPlay(g_hCast), "stopCardPlay");
        if (gAudioTrack != nullptr) gAudioTrack->stop();
        // The track is released before closeCastRoute unmaps the ring, since its callback reads
        // from that mapping.
        gAudioTrack.clear();
        closeCastRoute();
    }
    if (audio != nullptr) {
        Return<int32_t> r = audio->setMute(0, kAllPorts, 0);
        if (!r.isOk() || static_cast<int32_t>(r) != 0) ALOGW("startCardPlay: set all port unmute fail");
    }
    ALOGI("stopCardPlay: stop card play success, is %s mode", mStartedLowLatency ? "low latency" : "normal");
    mStarted = false;
}

// Only stores the wish and takes no lock. A running session is not switched; the next
// startCardPlay picks the mode up.
int32_t QvAoService::setLowLentacyMode(bool on) {
    gLowLatency = on;
    ALOGI("setLowLentacyMode: set low latency mode %s", on ? "on" : "off");
    return 0;
}

// Works without the service lock, so it doesn't wait for a start or stop in progress. It returns
// the HAL's result, or -1 if there is no HAL or the transport fails.
int32_t QvAoService::setCastMute(bool mute) {
    ALOGI("setCastMute: set cast(0x%x) %s", g_hCast.load(), mute ? "mute" : "unmute");
    sp<IYqaudio> audio = Audio();
    if (audio == nullptr) {
        ALOGE("setCastMute:mAudio is null");
        return -1;
    }
    Return<int32_t> r = audio->setCastMute(g_hCast, mute ? 1 : 0);
    int32_t ret = r.isOk() ? static_cast<int32_t>(r) : -1;
    if (ret != 0) ALOGE("setCastMute faild(%d)", ret);
    return ret;
}

// Only forwards the request to the HAL. This process's own mapping of the ring stays until
// closeCastRoute, and the result is logged, not returned.
void QvAoService::releaseCastBuffer() {
    sp<IYqaudio> audio = Audio();
    if (audio == nullptr) {
        ALOGE("releaseCastBuffer:mAudio is null");
        return;
    }
    Return<int32_t> r = audio->releaseCastBuffer(g_hCast);
    int32_t ret = r.isOk() ? static_cast<int32_t>(r) : -1;
    if (ret != 0) ALOGE("releaseCastBuffer faild(%d)", ret);
}

}  // namespace android
