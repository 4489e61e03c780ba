// Video commands: frame mode, aspect conversion, window position, z-order and input rectangle,
// rotation, freeze mode, the video stream's description, 3-D format and HDR type.
#define LOG_TAG "LP_VidInvoke"

#include <string.h>

#include <log/log.h>

#include "InvokeCommand.h"
#include "InvokeStreams.h"
#include "LqDrvAdpter.h"
#include "LqLog.h"
#include "LqSubtitleManager.h"
#include "MediaFileInfo.h"
#include "VideoDisplaySetting.h"
#include "VideoSurface.h"

namespace android {

namespace {

// Kept a macro so that __func__ and __LINE__ name the command that failed rather than a shared
// helper.
#define VID_CALL_FAIL(call, ret) ALOGE("%s:%d call %s fail, ret is %d", __func__, __LINE__, call, ret)

// The bit pattern 0x80000000 read as a signed value, -2147483648.
constexpr int32_t kFailure = static_cast<int32_t>(0x80000000u);
// Lies outside the 6 to 8 range of IsBitmapSubtitle, so an unknown format is handled like a
// non-bitmap one.
constexpr uint32_t kUnknownSubtitleFormat = 11;
// Value the HDR query starts from; it reaches the client only if the driver reports success
// without storing a type.
constexpr uint32_t kHdrTypePreset = 7;

// Both ends are included: 6, 7 and 8 match, while 5 and 9 do not.
bool IsBitmapSubtitle(uint32_t format) { return format >= 6 && format <= 8; }

// Format of the current subtitle stream, kUnknownSubtitleFormat when it cannot be told.
uint32_t CurrentSubtitleFormat(uint32_t handle) {
    // The lookup yields null when there is no current subtitle stream, so the pointer is tested
    // before its format is read.
    const LQ_FORMAT_SUB_INFO_S* sub = CurrentSubtitle(ReadCurrent(handle));
    return sub != nullptr ? sub->u32Format : kUnknownSubtitleFormat;
}

}  // namespace

// Hands the requested mode to the AV player without a range check here, so the driver decides
// which values it takes. Its return code becomes both the reply and the result.
int32_t VidInvokeCommand::VideoSetFrameMode() {
    const int32_t mode = m_request->readInt32();
    const uint32_t av = m_player->GetAvPlayHandle();
    // A zero handle means there is no AV player to address, so the driver is not called.
    if (av == 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const uint32_t value = static_cast<uint32_t>(mode);
    const int32_t ret = LqDrvAdpter::AVSetAttr(av, AV_ATTR_ID_FRAME_MODE, &value);
    if (ret != 0) VID_CALL_FAIL("LqDrvAdpter::AVSetAttr(avPlay, AV_ATTR_ID_FRAME_MODE, &mode)", ret);
    m_reply->writeInt32(ret);
    return ret;
}

// Replies with the status and, only when that is 0, the mode. A client must therefore check the
// first integer before it reads a second.
int32_t VidInvokeCommand::VideoGetFrameMode() {
    const uint32_t av = m_player->GetAvPlayHandle();
    if (av == 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    uint32_t mode = 0;
    const int32_t ret = LqDrvAdpter::AVGetAttr(av, AV_ATTR_ID_FRAME_MODE, &mode);
    // Written before the test so that success and failure both start with the driver's status.
    m_reply->writeInt32(ret);
    if (ret != 0) {
        VID_CALL_FAIL("LqDrvAdpter::AVGetAttr(avPlay, AV_ATTR_ID_FRAME_MODE, &mode)", ret);
        return ret;
    }
    m_reply->writeInt32(static_cast<int32_t>(mode));
    return kInvokeOk;
}

// Checks the client's value but does not apply it: 0 and 1 both end in the same custom conversion,
// and any other value is refused.
int32_t VidInvokeCommand::VideoSetCvrs() {
    const int32_t cvrs = m_request->readInt32();
    // The unsigned compare covers both ends at once: -1 becomes 4294967295 and fails just as 2
    // does.
    if (static_cast<uint32_t>(cvrs) > 1) {
        LQ_LOGE(m_instIndex, "arg=%d,parameter is invalid!", cvrs);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    sp<VideoDisplaySetting> setting = m_player->GetVideoDisplaySetting();
    if (setting == nullptr) return kInvokeFailed;
    // The TV converts with its own custom aspect whatever the client asks.
    LQ_LOGI(m_instIndex, "tv do not surrport cvrs is %d ,set to VO_ASPECT_CVRS_CUSTOM as default", cvrs);
    const int32_t ret = setting->SetVideoCvrs(VO_ASPECT_CVRS_CUSTOM);
    m_reply->writeInt32(ret);
    return ret;
}

// Asks the service player for its window handle, then asks the driver for that window's aspect.
// The answer is thus what the window holds, which can differ from the value the client last sent
// to VideoSetCvrs.
int32_t VidInvokeCommand::VideoGetCvrs() {
    const uint32_t handle = m_player->GetLqPlayer();
    uint32_t window = 0;
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window);
    if (ret != 0) {
        VID_CALL_FAIL("LQ_SVR_PLAYER_GetParam(LQ_SVR_PLAYER_ATTR_WINDOW_HDL)", ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    VO_ASPECT_S aspect;
    // Cleared first so that no field handed to the driver holds stack garbage.
    memset(&aspect, 0, sizeof(aspect));
    ret = LqDrvAdpter::VOGetAttr(window, VO_ATTR_ID_ASPECT_CVRS, &aspect);
    if (ret != 0) {
        VID_CALL_FAIL("LqDrvAdpter::VOGetAttr(window, VO_ATTR_ID_ASPECT_CVRS, &aspect)", ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(aspect.s32Cvrs);
    return kInvokeOk;
}

int32_t VidInvokeCommand::VideoSetZOrderCmd() {
    const int32_t z = m_request->readInt32();
    sp<VideoDisplaySetting> setting = m_player->GetVideoDisplaySetting();
    if (setting == nullptr) return kInvokeFailed;
    // The order is not range-checked here; the display setting's verdict is passed on as reply and
    // result.
    const int32_t ret = setting->SetVideoZOrder(z);
    m_reply->writeInt32(ret);
    return ret;
}

// Sets which part of the picture feeds the window. The four integers are read in the fixed order
// x, y, width, height, then the checks run, then the window handle is fetched for the driver call.
int32_t VidInvokeCommand::VideoSetWinInputRect() {
    const int32_t x = m_request->readInt32();
    const int32_t y = m_request->readInt32();
    const int32_t width = m_request->readInt32();
    const int32_t height = m_request->readInt32();
    const uint32_t handle = m_player->GetLqPlayer();
    if (handle == 0) {
        m_reply->writeInt32(kInvokeFailed);
        // The two codes differ on this path: the client reads kInvokeFailed, while the calling
        // code gets kInvokeBadValue.
        return kInvokeBadValue;
    }
    // Must come before the casts below, where a width of -1 would turn into 4294967295. Zero
    // passes, so an empty rectangle such as (0,0,0,0) is left for the driver to judge.
    if (x < 0 || y < 0 || width < 0 || height < 0) {
        LQ_LOGE(m_instIndex, "invalid rect(%d,%d,%d,%d)", x, y, width, height);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    uint32_t window = 0;
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window);
    if (ret != 0) {
        VID_CALL_FAIL("LQ_SVR_PLAYER_GetParam(LQ_SVR_PLAYER_ATTR_WINDOW_HDL)", ret);
        m_reply->writeInt32(ret);
        return ret;
    }
    const VO_RECT_S rect = {x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    ret = LqDrvAdpter::VOSetAttr(window, VO_ATTR_ID_INPUT_RECT, &rect);
    if (ret != 0) VID_CALL_FAIL("LqDrvAdpter::VOSetAttr(window, VO_ATTR_ID_INPUT_RECT, &rect)", ret);
    m_reply->writeInt32(ret);
    return ret;
}

// The two numbers are forwarded in the order they arrive, with no check for zero or negative
// values at this level.
int32_t VidInvokeCommand::VideoSetSurfaceRatio() {
    const int32_t a = m_request->readInt32();
    const int32_t b = m_request->readInt32();
    sp<VideoDisplaySetting> setting = m_player->GetVideoDisplaySetting();
    if (setting == nullptr) return kInvokeFailed;
    const int32_t ret = setting->SetVideoRatio(a, b);
    m_reply->writeInt32(ret);
    return ret;
}

int32_t VidInvokeCommand::VideoSetRotation() {
    const int32_t angle = m_request->readInt32();
    sp<VideoDisplaySetting> setting = m_player->GetVideoDisplaySetting();
    if (setting == nullptr) return kInvokeFailed;
    // The angle goes through unchecked; a refusal by the display setting is logged with the angle
    // and returned to the client.
    const int32_t ret = setting->SetVideoRotation(angle);
    if (ret != 0) LQ_LOGE(m_instIndex, "rotateAngle(%d) return error:%d", angle, ret);
    m_reply->writeInt32(ret);
    return ret;
}

int32_t VidInvokeCommand::VideoGetRotation() {
    sp<VideoDisplaySetting> setting = m_player->GetVideoDisplaySetting();
    // A missing display setting is turned into a negative angle, so one test below serves both
    // that case and an error from GetVideoRotation. It relies on kInvokeFailed being negative and
    // on valid angles being 0 or more.
    const int32_t angle = setting != nullptr ? setting->GetVideoRotation() : kInvokeFailed;
    if (angle < 0) {
        LQ_LOGE(m_instIndex, "return error:%d", angle);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(angle);
    return kInvokeOk;
}

int32_t VidInvokeCommand::VideoSetFreezeMode() {
    const int32_t mode = m_request->readInt32();
    // Modes below 2 are taken (compared signed: a negative mode goes to the surface).
    if (mode >= 2) {
        LQ_LOGE(m_instIndex, "invalid freeze mode:%d", mode);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    sp<VideoSurface> surface = m_player->GetVideoSurface();
    const int32_t ret = surface != nullptr ? surface->SetFreezeMode(mode) : kInvokeOk;
    m_reply->writeInt32(ret);
    return ret;
}

int32_t VidInvokeCommand::VideoGetFreezeMode() {
    sp<VideoSurface> surface = m_player->GetVideoSurface();
    if (surface == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(surface->GetFreezeMode());
    return kInvokeOk;
}

// Moves the output window. The request carries top before left, while UpdateSurfacePosition takes
// left first: a request of 10, 20, 300, 200 becomes the call (20, 10, 300, 200).
int32_t VidInvokeCommand::VideoSetOutRange() {
    const int32_t top = m_request->readInt32();
    const int32_t left = m_request->readInt32();
    const int32_t width = m_request->readInt32();
    const int32_t height = m_request->readInt32();
    // Only the size is checked, so a negative top or left passes and may place the window partly
    // off screen.
    if (width < 0 || height < 0) {
        LQ_LOGE(m_instIndex, "width(%d) height(%d) is invalid !", width, height);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    sp<VideoDisplaySetting> setting = m_player->GetVideoDisplaySetting();
    if (setting == nullptr) return kInvokeFailed;
    const int32_t ret = setting->UpdateSurfacePosition(left, top, width, height);
    m_reply->writeInt32(ret);
    return ret;
}

// Finds the playing video stream in two steps: the current stream ids come from the player, then
// they index the program and stream arrays of the file information. A failure on the way gives a
// reply of one status integer; once the stream is found, the reply has seven integers.
int32_t VidInvokeCommand::VideoGetInfo() {
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (ret != 0) {
        m_reply->writeInt32(ret);
        return ret;
    }
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    ret = LQ_SVR_PLAYER_GetFileInfo(handle, &info);
    if (ret != 0) {
        m_reply->writeInt32(ret);
        return ret;
    }
    // The ids and the file information come from separate calls, so the program id is checked
    // against the array before use. With 2 programs, ids 0 and 1 pass and 2 is refused.
    if (info == nullptr || info->pastProgramInfo == nullptr || ids.u16ProgramId >= info->u32ProgramNum) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = info->pastProgramInfo[ids.u16ProgramId];
    // The same bound check for the video stream; a program with no video fails here.
    if (program.pastVidStream == nullptr || ids.u16VidStreamId >= program.u32VidStreamNum) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const LQ_FORMAT_VID_INFO_S& video = program.pastVidStream[ids.u16VidStreamId];
    int32_t status = kInvokeOk;
    uint32_t fpsInteger = video.u16FpsInteger;
    uint32_t fpsDecimal = video.u16FpsDecimal;
    const uint32_t av = m_player->GetAvPlayHandle();
    // Both parts must be zero: a rate with integer part 0 and a nonzero decimal part counts as
    // known. Without an AV player the zeros stay and the status remains kInvokeOk.
    if (fpsInteger == 0 && fpsDecimal == 0 && av != 0) {
        // The container gave no rate: take the one the decoder measured.
        _AV_STATUS_S avStatus;
        memset(&avStatus, 0, sizeof(avStatus));
        status = LqDrvAdpter::AVGetStatus(av, &avStatus);
        if (status == 0) {
            fpsInteger = avStatus.u16FpsInteger;
            fpsDecimal = avStatus.u16FpsDecimal;
        } else {
            VID_CALL_FAIL("LqDrvAdpter::AVGetStatus(avPlay, &status)", status);
            // The stream's other fields are still sent after this error, so the client gets a
            // failing status followed by the format, a rate of 0 and the picture size and bitrate.
            fpsInteger = 0;
            fpsDecimal = 0;
        }
    }
    // The order is the reply's contract: status, format, rate integer part, rate decimal part,
    // width, height, bitrate.
    m_reply->writeInt32(status);
    m_reply->writeInt32(static_cast<int32_t>(video.u32Format));
    m_reply->writeInt32(static_cast<int32_t>(fpsInteger));
    m_reply->writeInt32(static_cast<int32_t>(fpsDecimal));
    m_reply->writeInt32(video.u16Width);
    m_reply->writeInt32(video.u16Height);
    m_reply->writeInt32(static_cast<int32_t>(video.u32Bitrate));
    return status;
}

int32_t VidInvokeCommand::VideoSetDisplay3DFormat() {
    const int32_t pack = m_request->readInt32();
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) return kFailure;
    // The driver gets 1 or 2 unchanged and 0 for everything else, so a pack of 3 or -1 sets format
    // 0.
    const uint32_t avFormat = pack == 2 ? 2u : (pack == 1 ? 1u : 0u);
    const uint32_t handle = m_player->GetLqPlayer();
    uint32_t av = 0;
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, &av);
    if (ret != 0) {
        VID_CALL_FAIL("LQ_SVR_PLAYER_GetParam(LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL)", ret);
        return ret;
    }
    // All ones marks an invalid handle here, unlike the 0 that GetAvPlayHandle is tested for in
    // the other commands.
    if (av == 0xFFFFFFFFu) {
        LQ_LOGE(m_instIndex, "Get AVPlay handle failed!");
        return kFailure;
    }
    // Only bitmap subtitles are touched. The last buffer is cleared before the new packing is set,
    // and the manager gets the client's raw value, not the reduced avFormat. This precedes the
    // driver call, so the subtitle change stays even if the driver then refuses the format.
    if (IsBitmapSubtitle(CurrentSubtitleFormat(handle))) {
        manager->ClearLastBuffer();
        manager->SetSubFramePackType(pack);
    }
    ret = LqDrvAdpter::AVSetAttr(av, AV_ATTR_ID_3D_FORMAT, &avFormat);
    if (ret != 0) VID_CALL_FAIL("LqDrvAdpter::AVSetAttr(avPlay, AV_ATTR_ID_3D_FORMAT, &format)", ret);
    m_reply->writeInt32(ret);
    return ret;
}

// The reply has two integers even on failure. Without file information they are kInvokeFailed and
// 0, so a format of 0 means something only after a good status.
int32_t VidInvokeCommand::VideoGetDisplay3DFormat() {
    sp<MediaFileInfo> fileInfo = m_player->GetMediaFileInfo();
    int format = 0;
    const int32_t ret = fileInfo != nullptr ? fileInfo->GetStereoVideoFmt(&format) : kInvokeFailed;
    m_reply->writeInt32(ret);
    m_reply->writeInt32(format);
    return ret;
}

// Reads the type from the window. Both failure paths put kInvokeFailed in the reply yet return
// kInvokeOk, so the outcome must be read from the reply. The driver's own error code goes only to
// the log.
int32_t VidInvokeCommand::VideoGetHdrType() {
    uint32_t window = 0;
    if (LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window) != 0) {
        ALOGE("[%s:%d] get stream id failed!", __func__, __LINE__);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeOk;
    }
    uint32_t type = kHdrTypePreset;
    const int32_t ret = LqDrvAdpter::VOGetAttr(window, VO_ATTR_ID_HDR_TYPE, &type);
    if (ret != 0) {
        VID_CALL_FAIL("LqDrvAdpter::VOGetAttr(window, VO_ATTR_ID_HDR_TYPE, &type)", ret);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeOk;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(static_cast<int32_t>(type));
    return kInvokeOk;
}

}  // namespace android
