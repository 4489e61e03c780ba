// Caller-thread stage: the map, each handler's reply and its effect on the player's settings,
// and the IPTV feature's pre-invoke hook.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>

#include "LqSubtitleManager.h"
#include "PreInvokeSetting.h"
#include "VideoSurface.h"
#include "fake_iptv.h"
#include "invoke_test_util.h"
#include "scripted_invoke_player.h"

using namespace android;
using namespace invoketest;

namespace {

// These tests drive the caller-thread stage directly, without the player's invoke around it, on a
// scripted player that records the calls a handler makes on it. Two results must be kept apart:
// the stage's return value says whether the command was taken (0) or handed on, while a handler's
// own error travels in the reply and still returns 0. Pre() makes a new stage object for each
// request, so whatever carries over from one request to the next lives in the player or in the
// faked middleware.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);
// A non-zero handle tells the handlers that a middleware player exists. Tests that leave the
// player's handle alone check the path without one.
constexpr uint32_t kHandle = 7;

class PreInvokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        player = new ScriptedInvokePlayer(3);
        ASSERT_EQ(player->NewResource(), 0);
    }
    // Release comes before the pointer is cleared, since it needs the object, and the fake is
    // reset last so that calls made during the release do not reach the next test. The table test
    // also calls this by hand between its rows.
    void TearDown() override {
        player->Release();
        player.clear();
        lqfake::Reset();
    }

    // Runs one request through the stage itself: (result of PreInvoke, reply bytes).
    std::pair<int32_t, std::vector<uint8_t>> Pre(const std::vector<Word>& request) {
        std::vector<uint8_t> bytes = Bytes(request);
        Parcel req;
        Parcel reply;
        req.setData(bytes.data(), bytes.size());
        sp<PreInvokeSetting> pre = new PreInvokeSetting(player.get(), player->m_instIndex);
        int32_t ret = pre->PreInvoke(req, reply);
        // The stage's return value and the reply are kept as a pair, because a refused setting
        // gives 0 with an error word in the bytes.
        return {ret, Bytes(reply)};
    }

    // Scripts the middleware's stream-id record (parameter 0) of any handle.
    static void StreamIds(lqSVR_PLAYER_STREAMID_S ids) {
        // Old hooks are dropped first so that a second call in the same test replaces the scripted
        // record. This removes other hooks too, so they have to be installed afterwards. The
        // record is captured by value because the parameter is gone by the time the hook runs.
        lqfake::ClearHooks();
        lqfake::OnCallKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID,
                          [ids](const lqfake::Call& call) -> std::optional<int32_t> {
                              std::memcpy(call.arg, &ids, sizeof(ids));
                              return 0;
                          });
    }

    sp<ScriptedInvokePlayer> player;
};

TEST_F(PreInvokeTest, MapHoldsTheTwentySevenSettingCommands) {
    std::set<int32_t> ids;
    // A null handler would crash when its command arrives, so each entry is checked along with its
    // id. The comparison with the full set fails on a missing id and on an extra one, so a new
    // setting command must be added to the list as well.
    for (const auto& entry : PreInvokeSetting::GetPreInvokeMap()) {
        EXPECT_NE(entry.second, nullptr);
        ids.insert(entry.first);
    }
    EXPECT_EQ(ids, (std::set<int32_t>{5010, 5035, 5039, 5108, 5109, 5110, 5111, 5144, 5316, 5317,
                                      5318, 5319, 5326, 5347, 5405, 5500, 5504, 5520, 5521, 5522,
                                      5523, 5524, 5525, 5526, 5531, 5532, 5534}));
}

// One request against a fresh player: before prepares the player, check looks at the effect. Both
// may be null, and the reply is compared in full in either case.
struct Case {
    const char* name;
    std::vector<Word> request;
    std::vector<Word> reply;
    std::function<void(ScriptedInvokePlayer&)> before;
    std::function<void(ScriptedInvokePlayer&)> check;
};

TEST_F(PreInvokeTest, HandlerRepliesAndSettings) {
    // Most rows pair an accepted value with the nearest refused one and check that a refusal
    // leaves the old setting. The window type is limited from above alone: 3 passes, 4 gives -22,
    // yet -1 is stored. The place of the status word varies by command: buffering sends it first,
    // while the media url, the switch mode and the window handle send it after the value.
    const Case cases[] = {
        {"3d strategy", {I(5035), I(9)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_displayStrategy, 9); }},
        {"user id", {I(5039), I(77)}, {I(0)}, nullptr, [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_userId, 77); }},
        {"byte range", {I(5317), I(1)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_notSupportByteRange, 1); }},
        {"surface output", {I(5326)}, {I(0)}, nullptr, [](ScriptedInvokePlayer& p) { EXPECT_TRUE(p.m_nonVSink); }},
        {"sub screen 1", {I(5525), I(1)}, {I(0)}, nullptr, [](ScriptedInvokePlayer& p) { EXPECT_TRUE(p.m_useSubScreen); }},
        {"sub screen 2", {I(5525), I(2)}, {I(0)}, [](ScriptedInvokePlayer& p) { p.m_useSubScreen = true; },
         [](ScriptedInvokePlayer& p) { EXPECT_FALSE(p.m_useSubScreen); }},
        {"miracast rate", {I(5532), I(30)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_miracastFrameRate, 30); }},
        {"underrun 0", {I(5316), I(0)}, {I(0)}, nullptr, [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_underrunSwitch, 0); }},
        {"underrun 2", {I(5316), I(2)}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_underrunSwitch, -1); }},
        {"underrun -1", {I(5316), I(-1)}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_underrunSwitch, -1); }},
        {"sub mode 2", {I(5144), I(2)}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_subtitleDisplayMode, 0); }},
        {"sub mode 1 without player", {I(5144), I(1)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) {
             // The mode is stored even though there is no middleware player, but no stream is
             // asked for and no subtitle is selected again.
             EXPECT_EQ(p.m_subtitleDisplayMode, 1);
             EXPECT_TRUE(p.m_selectCalls.empty());
             EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_GetParam"), 0u);
         }},
        {"hls mode 1", {I(5347), I(1)}, {I(0)}, nullptr, [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_hlsStartMode, 1); }},
        {"hls mode -1", {I(5347), I(-1)}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_hlsStartMode, 0); }},
        {"win type 3", {I(5405), I(3)}, {I(0)}, nullptr, [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_voutWinType, 3); }},
        {"win type 4", {I(5405), I(4)}, {I(-22)}, nullptr, [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_voutWinType, 0); }},
        {"win type -1 (signed)", {I(5405), I(-1)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_voutWinType, -1); }},
        {"freeze 0", {I(5010), I(0)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.GetVideoSurface()->GetFreezeMode(), 0); }},
        {"freeze 2", {I(5010), I(2)}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.GetVideoSurface()->GetFreezeMode(), 1); }},
        {"freeze -1", {I(5010), I(-1)}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.GetVideoSurface()->GetFreezeMode(), 1); }},
        {"referer", {I(5318), S("http://ref/é")}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_referer, "http://ref/é"); }},
        {"empty referer keeps the old one", {I(5318), S("")}, {I(-22)},
         [](ScriptedInvokePlayer& p) { p.m_referer = "old"; }, [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_referer, "old"); }},
        {"missing referer", {I(5318)}, {I(-22)}, nullptr, nullptr},
        {"user agent", {I(5319), S("UA/1.0")}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_userAgent, "UA/1.0"); }},
        {"empty user agent", {I(5319), S("")}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.m_userAgent, ""); }},
        {"media url", {I(5500)}, {S("http://a/b.mp4"), I(0)},
         [](ScriptedInvokePlayer& p) { p.m_url = "http://a/b.mp4"; }, nullptr},
        {"no media url", {I(5500)}, {I(-22)}, nullptr, nullptr},
        {"buffering before a data source", {I(5523)}, {I(-19)}, nullptr, nullptr},
        {"buffering", {I(5523)}, {I(0), I(1000), I(5000)},
         [](ScriptedInvokePlayer& p) {
             // Both are needed: the flag lets the command past its -19 answer, and the marks are
             // what it sends back after the status.
             p.m_dataSourceSet = true;
             p.m_bufferSettings = {1000, 5000};
         },
         nullptr},
        {"set buffering before a data source", {I(5524), I(1000), I(5000)}, {I(kFail)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_TRUE(p.GetCmdQueue()->m_bufferConfigCalls.empty()); }},
        {"unique id", {I(5534), U64(0x1122334455667788ull)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.GetVideoSurface()->GetSurfaceUniqueId(), 0x1122334455667788ull); }},
        {"switch mode, default black", {I(5521)}, {I(1), I(0)}, nullptr, nullptr},
        {"switch mode, freeze off and idle", {I(5521)}, {I(0), I(0)},
         [](ScriptedInvokePlayer& p) { p.GetVideoSurface()->SetFreezeMode(0); }, nullptr},
        {"reset black without a window", {I(5504)}, {I(-19)}, nullptr,
         [](ScriptedInvokePlayer&) { EXPECT_EQ(lqfake::Count("vout_window_reset"), 0u); }},
        {"window handle without a middleware player", {I(5520)}, {U(0), I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_TRUE(p.m_rmEnableCalls.empty()); }},
        {"surface rect", {I(5526), I(10), I(20), I(300), I(400)}, {I(0)}, nullptr,
         [](ScriptedInvokePlayer& p) {
             // Four different values are used so that two swapped fields would be noticed.
             SubSurfaceRect r = p.GetSubManager()->GetSubSurfaceRect();
             EXPECT_EQ(r.x, 10);
             EXPECT_EQ(r.y, 20);
             EXPECT_EQ(r.width, 300);
             EXPECT_EQ(r.height, 400);
         }},
        {"negative surface rect", {I(5526), I(10), I(-1), I(300), I(400)}, {I(-22)}, nullptr,
         [](ScriptedInvokePlayer& p) { EXPECT_EQ(p.GetSubManager()->GetSubSurfaceRect().width, 1920); }},
        {"horizontal", {I(5109)}, {I(0), I(50)}, nullptr, nullptr},
        {"horizontal unchanged", {I(5108), I(50)}, {I(0)}, nullptr, nullptr},
        {"horizontal out of range", {I(5108), I(101)}, {I(-1)}, nullptr,
         [](ScriptedInvokePlayer& p) {
             int h = 0;
             // The refused 101 must leave the position at 50, the same value the read command
             // reports on a fresh player.
             p.GetSubManager()->GetHorizontal(h);
             EXPECT_EQ(h, 50);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each row first takes that player down and
        // then builds its own. Without this, a setting stored by one row would be the starting
        // value of the next.
        TearDown();
        SetUp();
        if (c.before) c.before(*player);
        auto [ret, reply] = Pre(c.request);
        // The stage returns 0 for the refused rows as well; if it did not, the command would count
        // as not taken.
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(reply, Bytes(c.reply));
        if (c.check) c.check(*player);
    }
}

TEST_F(PreInvokeTest, BufferingSettingBounds) {
    player->m_dataSourceSet = true;
    player->m_handle = kHandle;
    struct Marks {
        int32_t initial, resume, reply;
    };
    // The accepted range is 0 < initial < resume < 20000. Equal marks, a zero or negative initial
    // mark, a reversed pair and a resume mark of exactly 20000 all fail; 1000 with 19999 is the
    // largest resume mark that passes.
    for (const Marks& m : {Marks{1000, 1000, kFail}, Marks{0, 5000, kFail}, Marks{-5, 5000, kFail},
                           Marks{1000, 20000, kFail}, Marks{6000, 5000, kFail}, Marks{1000, 19999, 0}}) {
        SCOPED_TRACE(std::to_string(m.initial) + "," + std::to_string(m.resume));
        EXPECT_EQ(Pre({I(5524), I(m.initial), I(m.resume)}).second, Bytes({I(m.reply)}));
    }
    // Only the accepted pair is stored and handed to the middleware configuration.
    auto& calls = player->GetCmdQueue()->m_bufferConfigCalls;
    // One entry after six requests: a refused pair must not reach the middleware configuration,
    // not even in part.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handle, kHandle);
    EXPECT_EQ(calls[0].settings.initialMark, 1000);
    EXPECT_EQ(calls[0].settings.resumeMark, 19999);
    EXPECT_EQ(player->m_bufferSettings.initialMark, 1000);
    EXPECT_EQ(player->m_bufferSettings.resumeMark, 19999);
}

TEST_F(PreInvokeTest, DefaultBufferSettingOnlyForTimeCaches) {
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.type", "time");
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.low", "700");
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.high", "9000");
    // The two marks come from the properties and the status is the last word.
    EXPECT_EQ(Pre({I(5522)}).second, Bytes({I(700), I(9000), I(0)}));
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.cache.type", "size");
    // The low and high properties are still set here, so the type alone decides. The refusal is a
    // single word with no marks in front.
    EXPECT_EQ(Pre({I(5522)}).second, Bytes({I(kFail)}));
}

TEST_F(PreInvokeTest, SubModeReselectsTheCurrentSubtitle) {
    player->m_handle = kHandle;
    // The last field is the current subtitle stream. Its index 2 is what the handler must select
    // again for the new mode to take effect.
    StreamIds({0, 0, 0, 2});
    EXPECT_EQ(Pre({I(5144), I(1)}).second, Bytes({I(0)}));
    ASSERT_EQ(player->m_selectCalls.size(), 1u);
    EXPECT_EQ(player->m_selectCalls[0], std::make_pair(2, true));
    auto calls = lqfake::Calls("LQ_SVR_PLAYER_GetParam");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handle, kHandle);

    // No subtitle stream: nothing is reselected.
    StreamIds({0, 0, 0, 0xFFFF});
    EXPECT_EQ(Pre({I(5144), I(0)}).second, Bytes({I(0)}));
    // Still the one call from the first request. The mode itself is stored all the same, as the
    // next line shows.
    EXPECT_EQ(player->m_selectCalls.size(), 1u);
    EXPECT_EQ(player->m_subtitleDisplayMode, 0);
}

TEST_F(PreInvokeTest, WindowHandleReinstallsARemovedMiracastOutput) {
    player->m_handle = kHandle;
    // The hook makes the outcome depend on order: the window query succeeds only after command 111
    // has been logged. A handler that asked just once, or installed the output after its last
    // query, would still answer 0.
    lqfake::OnCallKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_WINDOW_HDL,
                      [](const lqfake::Call& call) -> std::optional<int32_t> {
                          // Fails until the output was installed again (command 111).
                          if (lqfake::Count("LQ_SVR_PLAYER_Invoke", 111) == 0) return -1;
                          *static_cast<uint32_t*>(call.arg) = 0x55;
                          return 0;
                      });
    // Output present: the failure stays a failure.
    EXPECT_EQ(Pre({I(5520)}).second, Bytes({U(0), I(0)}));
    EXPECT_EQ(lqfake::Count("LQ_SVR_PLAYER_Invoke", 111), 0u);

    // The flag is what allows the reinstall. With it set, the handler installs the output, asks
    // again and gets 0x55; without it, the first request sent no command 111 and answered window
    // 0.
    player->m_miracastOutputRemoved = true;
    EXPECT_EQ(Pre({I(5520)}).second, Bytes({U(0x55), I(0)}));
    auto install = lqfake::Calls("LQ_SVR_PLAYER_Invoke", 111);
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(install[0].handle, kHandle);
    // The flag must be cleared, or the next failed query would install the output a second time.
    EXPECT_FALSE(player->m_miracastOutputRemoved.load());
    EXPECT_EQ(player->m_rmEnableCalls, std::vector<bool>{true});
}

TEST_F(PreInvokeTest, SwitchModeForLocalFilesAfterMediaIsSet) {
    lqfake::FileDesc vod = lqfake::SimpleFile();
    vod.info.eSourceType = LQ_FORMAT_SOURCE_VOD;
    lqfake::DescribeFile("http://", vod);
    // With the default freeze mode the answer is already 1, which would hide the rule for local
    // files. Mode 0 leaves that rule as the sole source of a 1.
    player->GetVideoSurface()->SetFreezeMode(0);
    player->m_handle = MiddlewarePlayer("/media/local.mp4");
    ASSERT_NE(player->m_handle.load(), 0u);

    // Idle queue: not asked.
    EXPECT_EQ(Pre({I(5521)}).second, Bytes({I(0), I(0)}));
    player->GetCmdQueue()->SetState(1);   // media set
    // The same file now gives 1 without the property being set, so local files switch to black by
    // default.
    EXPECT_EQ(Pre({I(5521)}).second, Bytes({I(1), I(0)}));
    // "FALSE" turns the rule off and "True" turns it on again, so the value must be read without
    // regard to case.
    yqplatform::SetPropertyForTest("persist.vendor.lqplayer.local_switch_black", "FALSE");
    EXPECT_EQ(Pre({I(5521)}).second, Bytes({I(0), I(0)}));
    yqplatform::SetPropertyForTest("persist.vendor.lqplayer.local_switch_black", "True");
    EXPECT_EQ(Pre({I(5521)}).second, Bytes({I(1), I(0)}));

    player->m_handle = MiddlewarePlayer("http://host/vod.mp4");
    // The property still says "True" at this point, so the 0 comes from the source being a network
    // file.
    EXPECT_EQ(Pre({I(5521)}).second, Bytes({I(0), I(0)}));
}

TEST_F(PreInvokeTest, TraceIdIsAtMostThirtyTwoCharacters) {
    player->m_handle = kHandle;
    lqfake::OnCallKey("LQ_SVR_PLAYER_Invoke", 110, [](const lqfake::Call& call) -> std::optional<int32_t> {
        std::memset(call.arg, 'x', 33);   // fills the whole buffer, terminator included
        return 0;
    });
    // 33 bytes without a terminator must give 32 characters: the handler has to end the string
    // itself, or reading it would run past the buffer.
    EXPECT_EQ(Pre({I(5531)}).second, Bytes({I(0), S(std::string(32, 'x'))}));
    lqfake::ClearHooks();
    lqfake::OnCallKey("LQ_SVR_PLAYER_Invoke", 110, [](const lqfake::Call& call) -> std::optional<int32_t> {
        std::strcpy(static_cast<char*>(call.arg), "trace-1");
        return 0;
    });
    EXPECT_EQ(Pre({I(5531)}).second, Bytes({I(0), S("trace-1")}));
    lqfake::ClearHooks();
    lqfake::OnCallKey("LQ_SVR_PLAYER_Invoke", 110, [](const lqfake::Call&) -> std::optional<int32_t> {
        return -1;
    });
    // The handler fails; the stage still answers the command.
    EXPECT_EQ(Pre({I(5531)}), std::make_pair(0, Bytes({I(-1)})));
}

TEST_F(PreInvokeTest, FreezeModeWithoutVideoSurfaceLeavesTheReplyEmpty) {
    player->Release();
    player = new ScriptedInvokePlayer(4);
    // The flag is set before NewResource so that the session is set up without a video surface
    // from the start. The player made by SetUp is released first because its pointer is being
    // replaced.
    player->m_hasVideoSurface = false;
    ASSERT_EQ(player->NewResource(), 0);
    EXPECT_EQ(Pre({I(5010), I(0)}), std::make_pair(0, std::vector<uint8_t>{}));
    // The value is checked before the surface is looked up, so a bad mode gives -22 even without
    // one. A valid mode gets an empty reply, which a client must not read as a status.
    EXPECT_EQ(Pre({I(5010), I(5)}).second, Bytes({I(-22)}));
    EXPECT_EQ(Pre({I(5521)}).second, Bytes({I(-19)}));
    // The unique id is answered with 0 although there is no surface to hold it, unlike the switch
    // mode just above.
    EXPECT_EQ(Pre({I(5534), U64(9)}).second, Bytes({I(0)}));
}

TEST_F(PreInvokeTest, IdsOutsideTheMapAreHandedOn) {
    // -1 with nothing written means that the next stage can still answer the command with an
    // untouched reply.
    EXPECT_EQ(Pre({I(5000), I(1)}), std::make_pair(-1, std::vector<uint8_t>{}));
    EXPECT_EQ(Pre({I(5999)}).first, -1);
    EXPECT_EQ(Pre({}).first, -1);   // empty request: id 0
}

TEST_F(PreInvokeTest, IptvFeatureTakesCommandsFirst) {
    sp<ScriptedIptvFeature> feature = new ScriptedIptvFeature();
    player->m_iptvFeature = feature.get();

    // 1: not taken; the map still answers its ids, others go on with result 1.
    EXPECT_EQ(Pre({I(5039), I(12)}), std::make_pair(0, Bytes({I(0)})));
    // The feature read the id before it declined, which moved the request's read position. The
    // value 12 is stored correctly because the request is rewound before the map handler reads it.
    EXPECT_EQ(player->m_userId, 12);
    // The same id returned -1 without a feature. With one, its own result 1 is passed on when the
    // map has no handler either.
    EXPECT_EQ(Pre({I(5000), I(1)}), std::make_pair(1, std::vector<uint8_t>{}));
    // Both ids are recorded, including the one the map answered, so the feature is asked before
    // the map.
    EXPECT_EQ(feature->preInvokeIds, (std::vector<int32_t>{5039, 5000}));

    // 0: taken, with the reply the feature wrote; the map handler does not run.
    feature->preInvoke = [](const Parcel&, Parcel* reply) {
        reply->writeInt32(42);
        return 0;
    };
    EXPECT_EQ(Pre({I(5039), I(99)}), std::make_pair(0, Bytes({I(42)})));
    // The value 99 was not stored, which shows that the map handler was skipped and not just that
    // its reply was replaced.
    EXPECT_EQ(player->m_userId, 12);

    // Any other value ends the stage with that value.
    feature->preInvoke = [](const Parcel&, Parcel*) { return -5; };
    // An error from the feature is final: the map is not tried although it has a handler for this
    // id.
    EXPECT_EQ(Pre({I(5039), I(99)}).first, -5);
    EXPECT_EQ(player->m_userId, 12);
}

}  // namespace
