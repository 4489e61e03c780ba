/*
 * Exercises the message thread that carries player notifications, and the looper that can wake a
 * waiting thread. Producers post messages with a handler, the thread runs the handler for each in
 * turn, and an exit message makes the handler call SetExit, after which the rest of the queue is
 * drained and further posts are refused. RecordingHandler stores what it was given under a lock,
 * and the tests wait on it or join the thread before they compare.
 */
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <yqtest/logcapture.h>

#include "LqMediaMsg.h"

using android::LqMediaMsg;
using android::LqMessage;
using android::LqMessageHandler;
using android::sp;

namespace {

// A copy of one delivered message. The payload is copied into a string because the handler frees
// the original before it returns.
struct Seen {
    int32_t msg, ext1, ext2;
    std::string data;
    std::string thread;
};

// Records what reaches it; the exit code ends the thread as the player's handler does.
class RecordingHandler : public LqMessageHandler {
public:
    explicit RecordingHandler(const sp<LqMediaMsg>& thread) : mThread(thread) {}
    // Runs on the message thread. The exit code is acted on but not recorded, so tests count the
    // other messages only. The payload is freed on both paths, after it has been copied.
    void HandleMessage(LqMessage& message) override {
        char name[32] = {0};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> l(mLock);
        if (message.msg == android::LQ_MSG_EXIT) {
            mThread->SetExit();
        } else {
            mSeen.push_back({message.msg, message.ext1, message.ext2,
                             message.data ? std::string(reinterpret_cast<char*>(message.data), message.size) : "",
                             name});
        }
        message.FreeData();
        mCond.notify_all();
    }
    // Returns false if fewer than n messages have arrived after ten seconds; more than n also
    // satisfies it.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> l(mLock);
        return mCond.wait_for(l, std::chrono::seconds(10), [&] { return mSeen.size() >= n; });
    }
    std::vector<Seen> Seen_() {
        std::lock_guard<std::mutex> l(mLock);
        return mSeen;
    }

private:
    sp<LqMediaMsg> mThread;
    std::mutex mLock;
    std::condition_variable mCond;
    std::vector<Seen> mSeen;
};

LqMessage Make(int32_t msg, int32_t e1, int32_t e2, const std::string& data = "") {
    LqMessage m(msg, e1, e2);
    m.CopyData(data.data(), data.size());
    return m;
}

bool WaitThreadEnd(const sp<LqMediaMsg>& thread) {
    return thread->join() == android::NO_ERROR;
}

TEST(EventsMsgTest, DeliversInOrderOnTheNamedThreadFromManyProducers) {
    sp<LqMediaMsg> thread = new LqMediaMsg(3);
    ASSERT_EQ(thread->Init(), 0);
    sp<RecordingHandler> handler = new RecordingHandler(thread);
    constexpr int kProducers = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Every tenth message has a payload, so messages with and without data pass through
            // the queue side by side.
            for (int i = 0; i < kEach; ++i) thread->PostMessage(handler, Make(200, p, i, i % 10 == 0 ? "x" : ""));
        });
    }
    for (auto& t : producers) t.join();
    ASSERT_TRUE(handler->WaitFor(kProducers * kEach));
    auto seen = handler->Seen_();
    ASSERT_EQ(seen.size(), size_t(kProducers * kEach));
    // Next sequence number expected from each producer. The four producers may interleave freely,
    // but the messages of one producer must keep their order.
    std::vector<int32_t> next(kProducers, 0);
    for (const Seen& s : seen) {
        // Linux limits a thread name to 15 characters and a terminator, so only that much of
        // kThreadName can be compared.
        EXPECT_EQ(s.thread, std::string(LqMediaMsg::kThreadName).substr(0, 15));
        ASSERT_EQ(s.ext2, next[s.ext1]) << "producer " << s.ext1 << " out of order";
        EXPECT_EQ(s.data, s.ext2 % 10 == 0 ? "x" : "");
        ++next[s.ext1];
    }
    thread->PostMessage(handler, Make(android::LQ_MSG_EXIT, 0, 0));
    EXPECT_TRUE(WaitThreadEnd(thread));
}

TEST(EventsMsgTest, ExitDrainsWhatWasQueuedThenRefusesPosts) {
    yqtest::LogCapture log;
    sp<LqMediaMsg> thread = new LqMediaMsg(5);
    sp<RecordingHandler> handler = new RecordingHandler(thread);
    // Queued before the thread runs: the exit message comes first, the rest is drained.
    thread->PostMessage(handler, Make(android::LQ_MSG_EXIT, 0, 0));
    thread->PostMessage(handler, Make(1, 0, 0));
    thread->PostMessage(handler, Make(2, 0, 0, "tail"));
    ASSERT_EQ(thread->Init(), 0);
    EXPECT_TRUE(WaitThreadEnd(thread));
    auto seen = handler->Seen_();
    // Three messages were posted, but the handler does not record the exit message.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, 1);
    EXPECT_EQ(seen[1].msg, 2);
    EXPECT_EQ(seen[1].data, "tail");
    EXPECT_TRUE(log.contains("thread exit loop, flush"));

    thread->PostMessage(handler, Make(3, 0, 0, "dropped"));   // data freed, not leaked
    EXPECT_EQ(thread->PendingCount(), 0u);
    EXPECT_TRUE(log.contains("LqMediaMsg is exit, cannot PostMessage"));
}

TEST(EventsMsgTest, ReadMsgAnswersAndCopies) {
    sp<LqMediaMsg> thread = new LqMediaMsg(1);   // not started: the test drives it
    sp<RecordingHandler> handler = new RecordingHandler(thread);
    // Without a looper nothing is read.
    EXPECT_EQ(thread->ReadMsg(0), LqMediaMsg::POLL_TIMEOUT);

    LqMessage empty(7, 0, 0);
    // A null source gives an empty message whatever length is passed, so size must not stay at 5.
    empty.CopyData(nullptr, 5);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0);
    // The explicit length keeps the zero byte in the middle; copying as a C string would stop
    // after the first character.
    std::string bytes("a\0b", 3);
    LqMessage withData(7, 0, 0);
    withData.CopyData(bytes.data(), bytes.size());
    ASSERT_EQ(withData.size, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(withData.data), 3), bytes);
    withData.FreeData();
    EXPECT_EQ(withData.data, nullptr);
}

TEST(EventsMsgTest, LooperWakesAndDrainsItsCounter) {
    sp<android::LqLooper> looper = new android::LqLooper(0);
    EXPECT_EQ(looper->Wait(0), -1);   // not initialised
    ASSERT_EQ(looper->Init(), 0);
    // Created after the first Init, so the captured line can only come from the second one, which
    // still answers 0.
    yqtest::LogCapture log;
    EXPECT_EQ(looper->Init(), 0);
    EXPECT_TRUE(log.contains("already inited"));
    EXPECT_EQ(looper->Wait(0), 0);
    looper->WakeUp();
    looper->WakeUp();
    // Two wake-ups before a wait are merged: the first wait returns 1 for both, and the next finds
    // nothing.
    EXPECT_EQ(looper->Wait(1000), 1);
    EXPECT_EQ(looper->Wait(0), 0);   // the counter was read empty
}

}  // namespace
