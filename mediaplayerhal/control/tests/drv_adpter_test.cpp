/*
 * Drives the static setters and getters of LqDrvAdpter against the fake device tables of lqfake. A
 * typical test sets an attribute by its service-side id, looks at the fake's stored attributes or
 * recorded calls to see what reached the device, and reads the value back to check the reverse
 * mapping. Planted faults stay until ClearFaults, and call counts add up until ClearCalls or
 * Reset, so the order of steps within a test matters.
 */
#include "fixture.h"

#include "LqDrvAdpter.h"

using android::LqDrvAdpter;

namespace {

using DrvAdpterTest = ControlTest;
constexpr uint32_t kAv = 0x2001;
constexpr uint32_t kWin = 0x1001;
constexpr uint32_t kTrack = 0x3001;

TEST_F(DrvAdpterTest, SyncModeMapsBothWaysAndRefusesUnknown) {
    // {device, service}: {0,0} {4,1} {2,3} {3,2} {5,4} {6,5}
    struct Case {
        // hal is the service-side value and device the driver's number for it; the refused cases
        // leave device unused.
        uint32_t hal;
        int32_t result;
        uint32_t device;
    } cases[] = {{0, 0, 0}, {1, 0, 4}, {2, 0, 3}, {3, 0, 2}, {4, 0, 5}, {5, -1, 0}, {9, -1, 0}};
    for (const Case& c : cases) {
        // Empties the call record for each case, so that av_set_config counts exactly 1 for an
        // accepted value and 0 for a refused one.
        lqfake::Reset();
        EXPECT_EQ(c.result, LqDrvAdpter::AVSetAttr(kAv, android::AV_ATTR_ID_SYNC_REF, &c.hal)) << c.hal;
        EXPECT_EQ(c.result == 0 ? 1u : 0u, lqfake::Count("av_set_config")) << c.hal;
        if (c.result == 0) {
            EXPECT_EQ(c.device, lqfake::AvAttr(kAv).u32SyncRef);
            // 99 lies outside both sides of the map, so a getter that left the variable untouched
            // would be noticed.
            uint32_t back = 99;
            ASSERT_EQ(0, LqDrvAdpter::AVGetAttr(kAv, android::AV_ATTR_ID_SYNC_REF, &back));
            EXPECT_EQ(c.hal, back);
        }
    }
    QV_AV_ATTR_S attr{};
    attr.u32SyncRef = 1;  // not in the map
    lqfake::SetAvAttr(kAv, attr);
    uint32_t back = 0;
    ASSERT_EQ(0, LqDrvAdpter::AVGetAttr(kAv, android::AV_ATTR_ID_SYNC_REF, &back));
    // A device value without a partner still reads with result 0; it comes back as 5, one past the
    // highest settable mode, and is logged.
    EXPECT_EQ(5u, back);
    EXPECT_TRUE(log.has("Unknow type[1] in GetJdkType"));
}

TEST_F(DrvAdpterTest, AvSetChangesOneFieldAndPassesFailures) {
    QV_AV_ATTR_S attr{};
    attr.u32FrameMode = 3;
    attr.au32DecoderInfo[2] = 6;
    lqfake::SetAvAttr(kAv, attr);
    uint32_t rotation = 2;
    ASSERT_EQ(0, LqDrvAdpter::AVSetAttr(kAv, android::AV_ATTR_ID_ROTATION, &rotation));
    EXPECT_EQ(2u, lqfake::AvAttr(kAv).u32Rotation);
    // The setter changes one field of the attributes it has read and writes them all back. Built
    // from zeros instead, the block would lose this 3.
    EXPECT_EQ(3u, lqfake::AvAttr(kAv).u32FrameMode);
    uint32_t info[3] = {};
    ASSERT_EQ(0, LqDrvAdpter::AVGetAttr(kAv, android::AV_ATTR_ID_DECODER_INFO, info));
    EXPECT_EQ(6u, info[2]);
    // The decoder info can be read but not set.
    EXPECT_EQ(-1, LqDrvAdpter::AVSetAttr(kAv, android::AV_ATTR_ID_DECODER_INFO, info));

    lqfake::Fail("av_get_config", 0x8001);
    // A failed read returns the driver's code and stops before the write, so the count stays at
    // the 1 left by the rotation set above.
    EXPECT_EQ(0x8001, LqDrvAdpter::AVSetAttr(kAv, android::AV_ATTR_ID_ROTATION, &rotation));
    EXPECT_EQ(1u, lqfake::Count("av_set_config"));
    // The display settings' variant writes even when the read failed.
    EXPECT_EQ(0, LqDrvAdpter::AVSetAttributes(kAv, android::AV_ATTR_ID_ROTATION, &rotation));
    EXPECT_EQ(2u, lqfake::Count("av_set_config"));
    uint32_t sync = 5;
    EXPECT_EQ(-1, LqDrvAdpter::AVSetAttributes(kAv, android::AV_ATTR_ID_SYNC_REF, &sync));
    EXPECT_TRUE(log.has("[SET_SYNC_MODE] Unsupported sync ref usrSetSyncType=5"));
    EXPECT_EQ(-1, LqDrvAdpter::AVSetAttributes(kAv, android::AV_ATTR_ID_BUTT, &sync));
    EXPECT_TRUE(log.has("Unsupported attrID=5, ret=-1"));

    // The read fault has to go first, so that the -1 below comes from the absent table alone.
    lqfake::ClearFaults();
    lqfake::SetTableAbsent(lqfake::DevTable::Av, true);
    EXPECT_EQ(-1, LqDrvAdpter::AVSetAttr(kAv, android::AV_ATTR_ID_ROTATION, &rotation));
    EXPECT_TRUE(log.has("Pointer avDev is NULL, Exit AVSetAttr [result code = 0xffffffff]"));
}

TEST_F(DrvAdpterTest, AspectConversion) {
    // {device, service}: {0,2} {1,1} {2,3} {3,0} {4,6} {5,8}
    android::VO_ASPECT_S aspect{true, 16, 9, android::VO_ASPECT_CVRS_CUSTOM};
    // The custom mode is 6 on the service side and 4 on the device, and it carries its flag and
    // the 16 by 9 ratio along to the window.
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_ASPECT_CVRS, &aspect));
    QV_VOUT_WINDOW_ATTR_S w = lqfake::WindowAttr(kWin);
    EXPECT_EQ(4, w.s32ConvertMode);
    EXPECT_EQ(1, w.bCustom);
    EXPECT_EQ(16, w.s32CustomWidth);
    EXPECT_EQ(9, w.s32CustomHeight);

    aspect = {false, 4, 3, 2};
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_ASPECT_CVRS, &aspect));
    w = lqfake::WindowAttr(kWin);
    EXPECT_EQ(0, w.s32ConvertMode);
    EXPECT_EQ(0, w.bCustom);
    EXPECT_EQ(16, w.s32CustomWidth);  // kept while the custom flag is off

    aspect.s32Cvrs = 8;
    // The last pair of the map does not make 8 a settable mode; it is refused, as 5 is for the
    // sync mode.
    EXPECT_EQ(-1, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_ASPECT_CVRS, &aspect));
    EXPECT_TRUE(log.has("[SET_ASPECT_CVRS]Unsupported id : 8"));

    // A window that does not convert is left alone.
    w.u8NoConvertMode = 1;
    lqfake::SetWindowAttr(kWin, w);
    // Drops the writes of the earlier steps, so that a count of 0 below speaks for the next set
    // alone.
    lqfake::ClearCalls();
    aspect.s32Cvrs = 1;
    EXPECT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_ASPECT_CVRS, &aspect));
    EXPECT_EQ(0u, lqfake::Count("vout_window_set"));
    uint8_t noCvrs = 0;
    ASSERT_EQ(0, LqDrvAdpter::VOGetAttr(kWin, android::VO_ATTR_ID_NO_CVRS, &noCvrs));
    EXPECT_EQ(1, noCvrs);

    w.s32ConvertMode = 1;
    lqfake::SetWindowAttr(kWin, w);
    android::VO_ASPECT_S got{};
    // Reading still converts while u8NoConvertMode is set. got starts at zero, so the 1 has to
    // come from the window.
    ASSERT_EQ(0, LqDrvAdpter::VOGetAttr(kWin, android::VO_ATTR_ID_ASPECT_CVRS, &got));
    EXPECT_EQ(1, got.s32Cvrs);
    lqfake::Fail("vout_window_get", 0x42);
    EXPECT_EQ(0x42, LqDrvAdpter::VOGetAttr(kWin, android::VO_ATTR_ID_HDR_TYPE, &got));
}

TEST_F(DrvAdpterTest, WindowOperationsByAttribute) {
    android::VO_RECT_S r{10, 20, 640, 360};
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_VIDEO_RECT, &r));
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_INPUT_RECT, &r));
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_OUTPUT_RECT, &r));
    // The four arguments are x, y, width and height, in the order of VO_RECT_S.
    EXPECT_EQ((std::vector<int64_t>{10, 20, 640, 360}), lqfake::Calls("vout_window_set_video_rect").at(0).args);
    EXPECT_EQ(1u, lqfake::Count("vout_window_set_input_rect"));
    EXPECT_EQ(1u, lqfake::Count("vout_window_set_output_rect"));
    android::VO_RECT_S got{};
    ASSERT_EQ(0, LqDrvAdpter::VOGetAttr(kWin, android::VO_ATTR_ID_VIDEO_RECT, &got));
    EXPECT_EQ(640u, got.u32Width);
    bool on = true, off = false;
    // One attribute id serves two driver operations: true freezes and false unfreezes, hence one
    // call of each below.
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_FREEZE, &on));
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_FREEZE, &off));
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_MUTE, &on));
    EXPECT_EQ(1u, lqfake::Count("vout_window_freeze"));
    EXPECT_EQ(1u, lqfake::Count("vout_window_unfreeze"));
    EXPECT_EQ(1u, lqfake::Count("vout_window_mute"));
    uint32_t z = 2;
    ASSERT_EQ(0, LqDrvAdpter::VOSetAttr(kWin, android::VO_ATTR_ID_ZORDER, &z));
    EXPECT_EQ(2, lqfake::Calls("vout_window_set_zorder").at(0).args[0]);
    uint32_t hdr = 0;
    lqfake::SetHdrType(kWin, 3);
    ASSERT_EQ(0, LqDrvAdpter::VOGetAttr(kWin, android::VO_ATTR_ID_HDR_TYPE, &hdr));
    EXPECT_EQ(3u, hdr);
    // With entry 60 gone from the Vout table the same read that has just worked answers -1.
    lqfake::RemoveOp(lqfake::DevTable::Vout, 60);
    EXPECT_EQ(-1, LqDrvAdpter::VOGetAttr(kWin, android::VO_ATTR_ID_HDR_TYPE, &hdr));

    int32_t sw = 1;
    EXPECT_EQ(-1, LqDrvAdpter::VOInvoke(kWin, 2, &sw));
    EXPECT_TRUE(log.has("Unsupported vo_invoke id : 2"));
    ASSERT_EQ(0, LqDrvAdpter::VOInvoke(kWin, 1, &sw));
    EXPECT_EQ(1u, lqfake::Count("vout_invoke"));
    ASSERT_EQ(0, LqDrvAdpter::VOResetWindow(kWin, 1));
    EXPECT_EQ(1, lqfake::Calls("vout_window_reset").at(0).args[0]);
}

TEST_F(DrvAdpterTest, AudioOutputAttributes) {
    int32_t volume = 70;
    ASSERT_EQ(0, LqDrvAdpter::AOSetAttr(kTrack, android::AO_ATTR_ID_VOLUME, &volume));
    EXPECT_EQ((std::vector<int64_t>{1, 70}), lqfake::Calls("track_set_weight").at(0).args);
    int32_t got = 0;
    ASSERT_EQ(0, LqDrvAdpter::AOGetAttr(kTrack, android::AO_ATTR_ID_VOLUME, &got));
    EXPECT_EQ(70, got);
    uint8_t mute = 1;
    ASSERT_EQ(0, LqDrvAdpter::AOSetAttr(kTrack, android::AO_ATTR_ID_MUTE, &mute));
    // Cleared so that the 1 expected below must have been written by the getter.
    mute = 0;
    ASSERT_EQ(0, LqDrvAdpter::AOGetAttr(kTrack, android::AO_ATTR_ID_MUTE, &mute));
    EXPECT_EQ(1, mute);
    int32_t mode = 7;
    ASSERT_EQ(0, LqDrvAdpter::AOSetAttr(kTrack, android::AO_ATTR_ID_CHANNEL_MODE, &mode));
    // 7 was accepted just above and 8 is refused, yet 8 is also what the getter reports for a
    // track in mode 12 below.
    mode = 8;
    EXPECT_EQ(-1, LqDrvAdpter::AOSetAttr(kTrack, android::AO_ATTR_ID_CHANNEL_MODE, &mode));
    EXPECT_TRUE(log.has("audio channel mode(8)is unsupported!"));
    lqfake::SetTrack(kTrack, {false, 12, 0});
    ASSERT_EQ(0, LqDrvAdpter::AOGetAttr(kTrack, android::AO_ATTR_ID_CHANNEL_MODE, &mode));
    EXPECT_EQ(8, mode);
    lqfake::Fail("track_set_weight", 0x99);
    EXPECT_EQ(0x99, LqDrvAdpter::AOSetAttr(kTrack, android::AO_ATTR_ID_VOLUME, &volume));
    EXPECT_TRUE(log.has("Result fail[error code = 0x99], Exit AOSetAttr"));
    // The planted fault would give 0x99, so -1 shows that a null value is refused before the
    // driver is called.
    EXPECT_EQ(-1, LqDrvAdpter::AOSetAttr(kTrack, android::AO_ATTR_ID_VOLUME, nullptr));
}

}  // namespace
