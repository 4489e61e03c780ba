// Display settings reaching the video-output and AV device tables.
#include <gtest/gtest.h>

#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>
#include <yqtest/logcapture.h>

#include "VideoDisplaySetting.h"

using namespace android;

namespace {

// The same bit pattern as the failure code the class returns, cast to signed so that it compares
// with int32_t results.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000);
// Both handles are nonzero because the class treats 0 as having no window or no AV player.
constexpr uint32_t kWindow = 0x1234;
constexpr uint32_t kAv = 0x77;

// Resets the fake devices and the properties before and after each test, since both are reached
// through free functions and would otherwise carry state across tests.
class VideoDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
    }
    void TearDown() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
    }
    // Sets the property before constructing, because the constructor is the only place that reads
    // it. A null orientation leaves the property unset, which exercises the landscape default.
    sp<VideoDisplaySetting> Make(const char* orientation = nullptr, bool subScreen = false) {
        if (orientation != nullptr) {
            yqplatform::SetPropertyForTest(
                    subScreen ? "persist.vendor.prop.screenorientation.ext" : "persist.prop.screenorientation",
                    orientation);
        }
        sp<VideoDisplaySetting> d = new VideoDisplaySetting(5, subScreen);
        return d;
    }
    std::array<int32_t, 4> VideoRectOnDevice() { return lqfake::WindowRect(kWindow, 2); }
    yqtest::LogCapture log;
};

}  // namespace

TEST_F(VideoDisplay, ScreenOrientationSetsRotationAndSwap) {
    struct Case { const char* value; bool sub; int32_t rotation; bool swap; };
    // The lower-case "upsidedown" row pins the case-sensitive match, and the last row checks that
    // the sub screen reads its own property.
    const Case cases[] = {{nullptr, false, 0, false}, {"portrait", false, 1, true}, {"seascape", false, 2, false},
                          {"upsideDown", false, 3, true}, {"upsidedown", false, 0, false},
                          {"portrait", true, 1, true}};
    for (const Case& c : cases) {
        // Clears the value from the previous row, so that each case sees only its own property.
        yqplatform::ResetProperties();
        sp<VideoDisplaySetting> d = Make(c.value, c.sub);
        EXPECT_EQ(c.rotation, d->GetScreenRotation()) << (c.value ? c.value : "unset");
        EXPECT_EQ(c.swap, d->IsSwap());
        EXPECT_EQ(c.rotation * 90, d->GetVideoRotation());
    }
    // No window is ever set in this test, so the message comes from the constructor's own attempt
    // to apply the default rectangle.
    EXPECT_TRUE(log.contains("window is null"));
}

TEST_F(VideoDisplay, RectangleReachesTheVideoRectangleOnlyWhenUpdatesAreOn) {
    sp<VideoDisplaySetting> d = Make();
    d->SetWindowHandle(kWindow);
    // With updates off, the call still succeeds and saves the rectangle, but only logs it.
    EXPECT_EQ(0, d->UpdateSurfacePosition(10, 20, 300, 400));
    EXPECT_TRUE(log.contains("Do not Set Window Attr x[10] y[20] w[300] h[400], maybe output mode is sideband or fb"));
    EXPECT_EQ(0u, lqfake::Count("vout_window_set_video_rect"));
    d->SetupdateRect(true);
    // The overload without arguments is needed here: passing the same four numbers again would be
    // taken as unchanged and skipped.
    EXPECT_EQ(0, d->UpdateSurfacePosition());
    EXPECT_EQ((std::array<int32_t, 4>{10, 20, 300, 400}), VideoRectOnDevice());
    lqfake::ClearCalls();
    EXPECT_EQ(0, d->UpdateSurfacePosition(10, 20, 300, 400));  // unchanged
    EXPECT_EQ(0u, lqfake::Count("vout_window_set_video_rect"));
    // A negative coordinate is refused before anything is stored or sent.
    EXPECT_EQ(kFail, d->UpdateSurfacePosition(-1, 0, 10, 10));
    // The device's own error, -5, is not passed through; the caller sees the general failure code.
    lqfake::Fail("vout_window_set_video_rect", -5);
    EXPECT_EQ(kFail, d->UpdateSurfacePosition(0, 0, 10, 10));
}

TEST_F(VideoDisplay, PortraitScreenSwapsEveryRectangleOnce) {
    sp<VideoDisplaySetting> d = Make("portrait");
    d->SetWindowHandle(kWindow);
    d->SetupdateRect(true);
    ASSERT_EQ(0, d->UpdateSurfacePosition(10, 20, 300, 400));
    // x and y trade places, and so do width and height.
    EXPECT_EQ((std::array<int32_t, 4>{20, 10, 400, 300}), VideoRectOnDevice());
    ASSERT_EQ(0, d->UpdateSurfacePosition());  // applying again does not swap back
    EXPECT_EQ((std::array<int32_t, 4>{20, 10, 400, 300}), VideoRectOnDevice());
    // A ratio change reapplies the whole window state, so it must also start from the unswapped
    // client rectangle.
    ASSERT_EQ(0, d->SetVideoRatio(4, 3));
    EXPECT_EQ((std::array<int32_t, 4>{20, 10, 400, 300}), VideoRectOnDevice());
}

TEST_F(VideoDisplay, AspectRatioAndConversionGoToTheWindowAttribute) {
    sp<VideoDisplaySetting> d = Make();
    d->SetWindowHandle(kWindow);
    ASSERT_EQ(0, d->SetVideoRatio(16, 9));
    QV_VOUT_WINDOW_ATTR_S attr = lqfake::WindowAttr(kWindow);
    EXPECT_EQ(1, attr.bCustom);
    EXPECT_EQ(16, attr.s32CustomWidth);
    EXPECT_EQ(9, attr.s32CustomHeight);
    EXPECT_EQ(4, attr.s32ConvertMode);  // the service's custom conversion on the device
    lqfake::ClearCalls();
    // An equal ratio returns early, hence no device call.
    EXPECT_EQ(0, d->SetVideoRatio(16, 9));
    EXPECT_EQ(0u, lqfake::Count("vout_window_set"));
    // 4000 is above the limit of 3840, yet the call succeeds and the value reaches the device;
    // only the warning marks it.
    EXPECT_EQ(0, d->SetVideoRatio(4000, 9));
    EXPECT_TRUE(log.contains("Ratio setting(w:4000, h:9) is invalid, valid range(w:0-3840, h: 0-3840)"));
    EXPECT_EQ(4000, lqfake::WindowAttr(kWindow).s32CustomWidth);
    EXPECT_EQ(0, d->SetVideoCvrs(0));
    EXPECT_EQ(3, lqfake::WindowAttr(kWindow).s32ConvertMode);
    EXPECT_EQ(0, d->GetCvrs());
    lqfake::ClearCalls();
    // A negative mode and the current mode are both ignored and report success.
    EXPECT_EQ(0, d->SetVideoCvrs(-1));
    EXPECT_EQ(0, d->SetVideoCvrs(0));
    EXPECT_EQ(0u, lqfake::Count("vout_window_set"));
    lqfake::Fail("vout_window_set", -7);
    // The result is not checked because an aspect failure is only logged. The -7 appears as
    // 0xfffffff9, its 32-bit two's complement form.
    d->SetVideoCvrs(1);
    EXPECT_TRUE(log.contains("Set VO_ATTR_ID_ASPECT_CVRS failed! ret=0xfffffff9"));
}

TEST_F(VideoDisplay, RotationCombinesScreenAndStreamOnTheAvPlayer) {
    sp<VideoDisplaySetting> d = Make();
    d->SetWindowHandle(kWindow);
    d->SetAvPlayHandle(kAv);
    EXPECT_EQ(0, d->SetStreamRotation(90));
    EXPECT_EQ(-1, d->SetStreamRotation(45));
    EXPECT_TRUE(log.contains("invalid rotation=45"));
    // SetStreamRotation only stored the quarter turn, so this call is what sends it: (0 + 1) & 3
    // is 1. The rejected 45 left the stored 90 alone.
    ASSERT_EQ(0, d->UpdateSurfacePosition());
    EXPECT_EQ(1u, lqfake::AvAttr(kAv).u32Rotation);
    ASSERT_EQ(0, d->SetVideoRotation(270));
    EXPECT_EQ(0u, lqfake::AvAttr(kAv).u32Rotation);  // (3 + 1) & 3
    EXPECT_EQ(270, d->GetVideoRotation());
    lqfake::ClearCalls();
    // The screen rotation is already 270, so nothing is written.
    EXPECT_EQ(0, d->SetVideoRotation(270));
    EXPECT_EQ(0u, lqfake::Count("av_set_config"));
    EXPECT_EQ(-1, d->SetVideoRotation(30));
    EXPECT_TRUE(log.contains("invalid angle=30"));
    lqfake::Fail("av_set_config", -9);
    // The wanted value is (1 + 1) & 3 = 2 while the player holds 0, so a write is attempted and
    // fails, which triggers the rollback.
    EXPECT_NE(0, d->SetVideoRotation(90));
    EXPECT_EQ(270, d->GetVideoRotation());  // restored
}

TEST_F(VideoDisplay, ZOrderAndFreezeNeedAWindow) {
    sp<VideoDisplaySetting> d = Make();
    EXPECT_EQ(kFail, d->SetVideoZOrder(1));
    EXPECT_EQ(kFail, d->SetWindowFreezeStatus(true));
    d->SetWindowHandle(kWindow);
    // 4 and -1 sit just outside the accepted range of 0 to 3.
    EXPECT_EQ(kFail, d->SetVideoZOrder(4));
    EXPECT_EQ(kFail, d->SetVideoZOrder(-1));
    EXPECT_EQ(0, d->SetVideoZOrder(2));
    auto z = lqfake::Calls("vout_window_set_zorder");
    // Exactly one call shows that the refused orders never reached the device.
    ASSERT_EQ(1u, z.size());
    EXPECT_EQ(kWindow, z[0].handle);
    EXPECT_EQ(0, d->SetWindowFreezeStatus(true));
    EXPECT_EQ(1u, lqfake::Count("vout_window_freeze"));
    // Freezing and unfreezing go through one attribute but arrive as two separate device
    // functions.
    EXPECT_EQ(0, d->SetWindowFreezeStatus(false));
    EXPECT_EQ(1u, lqfake::Count("vout_window_unfreeze"));
}
