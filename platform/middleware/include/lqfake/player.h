// Test control of the player middleware stand-in (liblq_player).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lq_svr_player.h"
#include "lqfake/calls.h"

namespace lqfake {

// A media file as the middleware would find it.
struct FileDesc {
    struct Program {
        LQ_FORMAT_PROGRAM_INFO_S info{};      // names; counts and pointers are filled from below
        std::vector<LQ_FORMAT_VID_INFO_S> video;
        std::vector<LQ_FORMAT_AUD_INFO_S> audio;
        std::vector<LQ_FORMAT_SUB_INFO_S> subtitle;
    };
    struct Metadata {
        std::string key;
        uint32_t type = LQ_SVR_PLAYERKVP_STRING;  // 2 int32, 3 int64, 5 string
        std::string text;                          // string value (any bytes)
        int64_t value = 0;                         // numeric value
    };
    LQ_FORMAT_FILE_INFO_S info{};              // program count and pointer are filled from below
    std::vector<Program> programs;
    std::vector<Metadata> metadata;
    // Stream selection after SetMedia; 0xFFFF fields are replaced by 0 when the program has such
    // a stream (unless keepNone).
    lqSVR_PLAYER_STREAMID_S streams{0, 0, 0, LQ_SVR_PLAYER_STREAM_NONE};
    bool keepNone = false;
    bool seekable = true;
    // Frames of the thumbnail command (7): width, height, 4 bytes a pixel.
    int32_t thumbWidth = 64;
    int32_t thumbHeight = 36;
    // Line size in bytes of those frames (0: width x 4) and the word the middleware hands on
    // with each frame. The pixel bytes are i % 256 over line size x height.
    int32_t thumbLineSize = 0;
    int32_t thumbExtra = 0;
};

// Small builders for tests.
LQ_FORMAT_VID_INFO_S MakeVideo(uint32_t index, uint32_t format, uint16_t width, uint16_t height,
                               uint32_t pid = 0);
LQ_FORMAT_AUD_INFO_S MakeAudio(uint32_t index, uint32_t format, const std::string& language = "",
                               int32_t companion = -1, uint32_t pid = 0);
LQ_FORMAT_SUB_INFO_S MakeSubtitle(uint32_t index, uint32_t format, const std::string& language = "",
                                  uint32_t pid = 0);
// One program with one H.264 1920x1080 video and one AAC audio stream; duration in ms.
FileDesc SimpleFile(int64_t durationMs = 10000, const std::string& demuxer = "mov,mp4,m4a");

// SetMedia with a URL that begins with prefix plays this file; the longest prefix wins. A URL
// that matches nothing plays the default file (SimpleFile() unless replaced).
void DescribeFile(const std::string& urlPrefix, const FileDesc& file);
void SetDefaultFile(const FileDesc& file);

// ---- players
std::vector<uint32_t> Players();                  // live handles, in creation order
uint32_t LastPlayer();                            // 0 when none was created since Reset
bool IsAlive(uint32_t handle);
LQ_SVR_PLAYER_STATE_E State(uint32_t handle);
int64_t Position(uint32_t handle);
std::string MediaUrl(uint32_t handle);            // URL of the last SetMedia(1)
lqSVR_PLAYER_PARAM_S CreateParam(uint32_t handle);
lqSVR_VSINK_S* VideoSink(uint32_t handle);        // last one handed over (parameter 7 or create)
LQ_SVR_PLAYER_EVENT_FN Callback(uint32_t handle);
uint32_t SoHandle(uint32_t handle);               // subtitle output handle of the player
std::vector<std::string> RegisteredPlugins();     // demuxer plug-ins registered and loaded
int32_t InitCount();                              // LQ_SVR_PLAYER_Init minus Deinit

// ---- events
// Delivery of the events the stand-in raises by itself (state changes, end of stream, seeks,
// stream-id changes, progress): for all events, or for one event id (overrides the former).
void SetEventDelivery(Delivery delivery);
void SetEventDelivery(int32_t event, Delivery delivery);
// Raises an event for a player now: Async posts it to the player's event thread (in order with
// the others), InCall runs the callback on the calling thread. The data is copied.
void RaiseEvent(uint32_t handle, int32_t event, const void* data = nullptr, size_t length = 0,
                Delivery delivery = Delivery::Async);
void RaiseStateEvent(uint32_t handle, LQ_SVR_PLAYER_STATE_E state, Delivery delivery = Delivery::Async);
// Waits until no event of any player is queued or running; false on time-out (real time).
bool WaitEventsIdle(int timeoutMs = 5000);
// Number of event callbacks run so far (all players).
uint64_t DeliveredEvents();

// ---- simulated clock
// Advances playback of every playing player by ms (forward and backward trick play scale it
// by speed / 1024): positions move, progress events (3) are raised when the percentage changes,
// scheduled subtitles are drawn and cleared, and a player that reaches its duration raises end
// of stream (2) and stops; backward play that reaches 0 raises start of file (1) with 4.
void AdvanceClock(int64_t ms);
int64_t Now();

// ---- invoke commands
// Replaces the default behaviour of a command (all players). The default stores int32/int64
// payloads per player; 17/18 and 22/23 keep the buffer configuration and maximum; 42 answers
// the file's seekable flag; 6 hands out the file's metadata (malloc'd array); 7/8 a thumbnail.
void OnInvoke(uint32_t cmd, std::function<int32_t(uint32_t handle, void* arg)> handler);
// Last value stored by an int32 or int64 command for a player (fallback when never set).
int64_t InvokeValue(uint32_t handle, uint32_t cmd, int64_t fallback = -1);
// Size of the payload the call log copies for a command (int32 commands are 4 by default).
void SetInvokePayloadSize(uint32_t cmd, size_t size);
// Parameter values a player answers (window, AV, SO and track handles have non-zero defaults).
void SetParamValue(uint32_t handle, uint32_t attr, uint32_t value);

}  // namespace lqfake
