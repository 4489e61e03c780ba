// Call log, faults, hooks and reset shared by every stand-in library.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>

#include "lqfake/standin.h"

namespace lqfake {
namespace {

struct Fault {
    std::string fn;
    bool keyed = false;
    int64_t key = 0;
    int32_t code = 0;
    int times = -1;
    int skip = 0;
};

struct HookEntry {
    std::string fn;
    bool keyed = false;
    int64_t key = 0;
    Hook hook;
};

struct State {
    std::mutex lock;
    std::vector<Call> calls;
    std::vector<Fault> faults;
    std::vector<HookEntry> hooks;
    uint64_t seq = 0;
    std::mutex resetLock;
    std::multimap<int, std::function<void()>> resets;
};

State& S() {
    static State* s = new State();  // never destroyed: stand-in threads may outlive statics
    return *s;
}

// A keyed entry compares its key with the first argument, so a call logged without arguments never
// matches one.
bool Matches(const std::string& fn, bool keyed, int64_t key, const Call& c) {
    if (fn != c.fn) return false;
    if (!keyed) return true;
    return !c.args.empty() && c.args[0] == key;
}

}  // namespace

namespace detail {

std::optional<int32_t> Enter(Call call) {
    State& s = S();
    call.thread = std::this_thread::get_id();
    std::optional<int32_t> fault;
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> g(s.lock);
        call.seq = ++s.seq;
        Call logged = call;
        // Hooks receive the original call with arg intact; the log outlives the call and keeps no
        // such pointer.
        logged.arg = nullptr;
        s.calls.push_back(std::move(logged));
        for (Fault& f : s.faults) {
            if (!Matches(f.fn, f.keyed, f.key, call)) continue;
            // A fault still skipping lets later faults be tried. With times 2 and skip 1, the
            // first matching call passes, the next two fail, and later ones pass again.
            if (f.skip > 0) {
                --f.skip;
                continue;
            }
            // Zero means used up. A negative count is never decremented and so lasts until the
            // faults are cleared.
            if (f.times == 0) continue;
            if (f.times > 0) --f.times;
            fault = f.code;
            break;
        }
        // A fault suppresses the hooks. They are copied here and run after unlocking, so a hook
        // may itself read the log or add faults.
        if (!fault) {
            for (const HookEntry& h : s.hooks) {
                if (Matches(h.fn, h.keyed, h.key, call)) hooks.push_back(h.hook);
            }
        }
    }
    if (fault) return fault;
    for (const Hook& h : hooks) {
        std::optional<int32_t> r = h(call);
        // The first hook that returns a value decides, and the remaining ones do not run.
        if (r) return r;
    }
    return std::nullopt;
}

void* OpenLibrary(const char* name) {
    if (name == nullptr) return nullptr;
    // A bare name is first looked for beside the binary that contains this function, then left to
    // the loader's normal search.
    if (strchr(name, '/') == nullptr) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&OpenLibrary), &info) != 0 && info.dli_fname != nullptr) {
            std::string dir(info.dli_fname);
            size_t slash = dir.rfind('/');
            if (slash != std::string::npos) {
                std::string path = dir.substr(0, slash + 1) + name;
                if (access(path.c_str(), R_OK) == 0) return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            }
        }
    }
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void RegisterReset(int order, std::function<void()> fn) {
    std::lock_guard<std::mutex> g(S().resetLock);
    // The multimap sorts by order and keeps registration sequence among equal orders.
    S().resets.emplace(order, std::move(fn));
}

Dispatcher::Dispatcher(const char* name) : mName(name) {
    mThread = std::thread([this] { Loop(); });
}

Dispatcher::~Dispatcher() { Stop(); }

void Dispatcher::Loop() {
    // Linux limits thread names to 15 characters plus the terminator, and a longer name would be
    // refused.
    pthread_setname_np(pthread_self(), mName.substr(0, 15).c_str());
    std::unique_lock<std::mutex> l(mLock);
    for (;;) {
        mCond.wait(l, [this] { return mStop || !mJobs.empty(); });
        if (mStop && mJobs.empty()) break;
        if (mStop) {
            mJobs.clear();
            break;
        }
        std::function<void()> job = std::move(mJobs.front());
        mJobs.pop_front();
        // Set before unlocking, so a waiter never sees an empty queue and mistakes a job in
        // progress for idleness.
        mRunning = true;
        l.unlock();
        // Runs unlocked so that the job can post further jobs.
        job();
        l.lock();
        mRunning = false;
        mCond.notify_all();
    }
    mRunning = false;
    mCond.notify_all();
}

void Dispatcher::Post(std::function<void()> job) {
    std::lock_guard<std::mutex> g(mLock);
    if (mStop) return;
    mJobs.push_back(std::move(job));
    mCond.notify_all();
}

bool Dispatcher::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> l(mLock);
    // The worker cannot wait for its own job to finish, so from there only the queue is checked.
    if (OnThisThread()) return mJobs.empty();
    return mCond.wait_for(l, std::chrono::milliseconds(timeoutMs),
                          [this] { return mJobs.empty() && !mRunning; });
}

void Dispatcher::DropAndDrain() {
    std::unique_lock<std::mutex> l(mLock);
    mJobs.clear();
    // Called from a job, waiting for that same job would never end.
    if (OnThisThread()) return;
    mCond.wait(l, [this] { return !mRunning; });
}

void Dispatcher::Stop() {
    {
        std::lock_guard<std::mutex> g(mLock);
        mStop = true;
        mJobs.clear();
        mCond.notify_all();
    }
    if (!mThread.joinable()) return;
    // A thread cannot join itself; when a job stops its own dispatcher the thread is detached
    // instead.
    if (OnThisThread()) {
        mThread.detach();
    } else {
        mThread.join();
    }
}

}  // namespace detail

void Reset() {
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard<std::mutex> g(S().resetLock);
        for (auto& [order, fn] : S().resets) fns.push_back(fn);
    }
    // Callbacks run on a copy with no lock held, and before the log is cleared, so calls they log
    // are wiped too.
    for (auto& fn : fns) fn();
    std::lock_guard<std::mutex> g(S().lock);
    S().calls.clear();
    S().faults.clear();
    S().hooks.clear();
}

std::vector<Call> Calls() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().calls;
}

std::vector<Call> Calls(const std::string& fn) {
    std::vector<Call> out;
    std::lock_guard<std::mutex> g(S().lock);
    for (const Call& c : S().calls) {
        if (c.fn == fn) out.push_back(c);
    }
    return out;
}

std::vector<Call> Calls(const std::string& fn, int64_t key) {
    std::vector<Call> out;
    std::lock_guard<std::mutex> g(S().lock);
    for (const Call& c : S().calls) {
        if (Matches(fn, true, key, c)) out.push_back(c);
    }
    return out;
}

size_t Count(const std::string& fn) { return Calls(fn).size(); }
size_t Count(const std::string& fn, int64_t key) { return Calls(fn, key).size(); }

std::vector<std::string> CallNames() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> g(S().lock);
    for (const Call& c : S().calls) out.push_back(c.fn);
    return out;
}

void ClearCalls() {
    std::lock_guard<std::mutex> g(S().lock);
    S().calls.clear();
}

void Fail(const std::string& fn, int32_t code, int times, int skip) {
    std::lock_guard<std::mutex> g(S().lock);
    S().faults.push_back(Fault{fn, false, 0, code, times, skip});
}

void FailKey(const std::string& fn, int64_t key, int32_t code, int times, int skip) {
    std::lock_guard<std::mutex> g(S().lock);
    S().faults.push_back(Fault{fn, true, key, code, times, skip});
}

void ClearFaults() {
    std::lock_guard<std::mutex> g(S().lock);
    S().faults.clear();
}

void OnCall(const std::string& fn, Hook hook) {
    std::lock_guard<std::mutex> g(S().lock);
    S().hooks.push_back(HookEntry{fn, false, 0, std::move(hook)});
}

void OnCallKey(const std::string& fn, int64_t key, Hook hook) {
    std::lock_guard<std::mutex> g(S().lock);
    S().hooks.push_back(HookEntry{fn, true, key, std::move(hook)});
}

void ClearHooks() {
    std::lock_guard<std::mutex> g(S().lock);
    S().hooks.clear();
}

}  // namespace lqfake
