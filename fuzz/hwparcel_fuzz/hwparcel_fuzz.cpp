// The hardware parcel as a receiver sees it: an input is a program of writes (scalars, strings,
// buffers, embedded buffers with any parent and offset, native handles, binder objects), sent
// through the transport to an object whose reads follow the rest of the input, the way the
// generated stubs read strings, vectors, handles and interfaces. Whatever a read hands out is
// touched in full, so that a bad address or length shows.
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hwbinder/Binder.h>
#include <hwbinder/BinderDomain.h>
#include <hwbinder/Parcel.h>
#include <yqfuzz/FuzzInput.h>
#include <yqfuzz/HwParcelWriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

using namespace android;
using namespace android::hardware;
using yqfuzz::FuzzInput;
using yqfuzz::offsetOf;

namespace {

using yqfuzz::Touch;

void touchHandle(const native_handle_t* h) {
    if (h == nullptr) return;
    Touch(h->data, sizeof(int) * (static_cast<size_t>(h->numFds) + h->numInts));
}

void readProgram(FuzzInput& in, const Parcel& p) {
    std::vector<size_t> handles;
    auto parentOf = [&](FuzzInput& i) -> size_t {
        if (!handles.empty() && i.flag()) return handles[i.below(handles.size())];
        return i.below(8);
    };
    for (int op = 0; op < 48 && !in.empty(); ++op) {
        const void* out = nullptr;
        size_t handle = 0;
        switch (in.below(14)) {
            case 0: { int32_t v; p.readInt32(&v); break; }
            case 1: { uint64_t v; p.readUint64(&v); break; }
            case 2: { const char* s = p.readCString(); if (s) Touch(s, strlen(s)); break; }
            case 3: {
                size_t n = in.length(4096);
                if (p.readBuffer(n, &handle, &out) == OK) { Touch(out, n); handles.push_back(handle); }
                break;
            }
            case 4: {
                size_t n = in.length(4096);
                if (p.readNullableBuffer(n, &handle, &out) == OK && out) { Touch(out, n); handles.push_back(handle); }
                break;
            }
            case 5: {
                size_t n = in.length(4096), parent = parentOf(in), off = offsetOf(in);
                if (p.readEmbeddedBuffer(n, &handle, parent, off, &out) == OK) { Touch(out, n); handles.push_back(handle); }
                break;
            }
            case 6: {
                size_t n = in.length(4096), parent = parentOf(in), off = offsetOf(in);
                if (p.readNullableEmbeddedBuffer(n, &handle, parent, off, &out) == OK && out) { Touch(out, n); handles.push_back(handle); }
                break;
            }
            case 7: {
                const native_handle_t* h = nullptr;
                if ((in.flag() ? p.readNativeHandleNoDup(&h) : p.readNullableNativeHandleNoDup(&h)) == OK) touchHandle(h);
                break;
            }
            case 8: {
                const native_handle_t* h = nullptr;
                size_t parent = parentOf(in), off = offsetOf(in);
                if (p.readNullableEmbeddedNativeHandle(parent, off, &h) == OK) touchHandle(h);
                break;
            }
            case 9: { sp<IBinder> b; p.readNullableStrongBinder(&b); break; }
            case 10: {  // a top-level string argument, as a stub reads it
                if (p.readBuffer(sizeof(hidl_string), &handle, &out) != OK) break;
                const hidl_string* s = static_cast<const hidl_string*>(out);
                if (readEmbeddedFromParcel(*s, p, handle, 0) == OK) Touch(s->c_str(), s->size() + 1);
                break;
            }
            case 11: {  // a byte vector argument
                if (p.readBuffer(sizeof(hidl_vec<uint8_t>), &handle, &out) != OK) break;
                const hidl_vec<uint8_t>* v = static_cast<const hidl_vec<uint8_t>*>(out);
                size_t child;
                // A null element buffer under a non-zero count is still accepted by the parcel
                // (being mended): drop the null test once the read refuses it.
                if (readEmbeddedFromParcel(*v, p, handle, 0, &child) == OK && v->data() != nullptr) {
                    Touch(v->data(), v->size());
                }
                break;
            }
            case 12: {  // a handle argument
                if (p.readBuffer(sizeof(hidl_handle), &handle, &out) != OK) break;
                const hidl_handle* h = static_cast<const hidl_handle*>(out);
                if (readEmbeddedFromParcel(*h, p, handle, 0) == OK) touchHandle(h->getNativeHandle());
                break;
            }
            default: p.setDataPosition(in.below(p.dataSize() / 4 + 2) * 4); break;  // readers keep 4-byte steps
        }
    }
}

FuzzInput* gReads = nullptr;

struct Reader : BHwBinder {
    status_t onTransact(uint32_t, const Parcel& data, Parcel* reply, uint32_t,
                        TransactCallback cb) override {
        readProgram(*gReads, data);
        if (cb) cb(*reply);
        return OK;
    }
};

struct Fixture {
    Fixture() {
        host = BinderDomain::create("fuzz-host");
        client = BinderDomain::create("fuzz-client");
        reader = new Reader;
        BinderDomain::Scope s(client);
        proxy = client->importObject(reader, host);
    }
    sp<BinderDomain> host, client;
    sp<IBinder> reader, proxy;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* f = new Fixture;
    FuzzInput in(data, size);
    yqfuzz::HwParcelWriter writer;
    {
        BinderDomain::Scope s(f->client);
        Parcel request, reply;
        writer.write(in, request);
        gReads = &in;
        f->proxy->transact(1, request, &reply);
        gReads = nullptr;
    }
    return 0;
}
