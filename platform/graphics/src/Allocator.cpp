/*
 * Backs each buffer with its own memfd and describes it in a native handle laid out as
 * private_handle_t. Stride is derived from the width, size from the stride, and both go into that
 * record; a live count follows allocation and release. The other half serves tests: fences are
 * eventfds that poll as readable once signalled, and one mutex guards both the replaceable wait
 * function and the list of scripted lock failures.
 */
#include <yqgfx/allocator.h>
#include <yqgfx/testing.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace yqgfx {

namespace {
std::atomic<int> gNextId{1};
std::atomic<size_t> gLive{0};
}  // namespace

// Unlisted formats count as four bytes. A further 4:2:0 format has to be added both here and in
// BufferSize, which adds the half plane.
size_t BytesPerPixel(int32_t format) {
    switch (format) {
        case 3: return 3;           // RGB_888
        case 4: return 2;           // RGB_565
        case 0x10: case 0x14: return 2;  // YCbCr 4:2:2
        case 0x11: case 0x23: case 0x32315659: return 1;  // 4:2:0 (plus half a plane)
        default: return 4;
    }
}

size_t BufferSize(int32_t format, uint32_t stride, uint32_t height) {
    size_t plane = static_cast<size_t>(stride) * height * BytesPerPixel(format);
    // Format 0x23 at 320 x 180 gives 57600 bytes plus 28800, so 86400.
    if (format == 0x11 || format == 0x23 || format == 0x32315659) plane += plane / 2;
    // A zero dimension still gets memory, because mmap rejects a zero length.
    return plane == 0 ? 4096 : plane;
}

// Rounds up to a multiple of 16: 320 stays 320, 321 becomes 336.
uint32_t StrideFor(uint32_t width) { return (width + 15u) & ~15u; }

native_handle_t* AllocateHandle(uint32_t width, uint32_t height, int32_t format, uint64_t usage) {
    // The cap keeps the size within the record's int field: 16384 x 16384 at four bytes is
    // 1073741824.
    if (width > 16384 || height > 16384) return nullptr;
    uint32_t stride = StrideFor(width);
    size_t size = BufferSize(format, stride, height);
    int fd = memfd_create("yqgfx-buffer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return nullptr;
    }
    native_handle_t* h = native_handle_create(YQ_GRALLOC_NUM_FDS, YQ_GRALLOC_NUM_INTS);
    if (h == nullptr) {
        close(fd);
        return nullptr;
    }
    private_handle_t* p = reinterpret_cast<private_handle_t*>(h);
    int id = gNextId++;
    p->fd = fd;
    p->size = static_cast<int>(size);
    p->magic = YQ_GRALLOC_MAGIC;
    p->flags = 0;
    p->usage = static_cast<int>(usage & 0xffffffffu);
    p->width = static_cast<int>(width);
    p->height = static_cast<int>(height);
    p->stride = static_cast<int>(stride);
    p->byte_stride = static_cast<int>(stride * BytesPerPixel(format));
    p->offset = 0;
    p->phy_addr = static_cast<int>(0x20000000u + static_cast<uint32_t>(id) * 0x10000u);
    p->format = format;
    p->buffer_id = id;
    ++gLive;
    return h;
}

void FreeHandle(native_handle_t* handle) {
    if (handle == nullptr) return;
    // Close must precede delete, since the descriptor is stored in the block that delete frees.
    native_handle_close(handle);
    native_handle_delete(handle);
    --gLive;
}

size_t LiveAllocations() { return gLive.load(); }

// ---------------------------------------------------------------- fences and test seams

namespace {
std::mutex gSeamLock;
FenceWaitFn gFenceWait;

struct LockFailure {
    int32_t status;
    int times;
    int skip;
};
std::vector<LockFailure> gLockFailures;
}  // namespace

static int PollFence(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -errno;
    if (r == 0) return 0;
    // poll also returns a positive count for a bad descriptor, so a closed one is caught here
    // through POLLNVAL.
    if (p.revents & (POLLERR | POLLNVAL)) return -EINVAL;
    return 1;
}

void SetFenceWaitForTest(FenceWaitFn fn) {
    std::lock_guard<std::mutex> g(gSeamLock);
    gFenceWait = std::move(fn);
}

int PollFenceNow(int fd, int) { return PollFence(fd, 0); }

int WaitFenceFd(int fd, int timeoutMs) {
    FenceWaitFn fn;
    {
        std::lock_guard<std::mutex> g(gSeamLock);
        // Copied so that the wait runs without the mutex and a blocking one does not stall the
        // other seams.
        fn = gFenceWait;
    }
    return fn ? fn(fd, timeoutMs) : PollFence(fd, timeoutMs);
}

int MakeFenceFd(bool signalled) { return eventfd(signalled ? 1 : 0, EFD_CLOEXEC); }

void SignalFence(int fd) {
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof(one));
    (void)n;
}

void FailLocks(int32_t status, int times, int skip) {
    std::lock_guard<std::mutex> g(gSeamLock);
    gLockFailures.push_back({status, times, skip});
}

void ClearLockFailures() {
    std::lock_guard<std::mutex> g(gSeamLock);
    gLockFailures.clear();
}

// 0 when the lock may go on, else the status to answer.
int32_t TakeLockFailure() {
    std::lock_guard<std::mutex> g(gSeamLock);
    for (auto it = gLockFailures.begin(); it != gLockFailures.end(); ++it) {
        // Only the front entry is consulted, so later ones wait until it is erased. With skip 2
        // and times 1, two locks pass, the third fails and the entry goes.
        if (it->skip > 0) {
            --it->skip;
            return 0;
        }
        int32_t status = it->status;
        // An entry queued with times 0 or less is not erased here and keeps failing locks until
        // ClearLockFailures.
        if (it->times > 0 && --it->times == 0) gLockFailures.erase(it);
        return status;
    }
    return 0;
}

int CountOpenFds() {
    int n = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) ++n;
    }
    return n;
}

}  // namespace yqgfx
