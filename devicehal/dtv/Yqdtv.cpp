// Construction reads the stored DTV system and loads the matching plug-in library; from then on
// requests go down and events come up. A request string becomes a Parcel in yqInvoke, and invoke
// parses its header under the plug-in lock, then answers it or passes it to a plug-in. Events
// arrive in notify, which walks the callback list that setCallback fills and onObjectDeath prunes.
// Destruction first empties that list and then destroys the plug-in instances.
#define LOG_TAG "Yqdtv"

#include "Yqdtv.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <chrono>
#include <string>

#include <log/log.h>
#include <qv_dtvcommon.h>
#include <qv_strictc.h>
#include <yqplatform/pathroot.h>

#include "DtvRequest.h"

namespace android {

using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_memory;
using ::android::hardware::Void;

namespace {

// Longer URLs are cut to this many characters before the library name is looked for.
constexpr size_t kUrlMax = 255;
// The longest name gives 12 + 252 + 3 = 267 characters with "/vendor/lib/" and ".so", which fits
// the 272-byte candidate buffer with its NUL.
constexpr size_t kLibNameMax = 252;
constexpr size_t kPathMax = 256;
constexpr int64_t kSlowCommandMs = 1000;

int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

std::mutex gClockLock;
// The caller must hold gClockLock. The function object is never deleted, so it outlives the
// destruction of static objects at exit.
std::function<int64_t()>& Clock() {
    static std::function<int64_t()>* clock = new std::function<int64_t()>(SteadyNowMs);
    return *clock;
}

// The clock is copied under the lock and called outside it, so a clock that takes long or sets
// another clock does not block on gClockLock.
int64_t NowMs() {
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> g(gClockLock);
        clock = Clock();
    }
    return clock ? clock() : SteadyNowMs();
}

// These ids go without the before and after log lines; the slow-command warning still applies to
// them.
bool IsQuietCommand(int32_t cmd) { return cmd == 0x901 || cmd == 0x903 || cmd == 0x905; }

}  // namespace

class DtvDeathRecipient : public hidl_death_recipient {
public:
    // Weak, so that the service and its recipient do not keep each other alive.
    explicit DtvDeathRecipient(const wp<Yqdtv>& owner) : mOwner(owner) {}
    void serviceDied(uint64_t cookie,
                     const wp<::android::hidl::base::V1_0::IBase>& /*who*/) override {
        ALOGI("serviceDied cookie = 0x%llu", static_cast<unsigned long long>(cookie));
        // promote gives null once the last strong reference to the service is gone, so a late
        // death notice does nothing.
        sp<Yqdtv> owner = mOwner.promote();
        if (owner != nullptr) owner->onObjectDeath(cookie);
    }

private:
    wp<Yqdtv> mOwner;
};

void Yqdtv::SetClockForTest(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> g(gClockLock);
    // An empty function puts the steady clock back.
    Clock() = clock ? std::move(clock) : std::function<int64_t()>(SteadyNowMs);
}

Yqdtv::Yqdtv() {
    mDeathRecipient = new DtvDeathRecipient(wp<Yqdtv>(this));
    ALOGW("Yqdtv constructor");
    // The stored system must be read before the plug-in is chosen, since mDtvSystem decides which
    // URL is registered.
    loadDtvSystem();
    registerPlugin(mDtvSystem == 1 ? kAtscPluginUrl : kDvbPluginUrl);
}

Yqdtv::~Yqdtv() {
    // The service lives as long as its host; an object that does go (a host that drops it)
    // hands its plug-in instances back so that no plug-in thread calls into a freed host.
    // The libraries stay loaded.
    {
        // The clients' proxies let go of this object's death recipient.
        std::lock_guard<std::mutex> g(mCallbackLock);
        for (const sp<IYqdtvCallback>& cb : mCallbacks) cb->unlinkToDeath(mDeathRecipient);
        mCallbacks.clear();
    }
    std::lock_guard<std::mutex> g(mPluginLock);
    for (size_t i = 0; i < mPlugins.size(); ++i) {
        tarQV_DTV_PLUGIN_S* rec = mPlugins[i];
        if (rec->destroyInstance != nullptr && rec->plugin != nullptr) {
            // The instance goes back to the library that made it; only the record itself came from
            // malloc here.
            rec->destroyInstance(rec->plugin);
        }
        free(rec);
    }
    mPlugins.clear();
}

// Runs from the constructor before any other thread can reach the object, so it sets mDtvSystem
// without mPluginLock, which the later accesses hold. A missing or empty file leaves the buffer
// all zero and selects DVB.
void Yqdtv::loadDtvSystem() {
    char bytes[9] = {0};
    std::string path = yqplatform::SysPath(kDtvSystemFile);
    FILE* f = fopen(path.c_str(), "rb");
    if (f != nullptr) {
        // At most 8 bytes go into the 9-byte zeroed buffer, so the text is NUL-terminated whatever
        // the file holds.
        size_t n = fread(bytes, 1, 8, f);
        (void)n;
        fclose(f);
    }
    // The four letters in any case, followed by a NUL or by nothing.
    if (strcasecmp(bytes, "atsc") == 0) {
        mDtvSystem = 1;
    } else {
        mDtvSystem = 0;
    }
}

void Yqdtv::registerPlugin(const char* url) {
    std::lock_guard<std::mutex> g(mPluginLock);
    if (url == nullptr) return;

    char work[kUrlMax + 1] = {0};
    size_t urlLen = strnlen(url, kUrlMax);
    if (strncpy_s(work, sizeof(work), url, urlLen) != 0) {
        ALOGE("strncpy_s failed\n");
    }

    // Every '.' from the last one back gives a candidate; the one after the first '.' wins.
    std::string libPath;
    for (char* dot = strrchr(work, '.'); dot != nullptr; dot = strrchr(work, '.')) {
        const char* name = dot + 1;
        if (strlen(name) <= kLibNameMax) {
            char candidate[kPathMax + 16] = {0};
            if (snprintf_s(candidate, sizeof(candidate), sizeof(candidate) - 1, "/vendor/lib/%s.so",
                           name) < 0) {
                ALOGE("snprintf_s failed\n");
            }
            libPath = candidate;
            ALOGI("enter setPlugin libName = %s", candidate);
        }
        *dot = '\0';
    }

    std::string rooted = libPath.empty() ? std::string() : yqplatform::SysPath(libPath);
    // realpath also checks that the file exists, and with a null buffer it allocates the result,
    // which is freed below once copied.
    char* resolved = rooted.empty() ? nullptr : realpath(rooted.c_str(), nullptr);
    if (resolved == nullptr) {
        // Without a candidate realpath is not called and errno means nothing, so ENOENT is
        // reported in its place.
        int err = rooted.empty() ? ENOENT : errno;
        ALOGE("url is %s error no 0x%x\n", libPath.c_str(), err);
        return;
    }
    std::string real(resolved);
    free(resolved);
    // The path must fit rec->path with its NUL, so 255 characters is the longest accepted.
    if (real.size() >= kPathMax) {
        ALOGE("URL length over %d error.", static_cast<int>(kPathMax));
        return;
    }
    ALOGI("regist DTV plugin %s", real.c_str());

    for (size_t i = 0; i < mPlugins.size(); ++i) {
        // Resolved paths are compared, so two URLs that reach one file through links count as the
        // same plug-in.
        if (strcmp(mPlugins[i]->path, real.c_str()) == 0) {
            ALOGW("plugin[%s] already opened ", real.c_str());
            return;
        }
    }

    auto* rec = static_cast<tarQV_DTV_PLUGIN_S*>(malloc(sizeof(tarQV_DTV_PLUGIN_S)));
    if (rec == nullptr) {
        ALOGE("[%s], malloc() failed\n", __func__);
        return;
    }
    memset(rec, 0, sizeof(*rec));
    if (strncpy_s(rec->path, sizeof(rec->path), real.c_str(), real.size()) != 0) {
        ALOGE("strncpy_s failed\n");
    }
    // glibc refuses a mode of 0; bind every symbol now, as the target's loader does.
    rec->handle = dlopen(rec->path, RTLD_NOW);
    if (rec->handle == nullptr) {
        const char* err = dlerror();
        ALOGE("dlopen(%s) failed, err: %s\n", rec->path, err != nullptr ? err : "");
        free(rec);
        return;
    }
    // The error of a failed look-up is copied before the next one, which replaces it.
    std::string symErr;
    auto lookUp = [&](const char* name) {
        void* sym = dlsym(rec->handle, name);
        if (sym == nullptr && symErr.empty()) {
            const char* err = dlerror();
            symErr = err != nullptr ? err : "";
        }
        return sym;
    };
    rec->createInstance = reinterpret_cast<DtvPluginCreateFn>(lookUp("createInstance"));
    rec->destroyInstance = reinterpret_cast<DtvPluginDestroyFn>(lookUp("destroyInstance"));
    if (rec->createInstance == nullptr || rec->destroyInstance == nullptr) {
        ALOGE("dlsym err: %s\n", symErr.c_str());
        // The handle lives in the record, so the library is closed before the record is freed. The
        // failed createInstance below is undone in the same order.
        dlclose(rec->handle);
        free(rec);
        return;
    }
    rec->plugin = rec->createInstance();
    if (rec->plugin == nullptr) {
        ALOGD("Create %s Instance failed \n", rec->path);
        dlclose(rec->handle);
        free(rec);
        return;
    }
    ALOGI("Create Instance OK \n");
    // The plug-in gets a plain pointer to this object, which is why the destructor must destroy
    // the instance. Only records with a live instance and both functions reach mPlugins, so invoke
    // uses them without null checks.
    rec->plugin->setCallback(this);
    mPlugins.push_back(rec);
}

// Returns 0 once a request has been answered here or handed to a plug-in. The plug-in's own return
// value is not passed on; its outcome travels in the reply.
int32_t Yqdtv::invoke(const Parcel& request, Parcel* reply) {
    std::lock_guard<std::mutex> g(mPluginLock);
    // Comes before the parsing, so without a plug-in even the two DTV system commands get -2 and
    // an empty reply.
    if (mPlugins.isEmpty()) {
        ALOGE("invoke the PluginList is QV_NULL\n");
        return -2;
    }
    DtvRequestHeader header;
    if (!ParseDtvRequestHeader(request.data(), request.dataSize(), &header)) {
        ALOGE("invoke malformed request (%zu bytes)\n", request.dataSize());
        return -2;
    }
    const int32_t cmd = header.command;
    if (cmd == kCmdSetDtvSystem) {
        // The argument follows the 4-byte command id. Every nonzero value is stored as 1.
        request.setDataPosition(header.commandPos + 4);
        int32_t value = request.readInt32();
        // Only the setting and the file change here. The loaded plug-in stays in use, and the new
        // value selects a library when the next object is constructed.
        mDtvSystem = value != 0 ? 1 : 0;
        std::string path = yqplatform::SysPath(kDtvSystemFile);
        FILE* f = fopen(path.c_str(), "wb");
        if (f != nullptr) {
            if (mDtvSystem == 1) {
                fwrite("atsc", 1, 5, f);  // with its NUL
            } else {
                fwrite("dvb", 1, 4, f);
            }
            fclose(f);
        }
        ALOGI("Set dtvsystem %d\n", mDtvSystem);
        if (reply != nullptr) reply->writeInt32(0);
        return 0;
    }
    if (cmd == kCmdGetDtvSystem) {
        ALOGI("Get dtvsystem %d\n", mDtvSystem);
        if (reply != nullptr) {
            reply->writeInt32(0);
            reply->writeInt32(mDtvSystem);
        }
        return 0;
    }

    tarQV_DTV_PLUGIN_S* target = nullptr;
    for (size_t i = 0; i < mPlugins.size(); ++i) {
        IDtvPlugin* p = mPlugins[i]->plugin;
        // Both ends of the range belong to the plug-in, and the first match in load order wins
        // when ranges overlap.
        if (p->getMinCmd() <= cmd && cmd <= p->getMaxCmd()) {
            target = mPlugins[i];
            break;
        }
    }
    if (target == nullptr) {
        // An unserved command carries -1 in the reply beside the -2 result, whereas a malformed
        // request leaves the reply empty.
        if (reply != nullptr) reply->writeInt32(-1);
        return -2;
    }

    // The plug-in reads the command id again.
    request.setDataPosition(header.commandPos);
    const bool quiet = IsQuietCommand(cmd);
    const int64_t start = NowMs();
    if (!quiet) ALOGI("+++before cmd =0x%x", cmd);
    // Stands in when the caller wants no answer, so the plug-in is given a Parcel to write to in
    // either case.
    Parcel scratch;
    target->plugin->invoke(request, reply != nullptr ? reply : &scratch);
    if (!quiet) ALOGI("---after cmd =0x%x", cmd);
    const int64_t cost = NowMs() - start;
    // Exactly 1000 ms is still accepted; 1001 ms is the first cost that warns.
    if (cost > kSlowCommandMs) {
        ALOGE("DTV command %#x cost too much time %d ms\n", cmd, static_cast<int>(cost));
    }
    return 0;
}

Return<int32_t> Yqdtv::setPlugins(const hidl_string& /*plugins*/) {
    ALOGI("Yqdtv setPlugins");
    return 0;
}

Return<void> Yqdtv::yqInvoke(const hidl_string& request, yqInvoke_cb _hidl_cb) {
    Parcel req;
    Parcel reply;
    // The string carries raw Parcel bytes with NULs among them, so its size() is used and never a
    // string length.
    req.setData(reinterpret_cast<const uint8_t*>(request.c_str()), request.size());
    req.setDataPosition(0);
    int32_t result = invoke(req, &reply);
    _hidl_cb(result, hidl_string(reinterpret_cast<const char*>(reply.data()), reply.dataSize()));
    return Void();
}

Return<void> Yqdtv::getCapBuffer(uint32_t /*index*/, getCapBuffer_cb _hidl_cb) {
    // The index is ignored. The answer callback runs in both branches, with an empty hidl_memory
    // when there is no instance.
    sp<qvdtv::HidlMemory> memory = qvdtv::getHidlMemoryInstance();
    if (memory != nullptr) {
        _hidl_cb(memory->getMemoryHandle());
    } else {
        _hidl_cb(hidl_memory());
    }
    return Void();
}

Return<void> Yqdtv::disconnect() {
    ALOGI("Yqdtv disconnect");
    return Void();
}

Return<int32_t> Yqdtv::setCallback(const sp<IYqdtvCallback>& callback) {
    ALOGI("Yqdtv setCallback");
    std::lock_guard<std::mutex> g(mCallbackLock);
    if (callback == nullptr) return -1;
    // The address serves as the cookie. mCallbacks keeps a strong reference, so no other object
    // can take that address while the entry is listed.
    uint64_t cookie = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(callback.get()));
    // Linking comes first, so the list holds only callbacks whose death will be reported. The lock
    // is held until the push, so a death reported on another thread in between waits and then
    // finds its entry. Registering the same callback twice gives two entries.
    Return<bool> linked = callback->linkToDeath(mDeathRecipient, cookie);
    if (!linked.isOk() || !static_cast<bool>(linked)) {
        ALOGE("setCallback Failed to register death notification");
        return -1;
    }
    mCallbacks.push_back(callback);
    return 0;
}

void Yqdtv::onObjectDeath(uint64_t cookie) {
    std::lock_guard<std::mutex> g(mCallbackLock);
    // The walk goes on after a match, because a callback registered twice has two entries to
    // remove.
    for (auto it = mCallbacks.begin(); it != mCallbacks.end();) {
        if (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(it->get())) == cookie) {
            ALOGI("delete callback");
            it = mCallbacks.erase(it);
        } else {
            ++it;
        }
    }
    ALOGI("after delete callback count = %d", static_cast<int>(mCallbacks.size()));
}

// Delivers one event to the clients in the order they registered. Failed clients are logged and
// skipped, and the result is 0 even if none answered.
int32_t Yqdtv::notify(int32_t msg, int32_t ext1, int32_t ext2, int32_t ext3, const Parcel* request,
                      Parcel* reply) {
    std::lock_guard<std::mutex> g(mCallbackLock);
    hidl_string data;
    if (request != nullptr && request->dataSize() > 0) {
        data = hidl_string(reinterpret_cast<const char*>(request->data()), request->dataSize());
    }
    for (const sp<IYqdtvCallback>& cb : mCallbacks) {
        if (!cb->ping().isOk()) {
            // The client keeps its place in the list and is tried again at the next event; only a
            // death notice removes it.
            ALOGE("NotifyCb ping failed...");
            continue;
        }
        std::string answer;
        Return<void> ret = cb->yqNotify(msg, ext1, ext2, ext3, data, [&](const hidl_string& r) {
            // The string belongs to the call and is copied here with its size, since an answer may
            // contain NULs.
            answer.assign(r.c_str(), r.size());
        });
        if (!ret.isOk()) {
            ALOGE("yqNotify failed, client is nok or isDeadObject!\n");
            continue;
        }
        if (reply != nullptr) {
            // Each client's answer follows the previous ones; the plug-in reads from the start.
            reply->setDataPosition(reply->dataSize());
            reply->write(answer.data(), answer.size());
            reply->setDataPosition(0);
        }
    }
    return 0;
}

int32_t Yqdtv::dtvSystem() {
    std::lock_guard<std::mutex> g(mPluginLock);
    return mDtvSystem;
}

size_t Yqdtv::pluginCount() {
    std::lock_guard<std::mutex> g(mPluginLock);
    return mPlugins.size();
}

size_t Yqdtv::callbackCount() {
    std::lock_guard<std::mutex> g(mCallbackLock);
    return mCallbacks.size();
}

// The HIDL passthrough loader finds this function by its symbol name. The object is returned
// without a strong reference, so the caller must put it into an sp to own it.
extern "C" IYqdtv* HIDL_FETCH_IYqdtv(const char* /*name*/) { return new Yqdtv(); }

}  // namespace android
