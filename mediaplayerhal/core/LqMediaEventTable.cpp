// Translates a player event into the message and two integers that a client receives. ConvertEvent
// searches kTranslationTable for the event id and lets the converter of that row fill an empty
// Notification, which it copies to the caller. A converter that fills in nothing leaves msg at 0,
// and Event::SendEventMsg then posts no message. Error events go on to a second table through
// ConvertPlayerError. Nothing is stored between calls, since both tables are constant.
#define LOG_TAG "LP_MediaEvent"

#include <string.h>

#include <log/log.h>

#include "LqMediaEvent.h"

namespace android {

namespace {

// The zero defaults matter: a msg of 0 equals MEDIA_NOP and means that there is nothing to post.
struct Notification {
    int32_t msg = 0;
    int32_t ext1 = 0;
    int32_t ext2 = 0;
};

using Converter = void (*)(int32_t arg, const void* data, Notification& out);

// The ids in the rows are plain numbers and must stay equal to the LQ_SVR_PLAYER_EVENT values that
// the processors send.
struct TranslationRow {
    int32_t event;
    Converter convert;   // null: the row never matches
};

// Reads null data as 0. Converters for which a missing value must differ from 0 therefore test the
// pointer themselves before calling this.
int32_t DataInt(const void* data, size_t index = 0) {
    int32_t value = 0;
    if (data != nullptr) memcpy(&value, static_cast<const uint8_t*>(data) + index * sizeof(int32_t), sizeof(value));
    return value;
}

void Set(Notification& out, int32_t msg, int32_t ext1, int32_t ext2) {
    out.msg = msg;
    out.ext1 = ext1;
    out.ext2 = ext2;
}

void ConvertSof(int32_t arg, const void*, Notification& out) {
    if (arg == 4) Set(out, MEDIA_INFO, 1015, 0);   // MEDIA_INFO_FAST_BACKWORD_COMPLETE
}
void ConvertEof(int32_t, const void*, Notification& out) { Set(out, MEDIA_PLAYBACK_COMPLETE, 0, 0); }
// Produces no message, but its row still counts as a match, so progress events are not logged as
// unknown.
void ConvertProgress(int32_t, const void*, Notification&) {}
void ConvertDownloadProgress(int32_t arg, const void*, Notification& out) {
    // Only the upper bound is tested here; ProcessDownloadProgressEvent has already dropped
    // negative values.
    if (arg <= 100) Set(out, MEDIA_BUFFERING_UPDATE, arg, 0);
}
void ConvertSeekStart(int32_t, const void* data, Notification& out) {
    Set(out, MEDIA_SEEK_START, DataInt(data), 0);
}
void ConvertBlurStart(int32_t, const void*, Notification& out) { Set(out, MEDIA_INFO, 5005, 0); }
void ConvertBlurEnd(int32_t, const void* data, Notification& out) {
    // With MEDIA_INFO, ext1 holds the info code, so the value from the data goes into ext2.
    Set(out, MEDIA_INFO, 5006, DataInt(data));
}
void ConvertSeekFinish(int32_t, const void*, Notification& out) { Set(out, MEDIA_SEEK_COMPLETE, 0, 0); }
void ConvertCodeType(int32_t arg, const void*, Notification& out) { Set(out, MEDIA_INFO, 1019, arg); }
void ConvertFirstFrame(int32_t, const void*, Notification& out) {
    Set(out, MEDIA_INFO, MEDIA_INFO_VIDEO_RENDERING_START, 0);
}
void ConvertFirstFrameAfterSeek(int32_t, const void*, Notification& out) {
    Set(out, MEDIA_INFO, MEDIA_INFO_FIRST_FRAME_AFTER_SEEK, 0);
}
void ConvertAudioFirstFrame(int32_t, const void*, Notification& out) { Set(out, MEDIA_INFO, 5011, 0); }
void ConvertDownloadFinish(int32_t, const void*, Notification& out) { Set(out, MEDIA_INFO, 1009, 0); }
void ConvertUpdateFileInfo(int32_t, const void*, Notification& out) { Set(out, MEDIA_INFO, 1014, 0); }

// Here arg is the buffer type. Types 0 and 1 both become a buffering start, 2 and 3 both an end,
// so the client does not see the difference within a pair.
void ConvertBufferState(int32_t arg, const void* data, Notification& out) {
    switch (arg) {
        case 0:  // MEDIA_INFO_BUFFER_EMPTY
        case 1:  // MEDIA_INFO_BUFFERING_START
            Set(out, MEDIA_INFO, MEDIA_INFO_BUFFERING_START, 0);
            break;
        case 2:  // MEDIA_INFO_BUFFERING_END
        case 3:  // MEDIA_INFO_BUFFER_FULL
            Set(out, MEDIA_INFO, MEDIA_INFO_BUFFERING_END, 0);
            break;
        case 5:  // MEDIA_INFO_UNLOAD_START
            Set(out, MEDIA_INFO, 5003, 0);
            break;
        case 6:  // MEDIA_INFO_UNLOAD_END
            Set(out, MEDIA_INFO, 5004, 0);
            break;
        default:
            // Reached by type 4, among others: the buffered byte count goes out with 707. Without
            // data there is no count and nothing is posted.
            if (data != nullptr) {
                lqSVR_PLAYER_BUFFER_STATE_S state;
                memcpy(&state, data, sizeof(state));
                int32_t bytes = static_cast<int32_t>(state.s64BufferedBytes);
                ALOGD("[%s:%d] cache buffer len: %d", __FUNCTION__, __LINE__, bytes);
                Set(out, MEDIA_INFO, 707, bytes);
            }
            break;
    }
}

// The type is read from the data, not from arg, so null data gives no message.
void ConvertNetwork(int32_t, const void* data, Notification& out) {
    if (data == nullptr) return;
    lqSVR_PLAYER_NETWORK_INFO_S status;
    memcpy(&status, data, sizeof(status));
    int32_t code = status.s32Code;
    switch (status.eType) {
        case 0:
            Set(out, MEDIA_INFO, 1002, code);
            break;
        // Types 2 and 3 send a fixed number in ext2 and ignore the code that came with the event.
        case 2:
            Set(out, MEDIA_INFO, 1003, -110);
            break;
        case 3:
            Set(out, MEDIA_INFO, 1002, -101);
            break;
        // Type 5, which ProcessNetworkInfoEvent logs as a network resume, is not reported to the
        // client.
        case 5:
            break;
        // Types 6 and 7 go out as MEDIA_ERROR; the other reported types are MEDIA_INFO.
        case 6:
            ALOGD("[%s:%d] no stream.", __FUNCTION__, __LINE__);
            Set(out, MEDIA_ERROR, 54000, 0);
            break;
        case 7:
            ALOGD("[%s:%d] network operation failed.", __FUNCTION__, __LINE__);
            Set(out, MEDIA_ERROR, 54006, 0);
            break;
        case 9:
            ALOGD("[%s:%d] bit rate change :%d.", __FUNCTION__, __LINE__, code);
            Set(out, MEDIA_INFO, 5002, code);
            break;
        default:
            // The remaining types are reported only if their code lies between 400 and 599. Type 1
            // with code 404 gives 706 and 404, while type 1 with code -1 gives nothing.
            if (code >= 400 && code <= 599) Set(out, MEDIA_INFO, 706, code);
            break;
    }
}

void ConvertError(int32_t arg, const void*, Notification& out) {
    Event::ConvertPlayerError(arg, out.msg, out.ext1, out.ext2);
}
void ConvertBandwidth(int32_t arg, const void*, Notification& out) {
    Set(out, MEDIA_INFO, MEDIA_INFO_NETWORK_BANDWIDTH, arg);
}
void ConvertNormSwitch(int32_t, const void* data, Notification& out) {
    // Needs two integers, the width and the height, which fits the 8 bytes that m_eventCbMap
    // states for this event.
    if (data != nullptr) Set(out, MEDIA_SET_VIDEO_SIZE, DataInt(data, 0), DataInt(data, 1));
}
void ConvertPmtChanged(int32_t, const void*, Notification& out) { Set(out, MEDIA_INFO, 1018, 0); }
void ConvertPatChanged(int32_t, const void*, Notification& out) { Set(out, MEDIA_INFO, 5010, 0); }
void ConvertMiracast(int32_t, const void* data, Notification& out) {
    Set(out, MEDIA_INFO, 5012, DataInt(data));
}
void ConvertBlackEdge(int32_t, const void*, Notification& out) { Set(out, MEDIA_INFO, 5013, 0); }
void ConvertPtsDiff(int32_t, const void* data, Notification& out) {
    // A difference of 0 is a valid value, so missing data is told apart from it and posts nothing.
    if (data != nullptr) Set(out, MEDIA_INFO, 3806, DataInt(data));
}
void ConvertAudioDisfluency(int32_t, const void* data, Notification& out) {
    // Uses the second word of the 8 bytes, whereas ConvertVideoDisfluency uses the first.
    if (data != nullptr) Set(out, MEDIA_INFO, 3804, DataInt(data, 1));
}
void ConvertVideoDisfluency(int32_t, const void* data, Notification& out) {
    if (data != nullptr) Set(out, MEDIA_INFO, 3805, DataInt(data));
}
// The event arrives with 8 bytes of data, but the client only learns that it happened.
void ConvertAudioOnlyPassthrough(int32_t, const void*, Notification& out) {
    Set(out, MEDIA_INFO, 1027, 0);
}

// Searched in this order; the first row with the event id and a converter wins.
const TranslationRow kTranslationTable[] = {
    {1, ConvertSof},
    {2, ConvertEof},
    {3, ConvertProgress},
    {7, ConvertDownloadProgress},
    {109, ConvertSeekStart},
    {110, ConvertBlurStart},
    {111, ConvertBlurEnd},
    {4, nullptr},
    {5, ConvertSeekFinish},
    {6, ConvertCodeType},
    {7, ConvertDownloadProgress},
    {9, ConvertFirstFrame},
    {10, ConvertFirstFrameAfterSeek},
    {113, ConvertAudioFirstFrame},
    {13, ConvertDownloadFinish},
    {15, ConvertUpdateFileInfo},
    {8, ConvertBufferState},
    {12, ConvertNetwork},
    {11, ConvertError},
    {17, ConvertBandwidth},
    {18, ConvertNormSwitch},
    {19, ConvertPmtChanged},
    {20, ConvertPatChanged},
    {114, ConvertMiracast},
    {115, ConvertBlackEdge},
    {116, ConvertPtsDiff},
    {117, ConvertAudioDisfluency},
    {118, ConvertVideoDisfluency},
    {22, ConvertAudioOnlyPassthrough},
    {124, nullptr},
};

struct ErrorRow {
    int32_t error;
    int32_t msg;
    int32_t ext1;
    int32_t ext2;
};

// Of these rows only error 4 becomes MEDIA_ERROR; the others are MEDIA_INFO. Errors 17 and 18
// reuse the codes of 1 and 2, namely 805 and 804, and are told apart by MEDIA_ERROR_PREPARE in
// ext2.
const ErrorRow kErrorTable[] = {
    {4, MEDIA_ERROR, 1, 0},     {6, MEDIA_INFO, 1004, 0},   {5, MEDIA_INFO, 1003, 0},
    {2, MEDIA_INFO, 804, 0},    {1, MEDIA_INFO, 805, 0},    {8, MEDIA_INFO, 1012, 0},
    {9, MEDIA_INFO, 1020, 0},   {10, MEDIA_INFO, 1021, 0},  {11, MEDIA_INFO, 1022, 0},
    {12, MEDIA_INFO, 1023, 0},  {13, MEDIA_INFO, 1024, 0},  {14, MEDIA_INFO, 1025, 0},
    {15, MEDIA_INFO, 1026, 0},  {17, MEDIA_INFO, 805, MEDIA_ERROR_PREPARE},
    {18, MEDIA_INFO, 804, MEDIA_ERROR_PREPARE},
};

}  // namespace

// Counts table rows, including those without a converter and repeated ids, so it is not the number
// of events that can be translated.
size_t Event::TranslationRowCount() { return sizeof(kTranslationTable) / sizeof(kTranslationTable[0]); }

void Event::ConvertPlayerError(int32_t error, int32_t& msg, int32_t& ext1, int32_t& ext2) {
    for (const ErrorRow& row : kErrorTable) {
        if (row.error == error) {
            msg = row.msg;
            ext1 = row.ext1;
            ext2 = row.ext2;
            return;
        }
    }
    // An error without a row is still reported, with its own number as the info code: error 7
    // gives MEDIA_INFO, 7, 0.
    msg = MEDIA_INFO;
    ext1 = error;
    ext2 = 0;
}

// True means that a row with a converter was found, not that there is something to post; the
// caller has to compare msg with MEDIA_NOP.
bool Event::ConvertEvent(int32_t event, int32_t arg, const void* data, int32_t& msg, int32_t& ext1,
                         int32_t& ext2) {
    // Cleared first, so the outputs are also defined when no row matches.
    msg = ext1 = ext2 = 0;
    for (const TranslationRow& row : kTranslationTable) {
        // A row with a null converter is passed over, so ids 4 and 124 run to the end of the table
        // and are logged as unknown.
        if (row.event != event || row.convert == nullptr) continue;
        Notification out;
        row.convert(arg, data, out);
        msg = out.msg;
        ext1 = out.ext1;
        ext2 = out.ext2;
        return true;
    }
    ALOGW("[%s:%d] Receive UNKOWN Event[%d]", __FUNCTION__, __LINE__, event);
    return false;
}

}  // namespace android
