// The client reaper against a real child process: its AV handle, injecters, codec buffers,
// tracks and windows are released once it is gone, in order, and the next creation starts
// the reaper again.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace mhtest {
namespace {

using ReaperTest = AvFixture;

pid_t SpawnSleeper() {
    pid_t p = fork();
    if (p == 0) {
        for (;;) pause();
    }
    return p;
}

TEST_F(ReaperTest, ReleasesAGoneClientInOrderAndRestartsWithTheNextCreate) {
    pid_t child = SpawnSleeper();
    ASSERT_GT(child, 0);
    sp<BinderDomain> client = BinderDomain::create("reaper-client", child);
    yqmediahal::YqVoutContextDat slot{9, 0x4001};
    const QV_DEVHAL_AOUT_S* aout = getAOutDevice();
    const QV_DEVHAL_VOUT_S* vout = getVoutDevice();
    size_t live = yqmediahal::LowAllocLiveForTest();
    uint32_t h = 0, inj = 0;
    {
        BinderDomain::Scope s(client);
        h = Create();
        inj = OpenInjecter();
        hidl_vec<uint8_t> cfg;
        cfg.resize(592);
        memset(cfg.data(), 0, 592);
        uint32_t four = 4;
        memcpy(&cfg[40], &four, 4);
        ASSERT_EQ(0, int32_t(av->AvSetConfig(h, cfg, Bytes(3), Bytes(4), {}, {})));
    }
    ASSERT_NE(0u, h);
    ASSERT_NE(0u, inj);
    EXPECT_EQ(live + 2, yqmediahal::LowAllocLiveForTest());
    ASSERT_EQ(0, yqmediahal::YqhalResmngAddAvVoutRelation(&slot, vout, child));
    ASSERT_EQ(0, yqmediahal::YqhalResmngAdjustAvVoutRelation(&slot, h));
    ASSERT_EQ(0, yqmediahal::YqhalResmngAddAvAoutRelation(0x3001, aout, child));

    // The first pass ran at once and found the child alive.
    ASSERT_TRUE(WaitPaused());
    EXPECT_TRUE(av->ReaperRunningForTest());
    EXPECT_EQ(child, av->RowForTest(0).clientPid);

    lqfake::ClearCalls();
    ASSERT_EQ(0, kill(child, SIGKILL));
    ASSERT_EQ(child, waitpid(child, nullptr, 0));  // a zombie would still answer kill(pid, 0)
    Tick();
    ASSERT_TRUE(Eventually([&] { return !av->ReaperRunningForTest(); }));
    ASSERT_TRUE(Eventually([&] { return log.contains("] No client running."); }));

    mh::implementation::AvHandleContextDat row = av->RowForTest(0);
    EXPECT_EQ(0u, row.avHandle);
    EXPECT_EQ(0, row.clientPid);
    EXPECT_EQ(0u, row.injecter[0]);
    for (const QV_AV_CODEC_BUF_S& b : row.codec) EXPECT_EQ(nullptr, b.pu8Data);
    EXPECT_EQ(live, yqmediahal::LowAllocLiveForTest());
    EXPECT_EQ(0u, slot.windowHandle);
    yqmediahal::ResmngRelationDat rel[yqmediahal::kResmngRows];
    yqmediahal::YqhalResmngSnapshotForTest(rel);
    EXPECT_EQ(0, rel[0].clientPid);
    EXPECT_TRUE(log.contains(" process " + std::to_string(child) + " is not exist!"));

    std::vector<std::string> order;
    for (const lqfake::Call& c : lqfake::Calls()) {
        if (c.fn.rfind("get", 0) != 0) order.push_back(c.fn);
    }
    EXPECT_EQ((std::vector<std::string>{"av_stop", "track_detach_input", "track_destroy",
                                        "vout_window_detach_input", "vout_window_destroy",
                                        "av_injecter_detach", "av_injecter_close", "av_destroy"}),
              order);

    // The next creation watches again.
    EXPECT_NE(0u, Create());
    EXPECT_TRUE(av->ReaperRunningForTest());
}

TEST_F(ReaperTest, AClientThatCannotBeSignalledCountsAsLive) {
    // Process 1 exists but may refuse signals to this process (EPERM): it stays recorded.
    sp<BinderDomain> client = BinderDomain::create("reaper-init", 1);
    {
        BinderDomain::Scope s(client);
        ASSERT_NE(0u, Create());
    }
    errno = ESRCH;
    EXPECT_TRUE(av->CheckAndReleaseAvSource());
    EXPECT_EQ(1, av->RowForTest(0).clientPid);
    EXPECT_EQ(0u, lqfake::Count("av_destroy"));
}

}  // namespace
}  // namespace mhtest
