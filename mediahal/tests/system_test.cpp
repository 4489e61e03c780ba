// The system sub-service: event configuration, the two-slot cookie store and forwarding.
#include "YqmediahalSystem.h"
#include "support.h"

namespace mhtest {
namespace {

using mh::implementation::YqhalGetCallback;
using mh::implementation::YqmediahalSystem;

// Builds the 16-byte event record: event at offset 0, enable in byte 4, id at 8, cookie at 12.
// Bytes 5 to 7 are written by nothing but the memset, which keeps them zero.
hidl_vec<uint8_t> EvtConfig(uint32_t event, uint8_t enable, uint32_t id, uint32_t cookie) {
    hidl_vec<uint8_t> v;
    v.resize(16);
    memset(v.data(), 0, 16);
    memcpy(&v[0], &event, 4);
    v[4] = enable;
    memcpy(&v[8], &id, 4);
    memcpy(&v[12], &cookie, 4);
    return v;
}

// Carries the number itself in the pointer; there is no object behind it.
void* Id(uintptr_t id) { return reinterpret_cast<void*>(id); }

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        sys = new YqmediahalSystem();
        rec = new Recorder();
        ASSERT_EQ(0, int32_t(sys->SystemSetCallback(rec)));
    }
    yqtest::LogCapture log;
    sp<YqmediahalSystem> sys;
    sp<Recorder> rec;
};

// The steps share one store and each starts from what the previous one left, so their order
// matters.
TEST_F(SystemTest, StoreSequence) {
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::pair<uint32_t, uint64_t>> stored;  // id -> cookie as Get answers
    };
    // The first cookie of an id wins: 7 keeps 99 when 100 is offered. Ids 7 and 8 then fill both
    // slots, so 9 reads back as 0 although its call still answers 0.
    std::vector<Step> steps = {
        {"id 7 with cookie 99", [&] { EXPECT_EQ(0, int32_t(sys->SystemEvtConfig(EvtConfig(5, 1, 7, 99)))); }, {{7, 99}}},
        {"again with another cookie", [&] { sys->SystemEvtConfig(EvtConfig(5, 1, 7, 100)); }, {{7, 99}}},
        {"id 8", [&] { sys->SystemEvtConfig(EvtConfig(5, 1, 8, 80)); }, {{7, 99}, {8, 80}}},
        {"a third id is not kept", [&] { EXPECT_EQ(0, int32_t(sys->SystemEvtConfig(EvtConfig(5, 1, 9, 90)))); },
         {{7, 99}, {8, 80}, {9, 0}}},
        {"enable 2 neither stores nor cleans", [&] { sys->SystemEvtConfig(EvtConfig(5, 2, 8, 1)); }, {{7, 99}, {8, 80}}},
        {"enable 0 cleans after a failure too", [&] {
             // Fails one call with 0x13. The code reaches the caller, yet id 8 is removed all the
             // same.
             lqfake::Fail("system_evt_config", 0x13, 1);
             EXPECT_EQ(0x13, int32_t(sys->SystemEvtConfig(EvtConfig(5, 0, 8, 0))));
         }, {{7, 99}, {8, 0}}},
        {"a failed enable stores nothing", [&] {
             // The previous step freed a slot, so id 9 is absent because the call failed and not
             // because the store is full.
             lqfake::Fail("system_evt_config", 0x14, 1);
             sys->SystemEvtConfig(EvtConfig(5, 1, 9, 90));
         }, {{9, 0}}},
        {"a short record", [&] {
             // One byte short of the 16-byte record; a slot is still free here too.
             hidl_vec<uint8_t> v = EvtConfig(5, 1, 9, 90);
             v.resize(15);
             EXPECT_EQ(-1, int32_t(sys->SystemEvtConfig(v)));
         }, {{9, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        for (auto [id, cookie] : s.stored) EXPECT_EQ(cookie, YqhalGetCallback(id)) << "id " << id;
    }
    EXPECT_TRUE(log.contains("client callback reaches max. Cannot store more!"));
}

TEST_F(SystemTest, OnlyEventOneOfAStoredIdIsForwarded) {
    ASSERT_EQ(0, int32_t(sys->SystemEvtConfig(EvtConfig(5, 1, 7, 99))));
    std::vector<lqfake::Call> cfg = lqfake::Calls("system_evt_config");
    ASSERT_EQ(1u, cfg.size());
    // The recorded arguments are event and enable only; the id and cookie do not appear among
    // them.
    EXPECT_EQ((std::vector<int64_t>{5, 1}), cfg[0].args);
    lqfake::FireSystemEventFor(Id(7), 1, 0);
    lqfake::FireSystemEventFor(Id(7), 2, 0);
    // Read without waiting, so forwarding to this local callback has to be finished when the fire
    // call returns.
    std::vector<Recorder::Event> ev = rec->Events();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(Recorder::Event(7, 1, std::vector<uint8_t>(4, 0), 99), ev[0]);
    EXPECT_EQ(-1, YqmediahalSystem::SystemCallbackFn(Id(8), 1, 0));  // no cookie stored
    // An event other than 1 is dropped but still answers 0, unlike an id without a cookie.
    EXPECT_EQ(0, YqmediahalSystem::SystemCallbackFn(Id(7), 2, 0));
}

TEST_F(SystemTest, DeadObjectKeepsTheCallbackAndItsDeathCleansTheStore) {
    sp<BinderDomain> service = BinderDomain::create("sys-service");
    sp<BinderDomain> oldClient = BinderDomain::create("sys-old");
    sp<BinderDomain> client = BinderDomain::create("sys-client");
    sp<Recorder> oldRec = new Recorder(), r = new Recorder();
    // This callback is replaced at once by the second one; its client's later death tests that a
    // stale death notice is ignored.
    ASSERT_EQ(0, int32_t(sys->SystemSetCallback(ProxyOf(oldRec, oldClient, service))));
    sp<mh::IYqmediahalCallBack> current = ProxyOf(r, client, service);
    ASSERT_EQ(0, int32_t(sys->SystemSetCallback(current)));
    ASSERT_EQ(0, int32_t(sys->SystemEvtConfig(EvtConfig(5, 1, 7, 99))));

    BinderDomain::failNextTransactions(::android::DEAD_OBJECT, 1);
    // One transaction fails with a dead object, yet the answer is 0 and the callback stays: only
    // the death notice removes it.
    EXPECT_EQ(0, YqmediahalSystem::SystemCallbackFn(Id(7), 1, 0));
    EXPECT_TRUE(log.contains(" client err! in "));
    EXPECT_EQ(current, sys->CallbackForTest());

    oldClient->kill();
    BinderDomain::flushAll();
    EXPECT_EQ(current, sys->CallbackForTest());
    EXPECT_EQ(99u, YqhalGetCallback(7));

    client->kill();
    BinderDomain::flushAll();
    // Polls until the callback is gone. The cookie is then read just once, so the store must be
    // cleaned by the time the callback reads as null.
    EXPECT_TRUE(Eventually([&] { return sys->CallbackForTest() == nullptr; }));
    EXPECT_EQ(0u, YqhalGetCallback(7));
    EXPECT_TRUE(log.contains("YqmediahalSystem:: onObjectDeath begin"));
}

// Does without the fixture, whose SetUp would create the sub-service before the table could be
// marked absent.
TEST(SystemNoTable, AnswersMinusOne) {
    lqfake::Reset();
    lqfake::SetTableAbsent(lqfake::DevTable::System, true);
    yqtest::LogCapture log;
    sp<YqmediahalSystem> sys = new YqmediahalSystem();
    EXPECT_EQ(-1, int32_t(sys->SystemInit()));
    // The record has its full 16 bytes, so the -1 is not the short-record answer.
    EXPECT_EQ(-1, int32_t(sys->SystemEvtConfig(EvtConfig(5, 1, 7, 99))));
    EXPECT_TRUE(log.contains("] pstDevice_sys is NULL"));
    EXPECT_TRUE(log.contains("] getSystemDevice failed"));
}

}  // namespace
}  // namespace mhtest
