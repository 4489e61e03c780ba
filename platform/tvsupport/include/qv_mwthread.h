// Thread of the TV support library. The body is called over and over on the thread until it
// answers false or Stop() is called.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

class QvMWThread {
public:
    // body(arg) runs one step; `sink` is the owner's event sink (may be null, unused here).
    typedef bool (*Body)(void* arg);
    QvMWThread(Body body, void* arg, void* sink);
    ~QvMWThread();
    QvMWThread(const QvMWThread&) = delete;
    QvMWThread& operator=(const QvMWThread&) = delete;

    // Starts the thread. `mode` is the scheduling class the caller asks for (recorded only on a
    // host). 0 on success, -1 when it runs already or cannot be started.
    int Run(int mode);
    // Asks the body loop to end and waits for the thread (never from the thread itself).
    void Stop();
    bool Running() const { return mRunning.load(); }
    bool StopRequested() const { return mStop.load(); }
    int Mode() const { return mMode; }

private:
    Body mBody;
    void* mArg;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStop{false};
    int mMode = 0;
    std::thread mThread;
};

// Mutex of the TV support library.
class QvMutex {
public:
    QvMutex();
    ~QvMutex();
    QvMutex(const QvMutex&) = delete;
    QvMutex& operator=(const QvMutex&) = delete;
    void Lock();
    void Unlock();

private:
    pthread_mutex_t mMutex;
};

class QvAutoLock {
public:
    explicit QvAutoLock(QvMutex& m) : mMutex(m) { mMutex.Lock(); }
    ~QvAutoLock() { mMutex.Unlock(); }
    QvAutoLock(const QvAutoLock&) = delete;
    QvAutoLock& operator=(const QvAutoLock&) = delete;

private:
    QvMutex& mMutex;
};
