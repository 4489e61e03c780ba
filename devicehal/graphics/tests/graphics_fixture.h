// A graphics HAL served from its own binder domain, and a client proxy of it in this one.
#pragma once

#include <gtest/gtest.h>
#include <hidl/ServiceManagement.h>
#include <hwbinder/BinderDomain.h>
#include <vendor/veltrix/hardware/yqgraphics/1.0/IGraphics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "PhysRange.h"
#include "VideoOutput.h"
#include "Yqgraphics.h"
#include "lqfake/calls.h"
#include "qvfake_gfx.h"
#include "yqgfx/mapper.h"
#include "yqplatform/properties.h"
#include "yqtest/logcapture.h"

namespace gfxtest {

using ::android::sp;
using ::android::hardware::BinderDomain;
using ::vendor::veltrix::hardware::yqgraphics::V1_0::IGraphics;

// Waits (real time, bounded) for a condition that another thread makes true.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// How often the raw video path waited 1 ms (frame sync) and 10 ms (before a dequeue). Process-wide:
// the worker may still wait after a test's fixture is gone.
inline std::atomic<int> syncSleeps{0};
inline std::atomic<int> dequeueSleeps{0};

// Every media memory block the stand-in hands out lies in this range.
constexpr const char* kMediaMemory = "0x30000000+0x10000000";

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        lqfake::Reset();
        yqgfx::ResetMapper();
        yqgfx::UseMapperStandIn();
        yqplatform::SetPropertyForTest(yqgraphics::kPhysRangesProperty, kMediaMemory);
        // The raw video path's waits do not sleep here; they only count.
        yqgraphics::SetSleepForTest([](uint32_t ms) {
            (ms == 1 ? syncSleeps : dequeueSleeps)++;
            std::this_thread::yield();
        });
        if (mapperAbsent) yqgfx::SetMapperAbsent(true);
        halDomain = BinderDomain::create("graphics-host");
        {
            BinderDomain::Scope s(halDomain);
            impl = ::vendor::veltrix::hardware::yqgraphics::V1_0::implementation::HIDL_FETCH_IGraphics(
                    nullptr);
            ASSERT_EQ(::android::OK, impl->registerAsService("default"));
        }
        gfx = IGraphics::getService("default");
        ASSERT_NE(nullptr, gfx.get());
        ASSERT_TRUE(gfx->isRemote());
    }
    void TearDown() override {
        BinderDomain::flushAll();
        // Nothing of the test may still run when it ends: the output goes, and every worker
        // message left behind (now of an ended session) has run before the process exits.
        vo_deinit();
        EXPECT_TRUE(yqgraphics::FlushWorkerForTest());
        yqgraphics::SetSleepForTest(nullptr);
    }

    bool mapperAbsent = false;
    yqtest::LogCapture log;
    sp<BinderDomain> halDomain;
    sp<IGraphics> impl;
    sp<IGraphics> gfx;
};

}  // namespace gfxtest
