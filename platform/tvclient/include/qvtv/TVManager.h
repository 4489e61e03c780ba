// TV middleware client library (libqvtvclient): the process-wide TV manager and its audio
// manager. Host stand-in: the audio manager keeps volumes in memory and records every call
// (see qvtv/testing.h).
#pragma once

#include <utils/Mutex.h>
#include <utils/RefBase.h>

#include <cstdint>

namespace qvtv {

// Connection to the TV middleware service.
class TVClient : public android::RefBase {
public:
    TVClient();
    ~TVClient() override;
};

class AudioManager : public android::RefBase {
public:
    int32_t getVolume(int32_t audioId);
    int32_t setVolume(int32_t audioId, int32_t volume);
    // Applies the volumes set so far to the sound path.
    int32_t apply(int32_t a, int32_t b, int32_t c);
};

class ITVManager {
public:
    virtual ~ITVManager() = default;
    // The audio manager, or null when the middleware offers none.
    virtual android::sp<AudioManager> getAudioManager() = 0;
};

class QvTVManager : public ITVManager {
public:
    QvTVManager();
    ~QvTVManager() override;
    android::sp<AudioManager> getAudioManager() override;

private:
    android::sp<TVClient> mClient;
    android::sp<AudioManager> mAudio;
};

// The process-wide manager, created by the first user under the lock.
struct TVCreator {
    static ITVManager* mITVManager;
    static android::Mutex mITVManagerLock;
};

}  // namespace qvtv
