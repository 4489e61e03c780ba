// QvMWThread and QvMutex of the TV support library.
#include <pthread.h>

#include "qv_mwthread.h"

QvMWThread::QvMWThread(Body body, void* arg, void* /*sink*/) : mBody(body), mArg(arg) {}

QvMWThread::~QvMWThread() { Stop(); }

int QvMWThread::Run(int mode) {
    // A body that ended by itself leaves the thread joinable, so Stop() must join it before Run
    // can start again.
    if (mBody == nullptr || mThread.joinable()) return -1;
    mMode = mode;
    mStop = false;
    // Set before the thread exists; set afterwards, it could overwrite the false of a body that
    // ended at once.
    mRunning = true;
    try {
        mThread = std::thread([this] {
            while (!mStop.load() && mBody(mArg)) {
            }
            mRunning = false;
        });
    } catch (...) {
        mRunning = false;
        return -1;
    }
    return 0;
}

void QvMWThread::Stop() {
    mStop = true;
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

QvMutex::QvMutex() { pthread_mutex_init(&mMutex, nullptr); }
QvMutex::~QvMutex() { pthread_mutex_destroy(&mMutex); }
void QvMutex::Lock() { pthread_mutex_lock(&mMutex); }
void QvMutex::Unlock() { pthread_mutex_unlock(&mMutex); }
