// Key event records of the boot video's input: the input is cut into records of the target's
// event size (a shorter tail is offered as it is) and handled as if read from a device.
#include <linux/input.h>

#include <atomic>
#include <cstdint>

#include "BootvideoClock.h"
#include "BootvideoInput.h"

namespace {

// Time moves 10 ms per reading and sleeps return at once, so long presses play out fast.
class StepClock : public bootvideo::Clock {
public:
    int64_t NowMs() override { return mNow += 10; }
    bool SleepMs(int64_t ms, const std::atomic<bool>*) override {
        mNow += ms;
        return true;
    }
    void WakeSleepers() override {}

private:
    std::atomic<int64_t> mNow{0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StepClock clock;
    bootvideo::SetClock(&clock);
    const size_t record = sizeof(struct input_event);
    size_t at = 0;
    while (size - at >= record) {
        InputRecordForTest(data + at, record);
        at += record;
    }
    if (at < size) InputRecordForTest(data + at, size - at);
    ResetInputForTest();
    return 0;
}
