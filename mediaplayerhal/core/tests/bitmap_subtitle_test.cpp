// Bitmap subtitles end to end: a client over the transport prepares a file with a text and a
// bitmap subtitle stream, switches to the bitmap stream, sees the picture in its own subtitle
// surface (scaled by the 2-D engine stand-in into the buffer's memory) and switches back to
// text, which reaches it as timed text again.
#include <gtest/gtest.h>
#include <hwbinder/BinderDomain.h>

#include <binder/Parcel.h>
#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <yqgfx/FakeProducer.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "LqMediaPlayer.h"
#include "LqSubtitleManager.h"
#include "support/PlayerClient.h"

using namespace android;
using namespace android::hardware;
using namespace playerclient;

namespace {

constexpr uint32_t kTextFormat = 0;
constexpr uint32_t kBitmapFormat = 7;
constexpr int32_t kTextTrack = 3;
constexpr int32_t kBitmapTrack = 4;

// The client's callback, keeping the data bytes of the timed-text notifications.
struct TimedTextRecorder : mp10::IMediaCallBack {
    Return<void> Notify(int32_t msg, int32_t ext1, int32_t ext2, const hidl_string& data) override {
        std::lock_guard<std::mutex> g(lock);
        if (msg == 99) texts.emplace_back(data.c_str(), data.size());
        notes.emplace_back(msg, ext1, ext2);
        return Void();
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> g(lock);
        return texts;
    }
    bool Has(const Note& n) {
        std::lock_guard<std::mutex> g(lock);
        return std::find(notes.begin(), notes.end(), n) != notes.end();
    }
    std::mutex lock;
    std::vector<std::string> texts;
    std::vector<Note> notes;
};

// A standard-definition broadcast: one 720 x 576 video, two audio and two subtitle streams
// (text, then bitmap): tracks 0 | 1 2 | 3 4. The pictures' plane is the video's size.
lqfake::FileDesc TwoSubtitleFile() {
    lqfake::FileDesc f = lqfake::SimpleFile(20000);
    f.programs[0].video[0].u16Width = 720;
    f.programs[0].video[0].u16Height = 576;
    f.programs[0].audio.push_back(lqfake::MakeAudio(1, 2, "fre"));
    f.programs[0].subtitle.push_back(lqfake::MakeSubtitle(0, kTextFormat, "eng"));
    f.programs[0].subtitle.push_back(lqfake::MakeSubtitle(1, kBitmapFormat, "ger"));
    f.streams.u16SubStreamId = 0;
    return f;
}

bool NonZero(const uint8_t* p) { return p[0] | p[1] | p[2] | p[3]; }

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box DrawnBox(const yqgfx::QueuedFrame& f) {
    Box b;
    for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.stride; ++x) {
            const size_t at = (size_t(y) * f.stride + x) * 4;
            if (at + 4 > f.pixels.size() || !NonZero(&f.pixels[at])) continue;
            b.x0 = std::min<int>(b.x0, x);
            b.y0 = std::min<int>(b.y0, y);
            b.x1 = std::max<int>(b.x1, x);
            b.y1 = std::max<int>(b.y1, y);
        }
    }
    return b;
}

bool AllZero(const yqgfx::QueuedFrame& f) {
    return std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t v) { return v == 0; });
}

class BitmapSubtitles : public PlayerOverTransport {
protected:
    BitmapSubtitles() : PlayerOverTransport("bm") {}

    void SetUp() override {
        PlayerOverTransport::SetUp();
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
        LqMediaPlayer::SetTimedTextClockForTest([this] { return now.load(); },
                                                [this](uint32_t ms) { now += ms; });
    }
    void TearDown() override {
        LqMediaPlayer::SetTimedTextClockForTest(nullptr, nullptr);
        PlayerOverTransport::TearDown();
    }
    // Waits until every notification posted so far reached the client.
    void Drain() {
        const int32_t marker = ++markers;
        rawPlayer->PostMessage(7777, marker, 0);
        ASSERT_TRUE(Eventually([&] { return rec->Has(Note(7777, marker, 0)); }));
    }
    bool ManagerRoute() { return lqfake::SoRegistered(so).draw == LqSubtitleManager::SubOndraw; }
    bool TimedTextRoute() { return lqfake::SoRegistered(so).draw == LqMediaPlayer::TimedTextOndraw; }

    std::atomic<uint32_t> now{0};
    sp<TimedTextRecorder> rec;
    LqMediaPlayer* rawPlayer = nullptr;
    uint32_t so = 0;
    int32_t markers = 0;
};

TEST_F(BitmapSubtitles, BitmapStreamDrawsIntoTheClientsSurfaceAndTextComesBack) {
    sp<yqgfx::FakeGraphicBufferProducer> surface = new yqgfx::FakeGraphicBufferProducer;
    surface->SetDefaultBufferSize(1920, 1080);
    surface->SetDequeueFence(yqgfx::FenceKind::Signalled);
    lqfake::DescribeFile("file:///two-subs.mkv", TwoSubtitleFile());
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    rec = new TimedTextRecorder;
    {
        BinderDomain::Scope s(client);
        ASSERT_TRUE(p->setNotifyCallback(rec).isOk());
        ASSERT_EQ(0, static_cast<int32_t>(p->setSubtitleSurface(surface, 0)));
    }
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///two-subs.mkv", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));
    const uint32_t handle = lqfake::LastPlayer();
    so = lqfake::SoHandle(handle);
    rawPlayer = LqMediaPlayer::FromHandle(handle);
    ASSERT_NE(nullptr, rawPlayer);
    ASSERT_TRUE(TimedTextRoute());

    // Text stream first: timed text for the client.
    EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("Before", 0, 2000)));
    Drain();
    ASSERT_FALSE(rec->Texts().empty());
    EXPECT_NE(std::string::npos, rec->Texts().back().find("Before"));

    // The bitmap stream is drawn by the service itself.
    ASSERT_EQ(0, static_cast<int32_t>(p->selectTrack(kBitmapTrack, 1)));
    ASSERT_TRUE(ManagerRoute());
    const uint64_t framesBefore = surface->FrameCount();
    LQ_SVR_SO_SUBTITLE_INFO_S item =
            lqfake::SoBitmapItem(std::vector<uint8_t>(500 * 60, 1), 500, 60, 1000, 2000);
    item.unSubtitleParam.stGfx.x = 100;
    item.unSubtitleParam.stGfx.y = 450;
    ASSERT_EQ(0, lqfake::SoDraw(so, item));
    const yqgfx::QueuedFrame shown = surface->LastFrame();
    ASSERT_EQ(framesBefore + 1, shown.frameNumber);
    ASSERT_EQ(1920u, shown.stride);
    const Box box = DrawnBox(shown);
    EXPECT_EQ(266, box.x0);
    EXPECT_EQ(843, box.y0);
    EXPECT_EQ(266 + 1333 - 1, box.x1);
    EXPECT_EQ(843 + 112 - 1, box.y1);
    // Entry 1 of the stand-in's palette, byte for byte.
    const uint8_t entry[4] = {1, 254, 0x80, 0xFF};
    EXPECT_EQ(0, memcmp(&shown.pixels[(size_t(900) * shown.stride + 1000) * 4], entry, 4));
    const auto ops = lqfake::Gfx2dOps();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(shown.addressWord, ops.back().dst.u32PhyAddr);
    EXPECT_EQ(lqfake::Gfx2dOpState::Done, ops.back().state);

    // Back to the text stream: the surface is cleared and text is timed text again.
    const size_t textsBefore = rec->Texts().size();
    ASSERT_EQ(0, static_cast<int32_t>(p->selectTrack(kTextTrack, 1)));
    ASSERT_TRUE(TimedTextRoute());
    ASSERT_GT(surface->FrameCount(), framesBefore + 1);
    EXPECT_TRUE(AllZero(surface->LastFrame()));
    EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("After", 0, 2000)));
    Drain();
    const std::vector<std::string> texts = rec->Texts();
    ASSERT_GT(texts.size(), textsBefore);
    EXPECT_NE(std::string::npos, texts.back().find("After"));
    // No more pictures were drawn after the switch.
    EXPECT_EQ(ops.size(), lqfake::Gfx2dOps().size());
}

}  // namespace
