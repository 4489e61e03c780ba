// Worker stage: the invoke executor, the family dispatch, the base handlers and the IPTV
// handlers, and the answers that invokes of one player get when they run concurrently.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>

#include "CommandQueue.h"
#include "InvokeCommand.h"
#include "LqMediaPlayer.h"
#include "VideoSurface.h"
#include "fake_iptv.h"
#include "invoke_test_util.h"

namespace android {
bool operator==(const LqMediaPlayer::InvokeAnswer& a, const LqMediaPlayer::InvokeAnswer& b) {
    return a.status == b.status && a.reply == b.reply;
}
std::ostream& operator<<(std::ostream& os, const LqMediaPlayer::InvokeAnswer& a) {
    return os << "status " << a.status << ", " << a.reply.size() << " reply bytes";
}
}  // namespace android

using namespace android;
using namespace invoketest;

namespace {

constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);
constexpr int32_t kUnknown = static_cast<int32_t>(0x80000001u);

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        player = new LqMediaPlayer(5);
        ASSERT_EQ(player->NewResource(), 0);
        queue = player->GetCmdQueue();
        queue->SetState(STATE_INIT);
    }
    void TearDown() override {
        queue.clear();
        player->Release();
        player.clear();
        lqfake::Reset();
    }

    LqMediaPlayer::InvokeAnswer Run(const std::vector<Word>& request) {
        return player->Invoke(Bytes(request));
    }
    // The worker's executor alone, on this thread: (result, reply bytes).
    std::pair<int32_t, std::vector<uint8_t>> Exec(const std::vector<Word>& request) {
        std::vector<uint8_t> bytes = Bytes(request);
        Parcel req;
        Parcel reply;
        req.setData(bytes.data(), bytes.size());
        CommandInvoke cmd(player->GetLqPlayer(), &req, &reply);
        int32_t ret = queue->DoInvoke(&cmd);
        return {ret, Bytes(reply)};
    }

    sp<LqMediaPlayer> player;
    sp<CommandQueue> queue;
};

LqMediaPlayer::InvokeAnswer Answer(int32_t status, const std::vector<Word>& reply) {
    return {status, Bytes(reply)};
}

TEST_F(WorkerTest, AnswersOfTheProtocol) {
    struct Case {
        const char* name;
        std::vector<Word> request;
        LqMediaPlayer::InvokeAnswer answer;
    } cases[] = {
        {"reserved video row", {I(5324)}, Answer(0, {})},
        {"reserved player row", {I(5018), I(3)}, Answer(0, {})},
        {"reserved base row", {I(15000)}, Answer(0, {})},
        {"unknown id", {I(5999)}, Answer(kFail, {I(-1)})},
        {"known id after an unknown one", {I(5000), I(1)}, Answer(0, {})},
        {"empty request", {}, Answer(kFail, {I(-1)})},
        {"pre-invoke id", {I(5035), I(2)}, Answer(0, {I(0)})},
        {"IPTV row without a track", {I(5331), I(0)}, Answer(0, {I(-1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.request), c.answer);
    }
    EXPECT_EQ(player->m_customInvokeCalls.load(), 2);
}

TEST_F(WorkerTest, IdleQueueAnswersNotAllowedButPreInvokeWorks) {
    queue->SetState(STATE_IDLE);
    EXPECT_EQ(Run({I(5000), I(1)}), Answer(0, {I(-38)}));
    EXPECT_EQ(Run({I(5999)}), Answer(0, {I(-38)}));
    EXPECT_EQ(Run({I(5039), I(4)}), Answer(0, {I(0)}));
    EXPECT_EQ(player->m_userId, 4);
}

TEST_F(WorkerTest, EveryRowIsServedWithoutReplyUntilItsFamilyAnswers) {
    for (size_t i = 0; i < g_invokeTableSize; ++i) {
        const InvokeTableEntry& e = g_invokeTable[i];
        if (e.family == INVOKE_FAMILY_BASE) continue;   // implemented here
        SCOPED_TRACE(e.id);
        EXPECT_EQ(Exec({I(e.id), I(1), I(2), I(3), I(4)}), std::make_pair(0, std::vector<uint8_t>{}));
        // Straight through the family object: the base default, -38.
        if (e.handler != nullptr) {
            Parcel req;
            Parcel reply;
            EXPECT_EQ(queue->AssignInvoke(e, &req, &reply), -38);
            EXPECT_EQ(reply.dataSize(), 0u);
        }
    }
    EXPECT_EQ(lqfake::Calls().size(), 0u);
}

TEST_F(WorkerTest, AssignInvokeRefusals) {
    Parcel req;
    Parcel reply;
    EXPECT_EQ(queue->AssignInvoke({5324, INVOKE_FAMILY_VIDEO, nullptr}, &req, &reply), -38);
    EXPECT_EQ(queue->AssignInvoke({5000, 5, &InvokeCommand::VideoSetFrameMode}, &req, &reply), kUnknown);
    EXPECT_EQ(queue->AssignInvoke({5000, -1, &InvokeCommand::VideoSetFrameMode}, &req, &reply), kUnknown);
    EXPECT_EQ(reply.dataSize(), 0u);
    // A row whose family object is missing: the row matched, nothing ran.
    queue->DropFamilies();
    EXPECT_EQ(queue->AssignInvoke(*FindInvokeEntry(5331), &req, &reply), -1);
    EXPECT_EQ(Exec({I(5331), I(0)}), std::make_pair(0, std::vector<uint8_t>{}));
}

TEST_F(WorkerTest, InvokeBindsTheParcelsForOneCallOnly) {
    sp<InvokeCommand> base = queue->GetFamily(INVOKE_FAMILY_BASE);
    Parcel req;
    req.writeInt32(0);
    Parcel reply;
    EXPECT_EQ(base->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, &req, nullptr), -1);
    EXPECT_EQ(base->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, nullptr, &reply), -1);
    EXPECT_EQ(reply.dataSize(), 0u);
    req.setDataPosition(0);
    EXPECT_EQ(base->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, &req, &reply), -1);   // no track
    EXPECT_EQ(Bytes(reply), Bytes({I(-1)}));
    EXPECT_EQ(base->GetRequest(), nullptr);
    EXPECT_EQ(base->GetReply(), nullptr);

    sp<InvokeCommand> orphan = new InvokeCommand(nullptr, 9);
    Parcel reply2;
    EXPECT_EQ(orphan->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, &req, &reply2), -1);
    EXPECT_EQ(reply2.dataSize(), 0u);
    EXPECT_EQ(orphan->GetReply(), nullptr);
}

TEST_F(WorkerTest, TolvAudioChannel) {
    player->m_audioTrack = 9;
    struct Case {
        int32_t channel;
        std::vector<Word> reply;
        int64_t deviceMode;   // -1: no device call
    } cases[] = {{0, {I(0)}, 2}, {1, {I(1)}, 3}, {2, {I(2)}, 0}, {7, {I(7)}, -1}, {-1, {I(-1)}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        lqfake::ClearCalls();
        EXPECT_EQ(Exec({I(5331), I(c.channel)}), std::make_pair(0, Bytes(c.reply)));
        auto calls = lqfake::Calls("track_set_channel_mode");
        if (c.deviceMode < 0) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].handle, 9u);
            EXPECT_EQ(calls[0].args, std::vector<int64_t>{c.deviceMode});
        }
    }
    lqfake::Fail("track_set_channel_mode", -7);
    EXPECT_EQ(Exec({I(5331), I(1)}).second, Bytes({I(-7)}));
}

lqfake::FileDesc TwoProgramFile() {
    lqfake::FileDesc file;
    for (int p = 0; p < 2; ++p) {
        lqfake::FileDesc::Program program;
        for (uint32_t v = 0; v < 2; ++v) {
            auto video = lqfake::MakeVideo(v, 1, 1920, 1080);
            video.u32SecondId = 100 * (p + 1) + v;
            program.video.push_back(video);
        }
        for (uint32_t a = 0; a < 3; ++a) {
            auto audio = lqfake::MakeAudio(a, 2);
            audio.u32SecondId = 200 * (p + 1) + a;
            program.audio.push_back(audio);
        }
        program.subtitle.push_back(lqfake::MakeSubtitle(6, 3));
        file.programs.push_back(program);
    }
    file.streams = {0, 0, 0, 0};
    return file;
}

TEST_F(WorkerTest, IptvStreamIdsByIdentifier) {
    lqfake::DescribeFile("/iptv", TwoProgramFile());
    player->m_handle = MiddlewarePlayer("/iptv/a.ts");
    ASSERT_NE(player->m_handle.load(), 0u);

    EXPECT_EQ(Exec({I(5451), I(1)}).second, Bytes({I(0), I(1), I(200), I(400), I(6)}));
    // Beyond the programs (and negative): the current selection.
    EXPECT_EQ(Exec({I(5451), I(2)}).second, Bytes({I(0), I(0), I(0), I(0), I(0)}));
    EXPECT_EQ(Exec({I(5451), I(-1)}).second, Bytes({I(0), I(0), I(0), I(0), I(0)}));

    lqfake::ClearCalls();
    EXPECT_EQ(Exec({I(5450), I(1), I(201), I(402)}), std::make_pair(0, std::vector<uint8_t>{}));
    auto set = lqfake::Calls("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_STREAMID);
    ASSERT_EQ(set.size(), 1u);
    lqSVR_PLAYER_STREAMID_S ids{};
    ASSERT_EQ(set[0].bytes.size(), sizeof(ids));
    std::memcpy(&ids, set[0].bytes.data(), sizeof(ids));
    EXPECT_EQ(ids.u16ProgramId, 1);
    EXPECT_EQ(ids.u16VidStreamId, 1);
    EXPECT_EQ(ids.u16AudStreamId, 2);
    EXPECT_EQ(ids.u16SubStreamId, 0);   // kept

    EXPECT_EQ(Exec({I(5450), I(1), I(201), I(999)}).second, Bytes({I(-1)}));
    lqfake::FailKey("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -1);
    EXPECT_EQ(Exec({I(5450), I(0), I(100), I(200)}).second, Bytes({I(-1)}));

    player->m_handle = 0;
    EXPECT_EQ(Exec({I(5451), I(0)}).second, Bytes({I(-1)}));
}

TEST_F(WorkerTest, IptvFeatureInvokeComesFirst) {
    sp<ScriptedIptvFeature> feature = new ScriptedIptvFeature();
    player->m_iptvFeature = feature.get();
    player->m_audioTrack = 9;

    // Passed on (1): the table runs with the arguments read after the id.
    EXPECT_EQ(Run({I(5331), I(1)}), Answer(0, {I(1)}));
    EXPECT_EQ(feature->invokeIds, std::vector<int32_t>{5331});
    EXPECT_EQ(feature->preInvokeIds, std::vector<int32_t>{5331});

    // Taken: its result is the command's, the table is not searched.
    feature->invoke = [](const Parcel&, Parcel* reply) {
        reply->writeInt32(77);
        return 0;
    };
    lqfake::ClearCalls();
    EXPECT_EQ(Run({I(5331), I(1)}), Answer(0, {I(77)}));
    EXPECT_EQ(lqfake::Count("track_set_channel_mode"), 0u);
    feature->invoke = [](const Parcel&, Parcel*) { return kUnknown; };
    EXPECT_EQ(Run({I(5331), I(1)}).status, kFail);
}

TEST_F(WorkerTest, ConcurrentInvokesGetTheirOwnVerdicts) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &wrong] {
            for (int r = 0; r < kRounds; ++r) {
                const bool unknown = ((r + t) % 2) == 0;
                auto answer = player->Invoke(Bytes({I(unknown ? 5999 + t : 5324)}));
                auto expected = unknown ? Answer(kFail, {I(-1)}) : Answer(0, {});
                if (!(answer == expected)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(player->m_customInvokeCalls.load(), kThreads * kRounds / 2);
}

TEST_F(WorkerTest, FreezeModeIsSetWhileTheWorkerIsBusy) {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    queue->BlockWorker(&entered, &release);
    while (!entered.load()) std::this_thread::yield();
    EXPECT_EQ(Run({I(5010), I(0)}), Answer(0, {I(0)}));
    EXPECT_EQ(player->GetVideoSurface()->GetFreezeMode(), 0);
    EXPECT_EQ(Run({I(5010), I(2)}), Answer(0, {I(-22)}));
    EXPECT_EQ(player->GetVideoSurface()->GetFreezeMode(), 0);
    release = true;
    // A table command waits for the worker, which is then done with the two flags.
    EXPECT_EQ(Run({I(5324)}), Answer(0, {}));
}

}  // namespace
