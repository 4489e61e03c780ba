// The cast path across processes: a client allocates the ring from the "ashmem" allocator,
// hands it to the audio HAL served in another binder domain, and reads back exactly the bytes
// the HAL made of the SDK's frames, in the client's format.
#include <android/hidl/allocator/1.0/IAllocator.h>
#include <gtest/gtest.h>
#include <hidl/ServiceManagement.h>
#include <hidlmemory/mapping.h>
#include <hwbinder/BinderDomain.h>
#include <lqfake/calls.h>
#include <qv_resampler.h>
#include <qvfake_snd.h>
#include <yqmemory/ashmem_service.h>
#include <yqplatform/properties.h>

#include <cstring>
#include <unistd.h>

#include <vendor/veltrix/hardware/yqaudio/1.0/IYqaudio.h>
#include "support/AudioHalDomain.h"
#include "yqaudio/cast_ring.h"

using namespace android;
using namespace android::hardware;
using android::hidl::allocator::V1_0::IAllocator;
using android::hidl::memory::V1_0::IMemory;
using namespace vendor::veltrix::hardware::yqaudio::V1_0;

namespace {

// The bytes the HAL should make of one 16-bit stereo SDK frame for a client format.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& pcm, uint32_t rate, uint32_t bits) {
    // Repeats the conversion in two steps, rate first and then depth. With rate 48000 and 16 bits
    // both are skipped in effect and the frame comes back unchanged.
    std::vector<uint8_t> in = pcm;
    if (rate != 48000) {
        std::vector<uint8_t> out(0x8000);
        uint32_t rs = QV_Resampler_Create(48000, rate, 2);
        // The length is given in stereo frames of 4 bytes, so 2048 bytes count as 512. The result
        // is a frame count too, hence the factor 4 in the resize.
        int32_t n = QV_Resampler_Process(rs, in.data(), static_cast<uint32_t>(in.size() / 4), out.data());
        QV_Resampler_Free(rs);
        out.resize(static_cast<size_t>(n) * 4);
        in = out;
    }
    std::vector<uint8_t> e;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        // A 24-bit sample gets a zero low byte in front, little-endian: 0x1234, stored as 34 12,
        // becomes 00 34 12, or 0x123400. A 2048-byte frame grows to 3072 bytes.
        if (bits == 24) e.push_back(0);
        e.push_back(in[i]);
        e.push_back(in[i + 1]);
    }
    return e;
}

class AudioChainTest : public ::testing::TestWithParam<std::pair<uint32_t, uint32_t>> {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        yqmemory::startAshmemAllocator();
        halDomain = yqaudiotest::ServeAudioHal("yqaudio_hal", YQ_TEST_HAL_LIB_DIR);
        ASSERT_NE(nullptr, halDomain.get());
        // The HAL destroys the casts of a process that does not exist: the client's calls carry
        // the id of a live one.
        clientDomain = BinderDomain::create("audio_client", getpid());
    }
    void TearDown() override {
        clientDomain->kill();
        halDomain->kill();
        yqmemory::stopAshmemAllocator();
        lqfake::Reset();
    }
    sp<BinderDomain> halDomain, clientDomain;
};

TEST_P(AudioChainTest, SdkFramesReachTheClientByteForByte) {
    const uint32_t rate = GetParam().first, bits = GetParam().second;
    // Calls below are made as the client domain. The isRemote check then proves that they go
    // through a proxy and not straight into a local object.
    BinderDomain::Scope s(clientDomain);
    sp<IYqaudio> audio = IYqaudio::getService("default");
    ASSERT_NE(nullptr, audio.get());
    ASSERT_TRUE(audio->isRemote());

    sp<IAllocator> allocator = IAllocator::getService("ashmem");
    ASSERT_NE(nullptr, allocator.get());
    AUDIO_BUFFER_S buffer{};
    // The callback runs before allocate returns, so buffer is filled by the next statement. A
    // failed assertion inside leaves only the lambda; the mapping check after it stops the test.
    allocator->allocate(yqaudio::kCastRingBlockSize, [&](bool ok, const hidl_memory& m) {
        ASSERT_TRUE(ok);
        buffer.stMemory = m;
    });
    sp<IMemory> mapping = mapMemory(buffer.stMemory);
    ASSERT_NE(nullptr, mapping.get());
    uint8_t* block = static_cast<uint8_t*>(static_cast<void*>(mapping->getPointer()));
    memset(block, 0, yqaudio::kCastRingBlockSize);
    yqaudio::cast_initblock(block);

    QV_TV_SND_CAST_ATTR_S attr{};
    attr.u32PcmFrameMaxNum = 8;
    attr.u32PcmSamplesPerFrame = 512;
    attr.enSampleRate = rate;
    attr.bits = bits;
    attr.bAddMute = true;
    // The inner cast unwraps the HIDL Return, the outer one turns the result into an unsigned
    // handle.
    const uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(audio->createCast(QV_AUDIO_SND_E::QV_AUDIO_SND_0, attr)));
    ASSERT_NE(0u, h);
    ASSERT_EQ(0, static_cast<int32_t>(audio->setCastEnable(h, 1)));
    ASSERT_EQ(0, static_cast<int32_t>(audio->startCardPlay(buffer, h)));

    std::vector<uint8_t> expect, got;
    std::vector<uint8_t> chunk(4096);
    // At 48000 Hz and 16 bits the 40 frames make 81920 bytes, more than the 65536-byte data area,
    // so the positions wrap during the run.
    for (uint16_t k = 0; k < 40; ++k) {
        qvfake::SndCastFrame f;
        f.samples = 512;
        f.pcm.resize(2048);
        for (size_t i = 0; i < 2048; ++i) f.pcm[i] = static_cast<uint8_t>(k * 13 + i * 5);
        std::vector<uint8_t> e = Expected(f.pcm, rate, bits);
        expect.insert(expect.end(), e.begin(), e.end());
        ASSERT_TRUE(qvfake::PushCastFrame(h, std::move(f)));
        // Each frame is waited for and read out before the next is pushed, so the ring does not
        // fill and no frame is dropped for want of room.
        ASSERT_TRUE(qvfake::WaitCastDrained(h));
        // Read as the audio track does: fixed-size requests, whatever is there.
        for (int32_t n; (n = yqaudio::cast_getdata(block, chunk.data(), 4096, "test")) > 0;)
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(expect.size(), got.size());
    EXPECT_TRUE(expect == got);
    // A frame acquired from the SDK and not released would show up here as unequal counts.
    EXPECT_EQ(qvfake::CastAcquires(h), qvfake::CastReleases(h));
    EXPECT_EQ(0, static_cast<int32_t>(audio->stopCardPlay(h)));
    EXPECT_EQ(0, static_cast<int32_t>(audio->destroyCast(h)));
}

// The first format needs no conversion, the second only the depth change and the third only the
// resampler.
INSTANTIATE_TEST_SUITE_P(Formats, AudioChainTest,
                         ::testing::Values(std::make_pair(48000u, 16u), std::make_pair(48000u, 24u),
                                           std::make_pair(44100u, 16u)),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names;
                             // the result reads like 44100_16.
                             return std::to_string(info.param.first) + "_" + std::to_string(info.param.second);
                         });

}  // namespace
