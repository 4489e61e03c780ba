// Player commands: trick play and play speeds, synchronisation, video output modes, buffering,
// HLS playlists, audio decoding settings, AV status figures and stream information.
#define LOG_TAG "LMP_PlayerInvoke"

#include <string.h>

#include <memory>
#include <new>

#include <log/log.h>
#include <utils/String16.h>

#include "InvokeCommand.h"
#include "InvokeStreams.h"
#include "LqCommon.h"
#include "LqDrvAdpter.h"
#include "LqLog.h"
#include "LqPlayerExt.h"
#include "MediaFileInfo.h"
#include "MirrorState.h"
#include "VideoDisplaySetting.h"

namespace android {

namespace {

// The bit pattern 0x80000000 is INT32_MIN, -2147483648, so a test for a negative result catches it
// as well as kInvokeFailed. Callers of the API see it as a distinct failure word in the replies
// that use it, so it is not interchangeable with kInvokeFailed.
constexpr int32_t kFailure = static_cast<int32_t>(0x80000000u);
// Fixed-point factor for speeds handed to the middleware: a speed of 2 goes out as 2048, and
// PlayerGetTplay divides by the same factor on the way back.
constexpr int32_t kSpeedUnit = 1024;
// Time-out that PlayerSetAppHoldConnMode puts into the time-based buffer configuration.
constexpr int32_t kHoldConnTimeoutMs = 5000;
// Capacity in bytes of the text arrays inside the middleware records below. It is part of their
// binary layout, so changing it moves the fields that follow such an array.
constexpr size_t kTextSize = 4096;
// Upper limit for the per-stream records of PlayerGetExtFileInfo. A kind with 128 streams is
// listed in full; with 129 its count still stands in the head of the reply but its records are
// left out.
constexpr uint32_t kMaxStreams = 128;

// Middleware commands of this family (the middleware's numbering).
enum : uint32_t {
    // The values are not in ascending order and must match the middleware exactly. Each command
    // also fixes the type behind the untyped payload pointer of MwInvoke, so a new entry needs a
    // matching record or variable at its call site.
    kCmdGetBandwidth = 10,
    kCmdGetMetadata = 6,
    kCmdHlsStreamNum = 11,
    kCmdHlsStreamInfo = 12,
    kCmdHlsSegmentInfo = 13,
    kCmdPlaylistDetail = 14,
    kCmdHlsSetStream = 15,
    kCmdSetBufferConfig = 17,
    kCmdGetBufferConfig = 18,
    kCmdGetBufferStatus = 19,
    kCmdSetBufferMax = 22,
    kCmdGetBufferMax = 23,
    kCmdSetDolbyRange = 44,
    kCmdGetDolbyInfo = 45,
    kCmdSetDolbyDrc = 46,
    kCmdSetTplayMode = 56,
    kCmdVideoLowDelay = 60,
    kCmdVideoFreeRun = 61,
    kCmdThumbnailRestrict = 68,
    kCmdHdrMode = 71,
    kCmdGetChapters = 72,
    kCmdDtsm6Info = 73,
    kCmdFlushBuffer = 77,
    kCmdAppHoldConn = 78,
    kCmdServerSpeed = 79,
    kCmdDtsDrc = 81,
    kCmdAudioChannelMode = 84,
    kCmdDashBitRate = 86,
    kCmdDolbyAtmos = 87,
    kCmdSetNormalSpeed = 88,
    kCmdGetNormalSpeed = 89,
    kCmdLowDelayDynamic = 103,
    kCmdBlackEdgeDetect = 104,
    kCmdBlackEdgeCrop = 105,
    kCmdBlackEdgeInfo = 106,
    kCmdErrFrameCount = 113,
};

// The HLS records of commands 12 and 13 (positions as the middleware lays them out).
struct HlsStreamInfo {
    // Both input and output: the caller puts the wanted stream index here before the call, and the
    // value found here afterwards goes into the reply.
    int32_t index;          // 0
    int32_t value4;         // 4
    int32_t value8;         // 8
    int32_t reserved12;     // 12
    char text[kTextSize];   // 16
};
// The middleware fills this record through a void pointer, so the compiler cannot notice a
// mismatch there; this check stops the build if padding or a changed field moves the size away
// from 4112 bytes.
static_assert(sizeof(HlsStreamInfo) == 16 + kTextSize, "stream info layout");

// 4120 bytes: the size the middleware writes for command 13 (also in the file information).
struct HlsSegmentInfo {
    // PlayerGetFileInfo sets this to -1 before its call, while PlayerHlsGetSegmentInfo leaves it
    // at 0.
    int32_t value0;         // 0
    int32_t value4;         // 4
    int32_t value8;         // 8
    int32_t reserved12;     // 12
    // A 64-bit field at offset 16, which is already a multiple of 8, so no padding is inserted
    // before it. Both replies that carry it narrow it to an int32.
    int64_t bitRate;        // 16
    char text[kTextSize];   // 24
};
// 24 bytes of head and 4096 of text make 4120. A smaller record here would let the middleware
// write past the end of the heap block.
static_assert(sizeof(HlsSegmentInfo) == 4120, "segment info layout");

// The playlist record of command 14 (the middleware's; pointers are native here).
struct PlaylistSegment {
    // Two words and two 4096-byte texts put the last field at 8 + 8192 = 8200, which is the number
    // in its name.
    int32_t value0;
    int32_t value4;
    char url[kTextSize];
    char name[kTextSize];
    int32_t value8200;
};
// The number in a field's name is its byte offset: the url starts at 4 and ends at 4100, and four
// further words lead to segmentCount at 4116. The segment table is an array of pointers, not of
// records, so each entry has to be checked for null on its own.
struct PlaylistInfo {
    int32_t value0;
    char url[kTextSize];
    int32_t value4100;
    int32_t value4104;
    int32_t value4108;
    int32_t value4112;
    int32_t segmentCount;   // 4116
    PlaylistSegment** segments;
};

// The chapter list of command 72 (the middleware's; text pointers are native here).
constexpr uint32_t kMaxChapters = 128;
// One entry of the middleware's chapter list. Both texts are borrowed pointers that may be null,
// in which case the reply gets an empty string; nothing here frees them.
struct Chapter {
    int64_t id;
    int32_t start;
    int32_t end;
    const char* title;
    const char* language;
};
// The list has a fixed number of places, while count comes from the middleware, so a reader has to
// limit count to kMaxChapters before it walks the array.
struct ChapterList {
    uint32_t count;
    uint32_t reserved;
    Chapter chapters[kMaxChapters];
};

// The metadata keys of the file-information reply, in their order.
const char* const kMetadataKeys[] = {"album", "title", "artist", "genre", "year", "date"};

// Payload of kCmdGetBufferStatus. The amount is in bytes here and is turned into units of 1024
// bytes for the reply.
struct BufferStatus {
    int64_t bufferedBytes;
    int32_t second;
    int32_t reserved;
};
// Guards the layout shared with the middleware: 8 + 4 + 4 bytes without padding.
static_assert(sizeof(BufferStatus) == 16, "buffer status layout");

// Makes a string from a fixed-size array that need not be terminated. strnlen stops at the first
// zero byte or at capacity, so a text that fills its array completely is taken whole and nothing
// behind it is read.
String16 TextOf(const char* text, size_t capacity) {
    return String16(text, strnlen(text, capacity));
}

// One comparison covers both ends of the range, because the cast turns negative values into large
// ones: -1 becomes 4294967295 and is refused like 2.
bool IsSwitch(int32_t value) { return static_cast<uint32_t>(value) <= 1; }

// Decides from the middleware's audio format number whether PlayerGetDolbyInfo may ask for decoder
// details. A format missing from this list is answered as a failure there, whatever the decoder
// could report.
bool IsDolbyFormat(uint32_t format) {
    return format == 3 || format == 31 || format == 43 || format == 47 || format == 53;
}

}  // namespace

// ---- helpers

static int32_t MwInvoke(InvokePlayer* player, uint32_t cmd, void* payload) {
    // Single way into the middleware's generic command call. The payload is untyped: depending on
    // the command it is an int32, an int64, a byte, an array, a record, a pointer to a pointer or
    // null, and only the call site makes sure that it fits the command.
    return LQ_SVR_PLAYER_Invoke(player->GetLqPlayer(), cmd, payload);
}

// The trick-play setters work only on files that are not live and have video.
static bool GetFileInfoForPlayerSet(InvokePlayer* player, int32_t index, Parcel* reply) {
    // On each refusal this helper has already written the failure word, so a caller that gets
    // false must return without writing again, or the reply would hold two status words.
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(player->GetLqPlayer(), &info) != 0 || info == nullptr) {
        LQ_LOGE(index, "GetFileInfo failed!");
        reply->writeInt32(kInvokeFailed);
        return false;
    }
    // Only the first program is examined, not the one currently selected. The count and the array
    // pointer are tested before the element is touched, since a file may have no programs at all.
    const bool hasVideo = info->u32ProgramNum > 0 && info->pastProgramInfo != nullptr &&
                          info->pastProgramInfo[0].u32VidStreamNum > 0;
    if (info->eSourceType == LQ_FORMAT_SOURCE_LIVE || !hasVideo) {
        LQ_LOGE(index, "NET_LIVE don't support SetTrickPlaySpeed");
        reply->writeInt32(kInvokeFailed);
        return false;
    }
    return true;
}

// A switch command: 0 or 1 go to the middleware, anything else is -22.
static int32_t SwitchCommand(InvokeCommand* self, uint32_t cmd) {
    // Kept in a local variable that is not const, because its address is the payload of the
    // command.
    int32_t value = self->GetRequest()->readInt32();
    if (!IsSwitch(value)) {
        LQ_LOGE(self->GetInstIndex(), "arg=%d is invalid!", value);
        self->GetReply()->writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    // Unlike ValueCommand, the middleware's own code reaches both the reply and the return value
    // unchanged.
    const int32_t ret = MwInvoke(self->GetPlayer(), cmd, &value);
    self->GetReply()->writeInt32(ret);
    return ret;
}

// A command with one int32 payload whose failure is answered as 0x80000000.
static int32_t ValueCommand(InvokeCommand* self, uint32_t cmd) {
    // No range check is made here: whatever the caller sends goes on to the middleware, which
    // decides whether it accepts the value.
    int32_t value = self->GetRequest()->readInt32();
    const int32_t ret = MwInvoke(self->GetPlayer(), cmd, &value);
    // The middleware's own error code is not passed on. The reply gets 0x80000000 and the return
    // value is kInvokeFailed, so the two differ on failure.
    self->GetReply()->writeInt32(ret == 0 ? kInvokeOk : kFailure);
    return ret == 0 ? kInvokeOk : kInvokeFailed;
}

// ---- trick play and speeds

int32_t PlayerInvokeCommand::PlayerSetTrickPlaySpeed() {
    // Both words are read before any check, in the order in which the caller wrote them. The speed
    // may be negative in either part, as the overflow test below allows for.
    const int32_t integer = m_request->readInt32();
    const int32_t hundredths = m_request->readInt32();
    InvokeQueue* queue = m_player->GetInvokeQueue();
    // The queue is needed to wait for the effect of the speed change, so without one the command
    // is refused before the middleware is touched.
    if (queue == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    if (!GetFileInfoForPlayerSet(m_player, m_instIndex, m_reply)) return kInvokeFailed;
    // Receives integer × 100. With 21474836 it is 2147483600: hundredths of 47 give exactly
    // INT32_MAX and pass, 48 is refused. The limits are compared by subtraction because adding
    // first would itself overflow, which is undefined for signed integers. An ordinary request of
    // 1 and 50 yields 150.
    int32_t scaled = 0;
    // integer × 100 + hundredths, refused when it does not fit an int32.
    if (IsIntMulOverflow(integer, 100, &scaled) ||
        (hundredths > 0 && scaled > INT32_MAX - hundredths) ||
        (hundredths < 0 && scaled < INT32_MIN - hundredths)) {
        LQ_LOGE(m_instIndex, "int Mul overflow!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const int32_t speed = scaled + hundredths;
    queue->SetNeedFix(true);
    // The mark is taken before the middleware call and handed to WaitSince after it, so whatever
    // the queue records while the call is running lies after the mark. Taking it later could leave
    // the wait without the event it is meant for.
    const uint64_t mark = queue->WaitMark();
    const int32_t ret = LQ_SVR_PLAYER_TPlay(m_player->GetLqPlayer(), speed);
    // A refused speed change is answered at once; waiting is done only when the middleware
    // accepted the call. The reply is written after the wait, so the caller gets its answer when
    // the wait is over.
    if (ret == 0) queue->WaitSince(mark);
    m_reply->writeInt32(ret);
    return ret;
}

// Plays forward at a whole-number multiple, scaled by kSpeedUnit: 2 becomes 2048. The file must
// pass GetFileInfoForPlayerSet first, and the method waits on the queue in the same way as
// PlayerSetTrickPlaySpeed.
int32_t PlayerInvokeCommand::PlayerSetForword() {
    const int32_t speed = m_request->readInt32();
    InvokeQueue* queue = m_player->GetInvokeQueue();
    if (queue == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    if (!GetFileInfoForPlayerSet(m_player, m_instIndex, m_reply)) return kInvokeFailed;
    int32_t scaled = 0;
    // A negative speed is refused here because the sign selects the direction in the middleware
    // call; PlayerSetRewind is the method that passes negative values. The reply gets
    // kInvokeBadValue while the method returns kInvokeFailed.
    if (speed < 0) {
        LQ_LOGE(m_instIndex, "speed:%d,parameter is invalid !", speed);
        m_reply->writeInt32(kInvokeBadValue);
        return kInvokeFailed;
    }
    // The largest speed that fits is 2097151, which gives 2147482624; 2097152 would be 2 to the
    // power 31 and is refused.
    if (IsIntMulOverflow(speed, kSpeedUnit, &scaled)) {
        LQ_LOGE(m_instIndex, "int Mul overflow!");
        m_reply->writeInt32(kInvokeBadValue);
        return kInvokeFailed;
    }
    queue->SetNeedFix(true);
    const uint64_t mark = queue->WaitMark();
    const int32_t ret = LQ_SVR_PLAYER_TPlay(m_player->GetLqPlayer(), scaled);
    if (ret == 0) queue->WaitSince(mark);
    m_reply->writeInt32(ret);
    return ret;
}

// Plays backward. The caller sends a speed that is zero or positive, and the sign is applied here:
// 2 is scaled to 2048 and goes out as -2048.
int32_t PlayerInvokeCommand::PlayerSetRewind() {
    const int32_t speed = m_request->readInt32();
    InvokeQueue* queue = m_player->GetInvokeQueue();
    if (queue == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    if (!GetFileInfoForPlayerSet(m_player, m_instIndex, m_reply)) return kInvokeFailed;
    int32_t scaled = 0;
    // After this test scaled lies between 0 and INT32_MAX, so negating it below cannot overflow.
    // The range test comes first, so a negative speed is never multiplied.
    if (speed < 0 || IsIntMulOverflow(speed, kSpeedUnit, &scaled)) {
        LQ_LOGE(m_instIndex, "speed:%d,parameter is invalid !", speed);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const uint64_t mark = queue->WaitMark();
    const int32_t ret = LQ_SVR_PLAYER_TPlay(m_player->GetLqPlayer(), -scaled);
    if (ret != 0) {
        queue->SetNeedFix(true);
        LQ_LOGE(m_instIndex, "do LQ_SVR_PLAYER_TPlay ret:%d", ret);
        // The middleware's code only goes to the log; the caller sees 0x80000000, whereas the
        // forward command replies with the code itself.
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    queue->WaitSince(mark);
    m_reply->writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Returns from fast forward or rewind to normal play. It is accepted only while the queue reports
// one of these two states, and it uses Resume rather than a speed of 1.
int32_t PlayerInvokeCommand::PlayerSetStopFastPlay() {
    InvokeQueue* queue = m_player->GetInvokeQueue();
    // A missing queue is treated as idle. The check below therefore also covers the null pointer,
    // which holds only as long as kInvokeQueueIdle differs from STATE_FORWARD and STATE_BACKWARD.
    const uint32_t state = queue != nullptr ? queue->GetState() : kInvokeQueueIdle;
    if (state != STATE_FORWARD && state != STATE_BACKWARD) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    queue->SetNeedFix(true);
    const uint64_t mark = queue->WaitMark();
    const int32_t ret = LQ_SVR_PLAYER_Resume(m_player->GetLqPlayer());
    // If the queue already reports STATE_PLAY when Resume returns, there is no change left to wait
    // for.
    if (queue->GetState() != STATE_PLAY) queue->WaitSince(mark);
    m_reply->writeInt32(ret);
    return ret;
}

// Passes a mode of 0 or 1 to the middleware. It does not use SwitchCommand, because an invalid
// value is answered here with kInvokeFailed and not with kInvokeBadValue.
int32_t PlayerInvokeCommand::PlayerSetTplayMode() {
    int32_t mode = m_request->readInt32();
    if (!IsSwitch(mode)) {
        LQ_LOGE(m_instIndex, "arg: %d parameter is invalid!", mode);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const int32_t ret = MwInvoke(m_player, kCmdSetTplayMode, &mode);
    m_reply->writeInt32(ret);
    return ret;
}

// Replies with the status and, on success only, the current speed as a whole number. A reader has
// to test the first word before it reads a second one.
int32_t PlayerInvokeCommand::PlayerGetTplay() {
    LQ_SVR_PLAYER_INFO_S info;
    memset(&info, 0, sizeof(info));
    const int32_t ret = LQ_SVR_PLAYER_GetPlayerInfo(m_player->GetLqPlayer(), &info);
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    const int32_t speed = info.s32Speed;
    // Integer division cuts toward zero: 2048 gives 2, -2048 gives -2, 1536 gives 1 and 512 gives
    // 0, so fractions of the speed are lost in this reply.
    m_reply->writeInt32(speed / kSpeedUnit);
    return kInvokeOk;
}

// Uses the same factor of 1024 as the forward and rewind commands, but accepts negative speeds and
// neither looks at the file nor waits on the queue.
int32_t PlayerInvokeCommand::PlayerSetServerPlaySpeed() {
    const int32_t speed = m_request->readInt32();
    int32_t scaled = 0;
    if (IsIntMulOverflow(speed, kSpeedUnit, &scaled)) {
        LQ_LOGE(m_instIndex, "int Mul overflow!");
        return kInvokeFailed;
    }
    const int32_t ret = MwInvoke(m_player, kCmdServerSpeed, &scaled);
    m_reply->writeInt32(ret);
    return ret;
}

// The speed arrives as its integer part and its thousandths, as the getter gives it back.
int32_t PlayerInvokeCommand::PlayerSetNormalPlaySpeed() {
    // The two words stay separate and go out as one array in the order of the request, without a
    // range check. A speed of 1.5 is 1 and 500.
    int32_t speed[2];
    speed[0] = m_request->readInt32();
    speed[1] = m_request->readInt32();
    const int32_t ret = MwInvoke(m_player, kCmdSetNormalSpeed, speed);
    m_reply->writeInt32(ret);
    return ret;
}

// Counterpart of PlayerSetNormalPlaySpeed: the pair comes back in the same order, and the two
// words follow the status only when the call succeeded.
int32_t PlayerInvokeCommand::PlayerGetNormalPlaySpeed() {
    int32_t speed[2] = {0, 0};
    const int32_t ret = MwInvoke(m_player, kCmdGetNormalSpeed, speed);
    m_reply->writeInt32(ret);
    if (ret == 0) {
        m_reply->writeInt32(speed[0]);
        m_reply->writeInt32(speed[1]);
    }
    return ret;
}

// ---- synchronisation and video output modes

int32_t PlayerInvokeCommand::PlayerSetAvSyncMode() {
    const int32_t mode = m_request->readInt32();
    const uint32_t av = m_player->GetAvPlayHandle();
    // A handle of 0 means that there is no AV player to set, so the driver is not called with it.
    if (av == 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    // The attribute is passed by address as an unsigned 32-bit word, hence the converted copy.
    const uint32_t value = static_cast<uint32_t>(mode);
    const int32_t ret = LqDrvAdpter::AVSetAttr(av, AV_ATTR_ID_SYNC_REF, &value);
    m_reply->writeInt32(ret);
    return ret;
}

// Without an AV handle the reply still holds a mode word, 0, behind the failure code. A mode read
// from the driver follows the status only when that status is 0.
int32_t PlayerInvokeCommand::PlayerGetAvSyncMode() {
    const uint32_t av = m_player->GetAvPlayHandle();
    if (av == 0) {
        m_reply->writeInt32(kInvokeFailed);
        m_reply->writeInt32(0);
        return kInvokeFailed;
    }
    uint32_t mode = 0;
    const int32_t ret = LqDrvAdpter::AVGetAttr(av, AV_ATTR_ID_SYNC_REF, &mode);
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    m_reply->writeInt32(static_cast<int32_t>(mode));
    return kInvokeOk;
}

// Changes two fields of the synchronisation settings. The current record is read first and written
// back as a whole, so that its other fields keep their values; if the read fails nothing is set.
int32_t PlayerInvokeCommand::PlayerSetAvSyncStartRegion() {
    const int32_t plus = m_request->readInt32();
    const int32_t negative = m_request->readInt32();
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_SYNC_S sync;
    memset(&sync, 0, sizeof(sync));
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_SYNC, &sync) != 0) {
        LQ_LOGE(m_instIndex, "set avsync start region failed, get current avsync info failed!");
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    // Unusual signs are only logged. The values are still applied as received, so this is no limit
    // on which a caller could rely.
    if (negative > 0 || plus < 0) {
        LQ_LOGW(m_instIndex, "set avsync start region PlusTime %d NegativeTime %d", plus, negative);
    }
    sync.s32Reserved[0] = plus;       // byte 12: start region, plus time
    sync.s32Reserved[1] = negative;   // byte 16: start region, negative time
    if (LQ_SVR_PLAYER_SetParam(handle, LQ_SVR_PLAYER_ATTR_SYNC, &sync) != 0) {
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Freezes or releases the video window through the display setting object instead of the
// middleware. A value other than 0 or 1 is answered before that object is fetched.
int32_t PlayerInvokeCommand::PlayerSetVideoWinFreezeMode() {
    const int32_t status = m_request->readInt32();
    if (!IsSwitch(status)) {
        m_reply->writeInt32(kInvokeBadValue);
        return kInvokeBadValue;
    }
    // The strong pointer keeps the object alive for the duration of the call below.
    sp<VideoDisplaySetting> setting = m_player->GetVideoDisplaySetting();
    if (setting == nullptr) return kInvokeFailed;
    const int32_t ret = setting->SetWindowFreezeStatus(status == 1);
    m_reply->writeInt32(ret);
    return ret;
}

// These one-line commands leave everything to SwitchCommand: it reads the argument, checks it for
// 0 or 1 and writes the reply, so nothing may be read from the request or written to the reply
// beforehand.
int32_t PlayerInvokeCommand::PlayerSetVideoFreeRun() { return SwitchCommand(this, kCmdVideoFreeRun); }
int32_t PlayerInvokeCommand::PlayerSetVideoLowDelay() { return SwitchCommand(this, kCmdVideoLowDelay); }
int32_t PlayerInvokeCommand::PlayerSetVideoLowDelayDynamically() {
    return SwitchCommand(this, kCmdLowDelayDynamic);
}
int32_t PlayerInvokeCommand::PlayerSetBlackEdgeDetectEnable() {
    return SwitchCommand(this, kCmdBlackEdgeDetect);
}
int32_t PlayerInvokeCommand::PlayerSetHdrMode() { return SwitchCommand(this, kCmdHdrMode); }

// Hands four words to the middleware as one array in the order of the request. Their meaning and
// their range are left to the middleware.
int32_t PlayerInvokeCommand::PlayerSetBlackEdgeCrop() {
    int32_t crop[4];
    for (int32_t& v : crop) v = m_request->readInt32();
    LQ_LOGI(m_instIndex, "crop black edge:%u,%u,%u,%u", crop[0], crop[1], crop[2], crop[3]);
    const int32_t ret = MwInvoke(m_player, kCmdBlackEdgeCrop, crop);
    m_reply->writeInt32(ret);
    return ret;
}

// The reply has five words in both cases, the status and four values, so that a reader can take a
// fixed number of words without looking at the status first.
int32_t PlayerInvokeCommand::PlayerGetBlackEdgeInfo() {
    int32_t info[4] = {0, 0, 0, 0};
    const int32_t ret = MwInvoke(m_player, kCmdBlackEdgeInfo, info);
    if (ret != 0) {
        // Five failures fill the places of the status and the four values.
        for (int i = 0; i < 5; ++i) m_reply->writeInt32(kInvokeFailed);
        return ret;
    }
    m_reply->writeInt32(kInvokeOk);
    for (int32_t v : info) m_reply->writeInt32(v);
    return kInvokeOk;
}

// Two words are read and passed on as one array. The separate assignments fix the order of the
// reads, which must follow the order in the request.
int32_t PlayerInvokeCommand::PlayerSetThumbnailRestrict() {
    int32_t values[2];
    values[0] = m_request->readInt32();
    values[1] = m_request->readInt32();
    const int32_t ret = MwInvoke(m_player, kCmdThumbnailRestrict, values);
    m_reply->writeInt32(ret);
    return ret;
}

// Sends a switch to the video output, which needs the window handle, so that handle is fetched
// from the middleware first. A failed fetch and a value other than 0 or 1 are both answered with
// 0x80000000.
int32_t PlayerInvokeCommand::PlayerSetAudioDacDectEnable() {
    int32_t enable = m_request->readInt32();
    uint32_t window = 0;
    if (LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_WINDOW_HDL, &window) != 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_GetParam failed!");
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    if (!IsSwitch(enable)) {
        LQ_LOGE(m_instIndex, "DolbyEnable=%d is invalid!", enable);
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    const int32_t ret = LqDrvAdpter::VOInvoke(window, 1, &enable);
    m_reply->writeInt32(ret);
    return ret;
}

// ---- buffering

// total, start, enough in the record's unit, and the time-out; 0 <= start < enough <= total.
static bool IsValidBufferConfig(int32_t total, int32_t start, int32_t enough, int32_t timeout) {
    // Start must lie strictly below enough, and enough may equal total. 0, 1 and 1 for start,
    // enough and total pass; equal start and enough do not. The test total >= 1 already follows
    // from the chain, so only the time-out adds a condition of its own.
    return start >= 0 && start < enough && enough <= total && total >= 1 && timeout >= 1;
}

// Sets the buffer limits by amount. The caller counts in units of 1024 bytes and the middleware in
// bytes; the time-out is passed without conversion.
int32_t PlayerInvokeCommand::PlayerSetBufferSizeCfg() {
    const int32_t total = m_request->readInt32();
    const int32_t start = m_request->readInt32();
    const int32_t enough = m_request->readInt32();
    const int32_t timeout = m_request->readInt32();
    if (!IsValidBufferConfig(total, start, enough, timeout)) {
        LQ_LOGE(m_instIndex, "s32KBytes=%d,s32TimeOut=%d,s32Start=%d,s32Enough=%d,invalid attr !", total,
                timeout, start, enough);
        m_reply->writeInt32(kInvokeBadValue);
        return kInvokeFailed;
    }
    LQ_FORMAT_BUFFER_CONFIG_S config;
    memset(&config, 0, sizeof(config));
    // The type tells the middleware how to read the three limits. PlayerSetBufferTimeCfg sends the
    // same command and differs in this field and in the scaling.
    config.eType = LQ_FORMAT_BUFFER_CONFIG_SIZE;
    config.s64TimeOut = timeout;
    // The cast comes before the multiplication, so the product is formed in 64 bits: 2097152 units
    // are 2147483648 bytes, one more than an int32 can hold.
    config.s64Total = static_cast<int64_t>(total) * 1024;
    config.s64EventStart = static_cast<int64_t>(start) * 1024;
    config.s64EventEnough = static_cast<int64_t>(enough) * 1024;
    const int32_t ret = MwInvoke(m_player, kCmdSetBufferConfig, &config);
    m_reply->writeInt32(ret);
    return ret;
}

// Reads the limits back in the order total, start, enough, time-out, the order in which
// PlayerSetBufferSizeCfg takes them.
int32_t PlayerInvokeCommand::PlayerGetBufferSizeCfg() {
    LQ_FORMAT_BUFFER_CONFIG_S config;
    memset(&config, 0, sizeof(config));
    // The type is an input of the query as well, so it has to be set after the memset and before
    // the call.
    config.eType = LQ_FORMAT_BUFFER_CONFIG_SIZE;
    const int32_t ret = MwInvoke(m_player, kCmdGetBufferConfig, &config);
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    // Back to units of 1024 bytes. The division drops a remainder: 1536 bytes are reported as 1.
    m_reply->writeInt32(static_cast<int32_t>(config.s64Total / 1024));
    m_reply->writeInt32(static_cast<int32_t>(config.s64EventStart / 1024));
    m_reply->writeInt32(static_cast<int32_t>(config.s64EventEnough / 1024));
    m_reply->writeInt32(static_cast<int32_t>(config.s64TimeOut));
    return kInvokeOk;
}

// Sets the buffer limits by time. The values go to the middleware unscaled, only widened to 64
// bits. Invalid limits are answered with kInvokeFailed, while the variant by size writes
// kInvokeBadValue.
int32_t PlayerInvokeCommand::PlayerSetBufferTimeCfg() {
    const int32_t total = m_request->readInt32();
    const int32_t start = m_request->readInt32();
    const int32_t enough = m_request->readInt32();
    const int32_t timeout = m_request->readInt32();
    if (!IsValidBufferConfig(total, start, enough, timeout)) {
        LQ_LOGE(m_instIndex, "s32Ms=%d,s32TimeOut=%d,s32Start=%d,s32Enough=%d,parameter is invalid!", total,
                timeout, start, enough);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    LQ_FORMAT_BUFFER_CONFIG_S config;
    memset(&config, 0, sizeof(config));
    config.eType = LQ_FORMAT_BUFFER_CONFIG_TIME;
    config.s64TimeOut = timeout;
    config.s64Total = total;
    config.s64EventStart = start;
    config.s64EventEnough = enough;
    const int32_t ret = MwInvoke(m_player, kCmdSetBufferConfig, &config);
    m_reply->writeInt32(ret);
    return ret;
}

// Same reply as PlayerGetBufferSizeCfg, but the limits are returned without division, since the
// setter stores them unscaled.
int32_t PlayerInvokeCommand::PlayerGetBufferTimeCfg() {
    LQ_FORMAT_BUFFER_CONFIG_S config;
    memset(&config, 0, sizeof(config));
    config.eType = LQ_FORMAT_BUFFER_CONFIG_TIME;
    const int32_t ret = MwInvoke(m_player, kCmdGetBufferConfig, &config);
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    m_reply->writeInt32(static_cast<int32_t>(config.s64Total));
    m_reply->writeInt32(static_cast<int32_t>(config.s64EventStart));
    m_reply->writeInt32(static_cast<int32_t>(config.s64EventEnough));
    m_reply->writeInt32(static_cast<int32_t>(config.s64TimeOut));
    return kInvokeOk;
}

// Reports how much is buffered, first as an amount in units of 1024 bytes and then as the record's
// second field, which is passed on as it is.
int32_t PlayerInvokeCommand::PlayerGetBufferStatus() {
    BufferStatus status;
    memset(&status, 0, sizeof(status));
    const int32_t ret = MwInvoke(m_player, kCmdGetBufferStatus, &status);
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    m_reply->writeInt32(static_cast<int32_t>(status.bufferedBytes / 1024));
    m_reply->writeInt32(status.second);
    return kInvokeOk;
}

// Limits the buffer as a whole. The size must be at least 1; zero and negative sizes never reach
// the middleware.
int32_t PlayerInvokeCommand::PlayerSetBufferMaxSize() {
    const int32_t size = m_request->readInt32();
    if (size < 1) {
        LQ_LOGE(m_instIndex, "s32Size=%d parameter is invalid!", size);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    // The payload of this command is a 64-bit number of bytes. Widening before the multiplication
    // keeps each positive int32 size within range, and passing the address of an int32 instead
    // would make the middleware read beyond it.
    int64_t bytes = static_cast<int64_t>(size) * 1024;
    const int32_t ret = MwInvoke(m_player, kCmdSetBufferMax, &bytes);
    m_reply->writeInt32(ret);
    return ret;
}

// Inverse of PlayerSetBufferMaxSize: the 64-bit byte count is divided by 1024, so a size set
// through that method comes back unchanged if the middleware keeps it.
int32_t PlayerInvokeCommand::PlayerGetBufferMaxSize() {
    int64_t bytes = 0;
    const int32_t ret = MwInvoke(m_player, kCmdGetBufferMax, &bytes);
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    m_reply->writeInt32(static_cast<int32_t>(bytes / 1024));
    return kInvokeOk;
}

// The speed is written as a 64-bit value and only on success, so a reader must take an int64 after
// a status of 0 and nothing after any other status.
int32_t PlayerInvokeCommand::PlayerGetDownloadSpeed() {
    int64_t speed = 0;
    const int32_t ret = MwInvoke(m_player, kCmdGetBandwidth, &speed);
    m_reply->writeInt32(ret);
    if (ret == 0) m_reply->writeInt64(speed);
    return ret;
}

// Works in two steps: it sets the hold mode, then makes sure that the time-based buffer
// configuration has a time-out of kHoldConnTimeoutMs. The second step is done for both values of
// the switch.
int32_t PlayerInvokeCommand::PlayerSetAppHoldConnMode() {
    // Any value other than 0 counts as on, unlike the other switches of this family, which refuse
    // 2 or -1.
    int32_t hold = m_request->readInt32() != 0 ? 1 : 0;
    int32_t ret = MwInvoke(m_player, kCmdAppHoldConn, &hold);
    if (ret != 0) {
        LQ_LOGE(m_instIndex, "call LQ_FORMAT_INVOKE_SET_APP_HOLD_CONNECTION_MODE return error=%d", ret);
        m_reply->writeInt32(kInvokeFailed);
        return ret;
    }
    LQ_FORMAT_BUFFER_CONFIG_S config;
    memset(&config, 0, sizeof(config));
    config.eType = LQ_FORMAT_BUFFER_CONFIG_TIME;
    ret = MwInvoke(m_player, kCmdGetBufferConfig, &config);
    // The configuration just read is written back with only the time-out changed, so the other
    // limits stay as they were. If the time-out already matches, nothing is written.
    if (ret == 0 && config.s64TimeOut != kHoldConnTimeoutMs) {
        config.s64TimeOut = kHoldConnTimeoutMs;
        ret = MwInvoke(m_player, kCmdSetBufferConfig, &config);
    }
    if (ret != 0) LQ_LOGE(m_instIndex, "set timeout value return error=%d", ret);
    // The reply stands for the hold mode alone. A failure with the time-out shows in the log and
    // in the return value but not in the reply.
    m_reply->writeInt32(kInvokeOk);
    return ret;
}

// This command takes no argument, hence the null payload.
int32_t PlayerInvokeCommand::PlayerSetFlushBuffer() {
    const int32_t ret = MwInvoke(m_player, kCmdFlushBuffer, nullptr);
    m_reply->writeInt32(ret);
    return ret;
}

// ---- HLS and adaptive streaming

int32_t PlayerInvokeCommand::PlayerHlsGetStreamNum() {
    // Starts at -1 and not at 0, so a count the middleware left untouched cannot be taken for an
    // empty list.
    int32_t count = -1;
    const int32_t ret = MwInvoke(m_player, kCmdHlsStreamNum, &count);
    m_reply->writeInt32(ret);
    if (ret == 0) m_reply->writeInt32(count);
    return ret;
}

int32_t PlayerInvokeCommand::PlayerHlsGetStreamInfo() {
    // The record is over 4 KB, so it is kept on the heap instead of the worker's stack; the
    // unique_ptr releases it on each return.
    auto info = std::make_unique<HlsStreamInfo>();
    // Clearing the record first means that fields the middleware does not fill are answered as 0
    // or as an empty text. The index has to be set after this line.
    memset(info.get(), 0, sizeof(*info));
    info->index = m_request->readInt32();
    const int32_t ret = MwInvoke(m_player, kCmdHlsStreamInfo, info.get());
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    m_reply->writeInt32(info->index);
    // The reply has value8 before value4, the reverse of the record. Readers depend on this order,
    // so it must not be brought into line with the structure.
    m_reply->writeInt32(info->value8);
    m_reply->writeInt32(info->value4);
    m_reply->writeString16(TextOf(info->text, sizeof(info->text)));
    return kInvokeOk;
}

// Returns the segment record as status, value0, value4, bit rate, value8 and text. The bit rate
// moves ahead of value8, so the order is again not that of the structure.
int32_t PlayerInvokeCommand::PlayerHlsGetSegmentInfo() {
    auto info = std::make_unique<HlsSegmentInfo>();
    memset(info.get(), 0, sizeof(*info));
    const int32_t ret = MwInvoke(m_player, kCmdHlsSegmentInfo, info.get());
    m_reply->writeInt32(ret);
    if (ret != 0) return ret;
    m_reply->writeInt32(info->value0);
    m_reply->writeInt32(info->value4);
    m_reply->writeInt32(static_cast<int32_t>(info->bitRate));
    m_reply->writeInt32(info->value8);
    m_reply->writeString16(TextOf(info->text, sizeof(info->text)));
    return kInvokeOk;
}

// Selects a stream by its id. The id is written back after the status, and since the middleware
// receives the address of the same variable, the reply holds whatever the call left in it.
int32_t PlayerInvokeCommand::PlayerHlsSetStreamId() {
    int32_t id = m_request->readInt32();
    const int32_t ret = MwInvoke(m_player, kCmdHlsSetStream, &id);
    m_reply->writeInt32(ret);
    if (ret == 0) m_reply->writeInt32(id);
    return ret;
}

// Sends the whole playlist: a head with the segment count, then five values for each segment. The
// method does not free the playlist, as it only borrows the pointer the middleware returns.
int32_t PlayerInvokeCommand::PlayerHlsGetM3u8Info() {
    // The payload is the address of this pointer: the middleware supplies the record instead of
    // filling one given by the caller. A null pointer after a successful call is treated as a
    // failure.
    PlaylistInfo* info = nullptr;
    const int32_t ret = MwInvoke(m_player, kCmdPlaylistDetail, &info);
    if (ret != 0 || info == nullptr) {
        LQ_LOGE(m_instIndex, "LQ_FORMAT_INVOKE_GET_PLAYLIST_STREAM_DETAIL_INFO failed, ret:%d", ret);
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    // Remembered because a bad segment is noticed only after the success word, the head and
    // perhaps some segments have been written.
    const size_t start = m_reply->dataPosition();
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(info->value4100);
    m_reply->writeInt32(info->value0);
    m_reply->writeString16(TextOf(info->url, sizeof(info->url)));
    m_reply->writeInt32(info->value4104);
    m_reply->writeInt32(info->value4108);
    m_reply->writeInt32(info->value4112);
    m_reply->writeInt32(info->segmentCount);
    // With no table or no segments the reply ends after the head.
    if (info->segments == nullptr || info->segmentCount < 1) return kInvokeOk;
    for (int32_t i = 0; i < info->segmentCount; ++i) {
        const PlaylistSegment* segment = info->segments[i];
        if (segment == nullptr) {
            LQ_LOGE(m_instIndex, "get playlist detail inifo error,seginfo idx %d is null", i);
            // The failure overwrites the start; what was written stays behind it.
            m_reply->setDataPosition(start);
            m_reply->writeInt32(kFailure);
            return kInvokeFailed;
        }
        m_reply->writeInt32(segment->value0);
        m_reply->writeInt32(segment->value4);
        m_reply->writeString16(TextOf(segment->url, sizeof(segment->url)));
        m_reply->writeString16(TextOf(segment->name, sizeof(segment->name)));
        m_reply->writeInt32(segment->value8200);
    }
    return kInvokeOk;
}

// Uses ValueCommand, so the bit rate is not checked here and a failure is answered with
// 0x80000000.
int32_t PlayerInvokeCommand::PlayerSetDashBitRate() { return ValueCommand(this, kCmdDashBitRate); }

// ---- audio decoding settings

int32_t PlayerInvokeCommand::PlayerSetDolbyRangeInfo() {
    int32_t range = m_request->readInt32();
    // A value above 100 is only logged and is still sent, so the middleware has the last word.
    // Negative values are not logged.
    if (range > 100) LQ_LOGW(m_instIndex, "DolbyRangeInfo=%d parameter is invalid!", range);
    const int32_t ret = MwInvoke(m_player, kCmdSetDolbyRange, &range);
    m_reply->writeInt32(ret == 0 ? kInvokeOk : kFailure);
    return ret == 0 ? kInvokeOk : kInvokeFailed;
}

// The two compression modes differ only in the command; neither value is checked before it is
// sent.
int32_t PlayerInvokeCommand::PlayerSetDolbyDrcMode() { return ValueCommand(this, kCmdSetDolbyDrc); }
int32_t PlayerInvokeCommand::PlayerSetDtsDrcMode() { return ValueCommand(this, kCmdDtsDrc); }

// The reply is a single word without a separate status: the mode, or kInvokeFailed when it could
// not be read. The return value is kInvokeOk in both cases, so a failure can be seen only in the
// reply.
int32_t PlayerInvokeCommand::PlayerGetAudioChannelMode() {
    int32_t mode = 0;
    const int32_t ret = MwInvoke(m_player, kCmdAudioChannelMode, &mode);
    m_reply->writeInt32(ret == 0 ? mode : kInvokeFailed);
    return kInvokeOk;
}

// Replies with the status and three words in the order of the middleware's array. On failure the
// single word 0x80000000 is sent.
int32_t PlayerInvokeCommand::PlayerGetAudioDtsm6Info() {
    int32_t info[3] = {0, 0, 0};
    if (MwInvoke(m_player, kCmdDtsm6Info, info) != 0) {
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    for (int32_t v : info) m_reply->writeInt32(v);
    return kInvokeOk;
}

// Answers only for a current audio stream in one of the formats of IsDolbyFormat. ReadCurrent
// finds the selection, CurrentAudio checks its indexes, and then two middleware commands supply
// the details.
int32_t PlayerInvokeCommand::PlayerGetDolbyInfo() {
    const CurrentStreams c = ReadCurrent(m_player->GetLqPlayer());
    // Ends here only when there is no file information. If the information was read but the
    // current program is not valid, c.program is null, CurrentAudio returns null and the next
    // check gives the answer.
    if (c.ret != 0 && c.info == nullptr) {
        m_reply->writeInt32(c.ret);
        return c.ret;
    }
    const LQ_FORMAT_AUD_INFO_S* audio = CurrentAudio(c);
    if (audio == nullptr) {
        LQ_LOGE(m_instIndex, "DolbyAudioInfo get failed,invalid stream id");
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    if (!IsDolbyFormat(audio->u32Format)) {
        LQ_LOGE(m_instIndex, "DolbyAudioInfo get failed, not dolbly stream");
        m_reply->writeInt32(kFailure);
        return kInvokeFailed;
    }
    int32_t dolby[3] = {0, 0, 0};   // decoder type, stream type, AC mode
    if (MwInvoke(m_player, kCmdGetDolbyInfo, dolby) != 0) {
        // Failing to read the details is reported to the caller in the reply alone; the command
        // itself counts as handled.
        m_reply->writeInt32(-61);
        return kInvokeOk;
    }
    // The payload of this command is a single byte. It is widened to an int32 for the reply, where
    // -1 can then mark a flag that could not be read.
    uint8_t atmos = 0;
    int32_t atmosFlag = 0;
    // A failure here does not end the command, because the details read before are still valid; it
    // only sets the flag to -1.
    if (MwInvoke(m_player, kCmdDolbyAtmos, &atmos) != 0) {
        LQ_LOGE(m_instIndex, "call LQ_FORMAT_INVOKE_GET_DOLBY_ATMOS_FLAG failed, may be is not ms12");
        atmosFlag = -1;
    } else {
        atmosFlag = atmos;
    }
    m_reply->writeInt32(kInvokeOk);
    // The details go out in reverse order of the array, and the last of them, the decoder type,
    // takes 64 bits. A reader that takes an int32 there would be one word off for the rest.
    m_reply->writeInt32(dolby[2]);
    m_reply->writeInt32(dolby[1]);
    m_reply->writeInt64(dolby[0]);
    m_reply->writeInt32(1);
    m_reply->writeInt32(atmosFlag);
    return kInvokeOk;
}

// ---- AV status figures

// Reads the AV status of the player's AV play handle; writes the status word.
static int32_t ReadAvStatus(InvokeCommand* self, _AV_STATUS_S& status) {
    // Cleared first, so the record holds zeros and not stack contents if the driver is not asked
    // at all.
    memset(&status, 0, sizeof(status));
    const uint32_t av = self->GetPlayer()->GetAvPlayHandle();
    const int32_t ret = av != 0 ? LqDrvAdpter::AVGetStatus(av, &status) : kInvokeFailed;
    if (ret != 0) LQ_LOGE(self->GetInstIndex(), "AVGetStatus failed, Ret:%#x", ret);
    // The status word is written here on success and on failure, so callers add only their figures
    // behind it.
    self->GetReply()->writeInt32(ret);
    return ret;
}

// Writes width and height after the status. On failure the reply is the status word alone.
int32_t PlayerInvokeCommand::PlayerGetVideoAspect() {
    _AV_STATUS_S s;
    const int32_t ret = ReadAvStatus(this, s);
    if (ret != 0) return ret;
    m_reply->writeInt32(s.s32VideoAspectWidth);
    m_reply->writeInt32(s.s32VideoAspectHeight);
    return kInvokeOk;
}

int32_t PlayerInvokeCommand::PlayerGetVideoRatio() {
    _AV_STATUS_S s;
    const int32_t ret = ReadAvStatus(this, s);
    if (ret != 0) return ret;
    // Both sides must match exactly: 1280 × 720 and 1920 × 1080 give 1, while 1920 × 1088 gives 0.
    const bool hd = (s.s32VideoAspectWidth == 1280 && s.s32VideoAspectHeight == 720) ||
                    (s.s32VideoAspectWidth == 1920 && s.s32VideoAspectHeight == 1080);
    m_reply->writeInt32(hd ? 1 : 0);
    return kInvokeOk;
}

// The reply has two words in both cases: behind a failed status stands kInvokeFailed in place of
// the type. PlayerGetAvDiffTime keeps the same form.
int32_t PlayerInvokeCommand::PlayerGetVideoSampleType() {
    _AV_STATUS_S s;
    const int32_t ret = ReadAvStatus(this, s);
    m_reply->writeInt32(ret == 0 ? s.s32VideoSampleType : kInvokeFailed);
    return ret;
}

int32_t PlayerInvokeCommand::PlayerGetAvDiffTime() {
    _AV_STATUS_S s;
    const int32_t ret = ReadAvStatus(this, s);
    m_reply->writeInt32(ret == 0 ? s.s32AvDiffMs : kInvokeFailed);
    return ret;
}

// Replies with the used amount first and the size of the buffer second. After a failed status a
// single kInvokeFailed follows, so the reply is one word shorter than on success.
int32_t PlayerInvokeCommand::PlayerGetVideoBufferSize() {
    _AV_STATUS_S s;
    const int32_t ret = ReadAvStatus(this, s);
    if (ret != 0) {
        m_reply->writeInt32(kInvokeFailed);
        return ret;
    }
    m_reply->writeInt32(s.s32VideoBufUsed);
    m_reply->writeInt32(s.s32VideoBufSize);
    return kInvokeOk;
}

// Same form as the reply for the video buffer, with the figures of the audio buffer.
int32_t PlayerInvokeCommand::PlayerGetAudioBufferSize() {
    _AV_STATUS_S s;
    const int32_t ret = ReadAvStatus(this, s);
    if (ret != 0) {
        m_reply->writeInt32(kInvokeFailed);
        return ret;
    }
    m_reply->writeInt32(s.s32AudioBufUsed);
    m_reply->writeInt32(s.s32AudioBufSize);
    return kInvokeOk;
}

// ---- stream information and selection

// Converts a metadata text into UTF-8 (as the charset manager identifies it) and writes it.
static void ConvAndReplyMetadata(InvokePlayer* player, const char* text, Parcel* reply) {
    // Exactly one string is written on each path, because the reader of the reply counts strings
    // and has no marker for a missing one.
    if (text == nullptr) {
        reply->writeString16(String16(""));
        return;
    }
    sp<MediaFileInfo> fileInfo = player->GetMediaFileInfo();
    String16 converted;
    // The conversion sizes its buffer from the text (4 bytes a byte and the terminator).
    if (fileInfo == nullptr || fileInfo->ConvertMetadataText(text, &converted) != 0) {
        // Without the file information object, or when the conversion fails, the text is taken as
        // it stands.
        converted = String16(text);
    }
    reply->writeString16(converted);
}

// Builds one long reply: status, video and audio format, bit rate, file size, source type, six
// metadata texts and the chapters. The parts have no tags, so a reader finds them only by their
// order. Failures after the first check no longer change the status but show up in their own part.
int32_t PlayerInvokeCommand::PlayerGetFileInfo() {
    const uint32_t handle = m_player->GetLqPlayer();
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    if (LQ_SVR_PLAYER_GetFileInfo(handle, &info) != 0 || info == nullptr ||
        LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    // Both formats start as kInvokeFailed, which stays in the reply when the program or the stream
    // index is not valid or there is no such stream.
    int32_t videoFormat = kInvokeFailed;
    int32_t audioFormat = kInvokeFailed;
    if (info->pastProgramInfo != nullptr && ids.u16ProgramId < info->u32ProgramNum) {
        const LQ_FORMAT_PROGRAM_INFO_S& p = info->pastProgramInfo[ids.u16ProgramId];
        if (p.pastVidStream != nullptr && ids.u16VidStreamId < p.u32VidStreamNum) {
            videoFormat = static_cast<int32_t>(p.pastVidStream[ids.u16VidStreamId].u32Format);
        }
        if (p.pastAudStream != nullptr && ids.u16AudStreamId < p.u32AudStreamNum) {
            audioFormat = static_cast<int32_t>(p.pastAudStream[ids.u16AudStreamId].u32Format);
        }
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(videoFormat);
    m_reply->writeInt32(audioFormat);

    auto segment = std::make_unique<HlsSegmentInfo>();
    memset(segment.get(), 0, sizeof(*segment));
    segment->value0 = -1;
    // For HLS the bit rate of the segment is preferred. When the command fails or reports 0, the
    // figure of the file information is used, so exactly one bit rate is written either way.
    if (MwInvoke(m_player, kCmdHlsSegmentInfo, segment.get()) == 0 && segment->bitRate != 0) {
        LQ_LOGI(m_instIndex, "use hls u32Bitrate: %lld", static_cast<long long>(segment->bitRate));
        m_reply->writeInt32(static_cast<int32_t>(segment->bitRate));
    } else {
        m_reply->writeInt32(static_cast<int32_t>(info->u32Bitrate));
    }
    m_reply->writeInt64(info->s64FileSize);
    m_reply->writeInt32(static_cast<int32_t>(info->eSourceType));

    LQ_SVR_PLAYER_METADATA_S metadata;
    memset(&metadata, 0, sizeof(metadata));
    // The middleware hands over two heap blocks, and this method frees both on each path. The
    // memset above matters for the failing path: pointers the call did not set are null, and free
    // accepts null.
    if (MwInvoke(m_player, kCmdGetMetadata, &metadata) != 0) {
        // This single word takes the place of the six texts, and the reply ends with it; no
        // chapter count follows.
        m_reply->writeInt32(kInvokeFailed);
        free(metadata.pstKvp);
        free(metadata.pvBuffer);
        return kInvokeOk;
    }
    if (LqPlayerExt::IsMalformedMetadata(metadata)) {
        LQ_LOGE(m_instIndex, "malformed, metadataOri->u32KvpUsedNum=%u.", metadata.u32KvpUsedNum);
    }
    // The helper gives the number of entries the loop may visit. A list reported as malformed
    // above is still searched within this limit.
    const uint32_t items = LqPlayerExt::MetadataItemCount(metadata);
    // For each key the first entry with that exact name and a string value wins; an entry of the
    // right name but another type is passed over and the search goes on. Keys that are not found
    // are answered with an empty text, so six strings follow in any case.
    for (const char* key : kMetadataKeys) {
        const char* value = nullptr;
        for (uint32_t i = 0; i < items; ++i) {
            const LQ_SVR_PLAYERKVP_S& kvp = metadata.pstKvp[i];
            if (kvp.pszKey != nullptr && strcmp(kvp.pszKey, key) == 0 &&
                kvp.eValueType == LQ_SVR_PLAYERKVP_STRING) {
                value = kvp.unValue.pszValue;
                break;
            }
        }
        ConvAndReplyMetadata(m_player, value != nullptr ? value : "", m_reply);
    }
    // Released only after the loop, since the values found there were still being read from the
    // metadata.
    free(metadata.pstKvp);
    free(metadata.pvBuffer);

    auto chapters = std::make_unique<ChapterList>();
    memset(chapters.get(), 0, sizeof(*chapters));
    if (MwInvoke(m_player, kCmdGetChapters, chapters.get()) != 0 || chapters->count == 0) {
        m_reply->writeInt32(0);
        return kInvokeOk;
    }
    // Limits the number to the places in the list: a count of 200 is answered as 128. The limited
    // number is written as well, so that it agrees with the records that follow.
    const uint32_t count = chapters->count < kMaxChapters ? chapters->count : kMaxChapters;
    m_reply->writeInt32(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const Chapter& c = chapters->chapters[i];
        m_reply->writeInt64(c.id);
        m_reply->writeInt32(c.start);
        m_reply->writeInt32(c.end);
        m_reply->writeString16(String16(c.title != nullptr ? c.title : ""));
        m_reply->writeString16(String16(c.language != nullptr ? c.language : ""));
    }
    return kInvokeOk;
}

// Replies with the name of the file format. The array is read with its capacity as limit, so a
// missing terminator does no harm.
int32_t PlayerInvokeCommand::PlayerGetDemuxerName() {
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    if (LQ_SVR_PLAYER_GetFileInfo(m_player->GetLqPlayer(), &info) != 0 || info == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeString16(TextOf(info->aszFileFormat, sizeof(info->aszFileFormat)));
    return kInvokeOk;
}

// The count is taken from the queue's copy of the file information, while the current program
// comes from the middleware. Without a copy one word is sent; otherwise the status is followed by
// the count, which is 0 if the program could not be determined.
int32_t PlayerInvokeCommand::PlayerGetAudioTrackCount() {
    InvokeQueue* queue = m_player->GetInvokeQueue();
    const LQ_FORMAT_FILE_INFO_S* copy = queue != nullptr ? queue->GetFileInfoCopy() : nullptr;
    if (copy == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    const int32_t ret = LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    m_reply->writeInt32(ret);
    const uint32_t count = (ret == 0 && copy->pastProgramInfo != nullptr && ids.u16ProgramId < copy->u32ProgramNum)
                                   ? copy->pastProgramInfo[ids.u16ProgramId].u32AudStreamNum
                                   : 0;
    m_reply->writeInt32(static_cast<int32_t>(count));
    return ret;
}

int32_t PlayerInvokeCommand::PlayerGetProgramCount() {
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    int32_t ret = LQ_SVR_PLAYER_GetFileInfo(m_player->GetLqPlayer(), &info);
    // A success without file information is turned into a failure, which makes the access to info
    // further down depend on ret alone.
    if (ret == 0 && info == nullptr) ret = kInvokeFailed;
    m_reply->writeInt32(ret);
    if (ret == 0) m_reply->writeInt32(static_cast<int32_t>(info->u32ProgramNum));
    return ret;
}

// Same pattern as PlayerGetProgramCount: the source type follows only a status of 0.
int32_t PlayerInvokeCommand::PlayerGetSourceType() {
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    int32_t ret = LQ_SVR_PLAYER_GetFileInfo(m_player->GetLqPlayer(), &info);
    if (ret == 0 && info == nullptr) ret = kInvokeFailed;
    m_reply->writeInt32(ret);
    if (ret == 0) m_reply->writeInt32(static_cast<int32_t>(info->eSourceType));
    return ret;
}

// Asks the middleware for the handle directly. Both words are written even on failure, and the
// handle is then normally the 0 it was set to.
int32_t PlayerInvokeCommand::PlayerGetAvPlayHandle() {
    uint32_t av = 0;
    const int32_t ret = LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, &av);
    if (ret != 0) LQ_LOGE(m_instIndex, "Get AVPlay handle failed!");
    m_reply->writeInt32(ret);
    m_reply->writeInt32(static_cast<int32_t>(av));
    return ret;
}

// Selects a program by its position in the file, not by an identifier, and starts it with the
// first stream of each kind.
int32_t PlayerInvokeCommand::PlayerSetProgramPid() {
    const int32_t program = m_request->readInt32();
    InvokeQueue* queue = m_player->GetInvokeQueue();
    const LQ_FORMAT_FILE_INFO_S* copy = queue != nullptr ? queue->GetFileInfoCopy() : nullptr;
    if (copy == nullptr || copy->pastProgramInfo == nullptr) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    // The sign is tested before the cast; otherwise -1 would turn into a large unsigned number and
    // the log would be the only place to tell the two cases apart.
    if (program < 0 || static_cast<uint32_t>(program) >= copy->u32ProgramNum) {
        LQ_LOGE(m_instIndex, "invalid program index %d, count %u", program, copy->u32ProgramNum);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& p = copy->pastProgramInfo[program];
    lqSVR_PLAYER_STREAMID_S ids;
    ids.u16ProgramId = static_cast<uint16_t>(program);
    // Index 0 is valid only if the program has a stream of that kind. For an empty kind the marker
    // for no stream is set, for instance for the video of a radio program.
    ids.u16VidStreamId = p.u32VidStreamNum > 0 ? 0 : LQ_SVR_PLAYER_STREAM_NONE;
    ids.u16AudStreamId = p.u32AudStreamNum > 0 ? 0 : LQ_SVR_PLAYER_STREAM_NONE;
    ids.u16SubStreamId = p.u32SubStreamNum > 0 ? 0 : LQ_SVR_PLAYER_STREAM_NONE;
    const int32_t ret = LQ_SVR_PLAYER_SetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    m_reply->writeInt32(ret == 0 ? kInvokeOk : kInvokeFailed);
    return ret == 0 ? kInvokeOk : kInvokeFailed;
}

// Returns the position of the current program. It is checked against the queue's copy, so a
// position that this copy does not contain is answered as a failure.
int32_t PlayerInvokeCommand::PlayerGetProgramPid() {
    InvokeQueue* queue = m_player->GetInvokeQueue();
    const LQ_FORMAT_FILE_INFO_S* copy = queue != nullptr ? queue->GetFileInfoCopy() : nullptr;
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    if (copy == nullptr ||
        LQ_SVR_PLAYER_GetParam(m_player->GetLqPlayer(), LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0 ||
        ids.u16ProgramId >= copy->u32ProgramNum) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(ids.u16ProgramId);
    return kInvokeOk;
}

// Position in the track list of the current program's audio (or subtitle) stream with the
// identifier pid; -1 when none has it, 0x80000000 when the track list cannot be made.
static int32_t PidToTrackIndex(InvokePlayer* player, int32_t index, uint32_t pid, bool audio) {
    sp<MediaFileInfo> fileInfo = player->GetMediaFileInfo();
    const uint32_t handle = player->GetLqPlayer();
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    if (fileInfo == nullptr || LQ_SVR_PLAYER_GetFileInfo(handle, &info) != 0 || info == nullptr ||
        LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids) != 0 ||
        info->pastProgramInfo == nullptr || ids.u16ProgramId >= info->u32ProgramNum) {
        return kInvokeFailed;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& p = info->pastProgramInfo[ids.u16ProgramId];
    // Position within its own kind, counted from 0; the offset for the track list is added at the
    // end. If two streams have the same identifier, the first one is taken.
    int32_t found = -1;
    if (audio) {
        for (uint32_t i = 0; p.pastAudStream != nullptr && i < p.u32AudStreamNum; ++i) {
            if (p.pastAudStream[i].u32StreamId == pid) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
    } else {
        for (uint32_t i = 0; p.pastSubStream != nullptr && i < p.u32SubStreamNum; ++i) {
            if (p.pastSubStream[i].u32StreamId == pid) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
    }
    if (found < 0) {
        if (audio) LQ_LOGE(index, "can't find audio track by pid:%u", pid);
        return kInvokeFailed;
    }
    // The track list is refreshed before its counts are read, because the offsets below must
    // belong to the current file.
    const int32_t ret = fileInfo->UpdateTrackInfo();
    if (ret != 0) {
        LQ_LOGE(index, "UpdateTrackInfo failed, ret=%d", ret);
        return kFailure;
    }
    // The track list holds video first, then audio, then subtitles. With one video and two audio
    // tracks, the second subtitle stream (found = 1) becomes track 1 + 2 + 1 = 4, and the second
    // audio stream becomes track 1 + 1 = 2.
    int32_t base = fileInfo->GetVideoTrackCount();
    if (!audio) base += fileInfo->GetAudioTrackCount();
    return base + found;
}

// Shared by the audio and the subtitle command: it translates the identifier into a track position
// and selects that track. The flag decides which streams are searched.
static int32_t SetTrackByPid(InvokeCommand* self, bool audio) {
    const int32_t pid = self->GetRequest()->readInt32();
    if (pid < 1) {
        LQ_LOGE(self->GetInstIndex(), "invalid pid %d", pid);
        self->GetReply()->writeInt32(kInvokeFailed);
        // The reply reports the failure for both kinds, but the return value differs: an invalid
        // subtitle identifier returns kInvokeOk.
        return audio ? kInvokeFailed : kInvokeOk;
    }
    const int32_t track = PidToTrackIndex(self->GetPlayer(), self->GetInstIndex(),
                                          static_cast<uint32_t>(pid), audio);
    // Both failure results of PidToTrackIndex are negative, so one test is enough, and the caller
    // sees kInvokeFailed for either.
    if (track < 0) {
        self->GetReply()->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    const int32_t ret = self->GetPlayer()->SelectTrack(track, true);
    self->GetReply()->writeInt32(ret);
    return ret;
}

int32_t PlayerInvokeCommand::PlayerSetAudioTrackByPid() { return SetTrackByPid(this, true); }
int32_t PlayerInvokeCommand::PlayerSetSubtitleTrackByPid() { return SetTrackByPid(this, false); }

// The third word of the decoder information is its channel count; 0 when unread.
static int32_t GetAudioChannelsFromAdec(uint32_t av) {
    // The attribute fills three words, so the array must have room for all of them although only
    // the last is used.
    uint32_t decoder[3] = {0, 0, 0};
    if (av == 0 || LqDrvAdpter::AVGetAttr(av, AV_ATTR_ID_DECODER_INFO, decoder) != 0) return 0;
    return static_cast<int32_t>(decoder[2]);
}

// Makes a language text for the reply. An empty one is replaced by a fixed word, and callers
// receive exactly this spelling, so changing it changes what they see.
static String16 LanguageOf(const char* text, size_t capacity) {
    const size_t length = strnlen(text, capacity);
    return length == 0 ? String16("unkown") : String16(text, length);
}

// Describes the streams of the current program: a head with the selected stream identifiers and
// the counts, then one record for each video, audio and subtitle stream. The records differ in
// length by kind, so a reader needs the counts to find its way.
int32_t PlayerInvokeCommand::PlayerGetExtFileInfo() {
    const uint32_t handle = m_player->GetLqPlayer();
    lqSVR_PLAYER_STREAMID_S ids;
    memset(&ids, 0, sizeof(ids));
    LQ_FORMAT_FILE_INFO_S* info = nullptr;
    const int32_t ret0 = LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_STREAMID, &ids);
    const int32_t ret1 = LQ_SVR_PLAYER_GetFileInfo(handle, &info);
    if (ret0 != 0 || ret1 != 0 || info == nullptr || info->u32ProgramNum == 0) {
        LQ_LOGE(m_instIndex, "LQ_SVR_PLAYER_GetFileInfo failed, ret:%d, ret1:%d", ret0, ret1);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    uint32_t av = 0;
    // The handle only serves to refine the figures of the current audio stream. If it cannot be
    // read the method goes on with 0, and the values of the file information are used.
    if (LQ_SVR_PLAYER_GetParam(handle, LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL, &av) != 0) {
        LQ_LOGW(m_instIndex, "Get AVPlay handle failed!");
        av = 0;
    }
    if (info->pastProgramInfo == nullptr) {
        LQ_LOGE(m_instIndex, "fileInfo->pastProgramInfo is null!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    // An index must be below its count; 0xFFFF names no stream of that kind, and a kind the
    // program has none of is answered as -1 whatever its index.
    const uint16_t none = LQ_SVR_PLAYER_STREAM_NONE;
    if (ids.u16ProgramId >= info->u32ProgramNum) {
        LQ_LOGE(m_instIndex, "invalid file info!");
        return kInvokeFailed;
    }
    const LQ_FORMAT_PROGRAM_INFO_S& p = info->pastProgramInfo[ids.u16ProgramId];
    // A count without its array is treated as 0, so later code has to test only the count before
    // it indexes.
    const uint32_t vidNum = p.pastVidStream != nullptr ? p.u32VidStreamNum : 0;
    const uint32_t audNum = p.pastAudStream != nullptr ? p.u32AudStreamNum : 0;
    const uint32_t subNum = p.pastSubStream != nullptr ? p.u32SubStreamNum : 0;
    auto outOfRange = [none](uint16_t index, uint32_t count) {
        // With two streams, index 1 is in range, 2 is not, and 0xFFFF passes as no selection.
        return count > 0 && index != none && index >= count;
    };
    if (outOfRange(ids.u16VidStreamId, vidNum) || outOfRange(ids.u16AudStreamId, audNum) ||
        outOfRange(ids.u16SubStreamId, subNum)) {
        LQ_LOGE(m_instIndex, "invalid file info!");
        return kInvokeFailed;
    }
    // True only if the index can be used on the array; together with the range check above this is
    // what allows the accesses in the next lines.
    const bool hasVid = vidNum > 0 && ids.u16VidStreamId != none;
    const bool hasAud = audNum > 0 && ids.u16AudStreamId != none;
    const bool hasSub = subNum > 0 && ids.u16SubStreamId != none;
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(hasVid ? static_cast<int32_t>(p.pastVidStream[ids.u16VidStreamId].u32StreamId) : -1);
    m_reply->writeInt32(hasAud ? static_cast<int32_t>(p.pastAudStream[ids.u16AudStreamId].u32StreamId) : -1);
    m_reply->writeInt32(hasSub ? static_cast<int32_t>(p.pastSubStream[ids.u16SubStreamId].u32StreamId) : -1);
    m_reply->writeInt32(static_cast<int32_t>(vidNum));
    m_reply->writeInt32(static_cast<int32_t>(audNum));
    m_reply->writeInt32(static_cast<int32_t>(subNum));

    sp<MediaFileInfo> fileInfo = m_player->GetMediaFileInfo();
    char codec[512];
    if (vidNum <= kMaxStreams) {
        for (uint32_t i = 0; i < vidNum; ++i) {
            const LQ_FORMAT_VID_INFO_S& v = p.pastVidStream[i];
            // Cleared for each stream: without this, a format for which nothing is written would
            // be reported with the codec name of the stream before it.
            memset(codec, 0, sizeof(codec));
            if (fileInfo != nullptr) {
                fileInfo->GetVideoCodecFormat(static_cast<int>(v.u32Format), codec, sizeof(codec));
            }
            m_reply->writeInt32(static_cast<int32_t>(v.u32StreamId));
            // The duration is divided by 1000 before it is narrowed, so 5400000 is sent as 5400.
            m_reply->writeInt32(static_cast<int32_t>(v.s64Duration / 1000));
            m_reply->writeInt32(v.u16Width);
            m_reply->writeInt32(v.u16Height);
            m_reply->writeInt32(static_cast<int32_t>(v.u32Bitrate));
            m_reply->writeString16(TextOf(codec, sizeof(codec)));
        }
    }
    if (audNum <= kMaxStreams) {
        _AV_STATUS_S status;
        memset(&status, 0, sizeof(status));
        // The status is read once for the whole loop, since it concerns only the one stream being
        // decoded.
        const bool statusRead = av != 0 && LqDrvAdpter::AVGetStatus(av, &status) == 0;
        for (uint32_t i = 0; i < audNum; ++i) {
            const LQ_FORMAT_AUD_INFO_S& a = p.pastAudStream[i];
            const bool current = hasAud && i == ids.u16AudStreamId;
            uint32_t sampleRate = a.u32SampleRate;
            int32_t channels = a.u16Channels;
            // For the stream being played the decoder's sample rate replaces that of the file,
            // unless it is 0. The channel count is handled in the same way, and all other streams
            // keep the figures of the file information.
            if (current && statusRead && status.u32AudioSampleRate != 0) sampleRate = status.u32AudioSampleRate;
            if (current) {
                const int32_t adec = GetAudioChannelsFromAdec(av);
                if (adec != 0) channels = adec;
            }
            memset(codec, 0, sizeof(codec));
            if (fileInfo != nullptr) {
                fileInfo->GetAudioCodecFormat(static_cast<int>(a.u32Format), codec, sizeof(codec), a.u32Profile);
            }
            m_reply->writeInt32(static_cast<int32_t>(a.u32StreamId));
            m_reply->writeInt32(static_cast<int32_t>(a.s64Duration / 1000));
            m_reply->writeInt32(static_cast<int32_t>(sampleRate));
            m_reply->writeInt32(static_cast<int32_t>(a.u32Bitrate));
            m_reply->writeInt32(channels);
            m_reply->writeString16(TextOf(codec, sizeof(codec)));
            m_reply->writeString16(LanguageOf(a.aszLanguage, sizeof(a.aszLanguage)));
        }
    }
    if (subNum <= kMaxStreams) {
        for (uint32_t i = 0; i < subNum; ++i) {
            const LQ_FORMAT_SUB_INFO_S& sub = p.pastSubStream[i];
            m_reply->writeInt32(static_cast<int32_t>(sub.u32StreamId));
            // Only the first language entry of a subtitle stream is used.
            m_reply->writeString16(LanguageOf(sub.aszLanguage[0], sizeof(sub.aszLanguage[0])));
        }
    }
    return kInvokeOk;
}

// Combines two loss records. Status, total packets and total errors come first, then the errors
// and the reserved figure of each record, then the PES packets and errors of each. Packet counts
// take 64 bits and all other values 32.
int32_t PlayerInvokeCommand::PlayerGetPacketLostInfo() {
    LQ_FORMAT_PKT_LOSE_INFO_S first;
    LQ_FORMAT_PKT_LOSE_INFO_S second;
    memset(&first, 0, sizeof(first));
    memset(&second, 0, sizeof(second));
    if (LqPlayerExt::GetPacketLostInfo(m_player->GetLqPlayer(), first, second) != 0) {
        LQ_LOGE(m_instIndex, "LqPlayerExt::GetPacketLostInfo failed!");
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt64(first.s64TotalPktNum + second.s64TotalPktNum);
    m_reply->writeInt32(static_cast<int32_t>(first.u32ErrCnt + second.u32ErrCnt));
    m_reply->writeInt32(static_cast<int32_t>(first.u32ErrCnt));
    m_reply->writeInt32(first.s32Reserved8);
    m_reply->writeInt32(static_cast<int32_t>(second.u32ErrCnt));
    m_reply->writeInt32(second.s32Reserved8);
    m_reply->writeInt64(first.s64PesPktNum);
    m_reply->writeInt32(static_cast<int32_t>(first.u32PesErrCnt));
    m_reply->writeInt64(second.s64PesPktNum);
    m_reply->writeInt32(static_cast<int32_t>(second.u32PesErrCnt));
    return kInvokeOk;
}

int32_t PlayerInvokeCommand::PlayerGetErrFrameCnt() {
    LQ_LOGE(m_instIndex, "enter INVOKE GET_ERR_FRAME!");
    uint32_t frames[2] = {0, 0};   // error frames, decoded frames
    // The queue only has to exist; the two counts come from the middleware.
    if (m_player->GetInvokeQueue() == nullptr || MwInvoke(m_player, kCmdErrFrameCount, frames) != 0) {
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(static_cast<int32_t>(frames[0]));
    m_reply->writeInt32(static_cast<int32_t>(frames[1]));
    return kInvokeOk;
}

// ---- volume lock

int32_t PlayerInvokeCommand::PlayerSetVolumeLock() {
    // The value is checked before it is stored, so this command never leaves anything but 0 or 1
    // in the player.
    const int32_t lock = m_request->readInt32();
    if (!IsSwitch(lock)) {
        LQ_LOGE(m_instIndex, "invalid volumeLock:%d, Only 0 or 1 is available", lock);
        m_reply->writeInt32(kInvokeFailed);
        return kInvokeFailed;
    }
    m_player->SetVolumeLock(lock);
    m_reply->writeInt32(kInvokeOk);
    return kInvokeOk;
}

// Returns the value kept by the player without asking the middleware, so there is no failing path
// and the reply has two words each time.
int32_t PlayerInvokeCommand::PlayerGetVolumeLock() {
    const int32_t lock = m_player->GetVolumeLock();
    LQ_LOGI(m_instIndex, "CMD_GET_VOLUME_ALWAYS_MUTE(%d)", lock);
    m_reply->writeInt32(kInvokeOk);
    m_reply->writeInt32(lock);
    return kInvokeOk;
}

}  // namespace android
