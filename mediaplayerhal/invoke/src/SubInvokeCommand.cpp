// Subtitle commands: track selection and description, the text settings of the subtitle
// manager, encoding, timing offsets, external subtitle files and the 3-D frame packing of
// bitmap subtitles.
#define LOG_TAG "LP_SubInvoke"

#include <string.h>

#include <log/log.h>
#include <utils/String16.h>
#include <utils/String8.h>

#include "InvokeCommand.h"
#include "InvokeStreams.h"
#include "LqDrvAdpter.h"
#include "LqLog.h"
#include "LqPlayerExt.h"
#include "LqSubtitleManager.h"

namespace android {

namespace {

// The hex pattern is the smallest 32-bit signed value, -2147483648. It is replied when the current
// sync offsets cannot be read.
constexpr int32_t kFailure = static_cast<int32_t>(0x80000000u);
constexpr int32_t kNoManager = kInvokeNotReady;   // -19
constexpr int32_t kTimedOut = -110;
constexpr uint32_t kUnknownSubtitleFormat = 11;
constexpr uint32_t kMaxCodeType = 33;
constexpr size_t kPathBufferSize = 4096;

// Formats 6, 7 and 8 count as bitmap and every other number does not, so kUnknownSubtitleFormat
// (11) falls on the non-bitmap side without a special case.
bool IsBitmapSubtitle(uint32_t format) { return format >= 6 && format <= 8; }

// UTF-8 text of a String16 that fits a buffer of kPathBufferSize bytes; empty when it does not.
String8 PathOf(const String16& text) {
    // The limit applies to the converted UTF-8 bytes, not to the UTF-16 length, so a path of
    // non-Latin characters can be refused although it has far fewer than 4096 characters.
    String8 path(text);
    // Using >= leaves room for a terminator: 4095 bytes pass and 4096 do not. The result for a
    // long path is the same empty string as for an empty request, so callers need only one check
    // for both.
    if (path.size() >= kPathBufferSize) return String8();
    return path;
}

}  // namespace

// ---- the shared shape of the text settings

#define SUB_MANAGER_OR_REPLY(manager)                  \
    sp<LqSubtitleManager> manager = m_player->GetSubManager(); \
    if (manager == nullptr) {                          \
        m_reply->writeInt32(kNoManager);               \
        return kNoManager;                             \
    }

// Setter: change only what differs, redraw after a change that took.
#define SUB_SIMPLE_SETTER(handler, Type, getter, setter)   \
    int32_t SubInvokeCommand::handler() {                  \
        SUB_MANAGER_OR_REPLY(manager)                      \
        const Type value = static_cast<Type>(m_request->readInt32()); \
        Type current{};                                    \
        manager->getter(current);                          \
        int32_t ret = kInvokeOk;                           \
        if (current != value) {                            \
            ret = manager->setter(value);                  \
            if (ret == 0) manager->ReDraw();               \
        }                                                  \
        m_reply->writeInt32(ret);                          \
        return ret;                                        \
    }

// Setter whose result is not reported.
#define SUB_COLOR_SETTER(handler, getter, setter)          \
    int32_t SubInvokeCommand::handler() {                  \
        SUB_MANAGER_OR_REPLY(manager)                      \
        const uint32_t value = static_cast<uint32_t>(m_request->readInt32()); \
        uint32_t current = 0;                              \
        manager->getter(current);                          \
        if (current != value) {                            \
            manager->setter(value);                        \
            manager->ReDraw();                             \
        }                                                  \
        m_reply->writeInt32(kInvokeOk);                    \
        return kInvokeOk;                                  \
    }

// Getter replying 0 and the value.
#define SUB_GETTER(handler, Type, getter)                  \
    int32_t SubInvokeCommand::handler() {                  \
        SUB_MANAGER_OR_REPLY(manager)                      \
        Type value{};                                      \
        manager->getter(value);                            \
        m_reply->writeInt32(kInvokeOk);                    \
        m_reply->writeInt32(static_cast<int32_t>(value));  \
        return kInvokeOk;                                  \
    }

// Getter replying its own result, then the value when that is 0.
#define SUB_CHECKED_GETTER(handler, getter)                \
    int32_t SubInvokeCommand::handler() {                  \
        SUB_MANAGER_OR_REPLY(manager)                      \
        int value = 0;                                     \
        const int32_t ret = manager->getter(value);        \
        m_reply->writeInt32(ret);                          \
        if (ret == 0) m_reply->writeInt32(value);          \
        return ret;                                        \
    }

// Each line here expands to a whole handler. All of them look up the manager first, so without one
// the reply is the single value -19 and the request is not read. Setters compare with the current
// value before acting: asking for size 30 when it is already 30 replies 0 without calling
// SetFontSize or ReDraw. SUB_GETTER handlers reply two values, while SUB_CHECKED_GETTER handlers
// reply the second only after a 0, so a client has to look at the status before reading on.
SUB_SIMPLE_SETTER(SubtitleFontSetSize, int, GetFontSize, SetFontSize)
SUB_CHECKED_GETTER(SubtitleFontGetSize, GetFontSize)
SUB_SIMPLE_SETTER(SubtitleFontSetAlignment, int, GetAlignment, SetAlignment)
SUB_GETTER(SubtitleFontGetAlignment, int, GetAlignment)
SUB_COLOR_SETTER(SubtitleFontSetColor, GetSubColor, SetSubColor)
SUB_GETTER(SubtitleFontGetColor, uint32_t, GetSubColor)
SUB_COLOR_SETTER(SubtitleFontSetBackcolor, GetBkgroundcolor, SetBkgroundcolor)
SUB_GETTER(SubtitleFontGetBackcolor, uint32_t, GetBkgroundcolor)
SUB_SIMPLE_SETTER(SubtitleFontSetSpace, int, GetFontspace, SetFontspace)
SUB_CHECKED_GETTER(SubtitleFontGetSpace, GetFontspace)
SUB_SIMPLE_SETTER(SubtitleFontSetLineSpace, int, GetLineSpace, SetLineSpacing)
SUB_CHECKED_GETTER(SubtitleFontGetLineSpace, GetLineSpace)
SUB_GETTER(SubtitleFontGetStyle, int, GetFontDrawType)
SUB_CHECKED_GETTER(SubtitleGetDisable, GetDisableSubtitle)

#undef SUB_SIMPLE_SETTER
#undef SUB_COLOR_SETTER
#undef SUB_GETTER
#undef SUB_CHECKED_GETTER

int32_t SubInvokeCommand::SubtitleFontSetPosition() {
    // The macro declares the local manager and can return from this handler after replying -19, so
    // the code below it may use manager without another null test.
    SUB_MANAGER_OR_REPLY(manager)
    const int horizontal = m_request->readInt32();
    // Reads consume the request in sequence, so horizontal has to be read before bottom; swapping
    // the two statements would swap the coordinates.
    const int bottom = m_request->readInt32();
    int currentHorizontal = 0;
    int currentBottom = 0;
    // Both coordinates come back through reference arguments and serve only for the comparison
    // below.
    manager->GetSubPlace(currentHorizontal, currentBottom);
    int32_t ret = kInvokeOk;
    // The two coordinates are set as a pair, so a change in either one sends both. With (10, 50)
    // stored, a request for (10, 60) calls SetSubPlace(10, 60), while (10, 50) again replies 0
    // with no call and no redraw.
    if (currentHorizontal != horizontal || currentBottom != bottom) {
        ret = manager->SetSubPlace(horizontal, bottom);
        if (ret == 0) manager->ReDraw();
    }
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontGetPosition() {
    SUB_MANAGER_OR_REPLY(manager)
    int horizontal = 0;
    int bottom = 0;
    manager->GetSubPlace(horizontal, bottom);
    // The reply order is status, horizontal, bottom, the same coordinate order that
    // SubtitleFontSetPosition reads.
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(horizontal);
    m_reply->writeInt32(bottom);
    return kInvokeOk;
}

// Common step behind the shadow, hollow and style setters, which all share one draw type value. It
// writes nothing to the reply, which is why it tests the manager by hand instead of using the
// macro; the calling handler must write the returned result exactly once.
int32_t SubInvokeCommand::SubtitleFontSetDrawType(int type) const {
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) return kNoManager;
    int current = 0;
    manager->GetFontDrawType(current);
    // An unchanged type succeeds at once, which avoids a needless set and redraw.
    if (current == type) return kInvokeOk;
    const int32_t ret = manager->SetFontDrawType(type);
    if (ret == 0) manager->ReDraw();
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontSetShadow() {
    const int32_t value = m_request->readInt32();
    // Shadow is draw type 1, and any value of 0 or less selects type 0. As the type is a single
    // value, switching shadow on replaces hollow, and switching shadow off also ends hollow: type
    // 2 followed by a request of 0 leaves type 0.
    const int32_t ret = SubtitleFontSetDrawType(value > 0 ? 1 : 0);
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontSetHollow() {
    const int32_t value = m_request->readInt32();
    // Hollow is draw type 2 and excludes shadow in the same way: with type 1 active, a request of
    // 1 changes the type to 2, and a request of 0 changes it to 0.
    const int32_t ret = SubtitleFontSetDrawType(value >= 1 ? 2 : 0);
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontSetStyle() {
    // The requested type is passed on as it is, with no mapping to 0, 1 or 2 as in the two
    // handlers above.
    const int32_t ret = SubtitleFontSetDrawType(m_request->readInt32());
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontGetShadow() {
    SUB_MANAGER_OR_REPLY(manager)
    int type = 0;
    manager->GetFontDrawType(type);
    m_reply->writeInt32(kInvokeOk);
    // Only type 1 reads as shadow. Type 2 gives 0 here and 1 in SubtitleFontGetHollow, so the two
    // getters cannot both report 1 for the same type.
    m_reply->writeInt32(type == 1 ? 1 : 0);
    return kInvokeOk;
}

int32_t SubInvokeCommand::SubtitleFontGetHollow() {
    SUB_MANAGER_OR_REPLY(manager)
    int type = 0;
    manager->GetFontDrawType(type);
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(type == 2 ? 1 : 0);
    return kInvokeOk;
}

int32_t SubInvokeCommand::SubtitleSetDisable() {
    const int32_t disable = m_request->readInt32();
    SUB_MANAGER_OR_REPLY(manager)
    if (!manager->HasSubSurface()) {
        // Without a surface the request stops here, before the manager's disable state is touched.
        LQ_LOGE(m_instIndex, "subtitle surface is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const int32_t ret = manager->SetDisableSubtitle(disable);
    // Values of 0 or less mean that subtitles are shown, so the current one is redrawn; positive
    // values post 0 instead. This happens whatever SetDisableSubtitle returned, and ret still goes
    // to the client.
    if (disable <= 0) {
        manager->ReDraw();
    } else {
        manager->PostBuffer(0);
    }
    m_reply->writeInt32(ret);
    return ret;
}

// ---- track selection and description

int32_t SubInvokeCommand::InternalSetSubId(const LQ_FORMAT_FILE_INFO_S* info, unsigned id,
                                           lqSVR_PLAYER_STREAMID_S& ids) const {
    // The program index comes from the player's current ids, and it must lie inside the program
    // array before that array is indexed below.
    if (info == nullptr || info->pastProgramInfo == nullptr || ids.u16ProgramId >= info->u32ProgramNum) {
        return kNoManager;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = info->pastProgramInfo[ids.u16ProgramId];
    // The id is unsigned, so a negative request is caught by the same upper bound: -1 arrives as
    // 4294967295. With three subtitle streams, ids 0 to 2 pass.
    if (id >= program.u32SubStreamNum) {
        LQ_LOGE(m_instIndex, "invalid subId=%d subtitleNum:%u", static_cast<int>(id),
                program.u32SubStreamNum);
        return kInvokeFailed;
    }
    // Selecting the current track again succeeds without calling the player.
    if (ids.u16SubStreamId == id) return kInvokeOk;
    // The caller's ids are updated before the player is asked, so they name the new track even if
    // SelectSubtitleTrack then fails. The bound check has to come first, because the cast keeps
    // only the low 16 bits.
    ids.u16SubStreamId = static_cast<uint16_t>(id);
    return m_player->SelectSubtitleTrack(static_cast<int32_t>(id), true);
}

// Reads the current ids and the file description, switches the track through InternalSetSubId and
// then gives the manager the picture size of the new track. The program stays the one in the
// current ids; only the subtitle stream within it changes.
int32_t SubInvokeCommand::SubtitleSetId() {
    const int32_t index = m_request->readInt32();
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (ret != 0) {
        // A failure to read the ids passes the player's own code to the client, whereas the later
        // lookup and selection failures are all reported as kInvokeFailed.
        m_reply->writeInt32(ret);
        return ret;
    }
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(handle, &info) != 0 || info == nullptr ||
        ids.u16ProgramId >= info->u32ProgramNum) {
        LQ_LOGE(m_instIndex, "get file info failed");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    if (info->pastProgramInfo == nullptr) {
        LQ_LOGE(m_instIndex, "program is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    // A result of 0 also proves that index lies within the program's subtitle count, which the
    // indexing of pastSubStream further down depends on.
    if (InternalSetSubId(info, static_cast<unsigned>(index), ids) != 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    // By this point the track has already been selected, so a failure here does not mean that the
    // old track is still active.
    if (manager == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    ret = kInvokeOk;
    // With no surface there is no picture size to set, and the selection alone counts as success.
    if (manager->HasSubSurface()) {
        manager->ClearLastBuffer();
        const LQ_FORMAT_PROGRAM_INFO_S& program = info->pastProgramInfo[ids.u16ProgramId];
        const LQ_FORMAT_SUB_INFO_S& sub = program.pastSubStream[index];
        ret = manager->SetRawPicSize(sub.u16OriginalFrameWidth, sub.u16OriginalFrameHeight);
        // When the manager refuses the subtitle's own frame size, the size of the current video
        // stream is tried, for example 1920 by 1080, and that second result replaces the first. If
        // the program has no valid current video stream, the first error stays and is replied.
        if (ret != 0 && program.pastVidStream != nullptr && ids.u16VidStreamId < program.u32VidStreamNum) {
            const LQ_FORMAT_VID_INFO_S& video = program.pastVidStream[ids.u16VidStreamId];
            ret = manager->SetRawPicSize(video.u16Width, video.u16Height);
        }
    }
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleGetId() {
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    if (LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    // The 16-bit id is widened as it stands and is not compared with the number of subtitle
    // streams.
    m_reply->writeInt32(ids.u16SubStreamId);
    return kInvokeOk;
}

int32_t SubInvokeCommand::SubtitleGetInfo() {
    const CurrentStreams c = ReadCurrent(m_player->GetLqPlayer());
    if (c.program == nullptr) {
        LQ_LOGE(m_instIndex, "get info failed, ret0:%d , ret1:%d", c.ret, c.ret);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    // A missing stream array is treated as zero tracks, so the client gets a valid empty list and
    // the loop never touches the null pointer.
    const uint32_t count = c.program->pastSubStream != nullptr ? c.program->u32SubStreamNum : 0;
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(static_cast<int32_t>(count));
    // Each track adds four values: index, external flag, language and format. Two tracks therefore
    // give ten values in all, counting the status and the count. A client has to read them in this
    // order, as nothing in the reply marks where a track begins.
    for (uint32_t i = 0; i < count; ++i) {
        const LQ_FORMAT_SUB_INFO_S& sub = c.program->pastSubStream[i];
        // The length is capped at the size of the array, so a language code that fills it without
        // a terminator is not read past its end.
        const size_t length = strnlen(sub.aszLanguage[0], sizeof(sub.aszLanguage[0]));
        m_reply->writeInt32(static_cast<int32_t>(i));
        m_reply->writeInt32(static_cast<int32_t>(sub.u32ExtSubFlag));
        // An empty language is sent as a dash, so the client always gets a non-empty string for
        // this field.
        m_reply->writeString16(length == 0 ? String16("-") : String16(sub.aszLanguage[0], length));
        m_reply->writeInt32(static_cast<int32_t>(sub.u32Format));
    }
    return kInvokeOk;
}

int32_t SubInvokeCommand::SubtitleGetIsBmpType() {
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    // The file information is requested only after the ids were read, so ret keeps the first error
    // for the reply below.
    if (ret == 0) ret = LQ_SVR_PLAYER_GetFileInfo(handle, &info);
    if (ret != 0) {
        m_reply->writeInt32(ret);
        return ret;
    }
    // Stays null unless the program and the subtitle index both lie within their arrays, which
    // turns every inconsistent combination into one test further down.
    const LQ_FORMAT_SUB_INFO_S* sub = nullptr;
    if (info != nullptr && info->pastProgramInfo != nullptr && ids.u16ProgramId < info->u32ProgramNum) {
        const LQ_FORMAT_PROGRAM_INFO_S& program = info->pastProgramInfo[ids.u16ProgramId];
        if (program.pastSubStream != nullptr && ids.u16SubStreamId < program.u32SubStreamNum) {
            sub = &program.pastSubStream[ids.u16SubStreamId];
        }
    }
    if (sub == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        // A missing track still gets a flag of 0 after the status, so this reply has the same two
        // values as a successful one.
        m_reply->writeInt32(0);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(IsBitmapSubtitle(sub->u32Format) ? 1 : 0);
    return kInvokeOk;
}

// ---- fonts, encoding and configuration

int32_t SubInvokeCommand::SubtitleFontSetPath() {
    const String8 path = PathOf(m_request->readString16());
    SUB_MANAGER_OR_REPLY(manager)
    if (path.size() == 0) {
        // Reached for an empty path and also for one of 4096 bytes or more, because PathOf returns
        // an empty string for both.
        LQ_LOGE(m_instIndex, "Can't set Subtitle file, Subtitle File is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const int32_t ret = manager->SetFontPath(path.c_str());
    // The redraw follows every attempt, even when SetFontPath reports an error; the client still
    // receives that error.
    manager->ReDraw();
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontGetPath() {
    SUB_MANAGER_OR_REPLY(manager)
    char path[kPathBufferSize];
    memset(path, 0, sizeof(path));
    const int32_t ret = manager->GetFontPath(path, sizeof(path));
    m_reply->writeInt32(ret);
    if (ret == 0) {
        // The last byte is forced to zero so that the String16 constructor finds an end inside the
        // buffer even if the manager filled it completely.
        path[sizeof(path) - 1] = '\0';
        m_reply->writeString16(String16(path));
    }
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontSetEncode() {
    const int32_t codeType = m_request->readInt32();
    // The cast makes one comparison cover both ends of the range: 0 to 33 pass, 34 is too large,
    // and -1 becomes 4294967295 and is refused as well.
    if (static_cast<uint32_t>(codeType) > kMaxCodeType) {
        LQ_LOGE(m_instIndex, "BAD_VALUE");
        m_reply->writeInt32(kInvokeBadValue);
        return kInvokeFailed;
    }
    const int32_t ret = LqPlayerExt::SetSubFontEncode(m_player->GetLqPlayer(), codeType);
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontGetEncode() {
    const CurrentStreams c = ReadCurrent(m_player->GetLqPlayer());
    // Failure to read the stream ids is reported with its own code, apart from the case below,
    // where the ids were read but no current subtitle could be found.
    if (c.idsRet != 0) {
        m_reply->writeInt32(c.idsRet);
        return c.idsRet;
    }
    const LQ_FORMAT_SUB_INFO_S* sub = CurrentSubtitle(c);
    if (sub == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(static_cast<int32_t>(sub->u32CodeType));
    return kInvokeOk;
}

int32_t SubInvokeCommand::SubtitleFontSetTimeSync() {
    // The request carries the offsets in the order audio, video, subtitle, and
    // SubtitleFontGetTimeSync replies them in that order too.
    const int32_t audio = m_request->readInt32();
    const int32_t video = m_request->readInt32();
    const int32_t subtitle = m_request->readInt32();
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_SYNC_S sync;
    memset(&sync, 0, sizeof(sync));
    // The structure is read first because it is written back whole: anything in it besides the
    // three offsets keeps its current value. If it cannot be read, nothing is written.
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_SYNC, &sync) != 0) {
        LQ_LOGE(m_instIndex, "set sub time sync, get current avsync info failed!");
        m_reply->writeInt32(kFailure);
        return kFailure;
    }
    sync.s32AudioOffset = audio;
    sync.s32VideoOffset = video;
    sync.s32SubtitleOffset = subtitle;
    const int32_t ret = LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_SYNC, &sync);
    m_reply->writeInt32(ret);
    return ret;
}

int32_t SubInvokeCommand::SubtitleFontGetTimeSync() {
    lqSVR_PLAYER_SYNC_S sync;
    memset(&sync, 0, sizeof(sync));
    const int32_t ret = LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_SYNC, &sync);
    m_reply->writeInt32(ret);
    // The offsets follow only after a status of 0; on failure the reply ends with the error code.
    if (ret != 0) return ret;
    m_reply->writeInt32(sync.s32AudioOffset);
    m_reply->writeInt32(sync.s32VideoOffset);
    m_reply->writeInt32(sync.s32SubtitleOffset);
    return kInvokeOk;
}

int32_t SubInvokeCommand::SubtitleSetConfigPath() {
    const String8 path = PathOf(m_request->readString16());
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) return kInvokeFailed;
    // PathOf makes an over-long path empty, so it is refused here together with a path that was
    // empty from the start. Unlike the font path, a new configuration path causes no redraw.
    if (path.size() == 0) {
        LQ_LOGW(m_instIndex, "Can't set Subtitle file, Subtitle File is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const int32_t ret = manager->SetConfigPath(path.c_str());
    m_reply->writeInt32(ret);
    return ret;
}

// ---- external subtitle files

void SubInvokeCommand::InternalSubUpdatePicSize(const LQ_FORMAT_FILE_INFO_S* info,
                                                lqSVR_PLAYER_STREAMID_S ids) const {
    // This helper has no result, so an index that does not fit the file information ends it
    // quietly, and SubtitleFontSetExtraName still returns success.
    if (info == nullptr || info->pastProgramInfo == nullptr || ids.u16ProgramId >= info->u32ProgramNum) {
        return;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& program = info->pastProgramInfo[ids.u16ProgramId];
    if (program.pastSubStream == nullptr || ids.u16SubStreamId >= program.u32SubStreamNum) return;
    // The track is selected even when there is no manager or surface; only the picture size
    // depends on them.
    m_player->SelectSubtitleTrack(ids.u16SubStreamId, true);
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager != nullptr && manager->HasSubSurface()) {
        const LQ_FORMAT_SUB_INFO_S& sub = program.pastSubStream[ids.u16SubStreamId];
        // The result is ignored, and there is no second try with the video size as in
        // SubtitleSetId.
        manager->SetRawPicSize(sub.u16OriginalFrameWidth, sub.u16OriginalFrameHeight);
    }
}

int32_t SubInvokeCommand::SubtitleFontSetExtraName() {
    const String16 path = m_request->readString16();
    InvokeQueue* queue = m_player->GetInvokeQueue();
    if (queue == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const uint32_t handle = m_player->GetLqPlayer();
    const uint64_t mark = queue->WaitMark();
    int32_t ret = LqPlayerExt::AddExtTimedText(handle, path);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "call LQ_SVR_PLAYER_SetMedia failed, ret is:%d", ret);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    if (queue->WaitSince(mark) != 0) {
        // The file stays added; the middleware may still report it later.
        LQ_LOGE(m_instIndex, "wait LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED event time out!");
        m_reply->writeInt32(kTimedOut);
        return kTimedOut;
    }
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    if (m_player->GetCurSubtitleIndex() == -1 && ids.u16SubStreamId == LQ_SVR_PLAYER_STREAM_NONE) {
        ids.u16SubStreamId = 0;
    }
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    ret = LQ_SVR_PLAYER_GetFileInfo(handle, &info);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "call LQ_SVR_PLAYER_GetFileInfo failed, ret is:%d", ret);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    InternalSubUpdatePicSize(info, ids);
    return kInvokeOk;
}

// ---- 3-D frame packing of bitmap subtitles

void SubInvokeCommand::InternalSetSubFramePackType(int packType, uint32_t avFormat) const {
    sp<LqSubtitleManager> manager = m_player->GetSubManager();
    if (manager == nullptr) return;
    manager->ClearLastBuffer();
    // A packType of -1 asks for the type to be derived from the stream; any other value is used
    // directly and avFormat is ignored.
    if (packType != -1) {
        manager->SetSubFramePackType(packType);
    } else {
        // Formats 1 and 2 map to the pack type of the same number and every other format to 0, so
        // an avFormat of 5 gives 0.
        manager->SetSubFramePackType(avFormat == 1 ? 1 : (avFormat == 2 ? 2 : 0));
    }
}

// Applies a pack type to the current subtitle, but only if it is a bitmap one. It writes no reply,
// so the calling handler reports the result.
int32_t SubInvokeCommand::SubtitleSetFramePack(int packType) const {
    const uint32_t handle = m_player->GetLqPlayer();
    const CurrentStreams c = ReadCurrent(handle);
    if (c.idsRet != 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_ATTR_STREAMID ret:0x%x", c.idsRet);
        return kInvokeFailed;
    }
    const LQ_FORMAT_SUB_INFO_S* sub = CurrentSubtitle(c);
    const uint32_t format = sub != nullptr ? sub->u32Format : kUnknownSubtitleFormat;
    if (!IsBitmapSubtitle(format)) {
        LQ_LOGI(m_instIndex, "Current subtitle type is not graphic, not set LqSubtitleManager ");
        return kInvokeOk;
    }
    uint32_t av = 0;
    // The driver needs the AV player handle to report the 3-D format, so this lookup has to
    // succeed before the query below.
    int32_t ret = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, &av);
    if (ret != 0) return ret;
    // The starting value 8 is neither 1 nor 2, so it would map to pack type 0 if the query left it
    // unchanged.
    uint32_t avFormat = 8;
    ret = LqDrvAdpter::AVGetAttr(av, AV_ATTR_ID_3D_FORMAT, &avFormat);
    if (ret != 0) return ret;
    InternalSetSubFramePackType(packType, avFormat);
    return kInvokeOk;
}

int32_t SubInvokeCommand::SubtitleSet3DCutMethod() {
    const int32_t method = m_request->readInt32();
    // Method 1 forces pack type 0, while any other method passes -1 and follows the stream. With a
    // stream format of 2, method 1 therefore sets type 0 and method 0 sets type 2.
    const int32_t ret = SubtitleSetFramePack(method == 1 ? 0 : -1);
    if (ret != 0) LQ_LOGE(m_instIndex, "set sub cut out method failed!");
    m_reply->writeInt32(ret);
    return ret;
}

#undef SUB_MANAGER_OR_REPLY

}  // namespace android
