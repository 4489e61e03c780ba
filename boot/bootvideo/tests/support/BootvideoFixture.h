// Shared set-up of the boot video's tests: a temporary root, a fresh property store, the
// simulated clock, the TV client stand-in and the scriptable media player service.
#pragma once

#include <gtest/gtest.h>
#include <qvtv/testing.h>
#include <yqmedia/FakeMediaPlayerService.h>
#include <yqplatform/properties.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include <string>
#include <vector>

#include "BootvideoClock.h"
#include "BootvideoInput.h"
#include "BootvideoManager.h"
#include "BootvideoPlayer.h"
#include "VirtualClock.h"

class BootvideoFixture : public ::testing::Test {
public:
    void SetUp() override {
        yqplatform::ResetProperties();
        qvtvfake::Reset();
        ResetPlayStateForTest();
        ResetInputForTest();
        bootvideo::SetClock(&clock);
        yqmedia::FakeMediaPlayerService::Reset();
        yqmedia::FakeMediaPlayerService::SetClock([this] { return clock.NowMs(); });
        if (publishService) yqmedia::FakeMediaPlayerService::Publish();
    }

    void TearDown() override {
        ResetPlayStateForTest();
        ResetInputForTest();
        bootvideo::SetClock(nullptr);
    }

    // A video file under the root whose first line names its script.
    void Video(const std::string& path, const std::string& name,
               const yqmedia::VideoScript& script = {}) {
        root.write(path, name + "\nnot really a video\n");
        yqmedia::FakeMediaPlayerService::SetScript(name, script);
    }

    void Config(const std::string& bootvideoBody) {
        root.write("/system/etc/config.xml",
                   "<?xml version=\"1.0\"?><config><bootvideo>" + bootvideoBody +
                       "</bootvideo></config>");
    }

    // The property writes, as "key=value".
    static std::vector<std::string> Writes() {
        std::vector<std::string> out;
        for (const auto& w : yqplatform::PropertyWrites()) out.push_back(w.key + "=" + w.value);
        return out;
    }

    static size_t Find(const std::vector<std::string>& v, const std::string& what, size_t from = 0) {
        for (size_t i = from; i < v.size(); ++i)
            if (v[i] == what) return i;
        return std::string::npos;
    }

    static const std::vector<std::string>& Fallback() {
        static const std::vector<std::string> f = {"prop.service.bootop.type=bootanim",
                                                   "service.bootanim.exit=0", "ctl.start=bootanim",
                                                   "prop.bootvideo.play=false"};
        return f;
    }

    // Where the four fallback writes stand, one after the other; npos when they do not.
    static size_t FallbackAt(const std::vector<std::string>& writes) {
        size_t at = Find(writes, Fallback()[0]);
        if (at == std::string::npos || at + 4 > writes.size()) return std::string::npos;
        for (size_t i = 0; i < 4; ++i)
            if (writes[at + i] != Fallback()[i]) return std::string::npos;
        return at;
    }

    bool publishService = true;
    yqtest::ScopedPathRoot root;
    VirtualClock clock;
};
