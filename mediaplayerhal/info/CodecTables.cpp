// Codec number tables of the middleware's stream records.
#include "MediaFileInfo.h"

namespace android {

// GetVideoCodecFormat puts "video/" in front of these names, so an entry holds only the part after
// the slash: 4 gives "video/avc". GetVideoFmtType hands out the bare name. Several numbers may
// share one name, and a number left out, such as 41, is shown as plain digits.
const MediaFileInfo::CodecMap MediaFileInfo::m_vidFmtMap = {
    {0, "mpeg2"},          {1, "mp4"},          {2, "AVS"},
    {3, "h263"},           {4, "avc"},          {5, "rn-realmedia"},
    {6, "rn-realmedia"},   {7, "x-ms-wm"},      {8, "VP6"},
    {9, "VP6F"},           {10, "VP6A"},        {11, "MJPEG"},
    {12, "SORENSON SPARK"}, {13, "DIVX3"},      {14, "raw"},
    {15, "JPEG"},          {16, "x-vnd.on2.vp8"}, {17, "mp4"},
    {18, "mp4"},           {19, "MSVIDEO1"},    {20, "WMV1"},
    {21, "WMV2"},          {22, "RV10"},        {23, "RV20"},
    {24, "SVQ1"},          {25, "SVQ3"},        {26, "H261"},
    {27, "VP3"},           {28, "VP5"},         {29, "CINEPAK"},
    {30, "INDEO2"},        {31, "INDEO3"},      {32, "INDEO4"},
    {33, "INDEO5"},        {34, "MJPEGB"},      {35, "MVC"},
    {36, "HEVC"},          {37, "DV"},          {38, "HUFFYUV"},
    {39, "DIVX"},          {40, "REALMAGICMPEG4"}, {43, "AVS2"},
    {44, "AVS3"},          {45, "AV1"},
};

// Entries are complete names because GetAudioCodecFormat copies them unchanged. Entry 4 is reached
// only when the DTS profile word has not picked a more specific name.
const MediaFileInfo::CodecMap MediaFileInfo::m_audFmtMap = {
    {0, "audio/mpeg"},    {1, "audio/mpeg"},    {2, "audio/mp4a-latm"}, {3, "audio/ac3"},
    {4, "audio/DTS"},     {5, "audio/vorbis"},  {7, "audio/x-wav"},     {8, "audio/x-wav"},
    {14, "audio/flac"},   {26, "audio/qcelp"},  {32, "audio/gsm"},      {53, "audio/ac4"},
    {352, "audio/3gpp"},  {353, "audio/amr-wb"}, {354, "audio/amr-wb"},
};

// GetMimeByCodecId reads this table independently of the names above, so a codec can be in one and
// not the other: 41 has a MIME type here but no name there. Numbers absent here get
// "video/ffmpeg".
const MediaFileInfo::CodecMap MediaFileInfo::m_vidMimeFmtMap = {
    {0, "video/mpeg2"},           {1, "video/mp4v-es"},         {3, "video/3gpp"},
    {4, "video/avc"},             {5, "video/x-pn-realvideo8"}, {6, "video/x-pn-realvideo9"},
    {7, "video/x-ms-vc1"},        {13, "video/divx3"},          {16, "video/x-vnd.on2.vp8"},
    {20, "video/x-ms-wmv"},       {21, "video/x-ms-wmv"},       {36, "video/hevc"},
    {39, "video/divx3"},          {41, "video/x-vnd.on2.vp9"},  {42, "video/x-ms-wmv"},
};

// Consulted only when there is no video codec. Numbers absent here get "audio/ffmpeg".
const MediaFileInfo::CodecMap MediaFileInfo::m_audMimeFmtMap = {
    {0, "audio/mpeg-L2"}, {1, "audio/mpeg"},  {2, "audio/mp4a-latm"}, {3, "audio/ac3"},
    {4, "audio/dts"},     {14, "audio/lpcm"}, {22, "audio/cook"},     {43, "audio/eac3"},
    {53, "audio/ac4"},    {256, "audio/flac"}, {352, "audio/3gpp"},   {353, "audio/amr-wb"},
};

}  // namespace android
