// The notification codes a player sends its client: (msg, ext1, ext2) of the Android media
// player and those of the service itself.
#pragma once

namespace android {

// Notification codes (msg) of the Android media player and the service.
enum {
    MEDIA_NOP = 0,
    MEDIA_PREPARED = 1,
    MEDIA_PLAYBACK_COMPLETE = 2,
    MEDIA_BUFFERING_UPDATE = 3,
    MEDIA_SEEK_COMPLETE = 4,
    MEDIA_SET_VIDEO_SIZE = 5,
    MEDIA_SEEK_START = 10,
    MEDIA_SOF_REPLAY = 21,
    MEDIA_TIMED_TEXT = 99,
    MEDIA_ERROR = 100,
    MEDIA_INFO = 200,
};

// ext1 of MEDIA_INFO and MEDIA_ERROR that the service itself sends.
enum {
    MEDIA_ERROR_UNKNOWN = 1,
    MEDIA_ERROR_PREPARE = -1010,
    MEDIA_INFO_VIDEO_RENDERING_START = 3,
    MEDIA_INFO_BUFFERING_START = 701,
    MEDIA_INFO_BUFFERING_END = 702,
    MEDIA_INFO_NETWORK_BANDWIDTH = 703,
    MEDIA_INFO_PREPARE_PROGRESS = 710,
    MEDIA_INFO_NOT_SEEKABLE = 801,
    MEDIA_INFO_FIRST_FRAME_AFTER_SEEK = 1017,
    MEDIA_INFO_SOFTDETECT_BUFFER_START = 5007,
    MEDIA_INFO_RM_VIDEO_OUT = 5014,
    MEDIA_ERROR_CUSTOM_PLAYER = 54004,
    MEDIA_ERROR_CUSTOM_PREPARE = 54009,
};

}  // namespace android
