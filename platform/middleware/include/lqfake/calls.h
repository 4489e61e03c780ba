// Test control of the middleware and device library stand-ins: the call log, failure
// injection, hooks that run inside a call, and delivery modes for callbacks.
//
// Every stand-in function (LQ_SVR_PLAYER_*, LQ_SVR_SO_*, LQ_SO_SUBTITLE_ASS_*, LQ_CHARSET_*,
// the charset table's operations and every device table operation) records one Call under its
// own name: the C name for functions ("LQ_SVR_PLAYER_Play"), "charset_create" /
// "charset_destroy" / "charset_identify" / "charset_convert" for the charset table, and the
// table member's name for device operations ("vout_open_channel", "av_register_audiolib").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lqfake {

struct Call {
    std::string fn;
    uint32_t handle = 0;            // player, subtitle output, window, AV or track handle; 0 if none
    std::vector<int64_t> args;      // scalar arguments after the handle, in order (see README)
    std::vector<uint8_t> bytes;     // copy of the record or value the call passed in
    std::string text;               // string argument (library name, URL, header text)
    void* arg = nullptr;            // the caller's pointer argument (valid only inside a hook)
    std::thread::id thread;
    uint64_t seq = 0;               // global order of calls
};

// How a callback that the stand-ins raise reaches the registrant.
enum class Delivery {
    Async,   // on the stand-in's own callback thread (the player's event thread, the SO thread...)
    InCall,  // synchronously, on the thread of the call that caused it, before the call returns
    Never,   // dropped
};

// Clears every stand-in: players, described files, scripts, faults, hooks, the call log, the
// simulated clock, the device tables and their state, the subtitle output and the charset
// manager. Waits for callback threads to go idle first. Call it in SetUp and TearDown.
void Reset();

// ---- call log
std::vector<Call> Calls();
std::vector<Call> Calls(const std::string& fn);
// Calls of fn whose first scalar argument is key (invoke command, parameter id, ...).
std::vector<Call> Calls(const std::string& fn, int64_t key);
size_t Count(const std::string& fn);
size_t Count(const std::string& fn, int64_t key);
// The names of all calls, in order (handy for asserting call order).
std::vector<std::string> CallNames();
void ClearCalls();

// ---- failure injection
// Makes fn answer code (without doing anything else) `times` times (-1: always) after letting
// `skip` matching calls through.
void Fail(const std::string& fn, int32_t code, int times = -1, int skip = 0);
// Same, only for calls whose first scalar argument is key (an invoke command, a parameter id).
void FailKey(const std::string& fn, int64_t key, int32_t code, int times = -1, int skip = 0);
void ClearFaults();

// ---- hooks
// Runs inside the call on the caller's thread, after the call is recorded and before its
// default behaviour, with no stand-in lock held (a hook may call back into the HAL or into the
// stand-ins). Answering a value makes the call return it and skips the default behaviour.
using Hook = std::function<std::optional<int32_t>(const Call& call)>;
void OnCall(const std::string& fn, Hook hook);
void OnCallKey(const std::string& fn, int64_t key, Hook hook);
void ClearHooks();

}  // namespace lqfake
