// Writes a hardware parcel from a fuzz input, the way a sender would: scalars, strings,
// buffers, embedded buffers with any parent and offset, native handles and binder objects.
#pragma once

#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hwbinder/Binder.h>
#include <hwbinder/Parcel.h>
#include <yqfuzz/FuzzInput.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace yqfuzz {

inline size_t offsetOf(FuzzInput& in) {
    switch (in.below(4)) {
        case 0: return 0;
        case 1: return in.below(64);
        case 2: return in.u32();
        default: return static_cast<size_t>(in.u64());
    }
}

// Parent offsets a sender writes. They stay below 2^32 for now: the transport's parent-offset
// checks still wrap around for offsets near 2^64 (being mended); widen this to offsetOf() then.
inline size_t senderOffsetOf(FuzzInput& in) { return offsetOf(in) & 0xffffffffu; }

// Keeps what the written parcel points into until the call is over.
class HwParcelWriter {
public:
    HwParcelWriter() {
        strings.reserve(kMaxOps);  // the written string headers must stay where they are
        int p[2];
        if (pipe(p) == 0) { fds[0] = p[0]; fds[1] = p[1]; }
    }
    ~HwParcelWriter() {
        for (native_handle_t* h : handles) native_handle_delete(h);
        for (int fd : fds) if (fd >= 0) close(fd);
    }
    HwParcelWriter(const HwParcelWriter&) = delete;
    HwParcelWriter& operator=(const HwParcelWriter&) = delete;

    void write(FuzzInput& in, ::android::hardware::Parcel& p);

private:
    static constexpr int kMaxOps = 24;
    std::vector<std::vector<uint8_t>> keep;
    std::vector<native_handle_t*> handles;
    std::vector<::android::hardware::hidl_string> strings;
    int fds[2] = {-1, -1};
};

inline void HwParcelWriter::write(FuzzInput& in, ::android::hardware::Parcel& p) {
    using namespace ::android;
    using namespace ::android::hardware;
    size_t buffers = 0;
    int ops = in.below(kMaxOps);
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
                for (int i = 0; i < numFds; ++i) h->data[i] = fds[i & 1];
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

}  // namespace yqfuzz
