// Raw video output: one window on the SDK's video output fed with frames that clients placed in
// physical memory; a looper thread takes frames back once newer ones replaced them.
#include "VideoOutput.h"

#include <android/log.h>
#include <utils/Looper.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "PhysRange.h"
#include "qv_kap_disp.h"
#include "qv_kap_panel.h"
#include "qv_kap_vo.h"
#include "qv_sys.h"

#define VB_TAG "QvGalleryL_VideoBuffer"
#define FREEZE_TAG "FreezeFrame"
#define VB_LOG(prio, ...) __android_log_print(prio, VB_TAG, __VA_ARGS__)
// The step must be a string literal, because it is joined to the format text at compile time. As a
// macro it logs the function and line of the failing call.
#define VB_ERR_STEP(step, ret) \
    VB_LOG(ANDROID_LOG_ERROR, "ERR :%s LINE %d | " step " Failed ret(%x)", __FUNCTION__, __LINE__, \
           static_cast<unsigned>(ret))

using android::Looper;
using android::Message;
using android::MessageHandler;
using android::sp;

namespace {

constexpr uint32_t kSrcHandle = 0x700000;
constexpr uint32_t kDisp = 1;
constexpr int kWorkerWhat = 256;

pthread_mutex_t gStateMutex = PTHREAD_MUTEX_INITIALIZER;  // init, deinit, the window
// Shared by whoever queues to or dequeues from the window (the window and its session cannot
// change meanwhile); exclusive where the window is published or withdrawn.
pthread_rwlock_t gWindowLock = PTHREAD_RWLOCK_INITIALIZER;
// Taken after gStateMutex where both are needed, and before gWorkerLock when a frame is posted;
// keep that order to avoid a deadlock.
pthread_mutex_t gCountMutex = PTHREAD_MUTEX_INITIALIZER;  // the frame count
// Guards gFormat, and is held during the panel query so that it runs once.
pthread_mutex_t gFormatMutex = PTHREAD_MUTEX_INITIALIZER;
// Guards gRmRegistered and keeps registering and unregistering from overlapping.
pthread_mutex_t gRmMutex = PTHREAD_MUTEX_INITIALIZER;

std::atomic<bool> gInitialised{false};
std::atomic<int32_t> gFrameCount{0};
std::atomic<uint32_t> gWindow{QV_VO_INVALID_HANDLE};
// A session is the life of one window: it ends when the window is withdrawn (deinit, the
// window-lack event, a replacing window setting), and its frames and their count end with it.
// Worker messages carry the session they were posted in and act only within it.
std::atomic<int32_t> gSession{0};
std::atomic<int32_t> gRefusalLogged{-1};  // the session whose refused frame was logged
// The source that the window is attached to; tearDownWindow needs the same handle to detach it.
uint32_t gSrc = 0;
QV_DISP_INTF_S gIntf{};
// -1 means the panel has not been asked yet; afterwards it holds the cached answer.
int32_t gFormat = -1;

bool gRmRegistered = false;
uint32_t gRmCookie = 0;  // its address is the client of the callback registration

std::mutex gWorkerLock;
std::condition_variable gWorkerReady;
sp<Looper>* gLooper = new sp<Looper>();  // never destroyed: the worker outlives static teardown
// Covers the gap between starting the thread and gLooper being set, so a second call in that time
// does not start another thread. It is not reset.
bool gWorkerStarting = false;

// Never destroyed either: the worker may still wait through it while statics are torn down.
struct SleepHook {
    std::mutex lock;
    yqgraphics::SleepFn fn;
};
SleepHook& Sleeper() {
    static SleepHook* h = new SleepHook();
    return *h;
}

// Messages a test posted to learn that the worker ran everything posted before them.
struct Flush {
    std::mutex lock;
    std::condition_variable done;
    int32_t posted = 0;
    int32_t ran = 0;
};
Flush& Flusher() {
    static Flush* f = new Flush();
    return *f;
}
void flushRoutine(int32_t ticket) {
    Flush& f = Flusher();
    std::lock_guard<std::mutex> g(f.lock);
    if (ticket > f.ran) f.ran = ticket;
    f.done.notify_all();
}

// Carries one routine and its argument to the looper thread. Each message gets a handler of its
// own, so the content of the Message is not looked at.
class WorkerMessageHandler : public MessageHandler {
public:
    WorkerMessageHandler(WorkerRoutine routine, int32_t arg) : mRoutine(routine), mArg(arg) {}
    void handleMessage(const Message&) override {
        if (mRoutine != nullptr) mRoutine(mArg);
    }

private:
    WorkerRoutine mRoutine;
    int32_t mArg;
};

struct Lock {
    explicit Lock(pthread_mutex_t* m) : mM(m) { pthread_mutex_lock(mM); }
    ~Lock() { pthread_mutex_unlock(mM); }
    pthread_mutex_t* mM;
};
struct ReadLock {
    explicit ReadLock(pthread_rwlock_t* l) : mL(l) { pthread_rwlock_rdlock(mL); }
    ~ReadLock() { pthread_rwlock_unlock(mL); }
    pthread_rwlock_t* mL;
};
struct WriteLock {
    explicit WriteLock(pthread_rwlock_t* l) : mL(l) { pthread_rwlock_wrlock(mL); }
    ~WriteLock() { pthread_rwlock_unlock(mL); }
    pthread_rwlock_t* mL;
};

// Takes the window away from queue and dequeue and ends its session: no frame is counted any
// more, so no frame sync is left waiting, and messages of the session take nothing back.
// Answers the withdrawn window (still to be torn down), or -1.
uint32_t withdrawWindow(bool deinitialise) {
    WriteLock w(&gWindowLock);
    if (deinitialise) gInitialised = false;
    uint32_t window = gWindow.exchange(QV_VO_INVALID_HANDLE);
    if (window == QV_VO_INVALID_HANDLE && !deinitialise) return window;
    ++gSession;
    Lock c(&gCountMutex);
    gFrameCount = 0;
    return window;
}

void GetDefaultWindowAttr(QV_VO_WINDOW_ATTR_S* attr) {
    memset(attr, 0, sizeof(*attr));
    attr->au32Word[0] = 1;
    attr->au32Word[1] = 1;
    attr->au32Word[2] = 0;
    attr->au32Word[3] = 1;
    attr->au32Word[4] = 6;
    attr->au32Word[15] = 0;
}

// Disables (when asked), detaches and destroys a window; answers the destroy's result.
int32_t tearDownWindow(uint32_t window, bool disable, bool detach) {
    int32_t ret;
    // A failed disable or detach is logged and the next step still runs, so that the window is
    // destroyed if at all possible.
    if (disable && (ret = QV_KAP_VO_SetWindowEnable(window, 0)) != 0)
        VB_ERR_STEP("QV_KAP_VO_SetWindowEnable(hWindow, 0)", ret);
    if (detach && (ret = QV_KAP_VO_DetachWindow(window, gSrc)) != 0)
        VB_ERR_STEP("QV_KAP_VO_DetachWindow", ret);
    ret = QV_KAP_VO_DestroyWindow(window);
    if (ret != 0) VB_ERR_STEP("QV_KAP_VO_DestroyWindow(hWindow)", ret);
    return ret;
}

// vo_window_setting with the state mutex held.
int32_t windowSettingLocked(uint32_t width, uint32_t height) {
    uint32_t old = withdrawWindow(false);
    if (old != QV_VO_INVALID_HANDLE) {
        // A second setting replaces the window instead of leaking the old one, still enabled.
        VB_LOG(ANDROID_LOG_WARN, "replace video window %#x", old);
        tearDownWindow(old, true, true);
    }
    QV_VO_WINDOW_ATTR_S attr;
    GetDefaultWindowAttr(&attr);
    uint32_t window = QV_VO_INVALID_HANDLE;
    int32_t ret = QV_KAP_VO_CreateWindow(&attr, &window);
    if (ret != 0) {
        VB_ERR_STEP("QV_KAP_VO_CreateWindow", ret);
        gInitialised = false;
        return ret;
    }
    gSrc = kSrcHandle;
    bool attached = false, enabled = false;
    QV_VO_TIMING_S timing{};
    const uint32_t words[9] = {9, width, height, 60000, 0, 67, 0, 0, 0};
    memcpy(timing.au32Word, words, sizeof(words));
    do {
        if ((ret = QV_KAP_VO_AttachWindow(window, kSrcHandle)) != 0) {
            VB_ERR_STEP("QV_KAP_VO_AttachWindow", ret);
            break;
        }
        attached = true;
        if ((ret = QV_KAP_VO_SetTiming(window, &timing)) != 0) {
            VB_ERR_STEP("QV_KAP_VO_SetTiming", ret);
            break;
        }
        if ((ret = QV_KAP_VO_SetWindowEnable(window, 1)) != 0) {
            VB_ERR_STEP("QV_KAP_VO_SetWindowEnable", ret);
            break;
        }
        enabled = true;
        if ((ret = QV_SYS_Init()) != 0) {
            VB_ERR_STEP("QV_SYS_Init", ret);
            break;
        }
        WriteLock w(&gWindowLock);
        gWindow = window;
        return 0;
    } while (false);
    // Undo what was done: disable, detach, destroy.
    if (tearDownWindow(window, enabled, attached) != 0) gInitialised = false;
    return ret;
}

}  // namespace

namespace yqgraphics {
void SetSleepForTest(SleepFn fn) {
    std::lock_guard<std::mutex> g(Sleeper().lock);
    Sleeper().fn = std::move(fn);
}
void SleepMs(uint32_t ms) {
    SleepFn fn;
    {
        std::lock_guard<std::mutex> g(Sleeper().lock);
        fn = Sleeper().fn;
    }
    if (fn) fn(ms);
    else usleep(ms * 1000);
}
bool FlushWorkerForTest(int timeoutMs) {
    {
        std::lock_guard<std::mutex> g(gWorkerLock);
        if (*gLooper == nullptr) return true;
    }
    Flush& f = Flusher();
    std::unique_lock<std::mutex> l(f.lock);
    int32_t ticket = ++f.posted;
    l.unlock();
    worker_thread_msg(flushRoutine, ticket);
    l.lock();
    return f.done.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return f.ran >= ticket; });
}
bool VoInitialised() { return gInitialised; }
int32_t VoFrameCount() { return gFrameCount; }
uint32_t VoWindowHandle() { return gWindow; }
}  // namespace yqgraphics

int32_t init(uint32_t width, uint32_t height) {
    Lock l(&gStateMutex);
    if (gInitialised) {
        VB_LOG(ANDROID_LOG_INFO, "vo has been Initialized, return");
        return 0;
    }
    gIntf = QV_DISP_INTF_S{9, 0, 0};
    int32_t ret = QV_KAP_DISP_Init();
    if (ret != 0) {
        VB_ERR_STEP("QV_KAP_DISP_Init", ret);
        return ret;
    }
    if ((ret = QV_KAP_DISP_AttachIntf(kDisp, &gIntf, 1)) != 0) {
        VB_ERR_STEP("QV_KAP_DISP_AttachIntf", ret);
        QV_KAP_DISP_DeInit();
        return -1;
    }
    if ((ret = QV_KAP_DISP_Open(kDisp)) != 0) {
        VB_ERR_STEP("QV_KAP_DISP_Open", ret);
        QV_KAP_DISP_DetachIntf(kDisp, &gIntf, 1);
        QV_KAP_DISP_DeInit();
        return -1;
    }
    if ((ret = QV_KAP_VO_Init(0)) != 0) {
        VB_ERR_STEP("QV_KAP_VO_Init", ret);
        QV_KAP_DISP_Close(kDisp);
        QV_KAP_DISP_DetachIntf(kDisp, &gIntf, 1);
        QV_KAP_DISP_DeInit();
        return -1;
    }
    if ((ret = windowSettingLocked(width, height)) != 0) {
        VB_LOG(ANDROID_LOG_ERROR, "ERR :%s LINE %d | vo_window_setting Failed ret(%x)", __FUNCTION__,
               __LINE__, static_cast<unsigned>(ret));
        // Unwind what this call set up, as for the steps above.
        QV_KAP_VO_DeInit();
        QV_KAP_DISP_Close(kDisp);
        QV_KAP_DISP_DetachIntf(kDisp, &gIntf, 1);
        QV_KAP_DISP_DeInit();
        return -1;
    }
    // The count is 0: it ended with the previous window, and this window is new.
    WriteLock w(&gWindowLock);
    gInitialised = true;
    return 0;
}

// Replaces the window at any time; frames still queued to the old one are no longer counted.
int32_t vo_window_setting(uint32_t width, uint32_t height) {
    Lock l(&gStateMutex);
    return windowSettingLocked(width, height);
}

int32_t vo_deinit() {
    Lock l(&gStateMutex);
    if (!gInitialised) {
        VB_LOG(ANDROID_LOG_INFO, "vo has not been initialized, no need to deinit");
        return 0;
    }
    uint32_t window = withdrawWindow(true);
    if (window != QV_VO_INVALID_HANDLE) tearDownWindow(window, true, true);
    return 0;
}

int32_t vo_do_framex(uint32_t width, uint32_t height, uint32_t stride, uint32_t physAddr) {
    // The luma plane spans height x stride x 4 bytes read from physAddr, the chroma plane sits at
    // half of that and runs to its end: the output reads 4 x height x stride bytes in all.
    uint64_t span = 4ull * height * stride;
    if (!yqgraphics::PhysRangeAllowed(physAddr, span)) {
        // Once per session: a client that keeps sending such frames would flood the log.
        int32_t session = gSession;
        if (gRefusalLogged.exchange(session) != session)
            VB_LOG(ANDROID_LOG_ERROR, "ERR :%s LINE %d | %s", __FUNCTION__, __LINE__,
                   yqgraphics::PhysRangeRefusal("frame", physAddr, span).c_str());
        return kFrameRefused;
    }
    QV_VIDEO_FRAME_S frame;
    memset(&frame, 0, sizeof(frame));
    frame.u32FrameType = 1;
    frame.u32YAddr = physAddr;
    frame.u32CAddr = physAddr + ((height * stride * 2) & 0x7FFFFFFEu);
    frame.u32YStride = stride * 4;
    frame.u32CStride = 0;
    frame.u32Width = width;
    frame.u32Height = height;
    const uint32_t aspect[4] = {16, 9, 60, 0};
    const uint32_t format[4] = {21, 1, 0, 1};
    memcpy(frame.au32Aspect, aspect, sizeof(aspect));
    memcpy(frame.au32Format, format, sizeof(format));
    frame.au32Ext[(104 - 100) / 4] = 0;
    frame.au32Ext[(112 - 100) / 4] = 0;
    frame.au32Ext[(144 - 100) / 4] = 67;
    ReadLock r(&gWindowLock);
    const int32_t session = gSession;
    int32_t ret = QV_KAP_VO_QueueFrame(gWindow, &frame);
    if (ret != 0) {
        VB_LOG(ANDROID_LOG_ERROR, "QV_KAP_VO_QueueFrame(%p) failed, Ret = 0x%x", &frame,
               static_cast<unsigned>(ret));
        VB_LOG(ANDROID_LOG_ERROR, "ERR :%s LINE %d | __EER__ vo_do_frame Failed ret(0x%x)",
               __FUNCTION__, __LINE__, static_cast<unsigned>(ret));
        return -1;
    }
    Lock c(&gCountMutex);
    int32_t count = ++gFrameCount;
    VB_LOG(ANDROID_LOG_INFO, "QV_KAP_VO_QueueFrame(%p) success, frameCount = %d", &frame, count);
    if (count > 1) worker_thread_msg(work_queue, session);
    return 0;
}

namespace {
// One frame of the session is no longer counted (window lock held, so the session is current).
void uncountFrame() {
    Lock c(&gCountMutex);
    int32_t count = --gFrameCount;
    VB_LOG(ANDROID_LOG_INFO, "QV_KAP_VO_DeQueueFrame success, frameCount = %d", count);
}
void warnNotInitialised(int line) {
    VB_LOG(ANDROID_LOG_WARN, "[%s: %d], vo has not been initialized", "work_queue", line);
}
}  // namespace

void work_queue(int32_t session) {
    {
        ReadLock r(&gWindowLock);
        if (gSession != session) {
            // Its session ended: the frames and their count went with the window.
            warnNotInitialised(__LINE__);
            return;
        }
        if (!gInitialised) {
            warnNotInitialised(__LINE__);
            uncountFrame();
            return;
        }
    }
    for (;;) {
        yqgraphics::SleepMs(10);
        // Checked after the wait, and held through the dequeue: the frame comes from this
        // session's window and is uncounted in this session, or nothing happens at all.
        ReadLock r(&gWindowLock);
        if (gSession != session) {
            warnNotInitialised(__LINE__);
            return;
        }
        QV_VIDEO_FRAME_S frame;
        memset(&frame, 0, sizeof(frame));
        int32_t ret = QV_KAP_VO_DeQueueFrame(gWindow, &frame, 0);
        if (ret == 0) {
            VB_LOG(ANDROID_LOG_INFO, "QV_KAP_VO_DeQueueFrame success: stDqueframe[0].u32YAddr = %p\n",
                   reinterpret_cast<void*>(static_cast<uintptr_t>(frame.u32YAddr)));
            uncountFrame();
            return;
        }
        VB_LOG(ANDROID_LOG_ERROR, "QV_KAP_VO_DeQueueFrame failed, Ret = %d\n", ret);
    }
}

// Polls every millisecond while three or more frames are counted. Only the worker lowers the count
// in normal running, so this must not be called on the worker thread.
int32_t vo_do_framex_sync() {
    while (gFrameCount > 2) yqgraphics::SleepMs(1);
    return 0;
}

// The panel is asked on the first call only. A null pointer is allowed and merely fills the cache.
int32_t vo_get_format(int32_t* format) {
    Lock l(&gFormatMutex);
    if (gFormat != -1) {
        if (format) *format = gFormat;
        return 0;
    }
    int32_t ret = QV_KAP_PANEL_Init();
    if (ret != 0) VB_ERR_STEP("QV_KAP_PANEL_Init", ret);
    QV_PANEL_INFO_S info;
    // Zeroed so that a query which fails without filling it matches no class. The result is then
    // 0, and that is cached as well.
    memset(&info, 0, sizeof(info));
    if ((ret = QV_KAP_PANEL_GetInfo(&info)) != 0) VB_ERR_STEP("QV_KAP_PANEL_GetInfo", ret);
    if ((ret = QV_KAP_PANEL_DeInit()) != 0) VB_ERR_STEP("QV_KAP_PANEL_DeInit", ret);
    VB_LOG(ANDROID_LOG_INFO, "panel Info: width(%d), height(%d)", info.u32Width, info.u32Height);
    struct Class {
        uint32_t w, h;
        int32_t cls;
    };
    static const Class kClasses[] = {{1280, 720, 0}, {1920, 1080, 1}, {3840, 2160, 2}, {7680, 4320, 4}};
    gFormat = -1;
    // Both sides must match exactly: 3840 x 2160 gives 2, while 1366 x 768 matches nothing and
    // falls back to 0.
    for (const auto& c : kClasses)
        if (info.u32Width == c.w && info.u32Height == c.h) gFormat = c.cls;
    if (gFormat == -1) {
        VB_LOG(ANDROID_LOG_WARN, "unkown Screen resolution, use defalut type: HD");
        gFormat = 0;
    }
    if (format) *format = gFormat;
    return 0;
}

// Starts the single worker thread. Any later call returns -1, which means it already exists or is
// starting.
int32_t worker_thread_init() {
    std::unique_lock<std::mutex> l(gWorkerLock);
    if (*gLooper != nullptr || gWorkerStarting) return -1;
    gWorkerStarting = true;
    std::thread([] {
        sp<Looper> looper = new Looper(true);
        {
            // Notified under the lock: the waiter, and so process exit, come after it.
            std::lock_guard<std::mutex> g(gWorkerLock);
            *gLooper = looper;
            gWorkerReady.notify_all();
        }
        // Messages are handled inside pollOnce. The 1000 ms timeout only starts another round; an
        // error alone ends the loop.
        while (looper->pollOnce(1000) != Looper::POLL_ERROR) {
        }
    }).detach();
    // Frames may be posted as soon as this returns: wait until the looper takes messages.
    gWorkerReady.wait(l, [] { return *gLooper != nullptr; });
    return 0;
}

// The strong pointer is copied under the lock and used after it, so sending does not hold
// gWorkerLock.
int32_t worker_thread_msg(WorkerRoutine routine, int32_t arg) {
    sp<Looper> looper;
    {
        std::lock_guard<std::mutex> g(gWorkerLock);
        looper = *gLooper;
    }
    // Before worker_thread_init there is no looper: the message is dropped and the result is still
    // 0, so start the worker before queuing frames.
    if (looper != nullptr) looper->sendMessage(new WorkerMessageHandler(routine, arg), Message(kWorkerWhat));
    return 0;
}

int32_t RM_Register() {
    Lock l(&gRmMutex);
    if (gRmRegistered) {
        VB_LOG(ANDROID_LOG_INFO, "RM has been registered, return");
        return 0;
    }
    int32_t ret = QV_KAP_RM_Init();
    if (ret != 0) {
        VB_ERR_STEP("QV_KAP_RM_Init", ret);
        return ret;
    }
    // The cookie's address identifies this client, and RM_unregister must pass the same address
    // and function.
    ret = QV_KAP_RM_RegisterCallback(&gRmCookie, SMP_RM_EVENT_Callback, 1);
    if (ret != 0) {
        VB_ERR_STEP("QV_KAP_RM_RegisterCallback", ret);
        // Undoes the init above, so that a later attempt starts from the beginning.
        QV_KAP_RM_Deinit();
        return ret;
    }
    gRmRegistered = true;
    return 0;
}

int32_t RM_unregister() {
    Lock l(&gRmMutex);
    if (!gRmRegistered) {
        VB_LOG(ANDROID_LOG_INFO, "RM has been unregister, return");
        return 0;
    }
    // A failure here is only logged; the manager is still shut down and the flag cleared, so
    // RM_Register can run again.
    if (QV_KAP_RM_UnRegisterCallback(&gRmCookie, SMP_RM_EVENT_Callback) != 0)
        VB_LOG(ANDROID_LOG_ERROR, "QV_KAP_RM_unRegisterCallback failed");
    QV_KAP_RM_Deinit();
    gRmRegistered = false;
    return 0;
}

int32_t RM_AcquireResource() {
    bool registered;
    {
        // The lock is dropped before RM_Register, which takes the same mutex and would otherwise
        // deadlock. If another thread registers in between, RM_Register notices and returns 0.
        Lock l(&gRmMutex);
        registered = gRmRegistered;
    }
    if (!registered) {
        VB_LOG(ANDROID_LOG_WARN, "RM has not been register before, register now");
        int32_t ret = RM_Register();
        if (ret != 0) VB_LOG(ANDROID_LOG_ERROR, "RM register failed, ret = 0x%x", static_cast<unsigned>(ret));
    }
    // Requested even if the registration just failed, so the caller gets the result of the request
    // itself.
    return QV_KAP_RM_RequestResource(0);
}

// Only the window shortage leads to action: the video window is given up through vo_deinit. That
// takes gStateMutex, so this must not be called on a thread already inside init, vo_window_setting
// or vo_deinit.
int32_t SMP_RM_EVENT_Callback(void*, QV_KAP_RM_EVENT_E event, uint32_t) {
    switch (static_cast<int>(event)) {
        case QV_KAP_RM_EVENT_WND_LACK:
            VB_LOG(ANDROID_LOG_INFO, "QV_KAP_RM_EVENT_WND_LACK!\n");
            vo_deinit();
            break;
        case QV_KAP_RM_EVENT_WND_CREATED:
            VB_LOG(ANDROID_LOG_INFO, "QV_KAP_RM_EVENT_WND_CREATED!\n");
            break;
        case QV_KAP_RM_EVENT_WND_DESTROYED:
            VB_LOG(ANDROID_LOG_INFO, "QV_KAP_RM_EVENT_WND_DESTROYED!\n");
            break;
        default:
            VB_LOG(ANDROID_LOG_INFO, "QV_KAP_RM_EVENT_WND_BUTT!\n");
            break;
    }
    return 0;
}

// The freeze functions are thin wrappers that reduce the SDK's result to 0 or -1 and log the real
// code. They take no lock and leave gInitialised and gWindow untouched.
int32_t freezeInit() {
    int32_t ret = QV_KAP_VO_Init(0);
    if (ret == 0) return 0;
    __android_log_print(ANDROID_LOG_ERROR, FREEZE_TAG, "QV_KAP_VO_Init err: %#x", static_cast<unsigned>(ret));
    return -1;
}

int32_t freezeDeinit() {
    int32_t ret = QV_KAP_VO_DeInit();
    if (ret == 0) return 0;
    __android_log_print(ANDROID_LOG_ERROR, FREEZE_TAG, "QV_KAP_VO_DeInit err: %#x", static_cast<unsigned>(ret));
    return -1;
}

// Works on the window the caller names, not on gWindow.
int32_t freezeSetWindowEnable(uint32_t window, bool enable) {
    int32_t ret = QV_KAP_VO_SetWindowEnable(window, enable ? 1 : 0);
    if (ret == 0) return 0;
    __android_log_print(ANDROID_LOG_ERROR, FREEZE_TAG, "QV_KAP_VO_SetWindowEnable err: %#x",
                        static_cast<unsigned>(ret));
    return -1;
}

// Only destroys. Disabling the window first is left to the caller, unlike in tearDownWindow, which
// can disable and detach as well.
int32_t freezeDestroyWindow(uint32_t window) {
    int32_t ret = QV_KAP_VO_DestroyWindow(window);
    if (ret == 0) return 0;
    __android_log_print(ANDROID_LOG_ERROR, FREEZE_TAG, "QV_KAP_VO_DestroyWindow err: %#x",
                        static_cast<unsigned>(ret));
    return -1;
}
