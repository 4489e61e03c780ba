// Per-thread binder state: who is calling.
#pragma once

#include <sys/types.h>

namespace android {
namespace hardware {

class IPCThreadState {
public:
    static IPCThreadState* self();

    // The process id of the domain whose call this thread is running; its own one otherwise.
    pid_t getCallingPid() const;
    // The user of that domain, likewise.
    uid_t getCallingUid() const;

    // Joins the calling thread to its domain's pool until the domain goes (used by hosts).
    void joinThreadPool(bool isMain = true);
    void flushCommands() {}

private:
    IPCThreadState() = default;
};

}  // namespace hardware
}  // namespace android
