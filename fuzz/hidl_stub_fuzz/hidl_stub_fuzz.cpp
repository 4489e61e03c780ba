// Every server stub of the interface libraries and the platform packages, fed a random request
// for any of its transaction codes: the first bytes pick the interface, the code, the one-way
// flag and the interface token, the rest is a program of writes (see HwParcelWriter). The
// implementations behind the stubs answer every method with default values, so what is fuzzed
// is the stubs' reading of requests (and the transport carrying them).
#include <hidl/HidlBinderSupport.h>
#include <hwbinder/BinderDomain.h>
#include <yqfuzz/FuzzInput.h>
#include <yqfuzz/HwParcelWriter.h>

#include <algorithm>

#include "stub_impls.h"

using namespace android;
using namespace android::hardware;
using yqfuzz::FuzzInput;

namespace {

struct Served {
    const stubfuzz::Entry* entry;
    sp<hidl::base::V1_0::IBase> impl;
    sp<IBinder> proxy;
};

struct Fixture {
    Fixture() {
        host = BinderDomain::create("stub-host");
        client = BinderDomain::create("stub-client");
        for (const stubfuzz::Entry& e : stubfuzz::interfaces()) {
            Served s{&e, e.make(), nullptr};
            sp<IBinder> stub;
            {
                BinderDomain::Scope scope(host);
                stub = getOrCreateCachedBinder(s.impl.get());
            }
            if (stub == nullptr) abort();  // every interface library registers its stub
            BinderDomain::Scope scope(client);
            s.proxy = client->importObject(stub, host);
            served.push_back(s);
        }
    }
    sp<BinderDomain> host, client;
    std::vector<Served> served;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* f = new Fixture;
    FuzzInput in(data, size);
    const Served& s = f->served[in.below(f->served.size())];
    const std::vector<uint32_t>& codes = s.entry->codes;
    uint32_t code;
    switch (in.below(8)) {
        case 0: code = in.u32(); break;
        case 1: code = 1 + in.below(64); break;
        default: code = codes[in.below(codes.size())]; break;
    }
    const std::vector<uint32_t>& localOnly = s.entry->localOnly;
    if (std::find(localOnly.begin(), localOnly.end(), code) != localOnly.end()) return 0;
    uint32_t flags = (in.below(8) == 0) ? IBinder::FLAG_ONEWAY : 0;
    yqfuzz::HwParcelWriter writer;
    {
        BinderDomain::Scope scope(f->client);
        Parcel request, reply;
        switch (in.below(8)) {
            case 0: break;  // no token
            case 1: { std::string t = in.str(96); request.writeInterfaceToken(t.c_str()); break; }
            default: request.writeInterfaceToken(s.entry->descriptor); break;
        }
        writer.write(in, request);
        s.proxy->transact(code, request, &reply, flags);
    }
    // One-way calls run on the host's binder threads: let them finish with this input.
    BinderDomain::flushAll();
    return 0;
}
