// libbinder Parcel object reads: bytes given to setData (which must never read back as binder
// objects or descriptors), parcels with real objects that the input overwrites or cuts, and the
// same parcels sent to another binder domain and echoed back.
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <hwbinder/BinderDomain.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace android;
using hardware::BinderDomain;

namespace {

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
};

// Reads the parcel from the start in 4-byte steps, taking whatever is there.
void readAll(const Parcel& parcel, Input* in) {
    parcel.setDataPosition(0);
    for (int i = 0; i < 64 && parcel.dataAvail() > 0; ++i) {
        sp<IBinder> b;
        switch (in->byte() % 8) {
            case 0: parcel.readInt32(); break;
            case 1: parcel.readStrongBinder(&b); break;
            case 2: parcel.readNullableStrongBinder(&b); break;
            case 3: {
                int fd = parcel.readFileDescriptor();
                // A descriptor the parcel gives must be open and its own or ours.
                if (fd >= 0 && fcntl(fd, F_GETFD) < 0) abort();
                break;
            }
            case 4: parcel.readString16(); break;
            case 5: parcel.readCString(); break;
            case 6: parcel.readString8(); break;
            default: parcel.setDataPosition(in->word() % (parcel.dataSize() + 8)); break;
        }
        if (b != nullptr && b->localBinder() == nullptr && b->remoteBinder() == nullptr) abort();
    }
}

// Sends every object it was given back, in order.
class Echo : public BBinder {
protected:
    status_t onTransact(uint32_t, const Parcel& data, Parcel* reply, uint32_t) override {
        while (data.dataAvail() >= 4) {
            sp<IBinder> b;
            if (data.readNullableStrongBinder(&b) == NO_ERROR) {
                reply->writeStrongBinder(b);
                continue;
            }
            int fd = data.readFileDescriptor();
            if (fd >= 0) {
                reply->writeDupFileDescriptor(fd);
                continue;
            }
            reply->writeInt32(data.readInt32());
        }
        return NO_ERROR;
    }
};

sp<IBinder> peer() {
    static sp<IBinder> proxy = [] {
        sp<BinderDomain> domain = BinderDomain::create("fuzz-peer");
        {
            BinderDomain::Scope scope(domain);
            defaultServiceManager()->addService(String16("fuzz.echo"), new Echo);
        }
        return defaultServiceManager()->checkService(String16("fuzz.echo"));
    }();
    return proxy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sp<BBinder> local = new BBinder;
    Input in{data, size};

    // Plain bytes: no object may come out of them.
    {
        Parcel bytes;
        bytes.setData(data, size);
        for (size_t pos = 0; pos + 4 <= size; pos += 4) {
            bytes.setDataPosition(pos);
            sp<IBinder> b;
            if (bytes.readNullableStrongBinder(&b) != BAD_TYPE) abort();
            if (bytes.readFileDescriptor() != BAD_TYPE) abort();
        }
    }

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 0;
    {
        Parcel parcel;
        for (int i = 0; i < 32 && in.n > 0; ++i) {
            switch (in.byte() % 8) {
                case 0: parcel.writeInt32(static_cast<int32_t>(in.word())); break;
                case 1: parcel.writeStrongBinder(local); break;
                case 2: parcel.writeStrongBinder(nullptr); break;
                case 3: parcel.writeFileDescriptor(pipeFds[0]); break;
                case 4: parcel.writeDupFileDescriptor(pipeFds[1]); break;
                case 5: {
                    size_t len = in.byte() % 32;
                    uint8_t buf[32] = {};
                    for (size_t k = 0; k < len; ++k) buf[k] = in.byte();
                    parcel.write(buf, len);
                    break;
                }
                case 6: parcel.setDataPosition(in.word() % (parcel.dataSize() + 1)); break;
                default: parcel.setDataSize(in.word() % (parcel.dataSize() + 1)); break;
            }
        }
        readAll(parcel, &in);

        Parcel reply;
        if (peer()->transact(IBinder::FIRST_CALL_TRANSACTION, parcel, &reply) == NO_ERROR) {
            if (reply.objectsCount() > parcel.objectsCount()) abort();
            readAll(reply, &in);
        }
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    return 0;
}
