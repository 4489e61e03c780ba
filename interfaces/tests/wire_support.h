// Shared pieces of the wire tests: a fixture that records every transaction of the loopback
// transport, readable forms of HIDL values, and the runner of the per-method tables.
#pragma once

#include <gtest/gtest.h>
#include <hidl/HidlSupport.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/BinderDomain.h>
#include <hwbinder/Parcel.h>
#include <hwbinder/ProcessState.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace yqwire {

using ::android::OK;
using ::android::sp;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;
using ::android::hardware::ProcessState;
using ::android::hardware::Return;
using ::android::hardware::TransactionRecord;
using ::android::hardware::Void;

inline constexpr const char* kIBaseDescriptor = "android.hidl.base@1.0::IBase";
inline constexpr const char* kIBaseHash =
        "ec7fd79ed02dfa85bc499426adae3ebe23ef0524f3cd6957139324b83b18ca4c";

// ---- readable values ----

inline std::string escaped(const char* data, size_t size) {
    std::string out = "\"";
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

inline std::string floatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    char buf[16];
    snprintf(buf, sizeof buf, "f:%08x", bits);
    return buf;
}

// A descriptor by what it refers to (the inode), so a duplicate reads the same as the original.
inline std::string fdText(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return "badfd";
    return "fd" + std::to_string(static_cast<unsigned long long>(st.st_ino));
}

inline std::string handleText(const native_handle_t* h) {
    if (h == nullptr) return "null";
    std::string out = "h(";
    for (int i = 0; i < h->numFds; ++i) out += (i ? "," : "") + fdText(h->data[i]);
    out += "|";
    for (int i = 0; i < h->numInts; ++i) {
        out += (i ? "," : "") + std::to_string(h->data[h->numFds + i]);
    }
    return out + ")";
}

inline std::string item(const char* s) { return s; }
inline std::string item(const std::string& s) { return s; }
inline std::string item(const hidl_string& s) { return escaped(s.c_str(), s.size()); }
inline std::string item(bool b) { return b ? "true" : "false"; }
inline std::string item(float f) { return floatBits(f); }
inline std::string item(const hidl_handle& h) { return handleText(h.getNativeHandle()); }
inline std::string item(const native_handle_t* h) { return handleText(h); }
inline std::string item(const hidl_memory& m) {
    return "mem(" + item(m.name()) + "," + std::to_string(m.size()) + "," +
           handleText(m.handle()) + ")";
}
template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
std::string item(T v) {
    return std::to_string(v);
}
template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
std::string item(T v) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(v));
}
template <typename T>
std::string item(const sp<T>& p) {
    if (p == nullptr) return "null";
    return p->isRemote() ? "remote" : "local";
}
template <typename T>
std::string item(const hidl_vec<T>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + item(v[i]);
    return out + "]";
}
template <typename T, size_t N>
std::string item(const hidl_array<T, N>& a) {
    std::string out = "[";
    for (size_t i = 0; i < N; ++i) out += (i ? "," : "") + item(a[i]);
    return out + "]";
}

// "a,b,c" of the items.
inline std::string list() { return ""; }
template <typename A, typename... R>
std::string list(const A& a, const R&... r) {
    std::string rest = list(r...);
    return item(a) + (sizeof...(R) ? "," + rest : "");
}
// "name(a,b,c)".
template <typename... A>
std::string call(const char* name, const A&... a) {
    return std::string(name) + "(" + list(a...) + ")";
}

// What a call gave its caller: the scalar result, or "FAILED" with the status.
template <typename T>
std::string result(Return<T> r) {
    if (!r.isOk()) return "FAILED " + r.description();
    return item(static_cast<T>(r));
}
inline std::string result(Return<void> r, const std::string& got = "") {
    if (!r.isOk()) return "FAILED " + r.description();
    return got;
}

// The object of a castFrom (null when the cast is refused); the transport must succeed.
template <typename T>
sp<T> cast(Return<sp<T>> r) {
    EXPECT_TRUE(r.isOk()) << r.description();
    if (!r.isOk()) return nullptr;
    return r;
}

inline hidl_string bin(const char* data, size_t size) { return hidl_string(data, size); }

inline std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

// ---- owned handles and memory for the calls ----

// A native handle with `fds` fresh descriptors (each its own file) and the given ints.
class TestHandle {
public:
    explicit TestHandle(int fds, std::vector<int> ints = {}) {
        mHandle = native_handle_create(fds, static_cast<int>(ints.size()));
        for (int i = 0; i < fds; ++i) mHandle->data[i] = memfd_create("wire-test", 0);
        for (size_t i = 0; i < ints.size(); ++i) mHandle->data[fds + i] = ints[i];
    }
    ~TestHandle() {
        native_handle_close(mHandle);
        native_handle_delete(mHandle);
    }
    TestHandle(const TestHandle&) = delete;
    TestHandle& operator=(const TestHandle&) = delete;

    const native_handle_t* get() const { return mHandle; }
    hidl_handle hidl() const { return hidl_handle(mHandle); }
    std::string text() const { return handleText(mHandle); }

private:
    native_handle_t* mHandle;
};

// ---- the recording of an implementation ----

// What an implementation (or a client callback) last received, as call("name", args...).
class Received {
public:
    void record(std::string what) {
        std::lock_guard<std::mutex> l(mLock);
        mLast = std::move(what);
    }
    std::string last() {
        std::lock_guard<std::mutex> l(mLock);
        return mLast;
    }
    void clear() { record(""); }

private:
    std::mutex mLock;
    std::string mLast;
};

// ---- fixture ----

class WireTest : public ::testing::Test {
protected:
    void SetUp() override {
        Parcel::setOpRecording(true);
        BinderDomain::setTransactionObserver([this](const TransactionRecord& r) {
            std::lock_guard<std::mutex> l(mLock);
            mRecords.push_back(r);
        });
        service = BinderDomain::create("wire-service");
    }
    void TearDown() override {
        BinderDomain::flushAll();
        BinderDomain::setTransactionObserver(nullptr);
        Parcel::setOpRecording(false);
    }

    template <typename T>
    void serve(const sp<T>& impl, const std::string& instance = "default") {
        BinderDomain::Scope s(service);
        ASSERT_EQ(OK, impl->registerAsService(instance)) << T::descriptor;
    }

public:
    size_t mark() {
        std::lock_guard<std::mutex> l(mLock);
        return mRecords.size();
    }
    // Transactions since `from`; only those of package methods unless `all`.
    std::vector<TransactionRecord> since(size_t from, bool all = false) {
        std::lock_guard<std::mutex> l(mLock);
        std::vector<TransactionRecord> out;
        for (size_t i = from; i < mRecords.size(); ++i) {
            if (all || mRecords[i].code <= ::android::hardware::IBinder::LAST_CALL_TRANSACTION) {
                out.push_back(mRecords[i]);
            }
        }
        return out;
    }

protected:
    sp<BinderDomain> service;

private:
    std::mutex mLock;
    std::vector<TransactionRecord> mRecords;
};

// One method call of a table: what goes over the wire and what arrives at each end.
struct Row {
    std::string name;
    uint32_t code;
    std::function<std::string()> call;  // makes the call; returns what the caller received
    std::vector<std::string> request;   // after the interface token
    std::vector<std::string> reply;     // after the transport status (ignored for one-way)
    std::string served;                 // what the receiving implementation recorded
    std::string got;                    // what the caller received
    bool oneway = false;
};

// Runs every row: exactly one transaction with the row's code and flags, the token first,
// the writes in order, and the values intact at both ends.
template <typename Fixture>
void runRows(Fixture& f, const char* token, Received& receiver, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        receiver.clear();
        size_t from = f.mark();
        std::string got = row.call();
        BinderDomain::flushAll();
        auto records = f.since(from);
        ASSERT_EQ(1u, records.size()) << "transactions of " << row.name;
        const TransactionRecord& r = records[0];
        EXPECT_EQ(row.code, r.code);
        EXPECT_EQ(row.oneway ? 1u : 0u, r.flags);
        EXPECT_EQ(OK, r.status);
        std::vector<std::string> request{std::string("token:") + token};
        request.insert(request.end(), row.request.begin(), row.request.end());
        EXPECT_EQ(joined(request), joined(r.requestOps));
        if (row.oneway) {
            EXPECT_EQ("", joined(r.replyOps));
        } else {
            std::vector<std::string> reply{"i32:0"};
            reply.insert(reply.end(), row.reply.begin(), row.reply.end());
            EXPECT_EQ(joined(reply), joined(r.replyOps));
        }
        EXPECT_EQ(row.served, receiver.last());
        EXPECT_EQ(row.got, got);
    }
}

// The digests that the build recorded for the TV packages ("<hex> <descriptor>" lines).
inline std::map<std::string, std::string> recordedHashes(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string hash, name;
    while (in >> hash >> name) out[name] = hash;
    return out;
}

inline std::string hex(const hidl_array<uint8_t, 32>& h) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < 32; ++i) {
        snprintf(buf, sizeof buf, "%02x", h[i]);
        out += buf;
    }
    return out;
}

// Chain and hash chain of an object, fetched through the object itself (a proxy here).
template <typename I>
void chainsOf(const sp<I>& obj, std::vector<std::string>* chain, std::vector<std::string>* hashes) {
    auto c = obj->interfaceChain([&](const hidl_vec<hidl_string>& d) {
        for (const auto& s : d) chain->push_back(s);
    });
    ASSERT_TRUE(c.isOk()) << c.description();
    auto h = obj->getHashChain([&](const hidl_vec<hidl_array<uint8_t, 32>>& d) {
        for (const auto& s : d) hashes->push_back(hex(s));
    });
    ASSERT_TRUE(h.isOk()) << h.description();
}

inline const std::string kZeroHash(64, '0');

}  // namespace yqwire
