// Making and removing the status pages: the SDK calls in order, one registration however often
// init runs, pages made even when an earlier step fails, and the unwinding of whatever was made
// when a page cannot be added.
#include "dlna_fixture.h"
#include "qv_proc.h"
#include "qvfake_sdk.h"

namespace dlnatest {
namespace {

using DlnaProcInitTest = DlnaTest;

const char* const kSdk[] = {"QV_SYS_Init", "QV_SYS_DeInit", "QV_MODULE_RegisterByName", "QV_MODULE_UnRegister",
                            "QV_PROC_AddDir", "QV_PROC_RemoveDir", "QV_PROC_AddEntry", "QV_PROC_RemoveEntry"};

// The SDK calls made since the last clear, as "name text".
std::vector<std::string> SdkCalls() {
    std::vector<std::string> out;
    for (const lqfake::Call& c : lqfake::Calls()) {
        for (const char* fn : kSdk) {
            if (c.fn == fn) out.push_back(c.text.empty() ? c.fn : c.fn + " " + c.text);
        }
    }
    return out;
}

const std::vector<std::string> kInit = {
    "QV_SYS_Init", "QV_MODULE_RegisterByName qvdlna", "QV_PROC_AddDir qvdlna", "QV_PROC_AddEntry qvdlna/URI",
    "QV_PROC_AddEntry qvdlna/URIMetaData", "QV_PROC_AddEntry qvdlna/Action", "QV_PROC_AddEntry qvdlna/PlayerTimer"};

TEST_F(DlnaProcInitTest, InitMakesThePagesOnceAndDeInitRemovesThemInReverse) {
    StartPages();
    EXPECT_EQ(kInit, SdkCalls());
    uint32_t module = lqfake::Calls("QV_PROC_AddEntry")[0].handle;
    EXPECT_TRUE(qvfake::ModuleRegistered(module));
    for (const lqfake::Call& c : lqfake::Calls("QV_PROC_AddEntry")) EXPECT_EQ(module, c.handle);
    EXPECT_EQ(4u, qvfake::ProcEntryCount());
    EXPECT_EQ(nullptr, qvfake::ProcEntryPrivate("qvdlna", "URI"));
    int32_t st = 0;
    qvfake::RunProcCommand("qvdlna", "Action", {"x"}, 16, &st);
    EXPECT_EQ(-1, st);  // no command function

    lqfake::ClearCalls();
    ASSERT_EQ(0, int32_t(svc->QV_Proc_Init()));
    EXPECT_TRUE(SdkCalls().empty());
    EXPECT_TRUE(log.has("qvdlna proc already init", "YqDlnaService"));
    EXPECT_EQ(1, qvfake::SysInitCount());

    ASSERT_EQ(0, int32_t(svc->QV_Proc_DeInit()));
    EXPECT_EQ((std::vector<std::string>{"QV_PROC_RemoveEntry qvdlna/PlayerTimer", "QV_PROC_RemoveEntry qvdlna/Action",
                                        "QV_PROC_RemoveEntry qvdlna/URIMetaData", "QV_PROC_RemoveEntry qvdlna/URI",
                                        "QV_PROC_RemoveDir qvdlna", "QV_MODULE_UnRegister", "QV_SYS_DeInit"}),
              SdkCalls());
    for (const lqfake::Call& c : lqfake::Calls("QV_PROC_RemoveEntry")) EXPECT_EQ(module, c.handle);
    EXPECT_EQ(module, lqfake::Calls("QV_MODULE_UnRegister")[0].handle);
    EXPECT_EQ(0u, qvfake::ProcEntryCount());
    EXPECT_FALSE(qvfake::ProcDirExists("qvdlna"));
    EXPECT_EQ(0u, qvfake::ModuleCount());
    EXPECT_EQ(0, qvfake::SysInitCount());

    // Again: nothing to remove; then the pages can be made anew.
    lqfake::ClearCalls();
    ASSERT_EQ(0, int32_t(svc->QV_Proc_DeInit()));
    EXPECT_TRUE(SdkCalls().empty());
    lqfake::ClearCalls();
    StartPages();
    EXPECT_EQ(kInit, SdkCalls());
}

TEST_F(DlnaProcInitTest, DeInitLogsFailedRemovalsAndStillFinishes) {
    StartPages();
    lqfake::Fail("QV_PROC_RemoveEntry", 0x21, 1, 1);
    lqfake::Fail("QV_PROC_RemoveDir", 0x22, 1);
    lqfake::Fail("QV_MODULE_UnRegister", 0x23, 1);
    ASSERT_EQ(0, int32_t(svc->QV_Proc_DeInit()));
    EXPECT_TRUE(log.has("QV_PROC_RemoveEntry(\"Action\") return 33\n", "YqDlnaService")) << log.dump();
    EXPECT_TRUE(log.has("QV_PROC_RemoveDir(\"qvdlna\") return 34\n", "YqDlnaService"));
    EXPECT_TRUE(log.has("QV_MODULE_UnRegister fail:35", "YqDlnaService"));
    EXPECT_EQ(1u, lqfake::Count("QV_SYS_DeInit"));
    EXPECT_FALSE(yqdlna::ProcStarted());
}

// A failed system init, module registration or directory creation is logged and the pages are
// still made (an existing "qvdlna" directory is the common case); DeInit then undoes only what
// this init made.
TEST_F(DlnaProcInitTest, AFailedEarlyStepIsLoggedAndThePagesAreStillMade) {
    const std::vector<std::string> removeEntries = {
        "QV_PROC_RemoveEntry qvdlna/PlayerTimer", "QV_PROC_RemoveEntry qvdlna/Action",
        "QV_PROC_RemoveEntry qvdlna/URIMetaData", "QV_PROC_RemoveEntry qvdlna/URI"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = removeEntries;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* what;
        const char* fail;  // null: the directory exists before init
        const char* logged;
        std::vector<std::string> deinit;
    };
    const Case cases[] = {
        {"system init", "QV_SYS_Init", "QV_SYS_Init fail:77",
         with({"QV_PROC_RemoveDir qvdlna", "QV_MODULE_UnRegister"})},
        {"module registration", "QV_MODULE_RegisterByName", " module qvdlna  register id 0  fail",
         with({"QV_PROC_RemoveDir qvdlna", "QV_SYS_DeInit"})},
        {"directory", "QV_PROC_AddDir", "QV_PROC_AddDir(\"qvdlna\") return 77\n",
         with({"QV_MODULE_UnRegister", "QV_SYS_DeInit"})},
        {"existing directory", nullptr, "QV_PROC_AddDir(\"qvdlna\") return -1\n",
         with({"QV_MODULE_UnRegister", "QV_SYS_DeInit"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lqfake::Reset();
        log.clear();
        if (c.fail != nullptr) lqfake::Fail(c.fail, 77, 1);
        else ASSERT_EQ(0, QV_PROC_AddDir("qvdlna"));
        lqfake::ClearCalls();
        ASSERT_EQ(0, int32_t(svc->QV_Proc_Init()));
        EXPECT_EQ(kInit, SdkCalls());
        EXPECT_TRUE(log.has(c.logged, "YqDlnaService")) << log.dump();
        EXPECT_TRUE(yqdlna::ProcStarted());
        EXPECT_EQ(4u, qvfake::ProcEntryCount());
        EXPECT_EQ("##############################URI#########################\nNone\n", Page("URI"));
        // Once started, a second init changes nothing.
        lqfake::ClearCalls();
        ASSERT_EQ(0, int32_t(svc->QV_Proc_Init()));
        EXPECT_TRUE(SdkCalls().empty());

        ASSERT_EQ(0, int32_t(svc->QV_Proc_DeInit()));
        EXPECT_EQ(c.deinit, SdkCalls());
        EXPECT_FALSE(yqdlna::ProcStarted());
        EXPECT_EQ(0u, qvfake::ProcEntryCount());
        EXPECT_EQ(0u, qvfake::ModuleCount());
        EXPECT_EQ(0, qvfake::SysInitCount());
        // A directory that was there before stays; one this init made goes.
        EXPECT_EQ(c.fail == nullptr, qvfake::ProcDirExists("qvdlna"));
    }

    // A page that cannot be added in an existing directory unwinds the other pages, the module
    // and the system, and leaves the directory as it was.
    lqfake::Reset();
    ASSERT_EQ(0, QV_PROC_AddDir("qvdlna"));
    lqfake::ClearCalls();
    lqfake::Fail("QV_PROC_AddEntry", 77, 1, 1);
    ASSERT_EQ(0, int32_t(svc->QV_Proc_Init()));
    std::vector<std::string> expected(kInit.begin(), kInit.begin() + 5);
    for (const char* call : {"QV_PROC_RemoveEntry qvdlna/URI", "QV_MODULE_UnRegister", "QV_SYS_DeInit"})
        expected.push_back(call);
    EXPECT_EQ(expected, SdkCalls());
    EXPECT_FALSE(yqdlna::ProcStarted());
    EXPECT_TRUE(qvfake::ProcDirExists("qvdlna"));
    EXPECT_EQ(0u, qvfake::ProcEntryCount());
    EXPECT_EQ(0u, qvfake::ModuleCount());
    EXPECT_EQ(0, qvfake::SysInitCount());
}

// A page that cannot be added undoes exactly what came before it, in reverse, and a later init
// retries.
TEST_F(DlnaProcInitTest, AFailedPageUnwindsWhatWasMade) {
    struct Case {
        const char* fn;
        int skip;  // calls of fn that pass first
        std::vector<std::string> calls;
        const char* logged;
    };
    const std::vector<std::string> done = {"QV_PROC_RemoveDir qvdlna", "QV_MODULE_UnRegister", "QV_SYS_DeInit"};
    auto upTo = [](size_t n) { return std::vector<std::string>(kInit.begin(), kInit.begin() + n); };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"QV_PROC_AddEntry", 0, join(upTo(4), done), "SVR_PROC_AddEntry(\"URI\") return 77\n"},
        {"QV_PROC_AddEntry", 1, join(upTo(5), join({"QV_PROC_RemoveEntry qvdlna/URI"}, done)),
         "SVR_PROC_AddEntry(\"URIMetaData\") return 77\n"},
        {"QV_PROC_AddEntry", 2,
         join(upTo(6), join({"QV_PROC_RemoveEntry qvdlna/URIMetaData", "QV_PROC_RemoveEntry qvdlna/URI"}, done)),
         "SVR_PROC_AddEntry(\"Action\") return 77\n"},
        {"QV_PROC_AddEntry", 3,
         join(upTo(7), join({"QV_PROC_RemoveEntry qvdlna/Action", "QV_PROC_RemoveEntry qvdlna/URIMetaData",
                             "QV_PROC_RemoveEntry qvdlna/URI"},
                            done)),
         "SVR_PROC_AddEntry(\"PlayerTimer\") return 77\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fn) + " after " + std::to_string(c.skip));
        lqfake::Reset();
        log.clear();
        lqfake::Fail(c.fn, 77, 1, c.skip);
        ASSERT_EQ(0, int32_t(svc->QV_Proc_Init()));
        EXPECT_EQ(c.calls, SdkCalls());
        EXPECT_TRUE(log.has(c.logged, "YqDlnaService")) << log.dump();
        EXPECT_FALSE(yqdlna::ProcStarted());
        EXPECT_EQ(0u, qvfake::ProcEntryCount());
        EXPECT_FALSE(qvfake::ProcDirExists("qvdlna"));
        EXPECT_EQ(0u, qvfake::ModuleCount());
        EXPECT_EQ(0, qvfake::SysInitCount());
        // Not started: DeInit has nothing to do, and the next init makes everything.
        lqfake::ClearCalls();
        ASSERT_EQ(0, int32_t(svc->QV_Proc_DeInit()));
        EXPECT_TRUE(SdkCalls().empty());
        ASSERT_EQ(0, int32_t(svc->QV_Proc_Init()));
        EXPECT_EQ(kInit, SdkCalls());
        EXPECT_EQ(4u, qvfake::ProcEntryCount());
        ASSERT_EQ(0, int32_t(svc->QV_Proc_DeInit()));
    }
}

}  // namespace
}  // namespace dlnatest
