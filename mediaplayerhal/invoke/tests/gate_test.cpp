// The player's invoke as a client meets it: the gate of the play controller, the caller's
// stage, the idle queue, the worker's stage and the verdict of each command, through the
// player session itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>

#include "CommandQueue.h"
#include "LqMediaPlayer.h"
#include "LqMediaSystem.h"
#include "PlayController.h"
#include "VideoSurface.h"
#include "invoke_test_util.h"

using namespace android;
using namespace invoketest;

namespace {

// The cast keeps the bit pattern, so this is -2147483648. In these tests it is the status argument
// of the callback, and the reply beside it still carries the single word -1.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);

// Status and reply are compared apart, because a refusal can show up in either: status 0 with a
// reply word of -38 is a different verdict from status kFail with -1.
struct Answer {
    int32_t status;
    std::vector<uint8_t> reply;
    bool operator==(const Answer& o) const { return status == o.status && reply == o.reply; }
};
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "status " << a.status << ", " << a.reply.size() << " reply bytes";
}
Answer Expect(int32_t status, const std::vector<Word>& reply) { return {status, Bytes(reply)}; }

class InvokeGate : public ::testing::Test {
protected:
    // Process-wide state is put back before the player is built, so nothing from an earlier test
    // reaches it. The no-op sleep and the zero state wait keep refusals quick.
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        LqMediaSystem::ResetForTest();
        PlayController::SetSleepForTest([](uint32_t) {});
        CommandQueue::SetDefaultStateWaitMs(0);
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
        player = new LqMediaPlayer(5);
        ASSERT_EQ(player->NewResource(), 0);
    }
    // The null check covers a SetUp that stopped before the player existed. The fixture's
    // reference is dropped before the wait for no remaining player, and the fake is reset last.
    void TearDown() override {
        if (player != nullptr) player->reset();
        player.clear();
        EXPECT_TRUE(PlayerLife::WaitForNoneForTest());
        lqfake::Reset();
    }
    void Prepared(const char* url = "http://gate/a.mp4") {
        lqfake::FileDesc vod = lqfake::SimpleFile(10000);
        vod.info.eSourceType = LQ_FORMAT_SOURCE_VOD;   // local files keep a black switch
        lqfake::DescribeFile(url, vod);
        ASSERT_EQ(0, static_cast<int32_t>(player->setDataSourceUrl(url, {})));
        ASSERT_EQ(0, static_cast<int32_t>(player->prepare(1)));
    }
    // The request is passed with its size because its words contain zero bytes. If the callback
    // never ran, the answer would stay at status -1 with no reply, which matches no expectation
    // here. The callback writes to a local, so it has to run before invoke returns.
    Answer Run(const std::vector<Word>& request) {
        std::vector<uint8_t> bytes = Bytes(request);
        Answer a{-1, {}};
        player->invoke(hidl_string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       [&](int32_t status, const hidl_string& reply) {
                           a.status = status;
                           a.reply.assign(reply.c_str(), reply.c_str() + reply.size());
                       });
        return a;
    }

    sp<LqMediaPlayer> player;
};

// All rows run in order on one prepared player, so the row after the unknown id also shows that a
// failed command does not spoil the next one.
TEST_F(InvokeGate, AnswersOfTheProtocol) {
    Prepared();
    struct Case {
        const char* name;
        std::vector<Word> request;
        Answer answer;
    } cases[] = {
        {"reserved video row", {I(5324)}, Expect(0, {})},
        {"reserved player row", {I(5018), I(3)}, Expect(0, {})},
        {"reserved base row", {I(15000)}, Expect(0, {})},
        {"unknown id", {I(5999)}, Expect(kFail, {I(-1)})},
        {"known id after an unknown one", {I(5000), I(1)}, Expect(0, {I(0)})},
        {"empty request", {}, Expect(kFail, {I(-1)})},
        {"pre-invoke id", {I(5035), I(2)}, Expect(0, {I(0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.request), c.answer);
    }
}

// Nothing is prepared here. Id 5999 gets the same -38 as a known id, while a prepared player
// answers it with kFail, so the queue's state decides before the id does.
TEST_F(InvokeGate, IdleQueueAnswersNotAllowedButPreInvokeWorks) {
    ASSERT_EQ(player->GetCmdQueue()->GetState(), static_cast<uint32_t>(STATE_IDLE));
    EXPECT_EQ(Run({I(5000), I(1)}), Expect(0, {I(-38)}));
    EXPECT_EQ(Run({I(5999)}), Expect(0, {I(-38)}));
    EXPECT_EQ(Run({I(5039), I(4)}), Expect(0, {I(0)}));
    EXPECT_EQ(player->GetUserId(), 4);
}

// The underrun switch may be set only until the player prepares.
TEST_F(InvokeGate, UnderrunSwitchIsRefusedOncePrepared) {
    EXPECT_EQ(Run({I(5316), I(0)}), Expect(0, {I(0)}));
    EXPECT_EQ(player->GetUnderrunSwitch(), 0);
    Prepared();
    EXPECT_EQ(Run({I(5316), I(1)}), Expect(kFail, {I(-1)}));
    EXPECT_EQ(player->GetUnderrunSwitch(), 0);
    // Other settings still pass the gate.
    EXPECT_EQ(Run({I(5039), I(8)}), Expect(0, {I(0)}));
}

TEST_F(InvokeGate, ConcurrentInvokesGetTheirOwnVerdicts) {
    Prepared();
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &wrong] {
            for (int r = 0; r < kRounds; ++r) {
                // Neighbouring threads have opposite parity in the same round: in round 0, thread
                // 0 sends 5999 and thread 1 sends 5324. A verdict handed to the wrong caller
                // therefore differs from the expected one.
                const bool unknown = ((r + t) % 2) == 0;
                Answer answer = Run({I(unknown ? 5999 + t : 5324)});
                Answer expected = unknown ? Expect(kFail, {I(-1)}) : Expect(0, {});
                if (!(answer == expected)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The caller's stage needs no worker: a setting is answered while the worker is busy.
TEST_F(InvokeGate, FreezeModeIsSetWhileTheWorkerIsBusy) {
    Prepared();
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    // The hook holds the seek inside the middleware call until release is set, which keeps the
    // worker occupied.
    lqfake::OnCall("LQ_SVR_PLAYER_Seek", [&](const lqfake::Call&) -> std::optional<int32_t> {
        entered = true;
        while (!release.load()) std::this_thread::yield();
        return std::nullopt;
    });
    std::thread seek([&] {
        player->seekTo(1000, LqMediaPlayer::HMediaPlayerSeekMode::SEEK_CLOSEST);
    });
    while (!entered.load()) std::this_thread::yield();
    EXPECT_EQ(Run({I(5010), I(0)}), Expect(0, {I(0)}));
    EXPECT_EQ(player->GetVideoSurface()->GetFreezeMode(), 0);
    // A refused mode is reported in the reply word, with status 0, and the mode set before stays.
    EXPECT_EQ(Run({I(5010), I(2)}), Expect(0, {I(-22)}));
    EXPECT_EQ(player->GetVideoSurface()->GetFreezeMode(), 0);
    // The hook spins until this is true, so it comes before the join.
    release = true;
    seek.join();
    // The hook refers to locals of this test and must be gone before they are.
    lqfake::ClearHooks();
    // A table command waits for the worker, which is then free again.
    EXPECT_EQ(Run({I(5324)}), Expect(0, {}));
}

}  // namespace
