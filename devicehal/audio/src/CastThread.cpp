// The capture thread of one cast: SDK frame -> resample -> format conversion -> ring.
#define LOG_TAG "Yqaudio"

#include <audio_utils/primitives.h>
#include <cutils/properties.h>
#include <log/log.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <qv_kap_snd_cast.h>
#include <qv_resampler.h>
#include <yqplatform/pathroot.h>

#include "CastState.h"
#include "yqaudio/cast_ring.h"

namespace yqaudio {

// While this is non-zero, the capture threads acquire no frames and only sleep.
std::atomic<uint32_t> gSmartSuspend{0};
// From 2 upwards the threads log the size of each frame and the outcome of its conversions.
std::atomic<uint8_t> gLogLevel{0};

namespace {

constexpr useconds_t kIdleSleepUs = 5000;
constexpr const char* kDumpPath = "/mnt/yqaudio_castfile.pcm";

// Guards gDumpFile, including its opening and closing.
std::mutex gDumpLock;
FILE* gDumpFile = nullptr;

audio_format_t GetAudioFormat(uint32_t bits) {
    if (gLogLevel.load(std::memory_order_relaxed) >= 2) ALOGD("GetAudioFormat: BitDepth: %u", bits);
    switch (bits) {
        case 8: return AUDIO_FORMAT_PCM_8_BIT;
        case 16: return AUDIO_FORMAT_PCM_16_BIT;
        case 24: return AUDIO_FORMAT_PCM_24_BIT_PACKED;
        case 32: return AUDIO_FORMAT_PCM_32_BIT;
        default: return AUDIO_FORMAT_PCM_16_BIT;
    }
}

// The dump file is shared by every capture thread; one thread at a time opens, writes or
// closes it.
void DumpPcm(const uint8_t* data, uint32_t length) {
    char value[PROPERTY_VALUE_MAX] = {0};
    // Read again for each frame, so the dump can be switched on and off while a cast runs.
    property_get("persist.prop.yqaudio.savepcm", value, "false");
    std::lock_guard<std::mutex> g(gDumpLock);
    if (strcmp(value, "true") == 0) {
        if (gDumpFile != nullptr) {
            size_t written = fwrite(data, 1, length, gDumpFile);
            if (written != length)
                ALOGE("%s: writebyte(%zd), byte(%zd)", "dump_pcm_data", static_cast<ssize_t>(written),
                      static_cast<ssize_t>(length));
            fflush(gDumpFile);
        } else {
            const std::string path = yqplatform::SysPath(kDumpPath);
            // The call that opens the file does not write its own frame, so the dump begins with
            // the next one. The mode empties an existing file, and a failed open is tried again
            // with the next frame.
            gDumpFile = fopen(path.c_str(), "w+");
            if (gDumpFile == nullptr) ALOGE("%s: open file %s fail", "dump_pcm_data", kDumpPath);
        }
    } else if (gDumpFile != nullptr) {
        fclose(gDumpFile);
        gDumpFile = nullptr;
    }
}

// One frame through the pipeline; false when it is dropped before the ring.
void ProcessFrame(YqAudioAttr* a, const QV_SND_CAST_FRAME_S& frame) {
    const bool verbose = gLogLevel.load(std::memory_order_relaxed) >= 2;
    const uint32_t samples = frame.u32PcmSamplesPerFrame;
    const uint32_t channels = frame.u32Channels;
    // Computed in 64 bits so that large counts cannot wrap before the check below. A 24-bit sample
    // is counted as 4 bytes and any other as 2: 512 samples of two channels give 4096 or 2048
    // bytes.
    const uint64_t frameBytes =
        static_cast<uint64_t>(samples) * (frame.s32BitPerSample == 24 ? 4 : 2) * channels;
    if (frameBytes > UINT32_MAX || frame.pPcmBuffer == nullptr) {
        ALOGE("CastThread: hCast(0x%x) invalid frame", a->hCast);
        return;
    }
    uint32_t length = static_cast<uint32_t>(frameBytes);
    // From here on, data and length describe the frame as the last finished stage left it; a stage
    // that is not set up passes them on unchanged.
    const uint8_t* data = static_cast<const uint8_t*>(frame.pPcmBuffer);
    if (verbose) ALOGD("CastThread: hCast(0x%x) frameSize:%u", a->hCast, length);

    if (a->hResampler != 0 && a->resampleBuffer != nullptr) {
        // The resampler writes into a work buffer of fixed size: refuse frames whose output
        // would not fit, before it runs.
        const uint64_t expect = (static_cast<uint64_t>(samples) * a->TargetCastAttr[kSampleRate] /
                                     a->RealCastAttr[kSampleRate] + 1) *
                                kResamplerChannels * (a->RealCastAttr[kBits] / 8);
        if (expect > kWorkBufferSize) {
            ALOGW("CastThread: hCast(0x%x) frame of %u samples too large to resample, dropped",
                  a->hCast, samples);
            return;
        }
        const int32_t out = QV_Resampler_Process(a->hResampler, data, samples, a->resampleBuffer);
        if (out < 0) {
            // The work buffer holds nothing of this frame: drop it rather than send stale bytes.
            ALOGE("QV_Resampler_Process failed(0x%x)", static_cast<uint32_t>(out));
            return;
        }
        // The resampler answers in samples per channel, so 557 samples of two channels at 16 bits
        // make 2228 bytes.
        const uint64_t outBytes = static_cast<uint64_t>(out) * channels * a->RealCastAttr[kBits] / 8;
        if (outBytes > kWorkBufferSize) {
            ALOGW("CastThread: hCast(0x%x) resampled frame of %u samples too large, dropped", a->hCast,
                  static_cast<uint32_t>(out));
            return;
        }
        if (verbose) ALOGD("CastThread: hCast(0x%x) resampler: %u/%u ", a->hCast, samples, out);
        length = static_cast<uint32_t>(outBytes);
        data = a->resampleBuffer;
    }

    if (a->convertBuffer != nullptr) {
        // Bytes divided by bits per sample gives groups of eight samples. For 2048 bytes at 16
        // bits q is 128; at 24 target bits that becomes 128 * 24 = 3072 bytes.
        const uint32_t q = length / a->RealCastAttr[kBits];
        const uint64_t outBytes = static_cast<uint64_t>(q) * a->TargetCastAttr[kBits];
        if (outBytes > kWorkBufferSize) {
            ALOGW("CastThread: hCast(0x%x) converted frame of %u bytes too large, dropped", a->hCast,
                  static_cast<uint32_t>(outBytes));
            return;
        }
        // The last argument counts samples over all channels and not bytes, hence q times 8: 1024
        // in the example above.
        memcpy_by_audio_format(a->convertBuffer, GetAudioFormat(a->TargetCastAttr[kBits]), data,
                               GetAudioFormat(a->RealCastAttr[kBits]), static_cast<size_t>(q) * 8);
        if (verbose) ALOGD("CastThread: hCast(0x%x) format: %u/%u ", a->hCast, length,
                           static_cast<uint32_t>(outBytes));
        data = a->convertBuffer;
        length = static_cast<uint32_t>(outBytes);
    }

    // The result is not looked at: when the ring has no room the frame is lost to the reader and
    // capture goes on. The dump below receives the frame even then.
    cast_pushdata(a->ring, data, length, kTag);
    DumpPcm(data, length);
}

}  // namespace

void* CastThread(void* arg) {
    YqAudioAttr* a = static_cast<YqAudioAttr*>(arg);
    QV_SND_CAST_FRAME_S frame;
    memset(&frame, 0, sizeof(frame));
    // The flag is looked at once per pass, so a stop takes effect after the current frame or idle
    // sleep.
    while (a->stopFlag.load(std::memory_order_acquire) == 0) {
        if (gSmartSuspend.load(std::memory_order_relaxed) != 0) {
            usleep(kIdleSleepUs);
            continue;
        }
        int32_t ret = QV_KAP_SND_AcquireCastFrame(a->hCast, &frame, 0);
        if (ret != 0) {
            usleep(kIdleSleepUs);
            continue;
        }
        // The samples are read straight from the SDK's buffer, so all processing has to finish
        // before the frame is released below.
        if (frame.u32PcmSamplesPerFrame != 0) ProcessFrame(a, frame);
        // Every frame the SDK handed out goes back, empty ones too.
        ret = QV_KAP_SND_ReleaseCastFrame(a->hCast, &frame);
        if (ret != 0)
            ALOGE("CastThread: hCast(0x%x) Release CastFrame Failed(0x%x)", a->hCast,
                  static_cast<uint32_t>(ret));
        // An empty frame counts as a successful acquire, so without this sleep a run of them would
        // keep the loop spinning.
        if (frame.u32PcmSamplesPerFrame == 0) usleep(kIdleSleepUs);
    }
    ALOGI("CastThread: hCast(0x%x) thread Exit", a->hCast);
    return nullptr;
}

}  // namespace yqaudio
