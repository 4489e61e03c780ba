// Loads the IPTV plug-in library on demand and shares it between users in the process through a
// reference count. The first init opens the library and resolves its create and destroy functions,
// and the last deinit closes it. One mutex guards the count, the library handle and both function
// pointers. Features must be destroyed before the last reference goes, since their code lives in
// the library.
#define LOG_TAG "LP_IptvAdp"

#include "LqPlayerIptvAdp.h"

#include <dlfcn.h>
#include <string.h>

#include <string>

#include <log/log.h>

namespace android {

namespace {

struct IptvContext {
    void* library = nullptr;
    CreateIptvFeatureFn create = nullptr;
    DesdroyIptvFeatureFn destroy = nullptr;
};

pthread_mutex_t g_lockIptv = PTHREAD_MUTEX_INITIALIZER;
int32_t g_initial = 0;
IptvContext g_ctx;
std::string g_libraryDir;   // tests only

// The mutex is not recursive: a method holding this lock must not call another that takes it, and
// neither may the plug-in's create and destroy functions, which run under it.
class IptvLock {
public:
    IptvLock() { pthread_mutex_lock(&g_lockIptv); }
    ~IptvLock() { pthread_mutex_unlock(&g_lockIptv); }
};

void CloseLibrary() {
    if (g_ctx.library != nullptr) dlclose(g_ctx.library);
    // Nulling the function pointers makes later create and destroy calls do nothing instead of
    // jumping into an unloaded library.
    g_ctx = IptvContext();
}

bool OpenLibrary() {
    std::string name = LqPlayerIptvAdp::kLibraryName;
    if (!g_libraryDir.empty()) name = g_libraryDir + "/" + name;
    g_ctx.library = dlopen(name.c_str(), RTLD_LAZY);
    if (g_ctx.library == nullptr) {
        const char* error = dlerror();
        ALOGI("[%s:%d] %s", __FUNCTION__, __LINE__, error != nullptr ? error : "dlopen failed");
        CloseLibrary();
        return false;
    }
    g_ctx.create = reinterpret_cast<CreateIptvFeatureFn>(dlsym(g_ctx.library, "CreateIptvFeature"));
    g_ctx.destroy = reinterpret_cast<DesdroyIptvFeatureFn>(dlsym(g_ctx.library, "DesdroyIptvFeature"));
    // Both symbols are required; with one missing the library is closed again.
    if (g_ctx.create == nullptr || g_ctx.destroy == nullptr) {
        const char* error = dlerror();
        ALOGE("[%s:%d] %s", __FUNCTION__, __LINE__, error != nullptr ? error : "symbol missing");
        CloseLibrary();
        return false;
    }
    return true;
}

}  // namespace

bool LqPlayerIptvAdp::MediaPlayerIptvInit() {
    IptvLock lock;
    if (g_initial <= 0) {
        g_initial = 0;
        if (!OpenLibrary()) return false;   // the count stays 0: nothing is held
    }
    ++g_initial;
    return true;
}

void LqPlayerIptvAdp::MediaPlayerIptvDeInit() {
    IptvLock lock;
    if (g_initial <= 0) {
        ALOGW("[%s:%d] iptv plug-in is not initialised", __FUNCTION__, __LINE__);
        g_initial = 0;
        return;
    }
    // The count is still 1 here, so this caller is the last user.
    if (g_initial == 1) CloseLibrary();
    --g_initial;
}

LqPlayerIptvAdp* LqPlayerIptvAdp::MediaPlayerIptvCreatIptvFeature(LqMediaPlayer* player, int32_t instIndex,
                                                                 CommandQueue* queue) {
    IptvLock lock;
    if (g_ctx.create == nullptr) return nullptr;
    return g_ctx.create(player, instIndex, queue);
}

void LqPlayerIptvAdp::MediaPlayerIptvDestroyIptvFeature(LqPlayerIptvAdp* feature) {
    IptvLock lock;
    if (feature != nullptr && g_ctx.destroy != nullptr) g_ctx.destroy(feature);
}

int32_t LqPlayerIptvAdp::GetUserCount() {
    IptvLock lock;
    return g_initial;
}

bool LqPlayerIptvAdp::IsBound() {
    IptvLock lock;
    return g_ctx.library != nullptr;
}

void LqPlayerIptvAdp::SetLibraryDirForTest(const char* dir) {
    IptvLock lock;
    g_libraryDir = dir != nullptr ? dir : "";
}

// Takes the process-wide reference first and claims m_held afterwards. When two threads race, the
// loser gives its extra reference back.
bool LqIptvUser::Acquire() {
    if (m_held.load()) return true;
    if (!LqPlayerIptvAdp::MediaPlayerIptvInit()) return false;
    bool expected = false;
    // A concurrent Acquire of the same user keeps a single reference.
    if (!m_held.compare_exchange_strong(expected, true)) LqPlayerIptvAdp::MediaPlayerIptvDeInit();
    return true;
}

void LqIptvUser::Release() {
    // The exchange lets only one of several releases drop the reference, and a release without an
    // acquire does nothing.
    if (m_held.exchange(false)) LqPlayerIptvAdp::MediaPlayerIptvDeInit();
}

}  // namespace android
