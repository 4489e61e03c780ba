// What the AV player fuzz targets share: the handles and injecters one input makes, picked
// again by later operations, the injecter operations, and the end of an input (what it made
// goes; the never-joined reaper is parked at exit).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <hwbinder/BinderDomain.h>
#include <yqfuzz/FuzzInput.h>
#include <yqfuzz/ParkingPause.h>

#include "YqmediahalAVdevice.h"

namespace yqfuzz {

class AvClientSession {
public:
    using AVdevice = ::vendor::veltrix::hardware::yqandroidmediahal::V2_0::implementation::YqmediahalAVdevice;
    using Bytes = ::android::hardware::hidl_vec<uint8_t>;

    AvClientSession(AVdevice& av, FuzzInput& in) : mAv(av), mIn(in) {}

    // The reaper's wait: a real pause, shorter than the service's 50 ms so that passes run
    // during the inputs; the reaper is parked in it at exit.
    static void ShortPause(uint32_t) { ParkingPause::Pause(1000); }

    // The client domains of a target: two of live processes (this one and its parent) and two
    // of gone ones, from `goneBase` on (above the kernel's largest process id, kill(pid, 0)
    // answers ESRCH).
    static void MakeClients(const char* name, pid_t goneBase,
                            ::android::sp<::android::hardware::BinderDomain> (&clients)[4]) {
        const pid_t pids[4] = {getpid(), getppid(), goneBase, goneBase + 1};
        for (int i = 0; i < 4; ++i) clients[i] = ::android::hardware::BinderDomain::create(name, pids[i]);
    }

    // Up to `max` bytes of the input.
    Bytes bytes(size_t max) { return mIn.bytes(mIn.length(max)); }

    // A handle a client names: mostly one made in this input, else any value.
    uint32_t pick(const std::vector<uint32_t>& made) {
        uint8_t b = mIn.u8();
        if (b < 0xF0 && !made.empty()) return made[b % made.size()];
        return b == 0xFF ? 0 : mIn.u32();
    }
    uint32_t handle() { return pick(mHandles); }

    void create() {
        mAv.AvCreate(bytes(40), [&](int32_t st, uint32_t h) {
            if (st == 0) mHandles.push_back(h);
        });
    }
    void openInjecter() {
        mAv.AvInjecterOpen(bytes(32), [&](int32_t st, uint32_t inj) {
            if (st == 0) mInjecters.push_back(inj);
        });
    }
    void injecterStep() {
        uint32_t inj = pick(mInjecters);
        switch (mIn.u8() % 3) {
            case 0: mAv.AvInjecterAttach(inj, handle()); break;
            case 1: mAv.AvInjecterDetach(inj); break;
            default: mAv.AvInjecterClose(inj); break;
        }
    }

    // What this input made goes (rows of live clients keep their process, as they do after a
    // client's own destroy; a dead client's rows go at the next reaper pass).
    void end() {
        for (uint32_t inj : mInjecters) mAv.AvInjecterClose(inj);
        for (uint32_t h : mHandles) mAv.AvDestroy(h);
        mAv.CheckAndReleaseAvSource();
        ParkingPause::ParkAtExit([av = &mAv] { return av->ReaperRunningForTest(); });
    }

private:
    AVdevice& mAv;
    FuzzInput& mIn;
    std::vector<uint32_t> mHandles, mInjecters;
};

}  // namespace yqfuzz
