// The AV player sub-service: its table, codec context buffers, injection, events and the
// client callback.
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace mhtest {
namespace {

using mh::EsData;
using mh::EsFrameInfo;
using mh::MultiEsData;

// Copies with memcpy because a byte vector promises no alignment for a uint32_t read. The offset
// isn't checked, so off + 4 must not pass the end of rec.
uint32_t WordAt(const std::vector<uint8_t>& rec, size_t off) {
    uint32_t v;
    memcpy(&v, rec.data() + off, 4);
    return v;
}

// A pid that no process has (a child that has been reaped).
pid_t DeadPid() {
    // The child leaves through _exit, which runs none of the exit handlers and flushes none of the
    // stdio buffers it inherited from the test process.
    pid_t p = fork();
    if (p == 0) _exit(0);
    // Until it is waited for, an exited child stays a zombie and its pid still counts as existing,
    // so the pid is dead only after this call.
    waitpid(p, nullptr, 0);
    return p;
}

using AvTest = AvFixture;

// The loop fills the whole table, and the 50 SDK calls expected afterwards are the loop's own. The
// create that follows finds no row and must not add a call, because a handle made by the SDK would
// then have no row to be kept in.
TEST_F(AvTest, FullTableRefusesWithoutCallingTheSdk) {
    for (int i = 0; i < mh::implementation::kAvRows; ++i) {
        int32_t st = -1;
        EXPECT_NE(0u, Create(&st));
        EXPECT_EQ(0, st);
    }
    // st starts from the opposite of the expected answer, 0 here and -1 in the loop, so a callback
    // that never ran can't pass for a correct one.
    int32_t st = 0;
    EXPECT_EQ(0u, Create(&st));
    EXPECT_EQ(-1, st);
    EXPECT_EQ(50u, lqfake::Count("av_create"));
    EXPECT_TRUE(log.contains("] create too many av hadle"));
}

TEST_F(AvTest, FailedCreateLeavesTheRowFree) {
    // One failure is armed, so the first create hands the SDK's 0x55 through and the second
    // succeeds. Row 0 must show neither handle nor pid in between, and the second create landing
    // in row 0 again proves that it was free.
    lqfake::Fail("av_create", 0x55, 1);
    int32_t st = 0;
    Create(&st);
    EXPECT_EQ(0x55, st);
    EXPECT_EQ(0u, av->RowForTest(0).avHandle);
    EXPECT_EQ(0, av->RowForTest(0).clientPid);
    uint32_t h = Create(&st);
    EXPECT_EQ(h, av->RowForTest(0).avHandle);
    EXPECT_EQ(getpid(), av->RowForTest(0).clientPid);
}

// Each case sends one operation a record of a chosen length. A record shorter than the structure
// must be turned away before the SDK sees it, since the SDK would read past the end of the vector.
TEST_F(AvTest, ShortRecordsAreRefusedBeforeTheSdk) {
    uint32_t h = Create();
    struct Case {
        const char* op;
        std::function<int32_t(size_t)> call;
        // The shortest length that gets through to the SDK.
        size_t need;
    };
    std::vector<Case> cases = {
        {"av_create", [&](size_t n) { int32_t s = 0; av->AvCreate(Bytes(n), [&](int32_t v, uint32_t) { s = v; }); return s; },
         sizeof(QV_AV_CREATE_ATTR_S)},
        {"av_set_metadata_info", [&](size_t n) { return int32_t(av->AvSetMetadataInfo(h, Bytes(n))); },
         sizeof(QV_AV_METADATA_INFO_S)},
        {"av_injecter_open", [&](size_t n) { int32_t s = 0; av->AvInjecterOpen(Bytes(n), [&](int32_t v, uint32_t) { s = v; }); return s; },
         sizeof(QV_AV_INJECTER_ATTR_S)},
        {"av_set_attr", [&](size_t n) { return int32_t(av->AvSetAttr(h, 7, Bytes(n))); }, sizeof(QV_AV_LOW_DELAY_ATTR_S)},
        {"av_acquire_user_buf", [&](size_t n) { return int32_t(av->AvAcquireUserBuf(h, Bytes(n), 1)); },
         sizeof(QV_AV_USER_BUF_S)},
        {"av_release_user_buf", [&](size_t n) { return int32_t(av->AvReleaseUserBuf(h, Bytes(n), 1)); },
         sizeof(QV_AV_USER_BUF_S)},
        {"av_release_frame", [&](size_t n) { return int32_t(av->AvReleaseFrame(h, 1, Bytes(n))); }, 416},
        {"av_sync_frame", [&](size_t n) {
             // AvSyncFrame takes two records, so it has two cases: this one keeps the first whole
             // at 416 bytes and varies the second, and the next does the reverse.
             int32_t s = 0; size_t got = 0;
             av->AvSyncFrame(h, Bytes(416), Bytes(n), [&](int32_t v, const hidl_vec<uint8_t>& r) { s = v; got = r.size(); });
             // With 12 bytes given the answer record is 12 bytes long; with 0 or 11 the call is
             // refused and the answer is a single byte, not an empty vector.
             EXPECT_EQ(n >= 12 ? 12u : 1u, got);
             return s; }, 12},
        {"av_sync_frame", [&](size_t n) {
             int32_t s = 0;
             av->AvSyncFrame(h, Bytes(n), Bytes(12), [&](int32_t v, const hidl_vec<uint8_t>&) { s = v; });
             return s; }, 416},
        {"av_evt_config", [&](size_t n) { return int32_t(av->AvEvtConfig(h, Bytes(n))); }, 4},
        {"av_invoke", [&](size_t n) { return int32_t(av->AvInvokeSetStartRenderPos(h, 3, Bytes(n))); }, 8},
    };
    for (const Case& c : cases) {
        // Tries nothing at all and one byte too few. For a 416-byte record that is 0 and 415, both
        // refused, while 416 below must reach the SDK.
        for (size_t n : {size_t{0}, c.need - 1}) {
            lqfake::ClearCalls();
            EXPECT_EQ(-1, c.call(n)) << c.op << " with " << n << " bytes";
            EXPECT_EQ(0u, lqfake::Count(c.op)) << c.op << " with " << n << " bytes";
        }
        lqfake::ClearCalls();
        // The status is ignored here: what matters is that a record of the exact length causes one
        // SDK call.
        c.call(c.need);
        EXPECT_EQ(1u, lqfake::Count(c.op)) << c.op << " with the whole record";
    }
}

TEST_F(AvTest, ArgumentChecksAndAbsentOperation) {
    uint32_t h = Create();
    EXPECT_EQ(-1, int32_t(av->AvSetBufMode(h, 2)));
    EXPECT_TRUE(log.contains("eBufMode is invalid:2"));
    EXPECT_EQ(0, int32_t(av->AvSetBufMode(h, 1)));
    // One call after two attempts shows that mode 2 was stopped before the SDK and mode 1 was
    // passed on.
    EXPECT_EQ(1u, lqfake::Count("av_set_buf_mode"));
    EXPECT_EQ(-1, int32_t(av->AvSetAttr(h, 5, Bytes(8))));
    EXPECT_TRUE(log.contains("unsupport av_set_attr enAttrID:5"));
    // Takes the operation out of an otherwise present table. Attribute 7 passes the id check that
    // stops 5, so the call gets as far as the empty entry, which must be answered with -1 and not
    // called through.
    lqfake::RemoveOp(lqfake::DevTable::Av, 27);
    EXPECT_EQ(-1, int32_t(av->AvSetAttr(h, 7, Bytes(8))));
    EXPECT_TRUE(log.has("av_set_attr is NULL"));
    EXPECT_EQ(0u, lqfake::Count("av_set_attr"));
}

TEST(AvNoTable, EveryAnswerIsMinusOneWithItsPresets) {
    lqfake::Reset();
    // The table has to be absent before the device is built, because the constructor looks it up:
    // its failure message is expected right after construction. The log capture starts before the
    // constructor for the same reason.
    lqfake::SetTableAbsent(lqfake::DevTable::Av, true);
    yqtest::LogCapture log;
    sp<YqmediahalAVdevice> av = new YqmediahalAVdevice();
    EXPECT_TRUE(log.contains("] getAVDevice failed"));
    int32_t st = 0;
    uint32_t h = 1;
    av->AvCreate(Bytes(16), [&](int32_t s, uint32_t v) { st = s; h = v; });
    EXPECT_EQ(-1, st);
    EXPECT_EQ(0u, h);
    std::tuple<int32_t, uint32_t, uint32_t, uint32_t> fc;
    // On failure this call echoes the two values it was given, 5 and 6, and sets the third to 0.
    av->AvFormatChange(1, 5, 6, [&](int32_t s, uint32_t a, uint32_t b, uint32_t c) { fc = {s, a, b, c}; });
    EXPECT_EQ(std::make_tuple(-1, 5u, 6u, 0u), fc);
    // The tuple starts with values that differ from the expected ones in all three places, so each
    // must have been written by the callback.
    std::tuple<int32_t, uint64_t, int32_t> fb{0, 1, 1};
    av->AvInjectGetFreebuf(1, 10, [&](int32_t s, uint64_t a, int32_t e) { fb = {s, a, e}; });
    EXPECT_EQ(std::make_tuple(-1, uint64_t{0}, 0), fb);
    hidl_vec<uint8_t> rec;
    av->AvGetStatus(1, [&](int32_t s, const hidl_vec<uint8_t>& r) { st = s; rec = r; });
    EXPECT_EQ(-1, st);
    // A failed read answers with a record of one zero byte. The size is asserted first because the
    // next line indexes the vector.
    ASSERT_EQ(1u, rec.size());
    EXPECT_EQ(0, rec[0]);
    EXPECT_EQ(-1, int32_t(av->AvStart(1)));
    EXPECT_TRUE(log.contains("] pstDevice_av is NULL"));
    // AvEvtConfig words its message differently from AvStart, with null in small letters, so the
    // two expectations aren't interchangeable.
    EXPECT_EQ(-1, int32_t(av->AvEvtConfig(1, Word(2))));
    EXPECT_TRUE(log.has("pstDevice_av is null"));
}

TEST_F(AvTest, GetConfigHidesTheAddressWords) {
    uint32_t h = Create();
    QV_AV_ATTR_S attr;
    // With every byte set to 0xAB, a word that comes back as 0 was cleared on the way out and one
    // that comes back as 0xABABABAB was left alone.
    memset(&attr, 0xAB, sizeof(attr));
    lqfake::SetAvAttr(h, attr);
    int32_t st = -1;
    std::vector<uint8_t> rec;
    av->AvGetConfig(h, [&](int32_t s, const hidl_vec<uint8_t>& r) { st = s; rec.assign(r.begin(), r.end()); });
    EXPECT_EQ(0, st);
    ASSERT_EQ(592u, rec.size());
    // In the layout that AvSetConfig writes, 32 is the address of buffer 1, 36 and 80 are the
    // addresses of the two buffer pairs, and 28 is the length of buffer 1, cleared along with
    // them. The lengths at 40 and 84 survive. A client in another process could do nothing with
    // the addresses.
    for (size_t off : {28, 32, 36, 80}) EXPECT_EQ(0u, WordAt(rec, off)) << off;
    EXPECT_EQ(0xABABABABu, WordAt(rec, 40));
    EXPECT_EQ(0xABABABABu, WordAt(rec, 84));

    // When the SDK fails, its status goes through unchanged, but the record shrinks to one zero
    // byte, so a client must look at the status before it reads any offset.
    lqfake::Fail("av_get_config", 0x17, 1);
    av->AvGetConfig(h, [&](int32_t s, const hidl_vec<uint8_t>& r) { st = s; rec.assign(r.begin(), r.end()); });
    EXPECT_EQ(0x17, st);
    EXPECT_EQ(std::vector<uint8_t>{0}, rec);
}

// ---- codec context buffers

hidl_vec<uint8_t> Config(uint32_t len0, uint32_t len2, size_t size = 592) {
    // Builds a record that is zero but for two length words, len0 at offset 40 for buffer 0 and
    // len2 at offset 84 for buffer 2. A word is written only if it fits whole: bytes 40 to 43 need
    // a size of at least 44.
    hidl_vec<uint8_t> c;
    c.resize(size);
    memset(c.data(), 0, size);
    if (size >= 44) memcpy(&c[40], &len0, 4);
    if (size >= 88) memcpy(&c[84], &len2, 4);
    return c;
}

// Turn a hidl_vec into a std::vector so that the two can be compared. The second form takes the
// first n bytes and needs n to be no larger than the vector: V(e2, 5) is the first 5 of 8 bytes.
std::vector<uint8_t> V(const hidl_vec<uint8_t>& v) { return {v.begin(), v.end()}; }
std::vector<uint8_t> V(const hidl_vec<uint8_t>& v, size_t n) { return {v.begin(), v.begin() + n}; }

// The cases run in order on one handle, so each starts from the buffers the previous one left;
// adding or moving a case changes what the later ones must expect. Extra2 and extra4 fill buffers
// 0 and 2, cut to the length words, while extra1 and extra3 fill buffers 1 and 3 whole, and count
// only when their partner extra2 or extra4 is given.
TEST_F(AvTest, SetConfigWritesTheBuffersTheSdkReads) {
    uint32_t h = Create();
    const hidl_vec<uint8_t> e1 = Bytes(3, 10), e2 = Bytes(8, 20), e3 = Bytes(4, 30), e4 = Bytes(6, 40);
    const hidl_vec<uint8_t> none;
    using Bufs = std::array<std::vector<uint8_t>, 4>;
    struct Case {
        const char* name;
        uint32_t len0, len2;
        const hidl_vec<uint8_t>*x1, *x2, *x3, *x4;
        // The number of allocations let through before one fails. With 1, buffer 0 gets its memory
        // and buffer 1 doesn't, so the first allocation has to be given back.
        int allocSkip;  // -1: no allocation fails
        int32_t sdkFails;
        bool unknownHandle;
        int32_t status;
        bool sdkCalled;
        Bufs seen;      // what the SDK reads through the words (when called)
        Bufs row;       // what the row keeps afterwards
    };
    const Bufs empty{};
    // With lengths 5 and 6, buffer 0 is the first 5 of the 8 bytes in e2 and buffer 2 all 6 of e4.
    // Buffers 1 and 3 are e1 and e3 at their full 3 and 4 bytes.
    const Bufs all{V(e2, 5), V(e1), V(e4, 6), V(e3)};
    std::vector<Case> cases = {
        {"nothing yet, nothing given", 0, 0, &none, &none, &none, &none, -1, 0, false, 0, true, empty, empty},
        {"all four", 5, 6, &e1, &e2, &e3, &e4, -1, 0, false, 0, true, all, all},
        {"extra1 without extra2 keeps buffer 1", 0, 0, &e4, &none, &none, &none, -1, 0, false, 0, true, all, all},
        {"extra3 without extra4 keeps buffer 3", 0, 0, &none, &none, &e1, &none, -1, 0, false, 0, true, all, all},
        {"buffer 0 alone replaces only it", 2, 0, &none, &e4, &none, &none, -1, 0, false, 0, true,
         {V(e4, 2), V(e1), V(e4, 6), V(e3)}, {V(e4, 2), V(e1), V(e4, 6), V(e3)}},
        {"length word beyond extra2", 9, 0, &e1, &e2, &none, &none, -1, 0, false, -1, false, {},
         {V(e4, 2), V(e1), V(e4, 6), V(e3)}},
        {"length word beyond extra4", 0, 7, &none, &none, &e3, &e4, -1, 0, false, -1, false, {},
         {V(e4, 2), V(e1), V(e4, 6), V(e3)}},
        {"buffer 1 allocation fails", 5, 0, &e1, &e2, &none, &none, 1, 0, false, -1, false, {},
         {V(e4, 2), V(e1), V(e4, 6), V(e3)}},
        {"SDK refuses: the old buffers stay", 5, 6, &e3, &e2, &e1, &e4, -1, 0x33, false, 0x33, true,
         {V(e2, 5), V(e3), V(e4, 6), V(e1)}, {V(e4, 2), V(e1), V(e4, 6), V(e3)}},
        {"unknown handle", 5, 6, &e1, &e2, &e3, &e4, -1, 0, true, -1, false, {},
         {V(e4, 2), V(e1), V(e4, 6), V(e3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the call so that a refused call can be checked for memory it kept.
        size_t live = yqmediahal::LowAllocLiveForTest();
        lqfake::ClearCalls();
        if (c.allocSkip >= 0) yqmediahal::LowAllocFailForTest(c.allocSkip, 1);
        if (c.sdkFails != 0) lqfake::Fail("av_set_config", c.sdkFails, 1);
        std::vector<uint8_t> sdkSaw;
        // The hook only records the bytes. Returning nullopt leaves the answer to the fake, so a
        // failure armed above still takes effect.
        lqfake::OnCall("av_set_config", [&](const lqfake::Call& call) -> std::optional<int32_t> {
            sdkSaw = call.bytes;
            return std::nullopt;
        });
        int32_t st = av->AvSetConfig(c.unknownHandle ? h + 77 : h, Config(c.len0, c.len2), *c.x1, *c.x2, *c.x3, *c.x4);
        // Disarms the allocation failure, which could otherwise strike a later case if this call
        // allocated less than expected.
        yqmediahal::LowAllocFailForTest(0, 0);
        EXPECT_EQ(c.status, st);
        EXPECT_EQ(c.sdkCalled ? 1u : 0u, lqfake::Count("av_set_config"));
        // The SDK's view of the buffers is compared only after success. On a refusal, the words
        // captured by the hook are still checked below.
        if (c.sdkCalled && c.sdkFails == 0) {
            EXPECT_EQ(c.seen, lqfake::AvCodecBuffers(h));
        }
        if (c.sdkCalled && !sdkSaw.empty()) {
            // The words as written: lengths of buffers 1, 0, 2 and pair addresses inside the row.
            EXPECT_EQ(c.seen[1].size(), WordAt(sdkSaw, 28));
            EXPECT_EQ(c.seen[0].size(), WordAt(sdkSaw, 40));
            EXPECT_EQ(c.seen[2].size(), WordAt(sdkSaw, 84));
            EXPECT_NE(0u, WordAt(sdkSaw, 36));
            // Word 36 points at the entry of buffer 0 and word 80 at that of buffer 2. The entries
            // lie in one array in the row, so the second address is two entries after the first.
            EXPECT_EQ(WordAt(sdkSaw, 36) + 2 * sizeof(QV_AV_CODEC_BUF_S), WordAt(sdkSaw, 80));
            // The address of buffer 1 is 0 exactly when that buffer is empty.
            EXPECT_EQ(c.seen[1].empty(), WordAt(sdkSaw, 32) == 0);
        }
        mh::implementation::AvHandleContextDat row = av->RowForTest(0);
        for (int i = 0; i < 4; ++i) {
            // The row copy carries pointers and not the bytes, so this also needs the kept buffers
            // to be still allocated.
            std::vector<uint8_t> kept(row.codec[i].pu8Data, row.codec[i].pu8Data + row.codec[i].u32Len);
            EXPECT_EQ(c.row[i], kept) << "buffer " << i;
        }
        // A call that didn't succeed must leave as many allocations as before: new buffers are
        // released and old ones kept. After a success the count may rightly change, as when the
        // second case fills four empty buffers.
        if (!c.sdkCalled || c.sdkFails != 0) EXPECT_EQ(live, yqmediahal::LowAllocLiveForTest());
        // The hook refers to sdkSaw, which ends with this iteration, so it has to go before the
        // next one.
        lqfake::ClearHooks();
    }
}

// Unlike the records that are refused when short, a config of 20 bytes is accepted: its bytes come
// first in the record passed to the SDK, and byte 20 after them is 0.
TEST_F(AvTest, ShortConfigIsCopiedAsFarAsItGoes) {
    uint32_t h = Create();
    hidl_vec<uint8_t> cfg = Bytes(20, 1);
    EXPECT_EQ(0, int32_t(av->AvSetConfig(h, cfg, {}, {}, {}, {})));
    std::vector<lqfake::Call> calls = lqfake::Calls("av_set_config");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(V(cfg), std::vector<uint8_t>(calls[0].bytes.begin(), calls[0].bytes.begin() + 20));
    EXPECT_EQ(0, calls[0].bytes[20]);
}

// ---- injection

TEST_F(AvTest, EsDataRegionsLieBackToBack) {
    ClientBuffer mem(64);
    uint32_t h = Create();
    EsData es{};
    es.attr0 = 0x11;
    es.attr1 = 0x22;
    es.len0 = 10;
    es.len1 = 0;
    es.len2 = 20;
    es.data = mem.Memory(64);
    // The three lengths split one client memory without gaps: 10 bytes from 0, none, then 20 from
    // 10. The answer is the 30 bytes taken.
    EXPECT_EQ(30, int32_t(av->AvInjectEsData(h, es, 3)));
    std::vector<lqfake::Call> calls = lqfake::Calls("av_inject_es");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((std::vector<int64_t>{0x11, 0x22, 3, 10, 0, 20}), calls[0].args);
    EXPECT_EQ(mem.Slice(0, 30), calls[0].bytes);

    es.len1 = 40;  // 70 bytes in a 64-byte memory
    EXPECT_EQ(-1, int32_t(av->AvInjectEsData(h, es, 0)));
    // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, and 16 bytes would seem to fit the 64-byte memory. The
    // sum has to be made in a wider type for this to be refused.
    es.len0 = 0xFFFFFFF0u;  // the sum wraps in 32 bits
    es.len1 = 0x20;
    es.len2 = 0;
    EXPECT_EQ(-1, int32_t(av->AvInjectEsData(h, es, 0)));
    es.data = mem.Memory(0);
    EXPECT_EQ(-1, int32_t(av->AvInjectEsData(h, es, 0)));
    // Still the one call from the valid injection, so none of the three refused ones reached the
    // SDK.
    EXPECT_EQ(1u, lqfake::Count("av_inject_es"));
}

TEST_F(AvTest, MultiEsInjectsFramesAndResumesByOffset) {
    ClientBuffer mem(400);
    uint32_t h = Create();
    // Stands in place of both attributes when a piece continues a frame whose beginning isn't part
    // of it.
    constexpr uint32_t kCont = 0xFFFFFFFFu;
    struct Piece {
        uint32_t offset, length, attr0;
        bool operator==(const Piece& o) const { return offset == o.offset && length == o.length && attr0 == o.attr0; }
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> lengths;
        uint32_t frameCount, totalSize, memSize, startOffset;
        std::function<int32_t(uint32_t len)> sdk;  // bytes taken of a region
        // The answer is the offset reached in the whole data, not the bytes taken by this call, so
        // a client can pass it back as the next startOffset. From 150 with everything taken it is
        // 300, and with nothing taken it stays 150.
        int32_t answer;
        std::vector<Piece> pieces;
    };
    auto all = [](uint32_t len) { return int32_t(len); };
    // Take a start at 150 with frames of 100: frame 1 ends at 100 and is skipped, frame 2 resumes
    // at 150 with its last 50 bytes and the continuation mark, and frame 3 goes whole. A partial
    // take is followed by the rest of the frame, 60 then 40. A take of 0 or a negative status ends
    // the loop, and an empty frame causes no SDK call.
    std::vector<Case> cases = {
        {"all from 0", {100, 100, 100}, 3, 300, 400, 0, all, 300, {{0, 100, 1}, {100, 100, 2}, {200, 100, 3}}},
        {"all from 150", {100, 100, 100}, 3, 300, 400, 150, all, 300, {{150, 50, kCont}, {200, 100, 3}}},
        {"none from 150", {100, 100, 100}, 3, 300, 400, 150, [](uint32_t) { return 0; }, 150, {{150, 50, kCont}}},
        {"at most 60", {100, 100, 100}, 3, 300, 400, 0, [](uint32_t len) { return int32_t(len < 60 ? len : 60); }, 300,
         {{0, 100, 1}, {60, 40, kCont}, {100, 100, 2}, {160, 40, kCont}, {200, 100, 3}, {260, 40, kCont}}},
        {"negative", {100, 100, 100}, 3, 300, 400, 0, [](uint32_t) { return -5; }, 0, {{0, 100, 1}}},
        {"zero-length frame", {100, 0, 100}, 3, 200, 400, 0, all, 200, {{0, 100, 1}, {100, 100, 3}}},
        {"fewer frames than counted", {100, 100}, 3, 300, 400, 0, all, -1, {}},
        {"frames past totalSize", {100, 100, 100}, 3, 250, 400, 0, all, -1, {}},
        {"totalSize past the memory", {100, 100, 100}, 3, 300, 200, 0, all, -1, {}},
        {"no frames", {}, 0, 0, 400, 0, all, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Piece> pieces;
        lqfake::OnCall("av_inject_es", [&](const lqfake::Call& call) -> std::optional<int32_t> {
            // The arguments are the two attributes, the flag, then the three region lengths, so
            // index 4 is the middle region.
            uint32_t len = uint32_t(call.args[4]);
            uint32_t off = 0;
            // The region's bytes say where in the client memory it starts.
            for (uint32_t o = 0; o + len <= mem.size; ++o) {
                // Takes the first match, so it relies on the client memory not repeating a stretch
                // as long as the piece. If nothing matches, off stays 0.
                if (len > 0 && memcmp(mem.bytes + o, call.bytes.data(), len) == 0) {
                    off = o;
                    break;
                }
            }
            // If the second attribute is the continuation mark, the first must be it too;
            // otherwise the comparison is of a value with itself.
            EXPECT_EQ(call.args[0], call.args[1] == kCont ? kCont : call.args[0]);
            EXPECT_EQ(0, call.args[3]);  // region 1 only
            pieces.push_back({off, len, uint32_t(call.args[0])});
            return c.sdk(len);
        });
        MultiEsData m{};
        m.frameCount = c.frameCount;
        std::vector<EsFrameInfo> frames;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            // The first attribute is the frame's number counted from 1, which is how an expected
            // piece tells which frame it begins.
            frames.push_back(EsFrameInfo{uint32_t(i + 1), uint32_t(0x100 + i), c.lengths[i], 0});
        }
        m.frames = frames;
        m.totalSize = c.totalSize;
        m.data = mem.Memory(c.memSize);
        EXPECT_EQ(c.answer, int32_t(av->AvInjectMultiEsData(h, m, c.startOffset, 0)));
        ASSERT_EQ(c.pieces.size(), pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(c.pieces[i] == pieces[i]) << "piece " << i << ": " << pieces[i].offset << "/"
                                                  << pieces[i].length << "/" << std::hex << pieces[i].attr0;
        }
        // Removes the hook before the vector of pieces it writes to goes out of scope.
        lqfake::ClearHooks();
    }
}

// ---- events and the client callback

TEST_F(AvTest, EventsReachTheClientWithTheirPayloadSizes) {
    uint32_t h = Create();
    sp<Recorder> rec = new Recorder();
    ASSERT_EQ(0, int32_t(av->AvSetCallback(rec)));
    struct Case {
        uint32_t event;
        // The payload length that belongs to the event id. The fake fires with 416 bytes in all
        // four cases, so the service has to cut the data by id, down to nothing for event 3.
        size_t size;
    } cases[] = {{2, 416}, {7, 36}, {102, 48}, {3, 0}};
    std::vector<uint8_t> data(416);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i ^ 0x5A);
    for (const Case& c : cases) {
        ASSERT_EQ(0, int32_t(av->AvEvtConfig(h, Word(c.event))));
        EXPECT_TRUE(lqfake::AvEventRegistered(h, c.event));
        lqfake::FireAvEvent(h, c.event, data);
    }
    // Delivery here isn't tied to the firing call, so the test waits for all four before it
    // compares them in firing order.
    ASSERT_TRUE(rec->WaitCount(4));
    std::vector<Recorder::Event> events = rec->Events();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(h, std::get<0>(events[i]));
        EXPECT_EQ(cases[i].event, std::get<1>(events[i]));
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + cases[i].size), std::get<2>(events[i]));
        EXPECT_EQ(0u, std::get<3>(events[i]));
    }
}

TEST_F(AvTest, DeadObjectWhileNotifyingDropsTheCallback) {
    sp<BinderDomain> service = BinderDomain::create("av-service");
    sp<BinderDomain> client = BinderDomain::create("av-client");
    sp<Recorder> rec = new Recorder();
    // The recorder is reached through a proxy between two binder domains, since only a call that
    // crosses domains can fail with DEAD_OBJECT.
    sp<mh::IYqmediahalCallBack> proxy = ProxyOf(rec, client, service);
    uint32_t h = Create();
    ASSERT_EQ(0, int32_t(av->AvSetCallback(proxy)));
    ASSERT_EQ(0, int32_t(av->AvEvtConfig(h, Word(7))));
    // InCall delivers the event before FireAvEvent returns, so the results can be checked without
    // waiting.
    lqfake::FireAvEvent(h, 7, std::vector<uint8_t>(36, 1), lqfake::Delivery::InCall);
    EXPECT_EQ(1u, rec->Events().size());
    BinderDomain::failNextTransactions(::android::DEAD_OBJECT, 1);
    lqfake::FireAvEvent(h, 7, std::vector<uint8_t>(36, 2), lqfake::Delivery::InCall);
    EXPECT_EQ(nullptr, av->CallbackForTest());
    EXPECT_TRUE(log.contains("client err! in "));
    // The callback was dropped by the failed delivery, so this event goes nowhere and the recorder
    // still holds the first one alone.
    lqfake::FireAvEvent(h, 7, std::vector<uint8_t>(36, 3), lqfake::Delivery::InCall);
    EXPECT_EQ(1u, rec->Events().size());
}

TEST_F(AvTest, FailedLinkKeepsTheRegisteredCallback) {
    sp<BinderDomain> service = BinderDomain::create("av-service");
    sp<BinderDomain> client = BinderDomain::create("av-client");
    sp<Recorder> first = new Recorder(), second = new Recorder();
    sp<mh::IYqmediahalCallBack> a = ProxyOf(first, client, service);
    sp<mh::IYqmediahalCallBack> b = ProxyOf(second, client, service);
    ASSERT_EQ(0, int32_t(av->AvSetCallback(a)));
    BinderDomain::setLinkToDeathFails(true);
    EXPECT_EQ(-1, int32_t(av->AvSetCallback(b)));
    EXPECT_TRUE(log.has("setCallback Failed to register death notification"));
    // A callback whose death can't be watched is refused, and a must stay in place: replacing it
    // before the link succeeds would lose a working client.
    EXPECT_EQ(a, av->CallbackForTest());
}

TEST_F(AvTest, OnlyTheCurrentCallbacksDeathSilencesEvents) {
    sp<BinderDomain> service = BinderDomain::create("av-service");
    sp<BinderDomain> oldClient = BinderDomain::create("av-old-client");
    sp<BinderDomain> newClient = BinderDomain::create("av-new-client");
    sp<Recorder> oldRec = new Recorder(), newRec = new Recorder();
    uint32_t h = Create();
    ASSERT_EQ(0, int32_t(av->AvEvtConfig(h, Word(3))));
    ASSERT_EQ(0, int32_t(av->AvSetCallback(ProxyOf(oldRec, oldClient, service))));
    // Kept in a variable because it is compared with the stored callback after the old client
    // dies.
    sp<mh::IYqmediahalCallBack> current = ProxyOf(newRec, newClient, service);
    ASSERT_EQ(0, int32_t(av->AvSetCallback(current)));

    oldClient->kill();
    // Runs the pending death notice of the old client first, so the check below sees its effect.
    // The notice has to be matched against the current callback, or it would cut off the new
    // client.
    BinderDomain::flushAll();
    EXPECT_EQ(current, av->CallbackForTest());
    lqfake::FireAvEvent(h, 3, {}, lqfake::Delivery::InCall);
    EXPECT_EQ(1u, newRec->Events().size());

    newClient->kill();
    BinderDomain::flushAll();
    EXPECT_TRUE(Eventually([&] { return av->CallbackForTest() == nullptr; }));
    EXPECT_TRUE(log.contains("YqmediahalAVdevice::onObjectDeath begin"));
}

// ---- rows left behind

TEST_F(AvTest, ClosedInjecterIsForgottenAlsoInARowWithoutHandle) {
    uint32_t h = Create();
    uint32_t inj = OpenInjecter();
    ASSERT_NE(0u, inj);
    EXPECT_EQ(inj, av->RowForTest(0).injecter[0]);
    ASSERT_EQ(0, int32_t(av->AvDestroy(h)));
    EXPECT_EQ(0u, av->RowForTest(0).avHandle);
    // AvDestroy clears the handle but leaves the injecter in the row. AvInjecterClose therefore
    // has to search rows without a handle too, or the id would stay behind after the injecter is
    // gone.
    EXPECT_EQ(inj, av->RowForTest(0).injecter[0]);
    ASSERT_EQ(0, int32_t(av->AvInjecterClose(inj)));
    EXPECT_EQ(0u, av->RowForTest(0).injecter[0]);
}

TEST_F(AvTest, NewOwnerOfALeftRowNeverClosesTheOldOwnersInjecters) {
    // Every row but one is busy; the free one was left by this process with a live injecter.
    uint32_t mine = Create();
    uint32_t inj = OpenInjecter();
    // Gives row 0 one codec buffer of 4 bytes, which must also be dropped when the row changes
    // owner.
    ASSERT_EQ(0, int32_t(av->AvSetConfig(mine, Config(4, 0), {}, Bytes(4), {}, {})));
    for (int i = 1; i < mh::implementation::kAvRows; ++i) Create();
    ASSERT_EQ(0, int32_t(av->AvDestroy(mine)));
    // Counted after the destroy, while the left row still holds its buffer. The later live - 1
    // shows that reusing the row is what frees it.
    size_t live = yqmediahal::LowAllocLiveForTest();

    pid_t other = DeadPid();
    sp<BinderDomain> otherClient = BinderDomain::create("av-other", other);
    {
        // Within this block, calls appear to come from the other client, so the new row records
        // its pid.
        BinderDomain::Scope s(otherClient);
        int32_t st = -1;
        EXPECT_NE(0u, Create(&st));
        EXPECT_EQ(0, st);
    }
    mh::implementation::AvHandleContextDat row = av->RowForTest(0);
    EXPECT_EQ(other, row.clientPid);
    EXPECT_EQ(0u, row.injecter[0]);
    EXPECT_EQ(nullptr, row.codec[0].pu8Data);
    EXPECT_EQ(live - 1, yqmediahal::LowAllocLiveForTest());

    lqfake::ClearCalls();
    // The new owner's pid belongs to no process, so its handle is destroyed. The other rows belong
    // to this live process and stay, hence exactly one destroy. The injecter was forgotten when
    // the row was taken over, so it isn't closed.
    av->CheckAndReleaseAvSource();
    EXPECT_EQ(0u, lqfake::Count("av_injecter_close"));
    EXPECT_EQ(1u, lqfake::Count("av_destroy"));
    EXPECT_EQ(0, av->RowForTest(0).clientPid);
    (void)inj;
}

}  // namespace
}  // namespace mhtest
