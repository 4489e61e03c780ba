// The renderer state as the four status pages show it: exact texts, rings oldest first, cut
// lengths, the key and URL rules, bounded page writes and reads during updates.
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "dlna_fixture.h"

namespace dlnatest {
namespace {

// The banners are spelled out here instead of being shared with the page functions, so a change on
// either side fails a test.
const std::string kUriBanner = "##############################URI#########################";
const std::string kMetaBanner = "###########################URIMetaData######################";
const std::string kActionBanner = "###########################DMC Action######################";
const std::string kTimerBanner = "###########################QvPlayer Time######################";

std::string Repeat(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
}

using DlnaPagesTest = DlnaTest;

// The methods travel with the codes 1 to 10 of the interface order.
TEST_F(DlnaPagesTest, MethodsTravelWithTheirCodesInInterfaceOrder) {
    // The message comes from the fetch function that SetUp calls; the fixture's log capture is a
    // member and so already exists by then.
    EXPECT_TRUE(log.has("YqDlnaService bind Construct", "YqDlnaService"));
    EXPECT_STREQ("vendor.veltrix.hardware.yqdlnaservice@1.0::IYqDlnaService", IYqDlnaService::descriptor);
    std::mutex lock;
    std::vector<uint32_t> codes;
    BinderDomain::setTransactionObserver([&](const ::android::hardware::TransactionRecord& r) {
        std::lock_guard<std::mutex> g(lock);
        // Calls that go to other domains are left out, so the list holds the service's own codes.
        if (r.toDomain == "dlna-host") codes.push_back(r.code);
    });
    // The results do not matter here. Some calls have no effect, such as the key "k" that records
    // nothing or the path that does not resolve, yet each still travels as a transaction.
    svc->setProcDMCAction("a", "e");
    svc->setProcDMCActionAppend("t");
    svc->setProcURI("u");
    svc->setProcURIMetaData("m");
    svc->DlnaJavaSetProcValue("k", "v", "t");
    svc->QV_Proc_Init();
    svc->QV_Proc_DeInit();
    svc->openVinput("/nowhere");
    svc->closeVinput();
    svc->reportVinput(1, 2);
    // The observer holds references to lock and codes, so it must be removed before they go out of
    // scope.
    BinderDomain::setTransactionObserver(nullptr);
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), codes);
}

TEST_F(DlnaPagesTest, InitialPagesAndBanners) {
    StartPages();
    EXPECT_EQ(kUriBanner + "\nNone\n", Page("URI"));
    EXPECT_EQ(kMetaBanner + "\nNone\n", Page("URIMetaData"));
    // An unused entry has two empty strings and prints as a lone comma, so ten empty slots give
    // ten such lines.
    EXPECT_EQ(kActionBanner + "\n" + Repeat(",\n", 10), Page("Action"));
    // The page has 25 lines: the banner at index 0, "#old:" at 1, the old URL at 2, its marks at 3
    // to 12, "#new:" at 13, the new URL at 14 and its marks at 15 to 24. The later tests pick
    // lines by these indexes.
    EXPECT_EQ(kTimerBanner + "\n#old:\n,\n" + Repeat(",\n", 10) + "#new:\n,\n" + Repeat(",\n", 10),
              Page("PlayerTimer"));
    // 30 + 25 around URI, 27 + 22 around the others.
    EXPECT_EQ(std::string(30, '#') + "URI" + std::string(25, '#'), kUriBanner);
    EXPECT_EQ(std::string(27, '#') + "DMC Action" + std::string(22, '#'), kActionBanner);
    EXPECT_EQ(std::string(27, '#') + "QvPlayer Time" + std::string(22, '#'), kTimerBanner);
    EXPECT_EQ(std::string(27, '#') + "URIMetaData" + std::string(22, '#'), kMetaBanner);
}

TEST_F(DlnaPagesTest, StateOutlivesThePagesAndIsSharedByEveryObject) {
    // Set before the pages are registered: the setters store into the process-wide state and do
    // not depend on registration.
    ASSERT_EQ(0, int32_t(svc->setProcURI("http://a/b.mp4")));
    // A second object, called directly and not through the proxy, writes into the same state that
    // the first one's pages show.
    sp<IYqDlnaService> other = HIDL_FETCH_IYqDlnaService(nullptr);
    ASSERT_EQ(0, int32_t(other->setProcURIMetaData("<DIDL/>")));
    StartPages();
    EXPECT_EQ(kUriBanner + "\nhttp://a/b.mp4\n", Page("URI"));
    EXPECT_EQ(kMetaBanner + "\n<DIDL/>\n", Page("URIMetaData"));
    // Removing the pages leaves the strings alone, and a URI set while no page exists appears
    // after the next init.
    ASSERT_EQ(0, int32_t(svc->QV_Proc_DeInit()));
    ASSERT_EQ(0, int32_t(svc->setProcURI("second")));
    StartPages();
    EXPECT_EQ(kUriBanner + "\nsecond\n", Page("URI"));
}

TEST_F(DlnaPagesTest, ElevenActionsOverwriteTheFirstAndShowOldestFirst) {
    StartPages();
    // The first ten actions fill slots 0 to 9 and the index wraps to 0. The eleventh replaces Act1
    // in slot 0 and leaves the index at 1, so the page starts with Act2.
    for (int i = 1; i <= 11; ++i) {
        ASSERT_EQ(0, int32_t(svc->setProcDMCAction("Act" + std::to_string(i), "e" + std::to_string(i))));
    }
    std::vector<std::string> lines = Lines(Page("Action"));
    ASSERT_EQ(11u, lines.size());
    for (int i = 2; i <= 11; ++i) EXPECT_EQ("e" + std::to_string(i) + ",Act" + std::to_string(i), lines[i - 1]);
    // The next slot is 1: entry 2 goes next.
    ASSERT_EQ(0, int32_t(svc->setProcDMCAction("Act12", "e12")));
    lines = Lines(Page("Action"));
    EXPECT_EQ("e3,Act3", lines[1]);
    EXPECT_EQ("e12,Act12", lines[10]);
}

TEST_F(DlnaPagesTest, AppendExtendsTheNewestActionInPlace) {
    StartPages();
    // Before any action the newest slot is the last one.
    ASSERT_EQ(0, int32_t(svc->setProcDMCActionAppend("early")));
    // With the index at 0 the append wraps back to slot 9, which the page prints last. Its ext is
    // still empty, hence the leading comma.
    EXPECT_EQ(",early", Lines(Page("Action")).back());
    ASSERT_EQ(0, int32_t(svc->setProcDMCAction("Play", "x1")));
    ASSERT_EQ(0, int32_t(svc->setProcDMCAction("Seek", "x2")));
    ASSERT_EQ(0, int32_t(svc->setProcDMCActionAppend(":00:01:02")));
    std::vector<std::string> lines = Lines(Page("Action"));
    EXPECT_EQ("x1,Play", lines[9]);
    EXPECT_EQ("x2,Seek:00:01:02", lines[10]);
    EXPECT_EQ(",early", lines[8]);
    // Cut to the field; the ring has not moved, so the next action lands after it.
    ASSERT_EQ(0, int32_t(svc->setProcDMCActionAppend(std::string(40, 'z'))));
    // The field already holds its 31 characters, so the room is 0 and this append adds nothing.
    ASSERT_EQ(0, int32_t(svc->setProcDMCActionAppend("more")));
    ASSERT_EQ(0, int32_t(svc->setProcDMCAction("Stop", "x3")));
    lines = Lines(Page("Action"));
    // "Seek:00:01:02" has 13 characters, which leaves room for 18 of the 40 letters.
    EXPECT_EQ("x2,Seek:00:01:02" + std::string(31 - 13, 'z'), lines[9]);
    EXPECT_EQ("x3,Stop", lines[10]);
}

TEST_F(DlnaPagesTest, LongInputsAreCutToTheirFields) {
    // One row per text field: set sends a value through the service, shown cuts the same field
    // back out of its page, and limit is the field size less the terminator.
    struct Case {
        const char* what;
        std::function<void(IYqDlnaService&, const std::string&)> set;
        std::function<std::string(DlnaTest&)> shown;
        size_t limit;
        std::string prefix = "";  // the input begins with it
    };
    auto lastLine = [](const std::string& page) { return Lines(page).back(); };
    // Index 14 is the URL line below "#new:".
    auto timerNewUrl = [](DlnaTest& t) { return Lines(t.Page("PlayerTimer"))[14]; };
    // The other half of each page line is kept short and known so that shown can strip it. For the
    // URL timer the line ends in ",playurl:", which is 9 characters; for the mark timer it ends in
    // ",m", which is 2.
    const Case cases[] = {
        {"action", [](IYqDlnaService& s, const std::string& v) { s.setProcDMCAction(v, ""); },
         [&](DlnaTest& t) { return lastLine(t.Page("Action")).substr(1); }, 31},
        {"ext", [](IYqDlnaService& s, const std::string& v) { s.setProcDMCAction("", v); },
         [&](DlnaTest& t) { std::string l = lastLine(t.Page("Action")); return l.substr(0, l.size() - 1); }, 15},
        {"uri", [](IYqDlnaService& s, const std::string& v) { s.setProcURI(v); },
         [](DlnaTest& t) { return Lines(t.Page("URI"))[1]; }, 1024},
        {"metadata", [](IYqDlnaService& s, const std::string& v) { s.setProcURIMetaData(v); },
         [](DlnaTest& t) { return Lines(t.Page("URIMetaData"))[1]; }, 1024},
        {"player url", [](IYqDlnaService& s, const std::string& v) { s.DlnaJavaSetProcValue("PlayerTimer", v, "t"); },
         [&](DlnaTest& t) { return timerNewUrl(t).substr(2); }, 511, "playurl:"},
        {"url timer", [](IYqDlnaService& s, const std::string& v) { s.DlnaJavaSetProcValue("PlayerTimer", "playurl:", v); },
         [&](DlnaTest& t) { std::string l = timerNewUrl(t); return l.substr(0, l.size() - 9); }, 15},
        {"mark text", [](IYqDlnaService& s, const std::string& v) { s.DlnaJavaSetProcValue("PlayerTimer", v, ""); },
         [&](DlnaTest& t) { return lastLine(t.Page("PlayerTimer")).substr(1); }, 31},
        {"mark timer", [](IYqDlnaService& s, const std::string& v) { s.DlnaJavaSetProcValue("PlayerTimer", "m", v); },
         [&](DlnaTest& t) { std::string l = lastLine(t.Page("PlayerTimer")); return l.substr(0, l.size() - 2); }, 15},
    };
    StartPages();
    for (const Case& c : cases) {
        // One below the limit, exactly at it, one above and far above: for an action these are 30,
        // 31, 32 and 331 characters. The first two must come back whole.
        for (size_t len : {c.limit - 1, c.limit, c.limit + 1, c.limit + 300}) {
            std::string value = c.prefix;
            // Neighbouring letters differ, so a text that is shifted or cut in the wrong place
            // does not compare equal.
            for (size_t i = value.size(); i < len; ++i) value += static_cast<char>('a' + i % 26);
            // The reset clears the state without calling the SDK, so the pages registered by
            // StartPages stay readable for the following cases.
            yqdlna::ResetProcStateForTest();
            c.set(*svc, value);
            EXPECT_EQ(value.substr(0, c.limit), c.shown(*this)) << c.what << " length " << len;
        }
    }
    // Cutting a long text is not a failed copy, so no failure may be logged. The word is spelled
    // as the setters log it.
    EXPECT_FALSE(log.contains("fialed")) << log.dump();
}

TEST_F(DlnaPagesTest, OnlyPlayerTimerKeysRecordAndAnyCaseOfPlayurlStartsAUrl) {
    StartPages();
    const std::string initial = Page("PlayerTimer");
    // These keys differ from "PlayerTimer" in case, by a space, by a missing part or by being
    // empty. Neither a URL nor a mark sent with them may change the page.
    for (const char* key : {"playertimer", "PLAYERTIMER", "Player Timer", "Timer", ""}) {
        ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue(key, "playurl:http://x", "1")));
        ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue(key, "mark", "2")));
    }
    EXPECT_EQ(initial, Page("PlayerTimer"));

    // The key may have text around "PlayerTimer", and the URL marker matches in any case. The text
    // is stored whole, marker included.
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("DlnaPlayerTimer", "PLAYURL:http://one", "t1")));
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("PlayerTimer", "prepare", "tm1")));
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("xPlayerTimer_key", "start", "tm2")));
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("PlayerTimer", "first frame", "tm3")));
    // The marker need not open the text. The three marks sit in slots 0 to 2 with the index at 3,
    // so copying oldest first yields seven empty entries from slots 3 to 9 and then the three
    // marks.
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("PlayerTimer", "next PlayUrl:http://two", "t2")));
    // The previous URL with its marks oldest first, the new one with ten empty marks.
    EXPECT_EQ(kTimerBanner + "\n#old:\nt1,PLAYURL:http://one\n" + Repeat(",\n", 7) +
                  "tm1,prepare\ntm2,start\ntm3,first frame\n#new:\nt2,next PlayUrl:http://two\n" + Repeat(",\n", 10),
              Page("PlayerTimer"));
    // The mark slot stays where it was (3): the next mark is the newest, after nine empty ones.
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("PlayerTimer", "pause", "tm4")));
    std::vector<std::string> lines = Lines(Page("PlayerTimer"));
    ASSERT_EQ(25u, lines.size());
    EXPECT_EQ(",", lines[15]);
    EXPECT_EQ("tm4,pause", lines[24]);
    // A third URL moves the second and its one mark to "#old:", in ring order.
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("PlayerTimer", "playurl:3", "t3")));
    lines = Lines(Page("PlayerTimer"));
    EXPECT_EQ("t2,next PlayUrl:http://two", lines[2]);
    EXPECT_EQ("tm4,pause", lines[12]);
    EXPECT_EQ(",", lines[3]);
}

TEST_F(DlnaPagesTest, SmallPagesAreNeverOverrun) {
    StartPages();
    // Every field is filled to its limit, except the mark timers, to make the pages long. The URL
    // text is longer than its field and is cut to 511 characters.
    ASSERT_EQ(0, int32_t(svc->setProcURI(std::string(1024, 'u'))));
    ASSERT_EQ(0, int32_t(svc->setProcURIMetaData(std::string(1024, 'm'))));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0, int32_t(svc->setProcDMCAction(std::string(31, 'a'), std::string(15, 'e'))));
    ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("PlayerTimer", "playurl:" + std::string(600, 'p'), std::string(15, 't'))));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0, int32_t(svc->DlnaJavaSetProcValue("PlayerTimer", std::string(31, 'k'), "9")));
    for (const char* name : {"URI", "URIMetaData", "Action", "PlayerTimer"}) {
        const std::string full = Page(name);
        // Capacities 0 and 1 have no room for text beside the terminator. The banner lines take 59
        // to 63 characters with their newline, so 60 to 64 are the sizes at which one just fits. A
        // capacity of full.size() loses the last character, and one more byte holds the whole
        // page.
        for (uint32_t cap : {0u, 1u, 2u, 7u, 60u, 61u, 62u, 63u, 64u, 500u, static_cast<uint32_t>(full.size()),
                             static_cast<uint32_t>(full.size() + 1)}) {
            qvfake::ProcPageRead r = qvfake::ReadProcPageChecked("qvdlna", name, cap);
            EXPECT_EQ(0, r.status);
            EXPECT_FALSE(r.overrun) << name << " capacity " << cap;
            uint32_t room = cap == 0 ? 0 : cap - 1;
            // A write that does not fit uses up the remaining room and later writes add nothing,
            // so a small page is an exact prefix of the full one.
            EXPECT_EQ(full.substr(0, room), r.text) << name << " capacity " << cap;
        }
        // What the SDK already holds is kept; a full or overcounted page gets nothing more.
        qvfake::ProcPageRead r = qvfake::ReadProcPageChecked("qvdlna", name, 40, 30);
        // Of 40 bytes 30 are taken, which leaves 10: nine characters and the terminator. The used
        // count therefore ends at 39.
        EXPECT_EQ(39u, r.used);
        EXPECT_EQ(full.substr(0, 9), r.text.substr(30));
        // At 39 just the terminator's byte is left, and the larger counts lie at or past the end.
        // They must be refused before the room is computed, because size minus used would wrap
        // around as an unsigned number.
        for (uint32_t used : {39u, 40u, 41u, 0xFFFFFFFFu}) {
            r = qvfake::ReadProcPageChecked("qvdlna", name, 40, used);
            EXPECT_EQ(used, r.used);
            // The expected text is zero bytes up to the used count, capped at the 40 the buffer
            // has, so a single written character would show.
            EXPECT_EQ(std::string(40, '\0').substr(0, std::min(used, 40u)), r.text);
        }
    }
}

TEST_F(DlnaPagesTest, PrintfIgnoresMissingPagesAndFormats) {
    EXPECT_EQ(0, yqdlna::SVR_PROC_Printf(nullptr, "x"));
    qvPROC_SHOW_BUFFER_S noData{nullptr, 16, 0};
    EXPECT_EQ(0, yqdlna::SVR_PROC_Printf(&noData, "x"));
    EXPECT_EQ(0u, noData.u32Offset);
    uint8_t bytes[8] = {};
    qvPROC_SHOW_BUFFER_S page{bytes, sizeof(bytes), 0};
    const char* noFormat = nullptr;
    // The page itself is usable here, so the null format alone stops the call. The offset stays 0,
    // which the total of 7 below confirms.
    EXPECT_EQ(0, yqdlna::SVR_PROC_Printf(&page, noFormat, 1));
    EXPECT_EQ(3, yqdlna::SVR_PROC_Printf(&page, "%d", 123));
    // After "123" the 8-byte page has room for four characters and the terminator, so "456789" is
    // cut to "4567" and the answer counts what was written.
    EXPECT_EQ(4, yqdlna::SVR_PROC_Printf(&page, "%s", "456789"));
    EXPECT_EQ(7u, page.u32Offset);
    EXPECT_STREQ("1234567", reinterpret_cast<char*>(bytes));
    // The offset of 7 equals the size less one, which counts as full.
    EXPECT_EQ(0, yqdlna::SVR_PROC_Printf(&page, "more"));
    EXPECT_EQ(7u, page.u32Offset);
}

// Pages read while other threads update the state show whole entries only.
TEST_F(DlnaPagesTest, ReadsDuringUpdatesSeeWholeEntries) {
    StartPages();
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            sp<IYqDlnaService> c = IYqDlnaService::getService("default");
            for (int i = 0; i < 300 && !stop; ++i) {
                // The numbers are unique across writers (0 to 299, 1000 to 1299, 2000 to 2299),
                // and both halves of an entry carry the same one, so a line mixed from two writes
                // does not match. The longest texts fit their fields and are not cut.
                std::string n = std::to_string(w * 1000 + i);
                c->setProcDMCAction("action" + n, n);
                // Every seventh update is a URL, so the marks are also moved to "#old:" and
                // cleared while pages are being read.
                c->DlnaJavaSetProcValue("PlayerTimer", i % 7 == 0 ? "playurl:" + n : "mark" + n, n);
            }
        });
    }
    // Touched by the reading thread alone, so it needs no atomic.
    int bad = 0;
    for (int r = 0; r < 200; ++r) {
        for (const std::string& line : Lines(Page("Action"))) {
            size_t comma = line.find(',');
            // Banners, section headings and unused entries carry no number to compare.
            if (line[0] == '#' || line == ",") continue;
            if (line.substr(comma + 1) != "action" + line.substr(0, comma)) ++bad;
        }
        for (const std::string& line : Lines(Page("PlayerTimer"))) {
            size_t comma = line.find(',');
            if (line[0] == '#' || line == ",") continue;
            std::string text = line.substr(comma + 1), timer = line.substr(0, comma);
            // Marks and URLs share this page, so either prefix is accepted as long as the number
            // equals the timer.
            if (text != "mark" + timer && text != "playurl:" + timer) ++bad;
        }
    }
    // Ends the writers early if the reads finish first. The join must come before the function
    // returns, because the threads use stop by reference.
    stop = true;
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(0, bad);
}

}  // namespace
}  // namespace dlnatest
