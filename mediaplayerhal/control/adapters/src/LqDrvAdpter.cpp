// Carries out attribute, status and invoke requests by calling through the function tables of the
// AV, video output and audio output devices. A request fetches its table, checks the entry it
// needs for null, and returns 0, the device's own nonzero code, or -1 when it is refused here.
// Attribute values travel as untyped pointers, so the attribute id alone decides how many bytes
// are read or written. AV configuration and the window aspect are changed by reading the whole
// structure, altering some fields and writing it back. Enumerated values pass through pair tables
// that are searched in either direction.
#define LOG_TAG "LP_DrvAdpter"

#include "LqDrvAdpter.h"

#include <log/log.h>
#include <string.h>

namespace android {

// The pair {-1, -1} ends a map and the lookups rely on it to stop, so new pairs go before it. In
// the sync map 2 and 3 trade places: 2 becomes 3 and 3 becomes 2 in both directions.
const LqIdMap LqDrvAdpter::m_syncModeMap[] = {{0, 0}, {4, 1}, {2, 3}, {3, 2}, {5, 4}, {6, 5}, {-1, -1}};
const LqIdMap LqDrvAdpter::m_vidCvrsMap[] = {{0, 2}, {1, 1}, {2, 3}, {3, 0}, {4, 6}, {5, 8}, {-1, -1}};
// An identity map, so a lookup changes nothing and merely bounds the range. 0 to 7 can be set; 8
// is listed but equals kChannelDefault, which AOSetAttr refuses.
const LqIdMap LqDrvAdpter::m_audChannelModeMap[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                                    {6, 6}, {7, 7}, {8, 8}, {-1, -1}};

namespace {

// Defaults that mark a value the device does not know (its end marker).
constexpr int32_t kSyncSetDefault = 6;
// Handed to the caller of AVGetAttr as a normal result when the device reports a mode that the map
// lacks.
constexpr int32_t kSyncGetDefault = 5;
constexpr int32_t kCvrsSetDefault = 5;
// Serves both directions: a refusal in AOSetAttr, an ordinary result in AOGetAttr.
constexpr int32_t kChannelDefault = 8;

// Returns from the enclosing function, so that function must return an integer code and have
// nothing to undo at this point. The do-while makes the macro a single statement.
#define NULL_EXIT(ptr, name)                                                                    \
    do {                                                                                        \
        if ((ptr) == nullptr) {                                                                 \
            ALOGE("Pointer %s is NULL, Exit %s [result code = 0x%x]", name, __FUNCTION__, -1);  \
            return -1;                                                                          \
        }                                                                                       \
    } while (0)

// Passes the device's code on unchanged. The argument is evaluated several times, so give it a
// variable and not a call, which would run again.
#define FAIL_EXIT(ret)                                                                          \
    do {                                                                                        \
        if ((ret) != 0) {                                                                       \
            ALOGE("Result fail[error code = 0x%x], Exit %s", (ret), __FUNCTION__);              \
            return (ret);                                                                       \
        }                                                                                       \
    } while (0)

// Copying instead of dereferencing a cast pointer means the caller's value needs no particular
// alignment or declared type, but four bytes must be readable.
uint32_t U32(const void* value) {
    uint32_t v;
    memcpy(&v, value, sizeof(v));
    return v;
}

// Writes exactly four bytes at out, whatever the caller's type is.
void PutU32(void* out, uint32_t v) { memcpy(out, &v, sizeof(v)); }

}  // namespace

// Searches by halValue and returns the deviceValue, the direction needed for setting. The first
// match wins, and a null map gives the default. There is no separate error result, so callers
// recognise a miss by comparing with the default they passed.
int32_t LqDrvAdpter::GetHalType(const LqIdMap* map, int32_t halValue, int32_t defaultValue) {
    for (const LqIdMap* m = map; m != nullptr && !(m->deviceValue == -1 && m->halValue == -1); ++m) {
        if (m->halValue == halValue) return m->deviceValue;
    }
    ALOGW("Unknow type[%d] in %s", halValue, __FUNCTION__);
    return defaultValue;
}

// The reverse search, by deviceValue, used when reading an attribute back. A miss is logged and
// yields the default, which the callers here pass on without an error.
int32_t LqDrvAdpter::GetJdkType(const LqIdMap* map, int32_t deviceValue, int32_t defaultValue) {
    for (const LqIdMap* m = map; m != nullptr && !(m->deviceValue == -1 && m->halValue == -1); ++m) {
        if (m->deviceValue == deviceValue) return m->halValue;
    }
    ALOGW("Unknow type[%d] in %s", deviceValue, __FUNCTION__);
    return defaultValue;
}

// AVSetAttr and AVSetAttributes: the same change of one attribute of the AV configuration.
// `strict` ends the change when the current configuration cannot be read, and logs refusals
// as errors; otherwise a failed read is only warned about and the change goes on.
int32_t LqDrvAdpter::AVSetConfig(const char* caller, uint32_t avHandle, AV_ATTR_ID_E id,
                                 const void* value, bool strict) {
    // The priority is chosen at run time, which is why refusals go through LOG_PRI and not through
    // ALOGE or ALOGW.
    const int refusal = strict ? ANDROID_LOG_ERROR : ANDROID_LOG_WARN;
    // Stands in for NULL_EXIT, which would log this shared helper's name; here the log names the
    // public method that was called.
    auto missing = [caller](const char* name) {
        ALOGE("Pointer %s is NULL, Exit %s [result code = 0x%x]", name, caller, -1);
        return -1;
    };
    const QV_DEVHAL_AV_S* av = getAVDevice();
    if (av == nullptr) return missing("avDev");
    if (av->av_get_config == nullptr) return missing("avDev->av_get_config");
    if (av->av_set_config == nullptr) return missing("avDev->av_set_config");
    if (value == nullptr) return missing("value");
    QV_AV_ATTR_S attr;
    // Gives the fields defined values in case av_get_config fails and the non-strict path still
    // passes the structure to av_set_config.
    memset(&attr, 0, sizeof(attr));
    // av_set_config takes the whole structure, so the current one is read first and the attributes
    // not being changed go back as they were.
    int32_t ret = av->av_get_config(nullptr, avHandle, &attr);
    if (ret != 0) {
        if (strict) {
            ALOGE("Result fail[error code = 0x%x], Exit %s", ret, caller);
            return ret;
        }
        ALOGW("Result fail[error code = 0x%x], Exit %s", ret, "av_get_config");
    }
    switch (id) {
        case AV_ATTR_ID_3D_FORMAT: attr.u32Format3D = U32(value); break;
        case AV_ATTR_ID_FRAME_MODE: attr.u32FrameMode = U32(value); break;
        case AV_ATTR_ID_SYNC_REF: {
            int32_t mode = GetHalType(m_syncModeMap, static_cast<int32_t>(U32(value)), kSyncSetDefault);
            // A map entry whose device value is 6 is refused in the same way as a value that is
            // not in the map.
            if (mode == kSyncSetDefault) {
                LOG_PRI(refusal, LOG_TAG, "[SET_SYNC_MODE] Unsupported sync ref usrSetSyncType=%u",
                     U32(value));
                return -1;
            }
            attr.u32SyncRef = static_cast<uint32_t>(mode);
            break;
        }
        case AV_ATTR_ID_ROTATION: attr.u32Rotation = U32(value); break;
        // AV_ATTR_ID_DECODER_INFO ends here too, since it can be read but not set. The return
        // comes before av_set_config, so the device keeps its configuration.
        default:
            LOG_PRI(refusal, LOG_TAG, "Unsupported attrID=%d, ret=%d", id, -1);
            return -1;
    }
    ret = av->av_set_config(nullptr, avHandle, &attr);
    if (ret != 0) {
        ALOGE("Result fail[error code = 0x%x], Exit %s", ret, caller);
        return ret;
    }
    return 0;
}

int32_t LqDrvAdpter::AVSetAttr(uint32_t avHandle, AV_ATTR_ID_E id, const void* value) {
    return AVSetConfig(__FUNCTION__, avHandle, id, value, true);
}

// The leniency covers just the failed read and the log level of refusals. An unsupported id or
// sync mode still returns -1, and a failed write still returns the device's code.
int32_t LqDrvAdpter::AVSetAttributes(uint32_t avHandle, AV_ATTR_ID_E id, const void* value) {
    return AVSetConfig(__FUNCTION__, avHandle, id, value, false);
}

// Reads the whole configuration and copies one field out. value needs room for four bytes, or for
// the full au32DecoderInfo array with AV_ATTR_ID_DECODER_INFO, and stays untouched on failure.
int32_t LqDrvAdpter::AVGetAttr(uint32_t avHandle, AV_ATTR_ID_E id, void* value) {
    const QV_DEVHAL_AV_S* av = getAVDevice();
    NULL_EXIT(av, "avDev");
    NULL_EXIT(av->av_get_config, "avDev->av_get_config");
    NULL_EXIT(value, "value");
    QV_AV_ATTR_S attr;
    memset(&attr, 0, sizeof(attr));
    int32_t ret = av->av_get_config(nullptr, avHandle, &attr);
    FAIL_EXIT(ret);
    switch (id) {
        case AV_ATTR_ID_3D_FORMAT: PutU32(value, attr.u32Format3D); break;
        case AV_ATTR_ID_FRAME_MODE: PutU32(value, attr.u32FrameMode); break;
        case AV_ATTR_ID_SYNC_REF:
            PutU32(value, static_cast<uint32_t>(
                              GetJdkType(m_syncModeMap, static_cast<int32_t>(attr.u32SyncRef), kSyncGetDefault)));
            break;
        case AV_ATTR_ID_ROTATION: PutU32(value, attr.u32Rotation); break;
        case AV_ATTR_ID_DECODER_INFO: memcpy(value, attr.au32DecoderInfo, sizeof(attr.au32DecoderInfo)); break;
        default:
            ALOGE("Unsupported attrID=%d, ret=%d", id, -1);
            return -1;
    }
    return 0;
}

// The device fills status directly and nothing clears it beforehand, so use its contents only
// after a return of 0.
int32_t LqDrvAdpter::AVGetStatus(uint32_t avHandle, _AV_STATUS_S* status) {
    const QV_DEVHAL_AV_S* av = getAVDevice();
    NULL_EXIT(av, "avDev");
    NULL_EXIT(av->av_get_status, "avDev->av_get_status");
    NULL_EXIT(status, "status");
    int32_t ret = av->av_get_status(nullptr, avHandle, status);
    FAIL_EXIT(ret);
    return 0;
}

// arg reaches the device as it is, null included, so the caller must match it to the id.
int32_t LqDrvAdpter::AVInvoke(uint32_t avHandle, _AV_INVOKE_E id, void* arg) {
    const QV_DEVHAL_AV_S* av = getAVDevice();
    NULL_EXIT(av, "avDev");
    NULL_EXIT(av->av_invoke, "avDev->av_invoke");
    int32_t ret = av->av_invoke(nullptr, avHandle, id, arg);
    FAIL_EXIT(ret);
    return 0;
}

// Reads the window's attributes, changes the aspect fields and writes them back. An unsupported
// mode returns before the write, so the window is left as it was.
int32_t LqDrvAdpter::SetVoAspactCRVS(uint32_t window, const QV_DEVHAL_VOUT_S* vout, const VO_ASPECT_S* aspect) {
    NULL_EXIT(vout, "voutDev");
    NULL_EXIT(vout->vout_window_get, "voutDev->vout_window_get");
    NULL_EXIT(vout->vout_window_set, "voutDev->vout_window_set");
    NULL_EXIT(aspect, "aspect");
    QV_VOUT_WINDOW_ATTR_S attr;
    memset(&attr, 0, sizeof(attr));
    int32_t ret = vout->vout_window_get(nullptr, window, &attr);
    FAIL_EXIT(ret);
    int32_t mode = GetHalType(m_vidCvrsMap, aspect->s32Cvrs, kCvrsSetDefault);
    if (mode == kCvrsSetDefault) {
        ALOGE("[SET_ASPECT_CVRS]Unsupported id : %u", static_cast<uint32_t>(aspect->s32Cvrs));
        return -1;
    }
    attr.s32ConvertMode = mode;
    attr.bCustom = aspect->bEnable ? 1 : 0;
    // When the custom size is off, the width and height just read are kept and go back unchanged,
    // with bCustom at 0.
    if (aspect->bEnable) {
        attr.s32CustomWidth = aspect->s32Width;
        attr.s32CustomHeight = aspect->s32Height;
    }
    // A window flagged this way reports success without being written. The test follows the mode
    // lookup, so an unsupported mode is still an error on such a window.
    if (attr.u8NoConvertMode == 1) return 0;
    ret = vout->vout_window_set(nullptr, window, &attr);
    FAIL_EXIT(ret);
    return 0;
}

// value must point to a VO_ASPECT_S for the aspect, one byte for freeze and mute, four bytes for
// the z-order, or a VO_RECT_S for the three rectangles.
int32_t LqDrvAdpter::VOSetAttr(uint32_t window, VO_ATTR_ID_E id, const void* value) {
    const QV_DEVHAL_VOUT_S* vout = getVoutDevice();
    NULL_EXIT(vout, "voutDev");
    NULL_EXIT(value, "value");
    int32_t ret;
    switch (id) {
        case VO_ATTR_ID_ASPECT_CVRS:
            return SetVoAspactCRVS(window, vout, static_cast<const VO_ASPECT_S*>(value));
        case VO_ATTR_ID_FREEZE:
        case VO_ATTR_ID_MUTE: {
            bool on = *static_cast<const uint8_t*>(value) != 0;
            // The entry is chosen first, so one null check and one call serve all four operations.
            // The table needs just the entry for the requested direction.
            int32_t (*op)(const QV_DEVHAL_VOUT_S*, uint32_t);
            if (id == VO_ATTR_ID_FREEZE) {
                op = on ? vout->vout_window_freeze : vout->vout_window_unfreeze;
            } else {
                op = on ? vout->vout_window_mute : vout->vout_window_unmute;
            }
            NULL_EXIT(op, "voutDev->op");
            ret = op(nullptr, window);
            break;
        }
        case VO_ATTR_ID_ZORDER:
            NULL_EXIT(vout->vout_window_set_zorder, "voutDev->vout_window_set_zorder");
            ret = vout->vout_window_set_zorder(nullptr, window, U32(value));
            break;
        case VO_ATTR_ID_OUTPUT_RECT:
        case VO_ATTR_ID_INPUT_RECT:
        case VO_ATTR_ID_VIDEO_RECT: {
            const VO_RECT_S* r = static_cast<const VO_RECT_S*>(value);
            // The three rectangle setters share one signature, so they differ only in the pointer
            // picked here. Position is signed and size unsigned, and neither is range-checked
            // before the call.
            int32_t (*op)(const QV_DEVHAL_VOUT_S*, uint32_t, int32_t, int32_t, uint32_t, uint32_t) =
                id == VO_ATTR_ID_OUTPUT_RECT  ? vout->vout_window_set_output_rect
                : id == VO_ATTR_ID_INPUT_RECT ? vout->vout_window_set_input_rect
                                              : vout->vout_window_set_video_rect;
            NULL_EXIT(op, "voutDev->op");
            ret = op(nullptr, window, r->s32X, r->s32Y, r->u32Width, r->u32Height);
            break;
        }
        default:
            // An unsupported id is logged in the wording of a null pointer named attrId, so look
            // for that text when tracing a refused request.
            ALOGE("Pointer %s is NULL, Exit %s [result code = 0x%x]", "attrId", __FUNCTION__, -1);
            return -1;
    }
    FAIL_EXIT(ret);
    return 0;
}

// The window attributes are read before the id is examined, so a failing vout_window_get also
// fails the rectangle and HDR queries, which take their result from other entries.
int32_t LqDrvAdpter::VOGetAttr(uint32_t window, VO_ATTR_ID_E id, void* value) {
    const QV_DEVHAL_VOUT_S* vout = getVoutDevice();
    NULL_EXIT(vout, "voutDev");
    NULL_EXIT(vout->vout_window_get, "voutDev->vout_window_get");
    NULL_EXIT(value, "value");
    QV_VOUT_WINDOW_ATTR_S attr;
    memset(&attr, 0, sizeof(attr));
    int32_t ret = vout->vout_window_get(nullptr, window, &attr);
    FAIL_EXIT(ret);
    switch (id) {
        case VO_ATTR_ID_ASPECT_CVRS: {
            VO_ASPECT_S* aspect = static_cast<VO_ASPECT_S*>(value);
            aspect->bEnable = attr.bCustom != 0;
            aspect->s32Width = attr.s32CustomWidth;
            aspect->s32Height = attr.s32CustomHeight;
            // Reduced to 1 or 0 without using m_vidCvrsMap: convert mode 1 reads back as 1, and 3
            // reads back as 0.
            aspect->s32Cvrs = attr.s32ConvertMode == 1 ? 1 : 0;
            return 0;
        }
        case VO_ATTR_ID_VIDEO_RECT: {
            NULL_EXIT(vout->vout_window_get_video_rect, "voutDev->vout_window_get_video_rect");
            VO_RECT_S* r = static_cast<VO_RECT_S*>(value);
            // The device writes straight into the caller's rectangle, so do not rely on its old
            // contents after an error.
            ret = vout->vout_window_get_video_rect(nullptr, window, &r->s32X, &r->s32Y, &r->u32Width, &r->u32Height);
            FAIL_EXIT(ret);
            return 0;
        }
        // A single byte. At 1 this flag makes SetVoAspactCRVS skip its write.
        case VO_ATTR_ID_NO_CVRS:
            *static_cast<uint8_t*>(value) = attr.u8NoConvertMode;
            return 0;
        case VO_ATTR_ID_HDR_TYPE: {
            NULL_EXIT(vout->vout_window_get_hdr_type, "voutDev->vout_window_get_hdr_type");
            // The caller receives 7 if the device reports success without storing a type.
            uint32_t type = 7;
            ret = vout->vout_window_get_hdr_type(nullptr, window, &type);
            FAIL_EXIT(ret);
            PutU32(value, type);
            return 0;
        }
        default:
            ALOGE("Pointer %s is NULL, Exit %s [result code = 0x%x]", "attrId", __FUNCTION__, -1);
            return -1;
    }
}

// Id 1 alone is forwarded; others are refused before the device table is even fetched.
int32_t LqDrvAdpter::VOInvoke(uint32_t window, _VOUT_INVOKE_E id, void* arg) {
    if (id != 1) {
        ALOGE("Unsupported vo_invoke id : %d", id);
        return -1;
    }
    const QV_DEVHAL_VOUT_S* vout = getVoutDevice();
    NULL_EXIT(vout, "voutDev");
    NULL_EXIT(vout->vout_invoke, "voutDev->vout_invoke");
    int32_t ret = vout->vout_invoke(nullptr, window, id, arg);
    FAIL_EXIT(ret);
    return 0;
}

int32_t LqDrvAdpter::VOResetWindow(uint32_t window, _VOUT_WINDOW_SWITCH_MODE_E mode) {
    const QV_DEVHAL_VOUT_S* vout = getVoutDevice();
    NULL_EXIT(vout, "voutDev");
    NULL_EXIT(vout->vout_window_reset, "voutDev->vout_window_reset");
    int32_t ret = vout->vout_window_reset(nullptr, window, mode);
    FAIL_EXIT(ret);
    return 0;
}

// value is one byte for mute and four bytes for volume and channel mode.
int32_t LqDrvAdpter::AOSetAttr(uint32_t track, AO_ATTR_ID_E id, const void* value) {
    const QV_DEVHAL_AOUT_S* ao = getAOutDevice();
    NULL_EXIT(ao, "aoutDev");
    NULL_EXIT(value, "value");
    int32_t ret;
    switch (id) {
        case AO_ATTR_ID_MUTE:
            NULL_EXIT(ao->track_set_mute, "aoutDev->track_set_mute");
            ret = ao->track_set_mute(nullptr, track, *static_cast<const uint8_t*>(value) != 0);
            break;
        case AO_ATTR_ID_VOLUME:
            NULL_EXIT(ao->track_set_weight, "aoutDev->track_set_weight");
            // The four bytes are taken as signed, so 0xFFFFFFFF arrives at the device as -1.
            ret = ao->track_set_weight(nullptr, track, 1, static_cast<int32_t>(U32(value)));
            break;
        case AO_ATTR_ID_CHANNEL_MODE: {
            NULL_EXIT(ao->track_set_channel_mode, "aoutDev->track_set_channel_mode");
            int32_t hal = static_cast<int32_t>(U32(value));
            int32_t mode = GetHalType(m_audChannelModeMap, hal, kChannelDefault);
            // Mode 7 passes, while 8 and 9 both end here: 8 maps to the default itself and 9 is
            // not in the map.
            if (mode == kChannelDefault) {
                ALOGE("audio channel mode(%d)is unsupported!", hal);
                return -1;
            }
            ret = ao->track_set_channel_mode(nullptr, track, static_cast<uint32_t>(mode));
            break;
        }
        default:
            ALOGE("Pointer %s is NULL, Exit %s [result code = 0x%x]", "attrId", __FUNCTION__, -1);
            return -1;
    }
    FAIL_EXIT(ret);
    return 0;
}

// Results land in locals first, so the caller's value is written only once the device has
// succeeded.
int32_t LqDrvAdpter::AOGetAttr(uint32_t track, AO_ATTR_ID_E id, void* value) {
    const QV_DEVHAL_AOUT_S* ao = getAOutDevice();
    NULL_EXIT(ao, "aoutDev");
    NULL_EXIT(value, "value");
    int32_t ret;
    switch (id) {
        case AO_ATTR_ID_MUTE: {
            NULL_EXIT(ao->track_get_mute, "aoutDev->track_get_mute");
            bool mute = false;
            ret = ao->track_get_mute(nullptr, track, &mute);
            FAIL_EXIT(ret);
            *static_cast<uint8_t*>(value) = mute ? 1 : 0;
            return 0;
        }
        case AO_ATTR_ID_VOLUME: {
            NULL_EXIT(ao->track_get_weight, "aoutDev->track_get_weight");
            QV_AOUT_WEIGHT_S weight = {0, 0};
            ret = ao->track_get_weight(nullptr, track, &weight);
            FAIL_EXIT(ret);
            PutU32(value, static_cast<uint32_t>(weight.s32Weight));
            return 0;
        }
        case AO_ATTR_ID_CHANNEL_MODE: {
            NULL_EXIT(ao->track_get_channel_mode, "aoutDev->track_get_channel_mode");
            // If the device succeeds without storing a mode, 8 maps to 8. An unlisted mode such as
            // 9 also reads as 8, with a warning and no error.
            uint32_t mode = kChannelDefault;
            ret = ao->track_get_channel_mode(nullptr, track, &mode);
            FAIL_EXIT(ret);
            PutU32(value, static_cast<uint32_t>(
                              GetJdkType(m_audChannelModeMap, static_cast<int32_t>(mode), kChannelDefault)));
            return 0;
        }
        default:
            ALOGE("Pointer %s is NULL, Exit %s [result code = 0x%x]", "attrId", __FUNCTION__, -1);
            return -1;
    }
}

}  // namespace android
