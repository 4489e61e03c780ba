// The cast ring on its own: the write and read rules at their edges, hostile headers, and a
// writer and a reader running at once, as threads and as two processes over shared memory.
#include "yqaudio/cast_ring.h"

#include <cutils/ashmem.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "yqtest/logcapture.h"

using namespace yqaudio;

namespace {

constexpr const char* kTag = "RingTest";

// A ring block in ordinary memory, cleared and initialised but not marked as started. Tests that
// push must call cast_markstarted first.
struct Block {
    // Canaries on both sides of the block show any write outside it.
    static constexpr size_t kGuard = 4096;
    // Initialised before the constructor body runs, so the body can clear the block in the middle
    // and leave 0xA5 on both sides.
    std::vector<uint8_t> storage = std::vector<uint8_t>(kGuard + kCastRingBlockSize + kGuard, 0xA5);
    Block() {
        memset(block(), 0, kCastRingBlockSize);
        cast_initblock(block());
    }
    uint8_t* block() { return storage.data() + kGuard; }
    AudioBufferAttr* header() { return reinterpret_cast<AudioBufferAttr*>(block()); }
    uint8_t* data() { return block() + kCastRingHeaderSize; }
    // Walks inward from both ends at once, so one loop covers the front and the back guard.
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (storage[i] != 0xA5 || storage[storage.size() - 1 - i] != 0xA5) return false;
        return true;
    }
};

// Neighbouring bytes differ by 7, so a shifted or repeated byte shows: seed 9 gives 9, 16, 23. The
// sequence repeats after 256 bytes.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

TEST(CastRing, HeaderLayout) {
    // The data area takes 65536 bytes, which leaves 20 for the header in front of it.
    EXPECT_EQ(65556u, kCastRingBlockSize);
    Block b;
    EXPECT_EQ(0x10000u, b.header()->u32Size);
    // Zero means not started; cast_pushdata refuses the block until cast_markstarted changes this
    // word.
    EXPECT_EQ(0u, b.header()->pu8Buffer);
}

// The write rule at its edges: starting positions, frame size, what happens to w and where the
// bytes land.
TEST(CastRing, WriteEdges) {
    struct Case {
        const char* name;
        uint32_t r, w, n;
        RingStatus status;
        uint32_t wAfter;
        const char* log;
    };
    // Free space is the distance from w forward to r, or the whole 65536 when they are equal. A
    // frame must be strictly smaller: with r 100 and w 50, 49 bytes fit, but 50 would bring w onto
    // r and make a full ring look empty. In the wrapping case 4 bytes from 65535 land at 65535, 0,
    // 1 and 2, so w ends at 3.
    const Case cases[] = {
        {"empty ring takes a frame", 0, 0, 2048, RingStatus::kOk, 2048, nullptr},
        {"wraps byte by byte", 10, 65535, 4, RingStatus::kOk, 3, nullptr},
        {"free equal to frame is dropped", 100, 50, 50, RingStatus::kNoRoom, 50,
         "cast_pushdata: not enough free buffer space, need(50), free(50)"},
        {"one byte less fits", 100, 50, 49, RingStatus::kOk, 99, nullptr},
        {"full ring drops everything", 0, 65535, 1, RingStatus::kNoRoom, 65535,
         "cast_pushdata: not enough free buffer space, need(1), free(1)"},
        {"read position out of range", 65536, 0, 4, RingStatus::kBadReadPos, 0,
         "cast_pushdata: u32ReadPos(65536) is over max buffer size(65536)"},
        {"write position out of range", 0, 70000, 4, RingStatus::kBadWritePos, 70000,
         "cast_pushdata: u32WritePos(70000) is over max buffer size(65536)"},
        {"frame larger than the ring", 0, 0, 65536, RingStatus::kNoRoom, 0,
         "cast_pushdata: not enough free buffer space, need(65536), free(65536)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture and block for each case, so a message or position from one cannot satisfy
        // the next.
        yqtest::LogCapture log;
        Block b;
        cast_markstarted(b.block());
        // Set by hand after the start, which lets a case begin from positions that normal pushes
        // would not reach, such as 70000.
        b.header()->u32ReadPos = c.r;
        b.header()->u32WritePos = c.w;
        std::vector<uint8_t> frame = Pattern(c.n, 0x31);
        EXPECT_EQ(c.status, cast_pushdata(b.block(), frame.data(), c.n, kTag));
        EXPECT_EQ(c.wAfter, b.header()->u32WritePos);
        // The writer must leave the read position alone in every case, refused or not.
        EXPECT_EQ(c.r, b.header()->u32ReadPos);
        if (c.log) {
            EXPECT_TRUE(log.has(c.log, kTag)) << log.dump();
        }
        if (c.status == RingStatus::kOk) {
            for (uint32_t i = 0; i < c.n; ++i)
                ASSERT_EQ(frame[i], b.data()[(c.w + i) % kCastRingDataSize]) << i;
        }
        EXPECT_TRUE(b.guardsIntact());
    }
}

// Without the started mark a push must change neither the position nor the data, and must say so
// in the log.
TEST(CastRing, UnstartedBlockIsNeverWritten) {
    yqtest::LogCapture log;
    Block b;
    std::vector<uint8_t> frame = Pattern(16, 1);
    EXPECT_EQ(RingStatus::kNotStarted, cast_pushdata(b.block(), frame.data(), 16, kTag));
    EXPECT_TRUE(log.has("cast_pushdata: pu8Buffer is null ptr", kTag));
    EXPECT_EQ(0u, b.header()->u32WritePos);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(0, b.data()[i]);
}

TEST(CastRing, ReadEdges) {
    yqtest::LogCapture log;
    Block b;
    cast_markstarted(b.block());
    std::vector<uint8_t> frame = Pattern(1000, 9);
    ASSERT_EQ(RingStatus::kOk, cast_pushdata(b.block(), frame.data(), 1000, kTag));
    // Filler that shows where the read stopped: byte 1000 must still be 0xEE although 4096 were
    // asked for.
    std::vector<uint8_t> out(4096, 0xEE);
    EXPECT_EQ(1000, cast_getdata(b.block(), out.data(), 4096, kTag));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), out.begin()));
    EXPECT_EQ(0xEE, out[1000]);  // nothing past what was read
    EXPECT_EQ(b.header()->u32WritePos, b.header()->u32ReadPos);
    // Equal positions mean empty, and an empty ring gives 0, not an error.
    EXPECT_EQ(0, cast_getdata(b.block(), out.data(), 4096, kTag));

    // A read across the end of the area, and a short read that leaves the rest.
    b.header()->u32ReadPos = 65530;
    // With both positions at 65530 the ring is empty and 12 bytes wrap: six go to 65530 to 65535
    // and six to 0 to 5. Reading 5 moves r to 65535, and the remaining 7 take it round to 6.
    b.header()->u32WritePos = 65530;
    ASSERT_EQ(RingStatus::kOk, cast_pushdata(b.block(), frame.data(), 12, kTag));
    EXPECT_EQ(5, cast_getdata(b.block(), out.data(), 5, kTag));
    EXPECT_EQ(65535u, b.header()->u32ReadPos);
    EXPECT_EQ(7, cast_getdata(b.block(), out.data() + 5, 100, kTag));
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 12, out.begin()));
    EXPECT_EQ(6u, b.header()->u32ReadPos);

    // Positions out of range: nothing delivered, nothing repaired.
    b.header()->u32ReadPos = 65536;
    // Bad input gives -1, which a reader can tell from the 0 of an empty ring.
    EXPECT_EQ(-1, cast_getdata(b.block(), out.data(), 10, kTag));
    EXPECT_TRUE(log.has("cast_getdata 154 Invalid readpos 65536", kTag));
    EXPECT_EQ(65536u, b.header()->u32ReadPos);
    b.header()->u32ReadPos = 0;
    b.header()->u32WritePos = 0xFFFFFFFF;
    EXPECT_EQ(-1, cast_getdata(b.block(), out.data(), 10, kTag));
    // The position is logged as a signed number, so 0xFFFFFFFF appears as -1. The matched text
    // includes the number after the function name, so a change to the message breaks this check.
    EXPECT_TRUE(log.has("cast_getdata 159 Invalid writepos -1", kTag));
    EXPECT_EQ(-1, cast_getdata(nullptr, out.data(), 10, kTag));
    EXPECT_TRUE(log.has("cast_getdata 147 Null buffer pointer.", kTag));
}

// Whatever a hostile reader puts in the header, the writer stays inside its own block.
TEST(CastRing, HostileHeaderNeverMovesTheWriterOutside) {
    // One block serves all 245 combinations of size, read and write position, so a stray write in
    // any of them still shows in the guards at the end.
    Block b;
    cast_markstarted(b.block());
    std::vector<uint8_t> frame = Pattern(30000, 3);
    const uint32_t positions[] = {0, 1, 65535, 65536, 0x20000, 0xFFFFFFFF, 40000};
    for (uint32_t size : {0u, 1u, 0x10000u, 0x20000u, 0xFFFFFFFFu}) {
        for (uint32_t r : positions) {
            for (uint32_t w : positions) {
                b.header()->u32Size = size;
                b.header()->pu8Buffer = 0xDEAD0000;  // a rewritten address word is only a marker
                b.header()->u32ReadPos = r;
                b.header()->u32WritePos = w;
                cast_pushdata(b.block(), frame.data(), static_cast<uint32_t>(frame.size()), kTag);
                const uint32_t wAfter = b.header()->u32WritePos;
                // Either the push was refused and w stays as given, even out of range, or it moved
                // to a valid place: r and w at 40000 with 30000 bytes end at 70000 - 65536 = 4464.
                EXPECT_TRUE(wAfter == w || wAfter < kCastRingDataSize);
                uint8_t out[64];
                cast_getdata(b.block(), out, sizeof(out), kTag);
                // Set once more so that the reset, too, meets the odd size.
                b.header()->u32Size = size;
                cast_resetdata(b.block());
            }
        }
    }
    EXPECT_TRUE(b.guardsIntact());
}

TEST(CastRing, ResetEmptiesAndClears) {
    Block b;
    cast_markstarted(b.block());
    std::vector<uint8_t> frame = Pattern(3000, 5);
    ASSERT_EQ(RingStatus::kOk, cast_pushdata(b.block(), frame.data(), 3000, kTag));
    cast_resetdata(b.block());
    EXPECT_EQ(0u, b.header()->u32WritePos);
    EXPECT_EQ(0u, b.header()->u32ReadPos);
    for (uint32_t i = 0; i < kCastRingDataSize; ++i) ASSERT_EQ(0, b.data()[i]);
    // The started mark survives a reset, so a running writer can go on pushing without a new
    // start.
    EXPECT_NE(0u, b.header()->pu8Buffer);
}

// ---- writer and reader at once

constexpr uint32_t kFrame = 2048;
// 6000 frames of 2048 bytes are 12288000 bytes, 187.5 times the data area, so the ring wraps many
// times.
constexpr uint32_t kFrames = 6000;

// Frame k: its sequence number, then bytes that depend on it and their position.
void MakeFrame(uint32_t seq, uint8_t* f) {
    // The number identifies the frame; the remaining bytes let the reader rebuild it and notice
    // one mixed from two frames.
    memcpy(f, &seq, 4);
    for (uint32_t i = 4; i < kFrame; ++i) f[i] = static_cast<uint8_t>(seq * 31 + i);
}

// Laid over shared memory in the two-process test, so it holds plain data and atomics and no
// pointers. The block is aligned for the header's 32-bit words.
struct Shared {
    std::atomic<uint32_t> done;
    std::atomic<uint32_t> pushed;
    uint8_t dropped[kFrames];  // written by the writer before `done`
    alignas(8) uint8_t block[kCastRingBlockSize];
};

void RunWriter(Shared* s) {
    uint8_t f[kFrame];
    for (uint32_t seq = 0; seq < kFrames; ++seq) {
        MakeFrame(seq, f);
        // A frame that does not fit is noted and not retried, so gaps are normal and the reader
        // can check each against this list.
        s->dropped[seq] = cast_pushdata(s->block, f, kFrame, kTag) != RingStatus::kOk;
        s->pushed.store(seq + 1, std::memory_order_release);
        // Lets the reader run now and then; otherwise a writer on a busy machine could drop long
        // stretches.
        if (seq % 64 == 0) std::this_thread::yield();
    }
    // The release store pairs with the reader's acquire load: a reader that sees 1 also sees the
    // whole dropped array and the last push.
    s->done.store(1, std::memory_order_release);
}

// Reads with varying request sizes until the writer is done and the ring is empty, and checks
// that the stream is whole frames in rising order whose only gaps are the dropped frames.
void RunReaderAndCheck(Shared* s) {
    std::vector<uint8_t> stream;
    stream.reserve(kFrames * kFrame);
    // Sized for the largest request, 4429 bytes. Sizes such as 1 and 333 make reads end inside a
    // frame, so joins between reads are tested too.
    uint8_t buf[4096 + 333];
    const uint32_t sizes[] = {4096, 333, 4096 + 333, 1, 2048, 1500};
    uint32_t i = 0;
    for (;;) {
        // Must be read before the ring. If it were read after an empty result, the writer could
        // push its last frames and finish in between, and the loop would end without them.
        bool wasDone = s->done.load(std::memory_order_acquire) != 0;
        int32_t got = cast_getdata(s->block, buf, sizes[i++ % 6], kTag);
        ASSERT_GE(got, 0);
        stream.insert(stream.end(), buf, buf + got);
        if (got == 0 && wasDone) break;
        if (got == 0) std::this_thread::yield();
    }
    // Pushes are all or nothing, so once the ring is drained no part of a frame may be left over.
    ASSERT_EQ(0u, stream.size() % kFrame);
    uint32_t expect = 0;
    uint8_t f[kFrame];
    size_t received = 0;
    for (size_t off = 0; off < stream.size(); off += kFrame) {
        uint32_t seq;
        memcpy(&seq, &stream[off], 4);
        // Walks over a gap: if frames 0, 1 and 4 arrive, expect is 2 on reaching 4, and frames 2
        // and 3 must be marked dropped. A repeated or earlier number skips the loop and fails the
        // comparison after it.
        while (expect < seq) {
            ASSERT_TRUE(s->dropped[expect]) << "frame " << expect << " lost without a drop";
            ++expect;
        }
        ASSERT_EQ(expect, seq);
        ASSERT_FALSE(s->dropped[seq]);
        MakeFrame(seq, f);
        ASSERT_EQ(0, memcmp(f, &stream[off], kFrame)) << "frame " << seq << " torn";
        ++expect;
        ++received;
    }
    // Frames missing after the last one received must be drops as well.
    for (; expect < kFrames; ++expect) ASSERT_TRUE(s->dropped[expect]);
    // Without this, a run in which every frame was dropped would pass.
    EXPECT_GT(received, 0u);
}

// Runs before the writer exists, so plain writes suffice. The block is initialised before it is
// marked, because initialising leaves the started mark at zero.
void InitShared(Shared* s) {
    s->done = 0;
    s->pushed = 0;
    memset(s->dropped, 0, sizeof(s->dropped));
    memset(s->block, 0, sizeof(s->block));
    cast_initblock(s->block);
    cast_markstarted(s->block);
}

TEST(CastRingStress, Threads) {
    auto s = std::make_unique<Shared>();
    InitShared(s.get());
    std::thread writer(RunWriter, s.get());
    // The reader stays on the test's own thread, and its failed assertions only return from the
    // helper, so the join below is still reached.
    RunReaderAndCheck(s.get());
    writer.join();
}

TEST(CastRingStress, TwoProcessesOverSharedMemory) {
    int fd = ashmem_create_region("cast_ring_test", sizeof(Shared));
    ASSERT_GE(fd, 0);
    void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(MAP_FAILED, p);
    // Placement new starts the object's lifetime in the mapping without allocating. It must be
    // followed by InitShared, and both must precede the fork so that the child finds a ready ring.
    Shared* s = new (p) Shared;
    InitShared(s);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The writer maps the block on its own, as the audio HAL does.
        void* mine = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The child leaves with _exit so that it does not run the parent's exit handlers or the
        // rest of the tests. Status 2 makes the parent's check of the exit status fail.
        if (mine == MAP_FAILED) _exit(2);
        RunWriter(static_cast<Shared*>(mine));
        _exit(0);
    }
    RunReaderAndCheck(s);
    int status = 0;
    // Collects the child before the mapping is removed; the status shows whether the writer
    // reached its normal end.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    munmap(p, sizeof(Shared));
    close(fd);
}

}  // namespace
