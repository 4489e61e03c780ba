// Requests and replies that do not follow the wire layout.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/BpHwYqdtv.h>
#include <vendor/veltrix/hardware/yqdtv/1.0/IYqdtv.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

using namespace android;
using namespace android::hardware;
using vendor::veltrix::hardware::yqdtv::V1_0::BpHwYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtv;
using vendor::veltrix::hardware::yqdtv::V1_0::IYqdtvCallback;

namespace {

// The well-behaved service behind "m". Only setPlugins, yqInvoke and disconnect count themselves,
// so calls == 0 proves nothing about getCapBuffer or setCallback; a test that sends those must
// count them first.
struct Dtv : IYqdtv {
    Return<int32_t> setPlugins(const hidl_string&) override {
        ++calls;
        return 0;
    }
    Return<void> yqInvoke(const hidl_string&, yqInvoke_cb cb) override {
        ++calls;
        cb(0, "");
        return Void();
    }
    Return<void> getCapBuffer(uint32_t, getCapBuffer_cb cb) override {
        cb(hidl_memory());
        return Void();
    }
    Return<void> disconnect() override {
        ++calls;
        return Void();
    }
    Return<int32_t> setCallback(const sp<IYqdtvCallback>&) override { return 0; }
    // Atomic, so that a method running on a binder thread and the load() in a test body do not
    // race.
    std::atomic<int> calls{0};
};

// An object that answers every transaction with a reply the test writes.
struct RawReplier : BHwBinder {
    explicit RawReplier(std::function<void(Parcel*)> w) : write(std::move(w)) {}
    // Ignores the transaction code and the request, interface token included, so one writer serves
    // setPlugins and yqInvoke alike. The reply must be complete before cb hands it over.
    status_t onTransact(uint32_t, const Parcel&, Parcel* reply, uint32_t,
                        TransactCallback cb) override {
        write(reply);
        cb(*reply);
        return OK;
    }
    std::function<void(Parcel*)> write;
};

class MalformedTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the domain, the service and its call count
    // start fresh every time.
    void SetUp() override {
        host = BinderDomain::create("malformed-host");
        impl = new Dtv;
        // While the scope lives, `host` is the current domain and the service is registered from
        // there. It ends with SetUp, so test bodies run outside `host` and reach "m" through a
        // proxy.
        BinderDomain::Scope s(host);
        ASSERT_EQ(OK, impl->registerAsService("m"));
    }
    sp<IBinder> serviceBinder() {
        sp<IYqdtv> c = IYqdtv::getService("m");
        // The cast is unchecked: it relies on getService having answered a proxy, not the Dtv
        // object itself, which holds only when the caller runs outside `host`.
        return IInterface::asBinder(static_cast<BpHwYqdtv*>(c.get()));
    }
    // A DTV proxy whose replies are whatever `write` puts in them.
    sp<IYqdtv> rawService(std::function<void(Parcel*)> write) {
        sp<IBinder> raw = new RawReplier(std::move(write));
        // Imports the object as one living in `host`, so that calls to it cross the transport like
        // calls to a real service. Building the proxy directly needs no registration under a name.
        sp<IBinder> proxy = BinderDomain::current()->importObject(raw, host);
        return new BpHwYqdtv(proxy);
    }
    sp<BinderDomain> host;
    sp<Dtv> impl;
};

}  // namespace

TEST_F(MalformedTest, WrongTokenIsRefusedWithBadTypeAndNeverReachesTheService) {
    sp<IBinder> b = serviceBinder();
    // A null remoteBinder() would mean a local object, and the transaction below would then not
    // test the path between domains.
    ASSERT_NE(nullptr, b->remoteBinder());
    Parcel data, reply;
    data.writeInterfaceToken("vendor.veltrix.hardware.yqdtv@1.0::IYqdtvCallback");
    data.writeInt32(0);
    EXPECT_EQ(BAD_TYPE, b->transact(1, data, &reply));
    EXPECT_EQ(0, impl->calls.load());
}

TEST_F(MalformedTest, TruncatedRequestFailsWithTheReadError) {
    sp<IBinder> b = serviceBinder();
    Parcel data, reply;
    data.writeInterfaceToken(IYqdtv::descriptor);  // the string argument is missing
    // The token is right, so the request gets as far as reading its arguments and fails there.
    // Only "not OK" is asserted; the exact code is left to the read.
    EXPECT_NE(OK, b->transact(1, data, &reply));
    EXPECT_EQ(0, impl->calls.load());
}

TEST_F(MalformedTest, OnewayFlagOnATwoWayMethodIsRefused) {
    sp<IBinder> b = serviceBinder();
    Parcel data, reply;
    data.writeInterfaceToken(IYqdtv::descriptor);
    // A one-way sender gets its answer once the request is queued, so OK here says nothing about
    // the refusal. The queue has to be flushed before the count is read, or a zero could just mean
    // that the request had not run yet.
    EXPECT_EQ(OK, b->transact(4, data, &reply, IBinder::FLAG_ONEWAY));  // queued, then refused
    BinderDomain::flushAll();
    EXPECT_EQ(0, impl->calls.load());
}

TEST_F(MalformedTest, ExceptionStatusInTheReplyReachesTheCallerWithoutACallback) {
    // The reply ends after the status. A proxy has to stop at the exception and must not go on to
    // read results.
    sp<IYqdtv> c = rawService([](Parcel* r) {
        writeToParcel(Status::fromExceptionCode(Status::EX_NULL_POINTER), r);
    });
    Return<int32_t> scalar = c->setPlugins("");
    ASSERT_FALSE(scalar.isOk());
    EXPECT_NE(std::string::npos, scalar.description().find("EX_NULL_POINTER"));
    bool called = false;
    Return<void> r = c->yqInvoke("", [&](int32_t, const hidl_string&) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_FALSE(called);
}

TEST_F(MalformedTest, TruncatedReplyFailsTheCallWithoutACallback) {
    // Here the status says success but no result follows, so the failure must come from reading
    // the results. yqInvoke may run its callback only after every result has been read.
    sp<IYqdtv> c = rawService([](Parcel* r) { writeToParcel(Status::ok(), r); });
    bool called = false;
    Return<void> r = c->yqInvoke("", [&](int32_t, const hidl_string&) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_FALSE(called);
    Return<int32_t> scalar = c->setPlugins("");
    EXPECT_FALSE(scalar.isOk());
}

TEST_F(MalformedTest, ReplyWhoseStringLacksItsTerminatorIsRefused) {
    sp<IYqdtv> c = rawService([](Parcel* r) {
        writeToParcel(Status::ok(), r);
        r->writeInt32(0);
        // Static because the parcel refers to the string's memory instead of copying it:
        // RawReplier passes the reply on after this lambda has returned, when a local would be
        // gone.
        static hidl_string s("abc");
        size_t parent;
        r->writeBuffer(&s, sizeof s, &parent);
        // Sends 3 bytes for "abc", while a string of size 3 needs 4 with its terminator.
        r->writeEmbeddedBuffer(s.c_str(), s.size(), nullptr, parent, 0);  // no zero byte
    });
    bool called = false;
    Return<void> r = c->yqInvoke("", [&](int32_t, const hidl_string&) { called = true; });
    EXPECT_FALSE(r.isOk());
    EXPECT_FALSE(called);
}

// Offsets that wrap around when added to a size must not steer the receiver's copy: the
// transport refuses the request before the service sees it.
TEST_F(MalformedTest, EmbeddedBufferOffsetsThatWrapAroundAreRefused) {
    // The patched pointer takes 8 bytes and a hidl_string 16. SIZE_MAX, SIZE_MAX - 3 and SIZE_MAX
    // - 7 plus 8 wrap to 7, 4 and 0, which would pass a plain "offset + 8 <= 16" test. The last
    // two do not wrap: 16 + 8 = 24 and 9 + 8 = 17 simply overrun.
    for (size_t parentOffset : {SIZE_MAX, SIZE_MAX - 3, SIZE_MAX - 7, sizeof(hidl_string),
                                sizeof(hidl_string) - 7}) {
        SCOPED_TRACE(parentOffset);
        sp<IBinder> b = serviceBinder();
        Parcel data, reply;
        data.writeInterfaceToken(IYqdtv::descriptor);
        hidl_string s("abc");
        size_t parent;
        ASSERT_EQ(OK, data.writeBuffer(&s, sizeof s, &parent));
        // The length includes the terminator, so the offset is the only thing wrong with the
        // request. Writing it succeeds; the refusal comes from transact.
        ASSERT_EQ(OK, data.writeEmbeddedBuffer(s.c_str(), s.size() + 1, nullptr, parent,
                                               parentOffset));
        EXPECT_EQ(BAD_VALUE, b->transact(1, data, &reply));
        EXPECT_EQ(0, impl->calls.load());
    }
}

TEST_F(MalformedTest, DescriptorArrayOffsetsAndCountsThatWrapAroundAreRefused) {
    // Each pair replaces the fields of a valid descriptor array. The handle record is 16 bytes, a
    // 12-byte header and one descriptor, so the last case starts at 16 and would end at 20.
    struct Case {
        uint64_t numFds, parentOffset;
    } cases[] = {
            {1, SIZE_MAX - 3},                          // offset + 4 wraps to 0
            {1, SIZE_MAX},                              // offset alone past the end
            {(SIZE_MAX / sizeof(int)) + 2, 0},          // count × 4 wraps to 4
            {1, offsetof(native_handle_t, data) + 4},   // one past the end
    };
    // A duplicate, so that closing the handle at the end leaves standard input open.
    int fd = dup(0);
    ASSERT_GE(fd, 0);
    native_handle_t* h = native_handle_create(1, 0);
    h->data[0] = fd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parentOffset);
        sp<IBinder> b = serviceBinder();
        Parcel data, reply;
        data.writeInterfaceToken(IYqdtv::descriptor);
        // The parcel borrows the descriptor: `h` keeps ownership, serves every case and is closed
        // once after the loop.
        ASSERT_EQ(OK, data.writeNativeHandleNoDup(h));
        ASSERT_EQ(2u, data.objects().size());
        // Object 0 is the handle record and object 1 the descriptor array. Its fields are
        // overwritten in place, because the writer itself produces only matching values.
        size_t fda = data.objects()[1];
        size_t end = data.dataSize();
        data.setDataPosition(fda + offsetof(binder_fd_array_object, num_fds));
        data.writeUint64(c.numFds);
        data.setDataPosition(fda + offsetof(binder_fd_array_object, parent_offset));
        data.writeUint64(c.parentOffset);
        data.setDataPosition(end);
        EXPECT_EQ(BAD_VALUE, b->transact(1, data, &reply));
        EXPECT_EQ(0, impl->calls.load());
    }
    // Closing reads the descriptors from the record, so it must come before the record is freed.
    native_handle_close(h);
    native_handle_delete(h);
}

// A vector's bytes: the element count says how many the buffer holds, so a null buffer
// can only stand for an empty vector.
TEST(ParcelVectorReads, NullElementBufferWithANonZeroCountIsRefused) {
    // Mirrors the layout of hidl_vec so that the test can pair a null buffer with any count. The
    // assertion below compares total size only, not the order of fields.
    struct RawVec {
        uint64_t buffer;
        uint32_t size;
        uint8_t owns;
        uint8_t pad[3];
    };
    static_assert(sizeof(RawVec) == sizeof(hidl_vec<uint8_t>), "vector layout");
    for (uint32_t count : {0u, 1u, 5u}) {
        SCOPED_TRACE(count);
        RawVec raw{0, count, 0, {}};
        Parcel p;
        size_t parent;
        ASSERT_EQ(OK, p.writeBuffer(&raw, sizeof raw, &parent));
        ASSERT_EQ(OK, p.writeEmbeddedBuffer(nullptr, 0, nullptr, parent,
                                            hidl_vec<uint8_t>::kOffsetOfBuffer));
        p.setDataPosition(0);
        const void* out = nullptr;
        size_t handle;
        ASSERT_EQ(OK, p.readBuffer(sizeof raw, &handle, &out));
        const auto* vec8 = static_cast<const hidl_vec<uint8_t>*>(out);
        size_t child;
        status_t err = readEmbeddedFromParcel(*vec8, p, handle, 0, &child);
        EXPECT_EQ(count == 0 ? OK : BAD_VALUE, err);
        // Reads the same bytes again as a vector of strings, whose elements have embedded buffers
        // of their own. The parent has to be read again first, since the embedded read expects its
        // child next.
        p.setDataPosition(0);
        ASSERT_EQ(OK, p.readBuffer(sizeof raw, &handle, &out));
        const auto* vecS = static_cast<const hidl_vec<hidl_string>*>(out);
        EXPECT_EQ(count == 0 ? OK : BAD_VALUE, readEmbeddedFromParcel(*vecS, p, handle, 0, &child));
    }
}

// A count whose byte size wraps around (a 32-bit size_t) must not match a small buffer.
TEST(ParcelVectorReads, CountWhoseByteSizeWrapsIsRefused) {
    if (sizeof(size_t) != 4) GTEST_SKIP() << "the byte size cannot wrap with a 64-bit size_t";
    struct RawVec {
        uint64_t buffer;
        uint32_t size;
        uint8_t owns;
        uint8_t pad[3];
    };
    hidl_string one("x");
    RawVec raw{reinterpret_cast<uintptr_t>(&one), 0x10000001u, 0, {}};  // × 16 wraps to 16
    Parcel p;
    size_t parent;
    ASSERT_EQ(OK, p.writeBuffer(&raw, sizeof raw, &parent));
    // The child holds exactly one 16-byte string, the size the wrapped product seems to ask for.
    // Comparing byte sizes alone would accept 0x10000001 elements.
    ASSERT_EQ(OK, p.writeEmbeddedBuffer(&one, sizeof one, nullptr, parent,
                                        hidl_vec<hidl_string>::kOffsetOfBuffer));
    p.setDataPosition(0);
    const void* out = nullptr;
    size_t handle, child;
    ASSERT_EQ(OK, p.readBuffer(sizeof raw, &handle, &out));
    EXPECT_EQ(BAD_VALUE, readEmbeddedFromParcel(*static_cast<const hidl_vec<hidl_string>*>(out),
                                                p, handle, 0, &child));
}

TEST(ParcelWrites, ZeroLengthWritesIntoAnEmptyParcel) {
    Parcel p;
    // Null is how writeInplace reports failure, so a zero-length write needs a non-null answer
    // even when nothing has been allocated.
    EXPECT_NE(nullptr, p.writeInplace(0));
    EXPECT_EQ(0u, p.dataSize());
    Parcel q;
    EXPECT_EQ(OK, q.write(nullptr, 0));
    EXPECT_EQ(0u, q.dataSize());
    // The parcel must still be usable after the empty write, with no stray padding: 4 bytes in
    // all.
    EXPECT_EQ(OK, q.writeInt32(7));
    EXPECT_EQ(4u, q.dataSize());
}

// A handle record whose counts do not fit its buffer, read on its own and inside a struct:
// counts that overflow an int when added (or whose byte size wraps a 32-bit size_t) are
// refused like any other size mismatch.
TEST(ParcelHandleReads, CountsThatOverflowAreRefused) {
    struct Counts {
        int numFds, numInts;
    } cases[] = {
            {0x7fffffff, 1},
            {1, 0x7fffffff},
            {0x7fffffff, 0x7fffffff},
            {0, 0x40000000},  // 12 + count × 4 wraps to 12 with a 32-bit size_t
            {-1, 0},
            {0, -2147483647 - 1},
    };
    for (const Counts& c : cases) {
        SCOPED_TRACE(std::to_string(c.numFds) + "," + std::to_string(c.numInts));
        // Just the 12-byte header with no data behind it, so only counts of 0 and 0 fit.
        const int raw[3] = {static_cast<int>(sizeof(native_handle_t)), c.numFds, c.numInts};
        {
            Parcel p;
            ASSERT_EQ(OK, p.writeBuffer(raw, sizeof raw, nullptr));
            p.setDataPosition(0);
            const native_handle_t* h = nullptr;
            EXPECT_EQ(BAD_VALUE, p.readNullableNativeHandleNoDup(&h));
            p.setDataPosition(0);
            EXPECT_EQ(BAD_VALUE, p.readNativeHandleNoDup(&h));
            // Neither failed read may leave a pointer to the refused record in `h`.
            EXPECT_EQ(nullptr, h);
        }
        {
            // A struct holding a hidl_handle at 0 whose native handle is the record above.
            hidl_handle outer;
            uint64_t address = reinterpret_cast<uintptr_t>(raw);
            uint8_t parentBytes[sizeof(hidl_handle)] = {};
            // The address is stored as 64 bits whatever the pointer size, as the wire layout has
            // it. It must match the buffer embedded below at the same offset.
            memcpy(parentBytes + hidl_handle::kOffsetOfNativeHandle, &address, sizeof address);
            Parcel p;
            size_t parent = 0;
            ASSERT_EQ(OK, p.writeBuffer(parentBytes, sizeof parentBytes, &parent));
            ASSERT_EQ(OK, p.writeEmbeddedBuffer(raw, sizeof raw, nullptr, parent,
                                                hidl_handle::kOffsetOfNativeHandle));
            p.setDataPosition(0);
            const void* out = nullptr;
            size_t handle = 0;
            ASSERT_EQ(OK, p.readBuffer(sizeof parentBytes, &handle, &out));
            EXPECT_EQ(BAD_VALUE, readEmbeddedFromParcel(outer, p, handle, 0));
        }
    }
    // The same record with counts that fit its size still reads back.
    const int ok[3] = {static_cast<int>(sizeof(native_handle_t)), 0, 0};
    // The counterpart to the refusals: a reader that rejected every bare 12-byte record would pass
    // the loop above but fail here.
    Parcel p;
    ASSERT_EQ(OK, p.writeBuffer(ok, sizeof ok, nullptr));
    p.setDataPosition(0);
    const native_handle_t* h = nullptr;
    ASSERT_EQ(OK, p.readNativeHandleNoDup(&h));
    EXPECT_EQ(0, h->numInts);
}
