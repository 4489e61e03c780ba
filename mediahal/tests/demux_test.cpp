// The demultiplexer sub-service over the real "ashmem" allocator and mappings: pools, slots,
// the channel block layout, TS buffer bounds and ES frames.
#include <android/hidl/allocator/1.0/IAllocator.h>
#include <hidlmemory/mapping.h>
#include <yqmemory/ashmem_service.h>

#include "YqmediahalDemux.h"
#include "Yqandroidmediahal.h"
#include "support.h"

namespace mhtest {
namespace {

using mh::DmxEsframeInfoServer;
using mh::DmxFilterDataServer;
using mh::MediaBuffer;
using mh::TsChannelData;
using mh::implementation::kDmxBlocks;
using mh::implementation::kDmxBlockSize;
using mh::implementation::YqmediahalDemux;

// The values step by 3 from the seed and wrap at 256: seed 250 gives 250, 253, 0, 3. Different
// seeds let a test tell one block's content from another's.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 3);
    return v;
}

std::vector<uint8_t> Read(const hidl_memory& m, size_t off, size_t n) {
    sp<::android::hidl::memory::V1_0::IMemory> mem = ::android::hardware::mapMemory(m);
    EXPECT_NE(nullptr, mem.get());
    // EXPECT lets the function go on, so a failed mapping needs its own return before the pointer
    // is used. ASSERT can't serve in a function that returns a value.
    if (mem == nullptr) return {};
    const uint8_t* p = static_cast<const uint8_t*>(static_cast<void*>(mem->getPointer()));
    // The bytes are copied out because the pointer is good only while mem holds the mapping. The
    // range off to off + n must lie inside the memory.
    return std::vector<uint8_t>(p + off, p + off + n);
}

void Write(const hidl_memory& m, const std::vector<uint8_t>& bytes) {
    sp<::android::hidl::memory::V1_0::IMemory> mem = ::android::hardware::mapMemory(m);
    // ASSERT leaves only this helper; the calling test goes on with nothing written.
    ASSERT_NE(nullptr, mem.get());
    memcpy(static_cast<void*>(mem->getPointer()), bytes.data(), bytes.size());
}

// A platform mapping of a block whose first use after Arm() holds the calling thread until
// Open(): the call that maps it stops there, between its slot work and its copies.
class GatedMappings {
public:
    GatedMappings() {
        yqmediahal::SetMemoryMapperForTest([this](const hidl_memory& m) -> std::shared_ptr<yqmediahal::MappedMemory> {
            sp<::android::hidl::memory::V1_0::IMemory> mem = ::android::hardware::mapMemory(m);
            if (mem == nullptr) return nullptr;
            return std::make_shared<Mapping>(this, mem);
        });
    }
    ~GatedMappings() {
        Open();
        yqmediahal::SetMemoryMapperForTest(nullptr);
    }
    void Arm() {
        std::lock_guard<std::mutex> g(mLock);
        mArmed = true;
        mOpen = false;
        mHeld = false;
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> l(mLock);
        return mCv.wait_for(l, std::chrono::seconds(10), [&] { return mHeld; });
    }
    void Open() {
        std::lock_guard<std::mutex> g(mLock);
        mOpen = true;
        mCv.notify_all();
    }

private:
    class Mapping : public yqmediahal::MappedMemory {
    public:
        Mapping(GatedMappings* gate, const sp<::android::hidl::memory::V1_0::IMemory>& m) : mGate(gate), mMem(m) {}
        uint8_t* data() const override {
            mGate->Pass();
            return static_cast<uint8_t*>(static_cast<void*>(mMem->getPointer()));
        }
        uint64_t size() const override { return mMem->getSize(); }

    private:
        GatedMappings* mGate;
        sp<::android::hidl::memory::V1_0::IMemory> mMem;
    };
    void Pass() {
        std::unique_lock<std::mutex> l(mLock);
        if (!mArmed) return;
        mArmed = false;
        mHeld = true;
        mCv.notify_all();
        mCv.wait(l, [&] { return mOpen; });
    }

    std::mutex mLock;
    std::condition_variable mCv;
    bool mArmed = false, mOpen = true, mHeld = false;
};

class DemuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        // The allocator must be running before the demux is built, because the constructor asks it
        // for the shared blocks.
        yqmemory::startAshmemAllocator();
        dmx = new YqmediahalDemux();
    }
    void TearDown() override { BinderDomain::flushAll(); }

    std::pair<int32_t, uint32_t> CreateTs(uint32_t copyFlag = 0) {
        QV_DMX_TSBUF_ATTR_S a{copyFlag, 0x1000, {0, 0}};
        hidl_vec<uint8_t> v;
        v.resize(sizeof(a));
        memcpy(v.data(), &a, sizeof(a));
        // -99 is a status none of the tests expect, so a callback that never ran shows up as a
        // wrong answer. The two helpers below do the same.
        std::pair<int32_t, uint32_t> r{-99, 0};
        dmx->DmxTsbufferCreateEx(0, v, [&](int32_t s, uint32_t h) { r = {s, h}; });
        return r;
    }
    std::pair<int32_t, TsChannelData> GetBuf(uint32_t ch, uint32_t count) {
        std::pair<int32_t, TsChannelData> r{-99, {}};
        dmx->DmxChannelGetBuf(ch, count, [&](int32_t s, const TsChannelData& d) { r = {s, d}; });
        return r;
    }
    std::pair<int32_t, DmxEsframeInfoServer> GetFrame(uint32_t avf) {
        std::pair<int32_t, DmxEsframeInfoServer> r{-99, {}};
        dmx->DmxAvfilterGetEsframe(avf, [&](int32_t s, const DmxEsframeInfoServer& f) { r = {s, f}; });
        return r;
    }

    yqtest::LogCapture log;
    sp<YqmediahalDemux> dmx;
};

// Six threads ask for the sub-service at once. They must all receive the same object, and the
// count of 20, twice the ten blocks of kDmxBlocks, shows that it was built once.
TEST(DemuxPools, RacingFirstRequestsAllocateTwentyBlocksOnce) {
    lqfake::Reset();
    yqmemory::startAshmemAllocator();
    yqmemory::testing::resetAllocations();
    std::vector<sp<mh::IYqmediahalDemux>> got(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // its own element, so the vector needs no lock.
        threads.emplace_back([&, i] {
            sp<mh::IYqandroidmediahal> root = mh::implementation::HIDL_FETCH_IYqandroidmediahal("default");
            root->getDemux([&](int32_t, const sp<mh::IYqmediahalDemux>& d) { got[i] = d; });
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& d : got) EXPECT_EQ(got[0].get(), d.get());
    EXPECT_EQ(20, yqmemory::testing::allocationsMade());
    BinderDomain::flushAll();
}

TEST(DemuxPools, NoAllocatorIsLogged) {
    lqfake::Reset();
    yqtest::LogCapture log;
    // No allocator is started in this test. Construction has to finish anyway, with the failure
    // visible in the log.
    sp<YqmediahalDemux> dmx = new YqmediahalDemux();
    EXPECT_TRUE(log.contains("] getService failed"));
    EXPECT_TRUE(log.contains("] _Demux_Server_GetShareMemory failed"));
}

// The steps share one demux and run in order, so the results and the running count of SDK creates
// depend on what came before.
TEST_F(DemuxTest, TsSlotLifecycle) {
    struct Step {
        const char* what;
        std::function<int32_t()> run;
        int32_t result;
        size_t sdkCreates;  // calls of dmx_tsbuffer_create so far
    };
    std::vector<uint32_t> handles;
    auto create = [&] {
        auto [s, h] = CreateTs();
        // Only handles of successful creates are kept, so handles[3] is the fourth slot taken.
        if (s == 0) handles.push_back(h);
        return s;
    };
    std::vector<Step> steps = {
        {"before init nothing is free", create, -1, 0},
        {"init", [&] { return int32_t(dmx->DmxInit()); }, 0, 0},
        {"a failed create leaves the slot free", [&] { lqfake::Fail("dmx_tsbuffer_create", 0x12, 1); return create(); }, 0x12, 1},
    };
    // The count starts at 2 because the failed create was already one SDK call. Ten successes
    // bring it to 11, where it stays while the table is full.
    for (int i = 0; i < kDmxBlocks; ++i) steps.push_back({"create", create, 0, size_t(2 + i)});
    steps.push_back({"the eleventh has no slot", create, -1, 11});
    // handles is captured by reference and indexed when the step runs; it is still empty while the
    // list is being built.
    steps.push_back({"destroy frees a slot", [&] { return int32_t(dmx->DmxTsbufferDestroy(handles[3])); }, 0, 11});
    steps.push_back({"so one more fits", create, 0, 12});
    steps.push_back({"a free slot is not found by the free marker",
                     [&] { return int32_t(dmx->DmxTsbufferPut(mh::implementation::kDmxFreeSlot, 0)); }, -1, 12});
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.result, s.run());
        EXPECT_EQ(s.sdkCreates, lqfake::Count("dmx_tsbuffer_create"));
    }
    EXPECT_TRUE(log.contains("] out of range dmx id number"));
}

TEST_F(DemuxTest, ChannelBlockHoldsDescriptorsAndPayloadsBackToBack) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    std::vector<uint8_t> p1 = Pattern(100, 1), p2 = Pattern(50, 9);
    lqfake::QueuePackets(0x5000, {p1, p2});
    auto [st, data] = GetBuf(0x5000, 2);
    ASSERT_EQ(0, st);
    EXPECT_EQ(2u, data.packetCount);
    // Each packet is a 12-byte descriptor followed by its payload: 12 + 100 puts the second
    // descriptor at 112, and 12 + 50 more ends the block's content at 174.
    EXPECT_EQ(174u, data.totalLength);
    // Reads one byte more than the content, to see that nothing was written past it.
    std::vector<uint8_t> block = Read(data.data, 0, 175);
    QV_DMX_PACKET_S d1, d2;
    memcpy(&d1, &block[0], 12);
    memcpy(&d2, &block[112], 12);
    EXPECT_EQ(100u, d1.u32Length);
    EXPECT_EQ(0xC0DE0000u, d1.u32Flags);
    EXPECT_EQ(50u, d2.u32Length);
    EXPECT_EQ(0xC0DE0001u, d2.u32Flags);
    EXPECT_EQ(p1, std::vector<uint8_t>(block.begin() + 12, block.begin() + 112));
    EXPECT_EQ(p2, std::vector<uint8_t>(block.begin() + 124, block.begin() + 174));
    EXPECT_EQ(0, block[174]);
    EXPECT_EQ(2u, lqfake::HeldPackets(0x5000));

    // Release passes at most what was acquired.
    EXPECT_EQ(0, int32_t(dmx->DmxChannelReleaseBuf(0x5000, 30)));
    std::vector<lqfake::Call> rel = lqfake::Calls("dmx_channel_release_buf");
    ASSERT_EQ(1u, rel.size());
    // The client asked to release 30, but the SDK gets a count of 2 and the two lengths that were
    // acquired. A larger count would make it read descriptors that don't exist.
    EXPECT_EQ((std::vector<int64_t>{2, 100, 50}), rel[0].args);
    EXPECT_EQ(0u, lqfake::HeldPackets(0x5000));
    // The first release freed the slot, so a second one for the same channel finds no owner and is
    // refused.
    EXPECT_EQ(-1, int32_t(dmx->DmxChannelReleaseBuf(0x5000, 2)));
}

TEST_F(DemuxTest, EmptyPacketsAndFramesTravelAsTheirDescriptorsAlone) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    lqfake::QueuePackets(0x5000, {{}, Pattern(5, 2), {}});
    auto [st, data] = GetBuf(0x5000, 3);
    ASSERT_EQ(0, st);
    EXPECT_EQ(3u, data.packetCount);
    EXPECT_EQ(41u, data.totalLength);
    std::vector<uint8_t> block = Read(data.data, 0, 42);
    QV_DMX_PACKET_S d[3];
    memcpy(&d[0], &block[0], 12);
    memcpy(&d[1], &block[12], 12);
    memcpy(&d[2], &block[29], 12);
    EXPECT_EQ(0u, d[0].u32Length);
    EXPECT_EQ(5u, d[1].u32Length);
    EXPECT_EQ(0u, d[2].u32Length);
    EXPECT_EQ(0xC0DE0002u, d[2].u32Flags);
    EXPECT_EQ(Pattern(5, 2), std::vector<uint8_t>(block.begin() + 24, block.begin() + 29));
    EXPECT_EQ(0, block[41]);
    EXPECT_EQ(0, int32_t(dmx->DmxChannelReleaseBuf(0x5000, 3)));
    EXPECT_EQ(0u, lqfake::HeldPackets(0x5000));

    // A longer frame first, in the same block: the byte after the empty one is cleared.
    lqfake::QueueEsFrame(0x900, Pattern(64, 1), QV_DMX_ESFRAME_S{});
    auto [ls, longer] = GetFrame(0x900);
    ASSERT_EQ(0, ls);
    EXPECT_EQ(0, int32_t(dmx->DmxAvfilterReleaseEsframe(0x900, longer)));
    lqfake::QueueEsFrame(0x900, {}, QV_DMX_ESFRAME_S{});
    auto [fs, frame] = GetFrame(0x900);
    ASSERT_EQ(0, fs);
    EXPECT_EQ(0u, frame.length);
    EXPECT_EQ((std::vector<uint8_t>{0, 4, 7}), Read(frame.data, 0, 3));
    EXPECT_EQ(0, int32_t(dmx->DmxAvfilterReleaseEsframe(0x900, frame)));
    EXPECT_EQ(0u, lqfake::HeldEsFrames(0x900));
}

TEST_F(DemuxTest, InitAndTermFreeEverySlotAndWhatItHeld) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    lqfake::QueuePackets(0x5000, {Pattern(20, 1)});
    ASSERT_EQ(0, GetBuf(0x5000, 1).first);
    auto [cs, ts] = CreateTs();
    ASSERT_EQ(0, cs);
    EXPECT_EQ(0x5000u, dmx->ChannelSlotForTest(0).owner);
    EXPECT_NE(nullptr, dmx->ChannelSlotForTest(0).packets);
    lqfake::Fail("dmx_term", 0x3, 1);
    EXPECT_EQ(0x3, int32_t(dmx->DmxTerm()));  // the slots go free whatever the SDK says
    EXPECT_EQ(mh::implementation::kDmxFreeSlot, dmx->ChannelSlotForTest(0).owner);
    EXPECT_EQ(nullptr, dmx->ChannelSlotForTest(0).packets);
    EXPECT_EQ(mh::implementation::kDmxFreeSlot, dmx->TsSlotForTest(0).handle);
    // Neither the channel nor the TS handle from before the term leads to a slot any more.
    EXPECT_EQ(-1, int32_t(dmx->DmxChannelReleaseBuf(0x5000, 1)));
    EXPECT_EQ(-1, int32_t(dmx->DmxTsbufferPut(ts, 0)));
}

TEST_F(DemuxTest, PacketCountAndTotalBounds) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    // 33 is one above the limit and is refused before the SDK is asked, so no packet is taken that
    // would have to be given back.
    EXPECT_EQ(-1, GetBuf(0x5000, 33).first);
    EXPECT_EQ(0u, lqfake::Count("dmx_channel_get_buf"));
    EXPECT_TRUE(log.contains("acqPackNum is 33, max is 32."));
    lqfake::QueuePackets(0x5000, std::vector<std::vector<uint8_t>>(32, std::vector<uint8_t>(188, 7)));
    auto [st, d] = GetBuf(0x5000, 32);
    EXPECT_EQ(0, st);
    EXPECT_EQ(32u, d.packetCount);
    // Each packet of 188 bytes takes 200 with its descriptor, so 32 of them make 6400.
    EXPECT_EQ(32u * 200u, d.totalLength);

    // More than a block: the packets go back to the SDK, the slot stays free.
    lqfake::QueuePackets(0x5001, {std::vector<uint8_t>(kDmxBlockSize - 12, 1), std::vector<uint8_t>(1, 2)});
    EXPECT_EQ(-1, GetBuf(0x5001, 2).first);
    EXPECT_TRUE(log.contains("totallen is large:"));
    EXPECT_EQ(0u, lqfake::HeldPackets(0x5001));
    // Starts at 1 because slot 0 is still held by channel 0x5000 from the successful get.
    for (int i = 1; i < kDmxBlocks; ++i) {
        EXPECT_EQ(mh::implementation::kDmxFreeSlot, dmx->ChannelSlotForTest(i).owner) << i;
    }
}

// Frames and channel packets draw on the same ten slots, so ten unreleased frames leave no room
// for a packet. What the SDK has handed over by then must be returned to it, or it would stay held
// with no slot to release it from.
TEST_F(DemuxTest, FramesHoldChannelSlotsAndCarryTheirInfo) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    QV_DMX_ESFRAME_S info{};
    info.u32Word1 = 0x77;
    info.u64Info0 = 0x1122334455667788ull;
    info.u64Info1 = 42;
    info.u32Info2 = 5;
    info.u32Info3 = 6;
    for (int i = 0; i < kDmxBlocks; ++i) lqfake::QueueEsFrame(0x900 + i, Pattern(64, uint8_t(i)), info);
    std::vector<DmxEsframeInfoServer> frames;
    for (int i = 0; i < kDmxBlocks; ++i) {
        auto [st, f] = GetFrame(0x900 + i);
        ASSERT_EQ(0, st);
        EXPECT_EQ(64u, f.length);
        EXPECT_EQ(info.u64Info0, f.info0);
        EXPECT_EQ(42u, f.info1);
        EXPECT_EQ(5u, f.info2);
        EXPECT_EQ(6u, f.info3);
        EXPECT_EQ(Pattern(64, uint8_t(i)), Read(f.data, 0, 64));
        frames.push_back(f);
    }
    lqfake::QueuePackets(0x5000, {Pattern(10, 1)});
    EXPECT_EQ(-1, GetBuf(0x5000, 1).first);
    EXPECT_TRUE(log.contains("out of range chanel data number"));
    EXPECT_EQ(0u, lqfake::HeldPackets(0x5000));

    // A frame that finds no slot goes back to the SDK.
    lqfake::QueueEsFrame(0x999, Pattern(8, 1), info);
    EXPECT_EQ(-1, GetFrame(0x999).first);
    EXPECT_EQ(0u, lqfake::HeldEsFrames(0x999));

    // Releases the frame of 0x903. The SDK must get its own record back, including the words that
    // went out with the frame, and the slot becomes free.
    EXPECT_EQ(0, int32_t(dmx->DmxAvfilterReleaseEsframe(0x903, frames[3])));
    std::vector<lqfake::Call> rel = lqfake::Calls("dmx_avfilter_release_esframe");
    ASSERT_FALSE(rel.empty());
    QV_DMX_ESFRAME_S back;
    memcpy(&back, rel.back().bytes.data(), sizeof(back));
    EXPECT_EQ(0x77u, back.u32Word1);
    EXPECT_EQ(64u, back.u32Length);
    EXPECT_EQ(info.u64Info0, back.u64Info0);
    EXPECT_EQ(6u, back.u32Info3);
    EXPECT_EQ(0u, lqfake::HeldEsFrames(0x903));
    // The slot no longer has this owner, so releasing twice is refused. The packet request after
    // it succeeds because the slot is free again.
    EXPECT_EQ(-1, int32_t(dmx->DmxAvfilterReleaseEsframe(0x903, frames[3])));
    lqfake::QueuePackets(0x5000, {Pattern(10, 1)});
    EXPECT_EQ(0, GetBuf(0x5000, 1).first);
}

TEST_F(DemuxTest, PutCopiesAtMostTheSdkBufferOfTheLastGet) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    // With flag 0, Put copies the client's bytes from the shared block into the SDK buffer. With
    // flag 1 it copies nothing, so the SDK buffer keeps its zeros, but the length is still passed
    // on.
    for (uint32_t flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        auto [cs, ts] = CreateTs(flag);
        ASSERT_EQ(0, cs);
        std::pair<int32_t, MediaBuffer> got{-99, {}};
        dmx->DmxTsbufferGetEx(ts, 100, 0, [&](int32_t s, const MediaBuffer& b, int32_t) { got = {s, b}; });
        ASSERT_EQ(0, got.first);
        EXPECT_EQ(100u, got.second.length);
        // Writes 200 bytes though only 100 were obtained, so a copy that went too far would show
        // in the SDK buffer.
        Write(got.second.data, Pattern(200, 3));
        lqfake::ClearCalls();
        // The limit is the 100 bytes of the last get, not the size of the shared block: 101 would
        // overrun the SDK's buffer.
        EXPECT_EQ(-1, int32_t(dmx->DmxTsbufferPut(ts, 101)));
        EXPECT_EQ(0u, lqfake::Count("dmx_tsbuffer_put"));
        EXPECT_TRUE(log.contains("is lager than dst size:100.return"));
        EXPECT_EQ(0, int32_t(dmx->DmxTsbufferPut(ts, 100)));
        ASSERT_EQ(1u, lqfake::Count("dmx_tsbuffer_put"));
        EXPECT_EQ((std::vector<int64_t>{100}), lqfake::Calls("dmx_tsbuffer_put")[0].args);
        std::vector<uint8_t> sdk = lqfake::TsBufferPut(ts);
        if (flag == 0) {
            EXPECT_EQ(Pattern(100, 3), sdk);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(100, 0), sdk);
        }
    }
    auto [cs, ts] = CreateTs();
    // The SDK answers with one byte more than a block holds, and the get must fail, since the
    // client couldn't be given that much room.
    lqfake::SetTsBufferAnswerLength(ts, kDmxBlockSize + 1);
    int32_t st = 0;
    dmx->DmxTsbufferGetEx(ts, 100, 0, [&](int32_t s, const MediaBuffer&, int32_t) { st = s; });
    EXPECT_EQ(-1, st);
    EXPECT_TRUE(log.contains("totallen is large:"));
}

TEST_F(DemuxTest, ARefusedOrFailedGetLeavesNothingAPutCanUse) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    struct Case {
        const char* what;
        std::function<void(uint32_t)> refuse;  // makes the next get answer other than 0
    };
    std::vector<Case> cases = {
        {"an SDK buffer longer than a block", [](uint32_t ts) { lqfake::SetTsBufferAnswerLength(ts, kDmxBlockSize + 1); }},
        {"an SDK failure", [](uint32_t) { lqfake::Fail("dmx_tsbuffer_get_ex", 0x21, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [cs, ts] = CreateTs();
        ASSERT_EQ(0, cs);
        int32_t st = -99;
        dmx->DmxTsbufferGetEx(ts, 4096, 0, [&](int32_t s, const MediaBuffer&, int32_t) { st = s; });
        ASSERT_EQ(0, st);
        c.refuse(ts);
        dmx->DmxTsbufferGetEx(ts, 4096, 0, [&](int32_t s, const MediaBuffer&, int32_t) { st = s; });
        ASSERT_NE(0, st);
        lqfake::ClearCalls();
        EXPECT_EQ(-1, int32_t(dmx->DmxTsbufferPut(ts, 4096)));
        EXPECT_EQ(0u, lqfake::Count("dmx_tsbuffer_put"));
        EXPECT_EQ(0u, dmx->TsSlotForTest(0).bufAddress);
        EXPECT_EQ(0u, dmx->TsSlotForTest(0).bufLength);
        // A get that succeeds again is what a put uses.
        lqfake::SetTsBufferAnswerLength(ts, 0);
        dmx->DmxTsbufferGetEx(ts, 4096, 0, [&](int32_t s, const MediaBuffer&, int32_t) { st = s; });
        ASSERT_EQ(0, st);
        EXPECT_EQ(0, int32_t(dmx->DmxTsbufferPut(ts, 4096)));
        EXPECT_EQ(0, int32_t(dmx->DmxTsbufferDestroy(ts)));
    }
}

std::atomic<int> gTsWaits{0};
void CountTsWait() { ++gTsWaits; }

TEST_F(DemuxTest, ADestroyWaitsForAPutOfTheSameBuffer) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    YqmediahalDemux::SetTsWaitHookForTest(&CountTsWait);
    // Init frees the slot but the SDK keeps the buffer: the destroy still waits for the put.
    for (bool initFirst : {false, true}) {
        SCOPED_TRACE(initFirst ? "init, then destroy" : "destroy");
        gTsWaits = 0;
        lqfake::ClearCalls();
        const std::pair<int32_t, uint32_t> created = CreateTs(0);
        ASSERT_EQ(0, created.first);
        const uint32_t ts = created.second;   // a plain name: lambdas below capture it
        std::pair<int32_t, MediaBuffer> got{-99, {}};
        dmx->DmxTsbufferGetEx(ts, 4096, 0, [&](int32_t s, const MediaBuffer& b, int32_t) { got = {s, b}; });
        ASSERT_EQ(0, got.first);
        Write(got.second.data, Pattern(4096, 5));
        GatedMappings gate;
        gate.Arm();
        int32_t put = -99, destroyed = -99;
        std::atomic<bool> destroyDone{false};
        std::thread putter([&] { put = dmx->DmxTsbufferPut(ts, 4096); });
        ASSERT_TRUE(gate.WaitHeld());  // the put is about to copy into the SDK buffer
        if (initFirst) ASSERT_EQ(0, int32_t(dmx->DmxInit()));
        std::thread destroyer([&] {
            destroyed = dmx->DmxTsbufferDestroy(ts);
            destroyDone = true;
        });
        // The destroy either waits for the put or (unguarded) frees the SDK buffer under it.
        ASSERT_TRUE(Eventually([&] { return gTsWaits.load() > 0 || destroyDone.load(); }));
        EXPECT_FALSE(destroyDone.load());
        gate.Open();
        putter.join();
        destroyer.join();
        EXPECT_EQ(0, put);
        EXPECT_EQ(0, destroyed);
        std::vector<std::string> order;
        for (const lqfake::Call& c : lqfake::Calls()) {
            if (c.fn == "dmx_tsbuffer_put" || c.fn == "dmx_tsbuffer_destroy") order.push_back(c.fn);
        }
        EXPECT_EQ((std::vector<std::string>{"dmx_tsbuffer_put", "dmx_tsbuffer_destroy"}), order);
        EXPECT_EQ(mh::implementation::kDmxFreeSlot, dmx->TsSlotForTest(0).handle);
    }
    YqmediahalDemux::SetTsWaitHookForTest(nullptr);
}

TEST_F(DemuxTest, FilterRegionsMustFitTheMemory) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    std::pair<int32_t, uint32_t> r{0, 0};
    sp<mh::IYqmediahalDemux> keep = dmx;
    // Any allocated block serves as client memory here.
    hidl_memory mem;
    sp<::android::hidl::allocator::V1_0::IAllocator> alloc =
        ::android::hidl::allocator::V1_0::IAllocator::getService("ashmem");
    ASSERT_NE(nullptr, alloc.get());
    // The memory passed to the callback lasts only as long as the callback, so it is copied out.
    alloc->allocate(64, [&](bool ok, const hidl_memory& m) { if (ok) mem = m; });
    DmxFilterDataServer f{};
    f.attr0 = 1;
    f.attr1 = 2;
    f.len0 = 40;
    // 40 + 30 is 70 and exceeds the 64-byte memory. With 24 the sum is exactly 64, which is
    // accepted.
    f.len2 = 30;
    f.data = mem;
    dmx->DmxChannelAddFilter(0x5000, f, [&](int32_t s, uint32_t h) { r = {s, h}; });
    EXPECT_EQ(std::make_pair(-1, 0u), r);
    EXPECT_TRUE(log.contains("totalsize is err, size:64"));
    f.len2 = 24;
    dmx->DmxChannelAddFilter(0x5000, f, [&](int32_t s, uint32_t h) { r = {s, h}; });
    EXPECT_EQ(0, r.first);
    EXPECT_NE(0u, r.second);
    // The sum would be 16 in 32 bits and seem to fit, so it must be made wider. This one goes
    // through DmxChannelSetFilter, which needs the same check as adding a filter.
    f.len0 = 0xFFFFFFF0u;  // wraps in 32 bits
    f.len2 = 0x20;
    EXPECT_EQ(-1, int32_t(dmx->DmxChannelSetFilter(0x5000, r.second, f)));
}

TEST_F(DemuxTest, AReleaseDuringAGetFindsNoHalfFilledSlot) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    GatedMappings gate;
    lqfake::QueuePackets(0x5000, {Pattern(30, 1), Pattern(40, 2)});
    gate.Arm();
    std::pair<int32_t, TsChannelData> got{-99, {}};
    std::thread getter([&] { got = GetBuf(0x5000, 2); });
    ASSERT_TRUE(gate.WaitHeld());  // the get holds its slot and has stored nothing yet
    EXPECT_EQ(-1, int32_t(dmx->DmxChannelReleaseBuf(0x5000, 2)));
    gate.Open();
    getter.join();
    ASSERT_EQ(0, got.first);
    EXPECT_EQ(2u, got.second.packetCount);
    EXPECT_EQ(0x5000u, dmx->ChannelSlotForTest(0).owner);
    EXPECT_NE(nullptr, dmx->ChannelSlotForTest(0).packets);
    EXPECT_EQ(2u, lqfake::HeldPackets(0x5000));
    // The finished slot is the release's.
    EXPECT_EQ(0, int32_t(dmx->DmxChannelReleaseBuf(0x5000, 2)));
    EXPECT_EQ(0u, lqfake::HeldPackets(0x5000));
    EXPECT_EQ(mh::implementation::kDmxFreeSlot, dmx->ChannelSlotForTest(0).owner);
}

TEST_F(DemuxTest, InitDuringAGetLeavesTheSlotToTheGet) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    GatedMappings gate;
    lqfake::QueuePackets(0x5000, {Pattern(30, 1)});
    gate.Arm();
    std::pair<int32_t, TsChannelData> got{-99, {}};
    std::thread getter([&] { got = GetBuf(0x5000, 1); });
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    lqfake::QueuePackets(0x5001, {Pattern(10, 3)});
    EXPECT_EQ(0, GetBuf(0x5001, 1).first);  // another block: slot 0 is still being filled
    EXPECT_EQ(0x5001u, dmx->ChannelSlotForTest(1).owner);
    gate.Open();
    getter.join();
    ASSERT_EQ(0, got.first);
    EXPECT_EQ(0x5000u, dmx->ChannelSlotForTest(0).owner);
    EXPECT_EQ(0, int32_t(dmx->DmxChannelReleaseBuf(0x5000, 1)));
    EXPECT_EQ(0u, lqfake::HeldPackets(0x5000));
}

// A get whose slot init freed while the SDK answered, and which another buffer now owns, leaves
// that buffer's block as its client wrote it.
TEST_F(DemuxTest, AStaleGetLeavesTheBlockOfTheSlotsNewBufferAlone) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    const std::pair<int32_t, uint32_t> createdA = CreateTs(0);
    ASSERT_EQ(0, createdA.first);
    const uint32_t a = createdA.second;
    GatedMappings gate;
    gate.Arm();
    int32_t staleStatus = -99;
    std::thread getter([&] {
        dmx->DmxTsbufferGetEx(a, 4096, 0, [&](int32_t s, const MediaBuffer&, int32_t) { staleStatus = s; });
    });
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    auto [cb, b] = CreateTs(0);
    ASSERT_EQ(0, cb);
    ASSERT_EQ(b, dmx->TsSlotForTest(0).handle);
    std::pair<int32_t, MediaBuffer> got{-99, {}};
    dmx->DmxTsbufferGetEx(b, 4096, 0, [&](int32_t s, const MediaBuffer& m, int32_t) { got = {s, m}; });
    ASSERT_EQ(0, got.first);
    Write(got.second.data, Pattern(4096, 9));
    gate.Open();
    getter.join();
    EXPECT_NE(0, staleStatus);
    EXPECT_EQ(0, int32_t(dmx->DmxTsbufferPut(b, 4096)));
    EXPECT_EQ(Pattern(4096, 9), lqfake::TsBufferPut(b));
}

// Each thread holds at most one slot at a time, so four threads can't use up the ten, and a slot
// handed to two of them would be the visible error.
TEST_F(DemuxTest, RacingGetsNeverShareASlot) {
    ASSERT_EQ(0, int32_t(dmx->DmxInit()));
    constexpr int kThreads = 4, kRounds = 100;
    for (int t = 0; t < kThreads; ++t) {
        lqfake::QueuePackets(0x5100 + t, std::vector<std::vector<uint8_t>>(kRounds, std::vector<uint8_t>(16, uint8_t(t))));
        QV_DMX_ESFRAME_S info{};
        for (int i = 0; i < kRounds; ++i) lqfake::QueueEsFrame(0x6100 + t, std::vector<uint8_t>(16, uint8_t(t)), info);
    }
    std::atomic<int> shared{0};
    // Counts the slots recorded under one owner. If two threads were given the same slot, the
    // later owner would overwrite the earlier, whose count would drop from 1 to 0.
    auto owned = [&](uint32_t owner) {
        int n = 0;
        for (int i = 0; i < kDmxBlocks; ++i) n += dmx->ChannelSlotForTest(i).owner == owner;
        return n;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (GetBuf(0x5100 + t, 1).first == 0) {
                    // Checked between get and release, while this thread must own exactly one
                    // slot. Mismatches are tallied in an atomic and asserted after the threads
                    // have joined.
                    if (owned(0x5100 + t) != 1) ++shared;
                    dmx->DmxChannelReleaseBuf(0x5100 + t, 1);
                }
                if (GetFrame(0x6100 + t).first == 0) {
                    if (owned(0x6100 + t) != 1) ++shared;
                    dmx->DmxAvfilterReleaseEsframe(0x6100 + t, DmxEsframeInfoServer{});
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, shared.load());
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0u, lqfake::HeldPackets(0x5100 + t));
}

}  // namespace
}  // namespace mhtest
