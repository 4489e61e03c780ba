// Control of the test DTV plug-in: a test finds it in the loaded library with
// dlsym(handle, "dtvtest_Control"). Each loaded copy of the library has its own state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DtvTestPluginControl {
    // Everything back to its start: range 0x100-0x1FF, no scripts, no records.
    void (*reset)();
    void (*setRange)(int32_t lowest, int32_t highest);
    // The reply a command gets (default: int32 0, then the command id).
    void (*setReply)(int32_t cmd, const std::vector<int32_t>& values);
    // While running `cmd`, report `msg` (ext = 1, 2, 3) with a request holding `values`.
    void (*notifyOnInvoke)(int32_t cmd, int32_t msg, const std::vector<int32_t>& values);
    // Reports an event from a thread of the plug-in's own and waits for it; the host's
    // result, and the reply bytes the clients gave.
    int32_t (*notifyFromThread)(int32_t msg, int32_t ext1, int32_t ext2, int32_t ext3,
                                const std::vector<int32_t>* values, std::vector<uint8_t>* reply);
    // Each routed request, as the int32 values from the command id to the end.
    std::vector<std::vector<int32_t>> (*requests)();
    // The reply bytes of the last notification raised inside invoke.
    std::vector<uint8_t> (*lastInvokeNotifyReply)();
    // Live instances, and whether the host has handed its callback over.
    int (*instances)();
    bool (*hasCallback)();
    void (*setCreateFails)(bool fails);
};
