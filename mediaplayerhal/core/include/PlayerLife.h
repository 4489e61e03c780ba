// What of the player service has begun in this process and not yet ended: players, their
// message loops and their command workers. A message loop or a worker can hold a player's last
// reference and end the player on its own thread after the client let go, so the end of a
// player is not the end of the call that dropped it; a test waits here until nothing is left.
#pragma once

#include <chrono>
#include <cstdint>

namespace android {

class PlayerLife {
public:
    static void Begin();
    static void End();
    static int32_t Unfinished();
    // Waits until everything that began has ended; false if it did not within limit.
    static bool WaitForNoneForTest(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Begins when the object holding it is made and ends when it is gone: declared first, it
    // is the last member to go.
    struct Mark {
        Mark() { Begin(); }
        ~Mark() { End(); }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
    };
};

}  // namespace android
