// The DTV HAL as its clients drive it with outside bytes. The input first chooses the stored DTV
// system (which selects the plug-in the host loads: two copies of the test plug-in stand for the
// DVB and ATSC ones), then runs a script against a new host: raw request bytes and well-formed
// requests through yqInvoke (the host's own set/get system commands, commands routed to the
// plug-ins), plug-in ranges, replies and events set by the input, a second plug-in, callbacks of
// a client process that answer the events with bytes the input gives, and events raised outside
// any command. Every raw request is also read by the binder Parcel, which must find the
// command where the header reader does.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <android/log.h>
#include <binder/Parcel.h>
#include <hidl/HidlBinderSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/BnHwYqdtvCallback.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/BpHwYqdtvCallback.h>
#include <yqfuzz/FuzzInput.h>
#include <yqplatform/pathroot.h>

#include "DtvRequest.h"
#include "Yqdtv.h"
#include "plugin/TestPluginControl.h"

using ::android::Parcel;
using ::android::sp;
using ::android::String16;
using ::android::Yqdtv;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::veltrix::hardware::yqdtv::V1_0::BnHwYqdtvCallback;
using ::vendor::veltrix::hardware::yqdtv::V1_0::BpHwYqdtvCallback;
using ::vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLibs[2] = {"/vendor/lib/libqv_dtvplg.so", "/vendor/lib/libqv_dtvatscplg.so"};
constexpr const char* kUrls[2] = {Yqdtv::kDvbPluginUrl, Yqdtv::kAtscPluginUrl};
constexpr int kListeners = 2;
constexpr int kMaxOps = 48;
constexpr int kMaxRegistrations = 4;

// A client's callback: answers every event with the bytes the input chose.
struct Listener : IYqdtvCallback {
    Return<void> yqNotify(int32_t, int32_t, int32_t, int32_t, const hidl_string& parcelData,
                          yqNotify_cb cb) override {
        yqfuzz::Touch(parcelData.c_str(), parcelData.size());
        std::string a;
        {
            std::lock_guard<std::mutex> g(lock);
            a = answer;
        }
        cb(hidl_string(a.data(), a.size()));
        return Void();
    }
    std::mutex lock;
    std::string answer;
};

struct World {
    std::string root;
    const DtvTestPluginControl* control[2] = {};
    sp<Listener> listeners[kListeners];
    sp<IYqdtvCallback> proxies[kListeners];  // as the service's process sees them
};

const DtvTestPluginControl* LoadControl(const std::string& path) {
    // Held open for the whole run: the copy's state stays where the host finds it.
    void* h = dlopen(path.c_str(), RTLD_NOW);
    if (h == nullptr) abort();
    auto fn = reinterpret_cast<const DtvTestPluginControl* (*)()>(dlsym(h, "dtvtest_Control"));
    if (fn == nullptr) abort();
    return fn();
}

World& TheWorld() {
    static World* w = [] {
        auto* world = new World;
        __android_log_set_minimum_priority(ANDROID_LOG_FATAL);
        char dir[] = "/tmp/dtv_request.XXXXXX";
        if (mkdtemp(dir) == nullptr) abort();
        world->root = dir;
        fs::create_directories(world->root + "/vendor/lib");
        fs::create_directories(world->root + "/data/vendor/dtvdata");
        for (int i = 0; i < 2; ++i) {
            const std::string dest = world->root + kLibs[i];
            fs::copy_file(YQ_DTV_TEST_PLUGIN, dest, fs::copy_options::overwrite_existing);
            world->control[i] = LoadControl(fs::canonical(dest).string());
        }
        yqplatform::SetPathRoot(world->root);
        atexit([] {
            std::error_code ec;
            fs::remove_all(TheWorld().root, ec);
        });
        sp<BinderDomain> service = BinderDomain::create("dtv-service");
        sp<BinderDomain> client = BinderDomain::create("dtv-client");
        for (int i = 0; i < kListeners; ++i) {
            world->listeners[i] = new Listener;
            sp<::android::hardware::IBinder> local;
            {
                BinderDomain::Scope s(client);
                local = ::android::hardware::getOrCreateCachedBinder(world->listeners[i].get());
            }
            world->proxies[i] = ::android::hardware::fromBinder<IYqdtvCallback, BpHwYqdtvCallback,
                                                                 BnHwYqdtvCallback>(
                    service->importObject(local, client));
            if (world->proxies[i] == nullptr) abort();
        }
        return world;
    }();
    return *w;
}

// The header reader and the binder Parcel agree on where the command starts.
void CheckHeader(const std::vector<uint8_t>& bytes) {
    android::DtvRequestHeader header;
    if (!android::ParseDtvRequestHeader(bytes.data(), bytes.size(), &header)) return;
    if (header.commandPos + 4 > bytes.size()) abort();
    Parcel p;
    p.setData(bytes.data(), bytes.size());
    p.readInt32();
    p.readInt32();
    p.readInt32();
    size_t units = 0;
    const size_t before = p.dataPosition();
    const char16_t* token = p.readString16Inplace(&units);
    if (token != nullptr && p.dataPosition() != header.commandPos) abort();
    if (token == nullptr && p.dataPosition() != before && p.dataPosition() != header.commandPos) abort();
    p.setDataPosition(header.commandPos);
    if (p.readInt32() != header.command) abort();
}

// A command id: mostly ones the host or the plug-ins' ranges know, sometimes any.
int32_t Command(yqfuzz::FuzzInput& in) {
    static const int32_t kKnown[] = {1, 2, 0, 0xFF, 0x100, 0x150, 0x1FF, 0x200, 0x2FF, 0x300,
                                     260, 511, 0x901, 0x903, 0x905, -1};
    const uint8_t pick = in.u8();
    if (pick < 224) return kKnown[pick % (sizeof(kKnown) / sizeof(kKnown[0]))];
    return static_cast<int32_t>(in.u32());
}

std::vector<int32_t> Ints(yqfuzz::FuzzInput& in, size_t max) {
    std::vector<int32_t> v(in.length(max));
    for (int32_t& x : v) x = static_cast<int32_t>(in.u32());
    return v;
}

void Invoke(Yqdtv* hal, const std::vector<uint8_t>& bytes) {
    int calls = 0;
    hal->yqInvoke(hidl_string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  [&](int32_t, const hidl_string& reply) {
                      ++calls;
                      yqfuzz::Touch(reply.c_str(), reply.size());
                  });
    if (calls != 1) abort();
}

// A request as a client writes it: the token header (the system's token or another), the
// command and its int32 arguments.
std::vector<uint8_t> Request(yqfuzz::FuzzInput& in) {
    Parcel p;
    if (in.u8() < 200) {
        p.writeInterfaceToken(String16("orvak.dtv.IDTVService"));
    } else {
        p.writeInt32(static_cast<int32_t>(in.u32()));
        p.writeInt32(static_cast<int32_t>(in.u32()));
        p.writeInt32(static_cast<int32_t>(in.u32()));
        const std::string token = in.str(64);
        p.writeString16(String16(token.data(), token.size()));
    }
    p.writeInt32(Command(in));
    for (int32_t v : Ints(in, 8)) p.writeInt32(v);
    return std::vector<uint8_t>(p.data(), p.data() + p.dataSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    yqfuzz::FuzzInput in(data, size);

    // The stored DTV system, which selects the plug-in at construction.
    const std::string sysFile = w.root + Yqdtv::kDtvSystemFile;
    if (in.flag()) {
        const std::vector<uint8_t> stored = in.bytes(in.length(12));
        FILE* f = fopen(sysFile.c_str(), "wb");
        if (f == nullptr) abort();
        if (!stored.empty()) fwrite(stored.data(), 1, stored.size(), f);
        fclose(f);
    } else {
        unlink(sysFile.c_str());
    }
    for (const DtvTestPluginControl* c : w.control) c->reset();
    for (const sp<Listener>& l : w.listeners) {
        std::lock_guard<std::mutex> g(l->lock);
        l->answer.clear();
    }

    sp<Yqdtv> hal = new Yqdtv;
    int registrations = 0;
    for (int op = 0; op < kMaxOps && !in.empty(); ++op) {
        const DtvTestPluginControl* c = w.control[in.u8() & 1];
        switch (in.below(10)) {
            case 0: {
                const std::vector<uint8_t> bytes = in.bytes(in.length(512));
                CheckHeader(bytes);
                Invoke(hal.get(), bytes);
                break;
            }
            case 1:
            case 2: Invoke(hal.get(), Request(in)); break;
            case 3: {
                const int32_t lo = Command(in);
                c->setRange(lo, in.flag() ? Command(in)
                                        : static_cast<int32_t>(static_cast<uint32_t>(lo) + in.u16()));
                break;
            }
            case 4: {
                const int32_t cmd = Command(in);
                c->setReply(cmd, Ints(in, 8));
                break;
            }
            case 5: {
                const int32_t cmd = Command(in);
                const int32_t msg = static_cast<int32_t>(in.u32());
                c->notifyOnInvoke(cmd, msg, Ints(in, 8));
                break;
            }
            case 6: {
                Listener* l = w.listeners[in.u8() % kListeners].get();
                const std::string answer = in.str(64);
                std::lock_guard<std::mutex> g(l->lock);
                l->answer = answer;
                break;
            }
            case 7: {
                const uint8_t which = in.u8();
                if (which >= 240) {
                    hal->setCallback(nullptr);
                } else if (registrations < kMaxRegistrations) {
                    ++registrations;
                    hal->setCallback(w.proxies[which % kListeners]);
                }
                break;
            }
            case 8: hal->registerPlugin(kUrls[in.u8() & 1]); break;
            case 9: {
                // An event outside any command, as the plug-in raises it on a thread of its own
                // (here the fuzzing thread: a thread made per event would only add churn).
                const int32_t msg = static_cast<int32_t>(in.u32());
                Parcel request;
                for (int32_t v : Ints(in, 8)) request.writeInt32(v);
                Parcel reply;
                hal->notify(msg, 1, 2, 3, in.flag() ? &request : nullptr, in.flag() ? &reply : nullptr);
                yqfuzz::Touch(reply.data(), reply.dataSize());
                break;
            }
        }
    }
    hal.clear();
    return 0;
}
