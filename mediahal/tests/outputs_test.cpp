// The audio and video output sub-services: presets, relation bookkeeping of tracks and
// windows, the window table and the records they refuse.
#include "qv_strictc.h"
#include "YqmediahalAout.h"
#include "YqmediahalVout.h"
#include "support.h"

namespace mhtest {
namespace {

using mh::implementation::YqmediahalAout;
using mh::implementation::YqmediahalVout;
using yqmediahal::ResmngRelationDat;
using yqmediahal::YqVoutContextDat;

// Rows as {pid, av, window, track} in table order, free rows left out.
using Row = std::tuple<int32_t, uint32_t, uint32_t, uint32_t>;
// A row is free when both pid and AV handle are zero. The window is read through the row's
// voutContext pointer, so a row without a window reports 0 in that place.
std::vector<Row> Rows() {
    ResmngRelationDat t[yqmediahal::kResmngRows];
    yqmediahal::YqhalResmngSnapshotForTest(t);
    std::vector<Row> rows;
    for (const ResmngRelationDat& r : t) {
        if (r.clientPid == 0 && r.avHandle == 0) continue;
        rows.emplace_back(r.clientPid, r.avHandle, r.voutContext ? r.voutContext->windowHandle : 0, r.track);
    }
    return rows;
}
// A zero window handle marks a free slot; the handles in use come back in slot order.
std::vector<uint32_t> WindowSlots() {
    YqVoutContextDat w[yqmediahal::kWindowSlots];
    yqmediahal::YqhalResmngWindowSlotsForTest(w);
    std::vector<uint32_t> out;
    for (const YqVoutContextDat& s : w) {
        if (s.windowHandle != 0) out.push_back(s.windowHandle);
    }
    return out;
}

class OutputsTest : public ::testing::Test {
protected:
    // The relation table is reached through free functions, so it outlives a fixture object and
    // has to be emptied before the services are built and used.
    void SetUp() override {
        lqfake::Reset();
        yqmediahal::YqhalResmngResetForTest();
        aout = new YqmediahalAout();
        vout = new YqmediahalVout();
    }
    // The callback runs before TrackCreate returns, which is why capturing r by reference works.
    // The -99 stays in place if no answer is given, so a missing callback cannot pass for status
    // 0.
    std::pair<int32_t, uint32_t> CreateTrack(const hidl_vec<uint8_t>& attr = {}) {
        std::pair<int32_t, uint32_t> r{-99, 0};
        aout->TrackCreate(1, attr, [&](int32_t s, uint32_t t) { r = {s, t}; });
        return r;
    }
    std::pair<int32_t, uint32_t> CreateWindow(const hidl_vec<uint8_t>& attr = {}) {
        std::pair<int32_t, uint32_t> r{-99, 0};
        vout->VoutWindowCreate(9, attr, [&](int32_t s, uint32_t w) { r = {s, w}; });
        return r;
    }
    yqtest::LogCapture log;
    sp<YqmediahalAout> aout;
    sp<YqmediahalVout> vout;
    // Calls made outside a client scope are recorded under this process's own pid, which the
    // expected rows use.
    const int32_t me = getpid();
};

// Follows one row through its life: {me,0,w,0}, then {me,0,w,t}, {me,5,w,t}, {me,5,0,t}, and free
// at the end.
TEST_F(OutputsTest, CreateAttachDestroyKeepsSlotsAndRows) {
    auto [ws, w] = CreateWindow();
    ASSERT_EQ(0, ws);
    EXPECT_EQ(std::vector<uint32_t>{w}, WindowSlots());
    EXPECT_EQ((std::vector<Row>{{me, 0, w, 0}}), Rows());

    auto [ts, t] = CreateTrack();
    ASSERT_EQ(0, ts);
    // The track joins the client's existing row because its track place is empty; no second row
    // appears.
    EXPECT_EQ((std::vector<Row>{{me, 0, w, t}}), Rows());

    EXPECT_EQ(0, int32_t(vout->VoutWindowAttachInput(w, 5)));
    EXPECT_EQ((std::vector<Row>{{me, 5, w, t}}), Rows());
    // The row is bound to AV 5 by the window already, so attaching the track to the same AV leaves
    // the row as it was.
    EXPECT_EQ(0, int32_t(aout->TrackAttachInput(t, 5)));
    EXPECT_TRUE(log.contains("track_attach_input avHdl:0x5"));
    EXPECT_EQ((std::vector<Row>{{me, 5, w, t}}), Rows());

    // Destroying the window empties its slot and its place in the row. The row itself stays, still
    // bound to AV 5, because the track is in it.
    EXPECT_EQ(0, int32_t(vout->VoutWindowDestroy(9, w)));
    EXPECT_TRUE(WindowSlots().empty());
    EXPECT_EQ((std::vector<Row>{{me, 5, 0, t}}), Rows());
    EXPECT_EQ(0, int32_t(aout->TrackDestroy(t)));
    // With window and track both gone the row is free, although nothing detached AV 5 from it.
    EXPECT_TRUE(Rows().empty());
    // A second destroy: the SDK agrees, the relation has nothing left.
    EXPECT_EQ(-1, int32_t(aout->TrackDestroy(t)));
    EXPECT_TRUE(log.contains("YqhalResmngDelAvAoutRelation failed!"));
    // Unlike the track, a window destroyed twice still answers 0: the missing slot does not turn
    // the SDK's success into a failure.
    EXPECT_EQ(0, int32_t(vout->VoutWindowDestroy(9, w)));
}

// Input 14 is passed on to the SDK and succeeds, but the AV column stays 0, so the row remains
// unbound.
TEST_F(OutputsTest, InputFourteenIsNotRecorded) {
    auto [ts, t] = CreateTrack();
    EXPECT_EQ(0, int32_t(aout->TrackAttachInput(t, 14)));
    EXPECT_EQ(1u, lqfake::Count("track_attach_input"));
    EXPECT_EQ((std::vector<Row>{{me, 0, 0, t}}), Rows());
}

// Fills the slots and the rows together, then shows that running out of either leaves the SDK's
// success and handle intact for the caller.
TEST_F(OutputsTest, FiftyFirstWindowIsUnrecordedAndAFullRelationTableIsReported) {
    std::vector<uint32_t> windows;
    for (int i = 0; i < yqmediahal::kWindowSlots; ++i) {
        // One client per window, so that every window needs a row of its own.
        sp<BinderDomain> d = BinderDomain::create("client", 5000 + i);
        // The scope makes the calls below count as client 5000 + i and ends with the iteration.
        // With a single pid the test would not set up one row per window.
        BinderDomain::Scope s(d);
        auto [st, w] = CreateWindow();
        ASSERT_EQ(0, st);
        windows.push_back(w);
    }
    EXPECT_EQ(50u, Rows().size());
    // The SDK creates this window and its handle is returned, but all 50 slots are taken, so the
    // slot count does not grow.
    auto [st, w] = CreateWindow();
    EXPECT_EQ(0, st);
    EXPECT_NE(0u, w);
    EXPECT_EQ(50u, WindowSlots().size());
    EXPECT_EQ(0, int32_t(vout->VoutWindowAttachInput(w, 3)));  // no slot: nothing to adjust
    EXPECT_EQ(0, int32_t(vout->VoutWindowDestroy(9, w)));

    // A track of yet another client finds no row: still a success.
    sp<BinderDomain> d = BinderDomain::create("late", 6000);
    BinderDomain::Scope s(d);
    // Client 6000 has no row to join and the table has no free one. The track is still handed out
    // with status 0; the log line is the trace of the lost record.
    auto [ts, t] = CreateTrack();
    EXPECT_EQ(0, ts);
    EXPECT_NE(0u, t);
    EXPECT_TRUE(log.contains("YqhalResmngAddAvAoutRelation failed!"));
    // A window of it gets a slot back (one was freed) but no row.
    ASSERT_EQ(0, int32_t(vout->VoutWindowDestroy(9, windows[0])));
    sp<BinderDomain> d2 = BinderDomain::create("later", 6001);
    BinderDomain::Scope s2(d2);
    // Destroying windows[0] freed a slot and, as nothing else was in it, a row. This track takes
    // that row for client 6001, so the window created next can join it without needing another
    // free row. The order matters.
    ASSERT_EQ(0, yqmediahal::YqhalResmngAddAvAoutRelation(0x77, getAOutDevice(), 6001));
    auto [ws, w2] = CreateWindow();
    EXPECT_EQ(0, ws);  // the client's own row takes it
    (void)w2;
}

// Checks what callers receive when the SDK fails, leaves its output untouched or lacks the
// operation, and how flags are narrowed on the way to the SDK.
TEST_F(OutputsTest, Presets) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::function<std::pair<int32_t, uint32_t>()> call;
        std::pair<int32_t, uint32_t> answer;
    };
    auto channel = [&] {
        std::pair<int32_t, uint32_t> r;
        aout->TrackGetChannelMode(1, [&](int32_t s, uint32_t m) { r = {s, m}; });
        return r;
    };
    auto hdr = [&] {
        std::pair<int32_t, uint32_t> r;
        vout->VoutWindowGetHdrType(1, [&](int32_t s, uint32_t m) { r = {s, m}; });
        return r;
    };
    auto mute = [&] {
        std::pair<int32_t, uint32_t> r;
        aout->TrackGetMute(1, [&](int32_t s, uint32_t m) { r = {s, m}; });
        return r;
    };
    // The hook returns 0 without writing the output argument, so the value the service answers
    // with is the one it had put there beforehand: 8 for the channel mode, 7 for the HDR type.
    auto leaveOut = [](const char* fn) {
        lqfake::OnCall(fn, [](const lqfake::Call&) -> std::optional<int32_t> { return 0; });
    };
    // The channel mode preset 8 survives a failure with status 3, while a missing HDR operation
    // answers {-1, 0} instead of the preset 7. The mute cases fit a value cut to its low byte:
    // 0x101 leaves 0x01 and reads as 1, 0x100 leaves 0x00 and reads as 0.
    std::vector<Case> cases = {
        {"channel mode the SDK leaves", [&] { leaveOut("track_get_channel_mode"); }, channel, {0, 8}},
        {"channel mode failing", [] { lqfake::Fail("track_get_channel_mode", 3, 1); }, channel, {3, 8}},
        {"HDR type the SDK leaves", [&] { leaveOut("vout_window_get_hdr_type"); }, hdr, {0, 7}},
        {"HDR type absent", [] { lqfake::RemoveOp(lqfake::DevTable::Vout, 60); }, hdr, {-1, 0}},
        {"mute set from 0x101", [&] { aout->TrackSetMute(1, 0x101); }, mute, {0, 1}},
        {"mute set from 0x100 is false", [&] { aout->TrackSetMute(1, 0x100); }, mute, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        EXPECT_EQ(c.answer, c.call());
        // Hooks and faults are dropped after the call, or the first channel mode hook would still
        // be in place for the failing case, which uses the same SDK function.
        lqfake::ClearHooks();
        lqfake::ClearFaults();
    }
    EXPECT_TRUE(log.contains("] unsupport"));
    // 0x100 reaches the SDK as 0, the same narrowing as for mute.
    EXPECT_EQ(0, int32_t(vout->VoutWindowCloseHdrPath(1, 0x100)));
    EXPECT_EQ((std::vector<int64_t>{0}), lqfake::Calls("vout_window_close_hdr_path")[0].args);
    // With the operation removed, even the plain argument 1 is answered with -1.
    lqfake::RemoveOp(lqfake::DevTable::Vout, 13);
    EXPECT_EQ(-1, int32_t(vout->VoutWindowCloseHdrPath(1, 1)));
}

TEST_F(OutputsTest, RecordsTheSdkWouldOverReadAreRefused) {
    auto [ts, t] = CreateTrack();
    // Forgets the track_create of the line above, so that the count at the end covers just the
    // refused creation.
    lqfake::ClearCalls();
    // Seven bytes are one too few for a weight record and give the range error; the other short
    // records below give -1. Eight bytes pass.
    EXPECT_EQ(QV_STRICTC_ERANGE, int32_t(aout->TrackSetWeight(t, Bytes(7))));
    EXPECT_EQ(0u, lqfake::Count("track_set_weight"));
    EXPECT_EQ(0, int32_t(aout->TrackSetWeight(t, Bytes(8))));
    // The length argument may not exceed the data: 11 is refused for 10 bytes, 10 is accepted.
    EXPECT_EQ(-1, int32_t(aout->TrackWrite(t, Bytes(10), 11)));
    EXPECT_EQ(0u, lqfake::Count("track_write"));
    EXPECT_EQ(0, int32_t(aout->TrackWrite(t, Bytes(10), 10)));
    EXPECT_EQ(std::vector<uint8_t>(10, 0).size(), lqfake::Calls("track_write")[0].bytes.size());
    EXPECT_EQ(-1, int32_t(vout->VoutWindowSet(1, Bytes(27))));
    EXPECT_EQ(-1, int32_t(vout->VoutDisplaySet(1, Bytes(75))));
    EXPECT_EQ(-1, int32_t(aout->TrackSetParams(t, Bytes(15))));
    EXPECT_EQ(-1, CreateWindow(Bytes(27)).first);
    EXPECT_EQ(-1, CreateTrack(Bytes(31)).first);
    // The counts are unsigned, so a sum of zero means that none of these five functions was
    // reached.
    EXPECT_EQ(0u, lqfake::Count("vout_window_set") + lqfake::Count("vout_display_set") +
                      lqfake::Count("track_set_params") + lqfake::Count("vout_window_create") +
                      lqfake::Count("track_create"));
    // An empty record is passed as none.
    EXPECT_EQ(0, CreateWindow().first);
}

TEST_F(OutputsTest, FailuresAndTableReplacement) {
    lqfake::Fail("aout_close", 0x42, 1);
    EXPECT_EQ(0x42, int32_t(aout->AoutCloseInClass(3)));
    EXPECT_TRUE(log.contains("] aout_close failed"));
    EXPECT_FALSE(log.contains("aout_close failed:"));

    // The fault is set for one call. The failed answer carries a single byte; the second call
    // succeeds and carries the full 76.
    lqfake::Fail("vout_display_get", 0x9, 1);
    std::pair<int32_t, size_t> got;
    vout->VoutDisplayGet(0, [&](int32_t s, const hidl_vec<uint8_t>& r) { got = {s, r.size()}; });
    EXPECT_EQ(std::make_pair(0x9, size_t{1}), got);
    vout->VoutDisplayGet(0, [&](int32_t s, const hidl_vec<uint8_t>& r) { got = {s, r.size()}; });
    EXPECT_EQ(std::make_pair(0, size_t{76}), got);

    std::pair<int32_t, std::vector<uint8_t>> flag;
    aout->AoutInvokeGetDolbyAtmosFlag(1, 2, [&](int32_t s, const hidl_vec<uint8_t>& r) { flag = {s, {r.begin(), r.end()}}; });
    EXPECT_EQ(0, flag.first);
    EXPECT_EQ(std::vector<uint8_t>{1}, flag.second);
    // Without the operation the answer is still one byte long, now 0, with status -1.
    lqfake::RemoveOp(lqfake::DevTable::Aout, 10);
    aout->AoutInvokeGetDolbyAtmosFlag(1, 2, [&](int32_t s, const hidl_vec<uint8_t>& r) { flag = {s, {r.begin(), r.end()}}; });
    EXPECT_EQ(-1, flag.first);
    EXPECT_EQ(std::vector<uint8_t>{0}, flag.second);

    // With the whole table absent, opening the service still answers 0 and just logs the failure,
    // while AoutInit answers -1. The channel mode keeps its preset 8 next to the -1.
    lqfake::SetTableAbsent(lqfake::DevTable::Aout, true);
    EXPECT_EQ(0, int32_t(aout->ServiceAoutOpen({})));
    EXPECT_TRUE(log.contains("] aout_open failed:0x0"));
    EXPECT_EQ(-1, int32_t(aout->AoutInit()));
    std::pair<int32_t, uint32_t> mode;
    aout->TrackGetChannelMode(1, [&](int32_t s, uint32_t m) { mode = {s, m}; });
    EXPECT_EQ(std::make_pair(-1, 8u), mode);
    // Once the table is back, opening again on the same service object is enough for AoutInit to
    // succeed.
    lqfake::SetTableAbsent(lqfake::DevTable::Aout, false);
    EXPECT_EQ(0, int32_t(aout->ServiceAoutOpen({})));
    EXPECT_EQ(0, int32_t(aout->AoutInit()));
}

}  // namespace
}  // namespace mhtest
