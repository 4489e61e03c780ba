// Objects that callbacks of other threads reach by a token instead of their address. A token is
// never used twice and the table holds weak references: a callback of an object that is gone,
// or going, finds nothing, and one that finds its object holds it for the whole call.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <utils/RefBase.h>

namespace android {

template <typename T>
class CallbackTokens {
public:
    // A token that names nothing yet (never 0).
    static uintptr_t NewToken() {
        std::lock_guard<std::mutex> g(State().lock);
        return State().next++;
    }
    // From the object's first strong reference on.
    static void Add(uintptr_t token, T* object) {
        std::lock_guard<std::mutex> g(State().lock);
        State().live[token] = object;
    }
    // At the start of the object's destructor.
    static void Remove(uintptr_t token) {
        std::lock_guard<std::mutex> g(State().lock);
        State().live.erase(token);
    }
    static sp<T> Find(uintptr_t token) {
        std::lock_guard<std::mutex> g(State().lock);
        auto it = State().live.find(token);
        return it == State().live.end() ? nullptr : it->second.promote();
    }

private:
    struct Table {
        std::mutex lock;
        std::unordered_map<uintptr_t, wp<T>> live;
        uintptr_t next = 1;
    };
    // Never destroyed: a callback on another thread may still look a token up while the
    // process's statics are torn down.
    static Table& State() {
        static Table* table = new Table;
        return *table;
    }
};

}  // namespace android
