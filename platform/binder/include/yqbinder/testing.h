// Test seams of the host's libbinder.
#pragma once

#include <chrono>
#include <functional>

namespace yqbinder {

// The pause between the lookups of a waiting getService (a real sleep by default). A test may
// register the awaited service from inside it.
void setServiceWaitSleep(std::function<void(std::chrono::milliseconds)> sleep);

}  // namespace yqbinder
