// Turns the service's own attribute ids into calls on the AV, video-output and audio-output
// device tables.
#pragma once

#include <stdint.h>

#include "qv_devhal.h"

namespace android {

enum AV_ATTR_ID_E {
    AV_ATTR_ID_3D_FORMAT = 0,    // uint32
    AV_ATTR_ID_FRAME_MODE = 1,   // uint32
    AV_ATTR_ID_SYNC_REF = 2,     // uint32, the service's sync mode numbering
    AV_ATTR_ID_ROTATION = 3,     // uint32
    AV_ATTR_ID_DECODER_INFO = 4, // get only: uint32[3]
    AV_ATTR_ID_BUTT
};

enum VO_ATTR_ID_E {
    VO_ATTR_ID_ASPECT_CVRS = 0,  // VO_ASPECT_S (get: s32Cvrs is 1 when the window converts with mode 1)
    VO_ATTR_ID_FREEZE = 1,       // bool (first byte)
    VO_ATTR_ID_ZORDER = 2,       // uint32
    VO_ATTR_ID_OUTPUT_RECT = 3,  // VO_RECT_S
    VO_ATTR_ID_INPUT_RECT = 4,   // VO_RECT_S
    VO_ATTR_ID_VIDEO_RECT = 5,   // VO_RECT_S
    VO_ATTR_ID_MUTE = 6,         // bool (first byte)
    VO_ATTR_ID_NO_CVRS = 7,      // get only: uint8 (the aspect record's byte 24)
    VO_ATTR_ID_HDR_TYPE = 8,     // get only: uint32
    VO_ATTR_ID_BUTT
};

enum AO_ATTR_ID_E {
    AO_ATTR_ID_MUTE = 0,         // bool (one byte)
    AO_ATTR_ID_VOLUME = 1,       // int32 weight
    AO_ATTR_ID_CHANNEL_MODE = 2, // int32, the service's numbering
    AO_ATTR_ID_BUTT
};

// Aspect conversion in the service's numbering.
enum { VO_ASPECT_CVRS_CUSTOM = 6 };

typedef struct {
    bool bEnable;        // custom aspect
    int32_t s32Width;
    int32_t s32Height;
    int32_t s32Cvrs;
} VO_ASPECT_S;

typedef struct {
    int32_t s32X;
    int32_t s32Y;
    uint32_t u32Width;
    uint32_t u32Height;
} VO_RECT_S;

typedef QV_AV_STATUS_S _AV_STATUS_S;
typedef uint32_t _AV_INVOKE_E;
typedef uint32_t _VOUT_INVOKE_E;
typedef uint32_t _VOUT_WINDOW_SWITCH_MODE_E;

struct LqIdMap {
    int32_t deviceValue;
    int32_t halValue;
};

class LqDrvAdpter {
public:
    static int32_t AVSetAttr(uint32_t avHandle, AV_ATTR_ID_E id, const void* value);
    static int32_t AVSetAttributes(uint32_t avHandle, AV_ATTR_ID_E id, const void* value);
    static int32_t AVGetAttr(uint32_t avHandle, AV_ATTR_ID_E id, void* value);
    static int32_t AVGetStatus(uint32_t avHandle, _AV_STATUS_S* status);
    static int32_t AVInvoke(uint32_t avHandle, _AV_INVOKE_E id, void* arg);
    static int32_t VOSetAttr(uint32_t window, VO_ATTR_ID_E id, const void* value);
    static int32_t VOGetAttr(uint32_t window, VO_ATTR_ID_E id, void* value);
    static int32_t SetVoAspactCRVS(uint32_t window, const QV_DEVHAL_VOUT_S* vout, const VO_ASPECT_S* aspect);
    static int32_t VOInvoke(uint32_t window, _VOUT_INVOKE_E id, void* arg);
    static int32_t VOResetWindow(uint32_t window, _VOUT_WINDOW_SWITCH_MODE_E mode);
    static int32_t AOSetAttr(uint32_t track, AO_ATTR_ID_E id, const void* value);
    static int32_t AOGetAttr(uint32_t track, AO_ATTR_ID_E id, void* value);

    // Lookup by service value (answers the device value) and the reverse.
    static int32_t GetHalType(const LqIdMap* map, int32_t halValue, int32_t defaultValue);
    static int32_t GetJdkType(const LqIdMap* map, int32_t deviceValue, int32_t defaultValue);

    static int32_t AVSetConfig(const char* caller, uint32_t avHandle, AV_ATTR_ID_E id,
                               const void* value, bool strict);
    static const LqIdMap m_syncModeMap[];
    static const LqIdMap m_vidCvrsMap[];
    static const LqIdMap m_audChannelModeMap[];
};

}  // namespace android
