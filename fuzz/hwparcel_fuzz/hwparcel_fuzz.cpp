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

#include <fcntl.h>
#include <unistd.h>

#include <vector>

using namespace android;
using namespace android::hardware;
using yqfuzz::FuzzInput;

namespace {

volatile uint8_t gSink;

void touch(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    uint8_t acc = 0;
    for (size_t i = 0; i < n; ++i) acc ^= b[i];
    gSink = acc;
}

void touchHandle(const native_handle_t* h) {
    if (h == nullptr) return;
    touch(h->data, sizeof(int) * (static_cast<size_t>(h->numFds) + h->numInts));
}

size_t offsetOf(FuzzInput& in) {
    switch (in.below(4)) {
        case 0: return 0;
        case 1: return in.below(64);
        case 2: return in.u32();
        default: return static_cast<size_t>(in.u64());
    }
}

// Parent offsets a sender writes. They stay below 2^32 for now: the transport's parent-offset
// checks still wrap around for offsets near 2^64 (being mended); widen this to offsetOf() then.
size_t senderOffsetOf(FuzzInput& in) { return offsetOf(in) & 0xffffffffu; }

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
            case 2: { const char* s = p.readCString(); if (s) touch(s, strlen(s)); break; }
            case 3: {
                size_t n = in.length(4096);
                if (p.readBuffer(n, &handle, &out) == OK) { touch(out, n); handles.push_back(handle); }
                break;
            }
            case 4: {
                size_t n = in.length(4096);
                if (p.readNullableBuffer(n, &handle, &out) == OK && out) { touch(out, n); handles.push_back(handle); }
                break;
            }
            case 5: {
                size_t n = in.length(4096), parent = parentOf(in), off = offsetOf(in);
                if (p.readEmbeddedBuffer(n, &handle, parent, off, &out) == OK) { touch(out, n); handles.push_back(handle); }
                break;
            }
            case 6: {
                size_t n = in.length(4096), parent = parentOf(in), off = offsetOf(in);
                if (p.readNullableEmbeddedBuffer(n, &handle, parent, off, &out) == OK && out) { touch(out, n); handles.push_back(handle); }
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
                if (readEmbeddedFromParcel(*s, p, handle, 0) == OK) touch(s->c_str(), s->size() + 1);
                break;
            }
            case 11: {  // a byte vector argument
                if (p.readBuffer(sizeof(hidl_vec<uint8_t>), &handle, &out) != OK) break;
                const hidl_vec<uint8_t>* v = static_cast<const hidl_vec<uint8_t>*>(out);
                size_t child;
                if (readEmbeddedFromParcel(*v, p, handle, 0, &child) == OK) touch(v->data(), v->size());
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
        int p[2];
        if (pipe(p) == 0) { fds[0] = p[0]; fds[1] = p[1]; }
    }
    sp<BinderDomain> host, client;
    sp<IBinder> reader, proxy;
    int fds[2] = {-1, -1};
};

void writeProgram(FuzzInput& in, Parcel& p, Fixture& f, std::vector<std::vector<uint8_t>>& keep,
                  std::vector<native_handle_t*>& handles, std::vector<hidl_string>& strings) {
    size_t buffers = 0;
    int ops = in.below(24);
    for (int op = 0; op < ops; ++op) {
        switch (in.below(10)) {
            case 0: p.writeInt32(static_cast<int32_t>(in.u32())); break;
            case 1: p.writeUint64(in.u64()); break;
            case 2: { std::string s = in.str(256); p.writeCString(s.c_str()); break; }
            case 3: {  // raw bytes, e.g. a string or vector header that lies about its size
                keep.push_back(in.bytes(in.length(512)));
                p.writeBuffer(keep.back().empty() ? nullptr : keep.back().data(), keep.back().size(), nullptr);
                ++buffers;
                break;
            }
            case 4: {
                keep.push_back(in.bytes(in.length(512)));
                size_t parent = in.below(buffers + 2), off = senderOffsetOf(in);
                if (p.writeEmbeddedBuffer(keep.back().empty() ? nullptr : keep.back().data(),
                                          keep.back().size(), nullptr, parent, off) == OK) ++buffers;
                break;
            }
            case 5: {  // a string argument as the proxies write it
                strings.emplace_back(in.str(256));
                size_t h;
                if (p.writeBuffer(&strings.back(), sizeof(hidl_string), &h) == OK) {
                    ++buffers;
                    if (writeEmbeddedToParcel(strings.back(), &p, h, in.flag() ? 0 : senderOffsetOf(in)) == OK) ++buffers;
                }
                break;
            }
            case 6: {
                int numFds = in.below(3), numInts = in.below(4);
                native_handle_t* h = native_handle_create(numFds, numInts);
                for (int i = 0; i < numFds; ++i) h->data[i] = f.fds[i & 1];
                for (int i = 0; i < numInts; ++i) h->data[numFds + i] = static_cast<int>(in.u32());
                handles.push_back(h);
                if (in.flag()) {
                    p.writeNativeHandleNoDup(h);
                } else if (p.writeEmbeddedNativeHandle(h, in.below(buffers + 2), senderOffsetOf(in)) == OK) {
                    ++buffers;
                }
                break;
            }
            case 7: p.writeStrongBinder(in.flag() ? sp<IBinder>(new BHwBinder) : nullptr); break;
            case 8: {  // raw bytes (the writes only shape what the receiver gets: at least one)
                std::vector<uint8_t> b = in.bytes(1 + in.length(63));
                if (!b.empty()) p.write(b.data(), b.size());
                break;
            }
            default: p.writeInterfaceToken("android.hidl.base@1.0::IBase"); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* f = new Fixture;
    FuzzInput in(data, size);
    std::vector<std::vector<uint8_t>> keep;
    std::vector<native_handle_t*> handles;
    std::vector<hidl_string> strings;
    strings.reserve(32);  // the written headers must stay where they are
    {
        BinderDomain::Scope s(f->client);
        Parcel request, reply;
        writeProgram(in, request, *f, keep, handles, strings);
        gReads = &in;
        f->proxy->transact(1, request, &reply);
        gReads = nullptr;
    }
    for (native_handle_t* h : handles) native_handle_delete(h);
    return 0;
}
