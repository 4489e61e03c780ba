/*
 * Checks how LqMediaSystem brings up and releases the devices, the player middleware and the
 * shared video and audio outputs. A test prepares the lqfake layer and the properties, calls
 * static LqMediaSystem methods, then compares the recorded calls, the log, the counts and the
 * handles. Those counts and handles outlive a single call, so a case that must start with no
 * player counted or no channel open runs ResetForTest first. Failures have to be injected before
 * the call that should meet them.
 */
#include "fixture.h"

#include <yqtest/tempdir.h>

using android::LqMediaSystem;

namespace {

using MediaSystemTest = ControlTest;

// Keeps the order and the duplicates of names; keep serves only as a set. A call made twice
// therefore shows up twice, as av_register_audiolib does below.
std::vector<std::string> Only(const std::vector<std::string>& names, const std::vector<std::string>& keep) {
    std::vector<std::string> out;
    for (const auto& n : names) {
        if (std::find(keep.begin(), keep.end(), n) != keep.end()) out.push_back(n);
    }
    return out;
}

TEST_F(MediaSystemTest, InitialisesDevicesInOrder) {
    // Splitting at the semicolons gives liba.so, an empty piece, libb.so and another empty piece.
    // Just the two non-empty names may be registered.
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.adeclib", "liba.so;;libb.so;");
    int fontScans = 0;
    static int* scans = &fontScans;
    LqMediaSystem::SetFontLibProcs([] { ++*scans; }, nullptr);
    ASSERT_EQ(0, LqMediaSystem::InitDevice());
    // Filtering first means that other calls made during initialisation do not disturb the order
    // check.
    std::vector<std::string> order =
        Only(lqfake::CallNames(), {"system_init", "vout_init", "aout_init", "av_register_audiolib", "av_init",
                                   "LQ_SVR_SO_Init"});
    EXPECT_EQ((std::vector<std::string>{"system_init", "vout_init", "aout_init", "av_register_audiolib",
                                        "av_register_audiolib", "av_init", "LQ_SVR_SO_Init"}),
              order);
    auto regs = lqfake::Calls("av_register_audiolib");
    EXPECT_EQ("liba.so", regs[0].text);
    EXPECT_EQ("libb.so", regs[1].text);
    EXPECT_TRUE(log.contains("ext audlib: liba.so;;libb.so;", "LP_MediaSystem"));
    EXPECT_EQ(1, fontScans);
    // Repeated initialisation runs again.
    ASSERT_EQ(0, LqMediaSystem::InitDevice());
    // The records were not cleared between the two runs, so the count covers both.
    EXPECT_EQ(2u, lqfake::Count("system_init"));
}

TEST_F(MediaSystemTest, EmptyAudioLibPropertyRegistersNothing) {
    ASSERT_EQ(0, LqMediaSystem::InitDevice());
    EXPECT_EQ(0u, lqfake::Count("av_register_audiolib"));
}

TEST_F(MediaSystemTest, FailedAudioLibRegistrationTriesTheNext) {
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.adeclib", "a;b");
    // The last argument limits the failure to one call, so a is refused and b succeeds. InitDevice
    // still returns 0.
    lqfake::Fail("av_register_audiolib", 0x123, 1);
    ASSERT_EQ(0, LqMediaSystem::InitDevice());
    EXPECT_EQ(2u, lqfake::Count("av_register_audiolib"));
    EXPECT_TRUE(log.contains("av_register a fail ret:0x123"));
}

TEST_F(MediaSystemTest, NullTablesAndFailuresStopInitialisation) {
    struct Case {
        lqfake::DevTable table;
        const char* name;
    } cases[] = {{lqfake::DevTable::System, "sysDev"},
                 {lqfake::DevTable::Vout, "voDev"},
                 {lqfake::DevTable::Aout, "aoDev"},
                 {lqfake::DevTable::Av, "aVDev"}};
    for (const Case& c : cases) {
        // Without this reset the table made absent by the previous case would stay absent and
        // could stop initialisation first.
        lqfake::Reset();
        // The message of an earlier case must not satisfy this one's check.
        log.clear();
        lqfake::SetTableAbsent(c.table, true);
        EXPECT_EQ(-1, LqMediaSystem::InitDevice()) << c.name;
        EXPECT_TRUE(log.contains(std::string("Pointer ") + c.name + " is NULL, Exit InitMediaDevice")) << c.name;
        EXPECT_EQ(0u, lqfake::Count("LQ_SVR_SO_Init"));
    }
    lqfake::Reset();
    lqfake::Fail("vout_init", 0x55);
    // The failing step's own code is returned, unlike the fixed -1 for a missing table, and the
    // steps after it are not reached.
    EXPECT_EQ(0x55, LqMediaSystem::InitDevice());
    EXPECT_EQ(0u, lqfake::Count("aout_init"));
    EXPECT_TRUE(log.contains("Result fail[error code = 0x00000055], Exit InitMediaDevice"));
}

TEST_F(MediaSystemTest, PlayerInitIsCountedAndPluginsRegisteredOnce) {
    ASSERT_EQ(0, LqMediaSystem::InitPlayer());
    ASSERT_EQ(0, LqMediaSystem::InitPlayer());
    EXPECT_EQ(2, LqMediaSystem::GetPlayerInstCount());
    // The second InitPlayer only raises the count; the middleware is initialised on the step from
    // 0 to 1.
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Init"));
    EXPECT_EQ((std::vector<std::string>{"liblq_format.so", "liblq_ffmpeg_format.so"}), lqfake::RegisteredPlugins());
    EXPECT_TRUE(lqfake::CharsetPluginLoaded());
    EXPECT_TRUE(log.has("current LqMediaSystem lib version is 1.2.3.4", "LP_MediaSystem"));
    EXPECT_TRUE(log.has("LqMediaSystem::initPlayer() OK inst num [2]", "LP_MediaSystem"));
    EXPECT_EQ(0, LqMediaSystem::DeInitPlayer());
    // One user is left after the first release, so the middleware must stay up until the second.
    EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Deinit"));
    EXPECT_EQ(0, LqMediaSystem::DeInitPlayer());
    EXPECT_EQ(1u, lqfake::Count("LQ_SVR_PLAYER_Deinit"));
    EXPECT_TRUE(lqfake::RegisteredPlugins().empty());
    // A release without a matching InitPlayer still returns 0 and leaves the count at 0 instead of
    // taking it to -1.
    EXPECT_EQ(0, LqMediaSystem::DeInitPlayer());
    EXPECT_EQ(0, LqMediaSystem::GetPlayerInstCount());
}

TEST_F(MediaSystemTest, PlayerInitFailures) {
    lqfake::Fail("LQ_SVR_PLAYER_Init", -5, 1);
    EXPECT_EQ(-5, LqMediaSystem::InitPlayer());
    EXPECT_TRUE(log.has("ERR: LQ_SVR_PLAYER_Init failed"));
    // A failed start is not counted, so the next InitPlayer tries the whole set-up again. The
    // charset failure below depends on this, as it is reached only by such a new attempt.
    EXPECT_EQ(0, LqMediaSystem::GetPlayerInstCount());
    lqfake::Fail("LQ_CHARSET_RegisterDynamic", -7, 1);
    EXPECT_EQ(-7, LqMediaSystem::InitPlayer());
    // The code is printed as unsigned 32-bit hex: -7 becomes 0xfffffff9.
    EXPECT_TRUE(log.has("ERR: LQ_CHARSET_RegisterDynamic liblq_charset.so fail, ret = 0xfffffff9 \n"));
    EXPECT_EQ(0, LqMediaSystem::GetPlayerInstCount());
    // A failing demuxer registration is only logged.
    lqfake::Fail("LQ_SVR_PLAYER_RegisterDynamic", -1);
    EXPECT_EQ(0, LqMediaSystem::InitPlayer());
    EXPECT_EQ(1, LqMediaSystem::GetPlayerInstCount());
}

TEST_F(MediaSystemTest, SampleDemuxerFallbackOnlyWithDebugSwitch) {
    yqtest::ScopedPathRoot root;
    // Returning nullopt leaves a call to the fake's normal handling. The comparison is with the
    // bare file name, so the fallback's full path, which ends in the same name, is not refused
    // here.
    lqfake::OnCall("LQ_SVR_PLAYER_RegisterDynamic", [](const lqfake::Call& c) -> std::optional<int32_t> {
        if (c.text == "liblq_ffmpeg_format.so") return -1;
        return std::nullopt;
    });
    ASSERT_EQ(0, LqMediaSystem::InitPlayer());
    auto regs = lqfake::Calls("LQ_SVR_PLAYER_RegisterDynamic");
    ASSERT_EQ(2u, regs.size());
    EXPECT_TRUE(log.contains("liblq_ffmpeg_format.so fail"));

    lqfake::ClearCalls();
    // The first InitPlayer left the count at 1, and a second one would then register nothing. The
    // reset makes the plugins register again.
    LqMediaSystem::ResetForTest();
    yqplatform::SetPropertyForTest("persist.vendor.media.lp.dbg.ffmpegsample", "true");
    ASSERT_EQ(0, LqMediaSystem::InitPlayer());
    regs = lqfake::Calls("LQ_SVR_PLAYER_RegisterDynamic");
    ASSERT_EQ(3u, regs.size());
    // The two usual names come first and the sample path is tried third, after the refusal. The
    // path root's prefix shows that the path is resolved through it.
    EXPECT_EQ(root.path() + "/data/data/ffmpeglibsample/liblq_ffmpeg_format.so", regs[2].text);
}

TEST_F(MediaSystemTest, VideoChannelFollowsTheCapabilityBits) {
    struct Case {
        uint32_t flags;
        int32_t result;
        int64_t kind;
        int64_t word;
    } cases[] = {{0x1, 0, 1, 0x11}, {0x9, 0, 1, 0x11}, {0x8, 0, 8, 0x88}, {0x6, -1, 0, 0}};
    // Bit 0x1 selects kind 1 with u32Capability1, and bit 0x8 selects kind 8 with u32Capability8.
    // With 0x9 both are set and kind 1 wins; 0x6 has neither, so set-up fails.
    for (const Case& c : cases) {
        lqfake::Reset();
        // A channel still counted from the previous case would be shared instead of opened, and
        // the new capability would go unread.
        LqMediaSystem::ResetForTest();
        QV_VOUT_CAPABILITY_S cap{};
        cap.u32Flags = c.flags;
        cap.u32Capability1 = 0x11;
        cap.u32Capability8 = 0x88;
        lqfake::SetVoutCapability(cap);
        EXPECT_EQ(c.result, LqMediaSystem::InitVideoDevice()) << c.flags;
        if (c.result == 0) {
            auto open = lqfake::Calls("vout_open_channel");
            ASSERT_EQ(1u, open.size());
            EXPECT_EQ((std::vector<int64_t>{c.kind, c.word}), open[0].args);
            EXPECT_EQ(lqfake::VoutChannel(), LqMediaSystem::GetVideoDeviceHandle());
            EXPECT_EQ(1, LqMediaSystem::GetVideoDeviceCount());
        } else {
            EXPECT_EQ(0, LqMediaSystem::GetVideoDeviceCount());
            EXPECT_EQ(-1, LqMediaSystem::GetVideoDeviceHandle());
            EXPECT_TRUE(log.has("vout init or open fail!"));
        }
    }
}

TEST_F(MediaSystemTest, VideoChannelIsSharedAndSurvivesAFailedSetUp) {
    ASSERT_EQ(0, LqMediaSystem::InitVideoDevice());
    ASSERT_EQ(0, LqMediaSystem::InitVideoDevice());
    // The second user gets the channel that is already open; it is closed only when the second
    // release brings the count to 0.
    EXPECT_EQ(1u, lqfake::Count("vout_open_channel"));
    EXPECT_EQ(0, LqMediaSystem::DeinitVideoDevice());
    EXPECT_EQ(0u, lqfake::Count("vout_close_channel"));
    EXPECT_EQ(0, LqMediaSystem::DeinitVideoDevice());
    EXPECT_EQ(1u, lqfake::Count("vout_close_channel"));
    EXPECT_EQ(-1, LqMediaSystem::GetVideoDeviceHandle());

    // A player whose set-up failed still releases: the count must not go below 0, or the next
    // player would believe the channel is open.
    lqfake::Fail("vout_open_channel", 0x77, 1);
    EXPECT_EQ(0x77, LqMediaSystem::InitVideoDevice());
    EXPECT_TRUE(log.has("vout open channel fail!"));
    LqMediaSystem::DeinitVideoDevice();
    EXPECT_EQ(0, LqMediaSystem::GetVideoDeviceCount());
    EXPECT_EQ(0, LqMediaSystem::InitVideoDevice());
    // The three opens are the first shared one, the refused one and the one that succeeds
    // afterwards.
    EXPECT_EQ(3u, lqfake::Count("vout_open_channel"));
    EXPECT_NE(-1, LqMediaSystem::GetVideoDeviceHandle());
}

TEST_F(MediaSystemTest, AudioOutputsOpenWithTheExtensionProperty) {
    EXPECT_EQ(0, LqMediaSystem::InitAudioDevice());
    EXPECT_EQ(1u, lqfake::Count("aout_open"));
    EXPECT_EQ(lqfake::AoutHandles()[0], LqMediaSystem::GetAudioDeviceHandle0());
    // Without the extension property only output 0 is opened, and the second handle keeps its
    // invalid value of -1.
    EXPECT_EQ(-1, LqMediaSystem::GetAudioDeviceHandle1());
    EXPECT_EQ(0, LqMediaSystem::DeinitAudioDevice());

    lqfake::ClearCalls();
    yqplatform::SetPropertyForTest("ro.vendor.gfx.hwc.support.ext", "TRUE");
    // Only the first open fails, so the test can see that the second output is opened all the
    // same.
    lqfake::Fail("aout_open", 0x10, 1);
    EXPECT_EQ(0x10, LqMediaSystem::InitAudioDevice());  // the OR of the results
    EXPECT_EQ(1, LqMediaSystem::GetAudioDeviceCount());  // counted even when an open failed
    auto opens = lqfake::Calls("aout_open");
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ((std::vector<int64_t>{0, -1, 0}), opens[0].args);
    EXPECT_EQ((std::vector<int64_t>{1, -1, 0}), opens[1].args);
    EXPECT_EQ(-1, LqMediaSystem::GetAudioDeviceHandle0());
    EXPECT_NE(-1, LqMediaSystem::GetAudioDeviceHandle1());
    EXPECT_EQ(-1, LqMediaSystem::DeinitAudioDevice());  // closing the handle that never opened
    // Both closes are attempted although the first one fails. The records were cleared above, so
    // the close from the single-output round is not included.
    EXPECT_EQ(2u, lqfake::Count("aout_close"));
    EXPECT_EQ(-1, LqMediaSystem::GetAudioDeviceHandle1());
}

}  // namespace
