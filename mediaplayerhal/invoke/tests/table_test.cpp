// The command table: every id with its family and handler, in the order of the table, and the
// handlers' places in the class's table of virtual operations.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "InvokeCommand.h"
#include "PreInvokeSetting.h"

using namespace android;

namespace {

using H = InvokeCommand::Handler;

// One expected line of the table. A null handler marks a reserved id, which is listed with a
// family but has nothing to run.
struct Row {
    int32_t id;
    int32_t family;
    H handler;
};

// One-letter names for the families keep the rows below readable; they are also used by the counts
// and slot checks further down.
constexpr int32_t V = INVOKE_FAMILY_VIDEO, A = INVOKE_FAMILY_AUDIO, S = INVOKE_FAMILY_SUBTITLE,
                  P = INVOKE_FAMILY_PLAYER, B = INVOKE_FAMILY_BASE;

// The protocol's command list, in table order.
const Row kExpected[] = {
    {5000, V, &InvokeCommand::VideoSetFrameMode}, {5001, V, &InvokeCommand::VideoGetFrameMode},
    {5002, V, &InvokeCommand::VideoSetCvrs}, {5003, V, &InvokeCommand::VideoGetCvrs},
    {5324, V, nullptr}, {5314, V, &InvokeCommand::VideoSetZOrderCmd},
    {5345, V, &InvokeCommand::VideoSetWinInputRect}, {5026, V, &InvokeCommand::VideoSetSurfaceRatio},
    {5027, V, nullptr}, {5402, V, &InvokeCommand::VideoSetRotation},
    {5401, V, &InvokeCommand::VideoGetRotation}, {5010, V, &InvokeCommand::VideoSetFreezeMode},
    {5011, V, &InvokeCommand::VideoGetFreezeMode}, {5100, V, &InvokeCommand::VideoSetOutRange},
    {5033, V, &InvokeCommand::VideoGetInfo}, {5034, V, &InvokeCommand::VideoSetDisplay3DFormat},
    {5036, V, &InvokeCommand::VideoGetDisplay3DFormat}, {5512, V, &InvokeCommand::VideoGetHdrType},
    {5004, A, &InvokeCommand::AudioSetMuteStatus}, {5005, A, &InvokeCommand::AudioGetMuteStatus},
    {5021, A, &InvokeCommand::AudioGetVolume}, {5006, A, &InvokeCommand::AudioSetChannelMode},
    {5007, A, &InvokeCommand::AudioGetChannelMode}, {5012, A, &InvokeCommand::AudioSetTrackPid},
    {5013, A, &InvokeCommand::AudioGetTrackPid}, {5032, A, &InvokeCommand::AudioGetInfo},
    {5101, S, &InvokeCommand::SubtitleSetId}, {5102, S, &InvokeCommand::SubtitleGetId},
    {5103, S, &InvokeCommand::SubtitleGetInfo}, {5104, S, &InvokeCommand::SubtitleFontSetSize},
    {5105, S, &InvokeCommand::SubtitleFontGetSize}, {5106, S, &InvokeCommand::SubtitleFontSetPosition},
    {5107, S, &InvokeCommand::SubtitleFontGetPosition}, {5112, S, &InvokeCommand::SubtitleFontSetAlignment},
    {5113, S, &InvokeCommand::SubtitleFontGetAlignment}, {5114, S, &InvokeCommand::SubtitleFontSetColor},
    {5115, S, &InvokeCommand::SubtitleFontGetColor}, {5116, S, &InvokeCommand::SubtitleFontSetBackcolor},
    {5117, S, &InvokeCommand::SubtitleFontGetBackcolor}, {5118, S, &InvokeCommand::SubtitleFontSetShadow},
    {5119, S, &InvokeCommand::SubtitleFontGetShadow}, {5120, S, &InvokeCommand::SubtitleFontSetHollow},
    {5121, S, &InvokeCommand::SubtitleFontGetHollow}, {5122, S, &InvokeCommand::SubtitleFontSetSpace},
    {5123, S, &InvokeCommand::SubtitleFontGetSpace}, {5124, S, &InvokeCommand::SubtitleFontSetLineSpace},
    {5125, S, &InvokeCommand::SubtitleFontGetLineSpace}, {5126, S, &InvokeCommand::SubtitleFontSetPath},
    {5127, S, &InvokeCommand::SubtitleFontGetPath}, {5128, S, &InvokeCommand::SubtitleFontSetEncode},
    {5129, S, &InvokeCommand::SubtitleFontGetEncode}, {5130, S, &InvokeCommand::SubtitleFontSetTimeSync},
    {5131, S, &InvokeCommand::SubtitleFontGetTimeSync}, {5132, S, &InvokeCommand::SubtitleFontSetExtraName},
    {5133, S, &InvokeCommand::SubtitleFontSetStyle}, {5134, S, &InvokeCommand::SubtitleFontGetStyle},
    {5135, S, &InvokeCommand::SubtitleSetDisable}, {5136, S, &InvokeCommand::SubtitleGetDisable},
    {5139, S, &InvokeCommand::SubtitleGetIsBmpType}, {5140, S, &InvokeCommand::SubtitleSetConfigPath},
    {5315, S, &InvokeCommand::SubtitleSet3DCutMethod},
    {5015, P, nullptr}, {5028, P, &InvokeCommand::PlayerGetFileInfo},
    {5502, P, &InvokeCommand::PlayerGetDemuxerName}, {5008, P, &InvokeCommand::PlayerSetAvSyncMode},
    {5009, P, &InvokeCommand::PlayerGetAvSyncMode}, {5141, P, &InvokeCommand::PlayerSetVolumeLock},
    {5142, P, &InvokeCommand::PlayerGetVolumeLock}, {5143, P, &InvokeCommand::PlayerGetAvPlayHandle},
    {5199, P, &InvokeCommand::PlayerSetStopFastPlay}, {5346, P, &InvokeCommand::PlayerSetTrickPlaySpeed},
    {5200, P, &InvokeCommand::PlayerSetForword}, {5201, P, &InvokeCommand::PlayerSetRewind},
    {5018, P, nullptr}, {5334, P, &InvokeCommand::PlayerSetTplayMode},
    {5019, P, &InvokeCommand::PlayerGetTplay}, {5205, P, &InvokeCommand::PlayerGetAudioTrackCount},
    {5206, P, &InvokeCommand::PlayerGetProgramCount}, {5207, P, &InvokeCommand::PlayerGetSourceType},
    {5220, P, &InvokeCommand::PlayerSetDashBitRate}, {5300, P, &InvokeCommand::PlayerHlsGetStreamNum},
    {5301, P, &InvokeCommand::PlayerGetDownloadSpeed}, {5302, P, &InvokeCommand::PlayerHlsGetStreamInfo},
    {5303, P, &InvokeCommand::PlayerHlsGetSegmentInfo}, {5305, P, &InvokeCommand::PlayerHlsSetStreamId},
    {5304, P, &InvokeCommand::PlayerHlsGetM3u8Info}, {5306, P, &InvokeCommand::PlayerSetBufferSizeCfg},
    {5307, P, &InvokeCommand::PlayerGetBufferSizeCfg}, {5308, P, &InvokeCommand::PlayerSetBufferTimeCfg},
    {5309, P, &InvokeCommand::PlayerGetBufferTimeCfg}, {5310, P, &InvokeCommand::PlayerGetBufferStatus},
    {5312, P, &InvokeCommand::PlayerSetBufferMaxSize}, {5313, P, &InvokeCommand::PlayerGetBufferMaxSize},
    {5311, P, &InvokeCommand::PlayerGetDownloadSpeed}, {5321, P, &InvokeCommand::PlayerGetDolbyInfo},
    {5320, P, &InvokeCommand::PlayerSetDolbyRangeInfo}, {5325, P, &InvokeCommand::PlayerSetDolbyDrcMode},
    {5403, P, &InvokeCommand::PlayerSetDtsDrcMode}, {5404, P, &InvokeCommand::PlayerGetAudioChannelMode},
    {5322, P, &InvokeCommand::PlayerSetAvSyncStartRegion}, {5323, P, &InvokeCommand::PlayerSetAudioDacDectEnable},
    {5327, P, &InvokeCommand::PlayerSetVideoWinFreezeMode}, {5337, P, &InvokeCommand::PlayerGetAudioDtsm6Info},
    {5330, P, &InvokeCommand::PlayerSetVideoFreeRun}, {5332, P, &InvokeCommand::PlayerSetVideoLowDelay},
    {5527, P, &InvokeCommand::PlayerSetVideoLowDelayDynamically},
    {5528, P, &InvokeCommand::PlayerSetBlackEdgeDetectEnable},
    {5529, P, &InvokeCommand::PlayerSetBlackEdgeCrop}, {5530, P, &InvokeCommand::PlayerGetBlackEdgeInfo},
    {5503, P, &InvokeCommand::PlayerGetIpPort}, {5335, P, &InvokeCommand::PlayerSetThumbnailRestrict},
    {5336, P, &InvokeCommand::PlayerSetHdrMode}, {5513, P, &InvokeCommand::PlayerGetVideoAspect},
    {5514, P, &InvokeCommand::PlayerGetVideoRatio}, {5515, P, &InvokeCommand::PlayerGetVideoSampleType},
    {5516, P, &InvokeCommand::PlayerGetAvDiffTime}, {5517, P, &InvokeCommand::PlayerGetVideoBufferSize},
    {5518, P, &InvokeCommand::PlayerGetAudioBufferSize}, {5338, P, &InvokeCommand::PlayerSetAppHoldConnMode},
    {5340, P, &InvokeCommand::PlayerSetFlushBuffer}, {5341, P, &InvokeCommand::PlayerSetServerPlaySpeed},
    {5342, P, &InvokeCommand::PlayerSetAudioTrackByPid}, {5343, P, &InvokeCommand::PlayerSetSubtitleTrackByPid},
    {5344, P, &InvokeCommand::PlayerGetPacketLostInfo}, {5339, P, &InvokeCommand::PlayerGetExtFileInfo},
    {5510, P, &InvokeCommand::PlayerSetNormalPlaySpeed}, {5511, P, &InvokeCommand::PlayerGetNormalPlaySpeed},
    {5037, P, &InvokeCommand::PlayerSetProgramPid}, {5038, P, &InvokeCommand::PlayerGetProgramPid},
    {5533, P, &InvokeCommand::PlayerGetErrFrameCnt},
    {5331, B, &InvokeCommand::IptvSetTolvAudioChannel}, {5450, B, &InvokeCommand::IptvSetStreamId},
    {5451, B, &InvokeCommand::IptvGetStreamId}, {15000, B, nullptr},
};

// Compares the real table with the list above row by row, so moving, adding or removing a command
// means changing both in the same place.
TEST(InvokeTable, RowsMatchTheCommandListInOrder) {
    // Both sizes are asserted, not just expected, because the loop indexes the two arrays with one
    // counter. If either were shorter, it would read past the end.
    ASSERT_EQ(g_invokeTableSize, 134u);
    ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), 134u);
    for (size_t i = 0; i < g_invokeTableSize; ++i) {
        // Names the row and id in each failure message. The handler check needs it most, since a
        // plain true or false says nothing about which command differed.
        SCOPED_TRACE("row " + std::to_string(i) + " id " + std::to_string(kExpected[i].id));
        EXPECT_EQ(g_invokeTable[i].id, kExpected[i].id);
        EXPECT_EQ(g_invokeTable[i].family, kExpected[i].family);
        EXPECT_TRUE(g_invokeTable[i].handler == kExpected[i].handler);
    }
}

// Checks the table by its own properties, without the expected list: unique ids, allowed numbers,
// family sizes, reserved rows and lookup.
TEST(InvokeTable, IdsUniqueFamilyCountsAndReservedRows) {
    std::set<int32_t> ids;
    std::map<int32_t, int> perFamily;
    std::map<int32_t, std::set<int32_t>> reserved;
    for (size_t i = 0; i < g_invokeTableSize; ++i) {
        const InvokeTableEntry& e = g_invokeTable[i];
        // insert reports false in second when the id was already there, so the later of two equal
        // rows is the one named.
        EXPECT_TRUE(ids.insert(e.id).second) << "duplicate id " << e.id;
        // 15000 is the one id allowed outside the range 5000 to 5534.
        EXPECT_TRUE((e.id >= 5000 && e.id <= 5534) || e.id == 15000) << e.id;
        ++perFamily[e.family];
        // A family gets a key here only when it has a reserved row. The comparison below therefore
        // also proves that audio and subtitle have none.
        if (e.handler == nullptr) reserved[e.family].insert(e.id);
        // Addresses are compared, so the lookup has to return the table's own row and not a copy
        // or another row with the same id.
        EXPECT_EQ(FindInvokeEntry(e.id), &e);
    }
    // The counts add up to the whole table: 4 + 18 + 8 + 35 + 69 = 134. A new command changes its
    // family's count here as well as the size in the first test.
    EXPECT_EQ(perFamily, (std::map<int32_t, int>{{B, 4}, {V, 18}, {A, 8}, {S, 35}, {P, 69}}));
    EXPECT_EQ(reserved, (std::map<int32_t, std::set<int32_t>>{
                            {V, {5027, 5324}}, {P, {5015, 5018}}, {B, {15000}}}));
    // Two kinds of unknown id must give null: 5999 lies above the range, while 5014 is a gap
    // inside it, between 5013 and 5015.
    EXPECT_EQ(FindInvokeEntry(5999), nullptr);
    EXPECT_EQ(FindInvokeEntry(5014), nullptr);
}

TEST(InvokeTable, OnlyTheFreezeModeIdIsInBothStages) {
    // The commands handled in the earlier stage are looked up in this table one by one. Apart from
    // the freeze mode, an id found in both would have two places that could answer it.
    for (const auto& [id, handler] : PreInvokeSetting::GetPreInvokeMap()) {
        (void)handler;
        if (id == CMD_SET_VIDEO_FREEZE_MODE) {
            // Asserted so that the test stops here on a missing row instead of following a null
            // pointer on the next line.
            ASSERT_NE(FindInvokeEntry(id), nullptr);
            EXPECT_EQ(FindInvokeEntry(id)->family, V);
        } else {
            EXPECT_EQ(FindInvokeEntry(id), nullptr) << id;
        }
    }
}

// Position of a handler among the virtual operations in declaration order (which is their
// order in the table of virtual operations). Pointers to virtual members compare equal exactly
// when they name the same function, whatever the ABI's encoding of them.
size_t Slot(const std::vector<H>& order, H handler) {
    // The first match wins. The check that every handler has its own function relies on this: if
    // two entries were equal, the later one would get the earlier one's position.
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == handler) return i;
    }
    // The failure has to be recorded here, because the returned value is one past the last slot
    // and familyOfSlot would count it as IPTV. The test goes on after it, so the remaining rows
    // are still checked.
    ADD_FAILURE() << "not one of the declared handlers";
    return order.size();
}

// Rebuilds the declaration order from the handler lists, checks where each group starts, then
// checks that each row's family fits the group its handler lies in. Adding a handler shifts the
// groups after it, so the starts, the bounds and the totals have to change together.
TEST(InvokeTable, HandlersLieInSlotOrderAndEachRowInItsFamilysGroup) {
    std::vector<H> order;
// The handler lists are macros that apply the given macro to each name, so this turns them into
// push_back calls in list order. The default handlers come first and the IPTV ones last, which
// fixes the slot numbers.
#define LQ_COLLECT(name) order.push_back(&InvokeCommand::name);
    LQ_INVOKE_DEFAULT_HANDLERS(LQ_COLLECT)
    LQ_INVOKE_IPTV_HANDLERS(LQ_COLLECT)
#undef LQ_COLLECT
    ASSERT_EQ(order.size(), 130u);
    // Slots are counted from the first declared handler, so the positions below are offsets into
    // the collected list.
    const size_t first = 0;
    // Every declared handler is a function of its own.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(Slot(order, order[i]), first + i) << i;
    // The first handler of each group pins the group's start: 0, 8, 24, 59, 61 and 127. Each start
    // is the previous one plus that group's size, for example 8 + 16 = 24 for the subtitles.
    EXPECT_EQ(Slot(order, &InvokeCommand::AudioSetMuteStatus), first);
    EXPECT_EQ(Slot(order, &InvokeCommand::VideoSetFrameMode), first + 8);
    EXPECT_EQ(Slot(order, &InvokeCommand::SubtitleSetId), first + 24);
    EXPECT_EQ(Slot(order, &InvokeCommand::InvokeReserved1), first + 59);
    EXPECT_EQ(Slot(order, &InvokeCommand::PlayerSetAvSyncMode), first + 61);
    EXPECT_EQ(Slot(order, &InvokeCommand::IptvSetTolvAudioChannel), first + 127);

    // Groups of slots: audio 8, video 16, subtitle 35, unused 2, player 66, IPTV 3.
    auto familyOfSlot = [first](size_t slot) -> int32_t {
        // The bounds below are running totals of the group sizes, tested from low to high, so the
        // first one that exceeds the offset decides. SubtitleSetId at 24 fails k < 24, passes k <
        // 59 and so belongs to the subtitle family.
        size_t k = slot - first;
        if (k < 8) return A;
        if (k < 24) return V;
        if (k < 59) return S;
        // Slots 59 and 60 hold the two unused handlers. They belong to no family, hence -1.
        if (k < 61) return -1;
        if (k < 127) return P;
        // What remains is 127 to 129, the three IPTV handlers, which carry the base family in the
        // table.
        return B;
    };
    // A set, so a handler that serves two rows is counted once.
    std::set<size_t> used;
    for (size_t i = 0; i < g_invokeTableSize; ++i) {
        const InvokeTableEntry& e = g_invokeTable[i];
        // Reserved rows have to be skipped before the lookup, since a null handler is in no slot
        // and Slot would record a failure for it.
        if (e.handler == nullptr) continue;
        EXPECT_EQ(familyOfSlot(Slot(order, e.handler)), e.family) << "id " << e.id;
        used.insert(Slot(order, e.handler));
    }
    // Every handler but the two unused ones serves a row; 5301 and 5311 share one.
    EXPECT_EQ(used.size(), 128u);
    // The total alone would also fit if some other pair were left out, so the two unused handlers
    // are checked by name.
    EXPECT_EQ(used.count(Slot(order, &InvokeCommand::InvokeReserved1)), 0u);
    EXPECT_EQ(used.count(Slot(order, &InvokeCommand::InvokeReserved2)), 0u);
}

}  // namespace
