// Runs the boot video player on a host against the scriptable media player service: the files
// under the path root whose first line is "sample-first" / "sample-second" play for the given
// number of seconds, and the system reports boot completion after the given time.
//   bootvideo_host_run [first-seconds [second-seconds [boot-completed-seconds]]]
#include <cutils/properties.h>
#include <yqmedia/FakeMediaPlayerService.h>
#include <yqplatform/properties.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BootvideoManager.h"

int main(int argc, char** argv) {
    int first = argc > 1 ? atoi(argv[1]) : 3;
    int second = argc > 2 ? atoi(argv[2]) : 8;
    int completed = argc > 3 ? atoi(argv[3]) : 5;
    yqmedia::VideoScript a;
    a.durationMs = first * 1000;
    yqmedia::VideoScript b;
    b.durationMs = second * 1000;
    yqmedia::FakeMediaPlayerService::SetScript("sample-first", a);
    yqmedia::FakeMediaPlayerService::SetScript("sample-second", b);
    yqmedia::FakeMediaPlayerService::Publish();
    yqplatform::RecordPropertyWrites(true);  // printed below
    auto start = std::chrono::steady_clock::now();
    yqplatform::SetPropertyReadHook([start, completed](const std::string& key) {
        if (key == "sys.boot_completed" &&
            std::chrono::steady_clock::now() - start >= std::chrono::seconds(completed))
            yqplatform::SetPropertyForTest("sys.boot_completed", "1");
    });
    int rc = BootvideoMain();
    std::printf("property writes:\n");
    for (const auto& w : yqplatform::PropertyWrites()) std::printf("  %s=%s\n", w.key.c_str(), w.value.c_str());
    std::printf("media player calls:\n");
    for (const auto& c : yqmedia::FakeMediaPlayerService::Calls())
        if (c.op != "getCurrentPosition" && c.op != "getDuration")
            std::printf("  player %d %s %s\n", c.player, c.op.c_str(), c.file.c_str());
    return rc;
}
