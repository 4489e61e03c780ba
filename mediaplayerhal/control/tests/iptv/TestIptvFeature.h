// IPTV feature object of the test plug-in: records every call it gets and answers what the
// test scripts.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "LqPlayerIptvAdp.h"

namespace iptvtest {

// Each overridden operation appends one text entry through Record, made of its name and any
// arguments worth checking, then returns a fixed 0 or one of the public result fields. Tests set
// those fields first and compare Calls() afterwards.
class TestIptvFeature : public android::LqPlayerIptvAdp {
public:
    // The three arguments are stored as given and not dereferenced here, so a test may pass a
    // placeholder player or a null queue.
    TestIptvFeature(android::LqMediaPlayer* p, int32_t index, android::CommandQueue* q)
        : player(p), instIndex(index), queue(q) {}

    // The comma operator runs Record first and then yields the scripted result as the return
    // value.
    int32_t Init() override { return Record("Init"), initResult; }
    int32_t Op2() override { return Record("Op2"), 0; }
    int32_t Op3() override { return Record("Op3"), 0; }
    // Writes to url only when a rewrite is set and fits with its terminator: a 10-character
    // rewriteUrl needs a size of at least 11. Otherwise the buffer stays untouched, and the return
    // value is 0 either way. The clientUrl must not be null, as it is appended to a string.
    int32_t GetUrl(const char* clientUrl, char* url, size_t size) override {
        Record(std::string("GetUrl ") + clientUrl);
        if (!rewriteUrl.empty() && size > rewriteUrl.size()) {
            rewriteUrl.copy(url, rewriteUrl.size());
            // std::string::copy adds no terminator, so it is written separately.
            url[rewriteUrl.size()] = '\0';
        }
        return 0;
    }
    int32_t Invoke(const android::Parcel&, android::Parcel*) override { return Record("Invoke"), invokeResult; }
    int32_t Op6() override { return Record("Op6"), 0; }
    int32_t PreInvoke(const android::Parcel&, android::Parcel*) override { return Record("PreInvoke"), preInvokeResult; }
    // The data pointer is left out of the entry; event 8 with arg 1 is recorded as "SendEvent 8
    // 1".
    int32_t SendEvent(int32_t event, int32_t arg, const void*) override {
        Record("SendEvent " + std::to_string(event) + " " + std::to_string(arg));
        return eventResult;
    }
    int32_t Trace(int32_t module, int32_t level, const char* func, int32_t line, int32_t value) override {
        Record("Trace " + std::to_string(module) + " " + std::to_string(level) + " " + func + " " +
               std::to_string(line) + " " + std::to_string(value));
        return 0;
    }
    int32_t Op10() override { return Record("Op10"), 0; }
    int32_t Op11() override { return Record("Op11"), 0; }
    int32_t Op12() override { return Record("Op12"), 0; }
    int32_t Op13() override { return Record("Op13"), 0; }
    int32_t Op14() override { return Record("Op14"), 0; }
    int32_t Op15() override { return Record("Op15"), 0; }
    int32_t Op16() override { return Record("Op16"), 0; }
    int32_t Op17() override { return Record("Op17"), 0; }
    int32_t Op18() override { return Record("Op18"), 0; }
    int32_t Op19() override { return Record("Op19"), 0; }
    int32_t Op20() override { return Record("Op20"), 0; }
    int32_t Op21() override { return Record("Op21"), 0; }
    int32_t Op22() override { return Record("Op22"), 0; }
    int32_t Op23() override { return Record("Op23"), 0; }
    int32_t Op24() override { return Record("Op24"), 0; }
    int32_t ResetNotice(int32_t value) override { return Record("ResetNotice " + std::to_string(value)), 0; }
    int32_t BufferState(const lqSVR_PLAYER_EVENT_S* event) override {
        // A null event is recorded as -1 instead of being dereferenced.
        return Record("BufferState " + std::to_string(event != nullptr ? event->eEvent : -1)), 0;
    }
    int32_t StatusReport(int32_t status, int32_t ext1, int32_t ext2) override {
        return Record("StatusReport " + std::to_string(status) + " " + std::to_string(ext1) + " " +
                      std::to_string(ext2)),
               0;
    }
    int32_t Op28() override { return Record("Op28"), 0; }
    int32_t Op29() override { return Record("Op29"), 0; }
    int32_t Op30() override { return Record("Op30"), 0; }
    int32_t Op31() override { return Record("Op31"), 0; }

    // Returns a copy made under the lock, so the caller can inspect it while other threads keep
    // recording.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> l(lock);
        return calls;
    }

    android::LqMediaPlayer* player;
    int32_t instIndex;
    android::CommandQueue* queue;
    int32_t initResult = 0;
    // The defaults decline invokes and events until a test scripts another answer. These fields
    // are not covered by the lock, so set them before other threads call in.
    int32_t invokeResult = kInvokeNotHandled;
    int32_t preInvokeResult = kInvokeNotHandled;
    int32_t eventResult = kEventNotHandled;
    std::string rewriteUrl;

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> l(lock);
        calls.push_back(call);
    }
    // Guards calls only.
    std::mutex lock;
    std::vector<std::string> calls;
};

}  // namespace iptvtest

// Exported by the test plug-in besides the two entry points.
extern "C" int32_t IptvTestLiveFeatures();
