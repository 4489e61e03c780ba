// Per-thread binder state: who is calling.
#pragma once

#include <utils/Errors.h>

#include <sys/types.h>

namespace android {

class IPCThreadState {
public:
    static IPCThreadState* self();

    // The process id and user of the domain whose call this thread runs; else its own.
    pid_t getCallingPid() const;
    uid_t getCallingUid() const;

    // Joins the calling thread to its domain's pool until the domain dies.
    void joinThreadPool(bool isMain = true);
    void flushCommands() {}

private:
    IPCThreadState() = default;
};

}  // namespace android
