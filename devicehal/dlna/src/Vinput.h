// The virtual input device: a path that the client names is accepted only when it resolves
// below the device folder and is a character device; values reach it through one ioctl.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace yqdlna {

// Where input devices may live (under the path root): anywhere below it, as vendors place
// virtual input nodes outside /dev/input (e.g. /dev/vinput).
constexpr const char* kDeviceDir = "/dev";
// The request that carries the values: four int32 {a, b, 0, 0}.
constexpr unsigned long kVinputRequest = 0x40046901;

// Resolves and checks the path and opens it read-only: the descriptor, or -1 (logged) when the
// path does not resolve, lies outside the device folder, is not a character device (before and
// after the open) or does not open.
int OpenInputDevice(const std::string& path);
// Sends {a, b, 0, 0} to the device: the ioctl's result, -1 for a negative descriptor.
int ReportInput(int fd, int32_t a, int32_t b);

// Test seams: what counts as an input device (default: a character device), and the ioctl
// (default: the system's). Null restores the default.
void SetInputDeviceCheckForTest(std::function<bool(const struct stat&)> check);
void SetInputIoctlForTest(std::function<int(int fd, unsigned long request, void* arg)> ioctl);

}  // namespace yqdlna
