// The optional IPTV feature plug-in "liblq_mediaplayer_iptv.so": the feature object it makes
// for a player and the process-wide, counted binding of the library.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include <utils/RefBase.h>

#include "lq_svr_player.h"

namespace android {

class CommandQueue;
class LqMediaPlayer;
class Parcel;

// The plug-in implements these 31 operations in this order. "Not handled" answers: 1 for the
// invoke and pre-invoke operations, 2 for the event operation.
class LqPlayerIptvAdp : public RefBase {
public:
    static constexpr int32_t kInvokeNotHandled = 1;
    static constexpr int32_t kEventNotHandled = 2;
    static constexpr const char* kLibraryName = "liblq_mediaplayer_iptv.so";

    virtual int32_t Init() = 0;                                                     // 1
    virtual int32_t Op2() = 0;
    virtual int32_t Op3() = 0;
    virtual int32_t GetUrl(const char* clientUrl, char* url, size_t size) = 0;      // 4
    virtual int32_t Invoke(const Parcel& request, Parcel* reply) = 0;               // 5
    virtual int32_t Op6() = 0;
    virtual int32_t PreInvoke(const Parcel& request, Parcel* reply) = 0;            // 7
    virtual int32_t SendEvent(int32_t event, int32_t arg, const void* data) = 0;    // 8
    virtual int32_t Trace(int32_t module, int32_t level, const char* func, int32_t line, int32_t value) = 0;  // 9
    virtual int32_t Op10() = 0;
    virtual int32_t Op11() = 0;
    virtual int32_t Op12() = 0;
    virtual int32_t Op13() = 0;
    virtual int32_t Op14() = 0;
    virtual int32_t Op15() = 0;
    virtual int32_t Op16() = 0;
    virtual int32_t Op17() = 0;
    virtual int32_t Op18() = 0;
    virtual int32_t Op19() = 0;
    virtual int32_t Op20() = 0;
    virtual int32_t Op21() = 0;
    virtual int32_t Op22() = 0;
    virtual int32_t Op23() = 0;
    virtual int32_t Op24() = 0;
    virtual int32_t ResetNotice(int32_t value) = 0;                                 // 25
    virtual int32_t BufferState(const lqSVR_PLAYER_EVENT_S* event) = 0;             // 26
    virtual int32_t StatusReport(int32_t status, int32_t ext1, int32_t ext2) = 0;   // 27
    virtual int32_t Op28() = 0;
    virtual int32_t Op29() = 0;
    virtual int32_t Op30() = 0;
    virtual int32_t Op31() = 0;

    // Process-wide binding, guarded by g_lockIptv. Init answers true when the library is bound;
    // only a call that answered true took a reference, and only such a caller may DeInit.
    static bool MediaPlayerIptvInit();
    static void MediaPlayerIptvDeInit();
    static LqPlayerIptvAdp* MediaPlayerIptvCreatIptvFeature(LqMediaPlayer* player, int32_t instIndex,
                                                           CommandQueue* queue);
    static void MediaPlayerIptvDestroyIptvFeature(LqPlayerIptvAdp* feature);

    // Users counted now (diagnostics and tests) and whether the library is open.
    static int32_t GetUserCount();
    static bool IsBound();
    // Directory the library is taken from instead of the loader's search (tests only; null or
    // "" restores the search by name).
    static void SetLibraryDirForTest(const char* dir);

protected:
    ~LqPlayerIptvAdp() override = default;
};

// One player's share of the binding: Acquire counts the player in at most once, Release
// counts it out only when Acquire did, so creating and destroying players in any order (with
// or without init) keeps the count balanced.
class LqIptvUser {
public:
    LqIptvUser() = default;
    ~LqIptvUser() { Release(); }
    LqIptvUser(const LqIptvUser&) = delete;
    LqIptvUser& operator=(const LqIptvUser&) = delete;

    bool Acquire();     // true when the plug-in is bound (taking a reference the first time)
    void Release();
    bool Held() const { return m_held.load(); }

private:
    std::atomic<bool> m_held{false};
};

// Exported by the plug-in.
extern "C" {
typedef LqPlayerIptvAdp* (*CreateIptvFeatureFn)(LqMediaPlayer* player, int32_t instIndex, CommandQueue* queue);
typedef void (*DesdroyIptvFeatureFn)(LqPlayerIptvAdp* feature);
}

}  // namespace android
