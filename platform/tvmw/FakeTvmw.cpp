/*
 * Answers middleware requests from replies scripted per command and keeps a record of what
 * arrived. A request is split into little-endian 32-bit words, the first being the command and the
 * rest its arguments. Replies and records share one lock, so tests can script and inspect while
 * requests come in.
 */
#include "yqtvmw/FakeTvmw.h"

#include <cstring>

namespace yqtvmw {

using ::android::hardware::hidl_memory;
using ::android::hardware::Void;

namespace {
void AppendLe(std::string* out, uint64_t v, size_t bytes) {
    // Lowest byte first: 258 in four bytes becomes 2, 1, 0, 0.
    for (size_t i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
int32_t ReadLe32(const char* p) {
    uint32_t v = 0;
    // Starts at the highest byte and shifts down to the lowest. The cast to uint8_t stops a byte
    // above 127 from being sign-extended over the others.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    return static_cast<int32_t>(v);
}
}  // namespace

ReplyBytes& ReplyBytes::i32(int32_t v) {
    AppendLe(&mBytes, static_cast<uint32_t>(v), 4);
    return *this;
}

ReplyBytes& ReplyBytes::i64(int64_t v) {
    AppendLe(&mBytes, static_cast<uint64_t>(v), 8);
    return *this;
}

void FakeTvmw::setReply(int32_t command, const std::string& bytes) {
    setReplies(command, {bytes});
}

void FakeTvmw::setReplies(int32_t command, const std::vector<std::string>& replies) {
    std::lock_guard<std::mutex> g(mLock);
    mReplies[command] = replies;
}

std::vector<TvmwRequest> FakeTvmw::requests() {
    std::lock_guard<std::mutex> g(mLock);
    return mRequests;
}

std::vector<int32_t> FakeTvmw::commands() {
    std::vector<int32_t> out;
    // requests() takes the lock and returns a copy, so this method must not hold the lock itself.
    for (const TvmwRequest& r : requests()) out.push_back(r.command);
    return out;
}

void FakeTvmw::clear() {
    std::lock_guard<std::mutex> g(mLock);
    mReplies.clear();
    mRequests.clear();
}

Return<void> FakeTvmw::yqInvoke(const hidl_string& request, yqInvoke_cb _hidl_cb) {
    TvmwRequest rec;
    rec.bytes.assign(request.c_str(), request.size());
    // Rounds down, so a request of 10 bytes gives 2 words; the 2 spare bytes remain only in
    // rec.bytes.
    const size_t words = rec.bytes.size() / 4;
    if (words > 0) rec.command = ReadLe32(rec.bytes.data());
    for (size_t i = 1; i < words; ++i) rec.args.push_back(ReadLe32(rec.bytes.data() + 4 * i));
    std::string reply = ReplyBytes().i32(0).bytes();
    {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mReplies.find(rec.command);
        // A request too short for a command keeps command 0, and the word check stops it from
        // using up a reply scripted for 0.
        if (words > 0 && it != mReplies.end() && !it->second.empty()) {
            reply = it->second.front();
            // With replies A and B, the first request gets A and later ones get B.
            if (it->second.size() > 1) it->second.erase(it->second.begin());
        }
        mRequests.push_back(rec);
    }
    // Called after the lock is released, so the receiver can use this object again without
    // deadlock.
    _hidl_cb(hidl_string(reply.data(), reply.size()));
    return Void();
}

Return<int32_t> FakeTvmw::yqRegistCallback(const ::android::sp<IYqtvmwCallback>& /*callback*/) {
    // Reports success but does not keep the callback, so it is not called from here.
    return 0;
}

Return<void> FakeTvmw::getCapBuffer(uint32_t /*index*/, getCapBuffer_cb _hidl_cb) {
    _hidl_cb(hidl_memory());
    return Void();
}

}  // namespace yqtvmw
