// The parts of the file information that go through the middleware helpers.
#define LOG_TAG "LP_INFO"

#include <log/log.h>

#include "LqLog.h"
#include "LqPlayerExt.h"
#include "MediaFileInfo.h"
#include "qv_strictc.h"


namespace android {

// Hands each pending source to the middleware, then resets the subtitle choice and re-reads the
// tracks. A source that fails is only logged, so the rest are still tried, and the method returns
// 0 even then.
int32_t MediaFileInfo::AddTimedTextFromStrArray(Vector<String8>& urls) {
    for (size_t i = 0; i < urls.size(); ++i) {
        const String8& url = urls[i];
        if (url.size() == 0) continue;
        int32_t ret = LqPlayerExt::AddExtTimedTextStream(m_handle, url);
        if (ret != 0) {
            LQ_LOG(LOG_WARN, m_instIndex, "AddExtTimedTextStream failed, fileName:%s ret:%d", url.string(), ret);
        }
    }
    // The sources are handed over once; a later prepare must not add them again.
    urls.clear();

    memset_s(&m_streamId, sizeof(m_streamId), 0, sizeof(m_streamId));
    int32_t ret = LQ_SVR_PLAYER_GetParam(m_handle, LQ_SVR_PLAYER_ATTR_STREAMID, &m_streamId);
    if (ret != LQ_SUCCESS) {
        LQ_LOG(LOG_ERROR, m_instIndex, "call LQ_SVR_PLAYER_GetParam failed, ret is %d", ret);
    } else {
        LQ_FORMAT_FILE_INFO_S* info = nullptr;
        ret = LQ_SVR_PLAYER_GetFileInfo(m_handle, &info);
        const LQ_FORMAT_PROGRAM_INFO_S* program =
                ret == LQ_SUCCESS ? LqPlayerExt::CurrentProgramOf(info, m_streamId) : nullptr;
        // Only an id that names an existing subtitle stream is moved to the first one. With 3
        // streams, id 2 becomes 0, while id 3 or higher is left as it is and nothing is written
        // back to the player.
        if (program != nullptr && m_streamId.u16SubStreamId < program->u32SubStreamNum) {
            m_streamId.u16SubStreamId = 0;
            LQ_LOG(LOG_INFO, m_instIndex, "set sub id to 0");
            ret = LQ_SVR_PLAYER_SetParam(m_handle, LQ_SVR_PLAYER_ATTR_STREAMID, &m_streamId);
            if (ret != LQ_SUCCESS) {
                LQ_LOG(LOG_ERROR, m_instIndex, "call LQ_SVR_PLAYER_SetParam failed, ret is %d", ret);
            }
        }
    }
    // Runs after the sources are added and the id is set, so that the track counts and cached
    // stream ids reflect both.
    UpdateTrackInfo();
    return 0;
}

int32_t MediaFileInfo::GetStereoVideoFmt(int* format) const {
    return LqPlayerExt::GetStereoVideoFmt(m_handle, format);
}

}  // namespace android
