// Stand-in of the TV middleware service (IYqtvmw, served outside the system): decodes and
// records every yqInvoke request and answers it from a script.
//
// A request is the data bytes of a hardware Parcel: int32 command, then int32 arguments. An
// unscripted command is answered with int32 0 (success) alone.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <vendor/veltrix/hardware/yqtvmw/1.0/IYqtvmw.h>

namespace yqtvmw {

using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::vendor::veltrix::hardware::yqtvmw::V1_0::IYqtvmw;
using ::vendor::veltrix::hardware::yqtvmw::V1_0::IYqtvmwCallback;

struct TvmwRequest {
    int32_t command = 0;
    std::vector<int32_t> args;  // every whole int32 after the command
    std::string bytes;          // the request as it arrived
};

// Reply bytes: int32 and int64 values in hardware Parcel layout (4-byte aligned).
class ReplyBytes {
public:
    ReplyBytes& i32(int32_t v);
    ReplyBytes& i64(int64_t v);
    const std::string& bytes() const { return mBytes; }

private:
    std::string mBytes;
};

class FakeTvmw : public IYqtvmw {
public:
    // The answer to every later request of the command (the bytes as they are, may be short).
    void setReply(int32_t command, const std::string& bytes);
    void setReply(int32_t command, const ReplyBytes& reply) { setReply(command, reply.bytes()); }
    // Answers for successive requests of the command; the last one stays.
    void setReplies(int32_t command, const std::vector<std::string>& replies);
    std::vector<TvmwRequest> requests();
    // The commands in arrival order.
    std::vector<int32_t> commands();
    void clear();

    Return<void> yqInvoke(const hidl_string& request, yqInvoke_cb _hidl_cb) override;
    Return<int32_t> yqRegistCallback(const ::android::sp<IYqtvmwCallback>& callback) override;
    Return<void> getCapBuffer(uint32_t index, getCapBuffer_cb _hidl_cb) override;

private:
    std::mutex mLock;
    std::map<int32_t, std::vector<std::string>> mReplies;
    std::vector<TvmwRequest> mRequests;
};

}  // namespace yqtvmw
