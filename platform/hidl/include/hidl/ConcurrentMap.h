#pragma once

#include <map>
#include <mutex>

namespace android {
namespace hardware {
namespace details {

// A map guarded by one mutex; lookups are safe while other threads change it.
template <typename K, typename V>
class ConcurrentMap {
public:
    void set(K&& k, V&& v) {
        std::unique_lock<std::mutex> _lock(mMutex);
        mMap[std::forward<K>(k)] = std::forward<V>(v);
    }
    void set(const K& k, const V& v) {
        std::unique_lock<std::mutex> _lock(mMutex);
        mMap[k] = v;
    }
    // The value under the key, or `def`.
    V get(const K& k, const V& def) const {
        std::unique_lock<std::mutex> _lock(mMutex);
        auto it = mMap.find(k);
        return it == mMap.end() ? def : it->second;
    }
    size_t erase(const K& k) {
        std::unique_lock<std::mutex> _lock(mMutex);
        return mMap.erase(k);
    }
    // Erases the entry only while it still holds `v`.
    template <typename U>
    size_t eraseIfEqual(const K& k, const U& v) {
        std::unique_lock<std::mutex> _lock(mMutex);
        auto it = mMap.find(k);
        if (it == mMap.end()) return 0;
        if (it->second == v) {
            mMap.erase(it);
            return 1;
        }
        return 0;
    }
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mMutex); }
    void setLocked(const K& k, const V& v) { mMap[k] = v; }
    const V& getLocked(const K& k, const V& def) const {
        auto it = mMap.find(k);
        return it == mMap.end() ? def : it->second;
    }
    size_t size() const {
        std::unique_lock<std::mutex> _lock(mMutex);
        return mMap.size();
    }

private:
    mutable std::mutex mMutex;
    std::map<K, V> mMap;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
