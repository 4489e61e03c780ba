// The process-wide system property store behind property_get / property_set.
#pragma once

#include <map>
#include <string>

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

}  // namespace yqplatform
