/*
 * Simulates media playback without decoding anything: a player's position is computed from a
 * clock, and a script picked by the data source's first line decides statuses and notifications.
 * The static functions change one shared state, which the service and its players read and log
 * into. A player copies its script in setDataSource, so scripts must be registered before that
 * call. Completion and scripted errors are noticed only when the position is queried, so a client
 * that never polls gets neither. Where both locks are needed, a player's own lock is taken before
 * the shared one.
 */
#include <yqmedia/FakeMediaPlayerService.h>

#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <hwbinder/BinderDomain.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace yqmedia {
namespace {

using android::IMediaPlayerClient;
using android::Parcel;
using android::sp;
using android::status_t;

int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FakePlayer;

// Shared by the service, its players and the static controls. The lock is not recursive, so code
// holding it must not call Record, which takes it again.
struct State {
    std::mutex lock;
    std::vector<MediaCall> calls;
    std::map<std::string, VideoScript> scripts;
    Delivery delivery = Delivery::InCall;
    std::function<int64_t()> now = SteadyNowMs;
    bool createFails = false;
    int players = 0;
    int openFds = 0;
    // Weak references, so this list does not keep a player alive after its clients let go; Notify
    // has to promote an entry before using it.
    std::vector<android::wp<FakePlayer>> live;
    sp<android::hardware::BinderDomain> domain;
    sp<android::IBinder> service;
};

State& S() {
    // Allocated once and never deleted, so a player destroyed late in process exit can still lock
    // it and lower the descriptor count.
    static State* s = new State;
    return *s;
}

void Record(const char* op, int player, std::vector<int64_t> args = {}, std::string file = "") {
    std::lock_guard<std::mutex> g(S().lock);
    S().calls.push_back({op, std::move(file), std::move(args), player});
}

// Delivers one notification as the service's delivery mode says.
void Deliver(const sp<IMediaPlayerClient>& client, const Notification& n) {
    // disconnect clears a player's client, so notifications still due after it end here.
    if (client == nullptr) return;
    Delivery mode;
    sp<android::hardware::BinderDomain> domain;
    {
        // Copy the settings and release the lock before sending. With in-call delivery the client
        // may call back into a player, which would block in Record if the lock were still held.
        std::lock_guard<std::mutex> g(S().lock);
        mode = S().delivery;
        domain = S().domain;
    }
    switch (mode) {
        case Delivery::InCall: {
            // Same bytes as the one-way notification, sent two-way so that it has been handled
            // when the call that caused it answers.
            Parcel data, reply;
            data.writeInterfaceToken(IMediaPlayerClient::descriptor);
            data.writeInt32(n.msg);
            data.writeInt32(n.ext1);
            data.writeInt32(n.ext2);
            // Zero is the size of the attached parcel, meaning none. The field must be present
            // because the client stub reads it after the three integers.
            data.writeInt32(0);
            android::IInterface::asBinder(client)->transact(android::IBinder::FIRST_CALL_TRANSACTION,
                                                            data, &reply, 0);
            break;
        }
        case Delivery::OneWay:
            client->notify(n.msg, n.ext1, n.ext2, nullptr);
            break;
        case Delivery::OwnThread:
            // The thread holds its own references to the client and domain, and enters the domain
            // itself because the caller's scope does not extend to a new thread. It is detached,
            // so nothing waits for the delivery.
            std::thread([client, n, domain] {
                android::hardware::BinderDomain::Scope scope(domain);
                client->notify(n.msg, n.ext1, n.ext2, nullptr);
            }).detach();
            break;
    }
}

class FakePlayer : public android::BnMediaPlayer {
public:
    FakePlayer(int id, const sp<IMediaPlayerClient>& client) : mId(id), mClient(client) {}
    ~FakePlayer() override { closeFd(); }

    void disconnect() override {
        Record("disconnect", mId);
        std::lock_guard<std::mutex> g(mLock);
        mClient.clear();
        mPlaying = false;
        closeFdLocked();
    }

    status_t setDataSource(int fd, int64_t offset, int64_t length) override {
        char head[128] = {};
        // Reads at most 127 bytes from the start of the file, whatever offset was passed, and
        // pread leaves the descriptor's file position alone. A file beginning "clip\nrest" gives
        // the key "clip"; with no newline the whole chunk is the key.
        ssize_t n = fd >= 0 ? pread(fd, head, sizeof(head) - 1, 0) : -1;
        std::string first = n > 0 ? std::string(head, static_cast<size_t>(n)) : "";
        first = first.substr(0, first.find('\n'));
        Record("setDataSource", mId, {offset, length}, first);
        // A first line with no registered script plays with the VideoScript defaults.
        VideoScript script;
        {
            std::lock_guard<std::mutex> g(S().lock);
            auto it = S().scripts.find(first);
            if (it != S().scripts.end()) script = it->second;
        }
        // A scripted refusal returns before anything is replaced, so an earlier source and its
        // descriptor stay in use.
        if (script.setDataSourceStatus != 0) return script.setDataSourceStatus;
        std::lock_guard<std::mutex> g(mLock);
        closeFdLocked();
        // Keeps a duplicate, so the player's descriptor outlives the call and is closed by the
        // player alone. The previous one is closed first, which keeps the count at one per player.
        mFd = dup(fd);
        if (mFd >= 0) {
            std::lock_guard<std::mutex> s(S().lock);
            ++S().openFds;
        }
        mScript = script;
        mHasSource = true;
        return 0;
    }

    status_t setVideoSurfaceTexture(const sp<android::IGraphicBufferProducer>& producer) override {
        Record("setVideoSurfaceTexture", mId, {producer != nullptr ? 1 : 0});
        return producer != nullptr ? 0 : android::BAD_VALUE;
    }

    status_t prepareAsync() override {
        Record("prepareAsync", mId);
        VideoScript script;
        {
            std::lock_guard<std::mutex> g(mLock);
            if (!mHasSource) return android::INVALID_OPERATION;
            // Work on a copy so that mLock is free during delivery; a client that calls start from
            // its notification handler needs that lock.
            script = mScript;
        }
        if (script.prepareStatus != 0) return script.prepareStatus;
        // The client is fetched again for each notification, so a disconnect made while handling
        // one drops the rest.
        for (const auto& n : script.onPrepare) Deliver(client(), n);
        return 0;
    }

    status_t start() override {
        Record("start", mId);
        VideoScript script;
        {
            std::lock_guard<std::mutex> g(mLock);
            script = mScript;
            if (script.startStatus != 0) return script.startStatus;
            // A start while already playing keeps the old start time, so the position does not
            // jump back, but the onStart notifications are sent again.
            if (!mPlaying) {
                mPlaying = true;
                mStartedAt = S().now();
            }
        }
        for (const auto& n : script.onStart) Deliver(client(), n);
        return 0;
    }

    status_t stop() override {
        Record("stop", mId);
        freeze();
        return 0;
    }

    status_t pause() override {
        Record("pause", mId);
        freeze();
        return 0;
    }

    status_t reset() override {
        Record("reset", mId);
        std::lock_guard<std::mutex> g(mLock);
        mPlaying = false;
        mPlayedMs = 0;
        mHasSource = false;
        closeFdLocked();
        return 0;
    }

    status_t getCurrentPosition(int* msec) override {
        Record("getCurrentPosition", mId);
        // Notifications are collected under the lock and sent after it is released, since the
        // client may query this player again while handling them.
        std::vector<Notification> due;
        int position;
        status_t status;
        {
            std::lock_guard<std::mutex> g(mLock);
            status = mScript.positionStatus;
            position = positionLocked();
            // With the default 10000 ms duration the end is 9960, so a query after 12000 ms of
            // play sees 9960 and reports completion. A stream without a duration never completes.
            if (mScript.durationMs >= 0 && position >= endLocked() && !mCompleted) {
                // Set before delivery, so a position query made from inside the handler does not
                // report completion a second time.
                mCompleted = true;
                due.push_back({2, 0});
            }
            // The position is capped at the end, so with a known duration a failAtMs beyond that
            // end is never reached. If both events fall due in one query, completion is sent
            // first.
            if (mScript.failAtMs >= 0 && position >= mScript.failAtMs && !mFailed) {
                mFailed = true;
                due.push_back({100, 1});
            }
        }
        for (const auto& n : due) Deliver(client(), n);
        // Due notifications go out even when the query itself is scripted to fail; msec is then
        // left as it was.
        if (status != 0) return status;
        *msec = position;
        return 0;
    }

    status_t getDuration(int* msec) override {
        Record("getDuration", mId);
        std::lock_guard<std::mutex> g(mLock);
        if (mScript.positionStatus != 0) return mScript.positionStatus;
        *msec = mScript.durationMs;
        return 0;
    }

    sp<IMediaPlayerClient> client() {
        std::lock_guard<std::mutex> g(mLock);
        return mClient;
    }

private:
    // An explicit last frame wins. Otherwise 10000 gives 9960, while a clip of 40 ms or less ends
    // at its full duration, so the result does not go negative.
    int endLocked() const {
        if (mScript.lastFrameMs >= 0) return mScript.lastFrameMs;
        return mScript.durationMs > 40 ? mScript.durationMs - 40 : mScript.durationMs;
    }

    // Adds the time since the last start to what was played before. Started at clock 1000 and
    // paused at 3500 leaves 2500; started again at 9000, a query at 9500 gives 3000. The clock
    // runs with mLock held, so it must not call into the same player.
    int positionLocked() const {
        int64_t played = mPlayedMs;
        if (mPlaying) played += S().now() - mStartedAt;
        if (mScript.durationMs >= 0 && played > endLocked()) played = endLocked();
        return static_cast<int>(played);
    }

    void freeze() {
        std::lock_guard<std::mutex> g(mLock);
        if (!mPlaying) return;
        // Must come before mPlaying is cleared, because positionLocked counts the current stretch
        // only while playing.
        mPlayedMs = positionLocked();
        mPlaying = false;
    }

    void closeFd() {
        std::lock_guard<std::mutex> g(mLock);
        closeFdLocked();
    }

    // Needs mLock held. Does nothing without an open descriptor, so disconnect, reset and the
    // destructor can follow one another without lowering the count twice.
    void closeFdLocked() {
        if (mFd < 0) return;
        close(mFd);
        mFd = -1;
        std::lock_guard<std::mutex> s(S().lock);
        --S().openFds;
    }

    const int mId;
    std::mutex mLock;
    sp<IMediaPlayerClient> mClient;
    VideoScript mScript;
    bool mHasSource = false;
    bool mPlaying = false;
    bool mCompleted = false;
    bool mFailed = false;
    int64_t mStartedAt = 0;
    int64_t mPlayedMs = 0;
    int mFd = -1;
};

class FakeService : public android::BnMediaPlayerService {
public:
    sp<android::IMediaPlayer> create(const sp<IMediaPlayerClient>& client, int audioSessionId,
                                     const android::content::AttributionSourceState&) override {
        int id;
        bool fails;
        {
            std::lock_guard<std::mutex> g(S().lock);
            fails = S().createFails;
            // A refused create is logged as player 0 and uses up no number, so the next player
            // created still gets the next id in sequence.
            id = fails ? 0 : ++S().players;
        }
        Record("create", id, {audioSessionId});
        if (fails) return nullptr;
        sp<FakePlayer> player = new FakePlayer(id, client);
        std::lock_guard<std::mutex> g(S().lock);
        S().live.push_back(player);
        return player;
    }
};

}  // namespace

void FakeMediaPlayerService::Publish() {
    sp<android::hardware::BinderDomain> domain = android::hardware::BinderDomain::create("mediaserver");
    sp<android::IBinder> service = new FakeService;
    {
        // The scope covers the registration alone, so it is made from the new domain while the
        // rest runs in the caller's.
        android::hardware::BinderDomain::Scope scope(domain);
        android::defaultServiceManager()->addService(android::String16("media.player"), service);
    }
    std::lock_guard<std::mutex> g(S().lock);
    S().domain = domain;
    S().service = service;
}

void FakeMediaPlayerService::Kill() {
    sp<android::hardware::BinderDomain> domain;
    {
        std::lock_guard<std::mutex> g(S().lock);
        domain = S().domain;
    }
    // Called on a copy, outside the lock, so anything the death sets off can still reach the
    // shared state.
    if (domain != nullptr) domain->kill();
}

// The domain and service stay published, and openFds is kept because players that are still alive
// will lower it as they close. Numbering restarts at 1.
void FakeMediaPlayerService::Reset() {
    std::lock_guard<std::mutex> g(S().lock);
    S().calls.clear();
    S().scripts.clear();
    S().delivery = Delivery::InCall;
    S().now = SteadyNowMs;
    S().createFails = false;
    S().players = 0;
    S().live.clear();
}

// Replaces any script for the same line. Players that already have a data source keep the copy
// they took.
void FakeMediaPlayerService::SetScript(const std::string& firstLine, const VideoScript& script) {
    std::lock_guard<std::mutex> g(S().lock);
    S().scripts[firstLine] = script;
}

void FakeMediaPlayerService::SetDelivery(Delivery delivery) {
    std::lock_guard<std::mutex> g(S().lock);
    S().delivery = delivery;
}

void FakeMediaPlayerService::SetClock(std::function<int64_t()> nowMs) {
    std::lock_guard<std::mutex> g(S().lock);
    // An empty function restores the steady clock, so now can be called without a check.
    S().now = nowMs ? std::move(nowMs) : SteadyNowMs;
}

void FakeMediaPlayerService::SetCreateFails(bool fails) {
    std::lock_guard<std::mutex> g(S().lock);
    S().createFails = fails;
}

void FakeMediaPlayerService::Notify(const Notification& n) {
    sp<FakePlayer> newest;
    {
        std::lock_guard<std::mutex> g(S().lock);
        // Searches from the newest and skips players already destroyed. The reference is held
        // outside the block, so if it is the last one, the destructor runs after the shared lock
        // is released, which it needs.
        for (auto it = S().live.rbegin(); it != S().live.rend() && newest == nullptr; ++it)
            newest = it->promote();
    }
    if (newest != nullptr) Deliver(newest->client(), n);
}

std::vector<MediaCall> FakeMediaPlayerService::Calls() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().calls;
}

std::vector<std::string> FakeMediaPlayerService::CallNames() {
    std::vector<std::string> names;
    for (const auto& c : Calls()) names.push_back(c.op);
    return names;
}

int FakeMediaPlayerService::OpenDescriptors() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().openFds;
}

}  // namespace yqmedia
