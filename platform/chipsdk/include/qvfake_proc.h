// Test control of the SDK's module registry and proc framework stand-ins. Calls are recorded
// under their C names: handle = module id; text = the name, or "dir/entry" for entries. Make
// the n-th add fail with lqfake::Fail("QV_PROC_AddEntry", code, 1, n - 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_proc.h"

namespace qvfake {

bool ModuleRegistered(uint32_t moduleId);
size_t ModuleCount();

bool ProcDirExists(const std::string& dir);
size_t ProcEntryCount();
bool ProcEntryExists(const std::string& dir, const std::string& entry);
// The private data the entry was added with (null when there is none).
void* ProcEntryPrivate(const std::string& dir, const std::string& entry);

// Reads the entry's page as the SDK does: its show function with a zeroed page of `capacity`
// bytes. Answers the page; *status gets the function's result (-1 without the entry or its
// function). Callable from any thread.
std::vector<uint8_t> ReadProcPage(const std::string& dir, const std::string& entry, uint32_t capacity,
                                  int32_t* status);
// A page read into a page of exactly `capacity` bytes that starts with `used` bytes already
// taken, followed by guard bytes: what the show function left in the page's used count, the
// text up to it, and whether it wrote past the page or counted more than it holds.
struct ProcPageRead {
    int32_t status = -1;            // the show function's result; -1 without the entry or function
    uint32_t used = 0;              // the page's used count afterwards
    std::string text;               // the page's bytes up to min(used, capacity)
    bool overrun = false;           // a byte past the page changed, or used > capacity
};
ProcPageRead ReadProcPageChecked(const std::string& dir, const std::string& entry, uint32_t capacity,
                                 uint32_t used = 0);

// Runs a command on the entry (its command function) with the given arguments.
std::vector<uint8_t> RunProcCommand(const std::string& dir, const std::string& entry,
                                    const std::vector<std::string>& argv, uint32_t capacity, int32_t* status);

}  // namespace qvfake
