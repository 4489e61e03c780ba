// The middleware player's current selection as the handler families read it: stream ids, file
// information, the current program and its current streams.
#pragma once

#include "CmdType.h"
#include "lq_format.h"
#include "lq_svr_player.h"

namespace android {

struct CurrentStreams {
    int32_t ret = kInvokeFailed;          // failing call's code, or -1
    int32_t idsRet = 0;                   // result of the stream-id read
    lqSVR_PLAYER_STREAMID_S ids{};
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    const LQ_FORMAT_PROGRAM_INFO_S* program = nullptr;   // null: not found
};

// Stream ids, file information and the current program of the middleware player.
inline CurrentStreams ReadCurrent(uint32_t handle) {
    CurrentStreams c;
    c.ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &c.ids);
    c.idsRet = c.ret;
    if (c.ret != 0) return c;
    c.ret = LQ_SVR_PLAYER_GetFileInfo(handle, &c.info);
    if (c.ret != 0) return c;
    if (c.info == nullptr || c.info->pastProgramInfo == nullptr ||
        c.ids.u16ProgramId >= c.info->u32ProgramNum) {
        c.ret = kInvokeFailed;
        return c;
    }
    c.program = &c.info->pastProgramInfo[c.ids.u16ProgramId];
    return c;
}

inline const LQ_FORMAT_SUB_INFO_S* CurrentSubtitle(const CurrentStreams& c) {
    if (c.program == nullptr || c.program->pastSubStream == nullptr ||
        c.ids.u16SubStreamId >= c.program->u32SubStreamNum) {
        return nullptr;
    }
    return &c.program->pastSubStream[c.ids.u16SubStreamId];
}

inline const LQ_FORMAT_AUD_INFO_S* CurrentAudio(const CurrentStreams& c) {
    if (c.program == nullptr || c.program->pastAudStream == nullptr ||
        c.ids.u16AudStreamId >= c.program->u32AudStreamNum) {
        return nullptr;
    }
    return &c.program->pastAudStream[c.ids.u16AudStreamId];
}

}  // namespace android
