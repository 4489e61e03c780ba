// Physical ranges that clients may name: frames the video output reads and capture targets the
// 2-D engine writes must lie inside one of them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace yqgraphics {

// The property that lists the ranges, as "base+size" entries separated by commas (each number
// decimal or 0x-hex), e.g. "0x30000000+0x10000000". Unset or empty: no client range is allowed.
extern const char* const kPhysRangesProperty;

// Parses a list; malformed entries are skipped.
std::vector<std::pair<uint64_t, uint64_t>> ParsePhysRanges(const std::string& text);
// True when [phys, phys + size) lies inside one listed range (size 0 is never allowed).
bool PhysRangeAllowed(uint32_t phys, uint64_t size);
// The log line for a refused range: the address, its size, and the setting that would admit it
// with its present value.
std::string PhysRangeRefusal(const char* what, uint32_t phys, uint64_t size);

}  // namespace yqgraphics
