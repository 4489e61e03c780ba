// Track selection, timed text, external text sources and the resource manager's event, driven
// by a client over the transport against the scriptable middleware.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>

#include <binder/Parcel.h>
#include <lqfake/lqfake.h>
#include <lqfake/devhal.h>
#include <lq_format.h>
#include <yqgfx/FakeProducer.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <string>
#include <vector>

#include "LqMediaPlayer.h"
#include "LqSubtitleManager.h"
#include "SubtitleTestSupport.h"
#include "support/PlayerClient.h"

using namespace android;
using namespace android::hardware;
using namespace playerclient;

namespace {

// The smallest 32-bit integer. WriteSelectedTrack puts a failure code in the reply when no track
// of the asked type is selected, and the tests expect to read this value there.
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);
// The two formats take different paths in these tests: a stream of format 0 is drawn through the
// player's timed-text callback, one of format 6 through the subtitle manager's.
constexpr uint32_t kTextFormat = 0;
constexpr uint32_t kBitmapFormat = 6;

// The client's callback, keeping the data bytes of every notification.
struct BytesRecorder : mp10::IMediaCallBack {
    struct Item {
        int32_t msg, ext1, ext2;
        std::string bytes;
    };
    // The notification thread calls this while the test thread reads, hence the lock. The bytes
    // are copied by size because a parcel holds zero bytes, and a copy made from c_str() alone
    // would stop at the first of them.
    Return<void> Notify(int32_t msg, int32_t ext1, int32_t ext2, const hidl_string& data) override {
        std::lock_guard<std::mutex> g(lock);
        items.push_back({msg, ext1, ext2, std::string(data.c_str(), data.size())});
        return Void();
    }
    // Returns copies, so a test can inspect them without the lock while further notifications
    // arrive.
    std::vector<Item> Of(int32_t msg) {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Item> out;
        for (const Item& i : items)
            if (i.msg == msg) out.push_back(i);
        return out;
    }
    bool Has(int32_t msg, int32_t ext1, int32_t ext2) {
        std::lock_guard<std::mutex> g(lock);
        for (const Item& i : items)
            if (i.msg == msg && i.ext1 == ext1 && i.ext2 == ext2) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock);
        items.clear();
    }
    std::mutex lock;
    std::vector<Item> items;
};

// One video, two audio and two subtitle streams (text, then bitmap): tracks 0 | 1 2 | 3 4.
lqfake::FileDesc SubtitledFile() {
    // SimpleFile supplies the video and the first audio stream, and the lines below add the rest.
    // The order of the push_back calls fixes the track numbers the tests use.
    lqfake::FileDesc f = lqfake::SimpleFile(20000);
    f.programs[0].audio.push_back(lqfake::MakeAudio(1, 2, "fre"));
    f.programs[0].subtitle.push_back(lqfake::MakeSubtitle(0, kTextFormat, "eng"));
    f.programs[0].subtitle.push_back(lqfake::MakeSubtitle(1, kBitmapFormat, "ger"));
    f.streams.u16SubStreamId = 0;  // the middleware chose the first subtitle
    return f;
}

// Fixture for players reached over the transport, with a timed-text clock that moves only when a
// test or a wait moves it. The members handle, so, rawPlayer and rec describe the player of the
// latest Prepared call, so a loop that prepares several players sees only the newest through them.
class TrackSelection : public PlayerOverTransport {
protected:
    TrackSelection() : PlayerOverTransport("tr") {}

    void SetUp() override {
        PlayerOverTransport::SetUp();
        // Events run inside the call that fires them, so their effects can be checked on the next
        // line without waiting.
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
        fakeNow = 0;
        // The first function tells the time and the second stands in for sleeping. Sleeping just
        // adds to fakeNow, so a wait of a second costs no real time and its length can be checked
        // exactly.
        LqMediaPlayer::SetTimedTextClockForTest([this] { return fakeNow.load(); },
                                                [this](uint32_t ms) { fakeNow += ms; });
    }
    void TearDown() override {
        PlayerOverTransport::TearDown();   // the players end with the test's clock still set
        // The clock functions hold a pointer to this fixture, so they must be removed before it is
        // destroyed.
        LqMediaPlayer::SetTimedTextClockForTest(nullptr, nullptr);
    }

    // Describes the file, creates a player with a recording callback and takes it through prepare,
    // and through start if asked. The callback is set before the source, so notifications from
    // prepare are recorded too. Returns null when no player could be created, and callers must
    // check for that first.
    sp<mp10::ILqMediaPlayer> Prepared(const std::string& url, bool start = false) {
        lqfake::DescribeFile(url, SubtitledFile());
        sp<mp10::ILqMediaPlayer> p = Create();
        if (p == nullptr) return p;
        rec = new BytesRecorder;
        {
            BinderDomain::Scope s(client);
            EXPECT_TRUE(p->setNotifyCallback(rec).isOk());
        }
        EXPECT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl(url, {})));
        EXPECT_EQ(0, static_cast<int32_t>(p->prepare(1)));
        if (start) EXPECT_EQ(0, static_cast<int32_t>(p->start()));
        // The middleware handle is read after prepare, and the subtitle output and the player
        // object are both looked up from it.
        handle = lqfake::LastPlayer();
        so = lqfake::SoHandle(handle);
        rawPlayer = LqMediaPlayer::FromHandle(handle);  // lives while the client holds p
        return p;
    }
    // Returns the first integer of the reply. The call's status is 0 even when nothing is
    // selected; that case shows only in the value, which is then kFail.
    static int32_t Selected(const sp<mp10::ILqMediaPlayer>& p, int32_t type) {
        int32_t track = 0;
        EXPECT_TRUE(p->getSelectedTrack(type, [&](int32_t st, const hidl_string& r) {
                         EXPECT_EQ(0, st);
                         track = FirstInt(std::string(r.c_str(), r.size()));
                     }).isOk());
        return track;
    }
    // Waits until every queued notification reached the client.
    void Drain(const sp<mp10::ILqMediaPlayer>& /*p*/) {
        LqMediaPlayer* player = rawPlayer;
        ASSERT_NE(nullptr, player);
        // The marker goes through the same queue as the real notifications, so once it arrives
        // those posted before it have arrived too. Each call uses a new number, otherwise the
        // marker of an earlier Drain would satisfy the wait at once.
        const int32_t marker = ++markers;
        player->PostMessage(7777, marker, 0);
        ASSERT_TRUE(Eventually([&] { return rec->Has(7777, marker, 0); }));
    }
    int32_t markers = 0;
    LqMediaPlayer* rawPlayer = nullptr;
    // The route is recognised by the draw callback registered on the subtitle output: the player's
    // own for timed text, the subtitle manager's for drawing in the service.
    bool TimedTextRoute() { return lqfake::SoRegistered(so).draw == LqMediaPlayer::TimedTextOndraw; }
    bool ManagerRoute() { return lqfake::SoRegistered(so).draw == LqSubtitleManager::SubOndraw; }

    std::atomic<uint32_t> fakeNow{0};
    sp<BytesRecorder> rec;
    uint32_t handle = 0;
    uint32_t so = 0;
};

// Tracks count video, then audio, then subtitles. With one video and two audio streams, subtitle 0
// is track 1 + 2 + 0 = 3 and audio 0 is track 1 + 0 = 1. Type 3 has no selected track of its own,
// although GetTrackInfo lists subtitles as timed text, so it answers kFail.
TEST_F(TrackSelection, PrepareSelectsTheMiddlewaresSubtitleAndRoutesTextAsTimedText) {
    sp<mp10::ILqMediaPlayer> p = Prepared("file:///subs.mkv");
    ASSERT_NE(nullptr, p.get());
    EXPECT_EQ(3, Selected(p, 4));
    EXPECT_EQ(0, Selected(p, 1));
    EXPECT_EQ(1, Selected(p, 2));
    EXPECT_EQ(kFail, Selected(p, 3));
    EXPECT_TRUE(TimedTextRoute());
    // Choosing the first route already counts as one change, so prepare resets the subtitle buffer
    // once.
    EXPECT_EQ(1u, lqfake::Calls("LQ_SVR_SO_ResetSubBuf").size());
}

TEST_F(TrackSelection, IndexTableOfSelectTrack) {
    sp<mp10::ILqMediaPlayer> p = Prepared("file:///subs.mkv");
    ASSERT_NE(nullptr, p.get());
    struct Case {
        // Five tracks make 0 to 4 the valid range, so -1 and 5 give -75. A valid index whose
        // request is refused gives -38: selecting the video track 0, or deselecting the audio
        // track 1. Track 3 comes last because the check after the loop expects it to be the
        // selected subtitle.
        int32_t index, select, expected;
    } cases[] = {{-1, 1, -75}, {5, 1, -75}, {0, 1, -38}, {1, 0, -38}, {2, 1, 0}, {4, 1, 0}, {3, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, static_cast<int32_t>(p->selectTrack(c.index, c.select)))
                << c.index << "/" << c.select;
    }
    EXPECT_FALSE(lqfake::Calls("LQ_SVR_PLAYER_Invoke").empty());
    EXPECT_EQ(3, Selected(p, 4));
}

TEST_F(TrackSelection, SwitchToBitmapAndBackResetsTheBufferOnlyOnAChangeOfRoute) {
    sp<mp10::ILqMediaPlayer> p = Prepared("file:///subs.mkv");
    ASSERT_NE(nullptr, p.get());
    // Prepare has already reset the buffer, so the test counts from this baseline instead of from
    // zero.
    const size_t resets = lqfake::Calls("LQ_SVR_SO_ResetSubBuf").size();
    ASSERT_EQ(0, static_cast<int32_t>(p->selectTrack(4, 1)));
    EXPECT_EQ(4, Selected(p, 4));
    EXPECT_TRUE(ManagerRoute());
    EXPECT_EQ(resets + 1, lqfake::Calls("LQ_SVR_SO_ResetSubBuf").size());
    // Selecting the same bitmap track again succeeds but leaves the route as it is, so the count
    // stays at one above the baseline.
    ASSERT_EQ(0, static_cast<int32_t>(p->selectTrack(4, 1)));
    EXPECT_EQ(resets + 1, lqfake::Calls("LQ_SVR_SO_ResetSubBuf").size());
    // Going back to the text track changes the route a second time, which brings the count to two
    // above the baseline.
    ASSERT_EQ(0, static_cast<int32_t>(p->selectTrack(3, 1)));
    EXPECT_TRUE(TimedTextRoute());
    EXPECT_EQ(resets + 2, lqfake::Calls("LQ_SVR_SO_ResetSubBuf").size());
    // The middleware was told each time.
    lqSVR_PLAYER_STREAMID_S ids{};
    ASSERT_EQ(0, LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids));
    // Track 3 less the three video and audio tracks before it is subtitle stream 0.
    EXPECT_EQ(0, ids.u16SubStreamId);
}

TEST_F(TrackSelection, DeselectOfAnotherStreamChangesNothingAndOfTheCurrentOneClearsIt) {
    sp<mp10::ILqMediaPlayer> p = Prepared("file:///subs.mkv");
    ASSERT_NE(nullptr, p.get());
    // Drain comes before Clear, otherwise a notification still queued from prepare could arrive
    // after the clearing and be counted as an effect of the deselection.
    Drain(p);
    rec->Clear();
    // Track 4 exists but is not the current subtitle. The request is refused, the client is sent
    // no message 99, and track 3 stays selected.
    EXPECT_EQ(-38, static_cast<int32_t>(p->selectTrack(4, 0)));
    Drain(p);
    EXPECT_TRUE(rec->Of(99).empty());
    EXPECT_EQ(3, Selected(p, 4));

    // Deselecting the current subtitle leaves no selection and sends one message 99 without data,
    // which tells the client to remove the text it shows.
    EXPECT_EQ(0, static_cast<int32_t>(p->selectTrack(3, 0)));
    EXPECT_EQ(kFail, Selected(p, 4));
    Drain(p);
    ASSERT_EQ(1u, rec->Of(99).size());
    EXPECT_TRUE(rec->Of(99)[0].bytes.empty());
}

TEST_F(TrackSelection, TimedTextReachesTheClientAsTheExactParcel) {
    sp<mp10::ILqMediaPlayer> p = Prepared("file:///subs.mkv", true);
    ASSERT_NE(nullptr, p.get());
    ASSERT_TRUE(TimedTextRoute());
    Drain(p);
    rec->Clear();
    // A recognisable clock value, which must come back as the third integer of the parcel.
    fakeNow = 777;
    EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("Hello", 0, 2000)));
    Drain(p);
    std::vector<BytesRecorder::Item> texts = rec->Of(99);
    ASSERT_EQ(1u, texts.size());
    ::android::Parcel expected;
    // The comparison covers the whole parcel, so order and padding count as well. Six integers
    // take 24 bytes, and Parcel pads the five letters to 8, which gives 32 bytes in all.
    for (int32_t v : {102, 7, 777, 16, 5, 5}) expected.writeInt32(v);
    expected.write("Hello", 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected.data()), expected.dataSize()), texts[0].bytes);
    EXPECT_EQ(777u, fakeNow.load());  // posted at once: no wait

    // Two clears in a row send one empty notification.
    EXPECT_EQ(0, lqfake::SoClear(so, nullptr));
    // The second clear finds nothing shown and sends nothing. The recorder therefore holds two
    // items: the text and one empty notification.
    EXPECT_EQ(0, lqfake::SoClear(so, nullptr));
    Drain(p);
    texts = rec->Of(99);
    ASSERT_EQ(2u, texts.size());
    EXPECT_TRUE(texts[1].bytes.empty());
}

TEST_F(TrackSelection, TimedTextAheadOfThePositionWaitsAtMostASecond) {
    sp<mp10::ILqMediaPlayer> p = Prepared("file:///subs.mkv", true);
    ASSERT_NE(nullptr, p.get());
    yqtest::LogCapture logs;
    // 300 ms ahead: the position catches up while the callback waits.
    std::atomic<int> steps{0};
    // Replaces the fixture's clock for this test. Each pause also advances the middleware's clock,
    // so the playing position moves towards the text as it would in real time, and the pauses are
    // counted.
    LqMediaPlayer::SetTimedTextClockForTest([this] { return fakeNow.load(); }, [&](uint32_t ms) {
        fakeNow += ms;
        ++steps;
        lqfake::AdvanceClock(ms);
    });
    EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("soon", 300, 1000)));
    // The callback ran inside SoDraw, so the count is final here. Two pauses bring the position
    // close enough to a text 300 ms ahead, and no failure is logged.
    EXPECT_EQ(2, steps.load());
    EXPECT_FALSE(logs.contains("sync subtitle failed!"));

    // 5 s ahead of a paused player: given up after a second, posted anyway.
    ASSERT_EQ(0, static_cast<int32_t>(p->pause()));
    steps = 0;
    fakeNow = 0;
    // Lets the first text and whatever the pause sent arrive before the recorder is cleared, so
    // that only the late text is counted below.
    Drain(p);
    rec->Clear();
    EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("late", 5300, 1000)));
    // The eleventh pause takes the wait past its limit of a second. The failure is logged and the
    // text is still sent, so a stuck position delays a subtitle but does not lose it.
    EXPECT_EQ(11, steps.load());
    EXPECT_TRUE(logs.contains("sync subtitle failed!"));
    Drain(p);
    ASSERT_EQ(1u, rec->Of(99).size());
    // The third integer starts at byte 8, after two of 4 bytes. It is 0, the clock when the draw
    // began, although the pauses have moved the clock since.
    EXPECT_EQ(0, FirstInt(rec->Of(99)[0].bytes.substr(8, 4)));
}

TEST_F(TrackSelection, ExternalTextSourceBeforeAndAfterPrepareIsListed) {
    // GetUrlByFd finds a file's path by reading its link under /proc/<pid>/fd, and it resolves
    // that location through the platform's path root. Redirecting the root lets the test supply
    // these links itself.
    yqtest::ScopedPathRoot root;
    yqtest::TempDir files;
    const std::string fdDir = "proc/" + std::to_string(getpid()) + "/fd";
    root.dir().mkdirs(fdDir);
    const std::string path = files.write("movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fd;
    // The descriptors the service's duplicate may get, linked under the root.
    auto linkNextFds = [&] {
        // A new descriptor gets the lowest free number, so duplicating and closing one reveals the
        // number the service's duplicate will probably get.
        const int probe = dup(fd);
        ASSERT_GE(probe, 0);
        close(probe);
        for (int n = probe; n < probe + 8; ++n) {  // other threads may take a descriptor first
            const std::string link = root.path() + "/" + fdDir + "/" + std::to_string(n);
            // The second call may cover numbers the first one has linked already, and symlink
            // fails on an existing name.
            unlink(link.c_str());
            ASSERT_EQ(0, symlink(path.c_str(), link.c_str()));
        }
    };
    auto trackCount = [](const sp<mp10::ILqMediaPlayer>& p) {
        int32_t n = -1;
        EXPECT_TRUE(p->getTrackInfo([&](int32_t st, const hidl_string& r) {
                         EXPECT_EQ(0, st);
                         n = FirstInt(std::string(r.c_str(), r.size()));
                     }).isOk());
        return n;
    };

    lqfake::DescribeFile("file:///ext.mp4", lqfake::SimpleFile(10000));
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///ext.mp4", {})));
    // Called right before each source is added, because the free descriptor numbers can change
    // with every step between.
    linkNextFds();
    // Added before prepare, the source is only kept: nothing is passed to the middleware yet, as
    // the next check shows.
    EXPECT_EQ(0, static_cast<int32_t>(p->addTimedTextSource(hidl_handle(nh), 0, 40, "application/x-subrip")));
    EXPECT_TRUE(lqfake::Calls("LQ_SVR_PLAYER_SetMedia").empty());
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    // One video, one audio and the external text, which prepare has now handed over.
    EXPECT_EQ(3, trackCount(p));

    linkNextFds();
    // On a prepared player the source goes to the middleware at once, so the list grows to four
    // without another prepare.
    EXPECT_EQ(0, static_cast<int32_t>(p->addTimedTextSource(hidl_handle(nh), 0, 40, "application/x-subrip")));
    EXPECT_EQ(4, trackCount(p));
    std::vector<lqfake::Call> subs;
    // Other media can be set through the same call, so only the subtitle entries are kept: one
    // from prepare and one from the later addition.
    for (const lqfake::Call& c : lqfake::Calls("LQ_SVR_PLAYER_SetMedia"))
        if (c.args.size() == 2 && c.args[0] == LQ_SVR_PLAYER_MEDIA_SUBTITLE) subs.push_back(c);
    ASSERT_EQ(2u, subs.size());
    // A find result of 0 means the text begins with this prefix. The descriptor number after it is
    // not compared, since it varies from run to run.
    EXPECT_EQ(0u, subs[1].text.find(path + "::offset=0::length=40::fd="));

    // A handle without a descriptor is refused with -22.
    EXPECT_EQ(-22, static_cast<int32_t>(p->addTimedTextSource(hidl_handle(), 0, 40, "text/vtt")));
    EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
    // Deleting a native handle frees the structure but does not close its descriptors, so the file
    // is closed separately.
    native_handle_delete(nh);
    close(fd);
}

TEST_F(TrackSelection, ResourceManagerEventTable) {
    struct Case {
        uint32_t event;
        int32_t surfaceView;
        // Only event 1 on a player that shows on a surface view takes the video away. The other
        // two rows change one condition each and must leave the player alone.
        bool acts;
    } cases[] = {{1, 1, true}, {2, 1, false}, {1, 0, false}};
    for (const Case& c : cases) {
        sp<mp10::ILqMediaPlayer> p = Prepared("file:///rm.mkv", true);
        ASSERT_NE(nullptr, p.get());
        EXPECT_EQ(0, static_cast<int32_t>(p->setSurfaceTexture(nullptr, c.surfaceView)));
        ASSERT_EQ(1u, lqfake::SystemEventRegistrations(1));
        // The reset that follows the event turns notifications off once the middleware player
        // is gone; a middleware that takes its time in the first close step lets the
        // notification thread deliver the event first, as it does on a device.
        lqfake::OnCallKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_PRE_CLOSE_FILE,
                          [&](const lqfake::Call&) -> std::optional<int32_t> {
                              Eventually([&] { return rec->Has(200, 5014, 0); });
                              return std::nullopt;
                          });
        // Drops the calls made by prepare and start, so that any freeze found below comes from the
        // event.
        lqfake::ClearCalls();
        lqfake::FireSystemEvent(c.event, 0, lqfake::Delivery::InCall);
        // The hook waits for a notification that the quiet cases never send. It must be gone
        // before their player is released below, or a close that ran it would sit out the whole
        // wait.
        lqfake::ClearHooks();
        const std::vector<lqfake::Call> freeze =
                lqfake::Calls("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_FREEZE_MODE);
        if (c.acts) {
            EXPECT_TRUE(rec->Has(200, 5014, 0));
            // The picture is frozen before the player is torn down.
            const std::vector<lqfake::Call> closing =
                    lqfake::Calls("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_PRE_CLOSE_FILE);
            ASSERT_FALSE(freeze.empty());
            ASSERT_FALSE(closing.empty());
            // Sequence numbers give the order of calls across different functions: the first
            // freeze must come before the first close step.
            EXPECT_LT(freeze.front().seq, closing.front().seq);
        } else {
            EXPECT_TRUE(freeze.empty()) << c.event << "/" << c.surfaceView;
            // Absence proves something only once the queue is empty, so the marker has to arrive
            // before the check for the missing notification.
            Drain(p);
            EXPECT_FALSE(rec->Has(200, 5014, 0)) << c.event << "/" << c.surfaceView;
        }
        // The event resets the player in the acting case, which destroys the middleware player. In
        // the other cases the handle is still alive.
        EXPECT_EQ(c.acts, !lqfake::IsAlive(handle)) << c.event << "/" << c.surfaceView;
        p.clear();
        BinderDomain::flushAll();
        // The registration must end with the player, or the next round would count two where it
        // expects one.
        EXPECT_TRUE(Eventually([] { return lqfake::SystemEventRegistrations(1) == 0; }));
    }
}

// A miracast player whose video output is taken keeps playing: the output is uninstalled
// instead of a reset, and delivering the event to the client ends the registration.
TEST_F(TrackSelection, ResourceManagerEventOnAMiracastPlayer) {
    struct Case {
        int32_t uninstallAnswer;
        // The answer of the uninstall call decides just whether the output is marked as removed.
        // The client is told and the registration ends in both rows.
        bool removed;
    } cases[] = {{0, true}, {-1, false}};
    for (const Case& c : cases) {
        sp<mp10::ILqMediaPlayer> p = Prepared("wfd://192.168.49.1:7236", true);
        ASSERT_NE(nullptr, p.get());
        EXPECT_EQ(0, static_cast<int32_t>(p->setSurfaceTexture(nullptr, 1)));
        ASSERT_EQ(1u, lqfake::SystemEventRegistrations(1));
        // Set after the player has started, and limited to one failure so that it hits only the
        // uninstall triggered by the event.
        if (c.uninstallAnswer != 0) lqfake::FailKey("LQ_SVR_PLAYER_Invoke", 111, c.uninstallAnswer, 1);
        lqfake::ClearCalls();
        lqfake::FireSystemEvent(1, 0, lqfake::Delivery::InCall);

        const std::vector<lqfake::Call> freeze =
                lqfake::Calls("LQ_SVR_PLAYER_SetParam", LQ_SVR_PLAYER_ATTR_FREEZE_MODE);
        const std::vector<lqfake::Call> uninstall = lqfake::Calls("LQ_SVR_PLAYER_Invoke", 111);
        ASSERT_EQ(1u, freeze.size());
        ASSERT_EQ(1u, uninstall.size());
        // The picture is frozen before the output goes away, the same order as before a full
        // reset.
        EXPECT_LT(freeze[0].seq, uninstall[0].seq);
        ASSERT_EQ(sizeof(int32_t), uninstall[0].bytes.size());
        // Starts at -1 so that the expected 0 can only come from the recorded call.
        int32_t arg = -1;
        memcpy(&arg, uninstall[0].bytes.data(), sizeof(arg));
        EXPECT_EQ(0, arg);
        // No close step ran and the handle is alive: the stream goes on without a picture.
        EXPECT_EQ(0u, lqfake::Count("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_PRE_CLOSE_FILE));
        EXPECT_TRUE(lqfake::IsAlive(handle));
        EXPECT_EQ(c.removed, rawPlayer->IsMiracastOutputRemoved());

        // The third number tells the client which case it has: 1 when the player goes on, 0 when
        // it was reset. The registration ends on delivery, which is on another thread, so both
        // checks wait.
        EXPECT_TRUE(Eventually([&] { return rec->Has(200, 5014, 1); }));
        EXPECT_TRUE(Eventually([] { return lqfake::SystemEventRegistrations(1) == 0; }));
        EXPECT_FALSE(rec->Has(200, 5014, 0));
        // Removes any remaining injected failure so that the reset below runs undisturbed.
        lqfake::ClearFaults();
        EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
        p.clear();
        BinderDomain::flushAll();
    }
}

}  // namespace

namespace {

// A client that asks for the service's own drawing (subtitle mode 1) sees a text item in its
// subtitle surface; switched back to mode 0 the same stream reaches it as timed text again.
TEST_F(TrackSelection, TextDrawnIntoTheClientsSubtitleSurfaceInDisplayModeOne) {
    subtest::FontRoot fonts;
    // The text has to be rendered for real, so without usable fonts the test is skipped rather
    // than failed.
    if (!subtest::MakeStandardFonts(fonts)) GTEST_SKIP() << "fonts missing: " << fonts.missing();
    sp<yqgfx::FakeGraphicBufferProducer> surface = new yqgfx::FakeGraphicBufferProducer;
    // An already signalled fence means the drawing code has no buffer to wait for.
    surface->SetDequeueFence(yqgfx::FenceKind::Signalled);
    lqfake::DescribeFile("file:///drawn.mkv", SubtitledFile());
    sp<mp10::ILqMediaPlayer> p = Create();
    ASSERT_NE(nullptr, p.get());
    // The surface is set before the source, which is why this test does not use Prepared. No
    // recorder exists here, so Drain cannot be used.
    ASSERT_EQ(0, static_cast<int32_t>(p->setSubtitleSurface(surface, 0)));
    ASSERT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl("file:///drawn.mkv", {})));
    ASSERT_EQ(0, static_cast<int32_t>(p->prepare(1)));
    ASSERT_EQ(0, static_cast<int32_t>(p->start()));
    handle = lqfake::LastPlayer();
    so = lqfake::SoHandle(handle);
    ASSERT_TRUE(TimedTextRoute());

    int32_t status = -1;
    // The change of mode takes effect on a running player: the draw callback is replaced without
    // another prepare or selection.
    EXPECT_TRUE(p->invoke(Ints({5144, 1}), [&](int32_t st, const hidl_string&) { status = st; }).isOk());
    EXPECT_EQ(0, status);
    ASSERT_TRUE(ManagerRoute());
    EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("Drawn", 0, 2000)));
    const yqgfx::QueuedFrame last = surface->LastFrame();
    // The draw ran inside SoDraw, so the frame is already queued. A frame number above 0 shows
    // that there was one, and the nonzero byte checked below shows that it is not blank.
    ASSERT_GT(last.frameNumber, 0u);
    const std::vector<uint8_t>& px = last.pixels;
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint8_t b) { return b != 0; }));

    EXPECT_TRUE(p->invoke(Ints({5144, 0}), [&](int32_t st, const hidl_string&) { status = st; }).isOk());
    EXPECT_EQ(0, status);
    EXPECT_TRUE(TimedTextRoute());
}

}  // namespace

namespace {

TEST_F(TrackSelection, DisabledSubtitlesSendNoTimedText) {
    sp<mp10::ILqMediaPlayer> p = Prepared("file:///off.mkv", true);
    ASSERT_NE(nullptr, p.get());
    ASSERT_TRUE(TimedTextRoute());
    // Disabling leaves the timed-text route registered, so the draw callback still runs. It has to
    // drop the text itself, and both calls still answer 0.
    ASSERT_EQ(0, rawPlayer->GetSubManager()->SetDisableSubtitle(1));
    Drain(p);
    rec->Clear();
    EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("hidden", 0, 1000)));
    EXPECT_EQ(0, lqfake::SoClear(so, nullptr));
    Drain(p);
    EXPECT_TRUE(rec->Of(99).empty());
}

}  // namespace

namespace {

// A client that lets its player go: from inside its callback when told that its video was
// taken (200, 5014), or when the test asks, from any thread.
struct ReleasingClient : mp10::IMediaCallBack {
    Return<void> Notify(int32_t msg, int32_t ext1, int32_t ext2, const hidl_string&) override {
        // Drop comes before the lock because it takes the same mutex, which is not recursive. It
        // also means that once the note is visible, the reference has already been given up.
        if (msg == 200 && ext1 == 5014 && releaseOnVideoTaken) Drop();
        std::lock_guard<std::mutex> g(lock);
        notes.emplace_back(msg, ext1, ext2);
        cv.notify_all();
        return Void();
    }
    // Takes over the caller's reference instead of adding one, so the client's becomes the last
    // that the test's side holds.
    void Hold(sp<LqMediaPlayer>&& p) {
        std::lock_guard<std::mutex> g(lock);
        player = std::move(p);
    }
    void Drop() {
        sp<LqMediaPlayer> last;
        {
            // The reference is moved out under the lock but released after it. Releasing the last
            // one ends the player, and doing that with the mutex held could deadlock with a
            // notification that needs it.
            std::lock_guard<std::mutex> g(lock);
            last = std::move(player);
        }
        last.clear();
        std::lock_guard<std::mutex> g(lock);
        // Set only after the release, so whoever waits for it knows that this reference is gone.
        released = true;
        cv.notify_all();
    }
    // Waits for the event (a bound only keeps a broken build from hanging).
    template <typename Pred>
    bool WaitUntil(Pred pred) {
        // The predicate runs with the mutex held. It must read the members directly, because
        // calling Has from it would lock the mutex twice.
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), pred);
    }
    bool Has(const Note& n) {
        std::lock_guard<std::mutex> g(lock);
        return std::find(notes.begin(), notes.end(), n) != notes.end();
    }
    bool releaseOnVideoTaken = false;
    std::mutex lock;
    std::condition_variable cv;
    sp<LqMediaPlayer> player;
    bool released = false;
    std::vector<Note> notes;
};

// In-process players that the test (or its client) alone holds, so that dropping that
// reference drops the last one.
class ReleasedUnderCallback : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        LqMediaSystem::ResetForTest();
        // Sleeps return at once and the queue's default state wait is zero, so only the waits
        // written in the tests decide the timing.
        PlayController::SetSleepForTest([](uint32_t) {});
        CommandQueue::SetDefaultStateWaitMs(0);
        lqfake::SetEventDelivery(lqfake::Delivery::InCall);
    }
    void TearDown() override {
        // Players may end on another thread after the test body. They must all be gone before the
        // hooks and the fake middleware they use are reset.
        EXPECT_TRUE(PlayerLife::WaitForNoneForTest());
        LqMediaPlayer::SetTimedTextClockForTest(nullptr, nullptr);
        lqfake::ClearHooks();
        lqfake::Reset();
    }
    // Playing on a surface view (its video can be taken), the client's callback set.
    sp<LqMediaPlayer> Started(const sp<mp10::IMediaCallBack>& callback, const std::string& url) {
        lqfake::DescribeFile(url, SubtitledFile());
        sp<LqMediaPlayer> p = new LqMediaPlayer(++index);
        // Callers get null when the player has no resources and must check for it before using the
        // result.
        if (p->NewResource() != 0) return nullptr;
        p->setNotifyCallback(callback);
        EXPECT_EQ(0, static_cast<int32_t>(p->setDataSourceUrl(url, {})));
        EXPECT_EQ(0, static_cast<int32_t>(p->prepare(1)));
        EXPECT_EQ(0, static_cast<int32_t>(p->start()));
        // With a surface view the resource manager's event 1 acts on this player. Without one it
        // would be ignored.
        EXPECT_EQ(0, static_cast<int32_t>(p->setSurfaceTexture(nullptr, 1)));
        return p;
    }
    int32_t index = 0;
};

// The resource manager takes the video and resets the player on its own thread while the
// client drops its last reference, from its callback or from another thread.
TEST_F(ReleasedUnderCallback, ClientDropsThePlayerWhileTheResourceManagerResetsIt) {
    struct Case {
        const char* name;
        bool fromNotify;
    } cases[] = {{"inside the notification", true}, {"from another thread", false}};
    for (const Case& c : cases) {
        // The threads can interleave differently each time, so every case is repeated ten times
        // with a fresh client and player.
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(round));
            sp<ReleasingClient> client = new ReleasingClient;
            client->releaseOnVideoTaken = c.fromNotify;
            sp<LqMediaPlayer> p = Started(client, "file:///rm" + std::to_string(round) + ".mkv");
            ASSERT_NE(nullptr, p.get());
            ASSERT_EQ(1u, lqfake::SystemEventRegistrations(1));
            const uint32_t handle = p->GetLqPlayer();
            // The weak pointer shows later whether the player has ended without keeping it alive.
            // The raw pointer is used only from the hook, which runs inside the player's own
            // reset.
            wp<LqMediaPlayer> weak = p;
            LqMediaPlayer* raw = p.get();
            client->Hold(std::move(p));
            // Inside the reset, once the client has let go.
            lqfake::OnCallKey("LQ_SVR_PLAYER_Invoke", LQ_FORMAT_INVOKE_PRE_CLOSE_FILE,
                              [&](const lqfake::Call&) -> std::optional<int32_t> {
                                  if (c.fromNotify) {
                                      EXPECT_TRUE(client->WaitUntil([&] { return client->released; }));
                                      // Delivered after the notification that let go: the
                                      // notification thread is done with that delivery.
                                      raw->PostMessage(7777, round, 0);
                                      EXPECT_TRUE(client->WaitUntil([&] {
                                          return std::find(client->notes.begin(), client->notes.end(),
                                                           Note{7777, round, 0}) != client->notes.end();
                                      }));
                                  } else {
                                      // The notification goes out before the reset ends it.
                                      EXPECT_TRUE(client->WaitUntil([&] {
                                          return std::find(client->notes.begin(), client->notes.end(),
                                                           Note{200, 5014, 0}) != client->notes.end();
                                      }));
                                      // The join makes sure the client has let go before the hook
                                      // returns and the reset continues.
                                      std::thread drop([&] { client->Drop(); });
                                      drop.join();
                                  }
                                  return std::nullopt;
                              });
            // Delivered on the system's own thread, because the hook blocks the reset until the
            // client has acted.
            lqfake::FireSystemEvent(1, 0, lqfake::Delivery::Async);
            ASSERT_TRUE(lqfake::SystemWaitIdle(30000));
            // The hook refers to variables of this round, so it is removed before they go out of
            // scope.
            lqfake::ClearHooks();
            EXPECT_TRUE(client->Has(Note{200, 5014, 0}));
            EXPECT_FALSE(lqfake::IsAlive(handle));
            // The player ends where its last reference goes: at the end of the callback, or
            // on the notification thread after a delivery still in progress there.
            EXPECT_TRUE(Eventually([&] { return weak.promote() == nullptr && client->getStrongCount() == 1; }));
            EXPECT_EQ(0u, lqfake::SystemEventRegistrations(1));
        }
    }
}

// A text 5 s ahead of a paused player waits on the subtitle output's thread; the client lets
// the player go (or resets it) during the first pause: the wait ends there, and a reset takes
// the timed-text callbacks off the subtitle output.
TEST_F(ReleasedUnderCallback, TimedTextWaitEndsWhenThePlayerGoes) {
    struct Case {
        const char* name;
        bool reset;
    } cases[] = {{"released", false}, {"reset", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sp<Recorder> client = new Recorder;
        sp<LqMediaPlayer> p = Started(client, std::string("file:///tt-") + c.name + ".mkv");
        ASSERT_NE(nullptr, p.get());
        const uint32_t handle = p->GetLqPlayer();
        const uint32_t so = lqfake::SoHandle(handle);
        ASSERT_EQ(LqMediaPlayer::TimedTextOndraw, lqfake::SoRegistered(so).draw);
        ASSERT_EQ(0, static_cast<int32_t>(p->pause()));   // the position stays behind the text
        wp<LqMediaPlayer> weak = p;

        // A handshake with the thread that draws the subtitle: paused says it has reached its
        // first pause, and go lets it continue. Both are guarded by the mutex.
        std::mutex lock;
        std::condition_variable cv;
        bool paused = false;
        bool go = false;
        int pauses = 0;
        std::atomic<uint32_t> now{0};
        // The pause blocks until the test sets go, which keeps the callback in the middle of its
        // wait while the player is reset or released.
        LqMediaPlayer::SetTimedTextClockForTest([&] { return now.load(); }, [&](uint32_t ms) {
            std::unique_lock<std::mutex> l(lock);
            ++pauses;
            paused = true;
            cv.notify_all();
            cv.wait(l, [&] { return go; });
            now += ms;
        });
        // Asynchronous, because the callback blocks in its pause and a draw made on this thread
        // would never return.
        EXPECT_EQ(0, lqfake::SoDraw(so, lqfake::SoTextItem("later", 5300, 1000), lqfake::Delivery::Async));
        {
            std::unique_lock<std::mutex> l(lock);
            ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return paused; }));
        }
        if (c.reset) {
            // The reset must return while the callback is still paused, since go is set only
            // afterwards. A reset that waited for the callback would hang here.
            EXPECT_EQ(0, static_cast<int32_t>(p->reset()));
            EXPECT_EQ(nullptr, lqfake::SoRegistered(so).draw);
        } else {
            // A notification being delivered holds the player a moment: let go only once every
            // one is out and only this test and the waiting callback hold it.
            p->PostMessage(7777, 0, 0);
            ASSERT_TRUE(client->WaitFor(Note{7777, 0, 0}));
            // One reference is the test's and the other belongs to the waiting callback. After the
            // clear below the callback holds the last one, so the player ends on the subtitle
            // thread.
            ASSERT_TRUE(Eventually([&] { return p->getStrongCount() == 2; }));
            p.clear();
        }
        {
            std::lock_guard<std::mutex> g(lock);
            go = true;
            cv.notify_all();
        }
        ASSERT_TRUE(lqfake::SoWaitIdle());
        // After its first pause the callback notices that the player is gone or reset and stops. A
        // text 5 s ahead would otherwise go on pausing until the one-second limit.
        EXPECT_EQ(1, pauses);
        if (!c.reset) {
            EXPECT_TRUE(Eventually([&] { return weak.promote() == nullptr && client->getStrongCount() == 1; }));
            EXPECT_FALSE(lqfake::IsAlive(handle));
        }
        p.clear();
        // The clock functions refer to variables of this loop pass. The output is idle by now, so
        // nothing is inside them, and they are removed before those variables disappear.
        LqMediaPlayer::SetTimedTextClockForTest(nullptr, nullptr);
    }
}

}  // namespace
