// Device library stand-in: operation tables that record every call, can fail, can be absent,
// and keep enough per-handle state for the callers to read back what they wrote.
#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>

#include "lqfake/standin.h"
#include "lqfake/devhal.h"
#include "qv_devhal.h"

namespace lqfake {
namespace {

using detail::Enter;
using detail::MakeCall;

// One registration for a system event. SysEvtConfig treats the pair of event and user as its
// identity, so one user can listen to several events and several users can share one. The callback
// may be null: both firing functions skip such an entry.
struct SysReg {
    uint32_t event;
    void* user;
    QV_SYS_EVT_CALLBACK_FN cb;
};

// A simulated media memory buffer. MemMap hands out the address of the vector's storage and the
// addresses map keeps it too, so data must not be resized once MemAlloc has filled it.
struct MemBuf {
    std::vector<uint8_t> data;
    // The simulated physical address, which is also the key of this buffer in DevState::addresses.
    // MemFree needs it to take that entry out again.
    uint32_t phy = 0;
    // A flag and not a count: mapping twice and unmapping once leaves it false. It only decides
    // whether MemFree counts the buffer as freed while mapped.
    bool mapped = false;
};

// A 2-D engine job between GfxCreate and GfxRelease. The vectors ops and records run in parallel:
// the outcome of ops[i] is written to gfxOps[records[i]], so they have to be filled and cleared
// together.
struct Job {
    std::vector<QV_GFX2D_OP_S> ops;
    std::vector<size_t> records;  // position of each queued operation in gfxOps
    // Copies of the source and destination surfaces, two for each queued operation, which the
    // pointers inside ops refer to. Each sits in its own heap block, so growth of this vector does
    // not move a surface an operation points at.
    std::vector<std::unique_ptr<QV_GFX2D_SURFACE_S>> surfaces;
};

void* LowAlloc(size_t size);
void LowRelease(void* p, size_t size);

// SDK memory below 4 GiB holding a copy of some bytes: one mapping of at least one byte,
// unmapped with its owner.
class LowBlock {
public:
    LowBlock() = default;
    // An empty payload still gets a one-byte mapping, because mmap refuses a size of 0 and a held
    // block is found again by its non-null address; mLength stays 0. When the mapping fails data()
    // is null, which the acquiring operations check before they hand the block out.
    explicit LowBlock(const std::vector<uint8_t>& bytes)
        : mSize(bytes.empty() ? 1 : bytes.size()), mLength(static_cast<uint32_t>(bytes.size())) {
        mP = LowAlloc(mSize);
        if (mP != nullptr && !bytes.empty()) memcpy(mP, bytes.data(), bytes.size());
    }
    // The caller's bytes, used in place and never unmapped here (mSize 0).
    LowBlock(const void* p, uint32_t length) : mP(const_cast<void*>(p)), mLength(length) {}
    // Clearing the source's pointer is enough to pass on ownership. The source keeps its mSize,
    // but its Drop then hands null to LowRelease, which ignores it.
    LowBlock(LowBlock&& o) noexcept : mP(o.mP), mSize(o.mSize), mLength(o.mLength) { o.mP = nullptr; }
    // Erasing from the middle of a held list moves the later blocks down through this operator, so
    // the Drop here is what unmaps the erased block in that case.
    LowBlock& operator=(LowBlock&& o) noexcept {
        if (this != &o) {
            Drop();
            mP = o.mP;
            mSize = o.mSize;
            mLength = o.mLength;
            o.mP = nullptr;
        }
        return *this;
    }
    // A copy would unmap the same pages a second time, so blocks can only be moved.
    LowBlock(const LowBlock&) = delete;
    LowBlock& operator=(const LowBlock&) = delete;
    ~LowBlock() { Drop(); }
    void* data() const { return mP; }
    uint32_t length() const { return mLength; }  // the bytes it was made from
    // The address as the SDK's 32-bit word. The upper half is cut off, so the word leads back to
    // the memory only when that lies below 4 GiB; LowAlloc asks for such memory, and for bytes
    // used in place the caller has to provide it.
    uint32_t word() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mP)); }

private:
    // A size of 0 marks memory that belongs to somebody else. The pointer is left as it is, since
    // the callers either overwrite it at once or are being destroyed.
    void Drop() {
        if (mSize != 0) LowRelease(mP, mSize);
    }
    void* mP = nullptr;
    size_t mSize = 0;
    uint32_t mLength = 0;
};

// An elementary stream frame waiting to be acquired. The info is a template: DmxAcquireFrame
// replaces its address with that of the payload, and its length too when that is 0.
struct DmxFrame {
    LowBlock payload;
    QV_DMX_ESFRAME_S info;
};

// The whole state of the device library, guarded by one lock. The operation tables live in here
// and callers keep pointers to them, so the object must stay at one address, and a reset rewrites
// the tables in place instead of replacing them.
struct DevState {
    std::mutex lock;
    // Indexed by the numeric value of DevTable, one entry for each of the seven tables Slots
    // knows. A new table needs a larger array here.
    bool absent[7] = {};
    QV_DEVHAL_SYSTEM_S sys{};
    QV_DEVHAL_VOUT_S vout{};
    QV_DEVHAL_AOUT_S aout{};
    QV_DEVHAL_AV_S av{};
    QV_DEVHAL_DEMUX_S dmx{};
    QV_DEVHAL_MEM_S mem{};
    QV_DEVHAL_GFX2D_S gfx{};
    QV_VOUT_CAPABILITY_S cap{};
    // The video output channel opened last, or -1 when there is none.
    int32_t channel = -1;
    // Shared by video channels and audio outputs. After a reset the first open of either kind gets
    // 0x100 and the next one 0x101, so the two kinds do not collide.
    int32_t nextHandle = 0x100;
    // Indexed by port, 0 or 1; -1 means that the port is closed.
    int32_t aoutHandles[2] = {-1, -1};
    std::map<uint32_t, QV_VOUT_WINDOW_ATTR_S> windows;
    // Keyed by window and kind of rectangle: 0 input, 1 output, 2 video. The four values are x, y,
    // width and height.
    std::map<std::pair<uint32_t, int>, std::array<int32_t, 4>> rects;
    std::map<uint32_t, uint32_t> hdr;
    std::map<uint32_t, QV_AV_ATTR_S> avAttr;
    std::map<uint32_t, QV_AV_STATUS_S> avStatus;
    std::map<uint32_t, TrackState> tracks;
    int32_t memMode = 0;
    std::vector<SysReg> sysRegs;
    std::unique_ptr<detail::Dispatcher> sysThread;
    std::map<uint32_t, MemBuf> memBufs;
    uint32_t nextMem = 1;
    uint32_t nextPhy = 0x10000000;
    // Simulated physical base address to real memory and its size. MemAlloc and RegisterAddress
    // fill it, and Resolve searches it to find the pixels of a surface.
    std::map<uint32_t, std::pair<void*, size_t>> addresses;
    std::map<uint32_t, Job> jobs;
    uint32_t nextJob = 1;
    uint32_t gfxOpens = 0;  // opens not closed
    size_t blits = 0;
    size_t memAllocs = 0;
    size_t memFrees = 0;
    size_t memFreedMapped = 0;
    // Log of the 2-D operations added since the last reset. Jobs refer to entries by position, so
    // entries must not be removed one by one; a reset clears the log together with the jobs.
    std::vector<Gfx2dOpRecord> gfxOps;
    // ---- AV players, tracks and windows (media device HAL)
    uint32_t nextAv = 0x1000;
    // Each kind of handle counts up from its own start, 0x1000 apart. A handle passed to the wrong
    // kind of call therefore stands out in the call log, and two kinds meet only after 4096
    // handles of one of them.
    uint32_t nextInjecter = 0x2000;
    uint32_t nextTrack = 0x3000;
    uint32_t nextWindow = 0x4000;
    std::set<uint32_t> avLive;
    // Keyed by AV handle and event id, with one callback for each pair; configuring the pair again
    // replaces it.
    std::map<std::pair<uint32_t, uint32_t>, QV_AV_EVT_CALLBACK_FN> avEvtRegs;
    // Copies of the four codec context buffers, in the order in which AvSetConfig reads them.
    std::map<uint32_t, std::array<std::vector<uint8_t>, 4>> avCodec;
    std::map<uint32_t, QV_AV_FRAME_INFO_S> avFrames;
    std::unique_ptr<detail::Dispatcher> avThread;
    std::map<std::pair<uint32_t, uint32_t>, std::pair<int32_t, int32_t>> volumes;
    std::map<uint32_t, QV_VOUT_DISPLAY_ATTR_S> displays;
    // ---- end of AV players
    // ---- demultiplexer (media device HAL)
    uint32_t nextChannel = 0x5000;
    uint32_t nextTsBuf = 0x6000;
    uint32_t nextFilter = 0x7000;
    std::map<uint32_t, std::deque<LowBlock>> packets;                  // queued per channel
    // Blocks move here from packets when they are acquired. Moving a block does not move its
    // mapping, so the address word the caller received stays good until the release finds it in
    // this list.
    std::map<uint32_t, std::vector<LowBlock>> heldPackets;             // acquired, per channel
    // A transport stream buffer. Its memory is a mapping from LowAlloc owned by hand: the struct
    // has no destructor, so whoever erases an entry has to call LowRelease first, as DmxTsDestroy
    // and ResetDev do.
    struct TsBuf {
        void* memory = nullptr;
        uint32_t capacity = 0;
        uint32_t answerLength = 0;  // 0: the length asked for
        // Copy of the bytes handed over by the last put; a later write into the buffer does not
        // change it.
        std::vector<uint8_t> put;
    };
    std::map<uint32_t, TsBuf> tsBufs;
    std::map<uint32_t, std::deque<DmxFrame>> esFrames;                 // queued per AV filter
    std::map<uint32_t, std::vector<LowBlock>> heldFrames;
    std::map<uint32_t, std::vector<uint8_t>> sourceParams;
    std::map<uint32_t, std::array<std::vector<uint8_t>, 3>> filters;
    // ---- end of demultiplexer
};

// Made on first use, because ResetDev already needs it while the library's static objects are
// being initialised. It is never deleted, so table pointers and the lock stay usable while the
// process shuts down.
DevState& S() {
    static DevState* s = new DevState();
    return *s;
}

// The raw bytes of a record, padding included, for the call log. A null pointer gives an empty
// vector, which is how a null argument shows in the log.
template <typename T>
std::vector<uint8_t> Bytes(const T* p) {
    if (p == nullptr) return {};
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + sizeof(T));
}

// Records one call and passes on the verdict of Enter. The operations call it before they take the
// state lock: a hook that used one of the controls below would otherwise wait for a mutex that is
// not recursive.
std::optional<int32_t> Rec(const char* fn, uint32_t handle, std::vector<int64_t> args = {},
                           std::vector<uint8_t> bytes = {}, std::string text = {}) {
    Call c = MakeCall(fn, handle, std::move(args));
    c.bytes = std::move(bytes);
    c.text = std::move(text);
    return Enter(std::move(c));
}

// Returns from the enclosing operation when Enter supplies an answer, so a forced answer leaves
// the state and the output parameters untouched. It is variadic because the commas of brace lists
// such as {x, y} split macro arguments; __VA_ARGS__ puts them together again.
#define REC(...)                                        \
    do {                                                \
        if (auto r_ = Rec(__VA_ARGS__)) return *r_;     \
    } while (0)

using Guard = std::lock_guard<std::mutex>;

// ---- system
int32_t SysInit(const QV_DEVHAL_SYSTEM_S*, uint32_t f) { REC("system_init", 0, {f}); return 0; }
int32_t SysTerm(const QV_DEVHAL_SYSTEM_S*) { REC("system_term", 0); return 0; }
// Adds, replaces or removes a registration. The old entry of the same event and user goes first in
// either case, so enabling twice leaves one entry with the newer callback, and disabling something
// that was not registered still answers 0.
int32_t SysEvtConfig(const QV_DEVHAL_SYSTEM_S*, const QV_SYS_EVT_CONFIG_S* cfg) {
    REC("system_evt_config", 0, cfg ? std::vector<int64_t>{cfg->u32Event, cfg->bEnable} : std::vector<int64_t>{});
    if (cfg == nullptr) return -1;
    Guard g(S().lock);
    auto& regs = S().sysRegs;
    regs.erase(std::remove_if(regs.begin(), regs.end(),
                              [&](const SysReg& r) { return r.event == cfg->u32Event && r.user == cfg->pvUser; }),
               regs.end());
    if (cfg->bEnable) regs.push_back(SysReg{cfg->u32Event, cfg->pvUser, cfg->pfnCallback});
    return 0;
}

// ---- AV
const uint8_t* FromWord(uint32_t word);
uint32_t Word(const void* record, size_t offset);
std::vector<uint8_t> Take(const uint8_t* p, uint32_t len);
int32_t AvInit(const QV_DEVHAL_AV_S*, uint32_t f) { REC("av_init", 0, {f}); return 0; }
int32_t AvTerm(const QV_DEVHAL_AV_S*) { REC("av_term", 0); return 0; }
// A handle without a status is no error: the caller gets a zero-initialised record and the answer
// 0. SetAvStatus is what gives a handle other values.
int32_t AvGetStatus(const QV_DEVHAL_AV_S*, uint32_t h, QV_AV_STATUS_S* st) {
    REC("av_get_status", h);
    if (st == nullptr) return -1;
    Guard g(S().lock);
    auto it = S().avStatus.find(h);  // never adds a record for a handle it is asked about
    *st = it != S().avStatus.end() ? it->second : QV_AV_STATUS_S{};
    return 0;
}
int32_t AvGetConfig(const QV_DEVHAL_AV_S*, uint32_t h, QV_AV_ATTR_S* a) {
    REC("av_get_config", h);
    if (a == nullptr) return -1;
    Guard g(S().lock);
    auto it = S().avAttr.find(h);
    *a = it != S().avAttr.end() ? it->second : QV_AV_ATTR_S{};
    return 0;
}
// Stores the attributes and also follows the address words in them, copying the codec buffers as
// they are during the call. The caller may reuse its buffers afterwards, and AvCodecBuffers still
// shows what was passed.
int32_t AvSetConfig(const QV_DEVHAL_AV_S*, uint32_t h, const QV_AV_ATTR_S* a) {
    REC("av_set_config", h, {}, Bytes(a));
    if (a == nullptr) return -1;
    // The codec context buffers the words point at (see QV_AV_CODEC_BUF_S), as the SDK reads them.
    std::array<std::vector<uint8_t>, 4> codec;
    // The words at byte offsets 36 and 80 are addresses of buffer descriptor arrays. The lengths
    // of the first and third buffer come from offsets 40 and 84 of the attributes, not from the
    // descriptors.
    const QV_AV_CODEC_BUF_S* pair01 = reinterpret_cast<const QV_AV_CODEC_BUF_S*>(FromWord(Word(a, 36)));
    const QV_AV_CODEC_BUF_S* pair23 = reinterpret_cast<const QV_AV_CODEC_BUF_S*>(FromWord(Word(a, 80)));
    if (pair01 != nullptr) {
        codec[0] = Take(pair01[0].pu8Data, Word(a, 40));
        // The second buffer takes both its address (offset 32) and its length (offset 28) from the
        // attributes, yet it is only looked at when the first descriptor array is present.
        codec[1] = Take(FromWord(Word(a, 32)), Word(a, 28));
    }
    if (pair23 != nullptr) {
        codec[2] = Take(pair23[0].pu8Data, Word(a, 84));
        codec[3] = Take(pair23[1].pu8Data, pair23[1].u32Len);
    }
    Guard g(S().lock);
    S().avAttr[h] = *a;
    // Replaces all four buffers at once, so a buffer that is left out of this call reads back
    // empty even if an earlier call had set it.
    S().avCodec[h] = std::move(codec);
    return 0;
}
int32_t AvRegisterAudiolib(const QV_DEVHAL_AV_S*, const char* name) {
    REC("av_register_audiolib", 0, {}, {}, name ? name : "");
    return name == nullptr ? -1 : 0;
}
int32_t AvInvoke(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t id, void*) { REC("av_invoke", h, {id}); return 0; }

// ---- AV players (media device HAL)

// Memory whose address fits the SDK's 32-bit address words.
void* LowAlloc(size_t size) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_32BIT) && UINTPTR_MAX > 0xFFFFFFFFu
    // Asks Linux for an address in the low 2 GiB. Without it a 64-bit process usually gets an
    // address above 4 GiB, which a 32-bit address word cannot carry. Where pointers have 32 bits
    // the flag is not needed.
    flags |= MAP_32BIT;
#endif
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null; callers of LowAlloc test for null.
    // Fresh anonymous pages are zero-filled.
    return p == MAP_FAILED ? nullptr : p;
}

// What the SDK sees behind a 32-bit address word (the caller placed it below 4 GiB).
const uint8_t* FromWord(uint32_t word) { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(word)); }

// Reads a 32-bit word at a byte offset. It goes through memcpy so that neither the alignment of
// the offset nor the record's real type matters.
uint32_t Word(const void* record, size_t offset) {
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(v));
    return v;
}

// Copies len bytes. A null pointer or a length of 0 gives an empty vector, so callers can pass on
// address and length words without checking them first.
std::vector<uint8_t> Take(const uint8_t* p, uint32_t len) {
    if (p == nullptr || len == 0) return {};
    return std::vector<uint8_t>(p, p + len);
}

// Hands out the next AV handle and enters it in avLive, the set that AvDestroy and AvEvtConfig
// check. Numbers are not used again before a reset, so a stale handle does not come to mean a
// newer player.
int32_t AvCreate(const QV_DEVHAL_AV_S*, uint32_t* ph, const QV_AV_CREATE_ATTR_S* a) {
    REC("av_create", 0, {}, Bytes(a));
    if (ph == nullptr || a == nullptr) return -1;
    Guard g(S().lock);
    *ph = S().nextAv++;
    S().avLive.insert(*ph);
    return 0;
}
// Forgets a live handle and what was stored for it. A handle that was never created, or is
// destroyed a second time, answers -1 and nothing is removed, including records a control has set
// for it.
int32_t AvDestroy(const QV_DEVHAL_AV_S*, uint32_t h, void*) {
    REC("av_destroy", h);
    Guard g(S().lock);
    if (S().avLive.erase(h) == 0) return -1;
    // What the handle had goes with it.
    S().avAttr.erase(h);
    S().avCodec.erase(h);
    S().avStatus.erase(h);
    S().avFrames.erase(h);
    // The event id is the second half of the key, so the whole map is walked. erase returns the
    // following entry, which keeps the iterator valid after a removal.
    for (auto it = S().avEvtRegs.begin(); it != S().avEvtRegs.end();) {
        it = it->first.first == h ? S().avEvtRegs.erase(it) : std::next(it);
    }
    return 0;
}
// Registers a callback only when the event is enabled and the callback is not null; each other
// combination removes the registration of this handle and event. Removing one that does not exist
// is no error.
int32_t AvEvtConfig(const QV_DEVHAL_AV_S*, uint32_t h, const QV_AV_EVT_CONFIG_S* c) {
    REC("av_evt_config", h, c ? std::vector<int64_t>{c->u32EvtId, c->u32Enable, c->u32Reserved} : std::vector<int64_t>{});
    if (c == nullptr) return -1;
    Guard g(S().lock);
    if (c->u32Enable != 0 && c->pfnCallback != nullptr) {
        if (S().avLive.count(h) == 0) return 0;  // no handle, nothing that could fire
        S().avEvtRegs[{h, c->u32EvtId}] = c->pfnCallback;
    } else {
        S().avEvtRegs.erase({h, c->u32EvtId});
    }
    return 0;
}
// Defines an operation that keeps no state: it records its name and handle and answers 0, also for
// a handle that is not live.
#define AV_SIMPLE(fn, name) \
    int32_t fn(const QV_DEVHAL_AV_S*, uint32_t h) { REC(name, h); return 0; }
AV_SIMPLE(AvStartVideo, "av_start_video")
AV_SIMPLE(AvStopVideo, "av_stop_video")
AV_SIMPLE(AvStartAudio, "av_start_audio")
AV_SIMPLE(AvStopAudio, "av_stop_audio")
AV_SIMPLE(AvPause, "av_pause")
AV_SIMPLE(AvResume, "av_resume")
AV_SIMPLE(AvStart, "av_start")
AV_SIMPLE(AvStop, "av_stop")
#undef AV_SIMPLE
int32_t AvReset(const QV_DEVHAL_AV_S*, uint32_t h, int64_t v) { REC("av_reset", h, {v}); return 0; }
int32_t AvSetBufMode(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t m) { REC("av_set_buf_mode", h, {m}); return 0; }
int32_t AvSetMetadata(const QV_DEVHAL_AV_S*, uint32_t h, const QV_AV_METADATA_INFO_S* i) {
    REC("av_set_metadata_info", h, {}, Bytes(i));
    return i == nullptr ? -1 : 0;
}
// One block of 1 << 20 = 1,048,576 bytes serves all handles and calls. It is mapped on the first
// call that gets this far and outlives resets; the size asked for is only recorded.
int32_t AvGetFreebuf(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t size, uint32_t* addr, int32_t* extra) {
    REC("av_inject_get_freebuf", h, {size});
    if (addr == nullptr || extra == nullptr) return -1;
    static void* buffer = LowAlloc(1 << 20);
    *addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
    *extra = 0;
    return 0;
}
int32_t AvWriteComplete(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t len, int64_t t) {
    REC("av_inject_write_complete", h, {len, t});
    return 0;
}
// Joins the regions into one byte run for the log and answers the number of bytes taken. With
// region lengths of 3 and 5 the log shows both lengths after the two attributes and the flag,
// followed by eight bytes of data, and the answer is 8.
int32_t AvInjectEs(const QV_DEVHAL_AV_S*, uint32_t h, const QV_AV_ES_BUF_S* es, uint32_t flag) {
    std::vector<int64_t> args;
    std::vector<uint8_t> bytes;
    int64_t total = 0;
    if (es != nullptr) {
        args = {es->au32Attr[0], es->au32Attr[1], flag};
        for (const QV_AV_ES_REGION_S& r : es->astRegion) {
            args.push_back(r.u32Len);
            std::vector<uint8_t> part = Take(r.pu8Addr, r.u32Len);
            bytes.insert(bytes.end(), part.begin(), part.end());
            total += r.u32Len;
        }
    }
    REC("av_inject_es", h, std::move(args), std::move(bytes));
    return es == nullptr ? -1 : static_cast<int32_t>(total);
}
// Hands out a number without remembering it as open. Attach, detach and close therefore accept
// whatever handle they are given and only record it.
int32_t AvInjecterOpen(const QV_DEVHAL_AV_S*, uint32_t* ph, const QV_AV_INJECTER_ATTR_S* a) {
    REC("av_injecter_open", 0, {}, Bytes(a));
    if (ph == nullptr || a == nullptr) return -1;
    Guard g(S().lock);
    *ph = S().nextInjecter++;
    return 0;
}
int32_t AvInjecterAttach(const QV_DEVHAL_AV_S*, uint32_t inj, uint32_t av) { REC("av_injecter_attach", inj, {av}); return 0; }
int32_t AvInjecterDetach(const QV_DEVHAL_AV_S*, uint32_t inj) { REC("av_injecter_detach", inj); return 0; }
int32_t AvInjecterClose(const QV_DEVHAL_AV_S*, uint32_t inj, void*) { REC("av_injecter_close", inj); return 0; }
int32_t AvFormatChange(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t* in0, uint32_t* in1, uint8_t* out) {
    REC("av_format_change", h, in0 && in1 ? std::vector<int64_t>{*in0, *in1} : std::vector<int64_t>{});
    return in0 == nullptr || in1 == nullptr || out == nullptr ? -1 : 0;
}
// Reads sizeof(QV_AV_LOW_DELAY_ATTR_S) bytes whatever the id is, so attr has to point to at least
// that many readable bytes.
int32_t AvSetAttr(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t id, const void* attr) {
    REC("av_set_attr", h, {id}, attr ? Take(static_cast<const uint8_t*>(attr), sizeof(QV_AV_LOW_DELAY_ATTR_S)) : std::vector<uint8_t>{});
    return attr == nullptr ? -1 : 0;
}
int32_t AvAcquireUserBuf(const QV_DEVHAL_AV_S*, uint32_t h, const QV_AV_USER_BUF_S* b, uint32_t arg) {
    REC("av_acquire_user_buf", h, {arg}, Bytes(b));
    return b == nullptr ? -1 : 0;
}
int32_t AvReleaseUserBuf(const QV_DEVHAL_AV_S*, uint32_t h, const QV_AV_USER_BUF_S* b, uint32_t arg) {
    REC("av_release_user_buf", h, {arg}, Bytes(b));
    return b == nullptr ? -1 : 0;
}
// Answers the frame set with SetAvFrame, or a zeroed one. The frame is not used up: it comes back
// on each call until it is replaced, the handle is destroyed or a reset happens.
int32_t AvAcquireFrame(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t p0, QV_AV_FRAME_INFO_S* f, uint32_t p1) {
    REC("av_acquire_frame", h, {p0, p1});
    if (f == nullptr) return -1;
    Guard g(S().lock);
    auto it = S().avFrames.find(h);
    *f = it != S().avFrames.end() ? it->second : QV_AV_FRAME_INFO_S{};
    return 0;
}
int32_t AvReleaseFrame(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t arg, const QV_AV_FRAME_INFO_S* f) {
    REC("av_release_frame", h, {arg}, Bytes(f));
    return f == nullptr ? -1 : 0;
}
// The log gets the frame followed directly by the sync record as the caller passed it in. Those
// bytes have to be taken before s32Action is overwritten with 1 below.
int32_t AvSyncFrame(const QV_DEVHAL_AV_S*, uint32_t h, uint32_t r, const QV_AV_FRAME_INFO_S* f, QV_AV_SYNC_INFO_S* sync) {
    std::vector<uint8_t> bytes = Bytes(f);
    std::vector<uint8_t> s = Bytes(sync);
    bytes.insert(bytes.end(), s.begin(), s.end());
    REC("av_sync_frame", h, {r}, bytes);
    if (f == nullptr || sync == nullptr) return -1;
    sync->s32Action = 1;
    return 0;
}
// ---- end of AV players

// ---- video output
int32_t VoInit(const QV_DEVHAL_VOUT_S*, uint32_t f) { REC("vout_init", 0, {f}); return 0; }
int32_t VoTerm(const QV_DEVHAL_VOUT_S*) { REC("vout_term", 0); return 0; }
int32_t VoOpenChannel(const QV_DEVHAL_VOUT_S*, int32_t* ph, const QV_VOUT_CHANNEL_ATTR_S* a) {
    REC("vout_open_channel", 0, a ? std::vector<int64_t>{a->u32Kind, a->u32Capability} : std::vector<int64_t>{},
        Bytes(a));
    if (ph == nullptr || a == nullptr) return -1;
    Guard g(S().lock);
    S().channel = S().nextHandle++;
    *ph = S().channel;
    return 0;
}
int32_t VoCloseChannel(const QV_DEVHAL_VOUT_S*, int32_t h, void*) {
    REC("vout_close_channel", static_cast<uint32_t>(h));
    Guard g(S().lock);
    // The test for a negative handle matters because channel is -1 while nothing is open; without
    // it, closing -1 would match and count as a success.
    if (h != S().channel || h < 0) return -1;
    S().channel = -1;
    return 0;
}
int32_t VoGetCapability(const QV_DEVHAL_VOUT_S*, QV_VOUT_CAPABILITY_S* cap) {
    REC("vout_get_capability", 0);
    if (cap == nullptr) return -1;
    Guard g(S().lock);
    *cap = S().cap;
    return 0;
}
int32_t VoWindowSet(const QV_DEVHAL_VOUT_S*, uint32_t w, const QV_VOUT_WINDOW_ATTR_S* a) {
    REC("vout_window_set", w, {}, Bytes(a));
    if (a == nullptr) return -1;
    Guard g(S().lock);
    S().windows[w] = *a;
    return 0;
}
// A window that was never set reads as zeros, because indexing the map adds a zero-initialised
// entry for it.
int32_t VoWindowGet(const QV_DEVHAL_VOUT_S*, uint32_t w, QV_VOUT_WINDOW_ATTR_S* a) {
    REC("vout_window_get", w);
    if (a == nullptr) return -1;
    Guard g(S().lock);
    *a = S().windows[w];
    return 0;
}

// Common part of the three rectangle setters; which selects the slot that GetRect reads back.
// Width and height are stored as signed values and turned back on reading, so the full unsigned
// range survives the round trip.
int32_t SetRect(const char* fn, int which, uint32_t w, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    REC(fn, w, {x, y, width, height});
    Guard g(S().lock);
    S().rects[{w, which}] = {x, y, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return 0;
}
// Common part of the three getters. A rectangle that was never set comes out as 0, 0, 0, 0 with
// the answer 0.
int32_t GetRect(const char* fn, int which, uint32_t w, int32_t* x, int32_t* y, uint32_t* width, uint32_t* height) {
    REC(fn, w);
    if (x == nullptr || y == nullptr || width == nullptr || height == nullptr) return -1;
    Guard g(S().lock);
    auto r = S().rects[{w, which}];
    *x = r[0];
    *y = r[1];
    *width = static_cast<uint32_t>(r[2]);
    *height = static_cast<uint32_t>(r[3]);
    return 0;
}
int32_t VoSetInput(const QV_DEVHAL_VOUT_S*, uint32_t w, int32_t x, int32_t y, uint32_t a, uint32_t b) {
    return SetRect("vout_window_set_input_rect", 0, w, x, y, a, b);
}
int32_t VoGetInput(const QV_DEVHAL_VOUT_S*, uint32_t w, int32_t* x, int32_t* y, uint32_t* a, uint32_t* b) {
    return GetRect("vout_window_get_input_rect", 0, w, x, y, a, b);
}
int32_t VoSetOutput(const QV_DEVHAL_VOUT_S*, uint32_t w, int32_t x, int32_t y, uint32_t a, uint32_t b) {
    return SetRect("vout_window_set_output_rect", 1, w, x, y, a, b);
}
int32_t VoGetOutput(const QV_DEVHAL_VOUT_S*, uint32_t w, int32_t* x, int32_t* y, uint32_t* a, uint32_t* b) {
    return GetRect("vout_window_get_output_rect", 1, w, x, y, a, b);
}
int32_t VoSetVideo(const QV_DEVHAL_VOUT_S*, uint32_t w, int32_t x, int32_t y, uint32_t a, uint32_t b) {
    return SetRect("vout_window_set_video_rect", 2, w, x, y, a, b);
}
int32_t VoGetVideo(const QV_DEVHAL_VOUT_S*, uint32_t w, int32_t* x, int32_t* y, uint32_t* a, uint32_t* b) {
    return GetRect("vout_window_get_video_rect", 2, w, x, y, a, b);
}
int32_t VoMute(const QV_DEVHAL_VOUT_S*, uint32_t w) { REC("vout_window_mute", w); return 0; }
int32_t VoUnmute(const QV_DEVHAL_VOUT_S*, uint32_t w) { REC("vout_window_unmute", w); return 0; }
int32_t VoFreeze(const QV_DEVHAL_VOUT_S*, uint32_t w) { REC("vout_window_freeze", w); return 0; }
int32_t VoUnfreeze(const QV_DEVHAL_VOUT_S*, uint32_t w) { REC("vout_window_unfreeze", w); return 0; }
int32_t VoZorder(const QV_DEVHAL_VOUT_S*, uint32_t w, uint32_t v) { REC("vout_window_set_zorder", w, {v}); return 0; }
int32_t VoReset(const QV_DEVHAL_VOUT_S*, uint32_t w, uint32_t m) { REC("vout_window_reset", w, {m}); return 0; }
// A window without a type set by SetHdrType answers 0. The lookup uses find, so asking does not
// add an entry.
int32_t VoHdr(const QV_DEVHAL_VOUT_S*, uint32_t w, uint32_t* t) {
    REC("vout_window_get_hdr_type", w);
    if (t == nullptr) return -1;
    Guard g(S().lock);
    auto it = S().hdr.find(w);
    *t = it == S().hdr.end() ? 0 : it->second;
    return 0;
}
// Records the first four bytes behind arg, so a non-null arg has to point to at least four
// readable bytes. The argument is not written to.
int32_t VoInvoke(const QV_DEVHAL_VOUT_S*, uint32_t w, uint32_t id, void* arg) {
    std::vector<uint8_t> bytes;
    if (arg != nullptr) bytes.assign(static_cast<uint8_t*>(arg), static_cast<uint8_t*>(arg) + 4);
    REC("vout_invoke", w, {id}, bytes);
    return 0;
}

// ---- audio output
int32_t AoInit(const QV_DEVHAL_AOUT_S*, uint32_t f) { REC("aout_init", 0, {f}); return 0; }
int32_t AoTerm(const QV_DEVHAL_AOUT_S*) { REC("aout_term", 0); return 0; }
// The port is checked before it is used as an index into the two-entry handle array. On a fresh
// state, if a video channel took 0x100, opening port 1 answers 0x101 and stores it in
// aoutHandles[1].
int32_t AoOpen(const QV_DEVHAL_AOUT_S*, int32_t* ph, const QV_AOUT_OPEN_ATTR_S* a) {
    REC("aout_open", 0, a ? std::vector<int64_t>{a->s32Port, a->s32Reserved1, a->s32Reserved2} : std::vector<int64_t>{},
        Bytes(a));
    if (ph == nullptr || a == nullptr || a->s32Port < 0 || a->s32Port > 1) return -1;
    Guard g(S().lock);
    *ph = S().nextHandle++;
    S().aoutHandles[a->s32Port] = *ph;
    return 0;
}
int32_t AoClose(const QV_DEVHAL_AOUT_S*, int32_t h, void*) {
    REC("aout_close", static_cast<uint32_t>(h));
    Guard g(S().lock);
    // Looks for the port that holds this handle. The h >= 0 test keeps a close of -1 from matching
    // a port that is already closed.
    for (int32_t& a : S().aoutHandles) {
        if (a == h && h >= 0) {
            a = -1;
            return 0;
        }
    }
    return -1;
}
// The track operations add a state entry for a track on first use, so they also work for handles
// that did not come from TrCreate.
int32_t TrSetMute(const QV_DEVHAL_AOUT_S*, uint32_t t, bool m) {
    REC("track_set_mute", t, {m});
    Guard g(S().lock);
    S().tracks[t].mute = m;
    return 0;
}
int32_t TrGetMute(const QV_DEVHAL_AOUT_S*, uint32_t t, bool* m) {
    REC("track_get_mute", t);
    if (m == nullptr) return -1;
    Guard g(S().lock);
    *m = S().tracks[t].mute;
    return 0;
}
int32_t TrSetChannel(const QV_DEVHAL_AOUT_S*, uint32_t t, uint32_t m) {
    REC("track_set_channel_mode", t, {m});
    Guard g(S().lock);
    S().tracks[t].channelMode = m;
    return 0;
}
int32_t TrGetChannel(const QV_DEVHAL_AOUT_S*, uint32_t t, uint32_t* m) {
    REC("track_get_channel_mode", t);
    if (m == nullptr) return -1;
    Guard g(S().lock);
    *m = S().tracks[t].channelMode;
    return 0;
}
int32_t TrSetWeight(const QV_DEVHAL_AOUT_S*, uint32_t t, int32_t kind, int32_t w) {
    REC("track_set_weight", t, {kind, w});
    Guard g(S().lock);
    S().tracks[t].weight = w;
    return 0;
}
// The kind is answered as 1 whatever TrSetWeight was given; the setter only records its kind and
// stores the weight.
int32_t TrGetWeight(const QV_DEVHAL_AOUT_S*, uint32_t t, QV_AOUT_WEIGHT_S* w) {
    REC("track_get_weight", t);
    if (w == nullptr) return -1;
    Guard g(S().lock);
    w->s32Kind = 1;
    w->s32Weight = S().tracks[t].weight;
    return 0;
}

// ---- tracks and windows (media device HAL)
int32_t TrCreate(const QV_DEVHAL_AOUT_S*, uint32_t aout, uint32_t* ph, const void*) {
    REC("track_create", aout);
    if (ph == nullptr) return -1;
    Guard g(S().lock);
    *ph = S().nextTrack++;
    return 0;
}
int32_t TrDestroy(const QV_DEVHAL_AOUT_S*, uint32_t t) { REC("track_destroy", t); return 0; }
int32_t TrAttach(const QV_DEVHAL_AOUT_S*, uint32_t t, uint32_t in) { REC("track_attach_input", t, {in}); return 0; }
int32_t TrDetach(const QV_DEVHAL_AOUT_S*, uint32_t t, uint32_t in) { REC("track_detach_input", t, {in}); return 0; }
int32_t VoWinCreate(const QV_DEVHAL_VOUT_S*, uint32_t vout, uint32_t* ph, const void*) {
    REC("vout_window_create", vout);
    if (ph == nullptr) return -1;
    Guard g(S().lock);
    *ph = S().nextWindow++;
    return 0;
}
// The call log carries the window as the handle and the video output as the first argument, the
// reverse of the parameter order.
int32_t VoWinDestroy(const QV_DEVHAL_VOUT_S*, uint32_t vout, uint32_t w, void*) { REC("vout_window_destroy", w, {vout}); return 0; }
int32_t VoWinAttach(const QV_DEVHAL_VOUT_S*, uint32_t w, uint32_t in) { REC("vout_window_attach_input", w, {in}); return 0; }
int32_t VoWinDetach(const QV_DEVHAL_VOUT_S*, uint32_t w, uint32_t in) { REC("vout_window_detach_input", w, {in}); return 0; }
int32_t AoGetCap(const QV_DEVHAL_AOUT_S*, QV_AOUT_CAPABILITY_S* c) {
    REC("aout_get_capability", 0);
    if (c == nullptr) return -1;
    // The whole record is cleared first, so that capability words other than the first read as 0
    // and not as whatever the caller had in them.
    memset(c, 0, sizeof(*c));
    c->au32Caps[0] = 2;
    return 0;
}
int32_t AoInvoke(const QV_DEVHAL_AOUT_S*, uint32_t p0, uint32_t p1, uint8_t* out) {
    REC("aout_invoke", 0, {p0, p1});
    if (out == nullptr) return -1;
    *out = 1;
    return 0;
}
// Fixed defaults: 48000 Hz, two channels, 16 bits. The remaining fields are zero.
int32_t TrDefaultAttr(const QV_DEVHAL_AOUT_S*, QV_AOUT_TRACK_ATTR_S* a) {
    REC("track_get_default_attr", 0);
    if (a == nullptr) return -1;
    memset(a, 0, sizeof(*a));
    a->u32SampleRate = 48000;
    a->u32Channels = 2;
    a->u32BitDepth = 16;
    return 0;
}
int32_t AoSetVolume(const QV_DEVHAL_AOUT_S*, uint32_t h, uint32_t port, int32_t v0, int32_t v1) {
    REC("aout_set_volume", h, {port, v0, v1});
    Guard g(S().lock);
    S().volumes[{h, port}] = {v0, v1};
    return 0;
}
// A handle and port whose volume was never set read as 0 and 0.
int32_t AoGetVolume(const QV_DEVHAL_AOUT_S*, uint32_t h, uint32_t port, int32_t* v0, int32_t* v1) {
    REC("aout_get_volume", h, {port});
    if (v0 == nullptr || v1 == nullptr) return -1;
    Guard g(S().lock);
    auto v = S().volumes[{h, port}];
    *v0 = v.first;
    *v1 = v.second;
    return 0;
}
#define TRACK_SIMPLE(fn, name) \
    int32_t fn(const QV_DEVHAL_AOUT_S*, uint32_t t) { REC(name, t); return 0; }
TRACK_SIMPLE(TrStart, "track_start")
TRACK_SIMPLE(TrStop, "track_stop")
TRACK_SIMPLE(TrPause, "track_pause")
TRACK_SIMPLE(TrFlush, "track_flush")
#undef TRACK_SIMPLE
int32_t TrLatency(const QV_DEVHAL_AOUT_S*, uint32_t t, uint32_t* ms) {
    REC("track_get_latency", t);
    if (ms == nullptr) return -1;
    *ms = 40;
    return 0;
}
int32_t TrBufAvail(const QV_DEVHAL_AOUT_S*, uint32_t t, uint32_t* n) {
    REC("track_get_buf_avail", t);
    if (n == nullptr) return -1;
    *n = 4096;
    return 0;
}
// The param is a byte count of the data (the stand-in records that many bytes).
int32_t TrWrite(const QV_DEVHAL_AOUT_S*, uint32_t t, const void* data, uint32_t param) {
    REC("track_write", t, {param}, Take(static_cast<const uint8_t*>(data), param));
    return data == nullptr ? -1 : 0;
}
int32_t TrSetParams(const QV_DEVHAL_AOUT_S*, uint32_t t, const QV_AOUT_TRACK_PARAMS_S* p) {
    REC("track_set_params", t, {}, Bytes(p));
    return p == nullptr ? -1 : 0;
}
int32_t VoDisplayGet(const QV_DEVHAL_VOUT_S*, uint32_t d, QV_VOUT_DISPLAY_ATTR_S* a) {
    REC("vout_display_get", d);
    if (a == nullptr) return -1;
    Guard g(S().lock);
    *a = S().displays[d];
    return 0;
}
int32_t VoDisplaySet(const QV_DEVHAL_VOUT_S*, uint32_t d, const QV_VOUT_DISPLAY_ATTR_S* a) {
    REC("vout_display_set", d, {}, Bytes(a));
    if (a == nullptr) return -1;
    Guard g(S().lock);
    S().displays[d] = *a;
    return 0;
}
int32_t VoCloseHdr(const QV_DEVHAL_VOUT_S*, uint32_t w, bool c) { REC("vout_window_close_hdr_path", w, {c}); return 0; }
int32_t VoWinStatus(const QV_DEVHAL_VOUT_S*, uint32_t w, QV_VOUT_WINDOW_STATUS_S* st) {
    REC("vout_window_get_status", w);
    if (st == nullptr) return -1;
    memset(st, 0, sizeof(*st));
    // Echoes the window handle, so a caller can tell that the status belongs to the window it
    // asked about.
    st->au32Status[0] = w;
    return 0;
}
int32_t VoFreezeEx(const QV_DEVHAL_VOUT_S*, uint32_t w, bool f, uint32_t m) {
    REC("vout_window_freeze_ex", w, {f, m});
    return 0;
}
// Answers three different constants, which makes a mix-up of the output parameters visible.
int32_t VoPlayinfo(const QV_DEVHAL_VOUT_S*, uint32_t w, uint32_t* a, uint32_t* b, uint32_t* c) {
    REC("vout_window_get_playinfo", w);
    if (a == nullptr || b == nullptr || c == nullptr) return -1;
    *a = 1;
    *b = 2;
    *c = 3;
    return 0;
}
// ---- end of tracks and windows

// ---- demux
int32_t DmxInit(const QV_DEVHAL_DEMUX_S*, uint32_t f) { REC("dmx_init", 0, {f}); return 0; }

// ---- demultiplexer (media device HAL)
void LowRelease(void* p, size_t size) {
    // Null is accepted because moved-from blocks and buffers that were never mapped end up here as
    // well. The size has to be the one given to LowAlloc, or part of the mapping would stay.
    if (p != nullptr) munmap(p, size);
}

// The held block at `word` of a list, or end.
std::vector<LowBlock>::iterator FindHeld(std::vector<LowBlock>& held, uint32_t word) {
    // A block without memory has the word 0. Testing data() first keeps such a block from matching
    // an address word of 0.
    return std::find_if(held.begin(), held.end(), [&](const LowBlock& b) { return b.data() != nullptr && b.word() == word; });
}

int32_t DmxTerm(const QV_DEVHAL_DEMUX_S*, void*) { REC("dmx_term", 0); return 0; }
int32_t DmxSetSource(const QV_DEVHAL_DEMUX_S*, uint32_t id, const QV_DMX_SOURCE_PARAMS_S* p) {
    REC("dmx_set_source_params", id, {}, Bytes(p));
    if (p == nullptr) return -1;
    Guard g(S().lock);
    S().sourceParams[id] = Bytes(p);
    return 0;
}
// Source parameters are kept as raw bytes. For a source that was never set the vector starts
// empty, and the resize fills it with zeros, so the copy below always has a full record to read.
int32_t DmxGetSource(const QV_DEVHAL_DEMUX_S*, uint32_t id, QV_DMX_SOURCE_PARAMS_S* p) {
    REC("dmx_get_source_params", id);
    if (p == nullptr) return -1;
    Guard g(S().lock);
    std::vector<uint8_t>& v = S().sourceParams[id];
    v.resize(sizeof(*p));
    memcpy(p, v.data(), sizeof(*p));
    return 0;
}
int32_t DmxDisconnect(const QV_DEVHAL_DEMUX_S*, uint32_t id) { REC("dmx_disconnect", id); return 0; }
int32_t DmxChannelOpen(const QV_DEVHAL_DEMUX_S*, uint32_t id, uint32_t* ph, const QV_DMX_CHANNEL_ATTR_S* a) {
    REC("dmx_channel_open", id, {}, Bytes(a));
    if (ph == nullptr || a == nullptr) return -1;
    Guard g(S().lock);
    *ph = S().nextChannel++;
    return 0;
}
int32_t DmxChannelClose(const QV_DEVHAL_DEMUX_S*, uint32_t ch, void*) { REC("dmx_channel_close", ch); return 0; }
int32_t DmxSetPid(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t pid) { REC("dmx_channel_set_pid", ch, {pid}); return 0; }
int32_t DmxChEnable(const QV_DEVHAL_DEMUX_S*, uint32_t ch) { REC("dmx_channel_enable", ch); return 0; }
int32_t DmxChDisable(const QV_DEVHAL_DEMUX_S*, uint32_t ch) { REC("dmx_channel_disable", ch); return 0; }
int32_t DmxTsCreate(const QV_DEVHAL_DEMUX_S*, uint32_t id, const QV_DMX_TSBUF_ATTR_S* a, uint32_t* ph) {
    REC("dmx_tsbuffer_create", id, {}, Bytes(a));
    if (ph == nullptr || a == nullptr) return -1;
    Guard g(S().lock);
    *ph = S().nextTsBuf++;
    // Indexing the map creates the empty entry. Its presence is what the get, put and destroy
    // operations take as proof of a valid handle; the memory itself is mapped at the first get.
    S().tsBufs[*ph];
    return 0;
}
// Lends the caller a buffer to write stream data into. The memory is kept between calls and grows
// on demand: requests of 188, 376 and then 100 bytes map 188, remap to 376 and reuse those 376.
// After a remap the address answered earlier is no longer valid.
int32_t DmxTsGetEx(const QV_DEVHAL_DEMUX_S*, uint32_t h, uint32_t len, uint32_t timeout, QV_DMX_TSBUF_S* b,
                   int32_t* extra) {
    REC("dmx_tsbuffer_get_ex", h, {len, timeout});
    if (b == nullptr || extra == nullptr) return -1;
    Guard g(S().lock);
    auto it = S().tsBufs.find(h);
    if (it == S().tsBufs.end()) return -1;
    DevState::TsBuf& t = it->second;
    // A length set with SetTsBufferAnswerLength takes the place of the requested one, which lets a
    // caller meet an answer shorter or longer than it asked for.
    uint32_t answer = t.answerLength != 0 ? t.answerLength : len;
    // The buffer is as large as the length the SDK answers, up to what a block can hold.
    uint32_t need = answer < 0xA00000u ? answer : 0xA00000u;
    if (need > t.capacity) {
        LowRelease(t.memory, t.capacity);
        t.memory = LowAlloc(need);
        // After a failed mapping the capacity drops to 0, so the next get tries again and a put
        // copies nothing.
        t.capacity = t.memory != nullptr ? need : 0;
    }
    // The answered length is not capped the way the mapping is: an answer of 0xB00000 is reported
    // as such over a mapping of 0xA00000 bytes.
    b->u32Length = answer;
    b->u32Addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t.memory));
    *extra = 0x31;
    return 0;
}
// Takes a copy of what the caller wrote, for TsBufferPut to return. The length is cut to the
// mapped capacity, so a put of 500 bytes into a 188-byte buffer records 188.
int32_t DmxTsPut(const QV_DEVHAL_DEMUX_S*, uint32_t h, uint32_t len) {
    REC("dmx_tsbuffer_put", h, {len});
    Guard g(S().lock);
    auto it = S().tsBufs.find(h);
    if (it == S().tsBufs.end()) return -1;
    uint32_t n = len < it->second.capacity ? len : it->second.capacity;
    it->second.put = Take(static_cast<const uint8_t*>(it->second.memory), n);
    return 0;
}
int32_t DmxTsDestroy(const QV_DEVHAL_DEMUX_S*, uint32_t h) {
    REC("dmx_tsbuffer_destroy", h);
    Guard g(S().lock);
    auto it = S().tsBufs.find(h);
    if (it == S().tsBufs.end()) return -1;
    LowRelease(it->second.memory, it->second.capacity);
    S().tsBufs.erase(it);
    return 0;
}
// Moves up to count packets from the queue to the held list and describes them in pk, which needs
// room for count entries. With three packets queued and a count of 2, two are answered and one
// stays queued. An empty queue answers -1 with 0 acquired.
int32_t DmxGetBuf(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t count, uint32_t* acquired, QV_DMX_PACKET_S* pk,
                  uint32_t timeout) {
    REC("dmx_channel_get_buf", ch, {count, timeout});
    if (acquired == nullptr || pk == nullptr) return -1;
    Guard g(S().lock);
    std::deque<LowBlock>& q = S().packets[ch];
    uint32_t n = 0;
    while (n < count && !q.empty()) {
        LowBlock& payload = q.front();
        if (payload.data() == nullptr) return -1;
        pk[n].u32DataAddr = payload.word();
        pk[n].u32Length = payload.length();
        // The low part of the flag word is the packet's place in this answer: 0xC0DE0000 for the
        // first, 0xC0DE0001 for the second.
        pk[n].u32Flags = 0xC0DE0000u + n;
        // Address and length have to be read before this move, because it empties the queue's
        // block. The pop then removes only the empty shell.
        S().heldPackets[ch].push_back(std::move(payload));
        q.pop_front();
        ++n;
    }
    *acquired = n;
    return n == 0 ? -1 : 0;
}
// Packets are matched by address alone; their lengths go only into the log. An address that is not
// held ends the call with -1, and the packets before it in the list remain released. A null list
// releases nothing and answers 0.
int32_t DmxReleaseBuf(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t count, const QV_DMX_PACKET_S* pk) {
    std::vector<int64_t> args{count};
    for (uint32_t i = 0; pk != nullptr && i < count; ++i) args.push_back(pk[i].u32Length);
    REC("dmx_channel_release_buf", ch, args);
    Guard g(S().lock);
    std::vector<LowBlock>& held = S().heldPackets[ch];
    for (uint32_t i = 0; pk != nullptr && i < count; ++i) {
        auto it = FindHeld(held, pk[i].u32DataAddr);
        if (it == held.end()) return -1;
        held.erase(it);  // unmapped
    }
    return 0;
}
int32_t FilterCall(const char* fn, uint32_t ch, uint32_t fh, const QV_DMX_FILTER_S* f) {
    std::vector<int64_t> args;
    if (f != nullptr) args = {f->au32Attr[0], f->au32Attr[1]};
    REC(fn, ch, args);
    return f == nullptr ? -1 : 0;
}
int32_t DmxAddFilter(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t* fh, const QV_DMX_FILTER_S* f) {
    if (auto r = Rec("dmx_channel_add_filter", ch, f ? std::vector<int64_t>{f->au32Attr[0], f->au32Attr[1]} : std::vector<int64_t>{})) return *r;
    if (fh == nullptr || f == nullptr) return -1;
    Guard g(S().lock);
    *fh = S().nextFilter++;
    return 0;
}
int32_t DmxSetFilter(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t fh, const QV_DMX_FILTER_S* f) {
    return FilterCall("dmx_channel_set_filter", ch, fh, f);
}
int32_t DmxDestroyFilter(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t fh) { REC("dmx_channel_destroy_filter", ch, {fh}); return 0; }
int32_t DmxEnableFilter(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t fh) { REC("dmx_channel_enable_filter", ch, {fh}); return 0; }
int32_t DmxDisableFilter(const QV_DEVHAL_DEMUX_S*, uint32_t ch, uint32_t fh) { REC("dmx_channel_disable_filter", ch, {fh}); return 0; }
// Hands out the oldest queued frame and keeps its payload in heldFrames until DmxReleaseFrame
// brings the address back. An empty queue answers -1.
int32_t DmxAcquireFrame(const QV_DEVHAL_DEMUX_S*, uint32_t avf, QV_DMX_ESFRAME_S* f) {
    REC("dmx_avfilter_acquire_esframe", avf);
    if (f == nullptr) return -1;
    Guard g(S().lock);
    std::deque<DmxFrame>& q = S().esFrames[avf];
    if (q.empty() || q.front().payload.data() == nullptr) return -1;
    DmxFrame& fr = q.front();
    *f = fr.info;
    f->u32DataAddr = fr.payload.word();
    // A length given with the frame wins over the payload's. A payload of 1000 bytes is announced
    // as 1000 when the info says 0, and as 900 when the info says 900.
    if (f->u32Length == 0) f->u32Length = fr.payload.length();
    S().heldFrames[avf].push_back(std::move(fr.payload));
    q.pop_front();
    return 0;
}
int32_t DmxReleaseFrame(const QV_DEVHAL_DEMUX_S*, uint32_t avf, const QV_DMX_ESFRAME_S* f) {
    REC("dmx_avfilter_release_esframe", avf, {}, Bytes(f));
    if (f == nullptr) return -1;
    Guard g(S().lock);
    std::vector<LowBlock>& held = S().heldFrames[avf];
    auto it = FindHeld(held, f->u32DataAddr);
    if (it == held.end()) return -1;
    held.erase(it);  // unmapped
    return 0;
}
// ---- end of demultiplexer

// ---- media memory
int32_t MemMode(const QV_DEVHAL_MEM_S*, int32_t* mode) {
    REC("mem_get_interface_mode", 0);
    if (mode == nullptr) return -1;
    Guard g(S().lock);
    *mode = S().memMode;
    return 0;
}
// Creates a zero-filled buffer with a handle, a simulated physical address and an entry in
// addresses, so that the 2-D engine can reach it. Handles start at 1, which leaves 0 free to mean
// none.
int32_t MemAlloc(const QV_DEVHAL_MEM_S*, uint32_t size, const char* name, uint32_t* h) {
    REC("mem_alloc", 0, {size}, {}, name ? name : "");
    if (h == nullptr || size == 0) return -1;
    Guard g(S().lock);
    uint32_t handle = S().nextMem++;
    MemBuf& b = S().memBufs[handle];
    b.data.assign(size, 0);
    b.phy = S().nextPhy;
    // The next address moves on by the size rounded up to 4096 bytes. A first buffer of 5000 bytes
    // sits at 0x10000000 and takes 0x2000, so the second one starts at 0x10002000.
    S().nextPhy += (size + 0xFFF) & ~0xFFFu;
    S().addresses[b.phy] = {b.data.data(), size};
    ++S().memAllocs;
    *h = handle;
    return 0;
}
// Freeing a buffer that is still mapped is counted in memFreedMapped but not refused.
int32_t MemFree(const QV_DEVHAL_MEM_S*, uint32_t h) {
    REC("mem_free", h);
    Guard g(S().lock);
    auto it = S().memBufs.find(h);
    if (it == S().memBufs.end()) return -1;
    if (it->second.mapped) ++S().memFreedMapped;
    // Has to come before the buffer is erased, since the address is read from it. Without this
    // step Resolve would go on returning the storage of a freed buffer.
    S().addresses.erase(it->second.phy);
    S().memBufs.erase(it);
    ++S().memFrees;
    return 0;
}
int32_t MemPhy(const QV_DEVHAL_MEM_S*, uint32_t h, uint32_t* phy) {
    REC("mem_get_phy_addr", h);
    Guard g(S().lock);
    auto it = S().memBufs.find(h);
    if (it == S().memBufs.end() || phy == nullptr) return -1;
    *phy = it->second.phy;
    return 0;
}
int32_t MemMap(const QV_DEVHAL_MEM_S*, uint32_t h, void** virt) {
    REC("mem_map", h);
    Guard g(S().lock);
    auto it = S().memBufs.find(h);
    if (it == S().memBufs.end() || virt == nullptr) return -1;
    it->second.mapped = true;
    *virt = it->second.data.data();
    return 0;
}
int32_t MemUnmap(const QV_DEVHAL_MEM_S*, uint32_t h, void*) {
    REC("mem_unmap", h);
    Guard g(S().lock);
    auto it = S().memBufs.find(h);
    if (it == S().memBufs.end()) return -1;
    it->second.mapped = false;
    return 0;
}

// ---- 2-D engine
constexpr int32_t kGfxBadRect = static_cast<int32_t>(0x80460003u);
// Answered by GfxEnd when a surface address leads to no known memory. The codes have their top bit
// set, so the cast makes them negative like the plain -1 answers.
constexpr int32_t kGfxNoMemory = static_cast<int32_t>(0x80460005u);

// Opens are counted, so each needs its own close. GfxCreate refuses to make a job while the count
// is 0.
int32_t GfxOpen(const QV_DEVHAL_GFX2D_S*) {
    REC("gfx2d_open", 0);
    Guard g(S().lock);
    ++S().gfxOpens;
    return 0;
}
int32_t GfxClose(const QV_DEVHAL_GFX2D_S*) {
    REC("gfx2d_close", 0);
    Guard g(S().lock);
    if (S().gfxOpens == 0) return -1;
    --S().gfxOpens;
    return 0;
}
int32_t GfxCreate(const QV_DEVHAL_GFX2D_S*, uint32_t* job) {
    REC("gfx2d_create", 0);
    Guard g(S().lock);
    if (job == nullptr || S().gfxOpens == 0) return -1;
    *job = S().nextJob++;
    S().jobs[*job];
    return 0;
}

// Whether the rectangle lies inside a surface of width x height (and is not empty).
bool RectInside(const QV_GFX2D_RECT_S& r, uint32_t width, uint32_t height) {
    // The sums are made in 64 bits. With x = 1 and a width of 0xFFFFFFFF a 32-bit sum would wrap
    // to 0 and pass; here it is 0x100000000 and fails. The sign tests come first because a
    // negative x would turn into a huge number in the cast.
    return r.s32X >= 0 && r.s32Y >= 0 && r.u32Width > 0 && r.u32Height > 0 &&
           static_cast<uint64_t>(r.s32X) + r.u32Width <= width &&
           static_cast<uint64_t>(r.s32Y) + r.u32Height <= height;
}

// A row has to hold its pixels at four bytes each, so a width of 1920 needs a stride of at least
// 7680. The product is made in 64 bits so that a large width cannot wrap.
bool SurfaceSane(const QV_GFX2D_SURFACE_S& s) {
    return s.u32Width > 0 && s.u32Height > 0 && static_cast<uint64_t>(s.u32Width) * 4 <= s.u32Stride;
}

// Works in three passes: look for null surfaces, log and check each operation, then queue them. A
// list with a null surface is turned away in the first pass and leaves no trace in gfxOps, while
// one with a bad rectangle stays in the log as rejected.
int32_t GfxAddList(const QV_DEVHAL_GFX2D_S*, uint32_t job, const QV_GFX2D_LIST_S* list) {
    REC("gfx2d_add_list", job, list ? std::vector<int64_t>{list->u32OpNum} : std::vector<int64_t>{});
    Guard g(S().lock);
    auto it = S().jobs.find(job);
    if (it == S().jobs.end() || list == nullptr || (list->u32OpNum > 0 && list->pstOps == nullptr)) return -1;
    for (uint32_t i = 0; i < list->u32OpNum; ++i) {
        if (list->pstOps[i].pstSrc == nullptr || list->pstOps[i].pstDst == nullptr) return -1;
    }
    // The whole list is refused when one of its operations is: nothing of it is queued.
    const size_t first = S().gfxOps.size();
    bool refused = false;
    for (uint32_t i = 0; i < list->u32OpNum; ++i) {
        const QV_GFX2D_OP_S& op = list->pstOps[i];
        Gfx2dOpRecord r;
        r.job = job;
        r.type = op.eType;
        r.src = *op.pstSrc;
        r.dst = *op.pstDst;
        r.srcRect = op.stSrcRect;
        r.dstRect = op.stDstRect;
        const bool inside = SurfaceSane(r.src) && SurfaceSane(r.dst) &&
                            RectInside(r.srcRect, r.src.u32Width, r.src.u32Height) &&
                            RectInside(r.dstRect, r.dst.u32Width, r.dst.u32Height);
        r.state = inside ? Gfx2dOpState::Added : Gfx2dOpState::Rejected;
        refused = refused || !inside;
        S().gfxOps.push_back(r);
    }
    if (refused) {
        // Operations that were fine by themselves are marked as rejected too. If the log held five
        // entries and the second of three new operations is bad, entries 5, 6 and 7 all end as
        // Rejected.
        for (size_t k = first; k < S().gfxOps.size(); ++k) S().gfxOps[k].state = Gfx2dOpState::Rejected;
        return kGfxBadRect;
    }
    for (uint32_t i = 0; i < list->u32OpNum; ++i) {
        QV_GFX2D_OP_S op = list->pstOps[i];
        // The surfaces are copied and the operation is pointed at the copies, so the caller's list
        // and surfaces may go away before GfxEnd runs the job.
        it->second.surfaces.push_back(std::make_unique<QV_GFX2D_SURFACE_S>(*op.pstSrc));
        op.pstSrc = it->second.surfaces.back().get();
        it->second.surfaces.push_back(std::make_unique<QV_GFX2D_SURFACE_S>(*op.pstDst));
        op.pstDst = it->second.surfaces.back().get();
        it->second.ops.push_back(op);
        // The pass above logged one entry per operation in list order under the same lock, so
        // operation i sits at first + i.
        it->second.records.push_back(first + i);
    }
    return 0;
}
// Drops the queued operations without running them and marks them in the log. The job itself stays
// and can take new lists until it is released. Operations that GfxEnd has already run keep their
// state, as their records are no longer listed.
int32_t GfxCancel(const QV_DEVHAL_GFX2D_S*, uint32_t job) {
    REC("gfx2d_cancel", job);
    Guard g(S().lock);
    auto it = S().jobs.find(job);
    if (it == S().jobs.end()) return -1;
    for (size_t k : it->second.records) S().gfxOps[k].state = Gfx2dOpState::Cancelled;
    it->second.ops.clear();
    it->second.records.clear();
    return 0;
}

// Memory outside the stand-in: the locked buffers of the graphics allocator stand-in, found by
// name so that this library does not link it (null when it is not loaded).
using ExternalResolver = void* (*)(uint32_t word, size_t need);
ExternalResolver GrallocResolver() {
    // Looked up again while not found: the allocator stand-in may be loaded later.
    static std::atomic<ExternalResolver> fn{nullptr};
    ExternalResolver found = fn.load();
    if (found == nullptr) {
        // Searches the libraries loaded into the process. A found address is kept for good, so the
        // lookup is repeated only while it fails.
        found = reinterpret_cast<ExternalResolver>(dlsym(RTLD_DEFAULT, "yq_gralloc_locked_memory"));
        fn.store(found);
    }
    return found;
}

// Turns a simulated physical address into a pointer, or null. The whole range must lie in one
// block: with 0x2000 bytes at 0x10000000, address 0x10001000 resolves for 0x1000 bytes but not for
// 0x1001. What no block covers is offered to the graphics allocator. The caller holds the state
// lock.
uint8_t* Resolve(uint32_t addr, size_t need) {
    for (auto& [base, mem] : S().addresses) {
        if (addr >= base && static_cast<uint64_t>(addr) - base + need <= mem.second) {
            return static_cast<uint8_t*>(mem.first) + (addr - base);
        }
    }
    ExternalResolver external = GrallocResolver();
    return external != nullptr ? static_cast<uint8_t*>(external(addr, need)) : nullptr;
}

// Nearest-pixel scaled copy of 4-byte pixels, the bytes copied as they are. The rectangles were
// checked against their surfaces when the operation was added.
bool Blit(const QV_GFX2D_OP_S& op) {
    const QV_GFX2D_SURFACE_S& s = *op.pstSrc;
    const QV_GFX2D_SURFACE_S& d = *op.pstDst;
    // The whole surface, stride times height, has to resolve, even when the rectangle covers only
    // a small part of it.
    uint8_t* sp = Resolve(s.u32PhyAddr, static_cast<size_t>(s.u32Stride) * s.u32Height);
    uint8_t* dp = Resolve(d.u32PhyAddr, static_cast<size_t>(d.u32Stride) * d.u32Height);
    if (sp == nullptr || dp == nullptr) return false;
    const QV_GFX2D_RECT_S& sr = op.stSrcRect;
    const QV_GFX2D_RECT_S& dr = op.stDstRect;
    // Source column of every destination column, once per operation.
    std::vector<uint32_t> columns(dr.u32Width);
    for (uint32_t x = 0; x < dr.u32Width; ++x) {
        // Shrinking 4 columns to 2 reads source columns 0 and 2; stretching 2 to 4 reads 0, 0, 1,
        // 1. The product is made in 64 bits to avoid overflow, and x stays below the target width,
        // so the result stays inside the source rectangle.
        columns[x] = static_cast<uint32_t>(sr.s32X + static_cast<uint64_t>(x) * sr.u32Width / dr.u32Width);
    }
    for (uint32_t y = 0; y < dr.u32Height; ++y) {
        const uint64_t dy = static_cast<uint64_t>(dr.s32Y) + y;
        const uint64_t sy = static_cast<uint64_t>(sr.s32Y) + static_cast<uint64_t>(y) * sr.u32Height / dr.u32Height;
        uint8_t* drow = dp + dy * d.u32Stride + static_cast<uint64_t>(dr.s32X) * 4;
        // Unlike the destination row this one starts at column 0 of the surface, because the
        // entries of columns already include the left edge of the source rectangle.
        const uint8_t* srow = sp + sy * s.u32Stride;
        for (uint32_t x = 0; x < dr.u32Width; ++x) {
            memcpy(drow + static_cast<size_t>(x) * 4, srow + static_cast<size_t>(columns[x]) * 4, 4);
        }
    }
    ++S().blits;
    return true;
}

// Runs the queued operations at once, inside the call; wait and timeout are only recorded. An
// operation whose memory is not found does not stop the later ones, but the call then answers
// kGfxNoMemory.
int32_t GfxEnd(const QV_DEVHAL_GFX2D_S*, uint32_t job, bool wait, uint32_t timeout) {
    REC("gfx2d_end", job, {wait, timeout});
    Guard g(S().lock);
    auto it = S().jobs.find(job);
    if (it == S().jobs.end()) return -1;
    int32_t answer = 0;
    for (size_t i = 0; i < it->second.ops.size(); ++i) {
        const QV_GFX2D_OP_S& op = it->second.ops[i];
        Gfx2dOpRecord& r = S().gfxOps[it->second.records[i]];
        // Other kinds of operation count as done without touching pixels, so they neither need
        // resolvable memory nor raise BlitCount.
        if (op.eType != QV_GFX2D_OP_SCALE_BLIT) {
            r.state = Gfx2dOpState::Done;
        } else if (Blit(op)) {
            r.state = Gfx2dOpState::Done;
        } else {
            r.state = Gfx2dOpState::Unresolved;
            answer = kGfxNoMemory;
        }
    }
    // The job outlives its run. Clearing the queue keeps a second end from repeating the work, and
    // GfxRelease is still needed to drop the job.
    it->second.ops.clear();
    it->second.records.clear();
    return answer;
}
int32_t GfxRelease(const QV_DEVHAL_GFX2D_S*, uint32_t job) {
    REC("gfx2d_release", job);
    Guard g(S().lock);
    return S().jobs.erase(job) != 0 ? 0 : -1;
}

// Fills the tables with the operations of this library. Each table is zeroed first, so slots
// without an operation here read as null, and slots emptied by RemoveOp are filled again.
void FillTables(DevState& s) {
    s.sys = QV_DEVHAL_SYSTEM_S{};
    s.sys.system_init = SysInit;
    s.sys.system_term = SysTerm;
    s.sys.system_evt_config = SysEvtConfig;
    s.av = QV_DEVHAL_AV_S{};
    s.av.av_init = AvInit;
    s.av.av_term = AvTerm;
    s.av.av_get_status = AvGetStatus;
    s.av.av_get_config = AvGetConfig;
    s.av.av_set_config = AvSetConfig;
    s.av.av_register_audiolib = AvRegisterAudiolib;
    s.av.av_invoke = AvInvoke;
    // AV players (media device HAL)
    s.av.av_create = AvCreate;
    s.av.av_destroy = AvDestroy;
    s.av.av_evt_config = AvEvtConfig;
    s.av.av_start_video = AvStartVideo;
    s.av.av_stop_video = AvStopVideo;
    s.av.av_start_audio = AvStartAudio;
    s.av.av_stop_audio = AvStopAudio;
    s.av.av_pause = AvPause;
    s.av.av_resume = AvResume;
    s.av.av_start = AvStart;
    s.av.av_stop = AvStop;
    s.av.av_reset = AvReset;
    s.av.av_set_buf_mode = AvSetBufMode;
    s.av.av_set_metadata_info = AvSetMetadata;
    s.av.av_inject_get_freebuf = AvGetFreebuf;
    s.av.av_inject_write_complete = AvWriteComplete;
    s.av.av_inject_es = AvInjectEs;
    s.av.av_injecter_open = AvInjecterOpen;
    s.av.av_injecter_attach = AvInjecterAttach;
    s.av.av_injecter_detach = AvInjecterDetach;
    s.av.av_injecter_close = AvInjecterClose;
    s.av.av_format_change = AvFormatChange;
    s.av.av_set_attr = AvSetAttr;
    s.av.av_acquire_user_buf = AvAcquireUserBuf;
    s.av.av_release_user_buf = AvReleaseUserBuf;
    s.av.av_acquire_frame = AvAcquireFrame;
    s.av.av_release_frame = AvReleaseFrame;
    s.av.av_sync_frame = AvSyncFrame;
    s.vout = QV_DEVHAL_VOUT_S{};
    s.vout.vout_init = VoInit;
    s.vout.vout_term = VoTerm;
    s.vout.vout_open_channel = VoOpenChannel;
    s.vout.vout_close_channel = VoCloseChannel;
    s.vout.vout_get_capability = VoGetCapability;
    s.vout.vout_window_set = VoWindowSet;
    s.vout.vout_window_get = VoWindowGet;
    s.vout.vout_window_set_input_rect = VoSetInput;
    s.vout.vout_window_get_input_rect = VoGetInput;
    s.vout.vout_window_set_output_rect = VoSetOutput;
    s.vout.vout_window_get_output_rect = VoGetOutput;
    s.vout.vout_window_set_video_rect = VoSetVideo;
    s.vout.vout_window_get_video_rect = VoGetVideo;
    s.vout.vout_window_mute = VoMute;
    s.vout.vout_window_unmute = VoUnmute;
    s.vout.vout_window_freeze = VoFreeze;
    s.vout.vout_window_unfreeze = VoUnfreeze;
    s.vout.vout_window_set_zorder = VoZorder;
    s.vout.vout_window_reset = VoReset;
    s.vout.vout_window_get_hdr_type = VoHdr;
    s.vout.vout_invoke = VoInvoke;
    s.vout.vout_window_create = VoWinCreate;          // windows (media device HAL)
    s.vout.vout_window_destroy = VoWinDestroy;
    s.vout.vout_window_attach_input = VoWinAttach;
    s.vout.vout_window_detach_input = VoWinDetach;
    s.vout.vout_display_get = VoDisplayGet;
    s.vout.vout_display_set = VoDisplaySet;
    s.vout.vout_window_close_hdr_path = VoCloseHdr;
    s.vout.vout_window_get_status = VoWinStatus;
    s.vout.vout_window_freeze_ex = VoFreezeEx;
    s.vout.vout_window_get_playinfo = VoPlayinfo;
    s.aout = QV_DEVHAL_AOUT_S{};
    s.aout.aout_init = AoInit;
    s.aout.aout_term = AoTerm;
    s.aout.aout_open = AoOpen;
    s.aout.aout_close = AoClose;
    s.aout.track_set_mute = TrSetMute;
    s.aout.track_get_mute = TrGetMute;
    s.aout.track_set_channel_mode = TrSetChannel;
    s.aout.track_get_channel_mode = TrGetChannel;
    s.aout.track_set_weight = TrSetWeight;
    s.aout.track_get_weight = TrGetWeight;
    s.aout.track_create = TrCreate;                   // tracks (media device HAL)
    s.aout.track_destroy = TrDestroy;
    s.aout.track_attach_input = TrAttach;
    s.aout.track_detach_input = TrDetach;
    s.aout.aout_get_capability = AoGetCap;
    s.aout.aout_invoke = AoInvoke;
    s.aout.track_get_default_attr = TrDefaultAttr;
    s.aout.aout_set_volume = AoSetVolume;
    s.aout.aout_get_volume = AoGetVolume;
    s.aout.track_start = TrStart;
    s.aout.track_stop = TrStop;
    s.aout.track_pause = TrPause;
    s.aout.track_flush = TrFlush;
    s.aout.track_get_latency = TrLatency;
    s.aout.track_get_buf_avail = TrBufAvail;
    s.aout.track_write = TrWrite;
    s.aout.track_set_params = TrSetParams;
    s.dmx = QV_DEVHAL_DEMUX_S{};
    s.dmx.dmx_init = DmxInit;
    s.dmx.dmx_term = DmxTerm;                          // demultiplexer (media device HAL)
    s.dmx.dmx_set_source_params = DmxSetSource;
    s.dmx.dmx_get_source_params = DmxGetSource;
    s.dmx.dmx_disconnect = DmxDisconnect;
    s.dmx.dmx_channel_open = DmxChannelOpen;
    s.dmx.dmx_channel_close = DmxChannelClose;
    s.dmx.dmx_channel_set_pid = DmxSetPid;
    s.dmx.dmx_channel_enable = DmxChEnable;
    s.dmx.dmx_channel_disable = DmxChDisable;
    s.dmx.dmx_tsbuffer_create = DmxTsCreate;
    s.dmx.dmx_tsbuffer_get_ex = DmxTsGetEx;
    s.dmx.dmx_tsbuffer_put = DmxTsPut;
    s.dmx.dmx_tsbuffer_destroy = DmxTsDestroy;
    s.dmx.dmx_channel_get_buf = DmxGetBuf;
    s.dmx.dmx_channel_release_buf = DmxReleaseBuf;
    s.dmx.dmx_channel_add_filter = DmxAddFilter;
    s.dmx.dmx_channel_set_filter = DmxSetFilter;
    s.dmx.dmx_channel_destroy_filter = DmxDestroyFilter;
    s.dmx.dmx_channel_enable_filter = DmxEnableFilter;
    s.dmx.dmx_channel_disable_filter = DmxDisableFilter;
    s.dmx.dmx_avfilter_acquire_esframe = DmxAcquireFrame;
    s.dmx.dmx_avfilter_release_esframe = DmxReleaseFrame;
    s.mem = QV_DEVHAL_MEM_S{};
    s.mem.mem_get_interface_mode = MemMode;
    s.mem.mem_alloc = MemAlloc;
    s.mem.mem_free = MemFree;
    s.mem.mem_get_phy_addr = MemPhy;
    s.mem.mem_map = MemMap;
    s.mem.mem_unmap = MemUnmap;
    s.gfx = QV_DEVHAL_GFX2D_S{};
    s.gfx.gfx2d_open = GfxOpen;
    s.gfx.gfx2d_close = GfxClose;
    s.gfx.gfx2d_create = GfxCreate;
    s.gfx.gfx2d_add_list = GfxAddList;
    s.gfx.gfx2d_cancel = GfxCancel;
    s.gfx.gfx2d_end = GfxEnd;
    s.gfx.gfx2d_release = GfxRelease;
}

// Brings the library back to its starting state. Jobs of the event threads take the state lock, so
// the threads are moved out under the lock but stopped without it; stopping them with the lock
// held could wait forever for a job that needs it.
void ResetDev() {
    std::unique_ptr<detail::Dispatcher> t;
    std::unique_ptr<detail::Dispatcher> avt;
    {
        Guard g(S().lock);
        t = std::move(S().sysThread);
        avt = std::move(S().avThread);
    }
    if (t) t->Stop();
    if (avt) avt->Stop();
    Guard g(S().lock);
    DevState& s = S();
    for (bool& a : s.absent) a = false;
    // Rewrites the tables where they are, so pointers a caller fetched before the reset stay
    // valid.
    FillTables(s);
    s.cap = QV_VOUT_CAPABILITY_S{};
    s.cap.u32Flags = 0x1;
    s.cap.u32Capability1 = 0x11;
    s.cap.u32Capability8 = 0x88;
    s.channel = -1;
    // Numbering starts over, so the same sequence of calls yields the same handles after each
    // reset.
    s.nextHandle = 0x100;
    s.aoutHandles[0] = s.aoutHandles[1] = -1;
    s.windows.clear();
    s.rects.clear();
    s.hdr.clear();
    s.avAttr.clear();
    s.avStatus.clear();
    s.tracks.clear();
    s.memMode = 0;
    s.sysRegs.clear();
    s.memBufs.clear();
    s.nextMem = 1;
    s.nextPhy = 0x10000000;
    // Also forgets the blocks added with RegisterAddress. The entries for media memory point into
    // memBufs, which was cleared just above, so the two have to be emptied under the same lock.
    s.addresses.clear();
    s.jobs.clear();
    s.nextJob = 1;
    s.gfxOpens = 0;
    s.blits = 0;
    s.memAllocs = 0;
    s.memFrees = 0;
    s.memFreedMapped = 0;
    s.gfxOps.clear();
    s.nextAv = 0x1000;                                // AV players (media device HAL)
    s.nextInjecter = 0x2000;
    s.nextTrack = 0x3000;
    s.nextWindow = 0x4000;
    s.avLive.clear();
    s.avEvtRegs.clear();
    s.avCodec.clear();
    s.avFrames.clear();
    s.volumes.clear();
    s.displays.clear();
    s.nextChannel = 0x5000;                           // demultiplexer (media device HAL)
    s.nextTsBuf = 0x6000;
    s.nextFilter = 0x7000;
    s.packets.clear();
    s.heldPackets.clear();
    // These mappings have to be released by hand before the map is cleared. Queued and held
    // packets and frames release theirs through the destructor of LowBlock.
    for (auto& [h, t] : s.tsBufs) LowRelease(t.memory, t.capacity);
    s.tsBufs.clear();
    s.esFrames.clear();
    s.heldFrames.clear();
    s.sourceParams.clear();
    s.filters.clear();
}

// Its initialiser is what counts, not its value: it runs while the library is loaded, fills the
// tables before a getter hands them out and signs ResetDev up for later resets.
const bool kRegistered = [] {
    ResetDev();
    detail::RegisterReset(40, ResetDev);
    return true;
}();

// Views a table as an array of pointers, which holds as long as a table consists of nothing but
// pointer-sized slots. The caller holds the state lock.
void** Slots(DevTable t, size_t* count) {
    DevState& s = S();
    switch (t) {
        case DevTable::System: *count = sizeof(s.sys) / sizeof(void*); return reinterpret_cast<void**>(&s.sys);
        case DevTable::Vout: *count = sizeof(s.vout) / sizeof(void*); return reinterpret_cast<void**>(&s.vout);
        case DevTable::Aout: *count = sizeof(s.aout) / sizeof(void*); return reinterpret_cast<void**>(&s.aout);
        case DevTable::Av: *count = sizeof(s.av) / sizeof(void*); return reinterpret_cast<void**>(&s.av);
        case DevTable::Demux: *count = sizeof(s.dmx) / sizeof(void*); return reinterpret_cast<void**>(&s.dmx);
        case DevTable::Mem: *count = sizeof(s.mem) / sizeof(void*); return reinterpret_cast<void**>(&s.mem);
        case DevTable::Gfx2d: *count = sizeof(s.gfx) / sizeof(void*); return reinterpret_cast<void**>(&s.gfx);
    }
    *count = 0;
    return nullptr;
}

// Common part of the exported getters. The call is recorded even when the table is absent. The
// table has to be passed by reference to the member of the state, since its address is what the
// caller keeps.
template <typename T>
const T* Get(const char* fn, DevTable t, const T& table) {
    Rec(fn, 0);
    Guard g(S().lock);
    return S().absent[static_cast<int>(t)] ? nullptr : &table;
}

}  // namespace

// Affects getter calls made from now on; a table pointer that was fetched earlier goes on working.
void SetTableAbsent(DevTable table, bool absent) {
    Guard g(S().lock);
    S().absent[static_cast<int>(table)] = absent;
}

// Empties one slot, counted in pointers from the start of the table: position 7 of the AV table is
// av_get_status. Callers that already hold the table see the change too, and it lasts until a
// reset. A position past the end is ignored.
void RemoveOp(DevTable table, size_t position) {
    Guard g(S().lock);
    size_t count = 0;
    void** slots = Slots(table, &count);
    if (position < count) slots[position] = nullptr;
}

void SetVoutCapability(const QV_VOUT_CAPABILITY_S& cap) {
    Guard g(S().lock);
    S().cap = cap;
}

int32_t VoutChannel() {
    Guard g(S().lock);
    return S().channel;
}

std::array<int32_t, 2> AoutHandles() {
    Guard g(S().lock);
    return {S().aoutHandles[0], S().aoutHandles[1]};
}

void SetWindowAttr(uint32_t window, const QV_VOUT_WINDOW_ATTR_S& attr) {
    Guard g(S().lock);
    S().windows[window] = attr;
}

QV_VOUT_WINDOW_ATTR_S WindowAttr(uint32_t window) {
    Guard g(S().lock);
    return S().windows[window];
}

// The kind is 0 for input, 1 for output and 2 for video, and the values are x, y, width and
// height, as in SetRect.
std::array<int32_t, 4> WindowRect(uint32_t window, int which) {
    Guard g(S().lock);
    return S().rects[{window, which}];
}

void SetWindowRect(uint32_t window, int which, const std::array<int32_t, 4>& rect) {
    Guard g(S().lock);
    S().rects[{window, which}] = rect;
}

void SetHdrType(uint32_t window, uint32_t type) {
    Guard g(S().lock);
    S().hdr[window] = type;
}

void SetAvAttr(uint32_t hAv, const QV_AV_ATTR_S& attr) {
    Guard g(S().lock);
    S().avAttr[hAv] = attr;
}

QV_AV_ATTR_S AvAttr(uint32_t hAv) {
    Guard g(S().lock);
    return S().avAttr[hAv];
}

void SetAvStatus(uint32_t hAv, const QV_AV_STATUS_S& status) {
    Guard g(S().lock);
    S().avStatus[hAv] = status;
}

TrackState Track(uint32_t hTrack) {
    Guard g(S().lock);
    return S().tracks[hTrack];
}

void SetTrack(uint32_t hTrack, const TrackState& state) {
    Guard g(S().lock);
    S().tracks[hTrack] = state;
}

void SetMemInterfaceMode(int32_t mode) {
    Guard g(S().lock);
    S().memMode = mode;
}

void FireSystemEvent(uint32_t event, uint32_t param, Delivery delivery) {
    if (delivery == Delivery::Never) return;
    // Registrations are looked up when the event is delivered, not when it is fired, so a listener
    // removed before an asynchronous delivery is not called. They are copied out so that the
    // callbacks run without the lock and may change registrations themselves.
    auto run = [event, param] {
        std::vector<SysReg> regs;
        {
            Guard g(S().lock);
            for (const SysReg& r : S().sysRegs) {
                if (r.event == event) regs.push_back(r);
            }
        }
        for (const SysReg& r : regs) {
            if (r.cb != nullptr) r.cb(r.user, event, param);
        }
    };
    if (delivery == Delivery::InCall) {
        run();
        return;
    }
    detail::Dispatcher* t;
    {
        Guard g(S().lock);
        // The thread is started by the first asynchronous event and kept for the later ones, so
        // those arrive in the order in which they were posted.
        if (!S().sysThread) S().sysThread = std::make_unique<detail::Dispatcher>("qv_sys_evt");
        t = S().sysThread.get();
    }
    t->Post(run);
}

// Calls the user's callbacks on the calling thread whatever events they were registered for, which
// can deliver an event the user did not ask for. A user with two registrations is called twice.
void FireSystemEventFor(void* user, uint32_t event, uint32_t param) {
    std::vector<SysReg> regs;
    {
        Guard g(S().lock);
        for (const SysReg& r : S().sysRegs) {
            if (r.user == user) regs.push_back(r);
        }
    }
    for (const SysReg& r : regs) {
        if (r.cb != nullptr) r.cb(r.user, event, param);
    }
}

size_t SystemEventRegistrations(uint32_t event) {
    Guard g(S().lock);
    size_t n = 0;
    for (const SysReg& r : S().sysRegs) n += r.event == event ? 1 : 0;
    return n;
}

// When no asynchronous event has been fired there is no thread and the answer is true at once. The
// wait happens outside the lock because the pending jobs need it.
bool SystemWaitIdle(int timeoutMs) {
    detail::Dispatcher* t;
    {
        Guard g(S().lock);
        t = S().sysThread.get();
    }
    return t == nullptr || t->WaitIdle(timeoutMs);
}

// The memory stays the caller's and has to outlive its use by the 2-D engine, until a reset or
// until the same address is registered again.
void RegisterAddress(uint32_t address, void* memory, size_t size) {
    Guard g(S().lock);
    S().addresses[address] = {memory, size};
}

// The number of live buffers, not their bytes; MemCount answers the bytes as well.
size_t MemAllocated() {
    Guard g(S().lock);
    return S().memBufs.size();
}

size_t BlitCount() {
    Guard g(S().lock);
    return S().blits;
}

MemCounts MemCount() {
    Guard g(S().lock);
    MemCounts c;
    c.allocs = S().memAllocs;
    c.frees = S().memFrees;
    c.freedMapped = S().memFreedMapped;
    c.live = S().memBufs.size();
    for (const auto& [h, b] : S().memBufs) c.liveBytes += b.data.size();
    return c;
}

// A copy of the log, so later operations do not change what the caller is looking at.
std::vector<Gfx2dOpRecord> Gfx2dOps() {
    Guard g(S().lock);
    return S().gfxOps;
}

size_t Gfx2dLiveJobs() {
    Guard g(S().lock);
    return S().jobs.size();
}

uint32_t Gfx2dOpenCount() {
    Guard g(S().lock);
    return S().gfxOpens;
}

// ---- AV players (media device HAL)
void FireAvEvent(uint32_t hAv, uint32_t event, std::vector<uint8_t> data, Delivery delivery) {
    if (delivery == Delivery::Never) return;
    // Captures its own copy of the data, since an asynchronous delivery happens after the caller
    // has returned. The callback is looked up at delivery, so an event for a handle destroyed in
    // the meantime is dropped.
    auto run = [hAv, event, data] {
        QV_AV_EVT_CALLBACK_FN cb = nullptr;
        {
            Guard g(S().lock);
            auto it = S().avEvtRegs.find({hAv, event});
            if (it != S().avEvtRegs.end()) cb = it->second;
        }
        if (cb == nullptr) return;
        // The SDK's event records are never shorter than the largest payload it announces.
        std::vector<uint8_t> record(data);
        // Short payloads are filled up with zeros and longer ones are not cut, so a callback that
        // reads a whole frame record stays inside the buffer.
        if (record.size() < sizeof(QV_AV_FRAME_INFO_S)) record.resize(sizeof(QV_AV_FRAME_INFO_S), 0);
        cb(hAv, event, record.data());
    };
    if (delivery == Delivery::InCall) {
        run();
        return;
    }
    detail::Dispatcher* t;
    {
        Guard g(S().lock);
        if (!S().avThread) S().avThread = std::make_unique<detail::Dispatcher>("qv_av_evt");
        t = S().avThread.get();
    }
    t->Post(run);
}

// As with the system events, true at once when no thread was ever needed. It covers only the AV
// event thread.
bool AvWaitIdle(int timeoutMs) {
    detail::Dispatcher* t;
    {
        Guard g(S().lock);
        t = S().avThread.get();
    }
    return t == nullptr || t->WaitIdle(timeoutMs);
}

bool AvEventRegistered(uint32_t hAv, uint32_t event) {
    Guard g(S().lock);
    return S().avEvtRegs.count({hAv, event}) != 0;
}

// The buffers copied by the last AvSetConfig for this handle; four empty ones when there was none.
std::array<std::vector<uint8_t>, 4> AvCodecBuffers(uint32_t hAv) {
    Guard g(S().lock);
    return S().avCodec[hAv];
}

void SetAvFrame(uint32_t hAv, const QV_AV_FRAME_INFO_S& frame) {
    Guard g(S().lock);
    S().avFrames[hAv] = frame;
}

size_t AvLiveHandles() {
    Guard g(S().lock);
    return S().avLive.size();
}
// ---- end of AV players

// ---- demultiplexer (media device HAL)
void QueuePackets(uint32_t channel, const std::vector<std::vector<uint8_t>>& payloads) {
    Guard g(S().lock);
    // Each payload is copied into a low mapping of its own, so the caller's vectors may go away at
    // once. An empty payload still queues a packet, with length 0.
    for (const auto& p : payloads) S().packets[channel].emplace_back(p);
}

size_t HeldPackets(uint32_t channel) {
    Guard g(S().lock);
    return S().heldPackets[channel].size();
}

void QueueEsFrame(uint32_t avFilter, const std::vector<uint8_t>& payload, const QV_DMX_ESFRAME_S& info) {
    Guard g(S().lock);
    S().esFrames[avFilter].push_back(DmxFrame{LowBlock(payload), info});
}

// Queues the caller's own bytes without copying them. They have to lie below 4 GiB, as only a
// 32-bit address is handed on, and to stay valid until the frame is released. Releasing it does
// not unmap them.
void QueueEsFrameAt(uint32_t avFilter, const void* payload, uint32_t length, const QV_DMX_ESFRAME_S& info) {
    Guard g(S().lock);
    S().esFrames[avFilter].push_back(DmxFrame{LowBlock(payload, length), info});
}

size_t HeldEsFrames(uint32_t avFilter) {
    Guard g(S().lock);
    return S().heldFrames[avFilter].size();
}

// Takes effect from the next get of this buffer; 0 goes back to answering the length asked for.
void SetTsBufferAnswerLength(uint32_t tsBuf, uint32_t length) {
    Guard g(S().lock);
    S().tsBufs[tsBuf].answerLength = length;
}

std::vector<uint8_t> TsBufferPut(uint32_t tsBuf) {
    Guard g(S().lock);
    return S().tsBufs[tsBuf].put;
}

// Reads the buffer as it is now, cut to its capacity, whereas TsBufferPut returns the copy made at
// the last put.
std::vector<uint8_t> TsBufferContent(uint32_t tsBuf, size_t length) {
    Guard g(S().lock);
    DevState::TsBuf& t = S().tsBufs[tsBuf];
    return Take(static_cast<const uint8_t*>(t.memory), static_cast<uint32_t>(std::min<size_t>(length, t.capacity)));
}
// ---- end of demultiplexer

}  // namespace lqfake

using namespace lqfake;

extern "C" {

// Entry points of the library. C linkage keeps their names plain, so they can be looked up by
// name, and each is recorded under its own name. A table has the same address on every call,
// unless it is set absent and null is answered.
const QV_DEVHAL_SYSTEM_S* getSystemDevice(void) { return Get("getSystemDevice", DevTable::System, S().sys); }
const QV_DEVHAL_VOUT_S* getVoutDevice(void) { return Get("getVoutDevice", DevTable::Vout, S().vout); }
const QV_DEVHAL_AOUT_S* getAOutDevice(void) { return Get("getAOutDevice", DevTable::Aout, S().aout); }
const QV_DEVHAL_AV_S* getAVDevice(void) { return Get("getAVDevice", DevTable::Av, S().av); }
const QV_DEVHAL_DEMUX_S* getDemuxDevice(void) { return Get("getDemuxDevice", DevTable::Demux, S().dmx); }
const QV_DEVHAL_MEM_S* getMemDevice(void) { return Get("getMemDevice", DevTable::Mem, S().mem); }
const QV_DEVHAL_GFX2D_S* getGfx2dDevice(void) { return Get("getGfx2dDevice", DevTable::Gfx2d, S().gfx); }

}  // extern "C"

// The slots the callers reach by position.
#define QV_SLOT(T, m, n) static_assert(offsetof(T, m) == (n) * sizeof(void*), #m)
// Callers that index a table by position rely on this layout, so a member added or moved in the
// header stops the build here. Slot 7, for example, lies at byte 56 with 8-byte pointers and at
// byte 28 with 4-byte ones.
QV_SLOT(QV_DEVHAL_AV_S, av_get_status, 7);
QV_SLOT(QV_DEVHAL_AV_S, av_get_config, 8);
QV_SLOT(QV_DEVHAL_AV_S, av_set_config, 9);
QV_SLOT(QV_DEVHAL_AV_S, av_register_audiolib, 57);
QV_SLOT(QV_DEVHAL_AV_S, av_invoke, 58);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_open_channel, 3);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_close_channel, 4);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_get_capability, 6);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_set, 30);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_get, 32);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_set_input_rect, 34);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_set_output_rect, 36);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_set_video_rect, 38);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_get_video_rect, 39);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_freeze, 41);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_unfreeze, 42);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_mute, 46);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_unmute, 47);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_set_zorder, 53);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_reset, 57);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_get_hdr_type, 60);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_invoke, 69);
QV_SLOT(QV_DEVHAL_AOUT_S, aout_open, 3);
QV_SLOT(QV_DEVHAL_AOUT_S, aout_close, 4);
QV_SLOT(QV_DEVHAL_AOUT_S, track_set_mute, 30);
QV_SLOT(QV_DEVHAL_AOUT_S, track_get_weight, 35);
QV_SLOT(QV_DEVHAL_MEM_S, mem_get_interface_mode, 0);
QV_SLOT(QV_DEVHAL_AV_S, av_create, 2);
QV_SLOT(QV_DEVHAL_AV_S, av_sync_frame, 31);
QV_SLOT(QV_DEVHAL_AV_S, av_release_user_buf, 32);
QV_SLOT(QV_DEVHAL_AOUT_S, track_create, 5);
QV_SLOT(QV_DEVHAL_AOUT_S, track_detach_input, 8);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_create, 7);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_detach_input, 10);
QV_SLOT(QV_DEVHAL_AOUT_S, aout_invoke, 10);
QV_SLOT(QV_DEVHAL_AOUT_S, track_set_params, 21);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_close_hdr_path, 13);
QV_SLOT(QV_DEVHAL_VOUT_S, vout_window_get_playinfo, 16);
QV_SLOT(QV_DEVHAL_DEMUX_S, dmx_term, 1);
QV_SLOT(QV_DEVHAL_DEMUX_S, dmx_avfilter_release_esframe, 22);
