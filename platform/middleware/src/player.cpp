// Player middleware stand-in: players on a simulated clock, scripted through lqfake/player.h.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "lqfake/standin.h"
#include "lq_svr_player.h"
#include "lqfake/player.h"
#include "lqfake/subout.h"

namespace lqfake {
namespace {

using detail::Dispatcher;
using detail::Enter;
using detail::MakeCall;

// Subtitle output handles are the player handle plus this base, so player 3 has output 0x50003.
// DefaultParam and SoHandle must both use it, or the handle read through GetParam would not match
// the one AdvanceClock draws to.
constexpr uint32_t kSoBase = 0x50000;

// A subtitle waiting for the player's position to reach it. AdvanceClock sets drawn at the start
// time and cleared at the end time, so each action is issued once per pass; a seek to or before
// the start time resets both flags.
struct Scheduled {
    LQ_SVR_SO_SUBTITLE_INFO_S item;
    Delivery delivery;
    bool drawn = false;
    bool cleared = false;
};

// One player or metadata retriever. The fields are read and written under the global lock. Shared
// ownership lets a queued event or a running callback keep the object valid after its handle has
// left the player map.
struct Player {
    uint32_t handle = 0;
    bool retriever = false;
    // Turned off by DestroyPlayer and ResetPlayers. RunCallback tests it under the lock, so an
    // event still queued at that moment is dropped instead of reaching the callback.
    bool alive = true;
    lqSVR_PLAYER_PARAM_S param{};
    LQ_SVR_PLAYER_EVENT_FN cb = nullptr;
    std::unique_ptr<Dispatcher> events;
    // A multiset because a callback can call back into the API and trigger another in-call
    // delivery on the same thread. The thread id is then present twice, and each RunCallback
    // removes just one entry.
    std::multiset<std::thread::id> running;  // callbacks in progress (any delivery)
    LQ_SVR_PLAYER_STATE_E state = LQ_SVR_PLAYER_STATE_INIT;
    bool mediaSet = false;
    std::string url;
    // The player's own copy of the description, so later DescribeFile or SetDefaultFile calls do
    // not alter media that is already loaded.
    FileDesc file;
    // Backing storage for info.pastProgramInfo. Its entries point in turn into the stream vectors
    // of file, so a change to those vectors has to be followed by Rebind.
    std::vector<LQ_FORMAT_PROGRAM_INFO_S> programs;
    LQ_FORMAT_FILE_INFO_S info{};
    lqSVR_PLAYER_STREAMID_S streams{LQ_SVR_PLAYER_STREAM_NONE, LQ_SVR_PLAYER_STREAM_NONE,
                                    LQ_SVR_PLAYER_STREAM_NONE, LQ_SVR_PLAYER_STREAM_NONE};
    int64_t position = 0;
    // Rate in units of 1/1024: 1024 is normal speed, 2048 is double, and negative values move the
    // position backwards.
    int32_t speed = 1024;
    // Last percentage reported, or -1 when nothing has been reported since load, stop or restart.
    // The -1 makes the next clock step report even 0 percent.
    int32_t lastProgress = -1;
    // Holds only attributes that were explicitly set; GetParam falls back to DefaultParam for the
    // others.
    std::map<uint32_t, uint32_t> params;
    lqSVR_PLAYER_SYNC_S sync{};
    lqSVR_VSINK_S* vsink = nullptr;
    // Last 4- or 8-byte argument given to Invoke for each command, widened to 64 bits. InvokeValue
    // reads it back.
    std::map<uint32_t, int64_t> invokeValues;
    bool hasBufCfg = false;
    LQ_FORMAT_BUFFER_CONFIG_S bufCfg{};
    std::vector<Scheduled> subs;
};

// State shared by all players. lock guards everything except the atomic counter, and cond is
// signalled when a callback finishes so that DestroyPlayer can re-check its wait.
struct Globals {
    std::mutex lock;
    std::condition_variable cond;
    std::map<uint32_t, std::shared_ptr<Player>> players;
    // Handles in creation order. Destroying a player leaves its handle here, so code that walks
    // the list must skip handles that are no longer in players.
    std::vector<uint32_t> order;
    uint32_t nextHandle = 0;
    uint32_t lastHandle = 0;
    std::map<std::string, FileDesc> files;
    std::unique_ptr<FileDesc> defaultFile;
    Delivery delivery = Delivery::Async;
    // Per-event overrides; an event without an entry uses the general delivery setting.
    std::map<int32_t, Delivery> eventDelivery;
    int64_t now = 0;
    std::map<uint32_t, std::function<int32_t(uint32_t, void*)>> invokeHandlers;
    // Overrides for the built-in argument sizes in PayloadSize.
    std::map<uint32_t, size_t> payloadSizes;
    std::vector<std::pair<std::string, void*>> plugins;
    int32_t initCount = 0;
    // Atomic because RunCallback increments it, and DeliveredEvents reads it, without holding the
    // lock.
    std::atomic<uint64_t> delivered{0};
};

// The object is allocated once and never deleted, so no destructor runs at process exit while a
// dispatcher thread could still be using the lock.
Globals& G() {
    static Globals* g = new Globals();
    return *g;
}

// The caller must hold the global lock. The returned shared_ptr keeps the player valid after the
// lock is released, though the player may by then have been destroyed as far as the API is
// concerned.
std::shared_ptr<Player> Find(uint32_t h) {
    auto it = G().players.find(h);
    return it == G().players.end() ? nullptr : it->second;
}

Delivery DeliveryOf(int32_t event) {
    auto it = G().eventDelivery.find(event);
    return it == G().eventDelivery.end() ? G().delivery : it->second;
}

// An event waiting to be handed over once the global lock is released.
struct PendingEvent {
    std::shared_ptr<Player> player;
    int32_t event;
    std::vector<uint8_t> data;
    // Fixed when the event is queued, so a SetEventDelivery call made afterwards does not affect
    // it.
    Delivery delivery;
};

// Delivers one event on the current thread. It must be entered without the global lock, because it
// takes that lock itself and the mutex is not recursive.
void RunCallback(const std::shared_ptr<Player>& p, int32_t event, std::vector<uint8_t>& data) {
    LQ_SVR_PLAYER_EVENT_FN cb = nullptr;
    std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> g(G().lock);
        if (!p->alive || p->cb == nullptr) return;
        cb = p->cb;
        // Registered in the same locked section as the alive test. DestroyPlayer therefore either
        // prevents this callback from starting or sees it here and waits for it.
        p->running.insert(self);
    }
    lqSVR_PLAYER_EVENT_S ev{};
    ev.eEvent = event;
    // The payload pointer refers to the caller's buffer and is valid only while the callback runs;
    // a callback that needs the data later has to copy it.
    ev.u32DataLen = static_cast<uint32_t>(data.size());
    ev.pvData = data.empty() ? nullptr : data.data();
    G().delivered++;
    // Called with the lock released, so the callback can use the player API, including destroying
    // its own player, without deadlocking on the mutex.
    cb(p->handle, &ev);
    std::lock_guard<std::mutex> g(G().lock);
    // Erases by iterator to remove a single entry. Erasing by value would also drop the entry of
    // an outer callback on the same thread, and a concurrent destroy could then finish too early.
    p->running.erase(p->running.find(self));
    G().cond.notify_all();
}

// Hands over collected events in queue order and empties the list. Call it only after releasing
// the global lock: in-call delivery runs the callback right here, while the other deliveries post
// it to the player's own dispatcher.
void Dispatch(std::vector<PendingEvent>& pending) {
    for (PendingEvent& e : pending) {
        if (e.delivery == Delivery::Never) continue;
        if (e.delivery == Delivery::InCall) {
            RunCallback(e.player, e.event, e.data);
        } else {
            std::shared_ptr<Player> p = e.player;
            int32_t id = e.event;
            // The payload moves to shared storage owned by the posted closure, since the pending
            // list is cleared long before the closure may run.
            auto data = std::make_shared<std::vector<uint8_t>>(std::move(e.data));
            p->events->Post([p, id, data] { RunCallback(p, id, *data); });
        }
    }
    pending.clear();
}

template <typename T>
std::vector<uint8_t> Bytes(const T& v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
    return std::vector<uint8_t>(b, b + sizeof(T));
}

// Only collects the event; nothing is delivered until Dispatch. The lock must be held because
// DeliveryOf reads the shared delivery settings.
void Queue(std::vector<PendingEvent>& out, const std::shared_ptr<Player>& p, int32_t event,
           std::vector<uint8_t> data = {}) {
    out.push_back(PendingEvent{p, event, std::move(data), DeliveryOf(event)});
}

void QueueState(std::vector<PendingEvent>& out, const std::shared_ptr<Player>& p,
                LQ_SVR_PLAYER_STATE_E st) {
    // The state changes at once and the event follows after the lock is released, so a callback
    // that asks for the player's state already sees the new one. The payload is a single byte
    // holding the state.
    p->state = st;
    uint8_t b = static_cast<uint8_t>(st);
    Queue(out, p, LQ_SVR_PLAYER_EVENT_STATE_CHANGED, {b});
}

// Points the file information at the player's own arrays.
void Rebind(Player& p) {
    // The program list is rebuilt from scratch, as the stream pointers in the old entries may
    // refer to vectors that were reassigned or have grown. Empty vectors are published as a null
    // pointer with a count of 0.
    p.programs.clear();
    for (FileDesc::Program& prog : p.file.programs) {
        LQ_FORMAT_PROGRAM_INFO_S pi = prog.info;
        pi.u32VidStreamNum = static_cast<uint32_t>(prog.video.size());
        pi.pastVidStream = prog.video.empty() ? nullptr : prog.video.data();
        pi.u32AudStreamNum = static_cast<uint32_t>(prog.audio.size());
        pi.pastAudStream = prog.audio.empty() ? nullptr : prog.audio.data();
        pi.u32SubStreamNum = static_cast<uint32_t>(prog.subtitle.size());
        pi.pastSubStream = prog.subtitle.empty() ? nullptr : prog.subtitle.data();
        p.programs.push_back(pi);
    }
    p.info = p.file.info;
    p.info.u32ProgramNum = static_cast<uint32_t>(p.programs.size());
    // Taken only after the loop, because push_back can move the array while it is being filled.
    p.info.pastProgramInfo = p.programs.empty() ? nullptr : p.programs.data();
}

// Picks the description with the longest matching prefix: with "a" and "ab" registered, the URL
// "abc" gets the one for "ab". With no match it uses the default file, building it on first need.
// The reference points into shared state, so the caller must hold the lock and copy the result
// before releasing it.
const FileDesc& FileFor(const std::string& url) {
    const FileDesc* best = nullptr;
    size_t bestLen = 0;
    for (const auto& [prefix, fd] : G().files) {
        // The null test on best lets a zero-length prefix match as well; a length comparison alone
        // would reject it, as 0 is not greater than 0.
        if (url.compare(0, prefix.size(), prefix) == 0 && (best == nullptr || prefix.size() > bestLen)) {
            best = &fd;
            bestLen = prefix.size();
        }
    }
    if (best != nullptr) return *best;
    if (!G().defaultFile) G().defaultFile = std::make_unique<FileDesc>(SimpleFile());
    return *G().defaultFile;
}

// Replaces the player's media and rewinds it. The copy must come before Rebind, which takes
// pointers into p.file. The caller holds the lock and sets the playback state itself where needed.
void LoadFile(Player& p, const std::string& url) {
    p.url = url;
    p.file = FileFor(url);
    Rebind(p);
    p.streams = p.file.streams;
    // Unless the description asks to keep unset ids, an unset program, video or audio id becomes 0
    // when such a stream exists. The subtitle id is left as described, so no subtitle is selected
    // on its own. An id that is already set is not changed.
    if (!p.file.keepNone && !p.file.programs.empty()) {
        const FileDesc::Program& prog =
            p.file.programs[p.streams.u16ProgramId < p.file.programs.size() ? p.streams.u16ProgramId : 0];
        if (p.streams.u16ProgramId == LQ_SVR_PLAYER_STREAM_NONE) p.streams.u16ProgramId = 0;
        if (p.streams.u16VidStreamId == LQ_SVR_PLAYER_STREAM_NONE && !prog.video.empty()) p.streams.u16VidStreamId = 0;
        if (p.streams.u16AudStreamId == LQ_SVR_PLAYER_STREAM_NONE && !prog.audio.empty()) p.streams.u16AudStreamId = 0;
    }
    p.position = 0;
    p.lastProgress = -1;
    p.mediaSet = true;
}

// Values for attributes nobody has set. Handles are derived from the player handle so that they
// differ between players: player 3 reports window 0x1003 unless one was given at creation, and
// audio track 0x3003.
uint32_t DefaultParam(const Player& p, uint32_t attr) {
    switch (attr) {
        case LQ_SVR_PLAYER_ATTR_WINDOW_HDL: return p.param.hWindow != 0 ? p.param.hWindow : 0x1000 + p.handle;
        case LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL: return 0x2000 + p.handle;
        case LQ_SVR_PLAYER_ATTR_AUDTRACK_HDL: return 0x3000 + p.handle;
        case LQ_SVR_PLAYER_ATTR_SO_HDL: return kSoBase + p.handle;
        case LQ_SVR_PLAYER_ATTR_VOLUME: return 100;
        default: return 0;
    }
}

// Number of bytes Invoke may read from a command's argument. Invoke uses it when recording the
// call, and DefaultInvoke uses it to choose between a 4- and an 8-byte read. An override wins over
// the table, and unlisted commands count as 4 bytes. Requires the lock.
size_t PayloadSize(uint32_t cmd) {
    auto it = G().payloadSizes.find(cmd);
    if (it != G().payloadSizes.end()) return it->second;
    switch (cmd) {
        case LQ_FORMAT_INVOKE_PRE_CLOSE_FILE:
        case LQ_FORMAT_INVOKE_SET_CHARSETMGR:
        case LQ_FORMAT_INVOKE_GET_METADATA:
        case LQ_FORMAT_INVOKE_GET_PLAYLIST_STREAM_DETAIL_INFO:
            return 0;
        case LQ_FORMAT_INVOKE_GET_THUMBNAIL:
        case LQ_FORMAT_INVOKE_FREE_THUMBNAIL:
            return sizeof(LQ_SVR_PLAYER_THUMBNAIL_S);
        case LQ_FORMAT_INVOKE_GET_BANDWIDTH:
        case LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE:
        case LQ_FORMAT_INVOKE_GET_BUFFER_MAX_SIZE:
        case LQ_FORMAT_INVOKE_SET_PIDCHANGED_POSITION:
        case LQ_FORMAT_INVOKE_SET_THUMBNAIL_RESTRICT:
            return 8;
        case LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG:
        case LQ_FORMAT_INVOKE_GET_BUFFER_CONFIG:
            return sizeof(LQ_FORMAT_BUFFER_CONFIG_S);
        case LQ_FORMAT_INVOKE_SET_BUFFER_PREPARE_CONFIG:
            return sizeof(LQ_FORMAT_BUFFER_PREPARE_CONFIG_S);
        case LQ_FORMAT_INVOKE_GET_PKT_LOSE_INFO:
            return sizeof(LQ_FORMAT_PKT_LOSE_INFO_S);
        case LQ_FORMAT_INVOKE_SET_PROC_INFO:
            return 68;
        case LQ_FORMAT_INVOKE_GET_DOLBY_ATMOS_FLAG:
            return 1;
        default:
            return 4;
    }
}

// These commands take a NUL-terminated string, so their argument must not be read as a fixed-size
// number.
bool IsTextCommand(uint32_t cmd) {
    return cmd == LQ_FORMAT_INVOKE_SET_HEADERS || cmd == LQ_FORMAT_INVOKE_SET_USER_AGENT ||
           cmd == LQ_FORMAT_INVOKE_SET_REFERER;
}

// Default behaviour of Invoke; called with the global lock held.
int32_t DefaultInvoke(Player& p, uint32_t cmd, void* arg) {
    switch (cmd) {
        case LQ_FORMAT_INVOKE_GET_SEEKABLE:
            if (arg == nullptr) return LQ_FAILURE;
            *static_cast<int32_t*>(arg) = p.file.seekable ? 1 : 0;
            return 0;
        case LQ_FORMAT_INVOKE_SET_BUFFER_CONFIG:
            if (arg == nullptr) return LQ_FAILURE;
            p.bufCfg = *static_cast<const LQ_FORMAT_BUFFER_CONFIG_S*>(arg);
            p.hasBufCfg = true;
            return 0;
        case LQ_FORMAT_INVOKE_GET_BUFFER_CONFIG: {
            if (arg == nullptr) return LQ_FAILURE;
            auto* cfg = static_cast<LQ_FORMAT_BUFFER_CONFIG_S*>(arg);
            // A stored configuration is returned only when the caller asks for the same type. For
            // another type, defaults are filled in; the requested type is saved first because the
            // reset overwrites the whole struct.
            if (p.hasBufCfg && p.bufCfg.eType == cfg->eType) {
                *cfg = p.bufCfg;
            } else {
                uint32_t type = cfg->eType;
                *cfg = LQ_FORMAT_BUFFER_CONFIG_S{};
                cfg->eType = type;
                cfg->s64Total = 20000;
                cfg->s64EventStart = 500;
                cfg->s64EventEnough = 12000;
            }
            return 0;
        }
        case LQ_FORMAT_INVOKE_GET_BUFFER_MAX_SIZE: {
            if (arg == nullptr) return LQ_FAILURE;
            // Reads the value stored under the matching SET command, which reaches the generic
            // branch at the end of this function and is saved there as 8 bytes.
            auto it = p.invokeValues.find(LQ_FORMAT_INVOKE_SET_BUFFER_MAX_SIZE);
            *static_cast<int64_t*>(arg) = it == p.invokeValues.end() ? 0x5000000 : it->second;
            return 0;
        }
        case LQ_FORMAT_INVOKE_GET_METADATA: {
            if (arg == nullptr) return LQ_FAILURE;
            auto* md = static_cast<LQ_SVR_PLAYER_METADATA_S*>(arg);
            size_t n = p.file.metadata.size();
            size_t textBytes = 0;
            // Each key and text is counted with its terminator: key "title" with text "abc" takes
            // 6 + 4 = 10 bytes. Text is counted for numeric entries too, although only string
            // entries write it, so the buffer is at least as large as needed.
            for (const auto& m : p.file.metadata) textBytes += m.key.size() + 1 + m.text.size() + 1;
            // At least one element is requested even for empty metadata, so a null result can be
            // treated purely as an allocation failure.
            auto* kvp = static_cast<LQ_SVR_PLAYERKVP_S*>(calloc(n == 0 ? 1 : n, sizeof(LQ_SVR_PLAYERKVP_S)));
            char* buf = static_cast<char*>(calloc(textBytes == 0 ? 1 : textBytes, 1));
            if (kvp == nullptr || buf == nullptr) {
                free(kvp);
                free(buf);
                return LQ_FAILURE;
            }
            char* w = buf;
            for (size_t i = 0; i < n; ++i) {
                const auto& m = p.file.metadata[i];
                memcpy(w, m.key.c_str(), m.key.size() + 1);
                // Keys and string values point into the shared text buffer, so that buffer has to
                // live as long as the entry array.
                kvp[i].pszKey = w;
                w += m.key.size() + 1;
                kvp[i].eValueType = m.type;
                if (m.type == LQ_SVR_PLAYERKVP_STRING) {
                    memcpy(w, m.text.data(), m.text.size());
                    w[m.text.size()] = '\0';
                    kvp[i].unValue.pszValue = w;
                    // The length excludes the terminator. Numeric entries keep the zero left by
                    // calloc.
                    kvp[i].u32ValueLen = static_cast<uint32_t>(m.text.size());
                    w += m.text.size() + 1;
                } else if (m.type == LQ_SVR_PLAYERKVP_INT32) {
                    kvp[i].unValue.s32Value = static_cast<int32_t>(m.value);
                } else {
                    kvp[i].unValue.s64Value = m.value;
                }
            }
            // Both allocations pass to the caller through the struct; the player keeps no pointer
            // to them.
            md->pstKvp = kvp;
            md->u32KvpUsedNum = static_cast<uint32_t>(n);
            md->u32KvpNum = static_cast<uint32_t>(n);
            md->pvBuffer = buf;
            return 0;
        }
        case LQ_FORMAT_INVOKE_GET_THUMBNAIL: {
            if (arg == nullptr) return LQ_FAILURE;
            auto* t = static_cast<LQ_SVR_PLAYER_THUMBNAIL_S*>(arg);
            int32_t w = p.file.thumbWidth, h = p.file.thumbHeight;
            if (w <= 0 || h <= 0 || !p.mediaSet) return LQ_FAILURE;
            // Without an explicit line size, rows are packed at four bytes per pixel: a 160 x 90
            // thumbnail has 640-byte lines and 57600 bytes in all.
            int32_t line = p.file.thumbLineSize > 0 ? p.file.thumbLineSize : w * 4;
            size_t bytes = static_cast<size_t>(line) * static_cast<size_t>(h);
            auto* px = static_cast<uint8_t*>(malloc(bytes));
            if (px == nullptr) return LQ_FAILURE;
            // A repeatable pattern that wraps every 256 bytes, so byte 257 holds 1.
            for (size_t i = 0; i < bytes; ++i) px[i] = static_cast<uint8_t>(i);
            t->s32Width = w;
            t->s32Height = h;
            t->s32Extra = p.file.thumbExtra;
            t->s32LineSize = line;
            // The caller owns this buffer and gives it back through the FREE_THUMBNAIL command,
            // which frees it and nulls the pointer; repeating that command on the same struct is
            // then harmless, as free accepts null.
            t->pu8Data = px;
            return 0;
        }
        case LQ_FORMAT_INVOKE_FREE_THUMBNAIL: {
            if (arg == nullptr) return LQ_FAILURE;
            auto* t = static_cast<LQ_SVR_PLAYER_THUMBNAIL_S*>(arg);
            free(t->pu8Data);
            t->pu8Data = nullptr;
            return 0;
        }
        case LQ_FORMAT_INVOKE_GET_PLAYLIST_STREAM_DETAIL_INFO:
            return LQ_FAILURE;
        default:
            break;
    }
    // Commands without special handling succeed, and their numeric argument is remembered for
    // InvokeValue. Arguments of other sizes are accepted but not stored, and text is kept out
    // because it is not a number.
    if (arg != nullptr && !IsTextCommand(cmd)) {
        size_t size = PayloadSize(cmd);
        if (size == 4) p.invokeValues[cmd] = *static_cast<const int32_t*>(arg);
        if (size == 8) p.invokeValues[cmd] = *static_cast<const int64_t*>(arg);
    }
    return 0;
}

// Returns the module to its initial state in two stages. Players are marked dead and removed under
// the lock, and their dispatchers are stopped after it is released, since a callback in progress
// needs the lock to finish.
void ResetPlayers() {
    std::vector<std::shared_ptr<Player>> all;
    {
        std::lock_guard<std::mutex> g(G().lock);
        for (auto& [h, p] : G().players) {
            p->alive = false;
            all.push_back(p);
        }
        G().players.clear();
        G().order.clear();
        G().nextHandle = 0;
        G().lastHandle = 0;
        G().files.clear();
        G().defaultFile.reset();
        G().delivery = Delivery::Async;
        G().eventDelivery.clear();
        G().now = 0;
        G().invokeHandlers.clear();
        G().payloadSizes.clear();
        G().initCount = 0;
        G().delivered = 0;
    }
    for (auto& p : all) p->events->Stop();
    std::vector<std::pair<std::string, void*>> plugins;
    {
        std::lock_guard<std::mutex> g(G().lock);
        plugins.swap(G().plugins);
    }
    // Libraries are closed after the dispatchers have been stopped, and outside the lock because
    // dlclose can run the library's own destructors.
    for (auto& [name, h] : plugins) dlclose(h);
}

// The initializer runs during static initialization, which registers the reset hook without any
// explicit setup call.
const bool kRegistered = [] {
    detail::RegisterReset(10, ResetPlayers);
    return true;
}();

}  // namespace

// ------------------------------------------------------------------------ control API

LQ_FORMAT_VID_INFO_S MakeVideo(uint32_t index, uint32_t format, uint16_t width, uint16_t height, uint32_t pid) {
    LQ_FORMAT_VID_INFO_S v{};
    v.u32StreamIndex = index;
    v.u32Format = format;
    v.u16Width = width;
    v.u16Height = height;
    v.u16FpsInteger = 25;
    v.u32Bitrate = 4000000;
    v.u32StreamId = pid;
    v.u32SecondId = pid;
    return v;
}

LQ_FORMAT_AUD_INFO_S MakeAudio(uint32_t index, uint32_t format, const std::string& language,
                               int32_t companion, uint32_t pid) {
    LQ_FORMAT_AUD_INFO_S a{};
    a.u32StreamIndex = index;
    a.u32Format = format;
    a.u32SampleRate = 48000;
    a.u16BitPerSample = 16;
    a.u16Channels = 2;
    a.s32SubStreamIndex = companion;
    a.u32Bitrate = 128000;
    // snprintf cuts a long language name to the array size and still terminates it.
    snprintf(a.aszLanguage, sizeof(a.aszLanguage), "%s", language.c_str());
    a.u32StreamId = pid;
    a.u32SecondId = pid;
    return a;
}

LQ_FORMAT_SUB_INFO_S MakeSubtitle(uint32_t index, uint32_t format, const std::string& language, uint32_t pid) {
    LQ_FORMAT_SUB_INFO_S s{};
    s.u32StreamIndex = index;
    s.u32Format = format;
    snprintf(s.aszLanguage[0], sizeof(s.aszLanguage[0]), "%s", language.c_str());
    s.u32StreamId = pid;
    return s;
}

// Builds a local file with one program holding a video and an audio stream, both as long as the
// file. The total bit rate is the sum of the two streams: 4000000 + 128000 = 4128000. Stream
// counts and pointers are not filled in here; Rebind does that for each player's copy.
FileDesc SimpleFile(int64_t durationMs, const std::string& demuxer) {
    FileDesc f;
    f.info.eSourceType = LQ_FORMAT_SOURCE_LOCAL;
    f.info.eStreamType = LQ_FORMAT_STREAM_ES;
    f.info.s64FileSize = 1 << 20;
    f.info.s64Duration = durationMs;
    f.info.u32Bitrate = 4128000;
    snprintf(f.info.aszFileFormat, sizeof(f.info.aszFileFormat), "%s", demuxer.c_str());
    FileDesc::Program prog;
    prog.video.push_back(MakeVideo(0, 4, 1920, 1080));
    prog.video[0].s64Duration = durationMs;
    prog.audio.push_back(MakeAudio(1, 2, "eng"));
    prog.audio[0].s64Duration = durationMs;
    f.programs.push_back(prog);
    return f;
}

// Replaces an earlier description for the same prefix. It takes effect at the next load, because
// players work on copies.
void DescribeFile(const std::string& urlPrefix, const FileDesc& file) {
    std::lock_guard<std::mutex> g(G().lock);
    G().files[urlPrefix] = file;
}

void SetDefaultFile(const FileDesc& file) {
    std::lock_guard<std::mutex> g(G().lock);
    G().defaultFile = std::make_unique<FileDesc>(file);
}

std::vector<uint32_t> Players() {
    std::lock_guard<std::mutex> g(G().lock);
    std::vector<uint32_t> out;
    for (uint32_t h : G().order) {
        // Filters out handles of destroyed players, which remain in the order list.
        if (G().players.count(h) != 0) out.push_back(h);
    }
    return out;
}

// Still returns the newest handle after that player has been destroyed; use IsAlive to tell the
// difference.
uint32_t LastPlayer() {
    std::lock_guard<std::mutex> g(G().lock);
    return G().lastHandle;
}

bool IsAlive(uint32_t handle) {
    std::lock_guard<std::mutex> g(G().lock);
    return Find(handle) != nullptr;
}

// Unknown and destroyed handles report DEINIT, so the result can be checked without a separate
// IsAlive call.
LQ_SVR_PLAYER_STATE_E State(uint32_t handle) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    return p ? p->state : LQ_SVR_PLAYER_STATE_DEINIT;
}

int64_t Position(uint32_t handle) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    return p ? p->position : -1;
}

std::string MediaUrl(uint32_t handle) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    return p ? p->url : std::string();
}

lqSVR_PLAYER_PARAM_S CreateParam(uint32_t handle) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    return p ? p->param : lqSVR_PLAYER_PARAM_S{};
}

lqSVR_VSINK_S* VideoSink(uint32_t handle) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    return p ? p->vsink : nullptr;
}

LQ_SVR_PLAYER_EVENT_FN Callback(uint32_t handle) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    return p ? p->cb : nullptr;
}

uint32_t SoHandle(uint32_t handle) { return kSoBase + handle; }

std::vector<std::string> RegisteredPlugins() {
    std::lock_guard<std::mutex> g(G().lock);
    std::vector<std::string> out;
    for (auto& [name, h] : G().plugins) out.push_back(name);
    return out;
}

int32_t InitCount() {
    std::lock_guard<std::mutex> g(G().lock);
    return G().initCount;
}

void SetEventDelivery(Delivery delivery) {
    std::lock_guard<std::mutex> g(G().lock);
    G().delivery = delivery;
    // Setting the general mode discards the per-event overrides, so call this overload first and
    // set the exceptions afterwards.
    G().eventDelivery.clear();
}

void SetEventDelivery(int32_t event, Delivery delivery) {
    std::lock_guard<std::mutex> g(G().lock);
    G().eventDelivery[event] = delivery;
}

// Injects an event with the delivery given here, ignoring the configured settings. The data is
// copied before the call returns, except that nothing happens for an unknown handle. With in-call
// delivery the callback has finished by the time this returns.
void RaiseEvent(uint32_t handle, int32_t event, const void* data, size_t length, Delivery delivery) {
    std::vector<PendingEvent> pending;
    {
        std::lock_guard<std::mutex> g(G().lock);
        auto p = Find(handle);
        if (!p) return;
        std::vector<uint8_t> bytes;
        if (data != nullptr && length > 0) {
            bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        }
        pending.push_back(PendingEvent{p, event, std::move(bytes), delivery});
    }
    Dispatch(pending);
}

// Sends only the notification; the player's recorded state stays as it was, so State can differ
// from what the callback was told.
void RaiseStateEvent(uint32_t handle, LQ_SVR_PLAYER_STATE_E state, Delivery delivery) {
    uint8_t b = static_cast<uint8_t>(state);
    RaiseEvent(handle, LQ_SVR_PLAYER_EVENT_STATE_CHANGED, &b, 1, delivery);
}

// Takes a snapshot of the players and waits without the lock, because the callbacks being waited
// for need it. The timeout applies to each wait separately: with three players and 100 ms, the
// call can take up to about 400 ms including the subtitle output.
bool WaitEventsIdle(int timeoutMs) {
    std::vector<std::shared_ptr<Player>> all;
    {
        std::lock_guard<std::mutex> g(G().lock);
        for (auto& [h, p] : G().players) all.push_back(p);
    }
    for (auto& p : all) {
        if (!p->events->WaitIdle(timeoutMs)) return false;
    }
    return SoWaitIdle(timeoutMs);
}

uint64_t DeliveredEvents() { return G().delivered.load(); }

// Moves simulated time and everything that depends on it. Under the lock it updates positions and
// collects subtitle actions and events; after releasing it, the subtitle actions of all players go
// out first, then the player events. Callbacks therefore see positions as they are at the end of
// the whole step.
void AdvanceClock(int64_t ms) {
    std::vector<PendingEvent> pending;
    struct SoAction {
        uint32_t so;
        LQ_SVR_SO_SUBTITLE_INFO_S item;
        bool clear;
        Delivery delivery;
    };
    std::vector<SoAction> actions;
    {
        std::lock_guard<std::mutex> g(G().lock);
        G().now += ms;
        for (uint32_t h : G().order) {
            auto p = Find(h);
            if (!p || !p->mediaSet) continue;
            int64_t duration = p->info.s64Duration;
            switch (p->state) {
                case LQ_SVR_PLAYER_STATE_PLAY: p->position += ms; break;
                case LQ_SVR_PLAYER_STATE_FORWARD:
                // Multiplies before dividing to keep fractions of normal speed: 1000 ms at speed
                // 2048 adds 2000, and at -512 it subtracts 500.
                case LQ_SVR_PLAYER_STATE_BACKWARD: p->position += ms * p->speed / 1024; break;
                // This continue belongs to the for loop, so players that are neither playing nor
                // winding are skipped entirely, including their subtitles.
                default: continue;
            }
            bool eof = duration > 0 && p->position >= duration;
            bool sof = p->state == LQ_SVR_PLAYER_STATE_BACKWARD && p->position <= 0;
            // Clamped before the percentage and the subtitles are worked out, so progress at the
            // end is exactly 100 and no subtitle beyond the end is triggered.
            if (eof) p->position = duration;
            if (sof) p->position = 0;
            if (duration > 0) {
                int32_t progress = static_cast<int32_t>(p->position * 100 / duration);
                // Sends one event per step at most, and only when the whole percentage changes.
                // With a duration of 60000, position 1500 gives 2; a jump from there to 30000
                // reports 50 without the values in between.
                if (progress != p->lastProgress) {
                    p->lastProgress = progress;
                    Queue(pending, p, LQ_SVR_PLAYER_EVENT_PROGRESS, Bytes(progress));
                }
            }
            for (Scheduled& s : p->subs) {
                int64_t pts = s.item.unSubtitleParam.stText.s64Pts;
                int64_t end = pts + s.item.unSubtitleParam.stText.u32Duration;
                if (!s.drawn && p->position >= pts) {
                    s.drawn = true;
                    actions.push_back(SoAction{SoHandle(h), s.item, false, s.delivery});
                }
                // Tested after the draw check, so one large step can draw and clear the same
                // subtitle, and the draw action still comes first in the list.
                if (s.drawn && !s.cleared && p->position >= end) {
                    s.cleared = true;
                    actions.push_back(SoAction{SoHandle(h), s.item, true, s.delivery});
                }
            }
            if (eof) {
                // Assigned directly instead of through QueueState: reaching the end sends EOF but
                // no STATE_CHANGED event. The position stays at the end until Play restarts from
                // 0.
                p->state = LQ_SVR_PLAYER_STATE_STOP;
                Queue(pending, p, LQ_SVR_PLAYER_EVENT_EOF);
            } else if (sof) {
                Queue(pending, p, LQ_SVR_PLAYER_EVENT_SOF, {static_cast<uint8_t>(LQ_SVR_PLAYER_STATE_BACKWARD)});
            }
        }
    }
    // SoDraw and SoClear run without the global lock, which leaves code reached through them free
    // to call back into this module.
    for (SoAction& a : actions) {
        if (a.clear) {
            LQ_SVR_SO_CLEAR_PARAM_S param{};
            param.s64NodePts = a.item.unSubtitleParam.stText.s64Pts;
            param.u32Duration = a.item.unSubtitleParam.stText.u32Duration;
            SoClear(a.so, &param, a.delivery);
        } else {
            SoDraw(a.so, a.item, a.delivery);
        }
    }
    Dispatch(pending);
}

int64_t Now() {
    std::lock_guard<std::mutex> g(G().lock);
    return G().now;
}

// The subtitle is compared with the player's position, not with Now, so it does not advance while
// the player is paused. An unknown handle is ignored.
void SoSchedule(uint32_t hPlayer, const LQ_SVR_SO_SUBTITLE_INFO_S& item, Delivery delivery) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(hPlayer);
    if (p) p->subs.push_back(Scheduled{item, delivery});
}

// The handler replaces the default behaviour of that command for all players, so the argument is
// then no longer stored for InvokeValue.
void OnInvoke(uint32_t cmd, std::function<int32_t(uint32_t, void*)> handler) {
    std::lock_guard<std::mutex> g(G().lock);
    G().invokeHandlers[cmd] = std::move(handler);
}

int64_t InvokeValue(uint32_t handle, uint32_t cmd, int64_t fallback) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    if (!p) return fallback;
    auto it = p->invokeValues.find(cmd);
    return it == p->invokeValues.end() ? fallback : it->second;
}

// Affects both how many bytes Invoke records and whether DefaultInvoke stores the argument, which
// it does only for sizes 4 and 8. The size must not exceed what callers really pass.
void SetInvokePayloadSize(uint32_t cmd, size_t size) {
    std::lock_guard<std::mutex> g(G().lock);
    G().payloadSizes[cmd] = size;
}

// Stores the value without raising an event or recording a call; GetParam then returns it for the
// attributes it serves from params.
void SetParamValue(uint32_t handle, uint32_t attr, uint32_t value) {
    std::lock_guard<std::mutex> g(G().lock);
    auto p = Find(handle);
    if (p) p->params[attr] = value;
}

namespace {

// Shared by players and metadata retrievers. A retriever needs a media argument and loads it here,
// so its file information is ready without SetMedia; a normal player starts without media.
int32_t CreatePlayer(const char* fn, const lqSVR_PLAYER_PARAM_S* param, const lqSVR_PLAYER_MEDIA_S* media,
                     uint32_t* out, bool retriever) {
    Call c = MakeCall(fn, 0, {}, nullptr, 0, out);
    // The URL array may be filled to its last byte without a terminator, so the length is bounded
    // by the array size.
    if (media != nullptr) c.text = std::string(media->aszUrl, strnlen(media->aszUrl, sizeof(media->aszUrl)));
    if (auto r = Enter(std::move(c))) return *r;
    if (out == nullptr || (retriever && media == nullptr)) return LQ_FAILURE;
    auto p = std::make_shared<Player>();
    {
        std::lock_guard<std::mutex> g(G().lock);
        // Incremented before use, so the first handle is 1 and 0 is never the first one given out.
        // Handles are not reused until a reset.
        p->handle = ++G().nextHandle;
        p->retriever = retriever;
        if (param != nullptr) p->param = *param;
        p->vsink = p->param.pstVSink;
        std::string name = "lq_evt_" + std::to_string(p->handle);
        p->events = std::make_unique<Dispatcher>(name.c_str());
        if (retriever) LoadFile(*p, std::string(media->aszUrl, strnlen(media->aszUrl, sizeof(media->aszUrl))));
        // Published only after the dispatcher and any media are in place, so a lookup cannot find
        // a half-built player.
        G().players[p->handle] = p;
        G().order.push_back(p->handle);
        G().lastHandle = p->handle;
        *out = p->handle;
    }
    return 0;
}

// Tears a player down so that no callback is running on another thread when it returns. The handle
// disappears first, then queued events are dropped, then running callbacks are waited for, and the
// dispatcher stops last. A second call with the same handle fails.
int32_t DestroyPlayer(const char* fn, uint32_t h) {
    if (auto r = Enter(MakeCall(fn, h))) return *r;
    std::shared_ptr<Player> p;
    {
        std::unique_lock<std::mutex> l(G().lock);
        p = Find(h);
        if (!p) return LQ_FAILURE;
        p->alive = false;
        G().players.erase(h);
    }
    p->events->DropAndDrain();
    {
        std::unique_lock<std::mutex> l(G().lock);
        std::thread::id self = std::this_thread::get_id();
        // The wait releases the lock so that callbacks can remove themselves from running. The
        // current thread is ignored: a callback that destroys its own player would otherwise wait
        // for itself forever.
        G().cond.wait(l, [&] {
            for (const auto& id : p->running) {
                if (id != self) return false;
            }
            return true;
        });
    }
    p->events->Stop();
    return 0;
}

// Common prologue of the playback calls: records, applies faults, finds the player.
template <typename F>
int32_t WithPlayer(Call c, F&& body) {
    // Read before c is moved into Enter, after which its contents can no longer be relied on.
    uint32_t h = c.handle;
    if (auto r = Enter(std::move(c))) return *r;
    std::vector<PendingEvent> pending;
    int32_t ret;
    {
        std::lock_guard<std::mutex> g(G().lock);
        auto p = Find(h);
        if (!p) return LQ_FAILURE;
        // The body runs under the global lock and must not call anything that takes it again. It
        // only queues events; Dispatch delivers them after the scope ends, so an in-call callback
        // finishes before the API call returns.
        ret = body(p, pending);
    }
    Dispatch(pending);
    return ret;
}

}  // namespace
}  // namespace lqfake

using namespace lqfake;

extern "C" {

int32_t LQ_SVR_PLAYER_Init(uint32_t u32Flags) {
    if (auto r = Enter(MakeCall("LQ_SVR_PLAYER_Init", 0, {u32Flags}))) return *r;
    std::lock_guard<std::mutex> g(G().lock);
    ++G().initCount;
    return 0;
}

int32_t LQ_SVR_PLAYER_Deinit(void) {
    if (auto r = Enter(MakeCall("LQ_SVR_PLAYER_Deinit", 0))) return *r;
    std::lock_guard<std::mutex> g(G().lock);
    --G().initCount;
    return 0;
}

int32_t LQ_SVR_PLAYER_EnableDbg(uint32_t bEnable) {
    if (auto r = Enter(MakeCall("LQ_SVR_PLAYER_EnableDbg", 0, {bEnable}))) return *r;
    return 0;
}

int32_t LQ_SVR_PLAYER_GetVersion(uint8_t au8Version[4]) {
    if (auto r = Enter(MakeCall("LQ_SVR_PLAYER_GetVersion", 0))) return *r;
    if (au8Version == nullptr) return LQ_FAILURE;
    au8Version[0] = 1;
    au8Version[1] = 2;
    au8Version[2] = 3;
    au8Version[3] = 4;
    return 0;
}

int32_t LQ_SVR_PLAYER_RegisterDynamic(uint32_t eType, const char* pszLibName) {
    Call c = MakeCall("LQ_SVR_PLAYER_RegisterDynamic", 0, {eType});
    if (pszLibName != nullptr) c.text = pszLibName;
    if (auto r = Enter(std::move(c))) return *r;
    if (pszLibName == nullptr || pszLibName[0] == '\0') return LQ_FAILURE;
    {
        // A name that is already registered succeeds without opening the library a second time, so
        // the list holds one handle for it to close.
        std::lock_guard<std::mutex> g(G().lock);
        for (auto& [name, h] : G().plugins) {
            if (name == pszLibName) return 0;
        }
    }
    // Opened without the lock because loading a library runs its constructors.
    void* h = detail::OpenLibrary(pszLibName);
    if (h == nullptr) return LQ_FAILURE;
    // A library counts as a plugin only if it exports this symbol; otherwise it is closed again
    // and not listed.
    if (dlsym(h, "LQ_FORMAT_PluginName") == nullptr) {
        dlclose(h);
        return LQ_FAILURE;
    }
    std::lock_guard<std::mutex> g(G().lock);
    G().plugins.emplace_back(pszLibName, h);
    return 0;
}

int32_t LQ_SVR_PLAYER_UnRegisterDynamic(uint32_t eType, const char* pszLibName) {
    Call c = MakeCall("LQ_SVR_PLAYER_UnRegisterDynamic", 0, {eType});
    if (pszLibName != nullptr) c.text = pszLibName;
    if (auto r = Enter(std::move(c))) return *r;
    std::vector<void*> closing;
    {
        std::lock_guard<std::mutex> g(G().lock);
        auto& pl = G().plugins;
        for (auto it = pl.begin(); it != pl.end();) {
            // A null name selects every registered plugin. A name that is not registered is no
            // error, and the call still returns 0.
            if (pszLibName == nullptr || it->first == pszLibName) {
                closing.push_back(it->second);
                it = pl.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (void* h : closing) dlclose(h);
    return 0;
}

int32_t LQ_SVR_PLAYER_Create(const lqSVR_PLAYER_PARAM_S* pstParam, uint32_t* phPlayer) {
    return CreatePlayer("LQ_SVR_PLAYER_Create", pstParam, nullptr, phPlayer, false);
}

int32_t LQ_SVR_PLAYER_Destroy(uint32_t hPlayer) { return DestroyPlayer("LQ_SVR_PLAYER_Destroy", hPlayer); }

int32_t LQ_SVR_PLAYER_CreateMetaRetriever(const lqSVR_PLAYER_PARAM_S* pstParam, const lqSVR_PLAYER_MEDIA_S* pstMedia,
                                          uint32_t* phPlayer) {
    return CreatePlayer("LQ_SVR_PLAYER_CreateMetaRetriever", pstParam, pstMedia, phPlayer, true);
}

int32_t LQ_SVR_PLAYER_DestroyMetaRetriever(uint32_t hPlayer) {
    return DestroyPlayer("LQ_SVR_PLAYER_DestroyMetaRetriever", hPlayer);
}

int32_t LQ_SVR_PLAYER_RegCallback(uint32_t hPlayer, LQ_SVR_PLAYER_EVENT_FN pfnCallback) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_RegCallback", hPlayer), [&](auto& p, auto&) {
        p->cb = pfnCallback;
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_SetMedia(uint32_t hPlayer, uint32_t eType, const lqSVR_PLAYER_MEDIA_S* pstMedia) {
    Call c = MakeCall("LQ_SVR_PLAYER_SetMedia", hPlayer, {eType}, nullptr, 0, const_cast<lqSVR_PLAYER_MEDIA_S*>(pstMedia));
    if (pstMedia != nullptr) {
        if (eType == LQ_SVR_PLAYER_MEDIA_SUBTITLE) {
            c.text = std::string(pstMedia->aszExtSubUrl[0], strnlen(pstMedia->aszExtSubUrl[0], LQ_SVR_PLAYER_URL_LEN));
            // For subtitles, the recorded text is the first URL, and the number of URLs is added
            // as a further argument.
            c.args.push_back(pstMedia->u32ExtSubNum);
        } else {
            c.text = std::string(pstMedia->aszUrl, strnlen(pstMedia->aszUrl, LQ_SVR_PLAYER_URL_LEN));
        }
        if (pstMedia->pszHeaders != nullptr) c.bytes.assign(pstMedia->pszHeaders, pstMedia->pszHeaders + strlen(pstMedia->pszHeaders));
    }
    return WithPlayer(std::move(c), [&](auto& p, auto& pending) -> int32_t {
        if (pstMedia == nullptr) return LQ_FAILURE;
        if (eType == LQ_SVR_PLAYER_MEDIA_STREAMFILE) {
            LoadFile(*p, std::string(pstMedia->aszUrl, strnlen(pstMedia->aszUrl, LQ_SVR_PLAYER_URL_LEN)));
            // Loading a stream returns the player to INIT without an event, so the next Play
            // counts as a first start.
            p->state = LQ_SVR_PLAYER_STATE_INIT;
            return 0;
        }
        if (eType != LQ_SVR_PLAYER_MEDIA_SUBTITLE || !p->mediaSet || p->file.programs.empty()) return LQ_FAILURE;
        uint32_t n = pstMedia->u32ExtSubNum;
        if (n == 0 || n > LQ_SVR_PLAYER_EXT_SUB_MAX) return LQ_FAILURE;
        // An unset or out-of-range program id falls back to program 0, the same choice LoadFile
        // makes.
        uint16_t prog = p->streams.u16ProgramId < p->file.programs.size() ? p->streams.u16ProgramId : 0;
        auto& subs = p->file.programs[prog].subtitle;
        for (uint32_t i = 0; i < n; ++i) {
            // Indexes follow the growing list: with two subtitles present, two new ones get 102
            // and 103.
            LQ_FORMAT_SUB_INFO_S s = MakeSubtitle(static_cast<uint32_t>(100 + subs.size()), 0);
            s.u32ExtSubFlag = 1;
            subs.push_back(s);
        }
        // Appending can move the subtitle array, so the pointers published in the file information
        // must be rebuilt before the lock is released.
        Rebind(*p);
        Queue(pending, p, LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED, Bytes(p->streams));
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_Play(uint32_t hPlayer) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_Play", hPlayer), [&](auto& p, auto& pending) -> int32_t {
        if (!p->mediaSet) return LQ_FAILURE;
        if (p->state == LQ_SVR_PLAYER_STATE_PLAY) return 0;
        if (p->state == LQ_SVR_PLAYER_STATE_STOP) {
            p->position = 0;
            p->lastProgress = -1;
        }
        // Worked out before QueueState overwrites the state. The first-frame event is thus sent
        // when starting from INIT or STOP, but not when Play continues from pause or winding.
        bool first = p->state == LQ_SVR_PLAYER_STATE_INIT || p->state == LQ_SVR_PLAYER_STATE_STOP;
        p->speed = 1024;
        QueueState(pending, p, LQ_SVR_PLAYER_STATE_PLAY);
        if (first) Queue(pending, p, LQ_SVR_PLAYER_EVENT_FIRST_FRAME_TIME, Bytes(int32_t{40}));
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_Pause(uint32_t hPlayer) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_Pause", hPlayer), [&](auto& p, auto& pending) -> int32_t {
        // Pausing an already paused player is accepted and sends another state event. INIT and
        // STOP are refused.
        if (p->state != LQ_SVR_PLAYER_STATE_PLAY && p->state != LQ_SVR_PLAYER_STATE_FORWARD &&
            p->state != LQ_SVR_PLAYER_STATE_BACKWARD && p->state != LQ_SVR_PLAYER_STATE_PAUSE) {
            return LQ_FAILURE;
        }
        QueueState(pending, p, LQ_SVR_PLAYER_STATE_PAUSE);
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_Resume(uint32_t hPlayer) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_Resume", hPlayer), [&](auto& p, auto& pending) -> int32_t {
        if (p->state != LQ_SVR_PLAYER_STATE_PAUSE && p->state != LQ_SVR_PLAYER_STATE_FORWARD &&
            p->state != LQ_SVR_PLAYER_STATE_BACKWARD && p->state != LQ_SVR_PLAYER_STATE_PLAY) {
            return LQ_FAILURE;
        }
        // Also ends winding: from FORWARD or BACKWARD the player continues from its current
        // position at normal speed.
        p->speed = 1024;
        QueueState(pending, p, LQ_SVR_PLAYER_STATE_PLAY);
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_Stop(uint32_t hPlayer) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_Stop", hPlayer), [&](auto& p, auto& pending) -> int32_t {
        if (!p->mediaSet) return LQ_FAILURE;
        p->position = 0;
        p->lastProgress = -1;
        QueueState(pending, p, LQ_SVR_PLAYER_STATE_STOP);
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_Seek(uint32_t hPlayer, int64_t s64TimeMs) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_Seek", hPlayer, {s64TimeMs}), [&](auto& p, auto& pending) -> int32_t {
        // The value -1 is refused, while other negative times are clamped. With a duration of
        // 60000, -5 becomes 0 and 70000 becomes 60000. An unknown duration sets no upper limit.
        if (!p->mediaSet || s64TimeMs == -1) return LQ_FAILURE;
        int32_t from = static_cast<int32_t>(p->position);
        int64_t duration = p->info.s64Duration;
        int64_t to = s64TimeMs < 0 ? 0 : s64TimeMs;
        if (duration > 0 && to > duration) to = duration;
        p->position = to;
        for (Scheduled& s : p->subs) {
            // Subtitles at or after the target are made ready to be shown again. After a seek to
            // 3000, one starting at 5000 is drawn once more, while one starting at 2000 keeps its
            // flags.
            if (s.item.unSubtitleParam.stText.s64Pts >= to) s.drawn = s.cleared = false;
        }
        Queue(pending, p, LQ_SVR_PLAYER_EVENT_SEEK_START, Bytes(from));
        Queue(pending, p, LQ_SVR_PLAYER_EVENT_SEEK_FINISHED, Bytes(int32_t{0}));
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_TPlay(uint32_t hPlayer, int32_t s32Speed) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_TPlay", hPlayer, {s32Speed}), [&](auto& p, auto& pending) -> int32_t {
        if (!p->mediaSet || s32Speed == 0) return LQ_FAILURE;
        p->speed = s32Speed;
        // The sign of the speed selects the state, and AdvanceClock applies the signed value to
        // the position. Zero was refused above, as it has no direction.
        QueueState(pending, p, s32Speed > 0 ? LQ_SVR_PLAYER_STATE_FORWARD : LQ_SVR_PLAYER_STATE_BACKWARD);
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_GetPlayerInfo(uint32_t hPlayer, LQ_SVR_PLAYER_INFO_S* pstInfo) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_GetPlayerInfo", hPlayer), [&](auto& p, auto&) -> int32_t {
        if (pstInfo == nullptr) return LQ_FAILURE;
        pstInfo->eStatus = p->state;
        pstInfo->s64PlayTime = p->position;
        // The internal -1 for "nothing reported yet" is shown as 0. The value is the percentage
        // from the last clock step, so a seek does not change it until the clock advances again.
        pstInfo->u32Progress = p->lastProgress < 0 ? 0 : static_cast<uint32_t>(p->lastProgress);
        // A paused player reports speed 0 while its stored speed is kept.
        pstInfo->s32Speed = p->state == LQ_SVR_PLAYER_STATE_PAUSE ? 0 : p->speed;
        return 0;
    });
}

// Returns a pointer into the player, not a copy. It must not be freed or used after the player is
// destroyed, and a later SetMedia changes the contents and the arrays behind it.
int32_t LQ_SVR_PLAYER_GetFileInfo(uint32_t hPlayer, LQ_FORMAT_FILE_INFO_S** ppstFileInfo) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_GetFileInfo", hPlayer), [&](auto& p, auto&) -> int32_t {
        if (ppstFileInfo == nullptr || !p->mediaSet) return LQ_FAILURE;
        *ppstFileInfo = &p->info;
        return 0;
    });
}

int32_t LQ_SVR_PLAYER_GetParam(uint32_t hPlayer, uint32_t eAttr, void* pArg) {
    return WithPlayer(MakeCall("LQ_SVR_PLAYER_GetParam", hPlayer, {eAttr}, nullptr, 0, pArg),
                      [&](auto& p, auto&) -> int32_t {
        if (pArg == nullptr) return LQ_FAILURE;
        switch (eAttr) {
            case LQ_SVR_PLAYER_ATTR_STREAMID:
                *static_cast<lqSVR_PLAYER_STREAMID_S*>(pArg) = p->streams;
                return 0;
            case LQ_SVR_PLAYER_ATTR_SYNC:
                *static_cast<lqSVR_PLAYER_SYNC_S*>(pArg) = p->sync;
                return 0;
            case LQ_SVR_PLAYER_ATTR_VSINK:
                return LQ_FAILURE;
            case LQ_SVR_PLAYER_ATTR_WINDOW_HDL:
            case LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL:
            case LQ_SVR_PLAYER_ATTR_VOLUME:
            case LQ_SVR_PLAYER_ATTR_SO_HDL:
            case LQ_SVR_PLAYER_ATTR_AUDTRACK_HDL:
            case LQ_SVR_PLAYER_ATTR_FREEZE_MODE: {
                // The value set by SetParam or SetParamValue wins; otherwise the default is
                // derived on each read and not stored.
                auto it = p->params.find(eAttr);
                *static_cast<uint32_t*>(pArg) = it == p->params.end() ? DefaultParam(*p, eAttr) : it->second;
                return 0;
            }
            default:
                return LQ_FAILURE;
        }
    });
}

// The argument size is worked out first so that the call can be recorded with its bytes. The video
// sink is the exception: there the pointer itself is the value, so it is recorded as a number and
// its target is not read.
int32_t LQ_SVR_PLAYER_SetParam(uint32_t hPlayer, uint32_t eAttr, const void* pArg) {
    size_t size = 0;
    if (pArg != nullptr) {
        if (eAttr == LQ_SVR_PLAYER_ATTR_STREAMID) size = sizeof(lqSVR_PLAYER_STREAMID_S);
        else if (eAttr == LQ_SVR_PLAYER_ATTR_SYNC) size = sizeof(lqSVR_PLAYER_SYNC_S);
        else if (eAttr != LQ_SVR_PLAYER_ATTR_VSINK) size = 4;
    }
    Call c = MakeCall("LQ_SVR_PLAYER_SetParam", hPlayer, {eAttr}, pArg, size, const_cast<void*>(pArg));
    if (eAttr == LQ_SVR_PLAYER_ATTR_VSINK) c.args.push_back(static_cast<int64_t>(reinterpret_cast<uintptr_t>(pArg)));
    return WithPlayer(std::move(c), [&](auto& p, auto& pending) -> int32_t {
        if (eAttr == LQ_SVR_PLAYER_ATTR_VSINK) {
            // Handled before the null check because a null sink is valid and removes the current
            // one. The pointer is stored as given, so the sink remains the caller's.
            p->vsink = static_cast<lqSVR_VSINK_S*>(const_cast<void*>(pArg));
            return 0;
        }
        if (pArg == nullptr) return LQ_FAILURE;
        switch (eAttr) {
            case LQ_SVR_PLAYER_ATTR_STREAMID: {
                auto ids = *static_cast<const lqSVR_PLAYER_STREAMID_S*>(pArg);
                // The program id is checked only once media is loaded; before that, any selection
                // is stored. The other stream ids are not checked against the file.
                if (p->mediaSet && ids.u16ProgramId >= p->file.programs.size()) return LQ_FAILURE;
                bool changed = memcmp(&ids, &p->streams, sizeof(ids)) != 0;
                p->streams = ids;
                // Selecting the streams already in use succeeds without an event.
                if (changed) Queue(pending, p, LQ_SVR_PLAYER_EVENT_STREAMID_CHANGED, Bytes(ids));
                return 0;
            }
            case LQ_SVR_PLAYER_ATTR_SYNC:
                p->sync = *static_cast<const lqSVR_PLAYER_SYNC_S*>(pArg);
                return 0;
            case LQ_SVR_PLAYER_ATTR_WINDOW_HDL:
            case LQ_SVR_PLAYER_ATTR_AVPLAYER_HDL:
            case LQ_SVR_PLAYER_ATTR_VOLUME:
            case LQ_SVR_PLAYER_ATTR_SO_HDL:
            case LQ_SVR_PLAYER_ATTR_AUDTRACK_HDL:
            case LQ_SVR_PLAYER_ATTR_FREEZE_MODE:
                p->params[eAttr] = *static_cast<const uint32_t*>(pArg);
                return 0;
            default:
                return LQ_FAILURE;
        }
    });
}

int32_t LQ_SVR_PLAYER_Invoke(uint32_t hPlayer, uint32_t eCmd, void* pArg) {
    size_t size;
    std::function<int32_t(uint32_t, void*)> handler;
    {
        // The size and a copy of the handler are fetched in a short locked section of their own,
        // since the call has to be recorded before the player is looked up, and Enter runs without
        // the lock.
        std::lock_guard<std::mutex> g(G().lock);
        size = PayloadSize(eCmd);
        auto it = G().invokeHandlers.find(eCmd);
        if (it != G().invokeHandlers.end()) handler = it->second;
    }
    Call c = MakeCall("LQ_SVR_PLAYER_Invoke", hPlayer, {eCmd}, IsTextCommand(eCmd) ? nullptr : pArg,
                      pArg != nullptr ? size : 0, pArg);
    if (IsTextCommand(eCmd) && pArg != nullptr) c.text = static_cast<const char*>(pArg);
    if (eCmd == LQ_FORMAT_INVOKE_SET_CHARSETMGR) c.args.push_back(static_cast<int64_t>(reinterpret_cast<uintptr_t>(pArg)));
    if (handler) {
        if (auto r = Enter(std::move(c))) return *r;
        {
            std::lock_guard<std::mutex> g(G().lock);
            if (!Find(hPlayer)) return LQ_FAILURE;
        }
        // Runs without the lock, so a handler may use the control functions. Its result is
        // returned unchanged, and DefaultInvoke is not called.
        return handler(hPlayer, pArg);
    }
    return WithPlayer(std::move(c), [&](auto& p, auto&) { return DefaultInvoke(*p, eCmd, pArg); });
}

}  // extern "C"
