// Worker stage: the invoke executor, the family dispatch, the base handlers and the IPTV
// handlers, run for a scripted owner of the stages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>

#include "InvokeCommand.h"
#include "InvokeExecutor.h"
#include "VideoSurface.h"
#include "fake_iptv.h"
#include "invoke_test_util.h"
#include "scripted_invoke_player.h"

using namespace android;
using namespace invoketest;

namespace {

// The executor's result for a request that matches no table row. The constant exceeds the int32_t
// range, hence the cast, which makes it negative.
constexpr int32_t kUnknown = static_cast<int32_t>(0x80000001u);

// Runs the executor directly on the test thread, with a scripted player in the place of the
// session. Tests set the player's track, stream handle or IPTV feature to choose what the handlers
// find.
class WorkerTest : public ::testing::Test {
protected:
    // The fakes are reset before anything is built on them. The player comes before the executor,
    // which is constructed from its raw pointer, and Init() must succeed before commands can reach
    // the family objects.
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        player = new ScriptedInvokePlayer(5);
        ASSERT_EQ(player->NewResource(), 0);
        player->GetCmdQueue()->SetState(1);
        executor = new InvokeExecutor(player.get(), 5);
        ASSERT_EQ(executor->Init(), 0);
    }
    // The executor goes first, while the player whose raw pointer it was given still exists.
    void TearDown() override {
        executor.clear();
        player->Release();
        player.clear();
        lqfake::Reset();
    }

    // The worker's executor, on this thread: (result, reply bytes).
    std::pair<int32_t, std::vector<uint8_t>> Exec(const std::vector<Word>& request) {
        std::vector<uint8_t> bytes = Bytes(request);
        Parcel req;
        Parcel reply;
        req.setData(bytes.data(), bytes.size());
        int32_t ret = executor->Execute(&req, &reply);
        return {ret, Bytes(reply)};
    }

    sp<ScriptedInvokePlayer> player;
    sp<InvokeExecutor> executor;
};

TEST_F(WorkerTest, VerdictsOfTheExecutor) {
    struct Case {
        const char* name;
        std::vector<Word> request;
        int32_t result;
        std::vector<Word> reply;
    } cases[] = {
        {"reserved video row", {I(5324)}, 0, {}},
        {"reserved player row", {I(5018), I(3)}, 0, {}},
        {"reserved base row", {I(15000)}, 0, {}},
        {"unknown id", {I(5999)}, kUnknown, {I(-1)}},
        {"known id after an unknown one (no AV handle)", {I(5000), I(1)}, 0, {I(-1)}},
        {"empty request", {}, kUnknown, {I(-1)}},
        {"IPTV row without a track", {I(5331), I(0)}, 0, {I(-1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exec(c.request), std::make_pair(c.result, Bytes(c.reply)));
    }
    Parcel reply;
    EXPECT_EQ(executor->Execute(nullptr, &reply), -1);
}

TEST_F(WorkerTest, EveryRowIsServedWithoutReplyUntilItsFamilyAnswers) {
    for (size_t i = 0; i < g_invokeTableSize; ++i) {
        const InvokeTableEntry& e = g_invokeTable[i];
        // The one row whose handler is the base default: 5503 has none of its own.
        if (e.id != 5503) continue;
        SCOPED_TRACE(e.id);
        EXPECT_EQ(Exec({I(e.id), I(1), I(2), I(3), I(4)}), std::make_pair(0, std::vector<uint8_t>{}));
        // Straight through the family object: the base default, -38.
        if (e.handler != nullptr) {
            Parcel req;
            Parcel reply;
            EXPECT_EQ(executor->AssignInvoke(e, &req, &reply), -38);
            EXPECT_EQ(reply.dataSize(), 0u);
        }
    }
    EXPECT_EQ(lqfake::Calls().size(), 0u);
}

TEST_F(WorkerTest, AssignInvokeRefusals) {
    Parcel req;
    Parcel reply;
    // A null handler gives the same -38 as an unimplemented one. The next two rows have a valid
    // handler but family 5 or -1, so the family is checked at both ends of its range and gives
    // kUnknown instead.
    EXPECT_EQ(executor->AssignInvoke({5324, INVOKE_FAMILY_VIDEO, nullptr}, &req, &reply), -38);
    EXPECT_EQ(executor->AssignInvoke({5000, 5, &InvokeCommand::VideoSetFrameMode}, &req, &reply), kUnknown);
    EXPECT_EQ(executor->AssignInvoke({5000, -1, &InvokeCommand::VideoSetFrameMode}, &req, &reply), kUnknown);
    EXPECT_EQ(reply.dataSize(), 0u);
    // An executor without its family objects: the row matched, nothing ran.
    sp<InvokeExecutor> bare = new InvokeExecutor(player.get(), 6);
    // Init() was never called on this executor. The direct call reports -1, but Execute() below
    // still returns 0 with an empty reply, so the dispatch result does not become the command's
    // result.
    EXPECT_EQ(bare->AssignInvoke(*FindInvokeEntry(5331), &req, &reply), -1);
    std::vector<uint8_t> bytes = Bytes({I(5331), I(0)});
    Parcel request;
    request.setData(bytes.data(), bytes.size());
    EXPECT_EQ(bare->Execute(&request, &reply), 0);
    EXPECT_EQ(reply.dataSize(), 0u);
}

TEST_F(WorkerTest, InvokeBindsTheParcelsForOneCallOnly) {
    sp<InvokeCommand> base = executor->GetFamily(INVOKE_FAMILY_BASE);
    Parcel req;
    req.writeInt32(0);
    Parcel reply;
    // With either parcel missing, Invoke() refuses before the handler runs; otherwise the missing
    // track would have put -1 into the reply.
    EXPECT_EQ(base->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, &req, nullptr), -1);
    EXPECT_EQ(base->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, nullptr, &reply), -1);
    EXPECT_EQ(reply.dataSize(), 0u);
    // writeInt32 left the position behind the value, so it is rewound for the handler to read the
    // channel 0.
    req.setDataPosition(0);
    EXPECT_EQ(base->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, &req, &reply), -1);   // no track
    EXPECT_EQ(Bytes(reply), Bytes({I(-1)}));
    // The parcels belong to the caller and may be gone after the call, so the command must not
    // keep pointers to them.
    EXPECT_EQ(base->GetRequest(), nullptr);
    EXPECT_EQ(base->GetReply(), nullptr);

    // Without an owner the call returns -1 and writes nothing, unlike the missing track above,
    // which also writes -1 to the reply.
    sp<InvokeCommand> orphan = new InvokeCommand(nullptr, 9);
    Parcel reply2;
    EXPECT_EQ(orphan->Invoke(&InvokeCommand::IptvSetTolvAudioChannel, &req, &reply2), -1);
    EXPECT_EQ(reply2.dataSize(), 0u);
    EXPECT_EQ(orphan->GetReply(), nullptr);
}

// The worker's freeze-mode handler (the caller's stage normally takes 5010 first): a mode
// below 2, compared signed, goes to the surface; 2 and above are refused.
TEST_F(WorkerTest, FreezeModeBelowTwoIsSetSigned) {
    sp<VideoSurface> surface = player->GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    struct Case {
        int32_t mode;
        int32_t reply;
        int32_t stored;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {-1, 0, -1}, {2, -1, -1}, {0x7fffffff, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(Exec({I(5010), I(c.mode)}), std::make_pair(0, Bytes({I(c.reply)})));
        EXPECT_EQ(surface->GetFreezeMode(), c.stored);
    }
}

TEST_F(WorkerTest, TolvAudioChannel) {
    player->m_audioTrack = 9;
    // Channels 0, 1 and 2 map to device modes 2, 3 and 0, so the two numberings must not be mixed.
    // Other values such as 7 reach no device but are still echoed in the reply as if accepted.
    struct Case {
        int32_t channel;
        std::vector<Word> reply;
        int64_t deviceMode;   // -1: no device call
    } cases[] = {{0, {I(0)}, 2}, {1, {I(1)}, 3}, {2, {I(2)}, 0}, {7, {I(7)}, -1}, {-1, {I(-1)}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // The fake's log accumulates, so it is emptied for the count to cover this row alone.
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
    // A device error replaces the echoed channel: the reply is -7, not 1.
    lqfake::Fail("track_set_channel_mode", -7);
    EXPECT_EQ(Exec({I(5331), I(1)}).second, Bytes({I(-7)}));
}

// The identifiers differ from the stream indexes and overlap on purpose of the lookup: program 0
// has videos 100 and 101 and audios 200 to 202, program 1 has videos 200 and 201 and audios 400 to
// 402. As 200 names both an audio and a video, a search must respect the program and the kind of
// stream.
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

    // The reply is the status, the program, then the identifiers of that program's first video,
    // audio and subtitle: 0, 1, 200, 400, 6.
    EXPECT_EQ(Exec({I(5451), I(1)}).second, Bytes({I(0), I(1), I(200), I(400), I(6)}));
    // Beyond the programs (and negative): the current selection.
    EXPECT_EQ(Exec({I(5451), I(2)}).second, Bytes({I(0), I(0), I(0), I(0), I(0)}));
    // These replies carry the selection's indexes, all 0 as set in file.streams, and not the
    // identifiers 100 and 200 of program 0.
    EXPECT_EQ(Exec({I(5451), I(-1)}).second, Bytes({I(0), I(0), I(0), I(0), I(0)}));

    lqfake::ClearCalls();
    // Identifiers are turned into indexes before they reach the middleware: in program 1, video
    // 201 is index 1 and audio 402 is index 2. The request names no subtitle, so its index must
    // stay as selected. Success leaves the reply empty.
    EXPECT_EQ(Exec({I(5450), I(1), I(201), I(402)}), std::make_pair(0, std::vector<uint8_t>{}));
    auto set = lqfake::Calls("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_STREAMID);
    ASSERT_EQ(set.size(), 1u);
    lqSVR_PLAYER_STREAMID_S ids{};
    // Checked before the copy, which would otherwise read beyond a shorter record.
    ASSERT_EQ(set[0].bytes.size(), sizeof(ids));
    std::memcpy(&ids, set[0].bytes.data(), sizeof(ids));
    EXPECT_EQ(ids.u16ProgramId, 1);
    EXPECT_EQ(ids.u16VidStreamId, 1);
    EXPECT_EQ(ids.u16AudStreamId, 2);
    EXPECT_EQ(ids.u16SubStreamId, 0);   // kept

    EXPECT_EQ(Exec({I(5450), I(1), I(201), I(999)}).second, Bytes({I(-1)}));
    // The identifiers 100 and 200 do exist in program 0, so this -1 can come only from the failing
    // SetParam, unlike the one for audio 999 above.
    lqfake::FailKey("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -1);
    EXPECT_EQ(Exec({I(5450), I(0), I(100), I(200)}).second, Bytes({I(-1)}));

    player->m_handle = 0;
    EXPECT_EQ(Exec({I(5451), I(0)}).second, Bytes({I(-1)}));
}

// The feature sees each command before the table does, and its return value decides who answers: 1
// passes the command on, while the other results used here end it.
TEST_F(WorkerTest, IptvFeatureInvokeComesFirst) {
    sp<ScriptedIptvFeature> feature = new ScriptedIptvFeature();
    player->m_iptvFeature = feature.get();
    player->m_audioTrack = 9;

    // Passed on (1): the table runs with the arguments read after the id.
    EXPECT_EQ(Exec({I(5331), I(1)}), std::make_pair(0, Bytes({I(1)})));
    EXPECT_EQ(feature->invokeIds, std::vector<int32_t>{5331});

    // Taken: its result is the command's, the table is not searched.
    feature->invoke = [](const Parcel&, Parcel* reply) {
        reply->writeInt32(77);
        return 0;
    };
    // Removes the device call made by the passed-on command, so that the count of 0 speaks for the
    // taken one.
    lqfake::ClearCalls();
    EXPECT_EQ(Exec({I(5331), I(1)}), std::make_pair(0, Bytes({I(77)})));
    EXPECT_EQ(lqfake::Count("track_set_channel_mode"), 0u);
    // Even kUnknown counts as the feature's answer and is returned unchanged, although the table
    // has a row for 5331.
    feature->invoke = [](const Parcel&, Parcel*) { return kUnknown; };
    EXPECT_EQ(Exec({I(5331), I(1)}).first, kUnknown);
}

}  // namespace
