// A scriptable media player service ("media.player") for host runs and tests. It serves from
// its own binder domain, plays on the clock it is given, logs every call with its arguments,
// and notifies its clients as the script says.
#pragma once

#include <media/IMediaPlayerService.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace yqmedia {

// How notifications reach the client.
enum class Delivery {
    InCall,     // before the call that causes them answers (the client has handled them)
    OneWay,     // one-way from inside the call, as the platform's service sends them
    OwnThread,  // one-way from the service's own thread, after the call answered
};

struct Notification {
    int msg;
    int ext1;
    int ext2 = 0;
};

// What a video file does when played; chosen by the file's first line (test video files hold
// a name there rather than media).
struct VideoScript {
    int durationMs = 10000;  // -1: the stream has no duration
    // Where playback ends and completion is reported: the last frame, 40 ms before the
    // duration unless set (position stays there once reached).
    int lastFrameMs = -1;
    android::status_t setDataSourceStatus = 0;
    android::status_t prepareStatus = 0;
    android::status_t startStatus = 0;
    android::status_t positionStatus = 0;  // non-zero: position queries fail
    std::vector<Notification> onPrepare = {{1, 0}};         // after prepareAsync
    std::vector<Notification> onStart = {{200, 3}};         // after start
    int failAtMs = -1;  // at this position the player reports an error (100, 1)
};

struct MediaCall {
    std::string op;          // "create", "setDataSource", "setVideoSurfaceTexture", ...
    std::string file;        // setDataSource: the first line of the file behind the descriptor
    std::vector<int64_t> args;
    int player = 0;          // which player (1 for the first one created)
};

class FakeMediaPlayerService {
public:
    // Publishes "media.player" from a new binder domain.
    static void Publish();
    // Kills the service's domain (its clients see it die).
    static void Kill();
    // Forgets players, scripts, calls and settings.
    static void Reset();

    static void SetScript(const std::string& firstLine, const VideoScript& script);
    static void SetDelivery(Delivery delivery);
    // The clock the players play on (milliseconds); the steady clock by default.
    static void SetClock(std::function<int64_t()> nowMs);
    // create answers no player while set.
    static void SetCreateFails(bool fails);
    // Sends a notification to the newest player's client now.
    static void Notify(const Notification& n);

    static std::vector<MediaCall> Calls();
    static std::vector<std::string> CallNames();
    // Descriptors the service still holds open (one per player with a data source).
    static int OpenDescriptors();
};

}  // namespace yqmedia
