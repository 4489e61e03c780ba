// QV_MODULE_*: the SDK's module registry.
#include <map>
#include <mutex>
#include <string>

#include "lqfake/standin.h"
#include "qv_module.h"
#include "qvfake_proc.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

// The lock guards both the map and next, the first id that RegisterByName tries.
struct Modules {
    std::mutex lock;
    std::map<uint32_t, std::string> byId;
    uint32_t next = 0x1000;
};

// Created on first use and never deleted, so it works during static initialisation and until the
// process exits.
Modules& M() {
    static Modules* m = new Modules();
    return *m;
}

const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        Guard g(M().lock);
        M().byId.clear();
        M().next = 0x1000;
    });
    return true;
}();

// Records the call, with a null name as empty text. A value from Enter is returned by the caller
// at once, leaving the registry untouched.
std::optional<int32_t> Rec(const char* fn, uint32_t id, const char* name) {
    lqfake::Call c = lqfake::detail::MakeCall(fn, id);
    c.text = name != nullptr ? name : "";
    return lqfake::detail::Enter(std::move(c));
}

}  // namespace

extern "C" int32_t QV_MODULE_Register(uint32_t id, const char* name) {
    if (auto r = Rec("QV_MODULE_Register", id, name)) return *r;
    if (name == nullptr) return -1;
    Guard g(M().lock);
    // emplace keeps an existing entry, so a duplicate id fails and the first name stays.
    return M().byId.emplace(id, name).second ? 0 : -1;
}

// A known name gets its existing id back. A new one takes the next free id: if 0x1000 was
// registered directly, it gets 0x1001.
extern "C" int32_t QV_MODULE_RegisterByName(const char* name, uint32_t* id) {
    if (auto r = Rec("QV_MODULE_RegisterByName", 0, name)) return *r;
    if (name == nullptr || id == nullptr) return -1;
    Guard g(M().lock);
    for (const auto& [k, v] : M().byId) {
        if (v == name) {
            *id = k;
            return 0;
        }
    }
    while (M().byId.count(M().next) != 0) ++M().next;
    *id = M().next++;
    M().byId[*id] = name;
    return 0;
}

extern "C" int32_t QV_MODULE_UnRegister(uint32_t id) {
    if (auto r = Rec("QV_MODULE_UnRegister", id, nullptr)) return *r;
    Guard g(M().lock);
    return M().byId.erase(id) != 0 ? 0 : -1;
}

bool qvfake::ModuleRegistered(uint32_t id) {
    Guard g(M().lock);
    return M().byId.count(id) != 0;
}

size_t qvfake::ModuleCount() {
    Guard g(M().lock);
    return M().byId.size();
}
