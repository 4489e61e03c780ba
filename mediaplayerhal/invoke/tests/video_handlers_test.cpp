// Video commands through the player session: AV and window attributes, the display settings,
// the video stream's description and the 3-D format.
#include "handler_fixture.h"

#include "LqDrvAdpter.h"
#include "VideoDisplaySetting.h"
#include "VideoSurface.h"

using namespace android;
using namespace invoketest;

namespace {

class VideoHandlers : public HandlerTest {
protected:
    // The middleware call's result is ignored, so the handle stays 0 unless the call writes one.
    // Once a test makes this attribute fail through FailKey, the helper can no longer supply the
    // handle.
    uint32_t Window() {
        uint32_t window = 0;
        LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window);
        return window;
    }
};

TEST_F(VideoHandlers, DeviceAttributes) {
    Prepared();
    const uint32_t av = player->GetAvPlayHandle();
    ASSERT_NE(av, 0u);
    lqfake::SetHdrType(Window(), 3);
    // The rows share one session and run in order: 5001 reads back the 2 that 5000 has just set,
    // and the refused width of -1 comes after the valid rectangle, so the check below also proves
    // that it changed nothing.
    RunRows({
        {"frame mode", {I(5000), I(2)}, {I(0)}},
        {"frame mode read back", {I(5001)}, {I(0), I(2)}},
        {"input rectangle", {I(5345), I(1), I(2), I(300), I(400)}, {I(0)}},
        {"negative width", {I(5345), I(0), I(0), I(-1), I(10)}, {I(-1)}},
        {"HDR type", {I(5512)}, {I(0), I(3)}},
        {"freeze mode 0", {I(5011)}, {I(0), I(1)}},
    });
    EXPECT_EQ(lqfake::AvAttr(av).u32FrameMode, 2u);
    EXPECT_EQ(lqfake::WindowRect(Window(), 0), (std::array<int32_t, 4>{1, 2, 300, 400}));

    // Read now because the FailKey below makes this very attribute fail, while the last check
    // still needs the handle to look at the window.
    const uint32_t window = Window();
    lqfake::Fail("av_set_config", -12);
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_WINDOW_HDL, -4);
    // Errors travel differently by command: the device's -12 and the window read's -4 come back
    // unchanged as the status for frame mode, conversion and rectangle, whereas the HDR query
    // turns the same -4 into -1.
    RunRows({
        {"frame mode refused by the device", {I(5000), I(1)}, {I(-12)}},
        {"conversion without window", {I(5003)}, {I(-4)}},
        {"HDR type without window", {I(5512)}, {I(-1)}},
        {"input rectangle without window", {I(5345), I(0), I(0), I(1), I(1)}, {I(-4)}},
    });
    EXPECT_EQ(lqfake::WindowRect(window, 0), (std::array<int32_t, 4>{1, 2, 300, 400}));
}

TEST_F(VideoHandlers, WithoutAvHandleFrameModeFails) {
    // Armed before Prepared(), so the AV handle cannot be obtained at any point of the session.
    // The failure persists, so one call covers both rows.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, -1);
    Prepared();
    RunRows({
        {"set", {I(5000), I(1)}, {I(-1)}},
        {"get", {I(5001)}, {I(-1)}},
    });
}

// The TV converts with its custom aspect: 0 and 1 are both taken as that, others refused.
TEST_F(VideoHandlers, AspectConversionIsAlwaysCustom) {
    Prepared();
    sp<VideoDisplaySetting> setting = player->GetVideoDisplaySetting();
    ASSERT_NE(setting, nullptr);
    for (int32_t value : {0, 1}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Run({I(5002), I(value)}), Reply({I(0)}));
        EXPECT_EQ(setting->GetCvrs(), VO_ASPECT_CVRS_CUSTOM);
    }
    // Moves the setting off the custom value left by the loop. Otherwise a refused call that still
    // stored custom would go unnoticed by the last check.
    setting->SetVideoCvrs(0);
    EXPECT_EQ(Run({I(5002), I(2)}), Reply({I(-1)}));
    EXPECT_EQ(Run({I(5002), I(-1)}), Reply({I(-1)}));
    EXPECT_EQ(setting->GetCvrs(), 0);
}

TEST_F(VideoHandlers, DisplaySettingCommands) {
    Prepared();
    sp<VideoDisplaySetting> setting = player->GetVideoDisplaySetting();
    ASSERT_NE(setting, nullptr);
    // As the play controller leaves it once the video window exists.
    setting->SetWindowHandle(Window());
    setting->SetAvPlayHandle(player->GetAvPlayHandle());
    // The failing rows check the validation of arguments: 45 is refused as an angle where 90 is
    // accepted, and a height of -2 is refused although the other three values are valid.
    RunRows({
        {"rotation", {I(5402), I(90)}, {I(0)}},
        {"rotation read back", {I(5401)}, {I(0), I(90)}},
        {"invalid angle", {I(5402), I(45)}, {I(-1)}},
        {"negative height", {I(5100), I(0), I(0), I(10), I(-2)}, {I(-1)}},
    });
    // top, left, width, height arrive; the window is placed at (left, top).
    const int32_t ret = setting->UpdateSurfacePosition(20, 10, 640, 360);
    // Moves the window away, so that the command below is a real change again and must return the
    // same ret as the first direct call. Without this step it would meet the unchanged case, which
    // returns 0. The final direct call then proves where the command put the window: top 10 and
    // left 20 became x 20 and y 10.
    setting->UpdateSurfacePosition(0, 0, 1, 1);
    EXPECT_EQ(Run({I(5100), I(10), I(20), I(640), I(360)}), Reply({I(ret)}));
    EXPECT_EQ(setting->UpdateSurfacePosition(20, 10, 640, 360), 0);   // unchanged: already there
}

TEST_F(VideoHandlers, ZOrderSurfaceRatioAndStereoFormat) {
    Prepared();
    sp<VideoDisplaySetting> setting = player->GetVideoDisplaySetting();
    ASSERT_NE(setting, nullptr);
    const uint32_t window = Window();
    setting->SetWindowHandle(window);
    setting->SetAvPlayHandle(player->GetAvPlayHandle());
    RunRows({
        {"z-order 2", {I(5314), I(2)}, {I(0)}},
        {"z-order 4", {I(5314), I(4)}, {I(kLqFailure)}},
        {"ratio 16:9", {I(5026), I(16), I(9)}, {I(0)}},
        {"stereo packing", {I(5034), I(2)}, {I(0)}},
        {"stereo format read back", {I(5036)}, {I(0), I(2)}},
    });
    const std::vector<lqfake::Call> zorder = lqfake::Calls("vout_window_set_zorder");
    ASSERT_EQ(zorder.size(), 1u);
    EXPECT_EQ(zorder[0].handle, window);
    EXPECT_EQ(zorder[0].args, std::vector<int64_t>{2});
    const QV_VOUT_WINDOW_ATTR_S attr = lqfake::WindowAttr(window);
    EXPECT_EQ(attr.bCustom, 1);
    EXPECT_EQ(attr.s32CustomWidth, 16);
    EXPECT_EQ(attr.s32CustomHeight, 9);
    lqfake::Fail("vout_window_set_zorder", -5);
    EXPECT_EQ(Run({I(5314), I(1)}), Reply({I(-5)}));
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, -3);
    EXPECT_EQ(Run({I(5036)}), Reply({I(-3), I(0)}));
}

// DeviceAttributes shows 5011 answering 1 when no 5010 came before it, so the 0 read here is the
// value stored by the command and not a default.
TEST_F(VideoHandlers, FreezeModeOnTheSurface) {
    Prepared();
    sp<VideoSurface> surface = player->GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(Run({I(5010), I(0)}), Reply({I(0)}));   // answered by the caller's stage
    EXPECT_EQ(surface->GetFreezeMode(), 0);
    EXPECT_EQ(Run({I(5011)}), Reply({I(0), I(0)}));
}

// Only the first video stream of the first program is changed, through a reference into f. The two
// rate arguments let a caller describe a file without a rate by passing 0 for both.
lqfake::FileDesc VideoFile(uint16_t fpsInteger, uint16_t fpsDecimal) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    LQ_FORMAT_VID_INFO_S& v = f.programs[0].video[0];
    v.u16Width = 1280;
    v.u16Height = 720;
    v.u16FpsInteger = fpsInteger;
    v.u16FpsDecimal = fpsDecimal;
    v.u32Bitrate = 4000000;
    return f;
}

// The decoder's measured rate is used only when the file gives none and an AV player exists.
TEST_F(VideoHandlers, VideoInfoFrameRate) {
    struct Case {
        const char* name;
        uint16_t fpsInteger, fpsDecimal;
        bool avStatusFails;
        bool noAvHandle;
        std::vector<Word> tail;   // after the status and the format
    } cases[] = {
        {"rate of the file", 25, 0, false, false, {I(25), I(0)}},
        {"fraction only", 0, 976, false, false, {I(0), I(976)}},
        {"rate of the decoder", 0, 0, false, false, {I(59), I(940)}},
        {"decoder status fails", 0, 0, true, false, {I(0), I(0)}},
        {"no AV player", 0, 0, false, true, {I(0), I(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is rebuilt by hand because gtest does so only once per test, and each row
        // needs its own file and failures. The TearDown that gtest runs at the end pairs with the
        // last SetUp here.
        TearDown();
        SetUp();
        if (c.noAvHandle) lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, -1);
        lqfake::FileDesc f = VideoFile(c.fpsInteger, c.fpsDecimal);
        Prepared(&f);
        const uint32_t format = f.programs[0].video[0].u32Format;
        // The decoder offers 59 and 940 even in rows whose file has a rate, so taking the wrong
        // source would show. A rate of 0 and 976 counts as given by the file, because one nonzero
        // part is enough.
        QV_AV_STATUS_S status{};
        status.u16FpsInteger = 59;
        status.u16FpsDecimal = 940;
        if (!c.noAvHandle) lqfake::SetAvStatus(player->GetAvPlayHandle(), status);
        if (c.avStatusFails) lqfake::Fail("av_get_status", -6);
        // A failing decoder status changes only the first word; the description still follows.
        // That row expects -6, the format, 0, 0, 1280, 720, 4000000. A missing AV player is no
        // error and keeps the status 0.
        std::vector<Word> reply = {I(c.avStatusFails ? -6 : 0), I(format)};
        reply.insert(reply.end(), c.tail.begin(), c.tail.end());
        reply.insert(reply.end(), {I(1280), I(720), I(4000000)});
        EXPECT_EQ(Run({I(5033)}), Reply(reply));
    }
}

TEST_F(VideoHandlers, VideoInfoWithoutVideoStream) {
    lqfake::FileDesc f = lqfake::SimpleFile(10000);
    f.programs[0].video.clear();
    Prepared(&f);
    EXPECT_EQ(Run({I(5033)}), Reply({I(-1)}));
    // The file still has no video stream, yet the answer changes from -1 to -9. The selected
    // stream ids are therefore read before the stream is looked up, and that read's error is
    // passed on as it is.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_STREAMID, -9);
    EXPECT_EQ(Run({I(5033)}), Reply({I(-9)}));
}

TEST_F(VideoHandlers, Display3DFormatReachesTheAvPlayer) {
    Prepared();
    const uint32_t av = player->GetAvPlayHandle();
    // Packing 2 and 1 pass through, and 5 becomes 0. Since 5 follows 1, the 0 must really be
    // written to the player; a command that merely skipped the value would leave 1 there.
    struct Case {
        int32_t pack;
        uint32_t format;
    } cases[] = {{2, 2}, {1, 1}, {5, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        EXPECT_EQ(Run({I(5034), I(c.pack)}), Reply({I(0)}));
        EXPECT_EQ(lqfake::AvAttr(av).u32Format3D, c.format);
    }
    // A failing handle read leaves the reply empty.
    lqfake::FailKey("LQ_SVR_PLAYER_GetParam", LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, -3);
    EXPECT_EQ(Run({I(5034), I(1)}), Reply({}));
}

}  // namespace
