// A DTV plug-in for tests: serves a scriptable command range, answers from a script, and reports
// events both from inside invoke and from a thread of its own.
#include <map>
#include <mutex>
#include <thread>

#include "TestPluginControl.h"
#include "dtv/DtvPlugin.h"

using android::IDtvPlugin;
using android::IPluginCallback;
using android::Parcel;

namespace {

// The event to raise while a given command runs; the three ext values are not scripted but fixed
// in invoke.
struct NotifyScript {
    int32_t msg = 0;
    std::vector<int32_t> values;
};

// Script and record of one loaded copy of the library, shared by the plug-in object and the
// control functions. The lock guards every field, as tests and HAL threads use them at the same
// time.
struct State {
    std::mutex lock;
    int32_t lowest = 0x100;
    int32_t highest = 0x1FF;
    std::map<int32_t, std::vector<int32_t>> replies;
    std::map<int32_t, NotifyScript> notifies;
    std::vector<std::vector<int32_t>> requests;
    std::vector<uint8_t> lastInvokeNotifyReply;
    int instances = 0;
    bool createFails = false;
    IPluginCallback* callback = nullptr;
};

// Allocated once and never freed, so it outlives each plug-in instance and stays usable while the
// process shuts down.
State& S() {
    static State* s = new State;
    return *s;
}

void WriteInts(Parcel* p, const std::vector<int32_t>& values) {
    for (int32_t v : values) p->writeInt32(v);
}

class TestPlugin final : public IDtvPlugin {
public:
    int32_t reserved0() override { return -1; }
    int32_t reserved1() override { return -1; }
    int32_t reserved2() override { return -1; }
    int32_t reserved3() override { return -1; }
    int32_t reserved4() override { return -1; }
    int32_t reserved5() override { return -1; }

    int32_t invoke(const Parcel& request, Parcel* reply) override {
        // The host hands over the request positioned at the command id, so the first value is the
        // command and the rest are its arguments.
        std::vector<int32_t> values;
        while (request.dataAvail() >= 4) values.push_back(request.readInt32());
        const int32_t cmd = values.empty() ? 0 : values[0];
        // The default answer is status 0 and the command itself, for example {0, 0x150}; a
        // scripted reply replaces it completely.
        std::vector<int32_t> answer{0, cmd};
        bool raise = false;
        NotifyScript script;
        IPluginCallback* cb = nullptr;
        {
            State& s = S();
            std::lock_guard<std::mutex> g(s.lock);
            s.requests.push_back(values);
            auto r = s.replies.find(cmd);
            if (r != s.replies.end()) answer = r->second;
            auto n = s.notifies.find(cmd);
            if (n != s.notifies.end()) {
                raise = true;
                script = n->second;
            }
            cb = s.callback;
        }
        // Everything needed was copied out above, so the lock is free during notify. The mutex is
        // not recursive: holding it here would block the second locking below, and clients or
        // tests that reach the control functions during the event.
        if (raise && cb != nullptr) {
            Parcel req;
            Parcel rep;
            WriteInts(&req, script.values);
            cb->notify(script.msg, 1, 2, 3, &req, &rep);
            std::lock_guard<std::mutex> g(S().lock);
            S().lastInvokeNotifyReply.assign(rep.data(), rep.data() + rep.dataSize());
        }
        WriteInts(reply, answer);
        return 0;
    }
    int32_t getMinCmd() override {
        std::lock_guard<std::mutex> g(S().lock);
        return S().lowest;
    }
    int32_t getMaxCmd() override {
        std::lock_guard<std::mutex> g(S().lock);
        return S().highest;
    }
    void setCallback(IPluginCallback* callback) override {
        std::lock_guard<std::mutex> g(S().lock);
        S().callback = callback;
    }
};

// Leaves the instance count and the callback alone, because they mirror the object the host still
// holds, not the script.
void Reset() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.lowest = 0x100;
    s.highest = 0x1FF;
    s.replies.clear();
    s.notifies.clear();
    s.requests.clear();
    s.lastInvokeNotifyReply.clear();
    s.createFails = false;
}

void SetRange(int32_t lowest, int32_t highest) {
    std::lock_guard<std::mutex> g(S().lock);
    S().lowest = lowest;
    S().highest = highest;
}

void SetReply(int32_t cmd, const std::vector<int32_t>& values) {
    std::lock_guard<std::mutex> g(S().lock);
    S().replies[cmd] = values;
}

void NotifyOnInvoke(int32_t cmd, int32_t msg, const std::vector<int32_t>& values) {
    std::lock_guard<std::mutex> g(S().lock);
    S().notifies[cmd] = NotifyScript{msg, values};
}

// Returns notify's result, or -1 when the host has set no callback. The lambda may use the
// parameters and result by reference because the thread is joined before the function returns.
int32_t NotifyFromThread(int32_t msg, int32_t ext1, int32_t ext2, int32_t ext3,
                         const std::vector<int32_t>* values, std::vector<uint8_t>* reply) {
    int32_t result = -1;
    std::thread t([&] {
        IPluginCallback* cb;
        {
            std::lock_guard<std::mutex> g(S().lock);
            cb = S().callback;
        }
        if (cb == nullptr) return;
        Parcel req;
        Parcel rep;
        if (values != nullptr) WriteInts(&req, *values);
        // Null values become a null request, which is different from an empty list, which gives an
        // empty parcel.
        result = cb->notify(msg, ext1, ext2, ext3, values != nullptr ? &req : nullptr, &rep);
        if (reply != nullptr) reply->assign(rep.data(), rep.data() + rep.dataSize());
    });
    t.join();
    return result;
}

// The copy for the caller is made before the guard is released, so a test can compare it while
// further commands run.
std::vector<std::vector<int32_t>> Requests() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().requests;
}

std::vector<uint8_t> LastInvokeNotifyReply() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().lastInvokeNotifyReply;
}

int Instances() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().instances;
}

bool HasCallback() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().callback != nullptr;
}

void SetCreateFails(bool fails) {
    std::lock_guard<std::mutex> g(S().lock);
    S().createFails = fails;
}

// Initialized by position, so the order must match the fields of DtvTestPluginControl; a swap
// between entries of the same type would still compile.
const DtvTestPluginControl kControl = {
        Reset,    SetRange,     SetReply,  NotifyOnInvoke, NotifyFromThread, Requests,
        LastInvokeNotifyReply,  Instances, HasCallback,    SetCreateFails,
};

}  // namespace

// DTVTEST_WITHOUT_createInstance / DTVTEST_WITHOUT_destroyInstance build copies that lack one
// entry point, which the host must refuse.
#ifndef DTVTEST_WITHOUT_createInstance
extern "C" __attribute__((visibility("default"))) IDtvPlugin* createInstance() {
    std::lock_guard<std::mutex> g(S().lock);
    if (S().createFails) return nullptr;
    ++S().instances;
    return new TestPlugin;
}
#endif

#ifndef DTVTEST_WITHOUT_destroyInstance
extern "C" __attribute__((visibility("default"))) void destroyInstance(IDtvPlugin* plugin) {
    {
        std::lock_guard<std::mutex> g(S().lock);
        --S().instances;
        S().callback = nullptr;
    }
    delete static_cast<TestPlugin*>(plugin);
}
#endif

extern "C" __attribute__((visibility("default"))) const DtvTestPluginControl* dtvtest_Control() {
    return &kControl;
}
