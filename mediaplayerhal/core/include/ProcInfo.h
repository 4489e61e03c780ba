// Switch-program timing record of a player: the monotonic times of its milestones, handed to
// the middleware (invoke 92) whenever one is taken.
#pragma once

#include <stdint.h>

#include <mutex>

#include <utils/RefBase.h>

namespace android {

enum ProcTimeType : uint32_t {
    PROC_TIME_STOP = 1,
    PROC_TIME_SET_DATA_SOURCE = 3,
    PROC_TIME_PREPARE = 5,
    PROC_TIME_START = 7,
    PROC_TIME_FIRST_PLAY = 8,
    PROC_TIME_DESTROY = 11,
    PROC_TIME_SEEK = 12,
};

// The middleware's timing record (68 bytes): the type of the latest update, then slots 1 to
// 16. Types 1 to 11 are kept in the slot of their number, type 12 in slot 15; slots 12 to 14
// and 16 stay 0.
struct LqProcTimeRecord {
    uint32_t u32Type;
    uint32_t au32Time[16];   // au32Time[k - 1] is slot k
};
static_assert(sizeof(LqProcTimeRecord) == 68, "timing record layout");

class ProcInfo : public RefBase {
public:
    explicit ProcInfo(int32_t instIndex);

    void SetLqPlayer(uint32_t handle);
    // Stores the time in the slot of its type and hands the record to the middleware.
    void SetTime(uint32_t time, uint32_t type);
    // Sends the record again as "data source set", then as "prepare".
    void UpdateBeforeStartProc();
    LqProcTimeRecord GetRecord();

private:
    void SendLocked();

    std::mutex m_mutex;
    uint32_t m_handle = 0;
    int32_t m_instIndex;
    LqProcTimeRecord m_record{};
};

}  // namespace android
