// The relation table: sequences of add, attach, delete and destroy, with every row checked
// after each step, and the SDK calls of each destroy.
#include "support.h"

namespace mhtest {
namespace {

using yqmediahal::ResmngRelationDat;
using yqmediahal::YqVoutContextDat;

constexpr int32_t P = 1001;
constexpr int32_t Q = 1002;
constexpr uint32_t W1 = 0x41, W2 = 0x42, T1 = 0x31, T2 = 0x32;

// A row as {index, pid, av, window, track}.
using Row = std::tuple<int, int32_t, uint32_t, uint32_t, uint32_t>;

// The steps build on each other: rows is the whole table expected after this step, not just the
// change. Leaving sdk out means that the step must make no SDK call.
struct Step {
    const char* what;
    std::function<int32_t()> run;
    int32_t result;
    std::vector<Row> rows;                 // every row that is not free
    std::vector<std::string> sdk = {};     // "fn handle[ arg]" of the step's SDK calls
};

class ResmngTest : public ::testing::Test {
protected:
    // The slots are refilled for each test because a destroy sets their window handles to 0. The 7
    // is the value that later shows up as the argument of vout_window_destroy.
    void SetUp() override {
        lqfake::Reset();
        yqmediahal::YqhalResmngResetForTest();
        aout = getAOutDevice();
        vout = getVoutDevice();
        slots[0] = {7, W1};
        slots[1] = {7, W2};
    }

    // The index is kept, so the tests also fix which row is reused. A free row must have lost its
    // window pointer and its track as well, or a later add could pick up leftovers.
    std::vector<Row> Rows() {
        ResmngRelationDat t[yqmediahal::kResmngRows];
        yqmediahal::YqhalResmngSnapshotForTest(t);
        std::vector<Row> rows;
        for (int i = 0; i < yqmediahal::kResmngRows; ++i) {
            const ResmngRelationDat& r = t[i];
            if (r.clientPid == 0 && r.avHandle == 0) {
                EXPECT_EQ(nullptr, r.voutContext) << "free row " << i;
                EXPECT_EQ(0u, r.track) << "free row " << i;
                continue;
            }
            rows.emplace_back(i, r.clientPid, r.avHandle, r.voutContext ? r.voutContext->windowHandle : 0, r.track);
        }
        return rows;
    }
    // Functions whose names begin with "get" are left out, so fetching a device table does not
    // count as a step's SDK call.
    static std::vector<std::string> SdkCalls() {
        std::vector<std::string> out;
        for (const lqfake::Call& c : lqfake::Calls()) {
            if (c.fn.rfind("get", 0) == 0) continue;
            std::string s = c.fn + " " + std::to_string(c.handle);
            for (int64_t a : c.args) s += " " + std::to_string(a);
            out.push_back(s);
        }
        return out;
    }
    // Calls are cleared before each step but the table is not. A mismatch is reported under the
    // step's name and the sequence goes on, so one wrong row can also upset the steps after it.
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            lqfake::ClearCalls();
            EXPECT_EQ(s.result, s.run());
            EXPECT_EQ(s.rows, Rows());
            EXPECT_EQ(s.sdk, SdkCalls());
        }
    }

    // Returns the action instead of running it. Otherwise the calls would happen while the list of
    // steps is being built, before Run checks anything.
    std::function<int32_t()> AddW(int slot, int32_t pid) {
        return [=] { return yqmediahal::YqhalResmngAddAvVoutRelation(&slots[slot], vout, pid); };
    }
    std::function<int32_t()> AdjW(int slot, uint32_t av) {
        return [=] { return yqmediahal::YqhalResmngAdjustAvVoutRelation(&slots[slot], av); };
    }
    static std::function<int32_t()> DelW(uint32_t w) {
        return [=] { return yqmediahal::YqhalResmngDelAvVoutRelation(w); };
    }
    std::function<int32_t()> AddT(uint32_t t, int32_t pid) {
        return [=] { return yqmediahal::YqhalResmngAddAvAoutRelation(t, aout, pid); };
    }
    static std::function<int32_t()> AdjT(uint32_t t, uint32_t av) {
        return [=] { return yqmediahal::YqhalResmngAdjustAvAoutRelation(t, av); };
    }
    static std::function<int32_t()> DelT(uint32_t t) {
        return [=] { return yqmediahal::YqhalResmngDelAvAoutRelation(t); };
    }
    static std::function<int32_t()> Destroy(int32_t pid, uint32_t av) {
        return [=] { return yqmediahal::YqhalResmngDestroyAvRelationResource(pid, av); };
    }

    yqtest::LogCapture log;
    const QV_DEVHAL_AOUT_S* aout = nullptr;
    const QV_DEVHAL_VOUT_S* vout = nullptr;
    // The table keeps pointers to these slots, so they must stay in place while a row refers to
    // them.
    YqVoutContextDat slots[2] = {};
};

// Builds the same text as SdkCalls, with numbers in decimal: track T1 (0x31) detached from AV 7
// reads "track_detach_input 49 7".
std::string S(const char* fn, uint32_t h, std::vector<int64_t> args = {}) {
    std::string s = std::string(fn) + " " + std::to_string(h);
    for (int64_t a : args) s += " " + std::to_string(a);
    return s;
}

// T1 cannot move to AV 7 within row 0, which W1 keeps on AV 5, and the unbound row of W2 is not
// used for it, so it gets row 2. W2 then joins it there and row 1 becomes free. Destroying AV 7
// detaches before it destroys, the track before the window.
TEST_F(ResmngTest, WindowAndTrackMoveBetweenAvRowsAndDestroyReachesEveryOne) {
    Run({
        {"window W1", AddW(0, P), 0, {{0, P, 0, W1, 0}}},
        {"W1 to AV 5", AdjW(0, 5), 0, {{0, P, 5, W1, 0}}},
        {"track T1 joins the row", AddT(T1, P), 0, {{0, P, 5, W1, T1}}},
        {"T1 to AV 5 changes nothing", AdjT(T1, 5), 0, {{0, P, 5, W1, T1}}},
        {"window W2 in a new row", AddW(1, P), 0, {{0, P, 5, W1, T1}, {1, P, 0, W2, 0}}},
        {"T1 to AV 7 moves to a new row", AdjT(T1, 7), 0,
         {{0, P, 5, W1, 0}, {1, P, 0, W2, 0}, {2, P, 7, 0, T1}}},
        {"W2 to AV 7 joins T1; its emptied row is free", AdjW(1, 7), 0, {{0, P, 5, W1, 0}, {2, P, 7, W2, T1}}},
        {"destroy AV 7", Destroy(P, 7), 0, {{0, P, 5, W1, 0}},
         {S("track_detach_input", T1, {7}), S("track_destroy", T1), S("vout_window_detach_input", W2, {7}),
          S("vout_window_destroy", W2, {7})}},
        {"destroy AV 5", Destroy(P, 5), 0, {},
         {S("vout_window_detach_input", W1, {5}), S("vout_window_destroy", W1, {7})}},
        {"nothing left", Destroy(P, 5), -1, {}},
    });
    // The destroy writes through the stored pointers, so the caller's own slots show the windows
    // as gone.
    EXPECT_EQ(0u, slots[0].windowHandle);
    EXPECT_EQ(0u, slots[1].windowHandle);
}

// After the window is deleted the row stays bound to AV 5 for the track, and deleting the track
// frees it in spite of that AV. None of these steps calls the SDK: deleting a relation changes
// just the table.
TEST_F(ResmngTest, DeleteFreesARowOnlyWhenBothAreGone) {
    Run({
        {"window", AddW(0, P), 0, {{0, P, 0, W1, 0}}},
        {"track", AddT(T1, P), 0, {{0, P, 0, W1, T1}}},
        {"attach", AdjW(0, 5), 0, {{0, P, 5, W1, T1}}},
        {"delete the window", DelW(W1), 0, {{0, P, 5, 0, T1}}},
        {"delete the track", DelT(T1), 0, {}},
        {"delete again", DelT(T1), -1, {}},
        {"attach unknown", AdjT(T2, 5), -1, {}},
    });
    EXPECT_TRUE(log.contains("Make sure YqhalResmngAddAvAoutRelation is called!"));
}

// Rows of the same AV but another pid are left alone. AV 0 takes all rows of the pid and skips the
// detach, even for a row bound to 5. A given AV also takes the pid's unbound rows: Destroy(Q, 5)
// removes row 0 with AV 0 without a detach, then row 1 with one. Pid 0 is refused.
TEST_F(ResmngTest, DestroyMatchesByPidAndAvAndDetachesOnlyItsOwn) {
    Run({
        {"P's window on AV 5", AddW(0, P), 0, {{0, P, 0, W1, 0}}},
        {"", AdjW(0, 5), 0, {{0, P, 5, W1, 0}}},
        {"Q's track", AddT(T1, Q), 0, {{0, P, 5, W1, 0}, {1, Q, 0, 0, T1}}},
        {"Q attaches to P's AV: no windows change hands", AdjT(T1, 5), 0, {{0, P, 5, W1, 0}, {1, Q, 5, 0, T1}}},
        {"another AV handle is skipped", Destroy(P, 9), -1, {{0, P, 5, W1, 0}, {1, Q, 5, 0, T1}}},
        {"pid 0", Destroy(0, 5), -1, {{0, P, 5, W1, 0}, {1, Q, 5, 0, T1}}},
        {"P's track", AddT(T2, P), 0, {{0, P, 5, W1, T2}, {1, Q, 5, 0, T1}}},
        {"av 0 takes every row of P, without detaching", Destroy(P, 0), 0, {{1, Q, 5, 0, T1}},
         {S("track_destroy", T2), S("vout_window_destroy", W1, {7})}},
        {"Q's second track: an unbound row", AddT(0x33, Q), 0, {{0, Q, 0, 0, 0x33}, {1, Q, 5, 0, T1}}},
        {"the unbound row goes without detach, the bound one with it", Destroy(Q, 5), 0, {},
         {S("track_destroy", 0x33), S("track_detach_input", T1, {5}), S("track_destroy", T1)}},
    });
    EXPECT_TRUE(log.contains("clientPid invalid:0x0"));
}

TEST_F(ResmngTest, DestroyGoesOnThroughSdkFailures) {
    // The trailing parentheses run the action at once; the results are not checked here.
    AddW(0, P)();
    AddT(T1, P)();
    AdjW(0, 5)();
    // Both faults hit steps in the middle of the destroy. It still reaches vout_window_destroy,
    // empties the row and returns 0, so the failures show up in the log alone.
    lqfake::Fail("track_destroy", 0x21);
    lqfake::Fail("vout_window_detach_input", 0x22);
    EXPECT_EQ(0, Destroy(P, 5)());
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(1u, lqfake::Count("vout_window_destroy"));
    EXPECT_TRUE(log.contains("YqhalResmngDestroyAoutResource failed:0x21"));
    EXPECT_TRUE(log.contains("vout_window_detach_input failed:0x22"));
}

// Each window gets its own pid, because windows and tracks of one client could share rows and the
// table would not fill as planned.
TEST_F(ResmngTest, FullTableRefusesAddAndAdjust) {
    // Static, because the rows still point into this array when the test body returns. It has one
    // element more than the table has rows, for the add that must fail.
    static YqVoutContextDat many[yqmediahal::kResmngRows + 1];
    for (int i = 0; i <= yqmediahal::kResmngRows; ++i) many[i] = {1, uint32_t(0x100 + i)};
    for (int i = 0; i < yqmediahal::kResmngRows; ++i) {
        ASSERT_EQ(0, yqmediahal::YqhalResmngAddAvVoutRelation(&many[i], vout, 2000 + i));
    }
    EXPECT_EQ(-1, yqmediahal::YqhalResmngAddAvVoutRelation(&many[50], vout, 3000));
    EXPECT_EQ(-1, yqmediahal::YqhalResmngAddAvAoutRelation(T1, aout, 3000));
    // Row 0 is not bound yet, so AV 5 is written in place and the full table does not matter.
    EXPECT_EQ(0, yqmediahal::YqhalResmngAdjustAvVoutRelation(&many[0], 5));
    // Bound already: another AV handle needs a new row.
    EXPECT_EQ(-1, yqmediahal::YqhalResmngAdjustAvVoutRelation(&many[0], 6));
    // A null slot is refused with -1 and gets a message of its own.
    EXPECT_EQ(-1, yqmediahal::YqhalResmngAdjustAvVoutRelation(nullptr, 6));
    EXPECT_TRUE(log.has("voutContext is NULL!"));
}

}  // namespace
}  // namespace mhtest
