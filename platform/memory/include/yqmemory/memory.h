// Host options and test seams of the memory mapping (libhidlmemory).
#pragma once

#include <cstddef>
#include <cstdint>

namespace yqmemory {

// On the 32-bit target every address fits a 32-bit word and several records store mapped
// addresses in one. While this option is on, mapMemory places its mappings below 4 GiB
// (MAP_32BIT where the host has it) and fails, with an error in the log, when a mapping would
// lie higher. Off by default.
void setMapBelow4GiB(bool on);
bool mapBelow4GiB();

// Whether the `length` bytes at `p` lie wholly below 4 GiB.
bool fitsIn32Bits(const void* p, size_t length = 1);

namespace testing {

// The next `count` mapMemory calls fail (give null) without mapping anything.
void failNextMappings(int count = 1);
// The next `count` mappings succeed but their getPointer() gives null.
void nullPointerForNextMappings(int count = 1);
// Mappings made so far and mappings still alive (IMemory objects not yet destroyed).
int mappingsMade();
int liveMappings();
// Clears the scripts above and the count of mappings made.
void resetMappings();

}  // namespace testing
}  // namespace yqmemory
