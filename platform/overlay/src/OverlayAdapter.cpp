// Overlay adapter stand-in: records every call, answers scripted results, hands out real pipe
// descriptors as release fences.
#include "OverlayAdapter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "lqfake/standin.h"
#include "overlayfake.h"

namespace {
// One pipe acting as a release fence. The read end belongs to the caller of QueueBuffer, so its
// number is kept for reporting and not closed here; the write end is owned by gFenceList.
struct Fence {
    int handedOut;  // the read end's number when it was handed out
    int writeEnd;
};
// Guards the counters, the fence switch and gFenceList; clearFences expects it to be held. Enter
// is called without it, so code run from there can take this non-recursive mutex.
std::mutex gLock;
// Atomic because the mId initialiser takes a number before gLock is held. A failed construction
// uses a number up too, and a reset does not restart the count.
std::atomic<uint32_t> gNextId{1};
int gLive = 0;
int gFailConstruction = 0;
bool gFences = false;
std::vector<Fence> gFenceList;

void clearFences() {
    for (auto& f : gFenceList) close(f.writeEnd);
    gFenceList.clear();
}

const bool gRegistered = [] {
    lqfake::detail::RegisterReset(50, [] {
        std::lock_guard<std::mutex> g(gLock);
        // gLive stays as it is: adapters that outlive the reset still decrement it in their
        // destructors, and zeroing it would drive it negative.
        gFailConstruction = 0;
        gFences = false;
        clearFences();
    });
    return true;
}();

// Every reader of the pipe is gone once its write end reports an error.
bool readersGone(int writeEnd) {
    // A live reader also makes poll return 1, through POLLOUT on the empty pipe, so only POLLERR
    // tells the cases apart. POLLERR is reported without being requested, and the zero timeout
    // keeps the check from blocking.
    pollfd p{writeEnd, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

int64_t addr(const void* p) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)); }

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;
}  // namespace

OverlayAdapter::OverlayAdapter() : mId(gNextId++) {
    {
        std::lock_guard<std::mutex> g(gLock);
        // Throws before gLive is raised, since no destructor runs for a failed construction. Enter
        // is not reached either, so the attempt leaves no call record.
        if (gFailConstruction > 0) {
            --gFailConstruction;
            throw std::bad_alloc();
        }
        ++gLive;
    }
    Enter(MakeCall("OverlayAdapter::OverlayAdapter", mId));
}

OverlayAdapter::~OverlayAdapter() {
    Enter(MakeCall("OverlayAdapter::~OverlayAdapter", mId));
    std::lock_guard<std::mutex> g(gLock);
    --gLive;
}

int32_t OverlayAdapter::PrepareOverlayLayer(const LayerInfo& info) {
    if (auto r = Enter(MakeCall("OverlayAdapter::PrepareOverlayLayer", mId,
                                {info.flag ? 1 : 0, info.layerId, info.layerAttr, addr(info.buffer)})))
        return *r;
    return 0;
}

int32_t OverlayAdapter::QueueBuffer(const native_handle* buffer, int& fence) {
    // A scripted result ends the call here, before a pipe is made, and leaves `fence` untouched.
    if (auto r = Enter(MakeCall("OverlayAdapter::QueueBuffer", mId, {addr(buffer)}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    if (gFences) {
        int fds[2];
        // Close-on-exec keeps a started program from inheriting a copy, which would make the fence
        // look open.
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
        gFenceList.push_back({fds[0], fds[1]});
        fence = fds[0];
    }
    return 0;
}

int32_t OverlayAdapter::SetPosition(const OverlayRect& r) {
    if (auto v = Enter(MakeCall("OverlayAdapter::SetPosition", mId, {r.left, r.top, r.right, r.bottom})))
        return *v;
    return 0;
}

int32_t OverlayAdapter::SetCrop(const OverlayRect& r) {
    if (auto v = Enter(MakeCall("OverlayAdapter::SetCrop", mId, {r.left, r.top, r.right, r.bottom})))
        return *v;
    return 0;
}

int32_t OverlayAdapter::SetTransform(uint32_t transform) {
    if (auto v = Enter(MakeCall("OverlayAdapter::SetTransform", mId, {transform}))) return *v;
    return 0;
}

int overlayfake::LiveAdapters() {
    std::lock_guard<std::mutex> g(gLock);
    return gLive;
}
void overlayfake::FailConstruction(int count) {
    std::lock_guard<std::mutex> g(gLock);
    gFailConstruction = count;
}
void overlayfake::SetReleaseFences(bool on) {
    std::lock_guard<std::mutex> g(gLock);
    gFences = on;
}
std::vector<int> overlayfake::FencesHandedOut() {
    std::lock_guard<std::mutex> g(gLock);
    std::vector<int> out;
    for (auto& f : gFenceList) out.push_back(f.handedOut);
    return out;
}
int overlayfake::FencesClosed() {
    std::lock_guard<std::mutex> g(gLock);
    int n = 0;
    for (auto& f : gFenceList) n += readersGone(f.writeEnd) ? 1 : 0;
    return n;
}
int overlayfake::FencesOpen() {
    std::lock_guard<std::mutex> g(gLock);
    int n = 0;
    for (auto& f : gFenceList) n += readersGone(f.writeEnd) ? 0 : 1;
    return n;
}
