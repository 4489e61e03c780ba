// The DLNA status service hosted in its own binder domain and called through a proxy from the
// test's domain, as the DLNA application calls it; pages are read the way the SDK reads them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hwbinder/BinderDomain.h>
#include <lqfake/calls.h>
#include <vendor/veltrix/hardware/yqdlnaservice/1.0/IYqDlnaService.h>
#include <yqtest/logcapture.h>

#include "DlnaProc.h"
#include "Vinput.h"
#include "YqDlnaService.h"
#include "qvfake_proc.h"

namespace dlnatest {

using ::android::sp;
using ::android::hardware::BinderDomain;
using ::vendor::veltrix::hardware::yqdlnaservice::V1_0::IYqDlnaService;
using ::vendor::veltrix::hardware::yqdlnaservice::V1_0::implementation::HIDL_FETCH_IYqDlnaService;

class DlnaTest : public ::testing::Test {
public:
    void SetUp() override {
        lqfake::Reset();
        yqdlna::ResetProcStateForTest();
        host = BinderDomain::create("dlna-host");
        {
            BinderDomain::Scope s(host);
            sp<IYqDlnaService> impl = HIDL_FETCH_IYqDlnaService("default");
            ASSERT_NE(nullptr, impl.get());
            ASSERT_EQ(::android::OK, impl->registerAsService("default"));
        }
        svc = IYqDlnaService::getService("default");
        ASSERT_NE(nullptr, svc.get());
        ASSERT_TRUE(svc->isRemote());
    }
    void TearDown() override {
        yqdlna::SetInputDeviceCheckForTest(nullptr);
        yqdlna::SetInputIoctlForTest(nullptr);
        lqfake::Reset();
    }

    // Pages exist once the service made them.
    void StartPages() { ASSERT_EQ(0, int32_t(svc->QV_Proc_Init())); }

    // A page read into a generous buffer, checked for overrun.
    std::string Page(const std::string& name, uint32_t capacity = 16384) {
        qvfake::ProcPageRead r = qvfake::ReadProcPageChecked("qvdlna", name, capacity);
        EXPECT_EQ(0, r.status) << name;
        EXPECT_FALSE(r.overrun) << name;
        return r.text;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        std::stringstream in(text);
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }

    yqtest::LogCapture log;
    sp<BinderDomain> host;
    sp<IYqDlnaService> svc;
};

}  // namespace dlnatest
