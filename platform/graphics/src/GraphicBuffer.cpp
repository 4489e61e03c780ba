// Implements GraphicBuffer, the GraphicBufferMapper behind it and the AHardwareBuffer C functions,
// all on descriptor-backed handles. A GraphicBuffer holds a handle with its description and passes
// lock and unlock to the single mapper. The mapper maps the memory on the first lock and keeps
// that mapping after unlock for later locks, until the buffer is freed or the handle turns out to
// name other memory. An AHardwareBuffer pointer is a GraphicBuffer pointer under another type, so
// both share one reference count.
#define LOG_TAG "GraphicBuffer"

#include <ui/GraphicBuffer.h>
#include <ui/GraphicBufferMapper.h>
#include <yqgfx/allocator.h>

#include <atomic>
#include <errno.h>
#include <log/log.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace yqgfx {
// Zero lets a lock go on; any other value becomes the status that GraphicBufferMapper::lock
// returns.
int32_t TakeLockFailure();
}

namespace android {

namespace {
std::atomic<uint64_t> gNextBufferId{1};
}

// The other constructors start from this empty state and return early on failure, so a null handle
// is the sign of a failed buffer that initCheck reports as NO_INIT. Such a buffer still uses up an
// id.
GraphicBuffer::GraphicBuffer() {
    width = height = stride = format = 0;
    usage = 0;
    layerCount = 0;
    handle = nullptr;
    mId = gNextBufferId++;
}

GraphicBuffer::GraphicBuffer(uint32_t w, uint32_t h, PixelFormat f, uint32_t layers, uint64_t u,
                             std::string)
    : GraphicBuffer() {
    native_handle_t* nh = yqgfx::AllocateHandle(w, h, f, u);
    if (nh == nullptr) return;
    const private_handle_t* p = reinterpret_cast<const private_handle_t*>(nh);
    handle = nh;
    mOwnsHandle = true;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    // Read from the handle because the allocator may pad rows beyond the requested width.
    stride = p->stride;
    format = f;
    usage = u;
    layerCount = layers;
}

GraphicBuffer::GraphicBuffer(const native_handle_t* h, HandleWrapMethod method, uint32_t w,
                             uint32_t hh, PixelFormat f, uint32_t layers, uint64_t u, uint32_t s)
    : GraphicBuffer() {
    if (h == nullptr) return;
    // A handle from elsewhere is imported only when its memory holds the described buffer.
    if (method != WRAP_HANDLE &&
        GraphicBufferMapper::get().validateBufferSize(h, w, hh, f, layers, u, s) != OK) {
        ALOGE("buffer handle does not hold a %ux%u (stride %u) buffer of format %d", w, hh, s,
              f);
        // Ownership has not been taken at this point, so the handle remains the caller's to free.
        return;
    }
    // A clone has its own descriptors, so the caller keeps and frees the original.
    if (method == CLONE_HANDLE) {
        native_handle_t* c = native_handle_clone(h);
        if (c == nullptr) return;
        handle = c;
        mOwnsHandle = true;
    } else {
        handle = h;
        // WRAP_HANDLE only borrows, so the caller's handle must outlive this buffer. The other
        // methods that get here take it over, and free_handle will close it.
        mOwnsHandle = method != WRAP_HANDLE;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(hh);
    stride = static_cast<int>(s);
    format = f;
    usage = u;
    layerCount = layers;
}

GraphicBuffer::~GraphicBuffer() { free_handle(); }

void GraphicBuffer::free_handle() {
    // The mapper finds mappings by handle pointer, so it must drop this one before the handle is
    // deleted and its address can be used again.
    if (handle != nullptr) GraphicBufferMapper::get().freeBuffer(handle);
    if (handle != nullptr && mOwnsHandle) {
        native_handle_t* h = const_cast<native_handle_t*>(handle);
        native_handle_close(h);
        native_handle_delete(h);
    }
    handle = nullptr;
}

// Only the pointer's type changes, with no check, so it must have come from toAHardwareBuffer.
GraphicBuffer* GraphicBuffer::fromAHardwareBuffer(AHardwareBuffer* buffer) {
    return reinterpret_cast<GraphicBuffer*>(buffer);
}

const GraphicBuffer* GraphicBuffer::fromAHardwareBuffer(const AHardwareBuffer* buffer) {
    return reinterpret_cast<const GraphicBuffer*>(buffer);
}

AHardwareBuffer* GraphicBuffer::toAHardwareBuffer() { return reinterpret_cast<AHardwareBuffer*>(this); }

const AHardwareBuffer* GraphicBuffer::toAHardwareBuffer() const {
    return reinterpret_cast<const AHardwareBuffer*>(this);
}

status_t GraphicBuffer::initCheck() const { return handle != nullptr ? OK : NO_INIT; }

ANativeWindowBuffer* GraphicBuffer::getNativeBuffer() const {
    return const_cast<ANativeWindowBuffer*>(static_cast<const ANativeWindowBuffer*>(this));
}

status_t GraphicBuffer::lock(uint32_t inUsage, void** vaddr) {
    return lock(inUsage, Rect(width, height), vaddr);
}

status_t GraphicBuffer::lock(uint32_t inUsage, const Rect& rect, void** vaddr) {
    // The right and bottom edges are exclusive: on a 64x64 buffer (0,0,64,64) passes and
    // (0,0,65,64) is refused.
    if (rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height) {
        ALOGE("locking pixels (%d,%d,%d,%d) outside of buffer (w=%d, h=%d)", rect.left, rect.top,
              rect.right, rect.bottom, width, height);
        return BAD_VALUE;
    }
    return GraphicBufferMapper::get().lock(handle, inUsage, rect, vaddr);
}

status_t GraphicBuffer::unlock() { return GraphicBufferMapper::get().unlock(handle); }

// ---------------------------------------------------------------- mapper

GraphicBufferMapper& GraphicBufferMapper::get() {
    // Never deleted, so buffers destroyed during static teardown can still reach it.
    static GraphicBufferMapper* mapper = new GraphicBufferMapper;
    return *mapper;
}

status_t GraphicBufferMapper::lock(buffer_handle_t h, uint32_t, const Rect&, void** vaddr) {
    if (vaddr == nullptr) return BAD_VALUE;
    *vaddr = nullptr;
    // Taken before the handle is looked at, so a lock on a bad handle uses up an injected failure
    // too.
    int32_t injected = yqgfx::TakeLockFailure();
    if (injected != 0) return injected;
    const private_handle_t* p = yq_gralloc_handle(h);
    if (p == nullptr || p->size <= 0) return BAD_VALUE;
    // The handle's own words must describe memory it has.
    if (p->width < 0 || p->height < 0 || p->stride < p->width ||
        validateBufferSize(h, static_cast<uint32_t>(p->width), static_cast<uint32_t>(p->height),
                           p->format, 1, 0, static_cast<uint32_t>(p->stride)) != OK) {
        return BAD_VALUE;
    }
    // Device and inode identify the memory behind the descriptor, whatever its number.
    struct stat st;
    if (fstat(p->fd, &st) != 0) return -errno;
    const size_t size = static_cast<size_t>(p->size);
    std::lock_guard<std::mutex> g(mLock);
    auto it = mMappings.find(h);
    if (it != mMappings.end()) {
        Mapping& m = it->second;
        // Locks do not nest: a handle must be unlocked before it can be locked again.
        if (m.locked) return INVALID_OPERATION;
        // The key is just a pointer, which may come to name a different buffer. The mapping is
        // reused only if size, device and inode all still match.
        if (m.size == size && m.dev == static_cast<unsigned long long>(st.st_dev) &&
            m.ino == static_cast<unsigned long long>(st.st_ino)) {
            m.locked = true;
            *vaddr = static_cast<uint8_t*>(m.base) + p->offset;
            return OK;
        }
        // The mapping belongs to other memory, so it is removed with the length it was made with,
        // and a new one is made below.
        munmap(m.base, m.size);
        mMappings.erase(it);
    }
    // Maps from the start of the memory, since mmap needs a page-aligned offset; p->offset is
    // added to the returned address instead.
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, p->fd, 0);
    if (base == MAP_FAILED) return -errno;
    mMappings[h] = {base, size, static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino), true};
    *vaddr = static_cast<uint8_t*>(base) + p->offset;
    return OK;
}

status_t GraphicBufferMapper::validateBufferSize(buffer_handle_t h, uint32_t width,
                                                 uint32_t height, int32_t format, uint32_t,
                                                 uint64_t, uint32_t stride) const {
    const private_handle_t* p = yq_gralloc_handle(h);
    if (p == nullptr || p->size <= 0 || p->offset < 0 || p->offset >= p->size) return BAD_VALUE;
    // Limiting stride and height to 16384 first keeps the size calculation below within bounds.
    if (width > stride || stride > 16384 || height > 16384) return BAD_VALUE;
    const size_t available = static_cast<size_t>(p->size) - static_cast<size_t>(p->offset);
    // Counts full rows of stride pixels. A YUV 4:2:0 buffer with stride 64 and height 64 needs
    // 4096 + 2048 = 6144 bytes, so a handle of 8192 bytes with an offset of 4096 is refused.
    const size_t needed = yqgfx::BufferSize(format, stride, height);
    return needed <= available ? OK : BAD_VALUE;
}

// Clears the flag but keeps the mapping for the next lock. A handle that was never locked, or is
// already unlocked, gives BAD_VALUE.
status_t GraphicBufferMapper::unlock(buffer_handle_t h) {
    std::lock_guard<std::mutex> g(mLock);
    auto it = mMappings.find(h);
    if (it == mMappings.end() || !it->second.locked) return BAD_VALUE;
    it->second.locked = false;
    return OK;
}

// A handle without a mapping is ignored, so free_handle can call this for buffers that were never
// locked.
void GraphicBufferMapper::freeBuffer(buffer_handle_t h) {
    std::lock_guard<std::mutex> g(mLock);
    auto it = mMappings.find(h);
    if (it == mMappings.end() || it->second.locked) return;
    munmap(it->second.base, it->second.size);
    mMappings.erase(it);
}

size_t GraphicBufferMapper::lockedCount() const {
    std::lock_guard<std::mutex> g(mLock);
    size_t n = 0;
    for (const auto& [h, m] : mMappings) n += m.locked ? 1 : 0;
    return n;
}

// Includes mappings that are unlocked but kept for reuse, so it can exceed lockedCount.
size_t GraphicBufferMapper::mappedCount() const {
    std::lock_guard<std::mutex> g(mLock);
    return mMappings.size();
}

void* GraphicBufferMapper::lockedMemory(uint32_t word, size_t need) const {
    std::lock_guard<std::mutex> g(mLock);
    for (const auto& [h, m] : mMappings) {
        const private_handle_t* p = yq_gralloc_handle(h);
        if (!m.locked || p == nullptr) continue;
        // The word may be either the low 32 bits of the buffer's address or its descriptor number.
        if (static_cast<uint32_t>(p->phy_addr) != word && static_cast<uint32_t>(p->fd) != word) continue;
        const size_t offset = static_cast<size_t>(p->offset);
        // Checking the offset first keeps the subtraction from wrapping. In a mapping of 8192
        // bytes with an offset of 4096, a need of 4096 fits and 4097 gives null. The first match
        // decides; no other mapping is tried.
        if (offset > m.size || need > m.size - offset) return nullptr;
        return static_cast<uint8_t*>(m.base) + offset;
    }
    return nullptr;
}

}  // namespace android

// The 2-D engine stand-in looks this up by name to reach the memory of a locked buffer.
extern "C" __attribute__((visibility("default"))) void* yq_gralloc_locked_memory(uint32_t word,
                                                                                 size_t need) {
    return android::GraphicBufferMapper::get().lockedMemory(word, need);
}

// ---------------------------------------------------------------- hardware buffers

using android::GraphicBuffer;

extern "C" {

void AHardwareBuffer_acquire(AHardwareBuffer* buffer) {
    if (buffer != nullptr) GraphicBuffer::fromAHardwareBuffer(buffer)->incStrong(buffer);
}

void AHardwareBuffer_release(AHardwareBuffer* buffer) {
    // Dropping the last strong reference deletes the GraphicBuffer, which also frees a handle it
    // owns.
    if (buffer != nullptr) GraphicBuffer::fromAHardwareBuffer(buffer)->decStrong(buffer);
}

void AHardwareBuffer_describe(const AHardwareBuffer* buffer, AHardwareBuffer_Desc* out) {
    if (buffer == nullptr || out == nullptr) return;
    const GraphicBuffer* gb = GraphicBuffer::fromAHardwareBuffer(buffer);
    *out = AHardwareBuffer_Desc{gb->getWidth(), gb->getHeight(), gb->getLayerCount(),
                                static_cast<uint32_t>(gb->getPixelFormat()), gb->getUsage(),
                                gb->getStride(), 0, 0};
}

const native_handle_t* AHardwareBuffer_getNativeHandle(const AHardwareBuffer* buffer) {
    // The handle still belongs to the buffer and is valid only while the caller keeps a reference.
    return buffer == nullptr ? nullptr : GraphicBuffer::fromAHardwareBuffer(buffer)->handle;
}

int AHardwareBuffer_createFromHandle(const AHardwareBuffer_Desc* desc, const native_handle_t* handle,
                                     int32_t method, AHardwareBuffer** outBuffer) {
    if (desc == nullptr || handle == nullptr || outBuffer == nullptr) return -EINVAL;
    *outBuffer = nullptr;
    GraphicBuffer::HandleWrapMethod wrap;
    if (method == AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_REGISTER) {
        // REGISTER hands the caller's handle over to the new buffer, while CLONE leaves it with
        // the caller.
        wrap = GraphicBuffer::TAKE_UNREGISTERED_HANDLE;
    } else if (method == AHARDWAREBUFFER_CREATE_FROM_HANDLE_METHOD_CLONE) {
        wrap = GraphicBuffer::CLONE_HANDLE;
    } else {
        return -EINVAL;
    }
    GraphicBuffer* gb = new GraphicBuffer(handle, wrap, desc->width, desc->height,
                                          static_cast<android::PixelFormat>(desc->format),
                                          desc->layers, desc->usage, desc->stride);
    if (gb->initCheck() != android::OK) {
        // A new object has no strong reference yet, so one is taken and dropped to delete it. The
        // caller keeps its handle, and gets -ENOMEM for a description that does not fit the memory
        // as well.
        gb->incStrong(gb);
        gb->decStrong(gb);
        return -ENOMEM;
    }
    AHardwareBuffer* ahb = gb->toAHardwareBuffer();
    // This reference is the caller's, to be given back with AHardwareBuffer_release.
    AHardwareBuffer_acquire(ahb);
    *outBuffer = ahb;
    return 0;
}

}  // extern "C"
