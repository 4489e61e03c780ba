// A prepared player session whose invoke commands are sent as a client sends them, with the
// answer (status and reply bytes) compared word for word.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <lqfake/lqfake.h>
#include <yqplatform/properties.h>

#include "CommandQueue.h"
#include "LqMediaPlayer.h"
#include "LqMediaSystem.h"
#include "PlayController.h"
#include "invoke_test_util.h"

namespace invoketest {

struct Answer {
    int32_t status;
    std::vector<uint8_t> reply;
    bool operator==(const Answer& o) const { return status == o.status && reply == o.reply; }
};
inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
    os << "status " << a.status << ", reply words:";
    for (size_t i = 0; i + 4 <= a.reply.size(); i += 4) {
        int32_t w;
        memcpy(&w, &a.reply[i], 4);
        os << ' ' << w;
    }
    return os;
}
// What a table command answers: status 0 and the handler's reply.
inline Answer Reply(const std::vector<Word>& reply) { return {0, Bytes(reply)}; }

// One row of a family's table: request words in, reply words out.
struct Row {
    const char* name;
    std::vector<Word> request;
    std::vector<Word> reply;
};

class HandlerTest : public ::testing::Test {
protected:
    static constexpr const char* kUrl = "http://handlers/a.mp4";

    void SetUp() override {
        lqfake::Reset();
        yqplatform::ResetProperties();
        android::LqMediaSystem::ResetForTest();
        android::PlayController::SetSleepForTest([](uint32_t) {});
        android::CommandQueue::SetDefaultStateWaitMs(0);
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
        player = new android::LqMediaPlayer(3);
        ASSERT_EQ(player->NewResource(), 0);
    }
    void TearDown() override {
        if (player != nullptr) player->reset();
        player.clear();
        EXPECT_TRUE(android::PlayerLife::WaitForNoneForTest());
        lqfake::Reset();
    }
    // Prepares the player on a file (the simple file unless given); the call log is cleared.
    void Prepared(const lqfake::FileDesc* file = nullptr) {
        lqfake::FileDesc desc = file != nullptr ? *file : lqfake::SimpleFile(10000);
        desc.info.eSourceType = LQ_FORMAT_SOURCE_VOD;
        lqfake::DescribeFile(kUrl, desc);
        ASSERT_EQ(0, static_cast<int32_t>(player->setDataSourceUrl(kUrl, {})));
        ASSERT_EQ(0, static_cast<int32_t>(player->prepare(1)));
        handle = player->GetLqPlayer();
        ASSERT_NE(handle, 0u);
        lqfake::ClearCalls();
    }
    Answer Run(const std::vector<Word>& request) {
        std::vector<uint8_t> bytes = Bytes(request);
        Answer a{-1, {}};
        player->invoke(android::hardware::hidl_string(reinterpret_cast<const char*>(bytes.data()),
                                                      bytes.size()),
                       [&](int32_t status, const android::hardware::hidl_string& reply) {
                           a.status = status;
                           a.reply.assign(reply.c_str(), reply.c_str() + reply.size());
                       });
        return a;
    }
    void RunRows(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(Run(r.request), Reply(r.reply));
        }
    }
    lqSVR_PLAYER_STREAMID_S StreamIds() {
        lqSVR_PLAYER_STREAMID_S ids{};
        LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
        return ids;
    }

    android::sp<android::LqMediaPlayer> player;
    uint32_t handle = 0;
};

}  // namespace invoketest
