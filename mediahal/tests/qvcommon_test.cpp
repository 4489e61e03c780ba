// The QvCommon sub-service: modules, proc directories and entries, requests forwarded to the
// client, and the clean-up when the client dies.
#include <atomic>

#include "YqmediahalQvCommon.h"
#include "qvfake_proc.h"
#include "support.h"

namespace mhtest {
namespace {

using mh::ProcEntry;
using mh::ProcShowBuf;
using mh::implementation::YqmediahalQvCommon;

// A client that answers every request with the answer set for it.
struct ProcClient : mh::IYqmediahalCallBack {
    Return<void> EvtNotify(uint32_t, uint32_t, const hidl_vec<uint8_t>&, uint64_t) override { return Void(); }
    // The answer is handed over while the lock is held, so Answer cannot change the buffer during
    // the callback.
    Return<void> ProcShowCallback(uint64_t priv, uint64_t handler, ProcShowCallback_cb cb) override {
        std::lock_guard<std::mutex> g(lock);
        shows.emplace_back(priv, handler);
        cb(status, answer);
        return Void();
    }
    // The argument list is replaced on each command, but the private data and handler go into the
    // same list as those of show requests. Its last element therefore belongs to the latest
    // request of either kind.
    Return<void> ProcCmdCallback(uint64_t priv, uint64_t handler, const hidl_vec<hidl_string>& argv,
                                 ProcCmdCallback_cb cb) override {
        std::lock_guard<std::mutex> g(lock);
        commands.clear();
        for (const hidl_string& a : argv) commands.push_back(a.c_str());
        shows.emplace_back(priv, handler);
        cb(status, answer);
        return Void();
    }
    // The used length is set apart from the text so that a test can claim more than it sends, such
    // as 100 for the three bytes of "abc".
    void Answer(int32_t s, const std::string& text, uint32_t used) {
        std::lock_guard<std::mutex> g(lock);
        status = s;
        answer.buf.setToExternal(nullptr, 0);
        answer.buf = std::vector<uint8_t>(text.begin(), text.end());
        answer.usedLength = used;
    }
    // Guards the answer and the recorded requests, since requests can arrive on another thread
    // than the test's.
    std::mutex lock;
    int32_t status = 0;
    ProcShowBuf answer;
    std::vector<std::pair<uint64_t, uint64_t>> shows;
    std::vector<std::string> commands;
};

// The default handlers are non-zero because a handler of 0 stands for none and makes the request
// fail.
ProcEntry Entry(const std::string& name, const std::string& dir, uint64_t show = 0x51, uint64_t cmd = 0xC1,
                uint64_t priv = 0x77) {
    ProcEntry e;
    e.entryName = name;
    e.dirName = dir;
    e.showHandler = show;
    e.cmdHandler = cmd;
    e.privateData = priv;
    return e;
}

class QvCommonTest : public ::testing::Test {
protected:
    // The stored records are read through static methods, so they are not tied to one object, and
    // the exact counts in the tests rely on starting from none here. The callback is set first
    // because show and command requests are forwarded to it.
    void SetUp() override {
        lqfake::Reset();
        common = new YqmediahalQvCommon();
        client = new ProcClient();
        ASSERT_EQ(0, int32_t(common->QvProcSetCallback(client)));
    }
    yqtest::LogCapture log;
    sp<YqmediahalQvCommon> common;
    sp<ProcClient> client;
};

// The second add goes to the SDK again, but the stored record and the private pointer given to the
// SDK stay the same. A new pointer would leave the SDK and the table disagreeing about the entry.
TEST_F(QvCommonTest, DuplicateAddKeepsOneRecordAndOneBlock) {
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(11, Entry("stat", "vdec"))));
    void* first = qvfake::ProcEntryPrivate("vdec", "stat");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, int32_t(common->QvProcAddEntryWarp(11, Entry("stat", "vdec"))));
    EXPECT_EQ(2u, lqfake::Count("QV_PROC_AddEntry"));
    EXPECT_EQ(1u, YqmediahalQvCommon::StoredEntriesForTest());
    EXPECT_EQ(first, qvfake::ProcEntryPrivate("vdec", "stat"));
}

TEST_F(QvCommonTest, TheSameNameUnderAnotherDirectoryIsAnotherEntry) {
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(11, Entry("stat", "vdec", 0x51))));
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(11, Entry("stat", "adec", 0x52))));
    EXPECT_EQ(2u, YqmediahalQvCommon::StoredEntriesForTest());
    EXPECT_EQ((std::vector<std::string>{"vdec/stat", "adec/stat"}),
              [] {
                  std::vector<std::string> t;
                  for (const lqfake::Call& c : lqfake::Calls("QV_PROC_AddEntry")) t.push_back(c.text);
                  return t;
              }());
    void* vdec = qvfake::ProcEntryPrivate("vdec", "stat");
    void* adec = qvfake::ProcEntryPrivate("adec", "stat");
    ASSERT_NE(nullptr, adec);
    EXPECT_NE(vdec, adec);
    // Each page reaches its own handler, also after the other entry is removed.
    int32_t st = -1;
    qvfake::ReadProcPage("adec", "stat", 16, &st);
    ASSERT_EQ(0, st);
    ASSERT_EQ(0, int32_t(common->QvProcRemoveEntryWarp(11, Entry("stat", "vdec"))));
    EXPECT_FALSE(log.has("clean_handle_pfnCallback clean failed!"));
    EXPECT_EQ(1u, YqmediahalQvCommon::StoredEntriesForTest());
    qvfake::ReadProcPage("adec", "stat", 16, &st);
    ASSERT_EQ(0, st);
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{0x77, 0x52}, {0x77, 0x52}}), client->shows);
}

TEST_F(QvCommonTest, FullTableAndLongNames) {
    // A name of 70 characters is cut to 63 before it reaches the SDK.
    std::string longName(70, 'n');
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(1, Entry(longName, "d"))));
    EXPECT_EQ("d/" + std::string(63, 'n'), lqfake::Calls("QV_PROC_AddEntry")[0].text);
    // Starts at 1 because the long-named entry already takes one of the 50 places.
    for (int i = 1; i < mh::implementation::kProcEntries; ++i) {
        ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(1, Entry("e" + std::to_string(i), "d"))));
    }
    // Cleared so that the zero count below shows the full table being refused before the SDK is
    // asked.
    lqfake::ClearCalls();
    EXPECT_EQ(-1, int32_t(common->QvProcAddEntryWarp(1, Entry("one-more", "d"))));
    EXPECT_EQ(0u, lqfake::Count("QV_PROC_AddEntry"));
    EXPECT_TRUE(log.has("Stored pfnCallback reaches max. Cannot store more!"));
    // A failed SDK add keeps the record.
    ASSERT_EQ(0, int32_t(common->QvProcRemoveEntryWarp(1, Entry("e5", "d"))));
    // Removing e5 left 49 records. The add returns the SDK's 0x66 and still stores its record,
    // which brings the count back to 50.
    lqfake::Fail("QV_PROC_AddEntry", 0x66, 1);
    EXPECT_EQ(0x66, int32_t(common->QvProcAddEntryWarp(1, Entry("again", "d"))));
    EXPECT_EQ(50u, YqmediahalQvCommon::StoredEntriesForTest());
}

// A successful answer copies the smallest of the used length, the answer's size and the page's
// capacity. For ten bytes used and a page of 4 that gives "0123". A non-zero status is passed on
// and nothing is copied.
TEST_F(QvCommonTest, ShowAnswersAreBoundedByTheAnswerAndThePage) {
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(11, Entry("stat", "vdec", 0x51, 0xC1, 0x77))));
    struct Case {
        const char* name;
        int32_t status;
        std::string text;
        uint32_t used;
        uint32_t capacity;
        int32_t result;
        std::string page;  // the page's first bytes (the rest stays zero)
    } cases[] = {
        {"five bytes", 0, "hello world", 5, 32, 0, "hello"},
        {"used beyond the answer", 0, "abc", 100, 32, 0, "abc"},
        {"used beyond the page", 0, "0123456789", 10, 4, 0, "0123"},
        {"a failure copies nothing", 7, "hello", 5, 32, 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->Answer(c.status, c.text, c.used);
        int32_t st = 0;
        std::vector<uint8_t> page = qvfake::ReadProcPage("vdec", "stat", c.capacity, &st);
        EXPECT_EQ(c.result, st);
        std::vector<uint8_t> want(c.page.begin(), c.page.end());
        // Padding the expected page with zeros to its full capacity also catches bytes written
        // past the copied part.
        want.resize(c.capacity, 0);
        EXPECT_EQ(want, page);
    }
    // Private data comes first, then the show handler; the command further down must arrive with
    // 0xC1 instead.
    EXPECT_EQ(std::make_pair(uint64_t{0x77}, uint64_t{0x51}), client->shows.back());

    client->Answer(0, "ok", 2);
    // Starts from a value that no answer here uses, so a status left unwritten is noticed.
    int32_t st = -5;
    std::vector<uint8_t> page = qvfake::RunProcCommand("vdec", "stat", {"set", "level", "3"}, 8, &st);
    EXPECT_EQ(0, st);
    EXPECT_EQ((std::vector<std::string>{"set", "level", "3"}), client->commands);
    EXPECT_EQ(std::make_pair(uint64_t{0x77}, uint64_t{0xC1}), client->shows.back());
    EXPECT_EQ('o', page[0]);
}

// The two messages differ by a space after the bracket, which tells the show path from the command
// path in the log.
TEST_F(QvCommonTest, RequestsWithoutHandlerOrEntryAreRefused) {
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(11, Entry("noshow", "d", 0, 0))));
    int32_t st = 0;
    qvfake::ReadProcPage("d", "noshow", 8, &st);
    EXPECT_EQ(-1, st);
    EXPECT_TRUE(log.contains("] No pfnCallback!"));
    qvfake::RunProcCommand("d", "noshow", {}, 8, &st);
    EXPECT_EQ(-1, st);
    EXPECT_TRUE(log.contains("]No pfnCallback!"));
    qvPROC_SHOW_BUFFER_S page{nullptr, 0, 0};
    // The address of a local variable matches no stored record, so the request is refused by the
    // lookup.
    int dummy = 0;
    EXPECT_EQ(-1, YqmediahalQvCommon::QvShowProcCallback(&page, &dummy));
    EXPECT_TRUE(log.contains("] Cannot find ID!"));
    EXPECT_EQ(-1, YqmediahalQvCommon::QvShowProcCallback(nullptr, &dummy));
    EXPECT_TRUE(log.contains("] ptr is NULL!"));
}

// The clean-up follows the client's death, and the recorded SDK calls prove its order: entries
// before the directories that hold them.
TEST_F(QvCommonTest, TheClientsDeathRemovesEntriesThenDirectoriesAndModules) {
    sp<BinderDomain> service = BinderDomain::create("proc-service");
    sp<BinderDomain> domain = BinderDomain::create("proc-client");
    sp<ProcClient> remote = new ProcClient();
    sp<::android::hardware::IBinder> local;
    {
        BinderDomain::Scope s(domain);
        // The binder has to be created inside the client's domain, so that killing the domain
        // counts as the death of this object.
        local = ::android::hardware::getOrCreateCachedBinder(remote.get());
    }
    // Importing the binder into the service's domain gives a proxy to a remote object. It replaces
    // the local client from SetUp, which lives in the test itself.
    sp<mh::IYqmediahalCallBack> proxy =
        ::android::hardware::fromBinder<mh::IYqmediahalCallBack, mh::BpHwYqmediahalCallBack, mh::BnHwYqmediahalCallBack>(
            service->importObject(local, domain));
    ASSERT_EQ(0, int32_t(common->QvProcSetCallback(proxy)));
    // There are 52 directories against two modules, so the expected order shows what happens once
    // the modules have run out.
    for (int i = 0; i < 52; ++i) ASSERT_EQ(0, int32_t(common->QvProcAddDirWarp("dir" + std::to_string(i))));
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(11, Entry("a", "dir0"))));
    ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(12, Entry("b", "dir1"))));
    ASSERT_EQ(0, int32_t(common->QvModuleRegisterWarp(11, "m11")));
    ASSERT_EQ(0, int32_t(common->QvModuleRegisterWarp(12, "m12")));
    lqfake::ClearCalls();

    domain->kill();
    BinderDomain::flushAll();
    // The cleared callback is taken as the sign that the clean-up has finished, as the calls are
    // read right after it.
    ASSERT_TRUE(Eventually([&] { return common->CallbackForTest() == nullptr; }));
    std::vector<std::string> order;
    for (const lqfake::Call& c : lqfake::Calls()) {
        // Modules are identified by their number, the proc calls by their path.
        order.push_back(c.fn + " " + (c.fn == "QV_MODULE_UnRegister" ? std::to_string(c.handle) : c.text));
    }
    // After both entries, directory and module of the same index go in turn: dir0, 11, dir1, 12.
    // The remaining fifty directories follow by themselves.
    std::vector<std::string> want = {"QV_PROC_RemoveEntry dir0/a", "QV_PROC_RemoveEntry dir1/b",
                                     "QV_PROC_RemoveDir dir0", "QV_MODULE_UnRegister 11",
                                     "QV_PROC_RemoveDir dir1", "QV_MODULE_UnRegister 12"};
    for (int i = 2; i < 52; ++i) want.push_back("QV_PROC_RemoveDir dir" + std::to_string(i));
    EXPECT_EQ(want, order);
    EXPECT_EQ(0u, YqmediahalQvCommon::StoredEntriesForTest());
    EXPECT_EQ(0u, YqmediahalQvCommon::StoredDirsForTest());
    EXPECT_EQ(0u, qvfake::ProcEntryCount());
    EXPECT_FALSE(qvfake::ModuleRegistered(11));
}

// A directory is recorded even though the SDK refused it with 0x21. Removing it then returns the
// SDK's -1 but still drops the record.
TEST_F(QvCommonTest, DirectoriesAreKeptAlsoWhenRefused) {
    lqfake::Fail("QV_PROC_AddDir", 0x21, 1);
    EXPECT_EQ(0x21, int32_t(common->QvProcAddDirWarp("x")));
    EXPECT_EQ(1u, YqmediahalQvCommon::StoredDirsForTest());
    EXPECT_EQ(-1, int32_t(common->QvProcRemoveDirWarp("x")));  // the SDK never had it
    EXPECT_EQ(0u, YqmediahalQvCommon::StoredDirsForTest());
    std::pair<int32_t, uint32_t> id{-1, 0};
    common->QvModuleRegByNameWarp("mod", [&](int32_t s, uint32_t v) { id = {s, v}; });
    EXPECT_EQ(0, id.first);
    EXPECT_TRUE(qvfake::ModuleRegistered(id.second));
    EXPECT_EQ(0, int32_t(common->QvSysInitInServer()));
    EXPECT_EQ(0, int32_t(common->QvSysDeInitInServer()));
}

// One thread reads while the other adds and removes the same entry 300 times, so a request can
// hold a private pointer whose record has just gone.
TEST_F(QvCommonTest, ShowRacingRemoveNeverReadsAFreedBlock) {
    client->Answer(0, "page", 4);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            int32_t st = 0;
            // The status is not checked, since the entry may be missing at this moment.
            qvfake::ReadProcPage("race", "e", 16, &st);
            // A request with a block saved before the removal: matched, never dereferenced.
            void* priv = qvfake::ProcEntryPrivate("race", "e");
            if (priv != nullptr) {
                uint8_t data[16];
                qvPROC_SHOW_BUFFER_S page{data, 16, 0};
                YqmediahalQvCommon::QvShowProcCallback(&page, priv);
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(0, int32_t(common->QvProcAddEntryWarp(3, Entry("e", "race"))));
        ASSERT_EQ(0, int32_t(common->QvProcRemoveEntryWarp(3, Entry("e", "race"))));
    }
    // The flag has to be set before the join, as the reader loops until it sees it.
    stop = true;
    reader.join();
    EXPECT_EQ(0u, YqmediahalQvCommon::StoredEntriesForTest());
}

}  // namespace
}  // namespace mhtest
