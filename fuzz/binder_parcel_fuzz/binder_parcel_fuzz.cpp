// libbinder's parcel reads over outside bytes: the first byte picks a read program seed, the
// rest is the parcel's data. Each read's result is touched in full.
#include <binder/Parcel.h>
#include <yqfuzz/FuzzInput.h>

#include <optional>
#include <vector>

using namespace android;
using yqfuzz::FuzzInput;

using yqfuzz::Touch;

// Runs a small read program against a parcel filled with the rest of the input. A 64-bit word
// taken first supplies the program, and the bytes after it become the parcel's data. The loop
// takes one 4-bit opcode at a time, lowest first. All the reads share the parcel's one position,
// so each starts where the earlier ones left it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // The read program: up to 16 reads, 4 bits each.
    uint64_t program = in.u64();
    std::vector<uint8_t> bytes = in.rest();
    Parcel p;
    p.setData(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    p.setDataPosition(0);
    for (int i = 0; i < 16; ++i, program >>= 4) {
        switch (program & 0xf) {
            case 0: { int32_t v; p.readInt32(&v); break; }
            case 1: { int64_t v; p.readInt64(&v); break; }
            case 2: { double v; p.readDouble(&v); (void)p.readFloat(); break; }
            case 3: { bool v; p.readBool(&v); break; }
            // The + 1 takes in the terminator, so it is touched along with the characters. The
            // 16-bit cases double the count because Touch takes bytes.
            case 4: { const char* s = p.readCString(); if (s) Touch(s, strlen(s) + 1); break; }
            case 5: { String8 s; if (p.readString8(&s) == NO_ERROR) Touch(s.c_str(), s.size() + 1); break; }
            case 6: {
                size_t n = 0;
                const char* s = p.readString8Inplace(&n);
                if (s) Touch(s, n + 1);
                break;
            }
            case 7: { String16 s; if (p.readString16(&s) == NO_ERROR) Touch(s.string(), (s.size() + 1) * 2); break; }
            case 8: {
                std::optional<String16> s;
                // NO_ERROR can come with an empty optional, which stands for a null string, so
                // both are checked before the dereference.
                if (p.readString16(&s) == NO_ERROR && s) Touch(s->string(), (s->size() + 1) * 2);
                break;
            }
            case 9: {
                size_t n = 0;
                const char16_t* s = p.readString16Inplace(&n);
                if (s) Touch(s, (n + 1) * 2);
                break;
            }
            case 10: { std::vector<uint8_t> v; if (p.readByteVector(&v) == NO_ERROR) Touch(v.data(), v.size()); break; }
            case 11: {
                // The length is made of the next two opcodes, which still run afterwards: with
                // 0x32b left, n is 0x32 = 50, then cases 2 and 3 follow.
                size_t n = (program >> 4) & 0xff;
                const void* q = p.readInplace(n);
                if (q) Touch(q, n);
                break;
            }
            // The mask keeps the length at 63 or less, inside the 64-byte buffer.
            case 12: { uint8_t buf[64]; p.read(buf, (program >> 4) & 0x3f); break; }
            case 13: { (void)p.enforceInterface(String16(u"android.os.IFuzz")); break; }
            case 14: p.setDataPosition(((program >> 4) & 0x3f) * 4); break;  // readers keep 4-byte steps
            default: { (void)p.readUint32(); (void)p.readUint64(); break; }
        }
    }
    return 0;
}
