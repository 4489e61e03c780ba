// The process-wide system property store behind property_get / property_set.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace yqplatform {

// Environment variable naming a file of initial "key=value" lines, read on first use.
constexpr const char* kPropertyFileEnv = "YQ_PROPERTY_FILE";

// Removes every property (tests call this between cases).
void ResetProperties();
// Sets a property without the size checks of property_set.
void SetPropertyForTest(const std::string& key, const std::string& value);
// The value of a property, or `fallback` when it is unset.
std::string GetPropertyValue(const std::string& key, const std::string& fallback = "");
bool HasProperty(const std::string& key);
// Every property, in key order.
std::map<std::string, std::string> SnapshotProperties();
// Loads "key=value" lines (blank lines and '#' comments skipped); false when unreadable.
bool LoadPropertyFile(const std::string& path);

// The successful property_set calls since the last reset, in order (tests assert write
// sequences). Writes are recorded only once asked for: by ResetProperties, ClearPropertyWrites
// or RecordPropertyWrites(true); a program that never asks records nothing. The log keeps the
// newest kMaxPropertyWrites writes.
struct PropertyWrite {
    std::string key;
    std::string value;
};
constexpr size_t kMaxPropertyWrites = 4096;
std::vector<PropertyWrite> PropertyWrites();
void ClearPropertyWrites();
void RecordPropertyWrites(bool on);

// Runs before every property_get of a key, outside the store's lock, so a test can change
// properties as the program polls them (after the n-th read, at a simulated time, ...).
// ResetProperties removes it.
using PropertyReadHook = std::function<void(const std::string& key)>;
void SetPropertyReadHook(PropertyReadHook hook);

}  // namespace yqplatform
