/*
 * Keeps an in-memory table of string properties behind one mutex and serves it through both a C++
 * test interface and the C property calls. The table is filled lazily from the file named by an
 * environment variable, before the first access that needs its values. Typed C getters go through
 * property_get, so they share its read hook, its default handling and its length limit. Only
 * property_set adds to the write log; values put in by the test functions or from a file do not
 * appear there.
 */
#include <cutils/properties.h>
#include <yqplatform/properties.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>

namespace yqplatform {
namespace {

struct Store {
    std::mutex lock;
    std::map<std::string, std::string> values;
    std::deque<PropertyWrite> writes;  // the newest kMaxPropertyWrites
    bool recording = false;
    // Shared so that a reader can keep the hook alive while it runs unlocked, even if another
    // thread replaces it.
    std::shared_ptr<PropertyReadHook> readHook;
    bool loaded = false;
};

Store& store() {
    static Store* s = new Store;  // never destroyed: used from threads that outlive statics
    return *s;
}

// Called with the lock held.
void loadInitialLocked(Store& s) {
    // The flag is set before the file is opened, so a missing or unreadable file is not tried
    // again.
    if (s.loaded) return;
    s.loaded = true;
    const char* file = getenv(kPropertyFileEnv);
    if (file == nullptr || *file == '\0') return;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first '=' splits the line, so "a=b=c" stores "b=c" under "a"; spaces are kept, and a
        // later duplicate key wins.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        s.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

}  // namespace

void ResetProperties() {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    s.values.clear();
    s.writes.clear();
    s.recording = true;
    s.readHook.reset();
    // Marks the initial file as already handled; otherwise the next access would load it into the
    // emptied table.
    s.loaded = true;
}

std::vector<PropertyWrite> PropertyWrites() {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    return std::vector<PropertyWrite>(s.writes.begin(), s.writes.end());
}

void ClearPropertyWrites() {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    s.writes.clear();
    s.recording = true;
}

void RecordPropertyWrites(bool on) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    s.recording = on;
    if (!on) s.writes.clear();
}

void SetPropertyReadHook(PropertyReadHook hook) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    if (hook) {
        s.readHook = std::make_shared<PropertyReadHook>(std::move(hook));
    } else {
        s.readHook.reset();
    }
}

void SetPropertyForTest(const std::string& key, const std::string& value) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    loadInitialLocked(s);
    s.values[key] = value;
}

std::string GetPropertyValue(const std::string& key, const std::string& fallback) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    loadInitialLocked(s);
    auto it = s.values.find(key);
    return it == s.values.end() ? fallback : it->second;
}

bool HasProperty(const std::string& key) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    loadInitialLocked(s);
    return s.values.count(key) != 0;
}

std::map<std::string, std::string> SnapshotProperties() {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    loadInitialLocked(s);
    return s.values;
}

bool LoadPropertyFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Takes the lock once per line, so other threads can see a partly loaded file. The first
        // call also loads the initial file, whose values these lines then override.
        SetPropertyForTest(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

}  // namespace yqplatform

extern "C" {

int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) return -1;
    std::string v;
    bool found = false;
    if (key != nullptr) {
        auto& s = yqplatform::store();
        std::shared_ptr<yqplatform::PropertyReadHook> hook;
        {
            std::lock_guard<std::mutex> g(s.lock);
            hook = s.readHook;
        }
        // Runs without the lock because the mutex is not recursive: a hook that sets a property
        // would otherwise deadlock. The lookup comes afterwards, so it sees what the hook changed.
        if (hook) (*hook)(key);
        std::lock_guard<std::mutex> g(s.lock);
        yqplatform::loadInitialLocked(s);
        auto it = s.values.find(key);
        // An empty value counts as unset here and yields the default, although HasProperty still
        // reports the key.
        if (it != s.values.end() && !it->second.empty()) {
            v = it->second;
            found = true;
        }
    }
    if (!found) {
        if (default_value == nullptr) {
            value[0] = '\0';
            return 0;
        }
        v = default_value;
    }
    size_t len = v.size();
    // Longer values, possible through SetPropertyForTest or a default, are cut to leave room for
    // the terminating zero; the result is the cut length.
    if (len > PROPERTY_VALUE_MAX - 1) len = PROPERTY_VALUE_MAX - 1;
    memcpy(value, v.data(), len);
    value[len] = '\0';
    return static_cast<int>(len);
}

int property_set(const char* key, const char* value) {
    if (key == nullptr || *key == '\0') return -EINVAL;
    if (value == nullptr) value = "";
    if (strlen(value) >= PROPERTY_VALUE_MAX) return -EINVAL;
    auto& s = yqplatform::store();
    std::lock_guard<std::mutex> g(s.lock);
    yqplatform::loadInitialLocked(s);
    s.values[key] = value;
    if (s.recording) {
        if (s.writes.size() == yqplatform::kMaxPropertyWrites) s.writes.pop_front();
        s.writes.push_back({key, value});
    }
    return 0;
}

int8_t property_get_bool(const char* key, int8_t default_value) {
    char buf[PROPERTY_VALUE_MAX];
    if (key == nullptr) return default_value;
    // The empty default gives length 0 for an unset key, which falls through to default_value, as
    // does unrecognised text such as "TRUE" or "2".
    int len = property_get(key, buf, "");
    if (len == 1) {
        if (buf[0] == '1' || buf[0] == 'y') return 1;
        if (buf[0] == '0' || buf[0] == 'n') return 0;
    } else if (len > 1) {
        if (!strcmp(buf, "true") || !strcmp(buf, "yes") || !strcmp(buf, "on")) return 1;
        if (!strcmp(buf, "false") || !strcmp(buf, "no") || !strcmp(buf, "off")) return 0;
    }
    return default_value;
}

static int64_t property_get_imax(const char* key, int64_t lower, int64_t upper, int64_t def) {
    char buf[PROPERTY_VALUE_MAX];
    if (property_get(key, buf, "") <= 0) return def;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Trailing text as in "12ab", overflow
    // or a value outside the bounds gives def.
    long long r = strtoll(buf, &end, 0);
    if (errno != 0 || end == buf || *end != '\0' || r < lower || r > upper) return def;
    return r;
}

int64_t property_get_int64(const char* key, int64_t default_value) {
    return property_get_imax(key, INT64_MIN, INT64_MAX, default_value);
}

int32_t property_get_int32(const char* key, int32_t default_value) {
    // The cast loses nothing, since the bounds already turn "3000000000" into the default.
    return static_cast<int32_t>(property_get_imax(key, INT32_MIN, INT32_MAX, default_value));
}

}  // extern "C"
