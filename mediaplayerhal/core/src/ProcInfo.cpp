// Keeps one record of playback milestone times and sends the whole of it to the middleware player
// when a milestone is set. Times set before SetLqPlayer supplies a non-zero handle are only
// stored, and travel with the first later send. One mutex guards record and handle.
#define LOG_TAG "LP_ProcInfo"

#include "ProcInfo.h"

#include <log/log.h>

#include "lq_format.h"
#include "lq_svr_player.h"

namespace android {

namespace {
constexpr uint32_t kSeekSlot = 15;
}  // namespace

ProcInfo::ProcInfo(int32_t instIndex) : m_instIndex(instIndex) {}

void ProcInfo::SetLqPlayer(uint32_t handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handle = handle;
}

// The caller must hold m_mutex. The invoke gets a copy, so it cannot change the stored record.
void ProcInfo::SendLocked() {
    if (m_handle == 0) return;
    LqProcTimeRecord copy = m_record;
    int32_t ret = LQ_SVR_PLAYER_Invoke(m_handle, LQ_FORMAT_INVOKE_SET_PROC_INFO, &copy);
    if (ret != 0) {
        ALOGW("[%d][%s:%d]: set proc time failed, ret=%d", m_instIndex, __FUNCTION__, __LINE__, ret);
    }
}

void ProcInfo::SetTime(uint32_t time, uint32_t type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The record's slots are numbered from 1, after its type word.
    if (type >= 1 && type <= 11) {
        m_record.au32Time[type - 1] = time;
    } else if (type == PROC_TIME_SEEK) {
        m_record.au32Time[kSeekSlot - 1] = time;
    } else {
        ALOGW("[%d][%s:%d]: unkown type: %u", m_instIndex, __FUNCTION__, __LINE__, type);
        return;
    }
    m_record.u32Type = type;
    SendLocked();
}

void ProcInfo::UpdateBeforeStartProc() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_handle == 0) {
        m_record.u32Type = PROC_TIME_PREPARE;
        return;
    }
    // Both sends carry the same times and differ in the type word alone, which ends as
    // PROC_TIME_PREPARE with or without a player.
    m_record.u32Type = PROC_TIME_SET_DATA_SOURCE;
    SendLocked();
    m_record.u32Type = PROC_TIME_PREPARE;
    SendLocked();
}

LqProcTimeRecord ProcInfo::GetRecord() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_record;
}

}  // namespace android
