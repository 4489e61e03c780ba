/*
 * Keeps audio volumes and a call log in memory behind the TV manager classes. Calls on the audio
 * manager are recorded and then act on one shared state, which the test functions read and change
 * directly. That state has its own lock, apart from the one that guards the process-wide manager
 * pointer.
 */
#include <qvtv/TVManager.h>
#include <qvtv/testing.h>

#include <map>
#include <mutex>

namespace {

struct State {
    std::mutex lock;
    std::vector<qvtvfake::AudioCall> calls;
    std::map<int32_t, int32_t> volumes;
    bool audioAvailable = true;
    int managers = 0;
};

State& S() {
    // Allocated once and not destroyed, so it can still be used while other static objects are
    // being torn down at exit.
    static State* s = new State;
    return *s;
}

void record(const char* op, int32_t a, int32_t b, int32_t c) {
    // The lock is released on return, and callers take it again for the volumes. Calling this with
    // the lock held would deadlock, as the mutex is not recursive.
    std::lock_guard<std::mutex> g(S().lock);
    S().calls.push_back({op, a, b, c});
}

}  // namespace

namespace qvtv {

ITVManager* TVCreator::mITVManager = nullptr;
android::Mutex TVCreator::mITVManagerLock;

TVClient::TVClient() = default;
TVClient::~TVClient() = default;

int32_t AudioManager::getVolume(int32_t audioId) {
    record("getVolume", audioId, 0, 0);
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().volumes.find(audioId);
    // An id that was not set reads as 25, and the lookup adds no entry for it.
    return it == S().volumes.end() ? 25 : it->second;
}

int32_t AudioManager::setVolume(int32_t audioId, int32_t volume) {
    record("setVolume", audioId, volume, 0);
    std::lock_guard<std::mutex> g(S().lock);
    S().volumes[audioId] = volume;
    return 0;
}

int32_t AudioManager::apply(int32_t a, int32_t b, int32_t c) {
    record("apply", a, b, c);
    return 0;
}

QvTVManager::QvTVManager() : mClient(new TVClient) {
    std::lock_guard<std::mutex> g(S().lock);
    ++S().managers;
    // Availability is read once, at construction. A later change does not affect this manager,
    // whose mAudio stays null or set as it was.
    if (S().audioAvailable) mAudio = new AudioManager;
}

QvTVManager::~QvTVManager() = default;

android::sp<AudioManager> QvTVManager::getAudioManager() { return mAudio; }

}  // namespace qvtv

namespace qvtvfake {

void Reset() {
    {
        // The inner block releases the manager lock before the state lock is taken, so the two are
        // not held together here.
        android::Mutex::Autolock l(qvtv::TVCreator::mITVManagerLock);
        delete qvtv::TVCreator::mITVManager;
        qvtv::TVCreator::mITVManager = nullptr;
    }
    std::lock_guard<std::mutex> g(S().lock);
    S().calls.clear();
    S().volumes.clear();
    S().audioAvailable = true;
    // The count restarts after the old manager is gone, so it covers only managers created since
    // the reset.
    S().managers = 0;
}

std::vector<AudioCall> AudioCalls() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().calls;
}

int32_t Volume(int32_t audioId) {
    // Unlike AudioManager::getVolume, this adds nothing to the call log, so a test can look
    // without disturbing it.
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().volumes.find(audioId);
    return it == S().volumes.end() ? 25 : it->second;
}

void SetVolume(int32_t audioId, int32_t volume) {
    std::lock_guard<std::mutex> g(S().lock);
    S().volumes[audioId] = volume;
}

void SetAudioManagerAvailable(bool available) {
    std::lock_guard<std::mutex> g(S().lock);
    S().audioAvailable = available;
}

int ManagersCreated() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().managers;
}

}  // namespace qvtvfake
