// The DTV HAL over the transport: the client and the HAL live in different binder domains, the
// HAL loads the test plug-in library from a path root.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include <binder/Parcel.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <qv_dtvcommon.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include "Yqdtv.h"
#include "plugin/TestPluginControl.h"

using namespace android;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;

namespace fs = std::filesystem;

namespace {

// These are the paths registerPlugin builds from kDvbPluginUrl and kAtscPluginUrl, so a copy
// installed here is the one the HAL loads.
constexpr const char* kDvbLib = "/vendor/lib/libqv_dtvplg.so";
constexpr const char* kAtscLib = "/vendor/lib/libqv_dtvatscplg.so";

// Takes the length from dataSize, so zero bytes inside the Parcel are kept.
std::string Bytes(const Parcel& p) {
    return std::string(reinterpret_cast<const char*>(p.data()), p.dataSize());
}

// Builds the expected bytes with a Parcel, just as the code under test writes them: {0, 1} gives 8
// bytes.
std::string IntBytes(std::initializer_list<int32_t> values) {
    Parcel p;
    for (int32_t v : values) p.writeInt32(v);
    return Bytes(p);
}

// The reverse of IntBytes; fewer than 4 trailing bytes are dropped.
std::vector<int32_t> Ints(const std::string& bytes) {
    Parcel p;
    p.setData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<int32_t> out;
    while (p.dataAvail() >= 4) out.push_back(p.readInt32());
    return out;
}

// A DTV request as the system's client writes it.
hidl_string Request(int32_t cmd, std::initializer_list<int32_t> args = {}) {
    Parcel p;
    p.writeInterfaceToken(String16("orvak.dtv.IDTVService"));
    p.writeInt32(cmd);
    for (int32_t v : args) p.writeInt32(v);
    std::string b = Bytes(p);
    return hidl_string(b.data(), b.size());
}

struct Note {
    int32_t msg, ext1, ext2, ext3;
    std::string data;
};

// A client's callback: records what it gets and answers fixed bytes.
struct Listener : IYqdtvCallback {
    explicit Listener(std::string answer) : mAnswer(std::move(answer)) {}
    Return<void> yqNotify(int32_t msg, int32_t ext1, int32_t ext2, int32_t ext3,
                          const hidl_string& parcelData, yqNotify_cb _hidl_cb) override {
        {
            std::lock_guard<std::mutex> g(lock);
            // The data is copied by size, because the string is only lent for the call and may
            // hold NULs.
            notes.push_back({msg, ext1, ext2, ext3, std::string(parcelData.c_str(), parcelData.size())});
        }
        // Runs after the lock is released and before the answer goes out, so the HAL is still
        // inside notify and holds its callback mutex meanwhile.
        if (onNotify) onNotify();
        _hidl_cb(hidl_string(mAnswer.data(), mAnswer.size()));
        return Void();
    }
    // Returns a copy under the lock, as a notification may arrive on another thread while the test
    // looks.
    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> g(lock);
        return notes;
    }
    std::mutex lock;
    std::vector<Note> notes;
    std::function<void()> onNotify;
    std::string mAnswer;
};

class DtvHal : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is shared by the whole process, so each test begins with the steady one.
        Yqdtv::SetClockForTest(nullptr);
        service = BinderDomain::create("dtv-service");
    }
    void TearDown() override {
        // Link failures are switched on for the whole process by RefusedRegistrations and would
        // make every later setCallback fail.
        BinderDomain::setLinkToDeathFails(false);
        BinderDomain::flushAll();
        // RoutedCommandsAreLoggedAndTimed leaves a clock that refers to one of its local
        // variables; it must be replaced before a later test routes a command.
        Yqdtv::SetClockForTest(nullptr);
    }

    // Puts a copy of the test plug-in at a system path (each copy is a library of its own).
    void Install(const char* systemPath) {
        // relative_path drops the leading slash. Joining an absolute path would replace the root
        // and write to the real system path.
        fs::path dest = fs::path(root.path()) / fs::path(systemPath).relative_path();
        fs::create_directories(dest.parent_path());
        fs::copy_file(YQ_DTV_TEST_PLUGIN, dest, fs::copy_options::overwrite_existing);
    }
    // The control of an installed copy; null when the host has not loaded it.
    const DtvTestPluginControl* Control(const char* systemPath) {
        // The HAL opens the resolved path, so the same form is used here. canonical throws when
        // the file does not exist, so the copy must be installed first.
        std::string p = fs::canonical(fs::path(root.path()) / fs::path(systemPath).relative_path());
        // RTLD_NOLOAD gives a handle only if the library is already loaded, so looking never loads
        // it.
        void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return nullptr;
        auto fn = reinterpret_cast<const DtvTestPluginControl* (*)()>(dlsym(h, "dtvtest_Control"));
        // Gives back the reference dlopen just took. The control stays valid only as long as
        // somebody else keeps the library loaded.
        dlclose(h);
        return fn != nullptr ? fn() : nullptr;
    }
    // Gives 0 both for a library that is not loaded and for one whose instances are all destroyed.
    int Instances(const char* systemPath) {
        const DtvTestPluginControl* c = Control(systemPath);
        return c != nullptr ? c->instances() : 0;
    }

    // Creates the HAL, registers it in the service domain and reaches it over the transport.
    void Start() {
        impl = new Yqdtv;
        {
            // Registration inside the service domain is what makes the getService below, called
            // outside it, return a remote proxy.
            BinderDomain::Scope s(service);
            ASSERT_EQ(OK, impl->registerAsService("default"));
        }
        dtv = IYqdtv::getService("default");
        ASSERT_NE(nullptr, dtv.get());
        ASSERT_TRUE(dtv->isRemote());
    }

    std::pair<int32_t, std::string> Invoke(const hidl_string& request) {
        // A value the HAL does not return, so a callback that never ran shows up in the
        // comparison.
        int32_t result = 12345;
        std::string reply;
        int calls = 0;
        EXPECT_TRUE(dtv->yqInvoke(request, [&](int32_t r, const hidl_string& s) {
                           ++calls;
                           result = r;
                           reply.assign(s.c_str(), s.size());
                       }).isOk());
        // The HAL must answer through the callback exactly once, for refused requests too.
        EXPECT_EQ(1, calls);
        return {result, reply};
    }

    // A callback of a new client process.
    sp<Listener> Register(sp<BinderDomain>* domain, const std::string& answer,
                          const char* name = "dtv-client") {
        *domain = BinderDomain::create(name);
        sp<Listener> l = new Listener(answer);
        // Sent through the client domain's own proxy, so that killing the domain later counts as
        // the death of this callback.
        EXPECT_EQ(0, static_cast<int32_t>(ProxyIn(*domain)->setCallback(l)));
        return l;
    }
    // The service as a client process sees it: objects it sends are owned by that process.
    sp<IYqdtv> ProxyIn(const sp<BinderDomain>& domain) {
        // The proxy is created on first use and kept, so a later call for the same domain only
        // looks it up.
        sp<IYqdtv>& p = proxies[domain.get()];
        if (p == nullptr) {
            BinderDomain::Scope s(domain);
            p = IYqdtv::getService("default");
        }
        return p;
    }

    // Declared first and therefore destroyed last, after the proxies and the HAL that work below
    // this root.
    yqtest::ScopedPathRoot root;
    sp<BinderDomain> service;
    sp<Yqdtv> impl;
    sp<IYqdtv> dtv;
    std::map<BinderDomain*, sp<IYqdtv>> proxies;
};

TEST_F(DtvHal, RequestHeaderPutsTheCommandAfterTheToken) {
    hidl_string r = Request(0x150);
    // The token has 21 units: 16 header bytes, 44 for the text with terminator and padding, and 4
    // for the command make 64, with the command at 60.
    ASSERT_EQ(64u, r.size());
    EXPECT_EQ(0x150, Ints(std::string(r.c_str() + 60, 4))[0]);
}

TEST_F(DtvHal, StoredDtvSystemSelectsThePlugin) {
    Install(kDvbLib);
    Install(kAtscLib);
    // The loader compares the text up to the first NUL, ignoring case. "ATSC" followed by NULs
    // matches, while "atsc\n" and "atscx" have a fifth character and fall back to DVB.
    struct Row {
        const char* name;
        // No value means no file at all, which is a different case from an empty file.
        std::optional<std::string> contents;
        bool atsc;
    } rows[] = {
            {"upper case with NUL", std::string("ATSC\0", 5), true},
            {"four letters", std::string("atsc"), true},
            {"mixed case", std::string("AtSc\0\0\0\0", 8), true},
            {"newline after", std::string("atsc\n"), false},
            {"longer word", std::string("atscx"), false},
            {"dvb", std::string("dvb\0", 4), false},
            {"empty", std::string(), false},
            {"missing", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes what the previous row wrote; otherwise the "missing" row would still find a
        // file.
        fs::remove(fs::path(root.path()) / "data/vendor/dtvdata/dtvsystem.ini");
        if (row.contents) root.write(Yqdtv::kDtvSystemFile, *row.contents);
        // The fetch function returns a bare new object, so the sp takes the first reference; hal
        // below only borrows it.
        sp<IYqdtv> fetched = HIDL_FETCH_IYqdtv("default");
        auto* hal = static_cast<Yqdtv*>(fetched.get());
        EXPECT_EQ(row.atsc ? 1 : 0, hal->dtvSystem());
        EXPECT_EQ(1u, hal->pluginCount());
        EXPECT_EQ(row.atsc ? 1 : 0, Instances(kAtscLib));
        EXPECT_EQ(row.atsc ? 0 : 1, Instances(kDvbLib));
        // Drops the last reference, so the destructor must hand back the instance. The library
        // itself stays loaded, which lets its control still report the count of 0.
        fetched.clear();
        EXPECT_EQ(0, Instances(kAtscLib));
        EXPECT_EQ(0, Instances(kDvbLib));
    }
}

TEST_F(DtvHal, SetAndGetDtvSystemRewriteTheFile) {
    Install(kDvbLib);
    root.write(Yqdtv::kDtvSystemFile, "atsc");
    Install(kAtscLib);
    Start();
    // Status 0 is followed by the system, 1 for the stored "atsc". That file also made Start load
    // the ATSC library, which stays the loaded one however the setting changes below.
    EXPECT_EQ((std::pair<int32_t, std::string>{0, IntBytes({0, 1})}), Invoke(Request(2)));

    // Setting answers with the status alone, and the file gets 4 bytes, "dvb" and its NUL.
    EXPECT_EQ((std::pair<int32_t, std::string>{0, IntBytes({0})}), Invoke(Request(1, {0})));
    EXPECT_EQ(std::string("dvb\0", 4), root.read(Yqdtv::kDtvSystemFile));
    EXPECT_EQ((std::pair<int32_t, std::string>{0, IntBytes({0, 0})}), Invoke(Request(2)));

    // Any nonzero argument means ATSC: 7 is stored as 1 and read back as 1.
    EXPECT_EQ(0, Invoke(Request(1, {7})).first);
    EXPECT_EQ(std::string("atsc\0", 5), root.read(Yqdtv::kDtvSystemFile));
    EXPECT_EQ((std::pair<int32_t, std::string>{0, IntBytes({0, 1})}), Invoke(Request(2)));

    // A file that cannot be written is passed over; the setting still changes.
    fs::remove_all(fs::path(root.path()) / "data");
    EXPECT_EQ((std::pair<int32_t, std::string>{0, IntBytes({0})}), Invoke(Request(1, {0})));
    EXPECT_EQ((std::pair<int32_t, std::string>{0, IntBytes({0, 0})}), Invoke(Request(2)));
    // The host's commands never reach the plug-in.
    EXPECT_TRUE(Control(kAtscLib)->requests().empty());
}

TEST_F(DtvHal, RoutesEachCommandToThePluginWhoseRangeHoldsIt) {
    Install(kDvbLib);
    Install(kAtscLib);
    Start();
    // The constructor loads one plug-in only, here DVB because no file is stored, so the second is
    // registered by hand.
    impl->registerPlugin(Yqdtv::kAtscPluginUrl);
    ASSERT_EQ(2u, impl->pluginCount());
    const DtvTestPluginControl* first = Control(kDvbLib);
    const DtvTestPluginControl* second = Control(kAtscLib);
    // The two ranges meet at 0x1FF and 0x200, so the rows below test both ends of each one.
    first->setRange(0x100, 0x1FF);
    second->setRange(0x200, 0x2FF);
    second->setReply(0x2FF, {0, 42, 43});

    // Served commands answer 0 and their own id, except 0x2FF, whose reply is set above. 0xFF,
    // 0x300 and -1 lie outside both ranges and get -2 with -1 in the reply.
    struct Row {
        int32_t cmd;
        int32_t result;
        std::string reply;
    } rows[] = {
            {0x150, 0, IntBytes({0, 0x150})}, {0x100, 0, IntBytes({0, 0x100})},
            {0x1FF, 0, IntBytes({0, 0x1FF})}, {0x200, 0, IntBytes({0, 0x200})},
            {0x2FF, 0, IntBytes({0, 42, 43})}, {0x300, -2, IntBytes({-1})},
            {0xFF, -2, IntBytes({-1})},        {-1, -2, IntBytes({-1})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cmd);
        EXPECT_EQ((std::pair<int32_t, std::string>{row.result, row.reply}),
                  Invoke(Request(row.cmd, {9, 8})));
    }
    // The recorded requests start with the command id, which shows that the HAL put the read
    // position back before routing. The commands outside both ranges appear in neither list.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0x150, 9, 8}, {0x100, 9, 8}, {0x1FF, 9, 8}}),
              first->requests());
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0x200, 9, 8}, {0x2FF, 9, 8}}), second->requests());

    // Overlapping ranges: the plug-in loaded first wins.
    second->setRange(0x100, 0x2FF);
    // 0x180 now lies in both ranges; the count grows from 3 to 4 on the DVB plug-in, the first in
    // load order.
    EXPECT_EQ(0, Invoke(Request(0x180)).first);
    EXPECT_EQ(4u, first->requests().size());

    // A library already loaded is not loaded again.
    yqtest::LogCapture log;
    // The URL resolves to the path that is already in the list, so the call returns before dlopen.
    impl->registerPlugin(Yqdtv::kDvbPluginUrl);
    EXPECT_EQ(2u, impl->pluginCount());
    EXPECT_TRUE(log.contains("already opened"));
}

TEST_F(DtvHal, RoutedCommandsAreLoggedAndTimed) {
    Install(kDvbLib);
    Start();
    // Widened so that the quiet ids and 0x902 between them all reach the plug-in.
    Control(kDvbLib)->setRange(0x100, 0x9FF);
    yqtest::LogCapture log;
    for (int32_t cmd : {0x901, 0x903, 0x905}) EXPECT_EQ(0, Invoke(Request(cmd)).first);
    EXPECT_FALSE(log.contains("+++before"));
    EXPECT_FALSE(log.contains("---after"));
    // A neighbour of the quiet ids must be logged, which shows that they are matched one by one
    // and not as a range.
    EXPECT_EQ(0, Invoke(Request(0x902)).first);
    EXPECT_TRUE(log.has("+++before cmd =0x902", "Yqdtv"));
    EXPECT_TRUE(log.has("---after cmd =0x902", "Yqdtv"));
    EXPECT_FALSE(log.contains("cost too much time"));

    std::atomic<int64_t> now{0};
    // Each reading returns the old value and moves on by 1001. The start reads 0 and the end 1001,
    // so the cost of 1001 is just above the limit of 1000.
    Yqdtv::SetClockForTest([&] { return now.fetch_add(1001); });
    // 0x901 leaves out the before and after lines but must still give the slow-command warning.
    EXPECT_EQ(0, Invoke(Request(0x901)).first);
    EXPECT_TRUE(log.has("DTV command 0x901 cost too much time 1001 ms\n", "Yqdtv"));
}

TEST_F(DtvHal, WithoutAPluginEveryCommandAnswersMinusTwo) {
    enum class Lib { kNone, kPlugin, kNotALibrary, kNoCreate, kNoDestroy };
    struct Row {
        const char* name;
        Lib lib;
        bool createFails;
        // Each fragment must appear somewhere in the log; the loader's own wording differs between
        // systems and is not compared as a whole.
        std::vector<std::string> log;
    } rows[] = {
            {"library missing", Lib::kNone, false, {"url is /vendor/lib/libqv_dtvplg.so error no 0x2\n"}},
            {"not a library", Lib::kNotALibrary, false, {"dlopen(", "libqv_dtvplg.so) failed, err: ", "libqv_dtvplg.so"}},
            {"no createInstance", Lib::kNoCreate, false, {"dlsym err: ", "createInstance"}},
            {"no destroyInstance", Lib::kNoDestroy, false, {"dlsym err: ", "destroyInstance"}},
            {"no instance", Lib::kPlugin, true, {"Instance failed"}},
    };
    const fs::path installed = fs::path(root.path()) / "vendor/lib/libqv_dtvplg.so";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The copy_file calls below do not overwrite, so they would throw if the last row's
        // library were still there.
        fs::remove(installed);
        fs::create_directories(installed.parent_path());
        switch (row.lib) {
            case Lib::kNone: break;
            case Lib::kPlugin: Install(kDvbLib); break;
            case Lib::kNotALibrary: root.write(kDvbLib, "not a shared library\n"); break;
            case Lib::kNoCreate: fs::copy_file(YQ_DTV_TEST_PLUGIN_NO_CREATE, installed); break;
            case Lib::kNoDestroy: fs::copy_file(YQ_DTV_TEST_PLUGIN_NO_DESTROY, installed); break;
        }
        void* held = nullptr;
        if (row.createFails) {
            // The test loads the copy before the HAL does. The HAL's dlopen then gets the same
            // loaded library, in which createInstance has already been told to fail.
            held = dlopen(fs::canonical(installed).c_str(), RTLD_NOW);
            ASSERT_NE(nullptr, held);
            auto fn = reinterpret_cast<const DtvTestPluginControl* (*)()>(dlsym(held, "dtvtest_Control"));
            fn()->setCreateFails(true);
        }
        yqtest::LogCapture log;
        sp<Yqdtv> hal = new Yqdtv;
        EXPECT_EQ(0u, hal->pluginCount());
        for (const std::string& part : row.log) EXPECT_TRUE(log.contains(part, "Yqdtv")) << part << "\n" << log.dump();
        // A library the host refused is closed again.
        if (held == nullptr && fs::exists(installed))
            EXPECT_EQ(nullptr, dlopen(fs::canonical(installed).c_str(), RTLD_NOW | RTLD_NOLOAD));
        // Includes the HAL's own commands 1 and 2: the check for an empty plug-in list comes
        // before them, so they are refused as well.
        for (int32_t cmd : {1, 2, 0x150}) {
            Parcel req;
            req.writeInterfaceToken(String16("orvak.dtv.IDTVService"));
            req.writeInt32(cmd);
            req.setDataPosition(0);
            Parcel reply;
            EXPECT_EQ(-2, hal->invoke(req, &reply));
            // The refusal comes before anything is written, so there is not even a -1 in the
            // reply.
            EXPECT_EQ(0u, reply.dataSize());
        }
        EXPECT_TRUE(log.has("invoke the PluginList is QV_NULL\n", "Yqdtv"));
        // (the held copy stays loaded: its state is reachable only while it is)
    }
}

TEST_F(DtvHal, MalformedRequestsAreRefused) {
    Install(kDvbLib);
    Start();
    // Makes the 16 fixed bytes with the given token length as the last word; the rows append the
    // token and command bytes.
    auto header = [](int32_t units) {
        std::string b = IntBytes({0, -1, Parcel::kHeader, units});
        return b;
    };
    // 0x7FFFFFFF units need 2^32 bytes, which would wrap to 0 in 32 bits and let the 64 letters
    // pass for a command. 10 units need 24 bytes, but only 8 follow. An empty token still needs 4
    // bytes for its terminator and padding, and a null token needs none, so that row fails at the
    // command itself.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
            {"empty", ""},
            {"short header", IntBytes({0, -1})},
            {"header without a length", IntBytes({0, -1, Parcel::kHeader})},
            {"huge token length", header(0x7FFFFFFF)},
            {"token length that wraps in 32 bits", header(0x7FFFFFFF) + std::string(64, 'a')},
            {"negative token length", header(-5)},
            {"token past the end", header(10) + std::string(8, 'a')},
            {"no command", header(0)},
            {"no command after a null token", header(-1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reply is empty here, unlike that of a well-formed request for a command nobody
        // serves, which holds -1.
        EXPECT_EQ((std::pair<int32_t, std::string>{-2, ""}),
                  Invoke(hidl_string(row.bytes.data(), row.bytes.size())));
    }
    EXPECT_TRUE(Control(kDvbLib)->requests().empty());
    // A null token is a header all the same.
    std::string nullToken = header(-1) + IntBytes({0x150, 5});
    // With length -1 no token bytes follow, so the command is read at offset 16.
    EXPECT_EQ(0, Invoke(hidl_string(nullToken.data(), nullToken.size())).first);
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0x150, 5}}), Control(kDvbLib)->requests());
}

TEST_F(DtvHal, CallbackRepliesFollowEachOtherInThePluginsReply) {
    Install(kDvbLib);
    Start();
    sp<BinderDomain> a, b;
    std::string answerA = IntBytes({0, 11});
    // Mostly zero bytes, so an answer cut at its first NUL would be noticed in the joined reply.
    std::string answerB = std::string("\x05\0\0\0\0\0\0\0", 8);
    sp<Listener> la = Register(&a, answerA, "client-a");
    sp<Listener> lb = Register(&b, answerB, "client-b");
    // The event is raised while 0x150 is being served, so notify takes the callback mutex with the
    // plug-in mutex already held. The zero in the data checks that it passes through whole.
    Control(kDvbLib)->notifyOnInvoke(0x150, 77, {7, 0, 8});

    // The caller gets the plug-in's answer alone; what the listeners said goes to the plug-in in a
    // separate reply.
    EXPECT_EQ((std::pair<int32_t, std::string>{0, IntBytes({0, 0x150})}), Invoke(Request(0x150)));
    for (const sp<Listener>& l : {la, lb}) {
        std::vector<Note> n = l->Notes();
        ASSERT_EQ(1u, n.size());
        EXPECT_EQ(77, n[0].msg);
        EXPECT_EQ(1, n[0].ext1);
        EXPECT_EQ(2, n[0].ext2);
        EXPECT_EQ(3, n[0].ext3);
        EXPECT_EQ(IntBytes({7, 0, 8}), n[0].data);
    }
    std::vector<uint8_t> reply = Control(kDvbLib)->lastInvokeNotifyReply();
    // The answers stand in the order of registration, first client-a, then client-b.
    EXPECT_EQ(answerA + answerB, std::string(reply.begin(), reply.end()));
}

TEST_F(DtvHal, NotificationFromThePluginsThreadReachesEveryClient) {
    Install(kDvbLib);
    Start();
    sp<BinderDomain> a, b;
    sp<Listener> la = Register(&a, IntBytes({1}), "client-a");
    sp<Listener> lb = Register(&b, IntBytes({2, 3}), "client-b");
    std::vector<uint8_t> reply;
    std::vector<int32_t> values{4, 5};
    EXPECT_EQ(0, Control(kDvbLib)->notifyFromThread(9, 10, 11, 12, &values, &reply));
    // One integer from the first client and two from the second join into 12 bytes with no
    // separator or length between them.
    EXPECT_EQ(IntBytes({1, 2, 3}), std::string(reply.begin(), reply.end()));
    for (const sp<Listener>& l : {la, lb}) {
        std::vector<Note> n = l->Notes();
        ASSERT_EQ(1u, n.size());
        EXPECT_EQ(9, n[0].msg);
        EXPECT_EQ(12, n[0].ext3);
        EXPECT_EQ(IntBytes({4, 5}), n[0].data);
    }
    // Without a request the clients get empty parcel data.
    EXPECT_EQ(0, Control(kDvbLib)->notifyFromThread(1, 0, 0, 0, nullptr, nullptr));
    // A null request also comes with a null reply here, so the clients' answers are dropped.
    EXPECT_EQ("", la->Notes().back().data);
    EXPECT_EQ("", lb->Notes().back().data);
}

TEST_F(DtvHal, CallbackThatFailsItsPingIsSkipped) {
    Install(kDvbLib);
    Start();
    sp<BinderDomain> a, b;
    sp<Listener> la = Register(&a, IntBytes({1}), "client-a");
    sp<Listener> lb = Register(&b, IntBytes({2}), "client-b");
    yqtest::LogCapture log;
    // client-a registered first and is pinged first, so the single failure falls on it and
    // client-b is served as usual.
    BinderDomain::failNextTransactions(UNKNOWN_ERROR, 1);  // the first ping
    std::vector<uint8_t> reply;
    EXPECT_EQ(0, Control(kDvbLib)->notifyFromThread(3, 0, 0, 0, nullptr, &reply));
    EXPECT_TRUE(la->Notes().empty());
    EXPECT_EQ(1u, lb->Notes().size());
    // The skipped client leaves no gap in the reply.
    EXPECT_EQ(IntBytes({2}), std::string(reply.begin(), reply.end()));
    EXPECT_TRUE(log.has("NotifyCb ping failed...", "Yqdtv"));
    // It stays registered and gets the next one.
    EXPECT_EQ(0, Control(kDvbLib)->notifyFromThread(4, 0, 0, 0, nullptr, nullptr));
    // Still 1, because the first event never reached it and this is the second.
    EXPECT_EQ(1u, la->Notes().size());
}

TEST_F(DtvHal, DeadClientIsForgotten) {
    Install(kDvbLib);
    Start();
    sp<BinderDomain> a, b;
    sp<Listener> la = Register(&a, IntBytes({1}), "client-a");
    EXPECT_EQ(0, static_cast<int32_t>(ProxyIn(a)->setCallback(la)));  // the same callback twice
    sp<Listener> lb = Register(&b, IntBytes({2}), "client-b");
    // Two entries for client-a and one for client-b, since registration does not look for
    // duplicates.
    EXPECT_EQ(3u, impl->callbackCount());
    std::vector<uint8_t> reply;
    EXPECT_EQ(0, Control(kDvbLib)->notifyFromThread(1, 0, 0, 0, nullptr, &reply));
    // An event is delivered once for each entry, so the doubled callback hears it twice and its
    // answer appears twice in the reply.
    EXPECT_EQ(2u, la->Notes().size());
    EXPECT_EQ(IntBytes({1, 1, 2}), std::string(reply.begin(), reply.end()));

    yqtest::LogCapture log;
    a->kill();
    // Lets the pending death notices arrive before the list is counted.
    BinderDomain::flushAll();
    // Both entries of the dead client must go, not only the first one found.
    EXPECT_EQ(1u, impl->callbackCount());
    EXPECT_EQ(2u, log.count("delete callback", "Yqdtv"));
    EXPECT_TRUE(log.has("after delete callback count = 1", "Yqdtv"));
    EXPECT_EQ(0, Control(kDvbLib)->notifyFromThread(2, 0, 0, 0, nullptr, &reply));
    EXPECT_EQ(IntBytes({2}), std::string(reply.begin(), reply.end()));
    // One event from before the death of the other client and one from after it.
    EXPECT_EQ(2u, lb->Notes().size());
}

TEST_F(DtvHal, RefusedRegistrations) {
    Install(kDvbLib);
    Start();
    // A null callback is refused before any attempt to link to it.
    EXPECT_EQ(-1, static_cast<int32_t>(dtv->setCallback(nullptr)));
    BinderDomain::setLinkToDeathFails(true);
    sp<BinderDomain> a;
    a = BinderDomain::create("client-a");
    sp<Listener> l = new Listener("");
    yqtest::LogCapture log;
    EXPECT_EQ(-1, static_cast<int32_t>(ProxyIn(a)->setCallback(l)));
    EXPECT_TRUE(log.has("setCallback Failed to register death notification", "Yqdtv"));
    // A callback whose death could not be watched must not stay in the list.
    EXPECT_EQ(0u, impl->callbackCount());
}

// A client must not call yqInvoke from inside yqNotify; one that answers first and sends its
// follow-up request from a thread of its own gets it served.
TEST_F(DtvHal, ClientDefersItsRequestFromInsideANotification) {
    Install(kDvbLib);
    Start();
    sp<BinderDomain> a;
    sp<Listener> l = Register(&a, IntBytes({0}));
    // Only 0x150 raises an event. Were 0x151 to raise one too, onNotify would assign to a
    // std::thread that is still joinable, which ends the program.
    Control(kDvbLib)->notifyOnInvoke(0x150, 5, {});
    std::thread followUp;
    std::atomic<int32_t> followResult{12345};
    std::string followReply;
    // Only starts the thread and returns, so the answer goes out at once. The follow-up waits for
    // the plug-in mutex until 0x150 is finished.
    l->onNotify = [&] {
        followUp = std::thread([&] {
            // Register has already stored the proxy for this domain, so the thread only finds it
            // in the map and inserts nothing.
            ProxyIn(a)->yqInvoke(Request(0x151), [&](int32_t r, const hidl_string& reply) {
                followReply.assign(reply.c_str(), reply.size());
                followResult = r;
            });
        });
    };
    EXPECT_EQ(0, Invoke(Request(0x150)).first);
    // followReply is a plain string; joining the thread makes its write complete before the
    // comparison below.
    followUp.join();
    EXPECT_EQ(0, followResult.load());
    EXPECT_EQ(IntBytes({0, 0x151}), followReply);
    // The order is certain, because 0x150 holds the plug-in mutex from start to end and the event
    // comes from within it.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0x150}, {0x151}}), Control(kDvbLib)->requests());
}

TEST_F(DtvHal, CaptureBufferAndTheOtherMethods) {
    Install(kDvbLib);
    Start();
    // With no instance the client still gets one call, carrying an empty memory, whatever index it
    // asks for.
    qvdtv::SetHidlMemoryInstanceForTest(nullptr);
    int calls = 0;
    EXPECT_TRUE(dtv->getCapBuffer(3, [&](const hidl_memory& m) {
                       ++calls;
                       EXPECT_EQ(nullptr, m.handle());
                       EXPECT_EQ(0u, m.size());
                   }).isOk());
    EXPECT_EQ(1, calls);

    // The pipe merely supplies a real descriptor that can cross the transport; nothing is written
    // to it.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fds[0];
    // The size of 4096 is only carried along with the handle, as nothing here maps the memory.
    qvdtv::SetHidlMemoryInstanceForTest(new qvdtv::HidlMemory(hidl_memory("dtvcap", nh, 4096)));
    EXPECT_TRUE(dtv->getCapBuffer(0, [&](const hidl_memory& m) {
                       ++calls;
                       ASSERT_NE(nullptr, m.handle());
                       EXPECT_EQ(1, m.handle()->numFds);
                       EXPECT_EQ(4096u, m.size());
                       EXPECT_EQ("dtvcap", std::string(m.name().c_str()));
                   }).isOk());
    EXPECT_EQ(2, calls);
    // The instance lets go of the memory before the handle it was built on is closed and deleted.
    qvdtv::SetHidlMemoryInstanceForTest(nullptr);
    // Closes fds[0] through the handle, which leaves only fds[1] to close by hand.
    native_handle_close(nh);
    native_handle_delete(nh);
    close(fds[1]);

    yqtest::LogCapture log;
    EXPECT_EQ(0, static_cast<int32_t>(dtv->setPlugins("anything")));
    EXPECT_TRUE(log.has("Yqdtv setPlugins", "Yqdtv"));
    EXPECT_TRUE(dtv->disconnect().isOk());
    // Neither setPlugins, which ignores its list, nor disconnect changes the loaded plug-ins.
    EXPECT_EQ(1u, impl->pluginCount());
}

}  // namespace

namespace {

// The deliverable is found and loaded by its file name, as a service host loads it.
TEST(DtvHalLibrary, PassthroughLookupLoadsTheDeliverable) {
    // Cleared so that the caller's environment does not decide which library is found.
    unsetenv("YQ_HAL_LIBRARY_PATH");
    yqtest::ScopedPathRoot root;
    // Asks for the implementation inside this process, so the result must not be a proxy.
    sp<IYqdtv> stub = IYqdtv::getService("default", /*getStub=*/true);
    ASSERT_NE(nullptr, stub.get());
    EXPECT_FALSE(stub->isRemote());
    yqtest::LogCapture log;
    // The new path root holds no plug-in, and setPlugins answers 0 all the same because it does
    // not need one.
    EXPECT_EQ(0, static_cast<int32_t>(stub->setPlugins("")));
    EXPECT_TRUE(log.has("Yqdtv setPlugins", "Yqdtv"));
}

}  // namespace
